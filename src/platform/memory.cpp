/*
 * Shrinks a buffer to the whole 2 MiB pages inside it and advises huge pages for those.
 */
#include "platform/memory.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace platform {

void prefer_huge_pages(void* data, size_t size) noexcept {
#ifdef __linux__
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  // A buffer from 3 to 9 MiB gives 4 to 8 MiB.
  const auto begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace platform

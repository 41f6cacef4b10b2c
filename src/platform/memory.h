// Hints to the system about large buffers the program is about to fill.
#pragma once
#include <cstddef>

namespace platform {

// Asks for the buffer [data, data + size) to be backed by huge pages where the system offers
// them (Linux transparent huge pages), so that filling a buffer of tens of megabytes costs a
// page fault for every 2 MB instead of every 4 KB. Only the whole huge pages inside the buffer
// are affected; nothing happens elsewhere or for small buffers.
void prefer_huge_pages(void* data, size_t size) noexcept;

}  // namespace platform

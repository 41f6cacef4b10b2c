#include "platform/dpapi.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#include <dpapi.h>

#include <memory>
#endif

namespace platform {

#ifdef _WIN32
namespace {

struct LocalFreeDeleter {
  void operator()(void* p) const {
    if (p) LocalFree(p);
  }
};
template <typename T>
using LocalPtr = std::unique_ptr<T, LocalFreeDeleter>;

[[noreturn]] void fail(const char* call) {
  const DWORD code = GetLastError();
  throw std::runtime_error(std::string(call) + " failed: " + std::to_string(code));
}

// The call reads from a blob over a private copy of the input.
DATA_BLOB blob_over(std::string& bytes) {
  return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
}

// Copies the output blob's bytes out; its buffer is released whatever happens.
std::string take(DATA_BLOB& out) {
  LocalPtr<BYTE> guard(out.pbData);
  return std::string(reinterpret_cast<const char*>(out.pbData), out.cbData);
}

}  // namespace

std::string dpapi_encrypt(std::string_view secret) {
  std::string copy(secret);
  DATA_BLOB in = blob_over(copy);
  DATA_BLOB out{};
  if (!CryptProtectData(&in, L"Quendar", nullptr, nullptr, nullptr, 0, &out)) fail("CryptProtectData");
  return take(out);
}

std::string dpapi_decrypt(std::string_view blob) {
  std::string copy(blob);
  DATA_BLOB in = blob_over(copy);
  DATA_BLOB out{};
  LPWSTR description = nullptr;
  const BOOL ok = CryptUnprotectData(&in, &description, nullptr, nullptr, nullptr, 0, &out);
  if (!ok) fail("CryptUnprotectData");  // reads the error code before anything else runs
  LocalPtr<wchar_t> description_guard(description);
  return take(out);
}

#else

namespace {
[[noreturn]] void unavailable() { throw std::runtime_error("DPAPI niedostępne na tej platformie"); }
}  // namespace

std::string dpapi_encrypt(std::string_view) { unavailable(); }
std::string dpapi_decrypt(std::string_view) { unavailable(); }

#endif

}  // namespace platform

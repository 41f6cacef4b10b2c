// The deleter of an owning handle to a C library object: frees it with the library's own call.
#pragma once

namespace core {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const {
    if (p) Free(p);
  }
};

}  // namespace core

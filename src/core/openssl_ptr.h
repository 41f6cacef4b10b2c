// Owning handles for the OpenSSL objects the core code uses, so that no path that throws
// leaks a context.
#pragma once
#include <openssl/evp.h>

#include <memory>

namespace core {

template <auto Free>
struct OpensslDeleter {
  template <typename T>
  void operator()(T* p) const { Free(p); }
};

using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, OpensslDeleter<EVP_CIPHER_CTX_free>>;
using CipherPtr = std::unique_ptr<EVP_CIPHER, OpensslDeleter<EVP_CIPHER_free>>;
using MacPtr = std::unique_ptr<EVP_MAC, OpensslDeleter<EVP_MAC_free>>;
using MacCtxPtr = std::unique_ptr<EVP_MAC_CTX, OpensslDeleter<EVP_MAC_CTX_free>>;

}  // namespace core

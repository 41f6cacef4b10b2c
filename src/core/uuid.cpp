/*
 * Turns 16 random bytes into a UUID by fixing its version and variant bits; the short form is the
 * long one without hyphens.
 */
#include "core/uuid.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace core {

std::string uuid4() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("Brak danych losowych dla identyfikatora.");
  // The high half becomes the version: 0xAB turns into 0x4B.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // Hyphens before these bytes give groups of 8-4-4-4-12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 0x0F];
  }
  return out;
}

std::string uuid4_hex() {
  std::string id = uuid4();
  std::erase(id, '-');
  return id;
}

}  // namespace core

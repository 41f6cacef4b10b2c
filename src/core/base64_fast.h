// URL-safe Base64 over large buffers (Fernet tokens of the database file and of big values):
// whole groups only, with an AVX2 path where the processor has it and a table-driven one
// elsewhere, so that Base64 costs no more than the cipher and the MAC around it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace core {

// n is a multiple of 3; writes n / 3 * 4 characters, returns that number.
size_t base64url_encode_groups(const uint8_t* in, size_t n, char* out);

// n is a multiple of 4; writes n / 4 * 3 bytes. False when a character is outside the URL-safe
// alphabet (padding included: callers strip it).
bool base64url_decode_quads(const char* in, size_t n, uint8_t* out);

// Decodes 2 or 3 characters (a final partial group) into 1 or 2 bytes; false on a foreign
// character. Unused low bits are ignored, as Python's decoder does.
bool base64url_decode_tail(const char* in, size_t n, uint8_t* out);

// Writes the last 1 or 2 bytes as 4 characters with "=" padding.
void base64url_encode_tail(const uint8_t* in, size_t n, char* out);

}  // namespace core

// Polish tax numbers (NIP): ten digits, the last of which is a check digit over the other nine.
#pragma once
#include <string>
#include <string_view>

namespace core {

// The text with every character that is not an ASCII digit removed.
std::string nip_digits(std::string_view text);

// True for exactly ten ASCII digits whose check digit is right: the first nine weighted
// 6, 5, 7, 2, 3, 4, 5, 6, 7, summed, modulo 11, equal the tenth (a remainder of 10 never does).
bool is_valid_nip(std::string_view ten_digits);

}  // namespace core

// Column encryption: the sensitive text columns hold "ENC:" followed by a Fernet token of the
// UTF-8 text. Stores encrypt on write and decrypt on read; plain values of older versions
// are still read, and both forms may be mixed in one table.
#pragma once
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/fernet.h"

namespace db {

inline constexpr std::string_view ENC_PREFIX = "ENC:";

// Table → its encrypted columns.
extern const std::map<std::string, std::vector<std::string>, std::less<>> ENCRYPTED_COLUMNS;

// The column key: the key the configuration store loaded at start (never a new one).
// Throws DbError when the store has not been built.
core::Fernet _get_fernet();

// Empty text and text already starting with "ENC:" come back unchanged; otherwise
// "ENC:" + token. Throws DbError when there is no key.
std::string encrypt_value(std::string_view value);
// Any JSON value: null and "" unchanged, a string as above, anything else by its JSON text
// (7 → encryption of "7").
nlohmann::json encrypt_value_json(const nlohmann::json& value);

// The plain text of an "ENC:" value; anything else, and a value that does not decrypt (wrong
// key, damaged token, no key), comes back as stored. Never throws.
std::string decrypt_value(std::string_view stored);
// The same with a key the caller holds, for decrypting many values in a row.
std::string decrypt_value(std::string_view stored, const core::Fernet& fernet);
// Strings as above; other values unchanged.
nlohmann::json decrypt_value_json(const nlohmann::json& stored);

// Every listed column of `table` present in the row object and not empty, decrypted; rows of
// unlisted tables come back untouched.
nlohmann::json decrypt_row(std::string_view table, nlohmann::json row);
nlohmann::json decrypt_rows(std::string_view table, nlohmann::json rows);

}  // namespace db

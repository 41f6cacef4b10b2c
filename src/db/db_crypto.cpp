/*
 * Encrypts and decrypts single column values, and whole rows by a table of column names. The
 * prefix on a stored value decides the path: without it decryption hands the text back, with it
 * the rest goes to Fernet. Writing fails loudly when there is no key, whereas reading falls back
 * to the stored text, so one bad value does not stop a list from loading.
 */
#include "db/db_crypto.h"

#include "core/config_manager.h"
#include "db/db_error.h"

namespace db {

// Steers decryption in decrypt_row only; writers choose what to encrypt themselves, as bind_fields
// does for contractors, so both places must agree. The std::less<> comparator allows lookup by
// string_view.
const std::map<std::string, std::vector<std::string>, std::less<>> ENCRYPTED_COLUMNS = {
    {"faktury", {"xml_data"}},
    {"faktury_extract", {"extract_data"}},
    {"faktury_meta", {"meta_json"}},
    {"invoices_draft",
     {"seller_name",        "seller_address_line1", "seller_address_line2", "seller_email",
      "seller_phone",       "seller_email_2",       "seller_email_3",       "seller_phone_2",
      "seller_phone_3",     "seller_regon",         "seller_krs",           "buyer_name",
      "buyer_address_line1", "buyer_address_line2", "buyer_email",          "buyer_phone",
      "buyer_email_2",      "buyer_email_3",        "buyer_phone_2",        "buyer_phone_3",
      "buyer_regon",        "buyer_krs",            "third_name",           "third_address_line1",
      "third_address_line2", "third_email",         "third_phone",          "third_email_2",
      "third_email_3",      "third_phone_2",        "third_phone_3",        "auth_name",
      "auth_address_line1", "auth_address_line2",   "auth_email",           "auth_phone",
      "bank_account",       "ksef_upo_xml",         "notes",                "payload_json",
      "ksef_sent_xml"}},
    {"invoice_items", {"description"}},
    {"contractors", {"name", "regon", "krs", "address_line1", "address_line2", "email", "phone"}},
};

core::Fernet _get_fernet() {
  try {
    return core::config_manager().fernet();
  } catch (const core::ConfigError&) {
    // Turned into DbError so that callers of the stores, and decrypt_value below, have one error
    // type to catch.
    throw DbError("Klucz szyfrowania bazy danych nie jest wczytany.");
  }
}

std::string encrypt_value(std::string_view value) {
  // The prefix check makes a second call harmless: a value read back still encrypted is not
  // wrapped in another token when saved.
  if (value.empty() || value.starts_with(ENC_PREFIX)) return std::string(value);
  return std::string(ENC_PREFIX) + _get_fernet().encrypt(value);
}

nlohmann::json encrypt_value_json(const nlohmann::json& value) {
  if (value.is_null()) return value;
  if (value.is_string()) return encrypt_value(value.get_ref<const std::string&>());
  return encrypt_value(value.dump());
}

std::string decrypt_value(std::string_view stored) {
  if (!stored.starts_with(ENC_PREFIX)) return std::string(stored);
  try {
    // The overload handles a bad token itself, so the catch here serves a missing key.
    return decrypt_value(stored, _get_fernet());
  } catch (const DbError&) {
    return std::string(stored);
  }
}

std::string decrypt_value(std::string_view stored, const core::Fernet& fernet) {
  if (!stored.starts_with(ENC_PREFIX)) return std::string(stored);
  try {
    return fernet.decrypt(stored.substr(ENC_PREFIX.size()));
  } catch (const std::exception&) {
    return std::string(stored);
  }
}

nlohmann::json decrypt_value_json(const nlohmann::json& stored) {
  if (!stored.is_string()) return stored;
  return decrypt_value(stored.get_ref<const std::string&>());
}

nlohmann::json decrypt_row(std::string_view table, nlohmann::json row) {
  const auto it = ENCRYPTED_COLUMNS.find(table);
  if (it == ENCRYPTED_COLUMNS.end() || !row.is_object()) return row;
  for (const auto& column : it->second) {
    const auto value = row.find(column);
    // A query may select only some columns, so an absent one is skipped rather than created.
    if (value == row.end() || value->is_null() || (value->is_string() && value->get_ref<const std::string&>().empty()))
      continue;
    *value = decrypt_value_json(*value);
  }
  return row;
}

nlohmann::json decrypt_rows(std::string_view table, nlohmann::json rows) {
  if (!rows.is_array() || !ENCRYPTED_COLUMNS.contains(table)) return rows;
  // Each row is moved out, decrypted and put back in its place, which keeps the order and avoids a
  // copy.
  for (auto& row : rows) row = decrypt_row(table, std::move(row));
  return rows;
}

}  // namespace db

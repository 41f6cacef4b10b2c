/*
 * Column values are encrypted to text marked with "ENC:" and read back through the same mark,
 * first as single values, then as JSON values, rows and lists of rows. Values without the mark, or
 * that don't decrypt, come back unchanged, so plain and encrypted data can share a column. The key
 * comes from the configuration store.
 */
#include "db/db_crypto.h"

#include <gtest/gtest.h>

#include "db_fixture.h"

namespace {

using nlohmann::json;

class ColumnCrypto : public dbtest::DbTest {};

TEST_F(ColumnCrypto, ValuesRoundTripAndAreEncryptedOnce) {
  // "ENC" without the colon is not the mark, so it is encrypted like other text.
  for (const std::string& plain : std::vector<std::string>{"abc", "Zażółć gęślą jaźń", "ENC", "x' OR '1'='1", std::string(70000, 'q')}) {
    const std::string stored = db::encrypt_value(plain);
    EXPECT_TRUE(stored.starts_with("ENC:")) << plain;
    EXPECT_EQ(db::decrypt_value(stored), plain);
    // A marked value is passed through, so saving a row that was read without decryption doesn't
    // wrap it twice.
    EXPECT_EQ(db::encrypt_value(stored), stored);
  }
  EXPECT_EQ(db::encrypt_value(""), "");
}

TEST_F(ColumnCrypto, JsonValuesOfOtherTypesAreEncryptedByTheirText) {
  EXPECT_TRUE(db::encrypt_value_json(json()).is_null());
  EXPECT_EQ(db::encrypt_value_json(""), "");
  // The type is lost on the way: 7 is encrypted as text and decrypts to "7", not to a number. Null
  // and empty text are left as they are.
  const json seven = db::encrypt_value_json(7);
  ASSERT_TRUE(seven.is_string());
  EXPECT_EQ(db::decrypt_value(seven.get<std::string>()), "7");
  EXPECT_EQ(db::decrypt_value_json(42), 42);
}

TEST_F(ColumnCrypto, ValuesThatDoNotDecryptComeBackAsStored) {
  // A well-formed token of another key fails its HMAC. The caller gets the stored text back, not
  // an exception.
  const std::string other_key = "ENC:" + core::Fernet(core::Fernet::generate_key()).encrypt("secret");
  for (const std::string& stored : std::vector<std::string>{"plain text", "ENC:", "ENC:not-a-token!!", "enc:lowercase", other_key})
    EXPECT_EQ(db::decrypt_value(stored), stored);
}

TEST_F(ColumnCrypto, RowsDecryptOnlyTheListedColumnsOfListedTables) {
  const std::string enc = db::encrypt_value("<Faktura/>");
  const json row = {{"ksef_number", "ENC:kept"}, {"xml_data", enc}, {"typ", "1"}};
  const json decrypted = db::decrypt_row("faktury", row);
  EXPECT_EQ(decrypted["xml_data"], "<Faktura/>");
  EXPECT_EQ(decrypted["ksef_number"], "ENC:kept");
  // The same row under a table that isn't listed keeps its xml_data encrypted.
  EXPECT_EQ(db::decrypt_row("products", row), row);
  EXPECT_EQ(db::decrypt_row("faktury", json::object()), json::object());
  EXPECT_EQ(db::decrypt_row("faktury", {{"xml_data", nullptr}}), json({{"xml_data", nullptr}}));

  // Rows of older versions may be plain, side by side with encrypted ones.
  const json rows = json::array({row, {{"xml_data", "<plain/>"}}, {{"xml_data", ""}}});
  const json all = db::decrypt_rows("faktury", rows);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["xml_data"], "<Faktura/>");
  EXPECT_EQ(all[1]["xml_data"], "<plain/>");
  EXPECT_EQ(all[2]["xml_data"], "");
  EXPECT_EQ(db::decrypt_rows("products", rows), rows);
  EXPECT_EQ(db::decrypt_rows("faktury", json::array()), json::array());
}

TEST_F(ColumnCrypto, UsesTheKeyOfTheConfigurationStore) {
  const std::string stored = db::encrypt_value("abc");
  // Dropping the four characters of the mark leaves a plain Fernet token.
  EXPECT_EQ(core::config_manager().fernet().decrypt(stored.substr(4)), "abc");
  const std::string key_file = testsupport::read_file(root / ".secret_key");
  db::decrypt_value(db::encrypt_value("again"));
  // Use of the columns must not replace the key file, since values stored earlier would no longer
  // decrypt.
  EXPECT_EQ(testsupport::read_file(root / ".secret_key"), key_file);
}

}  // namespace

// The contractor and product catalogues: encrypted columns, NIP uniqueness among contractors
// that have one, searches on decrypted names, code-point order, defaults and older layouts.
#include "db/contractor_store.h"
#include "db/product_store.h"

#include <gtest/gtest.h>

#include "db/db_crypto.h"
#include "db_fixture.h"

namespace {

using nlohmann::json;

// Reads the contractor list through the store, so the tests see names after decryption.
class ContractorStore : public dbtest::StoreTest {
 protected:
  std::vector<std::string> names(std::string_view search = "") {
    std::vector<std::string> list;
    // The order is kept as the store returned it. Sorting here would hide a wrong order from the
    // search test.
    for (const auto& row : db::get_all_contractors(search)) list.push_back(row["name"]);
    return list;
  }
};

TEST_F(ContractorStore, SensitiveColumnsAreStoredEncryptedAndReadBackPlain) {
  // The values are positional and follow the order of the struct's fields, so a field inserted in
  // the middle would shift the ones after it.
  auto id = db::add_contractor({"5265877635", "Kowalski & Syn", "001234567", "0000123456", "BDO1", "GLN1", "ul. Polna 1",
                                "00-001 Warszawa", "DE", "biuro@kowalski.pl", "+48 600 000 000", "Nabywca", "stały klient"});
  ASSERT_TRUE(id);
  for (const char* column : {"name", "regon", "krs", "address_line1", "address_line2", "email", "phone"}) {
    // The raw query bypasses decryption, and the first four characters are enough to see the mark
    // of an encrypted value.
    EXPECT_EQ(raw(std::string("SELECT substr(") + column + ", 1, 4) FROM contractors"), "ENC:") << column;
  }
  // These columns stay plain. Fernet gives a different token each time for the same text, so a
  // UNIQUE rule in SQL could not spot a repeated NIP if that column were encrypted.
  EXPECT_EQ(raw("SELECT nip || '|' || bdo || '|' || gln || '|' || country || '|' || contractor_type || '|' || notes FROM contractors"),
            "5265877635|BDO1|GLN1|DE|Nabywca|stały klient");
  json row = *db::get_contractor(*id);
  EXPECT_EQ(row["id"], *id);
  EXPECT_EQ(row["name"], "Kowalski & Syn");
  EXPECT_EQ(row["regon"], "001234567");
  EXPECT_EQ(row["krs"], "0000123456");
  EXPECT_EQ(row["address_line2"], "00-001 Warszawa");
  EXPECT_EQ(row["phone"], "+48 600 000 000");
  EXPECT_TRUE(row["created_at"].is_string());
  EXPECT_TRUE(row["updated_at"].is_string());
  // Thirteen given values plus id, created_at and updated_at make 16.
  EXPECT_EQ(row.size(), 16u) << "every column of the table";

  // Empty values stay empty, never an encrypted empty text; the country defaults to PL.
  auto bare = db::add_contractor({.nip = "", .name = "Konsument"});
  // In SQL a NULL joined with || makes the whole result NULL, so "|PL" also shows that the email
  // is stored as empty text and not as NULL.
  EXPECT_EQ(raw("SELECT email || '|' || country FROM contractors WHERE id = " + std::to_string(*bare)), "|PL");
  EXPECT_EQ(db::get_contractor(*bare)->at("email"), "");
  EXPECT_FALSE(db::get_contractor(999));
}

TEST_F(ContractorStore, NipIsUniqueAmongContractorsThatHaveOne) {
  auto first = db::add_contractor({.nip = "5265877635", .name = "Pierwszy"});
  ASSERT_TRUE(first);
  // A taken NIP is reported by an empty result, not by an exception, and the first row keeps its
  // name.
  EXPECT_FALSE(db::add_contractor({.nip = "5265877635", .name = "Drugi"}));
  EXPECT_EQ(db::get_contractor(*first)->at("name"), "Pierwszy");
  // Consumers and foreign buyers: any number without a NIP.
  EXPECT_TRUE(db::add_contractor({.nip = "", .name = "Konsument A"}));
  auto other = db::add_contractor({.nip = "", .name = "Konsument B"});
  ASSERT_TRUE(other);

  // A refused update leaves the row as it was: the NIP is still empty afterwards.
  EXPECT_FALSE(db::update_contractor(*other, {.nip = "5265877635", .name = "Konsument B"}));
  EXPECT_EQ(db::get_contractor(*other)->at("nip"), "");
  EXPECT_TRUE(db::update_contractor(*other, {.nip = "", .name = "Konsument B2", .email = "b@b.pl"}));
  EXPECT_EQ(db::get_contractor(*other)->at("email"), "b@b.pl");
  EXPECT_TRUE(db::update_contractor(*first, {.nip = "5265877635", .name = "Pierwszy 2"})) << "its own NIP";
  EXPECT_TRUE(db::update_contractor(12345, {.nip = "1", .name = "x"})) << "a missing id changes nothing";
  // The first contractor and the two consumers. Neither the refused insert nor the update of id
  // 12345 added a row.
  EXPECT_EQ(raw("SELECT COUNT(*) FROM contractors"), "3");
  EXPECT_TRUE(db::delete_contractor(*first));
  // Deleting a row that is already gone still reports success, and the deleted contractor's NIP
  // can be used again.
  EXPECT_TRUE(db::delete_contractor(*first));
  EXPECT_TRUE(db::add_contractor({.nip = "5265877635", .name = "Po usunięciu"}));
}

TEST_F(ContractorStore, SearchMatchesDecryptedNamesAndNipsAndOrdersByCodePoint) {
  for (const char* name : {"żabka", "Zenon", "alfa", "Ala Kot", "Łąka", "ALFA"}) db::add_contractor({.nip = "", .name = name});
  db::add_contractor({.nip = "5265877635", .name = "Beta"});
  // Code-point order puts capitals before small letters and both before Polish letters: "ALFA"
  // precedes "Ala Kot" because L (U+004C) is below l (U+006C), and Ł (U+0141) precedes ż (U+017C).
  EXPECT_EQ(names(), (std::vector<std::string>{"ALFA", "Ala Kot", "Beta", "Zenon", "alfa", "Łąka", "żabka"}));
  EXPECT_EQ(names("ALF"), (std::vector<std::string>{"ALFA", "alfa"}));
  // Beta's name has no digits. It is found by the middle of its NIP, 5265877635.
  EXPECT_EQ(names("877"), (std::vector<std::string>{"Beta"}));
  EXPECT_EQ(names("Łą"), (std::vector<std::string>{"Łąka"})) << "Polish letters match as typed";
  EXPECT_TRUE(names("łą").empty()) << "only A to Z are folded";
  // As a LIKE wildcard the percent sign would return all seven rows. It is searched for as an
  // ordinary character.
  EXPECT_TRUE(names("%").empty());
}

TEST_F(ContractorStore, OlderLayoutsGainTheirColumnsAndLoseTheUniquenessOfEmptyNips) {
  // The old table lacks four columns, and its UNIQUE on nip allows only one empty value. The
  // fixture's table must be dropped first, or the CREATE would fail.
  exec("DROP TABLE contractors;"
       "CREATE TABLE contractors (id INTEGER PRIMARY KEY AUTOINCREMENT, nip TEXT NOT NULL UNIQUE, name TEXT NOT NULL,"
       " address_line1 TEXT, address_line2 TEXT, country TEXT DEFAULT 'PL', email TEXT, phone TEXT,"
       " contractor_type TEXT, notes TEXT, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,"
       " updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);"
       "INSERT INTO contractors (id, nip, name, notes) VALUES (7, '5265877635', 'Stary', 'zachowany'), (8, '', 'Bez NIP', '');");
  db::init_contractors_table();
  // The second call must find the new layout and change nothing, since adding a column that exists
  // is an error in SQLite.
  db::init_contractors_table();
  for (const char* column : {"regon", "krs", "bdo", "gln"})
    EXPECT_EQ(raw(std::string("SELECT COUNT(*) FROM pragma_table_info('contractors') WHERE name = '") + column + "'"), "1");
  // Rows keep their ids through the change of layout, so references to 7 and 8 still hold.
  EXPECT_EQ(db::get_contractor(7)->at("notes"), "zachowany");
  EXPECT_EQ(db::get_contractor(8)->at("name"), "Bez NIP");
  // Row 8 already has an empty NIP, so this insert fails if the old UNIQUE is still there.
  EXPECT_TRUE(db::add_contractor({.nip = "", .name = "Drugi bez NIP"}));
  EXPECT_FALSE(db::add_contractor({.nip = "5265877635", .name = "Duplikat"}));
  EXPECT_GT(*db::add_contractor({.nip = "7740001454", .name = "Nowy"}), 8);
}

class ProductStore : public dbtest::StoreTest {};

TEST_F(ProductStore, DefaultsEmptyValuesAndPrices) {
  // Only the name is given, so the unit and VAT rate come from the defaults, while a missing price
  // is null and not zero.
  auto plain = db::add_product({.name = "Usługa"});
  json row = *db::get_product(plain);
  EXPECT_EQ(row["unit"], "szt.");
  EXPECT_EQ(row["vat_rate"], "23");
  EXPECT_TRUE(row["price_net"].is_null());
  EXPECT_EQ(row.size(), 9u);

  auto priced = db::add_product({"Kabel", "", 12.5, "8", "27.32.1", "GTU_07"});
  row = *db::get_product(priced);
  EXPECT_EQ(row["unit"], "") << "an empty unit given is kept empty";
  EXPECT_EQ(row["price_net"], 12.5);
  // JSON compares 10 and 10.0 as equal, so the value check alone can't tell an integer from a
  // REAL. The type is checked separately here and after the update.
  EXPECT_TRUE(row["price_net"].is_number_float());
  EXPECT_EQ(row["gtu"], "GTU_07");

  EXPECT_TRUE(db::update_product(priced, {"Kabel HDMI", "m", 10.0, "23", "", ""}));
  row = *db::get_product(priced);
  EXPECT_EQ(row["name"], "Kabel HDMI");
  EXPECT_EQ(row["price_net"], 10.0);
  EXPECT_TRUE(row["price_net"].is_number_float()) << "a whole price stays a REAL";
  // As with contractors, updating a missing id succeeds without adding a row, so the count stays
  // 2.
  EXPECT_TRUE(db::update_product(999, {.name = "x"}));
  EXPECT_EQ(db::count_products(), 2);
  EXPECT_TRUE(db::delete_product(plain));
  EXPECT_FALSE(db::get_product(plain));
  EXPECT_EQ(db::count_products(), 1);
}

TEST_F(ProductStore, SearchIsLiteralAndOrderedByCodePoint) {
  for (const char* name : {"kabel", "Kabel USB", "100% bawełna", "Żarówka", "Adapter", "kabel_2"}) db::add_product({.name = name});
  auto list = [](std::string_view search) {
    std::vector<std::string> names;
    for (const auto& row : db::get_all_products(search)) names.push_back(row["name"]);
    return names;
  };
  EXPECT_EQ(list(""), (std::vector<std::string>{"100% bawełna", "Adapter", "Kabel USB", "kabel", "kabel_2", "Żarówka"}));
  EXPECT_EQ(list("KAB"), (std::vector<std::string>{"Kabel USB", "kabel", "kabel_2"}));
  // Searches treat % and _ as plain characters: each finds the one name that contains it, where
  // LIKE would match all six.
  EXPECT_EQ(list("%"), (std::vector<std::string>{"100% bawełna"}));
  EXPECT_EQ(list("_"), (std::vector<std::string>{"kabel_2"}));
}

}  // namespace

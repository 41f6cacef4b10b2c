/*
 * Checks the metadata store: saving records singly or as a page, reading them back, keeping a
 * checkpoint date per subject type and listing invoices whose XML is still missing. A save
 * normalises the subject type, copies the seller number into a plain column and encrypts the JSON,
 * so direct queries check the columns while the getter checks the decrypted content. The missing
 * XML queries set the metadata against rows written by the invoice store, so both tables take
 * part.
 */
#include "db/meta_store.h"

#include <gtest/gtest.h>

#include "db/db_crypto.h"
#include "db/invoice_store.h"
#include "db_fixture.h"

namespace {

using nlohmann::json;

TEST(SubjectType, IsNormalised) {
  // After trimming, a digit from 1 to 4 or a matching name in another letter case becomes the
  // SubjectN form, so " subject2 " gives Subject2. Other values are only trimmed and keep their
  // case, which is why 5, subject5 and subject12 come back as they are.
  const std::pair<const char*, const char*> cases[] = {
      {" subject2 ", "Subject2"}, {"1", "Subject1"}, {"4", "Subject4"}, {"SUBJECT3", "Subject3"},
      {"Subject1", "Subject1"},   {"5", "5"},        {"", ""},          {"  ", ""},
      {"subject5", "subject5"},   {" x ", "x"},      {"subject12", "subject12"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(db::normalize_meta_subject_type(in), out) << in;
}

class MetaStore : public dbtest::StoreTest {
 protected:
  // Reads the type straight from the table, since the getter returns only the metadata object.
  std::string typ(const std::string& number) {
    return raw("SELECT typ FROM faktury_meta WHERE ksef_number = '" + number + "'");
  }
};

TEST_F(MetaStore, MetadataIsStoredEncryptedWithThePlainSellerNip) {
  const json meta = {{"ksefNumber", "123-A"}, {"sellerNip", "1234567890"}, {"nazwa", "Spółka Zażółć"}};
  db::save_faktura_meta("123-A", "1", "2025-03-01T10:00:00Z", meta);
  EXPECT_EQ(db::get_faktura_meta_dict("123-A"), meta);
  EXPECT_EQ(typ("123-A"), "Subject1");
  // The seller number has a column of its own in plain text, so SQL can use it without decrypting
  // the JSON it came from.
  EXPECT_EQ(raw("SELECT nip FROM faktury_meta"), "1234567890");
  EXPECT_EQ(raw("SELECT permanent_storage_date FROM faktury_meta"), "2025-03-01T10:00:00Z");
  const std::string stored = raw("SELECT meta_json FROM faktury_meta");
  ASSERT_TRUE(stored.starts_with("ENC:"));
  EXPECT_NE(db::decrypt_value(stored).find("Spółka Zażółć"), std::string::npos) << "UTF-8 kept as it is";
  // Metadata alone is enough for this to be true; no XML has been saved in this test.
  EXPECT_TRUE(db::has_any_invoices());
}

TEST_F(MetaStore, SellerNipFallsBackToNipThenTheNestedSellerThenNull) {
  // Metadata may also arrive as a string of JSON text, which is parsed and then treated like an
  // object.
  db::save_faktura_meta("A", "Subject2", std::nullopt, R"({"nip": "5555555555"})");
  db::save_faktura_meta("B", "Subject2", std::nullopt, json{{"sellerNip", ""}, {"nip", "6666666666"}});
  db::save_faktura_meta("C", "Subject2", std::nullopt, json::object());
  // KSeF v2 nests the seller; the flat key still wins where both are present.
  db::save_faktura_meta("D", "Subject2", std::nullopt, json{{"seller", {{"nip", "7777777777"}, {"name", "S"}}}});
  db::save_faktura_meta("E", "Subject2", std::nullopt, json{{"nip", "8888888888"}, {"seller", {{"nip", "7777777777"}}}});
  EXPECT_EQ(raw("SELECT nip FROM faktury_meta WHERE ksef_number = 'A'"), "5555555555");
  EXPECT_EQ(raw("SELECT nip FROM faktury_meta WHERE ksef_number = 'B'"), "6666666666");
  // With no seller to be found the column is NULL, not an empty string.
  EXPECT_EQ(raw("SELECT nip FROM faktury_meta WHERE ksef_number = 'C'"), "<null>");
  EXPECT_EQ(raw("SELECT nip FROM faktury_meta WHERE ksef_number = 'D'"), "7777777777");
  EXPECT_EQ(raw("SELECT nip FROM faktury_meta WHERE ksef_number = 'E'"), "8888888888");
  EXPECT_EQ(raw("SELECT permanent_storage_date FROM faktury_meta WHERE ksef_number = 'A'"), "<null>");
}

TEST_F(MetaStore, FaXmlTextKeepsOnlyTheSellerNip) {
  const std::string xml =
      R"(<Faktura xmlns="http://crd.gov.pl/wzor/2025/06/25/13775/"><Podmiot1><DaneIdentyfikacyjne>)"
      R"(<NIP>9876543210</NIP><Nazwa>Firma</Nazwa></DaneIdentyfikacyjne></Podmiot1></Faktura>)";
  db::save_faktura_meta("X-1", "Subject2", std::nullopt, xml);
  // Text that is XML and not JSON is reduced to a single key: the NIP under Podmiot1 is kept, and
  // the name next to it is dropped.
  EXPECT_EQ(db::get_faktura_meta_dict("X-1"), json({{"sellerNip", "9876543210"}}));
  EXPECT_EQ(raw("SELECT nip FROM faktury_meta WHERE ksef_number = 'X-1'"), "9876543210");

  // Malformed XML, a JSON array and XML without a seller are all accepted and stored as an empty
  // object.
  for (const char* other : {"<not xml", "[1, 2]", "<a>no seller</a>"}) {
    db::save_faktura_meta("X-2", "Subject2", std::nullopt, std::string(other));
    EXPECT_EQ(db::get_faktura_meta_dict("X-2"), json::object()) << other;
  }
  // A JSON number is neither an object nor text, and it ends as an empty object too.
  db::save_faktura_meta("X-3", "Subject2", std::nullopt, 42);
  EXPECT_EQ(db::get_faktura_meta_dict("X-3"), json::object());
}

TEST_F(MetaStore, SalesAndPurchasesAreNeverRefiledAsThirdOrAuthorised) {
  db::save_faktura_meta("S-1", "Subject1", "2025-01-01", json{{"v", 1}});
  // The later save is ignored as a whole and without an error: the type stays Subject1 and v stays
  // 1. The next line does the same with the short form 4, so the rule has to work on the
  // normalised type.
  db::save_faktura_meta("S-1", "Subject3", "2025-02-02", json{{"v", 2}});
  db::save_faktura_meta("S-1", "4", "2025-02-02", json{{"v", 3}});
  EXPECT_EQ(typ("S-1"), "Subject1");
  EXPECT_EQ(db::get_faktura_meta_dict("S-1"), json({{"v", 1}}));

  // Going from Subject1 to Subject2 is allowed, and it replaces the metadata along with the type.
  db::save_faktura_meta("S-1", "Subject2", "2025-03-03", json{{"v", 4}});
  EXPECT_EQ(typ("S-1"), "Subject2");
  EXPECT_EQ(db::get_faktura_meta_dict("S-1"), json({{"v", 4}}));

  db::save_faktura_meta("T-1", "Subject3", std::nullopt, json{{"v", 5}});
  // Subject3 gives no such protection, so the later Subject4 takes over.
  db::save_faktura_meta("T-1", "Subject4", std::nullopt, json{{"v", 6}});
  EXPECT_EQ(typ("T-1"), "Subject4");
}

TEST_F(MetaStore, PageIsStoredAsEachObjectWouldBeTogetherWithItsCheckpoint) {
  // Stored as Subject1 beforehand, so that the page below holds one entry that must be skipped
  // while its neighbours are saved.
  db::save_faktura_meta("S-1", "Subject1", "2025-01-01", json{{"v", 1}});
  db::save_faktura_meta_page("3",
                             {{"S-1", "2025-02-02", json{{"v", 2}}},
                              {"T-1", "2025-02-03", json{{"seller", {{"nip", "7777777777"}}}}},
                              {"T-2", std::nullopt, R"({"nip": "5555555555"})"}},
                             "2025-02-03T00:00:00Z");
  EXPECT_EQ(typ("S-1"), "Subject1") << "the refiling rule holds inside a page";
  EXPECT_EQ(db::get_faktura_meta_dict("S-1"), json({{"v", 1}}));
  EXPECT_EQ(typ("T-1"), "Subject3");
  EXPECT_EQ(raw("SELECT nip FROM faktury_meta WHERE ksef_number = 'T-1'"), "7777777777");
  EXPECT_EQ(raw("SELECT nip FROM faktury_meta WHERE ksef_number = 'T-2'"), "5555555555");
  EXPECT_EQ(raw("SELECT permanent_storage_date FROM faktury_meta WHERE ksef_number = 'T-2'"), "<null>");
  // The page was given type 3, yet the checkpoint is found under Subject3, so normalisation covers
  // it as well as the rows. The skipped S-1 does not hold it back.
  EXPECT_EQ(db::get_last_hwm_date("Subject3"), "2025-02-03T00:00:00Z");

  db::save_faktura_meta_page("Subject3", {{"T-3", "2025-02-04", json::object()}}, std::nullopt);
  EXPECT_EQ(typ("T-3"), "Subject3");
  EXPECT_EQ(db::get_last_hwm_date("Subject3"), "2025-02-03T00:00:00Z") << "no checkpoint given, none moved";
}

TEST_F(MetaStore, PageThatFailsMidwayLeavesNeitherItsObjectsNorItsCheckpoint) {
  // An earlier checkpoint has to exist, so that the test can tell an unchanged date from one that
  // was never set.
  db::save_faktura_meta_hwm("Subject2", "2025-01-01T00:00:00Z");
  // Only BAD is refused, so the failure comes from the middle entry of a page whose other entries
  // are valid.
  exec("CREATE TRIGGER refuse BEFORE INSERT ON faktury_meta WHEN NEW.ksef_number = 'BAD'"
       " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_THROW(db::save_faktura_meta_page("Subject2",
                                          {{"P-1", "2025-02-01", json::object()},
                                           {"BAD", "2025-02-02", json::object()},
                                           {"P-3", "2025-02-03", json::object()}},
                                          "2025-02-03T00:00:00Z"),
               db::DbError);
  // RAISE(ABORT) undoes just the failing statement. That P-1 is absent as well shows that the page
  // is written in one transaction.
  EXPECT_EQ(raw("SELECT COUNT(*) FROM faktury_meta"), "0");
  EXPECT_EQ(db::get_last_hwm_date("Subject2"), "2025-01-01T00:00:00Z");
}

TEST_F(MetaStore, DamagedStoredMetadataReadsAsAnEmptyMap) {
  // Written past the store to get values it would not produce: a marked value that cannot be
  // decrypted, broken JSON, empty text and NULL. D-5 is valid JSON without the ENC: prefix and is
  // read as it stands.
  exec(
      "INSERT INTO faktury_meta (ksef_number, typ, meta_json) VALUES"
      " ('D-1', 'Subject1', 'ENC:broken'), ('D-2', 'Subject1', '{not json'), ('D-3', 'Subject1', ''),"
      " ('D-4', 'Subject1', NULL), ('D-5', 'Subject1', '{\"plain\": true}')");
  // A number without a row gives the same empty object, so the result does not tell a missing
  // record from a damaged one.
  for (const char* n : {"D-1", "D-2", "D-3", "D-4", "none"}) EXPECT_EQ(db::get_faktura_meta_dict(n), json::object()) << n;
  EXPECT_EQ(db::get_faktura_meta_dict("D-5"), json({{"plain", true}}));
}

TEST_F(MetaStore, CheckpointsAreKeptPerSubject) {
  EXPECT_EQ(db::get_last_hwm_date("Subject1"), std::nullopt);
  db::save_faktura_meta_hwm("1", "2025-01-01T00:00:00Z");
  // Names the same subject as the 1 above, so it replaces that date. Without normalisation the
  // count at the end would be three, not two.
  db::save_faktura_meta_hwm("subject1", "2025-02-01T00:00:00Z");
  db::save_faktura_meta_hwm("Subject2", "2024-12-01T00:00:00Z");
  EXPECT_EQ(db::get_last_hwm_date("Subject1"), "2025-02-01T00:00:00Z");
  EXPECT_EQ(db::get_last_hwm_date("2"), "2024-12-01T00:00:00Z");
  EXPECT_EQ(raw("SELECT COUNT(*) FROM faktury_meta_hwm"), "2");
}

TEST_F(MetaStore, MissingXmlListsOldestFirstWithoutDownloadedOnes) {
  // The loop below saves 60 rows, M-100 to M-159. Their dates are not real ones, but they have
  // equal length and so sort correctly as text.
  EXPECT_FALSE(db::has_any_invoices());
  // Saved newest first, so the order of the answer comes from the dates.
  for (int i = 159; i >= 100; --i)
    db::save_faktura_meta("M-" + std::to_string(i), "Subject2", "2024-" + std::to_string(i), json::object());
  // Its date is the oldest of all, so it would head the list if the subject were not filtered.
  db::save_faktura_meta("OTHER", "Subject1", "2000-01-01", json::object());
  // M-100, the oldest, and M-102 now have their XML, which leaves 58 of the 60 missing.
  db::save_invoice_to_db("M-100", "<x/>", "2");
  db::save_invoice_to_db("M-102", "<x/>", "2");

  const auto first = db::get_missing_xml_ksef_numbers("2");
  // With no limit given the list stops at 50, although 58 are missing.
  ASSERT_EQ(first.size(), 50u);
  EXPECT_EQ(first[0], "M-101");
  EXPECT_EQ(first[1], "M-103");
  EXPECT_EQ(std::count(first.begin(), first.end(), "M-102"), 0);
  // The limit applies after downloaded invoices are left out: M-102 is passed over and three
  // numbers still come back.
  EXPECT_EQ(db::get_missing_xml_ksef_numbers("Subject2", 3), (std::vector<std::string>{"M-101", "M-103", "M-104"}));
  // The count is not cut at 50 as the list is.
  EXPECT_EQ(db::get_missing_xml_count("subject2"), 58);
  EXPECT_EQ(db::get_missing_xml_count("Subject1"), 1);
  EXPECT_EQ(db::get_missing_xml_count("Subject4"), 0);
}

}  // namespace

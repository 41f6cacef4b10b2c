// The report extract beside each stored XML: written with it, encrypted, exact when read back,
// gone with its XML, rebuilt at start for a store without it; and the metadata's has_xml flag
// that the dashboard's count of rows without XML reads.
#include "db/report_extract_store.h"

#include <gtest/gtest.h>

#include "db/db_crypto.h"
#include "db/export_store.h"
#include "db/invoice_store.h"
#include "db/meta_store.h"
#include "db_fixture.h"

namespace {

using nlohmann::json;

// The sample mixes forms on purpose: 100,00 with a comma beside 123.00 with a point, an escaped
// ampersand in the seller's name and spaces around the item name. It has no currency and no
// payment date, so tests that need them insert the elements themselves.
const char* const XML =
    "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Podmiot1><DaneIdentyfikacyjne><NIP>111</NIP>"
    "<Nazwa>Alfa &amp; Syn</Nazwa></DaneIdentyfikacyjne></Podmiot1><Fa><P_1>2025-03-10</P_1><P_2>FV/1</P_2>"
    "<P_13_1>100,00</P_13_1><P_14_1>23</P_14_1><P_15>123.00</P_15><FaWiersz><P_7> Klej </P_7></FaWiersz></Fa></Faktura>";

// Tests start on a store whose tables are already set up, so they can save at once.
class ReportExtractStore : public dbtest::StoreTest {
 protected:
  // Returns the column as stored, still encrypted, so tests can look at the raw value before
  // decoding it. A number without an extract gives "<no row>", which the tests tell apart from an
  // empty value.
  std::string extract_of(const std::string& number) {
    return raw("SELECT extract_data FROM faktury_extract WHERE ksef_number = '" + number + "'");
  }
};

TEST_F(ReportExtractStore, WrittenWithItsXmlEncryptedAndReadBackExactly) {
  db::save_invoice_to_db("K-1", XML, "2");
  const std::string stored = extract_of("K-1");
  // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
  // test.
  ASSERT_EQ(stored.rfind("ENC:", 0), 0u) << stored;
  EXPECT_EQ(stored.find("Alfa"), std::string::npos);
  // No WHERE is needed, since this test has stored a single invoice so far.
  EXPECT_EQ(raw("SELECT extract_version FROM faktury_extract"), std::to_string(invoice::REPORT_EXTRACT_VERSION));
  const auto back = db::decode_report_extract(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->seller_name, "Alfa & Syn");
  EXPECT_EQ(back->item_names, std::vector<std::string>{"Klej"});
  // The amount lists keep the text of the XML, comma included, while document_net below is a
  // parsed number and prints as 100.00.
  EXPECT_EQ(back->amounts.net, std::vector<std::string>{"100,00"});
  EXPECT_EQ(back->first_p2, "FV/1");
  EXPECT_EQ(back->document_net.to_string(), "100.00");
  EXPECT_TRUE(back->parsed);

  // Texts with the packing's own characters, empty ones, lists and amounts with many digits.
  invoice::ReportExtract odd;
  // The packing writes a length, a colon and the text. This value looks like two such headers, so
  // a decoder that searched for colons instead of counting characters would split it.
  odd.invoice_number = "12:3:";
  odd.seller_name = "";
  // The empty text in the middle has to keep its place, or the items after it would move up.
  odd.item_names = {"a", "", "5:xx"};
  odd.amounts.vat = {""};
  odd.parsed = true;
  odd.document_vat = *core::Decimal::parse("-0.000000000000000000000000000001");
  // This has 21 significant digits, more than a double can hold, so a detour through floating
  // point would change it.
  odd.first_p15 = *core::Decimal::parse("12345678901234567890.5");
  const auto again = db::decode_report_extract(db::encode_report_extract(odd));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->invoice_number, odd.invoice_number);
  EXPECT_EQ(again->item_names, odd.item_names);
  EXPECT_EQ(again->amounts.vat, odd.amounts.vat);
  EXPECT_EQ(again->document_vat.to_string(), odd.document_vat.to_string());
  EXPECT_EQ(again->first_p15.to_string(), odd.first_p15.to_string());

  // The four values fail at different steps: no ENC: prefix, a prefix with no readable token
  // behind it, a length of 7 followed by just three characters, and nothing to unpack.
  for (const std::string bad : {std::string("plain"), std::string("ENC:damaged"), db::encrypt_value("7:cut"),
                                db::encrypt_value("")})
    EXPECT_FALSE(db::decode_report_extract(bad)) << bad;

  db::save_invoice_to_db("K-1", "<Faktura/>", "2");
  // Fernet puts a random vector into its tokens, so encrypting the same extract again would give
  // another text. Equality therefore shows that the row was not rewritten.
  EXPECT_EQ(extract_of("K-1"), stored) << "a second save keeps the first XML and its extract";
}

// Each report unpacks its own part: the lists' texts or the statements' values, the amounts and
// the currency for both, the other part left empty; a value cut short or with a damaged amount
// fails in every part, so no report takes a value another refuses.
TEST_F(ReportExtractStore, EachPartHoldsItsOwnValuesAndEveryPartRefusesTheSameDamage) {
  // Replacing zero characters is an insertion: the currency goes in just before P_1.
  db::save_invoice_to_db("K-1", std::string(XML).replace(std::string(XML).find("<P_1>"), 0, "<KodWaluty>EUR</KodWaluty>"), "2");
  const std::string stored = extract_of("K-1");
  const core::Fernet key = db::_get_fernet();
  const auto all = db::decode_report_extract(stored);
  const auto lists = db::decode_report_extract(stored, key, db::ExtractPart::lists);
  const auto statements = db::decode_report_extract(stored, key, db::ExtractPart::statements);
  // The three results are dereferenced below, so a failed decode has to end the test here.
  ASSERT_TRUE(all && lists && statements);
  for (const auto* part : {&*lists, &*statements}) {
    EXPECT_EQ(part->amounts.net, all->amounts.net);
    EXPECT_EQ(part->amounts.gross, "123.00");
    EXPECT_EQ(part->amounts.currency, "EUR");
  }
  EXPECT_EQ(lists->seller_name, "Alfa & Syn");
  EXPECT_EQ(lists->item_names, all->item_names);
  EXPECT_EQ(lists->first_p2, "");
  // A false parsed flag here means that this part does not carry the flag, not that the XML failed
  // to parse; the statements part of the same value has it true.
  EXPECT_FALSE(lists->parsed);
  EXPECT_TRUE(lists->document_net.is_zero());
  EXPECT_EQ(statements->first_p2, "FV/1");
  EXPECT_EQ(statements->p7_texts, all->p7_texts);
  EXPECT_EQ(statements->document_net.to_string(), "100.00");
  EXPECT_TRUE(statements->parsed);
  EXPECT_EQ(statements->seller_name, "");
  EXPECT_TRUE(statements->item_names.empty());

  invoice::ReportExtract damaged = *all;
  // Encoding and then decrypting gives the bare packed text. Damage done to it and encrypted again
  // reaches the unpacking, whereas damage to the token would already fail at decryption.
  const std::string packed = db::decrypt_value(db::encode_report_extract(damaged));
  // For 100.00 this gives "6:100.00". The list's 100,00 has a comma, so the search cannot hit it
  // by mistake.
  const std::string net = std::to_string(all->document_net.to_string().size()) + ":" + all->document_net.to_string();
  ASSERT_NE(packed.find(net), std::string::npos);
  std::string bad_amount = packed;
  // The new field has a correct length, 3 for "x.y", so the packing stays well formed and only the
  // number is unreadable.
  bad_amount.replace(bad_amount.find(net), net.size(), "3:x.y");
  // Besides the bad amount, one value loses its last two characters and one gains an empty field
  // at the end, so leftover data counts as damage too.
  for (const std::string& bad : {db::encrypt_value(bad_amount), db::encrypt_value(packed.substr(0, packed.size() - 2)),
                                 db::encrypt_value(packed + "0:")})
    for (const auto part : {db::ExtractPart::all, db::ExtractPart::lists, db::ExtractPart::statements})
      EXPECT_FALSE(db::decode_report_extract(bad, key, part)) << static_cast<int>(part) << " " << bad;
}

// A package of the export stores its documents with their extracts too, the due date in the
// clear for the dashboard's sort and the currency inside.
TEST_F(ReportExtractStore, ExportedDocumentsGetTheirExtractWithTheDueDateAndCurrency) {
  const std::string xml = std::string(XML).replace(std::string(XML).find("<P_1>"), 0,
                                                   "<KodWaluty>EUR</KodWaluty>") +
                          "";
  const std::string with_due = std::string(xml).replace(xml.find("</Fa>"), 0,
      "<Platnosc><TerminPlatnosci><Termin>2025-04-15</Termin></TerminPlatnosci></Platnosc>");
  db::ExportPartWriter part("Subject2", "2");
  // The metadata is an empty object, so the due date and the currency can come from the XML alone.
  EXPECT_TRUE(part.add("E-1", "2025-03-11T10:00:00Z", json::object(), with_due));
  part.commit(std::nullopt);
  // The column is compared without decoding, which shows that it is not encrypted.
  EXPECT_EQ(raw("SELECT due_date FROM faktury_extract WHERE ksef_number = 'E-1'"), "2025-04-15");
  const auto back = db::decode_report_extract(extract_of("E-1"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->amounts.currency, "EUR");
  EXPECT_EQ(back->due_date, "2025-04-15");
  db::save_invoice_to_db("S-1", XML, "2");
  // The empty result also proves that the row exists, as a missing one would read "<no row>".
  EXPECT_EQ(raw("SELECT due_date FROM faktury_extract WHERE ksef_number = 'S-1'"), "");
}

TEST_F(ReportExtractStore, GoesWithItsXmlWhenReplacedDeletedOrCleared) {
  for (const char* n : {"R-1", "D-1", "K-2"}) db::save_invoice_to_db(n, XML, "2");
  // This bypasses the store's functions, so the removal has to happen in the database itself. No
  // new extract is written, and a missing one can be rebuilt at the next start, while an outdated
  // one would be read as current.
  exec("UPDATE faktury SET xml_data = 'ENC:other' WHERE ksef_number = 'R-1'");
  EXPECT_EQ(extract_of("R-1"), "<no row>");
  exec("UPDATE faktury SET payment_status = 1 WHERE ksef_number = 'K-2'");
  EXPECT_NE(extract_of("K-2"), "<no row>") << "a payment mark is not a new XML";
  exec("DELETE FROM faktury WHERE ksef_number = 'D-1'");
  EXPECT_EQ(extract_of("D-1"), "<no row>");
  db::clear_database_tables();
  EXPECT_EQ(raw("SELECT COUNT(*) FROM faktury_extract"), "0");
}

// The three invoices stand for the three states met at a start: extract missing, extract of
// another version, extract up to date.
TEST_F(ReportExtractStore, StartBuildsWhatIsMissingOrOfAnotherVersionWithAConsoleLine) {
  for (const char* n : {"A-1", "A-2", "A-3"}) db::save_invoice_to_db(n, XML, "1");
  exec("DELETE FROM faktury_extract WHERE ksef_number = 'A-1'");
  exec("UPDATE faktury_extract SET extract_version = 0, extract_data = 'old' WHERE ksef_number = 'A-2'");
  const std::string kept = extract_of("A-3");
  testing::internal::CaptureStdout();
  db::init_app_data();
  const std::string console = testing::internal::GetCapturedStdout();
  // The count of 2 covers A-1 and A-2; A-3 needs no work and is left out.
  EXPECT_NE(console.find("Przygotowanie danych do raportow: 2 faktur"), std::string::npos) << console;
  for (const char* n : {"A-1", "A-2"}) {
    const auto e = db::decode_report_extract(extract_of(n));
    ASSERT_TRUE(e) << n;
    EXPECT_EQ(e->invoice_number, "FV/1");
  }
  EXPECT_EQ(extract_of("A-3"), kept) << "an extract of this version is left as it is";
}

TEST_F(ReportExtractStore, HasXmlFlagFollowsTheXmlWhicheverComesFirst) {
  db::save_faktura_meta("M-1", "Subject2", "2025-01-01", json::object());  // metadata first
  db::save_invoice_to_db("M-2", XML, "2");                                 // XML first
  db::save_faktura_meta("M-2", "Subject2", "2025-01-02", json::object());
  db::save_faktura_meta("M-3", "Subject2", "2025-01-03", json::object());
  // M-1 and M-3 lack their XML. M-2 does not, although its XML was there before the metadata row
  // that holds the flag.
  EXPECT_EQ(db::get_missing_xml_count("2"), 2);
  db::save_invoice_to_db("M-1", XML, "2");
  EXPECT_EQ(db::get_missing_xml_ksef_numbers("2"), std::vector<std::string>{"M-3"});
  db::save_faktura_meta("M-1", "Subject2", "2025-02-01", json::object());  // replaced metadata row
  // The new row for M-1 has to look up its XML again; starting from "missing" would make this 2.
  // The tab number and the subject name select the same rows.
  EXPECT_EQ(db::get_missing_xml_count("Subject2"), 1);
  exec("DELETE FROM faktury WHERE ksef_number = 'M-2'");
  EXPECT_EQ(db::get_missing_xml_ksef_numbers("2"), (std::vector<std::string>{"M-2", "M-3"}));
  db::DbConnection conn(db_path());
  SQLite::Statement plan(conn.db(), "EXPLAIN QUERY PLAN SELECT COUNT(*) FROM faktury_meta WHERE typ = ? AND has_xml = 0");
  plan.bind(1, "Subject2");
  ASSERT_TRUE(plan.executeStep());
  // Column 3 of a query plan row is its description, which names the index SQLite chose.
  EXPECT_NE(plan.getColumn(3).getString().find("idx_faktury_meta_missing_xml"), std::string::npos)
      << plan.getColumn(3).getString();
}

// A store of the version before the flag: the flag is filled once from the rows there are.
class ReportExtractStoreMigration : public dbtest::DbTest {};

TEST_F(ReportExtractStoreMigration, OlderStoreGetsTheFlagFromItsRows) {
  // O-1 has both XML and metadata, O-2 has metadata alone, and neither the has_xml column nor the
  // extract table exists yet.
  exec(
      "CREATE TABLE faktury (ksef_number TEXT PRIMARY KEY, xml_data TEXT, typ TEXT, payment_status INTEGER DEFAULT 0);"
      "INSERT INTO faktury (ksef_number, xml_data, typ) VALUES ('O-1', '<Faktura/>', '2');"
      "CREATE TABLE faktury_meta (ksef_number TEXT PRIMARY KEY, typ TEXT, permanent_storage_date TEXT,"
      " meta_json TEXT, nip TEXT);"
      "INSERT INTO faktury_meta VALUES ('O-1', 'Subject2', '2025-01-01', '{}', NULL),"
      " ('O-2', 'Subject2', '2025-01-02', '{}', NULL);");
  testing::internal::CaptureStdout();
  db::init_app_data();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("1 faktur"), std::string::npos);
  EXPECT_EQ(db::get_missing_xml_ksef_numbers("2"), std::vector<std::string>{"O-2"});
  // The one extract is that of O-1, built from XML stored without encryption; O-2 has nothing to
  // build from.
  EXPECT_EQ(raw("SELECT COUNT(*) FROM faktury_extract"), "1");
}

}  // namespace

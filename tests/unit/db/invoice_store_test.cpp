/*
 * Exercises the invoice and selection stores against the fixture's database. Rows go in through
 * the store's own save call or as direct SQL, and are checked through the public getters as well
 * as with direct queries that show what the table really holds. The payment flag and the supplier
 * and buyer selections are toggles, so the expected results depend on the order of the calls.
 */
#include "db/invoice_store.h"

#include <gtest/gtest.h>

#include "db/selection_store.h"
#include "db_fixture.h"

namespace {

class InvoiceStore : public dbtest::StoreTest {};

TEST_F(InvoiceStore, XmlIsStoredEncryptedAndWrittenOnlyOnce) {
  db::save_invoice_to_db("111-A", "<Faktura>pierwsza</Faktura>", "2");
  db::save_invoice_to_db("111-A", "<Faktura>druga</Faktura>", "1");
  EXPECT_EQ(db::get_invoice_from_db("111-A"), "<Faktura>pierwsza</Faktura>");
  // The getter returns decrypted text, so only a direct query can show that the column itself
  // holds a value marked with the ENC: prefix.
  EXPECT_TRUE(raw("SELECT xml_data FROM faktury").starts_with("ENC:"));
  // The second save passed type 1, so a 2 here shows that the whole row was left alone, not just
  // its XML.
  EXPECT_EQ(raw("SELECT typ FROM faktury"), "2");
  EXPECT_EQ(db::get_invoice_from_db("missing"), std::nullopt);
}

TEST_F(InvoiceStore, PlainRowsOfOlderVersionsAreReadToo) {
  // A direct insert bypasses encryption and leaves a value without the ENC: prefix, which the
  // batch must return unchanged next to an encrypted one.
  exec("INSERT INTO faktury (ksef_number, xml_data, typ) VALUES ('OLD-1', '<old/>', '1')");
  db::save_invoice_to_db("NEW-1", "<new/>", "1");
  const auto batch = db::get_invoices_batch({"OLD-1", "NEW-1"});
  EXPECT_EQ(batch.xml.at("OLD-1"), "<old/>");
  EXPECT_EQ(batch.xml.at("NEW-1"), "<new/>");
}

TEST_F(InvoiceStore, NumbersOfATabComeInDescendingOrder) {
  // The insertion order B, C, A is neither the expected answer nor its reverse, so C, B, A can
  // only come from sorting.
  for (const char* n : {"B", "C", "A"}) db::save_invoice_to_db(n, "<x/>", "1");
  db::save_invoice_to_db("Z", "<x/>", "2");
  EXPECT_EQ(db::get_invoices_numbers_from_faktury("1"), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_TRUE(db::get_invoices_numbers_from_faktury("3").empty());
}

TEST_F(InvoiceStore, PaymentStatusFlipsAndAMissingRowGivesOne) {
  db::save_invoice_to_db("P-1", "<x/>", "2");
  EXPECT_EQ(db::toggle_payment_status("P-1"), 1);
  EXPECT_EQ(db::toggle_payment_status("P-1"), 0);
  EXPECT_EQ(db::toggle_payment_status("P-1"), 1);
  // A number without a row answers 1, just like a first toggle, so the result alone does not tell
  // whether a row changed. The count below shows that none was created.
  EXPECT_EQ(db::toggle_payment_status("none"), 1);
  EXPECT_EQ(raw("SELECT COUNT(*) FROM faktury"), "1");
}

TEST_F(InvoiceStore, BatchReadsOnlyExistingRows) {
  db::save_invoice_to_db("K-1", "<a/>", "1");
  db::save_invoice_to_db("K-2", "<b/>", "1");
  db::toggle_payment_status("K-2");
  // K-3 has no row and must be left out of both maps, not given an empty entry.
  const auto batch = db::get_invoices_batch({"K-1", "K-2", "K-3"});
  EXPECT_EQ(batch.xml, (std::map<std::string, std::string>{{"K-1", "<a/>"}, {"K-2", "<b/>"}}));
  EXPECT_EQ(batch.payment_status, (std::map<std::string, int>{{"K-1", 0}, {"K-2", 1}}));
  const auto empty = db::get_invoices_batch({});
  EXPECT_TRUE(empty.xml.empty() && empty.payment_status.empty());
}

TEST_F(InvoiceStore, LargePagesAreReadWhole) {
  std::vector<std::string> numbers;
  // All 2000 numbers are distinct, so a lookup that dropped part of a long key list would return a
  // smaller map.
  for (int i = 0; i < 2000; ++i) numbers.push_back("N-" + std::to_string(i));
  {
    db::DbConnection conn(db_path());
    SQLite::Transaction tx(conn.db());
    SQLite::Statement insert(conn.db(), "INSERT INTO faktury (ksef_number, xml_data, typ) VALUES (?, 'x', '1')");
    for (const auto& n : numbers) {
      insert.bind(1, n);
      insert.exec();
      // SQLite needs a stepped statement to be reset before another value can be bound to it.
      insert.reset();
    }
    // Without the commit, the destructor of SQLite::Transaction would roll the inserts back and
    // the batch would find nothing.
    tx.commit();
  }
  EXPECT_EQ(db::get_invoices_batch(numbers).xml.size(), 2000u);
}

// Values shaped like SQL go in as data and come back literally.
TEST_F(InvoiceStore, InjectionShapedValuesAreStoredLiterally) {
  // Pasted into a statement, the quote and bracket would close a VALUES list early. The final
  // count shows that the table still exists with its one row.
  const std::string evil = "x'); DROP TABLE faktury; --";
  db::save_invoice_to_db(evil, evil, "1' OR '1'='1");
  EXPECT_EQ(db::get_invoice_from_db(evil), evil);
  // The type is plain data too: this string matches the row saved with it, while type 1 on the
  // next line matches nothing.
  EXPECT_EQ(db::get_invoices_numbers_from_faktury("1' OR '1'='1"), std::vector<std::string>{evil});
  EXPECT_TRUE(db::get_invoices_numbers_from_faktury("1").empty());
  EXPECT_EQ(db::toggle_payment_status(evil), 1);
  EXPECT_TRUE(db::toggle_supplier(evil));
  EXPECT_TRUE(db::is_supplier_selected(evil));
  EXPECT_FALSE(db::is_supplier_selected("' OR 1=1 --"));
  EXPECT_EQ(raw("SELECT COUNT(*) FROM faktury"), "1");
}

class Selections : public dbtest::StoreTest {};

TEST_F(Selections, TogglingTwiceRestoresTheSelection) {
  EXPECT_TRUE(db::toggle_supplier("1111111111"));
  EXPECT_TRUE(db::toggle_supplier("2222222222"));
  EXPECT_FALSE(db::toggle_supplier("1111111111"));
  EXPECT_EQ(db::get_selected_suppliers(), std::vector<std::string>{"2222222222"});
  EXPECT_FALSE(db::is_supplier_selected("1111111111"));
  EXPECT_FALSE(db::is_odbiorca_selected("2222222222")) << "buyers are ticked separately";

  EXPECT_TRUE(db::toggle_odbiorca("3333333333"));
  EXPECT_TRUE(db::is_odbiorca_selected("3333333333"));
  EXPECT_FALSE(db::toggle_odbiorca("3333333333"));
  EXPECT_FALSE(db::is_odbiorca_selected("3333333333"));
}

TEST_F(Selections, KnownSuppliersAreListedByName) {
  exec("INSERT INTO dostawcy (nip, nazwa) VALUES ('2', 'Zeta'), ('1', 'Alfa'), ('3', NULL)");
  const auto rows = db::get_all_dostawcy();
  ASSERT_EQ(rows.size(), 3u);
  // The row whose name is NULL comes ahead of Alfa, and its name reads as an empty string.
  EXPECT_EQ(rows[0].nip, "3");
  EXPECT_EQ(rows[0].nazwa, "");
  EXPECT_EQ(rows[1].nazwa, "Alfa");
  EXPECT_EQ(rows[2].nazwa, "Zeta");
  // The insert gave no date, so a value here must come from the schema. The helper reports NULL as
  // the text <null>.
  EXPECT_NE(raw("SELECT data_dodania FROM dostawcy WHERE nip = '1'"), "<null>");
}

}  // namespace

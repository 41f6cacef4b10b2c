// The filter pass, the counterparty choices, the summary and the export query of both sets.
#include <gtest/gtest.h>

#include "report_invoices.h"
#include "reports/filtered_list.h"

namespace {

using reporttest::FixtureInvoice;
using namespace reports;

// A status of std::nullopt stands for a payment mark that is null in the store, and the empty
// storage date for one that is absent.
StoredInvoice stored(const std::string& ksef, const std::string& typ, const FixtureInvoice& inv,
                     std::optional<int> status = 0, const std::string& storage_date = "") {
  return {ksef, typ, status, invoice::read_report_extract(reporttest::fa3_xml(inv)), storage_date};
}

// Sets the seller alone; the buyer stays the fixture's own, which the sales test relies on when it
// expects "Nabywca B".
FixtureInvoice invoice(const std::string& number, const std::string& date, const std::string& seller,
                       const std::string& nip, std::vector<std::string> items = {"Towar"}) {
  FixtureInvoice inv;
  inv.number = number;
  inv.issue_date = date;
  inv.seller_name = seller;
  inv.seller_nip = nip;
  inv.items = std::move(items);
  return inv;
}

// Four purchase invoices and one sales invoice, in store order.
std::vector<StoredInvoice> sample() {
  // Each row has a part to play. P1 is the one paid purchase, P2 has more goods than the preview
  // shows, and P3 has a null mark and repeats NIP 111 under a newer name. 999-X cannot be parsed,
  // P4 has a date that is a word, and SALE-1 belongs to the other set. Changing a row shifts the
  // expected lists of several tests.
  return {
      stored("111-A", "2", invoice("P1", "2025-03-31", "Zeta", "111", {"Klej & taśma"}), 1, "2025-04-01T08:00:00"),
      stored("222-B", "2", invoice("P2", "2025-03-07", "alfa", "222", {"A", "B", "C"}), 0, "2025-03-08T08:00:00"),
      stored("111-C", "2", invoice("P3", "2025-02-01", "Zeta Nowa", "111"), std::nullopt, "2025-02-02"),
      {"999-X", "2", 0, invoice::read_report_extract("<<broken"), "2025-03-15T09:00:00"},
      stored("333-D", "2", invoice("P4", "jutro", "Omega", "333"), 0),
      stored("SALE-1", "1", invoice("S1", "2025-03-10", "My", "555"), 0, "2025-03-11"),
  };
}

// Reduces a list to its invoice numbers, so one comparison checks both which rows passed and their
// order. The broken row shows up as "-".
std::vector<std::string> numbers(const FilteredList& list) {
  std::vector<std::string> out;
  for (const auto& r : list.rows) out.push_back(r.invoice_number);
  return out;
}

// The set goes to both calls because it decides which rows are listed and also which query keys
// are read, supplier_nips or recipient_nips.
FilteredList run(const QueryParams& query, const FilterSet& set = purchase_filter_set()) {
  return build_filtered_list(set, sample(), read_filter_values(set, query));
}

TEST(FilteredList, WithoutFiltersListsTheSetsRowsInStoreOrder) {
  const FilteredList list = run({});
  // The sales row is left out, while the row whose XML cannot be read stays in its place with
  // dashes.
  EXPECT_EQ(numbers(list), (std::vector<std::string>{"P1", "P2", "P3", "-", "P4"}));
  const FilteredRow& broken = list.rows[3];
  // The stored value carries a time, 2025-03-15T09:00:00, and just its date part is shown.
  EXPECT_EQ(broken.issue_date, "2025-03-15") << "the storage date stands in for the missing issue date";
  EXPECT_EQ(broken.seller_name, "-");
  EXPECT_EQ(broken.value_summary, "Netto: 0.00 | VAT: 0.00 | Brutto: 0.00");
  EXPECT_EQ(list.rows[0].typ_label, "Zakupowe");
  EXPECT_EQ(list.rows[0].payment_status, 1);
  EXPECT_EQ(list.rows[2].payment_status, 0) << "a null mark reads as not paid";
  EXPECT_EQ(list.rows[0].item_names_preview, "Klej &amp; taśma");
  // The preview names two goods and counts the rest, so three goods give "(+1 więcej)".
  EXPECT_EQ(list.rows[1].item_names_preview, "A | B | (+1 więcej)");
}

TEST(FilteredList, Filters) {
  struct Case {
    const char* what;
    // A key may occur more than once, as supplier_nips does below, so the order and the repeats of
    // the pairs matter.
    QueryParams query;
    std::vector<std::string> expected;
  };
  // Both ends of the date range are inclusive: P2 lies on the first day, P1 on the last, and P3 of
  // 1 February falls out. P4 passes because its date cannot be read. A null payment mark counts as
  // still to pay, which keeps P3 in that list. The blank supplier NIP is ignored instead of
  // matching rows without a NIP.
  const Case cases[] = {
      {"KSeF part ignoring case", {{"ksef", " 111-a "}}, {"P1"}},
      {"date range in two forms; a row with no readable date passes", {{"date_from", "07.03.2025"}, {"date_to", "2025-03-31"}},
       {"P1", "P2", "-", "P4"}},
      {"an unparsable bound sets no bound", {{"date_from", "2026-13-45"}, {"date_to", "letters"}}, {"P1", "P2", "P3", "-", "P4"}},
      {"paid, case ignored", {{"payment_filter", "OPLACONE"}}, {"P1"}},
      {"to pay", {{"payment_filter", "nieoplacone"}}, {"P2", "P3", "-", "P4"}},
      {"unknown payment value means all", {{"payment_filter", "both"}}, {"P1", "P2", "P3", "-", "P4"}},
      {"goods name finds the escaped form only", {{"item_query", "KLEJ &amp;"}}, {"P1"}},
      {"goods name with a raw ampersand finds nothing", {{"item_query", "klej & t"}}, {}},
      {"several supplier NIPs; a broken row never matches", {{"supplier_nips", "111"}, {"supplier_nips", " "}}, {"P1", "P3"}},
      {"supplier and date together", {{"supplier_nips", "111"}, {"date_from", "2025-03-01"}}, {"P1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(numbers(run(c.query)), c.expected) << c.what;
}

TEST(FilteredList, ChoicesComeFromAllRowsLaterNamesWinSortedByName) {
  // A filter that matches no row shows that the choices are gathered apart from the filtering;
  // otherwise they would be empty as well. The five purchase rows give three choices, since NIP
  // 111 occurs twice and the broken row has no NIP.
  const FilteredList list = run({{"ksef", "nothing matches"}});
  EXPECT_TRUE(list.rows.empty());
  ASSERT_EQ(list.choices.size(), 3u);
  EXPECT_EQ(list.choices[0].nip, "222");
  // In plain byte order the lower-case "alfa" would come after "Omega" and "Zeta Nowa".
  EXPECT_EQ(list.choices[0].name, "alfa") << "sorted without regard to case";
  EXPECT_EQ(list.choices[1].name, "Omega");
  EXPECT_EQ(list.choices[2].name, "Zeta Nowa") << "a later row replaces the name of the same NIP";
}

TEST(FilteredList, SalesSetUsesTheBuyer) {
  const FilterSet& sales = sales_filter_set();
  // The supplier_nips value matches nothing, so the row is found just because the sales set does
  // not read that key.
  const FilteredList list = run({{"recipient_nips", "2222222222"}, {"supplier_nips", "nope"}}, sales);
  EXPECT_EQ(numbers(list), (std::vector<std::string>{"S1"}));
  ASSERT_EQ(list.choices.size(), 1u);
  EXPECT_EQ(list.choices[0].name, "Nabywca B");
  EXPECT_EQ(counterparty_text(sales, list.rows[0]), "Nabywca B (NIP: 2222222222)");
  const nlohmann::json row = row_json(sales, list.rows[0]);
  EXPECT_EQ(row["seller_name"], "My");
  EXPECT_EQ(row["recipient_nip"], "2222222222");
  // The counterparty's keys follow the set and not the row: the same row gives recipient_ keys
  // through the sales set and supplier_name through the purchase set.
  EXPECT_FALSE(row.contains("supplier_name"));
  EXPECT_EQ(row_json(purchase_filter_set(), list.rows[0])["supplier_name"], "My");
}

// Enough listed rows for their values to be made on several threads: each row keeps its place
// and its own values, the filtered-out rows between them taking no place.
TEST(FilteredList, ManyRowsKeepTheirOrderAndTheirOwnValues) {
  constexpr int MANY = 1500;
  std::vector<StoredInvoice> invoices;
  for (int i = 0; i < MANY; ++i) {
    // Name and NIP both come from i % 7, so the NIPs run from 100 to 106 with one name each, which
    // gives the seven choices checked at the end.
    FixtureInvoice inv = invoice("N/" + std::to_string(i), "2025-03-01", "Firma " + std::to_string(i % 7),
                                 std::to_string(100 + i % 7), {"Poz " + std::to_string(i)});
    // The gross differs from row to row, so values swapped between rows would be noticed. A half
    // is exact in binary, so i + 0.5 can be compared directly.
    inv.gross = std::to_string(i) + ".50";
    // Every tenth invoice is a sale and the odd ones are paid. The sales all have odd numbers, so
    // the filter leaves the 750 even ones.
    invoices.push_back(stored("K-" + std::to_string(i), i % 10 == 9 ? "1" : "2", inv, i % 2));
  }
  const FilterSet& set = purchase_filter_set();
  const FilteredList list = build_filtered_list(set, invoices, read_filter_values(set, {{"payment_filter", "nieoplacone"}}));
  size_t at = 0;
  for (int i = 0; i < MANY; ++i) {
    // Repeats the conditions of the set and the payment filter, so that at advances just for
    // invoices that should be listed.
    if (i % 10 == 9 || i % 2 == 1) continue;
    // Stops the test before a list that is too short would be read past its end.
    ASSERT_LT(at, list.rows.size());
    const FilteredRow& row = list.rows[at++];
    ASSERT_EQ(row.ksef_number, "K-" + std::to_string(i));
    ASSERT_EQ(row.invoice_number, "N/" + std::to_string(i));
    ASSERT_EQ(row.seller_name, "Firma " + std::to_string(i % 7));
    ASSERT_EQ(row.item_names_text, "Poz " + std::to_string(i));
    ASSERT_DOUBLE_EQ(row.gross_amount, i + 0.5);
  }
  // Catches surplus rows at the end, which the loop would not see.
  EXPECT_EQ(at, list.rows.size());
  EXPECT_EQ(list.choices.size(), 7u);
}

TEST(FilterSummary, PartsInOrderAndDatesAsTyped) {
  const FilterSet& purchase = purchase_filter_set();
  // The payment part is present even without a filter; the other parts appear when they have a
  // value.
  EXPECT_EQ(filter_summary(purchase, read_filter_values(purchase, {})), "Płatność: Wszystkie");
  // The keys come in another order than the parts of the summary. The date "letters" sets no bound
  // in the filter, yet it is shown as it was typed.
  const QueryParams query = {{"date_from", "letters"}, {"date_to", "2025-03-31"}, {"payment_filter", "nieoplacone"},
                             {"ksef", "111"},         {"item_query", "Klej"},     {"supplier_nips", "111"},
                             {"supplier_nips", "222"}};
  EXPECT_EQ(filter_summary(purchase, read_filter_values(purchase, query)),
            "Data od: letters | Data do: 2025-03-31 | Płatność: Do zapłaty | KSeF: 111 | Pozycja: Klej | "
            "Dostawcy NIP: 111, 222");
  const FilterSet& sales = sales_filter_set();
  EXPECT_EQ(filter_summary(sales, read_filter_values(sales, {{"payment_filter", "OPLACONE"}, {"recipient_nips", "9"}})),
            "Płatność: Opłacone | Odbiorcy NIP: 9");
}

TEST(ExportQuery, KeepsTheRequestsValuesInKeyOrderEncoded) {
  // Covers repeats, blanks, a key no set knows and keys out of order. Values are trimmed and then
  // encoded: " a&b " becomes a%26b, the space in "śruba m6" a plus sign, and ś its two UTF-8 bytes
  // %C5%9B. Empty values and unknown keys are dropped, and the date and payment value keep the
  // form they came in.
  const QueryParams query = {{"supplier_nips", "111"}, {"ksef", " a&b "},     {"payment_filter", "OPLACONE"},
                             {"item_query", ""},        {"supplier_nips", "222"}, {"date_from", "07.03.2025"},
                             {"item_query", "śruba m6"}, {"other", "x"}};
  EXPECT_EQ(export_query_string(purchase_filter_set(), query),
            "date_from=07.03.2025&payment_filter=OPLACONE&ksef=a%26b&item_query=%C5%9Bruba+m6&"
            "supplier_nips=111&supplier_nips=222");
  // The sales set has no supplier_nips key, so both values disappear from its query.
  EXPECT_EQ(export_query_string(sales_filter_set(), query),
            "date_from=07.03.2025&payment_filter=OPLACONE&ksef=a%26b&item_query=%C5%9Bruba+m6");
}

}  // namespace

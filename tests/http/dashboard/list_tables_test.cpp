// The four invoice lists of the dashboard: the 180-day window, paging, sorting within a page,
// the supplier filter, rows without XML and escaping of stored texts.
#include <algorithm>

#include <gtest/gtest.h>

#include "dashboard_fixture.h"
#include "db/invoice_store.h"
#include "db/selection_store.h"
#include "web/tables/tab_family.h"

namespace {

using namespace dashboard_test;
using web::tables::QueryParams;

// Checks the invoice tables of the dashboard, both as the structs the render functions return and
// as the finished page. A test stores metadata with seed_meta, adds XML with
// db::save_invoice_to_db where a row needs it, and only then renders, since the output reflects
// what is stored at that moment. Subject1 to Subject4 feed the tabs 1 to 4, each with its own
// render function. Results are judged by the counts in the struct and by the positions of short
// texts in the HTML, where npos means absent.
class ListTables : public DashboardTest {};

// An invoice 181 days old falls just outside the window, and one without a date is treated as
// outside too. OTHER belongs to another subject, so it enters neither count.
TEST_F(ListTables, WindowHidesOldInvoicesUnlessShowAllButAllCountKeepsThem) {
  seed_meta("NEW", "Subject1", days_ago(10));
  seed_meta("OLD", "Subject1", days_ago(181));
  seed_meta("NODATE", "Subject1", "");
  seed_meta("OTHER", "Subject2", days_ago(1));

  auto windowed = web::tables::render_faktury_sprzedazowe({});
  EXPECT_EQ(windowed.total_count, 1);
  // all_count ignores the window: NEW, OLD and NODATE make 3, while total_count holds only NEW.
  EXPECT_EQ(windowed.all_count, 3);
  EXPECT_FALSE(windowed.show_all);
  EXPECT_NE(pos(windowed.html, "NEW"), std::string::npos);
  EXPECT_EQ(pos(windowed.html, "OLD"), std::string::npos);

  auto all = web::tables::render_faktury_sprzedazowe({{"show_all", "1"}});
  // With show_all the invoice without a date comes back as well, so the total equals all_count.
  EXPECT_EQ(all.total_count, 3);
  EXPECT_TRUE(all.show_all);
  EXPECT_NE(pos(all.html, "OLD"), std::string::npos);
}

TEST_F(ListTables, PagingTakesNewestFirstAndBadValuesFallBack) {
  // K1 is one day old and K5 five, so the expected order is K1 to K5. Page 2 at two rows a page
  // skips K1 and K2 and shows K3 and K4.
  for (int i = 1; i <= 5; ++i) seed_meta("K" + std::to_string(i), "Subject3", days_ago(i));
  auto second = web::tables::render_faktury_inne({{"page", "2"}, {"per_page", "2"}});
  EXPECT_EQ(second.page, 2);
  EXPECT_EQ(second.per_page, 2);
  EXPECT_EQ(second.total_count, 5);
  // The angle brackets tie the match to a whole element text, so K1 could not be found inside a
  // longer number such as K10.
  EXPECT_NE(pos(second.html, ">K3<"), std::string::npos);
  EXPECT_NE(pos(second.html, ">K4<"), std::string::npos);
  EXPECT_EQ(pos(second.html, ">K1<"), std::string::npos);

  struct Case { QueryParams query; long long page, per_page; };
  // Text, zero, negatives, a fraction and a number too large for 64 bits each fall back to page 1
  // and 50 rows. "2.5" is refused whole, not cut to 2.
  const Case cases[] = {
      {{{"page", "abc"}, {"per_page", "x1"}}, 1, 50},
      {{{"page", "0"}, {"per_page", "0"}}, 1, 50},
      {{{"page", "-3"}, {"per_page", "-5"}}, 1, 50},
      {{{"page", "2.5"}, {"per_page", "99999999999999999999"}}, 1, 50},
  };
  for (const auto& c : cases) {
    auto t = web::tables::render_faktury_inne(c.query);
    EXPECT_EQ(t.page, c.page);
    EXPECT_EQ(t.per_page, c.per_page);
  }

  // A page beyond the last: the header row and an empty body.
  auto beyond = web::tables::render_faktury_inne({{"page", "9"}, {"per_page", "2"}});
  // Five rows at two a page fill three pages. Page 9 is not pulled back to page 3; it renders with
  // no rows.
  EXPECT_NE(pos(beyond.html, "<tbody></tbody>"), std::string::npos);
  EXPECT_NE(pos(beyond.html, "Nr KSeF"), std::string::npos);
}

TEST_F(ListTables, DateSortOrdersTheWholeTabAndItsHeadersAreLinksThatKeepTheFilters) {
  for (int i = 1; i <= 4; ++i) seed_meta("S" + std::to_string(i), "Subject1", days_ago(i));
  // The payment filter acts through the second argument of the render function. Its copy in the
  // query is there to show that the header links carry it along.
  const QueryParams query = {{"sort_col", "1"}, {"sort_dir", "asc"}, {"per_page", "3"}, {"payment_filter", "wszystkie"}};
  auto asc = web::tables::render_faktury_sprzedazowe(query, "wszystkie");
  // The three oldest of the whole tab, oldest first; the newest is on the next page.
  EXPECT_LT(pos(asc.html, ">S4<"), pos(asc.html, ">S3<"));
  // Page 1 must be S4, S3, S2. Sorting only the rows of a page would take the newest three first
  // and show S3, S2, S1, without S4.
  EXPECT_LT(pos(asc.html, ">S3<"), pos(asc.html, ">S2<"));
  EXPECT_EQ(pos(asc.html, ">S1<"), std::string::npos);
  QueryParams second = query;
  second.emplace("page", "2");
  EXPECT_NE(pos(web::tables::render_faktury_sprzedazowe(second, "wszystkie").html, ">S1<"), std::string::npos);

  EXPECT_NE(pos(asc.html, "Data<span class=\"sort-mark\"> ▲</span>"), std::string::npos);
  EXPECT_NE(pos(asc.html, "Termin płatności<span class=\"sort-mark\"> ⇅</span>"), std::string::npos);
  // The mark and aria-sort must agree: column 1 is the active one and ascending, column 5 can be
  // sorted but is idle.
  EXPECT_NE(pos(asc.html, "data-col=\"1\" class=\"sortable\" aria-sort=\"ascending\""), std::string::npos);
  EXPECT_NE(pos(asc.html, "data-col=\"5\" class=\"sortable\" aria-sort=\"none\""), std::string::npos);
  // The header's link flips the direction and keeps every other parameter, the filter included.
  EXPECT_NE(pos(asc.html, "href=\"/?payment_filter=wszystkie&amp;per_page=3&amp;sort_col=1&amp;sort_dir=desc&amp;tab=1\""),
            std::string::npos);
  // The idle column's link starts with desc instead of flipping the asc of column 1. The tab
  // parameter is added although the query had none, and every & is written as &amp; inside the
  // attribute.
  EXPECT_NE(pos(asc.html, "href=\"/?payment_filter=wszystkie&amp;per_page=3&amp;sort_col=5&amp;sort_dir=desc&amp;tab=1\""),
            std::string::npos);

  // The direction comes from the address, so it must not reach the links as raw markup. The label
  // of rows without XML opens with <b class=, which this search does not match.
  auto odd = web::tables::render_faktury_sprzedazowe({{"sort_col", "x"}, {"sort_dir", "<b>"}}, "wszystkie");
  EXPECT_EQ(pos(odd.html, "<b>"), std::string::npos);
  EXPECT_LT(pos(odd.html, ">S4<"), pos(odd.html, ">S1<"));  // "x" counts as column 1, not "desc": ascending
}

TEST_F(ListTables, DueDateSortOrdersTheWholeTabWithInvoicesWithoutOneLast) {
  // The due dates deliberately disagree with the order of the numbers, so a list left in its
  // default order fails. A null due date stands for an invoice whose XML names none.
  const std::pair<const char*, const char*> invoices[] = {
      {"D1", "2025-03-10"}, {"D2", "2025-01-05"}, {"D3", "2025-12-31"}, {"D4", nullptr}};
  for (size_t i = 0; i < std::size(invoices); ++i) {
    const auto& [number, due] = invoices[i];
    // Issue dates run from one to four days ago, which makes D1 to D4 the default order, newest
    // first.
    seed_meta(number, "Subject2", days_ago(static_cast<int>(i) + 1));
    std::string xml = fa_xml("S", "B", "G");
    // The replaced text is an ISO date of 10 characters, so the new date fits exactly. For the
    // null case the whole Platnosc element goes, and the 11 added there is the length of its
    // closing tag.
    if (due) xml.replace(xml.find("2025-02-01"), 10, due);
    else xml.erase(xml.find("<Platnosc>"), xml.find("</Platnosc>") + 11 - xml.find("<Platnosc>"));
    db::save_invoice_to_db(number, xml, "2");
  }
  seed_meta("D5", "Subject2", days_ago(10));  // no XML: no due date known
  // Turns a page into a string of invoice numbers in the order they appear. It notes the offset of
  // each number, leaves out those not on the page, and sorts the pairs, which compare by offset
  // first.
  auto order = [&](const QueryParams& q) {
    const std::string html = web::tables::render_faktury_zakupowe(q).html;
    std::vector<std::pair<size_t, std::string>> at;
    for (const char* n : {"D1", "D2", "D3", "D4", "D5"})
      if (size_t p = pos(html, std::string(">") + n + "<"); p != std::string::npos) at.push_back({p, n});
    std::sort(at.begin(), at.end());
    std::string out;
    for (const auto& [p, n] : at) out += n + std::string(" ");
    return out;
  };
  // Descending gives December, March, January, then the two without a date.
  EXPECT_EQ(order({{"sort_col", "5"}, {"sort_dir", "desc"}}), "D3 D1 D2 D4 D5 ");
  // Ascending reverses only the dated invoices. D4 and D5 stay last, where an empty date compared
  // as text would have put them first.
  EXPECT_EQ(order({{"sort_col", "5"}, {"sort_dir", "asc"}}), "D2 D1 D3 D4 D5 ");
  // The whole order is D2 D1, D3 D4, D5 in pages of two. Page 2 therefore mixes a dated and an
  // undated row, which shows that sorting comes before paging.
  EXPECT_EQ(order({{"sort_col", "5"}, {"sort_dir", "asc"}, {"per_page", "2"}, {"page", "2"}}), "D3 D4 ");
  const std::string html = web::tables::render_faktury_zakupowe({{"sort_col", "5"}, {"sort_dir", "asc"}}).html;
  EXPECT_NE(pos(html, "data-col=\"5\" class=\"sortable\" aria-sort=\"ascending\""), std::string::npos);
}

// Payment marks need a stored invoice, so P5 and P6, which have no XML, count as unpaid whatever
// is toggled.
TEST_F(ListTables, PaymentFilterActsOnTheWholeTabAndItsCount) {
  for (int i = 1; i <= 6; ++i) {
    const std::string number = "P" + std::to_string(i);
    seed_meta(number, "Subject2", days_ago(i));
    if (i <= 4) db::save_invoice_to_db(number, fa_xml("S", "B", "G"), "2");
  }
  db::toggle_payment_status("P3");
  db::toggle_payment_status("P4");
  db::toggle_payment_status("P5");  // no XML: no mark is kept, it stays to be paid

  // Filtering must come before paging. If one row were taken first, it would be P1, which is
  // unpaid, and the page would be empty.
  auto paid = web::tables::render_faktury_zakupowe({{"per_page", "1"}}, "oplacone");
  EXPECT_EQ(paid.total_count, 2);
  EXPECT_EQ(paid.all_count, 6);
  EXPECT_NE(pos(paid.html, ">P3<"), std::string::npos) << "the newest paid one, though P1 and P2 come first in the tab";
  auto unpaid = web::tables::render_faktury_zakupowe({}, "nieoplacone");
  // Unpaid are P1, P2, P5 and P6; with the two paid ones they add up to the 6 of all_count.
  EXPECT_EQ(unpaid.total_count, 4);
  EXPECT_EQ(pos(unpaid.html, ">P3<"), std::string::npos);
  EXPECT_NE(pos(unpaid.html, ">P5<"), std::string::npos);
  EXPECT_EQ(web::tables::render_faktury_zakupowe({}, "wszystkie").total_count, 6);
  // A filter word that is not known hides nothing, the same as "wszystkie".
  EXPECT_EQ(web::tables::render_faktury_zakupowe({}, "cokolwiek").total_count, 6);

  // The dashboard: the count says how many the filter leaves, and its links keep the filter.
  std::string html = page("?tab=2&payment_filter=oplacone&per_page=1");
  EXPECT_NE(pos(html, "<strong id=\"total-count\">2</strong> z <span id=\"all-count\">6 faktur</span>"), std::string::npos);
  // Two paid invoices at one a page give a second page, and the link to it must carry the filter
  // or the list would change under the reader.
  EXPECT_NE(pos(html, "href=\"/?payment_filter=oplacone&amp;per_page=1&amp;tab=2&amp;page=2\""), std::string::npos);
  // The filter buttons lead to page 1, because a page number reached under one filter may not
  // exist under another.
  EXPECT_NE(pos(html, "class=\"btn btn-outline-secondary active\" href=\"/?per_page=1&amp;tab=2&amp;page=1&amp;payment_filter=oplacone\""),
            std::string::npos);
  EXPECT_NE(pos(page("?tab=2&payment_filter=oplacone&per_page=1&page=7"), "Lista ma 2 strony."), std::string::npos);
}

TEST_F(ListTables, SupplierFilterKeepsTheChosenSellersAndShowsTheDropDown) {
  seed_meta("A1", "Subject2", days_ago(1), {{"sellerNip", "1111111111"}});
  seed_meta("B1", "Subject2", days_ago(2), {{"sellerNip", "2222222222"}});
  seed_meta("C1", "Subject2", days_ago(3), {{"sellerNip", "3333333333"}});

  // The rows already name three sellers, yet there is no drop-down: its entries come from the
  // stored suppliers, not from the invoices.
  auto no_suppliers = web::tables::render_faktury_zakupowe({});
  EXPECT_EQ(pos(no_suppliers.html, "supplierDropdown"), std::string::npos);
  EXPECT_TRUE(no_suppliers.dostawcy.empty());

  // The key selected_nips repeats, and each value adds a seller. The empty value at the end
  // selects nothing and does not cancel the others.
  QueryParams q = {{"selected_nips", "1111111111"}, {"selected_nips", "2222222222"}, {"selected_nips", ""}};
  seed_supplier("2222222222", "beta & Co");
  seed_supplier("1111111111", "Alfa");
  // The ticks are stored apart from the filter in the query. Only 1111111111 is ticked among the
  // known suppliers, yet the rows of both queried sellers are shown.
  db::toggle_supplier("1111111111");
  db::toggle_supplier("9999999999");  // ticked but unknown: still counted
  auto t = web::tables::render_faktury_zakupowe(q);
  EXPECT_EQ(t.total_count, 2);
  EXPECT_EQ(t.all_count, 3);
  EXPECT_EQ(pos(t.html, ">C1<"), std::string::npos);
  EXPECT_EQ(t.dostawcy.at("2222222222"), "beta & Co");
  // The first 2 counts ticks, the unknown number included; the second counts the suppliers on
  // offer.
  EXPECT_NE(pos(t.html, "✅ Wybierz dostawców (2/2)"), std::string::npos);
  // Alfa was stored second but is listed first, so the list does not follow the order of storing.
  EXPECT_LT(pos(t.html, "1111111111 - Alfa"), pos(t.html, "2222222222 - beta &amp; Co"));
  EXPECT_NE(pos(t.html, "id=\"sup_1111111111\" data-nip=\"1111111111\" checked"), std::string::npos);
  // The closing bracket right after data-nip proves that no checked attribute follows.
  EXPECT_NE(pos(t.html, "id=\"sup_2222222222\" data-nip=\"2222222222\">"), std::string::npos);
  EXPECT_NE(pos(t.html, "id=\"apply-supplier-filter\""), std::string::npos);

  // The other tabs ignore selected_nips.
  seed_meta("D1", "Subject3", days_ago(1), {{"sellerNip", "3333333333"}});
  // D1's seller is not among the selected ones, so a filter applied here would give 0.
  EXPECT_EQ(web::tables::render_faktury_inne(q).total_count, 1);
}

TEST_F(ListTables, RowsWithoutXmlShowTheMetadataInRed) {
  seed_meta("SALE", "Subject1", days_ago(1),
            {{"buyer", {{"name", "Kupiec SA"}, {"identifier", {{"type", "Nip"}, {"value", "5555555555"}}}}},
             {"buyerNip", "5555555555"}, {"itemName", "Usługa"}, {"amount", 123.45}, {"paymentDueDate", "2025-03-01"}});
  seed_meta("BUY", "Subject2", days_ago(1), {{"sellerName", "Dostawca"}});
  db::toggle_payment_status("SALE");  // no faktury row: nothing stored

  auto sale = web::tables::render_faktury_sprzedazowe({});
  EXPECT_NE(pos(sale.html, "<tr class=\"row-no-xml\">"), std::string::npos);
  // The buyer's name is followed by the tax number in brackets, then the label saying that the XML
  // is missing.
  EXPECT_NE(pos(sale.html, "Kupiec SA (5555555555) <b class=\"no-xml-label\">Brak danych XML</b>"), std::string::npos);
  // The amount takes a decimal comma and a no-break space, so the currency cannot wrap onto its
  // own line.
  EXPECT_NE(pos(sale.html, ">123,45\u00a0zł<"), std::string::npos);
  // The toggle above left no trace, so the button still offers the unpaid state.
  EXPECT_NE(pos(sale.html, "data-ksef=\"SALE\" data-status=\"0\">Do zapłaty</button>"), std::string::npos);
  EXPECT_NE(pos(sale.html, "data-ksef=\"SALE\" data-source-tab=\"1\" data-counterparty-label=\"Nabywca\">Pokaż"),
            std::string::npos);

  auto buy = web::tables::render_faktury_zakupowe({});
  // This seller has a name but no tax number, so no empty brackets may appear before the label.
  EXPECT_NE(pos(buy.html, "Dostawca <b class=\"no-xml-label\">"), std::string::npos);
  EXPECT_NE(pos(buy.html, "id=\"table-faktury-zakupowe\" class=\"table table-hover align-middle"), std::string::npos);
}

TEST_F(ListTables, RowsWithXmlUseTheInvoiceAndShowThePaymentMark) {
  // The metadata holds a different buyer name on purpose: finding it in the page would mean the
  // XML did not take precedence.
  seed_meta("X1", "Subject1", days_ago(1), {{"buyerName", "z metadanych"}});
  db::save_invoice_to_db("X1", fa_xml("Sprzedawca Sp. z o.o.", "Nabywca SA", "Towar"), "1");
  seed_meta("X2", "Subject4", days_ago(1));
  db::save_invoice_to_db("X2", fa_xml("Upowazniony", "Ktos", "Inny towar"), "4");
  db::toggle_payment_status("X1");

  auto sale = web::tables::render_faktury_sprzedazowe({}, "wszystkie");
  EXPECT_NE(pos(sale.html, "Nabywca SA"), std::string::npos);
  EXPECT_EQ(pos(sale.html, "z metadanych"), std::string::npos);
  EXPECT_EQ(pos(sale.html, "Brak danych XML"), std::string::npos);
  // The class, data-status and the visible label must all change together when an invoice is
  // marked as paid.
  EXPECT_NE(pos(sale.html, "payment-paid\" data-ksef=\"X1\" data-status=\"1\"><i class=\"fas fa-check-circle\"></i> Opłacona"),
            std::string::npos);

  auto auth = web::tables::render_faktury_upowazlnione({});
  EXPECT_NE(pos(auth.html, "id=\"table-faktury-upowazlnione\""), std::string::npos);
  EXPECT_NE(pos(auth.html, "Upowazniony"), std::string::npos);
  // Tab 4 heads its counterparty column with the seller.
  EXPECT_NE(pos(auth.html, "<th style=\"width:110px\">Sprzedawca</th>"), std::string::npos);
}

// A long page has its rows made on several threads: it must hold, in order, exactly the rows the
// pages of one row each show, rows with and without XML mixed.
TEST_F(ListTables, LongPageHoldsTheRowsOfThePagesOfOneRowEachInOrder) {
  constexpr int ROWS = 45;
  for (int i = 0; i < ROWS; ++i) {
    const std::string number = "L" + std::to_string(100 + i);
    // Each row has its own date, so the order is fixed, and the oldest is 45 days old, well within
    // the window.
    seed_meta(number, "Subject2", days_ago(1 + i), {{"sellerName", "Dostawca " + std::to_string(i)}, {"amount", i * 10.5}});
    // Rows 0, 3, 6 and so on to 42 stay without XML: 15 of 45, spread evenly between the others.
    if (i % 3 != 0) db::save_invoice_to_db(number, fa_xml("Sprzedawca " + std::to_string(i), "Nabywca", "Towar " + std::to_string(i)), "2");
  }
  // Cuts out what stands between the tbody tags; 7 is the length of the opening tag. A missing tag
  // gives an empty string.
  auto body = [](const std::string& html) {
    const size_t from = html.find("<tbody>"), to = html.find("</tbody>");
    return from == std::string::npos || to == std::string::npos ? std::string() : html.substr(from + 7, to - from - 7);
  };
  std::string one_by_one;
  for (int page = 1; page <= ROWS; ++page)
    one_by_one += body(web::tables::render_faktury_zakupowe({{"per_page", "1"}, {"page", std::to_string(page)}}).html);
  const std::string whole = body(web::tables::render_faktury_zakupowe({{"per_page", std::to_string(ROWS)}}).html);
  // Row 44 has XML and is the oldest, so it ends the page. The check also rules out that two empty
  // bodies compare as equal.
  EXPECT_NE(pos(whole, "Towar 44"), std::string::npos);
  EXPECT_EQ(whole, one_by_one);
}

TEST_F(ListTables, StoredTextsReachThePageEscaped) {
  const std::string evil = "<script>alert(\"x\")</script>'";
  // The number, the seller and the item name all carry markup, as each lands in a different place
  // of the row.
  seed_meta("E1<x>", "Subject2", days_ago(1), {{"sellerName", evil}, {"itemName", evil}});
  seed_meta("E2", "Subject2", days_ago(2));
  // The XML parser turns these entities back into plain characters, so the page has to escape them
  // again.
  db::save_invoice_to_db("E2", fa_xml("&lt;script&gt;alert(1)&lt;/script&gt;", "B", "&quot;quoted&quot;"), "2");
  // The quote in this supplier number would close the id attribute early if it were written
  // unescaped.
  seed_supplier("1\"><script>", evil);
  std::string html = page("?tab=2");
  EXPECT_EQ(pos(html, "<script>alert"), std::string::npos);
  EXPECT_NE(pos(html, "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&#x27;"), std::string::npos);
  EXPECT_NE(pos(html, "data-ksef=\"E1&lt;x&gt;\""), std::string::npos);
  EXPECT_NE(pos(html, "id=\"sup_1&quot;&gt;&lt;script&gt;\""), std::string::npos);
  // One round of escaping gives &quot;; a second round would have given &amp;quot; and failed
  // here.
  EXPECT_NE(pos(html, "&quot;quoted&quot;"), std::string::npos);
}

TEST_F(ListTables, DashboardShowsOnlyTheRequestedTab) {
  seed_meta("T1", "Subject1", days_ago(1));
  seed_meta("T4", "Subject4", days_ago(1));
  // Subject1 has an invoice too, so the absence of its table comes from the tab choice and not
  // from a lack of data.
  std::string four = page("?tab=4");
  EXPECT_NE(pos(four, "id=\"table-faktury-upowazlnione\""), std::string::npos);
  EXPECT_EQ(pos(four, "id=\"table-faktury-sprzedazowe\""), std::string::npos);
  EXPECT_NE(pos(four, "data-tab=\"4\""), std::string::npos);

  // The first three values name no tab; the encoded one decodes to a script tag. The last has a
  // valid tab with bad paging and sorting values.
  for (const char* bad : {"?tab=9", "?tab=", "?tab=%3Cscript%3E", "?tab=1&page=zz&per_page=-1&sort_col=%22"}) {
    std::string html = page(bad);
    EXPECT_EQ(pos(html, "<script>\""), std::string::npos) << bad;
    // Only queries without tab=1 must show the no-tab notice. The fourth one still gets its table.
    if (std::string(bad).find("tab=1") == std::string::npos) {
      EXPECT_EQ(pos(html, "id=\"table-faktury"), std::string::npos) << bad;
      EXPECT_NE(pos(html, "id=\"no-tab\""), std::string::npos) << bad;
    }
  }
}

TEST_F(ListTables, EmptyTabsOfferTheFirstDownloadDateAndTheNextStep) {
  // One tab filled and three empty is enough for the first-download form to appear, even on the
  // tab that has invoices.
  seed_meta("T1", "Subject1", days_ago(1));
  std::string first = page("?tab=1");
  EXPECT_NE(pos(first, "id=\"date_from\""), std::string::npos) << "three tabs have no invoices yet";
  EXPECT_NE(pos(first, "Zakładki bez faktur: Zakupowe, Inne, Upoważnione"), std::string::npos);

  std::string empty = page("?tab=3");
  EXPECT_NE(pos(empty, "id=\"empty-login-button\""), std::string::npos) << "not logged in: log in first";
  EXPECT_EQ(pos(empty, "id=\"empty-download-button\""), std::string::npos);

  // One invoice in each remaining tab removes the form from tab 1 as well.
  for (const char* subject : {"Subject2", "Subject3", "Subject4"}) seed_meta(std::string("X-") + subject, subject, days_ago(1));
  EXPECT_EQ(pos(page("?tab=1"), "id=\"date_from\""), std::string::npos) << "every tab has invoices";
}

}  // namespace

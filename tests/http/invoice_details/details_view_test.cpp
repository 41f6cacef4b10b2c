// The details JSON of one invoice built from its XML and its KSeF metadata, the download's
// file name and the PDF's annex switch, without a server.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/decimal.h"
#include "details_fixtures.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "web/routes_invoice_details.h"

namespace {

using nlohmann::json;
using details_test::fa3;

// Parses the text with the XML parser and passes the fixed number K-1 along with it; that number
// is what ksef_number must repeat, as it is not read from the XML.
json header_of(const std::string& xml) { return web::invoice_details_header(invoice::InvoiceXmlParser(xml), "K-1"); }

// Wraps the given rows in an FA(3) document, runs the reader over it and turns its positions into
// the details' lines. A failed parse is recorded without stopping, because a function that returns
// a value cannot use ASSERT. The null json returned then has size 0, so a caller must check the
// size before it indexes.
json lines_of(const std::string& fa_body) {
  auto parsed = invoice::parse_xml_invoice(fa3("", fa_body));
  EXPECT_TRUE(parsed.invoice) << parsed.error;
  return parsed.invoice ? web::invoice_details_lines(parsed.invoice->pozycje) : json();
}

TEST(InvoiceDetailsHeader, ReadsTheHeaderValuesAsStoredAndNullWhenAbsent) {
  json h = header_of(details_test::sample_invoice_xml());
  EXPECT_EQ(h["ksef_number"], "K-1");
  EXPECT_EQ(h["numer_faktury"], "FV/1/2026");
  EXPECT_EQ(h["issue_date"], "2026-01-10");
  EXPECT_EQ(h["sale_date"], "2026-01-09");
  EXPECT_EQ(h["due_date"], "2026-01-24");
  EXPECT_EQ(h["payment_method"], "6");  // the code, not its label
  EXPECT_EQ(h["currency"], "EUR");
  EXPECT_EQ(h["seller_name"], "Sprzedawca <b>Sp. z o.o.</b>");
  EXPECT_EQ(h["seller_nip"], "5260250274");
  EXPECT_EQ(h["buyer_name"], "Nabywca \"Kowalski\"");
  EXPECT_EQ(h["buyer_nip"], "1111111111");
  // The gross total is the text of the XML with its spaces and decimal comma untouched, unlike the
  // net and VAT totals, which are computed from the rate fields.
  EXPECT_EQ(h["total_gross"], " 133,50 ");

  // A document with nothing but an invoice number gives null for the other values, so a reader of
  // the header can tell an absent value from a text.
  json bare = header_of(fa3("", "<P_2>X</P_2>"));
  for (const char* key : {"issue_date", "sale_date", "due_date", "payment_method", "buyer_name", "buyer_nip",
                          "seller_name", "seller_nip", "total_net", "total_vat", "total_gross"})
    EXPECT_TRUE(bare[key].is_null()) << key;
  // Currency is the exception to the null rule: both a missing element and an empty one give PLN.
  EXPECT_EQ(bare["currency"], "PLN");
  EXPECT_EQ(header_of(fa3("", "<KodWaluty></KodWaluty>"))["currency"], "PLN");
}

TEST(InvoiceDetailsHeader, TotalsSumTheRateFieldsAndLeaveOutConvertedVat) {
  struct Case {
    const char* fa_body;
    // The expected values are json, not strings, so that nullptr can stand for a JSON null beside
    // the texts.
    json net, vat;
  };
  // Amounts may use a comma or a point: 10,25 + 0.5 gives 10.75, and 2,36 + 0.04 gives 2.4, with
  // the trailing zero dropped but at least one decimal kept, as in 100.0. Exponents are read too,
  // so 1e3 becomes 1000.0. Net adds up the P_13 fields and VAT the P_14 fields; a W at the end
  // takes a field out of either sum, which is why the 7 in the last case leaves net null.
  const Case cases[] = {
      // foreign currency: the VAT converted to PLN (ending in W) is not counted
      {"<P_13_1>100</P_13_1><P_14_1>23</P_14_1><P_14_1W>98.5</P_14_1W>", "100.0", "23.0"},
      {"<P_13_1>10,25</P_13_1><P_13_2>0.5</P_13_2><P_14_1>2,36</P_14_1><P_14_2>0.04</P_14_2>", "10.75", "2.4"},
      // empty and non-numeric values are skipped; the sum is exact, in its shortest form
      {"<P_13_1>0.1</P_13_1><P_13_2>0.2</P_13_2><P_13_3></P_13_3><P_13_4>n/a</P_13_4>", "0.3", nullptr},
      {"<P_13_1>1000.00</P_13_1><P_13_2>667.61</P_13_2><P_14_1>230.00</P_14_1><P_14_2>53.41</P_14_2>", "1667.61",
       "283.41"},

      {"<P_15>10</P_15>", nullptr, nullptr},           // no rate fields at all
      {"<P_13_1>5</P_13_1><P_13_2>-5</P_13_2>", nullptr, nullptr},  // a sum of exactly 0
      {"<P_13_1W>7</P_13_1W><P_14_5>1e3</P_14_5>", nullptr, "1000.0"},
  };
  for (const Case& c : cases) {
    json h = header_of(fa3("", c.fa_body));
    EXPECT_EQ(h["total_net"], c.net) << c.fa_body;
    EXPECT_EQ(h["total_vat"], c.vat) << c.fa_body;
  }
}

// Each amount is tried on its own: one that no longer fits is skipped and the sum reached so far
// stays. Seventeen times 9999999999999999999 is 169999999999999999983, and the small first amount
// is still there in the 18th decimal, so neither precision nor the earlier amounts are lost. The
// repeated P_13_1 elements are all taken into account, not just the first.
TEST(InvoiceDetailsHeader, AmountsThatWouldOverflowTheSumAreLeftOutInsteadOfFailing) {
  std::string fa = "<P_13_1>0.000000000000000001</P_13_1>";
  for (int i = 0; i < 20; ++i) fa += "<P_13_1>9999999999999999999</P_13_1>";
  json h = header_of(fa3("", fa));
  // Stops here if the total came back as null, since the comparison of digits would then say
  // little.
  ASSERT_TRUE(h["total_net"].is_string());
  EXPECT_EQ(h["total_net"], "169999999999999999983.000000000000000001");  // 17 of the 20 fit
}

TEST(InvoiceDetailsLines, GiveTheEffectiveUnitPriceAndRoundedAmounts) {
  json lines = lines_of(
      "<FaWiersz><P_7>A</P_7><P_8A>kg</P_8A><P_8B>3</P_8B><P_9A>4</P_9A><P_10>5%</P_10>"
      "<P_11>10</P_11><P_12>23</P_12></FaWiersz>"
      "<FaWiersz><P_7>Zero quantity</P_7><P_8B>0</P_8B><P_9A>12.5</P_9A><P_11>0</P_11></FaWiersz>"
      "<FaWiersz><P_7>Gross only</P_7><P_11A>123,00</P_11A><P_12>23</P_12></FaWiersz>"
      "<FaWiersz><P_7>Ties</P_7><P_8B>1</P_8B><P_11>2.675</P_11><P_11Vat>0.125</P_11Vat><P_12>zw</P_12></FaWiersz>");
  // The checks below index up to the fourth line, so a wrong count has to end the test first.
  ASSERT_EQ(lines.size(), 4u);
  // The unit price after the discount is net value over quantity, 10 / 3 = 3.3333 to four
  // decimals, not the stated price of 4. VAT is worked out from the rate, 23 % of 10 = 2.3, as the
  // row gives no VAT amount. The gross value stays 0.0 because the row has none; it is not derived
  // from net and VAT. Comparing the whole object also catches a member that is added or renamed.
  EXPECT_EQ(lines[0], json({{"lp", 1}, {"nazwa", "A"}, {"ilosc", "3"}, {"jednostka", "kg"},
                            {"cena_netto_po_rabacie", 3.3333}, {"wartosc_netto", 10.0}, {"stawka_vat", "23"},
                            {"kwota_vat", 2.3}, {"wartosc_brutto", 0.0}, {"rabat", "5%"}}));
  EXPECT_EQ(lines[1]["cena_netto_po_rabacie"], 12.5);  // quantity 0: the stated unit price
  // With only a gross value of 123,00 and a rate of 23, the net value is worked back as 123 / 1.23
  // = 100 and the VAT is the remaining 23.
  EXPECT_EQ(lines[2]["wartosc_brutto"], 123.0);
  EXPECT_EQ(lines[2]["wartosc_netto"], 100.0);
  EXPECT_EQ(lines[2]["kwota_vat"], 23.0);
  // 2.675 is stored in binary just below the tie; 0.125 is an exact tie and goes to even
  EXPECT_EQ(lines[3]["wartosc_netto"], 2.67);
  EXPECT_EQ(lines[3]["kwota_vat"], 0.12);
  // The rows carry no number of their own, so lp is the position counted from 1.
  EXPECT_EQ(lines[3]["lp"], 4);
}

// Covers a complete metadata record: each value moves under its Polish label and becomes text.
// Numbers keep their JSON form, so 100.0 stays "100.0" and the integer 23 stays "23". Booleans
// turn into Tak or Nie, and the form code joins system code and schema version with a slash. The
// buyer has no nip member here, so the number comes from the identifier's value.
TEST(InvoiceDetailsMeta, LabelsTheKsefMetadata) {
  const json stored = {
      {"ksefNumber", ""},
      {"invoiceNumber", "FV/1"},
      {"issueDate", "2026-01-10"},
      {"invoicingDate", "2026-01-10T10:00:00Z"},
      {"acquisitionDate", "2026-01-10T10:01:00Z"},
      {"permanentStorageDate", "2026-01-10T10:02:00Z"},
      {"seller", {{"nip", "5260250274"}, {"name", "Seller"}}},
      {"buyer", {{"name", "Buyer"}, {"identifier", {{"type", "Nip"}, {"value", "1111111111"}}}}},
      {"netAmount", 100.0},
      {"vatAmount", 23},
      {"grossAmount", 123.45},
      {"currency", "PLN"},
      {"invoicingMode", "Online"},
      {"invoiceType", "Vat"},
      {"formCode", {{"systemCode", "FA (3)"}, {"schemaVersion", "1-0E"}, {"value", ""}}},
      {"isSelfInvoicing", false},
      {"hasAttachment", true},
  };
  json meta = web::invoice_details_meta(stored, "ADDR-1", json::object());
  const json expected = {
      {"Numer KSeF", "ADDR-1"},
      {"Numer faktury", "FV/1"},
      {"Data wystawienia", "2026-01-10"},
      {"Data przyjęcia w KSeF", "2026-01-10T10:00:00Z"},
      {"Data pobrania (acquisition)", "2026-01-10T10:01:00Z"},
      {"Data trwałego zapisu", "2026-01-10T10:02:00Z"},
      {"Sprzedawca", "Seller (5260250274)"},
      {"Nabywca", "Buyer (1111111111)"},
      {"Kwota netto", "100.0"},
      {"Kwota VAT", "23"},
      {"Kwota brutto", "123.45"},
      {"Waluta", "PLN"},
      {"Tryb wystawienia", "Online"},
      {"Rodzaj faktury", "Vat"},
      {"Kod formularza", "FA (3) / 1-0E"},
      {"Samofakturowanie", "Nie"},
      {"Załącznik", "Tak"},
      {"Skrót faktury (hash)", ""},
  };
  // The comparison covers the whole object, so a new label must be added to the expected list as
  // well. The hash is absent from the stored record, yet its label must be there with an empty
  // text.
  EXPECT_EQ(meta, expected);
}

// A stored ksefNumber wins over the number passed in, so ADDR must not show in the first case. A
// subject may be a plain text or a map; with a map, its own nip comes before the identifier's
// value (9, not 8), and an identifier that is not a map is passed over. A flag that is not a
// boolean is shown as it stands, and null becomes an empty text.
TEST(InvoiceDetailsMeta, ShowsSubjectsFormCodesAndFlagsOfOtherShapes) {
  struct Case {
    json stored;
    const char* label;
    const char* shown;
  };
  const Case cases[] = {
      {{{"ksefNumber", "OWN"}}, "Numer KSeF", "OWN"},
      {{{"seller", "Plain text seller"}}, "Sprzedawca", "Plain text seller"},
      {{{"seller", {{"name", "Only name"}}}}, "Sprzedawca", "Only name"},
      {{{"seller", {{"nip", "123"}}}}, "Sprzedawca", "(123)"},
      {{{"buyer", {{"name", "B"}, {"nip", ""}, {"identifier", "not a map"}}}}, "Nabywca", "B"},
      {{{"buyer", {{"name", "B"}, {"nip", "9"}, {"identifier", {{"value", "8"}}}}}}, "Nabywca", "B (9)"},
      {{{"formCode", "FA(3)"}}, "Kod formularza", "FA(3)"},
      {{{"hasAttachment", "maybe"}}, "Załącznik", "maybe"},
      {{{"hasAttachment", nullptr}}, "Załącznik", ""},
      {{{"invoiceNumber", nullptr}}, "Numer faktury", ""},
  };
  for (const Case& c : cases) {
    // Each case stores a single member, so the other labels are built from absent values and must
    // not make the call fail.
    json meta = web::invoice_details_meta(c.stored, "ADDR", json::object());
    EXPECT_EQ(meta[c.label], c.shown) << c.stored.dump();
  }
}

// With an empty metadata object the answer takes another shape: seller and buyer are split into
// name and NIP, VAT has a shorter label, and a note is added. The values come from the header
// passed as the third argument, so the gross total keeps its raw spaces and comma while net and
// VAT are the computed sums.
TEST(InvoiceDetailsMeta, WithoutKsefMetadataShowsTheXmlValuesAndANote) {
  json header = header_of(details_test::sample_invoice_xml());
  json meta = web::invoice_details_meta(json::object(), "K-1", header);
  EXPECT_EQ(meta, json({{"Numer KSeF", "K-1"},
                        {"Nazwa sprzedawcy", "Sprzedawca <b>Sp. z o.o.</b>"},
                        {"NIP sprzedawcy", "5260250274"},
                        {"Nazwa nabywcy", "Nabywca \"Kowalski\""},
                        {"NIP nabywcy", "1111111111"},
                        {"Kwota netto", "108.5"},
                        {"VAT", "25.0"},
                        {"Kwota brutto", " 133,50 "},
                        {"_uwaga", "Brak metadanych KSeF w bazie — pokazano dane z XML."}}));
}

TEST(InvoiceDetailsAnswer, HoldsTheFourMembersOrTheReadersError) {
  const std::string xml = details_test::sample_invoice_xml();
  web::DetailsAnswer ok = web::invoice_details_answer("K-1", xml, json::object());
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body["xml"], xml);
  EXPECT_EQ(ok.body["header"]["numer_faktury"], "FV/1/2026");
  EXPECT_EQ(ok.body["pozycje"].size(), 2u);
  EXPECT_EQ(ok.body["meta"]["Numer KSeF"], "K-1");

  // Text that is no XML, XML with unclosed elements and an empty document must all end in status
  // 500 with a message. Searching backwards from position 0 finds the prefix only at the very
  // start, so the parser's own wording after it is free to change.
  for (const char* broken : {"ENC:gAAAAABnot-decrypted", "<Faktura><Fa>", ""}) {
    web::DetailsAnswer bad = web::invoice_details_answer("K-1", broken, json::object());
    EXPECT_EQ(bad.status, 500) << broken;
    EXPECT_EQ(bad.body["error"].get<std::string>().rfind("Błąd parsowania XML: ", 0), 0u) << bad.body.dump();
  }

  // Another namespace reads as a document without values, not as an error.
  web::DetailsAnswer other = web::invoice_details_answer(
      "K-2", "<Faktura xmlns=\"http://crd.gov.pl/wzor/2023/06/29/12648/\"><Fa><P_2>X</P_2></Fa></Faktura>",
      json::object());
  EXPECT_EQ(other.status, 200);
  EXPECT_TRUE(other.body["header"]["numer_faktury"].is_null());
  EXPECT_EQ(other.body["header"]["currency"], "PLN");
  EXPECT_EQ(other.body["pozycje"], json::array());
}

// Letters, digits and hyphens of the ASCII range stay, while dots, slashes, quotes, spaces and
// control characters each become one underscore. In a response header a quote ends a quoted file
// name and CR LF starts a new line, so these must not get through. The replacement goes byte by
// byte: the four Polish letters after "za" take two bytes each in UTF-8 and give eight
// underscores.
TEST(XmlDownloadFileName, KeepsOnlySafeCharacters) {
  struct Case {
    const char* number;
    const char* name;
  };
  const Case cases[] = {
      {"5260250274-20260110-0A1B2C3D4E5F-7A", "FA3_5260250274-20260110-0A1B2C3D4E5F-7A.xml"},
      {"../../etc/passwd", "FA3_______etc_passwd.xml"},
      {"a\"; filename=evil.exe", "FA3_a___filename_evil_exe.xml"},
      {"x\r\nSet-Cookie: a=b", "FA3_x__Set-Cookie__a_b.xml"},
      {"' OR '1'='1", "FA3___OR__1___1.xml"},
      {"zażółć", "FA3_za________.xml"},  // each byte of a multi-byte letter
  };
  for (const Case& c : cases) EXPECT_EQ(web::xml_download_file_name(c.number), c.name) << c.number;
  // The number is cut to 100 characters; with the prefix FA3_ and the ending .xml the name has at
  // most 108.
  EXPECT_EQ(web::xml_download_file_name(std::string(500, 'A')).size(), 4u + 100u + 4u);
}

// Case and surrounding spaces do not matter. Only a few words count as yes, so a 2 is not taken as
// true merely for being a number other than zero.
TEST(PdfTechnicalAnnex, IsAskedByTechnicalOrElseByView) {
  struct Case {
    const char* technical;
    const char* view;
    bool annex;
  };
  const Case cases[] = {
      {"1", "", true},       {" Yes ", "", true},  {"TRUE", "", true},     {"on", "", true},
      {"technical", "", true}, {"", "technical", true}, {"", "Technical", true},
      {"0", "technical", false},  // technical given: view is not looked at
      {"", "", false},       {"no", "", false},    {"2", "", false},       {"", "pdf", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(web::asks_for_technical_annex(c.technical, c.view), c.annex) << c.technical << "|" << c.view;
}

}  // namespace

namespace {

// Both readers agree on every official sample: the header paths name the same elements that
// the FA reader reads, and every line record becomes a line of the details.
TEST(InvoiceDetailsAnswer, AgreesWithTheReaderOnEveryOfficialSample) {
  // The samples live outside this test's directory, so a checkout without them skips the test
  // instead of failing it.
  const auto dir = testsupport::shared_dir() / "fixtures" / "fa3";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no official samples beside the project";
  // Counts the files that were compared, because a directory that exists but is empty would
  // otherwise pass without a single check.
  int samples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string xml = testsupport::read_file(entry.path());
    const std::string name = entry.path().filename().string();
    auto parsed = invoice::parse_xml_invoice(xml);
    // The parsed invoice is dereferenced a few lines on, so a sample that cannot be read must stop
    // the test here.
    ASSERT_TRUE(parsed.invoice) << name;
    web::DetailsAnswer answer = web::invoice_details_answer("K", xml, json::object());
    ASSERT_EQ(answer.status, 200) << name;
    const json& h = answer.body["header"];
    const invoice::ParsedInvoice& p = *parsed.invoice;
    EXPECT_EQ(h["numer_faktury"], p.numer) << name;
    EXPECT_EQ(h["issue_date"], p.data_wystawienia) << name;
    EXPECT_EQ(h["currency"], p.kod_waluty) << name;
    EXPECT_EQ(h["seller_nip"], p.sprzedawca.nip) << name;
    EXPECT_EQ(h["seller_name"], p.sprzedawca.nazwa) << name;
    // For a buyer without a NIP the reader holds an empty string and the header a null, which
    // would not compare equal; such samples are left out of this check.
    if (!p.nabywca.nip.empty()) EXPECT_EQ(h["buyer_nip"], p.nabywca.nip) << name;
    EXPECT_EQ(answer.body["pozycje"].size(), p.pozycje.size()) << name;
    // The totals are exact sums of the two-decimal amounts (sample 1 once gave 1667.6100000000001).
    for (const auto& [key, printed] : {std::pair{"total_net", p.sumy.netto}, {"total_vat", p.sumy.vat}}) {
      // A null total means that the sample has no rate fields or that they add up to 0, and then
      // there is no text to compare.
      if (!h[key].is_string()) continue;
      const std::string text = h[key];
      // The difference counts the point and the decimals after it: 1667.61 gives 7 - 4 = 3, the
      // most allowed, while 1667.6100000000001 would give 14.
      EXPECT_LE(text.size() - text.find('.'), 3u) << name << " " << key << " " << text;
      // The header drops trailing zeros and the reader's sums have two decimals, so the text is
      // brought to the same form first, for example 108.5 to 108.50.
      EXPECT_EQ(core::Decimal::parse(text)->to_fixed(2), printed) << name << " " << key;
    }
    ++samples;
  }
  EXPECT_GE(samples, 10);
}

}  // namespace

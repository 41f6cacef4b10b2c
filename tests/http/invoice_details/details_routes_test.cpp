// The three invoice endpoints against a database of the test's own: details JSON, PDF and
// XML download, their 404s, broken stored XML and numbers shaped to break out of SQL or headers.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "core/config_manager.h"
#include "db/access_guard.h"
#include "db/db_path.h"
#include "db/invoice_store.h"
#include "db/meta_store.h"
#include "db/schema.h"
#include "details_fixtures.h"
#include "ksef/ksef_text.h"
#include "support/temp_dir.h"
#include "sync/sync_settings.h"
#include "test_server.h"

namespace {

using nlohmann::json;

const std::string KSEF = "5260250274-20260110-0A1B2C3D4E5F-7A";

// The number as a browser's encodeURIComponent would put it into the path.
std::string escaped(const std::string& number) { return ksef::url_path_segment(number); }

// Text of a PDF as pdftotext reads it.
std::string pdf_text(const testsupport::TempDir& dir, const std::string& pdf) {
  // The PDF goes through a file because pdftotext reads it by path; the "-" sends the text to
  // standard output. Each call overwrites out.pdf.
  testsupport::write_file(dir / "out.pdf", pdf);
  const std::string command = "pdftotext -q '" + (dir / "out.pdf").string() + "' -";
  // The deleter closes the pipe on return. If popen fails the pointer is null, the loop below is
  // skipped and the result is an empty text.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string text;
  char buf[4096];
  for (size_t n; pipe && (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;) text.append(buf, n);
  return text;
}

// Gives each case its own directories, database and server. The environment overrides are built
// from the home directory, so they must be declared after it.
class InvoiceDetailsRoutes : public ::testing::Test {
 protected:
  // The order matters: the configuration and the database path are set before init_app_data uses
  // them, and the server starts last, on a database that is ready.
  void SetUp() override {
    core::init_config_manager({root.path(), false, {}, root.path()});
    db::set_db_path(root / "faktury.db");
    db::DB_ACCESS.reset();
    db::init_app_data();
    server = std::make_unique<testsupport::TestServer>();
  }
  // Stops the server while the temporary directories still exist, as members are destroyed only
  // after TearDown.
  void TearDown() override { server.reset(); }

  // With the default argument no metadata is saved, which leaves an invoice that has XML only.
  void store(const std::string& number, const std::string& xml, const json& meta = json::object()) {
    db::save_invoice_to_db(number, xml, "2");
    if (!meta.empty()) db::save_faktura_meta(number, "Subject2", "2026-01-10T10:02:00Z", meta);
  }
  httplib::Result get(const std::string& path) { return server->client().get(path); }

  testsupport::TempDir home, root;
  testsupport::ScopedEnv home_env{"HOME", home.path().c_str()};
  testsupport::ScopedEnv local_env{"LOCALAPPDATA", nullptr};
  testsupport::ScopedEnv db_env{"KSEF_DB_PATH", nullptr};
  std::unique_ptr<testsupport::TestServer> server;
};

// Stores one document under two numbers, with and without metadata, to see which values come from
// KSeF's record and which from the XML.
TEST_F(InvoiceDetailsRoutes, DetailsAnswerTheStoredInvoiceWithSortedKeys) {
  const std::string xml = details_test::sample_invoice_xml();
  store(KSEF, xml, {{"ksefNumber", KSEF}, {"buyer", {{"name", "B"}, {"identifier", {{"value", "1111111111"}}}}}});
  store("NO-META-1", xml);

  auto r = get("/szczegoly_faktury/" + KSEF);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
  json body = json::parse(r->body);
  EXPECT_EQ(body["header"]["ksef_number"], KSEF);
  // The sum of the sample's two VAT amounts, 23 + 2, given as text, whereas the unit price below
  // is a number.
  EXPECT_EQ(body["header"]["total_vat"], "25.0");
  ASSERT_EQ(body["pozycje"].size(), 2u);
  EXPECT_EQ(body["pozycje"][0]["cena_netto_po_rabacie"], 25.0);
  // Name and number come from the metadata; the XML calls the buyer Nabywca "Kowalski".
  EXPECT_EQ(body["meta"]["Nabywca"], "B (1111111111)");
  EXPECT_EQ(body["xml"], xml);
  // Members reach the page sorted by key, the meta labels included.
  EXPECT_LT(r->body.find("\"header\""), r->body.find("\"meta\""));
  // The order is looked up in the raw body, because the parsed object sorts its keys itself and
  // would hide a wrong order.
  EXPECT_LT(r->body.find("\"meta\""), r->body.find("\"pozycje\""));
  EXPECT_LT(r->body.find("\"Kwota brutto\""), r->body.find("\"Numer KSeF\""));

  auto no_meta = json::parse(get("/szczegoly_faktury/NO-META-1")->body);
  EXPECT_EQ(no_meta["meta"]["Numer KSeF"], "NO-META-1");
  EXPECT_EQ(no_meta["meta"]["_uwaga"], "Brak metadanych KSeF w bazie — pokazano dane z XML.");
}

// A number that is unknown, or known only by its metadata, must get the same answer as one made of
// SQL text.
TEST_F(InvoiceDetailsRoutes, AnswerNotFoundForNumbersWithoutStoredXml) {
  store(KSEF, details_test::sample_invoice_xml());
  db::save_faktura_meta("META-ONLY-1", "Subject2", "2026-01-10", json{{"ksefNumber", "META-ONLY-1"}});
  // The quotes would change a query built by joining strings, and "%" or "_" would act as
  // wildcards in a LIKE comparison. Each must be taken as a plain number that matches nothing.
  const std::string numbers[] = {"UNKNOWN-1", "META-ONLY-1", "' OR '1'='1", "x'; DROP TABLE faktury; --",
                                 KSEF + "' --", "%", "_"};
  for (const std::string& number : numbers) {
    // Escaping brings the number to the handler unchanged, so the 404 comes from the lookup and
    // not from a malformed path.
    const std::string segment = escaped(number);
    auto details = get("/szczegoly_faktury/" + segment);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->status, 404) << number;
    EXPECT_EQ(json::parse(details->body), json({{"error", "Brak danych XML w bazie"}})) << number;

    auto pdf = get("/pdf_faktury/" + segment);
    EXPECT_EQ(pdf->status, 404) << number;
    EXPECT_EQ(pdf->body, "Brak danych XML w bazie");
    EXPECT_EQ(pdf->get_header_value("Content-Type"), "text/html; charset=utf-8");

    auto download = get("/pobierz_xml/" + segment);
    EXPECT_EQ(download->status, 404) << number;
    EXPECT_EQ(download->body, "Nie znaleziono faktury.");
    EXPECT_EQ(download->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_FALSE(download->has_header("Content-Disposition"));
  }
  // The table is still there and the real invoice still answers.
  EXPECT_EQ(get("/pobierz_xml/" + KSEF)->status, 200);
}

TEST_F(InvoiceDetailsRoutes, XmlDownloadSendsTheStoredTextUnderASafeFileName) {
  const std::string xml = details_test::sample_invoice_xml();
  struct Case {
    std::string number, file_name;
  };
  // Each character other than a letter, digit, hyphen or underscore becomes one underscore. In
  // "..\..\etc" six characters are replaced, which with the one in the prefix gives seven
  // underscores before "etc".
  const Case cases[] = {
      {KSEF, "FA3_" + KSEF + ".xml"},
      {"..\\..\\etc", "FA3_______etc.xml"},
      {"..", "FA3___.xml"},
      {"A%41", "FA3_A_41.xml"},  // decoded once: the request's A%2541 is this number, not AA
      {"a\"b; Set-Cookie: x=1", "FA3_a_b__Set-Cookie__x_1.xml"},
      {"' OR 1=1 --", "FA3___OR_1_1_--.xml"},
  };
  for (const Case& c : cases) store(c.number, xml);
  for (const Case& c : cases) {
    auto r = get("/pobierz_xml/" + escaped(c.number));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << c.number;
    EXPECT_EQ(r->body, xml);
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/xml; charset=utf-8");
    EXPECT_EQ(r->get_header_value("Content-Disposition"), "attachment; filename=\"" + c.file_name + "\"");
    // The server may set a cookie of its own, so only one that starts with "x=", the text from the
    // number, counts as a failure.
    EXPECT_FALSE(r->has_header("Set-Cookie") && r->get_header_value("Set-Cookie").rfind("x=", 0) == 0);
  }
  // Control characters never reach a handler (nor a header).
  store("a\r\nSet-Cookie: x=1", xml);
  auto crlf = get("/pobierz_xml/" + escaped("a\r\nSet-Cookie: x=1"));
  // The invoice is stored under exactly this number, so the 400 cannot come from a missing row.
  EXPECT_EQ(crlf->status, 400);
  EXPECT_FALSE(crlf->has_header("Content-Disposition"));
  // A "/" in the number is a path separator once decoded: no route, nothing read.
  store("a/b", xml);
  auto slash = get("/pobierz_xml/a%2Fb");
  // Here too the row exists, so the 404 shows that the path did not lead to it.
  EXPECT_EQ(slash->status, 404);
  EXPECT_FALSE(slash->has_header("Content-Disposition"));
}

// The two endpoints that parse the document report the error in their own way, JSON with 500 and
// text with 400. The download does not parse, so it returns the stored text as it is.
TEST_F(InvoiceDetailsRoutes, BrokenStoredXmlIsAnErrorExceptForTheDownload) {
  const std::string broken = "ENC:gAAAAABstill-encrypted<";
  store("BROKEN-1", broken);

  auto details = get("/szczegoly_faktury/BROKEN-1");
  ASSERT_TRUE(details);
  EXPECT_EQ(details->status, 500);
  std::string error = json::parse(details->body).at("error");
  // Only the start of the message is fixed; what follows it is left open.
  EXPECT_EQ(error.rfind("Błąd parsowania XML: ", 0), 0u) << error;

  auto pdf = get("/pdf_faktury/BROKEN-1");
  EXPECT_EQ(pdf->status, 400);
  EXPECT_EQ(pdf->body.rfind("Błąd parsowania faktury: Błąd parsowania XML: ", 0), 0u) << pdf->body;

  auto download = get("/pobierz_xml/BROKEN-1");
  EXPECT_EQ(download->status, 200);
  EXPECT_EQ(download->body, broken);
}

TEST_F(InvoiceDetailsRoutes, DocumentOverTheBoundStoredEarlierIsNotParsed) {
  // The tags add 19 bytes to a filling that is already as long as the limit. The document is
  // well-formed, so the 422 is due to its size and not to a parsing error.
  const std::string huge = "<Faktura>" + std::string(invoice_sync::MAX_INVOICE_XML_BYTES, ' ') + "</Faktura>";
  store("BIG-1", huge);
  auto details = get("/szczegoly_faktury/BIG-1");
  ASSERT_TRUE(details);
  EXPECT_EQ(details->status, 422);
  EXPECT_NE(json::parse(details->body).at("error").get<std::string>().find("większy niż limit programu"),
            std::string::npos);
  auto pdf = get("/pdf_faktury/BIG-1");
  EXPECT_EQ(pdf->status, 422);
  // The size limit applies to parsing only: the download still returns every byte.
  EXPECT_EQ(get("/pobierz_xml/BIG-1")->body.size(), huge.size());
}

TEST_F(InvoiceDetailsRoutes, DetailsOfADocumentInAnotherEncodingStillAnswer) {
  // ISO-8859-2 is well-formed XML: the values read as UTF-8, the raw text's odd bytes are
  // replaced in the JSON instead of failing the answer.
  const std::string latin2 = "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>"
                             "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Fa><P_2>Z\xB3oty/1</P_2></Fa></Faktura>";
  store("LATIN2-1", latin2);
  auto r = get("/szczegoly_faktury/LATIN2-1");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  json body = json::parse(r->body);
  // Byte B3 is "ł" in ISO-8859-2, so the parser, which follows the XML declaration, gives the
  // right letter.
  EXPECT_EQ(body["header"]["numer_faktury"], "Złoty/1");
  // The raw text is not converted: B3 alone is not valid UTF-8 and becomes U+FFFD, the bytes EF BF
  // BD.
  EXPECT_NE(body["xml"].get<std::string>().find("Z\xEF\xBF\xBDoty"), std::string::npos);
}

TEST_F(InvoiceDetailsRoutes, PdfIsShownInlineWithTheAnnexOnlyWhenAsked) {
  store(KSEF, details_test::sample_invoice_xml());
  struct Case {
    std::string query;
    bool annex;
  };
  // The annex can be asked for in two ways. The value "Yes" counts despite its capital letter, and
  // technical=0 wins over view=technical when both are given.
  const Case cases[] = {{"", false}, {"?view=technical", true}, {"?technical=Yes", true}, {"?technical=0&view=technical", false}};
  for (const Case& c : cases) {
    auto r = get("/pdf_faktury/" + KSEF + c.query);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << c.query << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/pdf");
    EXPECT_EQ(r->get_header_value("Content-Disposition"), "inline; filename=wizualizacja_faktury_" + KSEF + ".pdf");
    std::string text = pdf_text(home, r->body);
    EXPECT_NE(text.find("FV/1/2026"), std::string::npos) << c.query;
    // Comparing with the flag checks both directions: the annex must appear when asked for and be
    // absent otherwise.
    EXPECT_EQ(text.find("Zalacznik techniczny") != std::string::npos, c.annex) << c.query;
  }
}

}  // namespace

// The check of finished documents against schemat_fa3.xsd: its answers, the kept schema and
// its reload when the file changes, and checks from several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "fa3/fa3_schema.h"
#include "fa3_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string valid_document() { return fa3_test::build(fa3_test::base_draft(), {fa3_test::item("Usługa", 1, 100, 23)}); }

size_t line_of(const std::string& text, const std::string& needle) {
  const size_t at = text.find(needle);
  return static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) + 1;
}

TEST(SchemaCheck, ValidDocumentPasses) {
  const auto result = fa3::validate_fa3_xml(valid_document(), fa3_test::schema_path());
  EXPECT_TRUE(result.valid);
  EXPECT_EQ(result.error, "");
}

TEST(SchemaCheck, InvalidDocumentGivesTheFirstErrorWithItsLine) {
  std::string xml = valid_document();
  // Must match the builder's output exactly, prefix included. If that output changes, find returns
  // npos and replace throws, so the test can't pass on an unchanged document.
  const std::string kind = "<tns:RodzajFaktury>VAT</tns:RodzajFaktury>";
  xml.replace(xml.find(kind), kind.size(), "<tns:RodzajFaktury>FV</tns:RodzajFaktury>");
  const auto result = fa3::validate_fa3_xml(xml, fa3_test::schema_path());
  EXPECT_FALSE(result.valid);
  // The element is named by its namespace URI in braces, not by the tns prefix of the document.
  EXPECT_EQ(result.error.rfind("Błąd walidacji XSD: Element '{http://crd.gov.pl/wzor/2025/06/25/13775/}RodzajFaktury'", 0), 0u)
      << result.error;
  // The line is worked out from the changed text, so the test holds when the builder writes more
  // or fewer lines before this element.
  EXPECT_TRUE(result.error.ends_with("(linia " + std::to_string(line_of(xml, "RodzajFaktury")) + ")")) << result.error;
}

TEST(SchemaCheck, TextThatIsNotWellFormedIsAParseError) {
  // The message prefix tells the two stages apart: this one stands for text that does not parse,
  // while the XSD prefix stands for a document that breaks the schema.
  const auto result = fa3::validate_fa3_xml("<tns:Faktura><P_1>", fa3_test::schema_path());
  EXPECT_FALSE(result.valid);
  EXPECT_EQ(result.error.rfind("Błąd parsowania XML: ", 0), 0u) << result.error;
}

TEST(SchemaCheck, DocumentWithADtdIsRefusedBeforeAnyEntityIsRead) {
  const std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>";
  const auto result = fa3::validate_fa3_xml(xml, fa3_test::schema_path());
  EXPECT_FALSE(result.valid);
  EXPECT_EQ(result.error.rfind("Błąd parsowania XML: ", 0), 0u) << result.error;
}

TEST(SchemaCheck, MissingSchemaFileIsNamed) {
  testsupport::TempDir dir;
  // The folder is empty and the path is given explicitly, so the message must name that very path.
  const auto result = fa3::validate_fa3_xml(valid_document(), dir / "schemat_fa3.xsd");
  EXPECT_FALSE(result.valid);
  EXPECT_EQ(result.error, "Nie znaleziono pliku schematu XSD (schemat_fa3.xsd). Szukano m.in. w: " + (dir / "schemat_fa3.xsd").string());
}

TEST(SchemaCheck, SchemaIsFoundUnderTheProgramRoot) {
  // Going up two folders from the schema file gives the root, from which the search must find
  // schemas/schemat_fa3.xsd again.
  EXPECT_EQ(fa3::_locate_xsd_path(fa3_test::schema_path().parent_path().parent_path()), fa3_test::schema_path());
}

TEST(SchemaCheck, SchemaThatDoesNotParseIsReported) {
  testsupport::TempDir dir;
  // The root element is left open, so the schema itself is not well-formed. As the document is
  // good, the error carries the XSD prefix and not the parse one.
  testsupport::write_file(dir / "schemat_fa3.xsd", "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><xsd:element/>");
  const auto result = fa3::validate_fa3_xml(valid_document(), dir / "schemat_fa3.xsd");
  EXPECT_FALSE(result.valid);
  EXPECT_EQ(result.error.rfind("Błąd walidacji XSD: ", 0), 0u) << result.error;
}

// The parsed schema is kept while its file stays the same (so a file that changed without a
// new time and size is not seen), and parsed again once the file changes.
TEST(SchemaCheck, ParsedSchemaIsKeptUntilTheFileChanges) {
  testsupport::TempDir dir;
  // Copies the whole folder, so that any file the schema refers to by a relative path is found
  // beside the copy.
  for (const auto& entry : fs::directory_iterator(fa3_test::schema_path().parent_path()))
    fs::copy_file(entry.path(), dir / entry.path().filename().string());
  const fs::path xsd = dir / "schemat_fa3.xsd";
  // copy_file carries the permissions over; if the source is read-only, the write below would fail
  // without this.
  fs::permissions(xsd, fs::perms::owner_write, fs::perm_options::add);
  const std::string xml = valid_document();
  // Fills the cache with the unchanged schema, which the next check relies on.
  ASSERT_TRUE(fa3::validate_fa3_xml(xml, xsd).valid);

  const auto modified = fs::last_write_time(xsd);
  std::string schema = testsupport::read_file(xsd);
  const std::string form_code = "<xsd:enumeration value=\"FA\"/>";
  // FB is as long as FA, so the file keeps its size. With the old time put back as well, the
  // change can't be seen, and the kept schema still accepts the document.
  schema.replace(schema.find(form_code), form_code.size(), "<xsd:enumeration value=\"FB\"/>");
  testsupport::write_file(xsd, schema);
  fs::last_write_time(xsd, modified);
  EXPECT_TRUE(fa3::validate_fa3_xml(xml, xsd).valid);

  // A full second, so that the change also shows on a file system with coarse time stamps. The
  // schema is then parsed again, and the document's FA no longer matches the FB it lists.
  fs::last_write_time(xsd, modified + std::chrono::seconds(1));
  const auto result = fa3::validate_fa3_xml(xml, xsd);
  EXPECT_FALSE(result.valid);
  EXPECT_NE(result.error.find("'FB'"), std::string::npos) << result.error;

  // Leaves nothing of the altered copy in the cache for later tests in the same process.
  fa3::clear_schema_cache();
}

TEST(SchemaCheck, ManyThreadsCheckAtOnce) {
  const std::string good = valid_document();
  // Well-formed and in the right namespace, but without content, so the refusal comes from the
  // schema and not from the parser.
  const std::string bad = "<tns:Faktura xmlns:tns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"/>";
  std::vector<std::thread> threads;
  std::atomic<int> right{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        if (fa3::validate_fa3_xml(good, fa3_test::schema_path()).valid) ++right;
        if (!fa3::validate_fa3_xml(bad, fa3_test::schema_path()).valid) ++right;
      }
    });
  }
  for (auto& t : threads) t.join();
  // 4 threads × 10 rounds × 2 checks = 80. The threads just count, and the assertion runs after
  // the joins, when no thread can still add to the number.
  EXPECT_EQ(right.load(), 80);
}

}  // namespace

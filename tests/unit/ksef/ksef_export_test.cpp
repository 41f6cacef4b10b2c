// The export client against the fake: the request KSeF gets, the status read, the parts
// downloaded without the token, and the package read back as one ZIP stream, whole or failing
// with a clear message where a part or the archive is bad.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/base64.h"
#include "fake_crypto.h"
#include "ksef/export_package.h"
#include "ksef/ksef_invoice_manager.h"
#include "ksef_test_fixture.h"

namespace {

using fake_ksef::Endpoint;
using fake_ksef::ExportFault;
using ksef::KsefInvoiceManager;
using ksef_test::ksef_error_message;
using ksef_test::NIP;
using nlohmann::json;

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Holds what one export needs from start to end: the manager, the key and IV of the latest export,
// the expected XML by invoice number, and the open part files. export_ready replaces context each
// time, so a package must be read before the next export is started.
class KsefExportTest : public ksef_test::KsefFixture {
 protected:
  void SetUp() override {
    KsefFixture::SetUp();
    // The manager needs the fake's address and a token issued by it, so it can be built only after
    // the base SetUp. The optional member makes that delay possible.
    manager.emplace(fake.base_url(), fake.issue_access_token(), NIP, clock);
  }

  // `count` invoices of the subject, a minute apart, a day ago.
  void add_invoices(int count, const std::string& subject = "Subject1") {
    // One day back lies inside the two-day window export_ready asks for. With a minute between
    // invoices, even the fortieth is just 39 minutes later.
    const int64_t first = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count() - 86400000;
    for (int i = 0; i < count; ++i) {
      // The large base keeps the counter at twelve digits, so the numbers sort as text in the
      // order they were added. The metadata check relies on this when it takes xmls.begin() as the
      // first invoice.
      std::string number = std::string(NIP) + "-20260101-" + std::to_string(100000000000 + i) + "-" + subject;
      // The padding is 200 + ((i * 7) % 300) characters, for example 200 for i = 0 and 270 for i =
      // 10. The files therefore differ in length as well as in number.
      std::string xml = "<Faktura><P_2>FV/" + std::to_string(i) + "</P_2>" + std::string(200 + i * 7 % 300, 'x') + "</Faktura>";
      fake.add_invoice({{"ksefNumber", number}, {"permanentStorageDate", iso(first + i * 60000)}}, xml, subject);
      xmls[number] = xml;
    }
  }
  static std::string iso(int64_t ms) {
    // Integer division drops the milliseconds, which the format has no place for. The result has
    // 20 characters, so the buffer of 32 is ample.
    std::time_t seconds = ms / 1000;
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&seconds));
    return text;
  }

  // Exports the subject's last two days and waits for the package.
  ksef::ExportStatus export_ready(const std::string& subject = "Subject1") {
    // Kept in the member because the caller later needs this same key and IV to open the package.
    context = manager->prepare_export_encryption();
    std::string ref = manager->start_invoice_export(subject, iso(now_ms() - 2 * 86400000), std::nullopt, context);
    for (int poll = 0; poll < 10; ++poll) {
      auto status = manager->get_invoice_export_status(ref);
      // Returns on any status other than in progress, including failures. Callers therefore check
      // status.package before using it.
      if (status.code != ksef::EXPORT_IN_PROGRESS) return status;
    }
    // ASSERT macros return without a value and cannot be used in a function that returns one. The
    // failure is recorded here and an empty status, without a package, goes back.
    ADD_FAILURE() << "the export stayed in progress";
    return {};
  }
  static int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  }

  // The returned entries hold raw FILE pointers, while files owns them. The member keeps them open
  // until the test ends, so they outlive the reader. Growth of the vector moves the owners but
  // leaves the pointers themselves unchanged.
  std::vector<ksef::PackagePartFile> download(const ksef::ExportPackage& package) {
    std::vector<ksef::PackagePartFile> parts;
    for (const auto& part : package.parts) {
      files.emplace_back(std::tmpfile(), std::fclose);
      manager->download_export_part(part, files.back().get());
      // The reader is given part_size and part_hash. The hash of the encrypted bytes is a separate
      // field, encrypted_part_hash, which download_export_part has already checked.
      parts.push_back({files.back().get(), part.ordinal_number, part.part_size, part.part_hash});
    }
    return parts;
  }

  // Every file of the package: name → content, and the parts done when each was read.
  std::map<std::string, std::string> read_all(ksef::PackageReader& reader, std::vector<int>* parts_done = nullptr) {
    std::map<std::string, std::string> out;
    while (auto name = reader.next_file()) {
      out[*name] = reader.read_file(1 << 20);
      // Recorded after read_file, so the figure includes the parts that had to be opened to finish
      // this file.
      if (parts_done) parts_done->push_back(reader.parts_done());
    }
    return out;
  }

  std::optional<KsefInvoiceManager> manager;
  ksef::EncryptionContext context;
  std::map<std::string, std::string> xmls;
  std::vector<FilePtr> files;
};

TEST_F(KsefExportTest, TheRequestAnnouncesAFreshKeyAndAsksByStorageDateHeldAtTheHighWaterMark) {
  auto context = manager->prepare_export_encryption();
  std::string ref = manager->start_invoice_export("Subject4", "2026-01-01T00:00:00+00:00", "2026-02-01T00:00:00+00:00", context);
  EXPECT_FALSE(ref.empty());
  auto requests = fake.requests_to(Endpoint::Export);
  ASSERT_EQ(requests.size(), 1u);
  json body = json::parse(requests[0].body);
  // The caller's "Subject4" is translated to the name the service uses before it is sent.
  EXPECT_EQ(body["filters"]["subjectType"], "SubjectAuthorized");
  EXPECT_EQ(body["filters"]["dateRange"],
            (json{{"dateType", "PermanentStorage"}, {"from", "2026-01-01T00:00:00+00:00"}, {"to", "2026-02-01T00:00:00+00:00"},
                  {"restrictToPermanentStorageHwmDate", true}}));
  EXPECT_EQ(body["encryption"]["initializationVector"], core::base64_encode(context.iv_bytes));
  // The IV travels as plain base64, but the key is sent encrypted. The fake decrypts it, and the
  // result must equal the key that will later open the package.
  ASSERT_EQ(fake.decrypted_symmetric_keys().size(), 1u);
  EXPECT_EQ(fake.decrypted_symmetric_keys()[0], context.symmetric_key);

  auto second = manager->prepare_export_encryption();
  // Every export needs its own key and IV, so two preparations in a row must not share either.
  EXPECT_NE(second.symmetric_key, context.symmetric_key);
  EXPECT_NE(second.iv_bytes, context.iv_bytes);
}

TEST_F(KsefExportTest, APackageOfManyPartsReadsBackWholeWithItsMetadataFirstOrLast) {
  add_invoices(40);
  // With such small parts the archive is split into more than five pieces, asserted below, so the
  // reader has to carry on across part borders.
  fake.set_export_part_size(700);
  for (bool metadata_first : {false, true}) {
    SCOPED_TRACE(metadata_first ? "metadata first" : "metadata last");
    fake.set_export_metadata_first(metadata_first);
    auto status = export_ready();
    ASSERT_EQ(status.code, 200);
    ASSERT_TRUE(status.package);
    EXPECT_EQ(status.package->invoice_count, 40);
    EXPECT_FALSE(status.package->is_truncated);
    EXPECT_FALSE(status.package->permanent_storage_hwm_date.empty());
    ASSERT_GT(status.package->parts.size(), 5u);

    ksef::PackageReader reader(download(*status.package), context.symmetric_key, context.iv_bytes);
    std::vector<int> parts_done;
    auto files_read = read_all(reader, &parts_done);
    // Forty invoices and _metadata.json. A duplicated name would overwrite its entry in the map
    // and leave fewer than 41.
    ASSERT_EQ(files_read.size(), 41u);
    for (const auto& [number, xml] : xmls) EXPECT_EQ(files_read[number + ".xml"], xml);
    json metadata = json::parse(files_read["_metadata.json"]);
    ASSERT_EQ(metadata["invoices"].size(), 40u);
    EXPECT_EQ(metadata["invoices"][0]["invoiceHash"],
              core::base64_encode(fake_ksef::sha256_bytes(xmls.begin()->second)));
    EXPECT_TRUE(std::is_sorted(parts_done.begin(), parts_done.end()));
    // The first file must be available before the last part has been used. Equal values would mean
    // that the whole package was consumed before anything was returned.
    EXPECT_LT(parts_done.front(), parts_done.back());
    EXPECT_EQ(reader.parts_done(), static_cast<int>(status.package->parts.size()));
  }
  // Looks at the part downloads of both rounds. The access token belongs to the API calls and must
  // not go along to the part addresses.
  for (const auto& request : fake.requests_to(Endpoint::ExportPart)) EXPECT_FALSE(request.headers.count("authorization"));
}

TEST_F(KsefExportTest, ABadPartOrArchiveFailsWithAClearMessage) {
  add_invoices(30);
  fake.set_export_part_size(600);
  const std::pair<ExportFault, const char*> cases[] = {
      {ExportFault::UndecryptablePart, "nie daje się odszyfrować"},
      {ExportFault::DamagedZip, "Paczka faktur z KSeF jest uszkodzona"},
      {ExportFault::PathOutside, "zawiera plik spoza swojego folderu: ../"},
  };
  for (const auto& [fault, message] : cases) {
    SCOPED_TRACE(message);
    fake.set_export_fault(fault, 20);
    auto status = export_ready();
    ASSERT_TRUE(status.package);
    ksef::PackageReader reader(download(*status.package), context.symmetric_key, context.iv_bytes);
    // Only the reading is wrapped, so the download and the reader's construction must succeed even
    // for a bad package. The fault has to surface while the files are being read.
    std::string error = ksef_error_message([&] { read_all(reader); });
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

TEST_F(KsefExportTest, APartThatDiffersFromItsStatusIsRefusedWhileDownloading) {
  add_invoices(3);
  auto status = export_ready();
  ASSERT_TRUE(status.package);
  ksef::ExportPart part = status.package->parts.at(0);
  // A well-formed hash of other bytes, so the refusal comes from the comparison and not from
  // decoding the value.
  part.encrypted_part_hash = core::base64_encode(fake_ksef::sha256_bytes("coś innego"));
  FilePtr file(std::tmpfile(), std::fclose);
  EXPECT_NE(ksef_error_message([&] { manager->download_export_part(part, file.get()); }).find("niekompletna lub uszkodzona"),
            std::string::npos);
}

TEST_F(KsefExportTest, StatusCodesOtherThanReadyComeWithoutAPackage) {
  // The high water mark lies a day before the requested range begins, so no data is settled for it
  // yet. The first status still says in progress and the second gives the final code, which makes
  // the order of the two calls matter.
  fake.set_hwm_date("2026-01-01T00:00:00Z");
  context = manager->prepare_export_encryption();
  std::string ref = manager->start_invoice_export("Subject1", "2026-01-02T00:00:00Z", "2026-01-03T00:00:00Z", context);
  EXPECT_EQ(manager->get_invoice_export_status(ref).code, ksef::EXPORT_IN_PROGRESS);
  auto status = manager->get_invoice_export_status(ref);
  EXPECT_EQ(status.code, ksef::EXPORT_BEYOND_HWM);
  EXPECT_FALSE(status.package);
  EXPECT_FALSE(status.details.empty());
}

}  // namespace

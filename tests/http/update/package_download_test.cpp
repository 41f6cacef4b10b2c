// The verified download against a local release server: chunks, a dropped connection, a body
// longer than announced, wrong digests, redirects, untrusted certificates and the checks made
// before any request. A failed download leaves no .part file and never replaces a package.
#include <gtest/gtest.h>

#include "update/package_download.h"
#include "update/update_error.h"
#include "update_fixture.h"

namespace {

using namespace std::chrono_literals;
using updatetest::Delivery;
using updatetest::PACKAGE_PATH;
using Lines = std::vector<std::string>;

// The package is on the release server but no manifest is: these tests hand the address and digest
// straight to the download.
class PackageDownload : public updatetest::UpdateFixture {
 protected:
  PackageDownload() { release.set_package(PACKAGE_PATH, package); }

  std::filesystem::path download(const std::string& path) {
    // The digest is that of the fixture's package, so the content check fails only if other bytes
    // arrive.
    return update::download_update_and_verify_sha256(release.url(path), updatetest::sha256_hex(package));
  }
  // The failure's message, empty when the download succeeded.
  std::string failure(const std::string& url, const std::string& digest) {
    // Only UpdateError is turned into a message; any other exception leaves the helper and fails
    // the test.
    try {
      update::download_update_and_verify_sha256(url, digest);
    } catch (const update::UpdateError& e) {
      return e.what();
    }
    return "";
  }
  // The name is the last part of PACKAGE_PATH with .part added, so tests that download under
  // another name check their own file.
  bool part_file_left() const { return std::filesystem::exists(updates() / "TAVIR-KSEF-1.0.56.msi.part"); }
};

TEST_F(PackageDownload, PackageInChunksIsVerifiedAndKeptUnderItsName) {
  // A chunked answer carries no Content-Length, which is why the log below gives the size as 0.0
  // MB and the true 2.6 MB (2751473 / 1048576) only after the transfer.
  release.script({Delivery::chunked});
  const auto path = download(PACKAGE_PATH);
  EXPECT_EQ(path, package_file());
  EXPECT_EQ(testsupport::read_file(path), package);
  EXPECT_FALSE(part_file_left());
  // The whole log is compared, so an extra line or a changed order fails too.
  EXPECT_EQ(log(), (Lines{"Rozpoczynam pobieranie: " + release.url(PACKAGE_PATH),
                          "SSL: domyslna lista certyfikatow dziala.",
                          "Proba 1/3...",
                          "HTTP 200, rozmiar: 0.0 MB",
                          "Pobrano 2.6 MB, weryfikacja SHA256...",
                          "Aktualizacja pobrana i zweryfikowana: " + package_file().string()}));
  EXPECT_TRUE(clock.sleeps().empty());
}

TEST_F(PackageDownload, DroppedConnectionIsTriedAgainAfterGrowingPauses) {
  release.script({Delivery::broken_halfway, Delivery::broken_halfway, Delivery::whole});
  EXPECT_EQ(testsupport::read_file(download(PACKAGE_PATH)), package);
  // Two failures give two pauses, and none follows the successful third attempt.
  EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::milliseconds>{1200ms, 2400ms}));
  EXPECT_EQ(count_log("Proba 1 nie powiodla sie (ChunkedEncodingError): "), 1u);
  EXPECT_EQ(count_log("Proba 2 nie powiodla sie (ChunkedEncodingError): "), 1u);
  // This line is logged from the headers, before the body breaks off, so all three attempts have
  // it. The broken deliveries announce the full size as well, hence 2.6 MB each time.
  EXPECT_EQ(count_log("HTTP 200, rozmiar: 2.6 MB"), 3u);
  EXPECT_EQ(release.package_gets(), 3);
}

TEST_F(PackageDownload, ThreeFailedAttemptsLeaveNoPartFileAndKeepTheVerifiedPackage) {
  // The reason is only the start of the expected text, because the rest of a transfer error can
  // vary. The digest of 64 letters 'a' is well formed but wrong, so it passes the format check and
  // fails on the content. In the "longer than announced" case Content-Length names 1375736 of the
  // 2751473 bytes, so the body taken by that length has another digest.
  const struct {
    const char* what;
    Delivery delivery;
    std::string digest;
    const char* reason;
    const char* kind;
  } cases[] = {
      {"wrong digest", Delivery::whole, std::string(64, 'a'), "Weryfikacja SHA256 nie powiodla sie. Pobieranie anulowane.", "ValueError"},
      {"longer than announced", Delivery::longer_than_announced, updatetest::sha256_hex(package),
       "Weryfikacja SHA256 nie powiodla sie. Pobieranie anulowane.", "ValueError"},
      {"dropped connection", Delivery::broken_halfway, updatetest::sha256_hex(package), "transfer closed with ",
       "ChunkedEncodingError"},
      {"HTTP error", Delivery::not_found, updatetest::sha256_hex(package), "HTTP 404", "HTTPError"},
  };
  // This file stands where a successful download would put its result, so a failed one that
  // touched it would show.
  testsupport::write_file(package_file(), "the verified package of an earlier download");
  for (const auto& c : cases) {
    // The log starts afresh for each case; otherwise the counts of 1 below would include lines of
    // earlier cases with the same reason.
    std::filesystem::remove(tmp / "TAVIR-updater.log");
    // One entry for each of the three attempts, so nothing is left in the script for the next
    // case.
    release.script({c.delivery, c.delivery, c.delivery});
    const std::string message = failure(release.url(PACKAGE_PATH), c.digest);
    // rfind() with position 0 is a test for the beginning of the string.
    EXPECT_EQ(message.rfind(std::string("Nie udalo sie pobrac aktualizacji po 3 probach: ") + c.reason, 0), 0u)
        << c.what << ": " << message;
    EXPECT_FALSE(part_file_left()) << c.what;
    EXPECT_EQ(testsupport::read_file(package_file()), "the verified package of an earlier download") << c.what;
    for (int n = 1; n <= 3; ++n) {
      EXPECT_EQ(count_log("Proba " + std::to_string(n) + " nie powiodla sie (" + c.kind + "): " + c.reason), 1u)
          << c.what << " " << n << "\n" << testsupport::read_file(tmp / "TAVIR-updater.log");
    }
    EXPECT_EQ(count_log(std::string("BLAD: Pobieranie nie powiodlo sie po 3 probach: ") + c.reason), 1u) << c.what;
  }
  EXPECT_EQ(count_log("SHA256 MISMATCH: oczekiwano "), 0u);  // the last case failed before any digest
}

TEST_F(PackageDownload, DigestMismatchNamesBothDigests) {
  release.script({Delivery::whole, Delivery::whole, Delivery::whole});
  failure(release.url(PACKAGE_PATH), std::string(64, 'b'));
  // Three lines, because a wrong digest is tried again just like a broken transfer.
  EXPECT_EQ(count_log("SHA256 MISMATCH: oczekiwano " + std::string(64, 'b') + ", otrzymano " +
                      updatetest::sha256_hex(package)),
            3u);
}

TEST_F(PackageDownload, RedirectsAreFollowedOnlyToAllowedAddresses) {
  // Two redirects in a row with different status codes, both leading back to this release server.
  release.redirect("/latest.msi", release.url("/mirror/a.msi"), 302);
  release.redirect("/mirror/a.msi", release.url(PACKAGE_PATH), 307);
  const auto path = download("/latest.msi");
  EXPECT_EQ(path.filename(), "latest.msi");  // the name of the address the manifest gave
  EXPECT_EQ(testsupport::read_file(path), package);

  // Plain http to another computer is refused: nothing is sent there (this one is 127.0.0.2).
  release.redirect("/elsewhere.msi", "http://127.0.0.2:1/x.msi", 301);
  const std::string message = failure(release.url("/elsewhere.msi"), updatetest::sha256_hex(package));
  EXPECT_EQ(message, "Nie udalo sie pobrac aktualizacji po 3 probach: Adres http://127.0.0.2:1/x.msi musi uzywac https "
                     "(http tylko dla 127.0.0.1 i localhost).");
  EXPECT_FALSE(std::filesystem::exists(updates() / "elsewhere.msi.part"));

  release.redirect("/loop.msi", release.url("/loop.msi"));
  // The common beginning "Nie udalo sie pobrac aktualizacji po 3 probach: " is 48 characters long,
  // so the reason has to follow it directly.
  EXPECT_EQ(failure(release.url("/loop.msi"), updatetest::sha256_hex(package)).find("Zbyt wiele przekierowan"), 48u);
}

TEST_F(PackageDownload, WhatTheManifestGetsWrongFailsBeforeAnyRequestForThePackage) {
  const std::string digest = updatetest::sha256_hex(package);
  // The first two digests are 63 characters long and 64 characters with a "g", which is no hex
  // digit. The expected messages lack the "po 3 probach" beginning, since these checks come before
  // the first attempt.
  const struct {
    std::string url;
    std::string digest;
    const char* message;
  } cases[] = {
      {release.url(PACKAGE_PATH), digest.substr(1), "Nieprawidlowy hash SHA256 w manifeście aktualizacji."},
      {release.url(PACKAGE_PATH), digest.substr(1) + "g", "Nieprawidlowy hash SHA256 w manifeście aktualizacji."},
      {"", digest, "Brak URL paczki aktualizacji."},
      {"ftp://127.0.0.1/x.msi", digest, "Brak URL paczki aktualizacji."},
      {"http://releases.example.com/TAVIR-KSEF-1.0.56.msi", digest,
       "Adres paczki aktualizacji musi uzywac https (http tylko dla 127.0.0.1 i localhost)."},
      {release.url("/pkg/TAVIR-KSEF-1.0.56.exe"), digest,
       "Manifest wskazuje nieobslugiwany format aktualizacji. Oczekiwano pliku MSI."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure(c.url, c.digest), c.message) << c.url;
    EXPECT_EQ(count_log(std::string("BLAD: ") + c.message), 1u) << c.url;
    // Removed so that the next case, which may expect the same message, counts only its own line.
    std::filesystem::remove(tmp / "TAVIR-updater.log");
  }
  EXPECT_EQ(release.requests_to(PACKAGE_PATH), 0);
  // Not even the updates folder has been created by then.
  EXPECT_FALSE(std::filesystem::exists(updates()));
}

TEST_F(PackageDownload, UpperCaseExtensionAndDigestAreAcceptedAndAPathWithoutNameGetsTheSetupName) {
  release.set_package("/Setup.MSI", package);
  std::string digest = updatetest::sha256_hex(package);
  // sha256_hex() gives lower case, so this makes a digest that matches only if case is ignored.
  std::transform(digest.begin(), digest.end(), digest.begin(), ::toupper);
  // The spaces around the digest must be trimmed before its length is checked.
  EXPECT_EQ(update::download_update_and_verify_sha256(release.url("/Setup.MSI"), " " + digest + " ").filename(), "Setup.MSI");
  // An address without a path is requested as "/", so the package is stored there for the download
  // below.
  release.set_package("/", package);
  EXPECT_EQ(update::download_update_and_verify_sha256(release.base_url(), digest).filename(), "TAVIR-KSEF-Setup.msi");
}

// The fixture's server speaks plain http, so this test sets up its own folder, clock and server.
TEST(PackageDownloadTls, UntrustedCertificateFailsWithTheDefaultListAndTheSystemStore) {
  testsupport::TempDir tmp;
  testsupport::ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
  testsupport::FakeClock clock;
  update::set_update_settings({"", &clock});
  updatetest::FakeReleaseServer release(/*tls=*/true);
  release.set_package(PACKAGE_PATH, "x");
  try {
    update::download_update_and_verify_sha256(release.url(PACKAGE_PATH), updatetest::sha256_hex("x"));
    FAIL() << "an untrusted certificate was accepted";
  } catch (const update::UpdateError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Nie udalo sie pobrac aktualizacji po 3 probach: ", 0), 0u) << e.what();
  }
  const std::string text = testsupport::read_file(tmp / "TAVIR-updater.log");
  EXPECT_NE(text.find("| version | SSL: domyslna lista certyfikatow zawiodla: "), std::string::npos) << text;
  EXPECT_NE(text.find("| version | SSL: Windows system certs also FAILED: "), std::string::npos) << text;
  EXPECT_NE(text.find("| version | Proba 3 nie powiodla sie (SSLError): "), std::string::npos) << text;
  // The TLS handshake fails before any HTTP request is sent, so answer() never saw one.
  EXPECT_EQ(release.package_gets(), 0);
  // The settings hold the address of the local clock and must let go of it before it is destroyed.
  update::set_update_settings({});
}

}  // namespace

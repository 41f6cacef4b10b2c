/*
 * Fetches an update package and lets it take its final name only once its SHA-256 matches the
 * expected one. The public function checks the address and digest, picks an HTTP client by
 * probing, then makes a limited number of attempts. Each attempt streams the body through
 * PartWriter, which hashes and writes the same bytes to a .part file, and renames that file after
 * the digest matches. Failures travel as UpdateError, whose kind selects the certificate fallback
 * and appears in the log.
 */
#include "update/package_download.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "core/openssl_ptr.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "update/release_client.h"
#include "update/update_error.h"
#include "update/update_log.h"
#include "update/update_settings.h"
#include "update/update_url.h"

namespace fs = std::filesystem;

namespace update {
namespace {

// Downloads write fixed names in one folder: one at a time.
std::mutex DOWNLOAD_LOCK;

constexpr long PROBE_TIMEOUT_SECONDS = 10;
constexpr long CONNECT_TIMEOUT_SECONDS = 15;
constexpr long READ_TIMEOUT_SECONDS = 300;

// Negative sizes count as zero and print "0.0"; 1572864 bytes print "1.5".
std::string mib(long long bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes < 0 ? 0 : bytes) / 1048576.0);
  return text;
}

// Accepts lower case only, so the digest has to be lowercased first, as the download function
// does.
bool is_sha256_hex(const std::string& digest) {
  return digest.size() == 64 &&
         std::all_of(digest.begin(), digest.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool starts_with_http(const std::string& url) {
  std::string head = url.substr(0, 8);
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

// HEAD to the package address; an HTTP error status counts as a failure.
void probe(ReleaseClient& client, const std::string& url) {
  FetchOptions options;
  options.head = true;
  options.connect_timeout_seconds = PROBE_TIMEOUT_SECONDS;
  options.total_timeout_seconds = PROBE_TIMEOUT_SECONDS;
  const FetchAnswer answer = client.fetch(url, options);
  if (answer.status >= 400) throw UpdateError("HTTP " + std::to_string(answer.status), "HTTPError");
}

// The client for this download: the default certificate list when it works or when the probe
// fails for a reason other than TLS, else one that also trusts the system's certificate store.
ReleaseClient _get_ssl_session(const std::string& url) {
  try {
    ReleaseClient client;
    probe(client, url);
    append_update_log("SSL: domyslna lista certyfikatow dziala.");
    return client;
  } catch (const UpdateError& e) {
    // Only a TLS failure justifies other certificates. A server that answers HEAD with 404, for
    // example, raises "HTTPError" and keeps the default client, leaving the real download to
    // succeed or fail by itself.
    if (e.kind() != "SSLError") {
      append_update_log(std::string("SSL probe non-SSL error (using defaults): ") + e.what());
      return ReleaseClient();
    }
    append_update_log(std::string("SSL: domyslna lista certyfikatow zawiodla: ") + e.what());
  }
  ReleaseClient fallback(true);
  try {
    probe(fallback, url);
    append_update_log("SSL: Windows system certs OK (fallback)");
  } catch (const UpdateError& e) {
    append_update_log(std::string("SSL: Windows system certs also FAILED: ") + e.what());
  }
  // Returned even when its probe failed; the download attempts then meet the error and report it.
  return fallback;
}

// Hashes incrementally, so the package never has to be in memory as a whole. hex() finalises the
// context: call it once, after the last add().
class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) throw UpdateError("Blad SHA256.", "OSError");
  }
  void add(std::string_view bytes) { EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()); }
  std::string hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx_.get(), digest, &n);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
      // High half first: byte 0xAF becomes "af", so the 32 bytes of SHA-256 give 64 characters.
      out += digits[digest[i] >> 4];
      out += digits[digest[i] & 0x0F];
    }
    return out;
  }

 private:
  core::MdCtxPtr ctx_;
};

// The body on its way to the .part file: 1 MiB pieces, each hashed as it is written.
class PartWriter {
 public:
  explicit PartWriter(const fs::path& path) : path_(path), out_(path, std::ios::binary | std::ios::trunc) {
    if (!out_) throw UpdateError("Nie mozna zapisac pliku " + path.string(), "OSError");
    buffer_.reserve(DOWNLOAD_CHUNK);
  }
  void add(std::string_view piece) {
    // Incoming pieces may be of any length and are split at the buffer's edge. With 1000000 bytes
    // buffered and a piece of 100000, 48576 bytes fill the 1 MiB buffer and are flushed, and the
    // remaining 51424 start the next one.
    while (!piece.empty()) {
      const size_t n = std::min(piece.size(), DOWNLOAD_CHUNK - buffer_.size());
      buffer_.append(piece.substr(0, n));
      piece.remove_prefix(n);
      if (buffer_.size() == DOWNLOAD_CHUNK) flush();
    }
  }
  // Writes what is left and closes the file; returns the digest.
  std::string finish() {
    flush();
    // Closed before syncing, because the stream may still hold bytes of its own; the check after
    // it catches a write that fails only at closing.
    out_.close();
    if (!out_) throw UpdateError("Nie mozna zapisac pliku " + path_.string(), "OSError");
    platform::sync_file_to_disk(path_);
    return digest_.hex();
  }
  long long received() const { return received_; }

 private:
  void flush() {
    // Nothing is left when the size is an exact multiple of the chunk, or when the body was empty.
    if (buffer_.empty()) return;
    digest_.add(buffer_);
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    if (!out_) throw UpdateError("Nie mozna zapisac pliku " + path_.string(), "OSError");
    // Counted after the write has been checked, so received() covers only pieces the stream
    // accepted.
    received_ += static_cast<long long>(buffer_.size());
    buffer_.clear();
  }

  fs::path path_;
  std::ofstream out_;
  std::string buffer_;
  Sha256 digest_;
  long long received_ = 0;
};

// One complete try. Any failure leaves by exception, with the .part file left for the caller to
// remove.
fs::path attempt(ReleaseClient& client, const std::string& url, const std::string& expected, const fs::path& target,
                 const fs::path& part) {
  PartWriter writer(part);
  FetchOptions options;
  options.connect_timeout_seconds = CONNECT_TIMEOUT_SECONDS;
  // Bounds a stall instead of using the probe's short total limit, since a large package can take
  // far longer than a HEAD request.
  options.stalled_after_seconds = READ_TIMEOUT_SECONDS;
  options.fresh_connection = true;
  client.fetch(
      url, options,
      [](const FetchAnswer& answer) {
        const std::string status = std::to_string(answer.status);
        // Thrown from the callback so that the body of an error page is not taken for the package.
        if (answer.status >= 400) throw UpdateError("HTTP " + status, "HTTPError");
        append_update_log("HTTP " + status + ", rozmiar: " + mib(answer.content_length) + " MB");
      },
      [&writer](std::string_view piece) { writer.add(piece); });
  const std::string actual = writer.finish();
  append_update_log("Pobrano " + mib(writer.received()) + " MB, weryfikacja SHA256...");
  // Both sides are lowercase hex by now, so a plain comparison is enough.
  if (actual != expected) {
    append_update_log("SHA256 MISMATCH: oczekiwano " + expected + ", otrzymano " + actual);
    throw UpdateError("Weryfikacja SHA256 nie powiodla sie. Pobieranie anulowane.", "ValueError");
  }
  // finish() has already closed the file, which Windows generally needs for a rename. Both names
  // are in one folder, so nothing is copied across volumes, and the final name appears only after
  // the digest has matched.
  fs::rename(part, target);
  append_update_log("Aktualizacja pobrana i zweryfikowana: " + target.string());
  return target;
}

// Checks what can be checked before any request; throws the user's message.
std::string checked_file_name(const std::string& url, const std::string& digest) {
  // The digest is checked first, then the scheme, the allowed address and the file name, so the
  // message names the first problem found.
  if (!is_sha256_hex(digest)) throw UpdateError("Nieprawidlowy hash SHA256 w manifeście aktualizacji.", "ValueError");
  if (!starts_with_http(url)) throw UpdateError("Brak URL paczki aktualizacji.", "ValueError");
  if (!is_allowed_update_url(url)) throw UpdateError(insecure_url_message("Adres paczki aktualizacji"), "ValueError");
  auto name = package_file_name(url);
  if (!name) {
    throw UpdateError("Manifest wskazuje nieobslugiwany format aktualizacji. Oczekiwano pliku MSI.", "ValueError");
  }
  return *name;
}

}  // namespace

fs::path updates_folder() { return platform::temp_dir() / "TAVIR-KSEF-updates"; }

fs::path download_update_and_verify_sha256(const std::string& url_text, const std::string& expected_sha256,
                                           const std::optional<fs::path>& folder_choice) {
  // Held through the probe, all attempts and the pauses; a second caller waits until the first has
  // finished, since both could write the same .part file.
  std::lock_guard lock(DOWNLOAD_LOCK);
  const std::string url = core::trim(url_text);
  std::string expected = core::trim(expected_sha256);
  std::transform(expected.begin(), expected.end(), expected.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string name;
  try {
    name = checked_file_name(url, expected);
  } catch (const UpdateError& e) {
    append_update_log(std::string("BLAD: ") + e.what());
    throw;
  }
  append_update_log("Rozpoczynam pobieranie: " + url);
  ReleaseClient client = _get_ssl_session(url);
  const fs::path folder = folder_choice.value_or(updates_folder());
  std::error_code ec;
  // An error here is not reported at once; if the folder is missing, opening the .part file fails
  // in each attempt and that becomes the reported cause.
  fs::create_directories(folder, ec);
  const fs::path target = folder / name;
  fs::path part = target;
  part += ".part";

  std::string last_failure;
  core::Clock& clock = update_clock();
  for (int n = 1; n <= UPDATE_DOWNLOAD_RETRIES; ++n) {
    // Clears what an interrupted earlier run may have left behind.
    fs::remove(part, ec);
    append_update_log("Proba " + std::to_string(n) + "/" + std::to_string(UPDATE_DOWNLOAD_RETRIES) + "...");
    std::string kind;
    try {
      return attempt(client, url, expected, target, part);
    } catch (const UpdateError& e) {
      kind = e.kind();
      last_failure = e.what();
    } catch (const std::exception& e) {
      kind = "OSError";
      last_failure = e.what();
    }
    append_update_log("Proba " + std::to_string(n) + " nie powiodla sie (" + kind + "): " + last_failure);
    fs::remove(part, ec);
    // The pause grows with the attempt number, 1200 ms after the first and 2400 ms after the
    // second, and is skipped after the last.
    if (n < UPDATE_DOWNLOAD_RETRIES) clock.sleep_for(std::chrono::milliseconds(1200 * n));
  }
  append_update_log("BLAD: Pobieranie nie powiodlo sie po " + std::to_string(UPDATE_DOWNLOAD_RETRIES) +
                    " probach: " + last_failure);
  // Carries only the last attempt's failure; the earlier ones are in the update log.
  throw UpdateError("Nie udalo sie pobrac aktualizacji po " + std::to_string(UPDATE_DOWNLOAD_RETRIES) +
                    " probach: " + last_failure);
}

}  // namespace update


// The inside of the fake KSeF, shared by its files: what it stores, the helpers that make KSeF's
// references and answers, and the state behind FakeKsef with its routes.
#pragma once
#include <httplib.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_ksef.h"
#include "fake_schema.h"

namespace fake_ksef {

using nlohmann::json;

constexpr const char* BASE = "/v2";

struct StoredInvoice {
  json metadata;
  std::string xml;
  std::string subject_type;
  int64_t storage_ms = 0;
};

struct AuthOperation {
  std::string auth_token;
  bool token_valid = false;
  int polls = 0;
  bool redeemed = false;
};

struct SessionInvoice {
  int ordinal = 0;
  std::string xml;
  std::string invoice_hash;  // as the client sent it
  std::string schema_error;
  int polls = 0;
  json verdict;  // the status object once KSeF has decided
  std::string ksef_number;
  bool accepted = false;
  std::string upo;
};

struct Session {
  std::string key, iv;
  bool key_ok = false;
  bool closed = false;
  int64_t created_ms = 0;
  std::map<std::string, SessionInvoice> invoices;
};


// One export: the package was made when it was asked for (KSeF takes its snapshot then).
struct FakeExportPart {
  std::string encrypted;  // served at the part's address
  int64_t plain_size = 0;
  std::string plain_hash, encrypted_hash;  // SHA-256, Base64
};

struct FakeExport {
  int polls = 0;
  int status_code = 200;  // once ready: 200, 415 (key not decrypted) or 420 (start beyond the HWM)
  std::string download_key;  // in the parts' addresses, instead of the signature of real storage
  std::vector<FakeExportPart> parts;
  size_t invoice_count = 0;
  int64_t size = 0;
  bool truncated = false;
  std::string last_storage_date, hwm_date;
};

// Requests of one endpoint in sliding windows of a second, a minute and an hour.
struct RateLimit {
  int per_second = 0, per_minute = 0, per_hour = 0;  // 0: no limit of that length
  std::deque<int64_t> calls;                         // milliseconds of the calls let through
};

// Random upper-case hexadecimal digits.
std::string random_hex(size_t length);
// "YYYYMMDD-<kind>-XXXXXXXXXX-XXXXXXXXXX-XX", as KSeF's reference numbers look.
std::string reference(const char* kind);
// A KSeF number of the seller with its CRC-8.
std::string ksef_number_for(const std::string& nip);
std::string lower(std::string text);
std::string bearer_of(const httplib::Request& req);
// Problem details (401, 403, 410).
json problem(int status, const std::string& title, const std::string& detail);

struct FakeKsef::State {
  mutable std::mutex lock;
  httplib::Server server;
  std::thread thread;

  std::optional<std::string> nip, ksef_token;
  std::vector<std::vector<std::string>> certificate_usages{{"KsefTokenEncryption"}, {"SymmetricKeyEncryption"}};
  std::vector<StoredInvoice> invoices;
  std::map<std::string, int64_t> access_tokens;  // token → when it expires (ms since 1970; 0: never)
  std::set<std::string> refresh_tokens;
  int64_t access_token_lifetime_ms = 900000;
  std::map<std::string, int64_t> challenges;  // challenge → timestampMs
  std::map<std::string, AuthOperation> auth_operations;
  std::map<std::string, Session> sessions;
  std::map<Endpoint, std::deque<FakeResponse>> scripted;
  std::map<std::string, FakeExport> exports;
  std::map<Endpoint, RateLimit> rate_limits;
  std::function<int64_t()> limits_clock;

  int ksef_token_status = 202;
  int auth_pending_polls = 0;
  std::optional<std::pair<int, std::string>> auth_failure;
  int invoice_pending_polls = 0;
  int invoice_pending_code = 150;
  int invoice_result_code = 200;
  std::string invoice_result_description = "Sukces";
  size_t truncation_limit = 10000;
  std::optional<std::string> hwm_date;
  bool upo_hash_header = true;
  std::shared_ptr<SchemaCheck> schema_check;
  size_t export_part_size = 50 * 1000 * 1000;
  size_t export_package_limit = 10000;
  int export_pending_polls = 1;
  bool export_metadata_first = false;
  ExportFault export_fault = ExportFault::None;
  size_t export_fault_index = 0;
  std::set<std::string> refused_export_subjects;
  std::map<Endpoint, std::chrono::milliseconds> answer_delays;
  std::map<Endpoint, int> drops;
  // Duplicate key of every accepted invoice -> its KSeF number and session.
  std::map<std::string, std::pair<std::string, std::string>> accepted_keys;
  std::ofstream request_log;

  std::vector<RecordedRequest> requests;
  std::vector<std::string> decrypted_tokens;
  std::vector<size_t> token_certificate_indexes;
  std::vector<std::string> decrypted_keys;
  std::vector<ReceivedInvoice> received_invoices;

  // Tries every certificate key that lists `usage`; returns the plain text and the key's index.
  std::optional<std::pair<std::string, size_t>> decrypt_for(const std::string& usage, const std::string& b64) {
    auto cipher = core::base64_decode(b64);
    if (!cipher) return std::nullopt;
    for (size_t i = 0; i < certificate_usages.size(); ++i) {
      const auto& usages = certificate_usages[i];
      if (std::find(usages.begin(), usages.end(), usage) == usages.end() &&
          !(i == 0 && std::none_of(certificate_usages.begin(), certificate_usages.end(), [&](const auto& u) {
            return std::find(u.begin(), u.end(), usage) != u.end();
          }))) {
        continue;  // a key for another purpose; with no certificate for the usage the first one counts
      }
      if (auto plain = rsa_oaep_sha256_decrypt(shared_key_pair(i).key.get(), *cipher)) return std::make_pair(*plain, i);
    }
    return std::nullopt;
  }

  bool authorised(const httplib::Request& req) const;
  // A new access token of a login or a renewal, with its validUntil.
  std::pair<std::string, int64_t> new_access_token();
  // The 429 that the endpoint's limits give now, if they are reached; the call is counted otherwise.
  std::optional<FakeResponse> over_limit(Endpoint endpoint);

  using Handler = std::function<FakeResponse(const httplib::Request&)>;

  // `pattern` is under the API base unless `in_api` is false (the export parts' own addresses).
  void route(const std::string& method, const std::string& pattern, Endpoint endpoint, Handler handler,
             bool in_api = true) {
    auto wrapped = [this, endpoint, handler](const httplib::Request& req, httplib::Response& res) {
      std::chrono::milliseconds delay{};
      {
        std::lock_guard guard(lock);
        if (auto it = answer_delays.find(endpoint); it != answer_delays.end()) delay = it->second;
      }
      std::this_thread::sleep_for(delay);  // outside the lock, so that other calls are not held up
      FakeResponse answer;
      bool drop = false;
      {
        std::lock_guard guard(lock);
        RecordedRequest record{endpoint, req.method, req.target, {}, req.body};
        for (const auto& [name, value] : req.headers) record.headers[lower(name)] = value;
        if (request_log.is_open()) {
          request_log << json{{"endpoint", endpoint_name(endpoint)}, {"method", req.method},
                              {"target", req.target}, {"body", req.body}}
                             .dump(-1, ' ', false, json::error_handler_t::replace)
                      << std::endl;
        }
        requests.push_back(std::move(record));
        auto& queue = scripted[endpoint];
        if (!queue.empty()) {
          answer = queue.front();
          queue.pop_front();
        } else if (auto limited = over_limit(endpoint)) {
          answer = *limited;
        } else {
          answer = handler(req);
        }
        if (auto it = drops.find(endpoint); it != drops.end() && it->second > 0) {
          --it->second;
          drop = true;
        }
      }
      res.status = answer.status;
      for (const auto& [name, value] : answer.headers) res.set_header(name.c_str(), value);
      if (drop) {
        // The head goes out with the body's length, then the provider gives up: the connection closes.
        res.set_content_provider(std::max<size_t>(answer.body.size(), 1), answer.content_type.c_str(),
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
      } else if (!answer.body.empty() || answer.status != 204) {
        res.set_content(answer.body, answer.content_type.c_str());
      }
    };
    std::string full = in_api ? std::string(BASE) + pattern : pattern;
    if (method == "GET") server.Get(full, wrapped);
    else server.Post(full, wrapped);
  }

  void install_routes();
  FakeResponse ksef_token_auth(const httplib::Request& req);
  FakeResponse auth_status(const httplib::Request& req);
  FakeResponse redeem(const httplib::Request& req);
  FakeResponse query_metadata(const httplib::Request& req);
  FakeResponse session_open(const httplib::Request& req);
  FakeResponse session_send(const httplib::Request& req);
  FakeResponse invoice_status(const httplib::Request& req);
  FakeResponse session_invoices(const httplib::Request& req);
  FakeResponse upo(const httplib::Request& req);
  FakeResponse upo_by_ksef_number(const httplib::Request& req);
  FakeResponse upo_answer(const std::string& upo) const;
  // The status object of the invoice; a read that counts as a poll may make KSeF decide.
  json status_of(const std::string& session_ref, SessionInvoice& invoice, bool poll);
  void decide(const std::string& session_ref, SessionInvoice& invoice);
  json invoice_answer(const std::string& ref, const SessionInvoice& invoice, const json& status) const;
  FakeResponse refresh(const httplib::Request& req);
  FakeResponse start_export(const httplib::Request& req);
  FakeResponse export_status(const httplib::Request& req);
  FakeResponse export_part(const httplib::Request& req);
  // The package of one export: the subject's invoices stored from `from` to `to`, at most the
  // package limit of them, as a ZIP split into parts encrypted with `key` and `iv`.
  void make_package(FakeExport& made, const std::string& subject, int64_t from, int64_t to, const std::string& key,
                    const std::string& iv);
};

}  // namespace fake_ksef

// Figures of what every page costs, over HTTP from the program's own client: with an empty
// store (as a new user first sees it) the dashboard, the KSeF settings page, a static file and
// the login-status JSON; and the invoice PDF of 30 stored invoices (the official samples), from
// the first request after the dashboard of a freshly started program on.
// Each figure is printed beside its aim.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/config_manager.h"
#include "db/invoice_store.h"
#include "db/meta_store.h"
#include "pdf/font_maps.h"
#include "platform/process_state.h"
#include "support/test_paths.h"
#include "test_server.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double percentile(std::vector<double> v, double f) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(f * static_cast<double>(v.size())))];
}

// Milliseconds of each of `n` GETs of the path; the answer must be 200.
std::vector<double> timed_gets(testsupport::TestServer::Client& client, const std::string& path, int n) {
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    const auto t0 = Clock::now();
    auto res = client.get(path);
    out.push_back(ms_since(t0));
    if (!res || res->status != 200) {
      std::printf("GET %s failed\n", path.c_str());
      return {};
    }
  }
  return out;
}

void page_costs() {
  testsupport::TestServer server;
  core::config_manager().save_ksef_credentials("1234567890", "20250101-EC-ABCDEF|nip-1234567890|0123456789abcdef");
  auto client = server.client();
  struct Page {
    const char* what;
    std::string path;
    double aim;
  };
  const Page pages[] = {{"dashboard GET /", "/", 3.0},
                        {"/ksef-settings", "/ksef-settings", 1.5},
                        {"a static file", "/static/custom_tab_borders.css", 1.5},
                        {"login-status JSON", "/api/ksef-login-status", 1.5}};
  for (const Page& page : pages) timed_gets(client, page.path, 20);  // the first ones fill the caches
  for (const Page& page : pages) {
    const std::vector<double> t = timed_gets(client, page.path, 300);
    std::printf("fixed cost, empty store, %s: median %.2f ms, p90 %.2f ms (aim: at most %.1f ms)\n", page.what,
                percentile(t, 0.5), percentile(t, 0.9), page.aim);
  }
}

void pdf_costs() {
  const auto samples = testsupport::shared_dir() / "fixtures" / "fa3";
  if (!std::filesystem::is_directory(samples)) {
    std::printf("invoice PDF: no official samples at %s\n", samples.string().c_str());
    return;
  }
  std::vector<std::string> xmls;
  for (const auto& entry : std::filesystem::directory_iterator(samples)) xmls.push_back(testsupport::read_file(entry.path()));
  web::AppOptions options;
  options.threads = 8;
  testsupport::TestServer server(options);
  std::vector<std::string> numbers;
  for (int i = 0; i < 30; ++i) {
    numbers.push_back("9999999999-20260215-" + std::to_string(100000 + i) + "-AB");
    db::save_invoice_to_db(numbers.back(), xmls[static_cast<size_t>(i) % xmls.size()], "2");
    db::save_faktura_meta(numbers.back(), "2", "2026-02-16T10:00:00Z", nlohmann::json::object());
  }
  pdf::warm_up_font_maps();  // as the program does at start
  core::config_manager().save_ksef_credentials("1234567890", "20250101-EC-ABCDEF|nip-1234567890|0123456789abcdef");
  auto client = server.client();
  timed_gets(client, "/?tab=2", 1);  // the user opens the dashboard, then the invoices
  std::vector<double> first, all;
  for (int round = 0; round < 4; ++round)
    for (size_t i = 0; i < numbers.size(); ++i) {
      const auto t = timed_gets(client, "/pdf_faktury/" + numbers[i], 1);
      if (t.empty()) return;
      (round == 0 && i < 5 ? first : all).push_back(t[0]);
    }
  std::printf("invoice PDF over HTTP, 30 stored invoices, one client: first requests");
  for (double t : first) std::printf(" %.1f", t);
  std::printf(" ms, then median %.1f ms, p90 %.1f ms (aim: at most 10 ms from the first request on)\n",
              percentile(all, 0.5), percentile(all, 0.9));
}

}  // namespace

int main() {
  platform::return_large_blocks_to_system();  // as the program does at start
  page_costs();
  pdf_costs();
  return 0;
}

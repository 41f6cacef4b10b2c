// What the update tests share: a temporary folder as the system's temporary folder (updates
// folder, runs folder, update log), a release server, the update settings pointing at it with a
// fake clock, and the update log's messages.
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fake_release_server.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "update/release_notice.h"
#include "update/update_settings.h"

namespace updatetest {

inline constexpr const char* PACKAGE_PATH = "/pkg/TAVIR-KSEF-1.0.56.msi";
inline constexpr size_t PACKAGE_SIZE = 2 * 1048576 + 654321;  // three 1 MiB chunks, the last one short

class UpdateFixture : public ::testing::Test {
 protected:
  UpdateFixture() {
    update::set_update_settings({release.base_url(), &clock});
    update::_reset_release_notice();
  }
  ~UpdateFixture() override { update::set_update_settings({}); }

  std::filesystem::path updates() const { return tmp / "TAVIR-KSEF-updates"; }
  std::filesystem::path package_file() const { return updates() / "TAVIR-KSEF-1.0.56.msi"; }

  // The update log's messages without their time stamps.
  std::vector<std::string> log() const {
    std::vector<std::string> out;
    const auto path = tmp / "TAVIR-updater.log";
    if (!std::filesystem::exists(path)) return out;
    std::istringstream in(testsupport::read_file(path));
    for (std::string line; std::getline(in, line);) {
      const auto at = line.find(" | version | ");
      out.push_back(at == std::string::npos ? line : line.substr(at + 13));
    }
    return out;
  }
  size_t count_log(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& line : log()) n += line.rfind(prefix, 0) == 0;
    return n;
  }

  testsupport::TempDir tmp;
  testsupport::ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
  testsupport::FakeClock clock;
  FakeReleaseServer release;
  const std::string package = package_bytes(PACKAGE_SIZE);
};

}  // namespace updatetest

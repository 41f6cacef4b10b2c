// The release check as the pages and the console see it: run in the background so that no page
// and no start waits for the release server, its last answer kept for the dashboard.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "update/release_check.h"

namespace update {

struct ReleaseNotice {
  std::optional<UpdateInfo> last;  // the last finished check
  bool checking = false;           // a check runs now
};

ReleaseNotice release_notice();

// Starts a check on a background thread unless one runs or no release server is set;
// on_result runs on that thread with the answer.
void refresh_release_notice(std::function<void(const UpdateInfo&)> on_result = {});

// Keeps an answer got by a check made elsewhere (the check endpoint).
void remember_release_check(const UpdateInfo& info);

// The console lines announcing a newer release.
std::string update_notice_text(const UpdateInfo& info);

// The check at start: prints the notice on standard output when a newer release exists.
void start_release_check_at_start();

// Forgets the last answer (tests).
void _reset_release_notice();

}  // namespace update

/*
 * Keeps the last release check's answer for the whole process and runs new checks on a detached
 * thread. RELEASE_NOTICE_LOCK guards the answer and the checking flag, and is held only to read or
 * change them, not during the request, so readers do not wait for the network.
 */
#include "update/release_notice.h"

#include <iostream>
#include <mutex>
#include <thread>

#include "update/update_settings.h"

namespace update {
namespace {

std::mutex RELEASE_NOTICE_LOCK;
ReleaseNotice RELEASE_NOTICE;

}  // namespace

ReleaseNotice release_notice() {
  std::lock_guard lock(RELEASE_NOTICE_LOCK);
  return RELEASE_NOTICE;
}

// Leaves checking alone: a background check still under way replaces this answer when it ends.
void remember_release_check(const UpdateInfo& info) {
  std::lock_guard lock(RELEASE_NOTICE_LOCK);
  RELEASE_NOTICE.last = info;
}

void refresh_release_notice(std::function<void(const UpdateInfo&)> on_result) {
  if (manifest_url(update_settings().base_url).empty()) return;
  {
    std::lock_guard lock(RELEASE_NOTICE_LOCK);
    // Test and set share one lock, so two callers at the same moment cannot both start a check.
    if (RELEASE_NOTICE.checking) return;
    RELEASE_NOTICE.checking = true;
  }
  try {
    std::thread([on_result = std::move(on_result)] {
      const UpdateInfo info = check_for_updates();
      {
        std::lock_guard lock(RELEASE_NOTICE_LOCK);
        RELEASE_NOTICE.last = info;
        RELEASE_NOTICE.checking = false;
      }
      // Called after the lock is released, so the callback may itself call release_notice without
      // a deadlock.
      if (on_result) on_result(info);
    }).detach();
  } catch (const std::exception&) {
    // The thread could not be started, so nothing else would clear the flag and each later refresh
    // would return early.
    std::lock_guard lock(RELEASE_NOTICE_LOCK);
    RELEASE_NOTICE.checking = false;
  }
}

std::string update_notice_text(const UpdateInfo& info) {
  const std::string rule(60, '=');
  return "\n" + rule + "\nDostępna jest nowa wersja: " + info.latest_version + "\nPobierz z: " + info.download_url +
         "\n" + rule + "\n\n";
}

void start_release_check_at_start() {
  refresh_release_notice([](const UpdateInfo& info) {
    if (info.has_update) std::cout << update_notice_text(info) << std::flush;
  });
}

void _reset_release_notice() {
  std::lock_guard lock(RELEASE_NOTICE_LOCK);
  RELEASE_NOTICE = ReleaseNotice{};
}

}  // namespace update

/*
 * Runs a stored function once and makes other callers wait for its end. Under one mutex, g_started
 * picks the caller that runs it and g_done releases the rest.
 */
#include "core/exit_hook.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace core {
namespace {

std::mutex g_mutex;
std::condition_variable g_done_cv;
std::function<void()> g_step;
bool g_started = false;
bool g_done = false;
// Copy of g_started that can be read without the mutex.
std::atomic<bool> g_started_flag{false};

}  // namespace

void set_exit_step(std::function<void()> step) {
  std::lock_guard lock(g_mutex);
  g_step = std::move(step);
}

void _shutdown_encrypt() {
  std::function<void()> step;
  {
    std::unique_lock lock(g_mutex);
    if (g_started) {
      g_done_cv.wait(lock, [] { return g_done; });
      return;
    }
    g_started = true;
    g_started_flag = true;
    step = g_step;
  }
  try {
    // Runs unlocked; a swallowed exception still lets g_done be set, so waiting callers are
    // released.
    if (step) step();
  } catch (...) {
  }
  {
    std::lock_guard lock(g_mutex);
    g_done = true;
  }
  g_done_cv.notify_all();
}

bool exit_step_started() { return g_started_flag.load(); }

}  // namespace core

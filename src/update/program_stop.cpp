/*
 * Decides whether the program may end, and ends it. admit_stop asks stop_refusal first, then
 * closes the gate with core::begin_stop and looks at the registries again. The two schedule
 * functions ask for no admission themselves; they copy the ProcessControl into a detached thread,
 * so the caller returns at once and can still send its answer.
 */
#include "update/program_stop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/exit_hook.h"
#include "core/stop_gate.h"
#include "platform/detached_process.h"

namespace update {
namespace {

constexpr std::chrono::milliseconds JOB_POLL{100};

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += (out.empty() ? "" : ", ") + text;
  return out;
}

// ProcessControl holds only a pointer, so a clock set there must outlive the detached thread that
// sleeps on it.
core::Clock& clock_of(const ProcessControl& control) { return control.clock ? *control.clock : core::system_clock(); }

void run_in_background(std::function<void()> work) { std::thread(std::move(work)).detach(); }

StopAdmission refused(const std::string& action, const std::vector<std::string>& running) {
  return {false,
          "Nie można teraz " + action + ": trwa " + joined(running) +
              ". Spróbuj ponownie po zakończeniu albo poczekaj na zakończenie zadań.",
          running};
}

}  // namespace


ProcessControl default_process_control() {
  ProcessControl control;
  control.start_detached = platform::start_detached_process;
  control.exit_encryption = core::_shutdown_encrypt;
  control.close_database = [] {};
  // An empty lambda rather than an unset function: schedule_shutdown calls stop_server without
  // testing it, and calling an empty std::function throws std::bad_function_call.
  control.stop_server = [] {};
  control.end_now = end_process_now;
  return control;
}

void end_process_now(int code) {
  // std::_Exit need not write out buffered output, so the last lines could be lost without these
  // flushes.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

std::vector<std::string> running_jobs(const std::vector<JobRegistryCheck>& registries) {
  std::vector<std::string> running;
  for (const auto& registry : registries) {
    if (registry.has_unfinished()) running.push_back(registry.running_text);
  }
  return running;
}

std::optional<StopAdmission> stop_refusal(const std::vector<JobRegistryCheck>& registries, bool wait_for_jobs,
                                          const std::string& action) {
  if (core::stop_begun()) return StopAdmission{false, "Program jest już zamykany.", {}};
  if (auto running = running_jobs(registries); !running.empty() && !wait_for_jobs) return refused(action, running);
  return std::nullopt;
}

StopAdmission admit_stop(const std::vector<JobRegistryCheck>& registries, bool wait_for_jobs, core::Clock& clock,
                         const std::string& action) {
  if (auto refusal = stop_refusal(registries, wait_for_jobs, action)) return *refusal;
  // Another request may have begun the stop since stop_refusal looked; only the caller for whom
  // begin_stop returns true goes on.
  if (!core::begin_stop()) return {false, "Program jest już zamykany.", {}};
  // A job registered between the first look and the closed gate is seen now.
  for (auto running = running_jobs(registries); !running.empty(); running = running_jobs(registries)) {
    if (!wait_for_jobs) {
      // The gate is closed by now, so a refusal has to open it again, or a program that keeps
      // running would stay in its stopping state.
      core::cancel_stop();
      return refused(action, running);
    }
    clock.sleep_for(JOB_POLL);
  }
  return {true, "", {}};
}

void schedule_shutdown(const ProcessControl& control) {
  run_in_background([control] {
    core::Clock& clock = clock_of(control);
    clock.sleep_for(std::chrono::milliseconds(900));
    control.exit_encryption();
    // The encryption has to come before this: once the main thread returns from serving, the
    // process may end while this detached thread is still at work.
    control.stop_server();
    clock.sleep_for(std::chrono::milliseconds(800));
    control.end_now(0);
  });
}

void _schedule_shutdown_for_one_click_update(const ProcessControl& control, double delay_seconds) {
  run_in_background([control, delay_seconds] {
    // A delay of 0.2 becomes 0.5 s, while the default 1.5 stays as it is.
    clock_of(control).sleep_seconds(std::max(delay_seconds, 0.5));
    control.exit_encryption();
    control.end_now(0);
  });
}

}  // namespace update

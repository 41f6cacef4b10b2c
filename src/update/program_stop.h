// The program's two ways of ending itself at the browser's request, the shutdown and the update
// hand-over: whether a background job stops them, and the stop sequences that encrypt the
// database and end the process once the answer is on its way.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "update/hand_over.h"

namespace update {

// A registry of background jobs that a stop must not cut short: what runs, named for the user
// ("synchronizacja faktur z KSeF"), and whether it has unfinished jobs.
struct JobRegistryCheck {
  std::string running_text;
  std::function<bool()> has_unfinished;
};

// What the stops do to the process. The program uses the real steps; tests record them.
struct ProcessControl {
  StartDetached start_detached;
  std::function<void()> exit_encryption;   // the run-once exit encryption
  std::function<void()> close_database;    // no new database connection from now on
  std::function<void()> stop_server;       // lets the main thread return from serving
  std::function<void(int)> end_now;        // ends the process at once, without exit hooks
  core::Clock* clock = nullptr;            // nullptr: the system clock
};

// The real steps, except close_database and stop_server, which the HTTP application sets.
ProcessControl default_process_control();

// Flushes the standard streams and ends the process with `code` without running exit hooks or
// static destructors under request and job threads that may still run.
[[noreturn]] void end_process_now(int code);

struct StopAdmission {
  bool admitted = false;
  std::string message;                 // why not
  std::vector<std::string> running;    // the jobs that stop it
};

// The texts of the registries that have unfinished jobs now.
std::vector<std::string> running_jobs(const std::vector<JobRegistryCheck>& registries);

// The refusal admit_stop would give now, without beginning the stop: a stop under way, or a job
// running when the request does not wait. Nothing when it would not refuse.
std::optional<StopAdmission> stop_refusal(const std::vector<JobRegistryCheck>& registries, bool wait_for_jobs,
                                          const std::string& action);

// Begins the stop (core::begin_stop: no new job starts) unless a job runs or a stop is under
// way already. With wait_for_jobs a running job does not refuse the stop: this waits until
// every job has ended. `action` completes the refusal "Nie można teraz {action}: trwa ...".
StopAdmission admit_stop(const std::vector<JobRegistryCheck>& registries, bool wait_for_jobs, core::Clock& clock,
                         const std::string& action);

// The stop sequence of the shutdown request, on a background thread: after 0.9 s the exit
// encryption, the server's stop, and after another 0.8 s the end of the process if it still runs.
void schedule_shutdown(const ProcessControl& control);

// The update shutdown, on a background thread: after the delay (at least 0.5 s, so that the
// answer reaches the browser) the exit encryption and the end of the process with code 0.
void _schedule_shutdown_for_one_click_update(const ProcessControl& control, double delay_seconds = 1.5);

}  // namespace update

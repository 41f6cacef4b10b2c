// The program's stop as the background jobs see it: once the stop has begun, every job registry
// refuses new jobs. A registry tests the gate under its own lock when it registers a job, and
// the stop closes the gate before it asks the registries for unfinished jobs, so a job either
// is seen by that question or is refused.
#pragma once

namespace core {

// Closes the gate; false when it was closed already (another stop is under way).
bool begin_stop();
// Opens it again: the stop was given up (a job still runs, the updater did not start).
void cancel_stop();
bool stop_begun();

// The message of a job refused because the program is stopping.
inline constexpr const char* STOPPING_MESSAGE = "Program kończy pracę: nowe zadania nie są już uruchamiane.";

}  // namespace core

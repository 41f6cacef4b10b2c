// The run-once exit step of the process (encrypting the database file). Whoever ends the
// process first runs it; a second caller that arrives meanwhile waits until it has finished.
#pragma once
#include <functional>

namespace core {

// Installs the step; done once at start when the database path is known.
void set_exit_step(std::function<void()> step);

// Runs the installed step at most once per process; never throws.
void _shutdown_encrypt();

// True once the exit step has begun (callers use it to refuse new database work).
bool exit_step_started();

}  // namespace core

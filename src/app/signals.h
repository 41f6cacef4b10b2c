// SIGINT/SIGTERM handling without work in an asynchronous signal handler: the signals are
// blocked in every thread and a dedicated thread waits for them with sigwait.
#pragma once
#include <functional>

namespace app {

// Must run on the main thread before any other thread starts, so that every thread inherits
// the blocked mask.
void block_termination_signals();

// Starts the waiting thread (detached); on_signal runs on it with the signal number.
void start_signal_waiter(std::function<void(int)> on_signal);

}  // namespace app

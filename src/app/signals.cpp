/*
 * Turns SIGINT and SIGTERM into a callback on an ordinary thread. On POSIX both functions share
 * termination_set, because sigwait needs exactly the awaited signals blocked beforehand; on
 * Windows blocking does nothing and forward reads the callback from a global.
 */
#include "app/signals.h"

#include <csignal>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace app {

#ifdef _WIN32

namespace {
std::function<void(int)> g_on_signal;
void forward(int sig) {
  // The console control thread of Windows runs this; it is an ordinary thread there.
  if (g_on_signal) g_on_signal(sig);
}
}  // namespace

void block_termination_signals() {}

void start_signal_waiter(std::function<void(int)> on_signal) {
  // Stored before the handlers are installed, so forward finds it.
  g_on_signal = std::move(on_signal);
  std::signal(SIGINT, forward);
  std::signal(SIGTERM, forward);
}

#else

namespace {
sigset_t termination_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}
}  // namespace

void block_termination_signals() {
  sigset_t set = termination_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void start_signal_waiter(std::function<void(int)> on_signal) {
  std::thread([on_signal = std::move(on_signal)] {
    sigset_t set = termination_set();
    int sig = 0;
    // A nonzero result is an error, not a signal, so the wait repeats.
    while (sigwait(&set, &sig) != 0) {
    }
    on_signal(sig);
  }).detach();
}

#endif

}  // namespace app

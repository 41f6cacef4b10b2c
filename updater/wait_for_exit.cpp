/*
 * Polls until neither the process id nor the image name is found running, and forces the
 * application to close when it takes too long. All times come from the injected clock, so a fake
 * one can run the loop without real delay.
 */
#include "updater/wait_for_exit.h"

#include "updater/process_checks.h"

namespace updater {

namespace {

const char* bool_word(bool value) { return value ? "True" : "False"; }

}  // namespace

bool wait_for_app_exit(SystemTools& tools, Clock& clock, const UpdateLog& log, long long pid,
                       const std::string& image_name, const WaitTimes& times) {
  const auto start = clock.steady_now();
  const auto deadline = start + times.limit;
  auto force_due = start + times.first_force;
  while (clock.steady_now() < deadline) {
    const bool pid_running = is_pid_running(tools, pid);
    const bool image_running = is_image_running(tools, image_name);
    if (!pid_running && !image_running) return true;
    if (clock.steady_now() >= force_due) {
      log.write(std::string("Proces aplikacji nadal dziala (pid_running=") + bool_word(pid_running) +
                ", image_running=" + bool_word(image_running) + "). Wymuszam zamkniecie...");
      force_terminate(tools, pid, image_name);
      // Counted from the end of the forced attempt, so a slow taskkill does not cause the next one
      // to follow at once.
      force_due = clock.steady_now() + times.force_every;
    }
    clock.sleep_for(times.pass_pause);
  }
  log.write("Minął limit czasu oczekiwania. Ostatnia próba wymuszenia zamknięcia procesu...");
  force_terminate(tools, pid, image_name);
  clock.sleep_for(times.final_pause);
  // The forced attempt gets a last check, so an application that ends during the final pause still
  // counts as closed.
  return !is_pid_running(tools, pid) && !is_image_running(tools, image_name);
}

}  // namespace updater

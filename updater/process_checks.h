// Is the main program still running, and forcing it to end, through tasklist and taskkill.
#pragma once
#include <string>

#include "updater/system_tools.h"

namespace updater {

// tasklist with the "PID eq {pid}" filter: running when the output names the id and is not the
// "No tasks are running" answer. An id of 0 or below, or a tasklist that cannot run, is false.
bool is_pid_running(SystemTools& tools, long long pid);

// tasklist with the "IMAGENAME eq {name}" filter: running when the output names the image
// (letter case ignored) and is not the "No tasks are running" answer. An empty name is false.
bool is_image_running(SystemTools& tools, const std::string& image_name);

// taskkill /F by id (when above 0), then by image name (when not empty); results are ignored.
void force_terminate(SystemTools& tools, long long pid, const std::string& image_name);

}  // namespace updater

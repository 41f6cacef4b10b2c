// Starting a program that outlives this one: it runs on its own, is not waited for and
// inherits no open files or handles. On Windows it is a detached process in a new process
// group without a console window; elsewhere it runs in a session of its own, with standard
// input and output on the null device and the default signal handling.
#pragma once
#include <filesystem>
#include <vector>

namespace platform {

// Starts `program` with `args` (each passed as one argument) in `working_dir`. Throws
// std::runtime_error with the system's reason when the program cannot be started.
void start_detached_process(const std::filesystem::path& program, const std::vector<std::filesystem::path>& args,
                            const std::filesystem::path& working_dir);

// The id of the running process.
long current_process_id();

}  // namespace platform

// One running program per storage folder. The first start takes the folder's lock and leaves
// its launch address (with this run's launch secret) in a protected file beside it; a second
// start finds the lock taken, opens the browser on that address and ends without touching
// anything.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/instance_lock.h"

namespace app {

constexpr const char* LOCK_FILE_NAME = ".tavir-ksef.lock";
constexpr const char* LAUNCH_ADDRESS_FILE_NAME = ".launch_address";

// Creates the storage folder when missing (its user's alone) and takes its lock; nullptr when
// another program holds it. Throws std::runtime_error when the folder or lock file can't be
// made.
std::unique_ptr<platform::InstanceLock> lock_storage_folder(const std::filesystem::path& storage_dir);

// Keeps the running program's launch address for a second start (protected form).
void save_launch_address(const std::filesystem::path& storage_dir, const std::string& address);
// The address the running program left; nullopt when it can't be read.
std::optional<std::string> read_launch_address(const std::filesystem::path& storage_dir);

// The console line before the launch address.
constexpr const char* LAUNCH_ADDRESS_LINE = "Adres z kluczem dostępu: ";

// What a second start does: prints what happens, opens the browser on the running program
// (when `open_browser`) with `open_url`. Reads only.
void hand_over_to_running_program(const std::filesystem::path& storage_dir, bool open_browser,
                                  bool (*open_url)(const std::string&));

}  // namespace app

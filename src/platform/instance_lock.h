// One running program per storage folder: an exclusive lock on a file in that folder, held
// for the life of the process and released by the system when the process ends, a crash
// included.
#pragma once
#include <filesystem>
#include <memory>

namespace platform {

class InstanceLock {
 public:
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // The lock on `lock_file` (created when missing, owner-only), or nullptr when another
  // process holds it. Throws std::runtime_error naming the file for any other failure.
  static std::unique_ptr<InstanceLock> try_take(const std::filesystem::path& lock_file);

 private:
  explicit InstanceLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

}  // namespace platform

/*
 * Keeps a storage folder to one program and lets a second start find the first. The lock's holder
 * leaves its address in a protected file, and a start that is refused the lock reads it back
 * through hand_over_to_running_program.
 */
#include "app/single_instance.h"

#include <iostream>
#include <stdexcept>

#include "core/protected_file.h"

namespace app {

std::unique_ptr<platform::InstanceLock> lock_storage_folder(const std::filesystem::path& storage_dir) {
  std::error_code ec;
  std::filesystem::create_directories(storage_dir, ec);
  // The second test catches a path without a directory even when ec is clear; the message then
  // carries no system reason.
  if (ec || !std::filesystem::is_directory(storage_dir))
    throw std::runtime_error("Nie można utworzyć folderu danych programu " + storage_dir.string() +
                             (ec ? ": " + ec.message() : std::string()));
  return platform::InstanceLock::try_take(storage_dir / LOCK_FILE_NAME);
}

void save_launch_address(const std::filesystem::path& storage_dir, const std::string& address) {
  core::save_protected(storage_dir / LAUNCH_ADDRESS_FILE_NAME, address);
}

std::optional<std::string> read_launch_address(const std::filesystem::path& storage_dir) {
  try {
    std::string address = core::load_protected(storage_dir / LAUNCH_ADDRESS_FILE_NAME);
    if (address.rfind("http://", 0) != 0) return std::nullopt;
    return address;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void hand_over_to_running_program(const std::filesystem::path& storage_dir, bool open_browser,
                                  bool (*open_url)(const std::string&)) {
  std::cout << "TAVIR-KSEF już działa na tym folderze danych (" << storage_dir.string()
            << "): otwieram działający program w przeglądarce, ten się zamyka." << std::endl;
  // The running program takes the lock before it writes its address, so a start in between may
  // find none.
  const auto address = read_launch_address(storage_dir);
  if (!address) {
    std::cout << "Nie można odczytać adresu działającego programu: przejdź do jego okna albo karty przeglądarki."
              << std::endl;
    return;
  }
  std::cout << LAUNCH_ADDRESS_LINE << *address << std::endl;
  if (open_browser) open_url(*address);
}

}  // namespace app

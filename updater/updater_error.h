// The one error type of the updater: a failed installation or start, carrying the text that
// goes into the update log after "Blad aktualizacji: ".
#pragma once
#include <stdexcept>
#include <string>

namespace updater {

class UpdaterError : public std::runtime_error {
 public:
  explicit UpdaterError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace updater

// The failures of the update client: the Polish message the user sees and, for the update log,
// the name of the kind of failure ("HTTPError", "SSLError", "Timeout", ...).
#pragma once
#include <stdexcept>
#include <string>

namespace update {

class UpdateError : public std::runtime_error {
 public:
  explicit UpdateError(const std::string& message, std::string kind = "UpdateError")
      : std::runtime_error(message), kind_(std::move(kind)) {}
  const std::string& kind() const { return kind_; }

 private:
  std::string kind_;
};

}  // namespace update

// The one error of the FA(3) builder and its checks: the Polish message of the first rule the
// draft breaks, as the user will see it.
#pragma once
#include <stdexcept>
#include <string>

namespace fa3 {

class Fa3Error : public std::runtime_error {
 public:
  explicit Fa3Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace fa3

// The one error type of the PDF component; its message is the Polish text a user may see.
#pragma once
#include <stdexcept>
#include <string>

namespace pdf {

class PdfError : public std::runtime_error {
 public:
  explicit PdfError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace pdf

// The FA(3) document written element by element with libxml2's xmlTextWriter: every element in
// the FA(3) namespace with the prefix tns, two spaces of indentation per level, text escaped by
// the writer. Text that XML cannot carry is refused, so a finished document always parses.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace fa3 {

class XmlWriter {
 public:
  XmlWriter();
  ~XmlWriter();
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  // The first element opened is the root; it declares the namespace.
  void open(std::string_view name);
  void close();
  void attribute(std::string_view name, std::string_view value);
  void element(std::string_view name, std::string_view text);
  // Text content of the element that is open.
  void text(std::string_view text);

  // Closes what is open and gives the document, ending with a line feed.
  std::string finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fa3

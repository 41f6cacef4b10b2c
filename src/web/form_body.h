// Reading a large posted form that the route reads itself (cpp-httplib's own reading refuses
// url-encoded bodies over 8 KB): multipart or url-encoded fields up to a bound, one value per
// name (the first when a name repeats).
#pragma once
#include <cstddef>
#include <map>
#include <string>

#include <httplib.h>

namespace web {

struct FormBody {
  std::map<std::string, std::string> fields;
  bool too_large = false;  // the body is over the bound: nothing was read into fields
  bool unreadable = false;  // the connection broke or the multipart framing is wrong
};

FormBody read_form_body(const httplib::Request& req, const httplib::ContentReader& content_reader, std::size_t max_bytes);

}  // namespace web

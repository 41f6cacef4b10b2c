/*
 * Reads request values for the form handlers: a parameter wins over a multipart part of the same
 * name, and only has_form_value tells an absent field from a blank one.
 */
#include "web/form.h"

namespace web {

std::string form_value(const httplib::Request& req, const std::string& name) {
  if (req.has_param(name)) return req.get_param_value(name);
  if (req.has_file(name)) return req.get_file_value(name).content;
  return "";
}

bool has_form_value(const httplib::Request& req, const std::string& name) {
  return req.has_param(name) || req.has_file(name);
}

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

}  // namespace web

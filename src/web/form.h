// Reading posted values: url-encoded fields and multipart fields alike.
#pragma once
#include <string>

#include <httplib.h>

namespace web {

// The posted (or query) field, or empty text when absent.
std::string form_value(const httplib::Request& req, const std::string& name);
bool has_form_value(const httplib::Request& req, const std::string& name);
std::string trim(const std::string& s);

}  // namespace web

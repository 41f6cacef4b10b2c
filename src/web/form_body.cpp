/*
 * Reads a posted body through the content reader and counts what arrives against max_bytes.
 * Multipart and url-encoded bodies end in the same field map, which is left empty when too_large
 * or unreadable is set, so callers must look at those flags before the fields.
 */
#include "web/form_body.h"

#include <cstdlib>

namespace web {

FormBody read_form_body(const httplib::Request& req, const httplib::ContentReader& content_reader, std::size_t max_bytes) {
  FormBody body;
  const std::string length = req.get_header_value("Content-Length");
  // Refuses by the declared length before reading anything; with no header, the running count in
  // within_bound decides.
  if (!length.empty() && std::strtoull(length.c_str(), nullptr, 10) > max_bytes) {
    body.too_large = true;
    return body;
  }
  std::size_t read = 0;
  auto within_bound = [&](std::size_t n) {
    read += n;
    if (read > max_bytes) body.too_large = true;
    return !body.too_large;
  };
  bool ok = false;
  if (req.is_multipart_form_data()) {
    std::string name;
    bool keep = false;
    ok = content_reader(
        [&](const httplib::MultipartFormData& part) {
          name = part.name;
          keep = !body.fields.contains(name);
          if (keep) body.fields[name].clear();
          return true;
        },
        [&](const char* data, std::size_t n) {
          if (!within_bound(n)) return false;
          if (keep) body.fields[name].append(data, n);
          return true;
        });
  } else {
    std::string text;
    ok = content_reader([&](const char* data, std::size_t n) {
      if (!within_bound(n)) return false;
      text.append(data, n);
      return true;
    });
    if (ok && req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") == 0) {
      httplib::Params params;
      httplib::detail::parse_query_text(text, params);
      for (const auto& [key, value] : params) body.fields.emplace(key, value);
    }
  }
  // Stopping at the bound makes the reader fail too, so too_large is tested first; otherwise an
  // oversized body would be reported as unreadable.
  if (body.too_large) {
    body.fields.clear();
  } else if (!ok) {
    body.unreadable = true;
    body.fields.clear();
  }
  return body;
}

}  // namespace web

// The invoice-number settings of the configuration store: the chosen format and the counter of
// every number prefix, both kept plain in config.json.
#include "core/config_manager.h"
#include "core/invoice_number_formats.h"

namespace core {
namespace {

using nlohmann::json;

constexpr const char* kFormatKey = "invoice_number_format";
constexpr const char* kCountersKey = "invoice_counters";

// Gives a copy, so a caller that changes a counter has to store the whole object back. A missing
// or non-object value reads as empty and is replaced by the next write.
json counters_of(const json& config) {
  const auto it = config.find(kCountersKey);
  return it != config.end() && it->is_object() ? *it : json::object();
}

long long counter_value(const json& counters, std::string_view prefix) {
  const auto it = counters.find(prefix);
  // A counter written as 7.0 or "7" is not an integer in JSON terms and reads as 0.
  if (it == counters.end() || !it->is_number_integer()) return 0;
  return it->get<long long>();
}

}  // namespace

void ConfigManager::save_invoice_number_format(std::string_view format_key) {
  const std::string key(is_invoice_number_format(format_key) ? format_key : DEFAULT_INVOICE_NUMBER_FORMAT);
  modify_config([&](json& config) { config[kFormatKey] = key; });
}

std::string ConfigManager::get_invoice_number_format() const {
  const auto config = _read();
  if (!config) return std::string(DEFAULT_INVOICE_NUMBER_FORMAT);
  const auto it = config->find(kFormatKey);
  // Any non-empty text is returned as stored; unlike saving, reading does not compare it with the
  // known formats.
  if (it == config->end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    return std::string(DEFAULT_INVOICE_NUMBER_FORMAT);
  return it->get<std::string>();
}

json ConfigManager::get_invoice_counters() const {
  const auto config = _read();
  return config ? counters_of(*config) : json::object();
}

void ConfigManager::set_invoice_counter(std::string_view prefix, long long last_number) {
  modify_config([&](json& config) {
    // The counters are read inside the callback, under the settings lock, so changes to other
    // prefixes made meanwhile are kept.
    json counters = counters_of(config);
    counters[std::string(prefix)] = last_number < 0 ? 0 : last_number;
    config[kCountersKey] = std::move(counters);
  });
}

void ConfigManager::bump_invoice_counter(std::string_view prefix, long long used_number) {
  _update(
      [&](json& config) {
        json counters = counters_of(config);
        // Returning false skips the write. With 12 stored, 9 and 12 leave the file alone and 13 is
        // saved; with nothing stored, 0 writes nothing.
        if (used_number <= counter_value(counters, prefix)) return false;
        counters[std::string(prefix)] = used_number;
        config[kCountersKey] = std::move(counters);
        return true;
      },
      true);
}

}  // namespace core

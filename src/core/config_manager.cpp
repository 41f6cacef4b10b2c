/*
 * Keeps the program's settings in one JSON file and its secrets inside that file as Fernet tokens.
 * Construction settles the folder, copies older files in, obtains the key and, if the key is new,
 * drops values that the old key encrypted. After that, getters go through _read and setters
 * through _update, which holds a process-wide lock from reading to writing. Secrets are encrypted
 * before they enter the JSON and decrypted after they leave it. The store itself sits in a global
 * that init_config_manager has to fill before config_manager is called.
 */
#include "core/config_manager.h"

#include <memory>
#include <mutex>

#include "core/log.h"
#include "core/protected_file.h"
#include "core/text.h"
#include "platform/files.h"

namespace core {
namespace {

using nlohmann::json;

constexpr const char* kNipKey = "ksef_nip_encrypted";
constexpr const char* kTokenKey = "ksef_token_encrypted";
constexpr const char* kSellerKey = "seller_defaults";
constexpr const char* kGusKey = "gus_api_key_encrypted";
constexpr const char* kGusProductionKey = "gus_use_production";

// One lock for every read-modify-write of config.json, whichever store makes it.
std::mutex CONFIG_FILE_MUTEX;

// Guards the registered function alone, so registering it never waits for work on the settings
// file.
std::mutex STALE_DATABASE_CLEANUP_MUTEX;
StaleDatabaseCleanup STALE_DATABASE_CLEANUP;

std::mutex CONFIG_MANAGER_MUTEX;
std::unique_ptr<ConfigManager> CONFIG_MANAGER;

// The settings file may have been written by hand or by older versions: a value counts as
// set the way those versions saw it (null, false, 0 and empty texts or containers do not).
bool is_set(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return false;
    case json::value_t::boolean: return value.get<bool>();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return value.get<double>() != 0.0;
    // The JSON library's empty() is false for a string of any length, so empty text needs its own
    // test.
    default: return !value.empty() && !(value.is_string() && value.get_ref<const std::string&>().empty());
  }
}

// Looks the key up without inserting it. A missing key and a stored null look the same to the
// caller.
json value_or_null(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? json() : *it;
}

// Hands out a copy, so the database work runs without holding the mutex.
StaleDatabaseCleanup stale_database_cleanup() {
  std::lock_guard lock(STALE_DATABASE_CLEANUP_MUTEX);
  return STALE_DATABASE_CLEANUP;
}

}  // namespace

void set_stale_database_cleanup(StaleDatabaseCleanup cleanup) {
  std::lock_guard lock(STALE_DATABASE_CLEANUP_MUTEX);
  STALE_DATABASE_CLEANUP = std::move(cleanup);
}

// The order matters: older files come in first, or a fresh key would be made while a usable one
// lies in a legacy folder. Cleaning comes last because it depends on whether a key was made.
ConfigManager::ConfigManager(const StorageOptions& options)
    : storage_dir_(storage_dir_for(options)),
      config_path_(storage_dir_ / "config.json"),
      key_path_(storage_dir_ / ".secret_key") {
  _migrate_legacy_files(options);
  _load_or_create_key();
  if (key_regenerated_) _cleanup_stale_crypto();
}

void ConfigManager::_migrate_legacy_files(const StorageOptions& options) {
  const auto folders = legacy_folders(options);
  std::error_code ec;
  // A file already in place is not replaced. Settings and key are looked for separately, so they
  // can come from different folders.
  if (!std::filesystem::exists(config_path_, ec)) {
    for (const auto& folder : folders) {
      const auto candidate = folder / "config.json";
      if (!std::filesystem::is_regular_file(candidate, ec)) continue;
      try {
        copy_keeping_times(candidate, config_path_, false);
        log_info("config.json copied from " + folder.string());
        // The first folder whose copy succeeds wins; after a failed copy the search goes on with
        // the next one.
        break;
      } catch (const std::exception& e) {
        log_warning("Cannot copy " + candidate.string() + ": " + e.what());
      }
    }
  }
  if (!std::filesystem::exists(key_path_, ec)) {
    for (const auto& folder : folders) {
      const auto candidate = folder / ".secret_key";
      if (!std::filesystem::is_regular_file(candidate, ec)) continue;
      try {
        const std::string content = trim(platform::read_file(candidate));
        // An empty or unrecognised key file is passed over, so it cannot hide a good one in a
        // later folder. Protected and plain keys are both copied as they are, since loading
        // understands both.
        if (content.empty() || !(is_protected_content(content) || is_valid_fernet_key(content))) continue;
        copy_keeping_times(candidate, key_path_, false);
        log_info(".secret_key copied from " + folder.string());
        break;
      } catch (const std::exception& e) {
        log_warning("Cannot copy " + candidate.string() + ": " + e.what());
      }
    }
  }
}

// Tries the key file as protected content, then as plain text, and makes a new key when neither
// gives a valid one. On return fernet_ holds a key; the one way out without it is an exception.
void ConfigManager::_load_or_create_key() {
  std::error_code ec;
  if (std::filesystem::exists(key_path_, ec)) {
    std::string key;
    try {
      key = load_protected(key_path_);
    } catch (const std::exception&) {
      key.clear();
    }
    // Reached when unprotecting failed or gave nothing, which lets a key stored as plain text
    // still load.
    if (key.empty()) {
      try {
        key = trim(platform::read_file(key_path_));
      } catch (const std::exception&) {
        key.clear();
      }
    }
    if (is_valid_fernet_key(key)) {
      fernet_.emplace(key);
      return;
    }
    // The copy has to be made before the new key is saved under the same name below, or the old
    // content would be gone.
    auto broken = key_path_;
    broken += ".broken";
    try {
      copy_keeping_times(key_path_, broken, true);
    } catch (const std::exception&) {
      // The copy is only a keepsake for the user; the program goes on with a new key.
    }
    log_warning("Unusable key file " + key_path_.string() + " kept as " + broken.string() + "; a new key is made");
  }

  key_regenerated_ = true;
  const std::string key = Fernet::generate_key();
  // An error here is not examined; if the folder is really missing, the writes below fail and
  // report it.
  std::filesystem::create_directories(key_path_.parent_path(), ec);
  try {
    save_protected(key_path_, key);
  } catch (const std::exception& e) {
    // Start-up protects the plain file on the next run.
    log_warning(std::string("Cannot protect the key file, storing it plain: ") + e.what());
    // Plain storage is the last resort. If that fails too, construction stops, because values
    // encrypted with a key that exists in memory alone would be unreadable after a restart.
    try {
      platform::write_file_atomically(key_path_, key);
    } catch (const std::exception& e2) {
      throw ConfigError("Nie można zapisać klucza szyfrowania " + key_path_.string() + ": " + e2.what());
    }
  }
  fernet_.emplace(key);
}

// Removes what the lost key had encrypted. Failures in either half are logged and do not stop
// start-up, and a failure in the settings file does not keep the database from being cleaned.
void ConfigManager::_cleanup_stale_crypto() {
  try {
    bool removed = false;
    _update(
        [&](json& config) {
          // Adding the two counts makes both erasures run; a logical "or" would stop after the
          // first success and leave the token behind. With nothing erased the file is not
          // rewritten.
          removed = (config.erase(kNipKey) + config.erase(kTokenKey)) > 0;
          return removed;
        },
        false);
    if (removed) log_info("Stale encrypted fields removed from config.json");
  } catch (const std::exception& e) {
    log_warning(std::string("Cannot clean config.json after key regen: ") + e.what());
  }

  if (const auto cleanup = stale_database_cleanup()) {
    try {
      if (cleanup(storage_dir_)) log_info("Stale ENC: values cleared from database");
    } catch (const std::exception& e) {
      log_warning(std::string("Cannot clean DB after key regen: ") + e.what());
    }
  }
}

// Takes no lock itself: _update calls it while holding CONFIG_FILE_MUTEX, which is not recursive,
// so locking here would hang.
std::optional<json> ConfigManager::_read() const {
  std::error_code ec;
  if (!std::filesystem::exists(config_path_, ec)) return std::nullopt;
  std::string text;
  try {
    text = platform::read_file(config_path_);
  } catch (const std::exception&) {
    throw ConfigError("Nie można odczytać pliku konfiguracji " + config_path_.string());
  }
  // With exceptions switched off, a syntax error comes back as a discarded value and is reported
  // with the file's path.
  json config = json::parse(text, nullptr, false);
  if (config.is_discarded() || !config.is_object())
    throw ConfigError("Plik konfiguracji " + config_path_.string() + " jest uszkodzony (niepoprawny JSON)");
  return config;
}

// An unreadable file or an exception from `change` leaves before the write, so the file on disk
// stays as it was. `change` must not call a method that updates the settings, because the lock is
// already held by this thread.
void ConfigManager::_update(const std::function<bool(json&)>& change, bool create) {
  std::lock_guard lock(CONFIG_FILE_MUTEX);
  auto config = _read();
  if (!config) {
    if (!create) return;
    config = json::object();
  }
  if (!change(*config)) return;
  // Indents by two spaces and escapes non-ASCII characters, so the file holds plain ASCII.
  platform::write_file_atomically(config_path_, config->dump(2, ' ', true));
}

void ConfigManager::modify_config(const std::function<void(json&)>& change) {
  _update(
      [&](json& config) {
        change(config);
        return true;
      },
      true);
}

// Empty text stays empty instead of becoming a token, so that is_set still reports it as missing.
std::string ConfigManager::_encrypt(std::string_view value) const {
  return value.empty() ? std::string() : fernet().encrypt(value);
}

// A token made with another key or damaged reads as empty; other exceptions pass through to the
// caller.
std::string ConfigManager::_decrypt(const json& value) const {
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) return {};
  try {
    return fernet().decrypt(value.get_ref<const std::string&>());
  } catch (const InvalidToken&) {
    return {};
  }
}

bool ConfigManager::config_exists() const {
  std::error_code ec;
  return std::filesystem::exists(config_path_, ec);
}

std::optional<json> ConfigManager::load_config() const { return _read(); }

void ConfigManager::save_ksef_credentials(std::string_view nip, std::string_view token) {
  // Encryption happens before the lock is taken, so a failure there changes nothing and both
  // values are stored in a single write.
  const std::string nip_token = _encrypt(nip), ksef_token = _encrypt(token);
  modify_config([&](json& config) {
    config[kNipKey] = nip_token;
    config[kTokenKey] = ksef_token;
  });
}

std::optional<KsefCredentials> ConfigManager::get_ksef_credentials() const {
  const auto config = _read();
  if (!config) return std::nullopt;
  const json nip = value_or_null(*config, kNipKey), token = value_or_null(*config, kTokenKey);
  if (!is_set(nip) || !is_set(token)) return std::nullopt;
  return KsefCredentials{_decrypt(nip), _decrypt(token)};
}

bool ConfigManager::has_ksef_credentials() const {
  const auto config = _read();
  // Differs from get_ksef_credentials for empty values: after saving two empty texts this is true,
  // while the getter gives nullopt.
  return config && config->contains(kNipKey) && config->contains(kTokenKey);
}

void ConfigManager::clear_ksef_credentials() {
  _update(
      [](json& config) {
        config.erase(kNipKey);
        config.erase(kTokenKey);
        // An existing file is written again even if neither key was in it.
        return true;
      },
      false);
}

void ConfigManager::save_seller_defaults(const json& seller) {
  modify_config([&](json& config) { config[kSellerKey] = seller; });
}

std::optional<json> ConfigManager::get_seller_defaults() const {
  const auto config = _read();
  if (!config) return std::nullopt;
  json seller = value_or_null(*config, kSellerKey);
  // A stored empty object is returned as such; missing and null alone count as no defaults.
  if (seller.is_null()) return std::nullopt;
  return seller;
}

void ConfigManager::clear_seller_defaults() {
  modify_config([](json& config) { config.erase(kSellerKey); });
}

void ConfigManager::save_gus_config(std::string_view api_key, bool use_production) {
  const std::string encrypted = _encrypt(trim(api_key));
  modify_config([&](json& config) {
    config[kGusKey] = encrypted;
    config[kGusProductionKey] = use_production;
  });
}

GusConfig ConfigManager::get_gus_config() const {
  const auto config = _read();
  if (!config) return {};
  // A missing flag means production, but one that is present goes through is_set, so a stored
  // null, 0 or empty text means false.
  const auto production = config->find(kGusProductionKey);
  return GusConfig{_decrypt(value_or_null(*config, kGusKey)),
                   production == config->end() ? true : is_set(*production)};
}

bool ConfigManager::has_gus_key() const {
  const auto config = _read();
  return config && is_set(value_or_null(*config, kGusKey));
}

void init_config_manager(const StorageOptions& options) {
  // Built before the lock is taken, since construction reads and writes files. If it throws, the
  // store already in place remains.
  auto store = std::make_unique<ConfigManager>(options);
  std::lock_guard lock(CONFIG_MANAGER_MUTEX);
  CONFIG_MANAGER = std::move(store);
}

ConfigManager& config_manager() {
  std::lock_guard lock(CONFIG_MANAGER_MUTEX);
  if (!CONFIG_MANAGER) throw ConfigError("Magazyn konfiguracji nie został jeszcze utworzony");
  // The reference outlives the lock and points into the current store, so it must not be kept
  // across another init_config_manager call.
  return *CONFIG_MANAGER;
}

}  // namespace core

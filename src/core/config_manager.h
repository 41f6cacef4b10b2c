// The configuration store: finds the per-user storage folder, brings in files of older
// installations, loads (or repairs) the program's Fernet key .secret_key, and reads and
// writes the settings in config.json. Settings are not cached: every call reads the file.
#pragma once
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/fernet.h"
#include "core/storage_dir.h"

namespace core {

// A storage or settings failure, with the message the user sees.
struct ConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// After a new key was made, the database store clears the values only the old key could
// read. It registers this before the store is built; the function gets the storage folder
// and returns true when it cleaned a database file.
using StaleDatabaseCleanup = std::function<bool(const std::filesystem::path& storage_dir)>;
void set_stale_database_cleanup(StaleDatabaseCleanup cleanup);

struct KsefCredentials {
  std::string nip;
  std::string token;
};

struct GusConfig {
  std::string api_key;
  bool use_production = true;
};

class ConfigManager {
 public:
  // Finds the storage folder, migrates legacy files, loads or makes the key. Throws
  // ConfigError when the folder can't be created or the key can't be stored.
  explicit ConfigManager(const StorageOptions& options);

  const std::filesystem::path& storage_dir() const { return storage_dir_; }
  const std::filesystem::path& config_path() const { return config_path_; }
  const std::filesystem::path& key_path() const { return key_path_; }
  const Fernet& fernet() const { return *fernet_; }
  // True when this construction had to make a new key.
  bool key_regenerated() const { return key_regenerated_; }

  bool config_exists() const;
  // nullopt without config.json; throws ConfigError when it is not a JSON object.
  std::optional<nlohmann::json> load_config() const;

  // Both stored as Fernet tokens; nullopt when there is no file or either value is missing
  // or empty; a value that does not decrypt reads as empty text.
  void save_ksef_credentials(std::string_view nip, std::string_view token);
  std::optional<KsefCredentials> get_ksef_credentials() const;
  // True when both keys are present, whatever their values.
  bool has_ksef_credentials() const;
  // Removes both keys when the file exists; creates nothing.
  void clear_ksef_credentials();

  void save_seller_defaults(const nlohmann::json& seller);
  std::optional<nlohmann::json> get_seller_defaults() const;
  // Creates config.json holding {} when there was none.
  void clear_seller_defaults();

  // The key is trimmed and stored encrypted.
  void save_gus_config(std::string_view api_key, bool use_production = true);
  // ("", true) when nothing is stored.
  GusConfig get_gus_config() const;
  bool has_gus_key() const;

  // Invoice numbering. The chosen format key: a key that is not one of INVOICE_NUMBER_FORMATS
  // is stored as the default; the default is read when nothing is stored.
  void save_invoice_number_format(std::string_view format_key);
  std::string get_invoice_number_format() const;
  // Prefix (FV/2026/, KO-2026.04/ ...) -> last number used, as stored; {} when absent or not an
  // object.
  nlohmann::json get_invoice_counters() const;
  // Stores the counter of the prefix, a negative number as 0 (this may lower it).
  void set_invoice_counter(std::string_view prefix, long long last_number);
  // Stores the number only when it is above the stored counter (a value that is not a whole
  // number counts as 0), in one read-modify-write: a counter never goes down through this call.
  void bump_invoice_counter(std::string_view prefix, long long used_number);

  // Read-modify-write of the whole settings object ({} when there is no file) under the
  // process-wide settings lock, written atomically; for settings of other units.
  void modify_config(const std::function<void(nlohmann::json&)>& change);

 private:
  void _migrate_legacy_files(const StorageOptions& options);
  void _load_or_create_key();
  void _cleanup_stale_crypto();

  // nullopt when there is no file.
  std::optional<nlohmann::json> _read() const;
  // Holds the lock across read, change and write; `change` returns whether to write.
  // Without a file, `create` decides whether to start from {} or do nothing.
  void _update(const std::function<bool(nlohmann::json&)>& change, bool create);
  std::string _encrypt(std::string_view value) const;
  std::string _decrypt(const nlohmann::json& value) const;

  std::filesystem::path storage_dir_;
  std::filesystem::path config_path_;
  std::filesystem::path key_path_;
  std::optional<Fernet> fernet_;
  bool key_regenerated_ = false;
};

// The process-wide store, built once at start (a later call replaces it).
void init_config_manager(const StorageOptions& options);
// Throws ConfigError before init_config_manager.
ConfigManager& config_manager();

}  // namespace core

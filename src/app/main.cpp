// TAVIR-KSEF: prepares the storage folder, keys and database, then serves the local web
// application on KSEF_HOST:KSEF_PORT and opens the browser on it.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "app/browser_opener.h"
#include "app/program_root.h"
#include "app/session_secret.h"
#include "app/signals.h"
#include "app/startup_settings.h"
#include "core/config_manager.h"
#include "core/exit_hook.h"
#include "core/protected_file.h"
#include "db/db_file_crypto.h"
#include "db/db_path.h"
#include "db/schema.h"
#include "db/stale_crypto.h"
#include "ksef/http_client.h"
#include "pdf/font_maps.h"
#include "sync/sync_settings.h"
#include "platform/browser.h"
#include "web/app.h"

namespace {

[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Request and job threads may still run: end without static destructors under them.
  std::_Exit(code);
}

core::StorageOptions storage_options(const app::ProgramLocation& loc) {
  core::StorageOptions opt;
  opt.program_root = loc.root;
  opt.packaged = loc.packaged;
  opt.exe_dir = loc.exe_dir;
  opt.cwd = std::filesystem::current_path();
  // A separate storage folder (tests, portable use): it then stands where the program root would.
  if (const char* dir = std::getenv("KSEF_STORAGE_DIR"); dir && *dir) {
    opt.program_root = std::filesystem::absolute(dir);
    opt.packaged = false;
  }
  return opt;
}

}  // namespace

int main() {
  app::block_termination_signals();
  // libcurl's global set-up must run before any other thread exists.
  ksef::ksef_http_global_init();
  app::StartupSettings settings;
  app::ProgramLocation location;
  try {
    settings = app::read_startup_settings();
    invoice_sync::load_rate_limit_wait_seconds();
    location = app::locate_program();
    db::register_stale_database_cleanup();
    core::init_config_manager(storage_options(location));
  } catch (const std::exception& e) {
    std::cerr << "BLAD: " << e.what() << std::endl;
    end_process(1);
  }

  if (auto problems = app::production_problems(settings); !problems.empty()) {
    std::cout << "BLAD: Niepoprawna konfiguracja produkcyjna:" << std::endl;
    for (const auto& p : problems) std::cout << " - " << p << std::endl;
    end_process(1);
  }

  const auto storage_dir = core::config_manager().storage_dir();
  std::filesystem::path db_path;
  try {
    db_path = db::get_db_path(storage_dir);
    db::decrypt_db_on_startup(db_path);
    core::migrate_to_protected(storage_dir / ".secret_key");
    core::migrate_to_protected(storage_dir / ".session_secret_key");
    core::migrate_to_protected(location.root / ".secret_key");
  } catch (const std::exception& e) {
    std::cerr << "BLAD: " << e.what() << std::endl;
    end_process(1);
  }

  core::set_exit_step([db_path] { db::encrypt_db_on_shutdown(db_path); });
  std::atexit([] { core::_shutdown_encrypt(); });
  app::start_signal_waiter([](int) {
    core::_shutdown_encrypt();
    end_process(0);
  });

  try {
    db::init_app_data();
  } catch (const std::exception& e) {
    std::cerr << "BLAD: " << e.what() << std::endl;
    core::_shutdown_encrypt();
    end_process(1);
  }

  web::AppOptions options;
  options.host = settings.host;
  options.port = settings.port;
  options.debug = settings.debug;
  options.program_root = location.root;
  options.session_secret = app::_get_or_create_persistent_session_secret(settings.secret_key, storage_dir);
  web::App application = web::create_app(options);
  application.context->request_stop = [server = application.server.get()] { server->stop(); };

  // The first invoice PDF then finds its fonts loaded.
  std::thread(pdf::warm_up_font_maps).detach();

  if (settings.open_browser) {
    std::thread([host = settings.host, port = settings.port] {
      app::open_browser(host, port, core::system_clock(), platform::open_url_in_browser, platform::can_connect);
    }).detach();
  }

  std::cout << "Aplikacja uruchomiona na http://" << settings.host << ":" << settings.port << std::endl;
  if (!application.server->listen(settings.host, settings.port)) {
    std::cerr << "BLAD: Nie mozna uruchomic serwera HTTP na " << settings.host << ":" << settings.port
              << " (port zajety?)." << std::endl;
    core::_shutdown_encrypt();
    end_process(1);
  }
  core::_shutdown_encrypt();
  end_process(0);
}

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
#include "app/single_instance.h"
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
#include "lookup/lookup_settings.h"
#include "sync/sync_settings.h"
#include "platform/browser.h"
#include "platform/executable.h"
#include "update/hand_over.h"
#include "update/release_notice.h"
#include "update/update_settings.h"
#include "platform/process_state.h"
#include "platform/server_socket.h"
#include "web/app.h"
#include "web/owner_gate.h"

namespace {

// _Exit flushes no streams and runs no atexit handlers. Hence the flushes here, and hence callers
// call core::_shutdown_encrypt themselves once the exit step is set.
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
    // An empty variable counts as unset, and a relative path is taken from the current directory.
    // Only the storage options change: location.root still tells the web application where its
    // files are.
    opt.program_root = std::filesystem::absolute(dir);
    opt.packaged = false;
  }
  return opt;
}

}  // namespace

int main() {
  app::block_termination_signals();
  // Comes before the first write to the storage folder, so that the files made below fall under
  // it.
  platform::restrict_new_files();
  platform::return_large_blocks_to_system();
  // libcurl's global set-up must run before any other thread exists.
  ksef::ksef_http_global_init();
  app::StartupSettings settings;
  app::ProgramLocation location;
  // Held until the process ends: the storage folder is this process's alone.
  std::unique_ptr<platform::InstanceLock> instance_lock;
  std::string launch_token, launch_address;
  // The database is not decrypted until after this block, so a failure here can end the process
  // without the encryption step.
  try {
    settings = app::read_startup_settings();
    invoice_sync::load_rate_limit_wait_seconds();
    update::load_update_settings();
    lookup::lookup_settings();  // the registry addresses are read from the environment now
    location = app::locate_program();
    const auto storage = core::storage_dir_for(storage_options(location));
    // Taken before anything below writes to the folder. A null lock sends this start to the
    // running program and ends it with code 0, with the database untouched; an exception ends it
    // with code 1.
    instance_lock = app::lock_storage_folder(storage);
    if (!instance_lock) {
      app::hand_over_to_running_program(storage, settings.open_browser, platform::open_url_in_browser);
      end_process(0);
    }
    // One token for the whole run: the saved address, the printed one, the one the browser opens
    // and the web application's options all carry it.
    launch_token = web::make_launch_token();
    launch_address = web::launch_url(settings.host, settings.port, launch_token);
    // Saved only with the lock held, so a second start cannot overwrite the address of the process
    // that is serving.
    app::save_launch_address(storage, launch_address);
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

  // Before the database is touched: a start that cannot serve must not decrypt it.
  if (!platform::can_listen_on(settings.host, settings.port)) {
    std::cerr << "BLAD: Port " << settings.port << " na " << settings.host
              << " jest zajety przez inny program (albo adres jest niedostepny). Zamknij tamten program"
                 " albo ustaw inny port w KSEF_PORT."
              << std::endl;
    end_process(1);
  }

  const auto storage_dir = core::config_manager().storage_dir();
  std::filesystem::path db_path;
  try {
    db_path = db::get_db_path(storage_dir);
    db::remove_leftover_temp_files(db_path);
    db::decrypt_db_on_startup(db_path);
    core::migrate_to_protected(storage_dir / ".secret_key");
    core::migrate_to_protected(storage_dir / ".session_secret_key");
    core::migrate_to_protected(location.root / ".secret_key");
  } catch (const std::exception& e) {
    std::cerr << "BLAD: " << e.what() << std::endl;
    end_process(1);
  }

  // The path is captured by copy because the step can run on the signal thread or during exit,
  // apart from main's local variables.
  core::set_exit_step([db_path] { db::encrypt_db_on_shutdown(db_path); });
  // Covers an ordinary exit() only; the paths through end_process skip it.
  std::atexit([] { core::_shutdown_encrypt(); });
  // A SIGINT or SIGTERM sent during the steps above stays pending, as both are blocked, and is
  // taken once this thread waits. The callback encrypts and ends the process itself, while main
  // may still be inside listen.
  app::start_signal_waiter([](int) {
    core::_shutdown_encrypt();
    end_process(0);
  });

  // From here on the database is decrypted, so a failure has to encrypt it again before ending.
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
  options.install = update::_resolve_install_dir_for_update(location.packaged, platform::executable_path(), location.root);
  options.launch_token = launch_token;
  web::App application = web::create_app(options);

  // The first invoice PDF then finds its fonts loaded.
  std::thread(pdf::warm_up_font_maps).detach();

  // Started before listen, which blocks this thread, and given copies because it is detached. If
  // nothing answers, the probes take up to about 25 x (0.2 + 0.2) = 10 seconds before the browser
  // is asked anyway.
  if (settings.open_browser) {
    std::thread([host = settings.host, port = settings.port, launch_address] {
      app::open_browser(host, port, launch_address, core::system_clock(), platform::open_url_in_browser,
                        platform::can_connect);
    }).detach();
  }

  update::start_release_check_at_start();
  std::cout << "Aplikacja uruchomiona na http://" << settings.host << ":" << settings.port << std::endl;
  std::cout << app::LAUNCH_ADDRESS_LINE << launch_address << std::endl;
  // Blocks while the server runs. The earlier port check does not reserve the port, so another
  // program can take it in between and this can still fail.
  if (!application.server->listen(settings.host, settings.port)) {
    std::cerr << "BLAD: Nie mozna uruchomic serwera HTTP na " << settings.host << ":" << settings.port
              << " (port zajety?)." << std::endl;
    core::_shutdown_encrypt();
    end_process(1);
  }
  core::_shutdown_encrypt();
  end_process(0);
}

// The release check for the page, the verified package as a download, and the one-click update
// that hands over to TAVIR-Updater and ends the program.
#include <fstream>

#include "core/stop_gate.h"
#include "update/hand_over.h"
#include "update/package_download.h"
#include "update/release_notice.h"
#include "update/update_url.h"
#include "update/version.h"
#include "web/app.h"
#include "web/csrf.h"
#include "web/program_stop_request.h"
#include "web/routes.h"

namespace fs = std::filesystem;

namespace web {
namespace {

using nlohmann::json;

constexpr const char* NO_UPDATE = "Brak nowej aktualizacji.";
// Passed to both the check before the download and the admission after it, so the two refusals
// name the same action.
constexpr const char* STOP_ACTION = "uruchomić aktualizacji";

json failure(const std::string& message) { return {{"success", false}, {"message", message}}; }

// GET /api/check-updates
void api_check_updates(const httplib::Request&, httplib::Response& res) {
  const update::UpdateInfo info = update::check_for_updates();
  update::remember_release_check(info);
  // Without an update latest_version repeats the running version, so the page has a version to
  // show either way. download_url is what the release check returned, while verified_download_url
  // is this server's own route, which hands the file out only after the SHA-256 check.
  send_json(res, {{"current_version", update::APP_VERSION},
                  {"has_update", info.has_update},
                  {"latest_version", info.has_update ? info.latest_version : update::APP_VERSION},
                  {"download_url", info.download_url},
                  {"sha256", info.sha256},
                  {"verified_download_url", "/api/download-update"},
                  {"changelog", info.changelog},
                  {"message", ""}});
}

// The file streamed from disk in pieces: a package is never held whole in memory.
void send_file(httplib::Response& res, const fs::path& path) {
  const std::string name = path.filename().string();
  // Measured once and announced as the length of the body, so the file must not change while it is
  // being sent.
  const auto size = static_cast<size_t>(fs::file_size(path));
  res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
  const char* type = update::has_msi_extension(name) ? "application/x-msi" : "application/octet-stream";
  // The provider runs after this function has returned, so the lambda has to own the stream. It is
  // shared because httplib keeps the provider in a std::function, which needs a copyable callable,
  // and an ifstream cannot be copied.
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
  res.set_content_provider(size, type, [file](size_t offset, size_t length, httplib::DataSink& sink) {
    // httplib calls the provider again with a later offset until the whole length is sent. A file
    // of two and a half chunks takes three calls: two full pieces and a half one.
    std::string piece(std::min<size_t>(length, update::DOWNLOAD_CHUNK), '\0');
    // Each call seeks for itself, since a Range request may start in the middle of the file.
    file->seekg(static_cast<std::streamoff>(offset));
    file->read(piece.data(), static_cast<std::streamsize>(piece.size()));
    // Returning false ends the transfer. Without it a file that became shorter would leave httplib
    // asking for the same offset again.
    if (file->gcount() <= 0) return false;
    return sink.write(piece.data(), static_cast<size_t>(file->gcount()));
  });
}

// GET /api/download-update
void api_download_update(const httplib::Request&, httplib::Response& res) {
  const update::UpdateInfo info = update::check_for_updates();
  if (!info.has_update) return send_json(res, failure(NO_UPDATE), 404);
  fs::path package;
  try {
    package = update::download_update_and_verify_sha256(info.download_url, info.sha256);
  } catch (const std::exception& e) {
    return send_json(res, failure(std::string("Nie udało się zweryfikować paczki aktualizacji: ") + e.what()), 502);
  }
  send_file(res, package);
}

// POST /api/start-update
void api_start_update(const AppContext& ctx, const httplib::Request& req, httplib::Response& res) {
  if (!_is_shutdown_csrf_valid(req)) return send_json(res, failure("Nieprawidłowy token CSRF."), 403);
  // The address and checksum come from a check made now, not from the request, so the page cannot
  // choose what gets installed.
  const update::UpdateInfo info = update::check_for_updates();
  if (!info.has_update) return send_json(res, failure(NO_UPDATE), 404);
  const bool wait = wait_for_jobs_requested(req);
  const auto refused = [&res](const update::StopAdmission& admission) {
    json body = failure(admission.message);
    body["running_jobs"] = admission.running;
    send_json(res, body, 409);
  };
  // A running job refuses the update before the download, and again after it.
  if (auto refusal = update::stop_refusal(job_registries(), wait, STOP_ACTION)) return refused(*refusal);
  fs::path package;
  try {
    package = update::download_update_and_verify_sha256(info.download_url, info.sha256);
  } catch (const std::exception& e) {
    return send_json(res, failure(std::string("Nie udalo sie pobrac lub zweryfikowac aktualizacji: ") + e.what()), 502);
  }
  const update::InstallLocation& install = ctx.options.install;
  const fs::path updater = install.install_dir / update::UPDATER_EXE_NAME;
  // With the error code a missing folder or unreadable path gives false instead of an exception,
  // and ends in the answer below.
  std::error_code ec;
  if (!fs::is_regular_file(updater, ec)) {
    return send_json(res, failure(std::string("Brak pliku updatera: ") + update::UPDATER_EXE_NAME +
                                  ". Zainstaluj najnowsza paczke instalacyjna."), 500);
  }
  // Once the stop is admitted, a way out that leaves the program running has to call
  // core::cancel_stop(), as the catch below does. The download and the updater check therefore
  // come first, where a plain return is enough.
  auto admission = update::admit_stop(job_registries(), wait, core::system_clock(), STOP_ACTION);
  if (!admission.admitted) return refused(admission);
  try {
    // Started while the database is still open: if the launch throws, the stop is cancelled and
    // the program goes on working.
    update::_spawn_detached_updater(ctx.process.start_detached, updater, package, install.install_dir,
                                    install.app_image_name, update::launcher_path(install.install_dir));
  } catch (const std::exception& e) {
    core::cancel_stop();
    return send_json(res, failure(std::string("Nie udalo sie uruchomic updatera: ") + e.what()), 500);
  }
  // Reached only with the updater running. From here there is no way back, so a step that may fail
  // and be reported belongs above this line.
  ctx.process.close_database();
  update::_schedule_shutdown_for_one_click_update(ctx.process);
  send_json(res, {{"success", true},
                  {"message", "Aktualizacja uruchomiona. Aplikacja zostanie zamknieta i zaktualizowana automatycznie."}});
}

}  // namespace

void register_update_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx) {
  server.Get("/api/check-updates", api_check_updates);
  server.Get("/api/download-update", api_download_update);
  server.Post("/api/start-update", [ctx](const httplib::Request& req, httplib::Response& res) { api_start_update(*ctx, req, res); });
}

}  // namespace web

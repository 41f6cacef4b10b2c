// Fills the database of a storage folder through the store's own functions, so that a
// browser test can start the real program on invoices that are already "downloaded".
//
//   seed_invoices <storage folder> <seed.json>
//
// seed.json: {"ksef_nip": "...", "ksef_token": "...",            (optional: saved as settings)
//             "invoices": [{"ksef_number": "...", "tab": "2", "xml_file": "path",
//                           "permanent_storage_date": "...", "meta": {...}}]}
//             "drafts": [{"fields": {...}, "items": [{...}]}]}    (saved as the issue page saves them)
// An invoice without "xml_file" gets only its metadata row; one without "meta" only its XML.
// Run it with the HOME the program will have: the key protection depends on it.
#include <filesystem>
#include <iostream>

#include <nlohmann/json.hpp>

#include "core/config_manager.h"
#include "db/db_path.h"
#include "db/drafts.h"
#include "db/invoice_store.h"
#include "db/meta_store.h"
#include "db/schema.h"
#include "support/temp_dir.h"

namespace {

void seed(const std::filesystem::path& storage, const nlohmann::json& plan) {
  core::init_config_manager({storage, false, {}, storage});
  if (plan.contains("ksef_nip"))
    core::config_manager().save_ksef_credentials(plan.at("ksef_nip").get<std::string>(),
                                                 plan.value("ksef_token", std::string()));
  db::set_db_path(storage / "faktury.db");
  db::init_app_data();
  for (const auto& invoice : plan.value("invoices", nlohmann::json::array())) {
    const std::string number = invoice.at("ksef_number");
    const std::string tab = invoice.value("tab", std::string("2"));
    if (invoice.contains("xml_file")) db::save_invoice_to_db(number, testsupport::read_file(invoice.at("xml_file").get<std::string>()), tab);
    if (invoice.contains("meta"))
      db::save_faktura_meta(number, tab, invoice.value("permanent_storage_date", std::string()), invoice.at("meta"));
  }
  for (const auto& draft : plan.value("drafts", nlohmann::json::array())) {
    db::DraftSave save;
    save.fields = draft.at("fields");
    for (const auto& item : draft.value("items", nlohmann::json::array())) save.items.push_back(item);
    db::save_draft_with_items(save);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: seed_invoices <storage folder> <seed.json>\n";
    return 2;
  }
  try {
    seed(std::filesystem::absolute(argv[1]), nlohmann::json::parse(testsupport::read_file(argv[2])));
  } catch (const std::exception& e) {
    std::cerr << "seed_invoices: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

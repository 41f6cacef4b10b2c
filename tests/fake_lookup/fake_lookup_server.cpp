// The fake registries as a program, for browser tests and trying the program by hand:
//   fake_lookup [--companies FILE] [--gus-key KEY]...
// FILE: a JSON array of {"nip": ..., "gus": {regon, name, street, number, flat, postal_code,
// town, type}, "whitelist": {name, regon, krs, working_address, residence_address, status_vat}},
// either part optional. --gus-key: a key the production GUS service accepts (the test service
// takes the published test key). Prints "gus port N whitelist port M" once both listen, then
// serves until it is stopped.
#include <csignal>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_gus.h"
#include "fake_whitelist.h"

namespace {

std::string member(const nlohmann::json& object, const char* key) { return object.value(key, std::string()); }

void load_companies(const std::string& path, fake_lookup::FakeGus& gus, fake_lookup::FakeWhitelist& whitelist) {
  std::ifstream in(path);
  for (const auto& company : nlohmann::json::parse(in)) {
    const std::string nip = member(company, "nip");
    if (company.contains("gus")) {
      const auto& g = company["gus"];
      fake_lookup::GusEntity e{nip, member(g, "regon"), member(g, "name"), member(g, "street"), member(g, "number"),
                               member(g, "flat"), member(g, "postal_code"), member(g, "town"), g.value("type", "P")};
      gus.add_entity(e);
    }
    if (company.contains("whitelist")) {
      const auto& w = company["whitelist"];
      whitelist.add_subject({nip, member(w, "name"), member(w, "regon"), member(w, "krs"), member(w, "working_address"),
                             member(w, "residence_address"), w.value("status_vat", "Czynny")});
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string companies;
  std::vector<std::string> keys;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    if (name == "--companies") companies = argv[i + 1];
    else if (name == "--gus-key") keys.push_back(argv[i + 1]);
    else {
      std::cerr << "unknown option " << name << "\n";
      return 2;
    }
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the server threads inherit the mask
  try {
    fake_lookup::FakeGus gus;
    fake_lookup::FakeWhitelist whitelist;
    for (const auto& key : keys) gus.add_production_key(key);
    if (!companies.empty()) load_companies(companies, gus, whitelist);
    std::cout << "gus port " << gus.port() << " whitelist port " << whitelist.port() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
  } catch (const std::exception& e) {
    std::cerr << "fake_lookup: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

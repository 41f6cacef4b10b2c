/*
 * Validates an FA(3) document with libxml2 against a schema kept parsed between calls. A check
 * parses the XML, gets the schema through cached_schema, then validates under that schema's own
 * mutex. SCHEMA_CACHE_LOCK guards the cache slot and the catalog set and is released before
 * validation starts, so a long validation does not block cache lookups. Callers hold the schema by
 * shared_ptr, so it outlives its replacement in the cache.
 */
#include "fa3/fa3_schema.h"

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

#include <memory>
#include <mutex>
#include <set>

#include "core/free_with.h"
#include "fa3/fa3_text.h"
#include "invoice/xml_document.h"
#include "platform/executable.h"

namespace fa3 {

namespace {

namespace fs = std::filesystem;

using SchemaFree = core::FreeWith<xmlSchemaFree>;
using SchemaParserFree = core::FreeWith<xmlSchemaFreeParserCtxt>;
using SchemaValidFree = core::FreeWith<xmlSchemaFreeValidCtxt>;

// The first error libxml2 reports, with its line.
struct FirstError {
  std::string message;
  int line = 0;

  static void keep(void* user, xmlError* error) {
    auto* self = static_cast<FirstError*>(user);
    // A non-empty message marks the slot as taken, which is why the lines below never leave it
    // empty: otherwise a later error would overwrite the first.
    if (!self->message.empty() || error == nullptr) return;
    self->message = trim(error->message != nullptr ? error->message : "nieznany błąd");
    self->line = error->line;
    if (self->message.empty()) self->message = "nieznany błąd";
  }
  std::string text() const { return line > 0 ? message + " (linia " + std::to_string(line) + ")" : message; }
};

// Path, modification time and size together identify the file state that was parsed; a difference
// in one of them makes cached_schema parse again.
struct LoadedSchema {
  fs::path path;
  fs::file_time_type modified;
  std::uintmax_t size = 0;
  std::unique_ptr<xmlSchema, SchemaFree> schema;
  std::mutex validation;  // one validation of this schema at a time
};

// The schema parsed last; a check of another file, or of a changed one, replaces it.
std::mutex SCHEMA_CACHE_LOCK;
std::shared_ptr<LoadedSchema> SCHEMA_CACHE;
std::set<fs::path> LOADED_CATALOGS;  // guarded by SCHEMA_CACHE_LOCK

// Not derived from std::exception, so it needs its own handler; the general catch in
// validate_fa3_xml would let it through.
struct LoadFailure {
  std::string message;
};

// The entity loader is a process-wide libxml2 setting, so it is set once, before the first parse
// done here.
void init_libxml_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    // The catalog still resolves imports to local files; anything else stays off the network.
    xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
  });
}

// Call with SCHEMA_CACHE_LOCK held, since it changes LOADED_CATALOGS.
std::shared_ptr<LoadedSchema> load_schema(const fs::path& path, fs::file_time_type modified, std::uintmax_t size) {
  const fs::path catalog = path.parent_path() / "catalog.xml";
  std::error_code ec;
  // The catalog has to be loaded before xmlSchemaParse, which resolves the imports.
  // insert().second is true only for a path not seen before, so a reload of the schema does not
  // load the catalog twice.
  if (fs::exists(catalog, ec) && LOADED_CATALOGS.insert(catalog).second) xmlLoadCatalog(catalog.c_str());

  auto loaded = std::make_shared<LoadedSchema>();
  loaded->path = path;
  loaded->modified = modified;
  loaded->size = size;
  std::unique_ptr<xmlSchemaParserCtxt, SchemaParserFree> parser(xmlSchemaNewParserCtxt(path.c_str()));
  if (!parser) throw LoadFailure{"nie można odczytać pliku schematu " + path.string()};
  FirstError error;
  xmlSchemaSetParserStructuredErrors(parser.get(), FirstError::keep, &error);
  loaded->schema.reset(xmlSchemaParse(parser.get()));
  if (!loaded->schema) throw LoadFailure{error.message.empty() ? "nieprawidłowy plik schematu" : error.text()};
  return loaded;
}

// Reads the file's state before taking the lock, then parses while holding it, so that callers
// arriving together wait for one parse instead of each doing their own.
std::shared_ptr<LoadedSchema> cached_schema(const fs::path& path) {
  std::error_code ec;
  const auto modified = fs::last_write_time(path, ec);
  // Skipped when the time could not be read, as file_size would reset ec and hide that first
  // error.
  const auto size = ec ? 0 : fs::file_size(path, ec);
  if (ec) throw LoadFailure{"nie można odczytać pliku schematu " + path.string()};
  std::lock_guard guard(SCHEMA_CACHE_LOCK);
  if (SCHEMA_CACHE && SCHEMA_CACHE->path == path && SCHEMA_CACHE->modified == modified && SCHEMA_CACHE->size == size)
    return SCHEMA_CACHE;
  // If loading throws, the assignment does not happen and the previous schema stays cached.
  SCHEMA_CACHE = load_schema(path, modified, size);
  return SCHEMA_CACHE;
}

SchemaCheckResult failure(std::string text) { return {false, std::move(text)}; }

}  // namespace

fs::path _locate_xsd_path(const fs::path& program_root) {
  std::vector<fs::path> candidates;
  if (!program_root.empty()) candidates.push_back(program_root / "schemas" / XSD_FILE_NAME);
  const fs::path exe = platform::executable_path();
  if (!exe.empty()) {
    // For /opt/app/bin/prog this tries /opt/app/bin/schemas, and the next line /opt/app/schemas.
    candidates.push_back(exe.parent_path() / "schemas" / XSD_FILE_NAME);
    candidates.push_back(exe.parent_path().parent_path() / "schemas" / XSD_FILE_NAME);
  }
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (!ec) {
    candidates.push_back(cwd / "schemas" / XSD_FILE_NAME);
    candidates.push_back(cwd / XSD_FILE_NAME);
  }
  for (const auto& candidate : candidates)
    if (fs::is_regular_file(candidate, ec)) return candidate;
  return XSD_FILE_NAME;
}

SchemaCheckResult validate_fa3_xml(std::string_view xml) { return validate_fa3_xml(xml, _locate_xsd_path()); }

SchemaCheckResult validate_fa3_xml(std::string_view xml, const fs::path& xsd_path) {
  try {
    init_libxml_once();
    invoice::XmlParseResult parsed = invoice::parse_xml_safely(xml);
    // Malformed XML is reported before the schema file is looked for, so this message does not
    // depend on the installation.
    if (!parsed.doc) return failure("Błąd parsowania XML: " + parsed.error);
    std::error_code ec;
    if (!fs::is_regular_file(xsd_path, ec))
      return failure(std::string("Nie znaleziono pliku schematu XSD (") + XSD_FILE_NAME + "). Szukano m.in. w: " +
                     xsd_path.string());

    std::shared_ptr<LoadedSchema> loaded;
    try {
      loaded = cached_schema(xsd_path);
    } catch (const LoadFailure& e) {
      return failure("Błąd walidacji XSD: " + e.message);
    }
    // Held until the function returns; checks against the same loaded schema run one after
    // another.
    std::lock_guard guard(loaded->validation);
    std::unique_ptr<xmlSchemaValidCtxt, SchemaValidFree> ctxt(xmlSchemaNewValidCtxt(loaded->schema.get()));
    if (!ctxt) return failure("Błąd walidacji XSD: brak pamięci dla walidatora");
    FirstError error;
    xmlSchemaSetValidStructuredErrors(ctxt.get(), FirstError::keep, &error);
    const int result = xmlSchemaValidateDoc(ctxt.get(), parsed.doc.get());
    // libxml2 returns a positive code for an invalid document and -1 for an internal error, so
    // only 0 counts as valid. The fallback text below serves when no message was reported.
    if (result == 0) return {true, ""};
    return failure("Błąd walidacji XSD: " + (error.message.empty() ? std::string("dokument niezgodny ze schematem") : error.text()));
  } catch (const std::exception& e) {
    return failure(std::string("Błąd walidacji: ") + e.what());
  }
}

// A validation already running keeps its own shared_ptr and finishes on the old schema.
void clear_schema_cache() {
  std::lock_guard guard(SCHEMA_CACHE_LOCK);
  SCHEMA_CACHE.reset();
}

}  // namespace fa3

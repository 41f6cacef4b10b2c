/*
 * Loads an XSD schema with libxml2 once and then checks XML texts against it. The constructor does
 * the process-wide libxml2 setup, loads the catalogue and keeps the parsed schema in Impl. Each
 * validate call parses its text into a new document and checks it in its own validation context,
 * holding the lock of Impl throughout. The first message libxml2 reports becomes the returned
 * text.
 */
#include "fake_schema.h"

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace fake_ksef {
namespace {

struct DocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ParserCtxtDeleter {
  void operator()(xmlSchemaParserCtxt* ctxt) const { xmlSchemaFreeParserCtxt(ctxt); }
};
struct SchemaDeleter {
  void operator()(xmlSchema* schema) const { xmlSchemaFree(schema); }
};
struct ValidCtxtDeleter {
  void operator()(xmlSchemaValidCtxt* ctxt) const { xmlSchemaFreeValidCtxt(ctxt); }
};

// libxml2 calls this for each message, with `user` being the string given to
// xmlSchemaSetValidErrors. A string that already has text keeps it, so later messages are dropped;
// a message longer than 511 characters is cut.
void keep_first_error(void* user, const char* format, ...) {
  auto* text = static_cast<std::string*>(user);
  if (!text->empty()) return;
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  *text = buffer;
}

}  // namespace

struct SchemaCheck::Impl {
  std::unique_ptr<xmlSchema, SchemaDeleter> schema;
  mutable std::mutex lock;  // one validation context at a time
};

SchemaCheck::SchemaCheck(const std::filesystem::path& schema_folder) : impl_(std::make_unique<Impl>()) {
  static std::once_flag once;
  // These settings are global to libxml2, so they are made once however many checks are created.
  // The loader refuses to fetch external documents over the network.
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
  });
  xmlLoadCatalog((schema_folder / "catalog.xml").c_str());
  std::unique_ptr<xmlSchemaParserCtxt, ParserCtxtDeleter> parser(
      xmlSchemaNewParserCtxt((schema_folder / "schemat_fa3.xsd").c_str()));
  if (parser) impl_->schema.reset(xmlSchemaParse(parser.get()));
  if (!impl_->schema) throw std::runtime_error("fake KSeF: cannot load the FA(3) schema");
}

SchemaCheck::~SchemaCheck() = default;

std::string SchemaCheck::validate(const std::string& xml) const {
  std::lock_guard guard(impl_->lock);
  std::unique_ptr<xmlDoc, DocDeleter> doc(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "invoice.xml", nullptr, XML_PARSE_NONET));
  if (!doc) return "dokument nie jest poprawnym XML";
  std::unique_ptr<xmlSchemaValidCtxt, ValidCtxtDeleter> ctxt(xmlSchemaNewValidCtxt(impl_->schema.get()));
  std::string error;
  xmlSchemaSetValidErrors(ctxt.get(), keep_first_error, keep_first_error, &error);
  // Empty text means valid, so a failure that produced no message still needs a text of its own.
  if (xmlSchemaValidateDoc(ctxt.get(), doc.get()) != 0 && error.empty()) error = "dokument niezgodny ze schematem";
  return error;
}

}  // namespace fake_ksef

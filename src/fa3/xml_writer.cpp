/*
 * Streams elements through a libxml2 text writer into a memory buffer, which finish() copies out
 * as a string. The constructor writes the XML declaration; open() and close() then move a depth
 * counter, from which finish() knows how many elements it still has to close. An attribute has to
 * follow its open() directly, before any text or child. A failed libxml2 call and a character XML
 * forbids both end in Fa3Error. finish() frees the writer, so it is the last call an object can
 * take.
 */
#include "fa3/xml_writer.h"

#include <libxml/xmlwriter.h>

#include "core/free_with.h"
#include "fa3/fa3_error.h"
#include "fa3/fa3_text.h"
#include "invoice/xml_document.h"

namespace fa3 {

namespace {

constexpr const char* PREFIX = "tns";

using BufferFree = core::FreeWith<xmlBufferFree>;
using WriterFree = core::FreeWith<xmlFreeTextWriter>;

// The pointer borrows the string's storage. A temporary passed here lives until the end of the
// full expression, which covers the libxml2 call around it.
const xmlChar* x(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

// The libxml2 writer functions return a byte count or -1, so 0 is a success.
void check(int result) {
  if (result < 0) throw Fa3Error("Błąd zapisu dokumentu XML");
}

// Runs before the write, so a refused value leaves nothing half written. The name serves only the
// message.
void check_text(std::string_view name, std::string_view text) {
  if (auto bad = first_forbidden_char(text))
    throw Fa3Error("Element " + std::string(name) + " zawiera znak niedozwolony w dokumencie XML (" +
                   code_point_name(*bad) + ")");
}

}  // namespace

// Members are destroyed in reverse order, so keep the buffer declared before the writer that
// points into it.
struct XmlWriter::Impl {
  std::unique_ptr<xmlBuffer, BufferFree> buffer{xmlBufferCreate()};
  std::unique_ptr<xmlTextWriter, WriterFree> writer;
  int depth = 0;
  bool root_written = false;
};

XmlWriter::XmlWriter() : impl_(std::make_unique<Impl>()) {
  if (!impl_->buffer) throw Fa3Error("Błąd zapisu dokumentu XML");
  impl_->writer.reset(xmlNewTextWriterMemory(impl_->buffer.get(), 0));
  if (!impl_->writer) throw Fa3Error("Błąd zapisu dokumentu XML");
  check(xmlTextWriterSetIndent(impl_->writer.get(), 1));
  check(xmlTextWriterSetIndentString(impl_->writer.get(), reinterpret_cast<const xmlChar*>("  ")));
  check(xmlTextWriterStartDocument(impl_->writer.get(), "1.0", "UTF-8", nullptr));
}

XmlWriter::~XmlWriter() {
  // The writer flushes into the buffer when freed: free it first.
  impl_->writer.reset();
}

void XmlWriter::open(std::string_view name) {
  const std::string element(name);
  // Only the root passes the namespace URI, which makes libxml2 emit the xmlns declaration. Later
  // elements pass null and carry just the prefix, so the declaration is not repeated.
  const std::string ns = impl_->root_written ? "" : invoice::FA3_NAMESPACE;
  check(xmlTextWriterStartElementNS(impl_->writer.get(), x(PREFIX), x(element), ns.empty() ? nullptr : x(ns)));
  impl_->root_written = true;
  ++impl_->depth;
}

void XmlWriter::close() {
  check(xmlTextWriterEndElement(impl_->writer.get()));
  --impl_->depth;
}

void XmlWriter::attribute(std::string_view name, std::string_view value) {
  check_text(name, value);
  check(xmlTextWriterWriteAttribute(impl_->writer.get(), x(std::string(name)), x(std::string(value))));
}

void XmlWriter::element(std::string_view name, std::string_view text) {
  check_text(name, text);
  check(xmlTextWriterWriteElementNS(impl_->writer.get(), x(PREFIX), x(std::string(name)), nullptr,
                                    x(std::string(text))));
}

void XmlWriter::text(std::string_view text) {
  check_text("tekst", text);
  check(xmlTextWriterWriteString(impl_->writer.get(), x(std::string(text))));
}

std::string XmlWriter::finish() {
  while (impl_->depth > 0) close();
  check(xmlTextWriterEndDocument(impl_->writer.get()));
  // Freeing the writer flushes what it still holds, so this has to come before the buffer is read.
  impl_->writer.reset();
  std::string out(reinterpret_cast<const char*>(xmlBufferContent(impl_->buffer.get())),
                  static_cast<size_t>(xmlBufferLength(impl_->buffer.get())));
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

}  // namespace fa3

/*
 * Builds the SOAP requests for GUS and takes its answers apart. _gus_envelope writes the XML
 * through libxml2's text writer, with check turning each writer error into GusBirError.
 * _parse_gus_answer first lets soap_part pick the envelope out of a multipart body and then parses
 * it. _find_element and _first_text read the resulting tree by local name, so the namespace
 * prefixes GUS chooses don't matter.
 */
#include "lookup/gus_soap.h"

#include <libxml/xmlwriter.h>

#include <memory>

#include "core/free_with.h"
#include "core/text.h"
#include "lookup/lookup_error.h"

namespace lookup {
namespace {

using BufferPtr = std::unique_ptr<xmlBuffer, core::FreeWith<xmlBufferFree>>;
using WriterPtr = std::unique_ptr<xmlTextWriter, core::FreeWith<xmlFreeTextWriter>>;

// The pointer belongs to the string passed in; a temporary lives until the end of the full
// expression, which is long enough for a writer call.
const xmlChar* x(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
const xmlChar* x(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

void check(int written) {
  if (written < 0) throw GusBirError("Nie mozna przygotowac zapytania do GUS.");
}

// Splits "ns:Zaloguj" into prefix ns and name Zaloguj, so the name must contain a colon. No
// namespace URI is passed, which means that an enclosing element must already declare the prefix.
void start(xmlTextWriter* w, const std::string& prefixed) {
  const size_t colon = prefixed.find(':');
  check(xmlTextWriterStartElementNS(w, x(prefixed.substr(0, colon)), x(prefixed.substr(colon + 1)), nullptr));
}

void text_element(xmlTextWriter* w, const std::string& prefixed, std::string_view text) {
  start(w, prefixed);
  // The writer escapes markup characters, so an "&" or "<" in the text can't break the envelope.
  check(xmlTextWriterWriteString(w, x(std::string(text))));
  check(xmlTextWriterEndElement(w));
}

[[noreturn]] void unreadable(const std::string& why) { throw GusBirError("Nieczytelna odpowiedz GUS: " + why); }

// Changes ASCII letters only and so doesn't depend on the locale.
std::string lower(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A parameter of a MIME header value (`type/subtype; name="value"; ...`), unquoted; empty when absent.
std::string header_parameter(std::string_view header, std::string_view name) {
  size_t at = header.find(';');
  while (at != std::string_view::npos) {
    size_t name_from = at + 1;
    size_t eq = header.find('=', name_from);
    if (eq == std::string_view::npos) return "";
    // The name from the header is lowered before comparing, so callers must pass theirs in lower
    // case.
    std::string found = lower(core::trim(header.substr(name_from, eq - name_from)));
    size_t value_from = eq + 1;
    std::string value;
    if (value_from < header.size() && header[value_from] == '"') {
      size_t close = header.find('"', value_from + 1);
      if (close == std::string_view::npos) return "";
      value = std::string(header.substr(value_from + 1, close - value_from - 1));
      // The search for the next semicolon starts at the closing quote, so one inside the quotes
      // stays in the value: boundary="a;b" gives a;b.
      at = header.find(';', close);
    } else {
      at = header.find(';', value_from);
      value = core::trim(header.substr(value_from, at == std::string_view::npos ? std::string_view::npos : at - value_from));
    }
    if (found == name) return value;
  }
  return "";
}

// content is a view into the answer body and is valid only as long as that body; content_id is a
// copy.
struct MimePart {
  std::string content_id;
  std::string_view content;
};

// One part: header lines up to the first empty line, the content after it.
MimePart read_part(std::string_view part) {
  MimePart mime;
  size_t from = 0;
  while (from < part.size()) {
    const size_t eol = part.find('\n', from);
    std::string_view line = part.substr(from, eol == std::string_view::npos ? std::string_view::npos : eol - from);
    // Lines may end in CRLF or a bare LF. A part without an empty line after its headers keeps an
    // empty content.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) {
      mime.content = eol == std::string_view::npos ? std::string_view() : part.substr(eol + 1);
      break;
    }
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && lower(core::trim(line.substr(0, colon))) == "content-id") {
      mime.content_id = core::trim(line.substr(colon + 1));
    }
    if (eol == std::string_view::npos) break;
    from = eol + 1;
  }
  return mime;
}

// The parts between the boundary delimiters of a multipart body (RFC 2046): a delimiter starts
// a line, and the line break before it belongs to the delimiter, not to the part.
std::vector<MimePart> mime_parts(std::string_view body, const std::string& boundary) {
  const std::string delimiter = "--" + boundary;
  std::vector<size_t> starts;
  for (size_t at = body.find(delimiter); at != std::string_view::npos; at = body.find(delimiter, at + 1)) {
    // Boundary text in the middle of a line is content, so only matches at the start of the body
    // or after a line break count.
    if (at == 0 || body[at - 1] == '\n') starts.push_back(at);
  }
  std::vector<MimePart> parts;
  // A part needs a delimiter on both sides: text before the first is ignored, and so is a last
  // part that no delimiter follows.
  for (size_t i = 0; i + 1 < starts.size(); ++i) {
    const size_t after = starts[i] + delimiter.size();
    if (body.substr(after, 2) == "--") break;  // the closing delimiter
    const size_t line_end = body.find('\n', after);
    if (line_end == std::string_view::npos || line_end >= starts[i + 1]) continue;
    std::string_view part = body.substr(line_end + 1, starts[i + 1] - line_end - 1);
    // Removes one line break at most, LF before CR, because the others belong to the content: from
    // "x" CRLF CRLF one CRLF remains.
    if (part.ends_with('\n')) part.remove_suffix(1);
    if (part.ends_with('\r')) part.remove_suffix(1);
    parts.push_back(read_part(part));
  }
  return parts;
}

// A body that isn't multipart/related is passed on unchanged. Otherwise the start parameter names
// the Content-ID of the envelope's part, and without a match the first part is taken.
std::string_view soap_part(std::string_view content_type, std::string_view body) {
  std::string media = lower(core::trim(content_type.substr(0, content_type.find(';'))));
  if (media != "multipart/related") return body;
  const std::string boundary = header_parameter(content_type, "boundary");
  if (boundary.empty()) unreadable("brak granicy czesci MIME");
  const std::vector<MimePart> parts = mime_parts(body, boundary);
  if (parts.empty()) unreadable("brak czesci MIME z koperta SOAP");
  const std::string root_id = header_parameter(content_type, "start");
  for (const auto& part : parts) {
    if (!root_id.empty() && part.content_id == root_id) return part.content;
  }
  return parts.front().content;
}

}  // namespace

std::string _gus_envelope(std::string_view address, std::string_view action_uri, const std::vector<std::string>& path,
                          std::string_view value) {
  BufferPtr buffer(xmlBufferCreate());
  if (!buffer) check(-1);
  // Declared after the buffer so that it is freed first, while the buffer it writes to still
  // exists.
  WriterPtr writer(xmlNewTextWriterMemory(buffer.get(), 0));
  if (!writer) check(-1);
  xmlTextWriter* w = writer.get();
  check(xmlTextWriterStartElementNS(w, x("soap"), x("Envelope"), x(SOAP12_NAMESPACE)));
  // Both prefixes are declared on the Envelope because start writes the path elements without a
  // URI.
  check(xmlTextWriterWriteAttribute(w, x("xmlns:ns"), x(BIR_NAMESPACE)));
  check(xmlTextWriterWriteAttribute(w, x("xmlns:dc"), x(BIR_DATA_NAMESPACE)));
  check(xmlTextWriterStartElementNS(w, x("soap"), x("Header"), nullptr));
  // Has to come before the first child element, since attributes can't be added once content has
  // been written.
  check(xmlTextWriterWriteAttribute(w, x("xmlns:wsa"), x(WSA_NAMESPACE)));
  text_element(w, "wsa:To", address);
  text_element(w, "wsa:Action", action_uri);
  check(xmlTextWriterEndElement(w));
  check(xmlTextWriterStartElementNS(w, x("soap"), x("Body"), nullptr));
  // For a path of three names the first two are opened and the third is written complete with the
  // value, so the loop after this one closes two.
  for (size_t i = 0; i < path.size(); ++i) {
    if (i + 1 == path.size()) {
      text_element(w, path[i], value);
    } else {
      start(w, path[i]);
    }
  }
  for (size_t i = 1; i < path.size(); ++i) check(xmlTextWriterEndElement(w));
  check(xmlTextWriterEndElement(w));  // Body
  check(xmlTextWriterEndElement(w));  // Envelope
  // Text may still sit in the writer's own output buffer; without the flush the copy below could
  // miss the end of the envelope.
  check(xmlTextWriterFlush(w));
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())), xmlBufferLength(buffer.get()));
}

// The caller owns the returned document, and node pointers found in it are valid only while it
// lives.
invoice::XmlDocPtr _parse_gus_answer(std::string_view content_type, std::string_view body) {
  invoice::XmlParseResult parsed = invoice::parse_xml_safely(soap_part(content_type, body));
  if (!parsed.doc) unreadable(parsed.error);
  return std::move(parsed.doc);
}

// Searches depth first in document order: the given node itself, what lies below it, then its
// following siblings. The first match wins, and a null node gives null.
const xmlNode* _find_element(const xmlNode* node, std::string_view local_name) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (invoice::local_name(node) == local_name) return node;
    if (const xmlNode* below = _find_element(node->children, local_name)) return below;
  }
  return nullptr;
}

// nullopt means that the element is missing; an element that is there but empty still gives a
// value.
std::optional<std::string> _first_text(const xmlNode* node, std::string_view local_name) {
  const xmlNode* found = _find_element(node, local_name);
  if (found == nullptr) return std::nullopt;
  return invoice::own_text(found);
}

}  // namespace lookup

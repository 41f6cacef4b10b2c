#include "invoice/xml_document.h"

#include <libxml/dict.h>
#include <libxml/parser.h>

#include <climits>
#include <cstring>
#include <mutex>

#include "invoice/text_limits.h"

namespace invoice {

namespace {

struct ParserCtxtFree {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

std::string describe_error(const xmlError* error) {
  if (error == nullptr || error->message == nullptr) return "nieznany błąd parsera";
  std::string message = trim(error->message);
  if (error->line > 0) message += " (linia " + std::to_string(error->line) + ")";
  return message;
}

// A context of its own per thread, used for every parse of that thread: creating and freeing
// a context takes libxml2's one global dictionary lock, which serialises parsing on several
// threads. Each read resets the context; it is replaced once its name dictionary (element
// names seen so far) has grown past any real vocabulary, so odd documents cannot grow it forever.
constexpr int MAX_REUSED_NAMES = 20000;

xmlParserCtxt* thread_parser() {
  // libxml2 sets up its globals on first use without a lock: once, before any thread parses.
  static std::once_flag globals;
  std::call_once(globals, xmlInitParser);
  thread_local std::unique_ptr<xmlParserCtxt, ParserCtxtFree> ctxt;
  if (ctxt && ctxt->dict != nullptr && xmlDictSize(ctxt->dict) > MAX_REUSED_NAMES) ctxt.reset();
  if (!ctxt) ctxt.reset(xmlNewParserCtxt());
  return ctxt.get();
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

XmlParseResult parse_xml_safely(std::string_view text) {
  XmlParseResult result;
  if (text.size() > static_cast<size_t>(INT_MAX)) {
    result.error = "dokument jest zbyt duży";
    return result;
  }
  xmlParserCtxt* const ctxt = thread_parser();
  if (ctxt == nullptr) {
    result.error = "brak pamięci dla parsera";
    return result;
  }
  // NODICT: a document that shared the reused context's dictionary would take the global
  // dictionary lock on creation and free again, and would tie the document to the context.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_NODICT;
  XmlDocPtr doc(xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, nullptr, options));
  if (!doc || !ctxt->wellFormed) {
    result.error = describe_error(xmlCtxtGetLastError(ctxt));
    return result;
  }
  if (doc->intSubset != nullptr || doc->extSubset != nullptr) {
    result.error = "deklaracje DTD nie są dozwolone w dokumencie faktury";
    return result;
  }
  if (xmlDocGetRootElement(doc.get()) == nullptr) {
    result.error = "dokument nie ma elementu głównego";
    return result;
  }
  result.doc = std::move(doc);
  return result;
}

std::string_view local_name(const xmlNode* node) {
  if (node == nullptr || node->name == nullptr) return {};
  return reinterpret_cast<const char*>(node->name);
}

bool in_fa3_namespace(const xmlNode* node) {
  return node != nullptr && node->ns != nullptr && node->ns->href != nullptr &&
         std::strcmp(reinterpret_cast<const char*>(node->ns->href), FA3_NAMESPACE) == 0;
}

std::vector<const xmlNode*> element_children(const xmlNode* parent) {
  std::vector<const xmlNode*> out;
  if (parent == nullptr) return out;
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next)
    if (child->type == XML_ELEMENT_NODE) out.push_back(child);
  return out;
}

std::vector<const xmlNode*> fa3_children(const xmlNode* parent, std::string_view name) {
  std::vector<const xmlNode*> out;
  if (parent == nullptr) return out;
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next)
    if (child->type == XML_ELEMENT_NODE && local_name(child) == name && in_fa3_namespace(child))
      out.push_back(child);
  return out;
}

std::vector<const xmlNode*> find_all(const xmlNode* parent, std::string_view path) {
  std::vector<const xmlNode*> level{parent};
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    std::vector<const xmlNode*> next;
    for (const xmlNode* node : level)
      for (const xmlNode* child : fa3_children(node, step)) next.push_back(child);
    level = std::move(next);
  }
  return level;
}

const xmlNode* find_first(const xmlNode* parent, std::string_view path) {
  if (parent == nullptr) return nullptr;
  const size_t slash = path.find('/');
  const std::string_view step = path.substr(0, slash);
  for (const xmlNode* child : fa3_children(parent, step)) {
    if (slash == std::string_view::npos) return child;
    if (const xmlNode* found = find_first(child, path.substr(slash + 1))) return found;
  }
  return nullptr;
}

std::string own_text(const xmlNode* node) {
  std::string out;
  if (node == nullptr) return out;
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) break;
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
      out += reinterpret_cast<const char*>(child->content);
  }
  return cut_text(std::move(out), fa3_text_limit(local_name(node)));
}

bool has_element_children(const xmlNode* node) {
  if (node == nullptr) return false;
  for (const xmlNode* child = node->children; child != nullptr; child = child->next)
    if (child->type == XML_ELEMENT_NODE) return true;
  return false;
}

std::string trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

}  // namespace invoice

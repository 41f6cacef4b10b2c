// Safe parsing of invoice XML that comes from outside, RAII holders for libxml2 handles and
// the few tree walks the readers share (children of the FA(3) namespace, element text).
#pragma once
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace invoice {

// Target namespace of the FA(3) schema.
inline constexpr const char* FA3_NAMESPACE = "http://crd.gov.pl/wzor/2025/06/25/13775/";

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XmlXPathContextFree {
  void operator()(xmlXPathContext* ctx) const { xmlXPathFreeContext(ctx); }
};
struct XmlXPathObjectFree {
  void operator()(xmlXPathObject* obj) const { xmlXPathFreeObject(obj); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;
using XmlXPathContextPtr = std::unique_ptr<xmlXPathContext, XmlXPathContextFree>;
using XmlXPathObjectPtr = std::unique_ptr<xmlXPathObject, XmlXPathObjectFree>;

struct XmlParseResult {
  XmlDocPtr doc;      // null on failure
  std::string error;  // the parser's own description of the fault
};

// Parses without network access, without loading or expanding DTD entities and within
// libxml2's default size limits. A document that carries a DTD at all is refused: invoices
// never have one, and entity references left in the tree would expand when text is read.
XmlParseResult parse_xml_safely(std::string_view text);

// Local name of an element ("" for a null node).
std::string_view local_name(const xmlNode* node);
bool in_fa3_namespace(const xmlNode* node);

// Element children of `parent` (any namespace), in document order.
std::vector<const xmlNode*> element_children(const xmlNode* parent);
// Children of `parent` in the FA(3) namespace with that local name, in document order.
std::vector<const xmlNode*> fa3_children(const xmlNode* parent, std::string_view name);
// Every element at `path` ("A/B/C", FA(3) names) below `parent`, in document order.
std::vector<const xmlNode*> find_all(const xmlNode* parent, std::string_view path);
// The first of find_all, or null.
const xmlNode* find_first(const xmlNode* parent, std::string_view path);

// The element's own text: its text and CDATA children before its first child element, cut at
// the longest text the FA(3) schema allows for the element (text_limits.h).
std::string own_text(const xmlNode* node);
bool has_element_children(const xmlNode* node);

std::string trim(std::string_view text);

}  // namespace invoice

// The two sections that keep every XML value visible: the leaves the reader did not read,
// and the technical annex listing every value and attribute with its path.
#include "invoice/text_limits.h"
#include "invoice/xml_document.h"
#include "pdf/invoice_sections.h"
#include "pdf/markup.h"

namespace pdf::invoice_sections {
namespace {

using namespace invoice_look;

// libxml2 may leave a name or content pointer null, and building a std::string from null is
// undefined, so null becomes an empty string.
std::string xml_text(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

// Keeps the namespace prefix, so "type" with the prefix "xsi" gives "xsi:type" and stays distinct
// from a plain "type".
std::string attribute_name(const xmlAttr* a) {
  std::string name = xml_text(a->name);
  if (a->ns && a->ns->prefix) return xml_text(a->ns->prefix) + ":" + name;
  return name;
}

// Walks the tree depth first: an element's attributes, then its own text, then its children. For
// an element B with x="1" and the text "t" inside A, the rows are "A/B[@x]" with "1" and "A/B"
// with "t". Siblings of the same name share one path, as no position is added. The node must be an
// element, since properties is read without a check.
void flatten_into(const xmlNode* element, const std::string& prefix, invoice::TextPairs& rows) {
  std::string path = prefix.empty() ? xml_text(element->name) : prefix + "/" + xml_text(element->name);
  for (const xmlAttr* a = element->properties; a; a = a->next) {
    std::string value;
    // libxml2 can store an attribute's value as several child nodes, so their contents are joined
    // before the emptiness test.
    for (const xmlNode* n = a->children; n; n = n->next) value += xml_text(n->content);
    if (value.empty()) continue;
    rows.emplace_back(path + "[@" + attribute_name(a) + "]", invoice::cut_text(value, invoice::fa3_text_limit("")));
  }
  std::string text = trim(invoice::own_text(element));
  // After trimming, an element whose text is just line breaks and indentation adds no row, but its
  // children are still visited.
  if (!text.empty()) rows.emplace_back(path, text);
  for (const xmlNode* child = element->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) flatten_into(child, path, rows);
}

// A path of element names is as long as the document makes it: it prints cut like a text.
std::string path_text(const std::string& path) { return invoice::cut_text(path, invoice::fa3_text_limit("")); }

Table path_value_table(const std::string& first, const std::vector<std::vector<std::string>>& rows, Padding pad,
                       bool striped) {
  TableStyle look = table_look(0.5, "#9CA3AF", 0.3, "#D1D5DB", pad, striped);
  return data_table({{7.7, first}, {8.6, "Wartosc"}}, rows, styles().small_bold, colour_hex("#E5E7EB"),
                    styles().small, look);
}

}  // namespace

// A null element gives an empty list, which covers a document without a root.
invoice::TextPairs flatten_xml(const xmlNode* element, const std::string& prefix) {
  invoice::TextPairs rows;
  if (element) flatten_into(element, prefix, rows);
  return rows;
}

void add_other_xml_data(const InvoiceContext& c, Blocks& out) {
  if (c.inv.uncovered.empty()) return;
  add_section(out, "Pozostale dane z XML");
  out.push_back(Paragraph{markup::escape("Dodatkowe pola zawarte w fakturze ustrukturyzowanej, ujete dla zachowania "
                                         "pelnej zgodnosci wizualizacji z plikiem XML."),
                          styles().small});
  out.push_back(Spacer{cm(0.12)});
  std::vector<std::vector<std::string>> rows;
  // The label is preferred and the path stands in when there is none. Either one is shortened by
  // path_text before it is wrapped.
  for (const invoice::UncoveredEntry& u : c.inv.uncovered)
    rows.push_back({wrapped(path_text(u.label.empty() ? u.path : u.label)), wrapped(u.value)});
  out.push_back(path_value_table("Pole", rows, padding(5, 3), true));
}

void add_technical_annex(const InvoiceContext& c, Blocks& out) {
  if (!c.inv.xml_root) return;
  // Comes after the null check, so that an invoice without its XML does not end with an empty
  // page.
  out.push_back(PageBreak{});
  add_section(out, "Zalacznik techniczny: dump XML", 0);
  out.push_back(Paragraph{markup::escape("Pelna lista wypelnionych pol i atrybutow XML do celow audytowych."),
                          styles().small});
  out.push_back(Spacer{cm(0.2)});
  std::vector<std::vector<std::string>> rows;
  // The nodes stay owned by c.inv.xml_root and are just read here. Paths are cut at this point and
  // not in flatten_xml, whose callers get them whole.
  for (const auto& [path, value] : flatten_xml(xmlDocGetRootElement(c.inv.xml_root.get())))
    rows.push_back({wrapped(path_text(path)), wrapped(value)});
  if (!rows.empty()) out.push_back(path_value_table("Sciezka XML", rows, padding(4, 3), false));
}

}  // namespace pdf::invoice_sections

// The two sections that keep every XML value visible: the leaves the reader did not read,
// and the technical annex listing every value and attribute with its path.
#include "pdf/invoice_sections.h"
#include "pdf/markup.h"

namespace pdf::invoice_sections {
namespace {

using namespace invoice_look;

std::string xml_text(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

// The text before the element's first child element, as the element's own text.
std::string leading_text(const xmlNode* element) {
  std::string text;
  for (const xmlNode* n = element->children; n && n->type != XML_ELEMENT_NODE; n = n->next)
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) text += xml_text(n->content);
  return text;
}

std::string attribute_name(const xmlAttr* a) {
  std::string name = xml_text(a->name);
  if (a->ns && a->ns->prefix) return xml_text(a->ns->prefix) + ":" + name;
  return name;
}

void flatten_into(const xmlNode* element, const std::string& prefix, invoice::TextPairs& rows) {
  std::string path = prefix.empty() ? xml_text(element->name) : prefix + "/" + xml_text(element->name);
  for (const xmlAttr* a = element->properties; a; a = a->next) {
    std::string value;
    for (const xmlNode* n = a->children; n; n = n->next) value += xml_text(n->content);
    if (!value.empty()) rows.emplace_back(path + "[@" + attribute_name(a) + "]", value);
  }
  std::string text = trim(leading_text(element));
  if (!text.empty()) rows.emplace_back(path, text);
  for (const xmlNode* child = element->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) flatten_into(child, path, rows);
}

Table path_value_table(const std::string& first, const std::vector<std::vector<std::string>>& rows, Padding pad,
                       bool striped) {
  TableStyle look = table_look(0.5, "#9CA3AF", 0.3, "#D1D5DB", pad, striped);
  return data_table({{7.7, first}, {8.6, "Wartosc"}}, rows, styles().small_bold, colour_hex("#E5E7EB"),
                    styles().small, look);
}

}  // namespace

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
  for (const invoice::UncoveredEntry& u : c.inv.uncovered)
    rows.push_back({wrapped(u.label.empty() ? u.path : u.label), wrapped(u.value)});
  out.push_back(path_value_table("Pole", rows, padding(5, 3), true));
}

void add_technical_annex(const InvoiceContext& c, Blocks& out) {
  if (!c.inv.xml_root) return;
  out.push_back(PageBreak{});
  add_section(out, "Zalacznik techniczny: dump XML", 0);
  out.push_back(Paragraph{markup::escape("Pelna lista wypelnionych pol i atrybutow XML do celow audytowych."),
                          styles().small});
  out.push_back(Spacer{cm(0.2)});
  std::vector<std::vector<std::string>> rows;
  for (const auto& [path, value] : flatten_xml(xmlDocGetRootElement(c.inv.xml_root.get())))
    rows.push_back({wrapped(path), wrapped(value)});
  if (!rows.empty()) out.push_back(path_value_table("Sciezka XML", rows, padding(4, 3), false));
}

}  // namespace pdf::invoice_sections

// The fields the issue form knows: the table of known fields (id, section, form name, kind,
// label, options), the labels of the other invoice ids, the ids that are columns of the invoice
// rows, the ids that only switch blocks or group others, and which ids the FA(3) document has
// an element for. An id whose value no element of the document takes is not offered on the
// form, so that nothing the user types is dropped on the way to the document.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace issue {

// The six sections, in form order: header, seller, buyer, third, auth, invoice.
struct SectionSpec {
  const char* id;
  const char* title;
};
const std::vector<SectionSpec>& FORM_SECTIONS();

// A field description without its `required` flag: id, section, name, label, kind and, when
// they apply, placeholder, options (a list of {value, label}), readonly and fixed (the value the
// document always carries, which the page shows and does not let the user change).
using FieldDescription = nlohmann::json;

// The known fields in model order.
const std::vector<FieldDescription>& KNOWN_FIELDS();
const FieldDescription* known_field(std::string_view id);

// The ids always selected and required whatever the profile says (20).
const std::vector<std::string>& MANDATORY_IDS();

// Item ids in model order with the key of the posted row each one stands for.
const std::vector<std::pair<std::string, std::string>>& ITEM_IDS();
bool is_item_id(std::string_view id);

// Ids that produce no field: groups of other ids and the switches of the repeating blocks
// (charges, deductions, order, advance invoices, partial advances) with their columns.
bool is_block_or_group_id(std::string_view id);

// The label of an invoice id that is not a known field (invoice_business_labels), or nullopt.
std::optional<std::string> invoice_business_label(std::string_view id);

// The generic fields of an id that is not a known field, an item id or a block: one or two text,
// number or date fields whose value the document takes. Empty when no element of the document
// takes the id's value (an id the program does not know, new means of transport, attachments,
// summaries the document computes from the rows...): such an id is not offered.
std::vector<FieldDescription> generic_fields(const std::string& id);

// Every id a template can select, for the template editor: {id, label, section, role} where
// role is "field", "item" or "block", with mandatory (always on the form) and parent (the id it
// must be selected with) where they apply.
nlohmann::json template_field_catalogue();

}  // namespace issue

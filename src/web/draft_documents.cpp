/*
 * Chooses the XML a draft page hands out, either the stored one or one built now, and forms the
 * name and header it is downloaded under. The file name is cleaned first, because the header puts
 * it between quotes as it is.
 */
#include "web/draft_documents.h"

#include "core/json_text.h"
#include "core/text.h"
#include "db/drafts.h"
#include "fa3/fa3_from_draft.h"

namespace web {
namespace {

// Invoice numbers are short; a longer one is cut so that the header stays small.
constexpr size_t MAX_NAME_CHARS = 100;

bool is_name_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

}  // namespace

DraftXml draft_document(std::int64_t draft_id) {
  DraftXml out;
  const auto draft = db::get_draft_invoice_by_id(draft_id);
  if (draft) {
    out.invoice_number = core::trim(core::string_member(*draft, "invoice_number"));
    out.ksef_number = core::trim(core::string_member(*draft, "ksef_number"));
    const std::string sent = core::string_member(*draft, "ksef_sent_xml");
    // A locked draft whose stored XML is blank still goes on to a new build.
    if (db::is_draft_ksef_locked(core::string_member(*draft, "ksef_send_status")) && !core::trim(sent).empty()) {
      out.xml = sent;
      out.sent = true;
      return out;
    }
  }
  // Also reached when no draft was found; the builder's error then goes to the caller.
  fa3::DraftDocument built = fa3::generate_fa3_from_draft_id(draft_id);
  out.xml = std::move(built.document);
  out.error = std::move(built.error);
  return out;
}

std::string draft_file_name(std::string_view prefix, std::string_view invoice_number, std::int64_t draft_id,
                            std::string_view extension) {
  const std::string number = core::trim(invoice_number);
  const std::string source = number.empty() ? "draft_" + std::to_string(draft_id) : number;
  std::string name;
  for (size_t i = 0; i < source.size() && name.size() < MAX_NAME_CHARS; ++i) {
    const auto c = static_cast<unsigned char>(source[i]);
    // In UTF-8 the lead byte already gave the "_", so "FV/7ż" becomes "FV_7_", not "FV_7__".
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: its character was replaced already
    name += is_name_char(c) ? static_cast<char>(c) : '_';
  }
  return std::string(prefix) + name + std::string(extension);
}

// Nothing is escaped here, so the name must hold no quote or line break.
std::string attachment_disposition(const std::string& file_name) { return "attachment; filename=\"" + file_name + "\""; }

}  // namespace web

// The draft invoice store: one row per invoice the user issues (invoices_draft) and its line
// items (invoice_items). A few core columns serve the list, the unique invoice numbers and the
// KSeF sending state; everything else the issue form holds is one JSON document (payload_json,
// encrypted) that reads lay back over the row, so callers see one flat draft record.
// A draft accepted by KSeF stays in the store as the record of what was sent (status "sent",
// the KSeF number, the references, the UPO and the XML sent in ksef_sent_xml); the draft list
// leaves it out and it can't be deleted, only cleared with the whole database.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db_error.h"

namespace db {

// Start-up steps: create or migrate the tables, drafts before items.
void init_invoices_draft_table();
void init_invoice_items_table();

// ---- Reads ---------------------------------------------------------------------------------

// JSON object: every column of the row except payload_json (sensitive columns decrypted), with
// the payload's non-blank values laid over it; INTEGER -> JSON integer, REAL -> JSON float,
// TEXT -> string, NULL -> null; payload values keep their JSON type. A payload that does not
// decrypt or decode is ignored (the row alone). nullopt when there is no such draft.
std::optional<nlohmann::json> get_draft_invoice_by_id(std::int64_t id);

// Item records ordered by line_number: every invoice_items column, description decrypted.
std::vector<nlohmann::json> get_invoice_items_by_invoice(std::int64_t id);
// The same, each with unit_price_net_effective: net_amount / quantity rounded to 4 places
// (half to even), or unit_price_net rounded so when |quantity| <= 1e-12.
std::vector<nlohmann::json> get_draft_items(std::int64_t id);

// One row of the draft list; text that is NULL in the database reads as empty text.
struct DraftListRow {
  std::int64_t id = 0;
  std::string invoice_number;
  std::string invoice_type;
  std::string issue_date;
  std::string buyer_name;  // decrypted
  std::string buyer_nip;
  double total_gross_amount = 0;
  std::string currency;  // the invoice's currency code as stored; empty for none
  std::string created_at;
  std::string updated_at;
  std::string status;
  std::string ksef_send_status;
  std::string ksef_number;
  std::optional<std::int64_t> ksef_last_code;
  std::string ksef_last_description;
  std::string ksef_upo_xml;  // decrypted; left empty in the list of sent invoices
  std::string ksef_sent_at;  // set in the list of sent invoices only
  bool has_upo = false;
};

// The draft list, newest created_at first (newest id first among equals). Drafts KSeF accepted
// with a KSeF number are left out. The payload is not laid over list rows.
std::vector<DraftListRow> get_all_draft_invoices();

// The kept record of what KSeF accepted: the drafts the draft list leaves out (accepted with a
// KSeF number), most recently accepted first, with has_upo telling whether the UPO is stored.
std::vector<DraftListRow> get_sent_draft_invoices();

// ---- The save of the issue form --------------------------------------------------------------

// One save of the issue form: the draft's fields, all its items and the template it was made
// with. The fields are those of create_draft_invoice (nip_seller, seller_name,
// seller_address_line1, invoice_type, issue_date, due_date, currency, buyer_nip, buyer_name,
// invoice_number, notes and every further payload value); each item is an object as
// create_invoice_item takes it.
// The totals the invoice document states (each row's net rounded to grosze, the VAT of each
// rate rounded once), which the sum of the stored items' unrounded amounts can miss by grosze.
struct DraftTotals {
  double net = 0;
  double vat = 0;
  double gross = 0;
};

struct DraftSave {
  std::optional<std::int64_t> draft_id;     // the edited draft; nullopt makes a new one
  nlohmann::json fields = nlohmann::json::object();
  std::vector<nlohmann::json> items;        // in line order; line numbers are given from 1
  std::optional<std::int64_t> template_id;  // recorded as a template usage of the draft
  std::optional<DraftTotals> totals;        // kept as the draft's totals; else summed from the items
};

struct SavedDraft {
  std::int64_t id = 0;
  std::string invoice_number;
  bool created = false;
};

// Saves the issue form in ONE transaction, all or nothing: writes the draft (a new row, or the
// edited row's fields replaced wholly, so a value the user cleared is gone), replaces all its
// items, keeps the given totals or recomputes them from the items, and records the template usage. Saves of one draft run one
// after the other, never interleaved. A new draft without an invoice_number gets the next
// number (FV prefix); an edit without one keeps its number. After a new draft is committed
// the number counter is raised (a failure there is logged, never undoes the save).
// Throws, leaving the database as it was:
//   DraftNotFoundError          the edited draft does not exist
//   DraftLockedError            the edited draft is being sent or KSeF accepted it
//   DuplicateInvoiceNumberError another draft already has the invoice number
//   InvalidDraftItemError       an item value is not of its kind (a quantity that is text...)
//   DbError                     any other database failure (a missing required field...)
SavedDraft save_draft_with_items(const DraftSave& save);

// "Edytowany szkic nie istnieje."
struct DraftNotFoundError : DbError {
  DraftNotFoundError();
};
// "Nie mozna edytowac faktury wyslanej/przyjetej w KSeF."
struct DraftLockedError : DbError {
  DraftLockedError();
};
// "Faktura o numerze "<number>" juz istnieje. Zmien numer faktury (albo edytuj istniejacy szkic)."
struct DuplicateInvoiceNumberError : DbError {
  explicit DuplicateInvoiceNumberError(std::string number);
  std::string invoice_number;
};
// "Pozycja <n>: ..." naming the line and the field.
struct InvalidDraftItemError : DbError {
  using DbError::DbError;
};

// The KSeF send status as the program compares it: trimmed, in lower case.
std::string draft_send_state(std::string_view ksef_send_status);

// True for the KSeF send states in which a draft must not be edited or deleted: "sending",
// "processing" and "accepted" (trimmed, any letter case).
bool is_draft_ksef_locked(std::string_view ksef_send_status);

// True for a draft KSeF may already hold although it has not accepted it (yet): "sending" or
// "processing" with a session reference stored. Such a draft is refreshed, never sent again.
bool may_be_held_by_ksef(std::string_view ksef_send_status, std::string_view session_reference);

// ---- Single operations -----------------------------------------------------------------------

// A new draft from the fields (see DraftSave); the nine named fields and the invoice number
// always go into the payload, further fields when not blank. Returns its id. Throws
// DuplicateInvoiceNumberError or DbError.
std::int64_t create_draft_invoice(const nlohmann::json& fields);

// Writes the given fields (core columns and payload values alike; every field except status,
// the totals and the KSeF columns also goes into the payload, and a blank one removes its
// payload key). False when no field was given; an id without a row changes nothing and gives
// true. Throws DuplicateInvoiceNumberError or DbError.
bool update_draft_invoice(std::int64_t id, const nlohmann::json& fields);

// Deletes the draft and its items; true, also for an id without a row. False, deleting
// nothing, for a draft being sent or accepted (is_draft_ksef_locked) and on a database error.
bool delete_draft_invoice(std::int64_t id);

// Removes all items of the draft without touching the totals; true.
bool delete_draft_items(std::int64_t id);

// Recomputes total_net_amount, total_vat_amount and total_gross_amount from the items; for a
// correction (invoice_type beginning with "KOR" in any case) items with stan_przed = 1 count
// negative. True.
bool update_invoice_totals(std::int64_t id);

// One item: description, product_code, unit, quantity, unit_price_net, vat_rate (23),
// vat_type (null, "zw", "np" or "oo"), discount (percent), gtin, pkwiu, unit_price_gross, gtu,
// procedure_code, stan_przed; amounts are computed unrounded. Recomputes the draft's totals and
// returns the item's id. Throws InvalidDraftItemError or DbError.
std::int64_t create_invoice_item(std::int64_t invoice_id, std::int64_t line_number, const nlohmann::json& item);

// ---- KSeF state ------------------------------------------------------------------------------

// Writes only status, ksef_number, ksef_sent_at, ksef_upo_xml, ksef_upo_hash, ksef_last_code,
// ksef_send_status, ksef_last_check_at, ksef_upo_reference, ksef_upo_fetched_at,
// ksef_last_description, ksef_invoice_reference, ksef_session_reference and ksef_sent_xml
// (the XML sent to KSeF); ksef_upo_xml and ksef_sent_xml are stored encrypted. False when no
// allowed field was given.
bool update_draft_ksef_state(std::int64_t id, const nlohmann::json& fields);

// id, the twelve KSeF columns, status and updated_at, ksef_upo_xml decrypted; nullopt when
// there is no such draft.
std::optional<nlohmann::json> get_draft_ksef_state(std::int64_t id);

// Takes the draft for a new send in one statement: writes `fields` (as update_draft_ksef_state)
// and clears the references and the last code of an earlier send, but only when the draft is
// neither accepted nor possibly held by KSeF (may_be_held_by_ksef). False, changing nothing,
// for such a draft and for an id without a row; two sends of one draft never both take it.
bool claim_draft_for_ksef_send(std::int64_t id, const nlohmann::json& fields);

// status "sent", ksef_send_status "accepted", the KSeF number and the references given.
bool mark_draft_as_sent(std::int64_t id, std::string_view ksef_number,
                        const std::optional<std::string>& session_reference = std::nullopt,
                        const std::optional<std::string>& invoice_reference = std::nullopt);

}  // namespace db

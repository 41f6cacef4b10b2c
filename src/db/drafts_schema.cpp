// The tables of the draft store and their migration from older layouts.
#include <string>
#include <utility>

#include "db/connection.h"
#include "db/draft_rows.h"
#include "db/drafts.h"
#include "db/schema.h"

namespace db {
namespace {

using Column = std::pair<const char*, const char*>;

// Added to older tables in this order: the KSeF columns first (databases made before sending
// existed), then the fields of the issue form, the payload and the XML sent to KSeF.
constexpr Column DRAFT_MIGRATION[] = {
    {"ksef_send_status", "TEXT"},
    {"ksef_session_reference", "TEXT"},
    {"ksef_invoice_reference", "TEXT"},
    {"ksef_number", "TEXT"},
    {"ksef_last_code", "INTEGER"},
    {"ksef_last_description", "TEXT"},
    {"ksef_upo_reference", "TEXT"},
    {"ksef_upo_hash", "TEXT"},
    {"ksef_upo_xml", "TEXT"},
    {"ksef_upo_fetched_at", "TEXT"},
    {"ksef_sent_at", "TEXT"},
    {"ksef_last_check_at", "TEXT"},
    {"seller_regon", "TEXT"},
    {"seller_krs", "TEXT"},
    {"seller_bdo", "TEXT"},
    {"buyer_regon", "TEXT"},
    {"buyer_krs", "TEXT"},
    {"buyer_bdo", "TEXT"},
    {"third_nip", "TEXT"},
    {"third_name", "TEXT"},
    {"third_country", "TEXT"},
    {"third_address_line1", "TEXT"},
    {"third_address_line2", "TEXT"},
    {"third_email", "TEXT"},
    {"third_phone", "TEXT"},
    {"third_role", "TEXT"},
    {"auth_nip", "TEXT"},
    {"auth_name", "TEXT"},
    {"auth_country", "TEXT"},
    {"auth_address_line1", "TEXT"},
    {"auth_address_line2", "TEXT"},
    {"auth_email", "TEXT"},
    {"auth_phone", "TEXT"},
    {"auth_role", "TEXT"},
    {"correction_reason", "TEXT"},
    {"delivery_service_type", "TEXT"},
    {"transaction_type", "TEXT"},
    {"amount_pln", "TEXT"},
    {"exchange_rate", "TEXT"},
    {"corrected_invoice_number", "TEXT"},
    {"amount_due", "TEXT"},
    {"amount_settlement", "TEXT"},
    {"invoice_total", "TEXT"},
    {"seller_email_2", "TEXT"},
    {"seller_email_3", "TEXT"},
    {"seller_phone_2", "TEXT"},
    {"seller_phone_3", "TEXT"},
    {"buyer_email_2", "TEXT"},
    {"buyer_email_3", "TEXT"},
    {"buyer_phone_2", "TEXT"},
    {"buyer_phone_3", "TEXT"},
    {"third_email_2", "TEXT"},
    {"third_email_3", "TEXT"},
    {"third_phone_2", "TEXT"},
    {"third_phone_3", "TEXT"},
    {"payload_json", "TEXT"},
    {"ksef_sent_xml", "TEXT"},
};

constexpr const char* CREATE_DRAFTS =
    "CREATE TABLE IF NOT EXISTS invoices_draft ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " nip_seller TEXT NOT NULL,"
    " seller_name TEXT NOT NULL,"
    " seller_address_country TEXT DEFAULT 'PL',"
    " seller_address_line1 TEXT NOT NULL,"
    " seller_address_line2 TEXT,"
    " seller_email TEXT,"
    " seller_phone TEXT,"
    " invoice_number TEXT UNIQUE,"
    " invoice_type TEXT NOT NULL,"
    " issue_date DATE NOT NULL,"
    " issue_place TEXT,"
    " delivery_date DATE,"
    " due_date DATE,"
    " payment_method TEXT,"
    " payment_date DATE,"
    " bank_account TEXT,"
    " currency TEXT DEFAULT 'PLN',"
    " buyer_nip TEXT NOT NULL,"
    " buyer_name TEXT NOT NULL,"
    " buyer_address_country TEXT,"
    " buyer_address_line1 TEXT,"
    " buyer_address_line2 TEXT,"
    " buyer_email TEXT,"
    " buyer_phone TEXT,"
    " notes TEXT,"
    " total_net_amount REAL DEFAULT 0,"
    " total_vat_amount REAL DEFAULT 0,"
    " total_gross_amount REAL DEFAULT 0,"
    " p_16_cash_method TEXT DEFAULT '2',"
    " p_17_self_billing TEXT DEFAULT '2',"
    " p_18_reverse_charge TEXT DEFAULT '2',"
    " p_18a_split_payment TEXT DEFAULT '2',"
    " p_19_tax_exemption TEXT DEFAULT '2',"
    " p_19a_exemption_basis TEXT,"
    " p_22_new_transport TEXT DEFAULT '2',"
    " p_23_simplified_procedure TEXT DEFAULT '2',"
    " p_margin_procedure TEXT DEFAULT '2',"
    " p_margin_type TEXT,"
    " status TEXT DEFAULT 'draft',"
    " ksef_send_status TEXT,"
    " ksef_session_reference TEXT,"
    " ksef_invoice_reference TEXT,"
    " ksef_number TEXT,"
    " ksef_last_code INTEGER,"
    " ksef_last_description TEXT,"
    " ksef_upo_reference TEXT,"
    " ksef_upo_hash TEXT,"
    " ksef_upo_xml TEXT,"
    " ksef_upo_fetched_at TEXT,"
    " ksef_sent_at TEXT,"
    " ksef_last_check_at TEXT,"
    " created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,"
    " updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)";

constexpr const char* CREATE_ITEMS =
    "CREATE TABLE IF NOT EXISTS invoice_items ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " invoice_id INTEGER NOT NULL,"
    " line_number INTEGER NOT NULL,"
    " description TEXT,"
    " product_code TEXT,"
    " gtin TEXT,"
    " pkwiu TEXT,"
    " unit TEXT,"
    " quantity REAL,"
    " unit_price_net REAL,"
    " unit_price_gross REAL,"
    " discount REAL,"
    " net_amount REAL,"
    " gross_amount REAL,"
    " vat_amount REAL,"
    " vat_rate REAL,"
    " vat_type TEXT,"
    " gtu TEXT,"
    " procedure_code TEXT,"
    " stan_przed INTEGER DEFAULT 0,"
    " created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,"
    " updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,"
    " FOREIGN KEY (invoice_id) REFERENCES invoices_draft(id) ON DELETE CASCADE)";

}  // namespace

void init_invoices_draft_table() {
  with_db([](SQLite::Database& db) {
    SQLite::Transaction tx(db);
    db.exec(CREATE_DRAFTS);
    for (const auto& [column, type] : DRAFT_MIGRATION) add_column_if_missing(db, "invoices_draft", column, type);
    // The draft list reads only these two indexes, never the wide rows with their payloads: the
    // first holds every listed column in the list's order, the second the drafts with a UPO.
    // The list indexes of older stores lack the currency column, so those are replaced.
    db.exec("DROP INDEX IF EXISTS idx_invoices_draft_list");
    db.exec("DROP INDEX IF EXISTS idx_invoices_draft_sent");
    db.exec("CREATE INDEX IF NOT EXISTS idx_invoices_draft_list_rows ON invoices_draft(created_at DESC, id DESC, " +
            DRAFT_LIST_COLUMNS + ")");
    db.exec("CREATE INDEX IF NOT EXISTS idx_invoices_draft_upo ON invoices_draft(id) WHERE " +
            LISTED_DRAFTS_WITH_UPO_SQL);
    // The same two for the list of sent invoices, which grows by one row per accepted invoice.
    db.exec("CREATE INDEX IF NOT EXISTS idx_invoices_draft_sent_rows ON invoices_draft(ksef_sent_at DESC, id DESC, " +
            DRAFT_LIST_COLUMNS + ") WHERE " + SENT_DRAFTS_SQL);
    db.exec("CREATE INDEX IF NOT EXISTS idx_invoices_draft_sent_upo ON invoices_draft(id) WHERE " +
            SENT_DRAFTS_WITH_UPO_SQL);
    tx.commit();
  });
}

void init_invoice_items_table() {
  with_db([](SQLite::Database& db) {
    SQLite::Transaction tx(db);
    db.exec(CREATE_ITEMS);
    for (const auto& [column, type] : {Column{"vat_type", "TEXT"}, Column{"stan_przed", "INTEGER DEFAULT 0"}}) {
      try {
        add_column_if_missing(db, "invoice_items", column, type);
      } catch (const SQLite::Exception&) {
        // An older table that refuses the column keeps working without it.
      }
    }
    // Every read, replacement and cascade of a draft's items goes by its id: without the index
    // each save would scan the items of every draft.
    db.exec("CREATE INDEX IF NOT EXISTS idx_invoice_items_invoice ON invoice_items(invoice_id, line_number)");
    tx.commit();
  });
}

}  // namespace db

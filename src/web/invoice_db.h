// The stored-invoice operations of the dashboard and its lists (downloaded XML, metadata,
// payment marks, supplier and buyer ticks, clearing). They carry the invoice store's own names
// and meanings so that the store's functions can take their place one for one.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>

namespace web::invoice_db {

// KSEF_DB_PATH when set, else faktury.db in the storage folder.
std::string get_db_path();
// A new connection for one operation: foreign keys on, 5 s busy timeout.
std::unique_ptr<SQLite::Database> get_db_connection();
// An "ENC:" column value decrypted with the program's key; any other value, or one that does
// not decrypt, is handed back as stored.
std::string decrypt_value(const std::string& stored);

// "1".."4" and "subject1".."subject4" (any case) become "Subject1".."Subject4"; other
// values come back trimmed.
std::string normalize_meta_subject_type(const std::string& value);

struct InvoiceBatch {
  std::map<std::string, std::string> xml;          // ksef_number -> decrypted XML
  std::map<std::string, int> payment_status;       // ksef_number -> 0 or 1
};
// One statement for the whole list; an empty list touches no database.
InvoiceBatch get_invoices_batch(const std::vector<std::string>& ksef_numbers);

// Flips the mark of a downloaded invoice and returns the new value; without a faktury row
// nothing is stored and the answer is 1.
int toggle_payment_status(const std::string& ksef_number);
// Removes the NIP when ticked, adds it otherwise; returns whether it is ticked now.
bool toggle_supplier(const std::string& nip);
bool toggle_odbiorca(const std::string& nip);

std::vector<std::string> get_selected_suppliers();
// (nip, nazwa) rows of dostawcy.
std::vector<std::pair<std::string, std::string>> get_all_dostawcy();

bool has_any_invoices();
long long get_missing_xml_count(const std::string& subject_or_tab);
long long count_faktury_of_tab(const std::string& tab);

struct StoredInvoice {
  std::string ksef_number;
  std::string typ;
  std::string xml_data;  // decrypted
};
// The faktury rows added last, newest first.
std::vector<StoredInvoice> get_last_faktury(int limit);

// Tables emptied by the clear-database action, dependent tables first.
const std::vector<std::string>& CLEARABLE_TABLES();
// Deletes every row of those that exist, in one transaction.
void clear_all_tables();

}  // namespace web::invoice_db

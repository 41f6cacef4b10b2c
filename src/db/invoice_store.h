// The downloaded FA XML documents (table faktury, xml_data encrypted) and their payment marks.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// Inserts the document under the tab number ("1".."4") with its report extract, in one
// transaction; an existing row is never replaced.
void save_invoice_to_db(std::string_view ksef_number, std::string_view xml, std::string_view tab);

// The decrypted XML; nullopt when there is no row (or it holds no XML).
std::optional<std::string> get_invoice_from_db(std::string_view ksef_number);

// KSeF numbers of the tab's rows, in descending text order.
std::vector<std::string> get_invoices_numbers_from_faktury(std::string_view tab);

// Flips 0 ↔ 1 and returns the new value; a number without a row changes nothing and gives 1.
int toggle_payment_status(std::string_view ksef_number);

struct InvoicesBatch {
  std::map<std::string, std::string> xml;         // decrypted, by KSeF number
  std::map<std::string, int> payment_status;      // by KSeF number
};

// The rows among `ksef_numbers` that exist, read in one statement; an empty list reads nothing.
InvoicesBatch get_invoices_batch(const std::vector<std::string>& ksef_numbers);
// The same with the documents as stored (encrypted), for a caller that decrypts each where it
// reads it.
InvoicesBatch get_stored_invoices_batch(const std::vector<std::string>& ksef_numbers);

}  // namespace db

// What KSeF checks in a decrypted invoice beyond its schema, as far as the fake does: the
// duplicate key (seller NIP, RodzajFaktury, P_2), kept for ten years by KSeF, and an issue date
// (P_1) not later than the day KSeF takes the invoice.
#pragma once
#include <string>

namespace fake_ksef {

// "NIP|RodzajFaktury|P_2" read from the document's text; empty when it names none of them.
std::string duplicate_key(const std::string& xml);

// The seller NIP of the document (Podmiot1), empty when there is none.
std::string seller_nip(const std::string& xml);

// True when P_1 is a date later than `today` ("YYYY-MM-DD").
bool issued_after(const std::string& xml, const std::string& today);

}  // namespace fake_ksef

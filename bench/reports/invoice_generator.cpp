/*
 * Builds each invoice from its number alone, so a benchmark gets the same store on every run.
 * mix() turns the number into one scrambled value, from which generated_invoice() draws the
 * partner, dates, line count, items and payment status. A partner's NIP and name come from the
 * same index, so the two stay paired. No state is kept, and calls may come in any order.
 */
#include "invoice_generator.h"

#include <array>
#include <cstdio>

namespace reportbench {

namespace {

constexpr const char* OUR_NIP = "5250001009";
constexpr const char* OUR_NAME = "Tavir Handel sp. z o.o.";

// A fixed mix of real-looking words: names with Polish letters, one with an ampersand that
// the XML must escape, legal forms of several lengths.
constexpr std::array<const char*, 12> STEMS = {"Przedsiębiorstwo Handlowe", "Zakład Usług", "Hurtownia", "Serwis",
                                               "Biuro Rachunkowe", "Transport & Logistyka", "Drukarnia", "Żółw",
                                               "Kowalski i Wspólnicy", "Elektro-Mont", "Agro Łąka", "Dom Mediowy"};
constexpr std::array<const char*, 4> FORMS = {"sp. z o.o.", "S.A.", "s.c.", "sp.j."};
constexpr std::array<const char*, 10> ITEMS = {"Papier A4 80g, 5 ryz", "Usługa transportowa", "Toner HP 26A",
                                               "Abonament serwisowy – marzec", "Śruby M8 ocynkowane", "Licencja oprogramowania",
                                               "Paliwo ON", "Konsultacje <wdrożenie>", "Części zamienne", "Energia elektryczna"};

std::string money(long long cents) {
  char out[32];
  std::snprintf(out, sizeof out, "%lld.%02lld", cents / 100, cents % 100);
  return out;
}

std::string two(int v) {
  char out[8];
  std::snprintf(out, sizeof out, "%02d", v);
  return out;
}

// Day d (0 ≤ d < 720) of 2024–2025 as YYYY-MM-DD, months of 30 days folded onto real lengths.
std::string date_of(int d) {
  const int year = 2024 + d / 360, month = d % 360 / 30 + 1, day = d % 30 + 1;
  // d = 57, 58 and 59 all give 2024-02-28, and the last day, 719, is 2025-12-30; no date ever
  // falls on a 31st.
  return std::to_string(year) + "-" + two(month) + "-" + two(month == 2 && day > 28 ? 28 : day);
}

// A deterministic scramble, so neighbouring numbers land on unrelated suppliers and dates.
unsigned mix(unsigned v) {
  // Each step is reversible modulo 2^32 (both multipliers are odd), so different inputs never give
  // the same result.
  v ^= v >> 16;
  v *= 0x7feb352dU;
  v ^= v >> 15;
  v *= 0x846ca68bU;
  return v ^ (v >> 16);
}

}  // namespace

std::string supplier_nip(int i) { return std::to_string(1000000000LL + 7919LL * i); }

std::string supplier_name(int i) {
  return std::string(STEMS[i % STEMS.size()]) + " " + std::to_string(i) + " " + FORMS[i % FORMS.size()];
}

GeneratedInvoice generated_invoice(int n, bool purchase) {
  // Doubling n leaves the low bit for the tab, so purchase n and sale n draw different values.
  // Purchase 0 gives r = 0: supplier 0, issued 2024-01-01, one line, 100.00 net and 123.00 gross.
  const unsigned r = mix(static_cast<unsigned>(n) * 2 + (purchase ? 0 : 1));
  const int party = static_cast<int>(r % SUPPLIERS);
  // Taken from the quotient, since r % 720 would move in step with r % SUPPLIERS and tie dates to
  // partners.
  const int day = static_cast<int>(r / SUPPLIERS % 720);
  GeneratedInvoice out;
  reporttest::FixtureInvoice& inv = out.invoice;
  inv.full_document = true;
  inv.issue_date = date_of(day);
  if (r % 3 == 0) inv.sale_date = date_of(day > 0 ? day - 1 : 0);
  inv.due_date = date_of(day + 14 < 720 ? day + 14 : 719);
  inv.number = (purchase ? "FZ/" : "FS/") + std::to_string(n) + "/" + inv.issue_date.substr(0, 4);
  inv.seller_nip = purchase ? supplier_nip(party) : OUR_NIP;
  inv.seller_name = purchase ? supplier_name(party) : OUR_NAME;
  inv.buyer_nip = purchase ? OUR_NIP : supplier_nip(party);
  inv.buyer_name = purchase ? OUR_NAME : supplier_name(party);
  inv.items.clear();
  long long net = 0;
  const int lines = 1 + static_cast<int>(r >> 7) % 8;
  for (int line = 1; line <= lines; ++line) {
    inv.items.push_back(ITEMS[(r + static_cast<unsigned>(line)) % ITEMS.size()]);
    net += line * 10000;
  }
  // Three lines give 10000 + 20000 + 30000 = 60000 cents, VAT 13800 and gross 738.00; net is a
  // multiple of 100, so no rounding occurs.
  const long long vat = net * 23 / 100;
  inv.amounts = {{"P_13_1", money(net)}, {"P_14_1", money(vat)}};
  inv.gross = money(net + vat);
  const std::string compact = inv.issue_date.substr(0, 4) + inv.issue_date.substr(5, 2) + inv.issue_date.substr(8, 2);
  // NIP-date-12 hex-2 hex as KSeF numbers are; n in the hex part keeps every number unique.
  char tail[24];
  // The mask keeps n whole up to 16,777,215; the text and its terminator take 16 of the 24 bytes.
  std::snprintf(tail, sizeof tail, "%06X%06X-%02X", r & 0xFFFFFF, static_cast<unsigned>(n) & 0xFFFFFF, r >> 24);
  out.ksef_number = inv.seller_nip + "-" + compact + "-" + tail;
  out.storage_date = date_of(day + 1 < 720 ? day + 1 : 719) + "T10:00:00Z";
  out.payment_status = r % 3 == 1 ? 1 : 0;
  return out;
}

}  // namespace reportbench

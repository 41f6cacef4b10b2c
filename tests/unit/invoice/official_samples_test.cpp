// The official FA(3) samples: each parses, states what the reader finds, and leaves nothing
// that the reader reads among the unread leaves.
#include <gtest/gtest.h>

#include <set>

#include "invoice/parsed_invoice.h"
#include "invoice_fixtures.h"
#include "support/temp_dir.h"

namespace {

// One row per sample file. Amounts are texts compared character by character, so they must be
// written as the reader normalises them: two decimals with a dot, and "0.00" for nothing.
struct Sample {
  const char* file;
  const char* numer;
  const char* nip_sprzedawcy;
  const char* nip_nabywcy;
  // Number of invoice lines; zero is a valid count, as in samples whose amounts appear only in the
  // totals.
  size_t pozycje;
  size_t podmioty3;
  const char* netto;   // sum of the P_13_ amounts the file states
  const char* vat;     // sum of the P_14_ amounts
  // Kept apart from the two sums because they need not add up to it: in the first row 1667.61 +
  // 383.38 is 2050.99, while the file states 2051.00.
  const char* brutto;  // P_15
};

// Read from the files themselves.
const Sample SAMPLES[] = {
    {"FA_3_Przyklad_1.xml", "FV2026/02/150", "9999999999", "1111111111", 3, 0, "1667.61", "383.38", "2051.00"},
    {"FA_3_Przyklad_2.xml", "FK2026/03/200", "9999999999", "1111111111", 2, 0, "-162.60", "-37.40", "-200.00"},
    {"FA_3_Przyklad_3.xml", "FK2026/03/200", "9999999999", "1111111111", 1, 0, "-162.60", "-37.40", "-200.00"},
    {"FA_3_Przyklad_4.xml", "FV2026/02/150", "9999999999", "1111111111", 3, 1, "52260.10", "12019.82", "64279.92"},
    {"FA_3_Przyklad_5.xml", "FK2026/04/23", "9999999999", "1111111111", 0, 0, "0.00", "0.00", "0.00"},
    {"FA_3_Przyklad_6.xml", "FK2026/07/243", "9999999999", "1111111111", 0, 0, "-40650.41", "-9349.59", "-50000.00"},
    {"FA_3_Przyklad_7.xml", "FK2026/07/243", "9999999999", "1111111111", 1, 0, "-40650.41", "-9349.59", "-50000.00"},
    {"FA_3_Przyklad_8.xml", "FM2026/02/150", "9999999999", "1111111111", 1, 0, "15000.00", "0.00", "15000.00"},
    {"FA_3_Przyklad_9.xml", "FV2026/02/150", "9999999999", "1111111111", 2, 1, "2300.00", "460.00", "2760.00"},
    {"FA_3_Przyklad_10.xml", "FZ2026/02/150", "9999999999", "1111111111", 0, 1, "16260.16", "3739.84", "20000.00"},
    {"FA_3_Przyklad_11.xml", "FK2026/03/5", "9999999999", "1111111111", 0, 1, "2221.34", "-2221.34", "0.00"},
    {"FA_3_Przyklad_12.xml", "FK2026/03/7", "9999999999", "1111111111", 0, 1, "9240.75", "759.25", "10000.00"},
    {"FA_3_Przyklad_13.xml", "FK2026/03/7", "9999999999", "1111111111", 0, 1, "0.00", "0.00", "0.00"},
    {"Fa_3_Przyklad_14.xml", "FV2026/08/12", "9999999999", "1111111111", 2, 2, "284277.75", "23357.25", "307635.00"},
    {"FA_3_Przyklad_15.xml", "FV2026/02/150", "9999999999", "1111111111", 1, 0, "365.85", "84.15", "450.00"},
    {"Fa_3_Przyklad_18.xml", "FK2026/09/1", "9999999999", "1111111111", 4, 1, "7055.30", "579.70", "7635.00"},
};

// Leaves the reader reads, as paths from the document element (the P_13_/P_14_ amounts and
// the children of Transport are checked by prefix below).
std::set<std::string> read_paths() {
  // Paths carry the root's name but no index, so repeated elements share one entry. They must be
  // spelled exactly like the paths of the uncovered entries: a misspelt one matches nothing, and
  // the check below would pass without testing that leaf.
  std::set<std::string> paths = {
      "Faktura/Naglowek/DataWytworzeniaFa", "Faktura/Naglowek/SystemInfo", "Faktura/Podmiot2/IDNabywcy",
      "Faktura/Stopka/Informacje/StopkaFaktury",
  };
  // Relative to Fa. The comparison is on whole paths, so a tag read in more than one place needs
  // an entry for each, like P_19 directly under Fa and again under Adnotacje/Zwolnienie.
  for (const char* leaf :
       {"P_2", "P_1", "P_1M", "P_6", "OkresFa/P_6_Od", "OkresFa/P_6_Do", "KodWaluty", "RodzajFaktury",
        "FP", "TP", "P_3A", "P_4B", "P_6A", "KursWalutyZ", "P_19", "P_19A", "P_19B", "P_15",
        "PrzyczynaKorekty", "TypKorekty", "P_15ZK", "OkresFaKorygowanej", "NrFaKorygowany", "WZ",
        "Adnotacje/P_16", "Adnotacje/P_17", "Adnotacje/P_18", "Adnotacje/P_18A",
        "Adnotacje/Zwolnienie/P_19", "Adnotacje/Zwolnienie/P_19A", "Adnotacje/Zwolnienie/P_19B",
        "Adnotacje/Zwolnienie/P_19C", "Adnotacje/Zwolnienie/P_19N",
        "Adnotacje/NoweSrodkiTransportu/P_22", "Adnotacje/NoweSrodkiTransportu/P_22N", "Adnotacje/P_23",
        "Adnotacje/PMarzy/P_PMarzy", "Adnotacje/PMarzy/P_PMarzyN", "Adnotacje/PMarzy/P_PMarzy_2",
        "Adnotacje/PMarzy/P_PMarzy_3_1", "Adnotacje/PMarzy/P_PMarzy_3_2", "Adnotacje/PMarzy/P_PMarzy_3_3",
        "DodatkowyOpis/NrWiersza", "DodatkowyOpis/Klucz", "DodatkowyOpis/Wartosc",
        "FakturaZaliczkowa/NrKSeFFaZaliczkowej", "FakturaZaliczkowa/NrFaZaliczkowej",
        "FakturaZaliczkowa/NrKSeFZN", "ZaliczkaCzesciowa/P_6Z", "ZaliczkaCzesciowa/P_15Z",
        "ZaliczkaCzesciowa/KursWalutyZW", "DaneFaKorygowanej/NrFaKorygowanej",
        "DaneFaKorygowanej/DataWystFaKorygowanej", "DaneFaKorygowanej/NrKSeFFaKorygowanej",
        "DaneFaKorygowanej/NrKSeFN", "DaneFaKorygowanej/NIPSprzedawcy", "DaneFaKorygowanej/NrKSeF",
        "Platnosc/Zaplacono", "Platnosc/DataZaplaty", "Platnosc/FormaPlatnosci",
        "Platnosc/ZnacznikZaplatyCzesciowej", "Platnosc/LinkDoPlatnosci", "Platnosc/OpisPlatnosci",
        "Platnosc/ZaplataCzesciowa/KwotaZaplatyCzesciowej", "Platnosc/ZaplataCzesciowa/DataZaplatyCzesciowej",
        "Platnosc/ZaplataCzesciowa/FormaPlatnosci", "Platnosc/ZaplataCzesciowa/OpisPlatnosci",
        "Platnosc/TerminPlatnosci/Termin", "Platnosc/TerminPlatnosci/Kwota",
        "Platnosc/TerminPlatnosci/FormaPlatnosci", "Platnosc/TerminPlatnosci/OpisPlatnosci",
        "Platnosc/TerminPlatnosci/TerminOpis/Ilosc", "Platnosc/TerminPlatnosci/TerminOpis/Jednostka",
        "Platnosc/TerminPlatnosci/TerminOpis/ZdarzeniePoczatkowe", "Platnosc/RachunekBankowy/NrRB",
        "Platnosc/RachunekBankowy/NazwaBanku", "Platnosc/RachunekBankowy/SWIFT",
        "Platnosc/RachunekBankowy/OpisRachunku", "Rozliczenie/Obciazenia/Kwota",
        "Rozliczenie/Obciazenia/Powod", "Rozliczenie/Odliczenia/Kwota", "Rozliczenie/Odliczenia/Powod",
        "Rozliczenie/SumaObciazen", "Rozliczenie/SumaOdliczen", "Rozliczenie/DoRozliczenia",
        "Rozliczenie/DoZaplaty", "Zamowienie/WartoscZamowienia", "WarunkiTransakcji/Opis",
        "WarunkiTransakcji/PodmiotPosredniczacy", "WarunkiTransakcji/WarunkiDostawy",
        "WarunkiTransakcji/Zamowienia/NrZamowienia", "WarunkiTransakcji/Zamowienia/DataZamowienia",
        "WarunkiTransakcji/Umowy/NrUmowy", "WarunkiTransakcji/Umowy/DataUmowy",
        "WarunkiTransakcji/NrPartiiTowaru"})
    paths.insert(std::string("Faktura/Fa/") + leaf);
  // Leaves of an invoice line. NrWierszaFa is missing from this list since it is not a value the
  // reader takes; the test below checks it by tag.
  for (const char* leaf : {"P_7", "P_8A", "P_8B", "P_9A", "P_9B", "P_10", "P_11", "P_11A", "P_11NettoZ",
                           "P_11Vat", "P_11VatZ", "P_12", "P_6A", "Indeks", "GTIN", "PKWiU", "CN", "PKOB",
                           "KwotaAkcyzy", "GTU", "Procedura", "KursWaluty", "P_12_XII", "P_12_Zal_15",
                           "UU_ID", "StanPrzed"})
    paths.insert(std::string("Faktura/Fa/FaWiersz/") + leaf);
  // Order rows use names of their own, mostly ending in Z, so they need a list separate from that
  // of the invoice lines.
  for (const char* leaf : {"P_7Z", "P_8AZ", "P_8BZ", "P_9AZ", "P_11NettoZ", "P_11VatZ", "P_12Z", "StanPrzedZ"})
    paths.insert(std::string("Faktura/Fa/Zamowienie/ZamowienieWiersz/") + leaf);
  // Each leaf is combined with each party: 17 leaves for three parties give 51 paths.
  for (const char* leaf :
       {"DaneIdentyfikacyjne/Nazwa", "DaneIdentyfikacyjne/NIP", "DaneIdentyfikacyjne/KodUE",
        "DaneIdentyfikacyjne/NrVatUE", "DaneIdentyfikacyjne/NrID", "DaneIdentyfikacyjne/BrakID", "NrEORI",
        "Adres/AdresL1", "Adres/AdresL2", "Adres/KodKraju", "Adres/GLN", "AdresKoresp/AdresL1",
        "AdresKoresp/AdresL2", "AdresKoresp/KodKraju", "NrKlienta", "DaneKontaktowe/Email",
        "DaneKontaktowe/Telefon"})
    for (const char* party : {"Podmiot1/", "Podmiot2/", "Podmiot3/"})
      paths.insert(std::string("Faktura/") + party + leaf);
  // Podmiot3 is left out on purpose. The reader does list a third party's JST as uncovered, so
  // adding that party here would make the check fail for a sample that has one.
  for (const char* leaf : {"DaneIdentyfikacyjne/REGON", "DaneIdentyfikacyjne/KRS", "DaneIdentyfikacyjne/BDO",
                           "PrefiksPodatnika", "JST", "GV"})
    for (const char* party : {"Podmiot1/", "Podmiot2/"}) paths.insert(std::string("Faktura/") + party + leaf);
  // Leaves read for a third party beyond the shared ones; the role parts are here because they end
  // up in its role label.
  for (const char* leaf : {"IDNabywcy", "Rola", "OpisRoli", "RolaInna", "Udzial"})
    paths.insert(std::string("Faktura/Podmiot3/") + leaf);
  for (const char* leaf : {"PelnaNazwa", "KRS", "REGON", "BDO"})
    paths.insert(std::string("Faktura/Stopka/Rejestry/") + leaf);
  return paths;
}

// compare limits the length to what the text has, so a text shorter than the prefix just compares
// unequal, and an empty prefix matches everything.
bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(OfficialSamples, EachParsesWithTheNumbersPartiesLinesAndTotalsItStates) {
  const auto dir = invoice_test::official_samples_dir();
  // The samples live outside the test's own fixtures, so their absence skips the test. The check
  // has to come before the directory iterator, which throws on a missing directory.
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no official samples in " << dir;
  // The loop over the table visits only files that have a row; counting the directory is what
  // reveals a sample without one. The extension is compared exactly, so a file ending in .XML
  // would not be counted.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".xml") ++files;
  // Not fatal, so the samples that do have a row are still checked after a mismatch.
  EXPECT_EQ(files, std::size(SAMPLES)) << "a sample without a row in the table";

  for (const Sample& s : SAMPLES) {
    // Adds the file name to each failure in this turn of the loop, since the comparisons
    // themselves do not say which sample they concern.
    SCOPED_TRACE(s.file);
    const invoice::InvoiceParseResult result =
        invoice::parse_xml_invoice(testsupport::read_file(dir / s.file));
    // Fatal, because the next line dereferences the optional. It ends the whole test, so the
    // samples after a failing one are not looked at.
    ASSERT_TRUE(result.invoice.has_value()) << result.error;
    const invoice::ParsedInvoice& p = *result.invoice;
    EXPECT_EQ(p.numer, s.numer);
    EXPECT_EQ(p.sprzedawca.nip, s.nip_sprzedawcy);
    EXPECT_EQ(p.nabywca.nip, s.nip_nabywcy);
    EXPECT_EQ(p.pozycje.size(), s.pozycje);
    EXPECT_EQ(p.podmioty3.size(), s.podmioty3);
    EXPECT_EQ(p.sumy.netto, s.netto);
    EXPECT_EQ(p.sumy.vat, s.vat);
    EXPECT_EQ(p.sumy.brutto, s.brutto);
    // The table has no column for the seller's name or the issue date, so only their presence is
    // checked.
    EXPECT_FALSE(p.sprzedawca.nazwa.empty());
    EXPECT_FALSE(p.data_wystawienia.empty());
    // Lines are numbered 1 to n by their position; a sample without lines passes through here
    // unchecked.
    for (size_t i = 0; i < p.pozycje.size(); ++i) EXPECT_EQ(p.pozycje[i].lp, static_cast<int>(i) + 1);
  }
}

TEST(OfficialSamples, UncoveredHoldsNoLeafTheReaderReads) {
  const auto dir = invoice_test::official_samples_dir();
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no official samples in " << dir;
  // Built once and used for each sample, as it does not depend on the file.
  const std::set<std::string> read = read_paths();
  for (const Sample& s : SAMPLES) {
    SCOPED_TRACE(s.file);
    const auto result = invoice::parse_xml_invoice(testsupport::read_file(dir / s.file));
    ASSERT_TRUE(result.invoice.has_value()) << result.error;
    // The check works in one direction: a listed path that turns up as uncovered fails. A leaf
    // that the reader reads but read_paths lacks goes unnoticed, so a newly read element should be
    // added there as well.
    for (const invoice::UncoveredEntry& e : result.invoice->uncovered) {
      EXPECT_EQ(read.count(e.path), 0u) << e.path << " = " << e.value;
      // The prefixes cover whole families without naming each member, for example P_13_1 as well
      // as P_13_6_1. The final underscore and slash keep other names out.
      EXPECT_FALSE(starts_with(e.path, "Faktura/Fa/P_13_") || starts_with(e.path, "Faktura/Fa/P_14_") ||
                   starts_with(e.path, "Faktura/Fa/WarunkiTransakcji/Transport/"))
          << e.path;
      // A leaf without text is not worth reporting, so an entry must carry a value.
      EXPECT_FALSE(e.value.empty());
      // These two tags are absent from read_paths and still must not be reported. Comparing the
      // tag instead of the path holds at whatever depth they appear.
      EXPECT_NE(e.tag, "NrWierszaFa");
      EXPECT_NE(e.tag, "KodFormularza");
    }
  }
}

}  // namespace

// Milliseconds per invoice PDF for the official samples (read, laid out, QR code, PDF bytes)
// for a 500-line invoice and for a line name of 100,000 characters without a space; peak
// resident memory of the process as a counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/invoice_pdf.h"

namespace {

std::vector<std::string> official_samples() {
  auto dir = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / ".." / "shared" / "fixtures" / "fa3";
  std::vector<std::string> out;
  if (!std::filesystem::is_directory(dir)) return out;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    out.push_back(text.str());
  }
  return out;
}

std::string long_invoice(int lines) {
  std::string xml =
      "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Podmiot1><DaneIdentyfikacyjne><NIP>5260001111"
      "</NIP><Nazwa>Hurtownia Testowa Sp. z o.o.</Nazwa></DaneIdentyfikacyjne></Podmiot1><Podmiot2>"
      "<DaneIdentyfikacyjne><NIP>7770002222</NIP><Nazwa>Nabywca</Nazwa></DaneIdentyfikacyjne></Podmiot2><Fa>"
      "<KodWaluty>PLN</KodWaluty><P_1>2025-03-07</P_1><P_2>FV/2025/03/1</P_2><P_13_1>100</P_13_1><P_14_1>23"
      "</P_14_1><P_15>123</P_15><RodzajFaktury>VAT</RodzajFaktury>";
  for (int i = 1; i <= lines; ++i)
    xml += "<FaWiersz><NrWierszaFa>" + std::to_string(i) + "</NrWierszaFa><P_7>Usługa serwisowa nr " +
           std::to_string(i) + " &amp; materiały</P_7><P_8A>szt.</P_8A><P_8B>2</P_8B><P_9A>100</P_9A><P_11>200"
           "</P_11><P_12>23</P_12><Indeks>X-" + std::to_string(i) + "</Indeks></FaWiersz>";
  return xml + "</Fa></Faktura>";
}

void set_peak_memory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_OfficialSamplePdf(benchmark::State& state) {
  static const std::vector<std::string> SAMPLES = official_samples();
  if (SAMPLES.empty()) {
    state.SkipWithError("no shared samples");
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    auto r = pdf::xml_to_pdf_response(SAMPLES[i++ % SAMPLES.size()], "9999999999-20260215-ABCDEF123456-7F");
    benchmark::DoNotOptimize(r.body.data());
  }
  set_peak_memory(state);
}
BENCHMARK(BM_OfficialSamplePdf)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LongInvoicePdf(benchmark::State& state) {
  const std::string xml = long_invoice(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto r = pdf::xml_to_pdf_response(xml, "5260001111-20250307-ABCDEF123456-7F");
    benchmark::DoNotOptimize(r.body.data());
  }
  set_peak_memory(state);
}
BENCHMARK(BM_LongInvoicePdf)->Arg(500)->Unit(benchmark::kMillisecond);

// One line item whose name is `length` characters without a space: wrapping and the cut at the
// schema's length must keep this well under a second.
void BM_LongWordNamePdf(benchmark::State& state) {
  std::string xml = long_invoice(1);
  const std::string name = "Usługa serwisowa nr 1 &amp; materiały";
  xml.replace(xml.find(name), name.size(), std::string(static_cast<size_t>(state.range(0)), 'W'));
  for (auto _ : state) {
    auto r = pdf::xml_to_pdf_response(xml, "5260001111-20250307-ABCDEF123456-7F");
    benchmark::DoNotOptimize(r.body.data());
  }
  set_peak_memory(state);
}
BENCHMARK(BM_LongWordNamePdf)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

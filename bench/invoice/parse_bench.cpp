// Reading the official FA(3) samples: one benchmark per sample, each parse of the whole
// document into ParsedInvoice; run with --benchmark_repetitions to get the median.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "invoice/parsed_invoice.h"
#include "invoice/selected_fields.h"

namespace {

// Registers two benchmarks for each XML sample on disk, one parsing the invoice and one making its
// selected-fields table, with 1000 iterations each. The files are read during registration, so
// disk access stays out of the figures, and registration has to come before the benchmarks are
// run.
std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void register_samples() {
  const std::filesystem::path dir = std::filesystem::path(TAVIR_SHARED_DIR) / "fixtures" / "fa3";
  // directory_iterator would throw on a missing folder; returning here leaves the program with
  // nothing to run instead.
  if (!std::filesystem::exists(dir)) return;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".xml") continue;
    const std::string xml = read_whole(entry.path());
    // The lambda owns a copy of the text because it is called from main later, when this loop's
    // string is gone.
    benchmark::RegisterBenchmark(("parse_xml_invoice/" + entry.path().filename().string()).c_str(),
                                 [xml](benchmark::State& state) {
                                   for (auto _ : state) benchmark::DoNotOptimize(invoice::parse_xml_invoice(xml));
                                 })
        ->Iterations(1000)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("selected_fields/" + entry.path().filename().string()).c_str(),
                                 [xml](benchmark::State& state) {
                                   for (auto _ : state)
                                     benchmark::DoNotOptimize(invoice::xml_to_selected_fields_table(xml));
                                 })
        ->Iterations(1000)
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_samples();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

// Pages per second of the flowing layout for a long striped table with a repeated header, the
// time of a cell holding one very long word (by its length), and rows per second of the page
// canvas drawing a fixed-position list (wrapped, trimmed text).
#include <benchmark/benchmark.h>

#include "pdf/fonts.h"
#include "pdf/layout.h"
#include "pdf/markup.h"

namespace {

using namespace pdf;

ParagraphStyle style(double size, bool bold = false) {
  ParagraphStyle s;
  s.font = {default_font().family, size, bold};
  s.leading = size + 2;
  return s;
}

Table line_items(int rows) {
  Table t;
  t.column_widths = {cm(0.9), cm(6.6), cm(1.2), cm(1.1), cm(1.8), cm(1.8), cm(1.2), cm(1.7)};
  t.header_rows = 1;
  t.style.padding = padding(4, 4);
  t.style.outer = {0.6, colour_hex("#94A3B8")};
  t.style.grid = {0.35, colour_hex("#CBD5E1")};
  t.style.row_backgrounds = {white(), colour_hex("#F8FAFC")};
  ParagraphStyle head = style(8, true);
  head.colour = white();
  Row header{{}, colour_hex("#1F3B57"), std::nullopt};
  for (const char* h : {"Lp", "Nazwa towaru / uslugi", "Ilosc", "J.m.", "Cena netto", "Netto", "VAT %", "VAT"})
    header.cells.push_back(cell(markup::escape(h), head));
  t.rows.push_back(header);
  ParagraphStyle right = style(8);
  right.align = Align::right;
  for (int i = 1; i <= rows; ++i) {
    Row r;
    r.cells = {cell(std::to_string(i), style(8)),
               cell(markup::escape("Usługa serwisowa nr " + std::to_string(i) + " & materiały eksploatacyjne") +
                        std::string(markup::BREAK) + markup::span("Indeks: X-" + std::to_string(i), 6, colour_hex("#6B7280")),
                    style(8)),
               cell("2", style(8)), cell("szt.", style(8)), cell("100.00", right), cell("200.00", right),
               cell("23.00", right), cell("46.00", right)};
    t.rows.push_back(std::move(r));
  }
  return t;
}

void BM_LongTable(benchmark::State& state) {
  std::vector<Block> blocks = {line_items(static_cast<int>(state.range(0)))};
  int pages = 0;
  DocumentSetup setup;
  setup.on_page = [&pages](PageCanvas&, const PageInfo& page) { pages = page.number; };
  size_t bytes = 0;
  for (auto _ : state) bytes = render_document(blocks, setup).size();
  state.counters["pages"] = pages;
  state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["KiB"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_LongTable)->Arg(500)->Unit(benchmark::kMillisecond);

// A table cell holding one word of N characters: wrapping it character by character must take
// time linear in N (the pages it fills are laid out and written too).
void BM_LongWordCell(benchmark::State& state) {
  Table t;
  t.column_widths = {cm(6.6)};
  t.rows.push_back(Row{{cell(std::string(static_cast<size_t>(state.range(0)), 'W'), style(8))}, {}, {}});
  std::vector<Block> blocks = {t};
  for (auto _ : state) benchmark::DoNotOptimize(render_document(blocks));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LongWordCell)->RangeMultiplier(4)->Range(6250, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_CanvasList(benchmark::State& state) {
  FontSpec font{default_font().family, 8, false};
  for (auto _ : state) {
    PdfSurface surface(A4_WIDTH, A4_HEIGHT);
    PageCanvas canvas(surface);
    double y = cm(2);
    for (int i = 0; i < state.range(0); ++i) {
      // Two hundred different counterparties, as in a year of purchase invoices.
      std::string supplier = "Hurtownia Artykułów Biurowych Kowalski " + std::to_string(i % 200) +
                             " i Wspólnicy Sp. J. (NIP: " + std::to_string(1234567000 + i % 200) + ")";
      auto lines = canvas.wrap_to_width(supplier, font, cm(6.9), 2);
      for (size_t k = 0; k < lines.size(); ++k) canvas.draw_text(cm(2), y + k * cm(0.42), lines[k], font);
      canvas.draw_text(cm(11.8), y, canvas.trim_to_width("FV/2025/03/" + std::to_string(i), font, cm(3.2)), font);
      canvas.draw_text(cm(17.2), y, "1234.56", font, Align::right);
      y += cm(0.42) * static_cast<double>(lines.size()) + cm(0.08);
      if (y > A4_HEIGHT - cm(2)) {
        canvas.new_page();
        y = cm(2);
      }
    }
    benchmark::DoNotOptimize(surface.finish());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CanvasList)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

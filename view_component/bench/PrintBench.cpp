// Pages of generated documents of about 50 and 200 A4 pages with the Qt metrics: counting them (a layout at the page
// width and back) and printing them all to a PDF file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "../../document_model/tests/KelmBuilders.h"
#include "BenchText.h"
#include "PelkKernels.h"
#include "Platform_Paths.h"
#include "Platform_Printer.h"

namespace {

constexpr int kLinesPerPage = 52;  // one-line paragraphs an A4 page with 20 mm margins holds


struct TPagedDocument {
  TPelkPanel panel;
  TPelkPaintBox paint;
  TPelkScrollBar horz{false}, vert{true};
  TPelkKernel k;

  explicit TPagedDocument(int pages) {
    panel.Width = paint.Width = 1200;
    panel.Height = paint.Height = 900;
    k.MainPanel = &panel;
    k.MainPaint = &paint;
    k.HorzScrollBar = &horz;
    k.VertScrollBar = &vert;
    auto d = kelm_test::NewDocument();
    kelm_test::KelmBuilder b(d.get());
    for (int i = 0; i < pages * kLinesPerPage; ++i) b.Paragraph(d.get(), {BenchWords(i, 9)});
    k.Open(std::move(d), "", true, "");
  }
};

TPagedDocument& Paged(int pages) {
  static std::map<int, std::unique_ptr<TPagedDocument>> cache;
  auto& slot = cache[pages];
  if (!slot) slot = std::make_unique<TPagedDocument>(pages);
  return *slot;
}

void BM_PageCount(benchmark::State& state) {
  TPagedDocument& s = Paged(static_cast<int>(state.range(0)));
  int count = 0;
  for (auto _ : state) benchmark::DoNotOptimize(count = s.k.PageCount());
  state.counters["pages"] = count;
}
BENCHMARK(BM_PageCount)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_PrintToPdf(benchmark::State& state) {
  TPagedDocument& s = Paged(static_cast<int>(state.range(0)));
  const std::filesystem::path file = platform::PrivateTempDir() / "print_bench.pdf";
  auto printer = platform::NewPdfPrinter(file);
  platform::TScopedPrinter scope(*printer);
  const int pages = s.k.PageCount();
  for (auto _ : state) {
    printer->BeginDoc();
    s.k.PrintDocument(0, pages - 1, 1, false);
    printer->EndDoc();
  }
  state.counters["pages"] = pages;
  // Seconds per printed page (shown with its unit prefix, e.g. 5m = 5 ms).
  state.counters["per_page"] = benchmark::Counter(static_cast<double>(pages),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_PrintToPdf)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

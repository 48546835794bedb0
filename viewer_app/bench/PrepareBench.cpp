// The auto-format and the screen preparation over long data modules: headings, paragraphs, blank paragraphs,
// paragraphs mixing text and tables, notices and lists.
#include <benchmark/benchmark.h>

#include <string>

#include "../../document_model/tests/KelmBuilders.h"
#include "AutoFormatUnit.h"
#include "ScreenPrepareUnit.h"

namespace {

using kelm_test::KelmBuilder;

TUPtr<TUDocument> LongModule(int items) {
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  KelmBuilder b;
  TUCell* content = b.Table(b.Paragraph(doc.get()), 1, 1)->GetCell(0, 0);
  content->Category = "content";
  for (int i = 0; i < items; ++i) {
    switch (i % 8) {
      case 0: b.Paragraph(content, {"Heading"})->Style = "sidehead" + std::to_string(1 + (i / 8) % 3); break;
      case 1: b.Paragraph(content, {"  "}); break;
      case 2: {
        TUParagraph* p = b.Paragraph(content, {"before "});
        b.Table(p, {{"a", "b"}, {"c", "d"}});
        b.Run(p, " after");
        break;
      }
      case 3: {
        TUTable* t = b.Table(b.Paragraph(content), {{"", "Note"}, {"", "text"}});
        t->Category = "note";
        break;
      }
      case 4: {
        TUTable* t = b.Table(b.Paragraph(content), {{"x", "one"}, {"x", "two"}, {"x", "three"}});
        for (TURow* row : t->Rows) row->ListType = cuList_Arabic;
        break;
      }
      default: b.Paragraph(content, {"Some text of the body, ", "with two runs."}); break;
    }
  }
  return doc;
}

void BM_AutoFormat(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TUPtr<TUDocument> doc = LongModule(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    AutoFormat(doc.get(), nullptr, false, "");
    benchmark::DoNotOptimize(doc.get());
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AutoFormat)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ScreenPrepare(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TUPtr<TUDocument> doc = LongModule(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    TUPtr<TUDocument> prepared = ScreenPrepare(doc.get(), "w.bmp", "n.bmp", nullptr, "", nullptr, "");
    benchmark::DoNotOptimize(prepared.get());
    state.PauseTiming();
    prepared.reset();
    doc.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScreenPrepare)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace



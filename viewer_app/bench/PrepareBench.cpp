// The auto-format and the screen preparation over long generated data modules (every kind of content the passes
// treat), and the revision keys of a paragraph split into a list without repeats. Each at two sizes 10x apart; the
// walk over the module's descendants alone shows what the memory of the machine makes of the larger sizes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/LongModuleSupport.h"
#include "AutoFormatUnit.h"
#include "ScreenPrepareUnit.h"

namespace {

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(10000)->Arg(4000)->Arg(40000); }

void BM_AutoFormat(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    prep_test::LongModule lm = prep_test::MakeLongModule(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    AutoFormat(lm.M.doc.get(), lm.XData.get(), false, "/ph/_sbmp.bmp");
    benchmark::DoNotOptimize(lm.M.doc.get());
    state.PauseTiming();
    lm = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AutoFormat)->Apply(Sizes)->Unit(benchmark::kMillisecond);

void BM_ScreenPrepare(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    prep_test::LongModule lm = prep_test::MakeLongModule(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    TUPtr<TUDocument> prepared =
        ScreenPrepare(lm.M.doc.get(), "/ic/_wbmp.bmp", "/ic/_nbmp.bmp", nullptr, "", lm.XData.get(), "/ph/_sbmp.bmp");
    benchmark::DoNotOptimize(prepared.get());
    state.PauseTiming();
    prepared.reset();
    lm = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScreenPrepare)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// Long lists in one place, where each removal, split and insertion used to cost the length of the list: a content
// cell of blank paragraphs between text ones, a paragraph alternating text and tables, a table of header rows.
prep_test::Module LongLists(int n) {
  prep_test::Module m = prep_test::NewModule(1);
  prep_test::KelmBuilder b;
  for (int i = 0; i < n; ++i) b.Paragraph(m.content, {i % 2 ? "  " : "text"});
  TUParagraph* mixed = b.Paragraph(m.content, {"start"});
  for (int i = 0; i < n / 10; ++i) {
    b.Table(mixed, 1, 1);
    b.Run(mixed, "between");
  }
  TUTable* rows = prep_test::TableIn(m.content, n / 10, 1, true);
  for (TURow* row : rows->Rows) row->Cells[0]->Category = "tableheader";
  return m;
}

void BM_AutoFormatLongLists(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    prep_test::Module m = LongLists(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    AutoFormat(m.doc.get(), nullptr, true, "");
    benchmark::DoNotOptimize(m.doc.get());
    state.PauseTiming();
    m = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AutoFormatLongLists)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One pass over the descendants of a freshly generated module, as each auto-format pass begins.
void BM_DescendantWalk(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    prep_test::LongModule lm = prep_test::MakeLongModule(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    benchmark::DoNotOptimize(lm.M.content->Children().size());
    state.PauseTiming();
    lm = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DescendantWalk)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// A revision string of n keys, every fourth one repeating an earlier key in other letter case.
std::string RevisionKeys(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    if (i) text += ", ";
    text += i % 4 == 3 ? "REV-" + std::to_string(i / 2) : "rev-" + std::to_string(i);
  }
  return text;
}

void BM_CommaSplitUnique(benchmark::State& state) {
  const std::string text = RevisionKeys(static_cast<int>(state.range(0)));
  std::size_t kept = 0;
  for (auto _ : state) {
    std::vector<std::string> list;
    CommaSplit(text, list, true);
    kept = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["kept"] = static_cast<double>(kept);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CommaSplitUnique)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

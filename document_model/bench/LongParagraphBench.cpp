// One long paragraph of alternating plain and bold runs, at two sizes eight times apart: bold over the whole
// paragraph and off again, clearing it, copying it and pasting the copy at its end, and its HTML export. The time of
// the larger size should stay within ten times the smaller one's.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/KelmBuilders.h"
#include "EditBenchSupport.h"
#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_InOut_ExportHTML.h"
#include "Platform_Numbers.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"

namespace {

// A document of one paragraph holding `runs` runs, bold and plain in turn, and its end run.
TUPtr<TUDocument> LongParagraph(int runs) {
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  doc->DocumentPath = "doc";
  const kelm_test::KelmBuilder b(doc.get());
  kelm_test::RunStyle bold;
  bold.Bold = true;
  TUParagraph* p = b.Paragraph(doc.get(), {}, false);
  for (int i = 0; i < runs; ++i) b.Run(p, "run " + platform::IntToStr(i) + " ", i % 2 ? bold : kelm_test::RunStyle{});
  b.EndRun(p);
  return doc;
}

TUParagraph* TheParagraph(TUDocument* doc) { return static_cast<TUParagraph*>(doc->Parts.First()); }

// The paragraph's runs without its end run.
TUSelection Runs(TUDocument* doc) {
  TUParagraph* p = TheParagraph(doc);
  TUSelection s;
  s.UDocument = doc;
  s.Kind = cuSelection_Range;
  s.StartFragment = p->Fragments.First();
  s.StartIndex = 0;
  s.EndFragment = p->Fragments[p->Fragments.Count() - 2];
  s.EndIndex = TUEdit::UObjectLastIndex(s.EndFragment);
  return s;
}

void BM_LongParagraphBold(benchmark::State& state) {
  kelm_bench::OnFreshDocument(
      state, [&] { return LongParagraph(static_cast<int>(state.range(0))); },
      [](TUDocument* doc, TUEdit&) {
        TUSelection s = Runs(doc);
        TUEdit::SetCharsAttrs(&s, nullptr, TUAttrsSet{cuAttr_Bold}, "", cuVAlign_Base, "", "", 0, TUColor{}, true,
                              false, false, false);
        benchmark::DoNotOptimize(TheParagraph(doc)->Fragments.Count());
        return TUPtr<TUSegment>();
      });
  state.counters["runs"] = static_cast<double>(state.range(0));
}

void BM_LongParagraphClear(benchmark::State& state) {
  kelm_bench::OnFreshDocument(
      state, [&] { return LongParagraph(static_cast<int>(state.range(0))); },
      [](TUDocument* doc, TUEdit& edit) {
        TUSelection s = Runs(doc);
        TUCursorPos caret;
        edit.ClearSelection(&s, &caret);
        benchmark::DoNotOptimize(caret.Fragment);
        return TUPtr<TUSegment>();
      });
  state.counters["runs"] = static_cast<double>(state.range(0));
}

void BM_LongParagraphCopyPaste(benchmark::State& state) {
  kelm_bench::OnFreshDocument(
      state, [&] { return LongParagraph(static_cast<int>(state.range(0))); },
      [](TUDocument* doc, TUEdit& edit) {
        TUSelection s = Runs(doc);
        return kelm_bench::CopyAndPaste(edit, s, TheParagraph(doc)->Fragments.Last(), false);
      });
  state.counters["runs"] = static_cast<double>(state.range(0));
}

void BM_LongParagraphExportHTML(benchmark::State& state) {
  TUPtr<TUDocument> doc = LongParagraph(static_cast<int>(state.range(0)));
  const std::string dir = platform::FromFsPath(platform::PrivateTempDir() / "html-bench");
  for (auto _ : state) {
    platform::TMemoryStream page;
    MakeHTMLFromUDocument(*doc, page, dir, dir + "/page.files", "Bench");
    benchmark::DoNotOptimize(page.Bytes().data());
  }
  state.counters["runs"] = static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(BM_LongParagraphBold)->Arg(4000)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongParagraphClear)->Arg(4000)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongParagraphCopyPaste)->Arg(4000)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongParagraphExportHTML)->Arg(4000)->Arg(32000)->Unit(benchmark::kMillisecond);

// Editing operations on a generated document of 10,000 paragraphs (a table in every tenth): copying the whole text;
// copying it and pasting it back at the end, as a segment of this document (/0: every identifier looked up in the
// document's) and as one from elsewhere (/1: everything numbered anew); applying bold to and removing it from the
// whole text; typing into one paragraph.
#include <benchmark/benchmark.h>

#include "../tests/KelmFixtures.h"
#include "EditBenchSupport.h"
#include "Kelm_SDK_Edit.h"

namespace {

constexpr int kParagraphs = 10000;

TUSelection WholeText(TUDocument* doc) {
  TUSelection s;
  s.UDocument = doc;
  s.Kind = cuSelection_Range;
  s.StartFragment = static_cast<TUParagraph*>(doc->Parts.First())->Fragments.First();
  s.StartIndex = 0;
  s.EndFragment = static_cast<TUParagraph*>(doc->Parts.Last())->Fragments.Last();
  s.EndIndex = 0;
  return s;
}

void BM_CopyPasteWholeText(benchmark::State& state) {
  kelm_bench::OnFreshDocument(
      state,
      [] {
        TUPtr<TUDocument> doc = kelm_test::LargeDocument(kParagraphs);
        doc->DocumentPath = "doc";
        return doc;
      },
      [&](TUDocument* doc, TUEdit& edit) {
        TUSelection s = WholeText(doc);
        return kelm_bench::CopyAndPaste(edit, s, s.EndFragment, state.range(0) != 0);
      });
  state.counters["paragraphs"] = kParagraphs;
}

void BM_CopyWholeText(benchmark::State& state) {
  TUPtr<TUDocument> doc = kelm_test::LargeDocument(kParagraphs);
  TUEdit edit;
  edit.UDocument = doc.get();
  TUSelection s = WholeText(doc.get());
  for (auto _ : state) {
    TUPtr<TUSegment> seg = edit.CopySelection(&s);
    benchmark::DoNotOptimize(seg.get());
    state.PauseTiming();
    seg.reset();
    state.ResumeTiming();
  }
  state.counters["paragraphs"] = kParagraphs;
}

void BM_BoldOnAndOffWholeText(benchmark::State& state) {
  TUPtr<TUDocument> doc = kelm_test::LargeDocument(kParagraphs);
  TUSelection s = WholeText(doc.get());
  bool bold = true;
  for (auto _ : state) {
    TUEdit::SetCharsAttrs(&s, nullptr, TUAttrsSet{cuAttr_Bold}, "", cuVAlign_Base, "", "", 0, TUColor{}, bold, false,
                          false, false);
    bold = !bold;
    benchmark::DoNotOptimize(s.EndFragment);
  }
  state.counters["paragraphs"] = kParagraphs;
}

void BM_Typing(benchmark::State& state) {
  TUPtr<TUDocument> doc = kelm_test::LargeDocument(100);
  TUEdit edit;
  edit.UDocument = doc.get();
  auto* p = static_cast<TUParagraph*>(doc->Parts[50]);
  auto caret = TUEdit::CreateTUCursorPos(doc.get(), p->Fragments.Last(), 0, cuCursorPos_Text);
  for (auto _ : state) {
    edit.InsertSymbol(caret.get(), 'x', "", cuVAlign_Base, "", "Arial", 16, TUColor{}, false, false, false);
    if (p->Fragments.Count() > 3 && static_cast<TUChars*>(p->Fragments[p->Fragments.Count() - 2])->Text.size() > 4096)
      edit.DeleteSymbol(caret.get(), false);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_CopyPasteWholeText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyWholeText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoldOnAndOffWholeText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Typing);

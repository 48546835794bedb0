// Editing commands from the call to the repainted frame, on editable generated documents of about 50 and 1,400
// pages in a 1,200 x 900 view with the Qt metrics: pasting 20 paragraphs in the middle of the document, selecting
// everything with its toolbar state, and bold over a selection of three paragraphs.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "BenchEditableView.h"

namespace {

struct TEditedDocument : TBenchEditableView {
  explicit TEditedDocument(int pages) : TBenchEditableView(pages) {
    // The middle of the document in view.
    vert.SetPosition(vert.Max() / 2);
  }
  int Middle() const { return doc->Parts.Count() / 2; }
  void Range(TUFragment* a, int ai, TUFragment* z, int zi) {
    k.UCursorPos.reset();
    k.USelection = std::make_unique<TUSelection>();
    k.USelection->UDocument = doc;
    k.USelection->Kind = cuSelection_Range;
    k.USelection->StartFragment = a;
    k.USelection->StartIndex = ai;
    k.USelection->EndFragment = z;
    k.USelection->EndIndex = zi;
  }
};

TEditedDocument& Edited(int pages) {
  static std::map<int, std::unique_ptr<TEditedDocument>> cache;
  auto& slot = cache[pages];
  if (!slot) slot = std::make_unique<TEditedDocument>(pages);
  return *slot;
}

void BM_PasteTwentyParagraphs(benchmark::State& state) {
  TEditedDocument& s = Edited(static_cast<int>(state.range(0)));
  {
    TUPtr<TUSegment> seg = TUSegment::CreateDefault();
    kelm_test::KelmBuilder b;
    for (int i = 0; i < 20; ++i) b.Paragraph(seg.get(), {BenchWords(1000 + i)});
    s.k.UInOut->ExportUSegmentToClipboard(std::move(seg));
  }
  const int at = s.Middle();
  for (auto _ : state) {
    state.PauseTiming();
    s.k.USelection.reset();
    s.k.UCursorPos = TUEdit::CreateTUCursorPos(s.doc, s.Para(at)->Fragments.First(), 0, cuCursorPos_Text);
    state.ResumeTiming();
    s.k.EditPaste();
    state.PauseTiming();
    // The pasted paragraphs go again, so every round pastes into the same document.
    s.Range(s.Para(at)->Fragments.First(), 0, s.Para(at + 19)->Fragments.Last(), 0);
    s.k.EditClear();
    state.ResumeTiming();
  }
  state.counters["paragraphs"] = s.doc->Parts.Count();
}

void BM_SelectAllWithToolbar(benchmark::State& state) {
  TEditedDocument& s = Edited(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    s.k.EditSelAll();
    benchmark::DoNotOptimize(s.k.Toolbar.FontSizeDefined);
  }
  state.counters["paragraphs"] = s.doc->Parts.Count();
}

void BM_BoldOverASelection(benchmark::State& state) {
  TEditedDocument& s = Edited(static_cast<int>(state.range(0)));
  const int at = s.Middle();
  s.Range(s.Para(at)->Fragments.First(), 4, s.Para(at + 2)->Fragments.First(), 20);
  s.k.SetToolbarAtContext();
  bool bold = true;
  for (auto _ : state) {
    s.k.SetBold(bold);
    bold = !bold;
  }
  s.k.USelection.reset();
  state.counters["paragraphs"] = s.doc->Parts.Count();
}

}  // namespace

BENCHMARK(BM_PasteTwentyParagraphs)->Arg(50)->Arg(1400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAllWithToolbar)->Arg(50)->Arg(1400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoldOverASelection)->Arg(50)->Arg(1400)->Unit(benchmark::kMillisecond);

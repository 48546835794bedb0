// Keys and the mouse from the engine's handler to the repainted frame, in the middle and at the end of editable
// generated documents of about 50 and 1,400 pages in a 1,200 x 900 view with the Qt metrics: a typed character,
// Enter, Backspace, Shift+Down, a move of a drag selection and of a dragged column border. Arguments: pages, then
// 0 the middle, 1 the end.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "BenchEditableView.h"

namespace {

struct TKeyedDocument : TBenchEditableView {
  explicit TKeyedDocument(int pages) : TBenchEditableView(pages) {}
  // The caret at character 10 of the middle paragraph or of the one before the last, brought into view.
  void CaretAt(bool End) {
    k.USelection.reset();
    const int para = End ? doc->Parts.Count() - 2 : doc->Parts.Count() / 2;
    k.UCursorPos = TUEdit::CreateTUCursorPos(doc, Para(para)->Fragments.First(), 10, cuCursorPos_Text);
    k.MoveEnd = 0;
    k.BringCursorToClient();
  }
  void Key(platform::TKeyWord Key, platform::TShiftState Shift = {}) { k.KeyDown(Key, Shift); }
  void Type(char Ch) { k.KeyPress(Ch); }
};

TKeyedDocument& Keyed(int pages) {
  static std::map<int, std::unique_ptr<TKeyedDocument>> cache;
  auto& slot = cache[pages];
  if (!slot) slot = std::make_unique<TKeyedDocument>(pages);
  return *slot;
}

void BM_TypedCharacter(benchmark::State& state) {
  TKeyedDocument& s = Keyed(static_cast<int>(state.range(0)));
  s.CaretAt(state.range(1) != 0);
  for (auto _ : state) {
    s.Type('x');
    state.PauseTiming();
    s.Key(platform::VK_BACK);
    state.ResumeTiming();
  }
  state.counters["paragraphs"] = s.doc->Parts.Count();
}

void BM_Backspace(benchmark::State& state) {
  TKeyedDocument& s = Keyed(static_cast<int>(state.range(0)));
  s.CaretAt(state.range(1) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    s.Type('x');
    state.ResumeTiming();
    s.Key(platform::VK_BACK);
  }
  state.counters["paragraphs"] = s.doc->Parts.Count();
}

void BM_Enter(benchmark::State& state) {
  TKeyedDocument& s = Keyed(static_cast<int>(state.range(0)));
  s.CaretAt(state.range(1) != 0);
  for (auto _ : state) {
    s.Key(platform::VK_RETURN);
    state.PauseTiming();
    s.Key(platform::VK_BACK);  // joins the paragraphs again
    state.ResumeTiming();
  }
  state.counters["paragraphs"] = s.doc->Parts.Count();
}

void BM_ShiftDown(benchmark::State& state) {
  TKeyedDocument& s = Keyed(static_cast<int>(state.range(0)));
  platform::TShiftState shift;
  shift.Include(platform::ssShift);
  for (auto _ : state) {
    state.PauseTiming();
    s.CaretAt(state.range(1) != 0);
    state.ResumeTiming();
    s.Key(platform::VK_DOWN, shift);
  }
  if (!s.k.USelection) state.SkipWithError("Shift+Down made no selection");
  state.counters["paragraphs"] = s.doc->Parts.Count();
}

void BM_DragSelectionMove(benchmark::State& state) {
  TKeyedDocument& s = Keyed(static_cast<int>(state.range(0)));
  s.CaretAt(state.range(1) != 0);
  s.k.PaintMouseMove(&s.k, {}, s.k.CaretPxX + 1, s.k.CaretPxY + 2);
  s.k.PaintMouseDown(&s.k, mbLeft, {}, s.k.CaretPxX + 1, s.k.CaretPxY + 2);
  if (s.k.MouseState != pkMouse_SelRange) state.SkipWithError("the press made no selection drag");
  const int x = s.k.CaretPxX, y = s.k.CaretPxY;
  bool far = false;
  for (auto _ : state) {
    far = !far;
    s.k.PaintMouseMove(&s.k, {}, x + (far ? 300 : 150), y + (far ? 60 : 30));
  }
  s.k.PaintMouseUp(&s.k, mbLeft, {}, x, y);
  s.k.ScrollTimer.stop();
  state.counters["paragraphs"] = s.doc->Parts.Count();
}

// A 3 x 2 table of absolute 100-unit columns in the paragraph at the middle (or the end) of the document, shown;
// its first column's right border is dragged back and forth without a release.
void BM_ColumnBorderDragMove(benchmark::State& state) {
  TBenchEditableView s(static_cast<int>(state.range(0)));
  s.k.KeyMapping = 1;  // as the component sets it: a plain press drags the border
  kelm_test::KelmBuilder b(s.doc);
  const int at = state.range(1) != 0 ? s.doc->Parts.Count() - 2 : s.doc->Parts.Count() / 2;
  TUTable* t = b.Table(s.Para(at), {{"a", "b", "c"}, {"d", "e", "f"}}, 0);
  for (TUCol* c : t->Cols) c->Width = {cuSize_Abs, 100};
  s.k.PlixBuilder->BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
  s.k.ScrollTo(t);
  s.k.UpdateVisuals();
  const TVBlock* cell = t->GetCell(0, 0)->VBlocks->front();
  const int x = cell->LastPxX + cell->LastPxWidth - 2, y = cell->LastPxY + cell->LastPxHeight / 2;
  s.k.PaintMouseMove(&s.k, {}, x, y);
  s.k.PaintMouseDown(&s.k, mbLeft, {}, x, y);
  if (s.k.MouseState != pkMouse_DragCols) state.SkipWithError("the press dragged no column border");
  bool far = false;
  for (auto _ : state) {
    far = !far;
    s.k.PaintMouseMove(&s.k, {}, x + (far ? 40 : 20), y);
  }
  s.k.ScrollTimer.stop();
  state.counters["paragraphs"] = s.doc->Parts.Count();
}

}  // namespace

BENCHMARK(BM_TypedCharacter)->ArgsProduct({{50, 1400}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Backspace)->ArgsProduct({{50, 1400}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Enter)->ArgsProduct({{50, 1400}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShiftDown)->ArgsProduct({{50, 1400}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragSelectionMove)->ArgsProduct({{50, 1400}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnBorderDragMove)->ArgsProduct({{50, 1400}, {0, 1}})->Unit(benchmark::kMillisecond);

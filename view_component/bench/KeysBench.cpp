// Keys and the mouse from the engine's handler to the repainted frame, in the middle and at the end of editable
// generated documents of about 50 and 1,400 pages in a 1,200 x 900 view with the Qt metrics: a typed character,
// Enter, Backspace, Shift+Down and a move of a drag selection. Arguments: pages, then 0 the middle, 1 the end.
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

}  // namespace

BENCHMARK(BM_TypedCharacter)->ArgsProduct({{50, 1400}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Backspace)->ArgsProduct({{50, 1400}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Enter)->ArgsProduct({{50, 1400}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShiftDown)->ArgsProduct({{50, 1400}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragSelectionMove)->ArgsProduct({{50, 1400}, {0, 1}})->Unit(benchmark::kMillisecond);

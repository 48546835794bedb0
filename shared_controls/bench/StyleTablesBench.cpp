// Style tables of N styles (a third of each type, each with two display names and a shortcut) and 3N/10 icons,
// every icon used: saving the table to its file and loading it back, at 250 and 1,000 styles. Goal: each within
// 50 ms at 1,000 styles with 300 icons.
#include <benchmark/benchmark.h>

#include <QImage>
#include <filesystem>
#include <string>

#include "Kavr_StyleTables.h"
#include "Platform_Paths.h"

namespace {

// Adds the icons first, then styles that take them in turn: 1,000 styles get 300 icons, so style
// 301 uses ICON1 again. The count must be at least 4, since 3 * 3 / 10 is 0 and the remainder by
// icons would divide by zero.
void Fill(TKavrStyleTable& t, int styles) {
  TKavrStyleGroup* main = t.AddGroup("Main");
  TKavrStyleGroup* alt = t.AddGroup("Alt");
  t.DefaultGroup = main;
  const int icons = styles * 3 / 10;
  for (int i = 0; i < icons; ++i) {
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(qRgb(i % 256, (i * 7) % 256, 200));
    img.setPixel(3, 4, qRgb(255, 0, 0));
    t.AddIcon("ICON" + std::to_string(i), img);
  }
  for (int i = 0; i < styles; ++i) {
    const TKavrStyleType type = static_cast<TKavrStyleType>(i % 3);
    TKavrStyle* s = t.AddStyle(type);
    s->Name = "Style" + std::to_string(i);
    s->Visible = true;
    s->Icon = "ICON" + std::to_string(i % icons);
    s->Names = {{"Style number " + std::to_string(i), main}, {"S" + std::to_string(i), alt}};
    // Two hex digits of i go into the shortcut: i = 37 is 2 * 16 + 5 and gives 1-2051. From i =
    // 256 on the shortcuts repeat.
    s->ShortCuts = {"1-" + std::string(1, "0123456789ABCDEF"[(i / 16) % 16]) + "0" +
                    std::string(1, "0123456789ABCDEF"[i % 16]) + "1"};
    if (auto* c = dynamic_cast<TKavrComboStyle*>(s)) {
      // A combo refers to its parts by name, here the two styles added just before it; at i = 5
      // that would be Style3 and Style4.
      c->FontStyle = "Style" + std::to_string(i - 2);
      c->ParaStyle = "Style" + std::to_string(i - 1);
    }
  }
}

std::string FileFor(int styles) {
  return platform::FromFsPath(platform::PrivateTempDir() / ("bench-" + std::to_string(styles) + ".sty"));
}

void BM_SaveStyleTable(benchmark::State& state) {
  const int styles = static_cast<int>(state.range(0));
  TKavrStyleTable t;
  Fill(t, styles);
  const std::string file = FileFor(styles);
  // The table is filled before the loop, so the save alone is timed; each iteration writes the
  // same path again.
  for (auto _ : state) t.SaveStyleTable(file);
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(platform::ToFsPath(file)));
}

void BM_LoadStyleTable(benchmark::State& state) {
  const int styles = static_cast<int>(state.range(0));
  const std::string file = FileFor(styles);
  {
    // Writes its own input, so loading does not depend on the save benchmark having run.
    TKavrStyleTable t;
    Fill(t, styles);
    t.SaveStyleTable(file);
  }
  TKavrStyleTable t;
  for (auto _ : state) {
    if (!t.LoadStyleTable(file)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(t.GetIconsCount());
  }
  state.counters["styles"] = t.StylesCount(kstNone);
  state.counters["icons"] = t.GetIconsCount();
}

}  // namespace

BENCHMARK(BM_SaveStyleTable)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStyleTable)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

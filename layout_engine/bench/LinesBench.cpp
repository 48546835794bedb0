// Cutting a long run into blocks and filling lines with it, with the synthetic metrics (layout cost without fonts)
// and with the Qt metrics of the Liberation faces.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>

#include "Platform_Fonts.h"
#include "Plix_SDK_Plix.h"
#include "Plix_SDK_PlixBuilder_Utils.h"

namespace {

// The pieces cycle in threes, so 3 of them give "component of assembly", character 10 and "2 ";
// that character joins its two neighbours into one unbreakable word.
std::string LongText(int words) {
  std::string s;
  for (int i = 0; i < words; ++i) s += (i % 3 == 0 ? "component " : i % 3 == 1 ? "of " : "assembly\n2 ");
  return s;
}

void LayOut(benchmark::State& state, bool synthetic) {
  platform::TSyntheticMetricsProvider provider;
  // Declared after the provider it refers to, so it is destroyed first; left empty, it leaves the
  // Qt metrics in force.
  std::unique_ptr<platform::TScopedMetricsProvider> scope;
  if (synthetic) scope = std::make_unique<platform::TScopedMetricsProvider>(provider);
  TUPtr<TUChars> run = TUChars::CreateDefault();
  run->Font = "Times New Roman";
  run->Size = 16;
  run->Text = LongText(static_cast<int>(state.range(0)));
  TVDocument doc;
  for (auto _ : state) {
    TTextInfo info;
    TVBlockList blocks = TUCharsToVBlocks(run.get(), &doc, info, 0);
    std::vector<std::unique_ptr<TVContainer>> lines;
    int index = 0;
    const int n = static_cast<int>(blocks.size());
    while (index < n) {
      auto line = std::make_unique<TVContainer>();
      line->Kind = cvBlock_Line;
      line->Width = 600;
      TTextInfoArray lineInfos;
      bool tooWide = false;
      // AddToLine starts at the first unplaced block and returns the index to continue from. It
      // also fills lineInfos, which DistributeVBlocksV reads, so the distribution calls come after
      // it.
      index = AddToLine(line.get(), blocks, info, lineInfos, index, tooWide, true);
      DistributeVBlocksH(cuHAlign_Justify, line.get());
      DistributeVBlocksV(lineInfos, line.get());
      lines.push_back(std::move(line));
    }
    benchmark::DoNotOptimize(lines.size());
  }
  // An item is one piece of LongText, which makes the rates of the two sizes comparable.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LinesSynthetic(benchmark::State& state) { LayOut(state, true); }
void BM_LinesQtMetrics(benchmark::State& state) { LayOut(state, false); }

}  // namespace

BENCHMARK(BM_LinesSynthetic)->Arg(1000)->Arg(10000);
BENCHMARK(BM_LinesQtMetrics)->Arg(1000)->Arg(10000);

int main(int argc, char** argv) {
  // Set before the application object is built, because Qt picks its platform plugin there; a
  // value already in the environment is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

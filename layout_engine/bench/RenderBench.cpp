// Drawing one screen of a long laid-out document, hit testing in it, and breaking it into pages, with the Qt
// metrics of the Liberation faces.
#include <benchmark/benchmark.h>

#include <memory>

#include "Plix_SDK_PageBreaks.h"
#include "Plix_SDK_Plix.h"
#include "Plix_SDK_PlixBuilder_Utils.h"

namespace {

// Lines of 600 units filled from one run per paragraph, stacked in the main container (the run objects are kept
// alive by the caller).
struct LongDocument {
  std::vector<TUPtr<TUChars>> runs;
  TVDocument doc;
  explicit LongDocument(int paragraphs) {
    doc.ResizeView(800, 600);
    doc.Scale_PPL = 1.0;
    auto main = std::make_unique<TVContainer>();
    main->Kind = cvBlock_Main;
    main->Width = 640;
    main->BgColor = CreateTUColor(255, 255, 255);
    double y = 0;
    for (int p = 0; p < paragraphs; ++p) {
      TUPtr<TUChars> run = TUChars::CreateDefault();
      run->Font = "Times New Roman";
      run->Size = 16;
      for (int i = 0; i < 40; ++i) run->Text += (i % 3 == 0 ? "component " : i % 3 == 1 ? "of " : "assembly ");
      TTextInfo info;
      TVBlockList blocks = TUCharsToVBlocks(run.get(), &doc, info, 0);
      int index = 0;
      const int n = static_cast<int>(blocks.size());
      while (index < n) {
        auto* line = new TVContainer;
        line->Kind = cvBlock_Line;
        line->Width = 600;
        line->X = 20;
        line->Y = y;
        TTextInfoArray lineInfos;
        bool tooWide = false;
        const int before = index;
        index = AddToLine(line, blocks, info, lineInfos, index, tooWide, true);
        if (index == before) ++index;
        DistributeVBlocksH(cuHAlign_Justify, line);
        DistributeVBlocksV(lineInfos, line);
        main->Add(line);
        y += line->Height;
      }
      runs.push_back(std::move(run));
    }
    main->Height = y;
    doc.MainBlock = std::move(main);
  }
};

void BM_RenderScreen(benchmark::State& state) {
  LongDocument d(static_cast<int>(state.range(0)));
  d.doc.YPos = d.doc.MainBlock->Height / 2;
  for (auto _ : state) d.doc.Render(false);
}

void BM_QueryPoint(benchmark::State& state) {
  LongDocument d(static_cast<int>(state.range(0)));
  d.doc.YPos = d.doc.MainBlock->Height / 2;
  d.doc.Render(false);
  int x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.doc.QueryPoint(20 + x % 600, 300));
    ++x;
  }
}

void BM_PageBreaksMode2(benchmark::State& state) {
  LongDocument d(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TPageBreaks h, v;
    MakePageBreaks(&d.doc, 640, 1000, 2, 10, h, v, 0, 0);
    benchmark::DoNotOptimize(v.size());
  }
}

}  // namespace

BENCHMARK(BM_RenderScreen)->Arg(100)->Arg(2000);
BENCHMARK(BM_QueryPoint)->Arg(100)->Arg(2000);
BENCHMARK(BM_PageBreaksMode2)->Arg(100)->Arg(2000);

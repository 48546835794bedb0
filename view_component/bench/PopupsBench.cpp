// The characters menu over a range of 1,000 and 4,000 linked runs (its common link is read run by run), and the
// mini renderer's single texts: the first render of a three-line text and a cache hit among 1,250 and 5,000 texts.
#include <benchmark/benchmark.h>

#include <QImage>
#include <string>
#include <vector>

#include "../../document_model/tests/KelmBuilders.h"
#include "Kelm_SDK_Edit.h"
#include "MiniRendererUnit.h"
#include "PelkPopups.h"
#include "Platform_QtFonts.h"
#include "Platform_Services.h"

namespace {

// Times a menu over many linked runs, a first render and a cached render. The menu benchmark
// builds its range in memory, and a scripted handler takes the place of the modal popup, counts
// the openings and returns at once. The renderer benchmarks turn lines into strings with Markup
// and then control what the shared cache holds, by clearing it before each render or by filling it
// before the loop. Counters checked after the loops turn a run that measured the wrong path into
// an error.
void BM_CharsMenuOverLinkedRange(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b(doc.get());
  kelm_test::RunStyle linked;
  linked.Link = "DMC-1";
  std::vector<TUParagraph*> paras;
  // 1,000 runs become 100 paragraphs of 10, so n has to be a multiple of 10 for the item count to
  // be right.
  for (int p = 0; p < n / 10; ++p) {
    TUParagraph* para = b.Paragraph(doc.get(), {});
    for (int r = 0; r < 10; ++r) b.Run(para, "word ", linked);
    paras.push_back(para);
  }
  TUSelection range;
  range.UDocument = doc.get();
  range.Kind = cuSelection_Range;
  range.StartFragment = paras.front()->Fragments[0];
  // Index 9 is the tenth fragment, so it has to change together with the number of runs per
  // paragraph.
  range.EndFragment = paras.back()->Fragments[9];
  TResourceForm form;
  form.DBOnline = true;
  platform::TScriptedDialogService dialogs;
  platform::TScopedDialogService scope{dialogs};
  int shown = 0;
  dialogs.ModalHandlers["CharsPopup"] = [&](void*) {
    ++shown;
    return 0;
  };
  for (auto _ : state) form.ExecuteCharsPopup(0, 0, &range);
  if (shown != static_cast<int>(state.iterations())) state.SkipWithError("the menu did not open");
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CharsMenuOverLinkedRange)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

std::string Markup(const std::vector<std::string>& Lines) {
  auto doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b(doc.get());
  for (const std::string& line : Lines) b.Paragraph(doc.get(), {line});
  return TUEdit::GetStringByUDocument(doc.get(), false);
}

void BM_MiniRendererFirstRenderOfThreeLines(benchmark::State& state) {
  platform::TScopedMetricsProvider scope{platform::QtMetricsProvider()};
  const std::string text = Markup({"Remove the pump", "from its bracket", "and cap the lines"});
  for (auto _ : state) {
    // Clearing stays out of the measured time, yet makes every render start from an empty cache.
    state.PauseTiming();
    ClearCache();
    state.ResumeTiming();
    int w = 0, h = 0;
    benchmark::DoNotOptimize(RenderGraphicByString(text, w, h, 0xFFFFFF));
  }
  ClearCache();
}
BENCHMARK(BM_MiniRendererFirstRenderOfThreeLines)->Unit(benchmark::kMillisecond);

void BM_MiniRendererCacheHit(benchmark::State& state) {
  platform::TScopedMetricsProvider scope{platform::QtMetricsProvider()};
  ClearCache();
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    texts.push_back(Markup({"Step " + std::to_string(i)}));
    int w = 100, h = 0;
    RenderGraphicByString(texts.back(), w, h, 0xFFFFFF);
  }
  // The filling above has requested each text once, so a higher count after the loop means that a
  // timed call missed.
  const std::size_t layouts = MiniRendererStats().Layouts;
  std::size_t i = 0;
  for (auto _ : state) {
    int w = 100, h = 0;
    benchmark::DoNotOptimize(RenderGraphicByString(texts[i], w, h, 0xFFFFFF));
    // The stride shares no factor with 1,250 or 5,000, so every text is visited before one
    // repeats: with 1,250 texts the indexes run 0, 419, 838, 7.
    i = (i + 7919) % texts.size();
  }
  if (MiniRendererStats().Layouts != layouts) state.SkipWithError("a cached text was laid out again");
  ClearCache();
}
BENCHMARK(BM_MiniRendererCacheHit)->Arg(1250)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

// The mini renderer as a process diagram uses it, with 100 and 400 distinct box texts: a repaint that finds every
// text in the cache and plays its picture into a 1,200 x 900 image, and the first paint that parses, lays out and
// records every text.
#include <benchmark/benchmark.h>

#include <QImage>
#include <string>
#include <vector>

#include "../../document_model/tests/KelmBuilders.h"
#include "Kelm_SDK_Edit.h"
#include "MiniRendererUnit.h"
#include "Platform_QtFonts.h"

namespace {

// Compares painting serialized box texts from a filled cache with painting them from an empty one.
// BoxTexts builds a two-paragraph document per box and keeps only its string; PaintAll renders
// each string and draws the result at a wrapped position. Both benchmarks paint through PaintAll
// and differ in when ClearCache runs: before the filling paint, or in every iteration. The cache
// outlives a benchmark, so each one also clears it at its end.
std::vector<std::string> BoxTexts(int N) {
  std::vector<std::string> texts;
  texts.reserve(N);
  for (int i = 0; i < N; ++i) {
    auto doc = kelm_test::NewDocument();
    kelm_test::KelmBuilder b(doc.get());
    const std::string first = "Remove pump " + std::to_string(i), second = "from bracket " + std::to_string(i * 7);
    b.Paragraph(doc.get(), {first});
    b.Paragraph(doc.get(), {second});
    texts.push_back(TUEdit::GetStringByUDocument(doc.get(), false));
  }
  return texts;
}

void PaintAll(const std::vector<std::string>& Texts, platform::TCanvas& Canvas) {
  int i = 0;
  for (const std::string& text : Texts) {
    // Both start afresh for each text, so a size left by one call cannot reach the next.
    int w = 140, h = 0;
    platform::TMetafile* m = RenderGraphicByString(text, w, h, 0xFFFFFF);
    // Box 8 lands at x = 1200 % 1100 = 100 and y = 296; the remainders keep each top left corner
    // inside the image.
    m->Draw(Canvas, (i * 150) % 1100, (i * 37) % 850);
    ++i;
  }
}

void BM_MiniRendererCachedRepaint(benchmark::State& state) {
  platform::TScopedMetricsProvider scope{platform::QtMetricsProvider()};
  ClearCache();
  const std::vector<std::string> texts = BoxTexts(static_cast<int>(state.range(0)));
  QImage image(1200, 900, QImage::Format_RGB32);
  {
    platform::TCanvas canvas(&image);
    PaintAll(texts, canvas);
  }
  // Taken after the untimed paint has filled the cache; an unchanged count after the loop shows
  // that the timed texts were hits.
  const std::size_t layouts = MiniRendererStats().Layouts;
  for (auto _ : state) {
    image.fill(Qt::white);
    platform::TCanvas canvas(&image);
    PaintAll(texts, canvas);
    canvas.End();
    benchmark::DoNotOptimize(image.constBits());
  }
  if (MiniRendererStats().Layouts != layouts) state.SkipWithError("a cached text was laid out again");
  state.SetItemsProcessed(state.iterations() * state.range(0));
  ClearCache();
}

void BM_MiniRendererFirstPaint(benchmark::State& state) {
  platform::TScopedMetricsProvider scope{platform::QtMetricsProvider()};
  const std::vector<std::string> texts = BoxTexts(static_cast<int>(state.range(0)));
  QImage image(1200, 900, QImage::Format_RGB32);
  for (auto _ : state) {
    // Clearing is inside the timed part, so its cost counts towards the first paint.
    ClearCache();
    image.fill(Qt::white);
    platform::TCanvas canvas(&image);
    PaintAll(texts, canvas);
    canvas.End();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  ClearCache();
}

}  // namespace

BENCHMARK(BM_MiniRendererCachedRepaint)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MiniRendererFirstPaint)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

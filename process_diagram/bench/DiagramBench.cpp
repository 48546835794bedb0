// Painting a whole diagram (a drag repaints it all): DrawAll of a grid of activity boxes joined by captioned
// connectors on a 1,200 x 900 paint box, at two sizes four times apart.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "KelmBuilders.h"
#include "Kelm_SDK_Edit.h"
#include "Pelk.h"
#include "TechDiagramUnit.h"

namespace {

std::string Markup(const std::string& Text) {
  auto doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b(doc.get());
  b.Paragraph(doc.get(), {Text});
  return TUEdit::GetStringByUDocument(doc.get(), false);
}

// Boxes and connectors in a grid of 20 columns: each box is joined to its right neighbour and to the box below.
std::unique_ptr<TTkDiagram> MakeDiagram(int Boxes, int Connectors) {
  auto d = std::make_unique<TTkDiagram>();
  d->resize(1200 + d->VertBar->Size, 900 + d->HorzBar->Size);
  d->show();
  QApplication::processEvents();
  d->BeginUpdate();
  std::vector<TTkActivityBox*> boxes;
  for (int i = 0; i < Boxes; ++i) {
    TTkActivityBox* b = d->AddActivity(0, 0, 40, 30);
    b->Left = 10 + (i % 20) * 60;
    b->Top = 10 + (i / 20) * 60;
    b->Text = Markup("Step " + std::to_string(i % 12));
    boxes.push_back(b);
  }
  int made = 0;
  for (int i = 0; i < Boxes && made < Connectors; ++i) {
    if (i % 20 != 19 && i + 1 < Boxes) {
      d->AddConnector(boxes[i], boxes[i + 1], false)->SetCaption(Markup(i % 2 ? "yes" : "no"));
      ++made;
    }
    if (made < Connectors && i + 20 < Boxes) {
      d->AddConnector(boxes[i], boxes[i + 20], false)->SetCaption(Markup("next"));
      ++made;
    }
  }
  d->EndUpdate();
  return d;
}

void BM_DrawAll(benchmark::State& State) {
  const int boxes = static_cast<int>(State.range(0)), connectors = static_cast<int>(State.range(1));
  auto d = MakeDiagram(boxes, connectors);
  for (auto _ : State) {
    d->DrawAll();
    benchmark::DoNotOptimize(d->Bitmap.constBits());
  }
  State.counters["connectors"] = d->GetConnectorCount();
}

// The same with the selection moved each time, as a click does.
void BM_SelectAndDraw(benchmark::State& State) {
  auto d = MakeDiagram(static_cast<int>(State.range(0)), static_cast<int>(State.range(1)));
  int i = 0;
  for (auto _ : State) {
    d->GetActivities(i++ % d->GetActivityCount())->SetSelected(true);
    benchmark::DoNotOptimize(d->Bitmap.constBits());
  }
}

}  // namespace

BENCHMARK(BM_DrawAll)->Args({75, 100})->Args({300, 400})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAndDraw)->Args({75, 100})->Args({300, 400})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

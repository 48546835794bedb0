// Editing a process diagram: hit tests over a large diagram, and one step of a box dragged by the mouse (the hit
// test and grip of the move, the move itself, the redraw of the whole diagram and the repaint of the paint box).
// The folder's benchmark main makes the Qt application.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <memory>
#include <random>
#include <vector>

#include "TechDiagramUnit.h"

namespace {

// A diagram of about Count elements on a grid of cells 200 x 150 units: per row of eight cells an activity box,
// a decision box, a note, a sync line, a start and an end point, a titled box and an area, and a connector with a
// bend point from every box to the next.
std::unique_ptr<TTkDiagram> GridDiagram(int Count, int& Width, int& Height) {
  auto d = std::make_unique<TTkDiagram>();
  d->resize(1200, 900);
  d->BeginUpdate();
  std::vector<TTkObject*> boxes;
  const int columns = 40;
  int made = 0;
  for (int i = 0; made < Count; ++i) {
    const int x = (i % columns) * 200 + 20, y = (i / columns) * 150 + 20;
    TTkObject* o = nullptr;
    switch (i % 8) {
      case 0:
        o = d->AddActivity(x, y, 120, 80);
        break;
      case 1:
        o = d->AddDecision(x, y, 120, 80);
        break;
      case 2:
        o = d->AddNote(x, y, 120, 100);
        break;
      case 3:
        o = d->AddSyncLine(x, y, 120);
        break;
      case 4:
        o = d->AddStartPoint(x, y);
        break;
      case 5:
        o = d->AddEndPoint(x, y);
        break;
      case 6:
        o = d->AddTitledBox(x, y, 120, 100, "Title", platform::clWhite);
        break;
      default:
        o = d->AddAreaNote(x, y, 120, 100, platform::clRed, asRect);
        break;
    }
    ++made;
    if (!boxes.empty() && made < Count) {
      TTkConnector* c = d->AddConnector(boxes.back(), o, false);
      c->AddVertex(x - 40, y + 120, 1, nullptr);
      ++made;
    }
    boxes.push_back(o);
    Width = std::max(Width, x + 200);
    Height = std::max(Height, y + 150);
  }
  d->UpdateLock = false;
  return d;
}

void BM_TargetInfo(benchmark::State& State) {
  int w = 0, h = 0;
  auto d = GridDiagram(static_cast<int>(State.range(0)), w, h);
  std::mt19937 random(7);
  std::vector<std::pair<int, int>> points(10'000);
  for (auto& p : points) p = {static_cast<int>(random() % w), static_cast<int>(random() % h)};
  int found = 0;
  for (auto _ : State) {
    for (const auto& [x, y] : points) found += d->TargetInfo(x, y).Kind != otNone;
    benchmark::DoNotOptimize(found);
  }
  State.SetItemsProcessed(State.iterations() * static_cast<std::int64_t>(points.size()));
  State.counters["hit_share"] = static_cast<double>(found) / (State.iterations() * points.size());
}

// Boxes 50 x 40 on a grid of 60 x 60 pixels filling the control, each connected to its right neighbour.
void BM_DragStep(benchmark::State& State) {
  const int count = static_cast<int>(State.range(0));
  TTkDiagram d;
  d.resize(1200, 900);
  d.show();
  QApplication::processEvents();
  d.BeginUpdate();
  const int columns = 20;
  std::vector<TTkActivityBox*> boxes;
  for (int i = 0; i < count; ++i) {
    TTkActivityBox* b = d.AddActivity((i % columns) * 60 + 5, (i / columns) * 60 + 5, 50, 40);
    if (i % columns) d.AddConnector(boxes.back(), b, false);
    boxes.push_back(b);
  }
  d.EndUpdate();
  QWidget* box = d.PaintBox;
  const TTkActivityBox* target = boxes[static_cast<std::size_t>(count / 2)];
  QPoint at(target->Left + 25, target->Top + 20);
  const auto send = [&](QEvent::Type Type, QPoint P) {
    QMouseEvent e(Type, QPointF(P), QPointF(box->mapToGlobal(P)),
                  Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &e);
  };
  send(QEvent::MouseButtonPress, at);
  int step = 0;
  for (auto _ : State) {
    at += QPoint(step % 2 ? -3 : 3, step % 2 ? -2 : 2);
    ++step;
    send(QEvent::MouseMove, at);
    box->repaint();
  }
  send(QEvent::MouseButtonRelease, at);
  State.counters["draws"] = d.DrawCount;
}

}  // namespace

BENCHMARK(BM_TargetInfo)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragStep)->Arg(75)->Arg(300)->Unit(benchmark::kMillisecond);

// The structure-diagram editor: building a diagram of N elements (sections of ten documents, every fifth with a
// task group) and laying it out and drawing it once, at 250 and 1,000 elements; collapsing and expanding one section
// of 25 or 100 documents in a diagram of 1,000, the editor shown. Goals: within 500 ms for 1,000 elements, within 50 ms for the
// collapse and expand of 100.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <vector>

#include "SEUnit.h"

namespace {

void EnsureQt() {
  if (QApplication::instance()) return;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "shared_controls_bench";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
}

TImageList& Pictures() {
  static TImageList list = [] {
    TImageList l;
    for (int i = 0; i < 16; ++i) {
      QImage img(16, 16, QImage::Format_ARGB32);
      img.fill(QColor::fromHsv(i * 20, 200, 200));
      l.Pictures.push_back(img);
    }
    return l;
  }();
  return list;
}

// A root, then sections of ten documents until there are n elements; the element to toggle gets `section` children.
TSEElement* Build(TSEEditor& editor, int n, int section = 0) {
  std::vector<int>* data = new std::vector<int>(static_cast<std::size_t>(n));  // freed by the caller's editor
  TSEElements& els = *editor.Elements();
  TSEElement* root = els.AddChild(nullptr, seSection, nullptr);
  root->SetProperty_Caption("root");
  TSEElement* toggled = nullptr;
  int made = 1;
  if (section > 0) {
    toggled = els.AddChild(root, seSection, nullptr);
    toggled->SetProperty_Caption("big");
    ++made;
    for (int i = 0; i < section; ++i, ++made) els.AddChild(toggled, seDocument, &(*data)[made])->SetProperty_Caption("d");
  }
  TSEElement* current = nullptr;
  for (int i = 0; made < n; ++i, ++made) {
    if (i % 11 == 0) {
      current = els.AddChild(root, seSection, &(*data)[made]);
      current->SetProperty_Caption("section");
      if (i % 55 == 0) current->SetProperty_HasTask(true);
    } else {
      els.AddChild(current, seDocument, &(*data)[made])->SetProperty_Caption("document");
    }
  }
  editor.setProperty("benchData", QVariant::fromValue(reinterpret_cast<quintptr>(data)));
  return toggled;
}

void Free(std::unique_ptr<TSEEditor>& editor) {
  delete reinterpret_cast<std::vector<int>*>(editor->property("benchData").value<quintptr>());
  editor.reset();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_DiagramBuildAndUpdate(benchmark::State& state) {
  EnsureQt();
  Pictures();
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto editor = std::make_unique<TSEEditor>(nullptr, QSize(1280, 1024));
    editor->SetImages(&Pictures());
    editor->resize(800, 600);
    editor->show();
    Build(*editor, n);
    editor->Update();
    state.PauseTiming();
    if (editor->Elements()->Count() != n) state.SkipWithError("wrong count");
    Free(editor);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DiagramBuildAndUpdate)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_DiagramCollapseAndExpand(benchmark::State& state) {
  EnsureQt();
  auto editor = std::make_unique<TSEEditor>(nullptr, QSize(1280, 1024));
  editor->SetImages(&Pictures());
  editor->resize(800, 600);
  editor->show();
  TSEElement* big = Build(*editor, 1000, static_cast<int>(state.range(0)));
  editor->Update();
  for (auto _ : state) {
    big->Activate();  // collapse
    big->Activate();  // expand
  }
  if (!big->Expanded) state.SkipWithError("not expanded again");
  Free(editor);
}
BENCHMARK(BM_DiagramCollapseAndExpand)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

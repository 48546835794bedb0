// Opening the sample's long data module (about 50 pages) in the data-module viewer, in total and by stage: loading
// "index.sgm", the screen preparation, the view's open (its clone of the document, the layout build and the first
// render), and the first painted frame of the view. Closing is left out of every figure.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>
#include <memory>

#include "InternalPelkViewerFrameUnit.h"
#include "Kelm_SDK_InOut.h"
#include "Pelk.h"
#include "Platform_Paths.h"
#include "PowerPelkViewerUnit.h"
#include "SamplePublication.h"
#include "ScreenPrepareUnit.h"

namespace fs = std::filesystem;

namespace {

// What the stages share: the module's folder and the two parsed XML files, which are lent out as
// raw pointers and stay owned here.
struct TIssue {
  fs::path Folder;
  std::unique_ptr<TXMLElement> XData;
  std::unique_ptr<TXMLElement> PictXML;
  fs::path PictFolder;
};

// Built at the first call and kept until the program ends. The benchmarks call it before their
// loops, so finding the folder and parsing the XML stay out of the figures.
const TIssue& LongIssue() {
  static const TIssue issue = [] {
    TIssue i;
    const fs::path& pub = samples::SharedSamplePublication();
    // The walk does not stop at a match, so among several folders of that name the last one
    // visited would be kept.
    for (const auto& entry : fs::recursive_directory_iterator(pub))
      if (entry.is_directory() && entry.path().filename() == samples::sample_ids::DescriptionDoc) i.Folder = entry.path();
    i.XData = LoadXMLFromFile(i.Folder / "xdata.xml");
    i.PictFolder = pub / "Design" / "pict";
    i.PictXML = LoadXMLFromFile(i.PictFolder / "pict.xml");
    return i;
  }();
  return issue;
}

// Gives the preparation the same icons, picture list and extra data in each benchmark, so the
// stages work on equal documents.
TUPtr<TUDocument> Prepare(TUDocument* loaded) {
  const TIssue& i = LongIssue();
  return ScreenPrepare(loaded, platform::FromFsPath(TempIconFile("_wbmp.bmp")),
                       platform::FromFsPath(TempIconFile("_nbmp.bmp")), i.PictXML.get(),
                       platform::FromFsPath(i.PictFolder), i.XData.get(),
                       platform::FromFsPath(TempIconFile("_sbmp.bmp")));
}

void BM_OpenLoad(benchmark::State& state) {
  const fs::path index = LongIssue().Folder / "index.sgm";
  for (auto _ : state) benchmark::DoNotOptimize(TUInOut::LoadUDocumentFromPath(index));
}
BENCHMARK(BM_OpenLoad)->Unit(benchmark::kMillisecond);

void BM_OpenPreparation(benchmark::State& state) {
  const fs::path index = LongIssue().Folder / "index.sgm";
  for (auto _ : state) {
    // Every round prepares a newly loaded document, and the loading itself is not timed.
    state.PauseTiming();
    TUPtr<TUDocument> doc = TUInOut::LoadUDocumentFromPath(index);
    state.ResumeTiming();
    benchmark::DoNotOptimize(Prepare(doc.get()));
  }
}
BENCHMARK(BM_OpenPreparation)->Unit(benchmark::kMillisecond);

void BM_OpenViewOpen(benchmark::State& state) {
  TUPtr<TUDocument> loaded = TUInOut::LoadUDocumentFromPath(LongIssue().Folder / "index.sgm");
  // Prepared once and opened again in each round; only the view's state has to be reset between
  // rounds.
  TUPtr<TUDocument> doc = Prepare(loaded.get());
  TPelkReadingView view(nullptr);
  view.Widget()->resize(800, 600);
  for (auto _ : state) {
    view.OpenUDocument(*doc);
    state.PauseTiming();
    view.CloseLocal();  // closing is not part of opening
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenViewOpen)->Unit(benchmark::kMillisecond);

void BM_OpenFirstFrame(benchmark::State& state) {
  TUPtr<TUDocument> loaded = TUInOut::LoadUDocumentFromPath(LongIssue().Folder / "index.sgm");
  TUPtr<TUDocument> doc = Prepare(loaded.get());
  TPelkReadingView view(nullptr);
  view.Widget()->resize(800, 600);
  for (auto _ : state) {
    // The reverse of the benchmark above: closing and opening are untimed and the grab alone
    // counts. A fresh open before each grab makes every frame a first one.
    state.PauseTiming();
    view.CloseLocal();
    view.OpenUDocument(*doc);
    state.ResumeTiming();
    benchmark::DoNotOptimize(view.Widget()->grab());
  }
}
BENCHMARK(BM_OpenFirstFrame)->Unit(benchmark::kMillisecond);

void BM_OpenTotal(benchmark::State& state) {
  QWidget window;
  // Declared after its parent window, so it is destroyed first and leaves the window's child list;
  // in the other order the window would delete an object that lives on the stack.
  TPowerPelkViewer viewer(&window, PelkReadingViews());
  window.resize(800, 600);
  viewer.resize(800, 600);
  const TIssue& i = LongIssue();
  for (auto _ : state) {
    viewer.Open(i.Folder, i.PictXML.get(), i.PictFolder);
    // The grab is timed together with Open, so the total reaches up to a painted viewer.
    benchmark::DoNotOptimize(viewer.grab());
    state.PauseTiming();
    viewer.Close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenTotal)->Unit(benchmark::kMillisecond);

}  // namespace

// Runs the benchmarks registered in all files linked into the program. The platform must be chosen
// before QApplication is constructed, which reads it; a value already set in the environment wins.
// QApplication and then Initialize take their own arguments out of argv, and anything left over
// ends the run with 1.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The video panel's Open of an uncompressed AVI (a document opens one panel per video block): the container read
// by libavformat, Qt Multimedia's player given the file, the panel sized. Two picture sizes, 16 times apart in
// pixels. Goal: within 30 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "Platform_Paths.h"
#include "Platform_TestSupport.h"
#include "Platform_TestVideos.h"
#include "VideoPanels.h"
#include "BenchApplication.h"

namespace {

void EnsureVideoApplication() {
  if (!std::getenv("QT_MEDIA_BACKEND")) setenv("QT_MEDIA_BACKEND", "ffmpeg", 1);
  EnsureBenchApplication();
}

void BM_VideoPanelOpen(benchmark::State& state) {
  EnsureVideoApplication();
  platform::TTempFolder dir("videobench");
  platform::TTestAvi avi;
  avi.Width = static_cast<int>(state.range(0));
  avi.Height = avi.Width * 3 / 4;
  avi.Frames = 25;
  avi.Fps = 25;
  const auto file = dir / "clip.avi";
  if (!avi.Write(file)) {
    state.SkipWithError("cannot write the video");
    return;
  }
  TVideoPanel panel;
  panel.SetFileName(platform::FromFsPath(file));
  for (auto _ : state) {
    panel.Open();
    if (panel.VideoWidth != avi.Width) {
      state.SkipWithError("the video did not open");
      break;
    }
  }
  state.SetLabel(std::to_string(avi.Width) + "x" + std::to_string(avi.Height));
}
BENCHMARK(BM_VideoPanelOpen)->Arg(80)->Arg(320)->Unit(benchmark::kMillisecond);

}  // namespace

// A frame after a 50 px scroll step of a 1,200 x 900 view in which 20 host controls are visible, in documents of
// 20 and 80 screens (the controls repeat every screen).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QWidget>
#include <map>
#include <memory>

#include "../../document_model/tests/KelmBuilders.h"
#include "PelkKernels.h"
#include "PelkKernels_Exports.h"

namespace {

// Times how a view with visible host controls reacts to a small scroll. A TShownControls joins
// plain surfaces, two scroll bars and a kernel, and its hook answers each request for a control
// with a TBenchControl. Shown keeps one such view per screen count, and the benchmark moves that
// view's vertical bar to and fro. Repeated runs with the same argument therefore share the
// document and the scroll position.
constexpr int kViewWidth = 1200, kViewHeight = 900;

// Fixed sizes and a flat fill keep elaborate control drawing out of the measured frame.
class TBenchControl : public TPelkControl {
 public:
  TBenchControl() : TPelkControl(nullptr, true) {}
  void BuildView() override {
    if (DrawBitmap && !DrawBitmap->isNull()) DrawBitmap->fill(Qt::darkCyan);
  }
  bool DrawToCanvas(platform::TCanvas*, int, int, int, int, double) override { return false; }
  std::string GetHTML(const std::string&, int) override { return {}; }
  void CalculateNewSize(double&, double&) override {}
  double GetNaturalWidth() override { return 200; }
  double GetNaturalHeight() override { return 30; }
  std::string GetControlType() override { return "Bench"; }
};

struct TWidgetPanel : TPelkPanel {
  QWidget widget;
  QWidget* ControlParent() override { return &widget; }
};

struct TShownControls {
  TWidgetPanel panel;
  TPelkPaintBox paint;
  TPelkScrollBar horz{false}, vert{true};
  // Declared last, so it is destroyed first, while the surfaces and bars it points to still exist.
  TPelkKernel k;

  explicit TShownControls(int screens) {
    panel.Width = paint.Width = kViewWidth;
    panel.Height = paint.Height = kViewHeight;
    panel.widget.resize(kViewWidth, kViewHeight);
    k.MainPanel = &panel;
    k.MainPaint = &paint;
    k.HorzScrollBar = &horz;
    k.VertScrollBar = &vert;
    k.OnCreateControlHook = [](TPelkSender, TUControl*, bool, QWidget*& Control) { Control = new TBenchControl(); };
    auto doc = kelm_test::NewDocument();
    kelm_test::KelmBuilder b(doc.get());
    // A screen: 20 paragraphs of a line of text and one control each (about 45 px a paragraph).
    for (int i = 0; i < screens * 20; ++i) {
      TUParagraph* p = b.Paragraph(doc.get(), {"control " + std::to_string(i) + " "});
      b.Control(p, "Unassigned", {}, {}, 1);
    }
    k.Open(std::move(doc), "", true, "");
  }
};

TShownControls& Shown(int screens) {
  static std::map<int, std::unique_ptr<TShownControls>> cache;
  auto& slot = cache[screens];
  // Google Benchmark may call the function several times to settle the iteration count; the
  // document is built on the first call only.
  if (!slot) slot = std::make_unique<TShownControls>(screens);
  return *slot;
}

void BM_ScrollFrameWithHostControls(benchmark::State& state) {
  TShownControls& s = Shown(static_cast<int>(state.range(0)));
  const int start = (s.vert.Max() - s.vert.PageSize()) / 2;
  s.vert.SetPosition(start);
  bool down = true;
  for (auto _ : state) {
    // The first step goes from start to start + 50 and the next one back, so each iteration moves
    // by 50 and the view never drifts.
    s.vert.SetPosition(down ? start + 50 : start);
    down = !down;
    benchmark::DoNotOptimize(s.paint.FramesDrawn);
  }
  state.counters["controls"] = s.k.OleRegistry->GetCount();
  state.counters["content_px"] = s.vert.Max() + 1;
}

}  // namespace

BENCHMARK(BM_ScrollFrameWithHostControls)->Arg(20)->Arg(80)->Unit(benchmark::kMillisecond);

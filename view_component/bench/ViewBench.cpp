// A frame of the view after a 50 px scroll step: a 1,200 x 900 view at the top, the middle and the end of generated
// documents of about 50 and 1,400 pages, with the Qt metrics of the installed faces. The anchor draws the same
// viewport of the same text with QTextDocument::drawContents.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "../../document_model/tests/KelmBuilders.h"
#include "PelkKernels.h"

namespace {

constexpr int kViewWidth = 1200, kViewHeight = 900;
constexpr int kLinesPerPage = 60;

std::string LineText(int i) {
  static const char* const words[] = {"the", "hydraulic", "pump", "assembly", "is", "removed", "from",
                                      "its", "bracket", "after", "draining", "the", "reservoir", "fully"};
  std::string s;
  for (int w = 0; w < 11; ++w) {
    if (w) s += ' ';
    s += words[(i * 7 + w * 3) % 14];
  }
  return s;
}

// One shown document: the kernel on plain surfaces, laid out by the builder at open.
struct TShownDocument {
  TPelkPanel panel;
  TPelkPaintBox paint;
  TPelkScrollBar horz{false}, vert{true};
  TPelkKernel k;
  std::unique_ptr<QTextDocument> anchor;

  explicit TShownDocument(int pages) {
    panel.Width = paint.Width = kViewWidth;
    panel.Height = paint.Height = kViewHeight;
    k.MainPanel = &panel;
    k.MainPaint = &paint;
    k.HorzScrollBar = &horz;
    k.VertScrollBar = &vert;
    auto doc = kelm_test::NewDocument();
    kelm_test::KelmBuilder b(doc.get());
    std::string plain;
    for (int i = 0; i < pages * kLinesPerPage; ++i) {
      b.Paragraph(doc.get(), {LineText(i)});
      plain += LineText(i) + "\n";
    }
    k.Open(std::move(doc), "", true, "");
    anchor = std::make_unique<QTextDocument>();
    QFont font("Liberation Sans");
    font.setPixelSize(16);
    anchor->setDefaultFont(font);
    anchor->setPlainText(QString::fromStdString(plain));
    anchor->setTextWidth(kViewWidth);
  }
};

TShownDocument& Shown(int pages) {
  static std::map<int, std::unique_ptr<TShownDocument>> cache;
  auto& slot = cache[pages];
  if (!slot) slot = std::make_unique<TShownDocument>(pages);
  return *slot;
}

// range(0): pages; range(1): 0 top, 1 middle, 2 end.
int StartPosition(TPelkScrollBar& bar, int where) {
  const int last = bar.Max() - bar.PageSize() - 50;
  return where == 0 ? 0 : where == 1 ? last / 2 : last;
}

void BM_ViewScrollFrame(benchmark::State& state) {
  TShownDocument& s = Shown(static_cast<int>(state.range(0)));
  const int start = StartPosition(s.vert, static_cast<int>(state.range(1)));
  s.vert.SetPosition(start);
  bool down = true;
  for (auto _ : state) {
    s.vert.SetPosition(down ? start + 50 : start);
    down = !down;
    benchmark::DoNotOptimize(s.paint.FramesDrawn);
  }
  state.counters["content_px"] = s.vert.Max() + 1;
}

// The layout engine's Render alone at the same scroll positions: the share of the frame that is not the kernel's.
void BM_RenderOnly(benchmark::State& state) {
  TShownDocument& s = Shown(static_cast<int>(state.range(0)));
  const int start = StartPosition(s.vert, static_cast<int>(state.range(1)));
  s.vert.SetPosition(start);
  for (auto _ : state) {
    s.k.VDocument->Render(false);
    benchmark::DoNotOptimize(s.k.VDocument->View);
  }
}

void BM_QTextDocumentViewport(benchmark::State& state) {
  TShownDocument& s = Shown(static_cast<int>(state.range(0)));
  QTextDocument& doc = *s.anchor;
  const double height = doc.size().height();
  const int where = static_cast<int>(state.range(1));
  const double start = where == 0 ? 0 : where == 1 ? (height - kViewHeight) / 2 : height - kViewHeight - 50;
  QImage frame(kViewWidth, kViewHeight, QImage::Format_RGB32);
  bool down = true;
  for (auto _ : state) {
    const double top = down ? start + 50 : start;
    down = !down;
    frame.fill(Qt::white);
    QPainter p(&frame);
    p.translate(0, -top);
    doc.drawContents(&p, QRectF(0, top, kViewWidth, kViewHeight));
    p.end();
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.counters["content_px"] = height;
}

}  // namespace

BENCHMARK(BM_ViewScrollFrame)->ArgsProduct({{50, 1400}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderOnly)->ArgsProduct({{50, 1400}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTextDocumentViewport)->ArgsProduct({{50, 1400}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);  // host controls are widgets
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// A view engine wired to fake surfaces, measured with the synthetic metrics, and helpers that lay a small
// document's top-level paragraphs out one line each (with the layout engine's own line operations) when a test
// needs lines it controls exactly.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "../../layout_engine/tests/PlixRenderSupport.h"
#include "KelmBuilders.h"
#include "ObservedExceptions.h"
#include "PelkKernels.h"
#include "Platform_Fonts.h"

namespace pelk_test {

struct TKernelFixture {
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  TPelkPanel panel;
  TPelkPaintBox paint;
  TPelkScrollBar horz{false}, vert{true};
  TPelkKernel k;

  explicit TKernelFixture(int width = 400, int height = 300) {
    panel.Width = paint.Width = width;
    panel.Height = paint.Height = height;
    k.MainPanel = &panel;
    k.MainPaint = &paint;
    k.HorzScrollBar = &horz;
    k.VertScrollBar = &vert;
    k.HorzScrollBarSize = 17;
    k.VertScrollBarSize = 17;
    horz.Enabled = vert.Enabled = false;
    horz.Visible = vert.Visible = false;
  }
};

// Drops every laid-out block the kernel's document knows and puts a new main block of the given size in place.
inline TVContainer* NewMainBlock(TPelkKernel& k, double width, double height) {
  for (TUObject* obj : k.UDocument->Children()) obj->VBlocks.reset();
  k.VDocument->MainBlock = plix_test::NewMain(width, height);
  return k.VDocument->MainBlock.get();
}

// Every top-level paragraph of the shown document as one line (its runs, then its end run), stacked from the top;
// the main block is as high as the lines (at least minHeight).
inline std::vector<TVContainer*> LayOutLines(TPelkKernel& k, double width = 400, double minHeight = 0) {
  TVContainer* main = NewMainBlock(k, width, 0);
  std::vector<TVContainer*> lines;
  double y = 0;
  for (TUAreaPart* part : k.UDocument->Parts) {
    auto* para = dynamic_cast<TUParagraph*>(part);
    if (!para) continue;
    std::vector<TUChars*> runs;
    for (TUFragment* f : para->Fragments)
      if (auto* c = dynamic_cast<TUChars*>(f)) runs.push_back(c);
    TVContainer* line = plix_test::AddTextLine(main, *k.VDocument, para, runs, 0, y, width);
    y += line->Height;
    lines.push_back(line);
  }
  main->Height = std::max(y, minHeight);
  return lines;
}

// Where screenshots go: screenshots/ in the test's working folder.
inline std::filesystem::path Screenshot(const std::string& name) { return plix_test::ScreenshotPath(name); }

}  // namespace pelk_test

// A view engine wired to fake surfaces and measured with the synthetic metrics, and a helper that puts a hand-made
// main block in place of the built one when a test needs a content size or blocks it controls exactly.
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

// A kernel wired to fake surfaces of the given size, measured by whatever metrics provider is in force.
struct TKernelSurfaces {
  TPelkPanel panel;
  TPelkPaintBox paint;
  TPelkScrollBar horz{false}, vert{true};
  TPelkKernel k;

  explicit TKernelSurfaces(int width = 400, int height = 300) {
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

struct TSyntheticMetrics {
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
};

// The surfaces measured with the synthetic metrics (installed before the kernel is made).
struct TKernelFixture : TSyntheticMetrics, TKernelSurfaces {
  explicit TKernelFixture(int width = 400, int height = 300) : TKernelSurfaces(width, height) {}
};

// Drops every laid-out block the kernel's document knows and puts a new main block of the given size in place.
inline TVContainer* NewMainBlock(TPelkKernel& k, double width, double height) {
  for (TUObject* obj : k.UDocument->Children()) obj->VBlocks.reset();
  k.VDocument->MainBlock = plix_test::NewMain(width, height);
  return k.VDocument->MainBlock.get();
}

// Where screenshots go: screenshots/ in the test's working folder.
inline std::filesystem::path Screenshot(const std::string& name) { return plix_test::ScreenshotPath(name); }

}  // namespace pelk_test

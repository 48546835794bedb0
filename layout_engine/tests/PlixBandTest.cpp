// A large container draws and hit-tests only the children in the view's band: checked against the same blocks
// held by small containers (which are walked whole), so every box, visibility flag, pixel and hit must agree,
// with a tall child that overlaps many lines, a late child placed high up, scrolling both ways, a child inserted
// between frames and a view on a canvas.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "Platform_Canvas.h"
#include "PlixRenderSupport.h"

using namespace plix_test;

namespace {

constexpr int kView = 60;  // the view is kView x kView pixels

struct TBox {
  double x, y, w, h;
};

// The boxes: a column of 10-unit rows, a tall one early (a float beside many lines) and one late in child order
// but near the top (an absolute block).
std::vector<TBox> Boxes() {
  std::vector<TBox> b;
  for (int i = 0; i < 120; ++i) b.push_back({0, i * 10.0, 40, 10});
  b[7] = {42, 60, 10, 400};
  b.push_back({50, 5, 8, 8});
  return b;
}

TUColor ColorOf(std::size_t i) {
  return CreateTUColor(static_cast<int>(i * 37 % 256), static_cast<int>(i * 91 % 256), static_cast<int>(i * 53 % 256));
}

// Flat: every box a child of the main container. Grouped: the same boxes in groups of 20 under transparent
// table containers that cover the main one, so every container is walked whole.
struct TTwoTrees {
  TVDocument flat, grouped;
  std::vector<TVContainer*> f, g;

  TTwoTrees() {
    for (TVDocument* d : {&flat, &grouped}) {
      d->ResizeView(kView, kView);
      d->Scale_PPL = 1.0;
      d->MainBlock = NewMain(kView, 1200);
    }
    TVContainer* group = nullptr;
    const std::vector<TBox> boxes = Boxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const TBox& b = boxes[i];
      f.push_back(AddContainer(flat.MainBlock.get(), cvBlock_UBlock, b.x, b.y, b.w, b.h, ColorOf(i), false));
      if (i % 20 == 0) group = AddContainer(grouped.MainBlock.get(), cvBlock_UTable, 0, 0, kView, 1200);
      g.push_back(AddContainer(group, cvBlock_UBlock, b.x, b.y, b.w, b.h, ColorOf(i), false));
    }
  }
  void Insert(std::size_t at, const TBox& b) {
    auto make = [&](TVContainer* parent, int index) {
      auto* c = new TVContainer;
      c->Kind = cvBlock_UBlock;
      c->X = b.x;
      c->Y = b.y;
      c->Width = b.w;
      c->Height = b.h;
      c->BgColor = CreateTUColor(255, 0, 255);
      parent->Add(c, index);
      return c;
    };
    f.insert(f.begin() + static_cast<long>(at), make(flat.MainBlock.get(), static_cast<int>(at)));
    TVContainer* group = g[at]->Parent;
    int index = 0;
    while (group->Contents[static_cast<std::size_t>(index)] != g[at]) ++index;
    g.insert(g.begin() + static_cast<long>(at), make(group, index));
  }
  void ExpectSame(const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(f.size(), g.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
      EXPECT_EQ(f[i]->LastVisible, g[i]->LastVisible) << "box " << i;
      if (f[i]->LastVisible && g[i]->LastVisible) {
        EXPECT_EQ(f[i]->LastPxX, g[i]->LastPxX) << "box " << i;
        EXPECT_EQ(f[i]->LastPxY, g[i]->LastPxY) << "box " << i;
        EXPECT_EQ(f[i]->LastPxHeight, g[i]->LastPxHeight) << "box " << i;
      }
    }
  }
  void ExpectSameFrame(double YPos, const char* what) {
    SCOPED_TRACE(what);
    flat.YPos = grouped.YPos = YPos;
    flat.Render(false);
    grouped.Render(false);
    ExpectSame(what);
    EXPECT_EQ(flat.View->Image(), grouped.View->Image());
    for (int y = 0; y < kView; y += 3)
      for (int x = 0; x < kView; x += 3) {
        const TVPointInfo a = flat.QueryPoint(x, y), b = grouped.QueryPoint(x, y);
        const auto at = [](const std::vector<TVContainer*>& v, TVBlock* blk) {
          for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i] == blk) return static_cast<int>(i);
          return -1;
        };
        EXPECT_EQ(a.Kind, b.Kind) << x << "," << y;
        EXPECT_EQ(at(f, a.Block), at(g, b.Block)) << x << "," << y;
      }
  }
};

TEST(PlixBand, ALargeContainerDrawsAndHitsAsIfWalkedWhole) {
  TTwoTrees t;
  const struct {
    const char* what;
    double y;
  } frames[] = {{"top", 0},       {"the tall box in view", 300}, {"half a row", 305.5}, {"near the end", 1150},
                {"back up", 95},  {"below everything", 5000},    {"top again", 0}};
  for (const auto& fr : frames) t.ExpectSameFrame(fr.y, fr.what);
  // The last frame shows the late box near the top and the first rows; the tall box is out of view.
  EXPECT_TRUE(t.f.back()->LastVisible);
  EXPECT_TRUE(t.f[0]->LastVisible);
  EXPECT_FALSE(t.f[7]->LastVisible);
  EXPECT_FALSE(t.f[60]->LastVisible);

  // A child inserted between frames is seen by the next frame.
  t.ExpectSameFrame(400, "before the insertion");
  t.Insert(41, {10, 405, 20, 20});
  t.ExpectSameFrame(400, "after the insertion");
  t.ExpectSameFrame(20, "scrolled away from it");
  EXPECT_FALSE(t.f[41]->LastVisible);
}

TEST(PlixBand, ACanvasClipDrawsTheSameBlocks) {
  TTwoTrees t;
  for (double y : {0.0, 333.0, 1000.0}) {
    SCOPED_TRACE(y);
    QImage a(kView, kView, QImage::Format_RGB32), b(kView, kView, QImage::Format_RGB32);
    a.fill(Qt::black);
    b.fill(Qt::black);
    for (auto [doc, image] : {std::pair{&t.flat, &a}, std::pair{&t.grouped, &b}}) {
      platform::TCanvas canvas(image);
      doc->Canvas = &canvas;
      doc->CanvasScale = 1.5;
      doc->CanvasRegionX = 0;
      doc->CanvasRegionY = y;
      doc->CanvasRegionWidth = kView / 1.5;
      doc->CanvasRegionHeight = kView / 1.5;
      doc->RenderToCanvas(false);
      canvas.End();
      doc->Canvas = nullptr;
    }
    t.ExpectSame("canvas");
    EXPECT_EQ(a, b);
  }
}

TEST(PlixBand, IndexOfChildFollowsInsertions) {
  TTwoTrees t;
  TVContainer* main = t.flat.MainBlock.get();
  for (std::size_t i : {0ul, 7ul, 8ul, 60ul, 120ul}) EXPECT_EQ(main->IndexOfChild(t.f[i]), static_cast<int>(i));
  t.Insert(3, {0, 1100, 5, 5});  // placed far below its neighbours in child order
  for (std::size_t i : {3ul, 4ul, 121ul}) EXPECT_EQ(main->IndexOfChild(t.f[i]), static_cast<int>(i));
  EXPECT_EQ(main->IndexOfChild(t.g[5]), -1);
  EXPECT_EQ(main->IndexOfChild(nullptr), -1);
}

}  // namespace

// Hand-built visual trees for the drawing, hit-test and page-breaking tests: containers with coordinates, and lines
// of real words cut with the current metrics provider.
#pragma once

#include <QImage>
#include <filesystem>
#include <string>

#include "PlixTestSupport.h"

namespace plix_test {

inline TVContainer* AddContainer(TVContainer* parent, TVBlockKind kind, double x, double y, double w, double h,
                                 TUColor bg = {}, bool transparent = true) {
  auto* c = new TVContainer;
  c->Kind = kind;
  c->X = x;
  c->Y = y;
  c->Width = w;
  c->Height = h;
  c->BgColor = bg;
  c->Transparent = transparent;
  parent->Add(c);
  return c;
}

inline std::unique_ptr<TVContainer> NewMain(double w, double h, TUColor bg = CreateTUColor(255, 255, 255)) {
  auto m = std::make_unique<TVContainer>();
  m->Kind = cvBlock_Main;
  m->Width = w;
  m->Height = h;
  m->BgColor = bg;
  m->Transparent = false;
  return m;
}

inline void SetBorder(TVContainer* c, TUSideType side, double width, TUBorderType style, TUColor color) {
  c->HasBorder[side] = true;
  c->BorderWidth[side] = width;
  c->BorderStyle[side] = style;
  c->BorderColor[side] = color;
}

// A line of the runs' blocks at (x, y) in area, laid out as the line builder does, left aligned; each run is kept
// in its paragraph and gets its blocks in its VBlocks cache.
inline TVContainer* AddTextLine(TVContainer* area, TVDocument& vdoc, TUParagraph* para,
                                const std::vector<TUChars*>& runs, double x, double y, double width) {
  auto* line = AddContainer(area, cvBlock_Line, x, y, width, 1);
  line->UObject = para;
  line->BgColor = area->BgColor;
  TTextInfoArray lineInfos;
  for (TUChars* run : runs) {
    TTextInfo info;
    TVBlockList blocks = TUCharsToVBlocks(run, &vdoc, info, 0);
    if (!run->VBlocks) run->VBlocks = std::make_unique<TVBlockList>();
    *run->VBlocks = blocks;
    bool tooWide = false;
    // Without a width limit, so every block lands on this line.
    AddToLine(line, blocks, info, lineInfos, 0, tooWide, false);
    for (TVBlock* b : blocks)
      if (auto* s = dynamic_cast<TVSpace*>(b)) s->Disabled = false;
  }
  DistributeVBlocksV(lineInfos, line);
  return line;
}

// The RGB of a view pixel.
inline unsigned Rgb(TView& view, int x, int y) { return view.Image().pixel(x, y) & 0xFFFFFFu; }
inline unsigned Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }
inline unsigned Rgb(TUColor c) { return (unsigned(c.R) << 16) | (unsigned(c.G) << 8) | c.B; }

// Where a test saves a picture for a person to look at: screenshots/ in the working folder of the test.
inline std::filesystem::path ScreenshotPath(const std::string& name) {
  std::filesystem::path dir = std::filesystem::current_path() / "screenshots";
  std::filesystem::create_directories(dir);
  return dir / (name + ".png");
}

}  // namespace plix_test

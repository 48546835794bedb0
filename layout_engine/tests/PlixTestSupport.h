// Shared helpers of the layout engine's tests: a visual document measured with the synthetic metrics, runs cut into
// blocks, and a one-line text form of a line's placement.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../../document_model/tests/KelmBuilders.h"
#include "Platform_Fonts.h"
#include "Platform_Numbers.h"
#include "Plix_SDK_Plix.h"
#include "Plix_SDK_PlixBuilder_Utils.h"

namespace plix_test {

// A document and a visual document measured with the synthetic provider (every advance is size / 2).
struct SyntheticFixture {
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b{doc.get()};
  TVDocument vdoc;
  TUParagraph* para = b.Paragraph(doc.get(), {}, false);

  explicit SyntheticFixture(bool precise = false) {
    vdoc.PreciseMetrics = precise;
    vdoc.EOPChar = '\xB6';
  }
  // A run of the paragraph cut into new blocks (the caller owns them).
  TVBlockList Cut(const std::string& text, double size = 16, TUVAlignType valign = cuVAlign_Base, int start = 0,
                  TTextInfo* info = nullptr) {
    kelm_test::RunStyle style;
    style.Size = size;
    TUChars* run = b.Run(para, text, style);
    run->VAlign = valign;
    TTextInfo local;
    return TUCharsToVBlocks(run, &vdoc, info ? *info : local, start);
  }
};

// A picture floating on one side, Width x Height, inserted at Index of the paragraph (-1: before its end run).
inline TUImage* FloatingPicture(const kelm_test::KelmBuilder& b, TUParagraph* p, double width, double height,
                                TUFloatType side, int index) {
  TUImage* img = b.Media<TUImage>(p, "", index);
  img->Width = CreateTUSize(cuSize_Abs, width);
  img->Height = CreateTUSize(cuSize_Abs, height);
  img->Float = side;
  return img;
}

// A table of the texts whose cells have borders 1 wide all round; with colWidth > 0 every column and the table
// have absolute widths, else the columns follow their content.
inline TUTable* BorderedTable(const kelm_test::KelmBuilder& b, TUParagraph* p,
                              const std::vector<std::vector<std::string>>& texts, double colWidth) {
  TUTable* t = b.Table(p, texts);
  for (TURow* r : t->Rows)
    for (TUCell* c : r->Cells) c->BorderWidth = {1, 1, 1, 1};
  if (colWidth > 0) {
    for (TUCol* c : t->Cols) c->Width = CreateTUSize(cuSize_Abs, colWidth);
    t->Width = CreateTUSize(cuSize_Abs, colWidth * t->Cols.Count());
  }
  return t;
}

// "x+w" per child, "d" after a disabled space, "/" between children.
inline std::string Placement(const TVContainer& line) {
  std::string s;
  for (const TVBlock* b : line.Contents) {
    if (!s.empty()) s += " ";
    s += platform::FloatToStr(b->X) + "+" + platform::FloatToStr(b->Width);
    if (auto* sp = dynamic_cast<const TVSpace*>(b); sp && sp->Disabled) s += "d";
  }
  return s;
}

// "T0-1" for a word, "S2" for a blank, "N1" for a non-breaking space, "E" for an end of paragraph, "A" anchor.
inline std::string Shape(const TVBlockList& blocks) {
  std::string s;
  for (const TVBlock* b : blocks) {
    if (!s.empty()) s += " ";
    if (auto* t = dynamic_cast<const TVText*>(b))
      s += "T" + std::to_string(t->StartIndex) + "-" + std::to_string(t->EndIndex);
    else if (auto* sp = dynamic_cast<const TVSpace*>(b))
      s += sp->Kind == cvBlock_Whitespace ? "S" + std::to_string(sp->Index)
           : sp->Kind == cvBlock_Nbsp     ? "N" + std::to_string(sp->Index)
           : sp->Kind == cvBlock_EOP      ? std::string("E")
                                          : std::string("A");
    else
      s += "?";
  }
  return s;
}

// Frees blocks that no container took.
struct BlockListGuard {
  TVBlockList& list;
  ~BlockListGuard() {
    for (TVBlock* b : list)
      if (b && !b->Parent) delete b;
  }
};

inline std::unique_ptr<TVContainer> NewLine(double width) {
  auto line = std::make_unique<TVContainer>();
  line->Kind = cvBlock_Line;
  line->Width = width;
  return line;
}

}  // namespace plix_test

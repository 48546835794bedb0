#include <gtest/gtest.h>

#include <limits>

#include "Platform_QtFonts.h"
#include "PlixTestSupport.h"

using namespace plix_test;

namespace {

struct FontCase {
  double size;
  bool precise;
  double height, ascent, sub, super, ulOffset, ulHeight, blank;
};

}  // namespace

TEST(PlixMetrics, SetFontMeasuresAtTheAskedSize) {
  // Synthetic figures at pixel size s: height s, ascent 3s/4, sub s/4, super s/3, underline -(s/8), s/16 (or 1),
  // advance s/2. With precise metrics the font is measured at 20 times its size and every figure is a twentieth.
  const FontCase cases[] = {
      {16, false, 16, 12, 4, 5, -2, 1, 8},
      {16, true, 16, 12, 4, 5.3, -2, 1, 8},
      {10.4, false, 10, 7, 2, 3, -1, 1, 5},
      {10.4, true, 10.4, 7.8, 2.6, 3.45, -1.3, 0.65, 5.2},
      {10.5, false, 11, 8, 2, 3, -1, 1, 5},
      {0.4, true, 0.4, 0.3, 0.1, 0.1, -0.05, 0.05, 0.2},
      {0.4, false, 0, 0, 0, 0, 0, 0, 0},   // rounds to 0: zero metrics
      {0.02, true, 0, 0, 0, 0, 0, 0, 0},   // 0.4 rounds to 0 as well
      {-12, false, 12, 9, 3, 4, -1, 1, 6},  // a negative size measures by its magnitude, as it is drawn
      {-0.4, false, 0, 0, 0, 0, 0, 0, 0},
      {2e9, false, 0, 0, 0, 0, 0, 0, 0},    // out of range
      {std::numeric_limits<double>::quiet_NaN(), true, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const FontCase& c : cases) {
    SyntheticFixture f(c.precise);
    f.vdoc.SetFont(c.size, "Arial", false, false);
    const std::string label = std::to_string(c.size) + (c.precise ? " precise" : " plain");
    EXPECT_DOUBLE_EQ(f.vdoc.FontHeight, c.height) << label;
    EXPECT_DOUBLE_EQ(f.vdoc.FontAscent, c.ascent) << label;
    EXPECT_DOUBLE_EQ(f.vdoc.FontSubOffset, c.sub) << label;
    EXPECT_DOUBLE_EQ(f.vdoc.FontSuperOffset, c.super) << label;
    EXPECT_DOUBLE_EQ(f.vdoc.FontUnderlineOffset, c.ulOffset) << label;
    EXPECT_DOUBLE_EQ(f.vdoc.FontUnderlineHeight, c.ulHeight) << label;
    EXPECT_DOUBLE_EQ(f.vdoc.BlankWidth, c.blank) << label;
    EXPECT_DOUBLE_EQ(f.vdoc.EOPWidth, c.blank) << label;
  }
}

TEST(PlixMetrics, PreciseMeasuringViewHoldsTwentyTimesTheSize) {
  SyntheticFixture f(true);
  f.vdoc.SetFont(16.0, "Times New Roman", true, false);
  EXPECT_EQ(f.vdoc.MeasureView->FontHeight, 320);
  EXPECT_DOUBLE_EQ(f.vdoc.BlankWidth, 161.0 / 20);  // the synthetic bold advance is one pixel wider
}

TEST(PlixMetrics, WordsAndSpacesMeasureThemselves) {
  struct Case {
    const char* text;
    double size;
    bool precise;
    TUVAlignType valign;
    std::vector<double> carets;
    double width, height;
  };
  const Case cases[] = {
      {"abc", 16, false, cuVAlign_Base, {8, 16}, 24, 16},
      {"a", 16, false, cuVAlign_Base, {}, 8, 16},  // one character: no caret boundary
      {"abc", 16, false, cuVAlign_Sub, {4.8, 9.6}, 14.4, 9.6},
      {"ab", 16, true, cuVAlign_Super, {4.8}, 9.6, 9.6},
      {"abc", 10.4, true, cuVAlign_Base, {5.2, 10.4}, 15.6, 10},  // the run's height is rounded to whole units
  };
  for (const Case& c : cases) {
    SyntheticFixture f(c.precise);
    TVBlockList blocks = f.Cut(c.text, c.size, c.valign);
    BlockListGuard guard{blocks};
    ASSERT_EQ(blocks.size(), 1u) << c.text;
    auto* word = dynamic_cast<TVText*>(blocks[0]);
    ASSERT_NE(word, nullptr);
    ASSERT_EQ(word->CaretArray.size(), c.carets.size()) << c.text;
    for (std::size_t i = 0; i < c.carets.size(); ++i) EXPECT_DOUBLE_EQ(word->CaretArray[i], c.carets[i]) << c.text;
    EXPECT_DOUBLE_EQ(word->Width, c.width) << c.text;
    EXPECT_DOUBLE_EQ(word->Height, c.height) << c.text;
  }
  // Spaces: natural width of a blank (or of the end-of-paragraph glyph), scaled for sub/superscript.
  SyntheticFixture f;
  TVBlockList blocks = f.Cut("a b", 16, cuVAlign_Sub);
  BlockListGuard guard{blocks};
  auto* blank = dynamic_cast<TVSpace*>(blocks[1]);
  ASSERT_NE(blank, nullptr);
  EXPECT_DOUBLE_EQ(blank->NaturalWidth, 4.8);
  EXPECT_DOUBLE_EQ(blank->Width, 4.8);
  EXPECT_DOUBLE_EQ(blank->Height, 9.6);
  EXPECT_DOUBLE_EQ(blank->UnderlineHeight, 0.6);
  EXPECT_DOUBLE_EQ(blank->UnderlinePos, 0.6 * (12 + 2));
  // An anchor keeps the width it was given.
  TVSpace anchor;
  anchor.Kind = cvBlock_Anchor;
  anchor.NaturalWidth = 13;
  anchor.CalcMetrics(&f.vdoc);
  EXPECT_DOUBLE_EQ(anchor.Width, 13);
}

TEST(PlixMetrics, CaptionsMeasureTheFileNameWithoutFolder) {
  SyntheticFixture f;
  TUPtr<TUFile> file = TUFile::CreateDefault();
  file->Name = "docs\\manual.pdf";
  f.vdoc.SetFont(16, "MS Sans Serif", false, false);
  TVText caption;
  caption.Kind = cvBlock_UFile;
  caption.UObject = file.get();
  caption.CalcMetrics(&f.vdoc);
  EXPECT_DOUBLE_EQ(caption.Width, 10 * 8);
  EXPECT_DOUBLE_EQ(caption.Height, 16);
}

TEST(PlixMetrics, QtProviderMeasuresTheLiberationFaces) {
  // Precise metrics are the twentieth of the font measured at 20 times the size, so they are finer than the plain
  // ones but close to them.
  TVDocument precise;
  TVDocument plain;
  plain.PreciseMetrics = false;
  precise.SetFont(12, "Times New Roman", false, false);
  plain.SetFont(12, "Times New Roman", false, false);
  EXPECT_GT(precise.FontHeight, 10);
  EXPECT_LT(precise.FontHeight, 16);
  EXPECT_NEAR(precise.FontHeight, plain.FontHeight, 1.0);
  EXPECT_NEAR(precise.BlankWidth, plain.BlankWidth, 1.0);
  EXPECT_EQ(precise.MeasureView->FontHeight, platform::QtMetricsProvider().Metrics("Times New Roman", 240, false,
                                                                                  false).Height);
  // "Symbol" letters measure as the Greek letters they show.
  precise.SetFont(12, "Symbol", false, false);
  const double symbolA = precise.MeasureView->TextWidth("a");
  EXPECT_EQ(symbolA, platform::QtMetricsProvider().Metrics("Symbol", 240, false, false).Advance['a']);
  EXPECT_GT(symbolA, 0);
}

TEST(PlixModel, DocumentBuffersAndRevisionIntervals) {
  TVDocument doc;
  EXPECT_TRUE(doc.PreciseMetrics);
  EXPECT_TRUE(doc.DrawSourceBackground);
  EXPECT_TRUE(doc.DrawingIntoFirst);
  EXPECT_EQ(doc.View, doc.Buffer1.get());
  EXPECT_EQ(doc.ShownView, doc.Buffer2.get());
  doc.ResizeView(30, 20);
  EXPECT_EQ(doc.Buffer1->Width(), 30);
  EXPECT_EQ(doc.Buffer2->Height(), 20);
  doc.UpdateView();
  EXPECT_EQ(doc.View, doc.Buffer2.get());
  EXPECT_EQ(doc.ShownView, doc.Buffer1.get());
  EXPECT_FALSE(doc.DrawingIntoFirst);
  doc.UpdateView();  // twice in a row: the first roles again
  EXPECT_EQ(doc.View, doc.Buffer1.get());
  EXPECT_EQ(doc.ShownView, doc.Buffer2.get());
  EXPECT_TRUE(doc.DrawingIntoFirst);

  doc.ClearRevisionIntervals();  // no list yet: nothing to do
  EXPECT_EQ(doc.RevisionIntervals, nullptr);
  doc.RevisionIntervals = std::make_unique<std::vector<PVRevisionInterval>>();
  doc.RevisionIntervals->push_back(CreatePVRevisionInterval(nullptr, 1, 2));
  doc.RevisionIntervals->back()->RevisionList = {"r1", "r2"};
  EXPECT_FALSE(doc.RevisionIntervals->back()->Active);
  doc.ClearRevisionIntervals();
  ASSERT_NE(doc.RevisionIntervals, nullptr);  // the list stays
  EXPECT_TRUE(doc.RevisionIntervals->empty());
}

TEST(PlixModel, ContainersOwnAddAndReplaceTheirChildren) {
  auto main = std::make_unique<TVContainer>();
  EXPECT_EQ(main->WidthBefore, -1.0);
  EXPECT_TRUE(main->AvailableSpaces.empty());
  EXPECT_FALSE(main->LineInfo.has_value());
  EXPECT_EQ(main->TableInfo, nullptr);
  auto* a = main->Add(new TVText);
  auto* line = static_cast<TVContainer*>(main->Add(new TVContainer, 0));  // inserted before a
  auto* c = line->Add(new TVSpace);
  EXPECT_EQ(main->Contents, (TVChildList{line, a}));
  EXPECT_EQ(a->Parent, main.get());
  EXPECT_EQ(c->Parent, line);
  // Replace: nil outside the list (the count included) and nothing changes; inside, the old item is not freed.
  auto spare = std::make_unique<TVOle>();
  EXPECT_EQ(main->Replace(spare.get(), 2), nullptr);
  EXPECT_EQ(main->Replace(spare.get(), -1), nullptr);
  EXPECT_EQ(spare->Parent, nullptr);
  EXPECT_EQ(main->Contents.size(), 2u);
  std::unique_ptr<TVBlock> old(a);
  EXPECT_EQ(main->Replace(spare.release(), 1), main->Contents[1]);
  EXPECT_EQ(main->Contents[1]->Parent, main.get());
  main->Contents.push_back(nullptr);  // nil children are skipped when freeing
  for (TVBlock* b : {static_cast<TVBlock*>(line), c, main->Contents[1]}) b->LastVisible = true;
  main->ResetLastVisible();
  EXPECT_FALSE(line->LastVisible);
  EXPECT_FALSE(c->LastVisible);
  EXPECT_FALSE(main->Contents[1]->LastVisible);
}

TEST(PlixModel, ColourHelpers) {
  EXPECT_EQ(TUColorToTTrueColor(CreateTUColor(0x12, 0x34, 0x56)), 0x123456u);
  EXPECT_EQ(SemiColor(CreateTUColor(0xFF, 0x00, 0x81), CreateTUColor(0x01, 0xFF, 0x81)), 0x7F7F80u);
  EXPECT_EQ(SemiColor(CreateTUColor(0xFF, 0xFF, 0xFF), TrueBlack), 0x7F7F7Fu);
}

TEST(PlixModel, EdgeStateArrayInsertsAtItsIndex) {
  TEdgeStateArray edges;
  auto band = [](double left) { return std::make_unique<TEdgeState>(left, left + 10, 0, 5, nullptr, nullptr, true); };
  edges.Add(band(1));
  edges.Add(band(2));
  edges.InsertIndex = 1;
  edges.Add(band(3));
  edges.Add(band(4));
  edges.InsertIndex = -1;
  edges.Add(band(5));
  std::string order;
  for (int i = 0; i < edges.Count(); ++i) order += platform::FloatToStr(edges[i]->Left);
  EXPECT_EQ(order, "13425");
  EXPECT_DOUBLE_EQ(edges[0]->Width(), 10);
  EXPECT_DOUBLE_EQ(edges[0]->Height(), 5);
  EXPECT_THROW(edges[5], platform::EListError);
  edges.Delete(0);
  EXPECT_EQ(edges.Count(), 4);
}

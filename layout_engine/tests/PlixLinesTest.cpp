#include <gtest/gtest.h>

#include <cmath>

#include "PlixTestSupport.h"

using namespace plix_test;

TEST(PlixCutting, RunsBecomeWordsBlanksAndNonBreakingSpaces) {
  struct Case {
    const char* text;
    int start;
    const char* shape;
  };
  const Case cases[] = {
      {"ab  cd", 0, "T0-1 S2 S3 T4-5"},  // two blanks: two spaces, no empty word
      {"a\nb", 0, "T0-0 N1 T2-2"},
      {"\r", 0, "E"},
      {"abc def gh", 4, "T4-6 S7 T8-9"},  // numbered from the start position on
      {" lead", 0, "S0 T1-4"},
      {"end ", 0, "T0-2 S3"},
      {"word", 0, "T0-3"},
      {"", 0, ""},
      {"abc", 7, ""},  // a start past the end cuts nothing
  };
  for (const Case& c : cases) {
    SyntheticFixture f;
    TVBlockList blocks = f.Cut(c.text, 16, cuVAlign_Base, c.start);
    BlockListGuard guard{blocks};
    EXPECT_EQ(Shape(blocks), c.shape) << c.text;
    for (TVBlock* b : blocks) EXPECT_EQ(b->UObject, f.para->Fragments.Last()) << c.text;
  }
}

TEST(PlixCutting, InfoCarriesTheRunsFontAndOffsetKind) {
  struct Case {
    TUVAlignType valign;
    int offsetKind;
    double scale;
  };
  for (const Case c : {Case{cuVAlign_Base, 0, 1.0}, Case{cuVAlign_Sub, 1, 0.6}, Case{cuVAlign_Super, 2, 0.6}}) {
    SyntheticFixture f(true);
    TTextInfo info;
    TVBlockList blocks = f.Cut("ab", 10.4, c.valign, 0, &info);
    BlockListGuard guard{blocks};
    EXPECT_DOUBLE_EQ(info.Height, 10);  // rounded to whole units, also in the document
    EXPECT_DOUBLE_EQ(f.vdoc.FontHeight, 10);
    EXPECT_DOUBLE_EQ(info.Ascent, 7.8);
    EXPECT_EQ(info.OffsetKind, c.offsetKind);
    EXPECT_DOUBLE_EQ(static_cast<TVText*>(blocks[0])->Scale, c.scale);
    const TTextInfo* kept = f.para->Fragments.Last()->ParagraphInfo.Get<TTextInfo>();
    ASSERT_NE(kept, nullptr);
    EXPECT_DOUBLE_EQ(kept->Ascent, 7.8);
    EXPECT_EQ(kept->OffsetKind, c.offsetKind);
  }
  EXPECT_EQ(TUVAlignTypeToOffsetType(cuVAlign_Super), 2);
  const TTextInfo block = CreateTextInfo(30, 1);
  EXPECT_DOUBLE_EQ(block.Ascent, 30);
  EXPECT_DOUBLE_EQ(block.Height, 0);
  EXPECT_EQ(block.OffsetKind, 1);
}

namespace {

struct FillCase {
  const char* text;
  double width;
  bool flag;
  int placed;  // index returned
  bool tooWide;
  const char* placement;
};

}  // namespace

TEST(PlixLines, AddToLineFillsUpToTheEdge) {
  // Synthetic 16 px: every character and every blank is 8 wide.
  const FillCase cases[] = {
      // The blank crossing the edge stays on the line, disabled; the next word waits for the next line.
      {"aa bb cc", 40, true, 4, false, "0+16 16+8 24+16 40+8d"},
      {"aa bb cc", 100, true, 5, false, "0+16 16+8 24+16 40+8 48+16"},
      // A word wider than the empty line goes alone with its blank, reported too wide.
      {"abcdefgh ij", 40, true, 2, true, "0+64 64+8d"},
      // A letter, a non-breaking space and a letter move together.
      {"ab cd\nef", 48, true, 2, false, "0+16 16+8"},
      {"ab cd\nef", 64, true, 5, false, "0+16 16+8 24+16 40+8 48+16"},
      // Without a width limit everything is placed.
      {"aa bb cc", 10, false, 5, false, "0+16 16+8 24+16 40+8 48+16"},
  };
  for (const FillCase& c : cases) {
    SyntheticFixture f;
    TTextInfo info;
    TVBlockList blocks = f.Cut(c.text, 16, cuVAlign_Base, 0, &info);
    auto line = NewLine(c.width);
    BlockListGuard guard{blocks};
    TTextInfoArray lineInfos;
    bool tooWide = !c.tooWide;
    EXPECT_EQ(AddToLine(line.get(), blocks, info, lineInfos, 0, tooWide, c.flag), c.placed) << c.text;
    EXPECT_EQ(tooWide, c.tooWide) << c.text;
    EXPECT_EQ(Placement(*line), c.placement) << c.text;
    EXPECT_EQ(lineInfos.Count(), static_cast<int>(line->Contents.size())) << c.text;
    for (TVBlock* b : line->Contents) EXPECT_EQ(b->Parent, line.get());
  }
}

TEST(PlixLines, AddToLineContinuesAndStopsAfterAnOverflow) {
  SyntheticFixture f;
  TTextInfo info;
  TVBlockList blocks = f.Cut("aa bb cc", 16, cuVAlign_Base, 0, &info);
  TVBlockList more = f.Cut("abcdefgh x", 16, cuVAlign_Base, 0, &info);
  auto line = NewLine(40);
  auto next = NewLine(40);
  BlockListGuard guard{blocks}, guard2{more};
  TTextInfoArray lineInfos;
  bool tooWide = true;
  // The empty list leaves TooWide alone.
  EXPECT_EQ(AddToLine(line.get(), TVBlockList{}, info, lineInfos, 3, tooWide, true), 3);
  EXPECT_TRUE(tooWide);
  // A non-empty line goes on from its last child.
  EXPECT_EQ(AddToLine(line.get(), blocks, info, lineInfos, 0, tooWide, true), 4);
  EXPECT_EQ(AddToLine(next.get(), blocks, info, lineInfos, 4, tooWide, true), 5);
  EXPECT_EQ(lineInfos.Count(), 1);  // a new line starts a new info array
  EXPECT_EQ(AddToLine(next.get(), more, info, lineInfos, 0, tooWide, true), 0);  // the long word does not fit
  EXPECT_FALSE(tooWide);
  // Once the line overflows, it takes no more words.
  TVBlockList longWord = f.Cut("abcdefgh", 16, cuVAlign_Base, 0, &info);
  TVBlockList tail = f.Cut("z", 16, cuVAlign_Base, 0, &info);
  auto third = NewLine(40);
  BlockListGuard guard3{longWord}, guard4{tail};
  EXPECT_EQ(AddToLine(third.get(), longWord, info, lineInfos, 0, tooWide, true), 1);
  EXPECT_TRUE(tooWide);
  EXPECT_FALSE(AddToLine(third.get(), tail[0], info, lineInfos, tooWide, true));
  EXPECT_TRUE(tooWide);
  EXPECT_TRUE(AddToLine(next.get(), tail[0], info, lineInfos, tooWide, true));
  EXPECT_EQ(Placement(*next), "0+16 16+8");
}

TEST(PlixLines, WithoutFlagTheEndOfParagraphIsDisabled) {
  SyntheticFixture f;
  TTextInfo info;
  TVBlockList blocks = f.Cut("ab", 16, cuVAlign_Base, 0, &info);
  TVBlockList eop = f.Cut("\r", 16, cuVAlign_Base, 0, &info);
  blocks.push_back(eop[0]);
  auto line = NewLine(0);
  BlockListGuard guard{blocks};
  TTextInfoArray lineInfos;
  bool tooWide = false;
  EXPECT_EQ(AddToLine(line.get(), blocks, info, lineInfos, 0, tooWide, false), 2);
  EXPECT_EQ(Placement(*line), "0+16 16+8d");
}

namespace {

// A line holding the given blocks, laid out from the left; "w<n>" a word of n characters, "s" a blank, "n" a
// non-breaking space, "e" an end of paragraph, "a<w>" an anchor of width w.
std::unique_ptr<TVContainer> LineOf(const std::vector<std::string>& parts, double width) {
  auto line = NewLine(width);
  double x = 0;
  for (const std::string& p : parts) {
    TVBlock* b;
    if (p[0] == 'w') {
      b = new TVText;
      b->Width = 8 * std::stoi(p.substr(1));
    } else {
      auto* s = new TVSpace;
      s->Kind = p[0] == 's' ? cvBlock_Whitespace : p[0] == 'n' ? cvBlock_Nbsp : p[0] == 'e' ? cvBlock_EOP
                                                                                           : cvBlock_Anchor;
      s->NaturalWidth = p[0] == 'a' ? std::stod(p.substr(1)) : 8;
      s->Width = s->NaturalWidth;
      b = s;
    }
    b->X = x;
    x += b->Width;
    line->Add(b);
  }
  return line;
}

}  // namespace

TEST(PlixLines, HorizontalDistribution) {
  struct Case {
    TUHAlignType align;
    std::vector<std::string> parts;
    const char* placement;
  };
  const std::vector<std::string> text = {"w2", "s", "w2", "s", "e"};
  const Case cases[] = {
      {cuHAlign_Left, text, "0+16 16+8 24+16 40+8d 48+8d"},
      {cuHAlign_Right, text, "60+16 76+8 84+16 100+8d 108+8d"},
      {cuHAlign_Center, text, "30+16 46+8 54+16 70+8d 78+8d"},
      {cuHAlign_Justify, text, "0+16 16+68 84+16 100+8d 108+8d"},
      {cuHAlign_Justify_All, text, "0+16 16+68 84+16 100+8d 108+8d"},
      // Only non-breaking spaces: no gap to stretch, laid out from the left.
      {cuHAlign_Justify, {"w2", "n", "w2", "e"}, "0+16 16+8 24+16 40+8d"},
      // An anchor no wider than the gap is a gap like the blanks.
      {cuHAlign_Justify, {"w2", "s", "a10", "s", "w2", "e"}, "0+16 16+22.6666666666667 38.6666666666667+22.6666666666667 61.3333333333333+22.6666666666667 84+16 100+8d"},
      // A wider anchor keeps its width, the other gaps share the rest.
      {cuHAlign_Justify, {"w2", "s", "a30", "s", "w2"}, "0+16 16+19 35+30 65+19 84+16"},
      // Every gap an anchor, wider than the gap: nothing else is stretched.
      {cuHAlign_Justify, {"w2", "a80", "w2"}, "0+16 16+80 96+16"},
      {cuHAlign_Center, {"e"}, "50+8d"},
  };
  for (const Case& c : cases) {
    auto line = LineOf(c.parts, 100);
    DistributeVBlocksH(c.align, line.get());
    EXPECT_EQ(Placement(*line), c.placement) << c.align << " " << c.parts.size();
  }
}

namespace {

// Vertical figures of one line: the line height, the text band and each child's Y.
std::string Vertical(const TVContainer& line) {
  std::string s = "H" + platform::FloatToStr(line.Height);
  if (line.LineInfo)
    s += " T" + platform::FloatToStr(line.LineInfo->TextTop) + " TH" +
         platform::FloatToStr(line.LineInfo->TextHeight) + " TA" + platform::FloatToStr(line.LineInfo->TextAscent);
  s += " Y";
  for (const TVBlock* b : line.Contents) s += " " + platform::FloatToStr(b->Y);
  return s;
}

struct Child {
  bool text;       // a word (else an inline block)
  double height;   // block height
  TTextInfo info;  // for text: the run's ascent and height; for blocks: CreateTextInfo
};

}  // namespace

TEST(PlixLines, VerticalDistribution) {
  const TTextInfo base16{12, 16, 0}, base32{24, 32, 0}, sub16{12, 16, 1}, super16{12, 16, 2};
  struct Case {
    const char* name;
    std::vector<Child> children;
    const char* vertical;
  };
  const Case cases[] = {
      {"text", {{true, 16, base16}, {true, 16, base16}}, "H16 T0 TH16 TA12 Y 0 0"},
      {"larger text", {{true, 16, base16}, {true, 32, base32}}, "H32 T0 TH32 TA24 Y 12 0"},
      // A base picture taller than the ascent pushes the text band down: its bottom meets the baseline.
      {"tall picture", {{true, 16, base16}, {false, 30, CreateTextInfo(30, 0)}}, "H34 T18 TH16 TA12 Y 18 0"},
      {"small picture", {{true, 16, base16}, {false, 10, CreateTextInfo(10, 0)}}, "H16 T0 TH16 TA12 Y 0 2"},
      // Sub- and superscript words are smaller and hang from the band's bottom or top.
      {"subscript text", {{true, 16, base16}, {true, 9.6, sub16}}, "H16 T0 TH16 TA12 Y 0 6.4"},
      {"superscript text", {{true, 16, base16}, {true, 9.6, super16}}, "H16 T0 TH16 TA12 Y 0 0"},
      {"subscript block", {{true, 16, base16}, {false, 20, CreateTextInfo(20, 1)}}, "H20 T4 TH16 TA12 Y 4 0"},
      {"superscript block", {{true, 16, base16}, {false, 20, CreateTextInfo(20, 2)}}, "H20 T0 TH16 TA12 Y 0 0"},
      {"picture only", {{false, 30, CreateTextInfo(30, 0)}}, "H30 T30 TH0 TA0 Y 0"},
  };
  for (const Case& c : cases) {
    auto line = NewLine(100);
    TTextInfoArray infos;
    for (const Child& ch : c.children) {
      TVBlock* b = ch.text ? static_cast<TVBlock*>(new TVText) : new TVContainer;
      if (!ch.text) b->Kind = cvBlock_UBlock;
      b->Height = ch.height;
      line->Add(b);
      infos.Add(ch.info);
    }
    DistributeVBlocksV(infos, line.get());
    EXPECT_EQ(Vertical(*line), c.vertical) << c.name;
  }
}

TEST(PlixLines, RebuildLineCutsAnOverflowingLine) {
  SyntheticFixture f;
  TTextInfo info;
  TVBlockList blocks = f.Cut("aa bb cc", 16, cuVAlign_Base, 0, &info);
  auto line = NewLine(40);
  auto next = NewLine(40);
  BlockListGuard guard{blocks};
  TTextInfoArray lineInfos;
  bool tooWide = false;
  AddToLine(line.get(), blocks, info, lineInfos, 0, tooWide, false);  // no limit: the line overflows
  std::optional<TVBlockList> moved = RebuildLine(line.get(), cuHAlign_Left, lineInfos);
  ASSERT_TRUE(moved.has_value());
  // "bb" reaches the edge (40 >= 40) and moves with what follows.
  EXPECT_EQ(Shape(*moved), "T3-4 S5 T6-7");
  EXPECT_EQ(Placement(*line), "0+16 16+8d");
  EXPECT_EQ(lineInfos.Count(), 3);
  EXPECT_DOUBLE_EQ(line->Height, 16);
  for (TVBlock* b : *moved) EXPECT_EQ(b->Parent, nullptr);
  // Laid out again on the next line.
  TTextInfoArray nextInfos;
  EXPECT_EQ(AddToLine(next.get(), *moved, info, nextInfos, 0, tooWide, true), 3);
  EXPECT_EQ(Placement(*next), "0+16 16+8 24+16");
  // Nothing overflows any more; a line whose only overflowing word is its first keeps it.
  EXPECT_FALSE(RebuildLine(line.get(), cuHAlign_Left, lineInfos).has_value());
  TVBlockList longWord = f.Cut("abcdefgh", 16, cuVAlign_Base, 0, &info);
  auto third = NewLine(40);
  BlockListGuard guard2{longWord};
  AddToLine(third.get(), longWord, info, lineInfos, 0, tooWide, true);
  EXPECT_FALSE(RebuildLine(third.get(), cuHAlign_Left, lineInfos).has_value());
  EXPECT_EQ(third->Contents.size(), 1u);
}

TEST(PlixLines, AddAndSetFillsAreas) {
  auto area = std::make_unique<TVContainer>();
  area->BgColor = CreateTUColor(1, 2, 3);
  auto* transparent = new TVContainer;
  transparent->Transparent = true;
  auto* opaque = new TVContainer;
  AddAndSet(transparent, area.get(), -1);
  AddAndSet(opaque, area.get(), 0);
  EXPECT_EQ(transparent->BgColor, CreateTUColor(1, 2, 3));
  EXPECT_EQ(opaque->BgColor, TUColor{});
  EXPECT_EQ(area->Contents, (TVChildList{opaque, transparent}));

  // Replace mode: fills the emptied slots up to Limit, then inserts.
  auto rebuilt = std::make_unique<TVContainer>();
  rebuilt->Contents = {nullptr, nullptr, new TVText};
  TContentsFillMode mode = CreateTContentsFillMode(pkFill_Replace, 0, 1);
  auto* l1 = new TVContainer;
  auto* l2 = new TVContainer;
  auto* l3 = new TVContainer;
  AddAndSet(l1, rebuilt.get(), mode);
  AddAndSet(l2, rebuilt.get(), mode);
  AddAndSet(l3, rebuilt.get(), mode);
  EXPECT_EQ(mode.Index, 3);
  EXPECT_EQ(mode.Limit, 2);
  ASSERT_EQ(rebuilt->Contents.size(), 4u);
  EXPECT_EQ(rebuilt->Contents[0], l1);
  EXPECT_EQ(rebuilt->Contents[1], l2);
  EXPECT_EQ(rebuilt->Contents[2], l3);
  EXPECT_EQ(l3->Parent, rebuilt.get());
  TContentsFillMode add = CreateTContentsFillMode(pkFill_Add, 0, 0);
  auto* l4 = new TVContainer;
  AddAndSet(l4, rebuilt.get(), add);
  EXPECT_EQ(rebuilt->Contents.back(), l4);
  EXPECT_EQ(add.Index, 1);
}

TEST(PlixCutting, QtMetricsMeasureWordsAtTwentyTimesTheSize) {
  // With the Liberation faces a word's width is the twentieth of its advances at 20 times the size, and its caret
  // boundaries are the running sums.
  auto doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b(doc.get());
  TUParagraph* p = b.Paragraph(doc.get(), {}, false);
  kelm_test::RunStyle style;
  style.Font = "Times New Roman";
  style.Size = 12;
  TUChars* run = b.Run(p, "Wave in", style);
  TVDocument vdoc;
  TTextInfo info;
  TVBlockList blocks = TUCharsToVBlocks(run, &vdoc, info, 0);
  BlockListGuard guard{blocks};
  ASSERT_EQ(Shape(blocks), "T0-3 S4 T5-6");
  const platform::TFontMetrics& m = platform::Metrics("Times New Roman", 240, false, false);
  auto* wave = static_cast<TVText*>(blocks[0]);
  EXPECT_DOUBLE_EQ(wave->Width, m.TextWidth("Wave") / 20.0);
  ASSERT_EQ(wave->CaretArray.size(), 3u);
  EXPECT_DOUBLE_EQ(wave->CaretArray[0], m.Advance['W'] / 20.0);
  EXPECT_DOUBLE_EQ(wave->CaretArray[2], m.TextWidth("Wav") / 20.0);
  EXPECT_DOUBLE_EQ(static_cast<TVSpace*>(blocks[1])->NaturalWidth, m.Advance['x'] / 20.0);
  EXPECT_DOUBLE_EQ(info.Height, std::floor(m.Height / 20.0 + 0.5));
  EXPECT_GT(wave->Width, static_cast<TVText*>(blocks[2])->Width);
}

// Hostile sizes: fonts of size 0, negative and very large sizes, long words, words joined by non-breaking spaces,
// many distinct sizes, views without height, tables of many rows. Each lays out without a crash and with sound
// figures; their costs are in the layout benchmarks.
#include <gtest/gtest.h>

#include <cmath>

#include "PlixTestSupport.h"
#include "Platform_QtFonts.h"
#include "Plix_SDK_PlixBuilder.h"

using namespace plix_test;

namespace {

TUModification Global() { return CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0); }

struct Hostile {
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b{doc.get()};
  TVDocument vdoc;
  TPlixBuilder builder;
  explicit Hostile(bool precise, double pageWidth = 300) {
    vdoc.PreciseMetrics = precise;
    vdoc.EOPChar = '\xB6';
    builder.VDocument = &vdoc;
    builder.UDocument = doc.get();
    builder.PageWidth = pageWidth;
  }
  TUChars* Run(const std::string& text, double size) {
    kelm_test::RunStyle style;
    style.Size = size;
    TUParagraph* p = b.Paragraph(doc.get(), {});
    return b.Run(p, text, style, 0);
  }
  std::vector<TVContainer*> Lines() {
    std::vector<TVContainer*> out;
    for (TVBlock* c : vdoc.MainBlock->Contents)
      if (c && c->Kind == cvBlock_Line) out.push_back(static_cast<TVContainer*>(c));
    return out;
  }
};

std::string Repeat(const std::string& piece, int n) {
  std::string s;
  s.reserve(piece.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

struct SizeCase {
  const char* name;
  std::string text;
  double size;
  bool precise;
  double wordWidth;  // width of the run's first word (synthetic metrics: size / 2 a character)
  double lineHeight;
};

// Synthetic metrics: every figure scales with the size, so the expected widths are exact.
TEST(HostileSizes, LayOutWithSoundFigures) {
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  const SizeCase cases[] = {
      {"size 0 with character 10", Repeat("ab\n", 2000), 0, false, 0, 0},
      {"negative size like its magnitude", "abcd efgh", -16, false, 32, 16},
      {"negative size, precise", "abcd efgh", -16, true, 32, 16},
      // 300,000 characters at size 1000 measured at 20 times: 3e9 pixels, past the range of int.
      {"long word at a large size", std::string(300000, 'w'), 1000, true, 300000 * 500.0, 1000},
      {"long word at a huge size", std::string(1000, 'w'), 40000, true, 1000 * 20000.0, 40000},
  };
  for (const SizeCase& c : cases) {
    Hostile h(c.precise);
    TUChars* run = h.Run(c.text, c.size);
    h.builder.BuildVDocument(Global());
    ASSERT_TRUE(run->VBlocks && !run->VBlocks->empty()) << c.name;
    const TVBlock* first = (*run->VBlocks)[0];
    EXPECT_DOUBLE_EQ(first->Width, c.wordWidth) << c.name;
    EXPECT_GE(first->Height, 0) << c.name;
    double height = 0;
    for (TVContainer* l : h.Lines()) {
      EXPECT_GE(l->Height, 0) << c.name;
      EXPECT_TRUE(std::isfinite(l->Width)) << c.name;
      height = std::max(height, l->Height);
    }
    if (c.lineHeight > 0) {
      EXPECT_DOUBLE_EQ(height, c.lineHeight) << c.name;
    }
    EXPECT_TRUE(std::isfinite(h.vdoc.MainBlock->Width) && h.vdoc.MainBlock->Width >= 300) << c.name;
  }
}

// With the installed fonts: large sizes keep growing with the size instead of folding to nonsense, and every
// metric stays positive.
TEST(HostileSizes, LargeSizesScaleWithTheInstalledFonts) {
  platform::TScopedMetricsProvider scope{platform::QtMetricsProvider()};
  TVDocument vdoc;
  vdoc.PreciseMetrics = true;
  vdoc.EOPChar = '\xB6';
  vdoc.SetFont(100, "Arial", false, false);
  const double h100 = vdoc.FontHeight, a100 = vdoc.FontAscent, x100 = vdoc.BlankWidth;
  ASSERT_GT(h100, 100);
  for (double size : {900.0, 1000.0, 3300.0, 5000.0, 40000.0}) {
    vdoc.SetFont(size, "Arial", false, false);
    const double k = size / 100;
    EXPECT_NEAR(vdoc.FontHeight / k, h100, h100 * 0.02) << size;
    EXPECT_NEAR(vdoc.FontAscent / k, a100, a100 * 0.02) << size;
    EXPECT_NEAR(vdoc.BlankWidth / k, x100, x100 * 0.03) << size;
    EXPECT_GT(vdoc.FontUnderlineHeight, 0) << size;
  }
  vdoc.SetFont(-100, "Arial", false, false);
  EXPECT_DOUBLE_EQ(vdoc.FontHeight, h100);
}

// Every distinct size used to keep its own raw font for ever.
TEST(HostileSizes, ManyDistinctSizesKeepFewRawFonts) {
  platform::TScopedMetricsProvider scope{platform::QtMetricsProvider()};
  TVDocument vdoc;
  vdoc.PreciseMetrics = true;
  for (int i = 0; i < 400; ++i) vdoc.SetFont(8 + i * 0.05, "Arial", i % 2 == 0, false);
  EXPECT_LE(platform::QtRawFontCount(), 48u);
  vdoc.SetFont(12, "Arial", false, false);
  EXPECT_GT(vdoc.FontHeight, 12);
}

// A view folded to no height keeps its width: the page is still as wide as the view.
TEST(HostileSizes, AViewWithoutHeightKeepsThePageWidth) {
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  Hostile h(false, 0);
  h.vdoc.Scale_PPL = 2;
  h.vdoc.ResizeView(600, 0);
  h.Run("aaa bbb ccc ddd eee fff", 16);
  h.builder.BuildVDocument(Global());
  EXPECT_DOUBLE_EQ(h.vdoc.MainBlock->Width, 300);
  EXPECT_EQ(h.Lines().size(), 1u);
}

// Thousands of rows: a row that grows moves the rows below it, and the table's height is the sum of its rows.
TEST(HostileSizes, TablesOfThousandsOfRows) {
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  Hostile h(false, 400);
  TUParagraph* p = h.b.Paragraph(h.doc.get(), {});
  std::vector<std::vector<std::string>> texts(3000, {"a", "b"});
  TUTable* t = h.b.Table(p, texts);
  for (TUCol* c : t->Cols) c->Width = CreateTUSize(cuSize_Abs, 100);
  t->Width = CreateTUSize(cuSize_Abs, 200);
  kelm_test::Span(t, 10, 0, 3, 1);
  h.builder.BuildVDocument(Global());
  auto* run = static_cast<TUChars*>(static_cast<TUParagraph*>(t->GetCell(1500, 1)->Parts[0])->Fragments[0]);
  TVContainer* tc = dynamic_cast<TVContainer*>((*t->VBlocks)[0]);
  ASSERT_TRUE(tc && tc->TableInfo);
  const double before = tc->Height;
  run->Text = "one two three four five six seven eight nine ten eleven twelve";
  h.builder.BuildVDocument(CreateTUModification(pkModification_Insert, run, 0, false, false, 0));
  EXPECT_GT(tc->Height, before);
  double sum = 0;
  for (double r : tc->TableInfo->RowHeights) sum += r;
  EXPECT_DOUBLE_EQ(tc->Height, sum);
  const std::string inc = h.vdoc.DumpToString();
  h.builder.BuildVDocument(Global());
  EXPECT_EQ(inc, h.vdoc.DumpToString());
}

// A carriage-return run at the start of a paragraph (a file may hold one) is no end of paragraph for an edit:
// typing into it and taking the character out again lays its paragraph whole, as a global build does, and the
// revision bar still finds the paragraph's last line.
TEST(HostileSizes, AnEndOfParagraphRunInsideAParagraph) {
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  Hostile h(false, 200);
  kelm_test::RunStyle style;
  style.Size = 16;
  TUParagraph* p = h.b.Paragraph(h.doc.get(), {});
  p->Revision = "R2";
  TUChars* mark = h.b.Run(p, "\r", style, 0);
  h.b.Run(p, "words after the mark that wrap over several lines of the page", style, -1);
  h.b.Paragraph(h.doc.get(), {"the next paragraph"});
  h.builder.BuildVDocument(Global());
  const std::string global = h.vdoc.DumpToString();
  mark->Text = "\rx";
  h.builder.BuildVDocument(CreateTUModification(pkModification_Insert, mark, 0, false, false, 0));
  mark->Text = "\r";
  h.builder.BuildVDocument(CreateTUModification(pkModification_Delete, mark, 0, false, false, 0));
  EXPECT_EQ(h.vdoc.DumpToString(), global);
  ASSERT_TRUE(h.vdoc.RevisionIntervals);
  ASSERT_EQ(h.vdoc.RevisionIntervals->size(), 1u);
  EXPECT_GT((*h.vdoc.RevisionIntervals)[0]->Bottom, (*h.vdoc.RevisionIntervals)[0]->Top);
}

// A paragraph with no runs at all (a file may hold one) lays no line but keeps its margins: typing into the
// paragraph after it leaves the layout a global build makes, first paragraph of the area or not.
TEST(HostileSizes, TypingAfterAParagraphWithoutRuns) {
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  for (const bool leading : {true, false}) {
    Hostile h(false, 200);
    if (!leading) h.b.Paragraph(h.doc.get(), {"a first paragraph"});
    TUParagraph* empty = h.b.Paragraph(h.doc.get(), {}, false);
    empty->Margin[cuSide_Top] = 3;
    empty->Margin[cuSide_Bottom] = 5;
    TUChars* run = h.Run("typed into", 16);
    h.builder.BuildVDocument(Global());
    run->Text.insert(1, "x");
    h.builder.BuildVDocument(CreateTUModification(pkModification_Insert, run, 0, false, false, 0));
    const std::string inc = h.vdoc.DumpToString();
    h.builder.BuildVDocument(Global());
    EXPECT_EQ(inc, h.vdoc.DumpToString()) << (leading ? "first in the area" : "after a paragraph");
  }
}

}  // namespace

#include "Plix_SDK_BlockPool.h"

namespace {

// A large layout freed whole gives the pool's memory back (only where the pool is on).
TEST(BlockPool, AFreedLayoutGivesItsMemoryBack) {
  if (!plix::BlockPoolActive()) GTEST_SKIP() << "the plain allocator serves the blocks here";
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  plix::TrimBlockPool();
  const std::size_t before = plix::BlockPoolBytesHeld();
  {
    auto h = std::make_unique<Hostile>(false, 400);
    for (int i = 0; i < 3000; ++i) h->Run("one two three four five six seven eight nine ten eleven twelve", 16);
    h->builder.BuildVDocument(Global());
    EXPECT_GT(plix::BlockPoolBytesHeld(), before + 2'000'000);
    h->builder.BuildVDocument(Global());  // the second layout reuses the first one's slots
  }
  EXPECT_LE(plix::BlockPoolBytesHeld(), before + 64 * 1024);
}

}  // namespace

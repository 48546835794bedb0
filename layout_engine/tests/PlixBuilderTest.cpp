/*
 * Runs the layout builder on small source documents and compares the positions and sizes of the
 * resulting blocks with numbers worked out by hand. BuilderFixture ties a source document, a view
 * document and a builder together under fixed metrics; a test fills the source, calls Global for a
 * whole build or Type for an edit, and then finds a container through the source object's VBlocks
 * or by its index in the main container. Containers exist only after a build, and the tests look
 * them up again after a further one. Registries, icons and hooks are attached to the builder
 * before the build that needs them.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <stdexcept>

#include "ObservedExceptions.h"
#include "Platform_TestSupport.h"
#include "PlixTestSupport.h"
#include "Plix_SDK_BitmapRegistry.h"
#include "Plix_SDK_OleRegistry.h"
#include "Plix_SDK_PlixBuilder.h"

using namespace plix_test;

namespace {

// A document laid out with the synthetic metrics: Arial 16 gives words of 8 per character, lines 16 high (ascent
// 12), blanks and ends of paragraph 8 wide.
struct BuilderFixture {
  // The order of these fields matters: the scope refers to the provider, and both are declared
  // before the documents and the builder, so the metrics stay in force until those are destroyed.
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b{doc.get()};
  TVDocument vdoc;
  TPlixBuilder builder;
  // The kinds of build reported by OnCommonBuild, in order; a test can see here whether an edit
  // was laid out whole.
  std::vector<TUModificationKind> builds;

  // The one margin value goes to all four sides, so the inner width is pageWidth - 2 x margin. The
  // hook captures this, so a fixture must stay where it was built.
  explicit BuilderFixture(double pageWidth = 100, double margin = 0) {
    vdoc.PreciseMetrics = false;
    vdoc.EOPChar = '\xB6';
    builder.VDocument = &vdoc;
    builder.UDocument = doc.get();
    builder.PageWidth = pageWidth;
    builder.MainTopMargin = builder.MainBottomMargin = builder.MainLeftMargin = builder.MainRightMargin = margin;
    builder.OnCommonBuild = [this](TPlixBuilder*, TUModificationKind k) { builds.push_back(k); };
  }
  TVContainer* Main() { return vdoc.MainBlock.get(); }
  void Global() { builder.BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0)); }
  // Types Text into Run before character Pos and lays the change out incrementally.
  void Type(TUChars* run, int pos, const std::string& text) {
    run->Text.insert(static_cast<std::size_t>(pos), text);
    // The change is named by the character before the inserted text, so typing at the very start
    // passes -1.
    builder.BuildVDocument(CreateTUModification(pkModification_Insert, run, pos - 1, false, false, 0));
  }
  // The index counts every child of the main container, floats included, so with a float in front
  // the first line is Line(1). An index out of range throws; a child that is not a container gives
  // null.
  TVContainer* Line(int i) { return dynamic_cast<TVContainer*>(Main()->Contents.at(static_cast<std::size_t>(i))); }
  // Takes the last block made for the object, and gives null if the object has no blocks or that
  // one is not a container.
  static TVContainer* ContainerOf(TUObject* o) {
    return o->VBlocks && !o->VBlocks->empty() ? dynamic_cast<TVContainer*>(o->VBlocks->back()) : nullptr;
  }
  TUParagraph* Para(std::initializer_list<std::string_view> runs) { return b.Paragraph(doc.get(), runs); }
  // The index counts all fragments, so a control or picture put in front of the text moves the run
  // to 1. The cast is unchecked: the caller must know that the fragment is text.
  TUChars* Run(TUParagraph* p, int i) { return static_cast<TUChars*>(p->Fragments[i]); }
  // Index 0 puts the picture before the paragraph's text. The empty file name is enough because
  // both sizes are given.
  TUImage* Picture(TUParagraph* p, double w, double h, TUFloatType f = cuFloat_None, int index = -1) {
    TUImage* img = b.Media<TUImage>(p, "", index);
    img->Width = CreateTUSize(cuSize_Abs, w);
    img->Height = CreateTUSize(cuSize_Abs, h);
    img->Float = f;
    return img;
  }
};

// Removes the border widths that would otherwise add to cell sizes, so that the expected numbers
// come from the content alone.
void NoBorders(TUTable* t) {
  for (TURow* r : t->Rows)
    for (TUCell* c : r->Cells) c->BorderWidth = {0, 0, 0, 0};
}

// Reads the cells at the top edge of the table, that is its first row, from left to right.
std::vector<double> ColumnWidths(TVContainer* table) {
  std::vector<double> w;
  for (TVBlock* c : table->Contents)
    if (c->Y == 0) w.push_back(c->Width);
  return w;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Text

TEST(PlixBuilder, LaysTextIntoLinesInsideTheMargins) {
  struct Case {
    double page;
    int lines;
    double height;
  };
  // "ab cd" and its end mark take 16 + 8 + 16 + 8 = 48. The inner width of 60 holds them on one
  // line, height 20 + 16 + 20 = 56; the inner width of 20 holds one word per line, height 20 + 32
  // + 20 = 72.
  for (const Case c : {Case{100, 1, 56}, Case{60, 2, 72}}) {
    BuilderFixture f(c.page, 20);
    f.Para({"ab cd"});
    f.Global();
    TVContainer* main = f.Main();
    ASSERT_EQ(static_cast<int>(main->Contents.size()), c.lines) << c.page;
    EXPECT_EQ(main->Width, c.page);
    EXPECT_EQ(main->Height, c.height);
    TVContainer* first = f.Line(0);
    EXPECT_EQ(first->X, 20);
    EXPECT_EQ(first->Y, 20);
    EXPECT_EQ(first->Width, c.page - 40);
    EXPECT_EQ(first->Height, 16);
    // Each entry is a position and a width. In the narrow case the blank at the break ends at 24,
    // beyond the line's width of 20, and carries the mark d.
    EXPECT_EQ(Placement(*first), c.lines == 1 ? "0+16 16+8 24+16 40+8" : "0+16 16+8d");
  }
}

TEST(PlixBuilder, ParagraphMarginsIndentAndSpacing) {
  BuilderFixture f(200);
  TUParagraph* p = f.Para({"aaaa bbbb cccc dddd eeee"});
  // Sides are in the order top, bottom, left, right, as the positions below show; the side arrays
  // of cells use the same order.
  p->Margin = {5, 7, 10, 10};
  p->Indent = 20;
  p->LinesSpacing = 2;
  TUParagraph* q = f.Para({"x"});
  q->HAlign = cuHAlign_Right;
  f.Global();
  // 180 inner width: the indented first line holds three words (20 + 3 x 40 - 8 = 132; a fourth would reach 172).
  TVContainer* l0 = f.Line(0);
  TVContainer* l1 = f.Line(1);
  // The left margin of 10 plus the indent of 20; the second line starts at the margin alone.
  EXPECT_EQ(l0->X, 30);
  EXPECT_EQ(l0->Y, 5);
  EXPECT_EQ(l1->X, 10);
  EXPECT_EQ(l1->Y, 5 + 16 + 2);
  const TVContainer* last = f.Line(2);
  // The line spacing is also added after the paragraph's last line, before its bottom margin: 5 +
  // 18 + 18 + 7 = 48.
  EXPECT_EQ(last->Y, 5 + 16 + 2 + 16 + 2 + 7);
  EXPECT_EQ(last->Contents[0]->X, 200 - 8);  // right aligned: "x" ends at the edge, the end of paragraph beyond
  EXPECT_EQ(GetTUParagraphInfo(p).Top, 0);
  // No float reaches into this paragraph, and the builder records that with its top.
  EXPECT_TRUE(GetTUParagraphInfo(p).NoFloats);
  EXPECT_EQ(GetTUParagraphInfo(q).Top, 5 + 16 + 2 + 16 + 2 + 7);
}

TEST(PlixBuilder, AnEmptyParagraphMeasuresZeroWideInAMeasuringPass) {
  BuilderFixture f(400);
  TUTable* t = f.b.Table(f.Para({}), 1, 2);  // automatic columns: measured
  f.b.Run(static_cast<TUParagraph*>(t->GetCell(0, 1)->Parts[0]), "abc", {}, 0);
  NoBorders(t);
  // Unequal sides show which ones count: the width takes 3 + 4, and the 1s above and below stay
  // out of it.
  t->GetCell(0, 0)->BorderWidth = {1, 1, 3, 4};
  t->GetCell(0, 1)->BorderWidth = {0, 0, 0, 4};
  f.Global();
  TVContainer* table = BuilderFixture::ContainerOf(t);
  ASSERT_NE(table, nullptr);
  TVContainer* empty = BuilderFixture::ContainerOf(t->GetCell(0, 0));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Width, 7);  // the two side borders only
  auto* line = dynamic_cast<TVContainer*>(empty->Contents.at(0));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Width, 0);
  // Three characters of 8 make the 24; the end mark of the paragraph adds nothing to a measured
  // width.
  EXPECT_EQ(BuilderFixture::ContainerOf(t->GetCell(0, 1))->Width, 24 + 4);  // "abc" and the right border
}

// ---------------------------------------------------------------------------------------------------------------
// Tables

TEST(PlixBuilder, TableColumnsAbsoluteAndRelative) {
  struct Case {
    double width;
    std::vector<TUSize> cols;
    std::vector<double> widths;
    double tableWidth;
  };
  const TUSize a100 = CreateTUSize(cuSize_Abs, 100);
  // Absolute columns take their width first and the relative ones share the rest equally, whatever
  // their numbers: in the last case 500 - 100 = 400 gives 200 each for 10 and 90. In the second
  // case nothing is left, so the relative column gets 10 and the table grows from 150 to 210.
  const Case cases[] = {
      {500, {a100, a100, CreateTUSize(cuSize_Rel, 30)}, {100, 100, 300}, 500},
      {150, {a100, a100, CreateTUSize(cuSize_Rel, 30)}, {100, 100, 10}, 210},  // the least relative width
      {500, {a100, CreateTUSize(cuSize_Rel, 10), CreateTUSize(cuSize_Rel, 90)}, {100, 200, 200}, 500},
  };
  for (const Case& c : cases) {
    // The page is wider than any of the tables, so it does not limit them.
    BuilderFixture f(1000);
    TUTable* t = f.b.Table(f.Para({}), {{"a", "b", "c"}});
    t->Width = CreateTUSize(cuSize_Abs, c.width);
    for (int i = 0; i < 3; ++i) t->Cols[i]->Width = c.cols[static_cast<std::size_t>(i)];
    f.Global();
    TVContainer* table = BuilderFixture::ContainerOf(t);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(ColumnWidths(table), c.widths) << c.width;
    EXPECT_EQ(table->Width, c.tableWidth);
    EXPECT_EQ(table->Kind, cvBlock_UTable);
  }
}

TEST(PlixBuilder, ARowSpanTallerThanItsRowsRaisesTheLastOne) {
  BuilderFixture f(1000);
  TUTable* t = f.b.Table(f.Para({}), {{"a", "b"}, {"c", "d"}});
  for (TUCol* c : t->Cols) c->Width = CreateTUSize(cuSize_Abs, 100);
  t->Width = CreateTUSize(cuSize_Abs, 200);
  NoBorders(t);
  // Joins the first column of both rows into one cell; the position at row 1, column 0 is covered
  // by it from here on.
  TUCell* tall = kelm_test::Span(t, 0, 0, 2, 1);
  for (int i = 0; i < 3; ++i) f.b.Paragraph(tall, {"x"});  // four lines: 64
  t->GetCell(1, 1)->VCellAlign = cuVCellAlign_Bottom;
  f.Global();
  TVContainer* table = BuilderFixture::ContainerOf(t);
  // The first row needs just the 16 of "b". The spanning cell needs 64, and the missing 64 - 16 =
  // 48 goes to the last row it covers.
  EXPECT_EQ(table->TableInfo->RowHeights, (std::vector<double>{16, 48}));
  EXPECT_EQ(table->Height, 64);
  EXPECT_EQ(BuilderFixture::ContainerOf(tall)->Height, 64);
  TVContainer* d = BuilderFixture::ContainerOf(t->GetCell(1, 1));
  EXPECT_EQ(d->Y, 16);
  EXPECT_EQ(d->Height, 48);
  // The row gives the cell 48 and its line takes 16, so bottom alignment moves the line down by
  // 32.
  EXPECT_EQ(d->Contents.at(0)->Y, 32);  // bottom aligned
  EXPECT_EQ(t->GetCell(1, 0)->VBlocks, nullptr);  // a covered position shows nothing
  // Borders: only the first row and column draw their top and left sides.
  EXPECT_TRUE(BuilderFixture::ContainerOf(tall)->HasBorder[cuSide_Left]);
  // The cell stands in the last row and column, so its left and top lines belong to its neighbours
  // and it draws the bottom one itself.
  EXPECT_FALSE(d->HasBorder[cuSide_Left]);
  EXPECT_FALSE(d->HasBorder[cuSide_Top]);
  EXPECT_TRUE(d->HasBorder[cuSide_Bottom]);
}

// ---------------------------------------------------------------------------------------------------------------
// Floats

TEST(PlixBuilder, LinesBesideALeftFloatStartAtItsBandAndBelowItAtTheInset) {
  BuilderFixture f(200, 4);
  TUParagraph* p = f.Para({"aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp"});
  TUImage* img = f.Picture(p, 40, 30, cuFloat_Left, 0);
  // The margin widens the band closed to text to 40 + 6 = 46, while the picture itself stays 40
  // wide.
  img->Margin[cuSide_Right] = 6;
  f.Global();
  TVContainer* fc = BuilderFixture::ContainerOf(img);
  ASSERT_NE(fc, nullptr);
  EXPECT_EQ(fc->X, 4);
  EXPECT_EQ(fc->Y, 4);
  int beside = 0, below = 0;
  for (TVBlock* b : f.Main()->Contents) {
    // The float is a child of the main container too and must not be counted as a line.
    if (b->Kind != cvBlock_Line) continue;
    // The float covers 4 to 34. Lines at 4 and 20 start beside it, with 192 - 46 = 146 units of
    // width; the third starts at 36, below it.
    if (b->Y < 4 + 30) {
      EXPECT_EQ(b->X, 4 + 46);
      EXPECT_EQ(b->Width, 192 - 46);
      ++beside;
    } else {
      EXPECT_EQ(b->X, 4);
      ++below;
    }
  }
  EXPECT_EQ(beside, 2);
  EXPECT_GE(below, 1);
  ASSERT_EQ(f.Main()->LeftFloats->Count(), 1);
  // Float edges are measured from the inset, not from the page edge: 46, although the band ends at
  // 50 on the page.
  EXPECT_EQ((*f.Main()->LeftFloats)[0]->Right, 46);
  EXPECT_EQ(f.Main()->Contents.front(), fc);  // the float comes before the line of its anchor
}

TEST(PlixBuilder, ARightFloatSitsAtTheRightInsetAlsoInAnAutomaticColumn) {
  BuilderFixture f(400);
  TUParagraph* p = f.Para({"ab cd"});
  TUImage* img = f.Picture(p, 40, 30, cuFloat_Right, 0);
  TUTable* t = f.b.Table(f.Para({}), {{"ab"}});
  NoBorders(t);
  TUCell* cell = t->GetCell(0, 0);
  // Set after NoBorders, which would clear it; a border on the right shows whether the float stays
  // inside it.
  cell->BorderWidth[cuSide_Right] = 2;
  auto* cp = static_cast<TUParagraph*>(cell->Parts[0]);
  TUImage* inner = f.Picture(cp, 40, 30, cuFloat_Right, 0);
  f.Global();
  TVContainer* fc = BuilderFixture::ContainerOf(img);
  EXPECT_EQ(fc->X + fc->Width, 400);
  // Child 0 is the float and child 1 the line beside it.
  EXPECT_EQ(f.Line(1)->Width, 400 - 40);
  TVContainer* cc = BuilderFixture::ContainerOf(cell);
  TVContainer* ic = BuilderFixture::ContainerOf(inner);
  ASSERT_NE(ic, nullptr);
  EXPECT_EQ(cc->Width, 16 + 16 + 40 + 2);  // anchor, "ab", the float beside and the border
  // The float ends at the inner side of the border, even though the column width was itself
  // measured from this content.
  EXPECT_EQ(ic->X + ic->Width, cc->Width - 2);
}

// ---------------------------------------------------------------------------------------------------------------
// Blocks

TEST(PlixBuilder, PictureSizesFromTheBitmap) {
  platform::TTempFolder dir("builder_pictures");
  {
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "p.png").string()), "PNG"));
  }
  struct Case {
    TUSize w, h;
    TUFloatType f;
    double width, height;
  };
  const TUSize autoS = CreateTUSize(cuSize_Auto, 0);
  // The bitmap is twice as wide as high. One given side sets the other by that ratio, so a height
  // of 50 gives a width of 100; when both are given the ratio is ignored, as in 50 x 70.
  const Case cases[] = {
      {autoS, autoS, cuFloat_None, 200, 100},
      {autoS, CreateTUSize(cuSize_Abs, 50), cuFloat_None, 100, 50},
      {CreateTUSize(cuSize_Abs, 50), autoS, cuFloat_None, 50, 25},
      {CreateTUSize(cuSize_Abs, 50), CreateTUSize(cuSize_Abs, 70), cuFloat_None, 50, 70},
      {CreateTUSize(cuSize_Rel, 10), autoS, cuFloat_None, 300, 150},  // a relative width takes the whole line
      {CreateTUSize(cuSize_Rel, 10), autoS, cuFloat_Left, 300, 150},
  };
  for (const Case& c : cases) {
    BuilderFixture f(300);
    // The picture is named by file name alone, so the folder has to be set before the registry
    // looks for it.
    f.doc->Folder = dir.Text();
    TBitmapRegistry registry(f.doc.get(), 10'000'000, QImage());
    f.builder.BitmapRegistry = &registry;
    TUParagraph* p = f.Para({"a"});
    TUImage* img = f.b.Media<TUImage>(p, "p.png", 0);
    img->Width = c.w;
    img->Height = c.h;
    img->Float = c.f;
    // Registered before the build, because the builder takes the natural size of 200 x 100 from
    // the registry.
    registry.Add(img);
    f.Global();
    TVContainer* ic = BuilderFixture::ContainerOf(img);
    ASSERT_NE(ic, nullptr);
    EXPECT_EQ(ic->Width, c.width) << c.w.SizeType << " " << c.h.SizeType;
    EXPECT_EQ(ic->Height, c.height);
    EXPECT_EQ(ic->Contents.at(0)->Kind, cvBlock_UImage);
    // Gives back what Add took, while the picture and the registry both still exist.
    registry.ReleaseUImage(img);
  }
}

TEST(PlixBuilder, MissingNaturalSizesNeverDivideByZero) {
  BuilderFixture f(300);
  TUParagraph* p = f.Para({"a"});
  TUImage* img = f.b.Media<TUImage>(p, "none.png", 0);  // not registered: 0 x 0
  img->Width = CreateTUSize(cuSize_Auto, 0);
  img->Height = CreateTUSize(cuSize_Abs, 50);
  TUImage* img2 = f.b.Media<TUImage>(p, "none.png", 0);
  img2->Width = CreateTUSize(cuSize_Abs, 30);
  img2->Height = CreateTUSize(cuSize_Auto, 0);
  f.Global();
  // With no natural size there is no ratio to apply: the given side is kept and the automatic one
  // becomes 0.
  EXPECT_EQ(BuilderFixture::ContainerOf(img)->Width, 0);
  EXPECT_EQ(BuilderFixture::ContainerOf(img)->Height, 50);
  EXPECT_EQ(BuilderFixture::ContainerOf(img2)->Width, 30);
  EXPECT_EQ(BuilderFixture::ContainerOf(img2)->Height, 0);
}

TEST(PlixBuilder, ControlsWithAndWithoutAWindow) {
  BuilderFixture f(600);
  // The capture width surrounds a control on all four sides, adding 2 x 3 = 6 to its width and its
  // height.
  f.vdoc.CaptureWidth = 3;
  f.vdoc.Scale_PPL = 1.0;
  TUParagraph* p = f.Para({"a"});
  TUControl* bare = f.b.Control(p, "Host", {}, {}, 0);
  TUControl* made = f.b.Control(p, "Host", {}, {}, 0);
  made->Width = CreateTUSize(cuSize_Abs, 100);
  made->Height = CreateTUSize(cuSize_Auto, 0);
  QWidget panel;
  TOleRegistry registry(f.doc.get(), &panel);
  // Creates a widget for one of the two controls and leaves the other without a window.
  registry.OnWinControlCreate = [&](QObject*, TUBlock* block, bool, QWidget*, QWidget*& c, bool&) {
    if (block == made) c = new QWidget;
  };
  // The natural size of 200 x 50 has a ratio of 4 to 1, from which the automatic height is
  // derived.
  registry.OnWinControlGetAutoSize = [](QObject*, TUBlock*, QWidget*, double& w, double& h) {
    w = 200;
    h = 50;
  };
  registry.Add(bare);
  registry.Add(made);
  f.builder.OleRegistry = &registry;
  f.Global();
  TVContainer* bc = BuilderFixture::ContainerOf(bare);
  // Without a window the control's own size is 0 x 0, so the frame is the whole block.
  EXPECT_EQ(bc->Width, 6);
  EXPECT_EQ(bc->Height, 6);
  EXPECT_EQ(bc->Contents.at(0)->Kind, cvBlock_OLE);
  EXPECT_EQ(bc->Contents.at(0)->X, 3);
  TVContainer* mc = BuilderFixture::ContainerOf(made);
  EXPECT_EQ(mc->Width, 106);
  EXPECT_EQ(mc->Height, 31);  // 100 / 200 x 50 + 2 x 3
  QWidget* w = registry.WinControlOf(made);
  // The build resizes the widget itself to the computed 100 x 25, without the frame.
  EXPECT_EQ(w->width(), 100);
  EXPECT_EQ(w->height(), 25);
  EXPECT_EQ(registry.GetControlInfo(made).Scale, 1.0);
  // Measured once: the next build takes the control's size as it is.
  w->resize(80, 20);
  f.Global();
  // The widget's 80 plus the frame of 6. The document still asks for a width of 100, but that was
  // applied at the first build.
  EXPECT_EQ(BuilderFixture::ContainerOf(made)->Width, 86);
}

TEST(PlixBuilder, AttachmentsShowTheIconOfTheirExtension) {
  QImage pdf(32, 32, QImage::Format_RGB32), other(32, 32, QImage::Format_RGB32);
  // Keys are extensions in capitals without the dot, and "pdf" finds "PDF". The entry of three
  // blanks serves extensions that have none of their own, such as xyz.
  const TAttachIconList icons{{"PDF", &pdf}, {"   ", &other}};
  for (bool named : {false, true}) {
    BuilderFixture f(600);
    f.builder.AttachIcons = &icons;
    f.builder.DrawAttachName = named;
    TUParagraph* p = f.Para({"a"});
    // The folder before the backslash is not part of the caption, which is why the caption below
    // is 10 characters long.
    TUAttach* known = f.b.Media<TUAttach>(p, "docs\\Manual.pdf", 0);
    TUAttach* unknown = f.b.Media<TUAttach>(p, "data.xyz", 0);
    f.Global();
    TVContainer* kc = BuilderFixture::ContainerOf(known);
    TVContainer* uc = BuilderFixture::ContainerOf(unknown);
    auto* ki = dynamic_cast<TVImage*>(kc->Contents.at(0));
    auto* ui = dynamic_cast<TVImage*>(uc->Contents.at(0));
    ASSERT_TRUE(ki && ui);
    EXPECT_EQ(ki->Bitmap, &pdf);
    EXPECT_EQ(ui->Bitmap, &other);
    EXPECT_EQ(ki->Kind, cvBlock_UAttach);
    if (!named) {
      EXPECT_EQ(kc->Width, 32);
      EXPECT_EQ(kc->Height, 32);
      EXPECT_EQ(kc->Contents.size(), 1u);
    } else {
      // "Manual.pdf": 10 characters of 8 in the 16-unit caption font.
      ASSERT_EQ(kc->Contents.size(), 2u);
      // The caption is wider than the icon and sets the width. The icon of 32 is centred above it
      // at (80 - 32) / 2 = 24, and the caption starts at 36, 4 below the icon.
      EXPECT_EQ(kc->Width, 80);
      EXPECT_EQ(kc->Height, 16 + 36);
      EXPECT_EQ(ki->X, 24);
      EXPECT_EQ(kc->Contents[1]->Kind, cvBlock_UFile);
      EXPECT_EQ(kc->Contents[1]->Y, 36);
      EXPECT_EQ(kc->Contents[1]->X, 0);
    }
  }
}

TEST(PlixBuilder, AbsolutesAtEachCornerOfTheirCell) {
  BuilderFixture f(600);
  TUTable* t = f.b.Table(f.Para({}), {{"a"}});
  t->Cols[0]->Width = CreateTUSize(cuSize_Abs, 200);
  t->Width = CreateTUSize(cuSize_Abs, 200);
  // One line of text would give a row of about 16; the minimum height makes the bottom anchors
  // predictable.
  t->Rows[0]->MinHeight = 100;
  TUCell* cell = t->GetCell(0, 0);
  // Four different widths, in the order top, bottom, left, right, so that a mixed-up side shows in
  // the result.
  cell->BorderWidth = {1, 2, 3, 4};
  struct Case {
    TUAnchorType anchor;
    double x, y;
  };
  // Offsets count from the inner side of the borders at the anchored corner. From the right: 200 -
  // 20 wide - 5 offset - 4 border = 171; from the bottom: 100 - 10 high - 6 offset - 2 border =
  // 82.
  const Case cases[] = {{cuAnchor_LeftTop, 3 + 5, 1 + 6},
                        {cuAnchor_RightTop, 200 - 20 - 5 - 4, 1 + 6},
                        {cuAnchor_LeftBottom, 3 + 5, 100 - 10 - 6 - 2},
                        {cuAnchor_RightBottom, 200 - 20 - 5 - 4, 100 - 10 - 6 - 2}};
  std::vector<TUBlock*> blocks;
  for (const Case& c : cases) {
    TUPtr<TUImage> img = f.b.NewMedia<TUImage>("");
    img->Width = CreateTUSize(cuSize_Abs, 20);
    img->Height = CreateTUSize(cuSize_Abs, 10);
    // The plain pointer is taken before the move hands the picture over to the cell.
    blocks.push_back(img.get());
    f.b.Absolute(cell, std::move(img), c.anchor, 5, 6);
  }
  f.Global();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    TVContainer* c = BuilderFixture::ContainerOf(blocks[i]);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->X, cases[i].x) << i;
    EXPECT_EQ(c->Y, cases[i].y) << i;
    EXPECT_EQ(c->Parent, BuilderFixture::ContainerOf(cell));
  }
  // An absolute block with a relative width never gets a negative one.
  TUPtr<TUImage> wide = f.b.NewMedia<TUImage>("");
  wide->Width = CreateTUSize(cuSize_Rel, 100);
  TUBlock* w = wide.get();
  f.b.Absolute(cell, std::move(wide), cuAnchor_LeftTop, 500, 0);
  f.Global();
  // An offset of 500 in a cell of 200 leaves a negative remainder for the relative width, which is
  // cut to 0.
  EXPECT_EQ(BuilderFixture::ContainerOf(w)->Width, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Builds, failures and hooks

TEST(PlixBuilder, AFailedBuildIsReportedAndFollowedByOneGlobalBuild) {
  // With one failure the repeated global build succeeds; with two it fails as well, and the
  // builder has to stop there instead of trying again.
  for (int failures : {1, 2}) {
    BuilderFixture f(600);
    TExceptionRecorder recorder;
    TUParagraph* p = f.Para({"ab cd"});
    TUControl* ctl = f.b.Control(p, "Host", {}, {}, 0);
    QWidget panel;
    TOleRegistry registry(f.doc.get(), &panel);
    registry.OnWinControlCreate = [&](QObject*, TUBlock*, bool, QWidget*, QWidget*& c, bool&) { c = new QWidget; };
    registry.Add(ctl);
    f.builder.OleRegistry = &registry;
    int calls = 0;
    // The builder calls this hook while sizing the control, so an exception thrown here breaks off
    // a build halfway.
    f.builder.OnCalculateNewBlockSize = [&](TPlixBuilder*, TUBlock*, QWidget*, double&, double&, bool) {
      if (++calls <= failures) throw std::runtime_error("no size");
    };
    f.Global();
    // One report in both cases: the failure of the second build adds no entry of its own.
    ASSERT_EQ(recorder.Entries.size(), 1u);
    EXPECT_EQ(recorder.Entries[0].Id, "OEGeneral_InternalError");
    EXPECT_EQ(recorder.Entries[0].RoutineName, "PlixBuilder.BuildVDocument");
    EXPECT_EQ(recorder.Entries[0].Args, (std::vector<std::string>{"1", "no size"}));
    // The hook fires once for the whole call, although the layout was attempted twice.
    EXPECT_EQ(f.builds, std::vector<TUModificationKind>{pkModification_Global});
    ASSERT_NE(f.Main(), nullptr);
    if (failures == 1) {
      EXPECT_EQ(f.Main()->Contents.size(), 1u);  // the second build laid the paragraph
    } else {
      EXPECT_TRUE(f.Main()->Contents.empty());  // both failed: an empty main container
      // The next edit is laid out whole.
      f.Type(f.Run(p, 1), 0, "x");
      // Type asks for an insertion, but after the double failure there is no layout to update, so
      // the builder turns it into a global build.
      EXPECT_EQ(f.builds.back(), pkModification_Global);
      EXPECT_EQ(f.Main()->Contents.size(), 1u);
    }
  }
}

TEST(PlixBuilder, RevisionIntervalsFollowTheRevisedParagraphs) {
  BuilderFixture f(100);
  f.vdoc.RevisionActive = "r2";
  // The host splits a revision string into names; here the string is a single name.
  f.builder.OnParseRevisionString = [](const std::string& s, std::vector<std::string>& list) {
    list.push_back(s);
  };
  f.Para({"aa"});
  TUParagraph* r1 = f.Para({"bb"});
  r1->Revision = "r1";
  TUParagraph* r2 = f.Para({"cc dd ee ff gg"});
  r2->Revision = "r2";
  f.Global();
  ASSERT_TRUE(f.vdoc.RevisionIntervals);
  // The paragraph without a revision gets no interval.
  ASSERT_EQ(f.vdoc.RevisionIntervals->size(), 2u);
  const TVRevisionInterval& a = *(*f.vdoc.RevisionIntervals)[0];
  const TVRevisionInterval& b = *(*f.vdoc.RevisionIntervals)[1];
  EXPECT_EQ(a.Top, 16);
  EXPECT_EQ(a.Bottom, 32);
  EXPECT_FALSE(a.Active);
  EXPECT_EQ(b.Top, 32);  // follows a revised paragraph: from its last line's bottom
  // "cc dd ee ff gg" is 14 characters, 112 units on a page of 100, and so takes two lines.
  EXPECT_EQ(b.Bottom, 32 + 2 * 16);
  EXPECT_TRUE(b.Active);
  // An edit keeps one interval per paragraph and moves them.
  f.Type(f.Run(r1, 0), 0, "x");
  // The long word does not fit beside "aa" and adds a line of 16 to the first paragraph, which
  // moves the next interval's top from 16 to 32.
  f.Type(f.Run(static_cast<TUParagraph*>(f.doc->Parts[0]), 0), 2, " zzzzzzzzzzzzzzz");
  EXPECT_EQ(f.vdoc.RevisionIntervals->size(), 2u);
  EXPECT_EQ((*f.vdoc.RevisionIntervals)[0]->Top, 32);
}

TEST(PlixBuilder, HostRoutines) {
  // Channels are added and wrap at 256 instead of stopping at 255: 200 + 100 = 300 gives 44, and
  // 255 + 1 gives 0.
  EXPECT_EQ(LayOnColor(CreateTUColor(200, 10, 255), CreateTUColor(100, 20, 1)), CreateTUColor(44, 30, 0));
  BuilderFixture f;
  EXPECT_EQ(CalcMaxWidth(f.doc.get()), 0);
  TUParagraph* p = f.Para({"a"});
  f.Picture(p, 40, 10);
  TUImage* rel = f.Picture(p, 75, 10);
  rel->Width = CreateTUSize(cuSize_Rel, 75);
  // A relative width counts with its plain number, so 75 wins over the absolute 40.
  EXPECT_EQ(CalcMaxWidth(f.doc.get()), 75);
}

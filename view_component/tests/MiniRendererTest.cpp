// The mini renderer's caches and pictures, the empty text, and the mini editor driven by real mouse and key events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <filesystem>

#include "KelmBuilders.h"
#include "Kelm_SDK_Edit.h"
#include "KernelTestSupport.h"
#include "MiniPelkUnit.h"
#include "MiniRendererUnit.h"
#include "Platform_EnhMetafile.h"
#include "Platform_Paths.h"
#include "Platform_QtFonts.h"
#include "Platform_QtText.h"
#include "Platform_Streams.h"
#include "Platform_TestSupport.h"

namespace {

constexpr platform::TColor kWhite = 0xFFFFFF;

// The markup of a document of the given paragraphs (margins 0, Arial 16).
std::string Markup(std::initializer_list<std::string_view> Paragraphs) {
  auto doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b(doc.get());
  for (std::string_view text : Paragraphs) b.Paragraph(doc.get(), {text});
  return TUEdit::GetStringByUDocument(doc.get(), false);
}

struct TRenderFixture {
  platform::TScopedMetricsProvider scope{platform::QtMetricsProvider()};
  TRenderFixture() { ClearCache(); }
  ~TRenderFixture() { ClearCache(); }
};

QImage Played(const platform::TMetafile& Metafile, int W, int H, QColor Fill) {
  QImage image(W, H, QImage::Format_RGB32);
  image.fill(Fill);
  platform::TCanvas canvas(&image);
  Metafile.Draw(canvas, 0, 0);
  canvas.End();
  return image;
}

int Ink(const QImage& Image, const QRect& Area) {
  int n = 0;
  for (int y = Area.top(); y <= Area.bottom(); ++y)
    for (int x = Area.left(); x <= Area.right(); ++x)
      if ((Image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++n;
  return n;
}

}  // namespace

TEST(MiniRenderer, MeasuredTextIsCachedByWidthHeightColourAndExactText) {
  TRenderFixture f;
  const std::string text = Markup({"Pump"});
  int w = 0, h = 0;
  platform::TMetafile* first = RenderGraphicByString(text, w, h, kWhite);
  ASSERT_NE(first, nullptr);
  EXPECT_GT(w, 20);
  EXPECT_GT(h, 10);
  EXPECT_LT(w, 2048);
  EXPECT_EQ(first->Width(), w);
  EXPECT_EQ(first->Height(), h);

  int w2 = 0, h2 = 0;
  EXPECT_EQ(RenderGraphicByString(text, w2, h2, kWhite), first);
  EXPECT_EQ(w2, w);
  EXPECT_EQ(h2, h);
  EXPECT_EQ(MiniRendererStats().Layouts, 1u);

  // Requests that differ in one part of the key each lay out anew; the text is parsed once whatever is asked.
  const struct {
    const char* what;
    int width, height;
    platform::TColor color;
  } rows[] = {{"another height", 0, 40, kWhite}, {"a width", 120, 0, kWhite}, {"a colour", 0, 0, 0x00FFFF}};
  std::size_t layouts = 1;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    int rw = row.width, rh = row.height;
    platform::TMetafile* m = RenderGraphicByString(text, rw, rh, row.color);
    EXPECT_NE(m, first);
    EXPECT_EQ(MiniRendererStats().Layouts, ++layouts);
    EXPECT_EQ(MiniRendererStats().Parses, 1u);
    if (row.width != 0) {
      EXPECT_EQ(rw, row.width);
      EXPECT_EQ(rh, row.height);  // a given width keeps the given height
    }
    // Asked again: the same picture.
    int aw = row.width, ah = row.height;
    EXPECT_EQ(RenderGraphicByString(text, aw, ah, row.color), m);
    EXPECT_EQ(MiniRendererStats().Layouts, layouts);
  }

  // Letter case makes another text.
  int cw = 0, ch = 0;
  RenderGraphicByString(Markup({"PUMP"}), cw, ch, kWhite);
  EXPECT_EQ(MiniRendererStats().Parses, 2u);
  EXPECT_EQ(MiniRendererStats().Documents, 2u);

  // After ClearCache the same request lays out again.
  ClearCache();
  EXPECT_EQ(MiniRendererStats().Graphics, 0u);
  int nw = 0, nh = 0;
  RenderGraphicByString(text, nw, nh, kWhite);
  EXPECT_EQ(MiniRendererStats().Layouts, layouts + 2);
  EXPECT_EQ(nw, w);
  EXPECT_EQ(nh, h);
}

TEST(MiniRenderer, TextsWithoutLinesMeasureZeroByFive) {
  TRenderFixture f;
  const std::string noLines = Markup({});
  for (const std::string& text : {noLines, std::string(), std::string("x")}) {
    SCOPED_TRACE(text);
    int w = 0, h = 0;
    platform::TMetafile* m = RenderGraphicByString(text, w, h, kWhite);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 5);
    // Cached like any other.
    const std::size_t layouts = MiniRendererStats().Layouts;
    int w2 = 0, h2 = 0;
    EXPECT_EQ(RenderGraphicByString(text, w2, h2, kWhite), m);
    EXPECT_EQ(MiniRendererStats().Layouts, layouts);
  }
}

TEST(MiniRenderer, BadMarkupReachesTheCallerAndLeavesNoEntry) {
  TRenderFixture f;
  int w = 0, h = 0;
  EXPECT_ANY_THROW(RenderGraphicByString("<Kelm  Version = \"4.5\" >\n<UDocument  ID = \n", w, h, kWhite));
  EXPECT_EQ(MiniRendererStats().Documents, 0u);
  EXPECT_EQ(MiniRendererStats().Graphics, 0u);
}

TEST(MiniRenderer, PictureDrawsTheTextClippedFromThreeThreeAndScalesToItsDisplaySize) {
  TRenderFixture f;
  // Paragraphs without margins start at x 0 and y 1: the clip from (3, 3) cuts their first pixels.
  int w = 0, h = 0;
  platform::TMetafile* m = RenderGraphicByString(Markup({"WWW Pump housing", "Second line"}), w, h, kWhite);
  ASSERT_NE(m, nullptr);
  const QImage image = Played(*m, w + 20, h + 20, Qt::white);
  ASSERT_TRUE(image.save(QString::fromStdString(pelk_test::Screenshot("mini_renderer").string())));
  EXPECT_GT(Ink(image, QRect(3, 3, w - 3, h - 3)), 100);
  EXPECT_EQ(Ink(image, QRect(0, 0, 3, h + 20)), 0);
  EXPECT_EQ(Ink(image, QRect(0, 0, w + 20, 3)), 0);
  EXPECT_EQ(Ink(image, QRect(w + 2, 0, 18, h + 20)), 0);

  // On a coloured background the fill covers the whole frame.
  int cw = 0, ch = 0;
  platform::TMetafile* yellow = RenderGraphicByString(Markup({"WWW Pump housing", "Second line"}), cw, ch, 0x00FFFF);
  const QImage filled = Played(*yellow, w, h, Qt::white);
  EXPECT_EQ(filled.pixel(0, 0) & 0xFFFFFF, 0xFFFF00u);
  EXPECT_EQ(filled.pixel(w - 1, h - 1) & 0xFFFFFF, 0xFFFF00u);

  // A display size twice the frame plays the picture twice as large.
  m->SetWidth(2 * w);
  m->SetHeight(2 * h);
  const QImage twice = Played(*m, 2 * w + 10, 2 * h + 10, Qt::white);
  EXPECT_EQ(Ink(twice, QRect(0, 0, 6, 2 * h)), 0);
  EXPECT_GT(Ink(twice, QRect(w + 2, 0, w - 2, 2 * h)), 50);
  m->SetWidth(w);
  m->SetHeight(h);
}

TEST(MiniRenderer, CachedDocumentWithAPictureOutlivesTheRendersRegistry) {
  TRenderFixture f;
  platform::TTempFolder dir("minirender");
  QImage picture(16, 8, QImage::Format_RGB32);
  picture.fill(QColor(200, 0, 0));
  ASSERT_TRUE(picture.save(platform::PathToQString(dir / "pic.png")));
  auto doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b(doc.get());
  TUParagraph* p = b.Paragraph(doc.get(), {"Seal ", "ring"});
  TUImage* image = b.Media<TUImage>(p, platform::FromFsPath(dir / "pic.png"), 1);
  image->File->AbsPath = true;  // a text has no folder of its own
  const std::string text = TUEdit::GetStringByUDocument(doc.get(), false);
  int w = 0, h = 0;
  platform::TMetafile* m = RenderGraphicByString(text, w, h, kWhite);
  ASSERT_NE(m, nullptr);
  // Drawn after the render's registry is gone, and the cached document freed afterwards: neither reaches it.
  const QImage played = Played(*m, w, h, Qt::white);
  int red = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) red += (played.pixel(x, y) & 0xFFFFFF) == 0xC80000u;
  EXPECT_GE(red, 16 * 8 / 2);
  played.save(QString::fromStdString(pelk_test::Screenshot("mini_renderer_picture").string()));
  ClearCache();
  SUCCEED();
}

TEST(MiniRenderer, EmptyTextParsesBackToOneParagraphWithAnArialEnd) {
  const std::string s = GetEmptyMiniPelkString();
  TUPtr<TUDocument> doc = TUEdit::GetUDocumentByString(s);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->Parts.Count(), 1);
  auto* p = dynamic_cast<TUParagraph*>(doc->Parts[0]);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Style, "paragraph");
  EXPECT_EQ(p->Margin[cuSide_Left], 3.0);
  EXPECT_EQ(p->Margin[cuSide_Right], 3.0);
  ASSERT_EQ(p->Fragments.Count(), 1);
  auto* eop = dynamic_cast<TUChars*>(p->Fragments[0]);
  ASSERT_NE(eop, nullptr);
  EXPECT_TRUE(TUEdit::IsEop(eop));
  EXPECT_EQ(eop->Font, "Arial");
  EXPECT_EQ(eop->Size, 12.0);
  EXPECT_EQ(eop->Style, "paragraph");
  EXPECT_NE(p->ID, eop->ID);
  EXPECT_EQ(GetEmptyMiniPelkString(), s);  // the same every time
}

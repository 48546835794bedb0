#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "Platform_QtFonts.h"
#include "Platform_Text.h"
#include "PlixRenderSupport.h"

using namespace plix_test;

namespace {

const TUColor kWhite = CreateTUColor(255, 255, 255);

// A small document measured and drawn with the Qt metrics of the installed faces: a bold Cyrillic heading, a line
// of Arial text with an underlined link, a field and visible space marks, a revised paragraph in a " CYR" font, a
// table of two cells with solid and double borders and an attachment icon.
struct QtFixture {
  platform::TScopedMetricsProvider scope{platform::QtMetricsProvider()};
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b{doc.get()};
  TVDocument vdoc;
  QImage icon{32, 32, QImage::Format_RGB32};
  TVContainer* main;
  TUChars* cyr;

  QtFixture() {
    vdoc.PreciseMetrics = true;
    vdoc.SpaceChar = '\xB7';
    vdoc.EOPChar = '\xB6';
    vdoc.NbspChar = '\xB0';
    vdoc.DrawSpaces = true;
    vdoc.DrawEOPs = true;
    vdoc.DrawFrames = true;
    vdoc.ResizeView(480, 260);
    vdoc.Scale_PPL = 1.0;
    vdoc.MainBlock = NewMain(480, 260);
    main = vdoc.MainBlock.get();
    main->Inset[cuSide_Left] = 20;

    kelm_test::RunStyle heading;
    heading.Font = "Times New Roman";
    heading.Size = 22;
    heading.Bold = true;
    TUParagraph* p1 = b.Paragraph(doc.get(), {}, false);
    AddTextLine(main, vdoc, p1,
                {b.Run(p1, platform::Cp1251FromUtf8(u8"Техническая публикация"), heading), b.EndRun(p1, heading)},
                20, 6, 440);

    kelm_test::RunStyle plain;
    plain.Size = 16;
    kelm_test::RunStyle link = plain;
    link.Underline = true;
    link.Color = CreateTUColor(0, 0, 200);
    link.Link = "DMC-1";
    TUParagraph* p2 = b.Paragraph(doc.get(), {}, false);
    TUChars* field = nullptr;
    std::vector<TUChars*> runs{b.Run(p2, "Arial text with a ", plain), b.Run(p2, "link", link),
                               b.Run(p2, std::string(" and a\n") + "field: ", plain),
                               field = b.Run(p2, "P/N 1234", plain), b.EndRun(p2, plain)};
    field->Source = "PARTNO";
    field->SourceFlags = 3;
    AddTextLine(main, vdoc, p2, runs, 20, 40, 440);

    kelm_test::RunStyle courier = plain;
    courier.Font = "Courier New CYR";
    TUParagraph* p3 = b.Paragraph(doc.get(), {}, false);
    p3->Revision = "R1";
    cyr = b.Run(p3, platform::Cp1251FromUtf8(u8"Шрифт Courier New CYR"), courier);
    TVContainer* line3 = AddTextLine(main, vdoc, p3, {cyr, b.EndRun(p3, courier)}, 20, 64, 440);

    // Revision bar beside paragraph 3.
    vdoc.RevisionIntervals = std::make_unique<std::vector<PVRevisionInterval>>();
    vdoc.RevisionIntervals->push_back(CreatePVRevisionInterval(p3, line3->Y, line3->Y + line3->Height));
    vdoc.RevisionIntervals->back()->Active = true;
    vdoc.RevisionDrawActive = true;
    vdoc.RevisionColorActive = CreateTUColor(220, 0, 0);
    vdoc.RevisionLineOffset = -12;
    vdoc.RevisionLineWidth = 3;

    // A table: two cells, solid and double borders, one with a coloured background.
    TVContainer* table = AddContainer(main, cvBlock_UTable, 20, 96, 300, 60);
    const TUColor blue = CreateTUColor(0, 0, 160), green = CreateTUColor(0, 130, 0);
    for (int col = 0; col < 2; ++col) {
      TVContainer* cell = AddContainer(table, cvBlock_UCell, 150.0 * col, 0, 150, 60,
                                       col ? CreateTUColor(255, 245, 200) : kWhite, false);
      if (col == 0) {
        SetBorder(cell, cuSide_Left, 2, cuBorder_Solid, blue);
        SetBorder(cell, cuSide_Top, 2, cuBorder_Solid, blue);
      } else {
        SetBorder(cell, cuSide_Top, 2, cuBorder_Solid, blue);
      }
      SetBorder(cell, cuSide_Right, col ? 6 : 0, col ? cuBorder_Double : cuBorder_Solid, green);
      SetBorder(cell, cuSide_Bottom, 2, cuBorder_Solid, blue);
      TUParagraph* cp = b.Paragraph(doc.get(), {}, false);
      AddTextLine(cell, vdoc, cp,
                  {b.Run(cp, col ? platform::Cp1251FromUtf8(u8"Ячейка 2") : std::string("Cell 1"), plain),
                   b.EndRun(cp, plain)},
                  6, 6, 138);
    }

    // An attachment icon.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) icon.setPixel(x, y, qRgb(40 + x * 6, 90, 200 - y * 5));
    TVContainer* attach = AddContainer(main, cvBlock_UBlock, 340, 110, 32, 32);
    auto* image = new TVImage;
    image->Kind = cvBlock_UAttach;
    image->Width = image->Height = 32;
    image->Bitmap = &icon;
    attach->Add(image);
  }
};

int InkPixels(const QImage& img, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++n;
  return n;
}

}  // namespace

TEST(PlixScreenshot, QtMetricsDocumentOnScreenAndPrinted) {
  QtFixture f;
  f.vdoc.Render(true);
  const QImage screen = f.vdoc.View->Image().copy();
  ASSERT_TRUE(screen.save(QString::fromStdString(ScreenshotPath("plix_render_qt").string())));
  // Ink where the heading and the lines stand, none right of them.
  EXPECT_GT(InkPixels(screen, 20, 6, 300, 30), 200);
  EXPECT_GT(InkPixels(screen, 20, 40, 300, 60), 200);
  EXPECT_EQ(InkPixels(screen, 460, 0, 480, 90), 0);
  // The revision bar: three columns left of the text at the third line.
  EXPECT_EQ(Rgb(screen, 8, 70), 0xDC0000u);
  EXPECT_EQ(Rgb(screen, 10, 70), 0xDC0000u);
  EXPECT_EQ(Rgb(screen, 11, 70), 0xFFFFFFu);
  // The icon at natural size.
  EXPECT_EQ(Rgb(screen, 340, 110), 0x285AC8u);

  // Printed at twice the size onto a page image, the region starting at the document's corner.
  QImage page(960, 520, QImage::Format_RGB32);
  page.fill(Qt::white);
  platform::TCanvas canvas(&page);
  f.vdoc.Canvas = &canvas;
  f.vdoc.CanvasScale = 2;
  f.vdoc.CanvasRegionWidth = 480;
  f.vdoc.CanvasRegionHeight = 260;
  f.vdoc.RenderToCanvas(true);
  canvas.End();
  ASSERT_TRUE(page.save(QString::fromStdString(ScreenshotPath("plix_print_qt").string())));
  EXPECT_GT(InkPixels(page, 40, 12, 600, 60), 800);
  EXPECT_EQ(Rgb(page, 16, 140), 0xDC0000u);  // the bar at the same place relative to the text
  EXPECT_EQ(Rgb(page, 21, 140), 0xDC0000u);
  EXPECT_EQ(Rgb(page, 22, 140), 0xFFFFFFu);

  // The printed face is the measured one: a " CYR" name resolves to the face its word was measured with.
  const TVText* word = dynamic_cast<const TVText*>((*f.cyr->VBlocks)[2]);  // "Courier"
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(word->WordText(), "Courier");
  canvas.Font.Name = "Courier New CYR";
  canvas.Font.Size = 32;
  EXPECT_EQ(canvas.TextWidth("Courier"), platform::Metrics("Liberation Mono", 32, false, false).TextWidth("Courier"));
  EXPECT_NEAR(word->Width * 2, canvas.TextWidth("Courier"), 7.0);  // whole pixels per character when printed
}

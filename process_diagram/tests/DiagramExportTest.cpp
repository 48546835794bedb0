// Export as a bitmap file and as an enhanced metafile, and background pictures of every kind the control reads:
// a small process of every element kind is exported into the build folder and read back.
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "DiagramTestSupport.h"
#include "Platform_Errors.h"
#include "Platform_Services.h"
#include "Platform_TestMetafiles.h"
#include "Platform_TestSupport.h"
#include "TechDiagramUnit_Emf.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes exact, so offsets into the result match offsets in the file. A file
// that cannot be opened gives an empty string, not an error, so callers check the size before
// looking inside.
std::string ReadAll(const fs::path& P) {
  std::ifstream in(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream closes when the function returns, so the bytes are on disk before the control under
// test opens the file. Binary mode prevents any newline translation.
void WriteAll(const fs::path& P, const std::string& Bytes) {
  std::ofstream out(P, std::ios::binary);
  out << Bytes;
}

// The image is filled with white first because a new QImage holds undefined pixels and the SVG
// paints only where it has shapes. Tests can therefore read white as "nothing was drawn here".
QImage RenderSvg(const std::string& Svg, QSize Size) {
  QImage image(Size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QSvgRenderer renderer(QByteArray(Svg.data(), static_cast<qsizetype>(Svg.size())));
  QPainter p(&image);
  renderer.render(&p, QRectF(0, 0, Size.width(), Size.height()));
  return image;
}

std::string Path(const fs::path& P) { return P.string(); }

// A small process: start, activity, decision, sync line, end, a note, a titled box with a memo, an area and a
// callout, connectors with captions between them.
struct TDemo : TDiagramFixture {
  // The coordinates are inputs to the checks below, so moving an element can break them. The start
  // point at x 60 is the leftmost element and the titled box at y 20 the topmost, which gives the
  // diagram size its Left of 60 and Top of 20.
  TDemo() : TDiagramFixture(1000, 700) {
    TTkDiagram& d = *D;
    Memo = std::make_unique<TTkMemo>();
    auto* lane = d.AddTitledBox(800, 20, 180, 200, "Tools", platform::RGBColor(200, 220, 255));
    lane->Text = "Jack, torque wrench, inspection lamp";
    // The box receives a bare pointer while the fixture keeps ownership, so the memo has to exist
    // for as long as the box may be drawn.
    lane->Memo = Memo.get();
    auto* start = d.AddStartPoint(60, 80);
    auto* act = d.AddActivity(140, 60, 150, 100);
    act->Text = CaptionMarkup("Remove the panel");
    act->ShowAttr = true;
    act->Place = "Hangar";
    act->Executors = "Mechanic";
    auto* dec = d.AddDecision(380, 60, 150, 100);
    dec->Text = CaptionMarkup("Damage?");
    auto* sync = d.AddSyncLine(380, 260, 150);
    auto* fix = d.AddActivity(600, 200, 150, 100);
    fix->Text = CaptionMarkup("Repair");
    auto* end = d.AddEndPoint(440, 400);
    auto* note = d.AddNote(120, 300, 160, 100);
    note->Text = CaptionMarkup("See the manual");
    d.AddAreaNote(100, 40, 220, 150, platform::clRed, asRect);
    d.AddConnector(start, act, false);
    d.AddConnector(act, dec, false)->SetCaption(CaptionMarkup("done"));
    d.AddConnector(dec, fix, false)->SetCaption(CaptionMarkup("yes"));
    d.AddConnector(dec, sync, false)->SetCaption(CaptionMarkup("no"));
    d.AddConnector(fix, sync, false);
    d.AddConnector(sync, end, false);
    d.AddExpl(560, 420, 520, 300, asCircle, asRect, false, platform::clBlue, "12");
    // The demo test saves the bitmap straight after construction without drawing anything itself,
    // so the picture has to be brought up to date here.
    d.Refresh();
  }
  std::unique_ptr<TTkMemo> Memo;
};

TEST(DiagramExport, EmptyDiagramWritesNoBitmap) {
  platform::TTempFolder tmp;
  TDiagramFixture f;
  const fs::path file = tmp.Path() / "empty.bmp";
  // A margin of 10 does not count as content: with no elements the call reports false and leaves
  // no file behind.
  EXPECT_FALSE(f->RenderToBitmap(10, Path(file)));
  EXPECT_FALSE(fs::exists(file));
}

TEST(DiagramExport, DemoProcessAsBitmapMetafileAndPicture) {
  TDemo f;
  const fs::path dir = ScreenshotDir();
  ASSERT_TRUE(f->Bitmap.save(QString::fromStdString(Path(dir / "demo.png"))));

  f->SetScale(2.0);  // exports draw at scale 1 whatever the zoom
  const platform::TRect r = f->GetDiagSize();
  EXPECT_EQ(r.Left, 60);
  EXPECT_EQ(r.Top, 20);
  const fs::path bmp = dir / "demo.bmp";
  ASSERT_TRUE(f->RenderToBitmap(20, Path(bmp)));
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(Path(bmp))));
  // The margin of 20 is added once to each dimension and split between the two sides, 10 pixels
  // each. The titled box's corner at (800, 20) therefore lands at (800 - 60 + 10, 20 - 20 + 10) =
  // (750, 10), where the outline must be black.
  EXPECT_EQ(image.width(), r.Right + 20 - r.Left);
  EXPECT_EQ(image.height(), r.Bottom + 20 - r.Top);
  // An export must leave the screen state as it found it: the zoom is still 2 and the bitmap is as
  // large as the paint box, not as large as the exported picture.
  EXPECT_EQ(f->Scale, 2.0);
  EXPECT_EQ(f->Bitmap.size(), f->PaintBox->size());
  // The titled box's top-left corner (800, 20) lies half a margin right of and below the picture's origin.
  EXPECT_TRUE(IsRgb(image.pixelColor(800 - 60 + 10, 10), 0, 0, 0));

  const fs::path emf = dir / "demo.emf";
  ASSERT_TRUE(f->DrawAlltoMetaFile(Path(emf)));
  EXPECT_EQ(f->ActiveCanvas, &f->BitmapCanvas);
  const std::string bytes = ReadAll(emf);
  // This has to stop the test, because taking a substring at 40 throws if the data is shorter. An
  // enhanced metafile's header carries its " EMF" signature at byte 40.
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(40, 4), " EMF");
  const std::string svg = EmfToSvg(bytes);
  ASSERT_FALSE(svg.empty());
  // Plain texts are kept as texts: the titled box's title and the callout's text.
  EXPECT_NE(svg.find("[Tools]"), std::string::npos);
  EXPECT_NE(svg.find("[12]"), std::string::npos);
  // Rendering at Right by Bottom, without subtracting Left and Top, makes one pixel equal one
  // diagram unit counted from (0, 0). The probes below can then use diagram coordinates directly,
  // unlike those in the bitmap, which is shifted to the content's corner.
  const QImage played = RenderSvg(svg, QSize(r.Right, r.Bottom));
  ASSERT_TRUE(played.save(QString::fromStdString(Path(dir / "demo_emf.png"))));
  // The activity box at (140, 60)-(290, 160): its outline, and no shadow beside it.
  EXPECT_LT(played.pixelColor(140, 120).lightness(), 100);
  // x 292 is two pixels beyond the activity's right edge at 140 + 150 = 290, where a shadow would
  // show.
  EXPECT_TRUE(IsRgb(played.pixelColor(292, 100), 255, 255, 255)) << played.pixelColor(292, 100).name().toStdString();
}

TEST(DiagramExport, FailedMetafileShowsItsMessage) {
  platform::TScriptedDialogService dialogs;
  // Declaration order matters: the scope is destroyed before the service it refers to, and the
  // fixture before both.
  platform::TScopedDialogService scope(dialogs);
  TDiagramFixture f;
  f->AddActivity(10, 10, 100, 100);
  // The folder does not exist, so saving fails. The diagram has an activity in it, which rules out
  // emptiness as the cause.
  EXPECT_FALSE(f->DrawAlltoMetaFile("/nonexistent-folder/x.emf"));
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Text, "Could not export meta to file");
  EXPECT_EQ(f->ActiveCanvas, &f->BitmapCanvas);
}

TEST(DiagramExport, RasterBackgroundsSizeTheDiagramAndTheBars) {
  platform::TTempFolder tmp;
  struct TCase {
    const char* Name;
    const char* Format;
    int W, H;
  };
  // The sizes fall on both sides of the bars' lower limit of 1000: 800 x 600 and 64 x 48 leave
  // both at 1000, while 1500 x 1200 raises them to 1500 and 1200. The upper-case TIF also checks
  // that the extension's case does not matter.
  for (const TCase& c : {TCase{"plan.bmp", "BMP", 800, 600}, TCase{"plan.TIF", "TIFF", 1500, 1200},
                         TCase{"plan.jpg", "JPG", 64, 48}}) {
    TDiagramFixture f;
    QImage picture(c.W, c.H, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    const fs::path file = tmp.Path() / c.Name;
    ASSERT_TRUE(picture.save(QString::fromStdString(Path(file)), c.Format)) << c.Name;
    f->LoadBackGround(Path(file));
    // No element has been added, so the size can come only from the picture.
    const platform::TRect r = f->GetDiagSize();
    EXPECT_EQ(r.Right, c.W) << c.Name;
    EXPECT_EQ(r.Bottom, c.H) << c.Name;
    EXPECT_EQ(f->HorzBar->Max(), std::max(1000, c.W)) << c.Name;
    EXPECT_EQ(f->VertBar->Max(), std::max(1000, c.H)) << c.Name;
    // Bounds are used instead of an exact colour because JPEG is lossy. The point (20, 20) lies
    // inside even the smallest picture, 64 x 48.
    EXPECT_LT(f.Pixel(20, 20).red(), 30) << c.Name;
    EXPECT_GT(f.Pixel(20, 20).blue(), 220) << c.Name;
  }
}

TEST(DiagramExport, UnreadableBackgroundsRaiseAndKeepTheOldOne) {
  platform::TTempFolder tmp;
  TDiagramFixture f;
  QImage picture(100, 80, QImage::Format_RGB32);
  picture.fill(Qt::green);
  ASSERT_TRUE(picture.save(QString::fromStdString(Path(tmp.Path() / "ok.bmp")), "BMP"));
  f->LoadBackGround(Path(tmp.Path() / "ok.bmp"));
  WriteAll(tmp.Path() / "layers.psd", "8BPS not really a picture");
  WriteAll(tmp.Path() / "plan.xyz", "whatever");
  // At 200 bytes the file is long enough to reach the signature at byte 40, but it holds 0x01
  // there, so the contents are at fault and not the length.
  WriteAll(tmp.Path() / "broken.emf", std::string(200, '\x01'));
  // The last name was never written, so it covers an absent file. After each failure the picture's
  // width and its extension must both still be those of ok.bmp.
  for (const char* name : {"layers.psd", "plan.xyz", "broken.emf", "missing.wmf"}) {
    EXPECT_THROW(f->LoadBackGround(Path(tmp.Path() / name)), platform::EPlatformError) << name;
    EXPECT_EQ(f->Background.Width(), 100) << name;
    EXPECT_EQ(f->BackgroundExt, "bmp") << name;
  }
  // An empty name is not an error: nothing is thrown and the current background stays.
  f->LoadBackGround("");
  EXPECT_EQ(f->Background.Width(), 100);
}

TEST(DiagramExport, MetafileBackgroundsKeepTheirSizeUnderTheZoom) {
  platform::TTempFolder tmp;
  platform::TTestMetafile wmf;
  wmf.WindowOrg(0, 0).WindowExt(300, 200).Brush(platform::TTestMetafile::Rgb(255, 0, 0)).Select(0).Rectangle(0, 0, 300,
                                                                                                            200);
  // The picture is 300 x 200 units at 96 to the inch, so at 96 dots per inch it measures 300 x 200
  // pixels.
  WriteAll(tmp.Path() / "plan.wmf", wmf.Placeable(0, 0, 300, 200, 96));
  TDiagramFixture f;
  f->LoadBackGround(Path(tmp.Path() / "plan.wmf"));
  EXPECT_EQ(f->BackgroundExt, "wmf");
  ASSERT_TRUE(f->Background.IsMetafile());
  EXPECT_EQ(f->Background.Width(), 300);
  f->SetScale(1.1);
  // Repeated drawing shows that the zoom is applied to the drawn size and not stored back.
  // Otherwise the width would grow with each pass, from 300 to 330 to 363 and so on.
  for (int i = 0; i < 3; ++i) f->DrawAll();
  EXPECT_EQ(f->Background.Width(), 300);
  EXPECT_EQ(f->Background.Height(), 200);
  EXPECT_EQ(f->HorzBar->SmallChange, 11);
  // Drawn at 330 x 220, clipped there.
  EXPECT_TRUE(IsRgb(f.Pixel(320, 210), 255, 0, 0));
  // x 335 is just past the scaled right edge at 300 * 1.1 = 330. The red point at (320, 210) lies
  // outside the unscaled 300 x 200, so it proves the scaling.
  EXPECT_TRUE(IsWhite(f.Pixel(335, 100)));

  // An enhanced metafile of our own export as the background of another diagram.
  TDiagramFixture g;
  g->AddActivity(50, 50, 150, 100);
  // The mixed-case name checks that the stored extension comes out in lower case.
  const fs::path emf = tmp.Path() / "Plan.EMF";
  ASSERT_TRUE(g->DrawAlltoMetaFile(Path(emf)));
  TDiagramFixture h;
  h->LoadBackGround(Path(emf));
  EXPECT_EQ(h->BackgroundExt, "emf");
  EXPECT_GT(h->Background.Width(), 150);
  EXPECT_LT(h.Pixel(50, 100).lightness(), 100);  // the box's left side
}

TEST(DiagramExport, BitmapIsCutAtTheLargestSide) {
  platform::TTempFolder tmp;
  TDiagramFixture f;
  TTkActivityBox* far = f->AddActivity(0, 0, 100, 100);
  // The far box reaches x 30100 and the near one starts at 10, so the uncut width would be 30090.
  // The export still succeeds but stops at 16384 pixels.
  far->Left = 30000;
  TTkActivityBox* near = f->AddActivity(0, 0, 100, 100);
  near->Left = 10;
  near->Top = 10;
  const fs::path file = tmp.Path() / "wide.bmp";
  ASSERT_TRUE(f->RenderToBitmap(0, Path(file)));
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(Path(file))));
  EXPECT_EQ(image.width(), 16384);
  EXPECT_EQ(image.height(), 110);  // from the far box's top 0 to the near one's bottom
}

}  // namespace

// The picture windows: overview sizes by the picture's size, dragging the rectangle, resizing the detail window,
// paired closing.
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>

#include "BigImageUnit.h"
#include "Platform_Pictures.h"
#include "Platform_TestMetafiles.h"
#include "PelkViewerTestSupport.h"
#include "SmallImageUnit.h"

using namespace pelk_test;

namespace {

// Writes a plain one-colour PNG whose name carries its size, such as pic640x480.png, so that one
// folder can hold several.
fs::path Picture(const platform::TTempFolder& folder, int w, int h) {
  const fs::path file = folder / ("pic" + std::to_string(w) + "x" + std::to_string(h) + ".png");
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(200, 220, 240));
  image.save(QString::fromStdString(file.string()));
  return file;
}

// Makes the pair of windows anew for each test under a plain owner widget. The fixture keeps bare
// pointers and deletes neither window itself. The detail window is asked for only after the call
// that creates the pair.
class ImageWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    big = CreateImageForms(&owner);
    small = SmallImageForm();
    ASSERT_NE(small, nullptr);
  }
  QWidget owner;
  platform::TTempFolder folder{"pictures"};
  TBigImageForm* big = nullptr;
  TSmallImageForm* small = nullptr;
};

// The expected sizes follow from one ratio. For 1000 x 800 it is 1000 / 320 = 3.125: the overview
// is 320 x 256 plus one pixel each way, the rectangle is a fifth of that, cut to 64 x 51, and the
// detail window is the rectangle times the ratio, 200 x 159. The tall picture is reduced to 200
// pixels of height instead, a ratio of 4.
TEST_F(ImageWindows, SizesByThePicture) {
  struct Case {
    int w, h;
    QSize client, shape, detail;
  };
  const Case cases[] = {
      {1000, 800, {321, 257}, {64, 51}, {200, 159}},
      {400, 800, {101, 201}, {20, 40}, {80, 160}},
      {320, 200, {321, 201}, {64, 40}, {64, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    big->ShowImage(Picture(folder, c.w, c.h));
    EXPECT_TRUE(big->Ready);
    EXPECT_EQ(big->size(), c.client);
    EXPECT_EQ(big->Shape->geometry(), QRect(QPoint(1, 1), c.shape));
    EXPECT_EQ(small->size(), c.detail);
    // The rectangle starts at (1, 1), yet the picture starts unshifted; the offset is computed
    // from the rectangle only once it is dragged.
    EXPECT_EQ(small->Image->pos(), QPoint(0, 0));
    // The detail window shows the picture at full size and cuts it off at its own edges.
    EXPECT_EQ(small->Image->size(), QSize(c.w, c.h));
    EXPECT_TRUE(big->isVisible());
    EXPECT_TRUE(small->isVisible());
    EXPECT_EQ(big->pos(), QPoint(20, 60));
    EXPECT_EQ(small->pos().y(), 60);
    EXPECT_GE(small->pos().x(), 20 + big->width());
  }
  EXPECT_EQ(CreateImageForms(&owner), big) << "the windows are made once";
}

TEST_F(ImageWindows, PicturesThroughThePlatformLoader) {
  // A metafile, which Qt's readers do not know, is shown by its content whatever its name.
  platform::TTestMetafile wmf;
  // Draws a red square over the left half of a 400 x 200 picture, so the pixel tested below is red
  // even if the overview is reduced.
  wmf.WindowOrg(0, 0).WindowExt(400, 200).Brush(platform::TTestMetafile::Rgb(255, 0, 0)).Select(0)
      .Pen(0, 0, 5).Select(1).Rectangle(0, 0, 200, 200);
  WriteText(folder / "drawing.pic", wmf.Placeable(0, 0, 400, 200, 96));
  big->ShowImage(folder / "drawing.pic");
  EXPECT_EQ(big->PictureWidth, 400);
  EXPECT_EQ(big->PictureHeight, 200);
  EXPECT_EQ(big->Image->pixmap().toImage().pixelColor(10, 10), QColor(255, 0, 0));
  // A picture beyond the loader's limit is refused, never decoded.
  const fs::path huge = Picture(folder, platform::kMaxPictureSide + 1, 2);
  big->ShowImage(huge);
  EXPECT_EQ(big->PictureWidth, 0);
  EXPECT_TRUE(big->Image->pixmap().isNull());
}

TEST_F(ImageWindows, MissingOrUnreadableFiles) {
  big->ShowImage(Picture(folder, 1000, 800));
  const QSize before = big->size();
  big->ShowImage(folder / "absent.png");
  EXPECT_TRUE(big->Ready) << "a missing file changes nothing";
  EXPECT_EQ(big->size(), before);
  // This file exists, so unlike the absent one it gets as far as decoding; that failure replaces
  // the old picture with an empty one.
  WriteText(folder / "broken.png", "not a picture");
  big->ShowImage(folder / "broken.png");
  EXPECT_FALSE(big->Ready);
  EXPECT_EQ(big->PictureWidth, 0);
  EXPECT_TRUE(big->Image->pixmap().isNull()) << "an empty picture";
}

TEST_F(ImageWindows, DraggingTheRectangle) {
  big->ShowImage(Picture(folder, 1000, 800));  // ratio 3.125, client 321 x 257, rectangle 64 x 51 at (1, 1)
  const QColor first = big->ShapePenColor();
  big->ShapeMouseMove({500, 500});
  EXPECT_EQ(big->Shape->pos(), QPoint(1, 1)) << "no drag without a press";
  // Only the distance from the last accepted point matters: (500, 500) to (510, 520) moves the
  // rectangle by (10, 20) from (1, 1).
  big->ShapeMouseDown({500, 500});
  big->ShapeMouseMove({510, 520});
  EXPECT_EQ(big->Shape->pos(), QPoint(11, 21));
  EXPECT_EQ(small->Image->pos(), QPoint(-34, -65));  // trunc(11 * 3.125), trunc(21 * 3.125)
  EXPECT_NE(big->ShapePenColor(), first) << "the pen alternates";
  big->ShapeMouseMove({510 - 11, 520});  // left would be 0: stays
  EXPECT_EQ(big->Shape->pos(), QPoint(11, 21));
  // A refused move does not advance LastPos, so the next move is still measured from (510, 520).
  EXPECT_EQ(big->LastPos, QPoint(510, 520));
  // The step is 246, which takes the left edge from 11 to 257, and 257 + 64 = 321.
  big->ShapeMouseMove({510 + 321 - 64 - 11, 520});  // right edge exactly at the client width: allowed
  EXPECT_EQ(big->Shape->pos(), QPoint(321 - 64, 21));
  big->ShapeMouseMove({big->LastPos.x() + 1, 520});  // one beyond: refused
  EXPECT_EQ(big->Shape->pos(), QPoint(321 - 64, 21));
  big->ShapeMouseUp();
  big->ShapeMouseMove({0, 0});
  EXPECT_EQ(big->Shape->pos(), QPoint(321 - 64, 21));
}

TEST_F(ImageWindows, ResizingTheDetailWindow) {
  big->ShowImage(Picture(folder, 1000, 800));
  small->resize(400, 300);
  // Lets pending resize events arrive before the rectangle is checked.
  QApplication::processEvents();
  EXPECT_EQ(big->Shape->size(), QSize(128, 96));  // trunc(400 / 3.125), trunc(300 / 3.125)
  // It may not grow beyond the picture right of and below its position.
  big->ShapeMouseDown({0, 0});
  big->ShapeMouseMove({100, 100});  // image at (-appr. 315, -315)
  big->ShapeMouseUp();
  // The rectangle now stands at (101, 101), and 101 * 3.125 cuts to 315, so at most 685 x 485 of
  // the picture is left to show.
  const QPoint offset = -small->Image->pos();
  small->resize(2000, 2000);
  QApplication::processEvents();
  EXPECT_EQ(small->size(), QSize(1000 - offset.x(), 800 - offset.y()));
}

TEST_F(ImageWindows, ClosingOneClosesTheOther) {
  for (int first = 0; first < 2; ++first) {
    SCOPED_TRACE(first);
    // Showing a picture brings back both windows, which the previous round closed; the Closing
    // flags must be false again by then.
    big->ShowImage(Picture(folder, 400, 300));
    ASSERT_TRUE(big->isVisible() && small->isVisible());
    if (first == 0)
      big->close();
    else
      small->close();
    EXPECT_FALSE(big->isVisible());
    EXPECT_FALSE(small->isVisible());
    EXPECT_FALSE(big->Closing);
    EXPECT_FALSE(small->Closing);
  }
}

TEST_F(ImageWindows, TheViewersPictureLinkShowsThem) {
  TServices services;
  TIssue issue(XData("0"));
  Picture(issue.Folder, 640, 480);
  TPowerPelkViewer viewer(&owner, RecordingViews());
  viewer.Open(issue.Path(), nullptr, {});
  ASSERT_TRUE(viewer.IsOpen());
  auto* view = viewer.Frame()->Pelk();
  // The link differs from the file in letter case and has a parent folder and a backslash, yet it
  // must find pic640x480.png in the issue's own folder.
  EXPECT_TRUE(view->OnWishToOpenImage("..\\PIC640X480.png"));
  TBigImageForm* shown = BigImageForm();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->PictureWidth, 640);
  // The ratio is 640 / 320 = 2, so the height is 480 / 2 + 1 = 241.
  EXPECT_EQ(shown->size(), QSize(321, 241));
  const fs::path file = ScreenshotDir() / "image_windows.png";
  EXPECT_TRUE(shown->grab().save(QString::fromStdString(file.string())));
  shown->close();
}

}  // namespace

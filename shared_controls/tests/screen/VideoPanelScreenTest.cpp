// The video panel with Qt Multimedia's player on a real (virtual) display: the picture of the video shows in the
// panel above its toolbar, and a stopped video stays where it was through a repaint. The screen is grabbed, since
// the video widget draws in a window of its own that a widget grab does not see.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_TestSupport.h"
#include "Platform_TestVideos.h"
#include "VideoPanels.h"

namespace fs = std::filesystem;

namespace {

TEST(VideoPanelScreen, PanelOnAFrame) {
  platform::TTempFolder dir("videoscreen");
  platform::TTestAvi avi;
  avi.Width = 160;
  avi.Height = 120;
  avi.Frames = 30;
  avi.Red = 30;
  avi.Green = 120;
  avi.Blue = 200;
  ASSERT_TRUE(avi.Write(dir / "clip.avi"));
  TExceptionRecorder exceptions;
  QWidget frame;
  frame.setWindowFlags(Qt::FramelessWindowHint);
  frame.setGeometry(0, 0, 240, 180);
  frame.setAutoFillBackground(true);
  QPalette pal = frame.palette();
  pal.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
  frame.setPalette(pal);
  TVideoPanel panel(&frame);
  panel.move(40, 20);
  panel.SetStoredHandle();
  panel.SetFileName(platform::FromFsPath(dir / "clip.avi"));
  panel.Open();
  EXPECT_EQ(panel.size(), QSize(160, 132));
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

  panel.Play();
  QElapsedTimer t;
  t.start();
  while (panel.Player->Position() < 300 && t.elapsed() < 3000) QTest::qWait(20);
  panel.Stop();
  const std::int64_t at = panel.Player->Position();
  EXPECT_GE(at, 300);
  panel.repaint();
  QTest::qWait(100);
  EXPECT_EQ(panel.Player->Position(), at);
  EXPECT_EQ(panel.Player->Mode(), platform::mpStopped);

  const QPoint origin = frame.mapToGlobal(QPoint(0, 0));
  const QImage screen = frame.screen()->grabWindow(0, origin.x(), origin.y(), 240, 180).toImage();
  fs::create_directories("screenshots");
  ASSERT_TRUE(screen.save("screenshots/video_panel_on_frame.png"));
  const QColor picture = screen.pixelColor(40 + 80, 20 + 60);
  EXPECT_NEAR(picture.red(), 30, 12) << picture.name().toStdString();
  EXPECT_NEAR(picture.green(), 120, 12);
  EXPECT_NEAR(picture.blue(), 200, 12);
  EXPECT_EQ(screen.pixelColor(10, 10), QColor(0xE0, 0xE0, 0xE0));  // the frame around the panel
  EXPECT_TRUE(exceptions.Entries.empty());
}

}  // namespace

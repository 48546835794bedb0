// The VRML viewer drawing with OpenGL (run under xvfb-run with Mesa's software rasteriser): a red box fitted in the
// view shows red at the centre on a white ground, a drag turns it and the wheel brings it nearer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QTest>
#include <QWheelEvent>

#include "../Viewers3DTest.h"
#include "Platform_TestSupport.h"
#include "Viewers3DUnit.h"

namespace fs = std::filesystem;

namespace {

int RedPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 120 && c.green() < 80 && c.blue() < 80) ++count;
    }
  return count;
}

void Send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

TEST(VrmlRendering, TheBoxShowsAtTheCentre) {
  platform::TTempFolder dir("vrmlgl");
  viewers3d_test::WriteText(dir / "box.wrl", viewers3d_test::kRedBox);
  TVrmlView view;
  ASSERT_TRUE(view.Renders()) << "no OpenGL under this display";
  view.resize(240, 180);
  view.SetScene(dir / "box.wrl");
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

  const QImage image = view.GrabScene();
  ASSERT_FALSE(image.isNull());
  fs::create_directories("screenshots");
  image.save("screenshots/vrml_box.png");
  const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
  EXPECT_GT(centre.red(), 150) << centre.name().toStdString();
  EXPECT_LT(centre.green(), 60);
  EXPECT_LT(centre.blue(), 60);
  EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));  // the ground, outside the fitted box
  const int fitted = RedPixels(image);
  EXPECT_GT(fitted, image.width() * image.height() / 20);

  // A drag to the right turns the box about its vertical axis.
  auto* gl = view.findChild<QOpenGLWidget*>();
  ASSERT_NE(gl, nullptr);
  Send(gl, QEvent::MouseButtonPress, {100, 90}, Qt::LeftButton);
  Send(gl, QEvent::MouseMove, {160, 90}, Qt::LeftButton);
  Send(gl, QEvent::MouseButtonRelease, {160, 90}, Qt::NoButton);
  EXPECT_DOUBLE_EQ(view.Yaw(), 30.0);
  EXPECT_DOUBLE_EQ(view.Pitch(), 0.0);
  const QImage turned = view.GrabScene();
  EXPECT_NE(turned, image);
  turned.save("screenshots/vrml_box_turned.png");

  // The wheel zooms in: the box covers more of the view.
  QWheelEvent wheel(QPointF(120, 90), QPointF(gl->mapToGlobal(QPoint(120, 90))), QPoint(), QPoint(0, 240),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(gl, &wheel);
  EXPECT_NEAR(view.Zoom(), 1.21, 1e-9);
  EXPECT_GT(RedPixels(view.GrabScene()), fitted);

  // Releasing the scene leaves the ground only.
  view.SetScene({});
  EXPECT_EQ(RedPixels(view.GrabScene()), 0);
}

}  // namespace

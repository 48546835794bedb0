// The image button: pictures taken from the list, the four states and their transitions, disabling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <string>

#include "TDImageButtonUnit.h"

namespace {

// Drives TDImageButton with hand-made events, direct CheckPointer calls and QTest clicks, then
// checks the picture, the state number and the click count that result. List supplies up to five
// pictures of different solid colours, so comparing bitmaps shows which entry the button took.
// State numbers match positions in that list: 0 normal, 1 hot, 2 down, 3 disabled.
QImage Solid(QColor c) {
  QImage img(24, 20, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

// The count may not exceed 5, the number of colours in the table; a larger one would read past its
// end.
TImageList List(int count) {
  TImageList l;
  l.Width = 24;
  l.Height = 20;
  const QColor colours[] = {Qt::white, Qt::yellow, Qt::blue, Qt::gray, Qt::red};
  for (int i = 0; i < count; ++i) l.Pictures.push_back(Solid(colours[i]));
  return l;
}

// Sends the event synchronously, so the caller can check the state right after. As Qt does, a move
// names no button of its own and a release reports none still held.
void Mouse(TDImageButton& b, QEvent::Type type, QPoint at = {5, 5}) {
  QMouseEvent e(type, QPointF(at), QPointF(b.mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                type == QEvent::MouseButtonPress || type == QEvent::MouseMove ? Qt::LeftButton : Qt::NoButton,
                Qt::NoModifier);
  QApplication::sendEvent(&b, &e);
}

TEST(ImageButton, Creation) {
  TDImageButton b;
  EXPECT_EQ(b.size(), QSize(100, 30));
  EXPECT_EQ(b.Timer().interval(), 50);
  EXPECT_TRUE(b.Timer().isActive());
  EXPECT_TRUE(b.ImageEnabled());
  EXPECT_EQ(b.ShownState(), 0);
  EXPECT_TRUE(b.NormalBitmap().isNull());
}

TEST(ImageButton, PicturesTakenFromTheList) {
  // Pictures are taken by position: a list of two has only the normal and hot ones, and the fifth
  // picture of a list of five is not used.
  const struct {
    int Count;
    bool Hot, Down, Disabled;  // whether each picture is there
  } cases[] = {{4, true, true, true}, {3, true, true, false}, {2, true, false, false}, {1, false, false, false},
               {5, true, true, true}};
  for (const auto& c : cases) {
    TImageList list = List(c.Count);
    TDImageButton b;
    b.SetProperty_Images(&list);
    // The button takes the size of the pictures, 24 by 20, in place of its initial 100 by 30.
    EXPECT_EQ(b.size(), QSize(24, 20)) << c.Count;
    EXPECT_EQ(b.NormalBitmap(), list.Pictures[0]) << c.Count;
    EXPECT_EQ(!b.HotBitmap().isNull(), c.Hot) << c.Count;
    EXPECT_EQ(!b.DownBitmap().isNull(), c.Down) << c.Count;
    EXPECT_EQ(!b.DisabledBitmap().isNull(), c.Disabled) << c.Count;
    EXPECT_EQ(b.ShownBitmap(), b.NormalBitmap());
    b.SetProperty_Enabled(false);
    EXPECT_EQ(b.ShownState(), 3);
    // The disabled state never falls back to the normal picture: with a list of three the state is
    // 3 and the shown bitmap is null.
    EXPECT_EQ(b.ShownBitmap().isNull(), !c.Disabled) << c.Count;  // three pictures: an empty picture
  }
}

TEST(ImageButton, StatesByEvents) {
  enum TStep { Move, Press, Release, PointerAway, PointerOver, Disable, Enable };
  const struct {
    std::string Name;
    std::vector<TStep> Steps;
    int State;
    bool Pressed;
    int Clicks;
  } cases[] = {
      {"hover", {Move}, 1, false, 0},
      {"hover then away", {Move, PointerAway}, 0, false, 0},
      {"hover, pointer still over", {Move, PointerOver}, 1, false, 0},
      {"press", {Move, Press}, 2, true, 0},
      {"press, pointer away keeps pressed", {Press, PointerAway}, 2, true, 0},
      {"press, move keeps pressed", {Press, Move}, 2, true, 0},
      {"click", {Press, Release}, 0, false, 1},
      {"disabled ignores the mouse", {Disable, Move, Press, Release}, 3, false, 0},
      {"enabled again", {Disable, Enable, Move}, 1, false, 0},
      {"disabling a pressed button", {Press, Disable, Release}, 3, false, 0},
  };
  for (const auto& c : cases) {
    // A new list and button for each case, so that no pressed or disabled state carries over from
    // the case before.
    TImageList list = List(4);
    TDImageButton b;
    b.SetProperty_Images(&list);
    int clicks = 0;
    b.OnButtonClick = [&](TDImageButton* sender) {
      EXPECT_EQ(sender, &b);
      ++clicks;
    };
    for (TStep s : c.Steps) {
      switch (s) {
        case Move: Mouse(b, QEvent::MouseMove); break;
        case Press: Mouse(b, QEvent::MouseButtonPress); break;
        case Release: Mouse(b, QEvent::MouseButtonRelease); break;
        // The buttons are 24 wide here, so this point lies at x 29, beyond the right edge.
        case PointerAway: b.CheckPointer(b.mapToGlobal(QPoint(b.width() + 5, 0))); break;
        // The point (24, 20) is one past the last pixel (23, 19) and still counts as over the
        // button.
        case PointerOver: b.CheckPointer(b.mapToGlobal(QPoint(b.width(), b.height()))); break;  // edges inside
        case Disable: b.SetProperty_Enabled(false); break;
        case Enable: b.SetProperty_Enabled(true); break;
      }
    }
    EXPECT_EQ(b.ShownState(), c.State) << c.Name;
    EXPECT_EQ(b.Pressed(), c.Pressed) << c.Name;
    EXPECT_EQ(clicks, c.Clicks) << c.Name;
    EXPECT_EQ(b.ShownBitmap(), list.Pictures[static_cast<std::size_t>(c.State)]) << c.Name;
    // The timer stops while the button is disabled and runs again once it is enabled, as the
    // "enabled again" case shows by ending in state 1.
    EXPECT_EQ(b.Timer().isActive(), c.State != 3) << c.Name;
  }
}

// Clicks as the user makes them, on a shown button: every left click raises OnButtonClick, with pictures or
// without; a press that ends off the button, another mouse button, or a disabled button with pictures raise nothing.
TEST(ImageButton, RealClicksRaiseOnButtonClick) {
  enum TAction { Click, ReleaseOutside, RightClick, DoubleClick };
  const struct {
    std::string Name;
    bool WithImages, Enabled;
    TAction Action;
    int Clicks;
  } cases[] = {
      {"no pictures, click", false, true, Click, 1},
      {"no pictures, disabled has no effect", false, false, Click, 1},
      {"no pictures, released off the button", false, true, ReleaseOutside, 0},
      {"no pictures, right button", false, true, RightClick, 0},
      {"no pictures, double click", false, true, DoubleClick, 2},
      {"pictures, click", true, true, Click, 1},
      {"pictures, released off the button", true, true, ReleaseOutside, 0},
      {"pictures, disabled", true, false, Click, 0},
  };
  for (const auto& c : cases) {
    QWidget host;
    host.resize(200, 100);
    TImageList list = List(4);
    auto* b = new TDImageButton(&host);
    if (c.WithImages) b->SetProperty_Images(&list);
    // Without pictures this call changes nothing: the button stays in state 0 and still raises its
    // click.
    b->SetProperty_Enabled(c.Enabled);
    int clicks = 0;
    b->OnButtonClick = [&](TDImageButton* sender) {
      EXPECT_EQ(sender, b);
      ++clicks;
    };
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host)) << c.Name;
    const QPoint inside(5, 5);
    switch (c.Action) {
      case Click: QTest::mouseClick(b, Qt::LeftButton, {}, inside); break;
      case ReleaseOutside:
        QTest::mousePress(b, Qt::LeftButton, {}, inside);
        // QTest delivers the release to the button even though the point is 20 pixels past its
        // edge, so the button itself must compare the position with its bounds.
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(b->width() + 20, 5));
        break;
      case RightClick: QTest::mouseClick(b, Qt::RightButton, {}, inside); break;
      case DoubleClick:  // what the system sends: press, release, double-click, release
        QTest::mouseClick(b, Qt::LeftButton, {}, inside);
        QTest::mouseDClick(b, Qt::LeftButton, {}, inside);
        QTest::mouseRelease(b, Qt::LeftButton, {}, inside);
        break;
    }
    EXPECT_EQ(clicks, c.Clicks) << c.Name;
    EXPECT_FALSE(b->Pressed()) << c.Name;
    // State 3 needs both pictures and disabling; the other cases end in state 0, released.
    EXPECT_EQ(b->ShownState(), c.WithImages && !c.Enabled ? 3 : 0) << c.Name;
  }
}

}  // namespace

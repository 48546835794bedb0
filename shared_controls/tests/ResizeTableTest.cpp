// The column-width designer: columns by title and by the positions the user sees, width limits, the user's resizing
// and moving with real mouse events on the header, and the preview's pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <string>
#include <vector>

#include "ResizeTableComponentUnit.h"

namespace {

void Mouse(QWidget* w, QEvent::Type type, QPoint at) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Press at from, move there in steps, release.
void Drag(QWidget* w, QPoint from, QPoint to) {
  Mouse(w, QEvent::MouseButtonPress, from);
  for (int i = 1; i <= 8; ++i) Mouse(w, QEvent::MouseMove, from + (to - from) * i / 8);
  Mouse(w, QEvent::MouseButtonRelease, to);
  QApplication::processEvents();
}

std::vector<std::string> Titles(const TCtResizeTable& t) {
  std::vector<std::string> out;
  for (int i = 0; i < t.GetCount(); ++i) out.push_back(t.GetColumns(i));
  return out;
}

struct Designer : ::testing::Test {
  TCtResizeTable T;
  int Moved = 0, Resized = 0;
  void SetUp() override {
    T.resize(800, 300);
    T.OnColumnsMoved = [this](TCtResizeTable*) { ++Moved; };
    T.OnColumnResized = [this](TCtResizeTable*) { ++Resized; };
    T.show();
    QApplication::processEvents();
  }
  QWidget* Viewport() { return T.Header()->viewport(); }
  // The right edge of the section at a visual position, in the header's viewport.
  int RightEdge(int visual) {
    const int logical = T.Header()->logicalIndex(visual);
    return T.Header()->sectionViewportPosition(logical) + T.Header()->sectionSize(logical) - 1;
  }
};

TEST_F(Designer, ColumnsByPositionAndTitle) {
  T.AddColumn("A", 0);
  T.AddColumn("B", 5);   // beyond the count: appended
  T.AddColumn("C", -1);  // appended
  T.AddColumn("D", 1);   // inserted
  EXPECT_EQ(Titles(T), (std::vector<std::string>{"A", "D", "B", "C"}));
  EXPECT_EQ(T.GetHRSizes(0), QFontMetrics(T.PaintBox()->font()).horizontalAdvance("A") + 16);
  EXPECT_EQ(T.GetColumns(9), "");
  EXPECT_EQ(T.GetHRSizes(-1), -1);
  EXPECT_EQ(T.GetHRSizes2("none"), -1);
  EXPECT_EQ(T.IndexOf("none"), -1);

  const struct {
    int Width;
    int Result;
  } sizes[] = {{5, 0}, {700, 0}, {120, 120}, {10, 10}, {600, 600}, {9, 600}, {601, 600}};
  const int before = T.GetHRSizes(1);
  for (const auto& c : sizes) {
    T.SetHRSizes(1, c.Width);
    EXPECT_EQ(T.GetHRSizes(1), c.Result ? c.Result : before) << c.Width;
  }
  EXPECT_EQ(Moved + Resized, 0);  // the control's own changes raise nothing
}

TEST_F(Designer, DuplicateTitles) {
  for (const char* t : {"X", "Y", "X", "Z"}) T.AddColumn(t, -1);
  EXPECT_EQ(T.IndexOf("X"), 0);
  T.SetHRSizes2("X", 77);
  EXPECT_EQ(T.GetHRSizes(0), 77);
  EXPECT_NE(T.GetHRSizes(2), 77);
  EXPECT_EQ(T.GetHRSizes2("X"), 77);
  EXPECT_EQ(T.GetColumns2("X"), "X");
  T.MoveDown("X");  // the first X
  EXPECT_EQ(Titles(T), (std::vector<std::string>{"Y", "X", "X", "Z"}));
  EXPECT_EQ(T.GetHRSizes(1), 77);
  T.MoveUp("Y");  // already first: nothing
  T.MoveDown("Z");  // already last: nothing
  EXPECT_EQ(Titles(T), (std::vector<std::string>{"Y", "X", "X", "Z"}));
  T.MoveUp("Z");
  EXPECT_EQ(Titles(T), (std::vector<std::string>{"Y", "X", "Z", "X"}));
  T.SetColumns2("X", "W");
  EXPECT_EQ(Titles(T), (std::vector<std::string>{"Y", "W", "Z", "X"}));
  EXPECT_EQ(T.GetHRSizes(1), QFontMetrics(T.PaintBox()->font()).horizontalAdvance("W") + 16);
  T.RemoveColumn("X");
  T.RemoveColumn("x");  // titles are case-sensitive
  EXPECT_EQ(Titles(T), (std::vector<std::string>{"Y", "W", "Z"}));
  T.AddColumn("X", 0);
  T.AddColumn("X", 2);
  T.RemoveColumn("X");
  EXPECT_EQ(Titles(T), (std::vector<std::string>{"Y", "W", "Z"}));
}

TEST_F(Designer, LastEdgeDraggedPastTheHeader) {
  for (const char* t : {"A", "B", "C"}) T.AddColumn(t, -1);
  T.SetHRSizes(0, 200);
  T.SetHRSizes(1, 200);
  T.SetHRSizes(2, 100);
  const int headerWidth = T.Header()->width();
  ASSERT_EQ(headerWidth, 720);
  Drag(Viewport(), QPoint(RightEdge(2), 5), QPoint(headerWidth + 60, 5));
  EXPECT_EQ(T.GetHRSizes(2), headerWidth - 400 - 2);
  EXPECT_EQ(Resized, 1);
  EXPECT_EQ(Moved, 0);
  // A resize within the header is kept as dragged.
  Drag(Viewport(), QPoint(RightEdge(0), 5), QPoint(RightEdge(0) - 50, 5));
  EXPECT_EQ(T.GetHRSizes(0), 150);
  EXPECT_EQ(Resized, 2);
}

TEST_F(Designer, SectionDraggedToANewPlace) {
  for (const char* t : {"A", "B", "C"}) T.AddColumn(t, -1);
  T.SetHRSizes(0, 100);
  T.SetHRSizes(1, 150);
  T.SetHRSizes(2, 200);
  Drag(Viewport(), QPoint(50, 5), QPoint(RightEdge(2) - 20, 5));
  EXPECT_EQ(Moved, 1);
  EXPECT_EQ(Resized, 0);
  EXPECT_EQ(Titles(T), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(T.GetHRSizes(0), 150);
  EXPECT_EQ(T.GetHRSizes(2), 100);
  // Positional calls follow the screen.
  T.AddColumn("D", 1);
  EXPECT_EQ(Titles(T), (std::vector<std::string>{"B", "D", "C", "A"}));
  T.MoveUp("A");
  EXPECT_EQ(Titles(T), (std::vector<std::string>{"B", "D", "A", "C"}));
  EXPECT_EQ(T.IndexOf("A"), 2);
  T.SetHRSizes(2, 90);
  EXPECT_EQ(T.GetHRSizes2("A"), 90);
  // The preview draws in the order seen: A's grid runs from 250 + D's width.
  const int a = 150 + T.GetHRSizes(1);
  EXPECT_EQ(T.Preview().pixelColor(a + 5, 14), QColor(Qt::black));
  EXPECT_EQ(T.Preview().pixelColor(a + 45, 50), QColor(Qt::black));
  EXPECT_EQ(Moved, 1);
}

TEST_F(Designer, PreviewPixels) {
  for (const char* t : {"A", "B", "C"}) T.AddColumn(t, -1);
  T.SetHRSizes(0, 120);
  T.SetHRSizes(1, 90);
  T.SetHRSizes(2, 200);
  T.UpdateComponent();
  const QImage& img = T.Preview();
  ASSERT_EQ(img.size(), T.PaintBox()->size());
  int green = 0;
  for (int y = 0; y < img.height(); ++y) green += img.pixelColor(630, y) == QColor(0, 128, 0);
  EXPECT_GT(green, img.height() / 2);
  EXPECT_LT(green, img.height());  // dashed
  for (int a : {0, 120, 210}) {
    EXPECT_EQ(img.pixelColor(a + 5, 14), QColor(Qt::black)) << a;  // arrowhead at a
    EXPECT_EQ(img.pixelColor(a + 5, 11), QColor(Qt::white)) << a;
    for (int y : {25, 50, 75}) EXPECT_EQ(img.pixelColor(a + 3, y), QColor(Qt::black)) << a << " " << y;
    EXPECT_EQ(img.pixelColor(a + 3, 60 + 1), QColor(Qt::white)) << a;  // beside the number
  }
  EXPECT_EQ(img.pixelColor(410 - 5, 16), QColor(Qt::black));  // the last right arrowhead
  EXPECT_EQ(img.pixelColor(500, 25), QColor(Qt::white));       // no grid past the columns
  // The widths in blue between the ticks.
  int blue = 0;
  for (int x = 0; x < 120; ++x)
    for (int y = 0; y < 14; ++y) blue += img.pixelColor(x, y).blue() > 150 && img.pixelColor(x, y).red() < 100;
  EXPECT_GT(blue, 0);
  QDir().mkpath(QDir::currentPath() + "/screenshots");
  T.grab().save(QDir::currentPath() + "/screenshots/column_width_designer.png");
}

}  // namespace

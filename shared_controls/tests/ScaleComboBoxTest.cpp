// The zoom box: limits, the text form, typed text, keys and picking from the list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "ScaleCtrl.h"

namespace {

struct TBox {
  TOzmScaleComboBox Box;
  int Changes = 0;
  TBox() {
    Box.OnChanged = [this](TOzmScaleComboBox* sender) {
      EXPECT_EQ(sender, &Box);
      ++Changes;
    };
  }
  void Type(const QString& text) {
    Box.setEditText(text);
    Key(Qt::Key_Return);
  }
  void Key(int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&Box, &press);
  }
};

void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST(ScaleComboBox, Creation) {
  TBox b;
  EXPECT_EQ(b.Box.count(), 7);
  EXPECT_EQ(b.Box.itemText(0), "500%");
  EXPECT_EQ(b.Box.itemText(6), "25%");
  EXPECT_EQ(b.Box.currentIndex(), 3);
  EXPECT_EQ(b.Box.currentText(), "100%");
  EXPECT_EQ(b.Box.GetScale(), 100);
  EXPECT_EQ(b.Box.MinValue(), 0);
  EXPECT_EQ(b.Box.MaxValue(), 1000);
  EXPECT_EQ(b.Box.Timer().interval(), 100);
  EXPECT_FALSE(b.Box.Timer().isActive());
  EXPECT_FALSE(b.Box.DroppedDown());
  EXPECT_EQ(b.Box.size(), QSize(60, 21));
}

TEST(ScaleComboBox, TypedValuesAndLimits) {
  const struct {
    int Min, Max;
    QString Typed;
    int Value;
    QString Text;
    int Changes;
  } cases[] = {
      {0, 1000, "2000", 1000, "1000%", 1},  // above the limit: the limit
      {0, 1000, "250%", 250, "250%", 1},    // one "%" is dropped
      {0, 0, "5000", 5000, "5000%", 1},     // no upper limit
      {0, -5, "5000", 5000, "5000%", 1},
      {10, 1000, "5", 10, "10%", 1},  // below the lower limit
      {0, 1000, "abc", 100, "abc", 0},  // no number: nothing changes
      {0, 1000, "50%%", 100, "50%%", 0},
      {0, 1000, "", 100, "", 0},
      {0, 1000, "100", 100, "100", 0},  // the current value: no event, text as typed
  };
  for (const auto& c : cases) {
    TBox b;
    b.Box.SetMaxValue(c.Max);
    b.Box.SetMinValue(c.Min);
    b.Changes = 0;
    b.Type(c.Typed);
    EXPECT_EQ(b.Box.Value(), c.Value) << c.Typed.toStdString();
    EXPECT_EQ(b.Box.currentText(), c.Text) << c.Typed.toStdString();
    EXPECT_EQ(b.Changes, c.Changes) << c.Typed.toStdString();
  }
}

TEST(ScaleComboBox, LimitSetters) {
  TBox b;
  b.Box.SetMaxValue(50);  // below the value: the value follows
  EXPECT_EQ(b.Box.Value(), 50);
  EXPECT_EQ(b.Box.currentText(), "50%");
  EXPECT_EQ(b.Changes, 1);
  b.Box.SetMinValue(80);  // clamped to the upper limit
  EXPECT_EQ(b.Box.MinValue(), 50);
  b.Box.SetMaxValue(20);  // not below the lower limit
  EXPECT_EQ(b.Box.MaxValue(), 50);
  b.Box.SetMaxValue(0);  // no upper limit: the lower limit is free
  EXPECT_EQ(b.Box.MaxValue(), 0);
  b.Box.SetMinValue(300);
  EXPECT_EQ(b.Box.MinValue(), 300);
  EXPECT_EQ(b.Box.Value(), 300);
  EXPECT_EQ(b.Changes, 2);

  TBox main;  // the main window's box
  main.Box.SetMinValue(10);
  EXPECT_EQ(main.Box.MinValue(), 10);
  main.Type("1");
  EXPECT_EQ(main.Box.Value(), 10);
}

TEST(ScaleComboBox, KeysThatReachTheBox) {
  TBox b;
  b.Box.setEditText("");
  b.Key(Qt::Key_A, "a");
  b.Key(Qt::Key_Minus, "-");
  b.Key(Qt::Key_Space, " ");
  EXPECT_EQ(b.Box.currentText(), "");
  b.Key(Qt::Key_7, "7");
  b.Key(Qt::Key_5, "5");
  EXPECT_EQ(b.Box.currentText(), "75");
  b.Key(Qt::Key_Backspace);
  EXPECT_EQ(b.Box.currentText(), "7");
  b.Key(Qt::Key_Escape);  // typing undone
  EXPECT_EQ(b.Box.currentText(), "100%");
  EXPECT_EQ(b.Changes, 0);
  b.Box.setEditText("75");
  b.Key(Qt::Key_Enter);
  EXPECT_EQ(b.Box.Value(), 75);
  EXPECT_EQ(b.Box.currentText(), "75%");
  EXPECT_EQ(b.Changes, 1);
}

TEST(ScaleComboBox, PickingFromTheList) {
  TBox b;
  b.Box.setCurrentIndex(5);  // not dropped down: a change is not taken
  EXPECT_EQ(b.Box.Value(), 100);
  EXPECT_EQ(b.Changes, 0);

  b.Box.DropDown();
  b.Box.setCurrentIndex(4);  // "75%"
  EXPECT_EQ(b.Box.Value(), 75);
  EXPECT_EQ(b.Changes, 1);
  EXPECT_FALSE(b.Box.DroppedDown());
  EXPECT_TRUE(b.Box.Timer().isActive());
  Wait(250);
  EXPECT_FALSE(b.Box.Timer().isActive());
  EXPECT_EQ(b.Box.currentText(), "75%");
  EXPECT_EQ(b.Box.currentIndex(), -1);
  EXPECT_EQ(b.Changes, 1);

  b.Box.DropDown();  // the current value again: no event, the text rewritten after the timer
  b.Box.setCurrentIndex(4);
  EXPECT_EQ(b.Changes, 1);
  EXPECT_TRUE(b.Box.Timer().isActive());
  Wait(250);
  EXPECT_EQ(b.Box.currentText(), "75%");
  EXPECT_EQ(b.Box.currentIndex(), -1);
}

}  // namespace


#include "ScaleComboBoxDriver.h"

namespace {

// The list dropped down by a click on the arrow and an item picked in it, by the mouse or by keys. Dropping the list
// down makes the box's edit lose the focus, which reports the old text as a change: only the pick may be taken.
TEST(ScaleComboBox, PickingInTheShownList) {
  enum TPick { MouseOnItem, KeysAndEnter, Escape };
  const struct {
    std::string Name;
    TPick Pick;
    int Row;  // the item clicked, for MouseOnItem
    std::initializer_list<Qt::Key> Keys;
    int Value, Changes;
    QString Text;  // after the timer
  } cases[] = {
      {"click 150%", MouseOnItem, 2, {}, 150, 1, "150%"},
      {"click 25%", MouseOnItem, 6, {}, 25, 1, "25%"},
      {"click the current 100%", MouseOnItem, 3, {}, 100, 0, "100%"},
      {"End, Up, Enter: 50%", KeysAndEnter, -1, {Qt::Key_End, Qt::Key_Up, Qt::Key_Return}, 50, 1, "50%"},
      {"Home, Enter: 500%", KeysAndEnter, -1, {Qt::Key_Home, Qt::Key_Enter}, 500, 1, "500%"},
      {"Escape closes without a pick", Escape, -1, {Qt::Key_End, Qt::Key_Escape}, 100, 0, "100%"},
  };
  for (const auto& c : cases) {
    QWidget host;
    host.resize(200, 100);
    auto* box = new TOzmScaleComboBox(&host);
    int changes = 0;
    box->OnChanged = [&](TOzmScaleComboBox*) { ++changes; };
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host)) << c.Name;
    ASSERT_TRUE(scale_test::OpenList(*box)) << c.Name;
    EXPECT_TRUE(box->DroppedDown()) << c.Name;
    EXPECT_EQ(box->Value(), 100) << c.Name << ": the old text is no pick";
    if (c.Pick == MouseOnItem)
      scale_test::ClickItem(*box, c.Row);
    else
      scale_test::Keys(*box, c.Keys);
    EXPECT_FALSE(box->view()->isVisible()) << c.Name;
    EXPECT_EQ(box->Value(), c.Value) << c.Name;
    EXPECT_EQ(changes, c.Changes) << c.Name;
    QTest::qWait(250);
    EXPECT_EQ(box->currentText(), c.Text) << c.Name;
    EXPECT_FALSE(box->DroppedDown()) << c.Name << ": no flag is left behind";
    EXPECT_EQ(box->Value(), c.Value) << c.Name;
  }
}

// A list closed without a pick leaves no flag: typing afterwards is taken on Enter only, not at the first digit.
TEST(ScaleComboBox, TypingAfterTheListClosedWaitsForEnter) {
  QWidget host;
  host.resize(200, 100);
  auto* box = new TOzmScaleComboBox(&host);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  ASSERT_TRUE(scale_test::OpenList(*box));
  scale_test::Keys(*box, {Qt::Key_Escape});
  QTest::qWait(50);
  box->lineEdit()->setFocus();
  box->lineEdit()->selectAll();
  QTest::keyClick(box->lineEdit(), Qt::Key_3, {}, 0);
  QTest::keyClick(box->lineEdit(), Qt::Key_0, {}, 0);
  EXPECT_EQ(box->Value(), 100);
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(box->Value(), 30);
  EXPECT_EQ(box->currentText(), "30%");
}

}  // namespace

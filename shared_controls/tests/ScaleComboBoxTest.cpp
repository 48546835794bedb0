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

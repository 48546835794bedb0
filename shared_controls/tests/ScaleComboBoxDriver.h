// Drives a shown zoom box as the user does: a click on its arrow drops the list down, then a click on an item of
// the list's view, or keys in the view and Enter, picks one. Shared by the tests of the box and of its hosts.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <initializer_list>

#include "ScaleCtrl.h"

namespace scale_test {

// Clicks the box's arrow and waits until the list shows and a click in it is no longer taken for the second half
// of a double-click (the list ignores such a release). False when the list did not show.
inline bool OpenList(TOzmScaleComboBox& box) {
  QStyleOptionComboBox opt;
  opt.initFrom(&box);
  opt.editable = box.isEditable();
  opt.subControls = QStyle::SC_All;
  const QRect arrow = box.style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, &box);
  QTest::mouseClick(&box, Qt::LeftButton, {}, arrow.center());
  if (!QTest::qWaitFor([&] { return box.view()->isVisible(); }, 2000)) return false;
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  return true;
}

// Moves the pointer onto an item of the shown list and clicks it.
inline void ClickItem(TOzmScaleComboBox& box, int row) {
  QAbstractItemView* view = box.view();
  const QPoint at = view->visualRect(box.model()->index(row, 0)).center();
  QTest::mouseMove(view->viewport(), at);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
}

// Presses keys in the shown list's view.
inline void Keys(TOzmScaleComboBox& box, std::initializer_list<Qt::Key> keys) {
  for (Qt::Key key : keys) QTest::keyClick(box.view(), key);
}

}  // namespace scale_test

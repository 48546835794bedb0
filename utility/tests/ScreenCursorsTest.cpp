/*
 * Checks that the screen cursor occupies at most one entry on Qt's stack of override cursors. The
 * steps run in order on that application-wide stack, each starting from what the one before left,
 * and the last step leaves it empty.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "Cursors.h"
#include "ScreenCursors.h"

namespace {

int OverrideDepth() {
  // Pops every override to count them, then puts the same number back.
  int depth = 0;
  QCursor top;
  while (QGuiApplication::overrideCursor()) {
    // Copied before the pop, which destroys the entry the pointer refers to. The copy is pushed
    // back for every level, which restores the stack exactly when its depth is 0 or 1.
    if (depth == 0) top = *QGuiApplication::overrideCursor();
    QGuiApplication::restoreOverrideCursor();
    ++depth;
  }
  for (int i = 0; i < depth; ++i) QGuiApplication::setOverrideCursor(top);
  return depth;
}

TEST(ScreenCursors, OneCursorReplacedNotStackedAndTheArrowClearsIt) {
  // An override left by other code would add to each depth counted below.
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  const struct {
    int number;
    int expectedNumber;
    int depth;
    Qt::CursorShape shape;
  } steps[] = {
      {crGrabCursor, crGrabCursor, 1, Qt::OpenHandCursor},
      {crGrabbingCursor, crGrabbingCursor, 1, Qt::ClosedHandCursor},
      {crGrabbingCursor, crGrabbingCursor, 1, Qt::ClosedHandCursor},
      {crLinkCursor, crLinkCursor, 1, Qt::PointingHandCursor},
      {crArrow, crDefault, 0, Qt::ArrowCursor},
      {crArrow, crDefault, 0, Qt::ArrowCursor},
      {crGrabCursor, crGrabCursor, 1, Qt::OpenHandCursor},
      {crDefault, crDefault, 0, Qt::ArrowCursor},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.number);
    SetScreenCursor(step.number);
    EXPECT_EQ(ScreenCursor(), step.expectedNumber);
    EXPECT_EQ(OverrideDepth(), step.depth);
    // At depth 0 there is no override to look at, so the shape in those rows is not compared.
    if (step.depth > 0) {
      ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
      EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), step.shape);
    }
  }
}

}  // namespace

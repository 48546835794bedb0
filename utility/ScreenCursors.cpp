/*
 * Keeps at most one override cursor on Qt's stack: the first number pushes it, later ones change
 * it in place, and crDefault pops it.
 */
#include "ScreenCursors.h"

#include <QGuiApplication>

#include "Cursors.h"

namespace {

int current = crDefault;

}  // namespace

void SetScreenCursor(int Number) {
  if (Number == crArrow) Number = crDefault;
  if (Number == current) return;
  if (Number == crDefault) {
    QGuiApplication::restoreOverrideCursor();
  } else if (current == crDefault) {
    QGuiApplication::setOverrideCursor(CursorFromNumber(Number));
  } else {
    QGuiApplication::changeOverrideCursor(CursorFromNumber(Number));
  }
  current = Number;
}

int ScreenCursor() { return current; }

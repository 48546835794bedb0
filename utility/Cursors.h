// Mouse cursors by the class library's numbers: its standard cursors (crArrow -2, crCross -3, crIBeam -4,
// crHSplit -14, ...) and the four registered by this package: 200 over a table cell, 201 over something that can
// be grabbed, 202 while grabbing (panning, moving) and 203 over a link or an attachment.
#pragma once

#include <QCursor>

enum : int {
  crDefault = 0,
  crNone = -1,
  crArrow = -2,
  crCross = -3,
  crIBeam = -4,
  crSizeNESW = -6,
  crSizeNS = -7,
  crSizeNWSE = -8,
  crSizeWE = -9,
  crUpArrow = -10,
  crHourGlass = -11,
  crDrag = -12,
  crNoDrop = -13,
  crHSplit = -14,
  crVSplit = -15,
  crNo = -18,
  crHandPoint = -21,
  crSizeAll = -22,
  crCellCursor = 200,
  crGrabCursor = 201,
  crGrabbingCursor = 202,
  crLinkCursor = 203,
};

// The cursor of a number; an unknown number gives the arrow. Needs a QGuiApplication.
QCursor CursorFromNumber(int Number);

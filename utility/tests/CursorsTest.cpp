/*
 * Checks that cursor numbers map to the expected Qt shapes, and that the cell cursor is a drawn
 * picture instead of a standard shape.
 */
#include <gtest/gtest.h>

#include "Cursors.h"

namespace {

TEST(Cursors, NumbersGiveTheirShapes) {
  const struct {
    int number;
    Qt::CursorShape shape;
  } rows[] = {
      {crArrow, Qt::ArrowCursor},           {crCross, Qt::CrossCursor},         {crIBeam, Qt::IBeamCursor},
      {crHSplit, Qt::SplitHCursor},         {crGrabCursor, Qt::OpenHandCursor}, {crGrabbingCursor, Qt::ClosedHandCursor},
      {crLinkCursor, Qt::PointingHandCursor}, {12345, Qt::ArrowCursor},
  };
  for (const auto& row : rows) {
    // Names the cursor number in a failure message, as all rows share one check. The last row,
    // 12345, shows that an unknown number falls back to the arrow.
    SCOPED_TRACE(row.number);
    EXPECT_EQ(CursorFromNumber(row.number).shape(), row.shape);
  }
}

TEST(Cursors, CellCursorIsItsOwnPictureWithTheHotSpotInTheMiddle) {
  const QCursor cell = CursorFromNumber(crCellCursor);
  EXPECT_EQ(cell.shape(), Qt::BitmapCursor);
  EXPECT_EQ(cell.hotSpot(), QPoint(16, 16));
  const QImage image = cell.pixmap().toImage();
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);                 // transparent corner
  // The mask drops the alpha byte, so just the colour is compared.
  EXPECT_EQ(image.pixel(16, 16) & 0xFFFFFFu, 0xFFFFFFu);  // white middle
}

}  // namespace

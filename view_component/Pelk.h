// The view component's face `TPelk` and the Qt side of the surfaces its engine draws on.
#pragma once

#include <QScrollBar>

// The values of a scroll bar as the class library keeps them: positions run from Min to Max - PageSize + 1 (to Max
// without a page size).
struct TPelkScrollBarValues {
  int Min = 0, Max = 100, Position = 0, PageSize = 0;
  int SmallChange = 1, LargeChange = 1;
  bool Enabled = true, Visible = true;
};

// Qt's range of a bar with those values: its maximum is the highest position, Max - PageSize + 1 (Max without a page
// size), never below Min.
int QtScrollBarMaximum(const TPelkScrollBarValues& Values);

// Gives the Qt bar those values (range, page step = PageSize, single step, position, enabled, shown) with its
// signals blocked, so that fitting a bar never reports a scroll.
void MirrorScrollBar(QScrollBar& Bar, const TPelkScrollBarValues& Values);

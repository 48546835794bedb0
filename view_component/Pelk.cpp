#include "Pelk.h"

#include <QSignalBlocker>
#include <algorithm>

int QtScrollBarMaximum(const TPelkScrollBarValues& Values) {
  const int top = Values.PageSize > 0 ? Values.Max - Values.PageSize + 1 : Values.Max;
  return std::max(Values.Min, top);
}

void MirrorScrollBar(QScrollBar& Bar, const TPelkScrollBarValues& Values) {
  const QSignalBlocker blocker(&Bar);
  Bar.setRange(Values.Min, QtScrollBarMaximum(Values));
  Bar.setPageStep(Values.PageSize);
  Bar.setSingleStep(Values.SmallChange);
  Bar.setValue(Values.Position);
  Bar.setEnabled(Values.Enabled);
  Bar.setVisible(Values.Visible);
}

// Splitting the merged cells of a range, and the column widths and row heights of a range.
#pragma once

#include <functional>
#include <string>

#include "DialogUtils.h"
#include "Kelm_SDK_Edit.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;

class TCellsSplitForm : public TPelkDialog {
 public:
  explicit TCellsSplitForm(QWidget* Parent = nullptr);
  QRadioButton *DefaultRB, *SelectColsRowsCountRB;
  QCheckBox *ColsCB, *RowsCB;
  QSpinBox *ColsCountSE, *RowsCountSE;
  QToolButton *OkBtn, *CancelBtn;
  // Each count editor is enabled exactly when its box is ticked and enabled.
  void UpdateCounts();
};

class TCellsSizeForm : public TPelkDialog {
 public:
  TCellsSizeForm(double MinSize, QWidget* Parent = nullptr);
  QRadioButton *AutoWidthRad, *RelWidthRad, *AbsWidthRad;
  QLineEdit *WidthEd, *HeightEd;
  QToolButton *OkBtn, *CancelBtn;
  double MinSize;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// The table of a range and its rows and columns: from the first cell's through the last cell's plus its span minus
// 1; false unless both cells lie in one table in that order.
bool CellRange(const TUCell* First, const TUCell* Last, TUTable*& Table, int& FirstRow, int& LastRow, int& FirstCol,
               int& LastCol);

using TNeedToBackupEvent = std::function<void(void* Sender, const std::string& ActionType)>;

// FirstCell is the upper-left, LastCell the lower-right cell of the range. True when confirmed and changed.
bool ExecuteCellsSplitDialog(TUDocument* Document, TUCell* FirstCell, TUCell* LastCell,
                             const TNeedToBackupEvent& OnNeedToBackup);
bool ExecuteCellsSizeDialog(TUCell* FirstCell, TUCell* LastCell, double MinSize);

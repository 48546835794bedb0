// The create-table dialog: the table's column and row counts, the minimal row height and the column width
// (automatic, relative 100 or absolute), and the defaults it starts from.
#pragma once

#include "DialogUtils.h"
#include "Kelm_SDK_Edit.h"

class QLineEdit;
class QRadioButton;
class QToolButton;

// The defaults the dialog shows and the borders every new cell gets (SetTableProperties); all zero until set.
extern int TableColsCount, TableRowsCount;
extern double TableColsWidth, TableRowsHeight;
extern TUBorderType TableBorderStyle;
extern double TableBorderWidth;
extern TUColor TableBorderColor;

void SetTableProperties(int ColsCount, int RowsCount, double ColsWidth, double RowsHeight, TUBorderType BorderStyle,
                        double BorderWidth, TUColor BorderColor);

class TCreateTableForm : public TPelkDialog {
 public:
  explicit TCreateTableForm(double MinSize, QWidget* Parent = nullptr);

  QLineEdit *ColsEd, *RowsEd, *HeightEd, *WidthEd;
  QRadioButton *AutoWidthRad, *RelWidthRad, *AbsWidthRad;
  QToolButton *OkBtn, *CancelBtn;
  double MinSize;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// The dialog filled from the defaults; on OK the table is made and pasted at the caret through Edit. True when the
// user confirmed and the table went in; an error of the paste is passed on (the table made is freed).
bool ExecuteCreateTableDialog(TUCursorPos* CursorPos, TUEdit* Edit, double MinSize);

// The small dialogs of the view component: the margins and the size of a block, the indent, margins and clear flag
// of a range of paragraphs, the category of an object, and the confirmations of a deletion and of another action.
// Each execute function fills its form, shows it modally through the dialog service and writes back only on OK.
#pragma once

#include <string>

#include "DialogUtils.h"
#include "Kelm_SDK_Kelm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

class TFramingForm : public TPelkDialog {
 public:
  explicit TFramingForm(QWidget* Parent = nullptr);
  QLineEdit *LeftMarginEd, *RightMarginEd, *TopMarginEd, *BottomMarginEd;
  QToolButton *OkBtn, *CancelBtn;
};

class TBlockSizeForm : public TPelkDialog {
 public:
  TBlockSizeForm(double MinSize, QWidget* Parent = nullptr);
  QRadioButton *AutoWidthRad, *RelWidthRad, *AbsWidthRad, *AutoHeightRad, *AbsHeightRad;
  QLineEdit *WidthEd, *HeightEd;
  QToolButton *OkBtn, *CancelBtn;
  double MinSize;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

class TParaForm : public TPelkDialog {
 public:
  explicit TParaForm(QWidget* Parent = nullptr);
  QLineEdit *IndentEd, *LeftMarginEd, *RightMarginEd;
  QCheckBox* ClearChk;
  QToolButton *OkBtn, *CancelBtn;
};

class TCategoryForm : public TPelkDialog {
 public:
  explicit TCategoryForm(QWidget* Parent = nullptr);
  QLineEdit* CategoryEd;
  QToolButton *OkBtn, *CancelBtn;
};

// A question with a picture and two answers (the delete and the action confirmations).
class TConfirmForm : public TPelkDialog {
 public:
  TConfirmForm(const char* Caption, const char* Yes, const char* No, QWidget* Parent = nullptr);
  QLabel* QuestionLbl;  // the whole question, word-wrapped
  QToolButton *OkBtn, *CancelBtn;
};

bool ExecuteFramingDialog(TUBlock* Block);
bool ExecuteBlockSizeDialog(TUBlock* Block, bool HeightEnabled, double MinSize);
// The paragraphs of one list from First to Last; False without opening when Last lies before First.
bool ExecuteParaDialog(TUParagraph* FirstParagraph, TUParagraph* LastParagraph);
bool ExecuteCategoryDialog(TUObject* Obj);
// Kind: a block's class name or "Link", "RowsDelete", "ColsDelete".
bool DeleteConfirmed(const std::string& Kind);
// "Вы действительно хотите " + QuestionTail.
bool ActionConfirmed(const std::string& QuestionTail);
// The word completing "Действительно удалить" for the kind (CP1251).
std::string DeleteObjectText(const std::string& Kind);

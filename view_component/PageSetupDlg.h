// The page setup: the record of page settings the dialog edits, and the dialog "Параметры страницы".
#pragma once

#include "DialogUtils.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QToolButton;

enum TPaperSizeType { pstA5_148x210, pstA4_210x297, pstA3_297x420, pstLetter_216x279, pstCustom };
enum TPaperOrientationType { potPortrait, potLandscape };
enum TPageBreaksModeType { pbtSimple, pbtSmart, pbtCruelSmart };

class TPageSetupInfo {
 public:
  TPaperSizeType PaperSize = pstA4_210x297;
  double PaperWidthMM = 210.0;  // portrait dimensions of a known size (short side first)
  double PaperHeightMM = 297.0;
  TPaperOrientationType Orientation = potPortrait;
  TPageBreaksModeType PageBreaksMode = pbtSmart;
  double TopMarginMM = 20.0, BottomMarginMM = 20.0, LeftMarginMM = 20.0, RightMarginMM = 20.0;
  bool FlipOddMargins = false;
  double Scale = 1.0;
  bool SyncHiddenChars = false;
  bool SkipBlank = true;
  int StartNumber = 1;
  bool UseTemplates = false;
  bool UseTemplatesVisible = false;
  bool AdjustScale = false;

  // A known size in either orientation (compared exactly) gives its type, portrait dimensions and orientation;
  // anything else is custom, portrait, with the size as given.
  void SetPaperSize(double WidthMM, double HeightMM);
};

class TPageSetupForm : public TPelkDialog {
 public:
  explicit TPageSetupForm(QWidget* Parent = nullptr);
  void SetInfo(TPageSetupInfo* Info);  // fills the controls from the record
  void ReadBack();                     // the controls into the record

  QComboBox* PaperSizeCmb;
  QLineEdit *WidthEd, *HeightEd;
  QRadioButton *PortraitRad, *LandscapeRad;
  QLineEdit *TopMarginEd, *BottomMarginEd, *LeftMarginEd, *RightMarginEd;
  QCheckBox* FlipOddMarginsChk;
  QRadioButton *SimpleRad, *SmartRad, *CruelSmartRad;
  QLineEdit* PageNumberEd;
  QCheckBox *UseTemplatesChk, *SkipBlankChk, *SyncHiddenCharsChk;
  QLineEdit* ScaleEd;
  QCheckBox* AdjustScaleChk;
  QToolButton *OkBtn, *CancelBtn;

 protected:
  // The margins must leave a text area on the chosen paper.
  bool Validate() override;

 private:
  void PaperSizeChanged(int Index);
  TPageSetupInfo* info_ = nullptr;
};

// Shows the dialog on Info: true and Info updated on "Применить"; false and Info unchanged on "Отмена", but for
// AdjustScale, which its check box writes at once.
bool ExecutePageSetupDialog(TPageSetupInfo* Info);

// The developer panel's window: four tabs of switches, the hit-test answer under the mouse, utilities and the caret
// and selection by object identifier. The developer manager (PelkKernels_Debug.h) wires it to its engine.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TExtendedSetupDialog : public QDialog {
 public:
  explicit TExtendedSetupDialog(QWidget* Parent = nullptr);

  QTabWidget* PageControl;
  // "Controls"
  QCheckBox *DrawContainerFramesCheckBox, *DrawNonContainerFramesCheckBox, *DrawContentsLinksCheckBox,
      *DrawCaretsCheckBox, *DrawSpacesCheckBox, *DrawEOPsCheckBox, *DrawFramesCheckBox;
  QCheckBox *BlockKeysCheckBox, *BlockUpdateVisualsCheckBox, *FreezeCursorCheckBox;
  QPushButton* LoadKernelStateBtn;
  // "PointInfo"
  QLineEdit *KindEd, *SideEd, *IndexEd, *VBlockKindEd, *VBlockUObjectEd, *ReadOnlyEd, *ConRefEd, *LinkEd,
      *RevisionEd;
  QCheckBox* UpdateValuesCheckBox;
  QLabel *AbsXLbl, *AbsYLbl, *VBlockXLbl, *VBlockYLbl;
  // "Utils"
  QPushButton *SaveUDocumentBtn, *SaveVDocumentBtn;
  QCheckBox* PageLayoutModeCheckBox;
  QPushButton *PageSetupBtn, *PrintBtn, *RebuildBtn, *RerenderBtn;
  // "Cursor && Selection"
  QLineEdit *CursorIDEd, *CursorPosEd;
  QLabel* CursorClassLbl;
  QPushButton *CursorGetBtn, *CursorSetBtn;
  QLineEdit *StartIDEd, *StartPosEd, *EndIDEd, *EndPosEd;
  QLabel *StartClassLbl, *EndClassLbl;
  QRadioButton *RangeRadio, *CellsRadio;
  QPushButton *SelectionGetBtn, *SelectionSetBtn;

  QPushButton *OkBtn, *CancelBtn;

  bool Accepted = false;
  std::string UDocumentFileName, VDocumentFileName;  // CP1251
  std::function<void(QObject* Sender)> OnSaveUDocument, OnSaveVDocument;

  // The check boxes of the first tab and "PageLayoutModeCheckBox", in order.
  std::vector<QCheckBox*> SwitchBoxes() const;
  // The kind radio group with neither chosen.
  void ClearKind();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// The properties of a range of cells: vertical alignment, background, and the borders around and inside the range,
// with colour panels that pick a colour (left button) or mark "leave unchanged" (right button).
#pragma once

#include <QFrame>
#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "DialogUtils.h"
#include "Kelm_SDK_Edit.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

// A colour panel: its colour, or, marked, the button face with a lowered inner bevel (the value left unchanged).
class TColorPanel : public QFrame {
 public:
  explicit TColorPanel(QWidget* Parent = nullptr);
  TUColor Color;
  bool Marked = false;
  bool Pressed = false;
  // After the user picked a colour or marked the panel.
  std::function<void(TColorPanel*)> OnChanged;
  void SetColor(TUColor Value);
  void SetMarked(bool Value);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
};

// The solid-colour colour dialog through the dialog service ("TColorDialog"); true and Color set when confirmed.
bool PickColor(TUColor& Color, QWidget* Parent = nullptr);

class TCellsForm : public TPelkDialog {
 public:
  explicit TCellsForm(QWidget* Parent = nullptr);
  ~TCellsForm() override;

  enum { rowLeft, rowRight, rowTop, rowBottom, rowBetween, rowCount };
  QCheckBox *TopChk, *MiddleChk, *BottomChk, *TransparentChk, *SyncChk;
  TColorPanel* BgColorPnl;
  QToolButton *NoneBtn, *SolidBtn, *DoubleBtn, *OkBtn, *CancelBtn;
  std::array<QLineEdit*, rowCount> WidthEd{};
  std::array<QComboBox*, rowCount> StyleCmb{};
  std::array<TColorPanel*, rowCount> ColorPnl{};

  TUTable* Table = nullptr;
  int FirstRow = 0, LastRow = 0, FirstCol = 0, LastCol = 0;
  TUCellMatrix CellMatrix;
  std::vector<std::uint8_t> EdgeFlags;  // 1 left, 2 right, 4 top, 8 bottom, per position of the range
  std::vector<TUCell*> AllCells, TopCells, BottomCells, LeftCells, RightCells;
  std::unique_ptr<TUEdit> Edit;

  // False for a range that is not of one table.
  bool CalcParams(TUCell* FirstCell, TUCell* LastCell);
  void GetProperties();
  void SetProperties();
  bool InnerEnabled() const { return AllCells.size() > 1; }
  // The edge bits of a cell of the range (1 left, 2 right, 4 top, 8 bottom).
  int EdgeFlagsOf(const TUCell* Cell) const { return Flags(Cell); }

 private:
  void Preset(const char* Width, int Style);
  void SyncFrom(int Row);
  int Flags(const TUCell* Cell) const;
  std::unordered_map<const TUCell*, int> edges_;
};

bool ExecuteCellsDialog(TUDocument* Document, TUCell* FirstCell, TUCell* LastCell);

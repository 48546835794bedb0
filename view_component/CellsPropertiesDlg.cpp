/*
 * Edits the vertical alignment, background and borders of a range of cells in one form. The order
 * is fixed: CalcParams collects the cells and their edges, GetProperties loads the common values
 * into the controls, and SetProperties writes them back after confirmation. Wherever the cells
 * disagree, a control takes a "leave unchanged" state (empty width, last style item, marked panel,
 * unticked alignment), and on writing that state keeps each cell's own value. The border rows
 * share one index across the edit, combo and panel arrays, and the inner row takes part only when
 * the range has more than one cell.
 */
#include "CellsPropertiesDlg.h"

#include "CellsDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <optional>

#include "Platform_Services.h"

using namespace pelk_dialogs;

namespace {

// The order matches rowLeft to rowBottom and the edge lists in GetProperties and SetProperties,
// which are all walked with one index.
constexpr TUSideType kSides[] = {cuSide_Left, cuSide_Right, cuSide_Top, cuSide_Bottom};
// The position of the fourth style item. Indexes 0 to 2 are cast straight to TUBorderType, so this
// one must never reach that cast.
constexpr int kUnchanged = 3;  // "Не изменять"

// A value over cells: the common one, or none when they differ.
template <class T>
struct TCommon {
  // Holds the first value added even after a different one arrives, so read it only when Same() is
  // true.
  std::optional<T> Value;
  bool Mixed = false;
  void Add(const T& V) {
    // Mixed is final: after 1, 2 a further 1 does not make the values common again.
    if (Mixed) return;
    if (!Value)
      Value = V;
    else if (!(*Value == V))
      Mixed = true;
  }
  // Also false when nothing was added, so an empty list reads like a mixed one.
  bool Same() const { return Value && !Mixed; }
};

// One side of one cell. The cell belongs to its table, not to this reference.
struct TBorderRef {
  TUCell* Cell;
  TUSideType Side;
};

}  // namespace

// ---- Colour panel -----------------------------------------------------------------------------------------------

TColorPanel::TColorPanel(QWidget* Parent) : QFrame(Parent) { setFocusPolicy(Qt::NoFocus); }

// Leaves Marked as it is: on a marked panel the new colour stays hidden until SetMarked(false).
void TColorPanel::SetColor(TUColor Value) {
  Color = Value;
  update();
}

// Keeps Color and does not call OnChanged, so panels can be copied to each other without setting
// off a chain of callbacks.
void TColorPanel::SetMarked(bool Value) {
  Marked = Value;
  update();
}

void TColorPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor face = palette().color(QPalette::Button);
  // A disabled panel is drawn like a marked one, whatever its colour.
  p.fillRect(rect(), Marked || !isEnabled() ? face : QColor(Color.R, Color.G, Color.B));
  const QColor light = palette().color(QPalette::Light), dark = palette().color(QPalette::Dark);
  // Draws two nested one-pixel frames; swapping the light and dark pens turns a raised edge into a
  // lowered one.
  auto bevel = [&](QRect r, bool lowered) {
    for (int i = 0; i < 2; ++i, r.adjust(1, 1, -1, -1)) {
      p.setPen(lowered ? dark : light);
      p.drawLine(r.topLeft(), r.topRight());
      p.drawLine(r.topLeft(), r.bottomLeft());
      p.setPen(lowered ? light : dark);
      p.drawLine(r.bottomLeft(), r.bottomRight());
      p.drawLine(r.topRight(), r.bottomRight());
    }
  };
  bevel(rect().adjusted(0, 0, -1, -1), Pressed);
  if (Marked || !isEnabled()) bevel(rect().adjusted(4, 4, -5, -5), true);
}

void TColorPanel::mousePressEvent(QMouseEvent* e) {
  if (!isEnabled()) return;
  if (e->button() == Qt::LeftButton) {
    Pressed = true;
    update();
  } else if (e->button() == Qt::RightButton) {
    // Marking needs no dialog, so it takes effect on the press, while the left button acts on
    // release.
    SetMarked(true);
    if (OnChanged) OnChanged(this);
  }
}

void TColorPanel::mouseReleaseEvent(QMouseEvent* e) {
  // Only a release that follows a left press on this panel counts; Pressed also keeps the panel
  // drawn lowered until the colour dialog has closed.
  if (e->button() != Qt::LeftButton || !Pressed) return;
  TUColor picked = Color;
  // The dialog runs after this event, never inside it.
  QTimer::singleShot(0, this, [this, picked]() mutable {
    if (PickColor(picked, window())) {
      Color = picked;
      Marked = false;
      if (OnChanged) OnChanged(this);
    }
    Pressed = false;
    update();
  });
}

bool PickColor(TUColor& Color, QWidget* Parent) {
  QColorDialog dialog(QColor(Color.R, Color.G, Color.B), Parent);
  dialog.setOption(QColorDialog::ShowAlphaChannel, false);
  const int answer = platform::Dialogs().RunModal("TColorDialog", &dialog, [&dialog] {
    return dialog.exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
  });
  if (answer != platform::IDOK) return false;
  const QColor c = dialog.currentColor();
  Color = CreateTUColor(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                        static_cast<std::uint8_t>(c.blue()));
  return true;
}

// ---- The form ---------------------------------------------------------------------------------------------------

TCellsForm::TCellsForm(QWidget* Parent) : TPelkDialog(QString::fromUtf8("Свойства ячеек таблицы"), 470, 340, Parent) {
  auto* align = new QGroupBox(QString::fromUtf8(" Вертикальное выравнивание "), this);
  align->setGeometry(8, 4, 220, 92);
  TopChk = new QCheckBox(QString::fromUtf8("По верхней границе"), align);
  TopChk->setGeometry(10, 20, 200, 20);
  MiddleChk = new QCheckBox(QString::fromUtf8("По центру ячейки"), align);
  MiddleChk->setGeometry(10, 44, 200, 20);
  BottomChk = new QCheckBox(QString::fromUtf8("По нижней границе"), align);
  BottomChk->setGeometry(10, 68, 200, 20);
  auto* bg = new QGroupBox(QString::fromUtf8(" Оформление фона "), this);
  bg->setGeometry(236, 4, 226, 92);
  NewLabel(bg, "Цвет:", 10, 22, 50);
  BgColorPnl = new TColorPanel(bg);
  BgColorPnl->setGeometry(64, 20, 60, 24);
  TransparentChk = new QCheckBox(QString::fromUtf8("Прозрачный фон"), bg);
  TransparentChk->setGeometry(10, 56, 200, 20);
  auto* presets = new QGroupBox(QString::fromUtf8(" Предустановки рамки вокруг и внутри "), this);
  presets->setGeometry(8, 100, 454, 52);
  NoneBtn = NewButton(presets, "Нет рамки", 10, 20, 130);
  SolidBtn = NewButton(presets, "Одинарная", 160, 20, 130);
  DoubleBtn = NewButton(presets, "Двойная", 310, 20, 130);
  auto* frame = new QGroupBox(QString::fromUtf8(" Свойства рамки "), this);
  frame->setGeometry(8, 156, 330, 178);
  NewLabel(frame, "Ширина", 80, 14, 70);
  NewLabel(frame, "Тип", 160, 14, 70);
  NewLabel(frame, "Цвет", 270, 14, 50);
  // The captions follow the order of the row enum, since the loop index is also the row number
  // used everywhere else.
  const char* rows[] = {"Слева:", "Справа:", "Сверху:", "Снизу:", "Внутри:"};
  for (int i = 0; i < rowCount; ++i) {
    const int y = 34 + i * 24;
    NewLabel(frame, rows[i], 10, y, 66);
    WidthEd[i] = NewEdit(frame, 80, y, 70);
    StyleCmb[i] = new QComboBox(frame);
    StyleCmb[i]->setGeometry(156, y, 106, 21);
    // The item order is part of the data: the index is stored as the border style, and the last
    // item must stay at kUnchanged.
    for (const char* item : {"Отсутствует", "Одинарная", "Двойная", "Не изменять"})
      StyleCmb[i]->addItem(QString::fromUtf8(item));
    ColorPnl[i] = new TColorPanel(frame);
    ColorPnl[i]->setGeometry(270, y, 50, 21);
    AddNumberCheck(WidthEd[i], 0, 10000, false, true);
  }
  SyncChk = new QCheckBox(QString::fromUtf8("Одинаковая рамка со всех сторон и внутри"), frame);
  SyncChk->setGeometry(10, 154, 316, 20);
  OkBtn = NewButton(this, "Применить", 350, 268, 110);
  CancelBtn = NewButton(this, "Отмена", 350, 302, 110);
  connect(OkBtn, &QToolButton::clicked, this, [this] { Confirm(); });
  connect(CancelBtn, &QToolButton::clicked, this, [this] { reject(); });

  // The boxes exclude each other like radios, but a ticked one can be cleared again; with none
  // ticked the cells keep their alignment. setChecked does not emit clicked, so clearing the
  // others does not come back here.
  QCheckBox* aligns[] = {TopChk, MiddleChk, BottomChk};
  for (QCheckBox* box : aligns)
    connect(box, &QCheckBox::clicked, this, [this, box](bool on) {
      if (!on) return;
      for (QCheckBox* other : {TopChk, MiddleChk, BottomChk})
        if (other != box) other->setChecked(false);
    });
  // stateChanged also fires for changes made in code, so GetProperties gets the same panel state
  // as a user click. Clearing the box enables the panel again but leaves it marked until a colour
  // is picked.
  connect(TransparentChk, &QCheckBox::stateChanged, this, [this](int state) {
    if (state == Qt::Checked) {
      BgColorPnl->setEnabled(false);
      BgColorPnl->SetMarked(true);
    } else {
      BgColorPnl->setEnabled(true);
    }
  });
  for (int i = 0; i < rowCount; ++i) {
    // While the rows are synchronised, a change in one is copied to the others, with the inner row
    // left out for a single cell.
    ColorPnl[i]->OnChanged = [this, i](TColorPanel* panel) {
      if (!SyncChk->isChecked()) return;
      for (int j = 0; j < rowCount; ++j)
        if (j != i && (j != rowBetween || InnerEnabled())) {
          ColorPnl[j]->SetColor(panel->Color);
          ColorPnl[j]->SetMarked(panel->Marked);
        }
    };
    // setText does not emit editingFinished, so copying the text to the other rows cannot loop.
    connect(WidthEd[i], &QLineEdit::editingFinished, this, [this, i] {
      if (!SyncChk->isChecked()) return;
      for (int j = 0; j < rowCount; ++j)
        if (j != i && (j != rowBetween || InnerEnabled())) WidthEd[j]->setText(WidthEd[i]->text());
    });
    // activated reports a choice by the user only, so setCurrentIndex on the other rows does not
    // call this again.
    connect(StyleCmb[i], &QComboBox::activated, this, [this, i](int index) {
      if (!SyncChk->isChecked()) return;
      for (int j = 0; j < rowCount; ++j)
        if (j != i && (j != rowBetween || InnerEnabled())) StyleCmb[j]->setCurrentIndex(index);
    });
  }
  // Ticking the box overwrites the other rows with the left one. setChecked in Preset and
  // GetProperties does not emit clicked and so copies nothing.
  connect(SyncChk, &QCheckBox::clicked, this, [this](bool on) {
    if (on) SyncFrom(rowLeft);
  });
  connect(NoneBtn, &QToolButton::clicked, this, [this] { Preset("1", 0); });
  connect(SolidBtn, &QToolButton::clicked, this, [this] { Preset("1", 1); });
  connect(DoubleBtn, &QToolButton::clicked, this, [this] { Preset("3", 2); });
  PreviewKeys();
}

TCellsForm::~TCellsForm() = default;

// An unchanged state is copied as well: an empty width or a marked colour in the source row clears
// the others.
void TCellsForm::SyncFrom(int Row) {
  for (int j = 0; j < rowCount; ++j)
    if (j != Row && (j != rowBetween || InnerEnabled())) {
      WidthEd[j]->setText(WidthEd[Row]->text());
      StyleCmb[j]->setCurrentIndex(StyleCmb[Row]->currentIndex());
      ColorPnl[j]->SetColor(ColorPnl[Row]->Color);
      ColorPnl[j]->SetMarked(ColorPnl[Row]->Marked);
    }
}

void TCellsForm::Preset(const char* Width, int Style) {
  for (int j = 0; j < rowCount; ++j)
    if (j != rowBetween || InnerEnabled()) {
      WidthEd[j]->setText(Width);
      StyleCmb[j]->setCurrentIndex(Style);
      ColorPnl[j]->SetColor(CreateTUColor(0, 0, 0));
      ColorPnl[j]->SetMarked(false);
    }
  // The rows are now equal, so the box is ticked to match and later edits stay mirrored.
  SyncChk->setChecked(true);
}

int TCellsForm::Flags(const TUCell* Cell) const {
  // A cell inside the range but on no edge has no entry and gets 0.
  auto it = edges_.find(Cell);
  return it == edges_.end() ? 0 : it->second;
}

// Must run once on a new form before GetProperties and SetProperties: the lists are appended to
// and the edge bits combined without being cleared first.
bool TCellsForm::CalcParams(TUCell* FirstCell, TUCell* LastCell) {
  if (!CellRange(FirstCell, LastCell, Table, FirstRow, LastRow, FirstCol, LastCol)) return false;
  CellMatrix = TUEdit::CreateCellMatrix(Table);
  // Returns the cell that starts at a position, or null outside the matrix or where the matrix
  // entry is set. Merged cells are thus taken once, at their own position.
  auto own = [this](int r, int c) -> TUCell* {
    if (r < 0 || r >= static_cast<int>(CellMatrix.size()) || c < 0 ||
        c >= static_cast<int>(CellMatrix[static_cast<std::size_t>(r)].size()) ||
        CellMatrix[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
      return nullptr;
    TURow* row = Table->Rows[r];
    return c < row->Cells.Count() ? row->Cells[c] : nullptr;
  };
  for (int r = FirstRow; r <= LastRow; ++r)
    for (int c = FirstCol; c <= LastCol; ++c)
      if (TUCell* cell = own(r, c)) AllCells.push_back(cell);
  for (int r = FirstRow; r <= LastRow; ++r)
    if (TUCell* cell = own(r, FirstCol)) LeftCells.push_back(cell);
  for (int c = FirstCol; c <= LastCol; ++c)
    if (TUCell* cell = own(FirstRow, c)) TopCells.push_back(cell);
  // Searches each column upwards from the last row, as the position there may be covered by a cell
  // from above. In a 2 by 2 range whose right cell spans both rows, column 1 finds nothing in the
  // lower row and takes the cell of the upper one. Stepping by ColSpan keeps a wide cell from
  // being listed twice.
  for (int c = FirstCol; c <= LastCol;) {
    TUCell* found = nullptr;
    for (int r = LastRow; r >= FirstRow && !found; --r) found = own(r, c);
    if (found) BottomCells.push_back(found);
    c += found ? std::max(found->ColSpan, 1) : 1;
  }
  // The same search turned by a quarter: leftwards from the last column, stepping down by RowSpan.
  for (int r = FirstRow; r <= LastRow;) {
    TUCell* found = nullptr;
    for (int c = LastCol; c >= FirstCol && !found; --c) found = own(r, c);
    if (found) RightCells.push_back(found);
    r += found ? std::max(found->RowSpan, 1) : 1;
  }
  const std::pair<const std::vector<TUCell*>*, int> lists[] = {
      {&LeftCells, 1}, {&RightCells, 2}, {&TopCells, 4}, {&BottomCells, 8}};
  // Bits add up for corners: in a plain 2 by 2 range the upper-left cell gets 1 + 4 = 5 and the
  // lower-right 2 + 8 = 10, while a single cell gets 15.
  for (const auto& [list, bit] : lists)
    for (const TUCell* cell : *list) edges_[cell] |= bit;
  // Stored row by row from the range's own corner. For rows 2 to 3 and columns 1 to 3, the cell at
  // row 3, column 2 is at 1 * 3 + 1 = 4. Positions without a cell of their own stay 0.
  EdgeFlags.assign(static_cast<std::size_t>((LastRow - FirstRow + 1) * (LastCol - FirstCol + 1)), 0);
  for (int r = FirstRow; r <= LastRow; ++r)
    for (int c = FirstCol; c <= LastCol; ++c)
      if (TUCell* cell = own(r, c))
        EdgeFlags[static_cast<std::size_t>((r - FirstRow) * (LastCol - FirstCol + 1) + (c - FirstCol))] =
            static_cast<std::uint8_t>(Flags(cell));
  return !AllCells.empty();
}

namespace {

// The inner borders: right and bottom of every cell on neither the right nor the bottom edge, the bottom of every
// right-edge cell but the last, the right of every bottom-edge cell but the last.
std::vector<TBorderRef> InnerBorders(const TCellsForm& F, bool ForWriting) {
  std::vector<TBorderRef> refs;
  for (TUCell* cell : F.AllCells) {
    const int flags = F.EdgeFlagsOf(cell);
    if (!(flags & 2) && !(flags & 8)) {
      refs.push_back({cell, cuSide_Right});
      refs.push_back({cell, cuSide_Bottom});
    }
    // Writing also lists the far side of each inner line, from the neighbouring cell. A plain 2 by
    // 2 range gives 4 references for reading and 8 for writing.
    if (ForWriting && !(flags & 1) && !(flags & 4)) {
      refs.push_back({cell, cuSide_Left});
      refs.push_back({cell, cuSide_Top});
    }
  }
  // The last cell is left out because its bottom is the outer border. Writing the test as i + 1 <
  // size() avoids the unsigned wrap of size() - 1 on an empty list.
  for (std::size_t i = 0; i + 1 < F.RightCells.size(); ++i) refs.push_back({F.RightCells[i], cuSide_Bottom});
  for (std::size_t i = 0; i + 1 < F.BottomCells.size(); ++i) refs.push_back({F.BottomCells[i], cuSide_Right});
  if (ForWriting) {
    // Starts at 1, as the top of the first left cell is on the outer border.
    for (std::size_t i = 1; i < F.LeftCells.size(); ++i) refs.push_back({F.LeftCells[i], cuSide_Top});
    for (std::size_t i = 1; i < F.TopCells.size(); ++i) refs.push_back({F.TopCells[i], cuSide_Left});
  }
  return refs;
}

}  // namespace

void TCellsForm::GetProperties() {
  // A single cell has no inner borders, so its row is switched off and the later loops skip it.
  if (!InnerEnabled()) {
    WidthEd[rowBetween]->setEnabled(false);
    StyleCmb[rowBetween]->setEnabled(false);
    ColorPnl[rowBetween]->setEnabled(false);
    ColorPnl[rowBetween]->SetMarked(true);
  }
  TCommon<int> align;
  TCommon<TUColor> bg;
  TCommon<bool> transparent;
  for (const TUCell* cell : AllCells) {
    align.Add(cell->VCellAlign);
    bg.Add(cell->BgColor);
    transparent.Add(cell->Transparent);
  }
  // With mixed alignments all three boxes stay unticked, which SetProperties reads as no change.
  if (align.Same()) {
    (*align.Value == cuVCellAlign_Top ? TopChk : *align.Value == cuVCellAlign_Middle ? MiddleChk : BottomChk)
        ->setChecked(true);
  }
  if (bg.Same())
    BgColorPnl->SetColor(*bg.Value);
  else
    BgColorPnl->SetMarked(true);
  // Several cells get the third state, so the user can go back to leaving transparency as it is.
  // This comes after the background colour because ticking the box marks the panel.
  TransparentChk->setTristate(AllCells.size() > 1);
  if (transparent.Mixed)
    TransparentChk->setCheckState(Qt::PartiallyChecked);
  else
    TransparentChk->setChecked(transparent.Value && *transparent.Value);

  // Loads one border row. Width, style and colour are judged separately, so a common style is
  // shown even when the widths differ.
  auto fill = [this](int Row, const std::vector<TBorderRef>& Refs) {
    TCommon<double> width;
    TCommon<int> style;
    TCommon<TUColor> color;
    for (const TBorderRef& ref : Refs) {
      width.Add(ref.Cell->BorderWidth[ref.Side]);
      style.Add(ref.Cell->BorderStyle[ref.Side]);
      color.Add(ref.Cell->BorderColor[ref.Side]);
    }
    if (width.Same()) SetEditNumber(WidthEd[Row], *width.Value);
    StyleCmb[Row]->setCurrentIndex(style.Same() ? *style.Value : kUnchanged);
    if (color.Same())
      ColorPnl[Row]->SetColor(*color.Value);
    else
      ColorPnl[Row]->SetMarked(true);
  };
  const std::vector<TUCell*>* edges[] = {&LeftCells, &RightCells, &TopCells, &BottomCells};
  for (int i = 0; i < 4; ++i) {
    std::vector<TBorderRef> refs;
    for (TUCell* cell : *edges[i]) refs.push_back({cell, kSides[i]});
    fill(i, refs);
  }
  if (InnerEnabled()) fill(rowBetween, InnerBorders(*this, false));

  // rowBetween is 4, so it doubles as the count of the outer rows when the inner one is off.
  const int rows = InnerEnabled() ? rowCount : rowBetween;
  // A left row with an unknown width or style cannot count as synchronised, even if the other rows
  // look the same.
  bool sync = !WidthEd[rowLeft]->text().isEmpty() && StyleCmb[rowLeft]->currentIndex() != kUnchanged;
  for (int j = 0; j < rows && sync; ++j)
    sync = !ColorPnl[j]->Marked && ColorPnl[j]->Color == ColorPnl[rowLeft]->Color &&
           WidthEd[j]->text() == WidthEd[rowLeft]->text() &&
           StyleCmb[j]->currentIndex() == StyleCmb[rowLeft]->currentIndex();
  SyncChk->setChecked(sync);
}

void TCellsForm::SetProperties() {
  for (TUCell* cell : AllCells) {
    if (TopChk->isChecked())
      cell->VCellAlign = cuVCellAlign_Top;
    else if (MiddleChk->isChecked())
      cell->VCellAlign = cuVCellAlign_Middle;
    else if (BottomChk->isChecked())
      cell->VCellAlign = cuVCellAlign_Bottom;
    switch (TransparentChk->checkState()) {
      case Qt::Unchecked:
        // A cell that turns opaque needs a colour, so a marked panel gives white here; a cell that
        // was opaque already keeps its own.
        if (cell->Transparent) {
          cell->Transparent = false;
          cell->BgColor = BgColorPnl->Marked ? CreateTUColor(255, 255, 255) : BgColorPnl->Color;
        } else if (!BgColorPnl->Marked) {
          cell->BgColor = BgColorPnl->Color;
        }
        break;
      case Qt::Checked: cell->Transparent = true; break;
      default:
        // In the third state transparent cells stay transparent, and a picked colour reaches only
        // the opaque ones.
        if (!cell->Transparent && !BgColorPnl->Marked) cell->BgColor = BgColorPnl->Color;
        break;
    }
  }
  // Each unchanged control falls back to this cell's own value. With an empty width, style index 2
  // and a marked colour, a cell of width 1.5 keeps 1.5 and its colour and changes only its style.
  auto apply = [this](int Row, const TBorderRef& ref) {
    const double width = WidthEd[Row]->text().isEmpty() ? ref.Cell->BorderWidth[ref.Side] : EditNumber(WidthEd[Row]);
    const int index = StyleCmb[Row]->currentIndex();
    const TUBorderType style = index == kUnchanged ? ref.Cell->BorderStyle[ref.Side] : static_cast<TUBorderType>(index);
    const TUColor color = ColorPnl[Row]->Marked ? ref.Cell->BorderColor[ref.Side] : ColorPnl[Row]->Color;
    TUEdit::SetCellBorder(CellMatrix, ref.Side, ref.Cell, style, width, color);
  };
  const std::vector<TUCell*>* edges[] = {&LeftCells, &RightCells, &TopCells, &BottomCells};
  for (int i = 0; i < 4; ++i)
    for (TUCell* cell : *edges[i]) apply(i, {cell, kSides[i]});
  if (InnerEnabled())
    for (const TBorderRef& ref : InnerBorders(*this, true)) apply(rowBetween, ref);
}

bool ExecuteCellsDialog(TUDocument* Document, TUCell* FirstCell, TUCell* LastCell) {
  if (!Document) return false;
  TCellsForm form;
  form.Edit = std::make_unique<TUEdit>();
  form.Edit->UDocument = Document;
  // Null cells and cells of different tables are rejected here, before any dialog is shown.
  if (!form.CalcParams(FirstCell, LastCell)) return false;
  form.GetProperties();
  if (form.ExecuteModal("TCellsForm") != platform::IDOK) return false;
  form.SetProperties();
  return true;
}

/*
 * Two modal dialogs for a rectangular range of table cells: one breaks merged cells apart, the
 * other sets column widths and minimum row heights. Each entry function builds its form on the
 * stack, runs it through ExecuteModal and touches the table only after IDOK, so a cancel changes
 * nothing. CellRange turns the two corner cells into row and column bounds for the size dialog and
 * is also open to other dialogs. In the size form an empty field stands for a value that is left
 * as it is.
 */
#include "CellsDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include "Platform_Services.h"

using namespace pelk_dialogs;

namespace {

// The cell's row and column in its table; false for a cell outside a table.
bool CellPlace(const TUCell* Cell, TUTable*& Table, int& Row, int& Col) {
  // A null cell, or a parent of another type, ends as a null Table, so callers may pass any cell
  // pointer that is null or valid.
  auto* row = Cell ? dynamic_cast<TURow*>(Cell->Parent) : nullptr;
  Table = row ? dynamic_cast<TUTable*>(row->Parent) : nullptr;
  if (!Table) return false;
  Row = Table->Rows.IndexOf(row);
  Col = row->Cells.IndexOf(Cell);
  return Row >= 0 && Col >= 0;
}

}  // namespace

bool CellRange(const TUCell* First, const TUCell* Last, TUTable*& Table, int& FirstRow, int& LastRow, int& FirstCol,
               int& LastCol) {
  TUTable* other = nullptr;
  if (!CellPlace(First, Table, FirstRow, FirstCol) || !CellPlace(Last, other, LastRow, LastCol) || other != Table)
    return false;
  // A span below 1 counts as 1, and the end is cut to the table: a last cell in row 2 with RowSpan
  // 3 in a table of 4 rows gives min(2 + 3, 4) - 1 = 3.
  LastRow = std::min(LastRow + std::max(Last->RowSpan, 1), Table->Rows.Count()) - 1;
  LastCol = std::min(LastCol + std::max(Last->ColSpan, 1), Table->Cols.Count()) - 1;
  return FirstRow <= LastRow && FirstCol <= LastCol;
}

// ---- Split ------------------------------------------------------------------------------------------------------

TCellsSplitForm::TCellsSplitForm(QWidget* Parent)
    : TPelkDialog(QString::fromUtf8("Разбить ячейки..."), 300, 170, Parent) {
  DefaultRB = NewRadio(this, "На элементарные ячейки", 10, 10, 280);
  SelectColsRowsCountRB = NewRadio(this, "Задать количество столбцов и строк", 10, 34, 280);
  ColsCB = new QCheckBox(QString::fromUtf8("Число столбцов:"), this);
  ColsCB->setGeometry(30, 62, 150, 20);
  ColsCountSE = new QSpinBox(this);
  ColsCountSE->setGeometry(190, 60, 60, 22);
  ColsCountSE->setRange(2, 20);
  RowsCB = new QCheckBox(QString::fromUtf8("Число строк:"), this);
  RowsCB->setGeometry(30, 90, 150, 20);
  RowsCountSE = new QSpinBox(this);
  RowsCountSE->setGeometry(190, 88, 60, 22);
  RowsCountSE->setRange(1, 20);
  OkBtn = NewButton(this, "Применить", 84, 134, 100);
  CancelBtn = NewButton(this, "Отмена", 192, 134, 100);
  connect(OkBtn, &QToolButton::clicked, this, [this] { Confirm(); });
  connect(CancelBtn, &QToolButton::clicked, this, [this] { reject(); });
  // The counts start switched off: 2 columns, 1 row, both boxes unticked.
  DefaultRB->setChecked(true);
  ColsCountSE->setValue(2);
  RowsCountSE->setValue(1);
  // The boxes are switched before UpdateCounts because it reads their enabled state. Both radios
  // report toggled, so one change of mode runs this twice.
  auto modeChanged = [this] {
    ColsCB->setEnabled(SelectColsRowsCountRB->isChecked());
    RowsCB->setEnabled(SelectColsRowsCountRB->isChecked());
    UpdateCounts();
  };
  connect(DefaultRB, &QRadioButton::toggled, this, modeChanged);
  connect(SelectColsRowsCountRB, &QRadioButton::toggled, this, modeChanged);
  // The count is enabled first, since a disabled spin box cannot take the focus.
  connect(ColsCB, &QCheckBox::clicked, this, [this](bool on) {
    UpdateCounts();
    if (on) ColsCountSE->setFocus();
  });
  connect(RowsCB, &QCheckBox::clicked, this, [this](bool on) {
    UpdateCounts();
    if (on) RowsCountSE->setFocus();
  });
  // DefaultRB was checked before the signals were connected, so the starting state has to be set
  // by a direct call.
  modeChanged();
  PreviewKeys();
}

void TCellsSplitForm::UpdateCounts() {
  const auto show = [](QSpinBox* Count, const QCheckBox* Box) {
    // A box keeps its tick while the default mode disables it, so the tick alone does not prove
    // that the count is in use.
    const bool on = Box->isEnabled() && Box->isChecked();
    Count->setEnabled(on);
    // White while it takes a count, the button face while it is switched off, in every colour group.
    QPalette palette = Count->palette();
    palette.setColor(QPalette::All, QPalette::Base, on ? QColor(Qt::white) : palette.color(QPalette::Button));
    Count->setPalette(palette);
  };
  show(ColsCountSE, ColsCB);
  show(RowsCountSE, RowsCB);
}

bool ExecuteCellsSplitDialog(TUDocument* Document, TUCell* FirstCell, TUCell* LastCell,
                             const TNeedToBackupEvent& OnNeedToBackup) {
  if (!Document || !FirstCell || !LastCell) return false;
  TCellsSplitForm form;
  form.SetPlacement(TPelkDialog::dpScreenCenter);
  form.SelectColsRowsCountRB->setEnabled(TUEdit::IsEveryCellSizeAbs(FirstCell, LastCell));
  if (form.ExecuteModal("TCellsSplitForm") != platform::IDOK) return false;
  // -1 stands for a count that was not given. With only the column box ticked at 4 the call gets 4
  // and -1; the default mode passes -1 for both, even if a box is still ticked from before.
  int cols = -1, rows = -1;
  if (form.SelectColsRowsCountRB->isChecked()) {
    if (form.ColsCB->isChecked()) cols = form.ColsCountSE->value();
    if (form.RowsCB->isChecked()) rows = form.RowsCountSE->value();
  }
  // The backup has to be announced before the cells change, and only after the dialog was
  // confirmed. An empty std::function would throw when called, hence the test.
  if (OnNeedToBackup) OnNeedToBackup(nullptr, "SplitCells");
  TUEdit::BreakTableCells(FirstCell, LastCell, cols, rows);
  return true;
}

// ---- Sizes ------------------------------------------------------------------------------------------------------

TCellsSizeForm::TCellsSizeForm(double AMinSize, QWidget* Parent)
    : TPelkDialog(QString::fromUtf8("Размеры ячеек"), 330, 186, Parent), MinSize(AMinSize) {
  auto* cells = new QGroupBox(QString::fromUtf8(" Ячейки "), this);
  cells->setGeometry(8, 4, 206, 176);
  const TWidthChoice widths = NewWidthGroup(cells, " Ширина столбцов ", 8, 18, 190);
  AutoWidthRad = widths.Auto;
  RelWidthRad = widths.Rel;
  AbsWidthRad = widths.Abs;
  WidthEd = widths.Edit;
  NewLabel(cells, "Минимальная", 10, 118, 100);
  NewLabel(cells, "высота", 10, 134, 100);
  NewLabel(cells, "строк:", 10, 150, 100);
  HeightEd = NewEdit(cells, 116, 134, 80);
  OkBtn = NewButton(this, "Применить", 222, 112, 100);
  CancelBtn = NewButton(this, "Отмена", 222, 146, 100);
  connect(OkBtn, &QToolButton::clicked, this, [this] { Confirm(); });
  connect(CancelBtn, &QToolButton::clicked, this, [this] { reject(); });
  AddNumberCheck(WidthEd, MinSize, 10000, false, true);
  AddNumberCheck(HeightEd, MinSize, 10000, false, true);
  PreviewKeys();
}

// Entering the width field selects the absolute width, so a typed number is not ignored in favour
// of another mode. The event still goes on to the base class.
bool TCellsSizeForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == WidthEd && Event->type() == QEvent::FocusIn) AbsWidthRad->setChecked(true);
  return TPelkDialog::eventFilter(Watched, Event);
}

bool ExecuteCellsSizeDialog(TUCell* FirstCell, TUCell* LastCell, double MinSize) {
  TUTable* table = nullptr;
  int firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
  if (!CellRange(FirstCell, LastCell, table, firstRow, lastRow, firstCol, lastCol)) return false;
  TCellsSizeForm form(MinSize);
  const TUSize first = table->Cols[firstCol]->Width;
  bool same = true;
  for (int c = firstCol + 1; c <= lastCol && same; ++c) {
    const TUSize w = table->Cols[c]->Width;
    // Values are compared for absolute widths only: two relative columns of 50 and 100 count as
    // the same, and confirming them as relative writes 100 to both.
    same = w.SizeType == first.SizeType && (first.SizeType != cuSize_Abs || w.Value == first.Value);
  }
  if (same) {
    if (first.SizeType == cuSize_Abs) {
      form.AbsWidthRad->setChecked(true);
      SetEditNumber(form.WidthEd, first.Value);
    } else if (first.SizeType == cuSize_Rel) {
      form.RelWidthRad->setChecked(true);
    } else {
      form.AutoWidthRad->setChecked(true);
    }
  }
  const double height = table->Rows[firstRow]->MinHeight;
  bool sameHeight = true;
  // The comparison is exact; one differing row keeps the height from being loaded into the field.
  for (int r = firstRow + 1; r <= lastRow; ++r) sameHeight = sameHeight && table->Rows[r]->MinHeight == height;
  if (sameHeight) SetEditNumber(form.HeightEd, height);
  if (form.ExecuteModal("TCellsSizeForm") != platform::IDOK) return false;
  // The last branch is also reached when no radio is checked, as can happen for mixed columns; an
  // empty width field then leaves each column alone.
  for (int c = firstCol; c <= lastCol; ++c) {
    TUCol* col = table->Cols[c];
    if (form.AutoWidthRad->isChecked())
      col->Width = CreateTUSize(cuSize_Auto, 0);
    else if (form.RelWidthRad->isChecked())
      col->Width = CreateTUSize(cuSize_Rel, 100);
    else if (!form.WidthEd->text().isEmpty())
      col->Width = CreateTUSize(cuSize_Abs, EditNumber(form.WidthEd));
  }
  // An empty height keeps the rows' own heights, so mixed heights survive a change of widths.
  if (!form.HeightEd->text().isEmpty())
    for (int r = firstRow; r <= lastRow; ++r) table->Rows[r]->MinHeight = EditNumber(form.HeightEd);
  return true;
}

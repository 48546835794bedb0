/*
 * Asks for the size of a new table, builds it in memory and pastes it at the cursor. The starting
 * values come from file-level variables that SetTableProperties fills, so it should be called
 * before the dialog. The border settings have no controls on the form and go straight from those
 * variables into the cells. The table is filled in completely, put into a segment and then handed
 * to PasteSelection.
 */
#include "CreateTableDlg.h"

#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include "Platform_Services.h"

using namespace pelk_dialogs;

// Shared by every call of the dialog and zero until SetTableProperties runs. The dialog only reads
// them, so numbers typed by the user are not carried over to the next table.
int TableColsCount = 0, TableRowsCount = 0;
double TableColsWidth = 0, TableRowsHeight = 0;
TUBorderType TableBorderStyle = static_cast<TUBorderType>(0);
double TableBorderWidth = 0;
TUColor TableBorderColor;

void SetTableProperties(int ColsCount, int RowsCount, double ColsWidth, double RowsHeight, TUBorderType BorderStyle,
                        double BorderWidth, TUColor BorderColor) {
  TableColsCount = ColsCount;
  TableRowsCount = RowsCount;
  TableColsWidth = ColsWidth;
  TableRowsHeight = RowsHeight;
  TableBorderStyle = BorderStyle;
  TableBorderWidth = BorderWidth;
  TableBorderColor = BorderColor;
}

TCreateTableForm::TCreateTableForm(double AMinSize, QWidget* Parent)
    : TPelkDialog(QString::fromUtf8("Создание таблицы"), 306, 214, Parent), MinSize(AMinSize) {
  auto* table = new QGroupBox(QString::fromUtf8(" Таблица "), this);
  table->setGeometry(8, 4, 290, 98);
  NewLabel(table, "Количество столбцов:", 10, 20, 180);
  ColsEd = NewEdit(table, 200, 20, 80);
  NewLabel(table, "Количество строк:", 10, 46, 180);
  RowsEd = NewEdit(table, 200, 46, 80);
  NewLabel(table, "Минимальная высота строк:", 10, 72, 180);
  HeightEd = NewEdit(table, 200, 72, 80);
  auto* widths = new QGroupBox(QString::fromUtf8(" Ширина столбцов "), this);
  widths->setGeometry(8, 106, 180, 100);
  AutoWidthRad = NewRadio(widths, "Авто", 10, 20, 150);
  RelWidthRad = NewRadio(widths, "Максимум", 10, 44, 150);
  // The radio has no caption because the width field beside it serves as one.
  AbsWidthRad = NewRadio(widths, "", 10, 70, 20);
  WidthEd = NewEdit(widths, 32, 70, 80);
  OkBtn = NewButton(this, "Применить", 196, 140, 102);
  CancelBtn = NewButton(this, "Отмена", 196, 174, 102);
  connect(OkBtn, &QToolButton::clicked, this, [this] { Confirm(); });
  connect(CancelBtn, &QToolButton::clicked, this, [this] { reject(); });
  AddNumberCheck(ColsEd, 1, 10000, true, false);
  AddNumberCheck(RowsEd, 1, 10000, true, false);
  AddNumberCheck(WidthEd, MinSize, 10000, false, false);
  AddNumberCheck(HeightEd, MinSize, 10000, false, false);
  PreviewKeys();
}

// Focus in the width field selects the absolute width, so the number there is the one that will be
// used.
bool TCreateTableForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == WidthEd && Event->type() == QEvent::FocusIn) AbsWidthRad->setChecked(true);
  return TPelkDialog::eventFilter(Watched, Event);
}

bool ExecuteCreateTableDialog(TUCursorPos* CursorPos, TUEdit* Edit, double MinSize) {
  if (!CursorPos || !Edit || !Edit->UDocument) return false;
  TCreateTableForm form(MinSize);
  form.ColsEd->setText(QString::number(TableColsCount));
  form.RowsEd->setText(QString::number(TableRowsCount));
  SetEditNumber(form.WidthEd, TableColsWidth);
  SetEditNumber(form.HeightEd, TableRowsHeight);
  // Absolute width is always preselected, since the stored column width is a plain number without
  // a size type.
  form.AbsWidthRad->setChecked(true);
  if (form.ExecuteModal("TCreateTableForm") != platform::IDOK) return false;

  TUDocument* doc = Edit->UDocument;
  // The cast drops a fraction: 3.7 would give 3.
  const int cols = static_cast<int>(EditNumber(form.ColsEd));
  const int rows = static_cast<int>(EditNumber(form.RowsEd));
  const double height = EditNumber(form.HeightEd);
  TUSize width = CreateTUSize(cuSize_Abs, EditNumber(form.WidthEd));
  if (form.AutoWidthRad->isChecked())
    width = CreateTUSize(cuSize_Auto, 0);
  else if (form.RelWidthRad->isChecked())
    width = CreateTUSize(cuSize_Rel, 100);
  TUPtr<TUTable> table = TUTable::CreateDefault();
  table->ID = doc->NewID();
  table->Width = CreateTUSize(cuSize_Auto, 0);
  table->VAlign = cuVAlign_Sub;
  // Every row gets exactly as many cells as there are columns, so a cell's index in its row
  // matches its column. For 3 columns and 2 rows this takes 1 + 3 + 2 + 6 = 12 IDs from the
  // document.
  for (int c = 0; c < cols; ++c) {
    TUCol* col = table->AddTo(table->Cols, TUCol::CreateDefault());
    col->ID = doc->NewID();
    col->Width = width;
  }
  for (int r = 0; r < rows; ++r) {
    TURow* row = table->AddTo(table->Rows, TURow::CreateDefault());
    row->ID = doc->NewID();
    row->MinHeight = height;
    for (int c = 0; c < cols; ++c) {
      TUCell* cell = row->AddTo(row->Cells, TUCell::CreateDefault());
      cell->ID = doc->NewID();
      // fill sets all the sides at once, so neighbouring cells start with equal borders on their
      // shared line.
      cell->BorderStyle.fill(TableBorderStyle);
      cell->BorderWidth.fill(TableBorderWidth);
      cell->BorderColor.fill(TableBorderColor);
    }
  }
  // The segment keeps the table until the paste has taken its copy; it is freed here whichever way that goes.
  TUPtr<TUSegment> segment = TUSegment::Create(doc);
  // Moving gives the table to the segment, so this has to follow the last use of the local
  // pointer.
  segment->AddTo(segment->Objects, std::move(table));
  Edit->PasteSelection(CursorPos, segment.get());
  return true;
}

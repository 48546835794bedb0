// The number check shared by the dialogs, the kind words of backup requests, and the create-table dialog driven
// with real keys and clicks through the dialog service.
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "CellsDlg.h"
#include "CreateTableDlg.h"
#include "DialogTestSupport.h"
#include "KernelEditSupport.h"
#include "Platform_Services.h"
#include "Platform_Text.h"

using namespace pelk_test;
using kelm_test::KelmBuilder;
using kelm_test::NewDocument;

namespace {

// Cyrillic expectations are written in UTF-8, while recorded dialog messages are compared as
// Windows-1251 bytes. Without this conversion every Cyrillic comparison would fail. Window titles
// are QStrings and go through QString::fromUtf8 instead.
std::string U(const char8_t* s) { return platform::Cp1251FromUtf8(s); }

}  // namespace

TEST(DialogNumbers, FloatStrValidRefusesWithTheExactMessage) {
  platform::TScriptedDialogService dialogs;
  // Declared after `dialogs`, so it is destroyed first and cannot outlast the service it was
  // given.
  platform::TScopedDialogService scope(dialogs);
  struct {
    const char* text;
    // Both bounds are inclusive: "3" passes for 1 to 3, while "5" is refused with the range
    // message.
    double min, max;
    // `integer` refuses a fraction such as 2.5 even inside the range; `empty` decides whether an
    // empty string passes or is reported as a wrong number.
    bool integer, empty;
    bool valid;
    const char8_t* message;
  } cases[] = {
      {"abc", 0, 10, false, false, false, u8"Неверно задано число: \"abc\"."},
      {"5", 1, 3, false, false, false, u8"Число должно находиться в диапазоне от 1 до 3."},
      {"2.5", 0, 10, true, false, false, u8"Число 2.5 должно быть целым."},
      {"", 0, 10, false, true, true, u8""},
      {"", 0, 10, false, false, false, u8"Неверно задано число: \"\"."},
      {"12,5", 0, 100, false, false, false, u8"Неверно задано число: \"12,5\"."},
      {"12.5", 0.5, 100, false, false, true, u8""},
      {"3", 1, 3, true, false, true, u8""},
  };
  for (const auto& c : cases) {
    // All rows share one service, so the list is emptied first; otherwise the count of one below
    // would include messages of earlier rows.
    dialogs.Messages.clear();
    EXPECT_EQ(FloatStrValid(c.text, c.min, c.max, c.integer, c.empty), c.valid) << c.text;
    if (c.valid) {
      EXPECT_TRUE(dialogs.Messages.empty()) << c.text;
    } else {
      // ASSERT rather than EXPECT, because the next line indexes the first message.
      ASSERT_EQ(dialogs.Messages.size(), 1u) << c.text;
      EXPECT_EQ(dialogs.Messages[0].Text, U(c.message));
    }
  }
}

// The action name is the given prefix plus a word chosen by the block's class. Both 3D classes
// share "3DModel", and an equation, having no word of its own here, gives "Block".
TEST(DialogNumbers, ActionTypesNameTheBlockKind) {
  auto d = NewDocument();
  KelmBuilder b(d.get());
  TUParagraph* p = b.Paragraph(d.get(), {"x"});
  const std::pair<TUBlock*, const char*> cases[] = {
      {b.Media<TUImage>(p, "a.bmp"), "DeleteImage"},   {b.Media<TUVideo>(p, "a.avi"), "DeleteVideo"},
      {b.Media<TUAttach>(p, "a.pdf"), "DeleteAttach"}, {b.Media<TUACIS>(p, "a.sat"), "Delete3DModel"},
      {b.Media<TUVRML>(p, "a.wrl"), "Delete3DModel"},  {b.Control(p, "G"), "DeleteControl"},
      {b.Table(p, 1, 1), "DeleteTable"},               {b.Media<TUEquation>(p, "e"), "DeleteBlock"}};
  for (const auto& [block, expected] : cases) EXPECT_EQ(GetActionType("Delete", block), expected);
}

TEST(CreateTableDialog, ShowsTheDefaultsRefusesBadNumbersAndPastesAtTheCaret) {
  TEditFixture f;
  auto d = NewDocument();
  TUParagraph* p = KelmBuilder(d.get()).Paragraph(d.get(), {"ab"});
  f.Open(std::move(d));
  // Offset 1 puts the caret between "a" and "b", so the table is pasted inside a run of text.
  f.Caret(p->Fragments[0], 1);
  f.k.SetTableDefaults(3, 2, 40, 25, platform::clRed, 3, 2.5);
  // The callback runs only once CreateTable opens the form, which is why it may capture `run`
  // itself and read the messages recorded there. A failed ASSERT inside it leaves the callback
  // only, not the test.
  TFormRun<TCreateTableForm> run(
      "TCreateTableForm",
      [&](TCreateTableForm& form) {
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Создание таблицы"));
        EXPECT_EQ(form.ColsEd->text(), "3");
        EXPECT_EQ(form.RowsEd->text(), "2");
        EXPECT_EQ(form.WidthEd->text(), "40");
        EXPECT_EQ(form.HeightEd->text(), "25");
        EXPECT_TRUE(form.AbsWidthRad->isChecked());
        EXPECT_EQ(form.ColsEd->maxLength(), 12);
        Type(form.ColsEd, "abc");
        // Clicking another edit takes the focus away from the columns edit, and that is what
        // triggers the number check.
        QTest::mouseClick(form.RowsEd, Qt::LeftButton);
        ASSERT_EQ(run.dialogs.Messages.size(), 1u);
        EXPECT_EQ(run.dialogs.Messages[0].Text, U(u8"Неверно задано число: \"abc\"."));
        // Polled instead of compared once, since the focus may return to the refused edit only
        // after further events are processed.
        QTRY_COMPARE(QApplication::focusWidget(), form.ColsEd);
        QTest::keyClick(form.ColsEd, Qt::Key_Return);
        EXPECT_TRUE(form.isVisible()) << "Enter with a bad edit keeps the form";
        // Replaces the default 3, so the finished table must have four columns; the untouched rows
        // edit still gives two.
        Type(form.ColsEd, "4");
        QTest::mouseClick(form.RelWidthRad, Qt::LeftButton);
        // Entering the width edit ticks the absolute width again; a relative choice is then made last.
        QTest::mouseClick(form.WidthEd, Qt::LeftButton);
        EXPECT_TRUE(form.AbsWidthRad->isChecked());
        QTest::mouseClick(form.RelWidthRad, Qt::LeftButton);
        QTest::keyClick(form.RelWidthRad, Qt::Key_Return);
      },
      "create_table_dialog");
  EXPECT_TRUE(f.k.CreateTable(true));
  TUTable* table = nullptr;
  // Keeps the last table found; the document held none before, so this is the one just created.
  for (TUObject* obj : f.doc->Children())
    if (auto* t = dynamic_cast<TUTable*>(obj)) table = t;
  ASSERT_TRUE(table);
  // The counts are asserted because the lines below index column 3 and row 1.
  ASSERT_EQ(table->Cols.Count(), 4);
  ASSERT_EQ(table->Rows.Count(), 2);
  EXPECT_EQ(table->Cols[0]->Width.SizeType, cuSize_Rel);
  // With the relative choice the 40 left in the width edit is not used: the columns get a relative
  // width of 100.
  EXPECT_EQ(table->Cols[3]->Width.Value, 100);
  EXPECT_EQ(table->Rows[1]->MinHeight, 25);
  EXPECT_EQ(table->VAlign, cuVAlign_Sub);
  TUCell* cell = table->GetCell(1, 3);
  EXPECT_EQ(cell->BorderStyle[cuSide_Left], cuBorder_Double);
  EXPECT_EQ(cell->BorderWidth[cuSide_Bottom], 2.5);
  EXPECT_EQ(TableBorderColor, TColorToTUColor(platform::clRed));

  // Without the defaults' border: solid, black, 1.0; Escape makes no table.
  TFormRun<TCreateTableForm> cancel("TCreateTableForm", [](TCreateTableForm& form) {
    QTest::keyClick(form.ColsEd, Qt::Key_Escape);
  });
  f.Caret(p->Fragments[0], 0);
  const int before = static_cast<int>(f.doc->Children().size());
  EXPECT_FALSE(f.k.CreateTable(false));
  // The border settings are shared globals. The previous run left red there, and the call with
  // false resets them even though its dialog is cancelled.
  EXPECT_EQ(TableBorderStyle, cuBorder_Solid);
  EXPECT_EQ(TableBorderWidth, 1.0);
  EXPECT_EQ(TableBorderColor, CreateTUColor(0, 0, 0));
  EXPECT_EQ(static_cast<int>(f.doc->Children().size()), before);
}

TEST(CellsSplitDialog, CountsFollowTheirBoxesAndTheBackupComesFirst) {
  auto d = NewDocument();
  KelmBuilder b(d.get());
  TUTable* table = b.Table(b.Paragraph(d.get(), {}), 2, 2);
  // Choosing counts is offered only when all columns are absolute, as the last part of this test
  // shows by making one automatic.
  for (TUCol* col : table->Cols) col->Width = CreateTUSize(cuSize_Abs, 50);
  TUCell* a = table->GetCell(0, 0);
  TUCell* last = table->GetCell(1, 1);
  std::vector<std::string> log;
  // Records each backup request, so the log shows both the action name and whether a cancelled
  // dialog asked for one.
  TNeedToBackupEvent backup = [&](void* sender, const std::string& action) {
    EXPECT_EQ(sender, nullptr);
    log.push_back(action);
  };
  // Merge the four into one, then split back with the counts: 2 columns, rows as they are.
  TUEdit edit;
  edit.UDocument = d.get();
  edit.UniteTableCells(a, last);
  ASSERT_EQ(a->ColSpan, 2);
  TFormRun<TCellsSplitForm> run(
      "TCellsSplitForm",
      [](TCellsSplitForm& f) {
        EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Разбить ячейки..."));
        EXPECT_TRUE(f.DefaultRB->isChecked());
        EXPECT_TRUE(f.SelectColsRowsCountRB->isEnabled());
        EXPECT_FALSE(f.ColsCB->isEnabled());
        EXPECT_FALSE(f.ColsCountSE->isEnabled());
        // The merged cell spans two columns, and the count starts at that number.
        EXPECT_EQ(f.ColsCountSE->value(), 2);
        EXPECT_EQ(f.RowsCountSE->minimum(), 1);
        // Qt check boxes and radio buttons react only over their indicator and label, so the click
        // aims near the left edge; the default centre could miss on a wide widget.
        QTest::mouseClick(f.SelectColsRowsCountRB, Qt::LeftButton, {}, QPoint(8, 10));
        EXPECT_TRUE(f.ColsCB->isEnabled());
        EXPECT_FALSE(f.ColsCountSE->isEnabled());
        QTest::mouseClick(f.ColsCB, Qt::LeftButton, {}, QPoint(8, 10));
        EXPECT_TRUE(f.ColsCountSE->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), f.ColsCountSE);
        // A count taken is white, one switched off the button face.
        f.grab().save(QString::fromStdString(Screenshot("cells_split_dialog_counts").string()));
        EXPECT_EQ(f.ColsCountSE->palette().color(QPalette::Base), QColor(Qt::white));
        EXPECT_EQ(f.RowsCountSE->palette().color(QPalette::Disabled, QPalette::Base),
                  f.RowsCountSE->palette().color(QPalette::Button));
        EXPECT_NE(f.RowsCountSE->palette().color(QPalette::Button), QColor(Qt::white));
        QTest::mouseClick(f.ColsCB, Qt::LeftButton, {}, QPoint(8, 10));
        EXPECT_EQ(f.ColsCountSE->palette().color(QPalette::Disabled, QPalette::Base),
                  f.ColsCountSE->palette().color(QPalette::Button));
        // Ticks the box again after the colour check, so that OK is pressed with the column count
        // switched on and the row count still off.
        QTest::mouseClick(f.ColsCB, Qt::LeftButton, {}, QPoint(8, 10));
        QTest::mouseClick(f.OkBtn, Qt::LeftButton);
      },
      "cells_split_dialog");
  EXPECT_TRUE(ExecuteCellsSplitDialog(d.get(), a, a, backup));
  EXPECT_EQ(log, std::vector<std::string>{"SplitCells"});
  // A cell spanning a single column may store a value below 1, so both forms are accepted.
  EXPECT_EQ(std::max(a->ColSpan, 1), 1);
  EXPECT_EQ(a->RowSpan, 2) << "the rows' span is kept";
  // Not every column absolute: only the default split is offered.
  table->Cols[1]->Width = CreateTUSize(cuSize_Auto, 0);
  TFormRun<TCellsSplitForm> relative("TCellsSplitForm", [](TCellsSplitForm& f) {
    EXPECT_FALSE(f.SelectColsRowsCountRB->isEnabled());
    QTest::keyClick(&f, Qt::Key_Escape);
  });
  EXPECT_FALSE(ExecuteCellsSplitDialog(d.get(), a, last, backup));
  // Still the one entry from the first split: cancelling asks for no backup.
  EXPECT_EQ(log.size(), 1u);
}

TEST(CellsSizeDialog, MixedKindsUntickAndAnEmptyOkChangesNothing) {
  auto d = NewDocument();
  KelmBuilder b(d.get());
  TUTable* table = b.Table(b.Paragraph(d.get(), {}), 2, 3);
  table->Cols[0]->Width = CreateTUSize(cuSize_Abs, 40);
  table->Cols[1]->Width = CreateTUSize(cuSize_Rel, 100);
  table->Cols[2]->Width = CreateTUSize(cuSize_Abs, 40);
  table->Rows[0]->MinHeight = 20;
  table->Rows[1]->MinHeight = 30;
  TFormRun<TCellsSizeForm> run(
      "TCellsSizeForm",
      [](TCellsSizeForm& f) {
        EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Размеры ячеек"));
        // The range covers absolute and relative columns, so no width kind is selected; the row
        // heights 20 and 30 also differ, which leaves the height edit empty.
        EXPECT_FALSE(f.AutoWidthRad->isChecked() || f.RelWidthRad->isChecked() || f.AbsWidthRad->isChecked());
        EXPECT_EQ(f.WidthEd->text(), "");
        EXPECT_EQ(f.HeightEd->text(), "");
        QTest::mouseClick(f.OkBtn, Qt::LeftButton);
      },
      "cells_size_dialog");
  // OK answers true even though both edits were empty and nothing was altered.
  EXPECT_TRUE(ExecuteCellsSizeDialog(table->GetCell(0, 0), table->GetCell(1, 2), 10));
  EXPECT_EQ(table->Cols[1]->Width, CreateTUSize(cuSize_Rel, 100));
  EXPECT_EQ(table->Rows[1]->MinHeight, 30);
  // Two absolute columns of one width: shown, and a new height for both rows.
  TFormRun<TCellsSizeForm> same("TCellsSizeForm", [](TCellsSizeForm& f) {
    EXPECT_TRUE(f.AbsWidthRad->isChecked());
    EXPECT_EQ(f.WidthEd->text(), "40");
    Type(f.HeightEd, "25");
    // The call below passes 10 as the smallest size, so 5 is refused and the form stays open,
    // while 45 is accepted.
    Type(f.WidthEd, "5");
    QTest::keyClick(f.WidthEd, Qt::Key_Return);
    EXPECT_TRUE(f.isVisible()) << "below the smallest size";
    Type(f.WidthEd, "45");
    QTest::keyClick(f.WidthEd, Qt::Key_Return);
  });
  EXPECT_TRUE(ExecuteCellsSizeDialog(table->GetCell(0, 0), table->GetCell(1, 0), 10));
  EXPECT_EQ(table->Cols[0]->Width, CreateTUSize(cuSize_Abs, 45));
  // The range was column 0 over both rows, so this column keeps 40 although it had the same width.
  EXPECT_EQ(table->Cols[2]->Width, CreateTUSize(cuSize_Abs, 40));
  EXPECT_EQ(table->Rows[0]->MinHeight, 25);
  EXPECT_EQ(table->Rows[1]->MinHeight, 25);
}

// The split dialog opens in the middle of the screen, the others in the middle of the window the user works in.
TEST(TableDialogs, OpenCentredOnTheMainFormOrTheScreen) {
  auto d = NewDocument();
  KelmBuilder b(d.get());
  TUTable* table = b.Table(b.Paragraph(d.get(), {}), 1, 2);
  QWidget main;
  // Small and near the top left corner, to keep the window's centre well away from the screen's.
  main.setGeometry(20, 30, 420, 260);
  main.show();
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  const QPoint mainCentre = main.frameGeometry().center();
  const QPoint screenCentre = main.screen()->availableGeometry().center();
  ASSERT_GT((mainCentre - screenCentre).manhattanLength(), 50) << "the two places are told apart";
  // QRect centres are rounded to whole pixels: a left edge of 20 and a width of 420 give 229, not
  // 230. Two pixels of slack absorb this and stay far below the 50 required above.
  const auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() <= 2; };

  QPoint split;
  TFormRun<TCellsSplitForm> splitRun("TCellsSplitForm", [&](TCellsSplitForm& f) {
    // Read while the form is open, since the position is needed after the dialog has returned.
    split = f.frameGeometry().center();
    QTest::keyClick(&f, Qt::Key_Escape);
  });
  // No backup event is needed, because Escape ends the dialog before any split.
  EXPECT_FALSE(ExecuteCellsSplitDialog(d.get(), table->GetCell(0, 0), table->GetCell(0, 1), nullptr));
  EXPECT_TRUE(near(split, screenCentre)) << split.x() << "," << split.y();

  // The split dialog took the activation, so the main window must be active again before the next
  // dialog is centred on it.
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  QPoint sizes;
  TFormRun<TCellsSizeForm> sizesRun("TCellsSizeForm", [&](TCellsSizeForm& f) {
    sizes = f.frameGeometry().center();
    QTest::keyClick(&f, Qt::Key_Escape);
  });
  EXPECT_FALSE(ExecuteCellsSizeDialog(table->GetCell(0, 0), table->GetCell(0, 1), 10));
  EXPECT_TRUE(near(sizes, mainCentre)) << sizes.x() << "," << sizes.y();
}

// The number check shared by the dialogs, the kind words of backup requests, and the create-table dialog driven
// with real keys and clicks through the dialog service.
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "CreateTableDlg.h"
#include "DialogTestSupport.h"
#include "KernelEditSupport.h"
#include "Platform_Services.h"
#include "Platform_Text.h"

using namespace pelk_test;
using kelm_test::KelmBuilder;
using kelm_test::NewDocument;

namespace {

std::string U(const char8_t* s) { return platform::Cp1251FromUtf8(s); }

}  // namespace

TEST(DialogNumbers, FloatStrValidRefusesWithTheExactMessage) {
  platform::TScriptedDialogService dialogs;
  platform::TScopedDialogService scope(dialogs);
  struct {
    const char* text;
    double min, max;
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
    dialogs.Messages.clear();
    EXPECT_EQ(FloatStrValid(c.text, c.min, c.max, c.integer, c.empty), c.valid) << c.text;
    if (c.valid) {
      EXPECT_TRUE(dialogs.Messages.empty()) << c.text;
    } else {
      ASSERT_EQ(dialogs.Messages.size(), 1u) << c.text;
      EXPECT_EQ(dialogs.Messages[0].Text, U(c.message));
    }
  }
}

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
  f.Caret(p->Fragments[0], 1);
  f.k.SetTableDefaults(3, 2, 40, 25, platform::clRed, 3, 2.5);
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
        QTest::mouseClick(form.RowsEd, Qt::LeftButton);
        ASSERT_EQ(run.dialogs.Messages.size(), 1u);
        EXPECT_EQ(run.dialogs.Messages[0].Text, U(u8"Неверно задано число: \"abc\"."));
        QTRY_COMPARE(QApplication::focusWidget(), form.ColsEd);
        QTest::keyClick(form.ColsEd, Qt::Key_Return);
        EXPECT_TRUE(form.isVisible()) << "Enter with a bad edit keeps the form";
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
  for (TUObject* obj : f.doc->Children())
    if (auto* t = dynamic_cast<TUTable*>(obj)) table = t;
  ASSERT_TRUE(table);
  ASSERT_EQ(table->Cols.Count(), 4);
  ASSERT_EQ(table->Rows.Count(), 2);
  EXPECT_EQ(table->Cols[0]->Width.SizeType, cuSize_Rel);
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
  EXPECT_EQ(TableBorderStyle, cuBorder_Solid);
  EXPECT_EQ(TableBorderWidth, 1.0);
  EXPECT_EQ(TableBorderColor, CreateTUColor(0, 0, 0));
  EXPECT_EQ(static_cast<int>(f.doc->Children().size()), before);
}

// The cell properties dialog driven with real clicks and keys: the inner row of one cell, marked colour panels,
// the background's transparency, borders inside a range away from the table's first row and column, sync and
// the presets, and a colour picked through the dialog service.
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QToolButton>

#include "CellsPropertiesDlg.h"
#include "DialogTestSupport.h"

using namespace pelk_test;
using kelm_test::KelmBuilder;
using kelm_test::NewDocument;

namespace {

// Builds a document with one table whose cells all start alike: no border line, width 0.5, one
// border colour, one background. A value that differs after the dialog closes was therefore put
// there by the dialog or by the test itself. The table pointer is raw, so keep the fixture alive
// while its cells are in use.
struct TTableDoc {
  TUPtr<TUDocument> doc = NewDocument();
  TUTable* table;
  explicit TTableDoc(int rows = 3, int cols = 3) {
    KelmBuilder b(doc.get());
    table = b.Table(b.Paragraph(doc.get(), {}), rows, cols);
    for (TURow* row : table->Rows)
      for (TUCell* cell : row->Cells) {
        cell->BorderStyle.fill(cuBorder_None);
        cell->BorderWidth.fill(0.5);
        cell->BorderColor.fill(CreateTUColor(10, 20, 30));
        cell->BgColor = CreateTUColor(200, 200, 0);
      }
  }
  TUCell* Cell(int r, int c) { return table->GetCell(r, c); }
};

}  // namespace

// The script is only stored here; it runs inside ExecuteCellsDialog. Widget state is checked in
// the script, the written cells after the call.
TEST(CellsDialog, OneCellDisablesTheInnerRowAndAMarkedPanelKeepsItsColours) {
  TTableDoc t;
  TFormRun<TCellsForm> run("TCellsForm", [](TCellsForm& f) {
    EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Свойства ячеек таблицы"));
    EXPECT_FALSE(f.WidthEd[TCellsForm::rowBetween]->isEnabled());
    EXPECT_FALSE(f.ColorPnl[TCellsForm::rowBetween]->isEnabled());
    EXPECT_TRUE(f.TopChk->isChecked());
    EXPECT_EQ(f.WidthEd[TCellsForm::rowLeft]->text(), "0.5");
    EXPECT_EQ(f.StyleCmb[TCellsForm::rowTop]->currentText(), QString::fromUtf8("Отсутствует"));
    EXPECT_TRUE(f.SyncChk->isChecked()) << "the disabled inner row is not compared";
    // The point near the left edge aims at the check mark, since the middle of a stretched box may
    // lie beside its text.
    QTest::mouseClick(f.SyncChk, Qt::LeftButton, {}, QPoint(8, 9));  // off: each side alone
    // A right click marks the panel. On OK a marked colour is skipped, while the width typed for
    // the same side is still written.
    QTest::mouseClick(f.ColorPnl[TCellsForm::rowLeft], Qt::RightButton);
    EXPECT_TRUE(f.ColorPnl[TCellsForm::rowLeft]->Marked);
    Type(f.WidthEd[TCellsForm::rowLeft], "2");
    // The alignment boxes exclude each other, so choosing bottom unchecks top and OK writes the
    // bottom alignment.
    QTest::mouseClick(f.BottomChk, Qt::LeftButton, {}, QPoint(8, 9));
    EXPECT_FALSE(f.TopChk->isChecked());
    QTest::mouseClick(f.OkBtn, Qt::LeftButton);
  });
  EXPECT_TRUE(ExecuteCellsDialog(t.doc.get(), t.Cell(1, 1), t.Cell(1, 1)));
  EXPECT_EQ(t.Cell(1, 1)->BorderWidth[cuSide_Left], 2);
  EXPECT_EQ(t.Cell(1, 1)->BorderColor[cuSide_Left], CreateTUColor(10, 20, 30)) << "marked: colour kept";
  EXPECT_EQ(t.Cell(1, 0)->BorderWidth[cuSide_Right], 2) << "the shared edge of the neighbour";
  EXPECT_EQ(t.Cell(1, 1)->VCellAlign, cuVCellAlign_Bottom);
}

// Both cells are transparent and hold the same background colour, yet the panel starts marked.
// Clearing the transparency with the mark still on writes white to both cells, not their old
// 200,200,0.
TEST(CellsDialog, TransparentThenNotWithAMarkGivesWhite) {
  TTableDoc t;
  for (int c = 0; c < 2; ++c) t.Cell(0, c)->Transparent = true;
  TFormRun<TCellsForm> run("TCellsForm", [](TCellsForm& f) {
    EXPECT_EQ(f.TransparentChk->checkState(), Qt::Checked);
    EXPECT_FALSE(f.BgColorPnl->isEnabled());
    EXPECT_TRUE(f.BgColorPnl->Marked);
    QTest::mouseClick(f.TransparentChk, Qt::LeftButton, {}, QPoint(8, 9));
    EXPECT_EQ(f.TransparentChk->checkState(), Qt::Unchecked);
    EXPECT_TRUE(f.BgColorPnl->isEnabled());
    // Return is sent to the form itself and must accept it just as a click on OK does.
    QTest::keyClick(&f, Qt::Key_Return);
  });
  EXPECT_TRUE(ExecuteCellsDialog(t.doc.get(), t.Cell(0, 0), t.Cell(0, 1)));
  for (int c = 0; c < 2; ++c) {
    EXPECT_FALSE(t.Cell(0, c)->Transparent);
    EXPECT_EQ(t.Cell(0, c)->BgColor, CreateTUColor(255, 255, 255));
  }
}

TEST(CellsDialog, PresetsSyncAndTheInnerBordersOfARangeInsideTheTable) {
  TTableDoc t;
  // One differing cell inside the range is enough to make the background mixed and the panel
  // marked.
  t.Cell(1, 2)->BgColor = CreateTUColor(1, 2, 3);
  // The script captures run by reference inside run's own initializer. That works because the
  // script is called only later, once run is complete.
  TFormRun<TCellsForm> run(
      "TCellsForm",
      [&](TCellsForm& f) {
        EXPECT_TRUE(f.WidthEd[TCellsForm::rowBetween]->isEnabled());
        EXPECT_TRUE(f.BgColorPnl->Marked) << "mixed backgrounds";
        QTest::mouseClick(f.DoubleBtn, Qt::LeftButton);
        EXPECT_TRUE(f.SyncChk->isChecked());
        for (int i = 0; i < TCellsForm::rowCount; ++i) {
          EXPECT_EQ(f.WidthEd[i]->text(), "3") << i;
          EXPECT_EQ(f.StyleCmb[i]->currentIndex(), 2) << i;
        }
        QTest::mouseClick(f.SolidBtn, Qt::LeftButton);
        // With sync on, a width left in one edit goes to all.
        Type(f.WidthEd[TCellsForm::rowTop], "1.5");
        QTest::keyClick(f.WidthEd[TCellsForm::rowTop], Qt::Key_Tab);
        EXPECT_EQ(f.WidthEd[TCellsForm::rowBetween]->text(), "1.5");
        // A colour picked through the dialog service goes to every border panel.
        run.dialogs.ModalHandlers["TColorDialog"] = [](void* d) {
          static_cast<QColorDialog*>(d)->setCurrentColor(QColor(0, 0, 255));
          return platform::IDOK;
        };
        QTest::mouseClick(f.ColorPnl[TCellsForm::rowRight], Qt::LeftButton);
        // Polls while events are processed, so the check holds even if the colour reaches the
        // other panels after the click has returned.
        QTRY_COMPARE(f.ColorPnl[TCellsForm::rowBetween]->Color, CreateTUColor(0, 0, 255));
        QTest::mouseClick(f.OkBtn, Qt::LeftButton);
      },
      "cells_dialog");
  EXPECT_TRUE(ExecuteCellsDialog(t.doc.get(), t.Cell(1, 1), t.Cell(2, 2)));
  // The last cell shows both kinds of edge: its left and top lie inside the range, its right and
  // bottom on the outside.
  TUCell* inner = t.Cell(2, 2);
  for (TUSideType side : {cuSide_Left, cuSide_Top, cuSide_Right, cuSide_Bottom}) {
    EXPECT_EQ(inner->BorderStyle[side], cuBorder_Solid) << side;
    EXPECT_EQ(inner->BorderWidth[side], 1.5) << side;
    EXPECT_EQ(inner->BorderColor[side], CreateTUColor(0, 0, 255)) << side;
  }
  EXPECT_EQ(t.Cell(1, 2)->BorderStyle[cuSide_Bottom], cuBorder_Solid) << "an inner edge of the range";
  EXPECT_EQ(t.Cell(0, 0)->BorderStyle[cuSide_Bottom], cuBorder_None) << "outside the range";
  EXPECT_EQ(t.Cell(1, 2)->BgColor, CreateTUColor(1, 2, 3)) << "a marked background keeps each cell's";
}

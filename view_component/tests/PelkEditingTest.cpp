// Editing by mouse and keyboard on a shown TPelk: range selection by dragging (half characters, the move
// threshold, fields taken whole, read-only selection), typing in CP1251, Delete, Backspace and Enter, and the keys
// of a read-only view, all with real Qt events on small documents laid out with the Qt metrics.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <climits>

#include "KelmBuilders.h"
#include "PelkEditSupport.h"
#include "DialogTestSupport.h"
#include "KernelTestSupport.h"
#include "PelkDialogs.h"
#include "PelkKernels_CommonUtils.h"
#include "Platform_Drag.h"
#include "Pelk.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"
#include "Platform_TestSupport.h"

using kelm_test::KelmBuilder;
using kelm_test::NewDocument;
using kelm_test::ParagraphText;

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Ranges by mouse

TEST(PelkEditMouse, RightHalfToLeftHalfOfACharacterSelectsItAndBackGivesTheCaretAfterIt) {
  TEditPelk f;
  f.Press(f.RightHalf(0, 0, 1));  // the right half of "e"
  EXPECT_EQ(f.K().MouseState, pkMouse_SelRange);
  EXPECT_EQ(f.Caret(), f.At(0, 0, 2));
  EXPECT_TRUE(f.K().CaretVisible);
  f.Drag(f.LeftHalf(0, 0, 1));
  EXPECT_EQ(f.Selection(), f.At(0, 0, 1) + "-" + f.At(0, 0, 1));
  EXPECT_EQ(f.Caret(), "none");
  EXPECT_EQ(f.K().SelectionMode, pkUSelection_RightToLeft);
  f.Drag(f.RightHalf(0, 0, 1));
  EXPECT_EQ(f.Selection(), "none");
  EXPECT_EQ(f.Caret(), f.At(0, 0, 2));
  // On to the right: "ll" selected left to right, across the word and the blank into "world".
  f.Drag(f.RightHalf(0, 0, 3));
  EXPECT_EQ(f.Selection(), f.At(0, 0, 2) + "-" + f.At(0, 0, 3));
  EXPECT_EQ(f.K().SelectionMode, pkUSelection_LeftToRight);
  f.Drag(f.LeftHalf(0, 0, 7));
  EXPECT_EQ(f.Selection(), f.At(0, 0, 2) + "-" + f.At(0, 0, 6));
  f.Release(f.LeftHalf(0, 0, 7));
  EXPECT_EQ(f.K().MouseState, pkMouse_None);
  EXPECT_EQ(f.Selection(), f.At(0, 0, 2) + "-" + f.At(0, 0, 6));
  // Moves after the release select nothing more.
  f.Hover(f.RightHalf(0, 0, 9));
  EXPECT_EQ(f.Selection(), f.At(0, 0, 2) + "-" + f.At(0, 0, 6));
}

TEST(PelkEditMouse, MovesOfTwoPixelsAreIgnoredWhileSelecting) {
  TEditPelk f;
  const auto [left, right] = f.CharEdges(0, 0, 4);  // "o"
  const int x0 = (left + right + 1) / 2 - 1;          // just left of the middle: the boundary before "o"
  const int y = f.MidY(0, 0);
  f.Press({x0, y});
  EXPECT_EQ(f.Caret(), f.At(0, 0, 4));
  f.Drag({x0 + 2, y});  // past the middle, but within the threshold
  EXPECT_EQ(f.Caret(), f.At(0, 0, 4));
  EXPECT_EQ(f.Selection(), "none");
  f.Drag({x0 + 3, y});
  EXPECT_EQ(f.Selection(), f.At(0, 0, 4) + "-" + f.At(0, 0, 4));
  f.Release({x0 + 3, y});
}

TEST(PelkEditMouse, FromInsideOneFieldIntoAnotherBothAreSelectedWhole) {
  TEditPelk f;
  f.Press(f.LeftHalf(1, 1, 1));  // inside "AAA"
  EXPECT_EQ(f.Selection(), f.At(1, 1, 0) + "-" + f.At(1, 1, 2));
  f.Drag(f.LeftHalf(1, 3, 1));  // inside "BBB"
  EXPECT_EQ(f.Selection(), f.At(1, 1, 0) + "-" + f.At(1, 3, 2));
  // Back into the first field: that field alone again.
  f.Drag(f.LeftHalf(1, 1, 1));
  EXPECT_EQ(f.Selection(), f.At(1, 1, 0) + "-" + f.At(1, 1, 2));
  f.Release(f.LeftHalf(1, 1, 1));
  EXPECT_EQ(f.Caret(), "none");
}

TEST(PelkEditMouse, ReadOnlySelectionSelectsWithoutACaretAndAPlainReadOnlyViewPans) {
  TEditPelk f(true);
  f.Press(f.RightHalf(0, 0, 1));
  EXPECT_EQ(f.K().MouseState, pkMouse_DragDocument);
  f.Release(f.RightHalf(0, 0, 1));
  f.pelk.SetReadOnlySelection(true);
  f.Press(f.RightHalf(0, 0, 1));
  EXPECT_EQ(f.K().MouseState, pkMouse_SelRange);
  EXPECT_EQ(f.Caret(), "none");
  EXPECT_FALSE(f.K().CaretVisible);
  f.Drag(f.RightHalf(0, 0, 4));
  EXPECT_EQ(f.Selection(), f.At(0, 0, 2) + "-" + f.At(0, 0, 4));
  f.Drag(f.RightHalf(0, 0, 1));  // back at the anchor: neither selection nor caret
  EXPECT_EQ(f.Selection(), "none");
  EXPECT_EQ(f.Caret(), "none");
  f.Release(f.RightHalf(0, 0, 1));
  EXPECT_EQ(f.K().MouseState, pkMouse_None);
}

TEST(PelkEditMouse, PressBesideALineEndPutsTheCaretBeforeTheParagraphEnd) {
  TEditPelk f;
  const QPoint beside(480, f.MidY(2, 0));
  f.Click(beside);
  EXPECT_EQ(f.Caret(), f.At(2, 1, 0));
}

// ---------------------------------------------------------------------------------------------------------------
// Typing and the editing keys

TEST(PelkEditKeys, TypedTextGoesInAsCp1251AndACharacterItLacksIsNotTyped) {
  TEditPelk f;
  f.Click(f.RightHalf(0, 0, 4));  // before the blank
  f.Type(QString::fromUtf8(u8"Ж!"));
  EXPECT_EQ(ParagraphText(f.Para(0)), "Hello\xC6! world");
  f.Type(QString::fromUtf8(u8"中"));  // not in the code page: neither "?" nor anything else
  EXPECT_EQ(ParagraphText(f.Para(0)), "Hello\xC6! world");
  // Control characters are not typed either.
  f.Key(Qt::Key_Q, Qt::ControlModifier, QString(QChar(17)));
  EXPECT_EQ(ParagraphText(f.Para(0)), "Hello\xC6! world");
  // Over a range the text replaces it.
  f.Press(f.LeftHalf(0, 0, 0));
  f.Drag(f.RightHalf(0, 0, 1));
  f.Release(f.RightHalf(0, 0, 1));
  f.Type("J");
  EXPECT_EQ(ParagraphText(f.Para(0)), "Jllo\xC6! world");
}

TEST(PelkEditKeys, ReadOnlyViewTypesNothingButSelectsAll) {
  TEditPelk f(true);
  f.pelk.SetReadOnlySelection(true);
  f.Click(f.RightHalf(0, 0, 1));
  f.Type("x");
  f.Key(Qt::Key_Backspace);
  f.Key(Qt::Key_Delete);
  f.Key(Qt::Key_Return);
  EXPECT_EQ(ParagraphText(f.Para(0)), "Hello world");
  EXPECT_EQ(f.pelk.UDocument()->Parts.Count(), 4);
  f.Key(Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
  ASSERT_TRUE(f.K().USelection);
  EXPECT_EQ(f.K().USelection->Kind, cuSelection_Range);
  EXPECT_EQ(f.K().MoveEnd, 1);
}

TEST(PelkEditKeys, DeleteAndBackspaceTakeACharacterAndAFieldWhole) {
  const struct {
    int para, run, index;  // the caret
    int key;
    int wantPara;
    const char* want;
  } rows[] = {
      {0, 0, 4, Qt::Key_Delete, 0, "Helloworld"},
      {0, 0, 4, Qt::Key_Backspace, 0, "Hell world"},
      {1, 1, 1, Qt::Key_Backspace, 1, "Part  and BBB."},  // inside a field: the field whole
      {1, 1, 1, Qt::Key_Delete, 1, "Part  and BBB."},
      {1, 2, 0, Qt::Key_Backspace, 1, "Part  and BBB."},  // right after a field
      {1, 1, 0, Qt::Key_Backspace, 1, "PartAAA and BBB."},  // at the field's start edge: the blank before
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.want) + " " + std::to_string(row.key));
    TEditPelk f;
    if (row.para == 0) {
      f.Click(f.RightHalf(0, 0, row.index));  // the boundary after character 4
    } else {
      // A press in a field selects it; the caret is put where the arrow keys would bring it.
      f.K().UCursorPos = TUEdit::CreateTUCursorPos(f.pelk.UDocument(), f.Run(row.para, row.run), row.index,
                                                   cuCursorPos_Text);
    }
    f.Key(row.key);
    EXPECT_EQ(ParagraphText(f.Para(row.wantPara)), row.want);
  }
}

TEST(PelkEditKeys, EnterAtAParagraphStartAddsAnEmptyParagraphAboveAndMidRunSplits) {
  {
    TEditPelk f;
    f.Click(f.LeftHalf(0, 0, 0));
    const std::string caret = f.Caret();
    f.Key(Qt::Key_Return);
    ASSERT_EQ(f.pelk.UDocument()->Parts.Count(), 5);
    EXPECT_EQ(ParagraphText(f.Para(0)), "");
    EXPECT_EQ(f.Para(0)->Fragments.Count(), 1);
    EXPECT_TRUE(TUEdit::IsEop(f.Para(0)->Fragments.First()));
    EXPECT_EQ(ParagraphText(f.Para(1)), "Hello world");
    EXPECT_EQ(f.Caret(), caret);  // still before "H", now in the second paragraph
    EXPECT_NE(f.Para(0)->ID, f.Para(1)->ID);
  }
  {
    TEditPelk f;
    f.Click(f.LeftHalf(0, 0, 3));
    f.Key(Qt::Key_Return);
    ASSERT_EQ(f.pelk.UDocument()->Parts.Count(), 5);
    EXPECT_EQ(ParagraphText(f.Para(0)), "Hel");
    EXPECT_EQ(ParagraphText(f.Para(1)), "lo world");
    EXPECT_TRUE(TUEdit::IsEop(f.Para(0)->Fragments.Last()));
    EXPECT_EQ(f.Caret(), f.At(1, 0, 0));
    // Typing goes on at the caret, and the new layout is hit-tested at once.
    f.Type("X");
    EXPECT_EQ(ParagraphText(f.Para(1)), "Xlo world");
  }
  {
    // Inside a field Enter does nothing.
    TEditPelk f;
    f.K().UCursorPos = TUEdit::CreateTUCursorPos(f.pelk.UDocument(), f.Run(1, 1), 1, cuCursorPos_Text);
    f.Key(Qt::Key_Return);
    EXPECT_EQ(f.pelk.UDocument()->Parts.Count(), 4);
    EXPECT_EQ(ParagraphText(f.Para(1)), "Part AAA and BBB.");
  }
}

TEST(PelkEditKeys, TypingInAFieldOnlyAtItsStartEdge) {
  TEditPelk f;
  f.K().UCursorPos = TUEdit::CreateTUCursorPos(f.pelk.UDocument(), f.Run(1, 1), 1, cuCursorPos_Text);
  f.Type("x");
  EXPECT_EQ(ParagraphText(f.Para(1)), "Part AAA and BBB.");
  f.K().UCursorPos = TUEdit::CreateTUCursorPos(f.pelk.UDocument(), f.Run(1, 1), 0, cuCursorPos_Text);
  f.Type("x");
  EXPECT_EQ(ParagraphText(f.Para(1)), "Part xAAA and BBB.");
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Caret movement

namespace {

void PutCaret(TEditPelk& f, int para, int run, int index) {
  f.K().USelection.reset();
  f.K().UCursorPos = TUEdit::CreateTUCursorPos(f.pelk.UDocument(), f.Run(para, run), index, cuCursorPos_Text);
  f.K().UpdateRememberedX = true;
  f.pelk.UpdateVisuals();
}

}  // namespace

TEST(PelkCaretKeys, ShiftRightSelectsTheLastCharacterThenTheParagraphEndAndShiftLeftBackCollapses) {
  TEditPelk f;
  PutCaret(f, 0, 0, 10);  // before "d"
  f.Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(f.Selection(), f.At(0, 0, 10) + "-" + f.At(0, 0, 10));
  EXPECT_EQ(f.K().MoveEnd, 2);
  f.Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(f.Selection(), f.At(0, 0, 10) + "-" + f.At(0, 1, 0));  // the end-of-paragraph run
  f.Key(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(f.Selection(), f.At(0, 0, 10) + "-" + f.At(0, 0, 10));
  f.Key(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(f.Selection(), "none");
  EXPECT_EQ(f.Caret(), f.At(0, 0, 10));
  // Leftwards from the caret: a right-to-left selection whose start moves.
  f.Key(Qt::Key_Left, Qt::ShiftModifier);
  f.Key(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(f.Selection(), f.At(0, 0, 8) + "-" + f.At(0, 0, 9));
  EXPECT_EQ(f.K().SelectionMode, pkUSelection_RightToLeft);
  EXPECT_EQ(f.K().MoveEnd, 1);
  // Right without Shift: the caret after the selection's last character.
  f.Key(Qt::Key_Right);
  EXPECT_EQ(f.Selection(), "none");
  EXPECT_EQ(f.Caret(), f.At(0, 0, 10));
  EXPECT_EQ(f.K().MoveEnd, 0);
}

TEST(PelkCaretKeys, CollapsingASelectionByKey) {
  const struct {
    int key;
    int want;  // the caret's index in "Hello world" after the selection "llo w" (2..6)
  } rows[] = {
      {Qt::Key_Left, 2},      // at the start
      {Qt::Key_Right, 7},     // after the last character
      {Qt::Key_PageDown, 6},  // at the end itself: the page keys move no caret
      {Qt::Key_Home, 0},      // the start's line start
      {Qt::Key_End, 11},      // the end's line end: before the paragraph's closing blank of the line
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    TEditPelk f;
    PutCaret(f, 0, 0, 2);
    for (int i = 0; i < 5; ++i) f.Key(Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(f.Selection(), f.At(0, 0, 2) + "-" + f.At(0, 0, 6));
    f.Key(row.key);
    EXPECT_EQ(f.Selection(), "none");
    EXPECT_EQ(f.Caret(), row.want == 11 ? f.At(0, 1, 0) : f.At(0, 0, row.want));
  }
}

TEST(PelkCaretKeys, UpAndDownKeepTheColumnOfTheLastHorizontalMove) {
  TEditPelk f;
  PutCaret(f, 2, 0, 15);  // "Third line of t|ext"
  const double x = f.K().CaretX;
  f.Key(Qt::Key_Down);  // "Fourth line" is shorter: its end
  EXPECT_EQ(f.K().UCursorPos->Fragment->Parent, f.Para(3));
  EXPECT_FALSE(f.K().UpdateRememberedX);
  EXPECT_DOUBLE_EQ(f.K().RememberedX, x);
  f.Key(Qt::Key_Up);
  EXPECT_EQ(f.Caret(), f.At(2, 0, 15));
  // A horizontal move takes the new column.
  f.Key(Qt::Key_Left);
  EXPECT_TRUE(f.K().UpdateRememberedX);
  f.Key(Qt::Key_Down);
  EXPECT_LT(f.K().RememberedX, x);
}

TEST(PelkCaretKeys, TheCaretIsBroughtIntoViewWithTheMargin) {
  // A tall document in a view 600 pixels wide: the margin is 600 / 15 + 15 = 55 document units at zoom 1.
  TEditPelk f;
  KelmBuilder b(f.pelk.UDocument());
  for (int i = 0; i < 60; ++i) b.Paragraph(f.pelk.UDocument(), {"Line " + std::to_string(i)});
  f.pelk.SetBounds(0, 0, 600 + f.K().VertScrollBarSize, 300);
  f.pelk.UpdateVisuals();
  f.K().PlixBuilder->BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
  f.pelk.UpdateVisuals();
  ASSERT_TRUE(f.K().VertScrollBar->Enabled);
  ASSERT_EQ(f.K().VDocument->View->Width(), 600);
  PutCaret(f, 30, 0, 0);
  f.Key(Qt::Key_Right);
  const TPositionAbsCoord c = GetPositionAbsCoord(f.K().UCursorPos->Fragment, f.K().UCursorPos->Index);
  const int viewH = f.K().VDocument->View->Height();
  EXPECT_EQ(f.K().VertScrollBar->Position(),
            static_cast<int>(std::floor(c.Y + c.Height / 2 + f.K().CaretPxHeight + 55 + 0.5 - viewH)));
  // Back up near the top: the caret's point lands 55 units below the view's top.
  PutCaret(f, 5, 0, 1);
  f.Key(Qt::Key_Left);
  const TPositionAbsCoord t = GetPositionAbsCoord(f.K().UCursorPos->Fragment, f.K().UCursorPos->Index);
  EXPECT_EQ(f.K().VertScrollBar->Position(),
            std::max(0, static_cast<int>(std::floor(t.Y + t.Height / 2 - 55 + 0.5))));
}

TEST(PelkEditKeys, CtrlRowsBlankParagraphEightBlanksAndTheNonBreakingSpace) {
  {
    TEditPelk f;
    PutCaret(f, 0, 0, 5);
    f.Key(Qt::Key_0, Qt::ControlModifier);
    ASSERT_EQ(f.pelk.UDocument()->Parts.Count(), 5);
    TUParagraph* blank = f.Para(0);
    ASSERT_EQ(blank->Fragments.Count(), 1);
    auto* eop = static_cast<TUChars*>(blank->Fragments.First());
    EXPECT_TRUE(TUEdit::IsEop(eop));
    EXPECT_DOUBLE_EQ(eop->Size, 8.0);
    EXPECT_EQ(eop->Font, f.K().DefaultFontName);
    EXPECT_NE(blank->ID, "0");
    EXPECT_NE(eop->ID, "0");
    EXPECT_NE(blank->ID, eop->ID);
    EXPECT_EQ(ParagraphText(f.Para(1)), "Hello world");
  }
  {
    TEditPelk f;
    PutCaret(f, 0, 0, 5);
    f.Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(ParagraphText(f.Para(0)), "Hello         world");  // eight blanks before the one there was
    f.Key(Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier, " ");
    EXPECT_EQ(ParagraphText(f.Para(0)), "Hello        \n world");
    // Tab without Ctrl is not the view's.
    f.Key(Qt::Key_Tab);
    EXPECT_EQ(ParagraphText(f.Para(0)), "Hello        \n world");
  }
  {
    // Nothing in a read-only view, and nothing at a field's inside.
    TEditPelk f(true);
    f.pelk.SetReadOnlySelection(true);
    f.Click(f.RightHalf(0, 0, 1));
    f.K().UCursorPos = TUEdit::CreateTUCursorPos(f.pelk.UDocument(), f.Run(0, 0), 2, cuCursorPos_Text);
    f.Key(Qt::Key_0, Qt::ControlModifier);
    f.Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(f.pelk.UDocument()->Parts.Count(), 4);
    EXPECT_EQ(ParagraphText(f.Para(0)), "Hello world");
  }
}

TEST(PelkCaretKeys, PageDownAtZoomTwoComparesPixels) {
  // A document shorter than the view in document units but taller in pixels at zoom 2 still pages down.
  TEditPelk f(true);
  KelmBuilder b(f.pelk.UDocument());
  for (int i = 0; i < 8; ++i) b.Paragraph(f.pelk.UDocument(), {"Line " + std::to_string(i)});
  f.K().PlixBuilder->BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
  f.pelk.SetScale_PPL(2.0);
  const double height = f.K().VDocument->MainBlock->Height;
  const int viewH = f.K().VDocument->View->Height();
  ASSERT_GT(viewH, height);
  ASSERT_LT(viewH, height * 2);
  f.Key(Qt::Key_PageDown);
  EXPECT_GT(f.K().VertScrollBar->Position(), 0);
}

TEST(PelkEditKeys, DeletingAPictureByKeyIsConfirmedAndARefusalChangesNothing) {
  for (const bool accept : {false, true}) {
    for (const int key : {Qt::Key_Delete, Qt::Key_Backspace}) {
      SCOPED_TRACE(std::to_string(accept) + " " + std::to_string(key));
      TEditPelk f;
      KelmBuilder b(f.pelk.UDocument());
      b.Media<TUImage>(f.Para(0), "pic.png", 1);  // "Hello world" + picture + end
      f.K().PlixBuilder->BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
      f.pelk.UpdateVisuals();
      std::vector<std::string> backups;
      f.pelk.OnNeedToBackup() = [&](TPelkSender, const std::string& Action) { backups.push_back(Action); };
      // Delete stands before the picture, Backspace right after it.
      PutCaret(f, 0, key == Qt::Key_Delete ? 1 : 2, 0);
      int asked = 0;
      pelk_test::TFormRun<TConfirmForm> confirm("TDeleteConfirmForm", [&](TConfirmForm& form) {
        ++asked;
        EXPECT_EQ(form.QuestionLbl->text(), QString::fromUtf8("Действительно удалить рисунок?"));
        QTest::keyClick(&form, accept ? Qt::Key_Return : Qt::Key_Escape);
      });
      f.Key(key);
      EXPECT_EQ(asked, 1);
      EXPECT_EQ(ParagraphText(f.Para(0)), accept ? "Hello world" : "Hello world#");
      EXPECT_EQ(backups, accept ? std::vector<std::string>{"DeleteImage"} : std::vector<std::string>{});
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Screenshots

TEST(PelkEditScreenshot, ARangeOverThreeLinesAndAnItalicCaret) {
  {
    TEditPelk f;
    f.Press(f.RightHalf(0, 0, 2));
    f.Drag(f.LeftHalf(2, 0, 6));
    f.Release(f.LeftHalf(2, 0, 6));
    ASSERT_EQ(f.Selection(), f.At(0, 0, 3) + "-" + f.At(2, 0, 5));
    const QImage shot = f.pelk.grab().toImage();
    // The selection's glass lies over the second line's text.
    ASSERT_TRUE(shot.save(platform::PathToQString(pelk_test::Screenshot("pelk_range_three_lines"))));
  }
  {
    TEditPelk f;
    kelm_test::RunStyle italic;
    italic.Italic = true;
    italic.Size = 28;
    KelmBuilder b(f.pelk.UDocument());
    TUParagraph* p = b.Paragraph(f.pelk.UDocument(), {}, false, 0);
    b.Run(p, "Italic text", italic);
    b.EndRun(p, italic);
    f.K().PlixBuilder->BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
    f.pelk.UpdateVisuals();
    f.Click(f.LeftHalf(0, 0, 3));
    EXPECT_EQ(f.Caret(), f.At(0, 0, 3));
    EXPECT_TRUE(f.K().CaretVisible);
    EXPECT_NE(f.K().CaretSlant, INT_MAX);  // drawn slanted
    const QImage shot = f.pelk.grab().toImage();
    ASSERT_TRUE(shot.save(platform::PathToQString(pelk_test::Screenshot("pelk_italic_caret"))));
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Drops

namespace {

// Sends a drag of Data over the paint box at P (enter and move) and, when Drop, its drop; gives whether the view
// took the drag.
bool DragOver(TEditPelk& f, QMimeData* Data, QPoint P, bool Drop) {
  QDragEnterEvent enter(P, Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.Paint(), &enter);
  QDragMoveEvent move(P, Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.Paint(), &move);
  const bool accepted = move.isAccepted();
  if (Drop) {
    QDropEvent drop(QPointF(P), Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.Paint(), &drop);
  } else {
    QDragLeaveEvent leave;
    QApplication::sendEvent(f.Paint(), &leave);
  }
  return accepted;
}

}  // namespace

TEST(PelkDrops, TheHostsAnswerDecidesAndEachDragIsAskedAgain) {
  TEditPelk f;
  int source = 0;
  std::vector<int> answers = {0, 1};
  int asked = 0;
  std::vector<std::string> dropped, requested;
  f.pelk.OnDragArrived() = [&](TPelkSender, void* Source, int& Accept) {
    EXPECT_EQ(Source, &source);
    Accept = answers[static_cast<std::size_t>(asked++)];
  };
  f.pelk.OnDragDropped() = [&](TPelkSender, void*, std::string& ID, bool ConRef) {
    dropped.push_back(ConRef ? "ref" : "value");
    ID = "P-17";
  };
  f.pelk.OnRequestPara() = [&](TPelkSender, const std::string& ID, std::string& File) {
    requested.push_back(ID);
    File.clear();  // nothing to insert
  };
  auto data = platform::MakeObjectDragData(&source);
  const QPoint at = f.RightHalf(0, 0, 1);
  EXPECT_FALSE(DragOver(f, data.get(), at, true));  // 0: refused, no drop handled
  EXPECT_TRUE(dropped.empty());
  EXPECT_TRUE(DragOver(f, data.get(), at, true));  // the next drag is asked again: 1
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(dropped, std::vector<std::string>{"value"});
  EXPECT_EQ(requested, std::vector<std::string>{"P-17"});
  EXPECT_EQ(f.K().DragAccept, -1);
  // Data from another process has the type but no source: refused without asking.
  QMimeData foreign;
  foreign.setData(platform::ObjectDragMimeType, QByteArray("0x1234"));
  EXPECT_FALSE(DragOver(f, &foreign, at, true));
  EXPECT_EQ(asked, 2);
}

TEST(PelkDrops, AContentReferenceGoesInOnlyAtACaret) {
  for (const bool onText : {false, true}) {
    SCOPED_TRACE(onText);
    TEditPelk f;
    int source = 0;
    f.pelk.OnDragArrived() = [&](TPelkSender, void*, int& Accept) { Accept = 2; };
    f.pelk.OnDragDropped() = [&](TPelkSender, void*, std::string& ID, bool ConRef) {
      EXPECT_TRUE(ConRef);
      ID = "REF-1";
    };
    f.pelk.OnRequestPara() = [&](TPelkSender, const std::string&, std::string& File) { File.clear(); };
    auto data = platform::MakeObjectDragData(&source);
    const QPoint at = onText ? f.RightHalf(0, 0, 4) : QPoint(480, 280);
    f.K().UCursorPos.reset();  // the caret open put at the start
    EXPECT_TRUE(DragOver(f, data.get(), at, true));
    // The table cannot be loaded (no file for the reference): the segment is freed, the document unchanged;
    // without a caret nothing is made at all.
    EXPECT_EQ(ParagraphText(f.Para(0)), "Hello world");
    EXPECT_EQ(f.Caret(), onText ? f.At(0, 0, 5) : "none");
  }
}

TEST(PelkEditMouse, CellSelectionGrowsRightAndDownAndKeepsItsLastExtentAtAMergedCell) {
  TEditPelk f;
  KelmBuilder b(f.pelk.UDocument());
  TUTable* t = b.Table(b.Paragraph(f.pelk.UDocument(), {}, true, 0), {{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}});
  kelm_test::Span(t, 1, 1, 2, 1);  // (1, 1) covers (2, 1)
  f.K().PlixBuilder->BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
  f.pelk.UpdateVisuals();
  // A point on a cell's lower border, left of the right border's zone (where a press drags the column).
  const auto corner = [&](int r, int c) {
    TVBlock* v = t->GetCell(r, c)->VBlocks->front();
    return QPoint(v->LastPxX + v->LastPxWidth - 8, v->LastPxY + v->LastPxHeight - 2);
  };
  const TVPointInfo info = f.K().VDocument->QueryPoint(corner(0, 0).x(), corner(0, 0).y());
  ASSERT_EQ(info.Kind, cvPoint_Cell);
  f.Press(corner(0, 0));
  EXPECT_EQ(f.K().MouseState, pkMouse_SelCells);
  const auto sel = [&] {
    const TUSelection* s = f.K().USelection.get();
    return s && s->Kind == cuSelection_Cells ? s->UpperLeftCell->ID + "-" + s->LowerRightCell->ID : "none";
  };
  const auto id = [&](int r, int c) { return t->GetCell(r, c)->ID; };
  f.Drag(corner(0, 1));
  EXPECT_EQ(sel(), id(0, 0) + "-" + id(0, 1));
  f.Drag(corner(1, 2));  // rows 0..1 would cut the merged cell in column 1: the last extent stays
  EXPECT_EQ(sel(), id(0, 0) + "-" + id(0, 1));
  f.Drag(corner(1, 1));  // the merged cell: rows 0..2
  EXPECT_EQ(sel(), id(0, 0) + "-" + id(1, 1));
  f.Drag(corner(2, 2));
  EXPECT_EQ(sel(), id(0, 0) + "-" + id(2, 2));
  f.Release(corner(2, 2));
  EXPECT_EQ(f.K().MouseState, pkMouse_None);
  EXPECT_TRUE(f.K().SelCellsMatrix.empty());
  // From (1, 1), up or left changes nothing.
  const QImage shot0 = f.pelk.grab().toImage();
  ASSERT_TRUE(shot0.save(platform::PathToQString(pelk_test::Screenshot("pelk_cell_selection"))));
  f.Press(corner(1, 2));
  f.Drag(corner(0, 2));
  f.Drag(corner(1, 0));
  EXPECT_EQ(sel(), id(1, 2) + "-" + id(1, 2));
  f.Release(corner(1, 0));
}

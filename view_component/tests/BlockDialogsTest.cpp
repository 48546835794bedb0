// The block margins, block size, paragraph, category and confirmation dialogs, driven with real keys and clicks.
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>

#include "DialogTestSupport.h"
#include "PelkDialogs.h"
#include "Platform_Numbers.h"
#include "Platform_Text.h"

using namespace pelk_test;
using kelm_test::KelmBuilder;
using kelm_test::NewDocument;

namespace {

// Checks the dialogs from both sides: what the form shows and does under input, and what the model
// holds afterwards. A TFormRun is given a form name and a script before the Execute or Confirmed
// function is called; that call opens the form, the script works it and closes it, and the test
// then compares the result and the block or paragraph. The run also collects the messages raised
// meanwhile. Widget texts are compared as QString, while texts exchanged with the engine are
// Windows-1251 strings, which Cp makes from UTF-8 literals.
std::string Cp(const char8_t* s) { return platform::Cp1251FromUtf8(s); }

// A document with one paragraph that holds one image. The order of the members matters: each
// initializer uses the one before it, and p and image point into the tree that doc owns.
struct TBlockDoc {
  TUPtr<TUDocument> doc = NewDocument();
  KelmBuilder b{doc.get()};
  TUParagraph* p = b.Paragraph(doc.get(), {"x"});
  TUImage* image = b.Media<TUImage>(p, "a.bmp");
};

}  // namespace

TEST(FramingDialog, AnEmptiedEditKeepsItsMarginAndOutOfRangeIsRefused) {
  TBlockDoc d;
  d.image->Margin = {7, 8, 5, 6};  // top, bottom, left, right
  // The script refers to run inside run's own initializer. This works because the script reads
  // run.dialogs only when the dialog call below executes it, after run is complete.
  TFormRun<TFramingForm> run(
      "TFramingForm",
      [&](TFramingForm& form) {
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Поля вокруг блока"));
        EXPECT_EQ(form.LeftMarginEd->text(), "5");
        EXPECT_EQ(form.BottomMarginEd->text(), "8");
        Type(form.LeftMarginEd, "");
        Type(form.RightMarginEd, "10001");
        // Clicking another edit takes the focus from the right margin, which triggers its range
        // check; 10001 is one above the limit. The single message also shows that the emptied left
        // margin raised none.
        QTest::mouseClick(form.TopMarginEd, Qt::LeftButton);
        ASSERT_EQ(run.dialogs.Messages.size(), 1u);
        EXPECT_EQ(run.dialogs.Messages[0].Text, Cp(u8"Число должно находиться в диапазоне от 0 до 10000."));
        // Polls instead of comparing once, since the focus may return to the refused edit after
        // the click has been handled.
        QTRY_COMPARE(QApplication::focusWidget(), form.RightMarginEd);
        Type(form.RightMarginEd, "9.5");
        QTest::mouseClick(form.OkBtn, Qt::LeftButton);
      },
      "framing_dialog");
  EXPECT_TRUE(ExecuteFramingDialog(d.image));
  // The emptied edit leaves the old 5 in place and does not store 0.
  EXPECT_EQ(d.image->Margin[cuSide_Left], 5);
  EXPECT_EQ(d.image->Margin[cuSide_Right], 9.5);
  EXPECT_EQ(d.image->Margin[cuSide_Top], 7);
}

TEST(BlockSizeDialog, KindsFillAndWriteBackAndAutoHeightStaysWithoutHeight) {
  TBlockDoc d;
  // Each case gives the starting sizes, whether the height may be edited, the input, and the sizes
  // expected after the dialog is accepted.
  struct {
    TUSize width, height;
    bool heightEnabled;
    std::function<void(TBlockSizeForm&)> script;
    TUSize wantWidth, wantHeight;
  } cases[] = {
      // "Максимум" gives relative 100.
      {CreateTUSize(cuSize_Abs, 50), CreateTUSize(cuSize_Abs, 40), true,
       [](TBlockSizeForm& f) {
         EXPECT_TRUE(f.AbsWidthRad->isChecked());
         EXPECT_EQ(f.WidthEd->text(), "50");
         EXPECT_EQ(f.HeightEd->text(), "40");
         QTest::mouseClick(f.RelWidthRad, Qt::LeftButton);
         QTest::keyClick(f.RelWidthRad, Qt::Key_Return);
       },
       CreateTUSize(cuSize_Rel, 100), CreateTUSize(cuSize_Abs, 40)},
      // An emptied absolute width changes nothing.
      {CreateTUSize(cuSize_Abs, 50), CreateTUSize(cuSize_Auto, 0), true,
       [](TBlockSizeForm& f) {
         EXPECT_TRUE(f.AutoHeightRad->isChecked());
         // An automatic height shows no number, although the stored size carries the value 0.
         EXPECT_EQ(f.HeightEd->text(), "");
         Type(f.WidthEd, "");
         QTest::mouseClick(f.OkBtn, Qt::LeftButton);
       },
       CreateTUSize(cuSize_Abs, 50), CreateTUSize(cuSize_Auto, 0)},
      // Without the height, "Авто" is still offered; entering the width ticks the absolute width.
      {CreateTUSize(cuSize_Rel, 100), CreateTUSize(cuSize_Abs, 30), false,
       [](TBlockSizeForm& f) {
         EXPECT_TRUE(f.RelWidthRad->isChecked());
         EXPECT_FALSE(f.HeightEd->isEnabled());
         EXPECT_FALSE(f.AbsHeightRad->isEnabled());
         ASSERT_TRUE(f.AutoHeightRad->isEnabled());
         // The explicit point lies near the left edge, as QTest would otherwise click the centre
         // of the widget, which the clickable area of a wide radio button need not reach.
         QTest::mouseClick(f.AutoHeightRad, Qt::LeftButton, {}, QPoint(8, 10));
         EXPECT_TRUE(f.AutoHeightRad->isChecked());
         Type(f.WidthEd, "60");
         EXPECT_TRUE(f.AbsWidthRad->isChecked());
         QTest::keyClick(f.WidthEd, Qt::Key_Return);
       },
       CreateTUSize(cuSize_Abs, 60), CreateTUSize(cuSize_Auto, 0)},
  };
  int n = 0;
  for (auto& c : cases) {
    d.image->Width = c.width;
    d.image->Height = c.height;
    TFormRun<TBlockSizeForm> run("TBlockSizeForm", c.script, n == 2 ? "block_size_dialog" : "");
    // True reports that the dialog was accepted, not that a size changed: case 1 ends with the
    // sizes it began with.
    EXPECT_TRUE(ExecuteBlockSizeDialog(d.image, c.heightEnabled, 10.0)) << n;
    EXPECT_EQ(d.image->Width, c.wantWidth) << n;
    EXPECT_EQ(d.image->Height, c.wantHeight) << n;
    ++n;
  }
  // Below MinSize: refused, and Escape leaves the block alone.
  TFormRun<TBlockSizeForm> refused("TBlockSizeForm", [&](TBlockSizeForm& f) {
    Type(f.WidthEd, "5");
    QTest::keyClick(f.WidthEd, Qt::Key_Return);
    // Return with 5, under the minimum of 10, must not close the form; it takes Escape to end the
    // call, which then gives false.
    EXPECT_TRUE(f.isVisible());
    QTest::keyClick(f.WidthEd, Qt::Key_Escape);
  });
  EXPECT_FALSE(ExecuteBlockSizeDialog(d.image, true, 10.0));
  EXPECT_EQ(refused.dialogs.Messages.size(), 1u);
  // The 60 comes from the last case of the table, since all runs work on the same image.
  EXPECT_EQ(d.image->Width, CreateTUSize(cuSize_Abs, 60));
}

// A negative indent may reach back as far as the left margin but not beyond it, so their sum must
// not fall below zero. -20 with 20 gives 0 and is accepted, -21 with 20 gives -1 and is refused;
// likewise -5 passes with 5 but not with 4.
TEST(ParaDialog, IndentAndLeftMarginBoundEachOther) {
  auto doc = NewDocument();
  KelmBuilder b(doc.get());
  TUParagraph* p = b.Paragraph(doc.get(), {"x"});
  p->Margin[cuSide_Left] = 20;
  struct {
    const char* indent;
    const char* left;
    bool accepted;
  } cases[] = {{"-20", "20", true}, {"-21", "20", false}, {"-5", "4", false}, {"-5", "5", true}};
  for (const auto& c : cases) {
    // An accepted case writes to the paragraph, so both values are set back before the next one.
    p->Indent = 0;
    p->Margin[cuSide_Left] = 20;
    TFormRun<TParaForm> run("TParaForm", [&](TParaForm& f) {
      Type(f.LeftMarginEd, c.left);
      Type(f.IndentEd, c.indent);
      QTest::mouseClick(f.LeftMarginEd, Qt::LeftButton);  // leaving the indent checks it
      Type(f.LeftMarginEd, c.left);
      QTest::keyClick(f.LeftMarginEd, Qt::Key_Return);
      // A refused form is still open here and would keep the modal call from returning; Escape
      // ends it. An accepted form is already hidden and gets no further key.
      if (f.isVisible()) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    EXPECT_EQ(ExecuteParaDialog(p, p), c.accepted) << c.indent << " " << c.left;
    // A message appears exactly when the values are refused; run is new for each case, so none is
    // carried over.
    EXPECT_EQ(run.dialogs.Messages.empty(), c.accepted) << c.indent << " " << c.left;
    if (c.accepted) {
      EXPECT_EQ(p->Indent, platform::StrToFloatDef(c.indent, 0)) << c.indent;
    }
  }
}

// The two paragraphs differ in right margin and in Clear but share the indent of 6. Only the
// shared value is shown, and only the edited indent is written to both; accepting the form must
// not level the values that differed.
TEST(ParaDialog, MixedValuesShowEmptyAndGrayedAndAreKept) {
  auto doc = NewDocument();
  KelmBuilder b(doc.get());
  TUParagraph* p1 = b.Paragraph(doc.get(), {"a"});
  TUParagraph* p2 = b.Paragraph(doc.get(), {"b"});
  p1->Clear = true;
  p1->Margin[cuSide_Right] = 3;
  p2->Margin[cuSide_Right] = 4;
  p1->Indent = p2->Indent = 6;
  TFormRun<TParaForm> run(
      "TParaForm",
      [&](TParaForm& f) {
        EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Свойства абзаца"));
        EXPECT_EQ(f.IndentEd->text(), "6");
        EXPECT_EQ(f.RightMarginEd->text(), "");
        EXPECT_EQ(f.ClearChk->checkState(), Qt::PartiallyChecked);
        Type(f.IndentEd, "2");
        QTest::mouseClick(f.OkBtn, Qt::LeftButton);
      },
      "para_dialog");
  EXPECT_TRUE(ExecuteParaDialog(p1, p2));
  EXPECT_EQ(p1->Indent, 2);
  EXPECT_EQ(p2->Indent, 2);
  EXPECT_EQ(p1->Margin[cuSide_Right], 3);
  EXPECT_EQ(p2->Margin[cuSide_Right], 4);
  EXPECT_TRUE(p1->Clear);
  EXPECT_FALSE(p2->Clear);
  // A reversed range opens nothing.
  const std::size_t shown = run.dialogs.ModalShown.size();
  EXPECT_FALSE(ExecuteParaDialog(p2, p1));
  EXPECT_EQ(run.dialogs.ModalShown.size(), shown);
}

// Unlike an emptied margin, which means no change, an emptied category is a value of its own: the
// dialog is accepted and "Old" is overwritten with an empty string.
TEST(CategoryDialog, ShowsTheCategoryAndTakesEvenAnEmptyOne) {
  TBlockDoc d;
  d.image->Category = "Old";
  TFormRun<TCategoryForm> run(
      "TCategoryForm",
      [](TCategoryForm& f) {
        EXPECT_EQ(f.CategoryEd->text(), "Old");
        QTest::mouseClick(f.CategoryEd, Qt::LeftButton);
        QTest::keyClick(f.CategoryEd, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f.CategoryEd, Qt::Key_Delete);
        QTest::keyClick(f.CategoryEd, Qt::Key_Return);
      },
      "category_dialog");
  EXPECT_TRUE(ExecuteCategoryDialog(d.image));
  EXPECT_EQ(d.image->Category, "");
}

TEST(Confirmations, EachKindsWordAndEnterOrEscape) {
  // The keys are class names, except for Link, RowsDelete and ColsDelete. TUControl and TUAttach
  // share one word, so the text alone does not identify the kind.
  const std::pair<const char*, const char8_t*> words[] = {
      {"TUTable", u8"таблицу?"},  {"TUImage", u8"рисунок?"},     {"TUFile", u8"файл?"},
      {"TUACIS", u8"3D-модель?"}, {"TUVRML", u8"3D-сцену?"},     {"TUEquation", u8"формулу?"},
      {"TUVideo", u8"видео?"},    {"TUControl", u8"объект?"},    {"Link", u8"ссылку?"},
      {"RowsDelete", u8"СТРОКИ?"}, {"ColsDelete", u8"СТОЛБЦЫ?"}, {"TUAttach", u8"объект?"}};
  for (const auto& [kind, word] : words) EXPECT_EQ(DeleteObjectText(kind), Cp(word)) << kind;
  // Both dialogs run once with each key. The key goes to the form itself and not to a button, so
  // the form has to map Return to true and Escape to false.
  for (const auto& [key, answer] : {std::pair{Qt::Key_Return, true}, std::pair{Qt::Key_Escape, false}}) {
    TFormRun<TConfirmForm> del(
        "TDeleteConfirmForm",
        [key = key](TConfirmForm& f) {
          EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Подтвердите удаление"));
          EXPECT_EQ(f.QuestionLbl->text(), QString::fromUtf8("Действительно удалить таблицу?"));
          EXPECT_EQ(f.OkBtn->text(), QString::fromUtf8("Удалить"));
          QTest::keyClick(&f, key);
        },
        answer ? "delete_confirm_dialog" : "");
    EXPECT_EQ(DeleteConfirmed("TUTable"), answer);
    TFormRun<TConfirmForm> act(
        "TActionConfirmForm",
        [key = key](TConfirmForm& f) {
          EXPECT_EQ(f.QuestionLbl->text(), QString::fromUtf8("Вы действительно хотите удалить всё?"));
          EXPECT_EQ(f.OkBtn->text(), QString::fromUtf8("Да"));
          EXPECT_EQ(f.CancelBtn->text(), QString::fromUtf8("Нет"));
          QTest::keyClick(&f, key);
        },
        answer ? "action_confirm_dialog" : "");
    // The caller passes only the end of the question, in Windows-1251; the dialog puts the opening
    // words seen in QuestionLbl before it.
    EXPECT_EQ(ActionConfirmed(Cp(u8"удалить всё?")), answer);
  }
}

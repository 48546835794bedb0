// The page setup record and dialog, driven by real key and mouse events on the offscreen platform, and the engine's
// page setup command applying it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "KernelTestSupport.h"
#include "PageSetupDlg.h"
#include "Platform_Services.h"
#include "Platform_Text.h"

namespace {

TEST(PageSetupInfo, SetPaperSizeClassifiesKnownSizesInBothOrientations) {
  struct Case {
    double W, H;
    TPaperSizeType Type;
    double StoredW, StoredH;
    TPaperOrientationType Orientation;
  };
  // A known size is recognised either way round but stored upright: 297 x 210 becomes A4 with 210
  // x 297 kept and the orientation set to landscape. A custom size keeps its numbers as given and
  // counts as portrait even when it is wider than high, as 300 x 200 shows. The last row shows
  // that half a millimetre off is already custom.
  const Case cases[] = {
      {148, 210, pstA5_148x210, 148, 210, potPortrait},     {210, 148, pstA5_148x210, 148, 210, potLandscape},
      {210, 297, pstA4_210x297, 210, 297, potPortrait},     {297, 210, pstA4_210x297, 210, 297, potLandscape},
      {297, 420, pstA3_297x420, 297, 420, potPortrait},     {420, 297, pstA3_297x420, 297, 420, potLandscape},
      {216, 279, pstLetter_216x279, 216, 279, potPortrait}, {279, 216, pstLetter_216x279, 216, 279, potLandscape},
      {200, 300, pstCustom, 200, 300, potPortrait},         {300, 200, pstCustom, 300, 200, potPortrait},
      {210.5, 297, pstCustom, 210.5, 297, potPortrait},
  };
  for (const Case& c : cases) {
    // A new record for each case, so neither the type nor the orientation of the case before can
    // show through.
    TPageSetupInfo info;
    info.SetPaperSize(c.W, c.H);
    EXPECT_EQ(info.PaperSize, c.Type) << c.W << "x" << c.H;
    EXPECT_EQ(info.PaperWidthMM, c.StoredW) << c.W << "x" << c.H;
    EXPECT_EQ(info.PaperHeightMM, c.StoredH) << c.W << "x" << c.H;
    EXPECT_EQ(info.Orientation, c.Orientation) << c.W << "x" << c.H;
  }
}

// Runs the dialog on the record with a script that drives the shown form; the script's answer is the form's result.
struct TDialogRun {
  // Declared before scope, which is built on it. Members are destroyed in reverse order, so the
  // scope ends while the service still exists.
  platform::TScriptedDialogService dialogs;
  platform::TScopedDialogService scope{dialogs};
  bool Ok = false;

  // Registers a handler under the form's class name and then calls the real dialog function, which
  // reaches the handler when the form would go modal. The handler refers to script, so it must not
  // be used after Run has returned. A later dialog needs a handler of its own.
  void Run(TPageSetupInfo& info, const std::function<void(TPageSetupForm&)>& script) {
    dialogs.ModalHandlers["TPageSetupForm"] = [&](void* d) {
      auto* form = static_cast<TPageSetupForm*>(d);
      form->show();
      form->activateWindow();
      // Typing, focus changes and focusWidget() all need an active window, so the script waits for
      // it.
      EXPECT_TRUE(QTest::qWaitForWindowActive(form));
      script(*form);
      // A script that never gets the form accepted leaves the result at Rejected, and the answer
      // is then IDCANCEL. A refused number therefore ends as a cancelled dialog.
      const bool accepted = form->result() == QDialog::Accepted;
      // The script may leave the form open, as a refused value does, so it is hidden here in every
      // case.
      form->hide();
      return accepted ? platform::IDOK : platform::IDCANCEL;
    };
    Ok = ExecutePageSetupDialog(&info);
  }
};

// Clicks into the edit and selects everything with Ctrl+A, so the typed text replaces the old
// value instead of joining it. Taking the focus also makes the edit that had it run its check on
// leaving.
void Type(QLineEdit* edit, const char* text) {
  edit->setFocus(Qt::MouseFocusReason);
  QTest::mouseClick(edit, Qt::LeftButton);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, QString::fromUtf8(text));
}

TEST(PageSetupDialog, AMarginBelowTheLimitIsRefusedOnLeavingAndApplyStaysOpen) {
  TPageSetupInfo info;
  TDialogRun run;
  run.Run(info, [&](TPageSetupForm& form) {
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Параметры страницы"));
    EXPECT_EQ(form.size(), QSize(382, 421));
    EXPECT_EQ(form.TopMarginEd->text(), "20");
    // 2.6 lies just under the lower limit of 2.7, so this tries the edge of the range.
    Type(form.TopMarginEd, "2.6");
    QTest::keyClick(form.TopMarginEd, Qt::Key_Tab);
    // A failed ASSERT leaves only this script, not the whole test. The checks after Run are still
    // made.
    ASSERT_EQ(run.dialogs.Messages.size(), 1u);
    // The service receives its texts in code page 1251, so the expected text is converted from
    // UTF-8 first.
    EXPECT_EQ(run.dialogs.Messages[0].Text,
              platform::Cp1251FromUtf8(u8"Число должно находиться в диапазоне от 2.7 до 558.6."));
    // The macro runs the event loop and tries again until the focus is back in the edit, so it
    // need not have returned at once.
    QTRY_COMPARE(QApplication::focusWidget(), form.TopMarginEd);
    // "Применить" while the bad edit has the focus: refused again, the form stays open.
    QTest::mouseClick(form.OkBtn, Qt::LeftButton);
    EXPECT_EQ(run.dialogs.Messages.size(), 2u);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), form.TopMarginEd);
    Type(form.TopMarginEd, "25");
    QTest::mouseClick(form.OkBtn, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
  });
  EXPECT_TRUE(run.Ok);
  EXPECT_EQ(info.TopMarginMM, 25);
}

TEST(PageSetupDialog, OtherEditsCheckTheirOwnLimits) {
  struct Case {
    // A pointer to member, so the edit is picked in the table before any form exists.
    QLineEdit* TPageSetupForm::*Edit;
    const char* Text;
    const char8_t* Message;  // nullptr: accepted
  };
  const Case cases[] = {
      {&TPageSetupForm::ScaleEd, "0.0005", u8"Число должно находиться в диапазоне от 0.001 до 1000."},
      {&TPageSetupForm::ScaleEd, "0.92", nullptr},
      {&TPageSetupForm::PageNumberEd, "2.5", u8"Число 2.5 должно быть целым."},
      {&TPageSetupForm::PageNumberEd, "abc", u8"Неверно задано число: \"abc\"."},
      {&TPageSetupForm::PageNumberEd, "100000", nullptr},
  };
  for (const Case& c : cases) {
    TPageSetupInfo info;
    TDialogRun run;
    run.Run(info, [&](TPageSetupForm& form) {
      Type(form.*c.Edit, c.Text);
      QTest::keyClick(form.*c.Edit, Qt::Key_Return);  // Enter acts as "Применить"
    });
    // A refused value gives exactly one message and leaves the form unaccepted, so Ok is false. An
    // accepted one gives no message and closes the form.
    if (c.Message) {
      ASSERT_EQ(run.dialogs.Messages.size(), 1u) << c.Text;
      EXPECT_EQ(run.dialogs.Messages[0].Text, platform::Cp1251FromUtf8(c.Message));
      EXPECT_FALSE(run.Ok) << c.Text;
    } else {
      EXPECT_TRUE(run.dialogs.Messages.empty()) << c.Text;
      EXPECT_TRUE(run.Ok) << c.Text;
    }
  }
}

TEST(PageSetupDialog, EscapeKeepsOnlyTheAdjustScaleTick) {
  TPageSetupInfo info;
  info.AdjustScale = false;
  TDialogRun run;
  run.Run(info, [&](TPageSetupForm& form) {
    EXPECT_FALSE(form.AdjustScaleChk->isChecked());
    QTest::mouseClick(form.AdjustScaleChk, Qt::LeftButton);
    Type(form.LeftMarginEd, "35");
    QTest::mouseClick(form.SimpleRad, Qt::LeftButton);
    QTest::keyClick(form.LeftMarginEd, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
  });
  EXPECT_FALSE(run.Ok);
  // The tick was off in the record and clicked on in the form, and it is written back although the
  // dialog was left with Escape. The typed margin of 35 and the chosen break mode are dropped, so
  // the record keeps its 20 and pbtSmart.
  EXPECT_TRUE(info.AdjustScale);
  EXPECT_EQ(info.LeftMarginMM, 20);
  EXPECT_EQ(info.PageBreaksMode, pbtSmart);
}

TEST(PageSetupDialog, BreakModesMatchTheirRadioButtons) {
  const TPageBreaksModeType modes[] = {pbtSimple, pbtSmart, pbtCruelSmart};
  // All nine pairs are tried, including those where the button clicked is the one already chosen.
  for (TPageBreaksModeType shown : modes)
    for (TPageBreaksModeType chosen : modes) {
      TPageSetupInfo info;
      info.PageBreaksMode = shown;
      TDialogRun run;
      run.Run(info, [&](TPageSetupForm& form) {
        QRadioButton* buttons[] = {form.SimpleRad, form.SmartRad, form.CruelSmartRad};
        // Comparing i with the mode works only while the three modes number 0 to 2 in the order of
        // this array. The click below indexes the array in the same way.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(buttons[i]->isChecked(), i == shown) << shown;
        QTest::mouseClick(buttons[chosen], Qt::LeftButton);
        QTest::mouseClick(form.OkBtn, Qt::LeftButton);
      });
      EXPECT_TRUE(run.Ok);
      EXPECT_EQ(info.PageBreaksMode, chosen);
    }
}

TEST(PageSetupDialog, CustomPaperIsPortraitAndTemplatesShowOnlyWithATemplate) {
  for (bool visible : {false, true}) {
    TPageSetupInfo info;
    // Stored upright as 210 x 297 with the orientation set to landscape, which is why the
    // landscape button is the one checked below.
    info.SetPaperSize(297, 210);  // A4 landscape
    info.UseTemplatesVisible = visible;
    TDialogRun run;
    run.Run(info, [&](TPageSetupForm& form) {
      EXPECT_EQ(form.UseTemplatesChk->isVisible(), visible);
      EXPECT_TRUE(form.LandscapeRad->isChecked());
      EXPECT_FALSE(form.WidthEd->isEnabled());
      // The paper list by keys: End picks "Нестандартный".
      form.PaperSizeCmb->setFocus(Qt::TabFocusReason);
      QTest::keyClick(form.PaperSizeCmb, Qt::Key_End);
      // The custom size is the last of five entries. Home later picks the first one, A5.
      EXPECT_EQ(form.PaperSizeCmb->currentIndex(), 4);
      EXPECT_TRUE(form.WidthEd->isEnabled());
      // Custom paper has no landscape, so the choice moves to portrait and the other button is
      // disabled.
      EXPECT_TRUE(form.PortraitRad->isChecked());
      EXPECT_FALSE(form.LandscapeRad->isEnabled());
      Type(form.WidthEd, "250");
      QTest::keyClick(form.WidthEd, Qt::Key_Tab);
      // Back to a standard size: its dimensions, the edits disabled.
      form.PaperSizeCmb->setFocus(Qt::TabFocusReason);
      QTest::keyClick(form.PaperSizeCmb, Qt::Key_Home);
      // The 250 typed for the custom size is replaced by A5's own 148.
      EXPECT_EQ(form.WidthEd->text(), "148");
      EXPECT_EQ(form.HeightEd->text(), "210");
      EXPECT_FALSE(form.WidthEd->isEnabled());
      QTest::keyClick(form.PaperSizeCmb, Qt::Key_End);
      QTest::mouseClick(form.OkBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(run.Ok);
    EXPECT_EQ(info.PaperSize, pstCustom);
    EXPECT_EQ(info.Orientation, potPortrait);
  }
}

TEST(PageSetupDialog, ApplyRefusesMarginsThatLeaveNoTextArea) {
  TPageSetupInfo info;
  TDialogRun run;
  run.Run(info, [&](TPageSetupForm& form) {
    Type(form.LeftMarginEd, "100");
    Type(form.RightMarginEd, "110");
    QTest::mouseClick(form.OkBtn, Qt::LeftButton);
    // Neither margin is refused on its own. Only Apply looks at them together, where 100 + 110 =
    // 210 leaves no width for text, so this is the first and only message.
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(run.dialogs.Messages.size(), 1u);
    EXPECT_EQ(run.dialogs.Messages[0].Text,
              platform::Cp1251FromUtf8(u8"Поля не оставляют места для текста на странице."));
    // The refusal left the form open, so the script has to close it itself.
    QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
  });
  EXPECT_FALSE(run.Ok);
}

TEST(PageSetupCommand, TheEngineTakesTheDialogsSettings) {
  pelk_test::TKernelFixture f;
  auto doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder(doc.get()).Paragraph(doc.get(), {"alpha"});
  f.k.Open(std::move(doc), "", true, "");
  f.k.PageBreaksMode = 7;  // unknown: shown as keeping pictures
  TDialogRun run;
  run.Run(*std::make_unique<TPageSetupInfo>(), [](TPageSetupForm&) {});  // warm-up of the service
  // Takes the place of the handler that Run left behind. This one sets the controls directly and
  // answers IDOK itself, with no click on the button.
  run.dialogs.ModalHandlers["TPageSetupForm"] = [](void* d) {
    auto* form = static_cast<TPageSetupForm*>(d);
    EXPECT_TRUE(form->SmartRad->isChecked());
    EXPECT_FALSE(form->UseTemplatesChk->isVisibleTo(form));
    form->LandscapeRad->setChecked(true);
    form->PageNumberEd->setText("5");
    form->ScaleEd->setText("0.5");
    form->CruelSmartRad->setChecked(true);
    return platform::IDOK;
  };
  f.k.PageSetup();
  // The engine gets the width and height already turned, 297 x 210, unlike the record, which
  // stores A4 upright and notes the orientation beside it.
  EXPECT_EQ(f.k.PageWidthMM, 297);
  EXPECT_EQ(f.k.PageHeightMM, 210);
  EXPECT_EQ(f.k.PageStartNumber, 5);
  EXPECT_EQ(f.k.PageScale, 0.5);
  // The engine counts the modes one higher than the record: pbtCruelSmart is 2 there and 3 here.
  EXPECT_EQ(f.k.PageBreaksMode, 3);
  // Cancelled: nothing changes.
  run.dialogs.ModalHandlers.clear();
  f.k.PageSetup();
  EXPECT_EQ(f.k.PageWidthMM, 297);
}

}  // namespace

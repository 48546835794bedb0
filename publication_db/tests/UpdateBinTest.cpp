// The update dialog on the offscreen platform: its design, each refusal, the merge and the restart through the
// process service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <functional>
#include <stdexcept>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>

#include "ObservedExceptions.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"
#include "Platform_Text.h"
#include "UpdateBinUnit.h"
#include "UpdateTestSupport.h"

namespace {

using namespace vosk_test;
using platform::Cp1251FromUtf8;

// A u8 literal is an array of char8_t, while the UTF-8 decoder is called with const char*, hence
// the cast; the bytes themselves are unchanged.
QString U(const char8_t* s) { return QString::fromUtf8(reinterpret_cast<const char*>(s)); }
QString P(const fs::path& p) { return platform::PathToQString(p); }

// Base must stay the first member: the three paths are initialised from it in declaration order.
// Current and Update are filled and Result is left existing but empty, so a test can tell a
// refused merge by an empty Result. The update's DM1 lists DM1I1 and DM1I2 but carries a record
// for DM1I2 alone, so a correct result needs both folders.
struct TDialogScene {
  TTempFolder Base{"update-dialog"};
  fs::path Current = Base / "current", Update = Base / "update", Result = Base / "result";
  TDialogScene() {
    MakeCurrent(Current);
    MakeDatabase(Update, {Sec("ROOT", "", {"DM1"}, "P", "#publication"), Sec("DM1", "ROOT", {"DM1I1", "DM1I2"}, "x", "#dm"),
                          Sec("DM1I2", "DM1", {}, "I2", "#idoc")});
    fs::create_directories(Result);
  }
};

TEST(UpdateBinForm, Design) {
  TDialogScene s;
  TUpdateBinForm form(nullptr, s.Current);
  EXPECT_EQ(form.windowTitle(), U(u8"Внесение обновлений"));
  EXPECT_EQ(form.size(), QSize(541, 137));
  EXPECT_EQ(form.Dir1Label->text(), U(u8"Каталог текущей документации"));
  EXPECT_EQ(form.Dir2Label->text(), U(u8"Каталог обновлений"));
  EXPECT_EQ(form.ResDirLabel->text(), U(u8"Каталог обновленной документации"));
  EXPECT_EQ(form.Dir1Edit->toolTip(), U(u8"Выберите каталог текущей документации"));
  EXPECT_EQ(form.Dir2Edit->toolTip(), U(u8"Выберите каталог обновлений"));
  EXPECT_EQ(form.ResDirEdit->toolTip(), U(u8"Выберите каталог обновленной документации"));
  EXPECT_EQ(form.UpdateBinSpeedBtn->text(), U(u8"Обновить"));
  EXPECT_EQ(form.CancelSpeedBtn->text(), U(u8"Отмена"));
  EXPECT_TRUE(form.Dir1Edit->isReadOnly());
  EXPECT_FALSE(form.Dir1Edit->isEnabled());
  // The form adds the trailing slash itself; s.Current is passed to it without one.
  EXPECT_EQ(form.Dir1Edit->text(), P(s.Current) + "/");
  // Filling both fields makes them show in the screenshot, and the result path also serves as the
  // text a cancelled browse must leave alone.
  form.Dir2Edit->setText(P(s.Update));
  form.ResDirEdit->setText(P(s.Result));
  const fs::path shots = HALVO_SCREENSHOT_DIR;
  // QPixmap::save does not create folders, it would just return false and fail the check below.
  fs::create_directories(shots);
  EXPECT_TRUE(form.grab().save(P(shots / "update_bin_form.png")));

  // Browsing goes through the dialog service with the hint as its caption.
  platform::TScriptedDialogService dialogs;
  platform::TScopedDialogService guard(dialogs);
  // Answers are used up in order: the first click gets a folder, the second gets nullopt, which
  // stands for a cancelled choice.
  dialogs.FolderAnswers = {s.Base / "chosen", std::nullopt};
  form.Dir2Button->click();
  EXPECT_EQ(form.Dir2Edit->text(), P(s.Base / "chosen") + "/");
  form.ResDirButton->click();  // cancelled: the text stays
  EXPECT_EQ(form.ResDirEdit->text(), P(s.Result));
  // The cancelled question is recorded as well, so two captions are expected. The service holds
  // them in code page 1251, unlike the QString texts of the widgets.
  EXPECT_EQ(dialogs.FileQuestions, (std::vector<std::string>{Cp1251FromUtf8(u8"Выберите каталог обновлений"),
                                                             Cp1251FromUtf8(u8"Выберите каталог обновленной документации")}));
}

TEST(UpdateBinForm, EachRefusalKeepsTheDialogOpen) {
  TDialogScene s;
  fs::create_directories(s.Base / "noindex");
  // The folder exists and holds an index.bin, so it gets past the existence check and is refused
  // for main.bin alone.
  WriteBytes(s.Base / "noindex" / "index.bin", "");  // "main.bin" missing
  fs::create_directories(s.Base / "result2");
  struct Case {
    const char* Name;
    fs::path Update, Result;
    const char8_t* Message;
  };
  const char8_t* nested = u8"Включение каталогов друг в друга недопустимо!";
  // The expected texts also fix the order of the checks. Result / "upd" is never created, yet the
  // nesting message is expected, so nesting is tested before existence. "CURRENT" against
  // "current" shows that the comparison ignores letter case. An empty result path counts as
  // missing, not as nested.
  const Case cases[] = {
      {"result inside current", s.Update, s.Current / "PARA", nested},
      {"current inside result", s.Update, s.Base.Path(), nested},
      {"result equals current", s.Update, s.Current, nested},
      {"result equals current in other case", s.Update, s.Base / "CURRENT", nested},
      {"result inside update", s.Update, s.Update / "x", nested},
      {"update inside result", s.Result / "upd", s.Result, nested},
      {"update missing", s.Base / "missing", s.Result, u8"Каталог обновлений не существует!"},
      {"no main.bin", s.Base / "noindex", s.Result, u8"В каталоге обновлений отсуствует электронное руководство!"},
      {"result missing", s.Update, s.Base / "missing", u8"Каталог обновленной документации не существует!"},
      {"result empty text", s.Update, fs::path(), u8"Каталог обновленной документации не существует!"},
  };
  for (const Case& c : cases) {
    // A new service for each case keeps the count of messages at one. The guard is declared after
    // the service and so is destroyed before it; swapping the two would let the guard outlive what
    // it refers to.
    platform::TScriptedDialogService dialogs;
    platform::TScopedDialogService guard(dialogs);
    TUpdateBinForm form(nullptr, s.Current);
    form.Dir2Edit->setText(P(c.Update));
    form.ResDirEdit->setText(P(c.Result));
    form.UpdateBinSpeedBtnClick();
    // An ASSERT, because the next lines index Messages[0].
    ASSERT_EQ(dialogs.Messages.size(), 1u) << c.Name;
    EXPECT_EQ(dialogs.Messages[0].Text, Cp1251FromUtf8(c.Message)) << c.Name;
    EXPECT_EQ(dialogs.Messages[0].Caption, Cp1251FromUtf8(u8"Внимание!"));
    EXPECT_EQ(dialogs.Messages[0].Flags, platform::MB_OK | platform::MB_ICONWARNING);
    EXPECT_EQ(form.ModalResult, platform::IDCANCEL) << c.Name;
    // Zero is QDialog::Rejected; had the form accepted the update, this would be 1.
    EXPECT_EQ(form.result(), 0) << c.Name;
  }
  // The current folder itself missing.
  platform::TScriptedDialogService dialogs;
  platform::TScopedDialogService guard(dialogs);
  // Update and result are both valid here, which leaves the absent current folder as the one
  // reason to refuse.
  TUpdateBinForm form(nullptr, s.Base / "gone");
  form.Dir2Edit->setText(P(s.Update));
  form.ResDirEdit->setText(P(s.Result));
  form.UpdateBinSpeedBtnClick();
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Text, Cp1251FromUtf8(u8"Каталог текущей документации не существует!"));
}

TEST(UpdateBinForm, EnterUpdatesAndEscapeCancels) {
  TDialogScene s;
  platform::TScriptedDialogService dialogs;
  platform::TScopedDialogService guard(dialogs);
  TUpdateBinForm form(nullptr, s.Current);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // sendEvent delivers synchronously, so the message is already recorded when the next line counts
  // it.
  QApplication::sendEvent(form.Dir2Edit, &enter);
  ASSERT_EQ(dialogs.Messages.size(), 1u);  // the update was tried: its folder is empty
  // Both fields are empty at this point, and the message names the update folder: it is checked
  // before the result folder.
  EXPECT_EQ(dialogs.Messages[0].Text, Cp1251FromUtf8(u8"Каталог обновлений не существует!"));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(form.ResDirEdit, &escape);
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(form.ModalResult, platform::IDCANCEL);
}

// OpenUpdateBinDlg with the dialog filled by the scripted service and the process service recording.
struct TRestart {
  platform::TScriptedDialogService Dialogs;
  platform::TRecordingProcessService Processes;
  QMainWindow Main;

  // The guards live only inside Run, while the services are members, so a test can read what was
  // recorded after the dialog has closed.
  void Run(const TDialogScene& s, const fs::path& runningProgram, const fs::path& result) {
    platform::TScopedDialogService dg(Dialogs);
    platform::TScopedProcessService pg(Processes);
    // The handler stands in for the modal loop and is looked up by the form's class name. That
    // name has to match the cast below, since a static_cast from void* checks nothing. It captures
    // s and result by reference, so it must not be called once Run has returned.
    Dialogs.ModalHandlers["TUpdateBinForm"] = [&](void* d) {
      auto* form = static_cast<TUpdateBinForm*>(d);
      form->Dir2Edit->setText(P(s.Update));
      form->ResDirEdit->setText(P(result));
      form->UpdateBinSpeedBtnClick();
      return form->ModalResult;
    };
    // The window is shown first so that its visibility afterwards tells the outcomes apart: hidden
    // after a successful restart, visible after a failed one.
    Main.show();
    OpenUpdateBinDlg({s.Current, runningProgram});
  }
};

TEST(UpdateBinForm, MergesAndRestartsFromTheResult) {
  TDialogScene s;
  TRestart r;
  r.Run(s, s.Current / "HalvoBrowser", s.Result);
  EXPECT_TRUE(r.Dialogs.Messages.empty());
  ASSERT_EQ(r.Processes.Started.size(), 1u);
  // The restarted program keeps the running program's file name but is taken from the result
  // folder, which is also its working folder.
  EXPECT_EQ(r.Processes.Started[0].Program, s.Result / "HalvoBrowser");
  EXPECT_EQ(r.Processes.Started[0].WorkDir, s.Result);
  EXPECT_EQ(r.Processes.ExitCode, 0);
  EXPECT_FALSE(r.Main.isVisible());
  const auto entries = ReadEntries(s.Result);
  ASSERT_TRUE(FindEntry(entries, "DM1I2"));
  // Record[0] holds the child list joined by spaces, here both issues in the order the update
  // gives them.
  EXPECT_EQ(FindEntry(entries, "DM1")->Record[0], "DM1I1 DM1I2");
}

TEST(UpdateBinForm, AFailedStartShowsTheWindowAgain) {
  struct Case {
    const char* Name;
    bool StartResult;
    bool OtherProgram;  // the running program differs from the result's copy
  };
  // In the first case the start is attempted and refused, giving one recorded start. In the second
  // the service would agree, but the program differs from the result's copy, so no start is
  // attempted and the count is zero. Both end with the same message.
  const Case cases[] = {{"start refused", false, false}, {"not the running program", true, true}};
  for (const Case& c : cases) {
    TDialogScene s;
    TRestart r;
    r.Processes.StartResult = c.StartResult;
    const fs::path other = s.Base / "other";
    WriteBytes(other, "other program bytes");
    r.Run(s, c.OtherProgram ? other : s.Current / "HalvoBrowser", s.Result);
    EXPECT_EQ(r.Processes.Started.size(), c.OtherProgram ? 0u : 1u) << c.Name;
    // No exit may be requested, because the old program has to keep running when no new one took
    // over.
    EXPECT_FALSE(r.Processes.ExitCode) << c.Name;
    EXPECT_TRUE(r.Main.isVisible()) << c.Name;
    ASSERT_EQ(r.Dialogs.Messages.size(), 1u) << c.Name;
    EXPECT_EQ(r.Dialogs.Messages[0].Text,
              Cp1251FromUtf8(u8"Не удалось запустить программу из каталога обновленной документации!"));
  }
}

TEST(UpdateBinForm, AFailedMergeKeepsTheDialogOpen) {
  TDialogScene s;
  // A current folder without a publication cannot be merged.
  fs::remove(s.Current / "index.bin");
  platform::TScriptedDialogService dialogs;
  platform::TScopedDialogService guard(dialogs);
  TUpdateBinForm form(nullptr, s.Current);
  form.Dir2Edit->setText(P(s.Update));
  form.ResDirEdit->setText(P(s.Result));
  form.UpdateBinSpeedBtnClick();
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Text, Cp1251FromUtf8(u8"Не удалось внести обновления!"));
  EXPECT_EQ(form.ModalResult, platform::IDCANCEL);
  // A failed merge must leave no partial output behind.
  EXPECT_TRUE(fs::is_empty(s.Result));
}

// File operations that raise where the staging folder would be made.
class TRaisingOps : public TUpdateFileOps {
 public:
  fs::path MakeTempDir(const fs::path&) override { throw std::runtime_error("disk on fire"); }
};

// Sends a real press and release to the middle of the button, so the signal connection is tested
// too, not just the handler. Qt's buttons argument is the state after the event: left is held
// after the press, nothing after the release.
void Click(QWidget* button) {
  const QPointF at(button->width() / 2.0, button->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(button, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(button, &release);
}

TEST(UpdateBinForm, AMergeThatRaisesOrIsRefusedSaysSoAndStaysOpen) {
  struct TCase {
    const char* what;
    std::function<void(TDialogScene&)> make;
    bool raises;
    const char8_t* reason;  // after the merge-failed text
  };
  // Declared outside the loop because each form keeps a plain pointer to it.
  TRaisingOps raising;
  const std::vector<TCase> cases = {
      {"raising file operations", [](TDialogScene&) {}, true, u8""},
      {"a damaged update",
       [](TDialogScene& s) {
         const std::string index = ReadBytes(s.Update / "index.bin");
         WriteBytes(s.Update / "index.bin", index.substr(0, index.size() / 2));
       },
       false, u8"\nФайлы обновления повреждены или неполны (либо в каталоге обновлений не завершена запись)."},
      {"a damaged current publication",
       [](TDialogScene& s) {
         const std::string main = ReadBytes(s.Current / "main.bin");
         // Losing a single byte at the end is enough for the file to count as damaged.
         WriteBytes(s.Current / "main.bin", main.substr(0, main.size() - 1));
       },
       false, u8"\nФайлы текущей документации повреждены."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TDialogScene s;
    // The damage is done before the form exists, so the merge reads the files already altered.
    c.make(s);
    platform::TScriptedDialogService dialogs;
    platform::TScopedDialogService guard(dialogs);
    TExceptionRecorder recorder;
    TUpdateBinForm form(nullptr, s.Current);
    if (c.raises) form.FileOps = &raising;
    form.Dir2Edit->setText(P(s.Update));
    form.ResDirEdit->setText(P(s.Result));
    // Shown so that the button has its laid-out size and position before Click computes its
    // centre.
    form.show();
    Click(form.UpdateBinSpeedBtn);
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Text,
              Cp1251FromUtf8(u8"Не удалось внести обновления!") + Cp1251FromUtf8(c.reason));
    EXPECT_EQ(form.ModalResult, platform::IDCANCEL);
    EXPECT_TRUE(fs::is_empty(s.Result));
    // Only the raised exception is reported to the recorder; a refusal over damaged files is an
    // ordinary result, told to the user through the reason after the newline.
    EXPECT_EQ(recorder.Entries.size(), c.raises ? 1u : 0u);
  }
}

TEST(UpdateBinForm, CancelledDialogStartsNothing) {
  TDialogScene s;
  platform::TScriptedDialogService dialogs;
  platform::TRecordingProcessService processes;
  platform::TScopedDialogService dg(dialogs);
  platform::TScopedProcessService pg(processes);
  OpenUpdateBinDlg({s.Current, s.Current / "HalvoBrowser"});  // no handler: the dialog answers cancel
  // Proves that the dialog was really opened, so the empty process record below comes from the
  // cancel and not from a call that did nothing.
  EXPECT_EQ(dialogs.ModalShown, (std::vector<std::string>{"TUpdateBinForm"}));
  EXPECT_TRUE(processes.Started.empty());
  EXPECT_FALSE(processes.ExitCode);
}

}  // namespace

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform_Services.h"
#include "Platform_TestSupport.h"
#include "Platform_Text.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

TEST(ServicesTest, DefaultAnswerIsTheDefaultButton) {
  struct {
    unsigned Flags;
    int Answer;
  } cases[] = {{MB_OK, IDOK},
               {MB_YESNO | MB_ICONQUESTION, IDYES},
               {MB_YESNO | MB_DEFBUTTON2, IDNO},
               {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
               {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
               {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
               {MB_RETRYCANCEL, IDRETRY}};
  for (const auto& c : cases) EXPECT_EQ(DefaultMessageBoxAnswer(c.Flags), c.Answer) << c.Flags;
}

TEST(ServicesTest, ScriptedDialogsRecordAndAnswer) {
  TScriptedDialogService dialogs;
  TScopedDialogService guard(dialogs);
  dialogs.Answers.push_back(IDNO);
  EXPECT_EQ(ShowMessage("a", "b", MB_YESNO), IDNO);
  EXPECT_EQ(ShowMessage("c", "d", MB_YESNO), IDYES);
  ASSERT_EQ(dialogs.Messages.size(), 2u);
  EXPECT_EQ(dialogs.Messages[1].Text, "c");
  EXPECT_EQ(dialogs.Messages[1].Caption, "d");

  int value = 0;
  bool execCalled = false;
  dialogs.ModalHandlers["TFormA"] = [](void* dialog) {
    *static_cast<int*>(dialog) = 42;
    return IDOK;
  };
  EXPECT_EQ(Dialogs().RunModal("TFormA", &value, [&] { return execCalled = true, IDOK; }), IDOK);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(Dialogs().RunModal("TFormB", &value, [&] { return execCalled = true, IDOK; }), IDCANCEL);
  EXPECT_FALSE(execCalled);
  EXPECT_EQ(dialogs.ModalShown, (std::vector<std::string>{"TFormA", "TFormB"}));

  dialogs.FolderAnswers.push_back(fs::path("/x"));
  EXPECT_EQ(Dialogs().SelectFolder("pick", "/"), fs::path("/x"));
  EXPECT_EQ(Dialogs().SelectFolder("pick", "/"), std::nullopt);
}

TEST(ServicesTest, GuardedShellOpenOpensOnlyDocumentsInsideTheFolder) {
  TTempFolder root("shell");
  TTempFolder outside("shell-out");
  fs::create_directories(root.Path() / "sub");
  WriteFile(root / "manual.pdf", "%PDF-1.4");
  WriteFile(root.Path() / "sub" / "note.txt", "text");
  WriteFile(root / "setup.exe", "MZ..");
  WriteFile(root / "run.sh", "#!/bin/sh\n");
  WriteFile(root / "script.txt", "#!/bin/sh\n");
  WriteFile(root / "prog.dat", "\x7f" "ELF");
  WriteFile(root / "marked.pdf", "%PDF");
  fs::permissions(root / "marked.pdf", fs::perms::owner_exec, fs::perm_options::add);
  WriteFile(outside / "secret.pdf", "%PDF");
  fs::create_symlink(outside / "secret.pdf", root / "link.pdf");

  struct {
    fs::path File;
    bool Opened;
  } cases[] = {
      {root / "manual.pdf", true},
      {root.Path() / "sub" / "note.txt", true},
      {root.Path() / "sub" / ".." / "manual.pdf", true},
      {root / "setup.exe", false},
      {root / "run.sh", false},
      {root / "script.txt", false},
      {root / "prog.dat", false},
      {root / "marked.pdf", false},
      {outside / "secret.pdf", false},
      {root.Path() / ".." / (outside.Path().filename().string() + "/secret.pdf"), false},
      {root / "link.pdf", false},
      {root / "missing.pdf", false},
  };
  for (const auto& c : cases) {
    TScriptedDialogService dialogs;
    TScopedDialogService dialogGuard(dialogs);
    TRecordingShellService shell;
    TScopedShellService shellGuard(shell);
    EXPECT_EQ(GuardedShellOpen(c.File, root.Path()), c.Opened) << c.File;
    EXPECT_EQ(shell.Opened.size(), c.Opened ? 1u : 0u) << c.File;
    EXPECT_EQ(dialogs.Messages.size(), c.Opened ? 0u : 1u) << c.File;
  }
}

TEST(ServicesTest, RecordingProcessServiceReturnsInsteadOfEnding) {
  TRecordingProcessService processes;
  TScopedProcessService guard(processes);
  processes.StartResult = false;
  EXPECT_FALSE(Processes().StartProgram("/x/HalvoBrowser", {"a"}, "/x"));
  Processes().EndProcess(3);
  ASSERT_EQ(processes.Started.size(), 1u);
  EXPECT_EQ(processes.Started[0].Args, std::vector<std::string>{"a"});
  EXPECT_EQ(processes.ExitCode, 3);
}

}  // namespace

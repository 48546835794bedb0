#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform_Services.h"
#include "Platform_TestSupport.h"
#include "Platform_Text.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Taking a std::string keeps zero bytes and others that are not text. The stream closes on return,
// so the content is on disk before the file is examined.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The MB_DEFBUTTON flags count positions among the buttons shown, not particular answers: the
// third button is Cancel for MB_YESNOCANCEL but Ignore for MB_ABORTRETRYIGNORE. Icon bits do not
// affect the result.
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
  // One answer is queued for two questions. The first takes IDNO; the second finds the queue empty
  // and gets the default button, which is Yes for MB_YESNO.
  dialogs.Answers.push_back(IDNO);
  EXPECT_EQ(ShowMessage("a", "b", MB_YESNO), IDNO);
  EXPECT_EQ(ShowMessage("c", "d", MB_YESNO), IDYES);
  ASSERT_EQ(dialogs.Messages.size(), 2u);
  EXPECT_EQ(dialogs.Messages[1].Text, "c");
  EXPECT_EQ(dialogs.Messages[1].Caption, "d");

  int value = 0;
  bool execCalled = false;
  // Handlers are found by the dialog's class name and receive it as an untyped pointer, so the
  // cast must match what RunModal was given, here the address of an int.
  dialogs.ModalHandlers["TFormA"] = [](void* dialog) {
    *static_cast<int*>(dialog) = 42;
    return IDOK;
  };
  EXPECT_EQ(Dialogs().RunModal("TFormA", &value, [&] { return execCalled = true, IDOK; }), IDOK);
  EXPECT_EQ(value, 42);
  // TFormB has no handler, so it counts as cancelled. It is still listed in ModalShown, and its
  // own callback is not run either.
  EXPECT_EQ(Dialogs().RunModal("TFormB", &value, [&] { return execCalled = true, IDOK; }), IDCANCEL);
  EXPECT_FALSE(execCalled);
  EXPECT_EQ(dialogs.ModalShown, (std::vector<std::string>{"TFormA", "TFormB"}));

  dialogs.FolderAnswers.push_back(fs::path("/x"));
  EXPECT_EQ(Dialogs().SelectFolder("pick", "/"), fs::path("/x"));
  // The only folder answer has been used up, so this call acts like a cancelled selection.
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
  // The extension is the same as that of note.txt, which opens; the leading #! is what gets this
  // file refused.
  WriteFile(root / "script.txt", "#!/bin/sh\n");
  // The literal is split because a hex escape takes in all hex digits that follow, and the E of
  // ELF would be read as one.
  WriteFile(root / "prog.dat", "\x7f" "ELF");
  // A medium that marks every file executable: documents still open, programs and scripts do not.
  const auto marked = [&](const char* name, const std::string& bytes) {
    WriteFile(root / name, bytes);
    // The add option keeps the existing permission bits, so the file stays readable while gaining
    // the execute marks.
    fs::permissions(root / name, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
  };
  marked("marked.pdf", "%PDF-1.4 marked");
  // The upper-case extension must be recognised like a lower-case one.
  marked("PHOTO.JPG", "\xFF\xD8\xFF\xE0");
  marked("empty.txt", "");
  marked("elf.pdf", "\x7f" "ELF\x02\x01");
  marked("script.pdf", "#!/bin/sh\necho");
  // The leading MZ bytes outweigh the document extension.
  marked("windows.doc", "MZ\x90");
  marked("plain.dat", "data");
  // The content looks like a PDF, but without an extension the file is refused.
  marked("noext", "%PDF");
  WriteFile(root / "unmarked_elf.pdf", "\x7f" "ELF");
  WriteFile(outside / "secret.pdf", "%PDF");
  // The link lies inside the allowed folder but its target does not, so checking the path as
  // written would not be enough.
  fs::create_symlink(outside / "secret.pdf", root / "link.pdf");

  // Paths with .. are judged by where they end up: sub/../manual.pdf is back in the root and
  // opens, while the row that climbs out and into the other folder is refused.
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
      {root / "marked.pdf", true},
      {root / "PHOTO.JPG", true},
      {root / "empty.txt", true},
      {root / "elf.pdf", false},
      {root / "script.pdf", false},
      {root / "windows.doc", false},
      {root / "plain.dat", false},
      {root / "noext", false},
      {root / "unmarked_elf.pdf", false},
      {outside / "secret.pdf", false},
      {root.Path() / ".." / (outside.Path().filename().string() + "/secret.pdf"), false},
      {root / "link.pdf", false},
      {root / "missing.pdf", false},
  };
  // Fresh services for each row keep the counts below separate: one opened file and no message, or
  // no file and exactly one message.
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

// The folder a caller allows must itself lie inside the publication folder, canonically: an issue folder that is a
// link to a folder outside the publication opens nothing there, one that links inside the publication does.
TEST(ServicesTest, GuardedShellOpenStaysInsideThePublication) {
  TTempFolder publication("shell-pub");
  TTempFolder outside("shell-elsewhere");
  fs::create_directories(publication.Path() / "DMC-A" / "001");
  WriteFile(publication.Path() / "DMC-A" / "001" / "own.pdf", "%PDF");
  WriteFile(outside / "secret.pdf", "%PDF");
  fs::create_directories(outside.Path() / "sub");
  WriteFile(outside.Path() / "sub" / "deep.pdf", "%PDF");
  fs::create_directory_symlink(outside.Path(), publication.Path() / "DMC-B");
  fs::create_directory_symlink(publication.Path() / "DMC-A" / "001", publication.Path() / "DMC-C");
  fs::create_directories(publication.Path() / "DMC-D");
  // Here the link sits one level deeper, under a real folder, so looking only at the first
  // component below the publication would miss it.
  fs::create_directory_symlink(outside.Path() / "sub", publication.Path() / "DMC-D" / "001");

  const fs::path pub = publication.Path();
  struct {
    const char* What;
    // Root is the folder the caller allows, Boundary the folder that must contain Root. An empty
    // Boundary sets no such limit, so in the last row the linked folder's own file opens.
    fs::path File, Root, Boundary;
    bool Opened;
  } cases[] = {
      {"an issue folder of the publication", pub / "DMC-A" / "001" / "own.pdf", pub / "DMC-A" / "001", pub, true},
      {"a linked folder pointing outside", pub / "DMC-B" / "secret.pdf", pub / "DMC-B", pub, false},
      {"a linked issue folder deeper down", pub / "DMC-D" / "001" / "deep.pdf", pub / "DMC-D" / "001", pub, false},
      {"a linked folder pointing inside", pub / "DMC-C" / "own.pdf", pub / "DMC-C", pub, true},
      {"a root given outside the publication", outside / "secret.pdf", outside.Path(), pub, false},
      {"a root above the publication", pub / "DMC-A" / "001" / "own.pdf", pub.parent_path(), pub, false},
      {"no boundary: the caller's folder only", pub / "DMC-B" / "secret.pdf", pub / "DMC-B", fs::path(), true},
  };
  for (const auto& c : cases) {
    // Each row runs with the boundary passed as an argument and again with it set for the whole
    // process; both ways must decide alike.
    for (bool scoped : {false, true}) {
      TScriptedDialogService dialogs;
      TScopedDialogService dialogGuard(dialogs);
      TRecordingShellService shell;
      TScopedShellService shellGuard(shell);
      bool opened = false;
      if (scoped) {
        // The guard has to live until after the call, because its destructor puts the previous
        // boundary back.
        TScopedShellOpenBoundary boundary(c.Boundary);
        opened = GuardedShellOpen(c.File, c.Root);
      } else {
        opened = GuardedShellOpen(c.File, c.Root, c.Boundary);
      }
      EXPECT_EQ(opened, c.Opened) << c.What << (scoped ? " (process boundary)" : "");
      EXPECT_EQ(shell.Opened.size(), c.Opened ? 1u : 0u) << c.What;
      EXPECT_EQ(dialogs.Messages.size(), c.Opened ? 0u : 1u) << c.What;
    }
  }
  EXPECT_TRUE(ShellOpenBoundary().empty()) << "the guard restores the boundary";
}

TEST(ServicesTest, RecordingProcessServiceReturnsInsteadOfEnding) {
  TRecordingProcessService processes;
  TScopedProcessService guard(processes);
  // StartProgram will report this result, yet the attempt is recorded all the same.
  processes.StartResult = false;
  EXPECT_FALSE(Processes().StartProgram("/x/HalvoBrowser", {"a"}, "/x"));
  // The recording service only notes the exit code and returns; the real effect would end the test
  // run here.
  Processes().EndProcess(3);
  ASSERT_EQ(processes.Started.size(), 1u);
  EXPECT_EQ(processes.Started[0].Args, std::vector<std::string>{"a"});
  EXPECT_EQ(processes.ExitCode, 3);
}

}  // namespace

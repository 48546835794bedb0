// Everything that leaves the process or blocks for the user goes through one of these services: message boxes and
// modal dialogs, the shell's "open", starting a program and ending the process. Each has a real backend (Qt, the
// desktop, the operating system) and a recording one for tests; a test installs its own with a TScoped... guard, so no
// test pops up a window, opens a file with the desktop or ends the test runner. The header is free of Qt; texts are
// CP1251 like every text of the system.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Message box flags and answers, numbered as the Windows message box numbers them (hosts store and compare them).
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
};
// Answers; the modal results of the class library's dialogs use the same numbers (mrOk 1, mrCancel 2, ...).
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// The answer a message box gives when the user just presses Enter: its default button.
int DefaultMessageBoxAnswer(unsigned flags);

class IDialogService {
 public:
  virtual ~IDialogService() = default;
  IDialogService() = default;
  IDialogService(const IDialogService&) = delete;
  IDialogService& operator=(const IDialogService&) = delete;

  // Shows a message box and returns the ID of the button pressed.
  virtual int MessageBox(std::string_view text, std::string_view caption, unsigned flags) = 0;
  // Shows a modal dialog. `dialog` is the dialog object (a widget of the caller's) and `name` its class name; the
  // real service calls `exec`, which shows it and returns its modal result; a scripted service lets a test fill the
  // dialog and answer instead.
  virtual int RunModal(std::string_view name, void* dialog, const std::function<int()>& exec) = 0;
  // Asks for a folder; nullopt when cancelled.
  virtual std::optional<std::filesystem::path> SelectFolder(std::string_view caption,
                                                            const std::filesystem::path& start) = 0;
  // Asks for a file name to save to or to open. `filter` is in the class library's form, pairs of description and
  // patterns joined by "|" ("Документ (*.sgm)|*.sgm|Все файлы (*.*)|*.*"); nullopt when cancelled.
  virtual std::optional<std::filesystem::path> SaveFileName(std::string_view caption,
                                                            const std::filesystem::path& initial,
                                                            std::string_view filter) = 0;
  virtual std::optional<std::filesystem::path> OpenFileName(std::string_view caption,
                                                            const std::filesystem::path& initial,
                                                            std::string_view filter) = 0;
};

class IShellService {
 public:
  virtual ~IShellService() = default;
  IShellService() = default;
  IShellService(const IShellService&) = delete;
  IShellService& operator=(const IShellService&) = delete;
  // Opens a document with the program the desktop associates with it. True when the desktop took it.
  virtual bool OpenDocument(const std::filesystem::path& file) = 0;
};

class IProcessService {
 public:
  virtual ~IProcessService() = default;
  IProcessService() = default;
  IProcessService(const IProcessService&) = delete;
  IProcessService& operator=(const IProcessService&) = delete;
  // Starts a program detached from this process. True when it started.
  virtual bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const std::filesystem::path& workDir) = 0;
  // Ends this process with an exit code (the real service does not return).
  virtual void EndProcess(int exitCode) = 0;
};

// The services in force: the real ones unless a guard below replaced them.
IDialogService& Dialogs();
IShellService& Shell();
IProcessService& Processes();

// Shortcut: a message box through the dialog service.
int ShowMessage(std::string_view text, std::string_view caption, unsigned flags = MB_OK);

// The guarded shell "open": the file must exist as a regular file inside `allowedRoot` (both compared as canonical
// paths, so links and ".." cannot lead out), `allowedRoot` itself must lie inside `boundary` when that is not empty
// (canonically too: an issue folder that is a link to elsewhere is no way out of the publication), and the file must
// not be a program or a script (see LooksExecutable). Anything else is refused with a message box naming the file
// and gives false, as does a desktop that cannot open it.
bool GuardedShellOpen(const std::filesystem::path& file, const std::filesystem::path& allowedRoot,
                      const std::filesystem::path& boundary);
// The same within the process's boundary (ShellOpenBoundary).
bool GuardedShellOpen(const std::filesystem::path& file, const std::filesystem::path& allowedRoot);
// The folder every guarded shell "open" of the process stays inside (the viewer's publication folder); empty, the
// default, sets no bound beyond the caller's folder.
void SetShellOpenBoundary(const std::filesystem::path& folder);
const std::filesystem::path& ShellOpenBoundary();
// True when the file is a program or a script: a program's or script's extension, content starting like one ("#!",
// ELF, "MZ"), or the execute bit, except on a file with a document's extension (".pdf", ".doc", ".jpg" ...) whose
// content starts like no program: media that mark every file executable (FAT, exFAT, NTFS without permissions) still
// open their documents.
bool LooksExecutable(const std::filesystem::path& file);
// True for the extensions of documents, pictures and media that the desktop opens in a viewer or player.
bool DocumentExtension(const std::filesystem::path& file);
// True when `path` lies inside `root` (or is it), both taken canonically; false when either does not exist.
bool IsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& root);

// Sets the shell-open boundary for the lifetime of the guard.
class TScopedShellOpenBoundary {
 public:
  explicit TScopedShellOpenBoundary(const std::filesystem::path& folder);
  ~TScopedShellOpenBoundary();
  TScopedShellOpenBoundary(const TScopedShellOpenBoundary&) = delete;
  TScopedShellOpenBoundary& operator=(const TScopedShellOpenBoundary&) = delete;

 private:
  std::filesystem::path previous_;
};

// Replaces a service for the lifetime of the guard.
class TScopedDialogService {
 public:
  explicit TScopedDialogService(IDialogService& service);
  ~TScopedDialogService();
  TScopedDialogService(const TScopedDialogService&) = delete;
  TScopedDialogService& operator=(const TScopedDialogService&) = delete;

 private:
  IDialogService* previous_;
};
class TScopedShellService {
 public:
  explicit TScopedShellService(IShellService& service);
  ~TScopedShellService();
  TScopedShellService(const TScopedShellService&) = delete;
  TScopedShellService& operator=(const TScopedShellService&) = delete;

 private:
  IShellService* previous_;
};
class TScopedProcessService {
 public:
  explicit TScopedProcessService(IProcessService& service);
  ~TScopedProcessService();
  TScopedProcessService(const TScopedProcessService&) = delete;
  TScopedProcessService& operator=(const TScopedProcessService&) = delete;

 private:
  IProcessService* previous_;
};

// A dialog service for tests: records every message box and answers from a queue (else the default button); modal
// dialogs are handed to the handler registered for their name (else recorded and answered IDCANCEL); folder and
// file questions answer from queues (else cancelled).
class TScriptedDialogService : public IDialogService {
 public:
  struct TMessage {
    std::string Text, Caption;
    unsigned Flags = 0;
  };
  int MessageBox(std::string_view text, std::string_view caption, unsigned flags) override;
  int RunModal(std::string_view name, void* dialog, const std::function<int()>& exec) override;
  std::optional<std::filesystem::path> SelectFolder(std::string_view caption,
                                                    const std::filesystem::path& start) override;
  std::optional<std::filesystem::path> SaveFileName(std::string_view caption, const std::filesystem::path& initial,
                                                    std::string_view filter) override;
  std::optional<std::filesystem::path> OpenFileName(std::string_view caption, const std::filesystem::path& initial,
                                                    std::string_view filter) override;

  std::vector<TMessage> Messages;
  std::deque<int> Answers;
  std::map<std::string, std::function<int(void* dialog)>, std::less<>> ModalHandlers;
  std::vector<std::string> ModalShown;
  std::deque<std::optional<std::filesystem::path>> FolderAnswers, FileAnswers;
  std::vector<std::string> FileQuestions;  // the captions asked, folder and file alike, in order
};

// A shell for tests: records what it was asked to open and answers `Result`.
class TRecordingShellService : public IShellService {
 public:
  bool OpenDocument(const std::filesystem::path& file) override;
  std::vector<std::filesystem::path> Opened;
  bool Result = true;
};

// A process service for tests: records program starts (answering `StartResult`) and the exit code asked for, and
// returns instead of ending the process.
class TRecordingProcessService : public IProcessService {
 public:
  struct TStart {
    std::filesystem::path Program;
    std::vector<std::string> Args;
    std::filesystem::path WorkDir;
  };
  bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::filesystem::path& workDir) override;
  void EndProcess(int exitCode) override;
  std::vector<TStart> Started;
  bool StartResult = true;
  std::optional<int> ExitCode;
};

}  // namespace platform

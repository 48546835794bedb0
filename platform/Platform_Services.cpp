/*
 * Routes message boxes, file dialogs, desktop opening and process control through replaceable
 * services. Callers reach a backend through Dialogs, Shell and Processes, which return the
 * installed replacement or else the Qt or system one. The scoped guards swap the replacement
 * pointers and put the old ones back, so they must end in reverse order of creation.
 * GuardedShellOpen checks a file's kind, place and content before handing it to the shell service,
 * and reports refusals through the dialog service. The process-wide open boundary and the three
 * service pointers are shared state without locking.
 */
#include "Platform_Services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "Platform_Paths.h"
#include "Platform_QtText.h"
#include "Platform_Text.h"

namespace platform {

namespace fs = std::filesystem;

// Looks up the default button by button set (low four bits) and position. For example,
// MB_YESNOCANCEL | MB_DEFBUTTON2 is 0x103, so the set is 3 and second[3] gives IDNO. Sets with
// fewer than three buttons repeat their last one in the third table.
int DefaultMessageBoxAnswer(unsigned flags) {
  static const int first[] = {IDOK, IDOK, IDABORT, IDYES, IDYES, IDRETRY};
  static const int second[] = {IDOK, IDCANCEL, IDRETRY, IDNO, IDNO, IDCANCEL};
  static const int third[] = {IDOK, IDCANCEL, IDIGNORE, IDCANCEL, IDNO, IDCANCEL};
  unsigned set = flags & 0xF;
  // Keeps the index within the six entries; an unknown set counts as a plain OK box, as it does in
  // MessageBox below.
  if (set > 5) set = 0;
  if (flags & MB_DEFBUTTON3) return third[set];
  if (flags & MB_DEFBUTTON2) return second[set];
  return first[set];
}

namespace {

// "Description (*.a)|*.a|All (*.*)|*.*" -> "Description (*.a) (*.a);;All (*.*) (*.*)" as Qt wants it.
QString QtFilter(std::string_view filter) {
  // Takes the parts in pairs, so a trailing description without patterns is dropped and an empty
  // filter gives an empty result. Qt separates patterns by spaces: "Images|*.jpg;*.png" becomes
  // "Images (*.jpg *.png)".
  QStringList parts = ToQString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    out << parts[i] + " (" + patterns + ")";
  }
  return out.join(";;");
}

// Null when there is no widget application, as activeWindow belongs to QApplication; dialogs then
// have no parent.
QWidget* ActiveWindow() { return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeWindow() : nullptr; }

class TQtDialogService : public IDialogService {
 public:
  int MessageBox(std::string_view text, std::string_view caption, unsigned flags) override {
    // Without a widget application no box can be shown, so the text goes to stderr as UTF-8 and
    // the caller gets the default answer without waiting.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
      std::fprintf(stderr, "%s: %s\n", Utf8FromCp1251(caption).c_str(), Utf8FromCp1251(text).c_str());
      return DefaultMessageBoxAnswer(flags);
    }
    QMessageBox box(ActiveWindow());
    box.setWindowTitle(ToQString(caption));
    box.setText(ToQString(text));
    // The icon is a number, not a set of bits: MB_ICONWARNING (0x30) contains the bits of both
    // error (0x10) and question (0x20), so the whole field is compared.
    switch (flags & 0xF0) {
      case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    struct TButton {
      QMessageBox::StandardButton Button;
      int Id;
    };
    std::vector<TButton> buttons;
    switch (flags & 0xF) {
      case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
      case MB_ABORTRETRYIGNORE:
        buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
      case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
      case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
      case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
      default: buttons = {{QMessageBox::Ok, IDOK}}; break;
    }
    QMessageBox::StandardButtons set;
    for (const TButton& b : buttons) set |= b.Button;
    box.setStandardButtons(set);
    // The same function gives the answer when no box can be shown, so pressing Enter and running
    // without a window agree.
    int def = DefaultMessageBoxAnswer(flags);
    for (const TButton& b : buttons)
      if (b.Id == def) box.setDefaultButton(b.Button);
    auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const TButton& b : buttons)
      if (b.Button == pressed) return b.Id;
    // Used when the result matches no offered button. It gives IDCANCEL even for sets that have no
    // Cancel button, such as MB_YESNO.
    return (flags & 0xF) == MB_OK ? IDOK : IDCANCEL;
  }
  // The name and dialog object matter only to a scripted service; here an empty exec counts as
  // cancelled.
  int RunModal(std::string_view, void*, const std::function<int()>& exec) override { return exec ? exec() : IDCANCEL; }
  std::optional<fs::path> SelectFolder(std::string_view caption, const fs::path& start) override {
    QString dir = QFileDialog::getExistingDirectory(ActiveWindow(), ToQString(caption), PathToQString(start));
    // Qt returns an empty string on cancel; the two file dialogs below rely on this too.
    if (dir.isEmpty()) return std::nullopt;
    return PathFromQString(dir);
  }
  std::optional<fs::path> SaveFileName(std::string_view caption, const fs::path& initial,
                                       std::string_view filter) override {
    QString name =
        QFileDialog::getSaveFileName(ActiveWindow(), ToQString(caption), PathToQString(initial), QtFilter(filter));
    if (name.isEmpty()) return std::nullopt;
    return PathFromQString(name);
  }
  std::optional<fs::path> OpenFileName(std::string_view caption, const fs::path& initial,
                                       std::string_view filter) override {
    QString name =
        QFileDialog::getOpenFileName(ActiveWindow(), ToQString(caption), PathToQString(initial), QtFilter(filter));
    if (name.isEmpty()) return std::nullopt;
    return PathFromQString(name);
  }
};

class TDesktopShellService : public IShellService {
 public:
  bool OpenDocument(const fs::path& file) override {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(PathToQString(file)));
  }
};

class TSystemProcessService : public IProcessService {
 public:
  bool StartProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& workDir) override {
    QStringList list;
    // Each argument stays a separate list element, so spaces inside it need no quoting.
    for (const std::string& a : args) list << ToQString(a);
    return QProcess::startDetached(PathToQString(program), list, PathToQString(workDir));
  }
  void EndProcess(int exitCode) override {
    std::fflush(nullptr);
    // std::exit runs static destructors but does not unwind the stack, so destructors of the
    // callers' local objects do not run.
    std::exit(exitCode);
  }
};

TQtDialogService& QtDialogs() {
  static TQtDialogService service;
  return service;
}
TDesktopShellService& DesktopShell() {
  static TDesktopShellService service;
  return service;
}
TSystemProcessService& SystemProcesses() {
  static TSystemProcessService service;
  return service;
}

// Null selects the real backend. The pointers do not own what they point to.
IDialogService* currentDialogs = nullptr;
IShellService* currentShell = nullptr;
IProcessService* currentProcesses = nullptr;

// Extensions of programs and scripts of Windows and of Linux desktops.
bool ExecutableExtension(const fs::path& file) {
  static const char* const kExtensions[] = {
      ".exe", ".com", ".bat", ".cmd", ".msi", ".msp", ".scr", ".pif", ".cpl", ".dll", ".vbs", ".vbe", ".js",
      ".jse", ".wsf", ".wsh", ".ps1", ".psm1", ".hta", ".reg", ".lnk", ".url", ".inf", ".jar", ".sh", ".bash",
      ".csh", ".ksh", ".zsh", ".fish", ".py", ".pyw", ".pl", ".rb", ".php", ".tcl", ".lua", ".desktop", ".run",
      ".bin", ".appimage", ".so", ".deb", ".rpm", ".apk", ".command", ".elf", ".out"};
  // Only the last extension counts, with its dot: "report.pdf.exe" is judged as ".exe".
  std::string ext = FromFsPath(file.extension());
  for (const char* e : kExtensions)
    if (SameText(ext, e)) return true;
  return false;
}

// Extensions of documents, pictures and media: what an attachment of a publication is.
bool DocumentExtensionText(const std::string& ext) {
  static const char* const kExtensions[] = {
      ".pdf", ".djvu", ".doc", ".docx", ".rtf", ".txt", ".odt", ".xls", ".xlsx", ".ods", ".csv", ".ppt", ".pptx",
      ".odp", ".htm", ".html", ".xml", ".jpg", ".jpeg", ".png", ".gif", ".bmp", ".tif", ".tiff", ".svg", ".cgm",
      ".wmf", ".emf", ".wav", ".mp3", ".ogg", ".avi", ".mpg", ".mpeg", ".mp4", ".wmv", ".mov", ".mkv"};
  for (const char* e : kExtensions)
    if (SameText(ext, e)) return true;
  return false;
}

// Content that starts like a script ("#!"), an ELF program or a Windows program ("MZ").
bool StartsLikeProgram(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[4] = {};
  in.read(head, 4);
  // The count guards the comparisons: a file shorter than a signature cannot match it, and one
  // that cannot be opened gives 0 and so false.
  const std::streamsize n = in.gcount();
  if (n >= 2 && head[0] == '#' && head[1] == '!') return true;
  if (n >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return true;
  if (n >= 2 && head[0] == 'M' && head[1] == 'Z') return true;
  return false;
}

fs::path& Boundary() {
  static fs::path boundary;
  return boundary;
}

}  // namespace

// The choice is made on each call, so a guard takes effect at once; a reference kept past the
// guard's end would still name the replaced service.
IDialogService& Dialogs() { return currentDialogs ? *currentDialogs : QtDialogs(); }
IShellService& Shell() { return currentShell ? *currentShell : DesktopShell(); }
IProcessService& Processes() { return currentProcesses ? *currentProcesses : SystemProcesses(); }

int ShowMessage(std::string_view text, std::string_view caption, unsigned flags) {
  return Dialogs().MessageBox(text, caption, flags);
}

// Compares whole path components, so "/pub/a2" is not inside "/pub/a" as a plain prefix test would
// say. With root "/pub/a", the path "/pub/a/x.pdf" matches until the root runs out and gives true,
// while "/pub" ends first and gives false.
bool IsInsideFolder(const fs::path& path, const fs::path& root) {
  std::error_code ec;
  fs::path p = fs::canonical(path, ec);
  if (ec) return false;
  fs::path r = fs::canonical(root, ec);
  if (ec) return false;
  auto pi = p.begin();
  for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
    if (pi == p.end() || *pi != *ri) return false;
  }
  return true;
}

bool DocumentExtension(const fs::path& file) { return DocumentExtensionText(FromFsPath(file.extension())); }

bool LooksExecutable(const fs::path& file) {
  // Extension and content decide before the execute bit, so a ".pdf" starting with "MZ" is still a
  // program.
  if (ExecutableExtension(file) || StartsLikeProgram(file)) return true;
  std::error_code ec;
  const fs::perms perms = fs::status(file, ec).permissions();
  const bool executeBit =
      !ec && (perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
  // With the execute bit set, "notes" counts as a program but "notes.pdf" does not. If the status
  // cannot be read, the bit counts as unset.
  return executeBit && !DocumentExtension(file);
}

void SetShellOpenBoundary(const fs::path& folder) { Boundary() = folder; }
const fs::path& ShellOpenBoundary() { return Boundary(); }

// The old boundary is copied in the initialiser, before the body overwrites it.
TScopedShellOpenBoundary::TScopedShellOpenBoundary(const fs::path& folder) : previous_(Boundary()) {
  Boundary() = folder;
}
TScopedShellOpenBoundary::~TScopedShellOpenBoundary() { Boundary() = previous_; }

bool GuardedShellOpen(const fs::path& file, const fs::path& allowedRoot) {
  return GuardedShellOpen(file, allowedRoot, ShellOpenBoundary());
}

bool GuardedShellOpen(const fs::path& file, const fs::path& allowedRoot, const fs::path& boundary) {
  std::error_code ec;
  std::string name = FromFsPath(file.filename());
  // Checked first so that a missing file or a folder is reported as not found rather than
  // forbidden.
  if (!fs::is_regular_file(file, ec)) {
    ShowMessage(Cp1251FromUtf8(u8"Файл не найден: ") + name, Cp1251FromUtf8(u8"Ошибка"), MB_OK | MB_ICONERROR);
    return false;
  }
  // The caller's folder is taken canonically as well: a folder that links elsewhere does not widen the bound.
  const bool confined =
      IsInsideFolder(file, allowedRoot) && (boundary.empty() || IsInsideFolder(allowedRoot, boundary));
  // LooksExecutable reads the file, and the short circuit keeps it from opening one outside the
  // bounds.
  if (!confined || LooksExecutable(file)) {
    ShowMessage(Cp1251FromUtf8(u8"Открытие этого файла запрещено: ") + name, Cp1251FromUtf8(u8"Ошибка"),
                MB_OK | MB_ICONERROR);
    return false;
  }
  // The desktop gets the resolved path, not a link or a path with "..".
  return Shell().OpenDocument(fs::canonical(file, ec));
}

// The guard keeps only a pointer, so the service must outlive it. The shell and process guards
// below work the same way.
TScopedDialogService::TScopedDialogService(IDialogService& service) : previous_(currentDialogs) {
  currentDialogs = &service;
}
TScopedDialogService::~TScopedDialogService() { currentDialogs = previous_; }
TScopedShellService::TScopedShellService(IShellService& service) : previous_(currentShell) { currentShell = &service; }
TScopedShellService::~TScopedShellService() { currentShell = previous_; }
TScopedProcessService::TScopedProcessService(IProcessService& service) : previous_(currentProcesses) {
  currentProcesses = &service;
}
TScopedProcessService::~TScopedProcessService() { currentProcesses = previous_; }

// The message is recorded before an answer is chosen, so tests see it whether or not one was
// queued.
int TScriptedDialogService::MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
  Messages.push_back({std::string(text), std::string(caption), flags});
  if (Answers.empty()) return DefaultMessageBoxAnswer(flags);
  int answer = Answers.front();
  Answers.pop_front();
  return answer;
}

// The exec callback is ignored, so the real dialog is not run from here. The handler gets the
// dialog as an untyped pointer and has to cast it to the right type itself.
int TScriptedDialogService::RunModal(std::string_view name, void* dialog, const std::function<int()>&) {
  ModalShown.emplace_back(name);
  auto it = ModalHandlers.find(name);
  if (it == ModalHandlers.end()) return IDCANCEL;
  return it->second(dialog);
}

namespace {
// A queued nullopt plays a cancelled question, as does an empty queue, but the queued one is used
// up.
std::optional<fs::path> NextAnswer(std::deque<std::optional<fs::path>>& answers) {
  if (answers.empty()) return std::nullopt;
  std::optional<fs::path> a = answers.front();
  answers.pop_front();
  return a;
}
}  // namespace

std::optional<fs::path> TScriptedDialogService::SelectFolder(std::string_view caption, const fs::path&) {
  FileQuestions.emplace_back(caption);
  return NextAnswer(FolderAnswers);
}
// Save and open questions draw from the same FileAnswers queue, so tests must queue answers in the
// order the questions come.
std::optional<fs::path> TScriptedDialogService::SaveFileName(std::string_view caption, const fs::path&,
                                                             std::string_view) {
  FileQuestions.emplace_back(caption);
  return NextAnswer(FileAnswers);
}
std::optional<fs::path> TScriptedDialogService::OpenFileName(std::string_view caption, const fs::path&,
                                                             std::string_view) {
  FileQuestions.emplace_back(caption);
  return NextAnswer(FileAnswers);
}

bool TRecordingShellService::OpenDocument(const fs::path& file) {
  Opened.push_back(file);
  return Result;
}

bool TRecordingProcessService::StartProgram(const fs::path& program, const std::vector<std::string>& args,
                                            const fs::path& workDir) {
  Started.push_back({program, args, workDir});
  return StartResult;
}
// Unlike the real service this returns, so the caller's code after EndProcess goes on running in a
// test.
void TRecordingProcessService::EndProcess(int exitCode) { ExitCode = exitCode; }

}  // namespace platform

/*
 * Runs the merge dialog from folder choice to restart, with the text of the three edits as its
 * only record of the chosen folders. Button clicks and the Enter and Esc keys end in the same two
 * handlers; the update handler checks the folders in a fixed order, hands them to a fresh merge,
 * and closes the dialog only when that succeeds. The handlers leave their outcome in ModalResult
 * before the modal loop ends. The opening procedure then takes that answer and the result folder
 * from the form while it still exists, and acts on them once the form is destroyed.
 */
#include "UpdateBinUnit.h"

#include <sys/stat.h>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <string>

#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"
#include "Platform_Streams.h"
#include "Platform_Text.h"
#include "VoskUpdateUnit.h"

namespace fs = std::filesystem;

namespace {

constexpr char8_t kCaption[] = u8"Внесение обновлений";
constexpr char8_t kWarning[] = u8"Внимание!";
constexpr char8_t kHintCurrent[] = u8"Выберите каталог текущей документации";
constexpr char8_t kHintUpdate[] = u8"Выберите каталог обновлений";
constexpr char8_t kHintResult[] = u8"Выберите каталог обновленной документации";
constexpr char8_t kNested[] = u8"Включение каталогов друг в друга недопустимо!";
constexpr char8_t kNoCurrent[] = u8"Каталог текущей документации не существует!";
constexpr char8_t kNoUpdate[] = u8"Каталог обновлений не существует!";
constexpr char8_t kNoDatabase[] = u8"В каталоге обновлений отсуствует электронное руководство!";
constexpr char8_t kNoResult[] = u8"Каталог обновленной документации не существует!";
constexpr char8_t kMergeFailed[] = u8"Не удалось внести обновления!";
// The reason texts begin with a line break because they are appended to kMergeFailed within one
// message.
constexpr char8_t kCurrentDamaged[] = u8"\nФайлы текущей документации повреждены.";
constexpr char8_t kUpdateDamaged[] =
    u8"\nФайлы обновления повреждены или неполны (либо в каталоге обновлений не завершена запись).";
constexpr char8_t kResultPlace[] =
    u8"\nКаталог обновленной документации является точкой монтирования, или в его родительский каталог нельзя "
    u8"записать: обновленная документация собирается рядом с ним и заменяет его за один шаг.";
constexpr char8_t kStartFailed[] = u8"Не удалось запустить программу из каталога обновленной документации!";

// The program's own file name in the result folder.
constexpr std::string_view kProgramName = "HalvoBrowser";

QString Q(const char8_t* utf8) { return QString::fromUtf8(reinterpret_cast<const char*>(utf8)); }

void Warn(const char8_t* text) {
  platform::ShowMessage(platform::Cp1251FromUtf8(text), platform::Cp1251FromUtf8(kWarning),
                        platform::MB_OK | platform::MB_ICONWARNING);
}

fs::path EditPath(const QLineEdit* edit) { return platform::PathFromQString(edit->text().trimmed()); }

// A folder as the dialog shows it: with a trailing separator.
QString FolderText(const fs::path& dir) {
  // A text that already ends in a separator gets no second one: "/opt/docs" becomes "/opt/docs/",
  // while "/" stays "/".
  QString text = platform::PathToQString(dir);
  if (!text.endsWith('/')) text += '/';
  return text;
}

// The letter case of the name does not matter, so an update holding "INDEX.BIN" passes a check for
// "index.bin".
bool HasFile(const fs::path& dir, std::string_view name) {
  const auto file = platform::FindEntryCaseInsensitive(dir, name);
  return file && platform::FileExists(*file);
}

// The result's copy of the running installation: a regular file (no link) with the running program's bytes.
bool SameProgram(const fs::path& candidate, const fs::path& running) {
  // lstat looks at the entry itself, so a link fails the regular-file test even when it points to
  // an identical program. If either file cannot be read the answer is false; two failed reads do
  // not count as equal.
  struct stat st {};
  if (::lstat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto a = platform::ReadFileBytes(candidate);
  const auto b = platform::ReadFileBytes(running);
  return a && b && *a == *b;
}

// Takes the first QMainWindow among the top-level windows, otherwise the active window. That may
// be null, so callers test it before hiding or showing.
QWidget* ApplicationMainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(w)) return w;
  }
  return QApplication::activeWindow();
}

}  // namespace

// ModalResult starts as IDCANCEL, so closing the window by its title bar counts as a cancel
// without a handler of its own.
TUpdateBinForm::TUpdateBinForm(QWidget* Owner, const fs::path& ProgramDir)
    : QDialog(Owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ModalResult(platform::IDCANCEL),
      programDir_(ProgramDir) {
  setWindowTitle(Q(kCaption));
  setFixedSize(541, 137);
  setModal(true);

  // Builds one label, edit and button row and stores the widgets in the members passed by
  // reference. The edit sits 16 below the label: top 48 puts it at 64 to 85, clear of the next row
  // at 90. The dialog is the parent and deletes them.
  auto row = [this](int top, const char8_t* label, const char8_t* hint, QLabel*& l, QLineEdit*& e, QToolButton*& b) {
    l = new QLabel(Q(label), this);
    l->setGeometry(8, top, 400, 16);
    e = new QLineEdit(this);
    e->setGeometry(8, top + 16, 409, 21);
    e->setToolTip(Q(hint));
    l->setBuddy(e);
    b = new QToolButton(this);
    b->setText("...");
    b->setGeometry(421, top + 16, 23, 21);
    b->setToolTip(Q(hint));
    b->setFocusPolicy(Qt::NoFocus);
    // The dialog sees the edit's keys before the edit does, so Enter and Esc work while the user
    // is typing.
    e->installEventFilter(this);
  };
  row(6, u8"Каталог текущей документации", kHintCurrent, Dir1Label, Dir1Edit, Dir1Button);
  row(48, u8"Каталог обновлений", kHintUpdate, Dir2Label, Dir2Edit, Dir2Button);
  row(90, u8"Каталог обновленной документации", kHintResult, ResDirLabel, ResDirEdit, ResDirButton);
  Dir1Edit->setReadOnly(true);
  Dir1Edit->setEnabled(false);
  Dir1Button->setEnabled(false);

  UpdateBinSpeedBtn = new QPushButton(Q(u8"Обновить"), this);
  UpdateBinSpeedBtn->setGeometry(456, 22, 77, 25);
  CancelSpeedBtn = new QPushButton(Q(u8"Отмена"), this);
  CancelSpeedBtn->setGeometry(456, 54, 77, 25);
  for (QPushButton* b : {UpdateBinSpeedBtn, CancelSpeedBtn}) {
    // Enter is handled by FormKeyDown, so no button may become the dialog's default. Without
    // focus, a button click also leaves the keyboard in the edit.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
  }

  connect(UpdateBinSpeedBtn, &QPushButton::clicked, this, [this] { UpdateBinSpeedBtnClick(); });
  connect(CancelSpeedBtn, &QPushButton::clicked, this, [this] { CancelSpeedBtnClick(); });
  connect(Dir1Button, &QToolButton::clicked, this, [this] { BrowseClick(Dir1Edit, dir1Start_, kHintCurrent); });
  connect(Dir2Button, &QToolButton::clicked, this, [this] { BrowseClick(Dir2Edit, dir2Start_, kHintUpdate); });
  connect(ResDirButton, &QToolButton::clicked, this, [this] { BrowseClick(ResDirEdit, resDirStart_, kHintResult); });

  // Must follow the row calls, since it writes into Dir1Edit.
  FormCreate();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

void TUpdateBinForm::FormCreate() {
  Dir1Edit->setText(FolderText(programDir_));
  dir1Start_ = dir2Start_ = resDirStart_ = programDir_;
}

void TUpdateBinForm::BrowseClick(QLineEdit* Edit, fs::path& Start, const char8_t* Caption) {
  const auto chosen = platform::Dialogs().SelectFolder(platform::Cp1251FromUtf8(Caption), Start);
  // A cancelled choice changes neither the edit nor the starting folder. A path typed by hand does
  // not move the starting folder either.
  if (!chosen) return;
  Start = *chosen;
  Edit->setText(FolderText(*chosen));
}

bool TUpdateBinForm::FormKeyDown(int Key) {
  if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
    // The key counts as taken even when the update is refused with a warning, so it goes no
    // further.
    UpdateBinSpeedBtnClick();
    return true;
  }
  if (Key == Qt::Key_Escape) {
    CancelSpeedBtnClick();
    return true;
  }
  return false;
}

bool TUpdateBinForm::eventFilter(QObject* Watched, QEvent* Event) {
  // The type test must come first: the cast to QKeyEvent holds only for key events.
  if (Event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(Event)->key())) return true;
  return QDialog::eventFilter(Watched, Event);
}

void TUpdateBinForm::keyPressEvent(QKeyEvent* Event) {
  // Esc must not reach QDialog, which would reject the dialog by itself and bypass
  // CancelSpeedBtnClick.
  if (FormKeyDown(Event->key())) return;
  QDialog::keyPressEvent(Event);
}

void TUpdateBinForm::UpdateBinSpeedBtnClick() {
  // An empty path is never reported as nested, so a blank edit gets the message for its own
  // folder. Equal folders do count as nested: "/docs" clashes with "/docs" and "/docs/new", but
  // not with "/docs2".
  const fs::path current = EditPath(Dir1Edit);
  const fs::path update = EditPath(Dir2Edit);
  const fs::path result = EditPath(ResDirEdit);
  // Only the result folder must stand apart; the current and update folders may lie inside each other.
  if (FoldersNested(result, current) || FoldersNested(result, update)) return Warn(kNested);
  if (current.empty() || !platform::DirectoryExists(current)) return Warn(kNoCurrent);
  if (update.empty() || !platform::DirectoryExists(update)) return Warn(kNoUpdate);
  if (!HasFile(update, "index.bin") || !HasFile(update, "main.bin")) return Warn(kNoDatabase);
  if (result.empty() || !platform::DirectoryExists(result)) return Warn(kNoResult);
  TUpdateVosk merge;
  // Assigned only when set, because the merge already points to its own operations and uses the
  // pointer without a null test.
  if (FileOps) merge.FileOps = FileOps;
  bool merged = false;
  // merged stays false unless UpdateVosk returns true, so an exception stopped by the guard takes
  // the failure path too. The merge object lives outside the lambda so that Failure can be read
  // afterwards.
  GuardedCall("UpdateBinUnit", "UpdateBinSpeedBtnClick", [&] { merged = merge.UpdateVosk(current, update, result); });
  if (!merged) {
    std::string text = platform::Cp1251FromUtf8(kMergeFailed);
    // Other failures, such as ufFolders or ufFiles, have no reason text and show the general
    // message alone.
    const char8_t* reason = merge.Failure == ufCurrentDamaged  ? kCurrentDamaged
                            : merge.Failure == ufUpdateDamaged ? kUpdateDamaged
                            : merge.Failure == ufResultPlace   ? kResultPlace
                                                               : nullptr;
    if (reason) text += platform::Cp1251FromUtf8(reason);
    platform::ShowMessage(text, platform::Cp1251FromUtf8(kWarning), platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  ModalResult = platform::IDOK;
  done(QDialog::Accepted);
}

void TUpdateBinForm::CancelSpeedBtnClick() {
  ModalResult = platform::IDCANCEL;
  done(QDialog::Rejected);
}

TUpdateBinSetup DefaultUpdateBinSetup() {
  TUpdateBinSetup s;
  s.ProgramDir = platform::ProgramDir();
  std::error_code ec;
  // With the error code overload, a link that cannot be read gives an empty path instead of an
  // exception.
  s.RunningProgram = fs::read_symlink("/proc/self/exe", ec);
  return s;
}

void OpenUpdateBinDlg() { OpenUpdateBinDlg(DefaultUpdateBinSetup()); }

void OpenUpdateBinDlg(const TUpdateBinSetup& Setup) {
  QWidget* mainWindow = ApplicationMainWindow();
  fs::path result;
  int answer = platform::IDCANCEL;
  {
    TUpdateBinForm form(mainWindow, Setup.ProgramDir);
    // The answer is ModalResult, not the return value of exec, whose codes are Qt's own.
    answer = platform::Dialogs().RunModal("TUpdateBinForm", &form, [&form] {
      form.exec();
      return form.ModalResult;
    });
    // Read inside the block, because the edit is destroyed with the form at its end.
    result = EditPath(form.ResDirEdit);
  }
  if (answer != platform::IDOK || result.empty() || !platform::DirectoryExists(result)) return;
  if (mainWindow) mainWindow->hide();
  const fs::path program = result / std::string(kProgramName);
  // The program is started only after the comparison succeeds. A mismatch and a failed start both
  // fall through to the message below, and the merged folder stays as it is.
  if (SameProgram(program, Setup.RunningProgram) &&
      platform::Processes().StartProgram(program, {}, result)) {
    platform::Processes().EndProcess(0);
    return;
  }
  if (mainWindow) mainWindow->show();
  Warn(kStartFailed);
}

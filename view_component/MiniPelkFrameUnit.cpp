// The mini editor's frame.
#include "MiniPelkFrameUnit.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "Platform_Errors.h"
#include "Platform_Paths.h"
#include "Platform_QtFonts.h"
#include "Platform_QtText.h"
#include "Platform_Streams.h"
#include "Platform_Text.h"

namespace {

// The grid holds the codes 32 to 255: 7 rows of 32 make 224 cells, and 255 - 32 + 1 is 224 as
// well. The control codes 0 to 31 have no row, which is why SymbolAt adds one to the row.
constexpr int kGridColumns = 32, kGridRows = 7;

QString Ru(const char8_t* Utf8) { return QString::fromUtf8(reinterpret_cast<const char*>(Utf8)); }

// A button picture: its mark drawn in the middle of a 20 x 20 square.
QIcon MarkIcon(const QString& Mark, bool Bold, bool Italic, bool Underline) {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setFont(platform::MakeQFont("Times New Roman", 15, Bold, Italic, Underline));
  p.setPen(QColor(0, 0, 0));
  p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, Mark);
  return QIcon(pixmap);
}

// "x" with a small "2" below (Index 1) or above (Index 2) it.
QIcon IndexIcon(int Index) {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(QColor(0, 0, 0));
  p.setFont(platform::MakeQFont("Times New Roman", 14, false, true));
  p.drawText(QRect(1, 1, 12, 18), Qt::AlignCenter, QStringLiteral("x"));
  p.setFont(platform::MakeQFont("Arial", 9, false, false));
  // The small digit's box is 9 pixels high and starts at y 10 for the lower index, ending near the
  // bottom of the 20 pixel square, or at y 1 for the upper one.
  p.drawText(QRect(11, Index == 1 ? 10 : 1, 8, 9), Qt::AlignCenter, QStringLiteral("2"));
  return QIcon(pixmap);
}

enum class TEditPicture { Cut, Copy, Paste };
QIcon EditIcon(TEditPicture Kind) {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 0), 1.2));
  switch (Kind) {
    case TEditPicture::Cut:  // scissors
      p.drawLine(QPointF(6, 2), QPointF(13, 13));
      p.drawLine(QPointF(14, 2), QPointF(7, 13));
      p.drawEllipse(QPointF(6, 15.5), 2.5, 2.5);
      p.drawEllipse(QPointF(14, 15.5), 2.5, 2.5);
      break;
    case TEditPicture::Copy:  // two sheets
      p.setBrush(Qt::white);
      p.drawRect(QRectF(3, 2, 9, 11));
      p.drawRect(QRectF(8, 7, 9, 11));
      break;
    case TEditPicture::Paste:  // a board with a sheet
      p.setBrush(QColor(200, 160, 90));
      p.drawRect(QRectF(3, 3, 11, 15));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(8, 7, 9, 11));
      p.drawRect(QRectF(6, 1.5, 5, 3));
      break;
  }
  return QIcon(pixmap);
}

QToolButton* AddButton(QToolBar* Bar, const char* Name, const QString& Hint, const QIcon& Icon, bool Check) {
  auto* button = new QToolButton(Bar);
  button->setObjectName(QString::fromLatin1(Name));
  button->setToolTip(Hint);
  button->setIcon(Icon);
  button->setCheckable(Check);
  button->setAutoRaise(true);
  button->setFixedWidth(28);
  Bar->addWidget(button);
  return button;
}

}  // namespace

TMiniPelkFrame::TMiniPelkFrame(QWidget* Owner) : QWidget(Owner) {
  resize(468, 287);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  ToolBar = new QToolBar(this);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setIconSize(QSize(20, 20));
  EditCutButton = AddButton(ToolBar, "EditCutButton", Ru(u8"Вырезать"), EditIcon(TEditPicture::Cut), false);
  EditCopyButton = AddButton(ToolBar, "EditCopyButton", Ru(u8"Копировать"), EditIcon(TEditPicture::Copy), false);
  EditPasteButton = AddButton(ToolBar, "EditPasteButton", Ru(u8"Вставить"), EditIcon(TEditPicture::Paste), false);
  ToolBar->addSeparator();
  BoldButton =
      AddButton(ToolBar, "BoldButton", Ru(u8"Полужирный"), MarkIcon(QStringLiteral("B"), true, false, false), true);
  ItalicButton =
      AddButton(ToolBar, "ItalicButton", Ru(u8"Курсив"), MarkIcon(QStringLiteral("I"), false, true, false), true);
  UnderlineButton = AddButton(ToolBar, "UnderlineButton", Ru(u8"Подчеркнутый"),
                              MarkIcon(QStringLiteral("U"), false, false, true), true);
  ToolBar->addSeparator();
  SubscriptButton = AddButton(ToolBar, "SubscriptButton", Ru(u8"Нижний индекс"), IndexIcon(1), true);
  SuperscriptButton = AddButton(ToolBar, "SuperscriptButton", Ru(u8"Верхний индекс"), IndexIcon(2), true);
  ToolBar->addSeparator();
  SymbolButton = AddButton(ToolBar, "SymbolButton", Ru(u8"Вставка символа"),
                           MarkIcon(QStringLiteral("\u03A9"), false, false, false), true);
  SpecSymButton = AddButton(ToolBar, "SpecSymButton", Ru(u8"Непечатаемые символы"),
                            MarkIcon(QStringLiteral("\u00B6"), false, false, false), true);
  // The button starts down to agree with the frame, space, end-of-paragraph and anchor marks
  // switched on in the view below. The first click therefore turns all four off.
  SpecSymButton->setChecked(true);
  layout->addWidget(ToolBar);

  SymGridPanel = new QWidget(this);
  SymGridPanel->setObjectName(QStringLiteral("SymGridPanel"));
  // Seven rows of 20 pixels need 140, so the panel shows only part of the grid and the rest is
  // reached by scrolling.
  SymGridPanel->setFixedHeight(80);
  auto* gridLayout = new QVBoxLayout(SymGridPanel);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  SymGrid = new QTableWidget(kGridRows, kGridColumns, SymGridPanel);
  SymGrid->setObjectName(QStringLiteral("SymGrid"));
  SymGrid->horizontalHeader()->hide();
  SymGrid->verticalHeader()->hide();
  // The minimum is lowered along with the default size, because a header's own minimum depends on
  // the style and font and may exceed 20 pixels.
  SymGrid->horizontalHeader()->setMinimumSectionSize(20);
  SymGrid->verticalHeader()->setMinimumSectionSize(20);
  SymGrid->horizontalHeader()->setDefaultSectionSize(20);
  SymGrid->verticalHeader()->setDefaultSectionSize(20);
  // Without this a double click would open the cell's text editor, whereas here it types the
  // symbol into the view.
  SymGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SymGrid->setFont(platform::MakeQFont("Symbol", 11, false, false));
  // An item view receives its mouse events through its viewport, so the filter sits there and not
  // on the table itself; eventFilter compares against the same object.
  SymGrid->viewport()->installEventFilter(this);
  gridLayout->addWidget(SymGrid);
  // Hidden to match SymbolButton, which starts up; from then on the panel follows the button's
  // checked state.
  SymGridPanel->hide();
  layout->addWidget(SymGridPanel);

  PRNTPanel = new QWidget(this);
  PRNTPanel->setObjectName(QStringLiteral("PRNTPanel"));
  auto* panelLayout = new QVBoxLayout(PRNTPanel);
  panelLayout->setContentsMargins(1, 1, 1, 1);
  Pelk = new TPelk(PRNTPanel);
  panelLayout->addWidget(Pelk);
  // The stretch of 1 gives the view the height that the toolbar and the symbol panel leave over.
  layout->addWidget(PRNTPanel, 1);

  TPelk& v = *Pelk;
  v.SetDrawFrames(true);
  v.SetDrawSpaces(true);
  v.SetDrawEOPs(true);
  v.SetDrawAnchors(true);
  // The marks are single-byte codes; read as CP1251 they are the middle dot, the pilcrow and the
  // degree sign.
  v.SetSpaceChar('\xB7');
  v.SetEOPChar('\xB6');
  v.SetNbspChar('\xB0');
  v.SetScale_PPL(1);
  v.SetMainTopMargin(5);
  v.SetMainBottomMargin(5);
  v.SetMainLeftMargin(20);
  v.SetMainRightMargin(20);
  v.SetLeftMargin(10);
  v.SetRightMargin(10);
  v.SetDefaultFontName("Times New Roman");
  v.SetDefaultFontSize(16);
  v.SetSpecialFontList("SYMBOL,WINGDINGS");
  v.SetFontCharSet(204);
  v.SetAttachFontName("MS Sans Serif");
  v.SetAttachFontSize(12);
  v.SetDrawAttachName(false);
  v.SetMaxBitmapMem(1000000);
  v.SetCaptureWidth(4);
  v.SetMinSize(10);
  v.SetCursorBlinkRate(500);
  v.SetMouseScrollRate(200);
  v.SetClipboardPath("c:\\temp");
  // This holds until Init, which switches it off before it loads the empty text.
  v.SetDBOnline(true);
  v.SetAudioExtList("WAV,MP3");
  v.SetActiveCellMode(3);
  v.SetCompareDocChange(2);
  v.SetReadOnlySelection(false);
  v.SetRevisionDrawActive(true);
  v.SetRevisionDrawNonActive(true);
  v.SetRevisionLineWidth(3);

  // These events carry state from the view to the buttons, and the clicks connected below carry it
  // back. The handlers use setChecked, which does not emit clicked, so a state report cannot
  // return to the view as a new command.
  v.OnChangeBold() = [this](TPelkSender S, bool E, bool D, bool V) { PelkChangeBold(S, E, D, V); };
  v.OnChangeItalic() = [this](TPelkSender S, bool E, bool D, bool V) { PelkChangeItalic(S, E, D, V); };
  v.OnChangeUnderline() = [this](TPelkSender S, bool E, bool D, bool V) { PelkChangeUnderline(S, E, D, V); };
  v.OnChangeVAlign() = [this](TPelkSender S, bool E, bool D, int V) { PelkChangeVAlign(S, E, D, V); };

  connect(EditCutButton, &QToolButton::clicked, this, [this] { EditCutButtonClick(); });
  connect(EditCopyButton, &QToolButton::clicked, this, [this] { EditCopyButtonClick(); });
  connect(EditPasteButton, &QToolButton::clicked, this, [this] { EditPasteButtonClick(); });
  connect(BoldButton, &QToolButton::clicked, this, [this] { BoldButtonClick(); });
  connect(ItalicButton, &QToolButton::clicked, this, [this] { ItalicButtonClick(); });
  connect(UnderlineButton, &QToolButton::clicked, this, [this] { UnderlineButtonClick(); });
  connect(SubscriptButton, &QToolButton::clicked, this, [this] { SubscriptButtonClick(); });
  connect(SuperscriptButton, &QToolButton::clicked, this, [this] { SuperscriptButtonClick(); });
  connect(SymbolButton, &QToolButton::clicked, this, [this] { SymbolButtonClick(); });
  connect(SpecSymButton, &QToolButton::clicked, this, [this] { SpecSymButtonClick(); });
}

// The child widgets are deleted by the base class destructor, after this body has run. Pelk is
// therefore still alive here, and with the events cleared its own destruction cannot call into a
// frame that is already partly gone.
TMiniPelkFrame::~TMiniPelkFrame() {
  // The view's events point back at the frame's buttons.
  Pelk->OnChangeBold() = nullptr;
  Pelk->OnChangeItalic() = nullptr;
  Pelk->OnChangeUnderline() = nullptr;
  Pelk->OnChangeVAlign() = nullptr;
}

// The empty text takes the same path as any other, through LoadFromFile. FileName thus still holds
// the temporary path after the file is removed, and a later SaveToFile compares its target with
// that path.
void TMiniPelkFrame::Init(const std::string& TempDir) {
  // The inverse of SymbolAt: code 65 goes to row 65 / 32 - 1 = 1 and column 65 % 32 = 1, and
  // SymbolAt(1, 1) gives 1 + 2 * 32 = 65 again. The table owns its items and deletes the one it
  // replaces, so a second Init leaks nothing.
  for (int c = 32; c <= 255; ++c) {
    auto* item = new QTableWidgetItem(platform::ToQString(std::string(1, static_cast<char>(c))));
    item->setTextAlignment(Qt::AlignCenter);
    SymGrid->setItem(c / 32 - 1, c % 32, item);
  }
  Pelk->SetDBOnline(false);
  static const char* const kLines[] = {
      "<Kelm  Version = \"4.5\" >",
      "",
      "<EmptyElements>",
      "  <UChars>",
      "  <UControlParam>",
      "  <UCol>",
      "  <UFile>",
      "</EmptyElements>",
      "",
      "<UDocument  ID = 187 >",
      "  <UParagraph  ID = 1  Style = \"paragraph\"  HAlign = Left  MarginL = 3  MarginR = 3 >",
      "    <UChars  ID = 2  Style = \"paragraph\"  Font = \"Arial\"  Size = 13.3333333333333 >",
      "  </UParagraph>",
      "</UDocument>",
  };
  std::string text;
  // The line ends are added here, so the empty strings above become blank lines and the last line
  // is ended too.
  for (const char* line : kLines) text += std::string(line) + "\r\n";
  const std::filesystem::path file = platform::ToFsPath(TempDir) / "minstmp.sgm";
  platform::WriteFileAtomic(file, text);
  // Removes the file on return and also when loading throws. The error code keeps a failed removal
  // silent, since an exception leaving a destructor during unwinding would end the program.
  struct TRemove {
    std::filesystem::path Path;
    ~TRemove() {
      std::error_code ec;
      std::filesystem::remove(Path, ec);
    }
  } remove{file};
  LoadFromFile(platform::FromFsPath(file));
}

void TMiniPelkFrame::LoadFromFile(const std::string& Name) {
  Pelk->OpenLocal(Name, "", false, "");
  // Set only after the open has returned, so an open that throws leaves the former name in place.
  FileName = Name;
}

// The view saves first, because the copy is taken from the file named by FileName. When Name is
// that same path, as when TMiniPelk reads back a text it loaded with an unchanged TempDir, the
// save alone is enough.
void TMiniPelkFrame::SaveToFile(const std::string& Name) {
  Pelk->SaveLocal(0, true);
  // Names of one file need no copy; on a file system that tells letter case apart, names differing only in case
  // are two files, and the other one gets the copy.
  const std::filesystem::path from = platform::ToFsPath(FileName), to = platform::ToFsPath(Name);
  // The comparison of strings catches the plain case, and equivalent catches two spellings of one
  // file. With the error code it returns false instead of throwing when the target does not exist
  // yet, and the copy goes ahead.
  std::error_code ec;
  if (Name == FileName || std::filesystem::equivalent(from, to, ec)) return;
  // The save has already run by now; the exception reports the copy alone.
  if (!platform::CopyFileTo(from, to, true)) throw platform::EFCreateError("Cannot create file \"" + Name + "\"");
}

void TMiniPelkFrame::EditCutButtonClick() { Pelk->EditCut(); }
void TMiniPelkFrame::EditCopyButtonClick() { Pelk->EditCopy(); }
void TMiniPelkFrame::EditPasteButtonClick() { Pelk->EditPaste(); }
// A checkable button has flipped before clicked is emitted, so isChecked here is the state the
// user wants, not the one before the click. The italic, underline and index handlers rely on the
// same order.
void TMiniPelkFrame::BoldButtonClick() { Pelk->SetBold(BoldButton->isChecked()); }
void TMiniPelkFrame::ItalicButtonClick() { Pelk->SetItalic(ItalicButton->isChecked()); }
void TMiniPelkFrame::UnderlineButtonClick() { Pelk->SetUnderline(UnderlineButton->isChecked()); }

// The two index buttons form a group in which all may be up.
void TMiniPelkFrame::SubscriptButtonClick() {
  // Raising the other button emits no clicked, so its handler does not run and the view gets a
  // single SetVAlign. With the upper index down, pressing the lower one raises the upper and sends
  // 1; pressing the lower again sends 0.
  if (SubscriptButton->isChecked()) SuperscriptButton->setChecked(false);
  Pelk->SetVAlign(SubscriptButton->isChecked() ? 1 : 0);
}
void TMiniPelkFrame::SuperscriptButtonClick() {
  if (SuperscriptButton->isChecked()) SubscriptButton->setChecked(false);
  // The values are those PelkChangeVAlign receives: 0 for neither button, 1 for the lower index, 2
  // for the upper.
  Pelk->SetVAlign(SuperscriptButton->isChecked() ? 2 : 0);
}

void TMiniPelkFrame::SymbolButtonClick() { SymGridPanel->setVisible(SymbolButton->isChecked()); }

void TMiniPelkFrame::SpecSymButtonClick() {
  const bool down = SpecSymButton->isChecked();
  Pelk->SetDrawEOPs(down);
  Pelk->SetDrawSpaces(down);
  Pelk->SetDrawFrames(down);
  Pelk->SetDrawAnchors(down);
  // A repaint is requested once, after all four switches have their new values; update only
  // schedules it.
  Pelk->PaintBox().Widget->update();
}

// The cursor position is in screen coordinates and is mapped to the viewport's, which the filter's
// events already use.
void TMiniPelkFrame::SymGridDblClick() { SymGridDblClickAt(SymGrid->viewport()->mapFromGlobal(QCursor::pos())); }

void TMiniPelkFrame::SymGridDblClickAt(const QPoint& at) {
  // Both lookups take the scroll position into account and return -1 outside the cells. The range
  // check keeps SymbolAt within 32 to 255; column 1 of row 2, for example, gives 1 + 3 * 32 = 97.
  const int col = SymGrid->columnAt(at.x()), row = SymGrid->rowAt(at.y());
  if (col < 0 || col >= kGridColumns || row < 0 || row >= kGridRows) return;
  Pelk->setFocus();
  // The font has to be set before the key arrives, so that the character is entered in Symbol.
  Pelk->SetFontName("Symbol");
  // The character reaches the view as a key press carrying it, as typing does.
  const QString text = platform::ToQString(std::string(1, static_cast<char>(SymbolAt(col, row))));
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
  // sendEvent delivers the event before it returns. The event may therefore live on the stack, and
  // the character is handled before the font changes again on the next line.
  QApplication::sendEvent(Pelk, &press);
  // Typing goes on in Arial, the font of the text Init shows, whichever font was in force before
  // the symbol.
  Pelk->SetFontName("Arial");
}

// The third argument, Defined, is not looked at: the button shows Value either way. The italic and
// underline handlers work alike.
void TMiniPelkFrame::PelkChangeBold(TPelkSender, bool Enabled, bool, bool Value) {
  BoldButton->setEnabled(Enabled);
  BoldButton->setChecked(Value);
}
void TMiniPelkFrame::PelkChangeItalic(TPelkSender, bool Enabled, bool, bool Value) {
  ItalicButton->setEnabled(Enabled);
  ItalicButton->setChecked(Value);
}
void TMiniPelkFrame::PelkChangeUnderline(TPelkSender, bool Enabled, bool, bool Value) {
  UnderlineButton->setEnabled(Enabled);
  UnderlineButton->setChecked(Value);
}

// The two index buttons are enabled together, as they show one property. A Value other than 0, 1
// or 2 changes the enabling but leaves both checks as they were.
void TMiniPelkFrame::PelkChangeVAlign(TPelkSender, bool Enabled, bool, int Value) {
  SubscriptButton->setEnabled(Enabled);
  SuperscriptButton->setEnabled(Enabled);
  if (Value == 0) {
    SubscriptButton->setChecked(false);
    SuperscriptButton->setChecked(false);
  } else if (Value == 1) {
    SubscriptButton->setChecked(true);
    SuperscriptButton->setChecked(false);
  } else if (Value == 2) {
    SuperscriptButton->setChecked(true);
    SubscriptButton->setChecked(false);
  }
}

bool TMiniPelkFrame::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == SymGrid->viewport() && Event->type() == QEvent::MouseButtonDblClick) {
    // The event was sent to the viewport, so its position is already in the coordinates
    // SymGridDblClickAt expects. Returning true keeps the double click from the grid, while other
    // events pass on as usual.
    SymGridDblClickAt(static_cast<QMouseEvent*>(Event)->position().toPoint());
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

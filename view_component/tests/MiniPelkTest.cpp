// The mini editor: its empty text, the string round trip through its temporary file, the toolbar and the symbol grid,
// driven by real mouse and key events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableWidget>
#include <QToolButton>
#include <filesystem>
#include <string>
#include <vector>

#include "KelmBuilders.h"
#include "Kelm_SDK_Edit.h"
#include "KernelTestSupport.h"
#include "MiniPelkFrameUnit.h"
#include "MiniPelkUnit.h"
#include "Platform_Paths.h"
#include "Platform_QtText.h"
#include "Platform_Streams.h"
#include "Platform_TestSupport.h"

namespace {

// Builds one left-button event and delivers it with sendEvent, so the widget's handlers have
// already run when this returns. Qt's held-button set leaves out the button that is just going up,
// so a release carries NoButton while a press or a double click carries the left button.
void MouseEvent(QWidget* W, QEvent::Type Type, QPoint At) {
  QMouseEvent e(Type, QPointF(At), W->mapToGlobal(QPointF(At)), Qt::LeftButton,
                Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(W, &e);
}
// A left click: press and release.
void Click(QWidget* W, QPoint At = {}) {
  // QPoint(0, 0) counts as null too, so a click asked for at the exact corner lands in the centre
  // instead.
  if (At.isNull()) At = W->rect().center();
  MouseEvent(W, QEvent::MouseButtonPress, At);
  MouseEvent(W, QEvent::MouseButtonRelease, At);
}
// A double click as the platform delivers it: press, release, double click, release.
void DoubleClick(QWidget* W, QPoint At) {
  Click(W, At);
  MouseEvent(W, QEvent::MouseButtonDblClick, At);
  MouseEvent(W, QEvent::MouseButtonRelease, At);
}

// The path is worked out from the editor's own TempDir, so it names the file of this one instance.
// The tests ask for it after each load and save to see that nothing is left behind.
std::filesystem::path TempFileOf(const TMiniPelk& Mini) { return platform::ToFsPath(Mini.TempDir) / "minstmp.sgm"; }

// The member order matters: frame is bound to *mini.Frame, so mini has to be constructed first.
// Tests reach the toolbar and the view through frame, and load and save through mini.
struct TMiniFixture {
  TMiniPelk mini;
  TMiniPelkFrame& frame = *mini.Frame;
  TMiniFixture() {
    mini.resize(468, 287);
    // Shown for real, because QWidget::isVisible is true only when the parents are shown too. The
    // checks on the symbol panel depend on that.
    mini.show();
    mini.Init();
  }
  // The cast is unchecked: i must be the index of an existing part, and that part must be a
  // paragraph.
  TUParagraph* Para(int i) { return static_cast<TUParagraph*>(frame.Pelk->UDocument()->Parts[i]); }
  // Selects characters From .. To (inclusive) of the paragraph's first run.
  void Select(TUParagraph* P, int From, int To) { Select(P->Fragments[0], From, To); }
  // Puts the selection straight into the kernel instead of dragging the mouse. Both ends lie in
  // one run and To is included, so (1, 2) on "abcd" covers "bc". The caret goes first, and the
  // assignment makes the new selection the kernel's own.
  void Select(TUFragment* Run, int From, int To) {
    TPelkKernel& k = *frame.Pelk->Kernel;
    k.UCursorPos.reset();
    k.USelection = std::make_unique<TUSelection>();
    k.USelection->UDocument = k.UDocument.get();
    k.USelection->Kind = cuSelection_Range;
    k.USelection->StartFragment = k.USelection->EndFragment = Run;
    k.USelection->StartIndex = From;
    k.USelection->EndIndex = To;
  }
};

// The markup of one paragraph holding Text.
std::string OneParagraph(std::string_view Text) {
  // The document serves only to produce the markup and is freed on return. Callers pass the string
  // on to LoadFromString or write it to a file.
  auto doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b(doc.get());
  b.Paragraph(doc.get(), {Text});
  return TUEdit::GetStringByUDocument(doc.get(), false);
}

// The runs of the first paragraph of markup S that hold text.
std::vector<TUChars*> Runs(TUDocument* Doc) {
  // The first part is cast without a check, so Doc must start with a paragraph. The pointers
  // returned are borrowed: they hold only as long as Doc lives and its runs are not replaced.
  std::vector<TUChars*> runs;
  // The paragraph's end mark is a TUChars as well, so the cast alone would count it. With the
  // IsEop test a paragraph "xaby" yields one run, not two.
  for (TUFragment* f : static_cast<TUParagraph*>(Doc->Parts[0])->Fragments)
    if (auto* r = dynamic_cast<TUChars*>(f); r && !TUEdit::IsEop(r)) runs.push_back(r);
  return runs;
}

}  // namespace

TEST(MiniPelk, InitShowsTheEmptyParagraphAndLeavesNoFile) {
  TMiniFixture f;
  TUDocument* doc = f.frame.Pelk->UDocument();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->Parts.Count(), 1);
  TUParagraph* p = f.Para(0);
  EXPECT_EQ(p->ID, "1");
  EXPECT_EQ(p->Margin[cuSide_Left], 3.0);
  // The one fragment of an empty paragraph is its end mark, which is why the font and size are
  // read from it.
  ASSERT_EQ(p->Fragments.Count(), 1);
  auto* eop = dynamic_cast<TUChars*>(p->Fragments[0]);
  ASSERT_NE(eop, nullptr);
  EXPECT_EQ(eop->ID, "2");
  EXPECT_EQ(eop->Font, "Arial");
  EXPECT_DOUBLE_EQ(eop->Size, 13.3333333333333);
  EXPECT_FALSE(std::filesystem::exists(TempFileOf(f.mini)));
  EXPECT_FALSE(f.frame.Pelk->DBOnline());
  EXPECT_TRUE(f.frame.Pelk->DrawEOPs());
  EXPECT_TRUE(f.frame.SpecSymButton->isChecked());
  EXPECT_FALSE(f.frame.SymGridPanel->isVisible());
  // The grid holds the characters 32 to 255 row by row.
  EXPECT_EQ(platform::FromQString(f.frame.SymGrid->item(0, 0)->text()), " ");
  // A row holds 32 characters, so cell (row, col) shows 32 + 32 * row + col. Cell (1, 1) gives 32
  // + 32 + 1 = 65, "A", and cell (6, 31) gives 32 + 192 + 31 = 255, the last one.
  EXPECT_EQ(platform::FromQString(f.frame.SymGrid->item(1, 1)->text()), "A");
  EXPECT_EQ(platform::FromQString(f.frame.SymGrid->item(6, 31)->text()), "\xFF");
}

TEST(MiniPelk, StringsGoInAndOutThroughAFileThatIsGoneAfterwards) {
  TMiniFixture f;
  f.mini.LoadFromString(OneParagraph("xaby"));
  EXPECT_FALSE(std::filesystem::exists(TempFileOf(f.mini)));
  ASSERT_EQ(Runs(f.frame.Pelk->UDocument()).size(), 1u);
  EXPECT_EQ(Runs(f.frame.Pelk->UDocument())[0]->Text, "xaby");

  // Edited with the Cut button (a real click) and saved back.
  f.Select(f.Para(0), 1, 2);
  // The range 1 to 2 of "xaby" is "ab", so the cut leaves "xy".
  Click(f.frame.EditCutButton);
  const std::string saved = f.mini.SaveToString();
  EXPECT_FALSE(std::filesystem::exists(TempFileOf(f.mini)));
  TUPtr<TUDocument> back = TUEdit::GetUDocumentByString(saved);
  ASSERT_NE(back, nullptr);
  // The pieces are joined before comparing, so it makes no difference whether "x" and "y" come
  // back as one run or as two.
  std::string text;
  for (TUChars* r : Runs(back.get())) text += r->Text;
  EXPECT_EQ(text, "xy");
}

TEST(MiniPelk, SaveToAnotherNameCopiesTheFileThere) {
  TMiniFixture f;
  platform::TTempFolder dir("minipelk");
  const std::filesystem::path own = dir / "own.sgm", other = dir / "other.sgm";
  platform::WriteFileAtomic(own, OneParagraph("copied text"));
  // Loading makes own.sgm the frame's own name. The saves below are judged against that name:
  // another name gets a copy, the own name does not.
  f.frame.LoadFromFile(platform::FromFsPath(own));
  f.frame.SaveToFile(platform::FromFsPath(other));
  const auto ownBytes = platform::ReadFileBytes(own), otherBytes = platform::ReadFileBytes(other);
  // Stops here when either file could not be read, because the next lines dereference both
  // results.
  ASSERT_TRUE(ownBytes && otherBytes);
  EXPECT_EQ(*otherBytes, *ownBytes);
  // Two empty files would also be equal, so the content is looked for as well.
  EXPECT_NE(otherBytes->find("copied text"), std::string::npos);
  // A name differing only in letter case is another file here: it gets the copy too. The own name copies nothing.
  const std::filesystem::path upper = dir / "OWN.SGM";
  f.frame.SaveToFile(platform::FromFsPath(upper));
  EXPECT_TRUE(std::filesystem::exists(upper));
  const auto before = std::filesystem::last_write_time(other);
  f.frame.SaveToFile(platform::FromFsPath(own));
  // An unchanged write time shows that saving under the own name does not write again to the copy
  // made earlier.
  EXPECT_EQ(std::filesystem::last_write_time(other), before);
  // A target that cannot be written raises.
  EXPECT_ANY_THROW(f.frame.SaveToFile(platform::FromFsPath(dir / "missing" / "x.sgm")));
}

TEST(MiniPelk, ToolbarButtonsFormatTheSelection) {
  const struct {
    const char* name;
    // A pointer to member, so one table can name a different button in each row. It is applied to
    // the frame of that row's fixture.
    QToolButton* TMiniPelkFrame::*button;
    // A function rather than a pointer to a flag, because subscript and superscript are two values
    // of the same VAlign field. Lambdas without captures convert to it.
    bool (*check)(const TUChars*);
  } rows[] = {
      {"bold", &TMiniPelkFrame::BoldButton, [](const TUChars* r) { return r->Bold; }},
      {"italic", &TMiniPelkFrame::ItalicButton, [](const TUChars* r) { return r->Italic; }},
      {"underline", &TMiniPelkFrame::UnderlineButton, [](const TUChars* r) { return r->Underline; }},
      {"subscript", &TMiniPelkFrame::SubscriptButton, [](const TUChars* r) { return r->VAlign == cuVAlign_Sub; }},
      {"superscript", &TMiniPelkFrame::SuperscriptButton, [](const TUChars* r) { return r->VAlign == cuVAlign_Super; }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a new editor, so a format or a pressed button from the row before cannot carry
    // over.
    TMiniFixture f;
    f.mini.LoadFromString(OneParagraph("abcd"));
    f.Select(f.Para(0), 1, 2);
    Click(f.frame.*row.button);
    EXPECT_TRUE((f.frame.*row.button)->isChecked());
    // The result is read from the saved and parsed markup, so the format has to survive saving and
    // not merely show in the view.
    TUPtr<TUDocument> back = TUEdit::GetUDocumentByString(f.mini.SaveToString());
    ASSERT_NE(back, nullptr);
    // "bc" must come back as a run of its own. Without this flag the loop could finish without
    // ever having met the formatted piece.
    bool found = false;
    for (TUChars* r : Runs(back.get())) {
      if (r->Text == "bc") {
        found = true;
        EXPECT_TRUE(row.check(r));
      } else {
        EXPECT_FALSE(row.check(r)) << r->Text;
      }
    }
    EXPECT_TRUE(found);
  }
}

TEST(MiniPelk, IndexButtonsReleaseEachOther) {
  TMiniFixture f;
  f.mini.LoadFromString(OneParagraph("abcd"));
  f.Select(f.Para(0), 1, 2);
  Click(f.frame.SubscriptButton);
  // The selection set above is still in force, so the second click turns the same two characters
  // from lowered to raised.
  Click(f.frame.SuperscriptButton);
  EXPECT_FALSE(f.frame.SubscriptButton->isChecked());
  EXPECT_TRUE(f.frame.SuperscriptButton->isChecked());
  TUPtr<TUDocument> back = TUEdit::GetUDocumentByString(f.mini.SaveToString());
  ASSERT_NE(back, nullptr);
  for (TUChars* r : Runs(back.get())) EXPECT_EQ(r->VAlign, r->Text == "bc" ? cuVAlign_Super : cuVAlign_Base) << r->Text;
  // Up again over the raised run: back to the base line.
  TUFragment* raised = nullptr;
  // Formatting has made "bc" a separate fragment of the live paragraph, so it is looked up by its
  // text and not by a fixed index.
  for (TUFragment* fr : f.Para(0)->Fragments)
    if (auto* r = dynamic_cast<TUChars*>(fr); r && r->Text == "bc") raised = r;
  ASSERT_NE(raised, nullptr);
  // Indexes count within the run, so 0 to 1 now covers the whole of "bc".
  f.Select(raised, 0, 1);
  Click(f.frame.SuperscriptButton);
  back = TUEdit::GetUDocumentByString(f.mini.SaveToString());
  for (TUChars* r : Runs(back.get())) EXPECT_EQ(r->VAlign, cuVAlign_Base) << r->Text;
}

TEST(MiniPelk, ViewStateEventsSetTheButtons) {
  TMiniFixture f;
  // The kernel's notifications are called by hand, so the buttons are checked without any
  // selection or text behind them.
  TPelkKernel& k = *f.frame.Pelk->Kernel;
  k.OnChangeBold(&k, true, true, true);
  EXPECT_TRUE(f.frame.BoldButton->isChecked());
  k.OnChangeItalic(&k, false, true, false);
  EXPECT_FALSE(f.frame.ItalicButton->isEnabled());
  const struct {
    int value;
    // Value 1 presses subscript, 2 presses superscript and 0 neither. The 7 shows that a nonzero
    // value other than 1 also counts as superscript.
    bool sub, super;
  } rows[] = {{1, true, false}, {2, false, true}, {7, false, true}, {0, false, false}};
  // The rows share one frame and their order counts: going from 1 to 2 must release subscript, and
  // the closing 0 must release superscript.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    k.OnChangeVAlign(&k, true, true, row.value);
    EXPECT_EQ(f.frame.SubscriptButton->isChecked(), row.sub);
    EXPECT_EQ(f.frame.SuperscriptButton->isChecked(), row.super);
  }
  k.OnChangeVAlign(&k, false, true, 0);
  EXPECT_FALSE(f.frame.SubscriptButton->isEnabled());
  EXPECT_FALSE(f.frame.SuperscriptButton->isEnabled());
}

TEST(MiniPelk, SymbolAndSpecialCharacterButtons) {
  TMiniFixture f;
  Click(f.frame.SymbolButton);
  EXPECT_TRUE(f.frame.SymGridPanel->isVisible());
  Click(f.frame.SymbolButton);
  EXPECT_FALSE(f.frame.SymGridPanel->isVisible());
  // The button starts pressed, so the first click switches the marks off. That one click clears
  // all four drawing flags.
  Click(f.frame.SpecSymButton);
  EXPECT_FALSE(f.frame.Pelk->DrawEOPs());
  EXPECT_FALSE(f.frame.Pelk->DrawSpaces());
  EXPECT_FALSE(f.frame.Pelk->DrawFrames());
  EXPECT_FALSE(f.frame.Pelk->DrawAnchors());
  Click(f.frame.SpecSymButton);
  EXPECT_TRUE(f.frame.Pelk->DrawEOPs());
}

namespace {
// Records the key presses the view gets with the toolbar's font name at that moment.
struct TKeySpy : QObject {
  TPelk* Pelk;
  std::vector<std::pair<std::string, std::string>> Seen;  // the character, the font name
  // A QObject that is destroyed drops out as an event filter by itself. The spy only borrows the
  // view, so it is declared after the fixture and goes first.
  explicit TKeySpy(TPelk* P) : Pelk(P) { P->installEventFilter(this); }
  // A filter runs before the view handles the event, so the font name recorded is the one in force
  // when the character arrives.
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::KeyPress)
      Seen.emplace_back(platform::FromQString(static_cast<QKeyEvent*>(Event)->text()), Pelk->Kernel->Toolbar.FontName);
    // False lets the key travel on to the view. True would swallow it, and the character would not
    // be typed.
    return false;
  }
};
}  // namespace

TEST(MiniPelk, DoubleClickOnTheGridTypesTheCharacterInSymbolThenArial) {
  TMiniFixture f;
  // The panel has to be open before the cell's rectangle is asked for.
  Click(f.frame.SymbolButton);
  QTableWidget* grid = f.frame.SymGrid;
  TKeySpy spy(f.frame.Pelk);
  // Cell (1, 1) holds character 65.
  const QRect cell = grid->visualRect(grid->model()->index(1, 1));
  ASSERT_TRUE(cell.isValid());
  // Item views take their mouse events on the viewport, and visualRect answers in the viewport's
  // coordinates.
  DoubleClick(grid->viewport(), cell.center());
  // The gesture contains a single click as well, yet exactly one character may arrive.
  ASSERT_EQ(spy.Seen.size(), 1u);
  EXPECT_EQ(spy.Seen[0].first, "A");
  EXPECT_EQ(spy.Seen[0].second, "Symbol");
  EXPECT_EQ(f.frame.Pelk->Kernel->Toolbar.FontName, "Arial");
  const QImage shot = f.mini.grab().toImage();
  ASSERT_TRUE(shot.save(QString::fromStdString(pelk_test::Screenshot("mini_editor").string())));
}

TEST(MiniPelk, TypedCharactersGoInAndComeBackInTheString) {
  TMiniFixture f;
  f.mini.LoadFromString(OneParagraph(""));
  // A click in the text puts the caret at the paragraph's start; then real key presses carrying the characters.

  Click(f.frame.Pelk->PaintBox().Widget, QPoint(12, 8));
  // Typing needs a caret, so the test stops here if the click did not set one.
  ASSERT_TRUE(f.frame.Pelk->Kernel->UCursorPos);
  for (const char* ch : {"a", "b"}) {
    // The key code is counted from the letter: 'b' - 'a' is 1, which gives Qt::Key_B. The text
    // carries the lower-case character itself.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (ch[0] - 'a'), Qt::NoModifier, QString::fromLatin1(ch));
    // Keys go to the view, while the mouse click above goes to its paint box widget.
    QApplication::sendEvent(f.frame.Pelk, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (ch[0] - 'a'), Qt::NoModifier, QString::fromLatin1(ch));
    QApplication::sendEvent(f.frame.Pelk, &release);
  }
  TUPtr<TUDocument> back = TUEdit::GetUDocumentByString(f.mini.SaveToString());
  ASSERT_NE(back, nullptr);
  std::string text;
  for (TUChars* r : Runs(back.get())) text += r->Text;
  EXPECT_EQ(text, "ab");
  EXPECT_FALSE(std::filesystem::exists(TempFileOf(f.mini)));
}

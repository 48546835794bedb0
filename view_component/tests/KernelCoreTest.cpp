// The view engine's core: defaults, opening and closing, saving, the change test and the used-files list.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KernelTestSupport.h"
#include "Kelm_SDK_InOut.h"
#include "PelkKernels_CommonUtils.h"
#include "Platform_Paths.h"
#include "Platform_Services.h"
#include "Platform_TestSupport.h"

using kelm_test::KelmBuilder;
using kelm_test::NewDocument;
using pelk_test::TKernelFixture;

namespace {

// Turns values of different types into text so that one table can hold them all. Bools print as 0
// or 1, which lets several flags be joined into a short string such as "0000".
template <class T>
std::string Str(const T& v) {
  std::ostringstream s;
  // Byte-sized values need their own branch because a stream would print them as characters. The
  // cast to unsigned char comes first so that a char above 127 prints as 183 and not as a negative
  // number.
  if constexpr (std::is_same_v<T, TUColor>)
    s << int(v.R) << "," << int(v.G) << "," << int(v.B);
  else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, char>)
    s << int(static_cast<unsigned char>(v));
  else if constexpr (std::is_same_v<T, std::vector<std::string>>)
    s << ListToCommaText(v);
  else
    s << v;
  return s.str();
}

// One expected default. Field is only the label printed on a mismatch, and a row may join several
// kernel fields into one string.
struct DefaultRow {
  const char* Field;
  std::string Actual, Expected;
};

// Checks a bare kernel with no document and no painting surfaces attached. Changing a default in
// the constructor means changing its row here.
TEST(KernelDefaults, EveryFieldAfterConstruction) {
  TPelkKernel k;
  // System colours differ between machines, so the expected text is computed from the platform at
  // run time instead of being written out.
  const TUColor window = TColorToTUColor(platform::clWindow), highlight = TColorToTUColor(platform::clHighlight);
  // Joined values are read from left to right without separators. For example "120010" for the
  // page switches is 1, 2, 0, 0, 1, 0, and "1110101010" for the even page is a null document (1),
  // scale 1 and four margins of 10.
  const std::vector<DefaultRow> rows = {
      {"BgColor", Str(k.BgColor), Str(window)},
      {"GlassColor", Str(k.GlassColor), Str(highlight)},
      {"FieldBgColor", Str(k.FieldBgColor), "0,0,0"},
      {"LightGlassColor", Str(k.LightGlassColor), Str(LightColor(highlight))},
      {"PageBreakColor", Str(k.PageBreakColor), "0,0,255"},
      {"PageBreakPitch", Str(k.PageBreakPitch), "4"},
      {"CaptureWidth", Str(k.CaptureWidth), "3"},
      {"MinSize", Str(k.MinSize), "10"},
      {"MouseMoveThreshold", Str(k.MouseMoveThreshold), "2"},
      {"DrawFrames/Spaces/EOPs/Anchors", Str(k.DrawFrames) + Str(k.DrawSpaces) + Str(k.DrawEOPs) + Str(k.DrawAnchors),
       "0000"},
      {"SpaceChar", Str(k.SpaceChar), "183"},
      {"EOPChar", Str(k.EOPChar), "182"},
      {"NbspChar", Str(k.NbspChar), "176"},
      {"Scale_PPL", Str(k.Scale_PPL), "1"},
      {"PixelsPerInch", Str(k.PixelsPerInch), "96"},
      {"ClipboardPath", Str(k.ClipboardPath), TUInOut().ClipboardPath},
      {"DBOnline", Str(k.DBOnline), "0"},
      {"Main margins", Str(k.MainTopMargin) + Str(k.MainBottomMargin) + Str(k.MainLeftMargin) + Str(k.MainRightMargin),
       "20202020"},
      {"LeftMargin/RightMargin/TextIndent", Str(k.LeftMargin) + Str(k.RightMargin) + Str(k.TextIndent), "30300"},
      {"MaxBitmapMem", Str(k.MaxBitmapMem), "10000000"},
      {"DefaultFontName", k.DefaultFontName, "Times New Roman"},
      {"DefaultFontSize", Str(k.DefaultFontSize), "16"},
      {"SpecialFontList", k.GetSpecialFontList(), "Symbol,Wingdings"},
      {"FontCharSet", Str(k.FontCharSet), "204"},
      {"AttachFontSize", Str(k.AttachFontSize), "12"},
      {"AttachFontName", k.AttachFontName, "Arial"},
      {"DrawAttachName", Str(k.DrawAttachName), "0"},
      {"LinkTextColor", Str(k.LinkTextColor), Str(platform::clHighlight)},
      {"LinkUnderline", Str(k.LinkUnderline), "1"},
      {"CursorBlinkRate", Str(k.CursorBlinkRate) + "/" + Str(k.CaretTimer.interval()), "500/500"},
      {"DefaultFormat", Str(k.DefaultFormat), "0"},
      {"TextSubstBreakLinks/ExpandSel", Str(k.TextSubstBreakLinks) + Str(k.TextSubstExpandSel), "01"},
      {"CompareDocChange", Str(k.CompareDocChange), "2"},
      {"AudioExtList", k.GetAudioExtList(), "WAV,MP3"},
      {"UseCellHighlight", Str(k.UseCellHighlight), "1"},
      {"HintedObjectList", k.HintedObjectList, ""},
      {"table defaults", Str(k.ColsCount) + Str(k.RowsCount) + "/" + Str(k.ColsWidth) + "/" + Str(k.RowsHeight), "11/100/20"},
      {"BorderType/Width/Color", Str(int(k.BorderType)) + "/" + Str(k.BorderWidth) + "/" + Str(k.BorderColor),
       "1/1/0,0,0"},
      {"page switches", Str(k.PageSkipBlank) + Str(k.PageBreaksMode) + Str(k.PageFlipOddMargins) +
                            Str(k.PageSyncHiddenChars) + Str(k.PageStartNumber) + Str(k.PageUseTemplates), "120010"},
      {"page size", Str(k.PageWidthMM) + "x" + Str(k.PageHeightMM) + "/" + Str(k.PageScale), "210x297/1"},
      {"page margins", Str(k.PageTopMarginMM) + Str(k.PageBottomMarginMM) + Str(k.PageLeftMarginMM) +
                           Str(k.PageRightMarginMM), "20202020"},
      {"even page", Str(k.EvenUDocument == nullptr) + Str(k.EvenScale) + Str(k.EvenLeftMarginMM) +
                        Str(k.EvenRightMarginMM) + Str(k.EvenTopMarginMM) + Str(k.EvenBottomMarginMM), "1110101010"},
      {"odd page", Str(k.OddUDocument == nullptr) + Str(k.OddScale) + Str(k.OddLeftMarginMM) +
                       Str(k.OddRightMarginMM) + Str(k.OddTopMarginMM) + Str(k.OddBottomMarginMM), "1110101010"},
      {"PageLayoutMode/breaks", Str(k.PageLayoutMode) + Str(k.HBreaks.size()) + Str(k.VBreaks.size()), "000"},
      {"ReadOnlySelection", Str(k.ReadOnlySelection), "0"},
      {"Block flags", Str(k.BlockKeys) + Str(k.BlockUpdateVisuals) + Str(k.FreezeCursor) + Str(k.KeyHandledByDebug) +
                          Str(k.DebugKeyMode), "00000"},
      {"Revision draw", Str(k.RevisionDrawActive) + Str(k.RevisionDrawNonActive) + k.RevisionActive, "11"},
      {"Revision colours", Str(k.RevisionColorActive) + "/" + Str(k.RevisionColorNonActive), "0,0,255/0,0,0"},
      {"Revision line", Str(k.RevisionLineOffset) + "/" + Str(k.RevisionLineWidth), "0/3"},
      {"MouseScrollRate", Str(k.MouseScrollRate) + "/" + Str(k.ScrollTimer.interval()), "200/200"},
      {"HintTimer", Str(k.HintTimer.interval()) + Str(k.HintTimer.isActive()), "4000"},
      {"timers off", Str(k.CaretTimer.isActive()) + Str(k.ScrollTimer.isActive()), "00"},
      {"LastCursor", Str(k.LastCursor), Str(INT_MAX)},
      {"KeyMapping (the component sets 1)", Str(k.KeyMapping), "0"},
      {"ActiveCell/Mode", Str(k.ActiveCell == nullptr) + Str(k.ActiveCellMode), "13"},
      {"DrawSourceBackground (the component sets True)", Str(k.DrawSourceBackground), "0"},
      {"HighlightedCell/Highlights/Snapshot",
       Str(k.HighlightedCell == nullptr) + Str(k.Highlights == nullptr) + Str(k.DocumentSnapshot == nullptr), "111"},
      {"shown document", Str(!k.UDocument && !k.UEdit && !k.UInOut && !k.VDocument && !k.BitmapRegistry &&
                             !k.OleRegistry && !k.UCursorPos && !k.USelection && k.FileName.empty()),
       "1"},
      {"LastVertScrollBarWidth", Str(k.LastVertScrollBarWidth), "-1"},
      {"DefaultUParagraph", Str(k.DefaultUParagraph->Margin[cuSide_Left]) + "/" +
                                Str(k.DefaultUParagraph->Margin[cuSide_Right]) + "/" + Str(k.DefaultUParagraph->Indent),
       "30/30/0"},
      {"DefaultUChars", k.DefaultUChars->Font + "/" + Str(k.DefaultUChars->Size), "Times New Roman/16"},
      {"resource form templates", Str(k.ResourceForm->DefaultUParagraph == k.DefaultUParagraph.get() &&
                                      k.ResourceForm->DefaultUChars == k.DefaultUChars.get()),
       "1"},
      {"pictures", Str(k.DefaultBitmap.width()) + "x" + Str(k.DefaultBitmap.height()) + " " +
                       Str(k.AnchorBitmap.width()) + "x" + Str(k.AnchorBitmap.height()), "28x30 9x11"},
      {"AttachIcons", Str(k.AttachIcons.size()) + " '" + k.AttachIcons.front().Key + "' " + k.AttachIcons.back().Key,
       "35 '   ' ZIP"},
      {"toolbar", Str(k.Toolbar.BoldEnabled) + Str(k.Toolbar.BoldDefined) + Str(k.Toolbar.CreateTableEnabled) +
                      k.Toolbar.FontName,
       "000"},
  };
  // EXPECT rather than ASSERT lets one run report each wrong default by name.
  for (const DefaultRow& row : rows) EXPECT_EQ(row.Actual, row.Expected) << row.Field;
}

// Ties the kernel's icon list to the resource form: same order, same keys, same pixels, held as
// 32-bit images.
TEST(KernelDefaults, AttachIconsAreCopiesOfTheListedIcons) {
  TPelkKernel k;
  const TResourceForm& form = *k.ResourceForm;
  // The loop indexes both lists by one counter, so unequal sizes have to end the test here.
  ASSERT_EQ(k.AttachIcons.size(), form.IconsLst.size());
  for (std::size_t i = 0; i < form.IconsLst.size(); ++i) {
    // The picture is found through the entry's ImageIndex, not through the entry's own position in
    // the list.
    const QImage& icon = form.IconsImgs[static_cast<std::size_t>(form.IconsLst[i].ImageIndex)];
    EXPECT_EQ(k.AttachIcons[i].Key, form.IconsLst[i].Caption);
    EXPECT_EQ(k.AttachIcons[i].Bitmap.depth(), 32);
    // QImage treats images of different formats as unequal, so both sides are converted to one
    // format to compare only the pixels.
    EXPECT_EQ(k.AttachIcons[i].Bitmap.convertToFormat(QImage::Format_ARGB32),
              icon.convertToFormat(QImage::Format_ARGB32))
        << form.IconsLst[i].Caption;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Opening

TEST(KernelOpen, MissingSurfacesGiveTheirErrorAndFreeTheDocument) {
  // Missing picks which surface is set to null, and Message is the single argument the error must
  // carry for it.
  struct Case {
    int Missing;
    const char* Message;
  };
  for (const Case c : {Case{0, "MainPaint = nil"}, Case{1, "MainPanel = nil"}, Case{2, "HorzScrollBar = nil"},
                       Case{3, "VertScrollBar = nil"}}) {
    // A new fixture for each case keeps the other three surfaces present, so the error can only
    // come from the one removed.
    TKernelFixture f;
    if (c.Missing == 0) f.k.MainPaint = nullptr;
    if (c.Missing == 1) f.k.MainPanel = nullptr;
    if (c.Missing == 2) f.k.HorzScrollBar = nullptr;
    if (c.Missing == 3) f.k.VertScrollBar = nullptr;
    auto doc = NewDocument();
    KelmBuilder(doc.get()).Paragraph(doc.get(), {"a"});
    bool freed = false;
    // The document pointer is moved into Open below, so this release hook is how the test learns
    // that the document was destroyed.
    doc->OnRelease = [&](TUObject*) { freed = true; };
    try {
      f.k.Open(std::move(doc), "", true, "");
      // Reached only when Open did not throw; without it a silent success would skip the checks in
      // the catch block.
      ADD_FAILURE() << c.Message;
    } catch (const EObservedException& e) {
      EXPECT_EQ(e.Id, "OEGeneral_InternalError");
      EXPECT_EQ(e.UnitName, "PelkKernels");
      // The error names OpenLocal as its routine although the test calls Open.
      EXPECT_EQ(e.RoutineName, "TPelkKernel.OpenLocal");
      EXPECT_EQ(e.Args, std::vector<std::string>{c.Message});
    }
    // Checked after the catch, when unwinding is over. Open took ownership, so it has to free the
    // document on failure too.
    EXPECT_TRUE(freed) << c.Message;
    EXPECT_FALSE(f.k.UDocument);
  }
}

// A read-only open reports each listed toolbar item once as neither enabled nor defined, in a
// fixed order. The link and table events are hooked as well, so raising either would add an entry
// and break the comparison.
TEST(KernelOpen, ReadOnlyOpenDisablesTheToolbarWithElevenEventsInOrder) {
  TKernelFixture f;
  std::vector<std::string> events;
  bool anyEnabled = false, senderIsKernel = true;
  // Makes a recording handler for a named event. The trailing auto parameter accepts whatever
  // value type the event carries, and name is captured by copy because the outer call has ended by
  // the time the handler runs.
  auto note = [&](const char* name) {
    return [&, name](TPelkSender s, bool e, bool d, auto) {
      events.push_back(name);
      anyEnabled |= e || d;
      senderIsKernel &= s == &f.k;
    };
  };
  f.k.OnChangeParaStyle = note("ParaStyle");
  f.k.OnChangeHAlign = note("HAlign");
  f.k.OnChangeFontStyle = note("FontStyle");
  f.k.OnChangeVAlign = note("VAlign");
  f.k.OnChangeBold = note("Bold");
  f.k.OnChangeItalic = note("Italic");
  f.k.OnChangeUnderline = note("Underline");
  f.k.OnChangeFontName = note("FontName");
  f.k.OnChangeFontSize = note("FontSize");
  // The colour event passes three separate bytes instead of one value, so the generic recorder
  // does not fit it.
  f.k.OnChangeFontColor = [&](TPelkSender s, bool e, bool d, std::uint8_t, std::uint8_t, std::uint8_t) {
    events.push_back("FontColor");
    anyEnabled |= e || d;
    senderIsKernel &= s == &f.k;
  };
  f.k.OnChangeRevision = note("Revision");
  f.k.OnChangeLink = note("Link");
  f.k.OnChangeCreateTable = [&](TPelkSender, bool) { events.push_back("CreateTable"); };
  // The bold flags start as true so that the open has something to switch off. Bold itself is true
  // so the test can show that it does not reach the default character template.
  f.k.Toolbar.BoldEnabled = f.k.Toolbar.BoldDefined = f.k.Toolbar.Bold = true;
  // Set by hand to prove that the open leaves the link item alone.
  f.k.Toolbar.LinkEnabled = true;

  auto doc = NewDocument();
  KelmBuilder(doc.get()).Paragraph(doc.get(), {"one"});
  f.k.Open(std::move(doc), "p", true, "");
  // The whole vector is compared, so a missing, extra or reordered event fails the test.
  EXPECT_EQ(events, (std::vector<std::string>{"ParaStyle", "HAlign", "FontStyle", "VAlign", "Bold", "Italic",
                                               "Underline", "FontName", "FontSize", "FontColor", "Revision"}));
  EXPECT_FALSE(anyEnabled);
  EXPECT_TRUE(senderIsKernel);
  EXPECT_TRUE(f.k.Toolbar.LinkEnabled) << "the link item keeps its flags";
  EXPECT_FALSE(f.k.DefaultUChars->Bold) << "a disabled item writes nothing into the template";
  // A read-only document has no caret position, and the blink timer stays off with it.
  EXPECT_FALSE(f.k.UCursorPos);
  EXPECT_FALSE(f.k.CaretVisible);
  EXPECT_FALSE(f.k.CaretTimer.isActive());
  // The second argument of Open ends up as the document's path.
  EXPECT_EQ(f.k.UDocument->DocumentPath, "p");
  // The panel is live and key handling unblocked once the open has finished.
  EXPECT_TRUE(f.panel.Enabled);
  EXPECT_FALSE(f.k.BlockKeys);
  EXPECT_TRUE(f.k.HasFocus);
  ASSERT_TRUE(f.k.Highlights);
}

// An editable document needs a place for the caret, so opening an empty one adds a paragraph
// holding just an end run. Both take their look from the kernel's defaults.
TEST(KernelOpen, EditableEmptyDocumentGetsAParagraphWithAnEndRunAndTheCaret) {
  TKernelFixture f;
  // Three different values, so a mix-up of left margin, right margin and indent would show.
  f.k.SetLeftMargin(11);
  f.k.SetRightMargin(12);
  f.k.SetTextIndent(5);
  auto doc = NewDocument();
  // The document's ID works as the counter for new objects: the paragraph takes 41, the end run
  // 42, and the document is left at 43 for the next one.
  doc->ID = "41";
  f.k.Open(std::move(doc), "", false, "");
  ASSERT_EQ(f.k.UDocument->Parts.Count(), 1);
  auto* para = dynamic_cast<TUParagraph*>(f.k.UDocument->Parts[0]);
  ASSERT_TRUE(para);
  EXPECT_EQ(para->ID, "41");
  EXPECT_EQ(para->Margin[cuSide_Left], 11);
  EXPECT_EQ(para->Margin[cuSide_Right], 12);
  EXPECT_EQ(para->Indent, 5);
  ASSERT_EQ(para->Fragments.Count(), 1);
  auto* eop = dynamic_cast<TUChars*>(para->Fragments[0]);
  // Short-circuit evaluation keeps IsEop from being called with a null pointer when the fragment
  // is of another type.
  ASSERT_TRUE(eop && TUEdit::IsEop(eop));
  EXPECT_EQ(eop->ID, "42");
  EXPECT_EQ(eop->Font, "Times New Roman");
  EXPECT_EQ(eop->Size, 16);
  EXPECT_EQ(f.k.UDocument->ID, "43");
  ASSERT_TRUE(f.k.UCursorPos);
  EXPECT_EQ(f.k.UCursorPos->Kind, cuCursorPos_Text);
  // The caret sits on the end run at index 0, the only text position in the new paragraph.
  EXPECT_EQ(f.k.UCursorPos->Fragment, eop);
  EXPECT_EQ(f.k.UCursorPos->Index, 0);
  EXPECT_TRUE(f.k.CaretVisible);
  EXPECT_TRUE(f.k.CaretTimer.isActive());
  EXPECT_FALSE(f.k.CompareUDocumentChanged()) << "what open adds is part of the snapshot";
}

// The same document is opened both ways: read-only it is shown, editable it is refused. The
// paragraph in second place does not help, since the first part decides.
TEST(KernelOpen, AFirstPartThatIsNoParagraphCannotBeOpenedEditable) {
  for (bool readOnly : {false, true}) {
    TKernelFixture f;
    auto doc = NewDocument();
    doc->AddTo(doc->Parts, TUAreaPart::CreateDefault());
    KelmBuilder(doc.get()).Paragraph(doc.get(), {"second"});
    // Declared inside the loop and captured by reference, so the flag belongs to this pass's
    // document alone.
    bool freed = false;
    doc->OnRelease = [&](TUObject*) { freed = true; };
    if (readOnly) {
      f.k.Open(std::move(doc), "", true, "");
      EXPECT_TRUE(f.k.UDocument);
    } else {
      EXPECT_THROW(f.k.Open(std::move(doc), "", false, ""), EObservedException);
      EXPECT_TRUE(freed);
      // A failed open must undo what it had already created: document, editor, registry and visual
      // document are all gone.
      EXPECT_FALSE(f.k.UDocument || f.k.UEdit || f.k.BitmapRegistry || f.k.VDocument);
      EXPECT_FALSE(f.panel.Enabled);
      // Key blocking has to be lifted on the failure path too, or the kernel would ignore the
      // keyboard afterwards.
      EXPECT_FALSE(f.k.BlockKeys);
    }
  }
}

// Covers two steps of opening: filling in an empty font name and registering the pictures.
TEST(KernelOpen, RunsWithoutFontTakeTheDefaultAndImagesAreRegistered) {
  TKernelFixture f;
  auto doc = NewDocument();
  KelmBuilder b(doc.get());
  TUParagraph* p = b.Paragraph(doc.get(), {"x"});
  // Cleared after building so that the run reaches Open without a font name.
  static_cast<TUChars*>(p->Fragments[0])->Font.clear();
  TUImage* image = b.Media<TUImage>(p, "missing.png");
  f.k.Open(std::move(doc), "", true, "");
  // The children are listed with the paragraph at index 0, so index 1 is its first run.
  EXPECT_EQ(static_cast<TUChars*>(f.k.UDocument->Children()[1])->Font, "Times New Roman");
  ASSERT_TRUE(f.k.BitmapRegistry);
  EXPECT_TRUE(f.k.BitmapRegistry->IsRegistered(image));
  // 28 is the width of the kernel's default bitmap, listed as 28x30 in the table of defaults
  // above.
  EXPECT_EQ(f.k.BitmapRegistry->WidthOf(image), 28) << "a missing picture shows the default bitmap";
}

// Attachments marked AutoStart are activated only for a read-only open. The activation is queued,
// so the test has to let events run before it sees anything.
TEST(KernelOpen, AutoStartAttachmentsOfAReadOnlyOpenAreActivated) {
  for (bool readOnly : {true, false}) {
    TKernelFixture f;
    platform::TRecordingShellService shell;
    platform::TScopedShellService scoped(shell);
    platform::TScriptedDialogService dialogs;
    platform::TScopedDialogService scopedDialogs(dialogs);
    std::vector<std::string> asked;
    f.k.OnWishToOpenAttach = [&](TPelkSender, const std::string& name, bool& processed) {
      asked.push_back(name);
      // Leaving processed false hands the attachment back to the kernel, which then tries the
      // shell itself.
      processed = false;
    };
    auto doc = NewDocument("/pub/dm");
    KelmBuilder b(doc.get());
    TUParagraph* p = b.Paragraph(doc.get(), {"x"});
    b.Media<TUAttach>(p, "a.pdf")->AutoStart = true;
    // This attachment has no AutoStart and must not show up in the list of requested names.
    b.Media<TUAttach>(p, "b.pdf");
    f.k.Open(std::move(doc), "", readOnly, "");
    EXPECT_TRUE(asked.empty()) << "activated after the open, not inside it";
    // Runs the queued activation. Before this call the list has to be empty, after it the
    // read-only case has its one request.
    QCoreApplication::processEvents();
    // The requested name is the document folder and the file name joined by a backslash, giving
    // "/pub/dm\\a.pdf" in source form.
    EXPECT_EQ(asked, readOnly ? std::vector<std::string>{"/pub/dm\\a.pdf"} : std::vector<std::string>{});
    // The host left it unprocessed, so the shell was asked; the file does not exist and is refused with a message.
    EXPECT_TRUE(shell.Opened.empty());
    EXPECT_EQ(dialogs.Messages.size(), readOnly ? 1u : 0u);
  }
}

// A queued activation belongs to the document it was queued for. It must do nothing once that
// document has been replaced or closed.
TEST(KernelOpen, AutoStartQueuedForADocumentNoLongerShownIsDropped) {
  TKernelFixture f;
  std::vector<std::string> asked;
  f.k.OnWishToOpenAttach = [&](TPelkSender, const std::string& name, bool& processed) {
    asked.push_back(name);
    // Answering true ends the request at the host, so this test needs no shell or dialog service.
    processed = true;
  };
  const auto withAutoStart = [](const std::string& folder, const char* file) {
    auto doc = NewDocument(folder);
    KelmBuilder b(doc.get());
    b.Media<TUAttach>(b.Paragraph(doc.get(), {"x"}), file)->AutoStart = true;
    return doc;
  };
  f.k.Open(withAutoStart("/pub/one", "a.pdf"), "", true, "");
  f.k.Open(withAutoStart("/pub/two", "b.pdf"), "", true, "");  // another document before the first one's turn
  // Both opens queued an activation, but only the one for the document now shown may reach the
  // handler.
  QCoreApplication::processEvents();
  EXPECT_EQ(asked, std::vector<std::string>{"/pub/two\\b.pdf"});
  f.k.Open(withAutoStart("/pub/three", "c.pdf"), "", true, "");
  f.k.CloseLocal();  // closed before its turn
  QCoreApplication::processEvents();
  // The count is still 1 from the second document, so the closed third one asked for nothing.
  EXPECT_EQ(asked.size(), 1u);
}

// Opening over a shown document closes the old one first and frees it.
TEST(KernelOpen, OpenWhileShownClosesAndOpensTheNewDocumentNilOnlyCloses) {
  TKernelFixture f;
  auto first = NewDocument();
  KelmBuilder(first.get()).Paragraph(first.get(), {"first"});
  bool firstFreed = false;
  first->OnRelease = [&](TUObject*) { firstFreed = true; };
  f.k.Open(std::move(first), "", true, "");
  auto second = NewDocument();
  KelmBuilder(second.get()).Paragraph(second.get(), {"second"});
  // Kept before the move so that the test can prove Open shows this very object and not a copy.
  TUDocument* secondRaw = second.get();
  f.k.Open(std::move(second), "", true, "");
  EXPECT_TRUE(firstFreed);
  EXPECT_EQ(f.k.UDocument.get(), secondRaw);
  // A null document closes what is shown and opens nothing in its place.
  f.k.OpenUDocument(nullptr, "", true, "");
  EXPECT_FALSE(f.k.UDocument);
}

// OpenUDocument works on a clone and leaves ownership with the caller, unlike Open, which takes
// the document over.
TEST(KernelOpen, OpenUDocumentShowsACloneAndLeavesTheCallersDocument) {
  TKernelFixture f;
  auto doc = NewDocument();
  KelmBuilder(doc.get()).Paragraph(doc.get(), {"text"});
  f.k.OpenUDocument(doc.get(), "", true, "");
  ASSERT_TRUE(f.k.UDocument);
  EXPECT_NE(f.k.UDocument.get(), doc.get());
  EXPECT_EQ(kelm_test::ParagraphText(static_cast<TUParagraph*>(f.k.UDocument->Parts[0])), "text");
  // Hands out a separate copy of the shown document, and a null pointer once the kernel is empty.
  TUPtr<TUDocument> clone = f.k.UDocumentClone();
  ASSERT_TRUE(clone);
  EXPECT_NE(clone.get(), f.k.UDocument.get());
  f.k.CloseLocal();
  EXPECT_FALSE(f.k.UDocumentClone());
  // The caller's document still has its paragraph after the kernel closed, so closing freed only
  // the clone.
  EXPECT_EQ(doc->Parts.Count(), 1);
}

// A load that fails does not fall back to the document shown before: that one is closed and the
// file name is cleared as well.
TEST(KernelOpen, OpenLocalLoadsTheFileAndAFailedLoadLeavesTheKernelEmpty) {
  platform::TTempFolder dir("pelk-open");
  {
    // The inner scope ends this document before the kernel opens the file, so what is shown can
    // only have come from disk.
    auto doc = NewDocument();
    KelmBuilder(doc.get()).Paragraph(doc.get(), {"from file"});
    TUInOut::SaveUDocumentToPath(*doc, dir / "doc.sgm");
  }
  TKernelFixture f;
  f.k.OpenLocal(platform::FromFsPath(dir / "doc.sgm"), "path", false, "");
  ASSERT_TRUE(f.k.UDocument);
  EXPECT_EQ(f.k.FileName, platform::FromFsPath(dir / "doc.sgm"));
  EXPECT_EQ(f.k.UDocument->DocumentPath, "path");
  // No file of this name was written, so the load throws while doc.sgm is still being shown.
  EXPECT_THROW(f.k.OpenLocal(platform::FromFsPath(dir / "doc.txt"), "", false, ""), EObservedException);
  EXPECT_FALSE(f.k.UDocument);
  EXPECT_TRUE(f.k.FileName.empty());
}

// ---------------------------------------------------------------------------------------------------------------
// Closing

TEST(KernelClose, ResultComesFromTheSelection) {
  // Expected is the text CloseLocal returns: the ID of the paragraph holding a range, the ID of
  // the upper-left cell of a cell selection, and an empty string for a caret or a block.
  struct Case {
    const char* Name;
    int Kind;  // 0 caret, 1 range, 2 cells, 3 block
    std::string Expected;
  };
  for (const Case& c : {Case{"caret", 0, ""}, Case{"range", 1, "P"}, Case{"cells", 2, "C"}, Case{"block", 3, ""}}) {
    TKernelFixture f;
    auto doc = NewDocument();
    KelmBuilder b(doc.get());
    TUParagraph* p = b.Paragraph(doc.get(), {"ab", "cd"});
    p->ID = "P";
    TUTable* t = b.Table(b.Paragraph(doc.get()), 2, 2);
    t->GetCell(0, 0)->ID = "C";
    // The range sits in the second run, so the result "P" has to be looked up from the fragment to
    // its paragraph.
    TUFragment* second = p->Fragments[1];
    f.k.Open(std::move(doc), "", false, "");
    // The selection is set directly, bypassing mouse and keys. The pointers taken before Open stay
    // valid because Open takes over the same document object.
    f.k.USelection = std::make_unique<TUSelection>();
    f.k.USelection->UDocument = f.k.UDocument.get();
    if (c.Kind == 1) {
      f.k.USelection->Kind = cuSelection_Range;
      f.k.USelection->StartFragment = second;
      f.k.USelection->EndFragment = second;
    } else if (c.Kind == 2) {
      f.k.USelection->Kind = cuSelection_Cells;
      f.k.USelection->UpperLeftCell = t->GetCell(0, 0);
      f.k.USelection->LowerRightCell = t->GetCell(1, 1);
    } else if (c.Kind == 3) {
      f.k.USelection->Kind = cuSelection_Block;
      f.k.USelection->Block = t;
    } else {
      f.k.USelection.reset();
    }
    EXPECT_EQ(f.k.CloseLocal(), c.Expected) << c.Name;
    // A second close finds nothing to tear down and must return an empty string without failing.
    EXPECT_EQ(f.k.CloseLocal(), "") << "closing an empty kernel";
  }
}

// Objects in the document unregister themselves through release hooks while it is being freed. The
// registries, the editor and the visual document must therefore outlive the document tree.
TEST(KernelClose, TearsDownInOrderAndReleaseHooksFindTheRegistries) {
  TKernelFixture f;
  int hookCalls = 0;
  f.k.OnResizeHook = [&] { ++hookCalls; };
  auto doc = NewDocument();
  KelmBuilder b(doc.get());
  TUParagraph* p = b.Paragraph(doc.get(), {"x"});
  TUImage* image = b.Media<TUImage>(p, "pic.png");
  f.k.Open(std::move(doc), "", false, "");
  // Page layout, breaks and the scroll bar are set by hand so that the close has something to
  // reset.
  f.k.PageLayoutMode = true;
  f.k.HBreaks = {1, 2};
  f.k.VBreaks = {3};
  f.vert.Enabled = true;
  bool registriesAlive = false, imageReleased = false;
  // A raw pointer for use inside the hook below. It is usable there only because the registry has
  // to be alive at that moment.
  TBitmapRegistry* registry = f.k.BitmapRegistry.get();
  // Runs in the middle of the close and records the state just then; after CloseLocal returns, the
  // order could no longer be seen.
  p->OnRelease = [&](TUObject*) {
    registriesAlive = f.k.BitmapRegistry && f.k.OleRegistry && f.k.VDocument && f.k.UEdit;
    imageReleased = !registry->IsRegistered(image);
  };
  // Counted just before the close, so the later check demands exactly one repaint from it.
  const int refreshes = f.paint.Refreshes;
  f.k.CloseLocal();
  EXPECT_TRUE(registriesAlive);
  EXPECT_TRUE(imageReleased) << "the image died before its paragraph, through the registry's hook";
  EXPECT_FALSE(f.k.UDocument || f.k.UEdit || f.k.UInOut || f.k.UCursorPos || f.k.USelection || f.k.BitmapRegistry ||
               f.k.OleRegistry || f.k.VDocument || f.k.DocumentSnapshot || f.k.Highlights);
  EXPECT_FALSE(f.panel.Enabled);
  EXPECT_EQ(f.panel.Color, platform::clBtnFace);
  EXPECT_EQ(f.paint.Color, platform::clBtnFace);
  // The callbacks must be cleared, otherwise a later resize, scroll or paint of the surfaces would
  // call into a kernel without a document.
  EXPECT_FALSE(f.panel.OnResize || f.panel.OnCanResize || f.paint.OnPaint || f.vert.OnChange || f.vert.OnScroll ||
               f.horz.OnChange || f.horz.OnScroll);
  EXPECT_FALSE(f.vert.Enabled || f.vert.Visible || f.horz.Visible);
  EXPECT_EQ(f.vert.Size, 0);
  EXPECT_EQ(f.horz.Size, 0);
  // The close reports a size change at least once; the exact number is left open.
  EXPECT_GE(hookCalls, 1);
  EXPECT_EQ(f.paint.Refreshes, refreshes + 1);
  EXPECT_FALSE(f.k.PageLayoutMode);
  EXPECT_TRUE(f.k.HBreaks.empty() && f.k.VBreaks.empty() && f.k.UsedFiles.empty());
  EXPECT_FALSE(f.k.CaretTimer.isActive());
}

// The kernel keeps a raw pointer to the highlighted cell and guards it with the cell's release
// hook. Moving the highlight has to take the hook off the old cell, and freeing the cell has to
// clear the pointer.
TEST(KernelClose, ClearingTheHighlightedCellClearsItsReleaseHook) {
  TKernelFixture f;
  auto doc = NewDocument();
  KelmBuilder b(doc.get());
  TUTable* t = b.Table(b.Paragraph(doc.get()), 1, 2);
  f.k.Open(std::move(doc), "", false, "");
  TUCell* a = t->GetCell(0, 0);
  TUCell* c = t->GetCell(0, 1);
  f.k.SetHighlightedCell(a);
  EXPECT_TRUE(a->OnRelease);
  f.k.SetHighlightedCell(c);
  EXPECT_FALSE(a->OnRelease);
  // Frees the highlighted cell while the document stays open, as a deletion during editing would.
  FreeUObject(c);
  EXPECT_EQ(f.k.HighlightedCell, nullptr) << "a freed cell clears the field through its hook";
  // Highlights a surviving cell again so that the close, too, has to clear the pointer.
  f.k.SetHighlightedCell(a);
  f.k.CloseLocal();
  EXPECT_EQ(f.k.HighlightedCell, nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Saving, exporting, the change test and the used files

struct SavedFixture {
  // Declared first and so destroyed last: the kernel is gone before the folder with its files is
  // removed.
  platform::TTempFolder dir{"pelk-save"};
  TKernelFixture f;
  // Built from dir, so it has to stay below it in the declaration order.
  std::string sgm = platform::FromFsPath(dir / "doc.sgm");

  // Writes a small document with a picture to disk and opens that file. Going through OpenLocal
  // gives the kernel a file name, which the save tests rely on. The picture file itself is not
  // created.
  explicit SavedFixture(bool readOnly = false) {
    auto doc = NewDocument();
    KelmBuilder b(doc.get());
    TUParagraph* p = b.Paragraph(doc.get(), {"saved"});
    b.Media<TUImage>(p, "pic.png");
    TUInOut::SaveUDocumentToPath(*doc, dir / "doc.sgm");
    f.k.OpenLocal(sgm, "", readOnly, "");
  }
};

// Format -1 means the kernel's DefaultFormat, here 1, which writes doc.zsg. As the name changes,
// doc.sgm is removed and the kernel continues under the new name.
TEST(KernelSave, DefaultFormatOneWritesZsgRemovesTheOldFileAndClearsTheFlags) {
  SavedFixture s;
  s.f.k.DefaultFormat = 1;
  // Gives the kernel a used file to work on, so the save with true as second argument has flags to
  // clear.
  s.f.k.SetFileUsed("pic.png");
  s.f.k.SaveLocal(-1, true);
  EXPECT_TRUE(std::filesystem::exists(s.dir / "doc.zsg"));
  EXPECT_FALSE(std::filesystem::exists(s.dir / "doc.sgm"));
  EXPECT_EQ(s.f.k.FileName, platform::FromFsPath(s.dir / "doc.zsg"));
  for (const TUsedFile& used : s.f.k.UsedFiles) EXPECT_EQ(used.Flags, 0) << used.Name;
  TUPtr<TUDocument> back = TUInOut::LoadUDocumentFromPath(s.dir / "doc.zsg");
  // The text helper shows the picture as "#", so the result proves that both the text and the
  // image were written.
  EXPECT_EQ(kelm_test::ParagraphText(static_cast<TUParagraph*>(back->Parts[0])), "saved#");
}

TEST(KernelSave, FormatsNamesAndWhatIsNotSaved) {
  // Written is the file name expected after the save; null stands for a format that writes
  // nothing.
  struct Case {
    int Format;
    const char* Written;
  };
  // Formats 0, 1 and 2 choose the extension. The unknown 7 leaves both the file and the kernel's
  // name as they were.
  for (const Case c : {Case{0, "doc.sgm"}, Case{1, "doc.zsg"}, Case{2, "doc.kelm"}, Case{7, nullptr}}) {
    SavedFixture s;
    s.f.k.SaveLocal(c.Format, false);
    const std::string name = c.Written ? c.Written : "doc.sgm";
    EXPECT_EQ(s.f.k.FileName, platform::FromFsPath(s.dir / name)) << c.Format;
    EXPECT_TRUE(std::filesystem::exists(s.dir / name)) << c.Format;
    // The original file remains only when it is still the current name; after a change of format
    // it is gone.
    EXPECT_EQ(std::filesystem::exists(s.dir / "doc.sgm"), name == "doc.sgm") << c.Format;
  }
  // A read-only document is not saved, so no doc.zsg appears.
  SavedFixture readOnly(true);
  readOnly.f.k.SaveLocal(1, false);
  EXPECT_FALSE(std::filesystem::exists(readOnly.dir / "doc.zsg"));
}

// After a save under a new name the old file is normally removed. Here the old name is a link to
// the file just written, so it has to be kept.
TEST(KernelSave, AnOldNameThatReachesTheWrittenFileSurvives) {
  platform::TTempFolder dir("pelk-link");
  {
    // Text markup under the compressed name, reached through a link with the text extension.
    auto doc = NewDocument();
    KelmBuilder(doc.get()).Paragraph(doc.get(), {"linked"});
    // The format is given explicitly because the extension .zsg would not match the plain text
    // markup wanted inside.
    TUInOut::SaveUDocumentToPath(*doc, dir / "doc.zsg", cuKelmFormat_SGM);
  }
  // The target is relative, so it is resolved in the folder of the link itself.
  std::filesystem::create_symlink("doc.zsg", dir / "doc.sgm");
  TKernelFixture f;
  f.k.OpenLocal(platform::FromFsPath(dir / "doc.sgm"), "", false, "");
  f.k.SaveLocal(1, false);
  // Looks at the link itself without following it, so this fails if the save removed the link or
  // put a plain file in its place.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "doc.sgm"));
  EXPECT_EQ(f.k.FileName, platform::FromFsPath(dir / "doc.zsg"));
  TUPtr<TUDocument> back = TUInOut::LoadUDocumentFromPath(dir / "doc.zsg");
  EXPECT_EQ(kelm_test::ParagraphText(static_cast<TUParagraph*>(back->Parts[0])), "linked");
}

// The change test compares the document with a snapshot. The snapshot is renewed by a successful
// save only, so a failed one still leaves the document counted as changed.
TEST(KernelChangeTest, SnapshotsAtOpenAndAfterASuccessfulSaveOnly) {
  SavedFixture s;
  EXPECT_FALSE(s.f.k.CompareUDocumentChanged()) << "after an editable open";
  auto* run = static_cast<TUChars*>(static_cast<TUParagraph*>(s.f.k.UDocument->Parts[0])->Fragments[0]);
  // Writes to the run directly, which shows that the test compares content and does not depend on
  // an edit having been announced.
  run->Text = "edited";
  EXPECT_TRUE(s.f.k.CompareUDocumentChanged());
  // A save that fails keeps the old snapshot.
  std::filesystem::create_directory(s.dir / "doc.zsg");  // the target cannot be written
  // A directory already holds the name doc.zsg, so the file cannot be written and the save throws.
  EXPECT_THROW(s.f.k.SaveLocal(1, false), EObservedException);
  EXPECT_TRUE(s.f.k.CompareUDocumentChanged()) << "after a failed save";
  // Format 0 goes to doc.sgm, which the directory does not block.
  s.f.k.SaveLocal(0, false);
  EXPECT_FALSE(s.f.k.CompareUDocumentChanged()) << "after a save";
}

TEST(KernelChangeTest, TheThreeFormsAndReadOnly) {
  struct Case {
    // With 0 no snapshot is kept and an editable document counts as changed from the start. With 1
    // or 2 it counts as changed only after an edit.
    int Compare;
    bool ReadOnly;
    bool ChangedAfterOpen, ChangedAfterEdit;
  };
  for (const Case c : {Case{0, false, true, true}, Case{1, false, false, true}, Case{2, false, false, true},
                       Case{2, true, false, false}}) {
    TKernelFixture f;
    // Has to come before Open, because the setting is fixed while a document is shown.
    f.k.SetCompareDocChange(c.Compare);
    auto doc = NewDocument();
    KelmBuilder(doc.get()).Paragraph(doc.get(), {"a"});
    f.k.Open(std::move(doc), "", c.ReadOnly, "");
    // Tries a value that differs from the case's own, so an accepted change would be noticed in
    // the next line.
    f.k.SetCompareDocChange(c.Compare == 0 ? 2 : 0);
    EXPECT_EQ(f.k.CompareDocChange, c.Compare) << "no change while a document is shown";
    EXPECT_EQ(f.k.CompareUDocumentChanged(), c.ChangedAfterOpen) << c.Compare << c.ReadOnly;
    // A snapshot exists only for an editable document with comparison switched on; the read-only
    // case does without one and reports no change even after the edit.
    EXPECT_EQ(f.k.DocumentSnapshot != nullptr, c.Compare != 0 && !c.ReadOnly);
    static_cast<TUChars*>(static_cast<TUParagraph*>(f.k.UDocument->Parts[0])->Fragments[0])->Text = "b";
    EXPECT_EQ(f.k.CompareUDocumentChanged(), c.ChangedAfterEdit) << c.Compare << c.ReadOnly;
  }
}

// The list is brought up to date on each request: files no longer used drop out, new ones get flag
// 1, and the document's own file is flagged when the change test says so.
TEST(KernelUsedFiles, RemovedFilesGoAddedOnesAreFlaggedTheOwnFileFollowsTheChangeTest) {
  SavedFixture s;
  auto* para = static_cast<TUParagraph*>(s.f.k.UDocument->Parts[0]);
  KelmBuilder b(s.f.k.UDocument.get());
  // Asks the kernel anew on each call and joins name and flag, so one comparison covers order,
  // names and flags.
  auto names = [&] {
    std::vector<std::string> out;
    for (const TUsedFile& u : s.f.k.UsedFilesList()) out.push_back(u.Name + "=" + std::to_string(u.Flags));
    return out;
  };
  // Names are listed in upper case with the document's own file last. All flags are 0 because
  // nothing has changed since the open.
  EXPECT_EQ(names(), (std::vector<std::string>{"PIC.PNG=0", "DOC.SGM=0"}));
  FreeUObject(para->Fragments[1]);  // the image
  // The folder part is dropped: "sub\\Manual.pdf" is listed as MANUAL.PDF. Removing the image and
  // adding this also makes the document differ from its snapshot, hence DOC.SGM=1.
  b.Media<TUAttach>(para, "sub\\Manual.pdf");
  EXPECT_EQ(names(), (std::vector<std::string>{"MANUAL.PDF=1", "DOC.SGM=1"}));
  s.f.k.ResetFileModifiedFlag();
  s.f.k.SetFileUsed("");
  s.f.k.SetFileUsed("new.bmp");
  // Read from the field and not through UsedFilesList, so the entry is seen just as SetFileUsed
  // left it.
  EXPECT_EQ(s.f.k.UsedFiles.back().Name, "NEW.BMP");
  EXPECT_EQ(s.f.k.UsedFiles.back().Flags, 1);
}

// A table with a content reference keeps its pictures out of the list. Only the image outside it
// remains, and no own file is listed since the document was opened without a file name.
TEST(KernelUsedFiles, ContentReferenceTablesAreLeftOut) {
  TKernelFixture f;
  auto doc = NewDocument();
  KelmBuilder b(doc.get());
  TUTable* t = b.Table(b.Paragraph(doc.get()), 1, 1);
  t->ConRef = "DM2";
  b.Media<TUImage>(static_cast<TUParagraph*>(t->GetCell(0, 0)->Parts[0]), "ref.png");
  b.Media<TUImage>(b.Paragraph(doc.get()), "own.png");
  f.k.Open(std::move(doc), "", false, "");
  std::vector<std::string> listed;
  for (const TUsedFile& u : f.k.UsedFilesList()) listed.push_back(u.Name);
  EXPECT_EQ(listed, std::vector<std::string>{"OWN.PNG"});
}

// An export writes a copy and does not change which file the kernel regards as its own.
TEST(KernelExport, FormatsGoToTheFileFrontEndAndTheFileNameStays) {
  SavedFixture s;
  const std::string before = s.f.k.FileName;
  s.f.k.ExportTo(platform::FromFsPath(s.dir / "out.txt"), 4, "");
  s.f.k.ExportTo(platform::FromFsPath(s.dir / "out.kelm"), 2, "");
  // Format 9 is unknown and must write no file, without throwing.
  s.f.k.ExportTo(platform::FromFsPath(s.dir / "none.x"), 9, "");
  EXPECT_EQ(s.f.k.FileName, before);
  std::ifstream txt(s.dir / "out.txt");
  std::string line;
  std::getline(txt, line);
  // getline removes only the line feed, so the remaining carriage return shows that lines end in
  // CR LF. The picture leaves no character in the text.
  EXPECT_EQ(line, "saved\r");
  EXPECT_TRUE(std::filesystem::exists(s.dir / "out.kelm"));
  EXPECT_FALSE(std::filesystem::exists(s.dir / "none.x"));
}

TEST(KernelBackup, TheBackupEventPassesNoSender) {
  TPelkKernel k;
  std::vector<std::string> got;
  // Starts as a non-null pointer, so the null found at the end must have been delivered by the
  // event.
  TPelkSender sender = &k;
  k.OnNeedToBackup = [&](TPelkSender s, const std::string& action) {
    sender = s;
    got.push_back(action);
  };
  // The kernel is passed as sender here, yet the handler receives null; only the action text goes
  // through.
  k.DoNeedToBackup(&k, "Delete");
  EXPECT_EQ(got, std::vector<std::string>{"Delete"});
  EXPECT_EQ(sender, nullptr);
}

}  // namespace

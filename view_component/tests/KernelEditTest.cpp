// The view engine's editing commands on small documents: the read-only context of each command, pasting at a caret
// and over every kind of selection, inserting blocks, tables without dialog, content-reference tables, fields, text
// substitution and the active cell.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "KernelEditSupport.h"
#include "Kelm_SDK_InOut.h"
#include "Platform_TestSupport.h"

using kelm_test::KelmBuilder;
using kelm_test::NewDocument;
using kelm_test::ParagraphText;
using pelk_test::AreaText;
using pelk_test::TEditFixture;

namespace {

// Runs the view engine's editing commands on small documents and checks the resulting text or
// markup, the caret and selection, the backup requests, the clipboard writes and the reported
// errors. A case typically builds a document, keeps raw pointers into it, hands it to the kernel
// with Open, then places a caret or selection and runs a command. Hooks have to be set before the
// call that fires them; for reference tables and the toolbar announcement that call is Open
// itself. Markup serializes the document, so that comparing it before and after a command shows
// whether anything changed.
std::string Markup(TUDocument* d) { return TUEdit::GetStringByUDocument(d, false); }

// ---------------------------------------------------------------------------------------------------------------
// The read-only context of cut, clear, paste, copy and bold

enum class Ctx { Plain, ReadOnly, ProtectedCell, ConRef, OutsideFence, InsideFence, Field, FieldInProtectedCell };

// One row pairs the answer of GetReadOnlyContext with the effect of the commands. The two are kept
// apart because a field answers read-only with the field flag set, yet its row still expects the
// changes to happen.
struct ContextCase {
  const char* Name;
  Ctx Context;
  const char* Answer;  // GetReadOnlyContext: "rw", "ro" or "field"
  bool Changes;        // cut, clear, paste and bold change the document
};

// A paragraph "abcdef" with a field run "FLD", then a table whose one cell holds "uvwxyz" (a field run "CEL" too).
struct ContextDoc {
  // The raw pointers below point into the document that the kernel in f takes over at Open. They
  // hold only as long as f lives and no command has freed their object.
  TEditFixture f;
  TUChars* run = nullptr;
  TUChars* field = nullptr;
  TUChars* cellRun = nullptr;
  TUChars* cellField = nullptr;
  TUCell* cell = nullptr;
  TUTable* table = nullptr;

  // Builds the same document for each context and varies only the protection, the open mode, the
  // fence and the selection. Cell status and ConRef are set before Open; the fence, the selection,
  // the toolbar and the clipboard follow it in that order.
  explicit ContextDoc(Ctx c) {
    auto d = NewDocument();
    KelmBuilder b(d.get());
    TUParagraph* p = b.Paragraph(d.get(), {"abcdef", "FLD"});
    run = static_cast<TUChars*>(p->Fragments[0]);
    field = static_cast<TUChars*>(p->Fragments[1]);
    // Source and SourceFlags on a run mark it as a field. Flag 1 starts a field and flag 2 ends
    // it, so 3 makes this single run a complete field.
    field->Source = "F1";
    field->SourceFlags = 3;
    table = b.Table(b.Paragraph(d.get()), {{"uvwxyz"}});
    cell = table->GetCell(0, 0);
    auto* cp = static_cast<TUParagraph*>(cell->Parts[0]);
    cellRun = static_cast<TUChars*>(cp->Fragments[0]);
    cellField = b.Run(cp, "CEL");
    cellField->Source = "F2";
    cellField->SourceFlags = 3;
    // Both cases protect the one cell that holds cellRun and cellField. The field in it must then
    // answer "ro" and not "field", because the protection of the cell outranks the field.
    if (c == Ctx::ProtectedCell || c == Ctx::FieldInProtectedCell) {
      cell->Status = std::make_unique<TUCellStatus>();
      cell->Status->Flags = 1;
    }
    // The reference alone has to make the table's content read-only: the document is opened
    // editable and the cell has no status.
    if (c == Ctx::ConRef) table->ConRef = "DM9-T1";
    f.Open(std::move(d), c == Ctx::ReadOnly);
    // Assigning the two members sets the fence without moving the caret, whereas SetActiveCell
    // also places a caret in the cell. The selection made below therefore decides alone whether
    // the context is inside or outside.
    if (c == Ctx::OutsideFence || c == Ctx::InsideFence) {
      f.k.ActiveCell = cell;
      f.k.ActiveCellMode = 2;
    }
    // The end index of a range is inclusive: 1 to 3 in "uvwxyz" selects "vwx", and 0 to 1 in "FLD"
    // selects "FL". A field is thus only partly selected, which must be enough for it to be
    // recognized.
    switch (c) {
      case Ctx::Plain:
      case Ctx::ReadOnly:
      case Ctx::OutsideFence: f.Range(run, 1, run, 3); break;
      case Ctx::ProtectedCell:
      case Ctx::ConRef:
      case Ctx::InsideFence: f.Range(cellRun, 1, cellRun, 3); break;
      case Ctx::Field: f.Range(field, 0, field, 1); break;
      case Ctx::FieldInProtectedCell: f.Range(cellField, 0, cellField, 1); break;
    }
    // Range writes the selection straight into the kernel, so the toolbar state has to be brought
    // in line by hand before a command runs.
    f.k.SetToolbarAtContext();
    f.Clip({"XY"});
    // Clip itself writes to the clipboard. Resetting the counter here makes SetCount show only
    // what the tested command does.
    f.clip.SetCount = 0;
  }
};

// The rows work as contrasts: the two fence rows share one fence and differ in where the selection
// lies, and the two field rows both select part of a field and differ in the protection of the
// cell.
const ContextCase kContexts[] = {
    {"plain", Ctx::Plain, "rw", true},
    {"read-only document", Ctx::ReadOnly, "ro", false},
    {"protected cell", Ctx::ProtectedCell, "ro", false},
    {"content-reference table", Ctx::ConRef, "ro", false},
    {"outside a mode-2 fence", Ctx::OutsideFence, "ro", false},
    {"inside a mode-2 fence", Ctx::InsideFence, "rw", true},
    {"field", Ctx::Field, "field", true},
    {"field in a protected cell", Ctx::FieldInProtectedCell, "ro", false},
};

// Combines each context with each command and builds a new ContextDoc for every combination, so
// that an edit, a backup request or a clipboard write of one command can't show up in the check of
// the next.
TEST(EditContext, EachCommandIsDoneOrRefusedWithoutBackup) {
  for (const ContextCase& c : kContexts) {
    SCOPED_TRACE(c.Name);
    {
      ContextDoc d(c.Context);
      bool fieldOnly = false;
      const bool ro = d.f.k.GetReadOnlyContext(fieldOnly);
      // Folds two results into one word: false gives "rw", true with fieldOnly gives "field", true
      // without it gives "ro". fieldOnly has no bearing on a writable context.
      EXPECT_EQ(std::string(!ro ? "rw" : fieldOnly ? "field" : "ro"), c.Answer);
    }
    struct Command {
      const char* Name;
      std::function<void(TPelkKernel&)> Run;
      // The action name passed to OnNeedToBackup. Null means that no request is expected even when
      // the command changes the document, as for bold.
      const char* Backup;
    };
    // Paste expects "ClearSelection" because pasting over a range clears it first and that clear
    // asks for the backup. The paste adds no request of its own.
    const Command commands[] = {
        {"cut", [](TPelkKernel& k) { k.EditCut(); }, "CutSelection"},
        {"clear", [](TPelkKernel& k) { k.EditClear(); }, "ClearSelection"},
        {"paste", [](TPelkKernel& k) { k.EditPaste(); }, "ClearSelection"},
        {"bold", [](TPelkKernel& k) { k.SetBold(true); }, nullptr},
    };
    for (const Command& cmd : commands) {
      SCOPED_TRACE(cmd.Name);
      ContextDoc d(c.Context);
      const std::string before = Markup(d.f.doc);
      cmd.Run(d.f.k);
      EXPECT_EQ(Markup(d.f.doc) != before, c.Changes);
      // Comparing with a list of one element checks the number as well as the name, so a command
      // that asked twice would fail.
      if (c.Changes && cmd.Backup) {
        EXPECT_EQ(d.f.backups, std::vector<std::string>{cmd.Backup});
      } else {
        // Reached by bold and by refused commands. A refusal has to come before the backup
        // request, or the owner would store a state for an edit that didn't happen.
        EXPECT_TRUE(d.f.backups.empty());
      }
      // A refused cut must leave the clipboard alone too; otherwise it would act as a copy and
      // replace what the user had there.
      if (std::string(cmd.Name) == "cut") {
        EXPECT_EQ(d.f.clip.SetCount, c.Changes ? 1 : 0);
      }
    }
    ContextDoc d(c.Context);
    d.f.k.EditCopy();
    EXPECT_EQ(d.f.clip.SetCount, 1) << "copying is always allowed";
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Pasting

TEST(EditPaste, AtACaretOverRangesCellsAndBlocks) {
  {  // at a caret the text joins the run
    TEditFixture f;
    auto d = NewDocument();
    TUParagraph* p = KelmBuilder(d.get()).Paragraph(d.get(), {"abc"});
    f.Open(std::move(d));
    f.Caret(p->Fragments[0], 1);
    // The one paragraph on the clipboard has no end run, so the paste brings no paragraph break.
    // "XY" at index 1 of "abc" gives "aXYbc".
    f.Clip({"XY"});
    f.k.EditPaste();
    EXPECT_EQ(AreaText(f.doc->Parts), "aXYbc");
    // Without a selection there is nothing to clear, and the clear is the step that asks for a
    // backup.
    EXPECT_TRUE(f.backups.empty());
    ASSERT_TRUE(f.k.UCursorPos);
    EXPECT_FALSE(f.k.USelection);
  }
  {  // over three paragraphs: one clear, then the paste
    TEditFixture f;
    auto d = NewDocument();
    KelmBuilder b(d.get());
    TUParagraph* p1 = b.Paragraph(d.get(), {"one"});
    b.Paragraph(d.get(), {"two"});
    TUParagraph* p3 = b.Paragraph(d.get(), {"three"});
    f.Open(std::move(d));
    // The range runs from index 1 of "one" through index 2 of "three". That leaves "o" and "ee",
    // which the clear joins into one paragraph, and the paste goes between them: "oXYee".
    f.Range(p1->Fragments[0], 1, p3->Fragments[0], 2);
    f.Clip({"XY"});
    f.k.EditPaste();
    EXPECT_EQ(AreaText(f.doc->Parts), "oXYee");
    EXPECT_EQ(f.backups, std::vector<std::string>{"ClearSelection"});
    EXPECT_TRUE(f.k.UCursorPos && !f.k.USelection);
  }
  {  // over 2 x 2 cells: only the upper-left cell is emptied and receives the paste
    TEditFixture f;
    auto d = NewDocument();
    KelmBuilder b(d.get());
    TUTable* t = b.Table(b.Paragraph(d.get()), {{"a", "b"}, {"c", "d"}});
    f.Open(std::move(d));
    // A cell selection names its two corner cells instead of fragments and is cleared under an
    // action of its own, "ClearCells" rather than "ClearSelection".
    f.Cells(t->GetCell(0, 0), t->GetCell(1, 1));
    f.Clip({"XY"});
    f.k.EditPaste();
    EXPECT_EQ(f.backups, std::vector<std::string>{"ClearCells"});
    EXPECT_EQ(AreaText(t->GetCell(0, 0)->Parts), "XY");
    EXPECT_EQ(AreaText(t->GetCell(0, 1)->Parts), "b");
    EXPECT_EQ(AreaText(t->GetCell(1, 0)->Parts), "c");
    EXPECT_EQ(AreaText(t->GetCell(1, 1)->Parts), "d");
    EXPECT_TRUE(f.k.UCursorPos && !f.k.USelection);
  }
  {  // over a block: nothing
    TEditFixture f;
    auto d = NewDocument();
    KelmBuilder b(d.get());
    TUParagraph* p = b.Paragraph(d.get(), {"ab"});
    TUImage* img = b.Media<TUImage>(p, "", 1);
    f.Open(std::move(d));
    // The paste has to give up before it clears anything: no backup request, the same markup, and
    // the selection still on the same image.
    f.Block(img);
    f.Clip({"XY"});
    const std::string before = Markup(f.doc);
    f.k.EditPaste();
    EXPECT_EQ(Markup(f.doc), before);
    EXPECT_TRUE(f.backups.empty());
    ASSERT_TRUE(f.k.USelection);
    EXPECT_EQ(f.k.USelection->Block, img);
  }
}

// Both parts paste through an active cell. The first leaves the mode at its initial value; the
// second sets mode 4 before it names the cell.
TEST(EditPaste, ActiveCellJoinsParagraphsAndMode4PastesPlain) {
  {  // mode 3: two paragraphs arrive as one
    TEditFixture f;
    auto d = NewDocument();
    KelmBuilder b(d.get());
    TUTable* t = b.Table(b.Paragraph(d.get()), 1, 1);
    f.Open(std::move(d));
    // SetActiveCell finds the cell by its ID and puts the caret into it, so the paste needs no
    // separate Caret call.
    f.k.SetActiveCell(t->GetCell(0, 0)->ID);
    ASSERT_EQ(f.k.GetActiveCell(), t->GetCell(0, 0)->ID);
    ASSERT_TRUE(f.k.UCursorPos);
    // Both clipboard paragraphs carry an end run here. If the break survived the paste, AreaText
    // would give "ab|cd".
    f.Clip({"ab", "cd"}, true);
    f.k.EditPaste();
    EXPECT_EQ(AreaText(t->GetCell(0, 0)->Parts), "abcd");
  }
  {  // mode 4: plain text, trimmed, in the caret's format
    TEditFixture f;
    auto d = NewDocument();
    KelmBuilder b(d.get());
    TUTable* t = b.Table(b.Paragraph(d.get()), {{"q"}});
    f.Open(std::move(d));
    f.k.SetActiveCellMode(4);
    f.k.SetActiveCell(t->GetCell(0, 0)->ID);
    // The text is bold and padded with two spaces on each side, so one paste shows both the
    // trimming and the loss of format. "XYq" also shows that the caret was placed before the
    // existing text.
    f.Clip({"  XY  "}, false, true);
    f.k.EditPaste();
    EXPECT_EQ(AreaText(t->GetCell(0, 0)->Parts), "XYq");
    // The loop includes the end run, which must not become bold either. The cast is valid only
    // because the cell holds nothing but text runs.
    for (TUFragment* fr : f.Para(t->GetCell(0, 0))->Fragments)
      EXPECT_FALSE(static_cast<TUChars*>(fr)->Bold) << "pasted plain";
  }
}

// The hook throws in the middle of an insertion. The kernel has to catch the exception, report it
// once, drop the caret and the selection and leave a document that can still be painted.
TEST(EditPaste, AnInsertHookThrowingIsReportedOnceAndTheNextFramePaints) {
  TEditFixture f;
  auto d = NewDocument();
  KelmBuilder b(d.get());
  TUParagraph* p = b.Paragraph(d.get(), {"abc"});
  for (int i = 0; i < 5; ++i) b.Paragraph(d.get(), {"more text here"});
  f.Open(std::move(d));
  f.Caret(p->Fragments[0], 1);
  f.k.UEdit->OnInsertUObject = [](TUEdit*, TUObject*) { throw std::runtime_error("hook"); };
  TUPtr<TUSegment> seg = TUSegment::CreateDefault();
  TUParagraph* sp = KelmBuilder().Paragraph(seg.get(), {"new "}, false);
  KelmBuilder().Media<TUImage>(sp, "x.bmp");
  // The recorder has to exist before the insertion, since it collects what the kernel reports
  // during the call. The exception itself must not leave InsertUSegment.
  TExceptionRecorder rec;
  // Read right before the call, so that frames drawn while opening don't count as the repaint.
  const int frames = f.paint.FramesDrawn;
  f.k.InsertUSegment(seg.get());
  ASSERT_EQ(rec.Entries.size(), 1u);
  EXPECT_EQ(rec.Entries[0].Id, "OEGeneral_InternalError");
  EXPECT_EQ(rec.Entries[0].RoutineName, "TPelkKernel.InsertUSegment");
  // The insertion broke off halfway, so a kept caret or selection could name a fragment that is no
  // longer in the document.
  EXPECT_FALSE(f.k.UCursorPos);
  EXPECT_FALSE(f.k.USelection);
  EXPECT_GT(f.paint.FramesDrawn, frames) << "repainted before the report";
  f.k.RenderAll(true, true);  // the layout names no freed object
  EXPECT_EQ(seg->Objects.Count(), 1) << "the caller's segment is untouched";
}

// ---------------------------------------------------------------------------------------------------------------
// Inserting blocks

TEST(EditInsert, BlocksNameTheirFileAndEquationsAvoidTakenNames) {
  platform::TTempFolder dir("pelk-insert");
  TEditFixture f;
  auto d = NewDocument(dir.Text());
  TUParagraph* p = KelmBuilder(d.get()).Paragraph(d.get(), {"ab"});
  f.Open(std::move(d));
  f.Caret(p->Fragments[0], 1);
  // No such file exists and its folder isn't that of the document. The block is inserted all the
  // same and keeps only the file name.
  f.k.InsertImage("/x/y/p.bmp");
  // The caret at index 1 splits "ab" into two runs, which makes the image fragment 1 between them.
  auto* img = dynamic_cast<TUImage*>(p->Fragments[1]);
  ASSERT_TRUE(img);
  ASSERT_TRUE(img->File);
  EXPECT_EQ(img->File->Name, "p.bmp");
  EXPECT_TRUE(f.k.BitmapRegistry->IsRegistered(img));
  bool used = false;
  // The used-file list holds the name in upper case, while the image keeps it as given. A
  // comparison between the two has to allow for that.
  for (const TUsedFile& u : f.k.UsedFiles) used = used || (u.Name == "P.BMP" && u.Flags == UsedFilesChanged);
  EXPECT_TRUE(used);

  // In the first pass only "Equation_" plus the ID is taken, so the block gets one "+". In the
  // second pass the name with "+" is taken as well, so it gets "++".
  for (const char* taken : {"", "+"}) {
    // Read again in each pass and before the insertion, because inserting a block uses up the ID.
    const std::string next = f.doc->ID;  // the ID the next block gets
    // The temporary stream closes at the end of the statement, so the file is on disk before
    // InsertEquation looks for a free name.
    std::ofstream(dir / ("Equation_" + next)) << "x";
    if (*taken) std::ofstream(dir / ("Equation_" + next + "+")) << "x";
    f.k.InsertEquation();
    TUEquation* eq = nullptr;
    for (TUFragment* fr : p->Fragments)
      if (auto* e = dynamic_cast<TUEquation*>(fr); e && e->ID == next) eq = e;
    ASSERT_TRUE(eq) << "the block has the ID its file names";
    EXPECT_EQ(eq->File->Name, "Equation_" + next + "+" + taken);
  }
  f.k.InsertControl("Gauge");
  bool control = false;
  for (TUFragment* fr : p->Fragments)
    if (auto* c = dynamic_cast<TUControl*>(fr)) control = c->Type == "Gauge";
  EXPECT_TRUE(control);
}

TEST(EditInsert, DocumentsAreImportedAndAFailureIsReported) {
  platform::TTempFolder dir("pelk-insertdoc");
  // Binary mode keeps the CR LF pairs as written on any platform. The pair after the last line
  // matters, because it gives the import a second break.
  std::ofstream(dir / "notes.txt", std::ios::binary) << "first line\r\nsecond line\r\n";
  std::ofstream(dir / "notes.xyz", std::ios::binary) << "?";
  TEditFixture f;
  auto d = NewDocument(dir.Text());
  TUParagraph* p = KelmBuilder(d.get()).Paragraph(d.get(), {"ab"});
  f.Open(std::move(d));
  f.Caret(p->Fragments[0], 1);
  // Two lines with two breaks go in at index 1 of "ab": the first line joins "a", the second
  // stands alone, and "b" ends up in a paragraph of its own.
  f.k.InsertDocument(platform::FromFsPath(dir / "notes.txt"), false);
  EXPECT_EQ(AreaText(f.doc->Parts), "afirst line|second line|b");
  // Created after the successful import, so its entries belong to the failing one. The markup is
  // taken at the same point: a failed import must also keep the text imported before.
  TExceptionRecorder rec;
  const std::string before = Markup(f.doc);
  f.k.InsertDocument(platform::FromFsPath(dir / "notes.xyz"), false);
  ASSERT_EQ(rec.Entries.size(), 1u);
  EXPECT_EQ(rec.Entries[0].Id, "OEGeneral_InvalidFileFormat");
  EXPECT_EQ(Markup(f.doc), before);
}

TEST(EditCut, APictureBlockLeavesTheCaretAtTheNextFragment) {
  TEditFixture f;
  auto d = NewDocument();
  KelmBuilder b(d.get());
  TUParagraph* p = b.Paragraph(d.get(), {"ab", "cd"});
  static_cast<TUChars*>(p->Fragments[1])->Bold = true;
  // Position 1 puts the image between the two runs, and the bold second run keeps them distinct in
  // format.
  TUImage* img = b.Media<TUImage>(p, "", 1);
  f.Open(std::move(d));
  f.Block(img);
  f.k.EditCut();
  EXPECT_EQ(f.backups, std::vector<std::string>{"CutSelection"});
  EXPECT_EQ(AreaText(f.doc->Parts), "abcd");
  EXPECT_FALSE(f.k.USelection) << "the block is gone";
  ASSERT_TRUE(f.k.UCursorPos);
  auto* at = dynamic_cast<TUChars*>(f.k.UCursorPos->Fragment);
  ASSERT_TRUE(at);
  // Checks the character after the caret instead of the fragment and index. This holds whether the
  // caret is at index 0 of "cd" or at index 2 of a joined run.
  EXPECT_EQ(at->Text[static_cast<std::size_t>(f.k.UCursorPos->Index)], 'c');
  EXPECT_EQ(f.clip.SetCount, 1);
  // A full render walks the layout again and would run into the removed image if a layout block
  // still named it.
  f.k.RenderAll(true, true);
}

// ---------------------------------------------------------------------------------------------------------------
// Tables without dialog

TEST(EditTables, CreateTableDefaultBuildsAndPastesTheTable) {
  TEditFixture f;
  auto d = NewDocument();
  TUParagraph* p = KelmBuilder(d.get()).Paragraph(d.get(), {"ab"});
  f.Open(std::move(d));
  f.Caret(p->Fragments[0], 1);
  // The test gets no pointer from CreateTableDefault, so it searches the children of the document
  // after each call. Null means that no table was inserted.
  auto tableIn = [&]() -> TUTable* {
    for (TUObject* o : f.doc->Children())
      if (auto* t = dynamic_cast<TUTable*>(o)) return t;
    return nullptr;
  };
  // The arguments are columns, rows, column width, row height, border colour, border type and
  // border width. Zero columns must stop the command although there are two rows.
  f.k.CreateTableDefault(0, 2, 50.0, 20.0, platform::clRed, 3, 2.0);
  EXPECT_FALSE(tableIn()) << "no columns: nothing";
  f.k.CreateTableDefault(3, 2, 50.0, 20.0, platform::clRed, 3, 2.0);
  TUTable* t = tableIn();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Width.SizeType, cuSize_Auto);
  EXPECT_EQ(t->VAlign, cuVAlign_Sub);
  ASSERT_EQ(t->Cols.Count(), 3);
  for (TUCol* c : t->Cols) EXPECT_EQ(c->Width, CreateTUSize(cuSize_Abs, 50.0));
  ASSERT_EQ(t->Rows.Count(), 2);
  for (TURow* r : t->Rows) {
    EXPECT_EQ(r->MinHeight, 20.0);
    ASSERT_EQ(r->Cells.Count(), 3);
    for (TUCell* c : r->Cells)
      for (int s = 0; s < 4; ++s) {
        // Type 3 arrives as a double border on all four sides, and the platform's red is converted
        // to the document's colour 255, 0, 0.
        EXPECT_EQ(c->BorderStyle[s], cuBorder_Double);
        EXPECT_EQ(c->BorderWidth[s], 2.0);
        EXPECT_EQ(c->BorderColor[s], CreateTUColor(255, 0, 0));
      }
  }
  // Type 0 and width -1.0 take the defaults; the defaults' type 7 is solid, 0 keeps it.
  FreeUObject(t);
  // The earlier insertion moved the caret and split the run, so the fragment is fetched again.
  // From here on t is dangling until tableIn sets it anew.
  f.Caret(p->Fragments[0], 0);
  // This call stores a double border of width 4.0. The next one passes 0 and -1.0 and must keep
  // both, while its column count of 2 replaces the 1.
  f.k.SetTableDefaults(1, 1, 30.0, 10.0, platform::clBlack, 3, 4.0);
  f.k.SetTableDefaults(2, 1, 30.0, 10.0, platform::clBlack, 0, -1.0);
  EXPECT_EQ(f.k.BorderType, cuBorder_Double);
  EXPECT_EQ(f.k.BorderWidth, 4.0);
  // This overload takes no size. The two columns checked below come from the second
  // SetTableDefaults call.
  f.k.CreateTableDefault(platform::clBlack, 0, -1.0);
  t = tableIn();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Cols.Count(), 2);
  EXPECT_EQ(t->GetCell(0, 0)->BorderStyle[cuSide_Top], cuBorder_Double);
  EXPECT_EQ(t->GetCell(0, 0)->BorderWidth[cuSide_Top], 4.0);
  // Width 0 is treated like -1.0 above: the stored 4.0 stays.
  f.k.SetTableDefaults(2, 1, 30.0, 10.0, platform::clBlack, 7, 0);
  EXPECT_EQ(f.k.BorderType, cuBorder_Solid);
  EXPECT_EQ(f.k.BorderWidth, 4.0);
  f.k.RenderAll(true, true);
}

// ---------------------------------------------------------------------------------------------------------------
// Content-reference tables

// A file holding one document whose tables are given as (ID, ConRef of a nested table or "").
std::string WriteModule(const platform::TTempFolder& dir, const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& tables) {
  auto d = NewDocument();
  KelmBuilder b(d.get());
  for (const auto& [id, nested] : tables) {
    TUTable* t = b.Table(b.Paragraph(d.get()), {{"cell of " + id}});
    // The fixed ID replaces the generated one, because a reference finds its table by this name.
    t->ID = id;
    if (!nested.empty()) {
      auto* cp = static_cast<TUParagraph*>(t->GetCell(0, 0)->Parts[0]);
      // The nested table goes in front of the cell's text and gets a reference but no columns, so
      // its content can come only from another module.
      TUTable* inner = cp->AddTo(cp->Fragments, b.New<TUTable>(), 0);
      inner->ConRef = nested;
    }
  }
  // The file name is the module name plus ".sgm". The request hook of ConRefDoc builds its paths
  // by the same rule, which is what lets a reference reach this file.
  const std::string file = platform::FromFsPath(dir / (name + ".sgm"));
  TUInOut::SaveUDocumentToFile(*d, file, cuKelmFormat_SGM);
  return file;
}

// Opens a document of empty reference tables and records the requests made meanwhile. asked holds
// the requested module names in order, and tables follows the order of refs. An entry of tables
// must not be used once its reference has failed, because the table is then removed.
struct ConRefDoc {
  TEditFixture f;
  std::vector<std::string> asked;
  std::vector<TUTable*> tables;

  ConRefDoc(const platform::TTempFolder& dir, std::initializer_list<const char*> refs) {
    auto d = NewDocument();
    KelmBuilder b(d.get());
    for (const char* ref : refs) {
      TUParagraph* p = b.Paragraph(d.get(), {"before"});
      TUTable* t = p->AddTo(p->Fragments, b.New<TUTable>(), 0);
      t->ConRef = ref;
      tables.push_back(t);
    }
    // This and the hook have to be set before Open, because the references are loaded while the
    // document opens.
    f.k.DBOnline = true;
    // The hook keeps a reference to dir and the address of this object. The folder must therefore
    // outlive the object, and the object must stay where it was built.
    f.k.OnRequestPara = [this, &dir](TPelkSender s, const std::string& id, std::string& file) {
      EXPECT_EQ(s, &f.k);
      asked.push_back(id);
      // A path is given even if no such file exists, as for "MISSING", so the failure comes from
      // loading and not from an unanswered request.
      file = platform::FromFsPath(dir / (id + ".sgm"));
    };
    f.Open(std::move(d));
  }
};

TEST(EditConRef, SplitAtTheLastDashAndLoadedAtOpen) {
  platform::TTempFolder dir("pelk-conref");
  WriteModule(dir, "DM1-X", {{"T1", ""}, {"T2", ""}});
  WriteModule(dir, "DM1", {{"T7", ""}});
  // The first reference splits into module "DM1-X" and table "T2". A split at the first dash would
  // ask for "DM1" and look for a table "X-T2".
  ConRefDoc c(dir, {"DM1-X-T2", "DM1"});
  EXPECT_EQ(c.asked, (std::vector<std::string>{"DM1-X", "DM1"}));
  EXPECT_EQ(AreaText(c.tables[0]->GetCell(0, 0)->Parts), "cell of T2");
  EXPECT_EQ(AreaText(c.tables[1]->GetCell(0, 0)->Parts), "cell of T7") << "no table ID: the first table";
  ASSERT_TRUE(c.tables[0]->GetCell(0, 0)->VBlocks) << "loaded before the layout";
}

TEST(EditConRef, AFailingReferenceGoesAndTheNextStillLoads) {
  platform::TTempFolder dir("pelk-conref");
  WriteModule(dir, "DM2", {{"T1", ""}});
  // The recorder has to come first, since the loading and its errors happen inside the ConRefDoc
  // constructor.
  TExceptionRecorder rec;
  ConRefDoc c(dir, {"MISSING-T1", "DM2-T1"});
  EXPECT_EQ(c.asked, (std::vector<std::string>{"MISSING", "DM2"}));
  ASSERT_EQ(rec.Entries.size(), 1u);
  int tables = 0;
  // Walks the document instead of using tables, whose first pointer belongs to the removed table.
  for (TUObject* o : c.f.doc->Children())
    if (auto* t = dynamic_cast<TUTable*>(o); t && !t->ConRef.empty()) {
      ++tables;
      EXPECT_EQ(t->ConRef, "DM2-T1");
      // The table was created without columns, so having some proves that its content was loaded.
      EXPECT_FALSE(t->Cols.empty());
    }
  EXPECT_EQ(tables, 1);
}

TEST(EditConRef, AReferenceMetAgainBelowItselfEnds) {
  platform::TTempFolder dir("pelk-conref");
  // Table A of DM1 refers to table B of DM2, which refers back to A. Each module is asked for
  // once; the second "DM1-A" is recognized as already open above and is reported without a third
  // request.
  WriteModule(dir, "DM1", {{"A", "DM2-B"}});
  WriteModule(dir, "DM2", {{"B", "DM1-A"}});
  TExceptionRecorder rec;
  ConRefDoc c(dir, {"DM1-A"});
  EXPECT_EQ(c.asked, (std::vector<std::string>{"DM1", "DM2"}));
  ASSERT_EQ(rec.Entries.size(), 1u);
  EXPECT_EQ(rec.Entries[0].Args, std::vector<std::string>{"DM1-A"});
  // Only the innermost reference ends. The outer table keeps the content loaded for it.
  EXPECT_FALSE(c.tables[0]->Cols.empty());
  c.f.k.RenderAll(true, true);
}

TEST(EditConRef, NestingDeeperThanSixteenEnds) {
  platform::TTempFolder dir("pelk-conref");
  // Each module refers to the next one, so the chain is longer than the limit. L0 to L15 are asked
  // for, which makes 16 requests, and "L16-T" is reported although its file exists.
  for (int i = 0; i < 20; ++i) WriteModule(dir, "L" + std::to_string(i), {{"T", "L" + std::to_string(i + 1) + "-T"}});
  TExceptionRecorder rec;
  ConRefDoc c(dir, {"L0-T"});
  EXPECT_EQ(c.asked.size(), 16u);
  ASSERT_EQ(rec.Entries.size(), 1u);
  EXPECT_EQ(rec.Entries[0].Args, std::vector<std::string>{"L16-T"});
  c.f.k.RenderAll(true, true);
}

// ---------------------------------------------------------------------------------------------------------------
// Fields

TEST(EditFields, RefreshReplacesFieldsAndKeepsTheWalkInThePargraph) {
  platform::TTempFolder dir("pelk-fields");
  {  // a file whose paragraph 42 is the content of field F3
    auto src = NewDocument();
    KelmBuilder sb(src.get());
    sb.Paragraph(src.get(), {"other"});
    TUParagraph* item = sb.Paragraph(src.get(), {"from ", "file"});
    // The hook names this ID for F3. The paragraph in front of it makes sure that the item is
    // found by its ID and not taken as the first one in the file.
    item->ID = "42";
    TUInOut::SaveUDocumentToFile(*src, platform::FromFsPath(dir / "src.sgm"), cuKelmFormat_SGM);
  }
  TEditFixture f;
  auto d = NewDocument(dir.Text());
  KelmBuilder b(d.get());
  TUParagraph* p = b.Paragraph(d.get(), {"x ", "a", "b", " y ", "c", " z ", "f", " ", "n"});
  auto mark = [&](int i, const char* source, int flags) {
    p->Fragments[i]->Source = source;
    p->Fragments[i]->SourceFlags = flags;
  };
  // F1 spans two runs, the first with the start flag and the second with the end flag. F2 and F3
  // are single runs with both, and the additional 4 on F4 keeps that field out of the refresh.
  mark(1, "F1", 1);
  mark(2, "F1", 2);
  mark(4, "F2", 3);
  mark(6, "F3", 3);
  mark(8, "F4", 3 | 4);
  // Only the first of F1's two runs is bold. All three new runs are expected to be bold, so the
  // format comes from the start of the field.
  static_cast<TUChars*>(p->Fragments[1])->Bold = true;
  f.Open(std::move(d));
  std::vector<std::string> asked;
  // A field can be answered in two ways: by filling seg, or by naming a file and the ID of a
  // paragraph in it, as for F3.
  f.k.OnUpdateField = [&](const std::string& source, const std::string&, TUPtr<TUSegment>& seg, std::string& file,
                          std::string& item) {
    asked.push_back(source);
    if (source == "F3") {
      file = platform::FromFsPath(dir / "src.sgm");
      item = "42";
      return;
    }
    seg = TUSegment::CreateDefault();
    KelmBuilder sb;
    if (source == "F1")
      sb.Paragraph(seg.get(), {"1", "2", "3"});
    else
      sb.Paragraph(seg.get(), {"Z"});
  };
  // F1 grows from two runs to three, which moves F2 from position 4 to 5. The walk has to follow
  // such shifts, or it would miss a field or visit new content again.
  f.k.UpdateFields(true);
  EXPECT_EQ(asked, (std::vector<std::string>{"F1", "F2", "F3"})) << "each field once, the not-refreshed one never";
  EXPECT_EQ(ParagraphText(p), "x 123 y Z z from file n");
  // The new runs are the field: its source, the start flag first, the end flag last, the old format.
  std::vector<int> flags;
  for (int i = 1; i <= 3; ++i) {
    auto* r = static_cast<TUChars*>(p->Fragments[i]);
    EXPECT_EQ(r->Source, "F1");
    EXPECT_TRUE(r->Bold);
    flags.push_back(r->SourceFlags);
  }
  EXPECT_EQ(flags, (std::vector<int>{1, 0, 2}));
  EXPECT_FALSE(f.k.UCursorPos);
  f.k.RenderAll(true, true);

  // UpdateField itself: the positions and the change in count.
  TUPtr<TUSegment> seg = TUSegment::CreateDefault();
  KelmBuilder().Paragraph(seg.get(), {"q"});
  int first = 0, last = 0, delta = 0;
  // The run passed in is the middle one, which has no flag, so the update has to find both ends of
  // the field itself. Runs 1 to 3 give way to the single "q": first and last are 1, and the count
  // changes by 3 - 1 = 2.
  ASSERT_TRUE(f.k.UpdateField(p->Fragments[2], seg.get(), first, last, delta));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 1);
  EXPECT_EQ(delta, 2) << "old count - new count";
  EXPECT_FALSE(f.k.UpdateField(p->Fragments[0], seg.get(), first, last, delta)) << "no field";
}

TEST(EditFields, TheFilesOfNewContentComeIntoTheDocumentsFolder) {
  platform::TTempFolder src("pelk-field-src"), dst("pelk-field-dst");
  // Both folders hold a "pic.bmp" with different content, so the copy must not overwrite the
  // document's own file and gets the name "pic1.bmp".
  std::ofstream(src / "pic.bmp", std::ios::binary) << "BM";
  std::ofstream(dst / "pic.bmp", std::ios::binary) << "other";
  TEditFixture f;
  auto d = NewDocument(dst.Text());
  KelmBuilder b(d.get());
  TUParagraph* p = b.Paragraph(d.get(), {"a", "F"});
  p->Fragments[1]->Source = "F1";
  p->Fragments[1]->SourceFlags = 3;
  f.Open(std::move(d));
  f.k.OnUpdateField = [&](const std::string&, const std::string&, TUPtr<TUSegment>& seg, std::string&, std::string&) {
    seg = TUSegment::CreateDefault();
    // The image names in the segment are relative to this folder, which is where the files are
    // copied from.
    seg->FilePath = src.Text();
    KelmBuilder sb;
    TUParagraph* sp = sb.Paragraph(seg.get(), {"x"});
    sb.Media<TUImage>(sp, "pic.bmp", 1);
    // Also inserted at position 1, so it lands in front of "pic.bmp" and comes first in the
    // expected names. Its path leaves the source folder: the block stays, but its file name is
    // emptied and nothing is copied.
    sb.Media<TUImage>(sp, "..\\outside.bmp", 1);
  };
  f.k.UpdateFields(true);
  std::vector<std::string> names;
  for (TUFragment* fr : p->Fragments)
    if (auto* img = dynamic_cast<TUImage*>(fr)) names.push_back(img->File->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"", "pic1.bmp"})) << "copied under a free name; nothing from outside";
  EXPECT_TRUE(std::filesystem::exists(dst / "pic1.bmp"));
  f.k.RenderAll(true, true);
}

// ---------------------------------------------------------------------------------------------------------------
// Text substitution

struct SubstCase {
  const char* Name;
  // BreakLinks keeps a link from being offered at a caret inside it. ExpandSel widens a range
  // inside a link to the whole link text.
  bool BreakLinks = false, ExpandSel = true;
  // What the test selects: -1 start index means a caret at the end index.
  int StartRun, StartIndex, EndRun, EndIndex;
  // The text and link the hook is expected to receive. Two empty strings mean that there is
  // nothing to replace, but the hook is still called.
  const char* OfferedText;
  const char* OfferedLink;
};

TEST(EditTextSubst, OffersAndAnswers) {
  // Runs: 0 "see " (plain), 1 "the manual" (link L), 2 " now" (plain), 3 "more" (link L), EOP.
  const SubstCase cases[] = {
      {"caret inside a link run", false, true, -1, 0, 1, 3, "the manual", "L"},
      {"caret at a link run's start", false, true, -1, 0, 1, 0, "", ""},
      {"caret inside a link, links broken", true, true, -1, 0, 1, 3, "", ""},
      {"a range in plain text", false, true, 0, 1, 0, 2, "ee", ""},
      {"a range in a link run widens", false, true, 1, 1, 1, 3, "the manual", "L"},
      {"a range in a link run, no widening", false, false, 1, 1, 1, 3, "he ", "L"},
      {"runs of different links", false, true, 0, 1, 1, 2, "", ""},
      {"runs of one link widen", false, true, 1, 4, 1, 5, "the manual", "L"},
  };
  // Range ends are inclusive here too: 1 to 2 in "see " offers "ee", and 1 to 3 in "the manual"
  // offers "he " unless the range is widened.
  for (const SubstCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TEditFixture f;
    auto d = NewDocument();
    KelmBuilder b(d.get());
    kelm_test::RunStyle link;
    link.Link = "L";
    TUParagraph* p = b.Paragraph(d.get(), {"see "});
    b.Run(p, "the manual", link);
    b.Run(p, " now");
    b.Run(p, "more", link);
    f.Open(std::move(d));
    f.k.TextSubstBreakLinks = c.BreakLinks;
    f.k.TextSubstExpandSel = c.ExpandSel;
    if (c.StartRun < 0)
      f.Caret(p->Fragments[c.EndRun], c.EndIndex);
    else
      f.Range(p->Fragments[c.StartRun], c.StartIndex, p->Fragments[c.EndRun], c.EndIndex);
    f.k.SetToolbarAtContext();
    std::string text, lnk;
    int calls = 0;
    // The handler copies what is offered and leaves both references as they are, which counts as
    // an unchanged answer. Widening the range for the offer must not alter the document by itself.
    f.k.OnRequestTextSubst = [&](TPelkSender s, int, int, int, int, std::string& t, std::string& l) {
      EXPECT_EQ(s, &f.k);
      ++calls;
      text = t;
      lnk = l;
    };
    const std::string before = Markup(f.doc);
    f.k.RequestTextSubst();
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(text, c.OfferedText);
    EXPECT_EQ(lnk, c.OfferedLink);
    EXPECT_EQ(Markup(f.doc), before) << "an unchanged answer changes nothing";
  }
  {  // a block inside the range offers no text; a caret before a block asks nothing
    TEditFixture f;
    auto d = NewDocument();
    KelmBuilder b(d.get());
    TUParagraph* p = b.Paragraph(d.get(), {"ab", "cd"});
    TUImage* img = b.Media<TUImage>(p, "", 1);
    f.Open(std::move(d));
    int calls = 0;
    // A starting value that can't be offered, so the empty string checked at the end must have
    // come from the call.
    std::string offered = "?";
    f.k.OnRequestTextSubst = [&](TPelkSender, int, int, int, int, std::string& t, std::string&) {
      ++calls;
      offered = t;
    };
    f.Caret(img, 0);
    f.k.RequestTextSubst();
    EXPECT_EQ(calls, 0);
    // With the image at position 1, fragment 2 is "cd", so the range runs across the image. Unlike
    // the caret in front of it, this does call the hook.
    f.Range(p->Fragments[0], 0, p->Fragments[2], 1);
    f.k.RequestTextSubst();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(offered, "");
  }
  {  // a link answer takes the link colour and underline
    TEditFixture f;
    auto d = NewDocument();
    TUParagraph* p = KelmBuilder(d.get()).Paragraph(d.get(), {"ab"});
    f.Open(std::move(d));
    f.Caret(p->Fragments[0], 1);
    f.k.LinkTextColor = platform::clRed;
    f.k.OnRequestTextSubst = [](TPelkSender, int, int, int, int, std::string& t, std::string& l) {
      t = "REF";
      l = "LINK:X";
    };
    f.k.RequestTextSubst();
    // The answer goes in at index 1, and a space is expected between it and the "b" that follows.
    EXPECT_EQ(ParagraphText(p), "aREF b");
    TUChars* ref = nullptr;
    for (TUFragment* fr : p->Fragments)
      if (auto* r = dynamic_cast<TUChars*>(fr); r && r->Text == "REF") ref = r;
    ASSERT_TRUE(ref);
    // The run was found by its exact text "REF", so the added space is not part of the link.
    EXPECT_EQ(ref->Link, "LINK:X");
    EXPECT_EQ(ref->Color, CreateTUColor(255, 0, 0));
    EXPECT_TRUE(ref->Underline);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Selecting, the active cell, the caret placed into a cell

TEST(EditSelect, AllAndCellContent) {
  TEditFixture f;
  auto d = NewDocument();
  KelmBuilder b(d.get());
  TUParagraph* p1 = b.Paragraph(d.get(), {"one"});
  TUTable* t = b.Table(b.Paragraph(d.get()), {{"a", "b"}});
  // Gives the cell a second paragraph, so that selecting its content has to reach across
  // paragraphs.
  b.Paragraph(t->GetCell(0, 1), {"second"});
  TUParagraph* p3 = b.Paragraph(d.get(), {"end"});
  f.Open(std::move(d));
  // The caret stands in the cell's second paragraph, yet the selection must start in the first.
  f.Caret(static_cast<TUParagraph*>(t->GetCell(0, 1)->Parts[1])->Fragments[0], 2);
  f.k.EditSelCellContent();
  ASSERT_TRUE(f.k.USelection);
  EXPECT_FALSE(f.k.UCursorPos);
  EXPECT_EQ(f.k.USelection->StartFragment, f.Para(t->GetCell(0, 1), 0)->Fragments.First());
  EXPECT_EQ(f.k.USelection->EndFragment, f.Para(t->GetCell(0, 1), 1)->Fragments.Last());
  f.Caret(p1->Fragments[0], 1);
  f.k.EditSelCellContent();
  EXPECT_TRUE(f.k.UCursorPos) << "outside a cell nothing happens";
  f.k.EditSelAll();
  ASSERT_TRUE(f.k.USelection);
  EXPECT_EQ(f.k.USelection->StartFragment, p1->Fragments.First());
  EXPECT_EQ(f.k.USelection->EndFragment, p3->Fragments.Last());
  // The last fragment is the end run, and index 0 as an inclusive end takes it into the selection.
  EXPECT_EQ(f.k.USelection->EndIndex, 0);
  EXPECT_FALSE(f.k.Toolbar.CreateTableEnabled);
}

TEST(EditActiveCell, FenceAndReadOnly) {
  TEditFixture f;
  auto d = NewDocument();
  KelmBuilder b(d.get());
  TUTable* t = b.Table(b.Paragraph(d.get(), {"x"}), 1, 2);
  f.Open(std::move(d));
  const std::string id = t->GetCell(0, 1)->ID;
  f.k.SetActiveCell("no such cell");
  EXPECT_EQ(f.k.GetActiveCell(), "");
  f.k.SetActiveCell(id);
  EXPECT_EQ(f.k.GetActiveCell(), id);
  ASSERT_TRUE(f.k.UCursorPos);
  EXPECT_TRUE(TUEdit::IsChildOf(f.k.UCursorPos->Fragment, t->GetCell(0, 1)));
  f.k.SetActiveCell("no such cell");
  EXPECT_EQ(f.k.GetActiveCell(), id) << "an unknown ID changes nothing";
  // This value names no cell and is kept all the same, unlike an unknown ID. It takes the caret
  // away, and the empty ID set next lifts it again.
  f.k.SetActiveCell("---");
  EXPECT_EQ(f.k.GetActiveCell(), "---");
  EXPECT_FALSE(f.k.UCursorPos);
  f.k.SetActiveCell("");
  EXPECT_EQ(f.k.GetActiveCell(), "");
  // An edit that frees the active cell leaves no fence naming it.
  f.k.SetActiveCell(id);
  // Mode 2 would refuse a change outside the active cell. Mode 1 lets the clear below go through,
  // and its range from "x" to the end run includes the table with that cell.
  f.k.SetActiveCellMode(1);
  f.Range(f.Para(0)->Fragments[0], 0, f.Para(0)->Fragments.Last(), 0);
  f.k.EditClear();
  EXPECT_EQ(f.k.GetActiveCell(), "");
  // Changing the mode once more would reach the freed cell if the fence still held its pointer.
  f.k.SetActiveCellMode(2);

  TEditFixture r;
  auto rd = NewDocument();
  KelmBuilder rb(rd.get());
  TUTable* rt = rb.Table(rb.Paragraph(rd.get(), {"x"}), 1, 1);
  // The cell is stripped of its paragraphs. On an editable document, placing the caret would have
  // to create one; here the cell must stay empty.
  TUCell* empty = rt->GetCell(0, 0);
  while (!empty->Parts.empty()) FreeUObject(empty->Parts.Last());
  r.Open(std::move(rd), true);
  r.k.SetActiveCell(empty->ID);
  EXPECT_EQ(r.k.GetActiveCell(), empty->ID);
  EXPECT_FALSE(r.k.UCursorPos) << "a read-only document gets no caret";
  EXPECT_TRUE(empty->Parts.empty()) << "and nothing is added";
}

TEST(EditPutCursorToCell, TheEndRunTakesTheToolbarFont) {
  TEditFixture f;
  auto d = NewDocument();
  KelmBuilder b(d.get());
  TUTable* t = b.Table(b.Paragraph(d.get(), {"x"}), 1, 2);
  // Both cells are emptied, so PutCursorToCell has to build the paragraph and its end run itself
  // and can't take over an existing format.
  for (int c = 0; c < 2; ++c)
    while (!t->GetCell(0, c)->Parts.empty()) FreeUObject(t->GetCell(0, c)->Parts.Last());
  f.Open(std::move(d));
  f.k.LeftMargin = 7;
  f.k.DefaultFontName = "Courier New";
  f.k.DefaultFontSize = 11;
  // A reference and not a copy: the kernel writes to this state during the call, and the font name
  // is checked through it afterwards.
  TPelkToolbarState& tb = f.k.Toolbar;
  tb.FontName = "Arial";
  tb.FontSize = 20;
  tb.Bold = true;
  tb.Italic = true;
  tb.FontColor = CreateTUColor(0, 0, 255);
  tb.FontNameEnabled = tb.FontSizeEnabled = tb.BoldEnabled = tb.FontColorEnabled = true;
  tb.FontNameDefined = false;  // undefined: the default font
  tb.FontSizeDefined = tb.BoldDefined = tb.FontColorDefined = true;
  tb.ItalicEnabled = false;  // disabled: not taken
  f.k.PutCursorToCell(t->GetCell(0, 0));
  TUParagraph* p = f.Para(t->GetCell(0, 0));
  EXPECT_EQ(p->Margin[cuSide_Left], 7);
  // The new paragraph holds nothing but its end run, so that run has to carry the whole format.
  ASSERT_EQ(p->Fragments.Count(), 1);
  auto* eop = static_cast<TUChars*>(p->Fragments[0]);
  EXPECT_TRUE(TUEdit::IsEop(eop));
  EXPECT_EQ(eop->Font, "Courier New");
  EXPECT_EQ(tb.FontName, "Courier New") << "the toolbar font became the default first";
  // The size is both enabled and defined in the toolbar, so its 20 wins over the default 11.
  EXPECT_EQ(eop->Size, 20);
  EXPECT_TRUE(eop->Bold);
  EXPECT_FALSE(eop->Italic);
  EXPECT_EQ(eop->Color, CreateTUColor(0, 0, 255));
  ASSERT_TRUE(f.k.UCursorPos);
  EXPECT_EQ(f.k.UCursorPos->Fragment, eop);
}

TEST(EditPasteUnformatted, TrimmedPlainText) {
  TEditFixture f;
  auto d = NewDocument();
  TUParagraph* p = KelmBuilder(d.get()).Paragraph(d.get(), {"ab"});
  static_cast<TUChars*>(p->Fragments[0])->Italic = true;
  f.Open(std::move(d));
  f.Caret(p->Fragments[0], 1);
  f.k.SetToolbarAtContext();
  // The clipboard text is bold and the run at the caret is italic, which makes it visible from
  // which side the pasted text takes its format.
  f.Clip({"   XY \t"}, false, true);
  f.k.EditPasteUnformatted();
  EXPECT_EQ(AreaText(f.doc->Parts), "aXYb");
  for (TUFragment* fr : f.Para(0)->Fragments) {
    auto* r = static_cast<TUChars*>(fr);
    EXPECT_FALSE(r->Bold) << "no format from the clipboard";
    // The end run is left out because only the text run was made italic above.
    if (!TUEdit::IsEop(r)) {
      EXPECT_TRUE(r->Italic) << "the caret's format: " << r->Text;
    }
  }
}

TEST(EditOpen, TheToolbarIsAnnouncedAtAnEditableOpenAndAfterSetCursorTo) {
  TEditFixture f;
  int toolbar = 0;
  std::vector<bool> bold;
  // Set before Open, because the first announcement comes while the document opens. Its sender is
  // null, unlike that of the text substitution hook, which gets the kernel.
  f.k.OnChangeToolbar = [&](TPelkSender s) {
    EXPECT_EQ(s, nullptr);
    ++toolbar;
  };
  f.k.OnChangeBold = [&](TPelkSender, bool e, bool, bool) { bold.push_back(e); };
  auto d = NewDocument();
  KelmBuilder b(d.get());
  b.Paragraph(d.get(), {"one"});
  TUParagraph* p2 = b.Paragraph(d.get(), {"two"});
  f.Open(std::move(d));
  EXPECT_EQ(toolbar, 1);
  // The exact list also rules out a second bold announcement during the same open.
  EXPECT_EQ(bold, std::vector<bool>{true});
  f.k.SetCursorTo(p2->ID);
  EXPECT_EQ(toolbar, 2);
  f.k.SetCursorTo("no such id");
  EXPECT_EQ(toolbar, 3) << "an early return announces too";
}

}  // namespace

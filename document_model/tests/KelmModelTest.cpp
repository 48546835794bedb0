/*
 * Exercises the document object tree through its public operations: creation with defaults,
 * numbering, pre-order listing, cloning, copying, moving, detaching and freeing, plus the colour
 * conversions at the end. Tests build a small tree with KelmBuilder, run an operation, then
 * compare the child lists with the back pointers Parent and ParentList, which must agree;
 * ExpectConsistentParents checks that for a whole tree. Where an operation is refused, tests go on
 * to check that the tree stayed as it was. Hooks hung on objects often capture test locals by
 * reference, so such objects must be freed while those locals live.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "KelmBuilders.h"
#include "Kelm_SDK_Kelm.h"
#include "ObservedExceptions.h"
#include "Platform_Streams.h"
#include "Platform_Errors.h"

using kelm_test::KelmBuilder;
using kelm_test::NewDocument;
using kelm_test::ParagraphText;

namespace {

// Reduces a list of objects to class names in list order, so two trees can be compared by shape
// without comparing pointers.
std::vector<std::string> ClassNames(const std::vector<TUObject*>& objects) {
  std::vector<std::string> names;
  for (TUObject* o : objects) names.push_back(o->ClassName());
  return names;
}

// The cast to TUChars is unchecked, so call this only on a paragraph that holds nothing but runs;
// an image or table among the fragments would be read as the wrong type.
std::vector<std::string> Texts(const TUParagraph* p) {
  std::vector<std::string> texts;
  for (TUFragment* f : p->Fragments) texts.push_back(static_cast<TUChars*>(f)->Text);
  return texts;
}

// ---------------------------------------------------------------------------------------------------------------
// Create and CreateDefault

struct DefaultsCase {
  // One row per class. The same check runs for both ways of creation and again on a clone, so it
  // may only test what holds in all those situations and must branch on byDefault where the two
  // differ.
  const char* className;
  std::function<TUPtr<TUObject>(bool byDefault)> make;
  std::function<void(TUObject*, bool byDefault)> check;
};

// Folds the two factories of a class into one callable: false calls Create, true calls
// CreateDefault. The result is widened to the base pointer, so the checks have to cast back to the
// class named in their row.
template <class T>
std::function<TUPtr<TUObject>(bool)> Maker() {
  return [](bool byDefault) -> TUPtr<TUObject> { return byDefault ? T::CreateDefault() : T::Create(); };
}

void CheckBlockSize(TUObject* o, bool d) {
  auto* b = dynamic_cast<TUBlock*>(o);
  // ASSERT_NE leaves only this function, not its caller, so a caller that goes on must do its own
  // null check, as CheckMedia does after its cast.
  ASSERT_NE(b, nullptr);
  // Only the kind of the size depends on the way of creation: automatic after CreateDefault,
  // absolute after Create, with the value 0 in both cases.
  const TUSize expected = CreateTUSize(d ? cuSize_Auto : cuSize_Abs, 0);
  EXPECT_EQ(b->Width, expected);
  EXPECT_EQ(b->Height, expected);
  EXPECT_EQ(b->Float, cuFloat_None);
  EXPECT_EQ(b->Margin, (TUSideArray<double>{0, 0, 0, 0}));
  EXPECT_EQ(b->VAlign, cuVAlign_Base);
}

void CheckMedia(TUObject* o, bool d) {
  CheckBlockSize(o, d);
  auto* m = dynamic_cast<TUMediaBlock*>(o);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->File, nullptr);  // the creator attaches one
}

const std::vector<DefaultsCase>& DefaultsCases() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid.
  static const std::vector<DefaultsCase> cases = {
      {"TUObject", Maker<TUObject>(), [](TUObject*, bool) {}},
      {"TUFile", Maker<TUFile>(),
       [](TUObject* o, bool) {
         auto* f = static_cast<TUFile*>(o);
         EXPECT_EQ(f->Name, "");
         EXPECT_FALSE(f->AbsPath);
       }},
      {"TUFragment", Maker<TUFragment>(),
       [](TUObject* o, bool) { EXPECT_EQ(static_cast<TUFragment*>(o)->VAlign, cuVAlign_Base); }},
      {"TUChars", Maker<TUChars>(),
       [](TUObject* o, bool) {
         auto* c = static_cast<TUChars*>(o);
         EXPECT_EQ(c->Color, CreateTUColor(0, 0, 0));
         EXPECT_EQ(c->Size, 0);
         EXPECT_FALSE(c->Bold || c->Italic || c->Underline);
         EXPECT_EQ(c->Text, "");
       }},
      {"TUBlock", Maker<TUBlock>(), CheckBlockSize},
      {"TUImage", Maker<TUImage>(), CheckMedia},
      {"TUVideo", Maker<TUVideo>(),
       [](TUObject* o, bool d) {
         CheckMedia(o, d);
         EXPECT_FALSE(static_cast<TUVideo*>(o)->AutoStart);
       }},
      {"TUAttach", Maker<TUAttach>(),
       [](TUObject* o, bool d) {
         CheckMedia(o, d);
         EXPECT_FALSE(static_cast<TUAttach*>(o)->AutoStart);
       }},
      {"TUEquation", Maker<TUEquation>(), CheckMedia},
      {"TUACIS", Maker<TUACIS>(), CheckMedia},
      {"TUVRML", Maker<TUVRML>(), CheckMedia},
      {"TUControlParam", Maker<TUControlParam>(),
       [](TUObject* o, bool) {
         auto* p = static_cast<TUControlParam*>(o);
         // The joined string is empty only if both parts are, so one comparison covers the two
         // fields.
         EXPECT_EQ(p->Name + p->Value, "");
       }},
      {"TUControl", Maker<TUControl>(),
       [](TUObject* o, bool d) {
         CheckBlockSize(o, d);
         auto* c = static_cast<TUControl*>(o);
         // A control made by CreateDefault carries a placeholder type name rather than an empty
         // one.
         EXPECT_EQ(c->Type, d ? "Unassigned" : "");
         EXPECT_TRUE(c->Files.empty() && c->Params.empty());
         // The lists must name this very object as owner. Since the check also runs on the clone,
         // it catches a clone whose lists still refer to the source.
         EXPECT_EQ(c->Files.Owner(), o);
         EXPECT_EQ(c->Params.Owner(), o);
       }},
      {"TUAbsolute", Maker<TUAbsolute>(),
       [](TUObject* o, bool) {
         auto* a = static_cast<TUAbsolute*>(o);
         EXPECT_EQ(a->Anchor, cuAnchor_LeftTop);
         EXPECT_EQ(a->AbsX + a->AbsY, 0);
         EXPECT_EQ(a->Block, nullptr);
       }},
      {"TUAreaPart", Maker<TUAreaPart>(), [](TUObject*, bool) {}},
      {"TUParagraph", Maker<TUParagraph>(),
       [](TUObject* o, bool d) {
         auto* p = static_cast<TUParagraph*>(o);
         // Create leaves the zero-like value, left aligned, while CreateDefault picks justified
         // text.
         EXPECT_EQ(p->HAlign, d ? cuHAlign_Justify : cuHAlign_Left);
         EXPECT_EQ(p->Indent + p->LinesSpacing, 0);
         EXPECT_FALSE(p->Clear);
         EXPECT_EQ(p->Margin, (TUSideArray<double>{0, 0, 0, 0}));
         EXPECT_TRUE(p->Fragments.empty());
         EXPECT_EQ(p->Fragments.Owner(), o);
       }},
      {"TUCell", Maker<TUCell>(),
       [](TUObject* o, bool d) {
         auto* c = static_cast<TUCell*>(o);
         EXPECT_EQ(c->VCellAlign, cuVCellAlign_Top);
         // A default cell is transparent, white, one column by one row, with a solid black border
         // of width 1 on each side. A plain Create gives zeros throughout: opaque, black, no
         // border and spans of 0.
         EXPECT_EQ(c->Transparent, d);
         EXPECT_EQ(c->BgColor, d ? CreateTUColor(255, 255, 255) : CreateTUColor(0, 0, 0));
         const double w = d ? 1.0 : 0.0;
         EXPECT_EQ(c->BorderWidth, (TUSideArray<double>{w, w, w, w}));
         const TUBorderType s = d ? cuBorder_Solid : cuBorder_None;
         EXPECT_EQ(c->BorderStyle, (TUSideArray<TUBorderType>{s, s, s, s}));
         // Border colours are black either way, so only width and style decide whether a border is
         // there.
         for (const TUColor& bc : c->BorderColor) EXPECT_EQ(bc, CreateTUColor(0, 0, 0));
         EXPECT_EQ(c->ColSpan, d ? 1 : 0);
         EXPECT_EQ(c->RowSpan, d ? 1 : 0);
         EXPECT_TRUE(c->Parts.empty() && c->Absolutes.empty());
         EXPECT_EQ(c->Status, nullptr);
       }},
      {"TURow", Maker<TURow>(),
       [](TUObject* o, bool) {
         auto* r = static_cast<TURow*>(o);
         EXPECT_EQ(r->ListType, cuList_None);
         EXPECT_EQ(r->MinHeight, 0);
         EXPECT_EQ(r->ListIndex, 0);
         EXPECT_TRUE(r->Cells.empty());
       }},
      {"TUCol", Maker<TUCol>(),
       [](TUObject* o, bool d) {
         EXPECT_EQ(static_cast<TUCol*>(o)->Width, CreateTUSize(d ? cuSize_Auto : cuSize_Abs, 0));
       }},
      {"TUTable", Maker<TUTable>(),
       [](TUObject* o, bool d) {
         CheckBlockSize(o, d);
         auto* t = static_cast<TUTable*>(o);
         EXPECT_TRUE(t->Cols.empty() && t->Rows.empty());
         EXPECT_EQ(t->ConRef, "");
       }},
      {"TUDocument", Maker<TUDocument>(),
       [](TUObject* o, bool) {
         auto* doc = static_cast<TUDocument*>(o);
         EXPECT_EQ(doc->DocumentPath + doc->Folder, "");
         EXPECT_TRUE(doc->Parts.empty());
       }},
      {"TUSegment", Maker<TUSegment>(),
       [](TUObject* o, bool) {
         auto* s = static_cast<TUSegment*>(o);
         EXPECT_EQ(s->FilePath, "");
         EXPECT_TRUE(s->Objects.empty());
       }},
  };
  return cases;
}

TEST(KelmModelDefaults, CreateAndCreateDefaultPerClass) {
  for (const DefaultsCase& c : DefaultsCases()) {
    for (bool byDefault : {false, true}) {
      SCOPED_TRACE(std::string(c.className) + (byDefault ? " CreateDefault" : " Create"));
      // Held by its base pointer, so the checks below up to the class-specific one apply to any
      // class in the table.
      TUPtr<TUObject> o = c.make(byDefault);
      EXPECT_STREQ(o->ClassName(), c.className);
      // CreateDefault starts with the ID "0", which a document can count on from; Create leaves it
      // empty, and NewID refuses an empty ID.
      EXPECT_EQ(o->ID, byDefault ? "0" : "");
      EXPECT_EQ(o->Category + o->Hint + o->Source + o->SourceType, "");
      EXPECT_EQ(o->SourceFlags, 0);
      EXPECT_EQ(o->RegistryHandle, 0);
      EXPECT_EQ(o->VBlocks, nullptr);
      EXPECT_FALSE(o->ParagraphInfo.Assigned());
      EXPECT_FALSE(o->OnRelease || o->OnLayoutRelease);
      // A fresh object belongs to nobody: both back pointers are null until it is attached.
      EXPECT_EQ(o->Parent, nullptr);
      EXPECT_EQ(o->ParentList, nullptr);
      c.check(o.get(), byDefault);
      // The clone of a fresh object is of the same class and has the same attributes.
      TUPtr<TUObject> clone = o->Clone();
      EXPECT_STREQ(clone->ClassName(), c.className);
      EXPECT_EQ(clone->ID, o->ID);
      c.check(clone.get(), byDefault);
    }
  }
}

TEST(KelmModelDefaults, EnumerationOrdinals) {
  // Ordinals are stored in files and compared by callers.
  EXPECT_EQ(cuSize_Auto, 2);
  EXPECT_EQ(cuHAlign_Justify_All, 4);
  EXPECT_EQ(cuVAlign_Super, 2);
  EXPECT_EQ(cuVCellAlign_Middle, 2);
  EXPECT_EQ(cuBorder_Double, 2);
  EXPECT_EQ(cuFloat_Right, 2);
  EXPECT_EQ(cuList_Symbol, 4);
  EXPECT_EQ(cuAnchor_RightBottom, 3);
  // The sides serve as indexes into side arrays, as in BorderStyle[cuSide_Left], so a brace list
  // such as {0, 0, 0, 0} runs top, bottom, left, right.
  EXPECT_EQ(cuSide_Top, 0);
  EXPECT_EQ(cuSide_Bottom, 1);
  EXPECT_EQ(cuSide_Left, 2);
  EXPECT_EQ(cuSide_Right, 3);
}

// ---------------------------------------------------------------------------------------------------------------
// NewID

TEST(KelmModelNewID, ReturnsAndAdvancesOrRaises) {
  // For a refused ID the field after is null, because the test then compares the document's ID
  // with the original id instead.
  struct Case {
    const char* id;
    bool ok;
    const char* after;
  };
  // NewID returns the current ID and stores its successor: "41" returns "41" and leaves "42".
  // Negative numbers count up too, so "-1" leaves "0". The largest signed 64-bit value may be
  // reached, from the one below it, but not handed out, as there is nothing to store after it.
  // Text that is not wholly a number, such as "12a", is refused.
  const Case cases[] = {
      {"0", true, "1"},
      {"41", true, "42"},
      {"-1", true, "0"},
      {"9223372036854775806", true, "9223372036854775807"},
      {"9223372036854775807", false, nullptr},  // no successor
      {"abc", false, nullptr},
      {"12a", false, nullptr},
      {"", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TUPtr<TUDocument> doc = TUDocument::CreateDefault();
    doc->ID = c.id;
    doc->DocumentPath = "C:\\doc\\index.sgm";
    if (c.ok) {
      EXPECT_EQ(doc->NewID(), c.id);
      EXPECT_EQ(doc->ID, c.after);
    } else {
      try {
        doc->NewID();
        // Without this line a call that raised nothing would pass unnoticed, since the checks on
        // the exception sit in the catch block.
        ADD_FAILURE() << "no exception";
      } catch (const EObservedException& e) {
        EXPECT_EQ(e.Id, "OEKelm_SDK_Kelm_WrongUDocumentID");
        EXPECT_EQ(e.UnitName, "Kelm_SDK_Kelm");
        EXPECT_EQ(e.RoutineName, "TUDocument.NewID");
        // The error carries both the offending ID and the document path, in that order, so that a
        // message can name the document.
        EXPECT_EQ(e.Args, (std::vector<std::string>{c.id, "C:\\doc\\index.sgm"}));
      }
      // A refused call must not touch the stored ID.
      EXPECT_EQ(doc->ID, c.id);
    }
  }
}

TEST(KelmModelNewID, DefaultDocumentCountsFromZero) {
  TUPtr<TUDocument> doc = NewDocument();
  EXPECT_EQ(doc->NewID(), "0");
  EXPECT_EQ(doc->ID, "1");
  // Given a document, the builder numbers what it makes through that document, so the count goes
  // on from "1".
  KelmBuilder b(doc.get());
  TUParagraph* p = b.Paragraph(doc.get(), {"x"});
  EXPECT_EQ(p->ID, "1");
  // One text yields two fragments, because the builder closes the paragraph with an extra run
  // unless told otherwise. Paragraph and fragments take 1, 2 and 3 in the order of creation, which
  // leaves 4 as the next ID.
  EXPECT_EQ(p->Fragments[0]->ID, "2");
  EXPECT_EQ(p->Fragments[1]->ID, "3");
  EXPECT_EQ(doc->ID, "4");
}

// ---------------------------------------------------------------------------------------------------------------
// Children

TEST(KelmModelChildren, EmptyDocumentHasNone) {
  TUPtr<TUDocument> doc = NewDocument();
  EXPECT_TRUE(doc->Children().empty());
}

TEST(KelmModelChildren, OneCellTableInPreOrder) {
  TUPtr<TUDocument> doc = NewDocument();
  KelmBuilder b(doc.get());
  // The empty text list and the false argument give a paragraph without any runs, so the table is
  // its only fragment.
  TUTable* t = b.Table(b.Paragraph(doc.get(), {}, false), {{"text"}});
  TUCell* cell = t->GetCell(0, 0);
  auto* para = static_cast<TUParagraph*>(cell->Parts[0]);
  // Columns come before rows, and a row is followed at once by its cells with everything inside
  // them. The object asked is not part of its own list, so the table itself is missing here.
  const std::vector<TUObject*> expected = {t->Cols[0], t->Rows[0], cell, para, para->Fragments[0], para->Fragments[1]};
  EXPECT_EQ(t->Children(), expected);
  EXPECT_EQ(ClassNames(t->Children()),
            (std::vector<std::string>{"TUCol", "TURow", "TUCell", "TUParagraph", "TUChars", "TUChars"}));
}

TEST(KelmModelChildren, EveryOwnerKindInPreOrder) {
  TUPtr<TUDocument> doc = NewDocument();
  KelmBuilder b(doc.get());
  TUParagraph* p1 = b.Paragraph(doc.get(), {}, false);
  TUChars* r1 = b.Run(p1, "a");
  TUImage* img = b.Media<TUImage>(p1, "pic.png");
  // Parameters are passed before files here, yet Children lists the files first, as the expected
  // order below shows.
  TUControl* ctl = b.Control(p1, "Player", {{"volume", "3"}}, {"f1.dat", "f2.dat"});
  TUTable* t = b.Table(p1, 1, 1);
  TUCell* cell = t->GetCell(0, 0);
  // The video hangs in the Block field of the TUAbsolute, not in a list, and its file in turn in a
  // single field, so the walk has to follow both kinds of link.
  TUAbsolute* abs = b.Absolute(cell, b.NewMedia<TUVideo>("clip.avi"), cuAnchor_RightBottom, 5, 6);
  auto* cellPara = static_cast<TUParagraph*>(cell->Parts[0]);
  TUParagraph* p2 = b.Paragraph(doc.get(), {}, false);

  auto* video = static_cast<TUVideo*>(abs->Block.get());
  // After the deepest file the list goes back up to p2, the next part of the document. Cell parts
  // come before the absolutes of the same cell.
  const std::vector<TUObject*> expected = {p1,
                                           r1,
                                           img,
                                           img->File.get(),
                                           ctl,
                                           ctl->Files[0],
                                           ctl->Files[1],
                                           ctl->Params[0],
                                           t,
                                           t->Cols[0],
                                           t->Rows[0],
                                           cell,
                                           cellPara,
                                           cellPara->Fragments[0],
                                           abs,
                                           video,
                                           video->File.get(),
                                           p2};
  EXPECT_EQ(doc->Children(), expected);
  // A media block without a file has no children.
  img->File.reset();
  EXPECT_TRUE(img->Children().empty());
}

// ---------------------------------------------------------------------------------------------------------------
// Clone and CopyTo

// Checks that every object under root points at its owner inside the same tree and that the owner holds it.
void ExpectConsistentParents(TUObject* root) {
  // The root is in the set so that its direct children pass. Its own Parent is never looked at, so
  // a detached clone, or one whose Parent lies outside the tree, is a valid argument.
  std::set<TUObject*> tree{root};
  for (TUObject* o : root->Children()) tree.insert(o);
  for (TUObject* o : root->Children()) {
    SCOPED_TRACE(std::string(o->ClassName()) + " " + o->ID);
    // This has to stop the check: a parent outside the tree may point anywhere, and the lines
    // below go on to use it.
    ASSERT_TRUE(tree.count(o->Parent)) << "parent outside the tree";
    // An object in a list must be found in that list, and the list must belong to its Parent. One
    // without a list must be the File of a media block or the Block of a TUAbsolute; no other
    // single fields are accepted here.
    if (o->ParentList) {
      EXPECT_EQ(o->ParentList->Owner(), o->Parent);
      EXPECT_GE(o->ParentList->IndexOf(o), 0);
    } else {
      auto* media = dynamic_cast<TUMediaBlock*>(o->Parent);
      auto* abs = dynamic_cast<TUAbsolute*>(o->Parent);
      EXPECT_TRUE((media && media->File.get() == o) || (abs && abs->Block.get() == o));
    }
  }
}

// A table of two rows and three columns, "a" to "f", in a document. The cell at (0, 0) spans two
// by two, and the cell at (1, 2) carries a colour, a border style, a status, a placed image and an
// attachment, so a copy that drops one of them is noticed. The member doc must stay declared
// before b, whose initializer uses it.
struct TableFixture : ::testing::Test {
  TUPtr<TUDocument> doc = NewDocument("C:\\docs");
  KelmBuilder b{doc.get()};
  TUTable* table = nullptr;

  void SetUp() override {
    table = b.Table(b.Paragraph(doc.get()), {{"a", "b", "c"}, {"d", "e", "f"}});
    table->ConRef = "DMC-1|7";
    kelm_test::Span(table, 0, 0, 2, 2);
    TUCell* c = table->GetCell(1, 2);
    c->BgColor = CreateTUColor(1, 2, 3);
    c->BorderStyle[cuSide_Left] = cuBorder_Double;
    c->Status = std::make_unique<TUCellStatus>();
    c->Status->Flags = 5;
    b.Absolute(c, b.NewMedia<TUImage>("abs.png"), cuAnchor_RightTop, 1.5, 2.5);
    // The cell paragraph already holds the run "f" and a closing run; the attachment lands at
    // index 1, where the clone test looks for it.
    b.Media<TUAttach>(static_cast<TUParagraph*>(c->Parts[0]), "doc.pdf")->AutoStart = true;
  }
};

TEST_F(TableFixture, CloneKeepsIdentifiersAndPointsIntoItself) {
  // Client slots and hooks of the source stay with the source.
  int sourceHooks = 0;
  // Children leaves out the table itself, so only its descendants get hooks; the final count
  // relies on that.
  for (TUObject* o : table->Children()) {
    o->RegistryHandle = 7;
    o->VBlocks = std::make_unique<TVBlockList>();
    o->ParagraphInfo.Set(42);
    o->OnRelease = [&](TUObject*) { ++sourceHooks; };
    o->OnLayoutRelease = [&](TUObject*) { ++sourceHooks; };
  }
  // The clone is a free-standing tree: it keeps the IDs but has no parent and sits in no list
  // until someone attaches it.
  TUPtr<TUTable> clone = CloneUObject(table);
  EXPECT_EQ(clone->Parent, nullptr);
  EXPECT_EQ(clone->ParentList, nullptr);
  EXPECT_EQ(clone->ID, table->ID);
  EXPECT_EQ(clone->ConRef, "DMC-1|7");
  EXPECT_EQ(clone->Width, CreateTUSize(cuSize_Auto, 0));

  // Both lists are in pre-order, so equal indexes mean equal places in the two trees and can be
  // compared pairwise.
  const std::vector<TUObject*> src = table->Children();
  const std::vector<TUObject*> dst = clone->Children();
  // Must stop the test on a mismatch, because the loop indexes src with positions taken from dst.
  ASSERT_EQ(dst.size(), src.size());
  std::set<TUObject*> srcSet(src.begin(), src.end());
  for (std::size_t i = 0; i < dst.size(); ++i) {
    EXPECT_EQ(srcSet.count(dst[i]), 0u) << "shared object";
    EXPECT_STREQ(dst[i]->ClassName(), src[i]->ClassName());
    EXPECT_EQ(dst[i]->ID, src[i]->ID);
    EXPECT_EQ(dst[i]->RegistryHandle, 0);
    EXPECT_EQ(dst[i]->VBlocks, nullptr);
    EXPECT_FALSE(dst[i]->ParagraphInfo.Assigned());
    EXPECT_FALSE(dst[i]->OnRelease || dst[i]->OnLayoutRelease);
  }
  ExpectConsistentParents(clone.get());

  TUCell* c = clone->GetCell(1, 2);
  EXPECT_EQ(clone->GetCell(0, 0)->ColSpan, 2);
  EXPECT_EQ(clone->GetCell(0, 0)->RowSpan, 2);
  EXPECT_EQ(c->BgColor, CreateTUColor(1, 2, 3));
  EXPECT_EQ(c->BorderStyle[cuSide_Left], cuBorder_Double);
  EXPECT_EQ(c->Status, nullptr);  // a cell status is never copied
  ASSERT_EQ(c->Absolutes.Count(), 1);
  EXPECT_EQ(c->Absolutes[0]->AbsX, 1.5);
  EXPECT_EQ(c->Absolutes[0]->Anchor, cuAnchor_RightTop);
  EXPECT_EQ(static_cast<TUImage*>(c->Absolutes[0]->Block.get())->File->Name, "abs.png");
  auto* attach = dynamic_cast<TUAttach*>(static_cast<TUParagraph*>(c->Parts[0])->Fragments[1]);
  ASSERT_NE(attach, nullptr);
  EXPECT_TRUE(attach->AutoStart);
  EXPECT_EQ(attach->File->Name, "doc.pdf");

  // Destroying the clone must run no hook, which shows that none was copied along.
  clone.reset();
  EXPECT_EQ(sourceHooks, 0);
  // The hooks stay with the source and run when it goes (inside the test, while the counter lives).
  doc.reset();
  // Two hooks, layout release and release, ran once for each descendant of the table.
  EXPECT_EQ(sourceHooks, 2 * static_cast<int>(src.size()));
}

TEST_F(TableFixture, DocumentCloneKeepsParentPathAndFolder) {
  TUPtr<TUObject> owner = TUObject::Create();
  // A document keeps its Parent when cloned, unlike the table above, whose clone starts with none.
  // The pointer names a companion rather than an owner, since no list or field of that object
  // holds the document.
  doc->Parent = owner.get();
  doc->DocumentPath = "C:\\docs\\index.sgm";
  TUPtr<TUDocument> clone = CloneUObject(doc.get());
  EXPECT_EQ(clone->Parent, owner.get());
  EXPECT_EQ(clone->ParentList, nullptr);
  EXPECT_EQ(clone->DocumentPath, "C:\\docs\\index.sgm");
  EXPECT_EQ(clone->Folder, "C:\\docs");
  EXPECT_EQ(clone->ID, doc->ID);
  EXPECT_EQ(ClassNames(clone->Children()), ClassNames(doc->Children()));
  ExpectConsistentParents(clone.get());
}

TEST(KelmModelCopyTo, AppendsClonesAfterExistingChildren) {
  // Built without a document, so the objects here are free-standing and held by the test's own
  // pointers.
  KelmBuilder b;
  TUPtr<TUParagraph> src = b.New<TUParagraph>();
  b.Run(src.get(), "b");
  b.Run(src.get(), "c");
  src->Style = "Heading";
  src->Margin[cuSide_Right] = 4;
  src->ID = "17";
  TUPtr<TUParagraph> dest = b.New<TUParagraph>();
  TUChars* own = b.Run(dest.get(), "a");

  // Plain attributes, the ID included, overwrite those of the destination, while children are
  // cloned and added behind what is there. Hence "a" stays first and remains the same object,
  // followed by new copies of "b" and "c".
  src->CopyTo(dest.get());
  EXPECT_EQ(Texts(dest.get()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(dest->Fragments[0], own);
  EXPECT_EQ(dest->Style, "Heading");
  EXPECT_EQ(dest->Margin[cuSide_Right], 4);
  EXPECT_EQ(dest->ID, "17");
  for (TUFragment* f : dest->Fragments) {
    EXPECT_EQ(f->Parent, dest.get());
    EXPECT_EQ(f->ParentList, &dest->Fragments);
  }
  EXPECT_EQ(Texts(src.get()), (std::vector<std::string>{"b", "c"}));

  // Onto itself: every original child is cloned once.
  src->CopyTo(src.get());
  EXPECT_EQ(Texts(src.get()), (std::vector<std::string>{"b", "c", "b", "c"}));
}

TEST(KelmModelCopyTo, RefusesAnotherClassWithoutCopying) {
  KelmBuilder b;
  TUPtr<TUImage> image = b.NewMedia<TUImage>("a.png");
  image->ID = "5";
  TUPtr<TUVideo> video = b.New<TUVideo>();
  video->ID = "9";
  TUPtr<TUBlock> block = b.New<TUBlock>();
  // The destination must be of exactly the source's class: a sibling class, a base class and null
  // are all refused with the same error.
  EXPECT_THROW(image->CopyTo(video.get()), platform::EInvalidCast);
  EXPECT_THROW(image->CopyTo(block.get()), platform::EInvalidCast);  // a base class is no destination either
  EXPECT_THROW(image->CopyTo(nullptr), platform::EInvalidCast);
  // The ID is still the old one, so the class is tested before any attribute is written.
  EXPECT_EQ(video->ID, "9");
  EXPECT_EQ(video->File, nullptr);
}

TEST(KelmModelCopyTo, SingleChildIsReplacedAndTheOldOneFreed) {
  KelmBuilder b;
  TUPtr<TUImage> src = b.NewMedia<TUImage>("new.png");
  TUPtr<TUImage> dest = b.NewMedia<TUImage>("old.png");
  int oldReleased = 0;
  // The hook reads the name to show that the old file is still intact when it is released.
  dest->File->OnRelease = [&](TUObject* o) {
    EXPECT_EQ(static_cast<TUFile*>(o)->Name, "old.png");
    ++oldReleased;
  };
  // A single field cannot be appended to as a list can, so the clone takes the place of the old
  // file, which is freed exactly once.
  src->CopyTo(dest.get());
  EXPECT_EQ(oldReleased, 1);
  EXPECT_EQ(dest->File->Name, "new.png");
  EXPECT_EQ(dest->File->Parent, dest.get());
  EXPECT_NE(dest->File.get(), src->File.get());

  // A source without a file leaves the destination's file alone.
  src->File.reset();
  src->CopyTo(dest.get());
  ASSERT_NE(dest->File, nullptr);
  EXPECT_EQ(dest->File->Name, "new.png");
}

TEST(KelmModelSegment, TiedToDocumentAndCloned) {
  TUPtr<TUDocument> doc = NewDocument("C:\\docs");
  doc->DocumentPath = "C:\\docs\\index.sgm";
  // A segment takes the document's path as its ID and points back to the document, but the
  // document does not list it: ParentList stays null and the test holds the segment itself.
  TUPtr<TUSegment> seg = TUSegment::Create(doc.get());
  EXPECT_EQ(seg->ID, "C:\\docs\\index.sgm");
  EXPECT_EQ(seg->Parent, doc.get());
  EXPECT_EQ(seg->ParentList, nullptr);
  EXPECT_EQ(seg->FilePath, "C:\\docs");
  EXPECT_TRUE(seg->Objects.empty());

  KelmBuilder b;
  b.Paragraph(seg.get(), {"x"});
  seg->AddTo(seg->Objects, b.NewMedia<TUImage>("p.png"));
  TUPtr<TUSegment> clone = CloneUObject(seg.get());
  // As with a document, the clone of a segment keeps its Parent.
  EXPECT_EQ(clone->Parent, doc.get());
  EXPECT_EQ(clone->FilePath, "C:\\docs");
  EXPECT_EQ(ClassNames(clone->Children()),
            (std::vector<std::string>{"TUParagraph", "TUChars", "TUChars", "TUImage", "TUFile"}));
  ExpectConsistentParents(clone.get());

  // A segment may also be made without a document; it then has neither a parent nor an ID.
  TUPtr<TUSegment> loose = TUSegment::Create(nullptr);
  EXPECT_EQ(loose->Parent, nullptr);
  EXPECT_EQ(loose->ID, "");
}

// ---------------------------------------------------------------------------------------------------------------
// Destruction

// Records the release hooks of a whole tree.
struct HookLog {
  // The pointer serves only as an identity. By the time the entries are examined the object is
  // gone, so compare obj but never follow it.
  struct Entry {
    TUObject* obj;
    std::string what;  // "layout", "release", "info"
    // Noted while the hook runs, because the class can no longer be asked for afterwards. It stays
    // empty for "info" entries.
    std::string classInHook;
  };
  std::vector<Entry> entries;

  // Kept in ParagraphInfo; its destructor shows when the slot is released.
  struct InfoProbe {
    HookLog* log = nullptr;
    TUObject* obj = nullptr;
    InfoProbe(HookLog* l, TUObject* o) : log(l), obj(o) {}
    // Taking the log away from the source keeps moved-from probes silent. Otherwise the temporary
    // passed to Set would write its own "info" entry on dying, long before the slot is released.
    InfoProbe(InfoProbe&& other) noexcept : log(other.log), obj(other.obj) { other.log = nullptr; }
    ~InfoProbe() {
      if (log) log->entries.push_back({obj, "info", ""});
    }
  };

  // The hooks keep a pointer to this log, so the log must outlive the watched objects or they must
  // be freed first. Any hooks set earlier on the object are replaced.
  void Watch(TUObject* o) {
    o->OnLayoutRelease = [this](TUObject* s) { entries.push_back({s, "layout", s->ClassName()}); };
    o->OnRelease = [this](TUObject* s) { entries.push_back({s, "release", s->ClassName()}); };
    o->ParagraphInfo.Set(InfoProbe(this, o));
    o->VBlocks = std::make_unique<TVBlockList>();
  }
  std::vector<std::string> For(TUObject* o) const {
    std::vector<std::string> seq;
    for (const Entry& e : entries)
      if (e.obj == o) seq.push_back(e.what);
    return seq;
  }
  // Gives the number of entries, one past the last valid index, when the object was never logged;
  // LastIndex does the same.
  std::size_t FirstIndex(TUObject* o) const {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].obj == o) return i;
    return entries.size();
  }
  std::size_t LastIndex(TUObject* o) const {
    std::size_t last = entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].obj == o) last = i;
    return last;
  }
};

TEST(KelmModelDestroy, RunHooksBeforeParagraphHooks) {
  HookLog log;
  KelmBuilder b;
  TUPtr<TUParagraph> p = b.New<TUParagraph>();
  TUChars* run = b.Run(p.get(), "x");
  log.Watch(run);
  log.Watch(p.get());
  // After the reset p is null, so the address is kept to recognise the entries, not to reach the
  // object.
  TUParagraph* raw = p.get();
  p.reset();
  ASSERT_EQ(log.entries.size(), 6u);
  // The run goes through all three of its steps before the paragraph begins its own, and in each
  // object the ParagraphInfo slot is released after both hooks.
  const std::vector<std::pair<TUObject*, std::string>> expected = {{run, "layout"}, {run, "release"}, {run, "info"},
                                                                   {raw, "layout"}, {raw, "release"}, {raw, "info"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(log.entries[i].obj, expected[i].first) << i;
    EXPECT_EQ(log.entries[i].what, expected[i].second) << i;
  }
  EXPECT_EQ(log.entries[0].classInHook, "TUChars");
  // Entry 4 is the paragraph's release hook. The object must still report its own class there, so
  // hooks have to run before its derived part is destroyed; after that a virtual call would land
  // in the base class.
  EXPECT_EQ(log.entries[4].classInHook, "TUParagraph");
}

TEST_F(TableFixture, EveryDescendantReleasedChildrenFirstStillOfItsClass) {
  HookLog log;
  // Classes and descendants are collected up front, since neither can be asked for once the tree
  // is freed. The document is added by hand because Children leaves it out.
  std::vector<TUObject*> all = doc->Children();
  all.push_back(doc.get());
  std::vector<std::string> classes;
  std::vector<std::vector<TUObject*>> descendants;
  for (TUObject* o : all) {
    log.Watch(o);
    classes.push_back(o->ClassName());
    descendants.push_back(o->Children());
  }
  doc.reset();

  ASSERT_EQ(log.entries.size(), 3 * all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    TUObject* o = all[i];
    SCOPED_TRACE(classes[i]);
    // The three steps of one object follow each other: no other object is released in between.
    EXPECT_EQ(log.For(o), (std::vector<std::string>{"layout", "release", "info"}));
    // Three entries spread over a distance of 2 leave no room for an entry of another object
    // between them.
    EXPECT_EQ(log.LastIndex(o) - log.FirstIndex(o), 2u);
    EXPECT_EQ(log.entries[log.FirstIndex(o)].classInHook, classes[i]);
    EXPECT_EQ(log.entries[log.FirstIndex(o) + 1].classInHook, classes[i]);
    // The last step of a descendant must lie before the first step of its ancestor, at whatever
    // depth it sits.
    for (TUObject* d : descendants[i]) EXPECT_LT(log.LastIndex(d), log.FirstIndex(o));
  }
}

TEST(KelmModelDestroy, SiblingsInListOrderCellPartsBeforeAbsolutes) {
  HookLog log;
  KelmBuilder b;
  TUPtr<TUCell> cell = b.New<TUCell>();
  TUParagraph* p1 = b.Paragraph(cell.get(), {}, false);
  TUParagraph* p2 = b.Paragraph(cell.get(), {}, false);
  TUAbsolute* abs = b.Absolute(cell.get(), b.NewMedia<TUImage>("a.png"));
  for (TUObject* o : {static_cast<TUObject*>(p1), static_cast<TUObject*>(p2), static_cast<TUObject*>(abs)})
    log.Watch(o);
  // The hooks see the owner intact and the items that were already freed out of its lists.
  TUCell* owner = cell.get();
  // This replaces the release hook set by Watch, so it must write the same entry itself for the
  // index checks below to find it.
  p2->OnRelease = [&](TUObject* s) {
    log.entries.push_back({s, "release", s->ClassName()});
    EXPECT_EQ(s->Parent, owner);
    // p1 is already gone and p2 has left the list before its own hook runs, while the absolutes
    // have not been touched yet.
    EXPECT_TRUE(owner->Parts.empty());
    EXPECT_EQ(owner->Absolutes.Count(), 1);
  };
  cell.reset();
  EXPECT_LT(log.LastIndex(p1), log.FirstIndex(p2));
  EXPECT_LT(log.LastIndex(p2), log.FirstIndex(abs));
}

TEST(KelmModelDestroy, RaisingHookIsReportedAndFreeingGoesOn) {
  // Declared outside the inner block so that it is in place when the paragraph is destroyed at the
  // end of that block.
  TExceptionRecorder recorder;
  int released = 0;
  {
    KelmBuilder b;
    TUPtr<TUParagraph> p = b.New<TUParagraph>();
    TUChars* run = b.Run(p.get(), "x");
    // An exception leaving a destructor would normally end the program in C++, so the error of a
    // hook has to be caught and reported while freeing proceeds.
    run->OnLayoutRelease = [](TUObject*) { throw std::runtime_error("layout hook failed"); };
    run->OnRelease = [&](TUObject*) { ++released; };
    p->OnRelease = [&](TUObject*) { ++released; };
  }
  // Both release hooks ran: that of the run, whose layout hook had just thrown, and that of its
  // paragraph.
  EXPECT_EQ(released, 2);
  ASSERT_EQ(recorder.Entries.size(), 1u);
  EXPECT_EQ(recorder.Entries[0].Id, "OEGeneral_InternalError");
  EXPECT_EQ(recorder.Entries[0].UnitName, "Kelm_SDK_Kelm");
  EXPECT_EQ(recorder.Entries[0].RoutineName, "TUObject.Destroy");
}

TEST(KelmModelDestroy, ClientDataHoldsOneTypedValue) {
  TUClientData data;
  // Get hands out a pointer, which is null when nothing is stored and also when the stored value
  // has another type. Test it before use.
  EXPECT_EQ(data.Get<int>(), nullptr);
  data.Set(7);
  ASSERT_NE(data.Get<int>(), nullptr);
  EXPECT_EQ(*data.Get<int>(), 7);
  EXPECT_EQ(data.Get<double>(), nullptr);  // another type is not reinterpreted
  // The slot holds a single value: setting a string drops the number, so asking for int now gives
  // null.
  data.Set(std::string("info"));
  EXPECT_EQ(data.Get<int>(), nullptr);
  EXPECT_EQ(*data.Get<std::string>(), "info");
  // Moving hands the value over and leaves the source unassigned.
  TUClientData moved = std::move(data);
  EXPECT_FALSE(data.Assigned());
  EXPECT_EQ(*moved.Get<std::string>(), "info");
}

// ---------------------------------------------------------------------------------------------------------------
// GetCell

TEST_F(TableFixture, GetCellTakesListPositionsNotSpans) {
  TUCell* spanning = table->GetCell(0, 0);
  // The cell at (0, 1) lies under the two by two span of (0, 0) but still exists in its row with
  // its own text. GetCell therefore returns it and not the spanning cell.
  TUCell* covered = table->GetCell(0, 1);
  EXPECT_EQ(covered, table->Rows[0]->Cells[1]);
  EXPECT_NE(covered, spanning);
  EXPECT_EQ(covered->ColSpan, 1);
  EXPECT_EQ(ParagraphText(static_cast<TUParagraph*>(covered->Parts[0])), "b");
  EXPECT_EQ(table->GetCell(1, 1), table->Rows[1]->Cells[1]);  // covered by the row span as well

  // The table has rows 0 to 1 and columns 0 to 2, so these pairs lie just before or just past each
  // limit.
  const std::pair<int, int> outside[] = {{-1, 0}, {2, 0}, {0, -1}, {0, 3}, {1, 3}};
  for (auto [row, col] : outside) EXPECT_THROW(table->GetCell(row, col), platform::EListError) << row << "," << col;
}

// ---------------------------------------------------------------------------------------------------------------
// AddTo, moving and detaching

struct MoveFixture : ::testing::Test {
  KelmBuilder b;
  TUPtr<TUDocument> doc = NewDocument();
  TUParagraph* a = b.Paragraph(doc.get(), {"a0", "a1", "a2"}, false);
  TUParagraph* z = b.Paragraph(doc.get(), {"z0"}, false);
};

TEST_F(MoveFixture, AddToInsertsAtIndexOrAppends) {
  TUChars* first = b.Run(a, "new", {}, 0);
  // The index counts in the list as it stands after the first insertion, "new", "a0", "a1", "a2",
  // so 2 falls between "a0" and "a1".
  TUChars* middle = b.Run(a, "mid", {}, 2);
  EXPECT_EQ(Texts(a), (std::vector<std::string>{"new", "a0", "mid", "a1", "a2"}));
  EXPECT_EQ(first->Parent, a);
  EXPECT_EQ(middle->ParentList, &a->Fragments);
  TUChars* appended = a->AddTo(a->Fragments, b.New<TUChars>(), 5);  // Index = Count appends
  EXPECT_EQ(a->Fragments.Last(), appended);
}

TEST_F(MoveFixture, MoveToAnotherListLeavesItInOneList) {
  TUFragment* moved = a->Fragments[1];
  // Passing a plain pointer to a child that already has an owner moves it: it leaves the old list,
  // joins the new one, and the same object is returned.
  EXPECT_EQ(z->AddTo(z->Fragments, moved, 0), moved);
  EXPECT_EQ(Texts(a), (std::vector<std::string>{"a0", "a2"}));
  EXPECT_EQ(Texts(z), (std::vector<std::string>{"a1", "z0"}));
  EXPECT_EQ(moved->Parent, z);
  EXPECT_EQ(moved->ParentList, &z->Fragments);
  ExpectConsistentParents(doc.get());
}

TEST_F(MoveFixture, MoveWithinTheSameListCountsWithoutTheChild) {
  TUFragment* first = a->Fragments[0];
  // The index applies to the list with the child taken out: without "a0" there are two items left,
  // so 2 means the end and the result is "a1", "a2", "a0".
  a->AddTo(a->Fragments, first, 2);
  EXPECT_EQ(Texts(a), (std::vector<std::string>{"a1", "a2", "a0"}));
  // Index 3 would be past the end once the child is out: refused, nothing moves.
  EXPECT_THROW(a->AddTo(a->Fragments, first, 3), platform::EListError);
  EXPECT_EQ(Texts(a), (std::vector<std::string>{"a1", "a2", "a0"}));
  EXPECT_EQ(first->ParentList, &a->Fragments);
}

// The range operations change a list in one pass and leave the tree as the single-item ones do.
TEST_F(MoveFixture, RangeOperations) {
  TUChars* extra = b.Run(a, "a3");
  // Arguments are the source list, the first index, the count, the target list and the place in
  // it. From "a0" to "a3" the two items at 1 and 2 go to the front of z, in their order.
  MoveUObjects(a->Fragments, 1, 2, z->Fragments, 0);
  EXPECT_EQ(Texts(a), (std::vector<std::string>{"a0", "a3"}));
  EXPECT_EQ(Texts(z), (std::vector<std::string>{"a1", "a2", "z0"}));
  ExpectConsistentParents(doc.get());
  MoveUObjects(z->Fragments, 0, 1, a->Fragments);  // -1: to the end
  EXPECT_EQ(Texts(a), (std::vector<std::string>{"a0", "a3", "a1"}));
  // Refused, changing nothing: a range beyond the list, a place beyond the target, the list itself, a wrong class,
  // a paragraph moved into its own table's cell.
  EXPECT_THROW(MoveUObjects(a->Fragments, 2, 2, z->Fragments), platform::EListError);
  EXPECT_THROW(MoveUObjects(a->Fragments, -1, 1, z->Fragments), platform::EListError);
  EXPECT_THROW(MoveUObjects(a->Fragments, 0, 1, z->Fragments, 5), platform::EListError);
  EXPECT_THROW(MoveUObjects(a->Fragments, 0, 1, a->Fragments), platform::EListError);
  EXPECT_THROW(MoveUObjects(a->Fragments, 0, 1, doc->Parts), platform::EInvalidCast);
  TUTable* table = b.Table(z, {{"c"}});
  TUCell* cell = table->GetCell(0, 0);
  // Part 1 of the document is z, which holds the table and so this cell. The move would make z its
  // own descendant, and this refusal has an error type of its own, different from those for bad
  // ranges and wrong classes.
  EXPECT_THROW(MoveUObjects(doc->Parts, 1, 1, cell->Parts), EObservedException);
  EXPECT_EQ(Texts(a), (std::vector<std::string>{"a0", "a3", "a1"}));
  ExpectConsistentParents(doc.get());

  int released = 0;
  // The cast gives both elements one type, which the braced list needs.
  for (TUFragment* f : {a->Fragments.First(), static_cast<TUFragment*>(extra)})
    f->OnRelease = [&](TUObject* o) {
      ++released;
      // The object must be out of its list before the hook runs, so that a hook walking the list
      // never meets a half-freed item.
      EXPECT_EQ(a->Fragments.IndexOf(o), -1) << "freed while still listed";
    };
  FreeUObjectsIf(a->Fragments, [&](const TUObject* o) { return o == extra; });
  EXPECT_EQ(Texts(a), (std::vector<std::string>{"a0", "a1"}));
  FreeUObjects(a->Fragments, 0, 1);
  EXPECT_EQ(Texts(a), (std::vector<std::string>{"a1"}));
  EXPECT_EQ(released, 2);
  EXPECT_THROW(FreeUObjects(a->Fragments, 0, 2), platform::EListError);

  // By now z holds "a2", "z0" and the table. Their ownership passes to the vector, which frees
  // them at the end of the test.
  std::vector<TUPtr<TUObject>> taken = DetachUObjects(z->Fragments, 0, z->Fragments.Count());
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_TRUE(z->Fragments.empty());
  for (const TUPtr<TUObject>& o : taken) EXPECT_TRUE(!o->Parent && !o->ParentList);
  EXPECT_EQ(static_cast<TUChars*>(taken[0].get())->Text, "a2");
}

TEST_F(MoveFixture, MoveOutOfSingleFields) {
  TUImage* img = b.Media<TUImage>(z, "pic.png");
  TUControl* ctl = b.Control(z, "Viewer");
  TUFile* file = img->File.get();
  // The file leaves a single field instead of a list, so the move has to empty that field;
  // otherwise image and control would both own it.
  ctl->AddTo(ctl->Files, file);
  EXPECT_EQ(img->File, nullptr);
  EXPECT_EQ(ctl->Files[0], file);
  EXPECT_EQ(file->Parent, ctl);

  // This cell belongs to the test and not to the document, so the block crosses from one tree to
  // another and both are checked at the end.
  TUPtr<TUCell> cell = b.New<TUCell>();
  TUAbsolute* abs = b.Absolute(cell.get(), b.NewMedia<TUVideo>("v.avi"));
  TUBlock* block = abs->Block.get();
  a->AddTo(a->Fragments, block);
  EXPECT_EQ(abs->Block, nullptr);
  EXPECT_EQ(a->Fragments.Last(), block);
  ExpectConsistentParents(doc.get());
  ExpectConsistentParents(cell.get());
}

TEST_F(MoveFixture, DetachHandsOverOwnershipAndFreeUObjectLeavesTheList) {
  int released = 0;
  a->Fragments[0]->OnRelease = [&](TUObject*) { ++released; };
  {
    // Detaching frees nothing: the caller now owns the fragment, and the release hook runs only
    // when the pointer leaves this block.
    TUPtr<TUFragment> detached = DetachUObject(a->Fragments[0]);
    EXPECT_EQ(detached->Parent, nullptr);
    EXPECT_EQ(detached->ParentList, nullptr);
    EXPECT_EQ(Texts(a), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(released, 0);
  }
  EXPECT_EQ(released, 1);

  // After the detachment index 0 is "a1", so the object freed here is not the one whose hook was
  // counted.
  FreeUObject(a->Fragments[0]);
  EXPECT_EQ(Texts(a), (std::vector<std::string>{"a2"}));
  EXPECT_EQ(a->Fragments[0]->ParentList, &a->Fragments);
}

// The operations on many children at once: a range detached, several freed with their lists compacted once, a
// range attached; refused ones change nothing.
TEST_F(MoveFixture, ManyChildrenAtOnce) {
  b.Run(a, "a3");
  b.Run(a, "a4");
  std::vector<TUPtr<TUObject>> taken = DetachUObjects(a->Fragments, 1, 2);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(static_cast<TUChars*>(taken[0].get())->Text, "a1");
  EXPECT_EQ(static_cast<TUChars*>(taken[1].get())->Text, "a2");
  for (const auto& t : taken) {
    EXPECT_EQ(t->Parent, nullptr);
    EXPECT_EQ(t->ParentList, nullptr);
  }
  EXPECT_EQ(Texts(a), (std::vector<std::string>{"a0", "a3", "a4"}));
  EXPECT_THROW(DetachUObjects(a->Fragments, 2, 2), platform::EListError);
  EXPECT_THROW(DetachUObjects(a->Fragments, -1, 1), platform::EListError);
  // An empty range starting just past the last item is valid and yields nothing, whereas two items
  // starting at 2 of three are refused.
  EXPECT_EQ(DetachUObjects(a->Fragments, 3, 0).size(), 0u);

  // Attached again in the middle of z, in their order.
  b.Run(z, "z1");
  z->AddAllTo(z->Fragments, std::move(taken), 1);
  EXPECT_EQ(Texts(z), (std::vector<std::string>{"z0", "a1", "a2", "z1"}));
  ExpectConsistentParents(doc.get());
  std::vector<TUPtr<TUChars>> more;
  more.push_back(b.New<TUChars>());
  more.back()->Text = "end";
  // Without an index the batch goes to the end.
  z->AddAllTo(z->Fragments, std::move(more));
  EXPECT_EQ(Texts(z).back(), "end");

  // Refused: a bad index, a child of the wrong class, another object's list. None is attached; all are freed.
  int released = 0;
  auto tracked = [&] {
    TUPtr<TUChars> c = b.New<TUChars>();
    c->OnRelease = [&](TUObject*) { ++released; };
    return c;
  };
  std::vector<TUPtr<TUChars>> bad;
  bad.push_back(tracked());
  EXPECT_THROW(z->AddAllTo(z->Fragments, std::move(bad), 9), platform::EListError);
  std::vector<TUPtr<TUObject>> wrong;
  wrong.push_back(tracked());
  wrong.push_back(b.New<TUCell>());
  // The first child would fit, but the second is a cell, which cannot go into a list of fragments.
  // The whole batch is refused, so the run is freed as well.
  EXPECT_THROW(z->AddAllTo(z->Fragments, std::move(wrong)), platform::EInvalidCast);
  std::vector<TUPtr<TUChars>> foreign;
  foreign.push_back(tracked());
  // The list must belong to the object the call is made on; here a is asked to fill a list of z.
  EXPECT_THROW(a->AddAllTo(z->Fragments, std::move(foreign)), platform::EListError);
  // One counted run in each of the three refused batches; the cell carries no hook.
  EXPECT_EQ(released, 3);
  EXPECT_EQ(Texts(z).size(), 5u);

  // Freed at once from two lists, with a file from its single field: the others keep their order; each is freed
  // once, out of its list before any hook runs.
  TUImage* img = b.Media<TUImage>(a, "pic.png");
  // These are "a1", "a0", "z1", a file and a null. The null must be tolerated and skipped.
  std::vector<TUObject*> doomed = {z->Fragments[1], a->Fragments[0], z->Fragments[3], img->File.get(), nullptr};
  std::vector<std::string> order;
  for (TUObject* o : doomed) {
    if (!o) continue;
    // The pointer o is captured by value because the loop variable is gone when the hook runs,
    // while the strings and lists are shared by reference.
    o->OnRelease = [&, o](TUObject* sender) {
      EXPECT_EQ(sender, o);
      auto* chars = dynamic_cast<TUChars*>(sender);
      order.push_back(chars ? chars->Text : "file");
      // Even the first hook already sees z without both "a1" and "z1", so every list is compacted
      // before the first object is destroyed.
      EXPECT_EQ(Texts(z), (std::vector<std::string>{"z0", "a2", "end"}));
    };
  }
  FreeUObjects(doomed);
  // Objects are freed in the order given by the caller, not in that of their lists.
  EXPECT_EQ(order, (std::vector<std::string>{"a1", "a0", "z1", "file"}));
  EXPECT_EQ(img->File, nullptr);
  EXPECT_EQ(a->Fragments.Count(), 3);  // a3, a4, the image
  ExpectConsistentParents(doc.get());
}

TEST_F(MoveFixture, RefusedAttachmentsChangeNothing) {
  int released = 0;
  auto tracked = [&] {
    TUPtr<TUChars> c = b.New<TUChars>();
    c->OnRelease = [&](TUObject*) { ++released; };
    return c;
  };
  // A new child that cannot be attached is freed with its pointer.
  EXPECT_THROW(a->AddTo(a->Fragments, tracked(), 4), platform::EListError);
  EXPECT_THROW(a->AddTo(a->Fragments, tracked(), -2), platform::EListError);
  EXPECT_THROW(z->AddTo(a->Fragments, tracked()), platform::EListError);  // another object's list
  EXPECT_EQ(released, 3);

  // A child of the wrong class for the list stays where it was.
  TUTable* t = b.Table(z, 1, 1);
  TUCell* cell = t->GetCell(0, 0);
  // Through the base list type the class is tested at run time, which is what raises the error
  // here. Null fails the same test below.
  EXPECT_THROW(a->AddTo(static_cast<TUListBase&>(a->Fragments), cell), platform::EInvalidCast);
  EXPECT_EQ(t->Rows[0]->Cells[0], cell);
  EXPECT_EQ(cell->Parent, t->Rows[0]);
  EXPECT_THROW(a->AddTo(static_cast<TUListBase&>(a->Fragments), nullptr), platform::EInvalidCast);
  EXPECT_EQ(Texts(a), (std::vector<std::string>{"a0", "a1", "a2"}));
  EXPECT_THROW(a->Fragments[3], platform::EListError);
}

// The document as text markup, to see that nothing changed.
std::string MarkupOf(TUDocument& doc) {
  platform::TMemoryStream s;
  doc.SaveToStream(s, cuKelmFormat_SGM);
  return s.Bytes();
}

TEST_F(MoveFixture, MoveIntoItsOwnSubtreeIsRefused) {
  // The paragraph z holds a table; a cell of it holds a paragraph and a table placed by a TUAbsolute.
  TUTable* t = b.Table(z, 2, 2);
  TUCell* cell = t->GetCell(1, 1);
  auto* inner = static_cast<TUParagraph*>(cell->Parts[0]);
  // Placed by way of a TUAbsolute, this table hangs below z in a Block field and not in a list.
  // The test for a move into one's own subtree must climb such links too, and the third case
  // depends on it.
  TUPtr<TUTable> placed = b.New<TUTable>();
  placed->AddTo(placed->Cols, b.New<TUCol>());
  TURow* row = placed->AddTo(placed->Rows, b.New<TURow>());
  TUCell* deep = row->AddTo(row->Cells, b.New<TUCell>());
  b.Absolute(cell, std::move(placed));
  const std::string before = MarkupOf(*doc);
  struct Case {
    const char* name;
    std::function<void()> move;
  };
  const Case cases[] = {
      {"a paragraph into a cell of its own table", [&] { cell->AddTo(cell->Parts, z); }},
      {"a table into a paragraph of its own cell", [&] { inner->AddTo(inner->Fragments, t, 0); }},
      {"a paragraph into a table placed inside it", [&] { deep->AddTo(deep->Parts, z); }},
  };
  for (const Case& c : cases) {
    // Stays empty if the move is accepted, so the comparison below fails in that case too and
    // needs no separate check.
    std::string id;
    try {
      c.move();
    } catch (const EObservedException& e) {
      id = e.Id;
    }
    EXPECT_EQ(id, "OEKelm_SDK_Kelm_AddToOwnSubtree") << c.name;
    EXPECT_EQ(MarkupOf(*doc), before) << c.name;
    EXPECT_EQ(z->Parent, doc.get()) << c.name;
    EXPECT_EQ(t->Parent, z) << c.name;
    ExpectConsistentParents(doc.get());
  }
  // Beside its own subtree a move still works, and a segment's paragraph moves into the document.
  EXPECT_EQ(cell->AddTo(cell->Parts, a), a);
  TUPtr<TUSegment> seg = TUSegment::Create(doc.get());
  TUParagraph* loose = b.Paragraph(seg.get(), {"s"});
  EXPECT_EQ(deep->AddTo(deep->Parts, loose), loose);
  EXPECT_TRUE(seg->Objects.empty());
  ExpectConsistentParents(doc.get());
}

TEST(KelmModelFree, FreeingAChildOfASingleFieldClearsTheField) {
  KelmBuilder b;
  TUPtr<TUDocument> doc = NewDocument();
  TUParagraph* p = b.Paragraph(doc.get(), {"x"});
  TUImage* img = b.Media<TUImage>(p, "pic.png");
  // The field that owns the object must become null, or the image would free the file a second
  // time on its own destruction.
  FreeUObject(img->File.get());
  EXPECT_EQ(img->File, nullptr);

  TUTable* t = b.Table(p, 1, 1);
  TUAbsolute* abs = b.Absolute(t->GetCell(0, 0), b.NewMedia<TUVideo>("v.avi"));
  int released = 0;
  abs->Block->OnRelease = [&](TUObject*) { ++released; };
  FreeUObject(abs->Block.get());
  EXPECT_EQ(abs->Block, nullptr);
  EXPECT_EQ(released, 1);
  // Freeing the owners afterwards frees nothing twice (the sanitizer would report it).
  FreeUObject(img);
  FreeUObject(abs);
  EXPECT_TRUE(t->GetCell(0, 0)->Absolutes.empty());

  // A segment's Parent is the document it was made from, no owner: freeing it after the document is safe.
  TUPtr<TUSegment> seg = TUSegment::Create(doc.get());
  doc.reset();
  seg.reset();
}

// ---------------------------------------------------------------------------------------------------------------
// Colours

TEST(KelmModelColors, ConversionsBothWays) {
  struct Case {
    platform::TColor color;
    TUColor expected;
  };
  // A system colour is only a reference whose real value depends on the desktop settings, so the
  // expected value is worked out at run time.
  const platform::TColor window = platform::ColorToRGB(platform::clWindow);
  const Case cases[] = {
      {platform::clBlack, CreateTUColor(0, 0, 0)},
      {platform::clRed, CreateTUColor(255, 0, 0)},
      {platform::clBlue, CreateTUColor(0, 0, 255)},
      {platform::RGBColor(1, 2, 3), CreateTUColor(1, 2, 3)},
      {platform::clWindow, CreateTUColor(static_cast<std::uint8_t>(platform::GetRValue(window)),
                                         static_cast<std::uint8_t>(platform::GetGValue(window)),
                                         static_cast<std::uint8_t>(platform::GetBValue(window)))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TColorToTUColor(c.color), c.expected) << c.color;
    // The way back gives the plain RGB value and not the system colour it came from, so the
    // comparison uses the resolved colour.
    EXPECT_EQ(TUColorToTColor(c.expected), platform::ColorToRGB(c.color)) << c.color;
  }
  // The platform colour keeps red in the lowest byte, then green, then blue, so 1, 2, 3 becomes
  // 0x030201.
  EXPECT_EQ(TUColorToTColor(CreateTUColor(1, 2, 3)), 0x030201);
}

}  // namespace

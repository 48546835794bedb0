// Control parameters and files, and the edges of fields.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KelmBuilders.h"
#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_Kelm.h"
#include "ObservedExceptions.h"
#include "Platform_Text.h"

using kelm_test::KelmBuilder;
using kelm_test::NewDocument;

namespace {

// The EObservedException that f raises; an empty Id when it raises none.
EObservedException Raised(const std::function<void()>& f) {
  // Only EObservedException is caught here. An exception of another type leaves the helper and is
  // reported by the test framework, not compared as a result.
  try {
    f();
  } catch (const EObservedException& e) {
    return e;
  }
  // The empty Id lets callers compare fields directly: a call that should have failed but did not
  // shows up as a mismatch between "" and the expected identifier.
  return EObservedException("", "", "");
}

// Flattens the parameters to "Name=Value" in list order, so one vector comparison checks names,
// values, order and count together.
std::vector<std::string> Names(const TUControl* control) {
  std::vector<std::string> names;
  for (const TUControlParam* p : control->Params) names.push_back(p->Name + "=" + p->Value);
  return names;
}

class ControlTest : public ::testing::Test {
 protected:
  // Fixes the values that the error arguments quote: the folder, the name "Gauge" and the
  // identifier "77". "Max" stands at index 0 and "Min" at index 1, and the only file is stored by
  // its relative name.
  void SetUp() override {
    doc->Folder = "/data/pub/DM1";
    control = b.Control(b.Paragraph(doc.get()), "Gauge", {{"Max", "10"}, {"Min", "0"}}, {"scale.dat"});
    control->ID = "77";
  }

  // The builder's initializer reads doc.get(), and members are initialized in declaration order,
  // so doc must stay above b.
  TUPtr<TUDocument> doc = NewDocument();
  KelmBuilder b{doc.get()};
  TUControl* control = nullptr;
};

// ---------------------------------------------------------------------------------------------------------------
// Parameters

TEST_F(ControlTest, ParametersByExactName) {
  EXPECT_EQ(TUEdit::UControlParamName(control, 1), "Min");
  EXPECT_EQ(TUEdit::UControlParamNameIndex(control, "Min"), 1);
  EXPECT_EQ(TUEdit::UControlParamNameIndex(control, "min"), -1);
  EXPECT_EQ(TUEdit::UControlParamByName(control, "Max"), "10");

  // Copied before the call, because the new parameter is expected to carry the value that the
  // document's ID had before the insertion.
  const std::string nextID = doc->ID;
  TUControlParam* added = TUEdit::UControlUpdateParam(control, "Step", "2");
  EXPECT_EQ(added->ID, nextID);
  EXPECT_EQ(added->Parent, control);
  // Updating a present name returns the existing object at index 0, so the value changes in place
  // and the order of the list stays as it was.
  TUControlParam* updated = TUEdit::UControlUpdateParam(control, "Max", "20");
  EXPECT_EQ(updated, control->Params[0]);
  TUEdit::UControlInsertParam(control, "max", "5");  // differs in letter case only: a second parameter
  EXPECT_EQ(Names(control), (std::vector<std::string>{"Max=20", "Min=0", "Step=2", "max=5"}));

  // The remaining parameters close the gap in their old order: "Step" moves from index 2 to 1 and
  // "max" from 3 to 2.
  TUEdit::UControlDeleteParam(control, "Min");
  EXPECT_EQ(Names(control), (std::vector<std::string>{"Max=20", "Step=2", "max=5"}));
}

TEST_F(ControlTest, ParameterErrors) {
  // Each call is kept as a function and runs only in the loop below, inside Raised. The expected
  // args start with the offending name or index, followed by the control's identifier; the errors
  // about names add the control's name.
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string id, routine;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"name by a bad index",
       [&] { TUEdit::UControlParamName(control, 2); },
       "OEKelm_SDK_Kelm_IndexOutOfBounds",
       "TUEdit.UControlParamName",
       {"2", "77"}},
      {"name by a negative index",
       [&] { TUEdit::UControlParamName(control, -1); },
       "OEKelm_SDK_Kelm_IndexOutOfBounds",
       "TUEdit.UControlParamName",
       {"-1", "77"}},
      {"value of an absent name",
       [&] { TUEdit::UControlParamByName(control, "max"); },
       "OEKelm_SDK_Kelm_UndeclaredParamName",
       "TUEdit.UControlParamByName",
       {"max", "77", "Gauge"}},
      {"inserting a present name",
       [&] { TUEdit::UControlInsertParam(control, "Max", "1"); },
       "OEKelm_SDK_Kelm_DuplicateParamName",
       "TUEdit.UControlInsertParam",
       {"Max", "77", "Gauge"}},
      {"deleting an absent name",
       [&] { TUEdit::UControlDeleteParam(control, "None"); },
       "OEKelm_SDK_Kelm_UndeclaredParamName",
       "TUEdit.UControlDeleteParam",
       {"None", "77", "Gauge"}},
  };
  for (const Case& c : cases) {
    const EObservedException e = Raised(c.call);
    EXPECT_EQ(e.Id, c.id) << c.name;
    EXPECT_EQ(e.UnitName, "Kelm_SDK_Edit") << c.name;
    EXPECT_EQ(e.RoutineName, c.routine) << c.name;
    EXPECT_EQ(e.Args, c.args) << c.name;
  }
  // All cases run on the same control without a reset, so this also shows that the refused
  // insertion of "Max" neither added a second entry nor replaced "10" with "1".
  EXPECT_EQ(Names(control), (std::vector<std::string>{"Max=10", "Min=0"})) << "failures change nothing";
}

TEST_F(ControlTest, ClearingListsByKind) {
  struct Case {
    TUControlListKind kind;
    int files, params;
  };
  for (const Case& c :
       {Case{cuControlList_Files, 0, 2}, Case{cuControlList_Params, 1, 0}, Case{cuControlList_All, 0, 0}}) {
    // Clearing destroys the lists, so each kind gets a fresh control with one file and two
    // parameters.
    TUControl* k = b.Control(b.Paragraph(doc.get()), "K", {{"a", "1"}, {"b", "2"}}, {"f.dat"});
    int released = 0;
    // The hook counts files as they are released, which tells freeing apart from mere removal from
    // the list.
    for (TUFile* f : k->Files) f->OnRelease = [&released](TUObject*) { ++released; };
    TUEdit::UControlClear(k, c.kind);
    EXPECT_EQ(k->Files.Count(), c.files) << c.kind;
    EXPECT_EQ(k->Params.Count(), c.params) << c.kind;
    EXPECT_EQ(released, c.files == 0 ? 1 : 0) << c.kind << ": cleared items are freed";
    // When only the parameters are cleared, the file outlives this iteration while its hook still
    // refers to the local counter. Without this reset, releasing the file later would write to a
    // variable that no longer exists.
    for (TUFile* f : k->Files) f->OnRelease = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Files

TEST_F(ControlTest, ARelativeAndAnAbsoluteNameOfOneFileAreOneFile) {
  // The flag absPath says how fileName is to be read, not how the stored file was entered. With
  // one file in the control, the expected index is 0 when found and -1 when not.
  struct Case {
    const char* name;
    std::string fileName;
    bool absPath;
    int index;
  };
  const Case cases[] = {
      {"the relative name", "scale.dat", false, 0},
      {"the absolute path inside the folder", "/data/pub/DM1/scale.dat", true, 0},
      {"the absolute path with backslashes", "\\data\\pub\\DM1\\scale.dat", true, 0},
      {"letter case counts", "Scale.dat", false, -1},
      {"an absolute path elsewhere", "/data/pub/DM2/scale.dat", true, -1},
      {"a relative name that looks absolute", "/data/pub/DM1/scale.dat", false, -1},
  };
  // The stored "scale.dat" counts as the file of that name in "/data/pub/DM1", so its full path
  // matches with either kind of slash. With absPath false the same full path is taken as a name
  // relative to the folder and matches nothing.
  for (const Case& c : cases)
    EXPECT_EQ(TUEdit::UControlFilenameIndex(control, c.fileName, c.absPath), c.index) << c.name;

  // The file was stored by its relative name and is offered here by its absolute one. The
  // insertion is refused all the same, and the message quotes the name as it was passed.
  const EObservedException dup =
      Raised([&] { TUEdit::UControlInsertFile(control, "/data/pub/DM1/scale.dat", "", true); });
  EXPECT_EQ(dup.Id, "OEKelm_SDK_Kelm_DuplicateFilename");
  EXPECT_EQ(dup.RoutineName, "TUEdit.UControlInsertFile");
  EXPECT_EQ(dup.Args, (std::vector<std::string>{"/data/pub/DM1/scale.dat", "77", "Gauge"}));

  const std::string nextID = doc->ID;
  TUFile* added = TUEdit::UControlInsertFile(control, "other.dat", "data", false);
  EXPECT_EQ(added->ID, nextID);
  EXPECT_EQ(added->Name, "other.dat");
  EXPECT_EQ(added->Category, "data");
  EXPECT_FALSE(added->AbsPath);
  // The count is "scale.dat" plus "other.dat"; a file left behind by the refused insertion would
  // make it 3.
  EXPECT_EQ(control->Files.Count(), 2);

  const EObservedException missing = Raised([&] { TUEdit::UControlDeleteFile(control, "gone.dat", false); });
  EXPECT_EQ(missing.Id, "OEKelm_SDK_Kelm_UndeclaredFilename");
  EXPECT_EQ(missing.RoutineName, "TUEdit.UControlDeleteFile");
  // For a relative name the message shows the resolved path: the folder, a backslash and the name.
  // The slashes of the folder are kept as written, hence the mixture.
  EXPECT_EQ(missing.Args, (std::vector<std::string>{"/data/pub/DM1\\gone.dat", "77", "Gauge"}));

  TUEdit::UControlDeleteFile(control, "/data/pub/DM1/scale.dat", true);
  // An ASSERT, because the next line reads Files[0] and must not run on an empty list. Deleting by
  // absolute path removed the file stored as "scale.dat", so the added one moved from index 1 to
  // 0.
  ASSERT_EQ(control->Files.Count(), 1);
  EXPECT_EQ(control->Files[0], added);
}

TEST(EditControlFiles, FolderWithTrailingSeparatorOrNoDocument) {
  // The folder already ends with a separator, so joining it with "a.bin" must not produce a second
  // one, or the absolute path below would not match.
  auto doc = NewDocument("C:\\Pub\\DM1\\");
  KelmBuilder b(doc.get());
  TUControl* control = b.Control(b.Paragraph(doc.get()), "K", {}, {"a.bin"});
  EXPECT_EQ(TUEdit::UControlFilenameIndex(control, "C:\\Pub\\DM1\\a.bin", true), 0);

  // A control outside any document: names are relative to an empty folder and new objects keep the default ID.
  TUPtr<TUControl> loose = TUControl::CreateDefault();
  // With an empty folder the name "x.bin" resolves to "\x.bin", which is why the lookup by that
  // absolute path finds it at index 0.
  TUFile* f = TUEdit::UControlInsertFile(loose.get(), "x.bin", "", false);
  EXPECT_EQ(f->ID, "0");
  EXPECT_EQ(TUEdit::UControlFilenameIndex(loose.get(), "\\x.bin", true), 0);
  // A null control is answered without an exception: a lookup gives -1 and an insertion gives
  // nullptr.
  EXPECT_EQ(TUEdit::UControlFilenameIndex(nullptr, "x.bin", false), -1);
  EXPECT_EQ(TUEdit::UControlInsertParam(nullptr, "a", "b"), nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Field edges

// One paragraph:
//   0 "plain"                              no field
//   1 "12"   Source "Поле:1"  start        first field: three runs
//   2 "."    Source "ПОЛЕ:1"
//   3 "2026" Source "поле:1"  end
//   4 "x"    Source "ПОЛЕ:1"  start        second field, same Source, ending with a picture
//   5 image  Source "поле:1"  end
//   6 "y"    Source "Other"   start, end   a one-run field
//   7 EOP
class FieldTest : public ::testing::Test {
 protected:
  // In SourceFlags bit 1 marks the start of a field and bit 2 its end, so 3 is a field of one run.
  // The last run of the first field also carries bit 4, which must not hide its end bit.
  void SetUp() override {
    p = b.Paragraph(doc.get(), {"plain"});
    Field(b.Run(p, "12"), u8"Поле:1", 1);
    Field(b.Run(p, "."), u8"ПОЛЕ:1", 0);
    Field(b.Run(p, "2026"), u8"поле:1", 2 | 4);
    Field(b.Run(p, "x"), u8"ПОЛЕ:1", 1);
    Field(b.Media<TUImage>(p, "pic.png"), u8"поле:1", 2);
    Field(b.Run(p, "y"), u8"Other", 3);
  }
  // Sources are held in code page 1251, so the UTF-8 literals are converted before they are stored
  // or compared; unconverted Cyrillic text would have different bytes and match nothing.
  static void Field(TUFragment* f, std::u8string_view source, int flags) {
    f->Source = platform::Cp1251FromUtf8(source);
    f->SourceFlags = flags;
  }
  TUFragment* F(int i) const { return p->Fragments[i]; }

  TUPtr<TUDocument> doc = NewDocument();
  KelmBuilder b{doc.get()};
  TUParagraph* p = nullptr;
};

TEST_F(FieldTest, StartsAndEndsOfFields) {
  const std::string field = platform::Cp1251FromUtf8(u8"пОлЕ:1");
  struct Case {
    const char* name;
    std::string source;
    int index, start, end;
  };
  // From index 2 the start walk goes back to 1, which has the start bit, and the end walk goes
  // forward to 3, which has the end bit. From index 4 the start walk stops at once on its own
  // start bit, although fragment 3 has an equal Source.
  const Case cases[] = {
      {"first run of three", field, 1, 1, 3},
      {"middle run", field, 2, 1, 3},
      {"last run", field, 3, 1, 3},
      {"the second field never reaches into the first", field, 4, 4, 5},
      {"from the picture", field, 5, 4, 5},
      {"a one-run field", "OTHER", 6, 6, 6},
      {"a fragment outside the field", field, 0, -1, -1},
      // Past the end the start walk begins at the last fragment (the end run, of another Source); the end walk
      // has nothing to start from.
      {"an index past the end", field, 99, -1, -1},
      // Below 0 the end walk starts at the first fragment; the start walk has nothing to start from.
      {"a negative index", "", -3, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TUEdit::SourceStartUObject(p, c.source, c.index), c.start) << c.name;
    EXPECT_EQ(TUEdit::SourceEndUObject(p, c.source, c.index), c.end) << c.name;
  }
  EXPECT_EQ(TUEdit::SourceStartUObject(nullptr, field, 0), -1);
  EXPECT_EQ(TUEdit::SourceEndUObject(nullptr, field, 0), -1);
}

TEST_F(FieldTest, InconsistentFlagsAndUnmarkedEdges) {
  // The paragraph is built without an end run, so fragment i carries exactly flags[i] and the last
  // flag belongs to the last fragment.
  auto make = [&](std::vector<int> flags) {
    TUParagraph* q = b.Paragraph(doc.get(), {}, false);
    for (int f : flags) Field(b.Run(q, "r"), u8"S", f);
    return q;
  };
  struct Case {
    const char* name;
    std::vector<int> flags;
    int index, start, end;
  };
  // In {3, 0, 2} from index 2, the start walk passes 1 and meets the end bit of fragment 0, so an
  // earlier field closed there and the result is -1. The end walk finds the end bit at 2 itself.
  // The case {1, 0, 3} mirrors this for the end walk.
  const Case cases[] = {
      {"no flags: the paragraph's edges", {0, 0, 0}, 1, 0, 2},
      {"an earlier field's end before any start", {3, 0, 2}, 2, -1, 2},
      {"a later field's start before any end", {1, 0, 3}, 0, 0, -1},
      {"the starting run's own end flag does not count backwards", {1, 2, 0}, 1, 0, 1},
      {"the starting run's own start flag does not count forwards", {0, 1, 2}, 1, 1, 2},
  };
  for (const Case& c : cases) {
    TUParagraph* q = make(c.flags);
    EXPECT_EQ(TUEdit::SourceStartUObject(q, "s", c.index), c.start) << c.name;
    EXPECT_EQ(TUEdit::SourceEndUObject(q, "s", c.index), c.end) << c.name;
  }
}

TEST_F(FieldTest, PositionMovesToAFieldEdge) {
  // The members from and to are fragment indexes in the paragraph; fromIndex and toIndex are
  // character indexes within those fragments.
  struct Case {
    const char* name;
    int from, fromIndex;
    bool toStart;
    int to, toIndex;
  };
  // The end of a field is the last character, not the place after it: "2026" gives index 3. A
  // picture has the single index 0.
  const Case cases[] = {
      {"to the start of a three-run field", 2, 0, true, 1, 0},
      {"to the end: the last character of its last run", 2, 0, false, 3, 3},
      {"to the end of a field ending with a picture", 4, 0, false, 5, 0},
      {"to the start from the picture", 5, 0, true, 4, 0},
      {"a fragment without Source stays", 0, 2, true, 0, 2},
  };
  for (const Case& c : cases) {
    // Both variables are passed by reference and rewritten by the call, so each case needs its own
    // copies.
    TUFragment* fragment = F(c.from);
    int index = c.fromIndex;
    TUEdit::SetPositionToFieldEdge(fragment, index, c.toStart);
    EXPECT_EQ(fragment, F(c.to)) << c.name;
    EXPECT_EQ(index, c.toIndex) << c.name;
  }
  // An inconsistent field leaves the position as it was.
  F(3)->SourceFlags = 0;
  // Fragments 1 to 5 now have the flags 1, 0, 0, 0, 3. From 4 the end walk reaches 5, whose start
  // bit comes before any end, so no edge is found and neither fragment nor index may change.
  F(4)->SourceFlags = 0;
  F(5)->SourceFlags = 1 | 2;
  TUFragment* fragment = F(4);
  int index = 0;
  TUEdit::SetPositionToFieldEdge(fragment, index, false);
  EXPECT_EQ(fragment, F(4));
  TUFragment* none = nullptr;
  TUEdit::SetPositionToFieldEdge(none, index, true);
  EXPECT_EQ(none, nullptr);
}

}  // namespace

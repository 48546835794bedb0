// Control parameters and files, and the edges of fields.
#include <algorithm>

#include "Kelm_SDK_Edit.h"
#include "ObservedExceptions.h"
#include "Platform_Numbers.h"
#include "Platform_Paths.h"
#include "Platform_Text.h"

namespace {

constexpr const char* kUnitName = "Kelm_SDK_Edit";

// Does not return, so callers may use the index they checked straight after the call without an
// else branch.
[[noreturn]] void Raise(const char* Id, const char* Routine, std::vector<std::string> Args) {
  throw EObservedException(Id, kUnitName, Routine, std::move(Args));
}

// Null-safe, so an error about a null control can still be raised, with an empty identifier and
// type in its arguments.
std::string ControlID(const TUControl* Control) { return Control ? Control->ID : std::string(); }
std::string ControlType(const TUControl* Control) { return Control ? Control->Type : std::string(); }

// Without a document there is no counter to draw from, and the new object gets "0", which is then
// not unique.
std::string NextIDOf(TUDocument* Document) { return Document ? Document->NewID() : std::string("0"); }

// The full path of a control's file name: the name itself when absolute, else the document's folder without its
// trailing separator, a backslash and the name.
std::string FullPath(const TUControl* Control, const std::string& Name, bool AbsPath) {
  if (AbsPath) return Name;
  const TUDocument* doc = TUEdit::GetUDocument(Control);
  std::string folder = doc ? platform::ExcludeTrailingBackslash(doc->Folder) : std::string();
  // A bare root separator is dropped because the next line adds one: folder "\" and name "a.png"
  // give "\a.png", not "\\a.png".
  if (folder == "\\" || folder == "/") folder.clear();
  return folder + "\\" + Name;
}

// Full paths compare exactly, except that the two separators count as one: a folder found on disk is written with
// "/", names inside documents with "\".
bool SamePath(const std::string& A, const std::string& B) {
  // Both separators are one character long, so paths of different length cannot match and one
  // index serves both strings.
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i) {
    const bool sepA = A[i] == '\\' || A[i] == '/';
    const bool sepB = B[i] == '\\' || B[i] == '/';
    if (sepA != sepB || (!sepA && A[i] != B[i])) return false;
  }
  return true;
}

// Field sources match regardless of letter case, unlike parameter names and file paths, which
// compare exactly.
bool SameSource(const std::string& A, const std::string& B) { return platform::UpperCase(A) == platform::UpperCase(B); }

// Bits of SourceFlags, tested with a mask: a field made of a single fragment can carry both,
// giving 3.
constexpr int kFieldStart = 1;
constexpr int kFieldEnd = 2;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Parameters

std::string TUEdit::UControlParamName(TUControl* Control, int Index) {
  // A null control is reported as the same out-of-bounds error, with an empty control identifier.
  if (!Control || Index < 0 || Index >= Control->Params.Count())
    Raise("OEKelm_SDK_Kelm_IndexOutOfBounds", "TUEdit.UControlParamName",
          {platform::IntToStr(Index), ControlID(Control)});
  return Control->Params[Index]->Name;
}

// Gives -1 both for a null control and for an unknown name, so callers need only one test before
// they use the index.
int TUEdit::UControlParamNameIndex(TUControl* Control, const std::string& Name) {
  if (!Control) return -1;
  for (int i = 0; i < Control->Params.Count(); ++i)
    if (Control->Params[i]->Name == Name) return i;
  return -1;
}

std::string TUEdit::UControlParamByName(TUControl* Control, const std::string& Name) {
  const int index = UControlParamNameIndex(Control, Name);
  if (index < 0)
    Raise("OEKelm_SDK_Kelm_UndeclaredParamName", "TUEdit.UControlParamByName",
          {Name, ControlID(Control), ControlType(Control)});
  return Control->Params[index]->Value;
}

// Names stay unique within a control because a duplicate raises before anything is created or an
// identifier is drawn. A null control gives a null result instead of an error. The list takes over
// the new parameter, so the returned pointer must not be freed as if the caller owned it.
TUControlParam* TUEdit::UControlInsertParam(TUControl* Control, const std::string& Name, const std::string& Value) {
  if (!Control) return nullptr;
  if (UControlParamNameIndex(Control, Name) >= 0)
    Raise("OEKelm_SDK_Kelm_DuplicateParamName", "TUEdit.UControlInsertParam", {Name, Control->ID, Control->Type});
  TUPtr<TUControlParam> param = TUControlParam::CreateDefault();
  param->ID = NextIDOf(GetUDocument(Control));
  param->Name = Name;
  param->Value = Value;
  return Control->AddTo(Control->Params, std::move(param));
}

// Changes the value in place, so an existing parameter keeps its identifier and position. A null
// control also yields index -1 and ends as the null result of the insertion, before any
// dereference.
TUControlParam* TUEdit::UControlUpdateParam(TUControl* Control, const std::string& Name, const std::string& Value) {
  const int index = UControlParamNameIndex(Control, Name);
  if (index < 0) return UControlInsertParam(Control, Name, Value);
  TUControlParam* param = Control->Params[index];
  param->Value = Value;
  return param;
}

// Deleting is strict: an unknown name or a null control raises, where UControlClear simply returns
// on null.
void TUEdit::UControlDeleteParam(TUControl* Control, const std::string& Name) {
  const int index = UControlParamNameIndex(Control, Name);
  if (index < 0)
    Raise("OEKelm_SDK_Kelm_UndeclaredParamName", "TUEdit.UControlDeleteParam",
          {Name, ControlID(Control), ControlType(Control)});
  FreeUObject(Control->Params[index]);
}

void TUEdit::UControlClear(TUControl* Control, TUControlListKind Kind) {
  if (!Control) return;
  // The loop ends only because FreeUObject also takes the object out of its list; the first
  // element is therefore fetched anew on each pass.
  if (Kind == cuControlList_All || Kind == cuControlList_Files)
    while (!Control->Files.empty()) FreeUObject(Control->Files.First());
  if (Kind == cuControlList_All || Kind == cuControlList_Params)
    while (!Control->Params.empty()) FreeUObject(Control->Params.First());
}

// ---------------------------------------------------------------------------------------------------------------
// Files

int TUEdit::UControlFilenameIndex(TUControl* Control, const std::string& FileName, bool AbsPath) {
  if (!Control) return -1;
  // Comparing full paths lets a relative and an absolute entry meet: with document folder
  // "C:\docs", the name "a.png" equals the absolute "C:\docs\a.png".
  const std::string wanted = FullPath(Control, FileName, AbsPath);
  for (int i = 0; i < Control->Files.Count(); ++i) {
    const TUFile* file = Control->Files[i];
    if (SamePath(FullPath(Control, file->Name, file->AbsPath), wanted)) return i;
  }
  return -1;
}

TUFile* TUEdit::UControlInsertFile(TUControl* Control, const std::string& FileName, const std::string& Category,
                                   bool AbsPath) {
  if (!Control) return nullptr;
  // The duplicate test works on resolved paths, and the error carries the resolved path rather
  // than the name passed in.
  if (UControlFilenameIndex(Control, FileName, AbsPath) >= 0)
    Raise("OEKelm_SDK_Kelm_DuplicateFilename", "TUEdit.UControlInsertFile",
          {FullPath(Control, FileName, AbsPath), Control->ID, Control->Type});
  TUPtr<TUFile> file = TUFile::CreateDefault();
  file->ID = NextIDOf(GetUDocument(Control));
  // The name is stored as given beside its AbsPath flag, not resolved, so a relative name is
  // resolved against the document's folder at each lookup.
  file->Name = FileName;
  file->AbsPath = AbsPath;
  file->Category = Category;
  return Control->AddTo(Control->Files, std::move(file));
}

void TUEdit::UControlDeleteFile(TUControl* Control, const std::string& FileName, bool AbsPath) {
  const int index = UControlFilenameIndex(Control, FileName, AbsPath);
  if (index < 0)
    Raise("OEKelm_SDK_Kelm_UndeclaredFilename", "TUEdit.UControlDeleteFile",
          {FullPath(Control, FileName, AbsPath), ControlID(Control), ControlType(Control)});
  FreeUObject(Control->Files[index]);
}

// ---------------------------------------------------------------------------------------------------------------
// Fields

int TUEdit::SourceStartUObject(const TUParagraph* Paragraph, const std::string& Source, int Index) {
  // Walks back from Index to the first fragment of the field around it; -1 means there is no such
  // field. An Index past the end is clamped to the last fragment, while a negative one fails.
  if (!Paragraph || Paragraph->Fragments.empty()) return -1;
  const int from = std::min(Index, Paragraph->Fragments.Count() - 1);
  if (from < 0 || !SameSource(Paragraph->Fragments[from]->Source, Source)) return -1;
  for (int k = from; k >= 0; --k) {
    const TUFragment* fragment = Paragraph->Fragments[k];
    // A fragment of another source bounds the field even without a start flag, so the field begins
    // just after it.
    if (!SameSource(fragment->Source, Source)) return k + 1;
    // An end flag on an earlier fragment closes a different field of the same source, so the
    // starting fragment belongs to none. This must precede the start test: an earlier fragment
    // with both flags would otherwise be taken as the start. The starting fragment is exempt,
    // since it may end its own field.
    if (k < from && (fragment->SourceFlags & kFieldEnd)) return -1;
    if (fragment->SourceFlags & kFieldStart) return k;
  }
  // No boundary was met, so the field reaches the paragraph's beginning and position 0 counts as
  // its start.
  return 0;
}

// Mirrors SourceStartUObject in the other direction, with the clamping reversed: a negative Index
// becomes 0 and one past the end fails. With one source and flags 1, 0, 2, any Index from 0 to 2
// gives 2.
int TUEdit::SourceEndUObject(const TUParagraph* Paragraph, const std::string& Source, int Index) {
  if (!Paragraph || Paragraph->Fragments.empty()) return -1;
  const int count = Paragraph->Fragments.Count();
  const int from = std::max(Index, 0);
  if (from >= count || !SameSource(Paragraph->Fragments[from]->Source, Source)) return -1;
  for (int k = from; k < count; ++k) {
    const TUFragment* fragment = Paragraph->Fragments[k];
    if (!SameSource(fragment->Source, Source)) return k - 1;
    // A start flag on a later fragment opens another field before this one was closed, which
    // yields -1.
    if (k > from && (fragment->SourceFlags & kFieldStart)) return -1;
    if (fragment->SourceFlags & kFieldEnd) return k;
  }
  return count - 1;
}

// Moves the caller's fragment and index together to the field's first or last position. Both stay
// unchanged when there is no field, no paragraph or no edge to be found.
void TUEdit::SetPositionToFieldEdge(TUFragment*& Fragment, int& Index, bool ToStart) {
  // An empty source means no field; without this test, neighbouring plain fragments would match
  // each other as one.
  if (!Fragment || Fragment->Source.empty()) return;
  auto* paragraph = dynamic_cast<TUParagraph*>(Fragment->Parent);
  if (!paragraph) return;
  const int at = paragraph->Fragments.IndexOf(Fragment);
  if (at < 0) return;
  if (ToStart) {
    const int start = SourceStartUObject(paragraph, Fragment->Source, at);
    if (start < 0) return;
    Fragment = paragraph->Fragments[start];
    Index = 0;
  } else {
    const int end = SourceEndUObject(paragraph, Fragment->Source, at);
    if (end < 0) return;
    Fragment = paragraph->Fragments[end];
    // Taken after Fragment is replaced, so the index belongs to the field's last fragment and not
    // to the one passed in.
    Index = UObjectLastIndex(Fragment);
  }
}

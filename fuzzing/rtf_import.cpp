// Fuzz target: the RTF import into a private folder. Any input gives a segment (errors are reported, never raised);
// its tables are rectangular, every picture file it names lies inside the folder, no run holds a control code and no
// paragraph an end run before its last fragment, the segment reads back from its own markup, and Delete, Backspace
// and clearing next to its fragments end (and keep those rules).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_InOut_ImportRTF.h"
#include "Kelm_SDK_Kelm.h"
#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"

namespace fs = std::filesystem;

namespace {

// Every paragraph's end run is its last fragment; no other run holds a code below 32.
void CheckRuns(TUObject* root) {
  for (TUObject* o : root->Children()) {
    auto* p = dynamic_cast<TUParagraph*>(o);
    if (!p) continue;
    for (int i = 0; i < p->Fragments.Count(); ++i) {
      auto* run = dynamic_cast<TUChars*>(p->Fragments[i]);
      if (!run) continue;
      const bool last = i + 1 == p->Fragments.Count();
      if (TUEdit::IsEop(run) && !last) std::abort();
      if (TUEdit::IsEop(run)) continue;
      for (char c : run->Text)
        if (static_cast<unsigned char>(c) < 32) std::abort();
    }
  }
}

// The segment's paragraphs as a document's, each with its end run.
TUPtr<TUDocument> AsDocument(const TUSegment& segment) {
  TUPtr<TUDocument> doc = TUDocument::CreateDefault();
  TUPtr<TUSegment> copy = CloneUObject(&segment);
  while (!copy->Objects.empty()) {
    auto* p = dynamic_cast<TUParagraph*>(copy->Objects.First());
    if (!p) {
      FreeUObject(copy->Objects.First());
      continue;
    }
    doc->AddTo(doc->Parts, p);
  }
  if (doc->Parts.empty()) doc->AddTo(doc->Parts, TUParagraph::CreateDefault());
  for (TUObject* o : doc->Children())
    if (auto* p = dynamic_cast<TUParagraph*>(o); p && (p->Fragments.empty() || !TUEdit::IsEop(p->Fragments.Last())))
      p->AddTo(p->Fragments, TUEdit::CreateDefaultEOP("0", 16, "Arial"));
  return doc;
}

// Delete, Backspace and clearing at each of the first fragments, each on a fresh copy; small segments only, so the
// copies stay cheap.
void CheckEditing(TUSegment& segment) {
  constexpr int kFragments = 40;
  if (segment.Children().size() > 2000) return;
  for (int op = 0; op < 3; ++op) {
    for (int k = 0; k < kFragments; ++k) {
      TUPtr<TUDocument> doc = AsDocument(segment);
      TUFragment* at = nullptr;
      int seen = 0;
      for (TUObject* o : doc->Children())
        if (auto* f = dynamic_cast<TUFragment*>(o); f && dynamic_cast<TUParagraph*>(f->Parent) && seen++ == k) {
          at = f;
          break;
        }
      if (!at) break;
      TUEdit edit;
      edit.UDocument = doc.get();
      std::unique_ptr<TUCursorPos> caret = TUEdit::CreateTUCursorPos(doc.get(), at, 0, cuCursorPos_Text);
      if (op < 2) {
        edit.DeleteSymbol(caret.get(), op == 0);
      } else {
        TUSelection range;
        range.UDocument = doc.get();
        range.Kind = cuSelection_Range;
        range.StartFragment = range.EndFragment = at;
        range.StartIndex = 0;
        range.EndIndex = TUEdit::UObjectLastIndex(at);
        edit.ClearSelection(&range, caret.get());
      }
      CheckRuns(doc.get());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path dir = [] {
    fs::path d = platform::PrivateTempDir() / "fuzz-rtf";
    fs::create_directories(d);
    SetExceptionObserver([](const std::string&, const std::string&, const std::string&,
                            const std::vector<std::string>&) {});
    SetRTFRandomSource([] { return 1; });
    return d;
  }();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);

  platform::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  TUPtr<TUSegment> segment = ImportUSegmentFromRTFStream(in, platform::FromFsPath(dir), 96);
  if (!segment) std::abort();
  for (TUObject* o : segment->Children()) {
    if (auto* table = dynamic_cast<TUTable*>(o)) {
      for (TURow* row : table->Rows)
        if (row->Cells.Count() != table->Cols.Count()) std::abort();
      for (TURow* row : table->Rows)
        for (TUCell* cell : row->Cells)
          if (cell->ColSpan < 1) std::abort();
    }
    if (auto* file = dynamic_cast<TUFile*>(o)) {
      if (file->AbsPath || !platform::IsConfinedName(file->Name) || !fs::is_regular_file(dir / file->Name))
        std::abort();
    }
  }
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (!e.is_regular_file()) std::abort();
  CheckRuns(segment.get());
  CheckEditing(*segment);
  platform::TMemoryStream markup;
  segment->SaveToStream(markup, cuKelmFormat_SGM);
  markup.SetPosition(0);
  TUPtr<TUSegment> back = TUSegment::CreateFromStream(markup, cuKelmFormat_SGM);
  if (!back) std::abort();
  return 0;
}

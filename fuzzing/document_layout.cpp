// Fuzz target: a document of the text encoding laid out. What reads is laid out at two widths (globally, then
// again after a character typed into its first run and taken out again), broken into pages in both modes and
// dumped. The layout must stay finite: every container's box and page-break intervals inside its parent, page
// breaks rising from 0 to the document's height; and each incremental build must leave what a global build makes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Kelm_SDK_Kelm.h"
#include "ObservedExceptions.h"
#include "Platform_Fonts.h"
#include "Platform_Streams.h"
#include "Plix_SDK_PageBreaks.h"
#include "Plix_SDK_PlixBuilder.h"

namespace {

// The first text run of the document that a user can type into: no end of paragraph (a run holding a carriage
// return is one, and the editor never puts text into it).
TUChars* FirstRun(TUDocument* Doc) {
  for (TUObject* o : Doc->Children())
    if (auto* chars = dynamic_cast<TUChars*>(o); chars && chars->Text.find('\r') == std::string::npos) return chars;
  return nullptr;
}

// Boxes and intervals finite, intervals sorted and inside their container.
void CheckTree(const TVContainer* C, int Depth) {
  if (Depth > 200) return;
  if (!std::isfinite(C->Height) || !std::isfinite(C->Width) || !std::isfinite(C->X) || !std::isfinite(C->Y))
    std::abort();
  double last = 0;
  for (const TAvailableSpace& s : C->AvailableSpaces) {
    if (!(s.Start >= last - 1e-6) || !(s.End >= s.Start) || s.End > C->Height + 1e-6) std::abort();
    last = s.End;
  }
  for (const TVBlock* b : C->Contents)
    if (const TVContainer* child = b ? b->AsContainer() : nullptr) CheckTree(child, Depth + 1);
}

void CheckBreaks(TVDocument& Doc, double PageHeight, int Mode) {
  TPageBreaks h, v;
  MakePageBreaks(&Doc, 400, PageHeight, Mode, 10, h, v, 0, 0);
  const double height = Doc.MainBlock->Height;
  if (v.empty() || v.front() != 0) std::abort();
  if (!(height > 0)) {
    // An empty layout is one page of nothing.
    if (v.size() != 2 || v.back() != 0) std::abort();
  } else {
    for (std::size_t i = 1; i < v.size(); ++i)
      if (!(v[i] > v[i - 1])) std::abort();
    if (v.back() != height) std::abort();
  }
  CheckTree(Doc.MainBlock.get(), 0);
}

// The layout an incremental build left is the one a global build makes of the same document.
void SameAsGlobal(TPlixBuilder& Builder, TVDocument& Doc) {
  const std::string incremental = Doc.DumpToString();
  Builder.BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
  if (Doc.DumpToString() != incremental) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::TSyntheticMetricsProvider provider;
  const platform::TScopedMetricsProvider scope{provider};
  TUPtr<TUDocument> doc;
  try {
    platform::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
    doc = TUDocument::CreateFromStream(in, cuKelmFormat_SGM);
  } catch (const EObservedException&) {
    return 0;
  }
  for (const double width : {320.0, 60.0}) {
    TVDocument vdoc;
    vdoc.EOPChar = '\xB6';
    TPlixBuilder builder;
    builder.VDocument = &vdoc;
    builder.UDocument = doc.get();
    builder.PageWidth = width;
    try {
      builder.BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
      if (!vdoc.MainBlock) continue;
      CheckBreaks(vdoc, 150, 2);
      if (TUChars* run = FirstRun(doc.get())) {
        const std::size_t at = std::min<std::size_t>(run->Text.size(), 1);
        run->Text.insert(at, "x");
        builder.BuildVDocument(
            CreateTUModification(pkModification_Insert, run, static_cast<int>(at) - 1, false, false, 0));
        SameAsGlobal(builder, vdoc);
        run->Text.erase(at, 1);
        builder.BuildVDocument(
            CreateTUModification(pkModification_Delete, run, static_cast<int>(at) - 1, false, false, 0));
        SameAsGlobal(builder, vdoc);
      }
      CheckBreaks(vdoc, 90, 3);
      (void)vdoc.DumpToString();
    } catch (const EObservedException&) {
    }
  }
  return 0;
}

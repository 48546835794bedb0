// Shared by the editing benchmarks: an edit timed on a fresh document each time, and copy-and-paste.
#pragma once

#include <benchmark/benchmark.h>

#include "Kelm_SDK_Edit.h"

namespace kelm_bench {

// Times Edit(document, editor) on a new document from Make each time; making the document and freeing it and the
// segment Edit returns (if any) are left out.
template <class Make, class Edit>
void OnFreshDocument(benchmark::State& state, Make&& make, Edit&& edit) {
  for (auto _ : state) {
    state.PauseTiming();
    TUPtr<TUDocument> doc = make();
    TUEdit editor;
    editor.UDocument = doc.get();
    state.ResumeTiming();
    TUPtr<TUSegment> left = edit(doc.get(), editor);
    state.PauseTiming();
    left.reset();
    doc.reset();
    state.ResumeTiming();
  }
}

// Copies the selection and pastes the copy before At (as a segment from elsewhere when Elsewhere); the segment.
inline TUPtr<TUSegment> CopyAndPaste(TUEdit& edit, TUSelection& selection, TUFragment* at, bool elsewhere) {
  TUPtr<TUSegment> seg = edit.CopySelection(&selection);
  if (elsewhere) seg->ID = "elsewhere";
  auto caret = TUEdit::CreateTUCursorPos(edit.UDocument, at, 0, cuCursorPos_Text);
  edit.PasteSelection(caret.get(), seg.get());
  benchmark::DoNotOptimize(caret->Fragment);
  return seg;
}

}  // namespace kelm_bench

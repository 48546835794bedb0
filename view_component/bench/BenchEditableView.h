// An editable generated document of about `pages` pages (60 paragraphs a page) opened in an engine on plain surfaces
// of a 1,200 x 900 view with the Qt metrics, with an in-memory clipboard: the fixture of the editing benchmarks.
#pragma once

#include "../../document_model/tests/KelmBuilders.h"
#include "BenchText.h"
#include "PelkKernels.h"
#include "Platform_Clipboard.h"
#include "Platform_Paths.h"

struct TBenchEditableView {
  static constexpr int kWidth = 1200, kHeight = 900;
  static constexpr int kParagraphsPerPage = 60;

  TPelkPanel panel;
  TPelkPaintBox paint;
  TPelkScrollBar horz{false}, vert{true};
  platform::TMemoryClipboard clip;
  TPelkKernel k;
  TUDocument* doc = nullptr;

  explicit TBenchEditableView(int pages) {
    panel.Width = paint.Width = kWidth;
    panel.Height = paint.Height = kHeight;
    k.MainPanel = &panel;
    k.MainPaint = &paint;
    k.HorzScrollBar = &horz;
    k.VertScrollBar = &vert;
    k.CompareDocChange = 0;
    // Nothing of the content names a file; the folder only keeps the user's clipboard folder out of it.
    k.ClipboardPath = platform::FromFsPath(platform::PrivateTempDir());
    auto d = kelm_test::NewDocument();
    kelm_test::KelmBuilder b(d.get());
    for (int i = 0; i < pages * kParagraphsPerPage; ++i) b.Paragraph(d.get(), {BenchWords(i)});
    doc = d.get();
    k.Open(std::move(d), "", false, "");
    k.UInOut->Clipboard = &clip;
  }
  TUParagraph* Para(int i) const { return static_cast<TUParagraph*>(doc->Parts[i]); }
};

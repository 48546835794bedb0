// An editable view engine on fake surfaces with an in-memory clipboard and a record of backup requests, and small
// helpers that place the caret or a selection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "KernelTestSupport.h"
#include "Platform_Clipboard.h"
#include "Platform_TestSupport.h"

namespace pelk_test {

// A new range selection from (a, ai) to (b, bi).
inline std::unique_ptr<TUSelection> NewRange(TUDocument* doc, TUFragment* a, int ai, TUFragment* b, int bi) {
  auto sel = std::make_unique<TUSelection>();
  sel->UDocument = doc;
  sel->Kind = cuSelection_Range;
  sel->StartFragment = a;
  sel->StartIndex = ai;
  sel->EndFragment = b;
  sel->EndIndex = bi;
  return sel;
}

struct TEditFixture : TKernelFixture {
  // Files copied with clipboard content go to a folder of this test, never to the user's clipboard folder.
  platform::TTempFolder clipFolder{"pelk-clip"};
  platform::TMemoryClipboard clip;
  std::vector<std::string> backups;
  TUDocument* doc = nullptr;

  TEditFixture() : TKernelFixture(400, 300) {
    k.ClipboardPath = clipFolder.Text();
    k.OnNeedToBackup = [this](TPelkSender Sender, const std::string& Action) {
      EXPECT_EQ(Sender, nullptr);
      backups.push_back(Action);
    };
  }
  // Opens the document (the kernel takes it; its objects stay the test's pointers).
  void Open(TUPtr<TUDocument> d, bool readOnly = false) {
    doc = d.get();
    k.Open(std::move(d), "", readOnly, "");
    k.UInOut->Clipboard = &clip;
  }
  void Caret(TUFragment* f, int index) {
    k.USelection.reset();
    k.UCursorPos = TUEdit::CreateTUCursorPos(doc, f, index, cuCursorPos_Text);
  }
  TUSelection& Range(TUFragment* a, int ai, TUFragment* b, int bi) {
    k.UCursorPos.reset();
    k.USelection = NewRange(doc, a, ai, b, bi);
    return *k.USelection;
  }
  TUSelection& Cells(TUCell* ul, TUCell* lr) {
    k.UCursorPos.reset();
    k.USelection = std::make_unique<TUSelection>();
    k.USelection->UDocument = doc;
    k.USelection->Kind = cuSelection_Cells;
    k.USelection->UpperLeftCell = ul;
    k.USelection->LowerRightCell = lr;
    return *k.USelection;
  }
  TUSelection& Block(TUFragment* b) {
    k.UCursorPos.reset();
    k.USelection = std::make_unique<TUSelection>();
    k.USelection->UDocument = doc;
    k.USelection->Kind = cuSelection_Block;
    k.USelection->Block = b;
    return *k.USelection;
  }
  // Puts a segment of one paragraph per text on the clipboard; the last paragraph ends with its end run only when
  // lastEop is set.
  void Clip(std::initializer_list<std::string_view> paragraphs, bool lastEop = false, bool bold = false) {
    TUPtr<TUSegment> seg = TUSegment::CreateDefault();
    kelm_test::KelmBuilder b;
    int n = 0;
    const int count = static_cast<int>(paragraphs.size());
    for (std::string_view text : paragraphs) {
      TUParagraph* p = b.Paragraph(seg.get(), {}, false);
      kelm_test::RunStyle style;
      style.Bold = bold;
      b.Run(p, std::string(text), style);
      if (++n < count || lastEop) b.EndRun(p);
    }
    k.UInOut->ExportUSegmentToClipboard(std::move(seg));
  }
  static TUParagraph* Para(TUCell* c, int i = 0) { return static_cast<TUParagraph*>(c->Parts[i]); }
  TUParagraph* Para(int i) const { return static_cast<TUParagraph*>(doc->Parts[i]); }
};

// The texts of every paragraph of an area joined with "|".
inline std::string AreaText(const TUList<TUAreaPart>& parts) {
  std::string s;
  for (TUAreaPart* part : parts) {
    if (!s.empty()) s += "|";
    if (auto* p = dynamic_cast<TUParagraph*>(part)) s += kelm_test::ParagraphText(p);
  }
  return s;
}

}  // namespace pelk_test

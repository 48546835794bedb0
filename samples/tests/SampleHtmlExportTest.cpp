// The sample's issue with every document feature, exported as HTML and read back by a real HTML parser: the page
// holds every run's text in order, every picture it shows is a file of its resource folder, every table row has the
// cells of the table's cell matrix, and the links point where the export's link rule says.
#include <gtest/gtest.h>

#include "HtmlPageReport.h"
#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_InOut_ExportHTML.h"
#include "SampleTestSupport.h"

namespace {

using namespace samples_test;
using namespace html_report;

// A table the page shows as a link button (linked, one cell holding one run and the end run).
bool IsLinkButton(const TUTable* t) {
  if (t->Link.empty() || t->Rows.Count() != 1 || t->Rows[0]->Cells.Count() != 1) return false;
  const TUCell* cell = t->Rows[0]->Cells[0];
  const auto* p = cell->Parts.Count() == 1 ? dynamic_cast<const TUParagraph*>(cell->Parts[0]) : nullptr;
  return p && p->Fragments.Count() == 2 && dynamic_cast<const TUChars*>(p->Fragments[0]);
}

bool InLinkedTable(const TUObject* o) {
  for (const TUObject* p = o->Parent; p; p = p->Parent)
    if (auto* t = dynamic_cast<const TUTable*>(p); t && !t->Link.empty()) return true;
  return false;
}

bool Hidden(const TUObject* o) {
  for (const TUObject* p = o; p; p = p->Parent) {
    auto* cell = dynamic_cast<const TUCell*>(p);
    auto* row = cell ? dynamic_cast<const TURow*>(cell->Parent) : nullptr;
    auto* table = row ? dynamic_cast<const TUTable*>(row->Parent) : nullptr;
    if (!table) continue;
    const TUCellMatrix m = TUEdit::CreateCellMatrix(table);
    const int r = table->Rows.IndexOf(row), c = row->Cells.IndexOf(cell);
    if (r < static_cast<int>(m.size()) && c < static_cast<int>(m[r].size()) && m[r][c]) return true;
  }
  return false;
}

// The text a run shows: the non-breaking space as 0xA0, control bytes but the tab left out, "" as one 0xA0.
std::string Shown(const std::string& text) {
  std::string out;
  for (char ch : text) {
    const unsigned char b = platform::Byte(ch);
    if (b == 10) out += '\xA0';
    else if (b >= 32 || b == 9) out += ch;
  }
  return out.empty() ? std::string("\xA0") : out;
}

TEST(SampleHtmlExport, EveryFeatureReadsBackThroughAParserAndShowsInABrowser) {
  auto db = OpenDatabase(samples::SharedSamplePublication());
  std::shared_ptr<IPDocument> issue;
  for (const auto& n : ShownNodes(*db))
    if (StoredID(n) == samples::sample_ids::IntroductionDoc) issue = AsDocument(n);
  ASSERT_TRUE(issue);
  TUPtr<TUDocument> doc = LoadDocument(issue->GetDirectory());
  ASSERT_TRUE(doc);

  std::vector<std::string> runs, links;
  std::vector<int> rows;
  for (TUObject* o : doc->Children()) {
    if (Hidden(o)) continue;
    if (auto* t = dynamic_cast<TUTable*>(o)) {
      if (t->Link.empty() || InLinkedTable(t) || !IsLinkButton(t)) {
        const TUCellMatrix m = TUEdit::CreateCellMatrix(t);
        for (int r = 0; r < t->Rows.Count(); ++r) {
          int own = 0;
          for (int c = 0; c < t->Rows[r]->Cells.Count() && c < static_cast<int>(m[r].size()); ++c) own += !m[r][c];
          rows.push_back(own);
        }
        if (t->Rows.empty()) rows.push_back(1);
      }
    }
    auto* f = dynamic_cast<TUFragment*>(o);
    if (f && !f->Link.empty() && !InLinkedTable(f)) links.push_back(GetHREFString(f->Link));
    auto* run = dynamic_cast<TUChars*>(o);
    if (run && run->Text != "\r") runs.push_back(Shown(run->Text));
  }

  TTempFolder out;
  fs::create_directories(out.Path());
  const fs::path page = out.Path() / "page.htm";
  ExportUDocumentToHTMLFile(platform::FromFsPath(page), *doc, "Sample");
  const TPageReport report = ParsePage(page);
  EXPECT_EQ(report.Runs, runs);
  EXPECT_EQ(report.Rows, rows);
  std::vector<std::string> hrefs;
  for (const std::string& h : report.Hrefs)
    if (!h.starts_with("page.files\\")) hrefs.push_back(h);
  EXPECT_EQ(hrefs, links) << ::testing::PrintToString(report.Hrefs);
  EXPECT_FALSE(report.Images.empty());
  for (const std::string& src : report.Images) {
    EXPECT_TRUE(src.starts_with("page.files\\")) << src;
    EXPECT_TRUE(fs::is_regular_file(ResolveSrc(page.parent_path(), src))) << src;
  }
  EXPECT_FALSE(Screenshot(page, "html_export_sample.png", 1000, 1400).empty());
}

}  // namespace

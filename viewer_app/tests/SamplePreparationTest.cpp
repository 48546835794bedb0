// The preparation over the bundled sample publication's issues, loaded from their folders as the data-module
// viewer loads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AutoFormatUnit.h"
#include "Kelm_SDK_InOut.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "PrepareTestSupport.h"
#include "SamplePublication.h"
#include "ScreenPrepareUnit.h"

using namespace prep_test;
namespace fs = std::filesystem;

namespace {

// These names are passed to the preparation and later compared as plain strings; the tests
// themselves read no file at these paths.
const std::string kWarningIcon = "/icons/_wbmp.bmp";
const std::string kNoteIcon = "/icons/_nbmp.bmp";
const std::string kPlaceholder = "/icons/_sbmp.bmp";

// The search takes the first directory anywhere below the publication whose last name equals the
// id. Directory iteration has no fixed order, so an id must name one folder for the answer to be
// definite. With no match the path is empty, which the callers assert against before loading.
fs::path IssueFolder(const fs::path& pub, std::string_view id) {
  for (const auto& entry : fs::recursive_directory_iterator(pub))
    if (entry.is_directory() && entry.path().filename() == id) return entry.path();
  return {};
}

// Owns both trees, while the preparation receives raw pointers from it, so a Loaded has to stay
// alive through the call. The extra data can be null: the loop over all issues asserts just the
// document and tests xdata before relying on it.
struct Loaded {
  TUPtr<TUDocument> doc;
  std::unique_ptr<TXMLElement> xdata;
};

// Reads both files again at each call, so two calls for one folder give independent documents.
Loaded LoadIssue(const fs::path& folder) {
  Loaded l;
  l.doc = TUInOut::LoadUDocumentFromPath(folder / "index.sgm");
  l.xdata = LoadXMLFromFile(folder / "xdata.xml");
  return l;
}

// Children() has to reach objects at any depth here, because the notices sit inside cells of the
// rebuilt table. The pointers in the answer belong to root and end with it.
std::vector<TUTable*> Tables(TUObject* root, const std::string& category) {
  std::vector<TUTable*> tables;
  for (TUObject* o : root->Children())
    if (auto* t = dynamic_cast<TUTable*>(o); t && t->Category == category) tables.push_back(t);
  return tables;
}

// Gives "" when the top left cell has no part, its first paragraph has no fragment, the first
// fragment is not an image, or the image has no file. A notice without its icon therefore fails
// the comparison instead of crashing the test. The first part is cast unchecked, so it must be a
// paragraph.
std::string CornerPicture(const TUTable* t) {
  const TUCell* corner = t->GetCell(0, 0);
  if (corner->Parts.empty()) return "";
  auto* p = static_cast<TUParagraph*>(corner->Parts[0]);
  auto* image = p->Fragments.empty() ? nullptr : dynamic_cast<TUImage*>(p->Fragments[0]);
  return image && image->File ? image->File->Name : "";
}

TEST(SamplePreparation, TheIssueWithEveryFeature) {
  const fs::path& pub = samples::SharedSamplePublication();
  ASSERT_FALSE(pub.empty());
  const fs::path folder = IssueFolder(pub, samples::sample_ids::IntroductionDoc);
  ASSERT_FALSE(folder.empty());
  Loaded issue = LoadIssue(folder);
  ASSERT_TRUE(issue.doc && issue.xdata);
  const fs::path pictFolder = pub / "Design" / "pict";
  auto pictXml = LoadXMLFromFile(pictFolder / "pict.xml");
  ASSERT_TRUE(pictXml);

  TUPtr<TUDocument> doc = ScreenPrepare(issue.doc.get(), kWarningIcon, kNoteIcon, pictXml.get(),
                                        platform::FromFsPath(pictFolder), issue.xdata.get(), kPlaceholder);
  ASSERT_TRUE(doc);
  auto* holder = static_cast<TUParagraph*>(doc->Parts[0]);
  auto* table = dynamic_cast<TUTable*>(holder->Fragments[0]);
  ASSERT_NE(table, nullptr);

  // Heading numbers in the left column, the picture beside the top heading.
  std::vector<std::string> numbers;
  std::vector<std::string> pictures;
  for (TURow* row : table->Rows) {
    TUCell* left = row->Cells[0];
    // A left cell spanning both columns is a full-width heading and has no number cell, so the row
    // is passed over.
    if (left->ColSpan == 2) continue;
    const std::string text = CellText(left);
    if (!text.empty() && text != "#") numbers.push_back(text);  // "#": the picture
    for (TUAreaPart* part : left->Parts)
      for (TUFragment* f : static_cast<TUParagraph*>(part)->Fragments)
        if (auto* image = dynamic_cast<TUImage*>(f)) pictures.push_back(image->File->Name);
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "1.1", "1.2", "2", "3", "3.1", "3.1.1", "4"}));
  // Comparing the whole vector also shows that no other picture stands in the left column.
  EXPECT_EQ(pictures, std::vector<std::string>{platform::FromFsPath(pictFolder / "head_general.bmp")});

  // Notices: the warning's own picture, the caution and note icons.
  const std::vector<TUTable*> warnings = Tables(doc.get(), "warning");
  const std::vector<TUTable*> cautions = Tables(doc.get(), "caution");
  const std::vector<TUTable*> notes = Tables(doc.get(), "note");
  // The sum alone would accept two warnings and one caution. The at(0) calls below close that gap:
  // an absent kind throws and fails the test, so a pass means one notice of each kind.
  ASSERT_EQ(warnings.size() + cautions.size() + notes.size(), 3u);
  EXPECT_EQ(CornerPicture(warnings.at(0)), platform::FromFsPath(pictFolder / "warning.bmp"));
  EXPECT_EQ(CornerPicture(cautions.at(0)), kWarningIcon);
  EXPECT_EQ(CornerPicture(notes.at(0)), kNoteIcon);

  // The figures link to their illustrations and take the width their "browseprops" give: the first is shown at
  // its own width, the second ("browseprops" 1) as the placeholder picture; the first's caption is a caption.
  std::vector<TUImage*> figures;
  for (TUObject* o : doc->Children())
    if (auto* image = dynamic_cast<TUImage*>(o); image && image->SourceType == "illustration") figures.push_back(image);
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_EQ(figures[0]->Link, "XILL1");
  // The null check comes first because the file is not asserted until four lines further down, and
  // the expectations between them still run when this one fails.
  EXPECT_EQ(figures[1]->File ? figures[1]->File->Name : "", kPlaceholder);
  EXPECT_EQ(figures[0]->Width, CreateTUSize(cuSize_Rel, 450));
  EXPECT_EQ(figures[1]->Link, "X" + std::string(samples::sample_ids::PlaceholderIllustration));
  EXPECT_EQ(figures[1]->Width, CreateTUSize(cuSize_Auto, 100));
  ASSERT_TRUE(figures[1]->File);
  EXPECT_TRUE(figures[1]->File->AbsPath);
  auto* figure = static_cast<TUParagraph*>(figures[0]->Parent);
  auto* cell = static_cast<TUCell*>(figure->Parent);
  // The way up goes from image to paragraph to cell, and the paragraph's index in the cell finds
  // its neighbour: a figure at part 2 needs its caption at part 3. The assertion covers a figure
  // that is the cell's last part.
  const int at = cell->Parts.IndexOf(figure);
  ASSERT_LT(at + 1, cell->Parts.Count());
  EXPECT_EQ(static_cast<TUParagraph*>(cell->Parts[at + 1])->Style, "caption");

  // The nested numbered list reads 2.1 to 2.3.
  std::vector<std::string> markers;
  // The nested rows come out between "2" and "3", so the expected order also relies on Children()
  // giving a row's contents before the row after it.
  for (TUObject* o : doc->Children())
    if (auto* row = dynamic_cast<TURow*>(o); row && row->ListType == cuList_Arabic)
      markers.push_back(CellText(row->Cells[0]));
  EXPECT_EQ(markers, (std::vector<std::string>{"1", "2", "2.1", "2.2", "2.3", "3"}));

  // The prepared document is sound markup: it is written and read back whole.
  platform::TMemoryStream stream;
  doc->SaveToStream(stream, cuKelmFormat_SGM);
  // Writing leaves the stream at its end, so it is rewound before reading.
  stream.Seek(0, platform::soBeginning);
  TUPtr<TUDocument> back = TUDocument::CreateFromStream(stream, cuKelmFormat_SGM);
  ASSERT_TRUE(back);
  // Equal object counts show that nothing was dropped or added on the way; the contents are not
  // compared.
  EXPECT_EQ(back->Children().size(), doc->Children().size());
}

TEST(SamplePreparation, EveryIssuePreparesForScreenAndPrint) {
  const fs::path& pub = samples::SharedSamplePublication();
  ASSERT_FALSE(pub.empty());
  int prepared = 0;
  for (const samples::TSampleNode& node : samples::SamplePublication().Nodes) {
    if (node.Folder != samples::sfIssue) continue;
    SCOPED_TRACE(node.ID);
    const fs::path folder = IssueFolder(pub, node.ID);
    ASSERT_FALSE(folder.empty());
    Loaded screen = LoadIssue(folder);
    ASSERT_TRUE(screen.doc);
    // With no picture list and no picture folder, notices can take just the two default icons.
    TUPtr<TUDocument> doc = ScreenPrepare(screen.doc.get(), kWarningIcon, kNoteIcon, nullptr, "",
                                          screen.xdata.get(), kPlaceholder);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Folder, screen.doc->Folder);
    // Every illustration on screen stands for its illustration.
    for (TUObject* o : doc->Children())
      if (auto* image = dynamic_cast<TUImage*>(o); image && image->SourceType == "illustration" && screen.xdata) {
        // An empty link gives an empty substring and fails the comparison, where reading its first
        // character would have no valid value to return.
        EXPECT_EQ(image->Link.substr(0, 1), "X");
      }

    // The screen preparation also formats the document it is given, so the print run starts from a
    // newly loaded one.
    Loaded print = LoadIssue(folder);
    // AutoFormat changes the document in place, so the loop below inspects the same object that
    // was passed in.
    AutoFormat(print.doc.get(), print.xdata.get(), true, "");
    for (TUObject* o : print.doc->Children())
      if (auto* image = dynamic_cast<TUImage*>(o); image && image->File && image->SourceType == "illustration") {
        EXPECT_NE(image->File->Name, kPlaceholder);
      }
    // Reached after the assertions above have passed. The final check on the count keeps the test
    // from succeeding when the publication lists no issues.
    ++prepared;
  }
  EXPECT_GE(prepared, 5);
}

}  // namespace

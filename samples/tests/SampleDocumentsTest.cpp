// The issue folders of the generated publication read back: every "index.sgm" through the document model in the
// authored shape, every "xdata.xml" with its five children, every named file present, every link and reference
// resolving, and the features the viewer's tests rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "Platform_Paths.h"
#include "Platform_Numbers.h"
#include "SampleMedia.h"
#include "SampleTestSupport.h"

using namespace samples_test;
namespace id = samples::sample_ids;

namespace {

// One issue folder held in memory. XData can be null, as one issue is expected to have no
// "xdata.xml". The struct owns its trees through unique pointers, so it can be moved but not
// copied.
struct TIssue {
  std::string ID;
  fs::path Dir;
  TUPtr<TUDocument> Doc;
  std::unique_ptr<TXMLElement> XData;
};

// Every document of the publication whose folder holds "index.sgm", loaded once.
class SampleDocuments : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The tests share what it loads and must not
  // change it. The order in which the nodes come becomes the order of issues_, on which the
  // comparison by position in EveryIssueLoadsInTheAuthoredShape depends.
  static void SetUpTestSuite() {
    db_ = OpenDatabase(samples::SharedSamplePublication());
    issues_ = std::make_unique<std::vector<TIssue>>();
    for (const auto& n : ShownNodes(*db_)) {
      auto d = AsDocument(n);
      // Other kinds of node, and documents that name no folder, are passed over before any file is
      // looked for.
      if (!d || d->GetDirectory().empty()) continue;
      const fs::path dir = d->GetDirectory();
      if (!platform::FindEntryCaseInsensitive(dir, "index.sgm")) continue;
      issues_->push_back({StoredID(n), dir, LoadDocument(dir), LoadXml(dir, "xdata.xml")});
    }
  }
  // Released in the reverse of the order of creation: the issues first, then the database they
  // were found through.
  static void TearDownTestSuite() {
    issues_.reset();
    db_.reset();
  }
  // Throws instead of returning null, since it hands out a reference; GoogleTest reports the
  // exception as a failure of the calling test.
  static const TIssue& Issue(std::string_view sid) {
    for (const TIssue& i : *issues_)
      if (i.ID == sid) return i;
    throw std::runtime_error("no issue " + std::string(sid));
  }

  static inline std::shared_ptr<TPDatabase> db_;
  static inline std::unique_ptr<std::vector<TIssue>> issues_;
};

// Returns the first match in the order All gives the cells, or null when there is none, so callers
// assert the result before use.
TUCell* ContentCell(TUDocument* doc) {
  for (TUCell* c : All<TUCell>(doc))
    if (c->Category == "content") return c;
  return nullptr;
}

// Climbs from cell to row to table. A null cell or a parent of another type gives null, so one
// check by the caller covers every step.
TUTable* TableOf(TUCell* cell) {
  auto* row = cell ? dynamic_cast<TURow*>(cell->Parent) : nullptr;
  return row ? dynamic_cast<TUTable*>(row->Parent) : nullptr;
}

// The names keep the order of the children, so comparing the result with a list checks the order
// as well as the presence.
std::vector<std::string> ChildNames(const TXMLElement* e) {
  std::vector<std::string> out;
  for (int i = 0; i < e->GetFCount(); ++i) out.push_back(e->GetFItems(i)->ElementName);
  return out;
}

// The illustration of "xdata.xml" with that id (children of position 3), nil when none.
TXMLElement* Illustration(const TXMLElement* xdata, std::string_view illustrationID) {
  // Counted from 0, position 3 is "illustrations", after "structure", "multimedia" and "tables". A
  // null xdata gives a null list, the loop never starts, and the result is null.
  TXMLElement* list = xdata ? xdata->GetFItems(3) : nullptr;
  for (int i = 0; list && i < list->GetFCount(); ++i)
    if (list->GetFItems(i)->GetFAttr("id") == illustrationID) return list->GetFItems(i);
  return nullptr;
}

// Pieces are trimmed and empty ones dropped: "a, ,b" gives "a" and "b".
std::vector<std::string> CommaList(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  // The last piece has no comma and ends at the end of the text, which moves pos to size + 1 and
  // stops the loop. For "a," the second round starts at pos 2, finds an empty piece and adds
  // nothing; an empty text likewise runs one round and gives an empty list.
  while (pos <= text.size()) {
    std::size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    std::string piece = platform::Trim(text.substr(pos, end - pos));
    if (!piece.empty()) out.push_back(piece);
    pos = end + 1;
  }
  return out;
}

// Keeps the first section with that code, or returns null. The test of found inside the callback
// prevents a later match from replacing it, whatever the walk does after the callback has returned
// false.
std::shared_ptr<IPNode> SectionByCode(TPDatabase& db, std::string_view code) {
  std::shared_ptr<IPNode> found;
  VoskWalkTree(db.GetRootSection(), [&](const std::shared_ptr<IPNode>& n) {
    if (!found && AsSection(n) && n->GetRSRV1() == code) found = n;
    return !found;
  });
  return found;
}

// Walks the loaded issues and the table of expectations side by side by index, so an issue that is
// missing, added or moved shows up as well as one with the wrong shape.
TEST_F(SampleDocuments, EveryIssueLoadsInTheAuthoredShape) {
  // ScreenPrep and PrintPrep are the expected "doscreenprep" and "doprintprep" values. A null
  // ScreenPrep alone decides that the issue has no "xdata.xml", so both are null together.
  struct TExpected {
    std::string_view ID;
    const char* ScreenPrep;  // nullptr: no "xdata.xml"
    const char* PrintPrep;
  };
  // The rows stand in the order in which the fixture loads the issues. DM005I1D is the only one
  // with print preparation "0", and DM007I1D the only one with screen preparation "0".
  const TExpected expected[] = {{"DM001I1D", "1", "1"},       {"DM001I2D", "1", "1"}, {"DM002I1D", "1", "1"},
                                {"DM002I2D", "1", "1"},       {"DM003I1D", nullptr, nullptr},
                                {"DM004I1D", "1", "1"},       {"DM005I1D", "1", "0"}, {"DM006I1D", "1", "1"},
                                {"DM007I1D", "0", "1"}};
  // Fatal on a mismatch, because the loop indexes issues_ up to the size of the table.
  ASSERT_EQ(issues_->size(), std::size(expected));
  for (std::size_t k = 0; k < std::size(expected); ++k) {
    const TIssue& issue = (*issues_)[k];
    SCOPED_TRACE(issue.ID);
    EXPECT_EQ(issue.ID, expected[k].ID);
    ASSERT_TRUE(issue.Doc);

    // One paragraph holding a one-column table whose cell "content" holds the body.
    ASSERT_EQ(issue.Doc->Parts.Count(), 1);
    auto* holder = dynamic_cast<TUParagraph*>(issue.Doc->Parts[0]);
    ASSERT_TRUE(holder);
    TUCell* content = ContentCell(issue.Doc.get());
    ASSERT_TRUE(content);
    TUTable* table = TableOf(content);
    ASSERT_TRUE(table);
    // The table was reached from the inside, through the content cell, and the paragraph from the
    // outside, as the only part of the document. Comparing them proves that nothing lies between
    // the two.
    EXPECT_EQ(table->Parent, holder);
    EXPECT_EQ(table->Cols.Count(), 1);
    EXPECT_GT(content->Parts.Count(), 1);

    // Notices: two columns, the title in the first row, the text in the rows below (their styles follow the rows);
    // lists: every row a list row of the same type, with the marker cell first.
    for (TUTable* t : All<TUTable>(issue.Doc.get())) {
      // Notices are known by the Category of the table, lists by the ListType of their first row.
      // A table with neither mark passes without a check.
      const std::string& kind = t->Category;
      if (kind == "warning" || kind == "caution" || kind == "note") {
        SCOPED_TRACE(kind);
        ASSERT_EQ(t->Cols.Count(), 2);
        ASSERT_GE(t->Rows.Count(), 2);
        for (int r = 0; r < t->Rows.Count(); ++r) {
          ASSERT_EQ(t->Rows[r]->Cells.Count(), 2);
          TUCell* text = t->Rows[r]->Cells[1];
          ASSERT_GT(text->Parts.Count(), 0);
          auto* p = dynamic_cast<TUParagraph*>(text->Parts[0]);
          ASSERT_TRUE(p);
          // For a "warning" table row 0 must have the style "warningtitle" and each later row
          // "warningtext"; caution and note follow the same pattern.
          EXPECT_EQ(p->Style, kind + (r == 0 ? "title" : "text"));
          EXPECT_FALSE(ParagraphText(p).empty());
        }
      } else if (!t->Rows.empty() && t->Rows[0]->ListType != cuList_None) {
        EXPECT_EQ(t->Cols.Count(), 2);
        for (TURow* row : t->Rows) {
          EXPECT_EQ(row->ListType, t->Rows[0]->ListType);
          ASSERT_EQ(row->Cells.Count(), 2);
          EXPECT_GT(row->Cells[0]->Parts.Count(), 0);
        }
      }
    }

    // Every file a TUFile names lies in the folder under exactly that name.
    for (TUFile* f : All<TUFile>(issue.Doc.get())) {
      // The name must be relative to the folder, because the next check joins it to the issue's
      // own directory.
      EXPECT_FALSE(f->AbsPath);
      EXPECT_TRUE(fs::is_regular_file(issue.Dir / platform::ToFsPath(f->Name))) << f->Name;
    }

    // The issue without "xdata.xml" leaves here; the checks below read that tree and compare its
    // attributes with strings that are null for this row.
    if (!expected[k].ScreenPrep) {
      EXPECT_FALSE(issue.XData);
      continue;
    }
    ASSERT_TRUE(issue.XData);
    EXPECT_EQ(issue.XData->ElementName, "document");
    // The order matters as much as the names, since other tests take the children by position: 3
    // for the illustrations and 4 for the changes.
    EXPECT_EQ(ChildNames(issue.XData.get()),
              (std::vector<std::string>{"structure", "multimedia", "tables", "illustrations", "changes"}));
    EXPECT_EQ(issue.XData->GetFAttr("doscreenprep"), expected[k].ScreenPrep);
    EXPECT_EQ(issue.XData->GetFAttr("doprintprep"), expected[k].PrintPrep);
    // "maxid" is the largest object identifier of the document.
    int maxID = 0;
    // Compared as numbers: of "7", "12" and "3" the result is 12, where a comparison as text would
    // pick "7". An identifier that is not a number counts as 0 and so cannot raise the maximum.
    for (TUObject* o : issue.Doc->Children()) maxID = std::max(maxID, platform::StrToIntDef(o->ID, 0));
    EXPECT_EQ(issue.XData->GetFAttr("maxid"), platform::IntToStr(maxID));
  }
}

// Links of every kind, illustration sources, revision keys and illustration pictures all name something that exists.
TEST_F(SampleDocuments, EveryReferenceResolves) {
  for (const TIssue& issue : *issues_) {
    SCOPED_TRACE(issue.ID);
    ASSERT_TRUE(issue.Doc);
    // Collected before the links are looked at, so that a link may point forward to an object
    // later in the document.
    std::set<std::string> objectIDs;
    for (TUObject* o : issue.Doc->Children()) objectIDs.insert(o->ID);

    for (TUFragment* f : All<TUFragment>(issue.Doc.get())) {
      const std::string& link = f->Link;
      if (link.empty()) continue;
      SCOPED_TRACE(link);
      // The start of the link selects the kind. One that matches none of the three forms is taken
      // as the identifier of an object in the same document.
      if (link.starts_with("LINK:")) {
        // The code and the identifier after the last bar name the same data module.
        const std::string rest = link.substr(5);
        // Searching from the end leaves bars inside the code untouched: "LINK:A|B|7" gives the
        // code "A|B" and the identifier "7".
        const std::size_t bar = rest.rfind('|');
        ASSERT_NE(bar, std::string::npos);
        const auto byCode = SectionByCode(*db_, rest.substr(0, bar));
        ASSERT_TRUE(byCode);
        EXPECT_EQ(StoredID(byCode), rest.substr(bar + 1));
        EXPECT_EQ(AsSection(byCode)->GetSectionType(), pstDataModule);
      } else if (link.starts_with("IETM:")) {
        // Here the whole link, prefix included, is the identifier of the node; nothing is cut off
        // as it is for "LINK:".
        const auto node = AsSection(db_->GetNodeByID(link));
        ASSERT_TRUE(node);
        EXPECT_EQ(node->GetSectionType(), pstDataModule);
      } else if (link[0] == 'X') {
        // "X12-N1" names illustration "12" and its item "N1". In "X12" there is no dash, so dash
        // is npos and substr takes the whole rest as the illustration.
        const std::string rest = link.substr(1);
        const std::size_t dash = rest.find('-');
        TXMLElement* ill = Illustration(issue.XData.get(), rest.substr(0, dash));
        ASSERT_TRUE(ill);
        // The item is searched for under the first child of the illustration, so that child has to
        // exist before it is fetched below.
        ASSERT_GT(ill->GetFCount(), 0);
        if (dash != std::string::npos) {
          TXMLElement* item = FindFirstXMLAttr("id", rest.substr(dash + 1), ill->GetFItems(0));
          ASSERT_TRUE(item);
          // Finding the identifier is not enough: it has to belong to a product or a note, and not
          // to some other element that carries the same "id".
          EXPECT_TRUE(item->ElementName == "product" || item->ElementName == "note");
        }
      } else {
        EXPECT_TRUE(objectIDs.count(link)) << "no anchor of that ID in the document";
      }
    }

    for (TUImage* image : All<TUImage>(issue.Doc.get())) {
      if (image->SourceType != "illustration") continue;
      // The part before the dash is the illustration's identifier, here without the leading "X"
      // that links use. A source without a dash fails.
      const std::size_t dash = image->Source.find('-');
      ASSERT_NE(dash, std::string::npos) << image->Source;
      EXPECT_TRUE(Illustration(issue.XData.get(), image->Source.substr(0, dash))) << image->Source;
    }

    // The checks of links and images above have already run for an issue without this file; only
    // the comparisons with its contents are left out.
    if (!issue.XData) continue;
    std::set<std::string> revisions, changes;
    // A paragraph can name several changes, separated by commas. As the keys go into a set, a
    // change that touches many paragraphs counts once.
    for (TUParagraph* p : All<TUParagraph>(issue.Doc.get()))
      for (const std::string& key : CommaList(p->Revision)) revisions.insert(key);
    const TXMLElement* changeList = issue.XData->GetFItems(4);
    for (int i = 0; i < changeList->GetFCount(); ++i) {
      EXPECT_FALSE(changeList->GetFItems(i)->GetFAttr("content").empty());
      changes.insert(changeList->GetFItems(i)->GetFAttr("id"));
    }
    // Equality checks both directions: a key without an entry in "changes" fails, and so does an
    // entry that no paragraph refers to.
    EXPECT_EQ(revisions, changes);

    const TXMLElement* illustrations = issue.XData->GetFItems(3);
    for (int i = 0; i < illustrations->GetFCount(); ++i) {
      const TXMLElement* content = illustrations->GetFItems(i)->GetFItems(0);
      ASSERT_TRUE(content);
      if (illustrations->GetFItems(i)->GetFAttr("type") == "2") {  // a process: its steps' attachments, by name
        // The attachments of a process hang on the items in the first two children of its content,
        // so both are walked.
        for (int s = 0; s < 2; ++s)
          for (int k = 0; k < content->GetFItems(s)->GetFCount(); ++k) {
            const std::string a = content->GetFItems(s)->GetFItems(k)->GetFAttr("attach");
            if (a.empty()) continue;
            // Only the file name part of the attachment is looked up, and always in the issue's
            // folder; a directory in front of it plays no part.
            EXPECT_TRUE(fs::is_regular_file(issue.Dir / platform::ToFsPath(platform::ExtractFileName(a)))) << a;
          }
        continue;
      }
      const std::string file = content->GetFAttr("file");
      EXPECT_TRUE(!file.empty() && fs::is_regular_file(issue.Dir / platform::ToFsPath(file))) << file;
    }
  }
}

// The issue the viewer opens first holds one of each thing the screen preparation, the links and the media
// handling work on.
TEST_F(SampleDocuments, TheRichIssueHasEveryFeature) {
  const TIssue& issue = Issue(id::IntroductionDoc);
  TUDocument* doc = issue.Doc.get();
  ASSERT_TRUE(doc);
  const TUCell* content = ContentCell(doc);
  ASSERT_TRUE(content);
  // This picture list belongs to the publication and not to the issue; headings and notices refer
  // to its entries by "id".
  const auto pict = LoadXml(samples::SharedSamplePublication() / "Design" / "pict", "pict.xml");
  ASSERT_TRUE(pict);

  const auto paragraphs = All<TUParagraph>(doc);
  const auto tables = All<TUTable>(doc);
  // The predicates below scan the two lists collected above many times. The pointers in them
  // belong to the document, which the fixture keeps alive.
  const auto anyParagraph = [&](const std::function<bool(const TUParagraph*)>& f) {
    return std::any_of(paragraphs.begin(), paragraphs.end(), f);
  };
  const auto anyTable = [&](const std::function<bool(const TUTable*)>& f) {
    return std::any_of(tables.begin(), tables.end(), f);
  };
  const auto anyLink = [&](const std::function<bool(const std::string&)>& f) {
    const auto fragments = All<TUFragment>(doc);
    return std::any_of(fragments.begin(), fragments.end(), [&](const TUFragment* x) { return f(x->Link); });
  };
  const auto heading = [&](int level) {
    return anyParagraph([&](const TUParagraph* p) { return p->Style == "sidehead" + platform::IntToStr(level); });
  };
  // The part of the content cell after p, nil at the end.
  const auto next = [&](const TUParagraph* p) -> const TUParagraph* {
    // Only direct parts of the content cell have a successor here. A paragraph inside a notice or
    // list, the last part, and one followed by something other than a paragraph all give null.
    const int i = content->Parts.IndexOf(p);
    return i >= 0 && i + 1 < content->Parts.Count() ? dynamic_cast<const TUParagraph*>(content->Parts[i + 1]) : nullptr;
  };
  const auto firstIs = [](const TUParagraph* p, auto test) {
    // A null p gives false, so the result of next can be passed in directly. The count of 2 allows
    // the picture or table and one further fragment, which rules out an object standing within
    // running text.
    return p && p->Fragments.Count() == 2 && test(p->Fragments[0]);
  };
  // Climbs from the table through its paragraph and cell to the enclosing row, which must itself
  // be a list row of any type. A list in an ordinary cell gives false, as does a break anywhere in
  // the chain.
  const auto listNested = [](const TUTable* t, TUListType type) {
    if (t->Rows.empty() || t->Rows[0]->ListType != type) return false;
    auto* holder = dynamic_cast<TUParagraph*>(t->Parent);
    auto* cell = holder ? dynamic_cast<TUCell*>(holder->Parent) : nullptr;
    auto* row = cell ? dynamic_cast<TURow*>(cell->Parent) : nullptr;
    return row != nullptr && row->ListType != cuList_None;
  };
  const auto attachment = [&](const std::string& name) {
    const auto attaches = All<TUAttach>(doc);
    return std::any_of(attaches.begin(), attaches.end(), [&](TUAttach* a) { return a->File && a->File->Name == name; });
  };
  // The document texts are CP1251, so the words are converted before searching; their UTF-8 bytes
  // would not be found.
  const std::string figureWord = platform::Cp1251FromUtf8(u8"Рисунок");
  const std::string tableWord = platform::Cp1251FromUtf8(u8"Таблица");

  // Each entry pairs a name for the failure message with a test that runs only in the loop at the
  // end. The lambdas hold references to the locals above, so the list must not outlive this
  // function.
  const std::vector<std::pair<std::string, std::function<bool()>>> features = {
      {"sidehead0 naming a picture of pict.xml",
       [&] {
         // The heading names its picture by Category. Both steps have to succeed: an entry with
         // that "id" in "pict.xml", and the file it names in the same folder.
         return anyParagraph([&](const TUParagraph* p) {
           TXMLElement* e = p->Style == "sidehead0" && !p->Category.empty()
                                ? FindFirstXMLAttr("id", p->Category, pict.get())
                                : nullptr;
           return e && fs::is_regular_file(samples::SharedSamplePublication() / "Design" / "pict" /
                                           platform::ToFsPath(e->GetFAttr("file")));
         });
       }},
      {"sidehead1", [&] { return heading(1); }},
      {"sidehead2", [&] { return heading(2); }},
      {"sidehead3", [&] { return heading(3); }},
      {"body text", [&] { return anyParagraph([](const TUParagraph* p) { return p->Style == "paragraph"; }); }},
      {"LINK: code and identifier",
       [&] { return anyLink([](const std::string& l) { return l.starts_with("LINK:"); }); }},
      {"IETM: identifier", [&] { return anyLink([](const std::string& l) { return l.starts_with("IETM:"); }); }},
      {"X illustration and item",
       [&] { return anyLink([](const std::string& l) { return l.starts_with("X") && l.find('-') != l.npos; }); }},
      {"X illustration",
       [&] { return anyLink([](const std::string& l) { return l.starts_with("X") && l.find('-') == l.npos; }); }},
      {"anchor of the same document",
       [&] { return anyLink([](const std::string& l) { return !l.empty() && platform::IsAsciiDigit(l[0]); }); }},
      {"figure captioned Рисунок",
       [&] {
         // The picture paragraph comes first and its caption is the part right after it.
         return anyParagraph([&](const TUParagraph* p) {
           return firstIs(p,
                          [](const TUFragment* f) {
                            auto* img = dynamic_cast<const TUImage*>(f);
                            return img && !img->Source.empty() && img->SourceType == "illustration";
                          }) &&
                  next(p) && ParagraphText(next(p)).find(figureWord) != std::string::npos;
         });
       }},
      {"table with a header row captioned Таблица",
       [&] {
         // The other way round from the figure: the caption comes first, and the table must be in
         // the next part.
         return anyParagraph([&](const TUParagraph* p) {
           return ParagraphText(p).find(tableWord) != std::string::npos && firstIs(next(p), [](const TUFragment* f) {
                    auto* t = dynamic_cast<const TUTable*>(f);
                    return t && !t->Rows.empty() && !t->Rows[0]->Cells.empty() &&
                           t->Rows[0]->Cells[0]->Category == "tableheader";
                  });
         });
       }},
      {"warning table", [&] { return anyTable([](const TUTable* t) { return t->Category == "warning"; }); }},
      {"caution table", [&] { return anyTable([](const TUTable* t) { return t->Category == "caution"; }); }},
      {"note table", [&] { return anyTable([](const TUTable* t) { return t->Category == "note"; }); }},
      {"notice icon named by the table's style",
       [&] {
         // The Style of a notice table serves as the "id" of its icon in "pict.xml".
         return anyTable([&](const TUTable* t) {
           return t->Category == "warning" && FindFirstXMLAttr("id", t->Style, pict.get()) != nullptr;
         });
       }},
      {"numbered list nested in a list",
       [&] { return anyTable([&](const TUTable* t) { return listNested(t, cuList_Arabic); }); }},
      {"bullet list",
       [&] {
         return anyTable([](const TUTable* t) { return !t->Rows.empty() && t->Rows[0]->ListType == cuList_Symbol; });
       }},
      {"Wingdings run",
       [&] {
         const auto runs = All<TUChars>(doc);
         return std::any_of(runs.begin(), runs.end(), [](TUChars* c) { return c->Font == "Wingdings"; });
       }},
      {"attachment sound.wav", [&] { return attachment("sound.wav"); }},
      {"attachment manual.pdf", [&] { return attachment("manual.pdf"); }},
      {"video check.avi",
       [&] {
         // Exactly one video is required, so index 0 is the one meant; it must not start by
         // itself.
         const auto videos = All<TUVideo>(doc);
         return videos.size() == 1 && videos[0]->File && videos[0]->File->Name == "check.avi" && !videos[0]->AutoStart;
       }},
      {"revision", [&] { return anyParagraph([](const TUParagraph* p) { return !p->Revision.empty(); }); }},
      {"link to a note of an illustration",
       [&] {
         // Follows the link to its target, where the earlier X entries look only at its form. In
         // "X12-N1" the dash is at 3, so substr(1, 2) gives "12" and the rest is "N1".
         return anyLink([&](const std::string& l) {
           const std::size_t dash = l.find('-');
           if (!l.starts_with("X") || dash == l.npos) return false;
           TXMLElement* ill = Illustration(issue.XData.get(), l.substr(1, dash - 1));
           TXMLElement* item = ill && ill->GetFCount() > 0 ? FindFirstXMLAttr("id", l.substr(dash + 1), ill->GetFItems(0))
                                                         : nullptr;
           return item && item->ElementName == "note";
         });
       }},
      {"figure of an illustration shown on screen as the placeholder (browseprops 1)",
       [&] {
         // The figure must lead to the illustration with the placeholder's identifier, and that
         // same illustration must have "browseprops" of "1".
         const auto images = All<TUImage>(doc);
         return std::any_of(images.begin(), images.end(), [&](const TUImage* img) {
           const std::size_t dash = img->Source.find('-');
           const TXMLElement* ill = img->SourceType == "illustration" && dash != std::string::npos
                                        ? Illustration(issue.XData.get(), img->Source.substr(0, dash))
                                        : nullptr;
           return ill && ill->GetFAttr("browseprops") == "1" && ill->GetFAttr("id") == id::PlaceholderIllustration;
         });
       }},
      {"illustration of type 1 with products and notes",
       [&] {
         const TXMLElement* list = issue.XData->GetFItems(3);
         for (int i = 0; i < list->GetFCount(); ++i) {
           const TXMLElement* ill = list->GetFItems(i);
           const TXMLElement* content = ill->GetFItems(0);
           if (ill->GetFAttr("type") == "1" && content && !content->GetFAttr("file").empty() &&
               FindFirstXMLAttr("id", "N1", const_cast<TXMLElement*>(content), "note"))
             return true;
         }
         return false;
       }},
  };
  // A failed EXPECT does not stop the loop, so one run names every feature that is absent.
  for (const auto& [name, present] : features) EXPECT_TRUE(present()) << name;
}

// Every caption carries the number marker the print lists of figures and tables look for: its second fragment is
// the number as a run whose Source is "ill" below a figure and "table" above a table, and the title follows it, so
// each caption gives a list entry. The numbers count from 1 per kind in each document.
TEST_F(SampleDocuments, CaptionsCarryTheirNumberMarkers) {
  // Totals over all issues, used only for the lower bounds at the end.
  int figures = 0, tables = 0;
  for (const TIssue& issue : *issues_) {
    SCOPED_TRACE(issue.ID);
    // Declared inside the loop, so the numbering starts afresh with each document.
    std::map<std::string, int> last;  // marker: the number before
    for (TUParagraph* p : All<TUParagraph>(issue.Doc.get())) {
      if (p->Style != "caption") continue;
      const std::string text = ParagraphText(p);
      SCOPED_TRACE(platform::Utf8FromCp1251(text));
      // Fragments 0 and 1 are the word and the number; the title and the end of the paragraph
      // follow from 2 on.
      ASSERT_GE(p->Fragments.Count(), 4);
      auto* word = dynamic_cast<TUChars*>(p->Fragments[0]);
      auto* number = dynamic_cast<TUChars*>(p->Fragments[1]);
      ASSERT_TRUE(word && number);
      // The word in front must not carry a marker, and neither may any fragment after the number,
      // so a caption has exactly one.
      EXPECT_TRUE(word->Source.empty());
      // The neighbour decides the kind: a figure paragraph before it, a table paragraph after it.
      auto* cell = dynamic_cast<TUCell*>(p->Parent);
      ASSERT_TRUE(cell);
      const int at = cell->Parts.IndexOf(p);
      // An index outside the cell gives null, so a caption that is the first or the last part
      // needs no special case. The count of 2 is the same rule as in firstIs of the rich issue's
      // test.
      const auto firstOf = [&](int i) -> TUFragment* {
        auto* q = i >= 0 && i < cell->Parts.Count() ? dynamic_cast<TUParagraph*>(cell->Parts[i]) : nullptr;
        return q && q->Fragments.Count() == 2 ? q->Fragments[0] : nullptr;
      };
      auto* image = dynamic_cast<TUImage*>(firstOf(at - 1));
      const bool figure = image && !image->Source.empty();
      const bool table = dynamic_cast<TUTable*>(firstOf(at + 1)) != nullptr;
      // On two bools this demands that exactly one holds. A caption with a figure before it and a
      // table after it fails, as does one with neither.
      ASSERT_NE(figure, table);
      EXPECT_EQ(number->Source, figure ? "ill" : "table");
      EXPECT_EQ(number->SourceFlags, 7);
      EXPECT_EQ(platform::Trim(word->Text), platform::Cp1251FromUtf8(figure ? u8"Рисунок" : u8"Таблица"));
      // A marker not yet in the map starts at 0 and is raised before the comparison, so the first
      // figure must read "1" and the second "2". Tables have a key of their own and do not disturb
      // that count.
      EXPECT_EQ(number->Text, platform::IntToStr(++last[number->Source]));
      // What the list entry takes: the texts after the marker, the end of the paragraph included, trimmed.
      std::string title;
      for (int i = 2; i < p->Fragments.Count(); ++i)
        if (auto* c = dynamic_cast<TUChars*>(p->Fragments[i])) title += c->Text;
      // A lone separator fails: trimmed, a dash is a single byte in CP1251.
      EXPECT_GT(platform::Trim(title).size(), 3u);
      for (int i = 2; i < p->Fragments.Count(); ++i) EXPECT_TRUE(p->Fragments[i]->Source.empty());
      (figure ? figures : tables)++;
    }
  }
  // Without these bounds the test would also pass if no paragraph had the caption style.
  EXPECT_GE(figures, 3);
  EXPECT_GE(tables, 15);  // the long issue numbers one per chapter
}

// What the viewer's tests need beyond the rich issue: an issue printed as authored ("doprintprep" "0", checked
// above) and one whose text begins before its first heading.
TEST_F(SampleDocuments, TextBeforeTheFirstHeading) {
  const TIssue& issue = Issue(id::MaterialsDoc);
  TUCell* content = ContentCell(issue.Doc.get());
  ASSERT_TRUE(content);
  // Keeps indexes 0 and 1 in range and asks for at least one part after the heading.
  ASSERT_GT(content->Parts.Count(), 2);
  auto* first = dynamic_cast<TUParagraph*>(content->Parts[0]);
  auto* second = dynamic_cast<TUParagraph*>(content->Parts[1]);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Style, "paragraph");
  EXPECT_FALSE(ParagraphText(first).empty());
  // A heading of any level will do, as only the start of the style is compared.
  EXPECT_TRUE(second->Style.starts_with("sidehead"));
}

// The long data module is long enough for about fifty printed pages of 12-point text.
TEST_F(SampleDocuments, TheLongIssueFillsAboutFiftyPages) {
  const TIssue& issue = Issue(id::DescriptionDoc);
  ASSERT_TRUE(issue.Doc);
  std::size_t characters = 0;
  // CP1251 uses one byte per character, so size() counts characters. The bound of 200000 over
  // fifty pages comes to 4000 a page.
  for (TUChars* c : All<TUChars>(issue.Doc.get())) characters += c->Text.size();
  EXPECT_GE(characters, 200000u);
  int chapters = 0;
  // The comparison adds 1 for a heading of that level and 0 otherwise.
  for (TUParagraph* p : All<TUParagraph>(issue.Doc.get())) chapters += p->Style == "sidehead1";
  EXPECT_GE(chapters, 10);
}

// For printing: a header-row table long enough for three pages under a caption, and a figure printed on a page of its
// own that is wider than the text column.
TEST_F(SampleDocuments, TheLongIssueHasALongHeaderTableAndAWideFigurePrintedAlone) {
  const TIssue& issue = Issue(id::DescriptionDoc);
  ASSERT_TRUE(issue.Doc);
  // The largest row count among tables whose first cell is a header cell, the header row included.
  // The 150 rows asked for below come to 50 on each of three pages.
  int longest = 0;
  for (TUTable* t : All<TUTable>(issue.Doc.get()))
    if (!t->Rows.empty() && !t->Rows[0]->Cells.empty() && t->Rows[0]->Cells[0]->Category == "tableheader")
      longest = std::max(longest, t->Rows.Count());
  EXPECT_GE(longest, 150);
  // The print setting is read from the authored content, not from the files written to disk; at
  // throws if the issue is not there.
  const samples::TSampleIssueContent& content = samples::SamplePublication().Issues.at(std::string(id::DescriptionDoc));
  ASSERT_EQ(content.Illustrations.size(), 1u);
  EXPECT_EQ(content.Illustrations[0].PrintProps, "1");
  const std::string bmp = samples::WideSchemeBmp();
  // A BMP header stores the width from byte 18 on, low byte first; the two lower bytes cover
  // widths up to 65535. Bytes 32 and 3 give 32 + 3 * 256 = 800. The casts matter where char is
  // signed: a byte of 128 or more would turn negative and spoil the result.
  const int width = static_cast<unsigned char>(bmp[18]) | static_cast<unsigned char>(bmp[19]) << 8;
  EXPECT_GT(width, 620);
}

}  // namespace

// The print preparation of a data module: the formatted document is rebuilt once as one long column in a fixed print
// look (chapter and title lines, lists of contents, tables and figures, numbered headings, restyled text, tables and
// notices), laid out once, cut into page documents (headings kept with what follows, table header rows and captions
// repeated, figures kept with their captions) and every page wrapped in a header and footer frame. Free of widgets.
//
// The page data record (TPageData) carries the texts around the content; FillPageData fills it for one issue from the
// publication database and the codification document.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Kelm_SDK_Kelm.h"
#include "Vosk_SDK_Interface.h"
#include "XMLUnit.h"

class TPlixBuilder;
class TVDocument;
class TVBlock;
class TBitmapRegistry;

struct TFooterData {
  std::string Logo, Security, IssueNo, Applic, Code, IssueDate;
  int HeaderHeight = 0, FooterHeight = 0, Reserve = 0;
};

struct TPageData {
  std::uint8_t Language = 0;  // 0 Russian, 1 English
  int BodyWidth = 0;
  int BodyHeight = 0;
  std::string Chapter;
  std::string Title;
  TFooterData Footer;
};

// Fills PageData for the issue Section (a section whose parent is the data module's section). A security value that
// is no decimal integer leaves Security empty and a field-state string that cannot be read leaves Chapter empty;
// both are reported to the exception observer, the rest is filled all the same.
void FillPageData(const std::shared_ptr<IPSection>& Section, const std::string& LogoPath,
                  const TXMLElement* Codification, TPageData& PageData);
// The chapter number of the data module ("7.2") from the fields of its code marked "chpnum" "1". Raises the
// conversion error of a malformed field-state string.
std::string ChapterNumber(const std::shared_ptr<IPSection>& Section, const TXMLElement* Codification);
// The title of the print job of a page data record.
std::string PrintJobTitle(const TPageData& PageData);

// An owning list of page documents.
class TUDocuments {
 public:
  void Add(TUPtr<TUDocument> Document) { items_.push_back(std::move(Document)); }
  int Count() const { return static_cast<int>(items_.size()); }
  TUDocument* Items(int Index) const;
  TUDocument* Last() const { return items_.empty() ? nullptr : items_.back().get(); }
  bool DeleteLast();
  void Replace(int Index, TUPtr<TUDocument> Document);

 private:
  std::vector<TUPtr<TUDocument>> items_;
};

// Ties an entry of one of the three lists to the page of the paragraph it names.
struct TNumberPlacementRecord {
  std::string EntryID;
  int EntryPage = 0;
  TUCell* PageCell = nullptr;
  std::string PageCellID;
  int PageCellPage = 0;
  bool Pending = true;
  bool Placed = false;
  bool EntryDone = false;  // the listed paragraph has been placed; the record is never matched by its entry again
};

class TNumberPlacements {
 public:
  void Add(const std::string& EntryID, const std::string& PageCellID);
  // The first record not yet placed whose EntryID is ID.
  bool FindEntry(const std::string& ID, int& Index) const;
  // The first pending record whose PageCellID is ID.
  bool FindPageCell(const std::string& ID, int& Index) const;
  void Clear() {
    items_.clear();
    byEntry_.clear();
    byCell_.clear();
  }
  int Count() const { return static_cast<int>(items_.size()); }
  TNumberPlacementRecord* Items(int Index) const;

 private:
  std::vector<std::unique_ptr<TNumberPlacementRecord>> items_;
  // The records by the IDs they were made with; the finders check the current fields.
  std::unordered_map<std::string, std::vector<int>> byEntry_, byCell_;
};

class TPrintPreparator {
 public:
  TPrintPreparator();
  ~TPrintPreparator();
  TPrintPreparator(const TPrintPreparator&) = delete;
  TPrintPreparator& operator=(const TPrintPreparator&) = delete;

  // Takes Document and frees it before returning, also on failure. Pages gets a new list (owned by the caller) unless
  // Document lacks the expected shape (its first part a paragraph whose first fragment is a table with a "content"
  // cell (0, 0)); then Pages stays as it was.
  void Prepare(TUPtr<TUDocument> Document, const TPageData& PageData, std::unique_ptr<TUDocuments>& Pages,
               bool Quiet);
  void Clear();

  // The working document alone, before pagination (Prepare's first half); nil for a document without the shape.
  TUPtr<TUDocument> PrepareWorkDocument(TUPtr<TUDocument> Document, const TPageData& PageData);
  const TNumberPlacements& PlacementsForTest() const { return Placements; }
  // Called instead of the oversized-figure message box when set (tests); the text is the message.
  std::function<void(const std::string&)> OnWarning;

 private:
  friend class TPrintPagination;
  // Content
  bool BuildContent();
  bool ProcessParagraph(TUParagraph* Source, const std::string& StyleName, TUCell* NumberCell);
  bool ProcessHeading(TUParagraph* Source, TUCell* NumberCell, int StyleKind);
  bool ProcessCaption(TUParagraph* Source);
  bool ProcessTable(TUParagraph* Paragraph, TUTable* Table);
  bool ProcessNotice(TUParagraph* Paragraph, TUTable* Table);
  bool AddImage(TUParagraph* Paragraph, TUImage* Image);
  std::string NextHeadingNumber(int Level);
  // A borderless top-aligned cell of a list row.
  TUCell* NewListCell(TURow* Row);
  TUCell* AddContentsEntry(const std::string& Number, TUParagraph* Source);
  TUCell* AddListEntry(TUTable* Table, int& Counter, const std::string& Text);
  TUTable* CreateListTable();
  std::string NewID() { return WorkDocument->NewID(); }
  TUChars* AddRun(TUParagraph* P, const std::string& Text, double Size, const std::string& Style = {});
  TUChars* AddEop(TUParagraph* P, double Size);
  void InsertTop(TUCell* Content);
  // Pagination and frames
  void Paginate(std::unique_ptr<TUDocuments>& Pages);
  void FramePages(TUDocuments& Pages);

  TUCell* CurrentCell = nullptr;
  int Levels[10] = {};
  int TableCount = 0, FigureCount = 0;
  TUPtr<TUDocument> SourceDocument;
  TUPtr<TUDocument> WorkDocument;
  std::string Titles[12];
  TUTable* ContentsTable = nullptr;
  TUTable* FiguresTable = nullptr;
  TUTable* TablesTable = nullptr;
  std::unique_ptr<TPlixBuilder> Builder;
  std::unique_ptr<TVDocument> VDocument;
  std::unique_ptr<TBitmapRegistry> Registry;
  double UsableHeight = 0;
  TNumberPlacements Placements;
  bool Quiet = false;
  TPageData PageData_;
  // List tables not yet attached to the working document
  TUPtr<TUTable> contentsOwned_, tablesOwned_, figuresOwned_;
  // The body table and the wrapper tables: frames of the content, never a table a caption belongs to
  std::vector<const TUTable*> frameTables_;
};

// The cell (Row, Col) of Table; nil when there is none.
TUCell* CellAt(const TUTable* Table, int Row, int Col);

namespace print_sizes {
inline constexpr double Small = 40.0 / 3.0;   // 10 points
inline constexpr double Normal = 16.0;        // 12 points
inline constexpr double Medium = 44.0 / 3.0;  // 11 points
inline constexpr double Large = 56.0 / 3.0;   // 14 points
}  // namespace print_sizes

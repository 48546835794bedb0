/*
 * Turns a section's catalogue structure into documents and into a browsable tree. The free
 * functions read attribute files from item folders and either fill a card template, replacing
 * "%id%" in its runs, or build a table with a row per readable item; both take their value text
 * from CatalogueAttrText. The viewer walks the same structure into tree rows. A tree row stores an
 * index into rows_, whose entry holds an index into items_, and selection and activation go back
 * through these two steps. Open starts with Close, so the tree and its lookup lists are emptied
 * and refilled together.
 */
#include "IvrelUnit.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "Kavr_Codification_Utils.h"
#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_InOut.h"
#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_QtText.h"
#include "Platform_StoredFiles.h"
#include "Platform_Text.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnit = "IvrelUnit";

// An item's attributes from its folder; nil when the folder or the file is missing or the file cannot be read.
std::unique_ptr<TXMLElement> LoadItemAttributes(const std::shared_ptr<IPDocument>& doc) {
  if (!doc) return nullptr;
  const fs::path dir = doc->GetDirectory();
  // A document without a folder gives the same null as a missing file, so callers have one result
  // to test.
  if (dir.empty()) return nullptr;
  const auto file = platform::ExistingStoredName(dir, "CatalogueItemMain.xml");
  return file ? LoadXMLFromFile(*file) : nullptr;
}

std::unique_ptr<TXMLElement> LoadCatalogXML(const fs::path& templateFolder) {
  const auto file = platform::ExistingStoredName(templateFolder, "catalog.xml");
  return file ? LoadXMLFromFile(*file) : nullptr;
}

// The "codeid" of every attribute of "catalog.xml" by its id.
std::unordered_map<std::string, std::string> CodeIDs(const TXMLElement* catalog) {
  // Ids and code ids are copied into the map, so the catalogue may be freed afterwards. A null
  // catalogue gives an empty map, and emplace keeps the first entry of a repeated id.
  std::unordered_map<std::string, std::string> ids;
  for (int i = 0; catalog && i < catalog->GetFCount(); ++i) {
    const TXMLElement* a = catalog->GetFItems(i);
    ids.emplace(a->GetFAttr("id"), a->GetFAttr("codeid"));
  }
  return ids;
}

// The values of an attribute, bounded.
std::vector<std::string> AttrValues(const TXMLElement* attr) {
  std::vector<std::string> values;
  // The limit counts the children looked at, so a child without "val" uses up a place too. An
  // empty "val" is kept as an empty string.
  for (int i = 0; attr && i < attr->GetFCount() && i < kIvrelMaxValues; ++i)
    if (attr->GetFItems(i)->HasFAttr("val")) values.push_back(attr->GetFItems(i)->GetFAttr("val"));
  return values;
}

// The attribute element of an id among an item's attributes; nil when none.
const TXMLElement* FindAttr(const TXMLElement* attributes, const std::string& id) {
  // The first match wins, and the pointer lives no longer than the attributes it was found in.
  for (int i = 0; attributes && i < attributes->GetFCount(); ++i)
    if (attributes->GetFItems(i)->GetFAttr("attr_id") == id) return attributes->GetFItems(i);
  return nullptr;
}

// One piece of a run's text after the replacement: plain, or linked.
struct TPiece {
  // An empty Link marks plain text, which Replace merges with the text around it; a linked value
  // keeps a piece of its own.
  std::string Text, Link;
};

// The pieces a run's text becomes; false when it holds no known "%id%".
bool Replace(const std::string& text, const std::unordered_map<std::string, TPiece>& values,
             std::vector<TPiece>& pieces) {
  // With x = "12" unlinked, "a %x% b" becomes the single piece "a 12 b"; if x is linked it becomes
  // "a ", the link and " b". Inserted values are not scanned again, so a "%" inside one stays
  // text.
  bool replaced = false;
  std::string plain;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('%', pos);
    if (open == std::string::npos) break;
    const std::size_t close = text.find('%', open + 1);
    if (close == std::string::npos) break;
    const auto it = values.find(text.substr(open + 1, close - open - 1));
    if (it == values.end()) {
      // Not an attribute: the first "%" stays text, the second may open one.
      plain += text.substr(pos, close - pos);
      // In "5% of %x%" the first pair encloses " of ", which is no id: "5% of " goes to plain and
      // the search resumes at the second "%", which then opens "%x%".
      pos = close;
      continue;
    }
    replaced = true;
    plain += text.substr(pos, open - pos);
    if (it->second.Link.empty()) {
      plain += it->second.Text;
    } else {
      // The text gathered so far goes out first to keep the pieces in reading order; clear() then
      // gives the moved-from string a definite empty state.
      if (!plain.empty()) pieces.push_back({std::move(plain), ""});
      plain.clear();
      pieces.push_back(it->second);
    }
    pos = close + 1;
  }
  // Keeps the tail after the last replacement, including an unpaired "%".
  plain += text.substr(std::min(pos, text.size()));
  // A run that was just "%x%" with an empty, unlinked value leaves no piece at all although the
  // result is true; the caller has to allow for that.
  if (!plain.empty()) pieces.push_back({std::move(plain), ""});
  return replaced;
}

// The owner takes the object over, so the returned pointer is only borrowed. The new ID is set
// before the object joins its list.
template <class T, class L>
T* AddNew(TUDocument& doc, TUObject& owner, L& list) {
  auto object = T::CreateDefault();
  object->ID = doc.NewID();
  return owner.AddTo(list, std::move(object));
}

// Font and size repeat those in AddEop; change them together, or a paragraph's text and its end
// run will differ.
TUChars* AddRun(TUDocument& doc, TUParagraph& p, const std::string& text, bool bold) {
  TUChars* run = AddNew<TUChars>(doc, p, p.Fragments);
  run->Text = text;
  run->Font = "Arial";
  run->Size = 13.333333333;
  run->Bold = bold;
  return run;
}

// Called last for each paragraph built here, after its runs or its table have been added.
void AddEop(TUDocument& doc, TUParagraph& p) {
  p.AddTo(p.Fragments, TUEdit::CreateDefaultEOP(doc.NewID(), 13.333333333, "Arial"));
}

}  // namespace

// A code attribute uses its first value alone, shortened through the codification when there is
// one. Other types join their values with blanks: "10", "20" gives "10 20". An empty value in the
// middle still gets its blank, while one at the start adds nothing. A null Attr gives an empty
// text.
std::string CatalogueAttrText(const TXMLElement* Attr, const TXMLElement* Codification, const std::string& CodeID) {
  const std::vector<std::string> values = AttrValues(Attr);
  if (Attr && Attr->GetFAttr("attr_type") == kAttrCode) {
    if (values.empty()) return {};
    if (!Codification || CodeID.empty()) return values.front();
    try {
      return GetShortCode(values.front(), const_cast<TXMLElement*>(Codification), CodeID);
    } catch (...) {
      // The failure is reported but not passed on, so one bad code shows its raw value and the
      // rest of the card or table is still built.
      NotifyCaughtException(std::current_exception(), kUnit, "CatalogueAttrText");
      return values.front();
    }
  }
  std::string text;
  for (const std::string& v : values) {
    if (!text.empty()) text += ' ';
    text += v;
  }
  return text;
}

// Works in stages: load the template, build the text of each attribute id, collect the runs
// holding "%", then rewrite them. The result is null when the attributes or the template are
// missing or the template fails to load.
TUPtr<TUDocument> GetCatalogueItemDocument(const TXMLElement* Attributes, const fs::path& ItemFolder,
                                           const fs::path& TemplateFolder, const TXMLElement* Codification,
                                           const TIvrelLinkName& LinkName, bool Links) {
  if (!Attributes || TemplateFolder.empty()) return nullptr;
  const auto file = platform::ExistingStoredName(TemplateFolder, "RusTempl\\index.sgm");
  if (!file) return nullptr;
  TUPtr<TUDocument> card;
  try {
    card = TUInOut::LoadUDocumentFromPath(*file);
  } catch (...) {
    NotifyCaughtException(std::current_exception(), kUnit, "GetCatalogueItemDocument");
    return nullptr;
  }
  if (!card) return nullptr;
  // The card gets the item's folder rather than the template's, so that relative picture names are
  // looked up beside the item.
  card->Folder = platform::FromFsPath(ItemFolder);

  const auto codeIDs = CodeIDs(LoadCatalogXML(TemplateFolder).get());
  std::unordered_map<std::string, TPiece> values;
  for (int i = 0; i < Attributes->GetFCount(); ++i) {
    const TXMLElement* attr = Attributes->GetFItems(i);
    const std::string id = attr->GetFAttr("attr_id");
    // The first attribute with an id supplies its value; later ones with the same id are ignored.
    if (id.empty() || values.contains(id)) continue;
    const std::string type = attr->GetFAttr("attr_type");
    // With no entry in values, a "%id%" naming an illustration stays in the card as written.
    if (type == kAttrIllustration) continue;
    const auto code = codeIDs.find(id);
    TPiece piece{CatalogueAttrText(attr, Codification, code == codeIDs.end() ? "" : code->second), ""};
    // Replaces the joined text: only the first target counts, shown by its name or, lacking one,
    // by the target itself. Without Links the name still appears, as plain text.
    if (type == kAttrLink) {
      const std::vector<std::string> links = AttrValues(attr);
      const std::string link = links.empty() ? "" : links.front();
      const std::string name = LinkName && !link.empty() ? LinkName(link) : "";
      piece.Text = name.empty() ? link : name;
      if (Links) piece.Link = link;
    }
    values.emplace(id, std::move(piece));
  }

  // The runs are collected before any is changed, because the rewriting inserts new runs into the
  // tree being walked, and those must not be searched for "%" again.
  std::vector<TUChars*> runs;
  for (TUObject* o : card->Children())
    if (auto* run = dynamic_cast<TUChars*>(o); run && !TUEdit::IsEop(run) && run->Text.find('%') != std::string::npos)
      runs.push_back(run);
  // A value that becomes a link looks like one: blue and underlined, as the editor's link command leaves it.
  const auto setLink = [](TUChars& run, const std::string& link) {
    run.Link = link;
    run.Color = CreateTUColor(0, 0, 255);
    run.Underline = true;
  };
  for (TUChars* run : runs) {
    std::vector<TPiece> pieces;
    if (!Replace(run->Text, values, pieces)) continue;
    // Every placeholder had an empty value; the run stays, with empty text, so that pieces.front()
    // below exists.
    if (pieces.empty()) pieces.push_back({"", ""});
    // Saved before setLink can change the run, because the later pieces are cloned from it and
    // would otherwise inherit the first piece's link look.
    const std::string ownLink = run->Link;
    const TUColor ownColor = run->Color;
    const bool ownUnderline = run->Underline;
    run->Text = pieces.front().Text;
    if (!pieces.front().Link.empty()) setLink(*run, pieces.front().Link);
    auto* paragraph = dynamic_cast<TUParagraph*>(run->Parent);
    if (!paragraph) continue;
    // The first piece stays in the run itself and the others follow it in order: for "a ", link, "
    // b" the run keeps "a " and two clones go in at the next two positions.
    int at = paragraph->Fragments.IndexOf(run) + 1;
    for (std::size_t k = 1; k < pieces.size(); ++k) {
      TUPtr<TUChars> next(static_cast<TUChars*>(run->Clone().release()));
      next->ID = card->NewID();
      next->Text = pieces[k].Text;
      next->Link = ownLink;
      next->Color = ownColor;
      next->Underline = ownUnderline;
      if (!pieces[k].Link.empty()) setLink(*next, pieces[k].Link);
      paragraph->AddTo(paragraph->Fragments, std::move(next), at++);
    }
  }
  return card;
}

TUPtr<TUDocument> GetCatalogueTable(IPDatabase& Database, const std::shared_ptr<IPSection>& Section,
                                    const fs::path& TemplateFolder, const TXMLElement* Codification,
                                    const TIvrelLinkName& LinkName, bool Header, bool Borders, bool Indent,
                                    bool Links) {
  (void)LinkName;
  const TXMLElement* structure = Section ? Section->GetCatalogueStructure() : nullptr;
  const auto catalog = LoadCatalogXML(TemplateFolder);
  if (!structure || !catalog) return nullptr;
  // These pointers lead into catalog, which must therefore stay alive until the last row is built.
  std::vector<const TXMLElement*> columns;
  for (int i = 0; i < catalog->GetFCount(); ++i) {
    const TXMLElement* a = catalog->GetFItems(i);
    const std::string type = a->GetFAttr("type");
    if (type == "2" || type == "3" || type == kAttrCode) columns.push_back(a);
  }
  if (columns.empty()) return nullptr;

  TUPtr<TUDocument> doc = TUDocument::CreateDefault();
  TUParagraph* holder = AddNew<TUParagraph>(*doc, *doc, doc->Parts);
  TUTable* table = AddNew<TUTable>(*doc, *holder, holder->Fragments);
  table->Width = CreateTUSize(cuSize_Rel, 100);
  // The columns share the width equally, 25 percent each for four; the check above rules out a
  // division by zero.
  for (std::size_t c = 0; c < columns.size(); ++c)
    AddNew<TUCol>(*doc, *table, table->Cols)->Width = CreateTUSize(cuSize_Rel, 100.0 / columns.size());
  AddEop(*doc, *holder);

  // Builds a row with a cell per text. Indent and link touch the first cell only: depth 2 gives a
  // left margin of 40. An empty text gets no run, so an empty first cell carries no link, but its
  // paragraph still gets an end run.
  const auto addRow = [&](const std::vector<std::string>& texts, bool bold, int depth, const std::string& link) {
    TURow* row = AddNew<TURow>(*doc, *table, table->Rows);
    for (std::size_t c = 0; c < texts.size(); ++c) {
      TUCell* cell = AddNew<TUCell>(*doc, *row, row->Cells);
      cell->BorderStyle.fill(Borders ? cuBorder_Solid : cuBorder_None);
      cell->BorderWidth.fill(Borders ? 1.0 : 0.0);
      TUParagraph* p = AddNew<TUParagraph>(*doc, *cell, cell->Parts);
      if (c == 0 && Indent) p->Margin[cuSide_Left] = 20.0 * depth;
      if (!texts[c].empty()) {
        TUChars* run = AddRun(*doc, *p, texts[c], bold);
        if (c == 0 && !link.empty()) run->Link = link;
      }
      AddEop(*doc, *p);
    }
  };
  if (Header) {
    std::vector<std::string> names;
    for (const TXMLElement* a : columns) names.push_back(a->GetFAttr("namer"));
    addRow(names, true, 0, "");
  }

  // The items depth first, bounded in depth and count.
  struct TLevel {
    const TXMLElement* Element;
    int Next;
  };
  std::vector<TLevel> stack{{structure, 0}};
  int count = 0;
  while (!stack.empty() && count < kIvrelMaxItems) {
    // The push_back at the end of the loop may move the stack's storage, so top must not be used
    // after it.
    TLevel& top = stack.back();
    if (top.Next >= top.Element->GetFCount()) {
      stack.pop_back();
      continue;
    }
    // Next moves on before the child is entered, so the walk resumes with the following sibling
    // once the child's level is popped.
    const TXMLElement* child = top.Element->GetFItems(top.Next++);
    const int depth = static_cast<int>(stack.size()) - 1;
    const auto doc_ = std::dynamic_pointer_cast<IPDocument>(Database.GetNodeByID(child->GetFAttr("idref")));
    // Attributes are non-null only for a non-null doc_, which makes the GetID call below valid. An
    // item without them gets no row and does not count towards the limit, yet its children are
    // still visited and keep their deeper indent.
    if (const auto attributes = LoadItemAttributes(doc_)) {
      std::vector<std::string> texts;
      for (const TXMLElement* a : columns)
        texts.push_back(CatalogueAttrText(FindAttr(attributes.get(), a->GetFAttr("id")), Codification,
                                          a->GetFAttr("codeid")));
      addRow(texts, false, depth, Links ? doc_->GetID() : "");
      ++count;
    }
    if (static_cast<int>(stack.size()) < kIvrelMaxDepth) stack.push_back({child, 0});
  }
  return doc;
}

// Walks the section's nodes parent first. Here the limit counts every child position visited, not
// just the illustrations found.
std::vector<std::shared_ptr<IPDocument>> CatalogueIllustrations(const std::shared_ptr<IPSection>& Section) {
  std::vector<std::shared_ptr<IPDocument>> found;
  if (!Section) return found;
  struct TLevel {
    std::shared_ptr<IPNode> Node;
    int Next;
  };
  std::vector<TLevel> stack{{Section, 0}};
  int visited = 0;
  while (!stack.empty() && visited < kIvrelMaxItems) {
    TLevel& top = stack.back();
    if (top.Next >= top.Node->GetCount()) {
      stack.pop_back();
      continue;
    }
    const auto child = top.Node->GetChildren(top.Next++);
    ++visited;
    if (!child) continue;
    // doc is a second shared pointer to the node, so moving it into the result leaves child usable
    // for the push below.
    if (auto doc = std::dynamic_pointer_cast<IPDocument>(child); doc && doc->GetDocumentType() == pdtIllustration)
      found.push_back(std::move(doc));
    if (static_cast<int>(stack.size()) < kIvrelMaxDepth) stack.push_back({child, 0});
  }
  return found;
}

// ---- the viewer

TKavrCatalogueViewer::TKavrCatalogueViewer(QWidget* Owner) : QWidget(Owner) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Tree = new QTreeWidget(this);
  Tree->setColumnCount(2);
  Tree->setHeaderLabels({QString::fromUtf8("Код"), QString::fromUtf8("Наименование")});
  Tree->header()->resizeSection(0, 160);
  Tree->setSelectionMode(QAbstractItemView::SingleSelection);
  Tree->setUniformRowHeights(true);
  layout->addWidget(Tree);
  // Qt also raises this signal when code changes the current row, so SelectItem reaches
  // OnItemSelected by the same path as a click. Code that must stay silent blocks the tree's
  // signals.
  connect(Tree, &QTreeWidget::currentItemChanged, this, [this] { CurrentChanged(); });
  connect(Tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* row) { Activated(row); });
}

// The QWidget base deletes Tree only after this class's members are gone; a selection signal
// raised then would read a destroyed rows_.
TKavrCatalogueViewer::~TKavrCatalogueViewer() {
  // The rows go before the items they point at, without raising anything.
  const QSignalBlocker block(Tree);
  Tree->clear();
}

void TKavrCatalogueViewer::Open(const std::shared_ptr<IPDatabase>& Database, const std::shared_ptr<IPSection>& Section,
                                const fs::path& TemplateFolder, const TXMLElement* Codification,
                                const std::shared_ptr<IPDocument>& Item, bool ExpandAll) {
  (void)TemplateFolder;
  (void)Codification;
  Close();
  database_ = Database;
  if (!database_ || !Section) return;
  illustrations_ = CatalogueIllustrations(Section);
  {
    // Blocked while the rows are made, so no selection is reported from a half-filled tree. The
    // block ends with this scope, which lets the initial SelectItem below raise its event.
    const QSignalBlocker block(Tree);
    if (const TXMLElement* structure = Section->GetCatalogueStructure())
      AddItems(structure, nullptr, 0);
    if (ExpandAll) Tree->expandAll();
  }
  // Has to come before SelectItem, which returns at once while this is false.
  open_ = true;
  if (Item) SelectItem(Item);
}

void TKavrCatalogueViewer::AddItems(const TXMLElement* element, QTreeWidgetItem* parent, int depth) {
  // Depth counts levels of the structure, including those that got no row. The item limit holds
  // for the whole tree, since all the recursive calls fill the same items_.
  if (depth >= kIvrelMaxDepth) return;
  for (int i = 0; i < element->GetFCount() && static_cast<int>(items_.size()) < kIvrelMaxItems; ++i) {
    const TXMLElement* child = element->GetFItems(i);
    // Stays the parent's row when none is made, which also happens for a document already shown: a
    // document has one row, the one rowByID_ finds.
    QTreeWidgetItem* row = parent;
    const auto doc = std::dynamic_pointer_cast<IPDocument>(database_->GetNodeByID(child->GetFAttr("idref")));
    // An idref naming no document leaves its row out; its children go to the row above.
    if (doc && !rowByID_.contains(doc->GetID())) {
      row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(Tree);
      row->setText(0, platform::ToQString(doc->GetRSRV1()));
      row->setText(1, platform::ToQString(doc->GetName()));
      const int item = static_cast<int>(items_.size());
      items_.push_back({doc, LoadItemAttributes(doc)});
      // The index is taken just before the push, so it names the entry added next. If the first
      // item has two file rows, they take rows_ 1 and 2, and the next item is items_ 1 but rows_
      // 3.
      row->setData(0, Qt::UserRole, static_cast<int>(rows_.size()));
      rows_.push_back({rkItem, item, ""});
      rowByID_.emplace(doc->GetID(), row);
      // Runs before the recursion, so an item's files and links stand above its child items.
      AddAttributeRows(item, row);
    }
    AddItems(child, row, depth + 1);
  }
}

void TKavrCatalogueViewer::AddAttributeRows(int item, QTreeWidgetItem* row) {
  const TXMLElement* attributes = items_[item].Attributes.get();
  for (int i = 0; attributes && i < attributes->GetFCount(); ++i) {
    const TXMLElement* attr = attributes->GetFItems(i);
    const std::string type = attr->GetFAttr("attr_type");
    if (type != kAttrFile && type != kAttrLink) continue;
    for (const std::string& value : AttrValues(attr)) {
      if (value.empty()) continue;
      std::string caption = value;
      if (type == kAttrLink && OnGetLinkName)
        if (std::string name = OnGetLinkName(this, value); !name.empty()) caption = std::move(name);
      auto* child = new QTreeWidgetItem(row);
      child->setText(1, platform::ToQString(caption));
      child->setData(0, Qt::UserRole, static_cast<int>(rows_.size()));
      // Keeps the raw value for activation even when the caption shows a link's name. The row
      // shares its item's index, so selecting it selects that item.
      rows_.push_back({type == kAttrFile ? rkFile : rkLink, item, value});
    }
  }
}

void TKavrCatalogueViewer::SelectItem(const std::shared_ptr<IPDocument>& Item) {
  if (!open_ || !Item) return;
  QTreeWidgetItem* row = RowOf(Item->GetID());
  if (!row) return;
  for (QTreeWidgetItem* p = row->parent(); p; p = p->parent()) p->setExpanded(true);
  // Raises currentItemChanged, through which CurrentChanged tells the host about the new item.
  Tree->setCurrentItem(row);
  Tree->scrollToItem(row);
}

void TKavrCatalogueViewer::Close() {
  {
    // Closing does not call OnItemSelected, so a host that keeps the attributes pointer it was
    // given must drop it itself.
    const QSignalBlocker block(Tree);
    Tree->clear();
  }
  rows_.clear();
  items_.clear();
  // The map holds bare pointers to rows that Tree->clear() has just deleted, so it must be emptied
  // along with the tree.
  rowByID_.clear();
  illustrations_.clear();
  database_.reset();
  // Lets the first item of the next catalogue, index 0, be reported as a change even if item 0 was
  // selected before.
  selected_ = -1;
  open_ = false;
}

QTreeWidgetItem* TKavrCatalogueViewer::RowOf(const std::string& NodeID) const {
  const auto it = rowByID_.find(NodeID);
  return it == rowByID_.end() ? nullptr : it->second;
}

// Gives -1 for a null row, for one without a stored number and for a number outside rows_, so
// callers can pass currentItem() unchecked.
int TKavrCatalogueViewer::RowIndex(const QTreeWidgetItem* row) const {
  if (!row) return -1;
  bool ok = false;
  const int index = row->data(0, Qt::UserRole).toInt(&ok);
  return ok && index >= 0 && index < static_cast<int>(rows_.size()) ? index : -1;
}

// On a file or link row this is the item that owns the row.
std::shared_ptr<IPDocument> TKavrCatalogueViewer::SelectedDocument() const {
  const int row = RowIndex(Tree->currentItem());
  return row < 0 ? nullptr : items_[rows_[row].Item].Document;
}

// The pointer belongs to items_ and ends with Close or the next Open. Null means either no
// selection or an item whose attributes could not be loaded.
const TXMLElement* TKavrCatalogueViewer::SelectedItem() const {
  const int row = RowIndex(Tree->currentItem());
  return row < 0 ? nullptr : items_[rows_[row].Item].Attributes.get();
}

void TKavrCatalogueViewer::CurrentChanged() {
  const int row = RowIndex(Tree->currentItem());
  const int item = row < 0 ? -1 : rows_[row].Item;
  // Moving between an item and its own file or link rows keeps the same item index and raises
  // nothing.
  if (item == selected_) return;
  // Stored before the callback, so a selection change made inside it is compared with the new
  // item.
  selected_ = item;
  if (OnItemSelected) OnItemSelected(this, item < 0 ? nullptr : items_[item].Attributes.get());
}

// Only link and file rows act; activating an item's own row calls no hook.
void TKavrCatalogueViewer::Activated(QTreeWidgetItem* row) {
  const int index = RowIndex(row);
  if (index < 0) return;
  const TRow& r = rows_[index];
  if (r.Kind == rkLink) {
    if (OnOpenLink) OnOpenLink(this, r.Value);
  } else if (r.Kind == rkFile) {
    const fs::path dir = items_[r.Item].Document->GetDirectory();
    // A name from data stays in the item's folder.
    if (const auto file = platform::ResolveStoredName(dir, r.Value); file && !dir.empty() && OnOpenFile)
      OnOpenFile(this, *file);
  }
}

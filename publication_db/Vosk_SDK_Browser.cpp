/*
 * Serves a publication database as a tree of nodes that are made from the reader's records when
 * first asked for. A node finds relatives by turning stored IDs into entry numbers, which
 * NodeOfEntry turns into nodes and Handle into shared pointers. The database's cache owns the
 * nodes; they hold only a weak pointer back, so a node kept after the database is gone answers
 * with empty results. The allStructure_ setting chooses between the stored tree and a view without
 * indicator sections. Loading detaches all earlier nodes before the new reader takes over.
 */
#include "Vosk_SDK_Browser.h"

#include <unordered_set>

#include "Platform_Numbers.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Platform_Text.h"

namespace fs = std::filesystem;

namespace {

bool IsIndicatorName(std::string_view ename) { return ename == "*" || ename == "+" || ename == "?"; }

bool IsDataModuleCType(std::string_view ctype) { return ctype == "#idoc" || ctype == "#dm" || ctype == "#catalog"; }

// Copies eleven fields in a row, so the result stays valid without the record. Sections start at
// 14 (fields 14 to 24), documents at 12 (fields 12 to 22).
std::vector<std::string> StatusFields(const TVoskRecord& record, int first) {
  std::vector<std::string> out;
  out.reserve(11);
  for (int i = first; i < first + 11; ++i) out.emplace_back(record.Field(i));
  return out;
}

}  // namespace

// ---- TPNode

TPNode::TPNode(TKind kind, std::weak_ptr<TPDatabase> database, TVoskRecord record, std::string_view storedID,
               std::string parentID, int entry)
    : kind_(kind),
      database_(std::move(database)),
      record_(std::move(record)),
      parentID_(std::move(parentID)),
      entry_(entry) {
  id_.reserve(VoskIDPrefix.size() + storedID.size());
  id_.append(VoskIDPrefix);
  id_.append(storedID);
}

TPNode::~TPNode() = default;

// Reset calls this on nodes that callers may still hold. Afterwards the node keeps its ID and
// record but has no children or parent, and the position of -1 stops Handle from reading a cache
// slot that now belongs to another node.
void TPNode::Detach() {
  database_.reset();
  childEntries_.reset();
  hiddenView_.reset();
  cachePos_ = -1;
}

// Parsed once and kept until Detach. Runs of blanks give no items: "A  B" yields two entries. An
// ID the index lacks still takes a place in the list, so positions match the stored list and
// GetChildren answers nil there.
const std::vector<int>& TPNode::ChildEntries(TPDatabase& db) {
  if (!childEntries_) {
    std::vector<int> entries;
    const std::string_view list = record_.Field(0);
    std::size_t pos = 0;
    while (pos < list.size()) {
      std::size_t end = list.find(' ', pos);
      if (end == std::string_view::npos) end = list.size();
      if (end > pos) entries.push_back(db.reader_->IndexOf(list.substr(pos, end - pos)));
      pos = end + 1;
    }
    childEntries_ = std::move(entries);
  }
  return *childEntries_;
}

// Only sections of the three types tested below get a filtered list; every other node shows its
// own children in both views. Example: children 7 and 8, where 8 is an indicator with children 20,
// 21 and 22, are shown as 7, 21, 22. An indicator found among those inner children is not opened
// in turn. The filtered list is built once, which makes a node for each direct child.
const std::vector<int>& TPNode::ShownEntries(TPDatabase& db, bool allStructure) {
  const std::vector<int>& own = ChildEntries(db);
  if (allStructure || kind_ != nkSection) return own;
  const int type = static_cast<TPSection*>(this)->OwnType();
  if (type != pstSection && type != pstPublication && type != pstOther) return own;
  if (!hiddenView_) {
    std::vector<int> shown;
    shown.reserve(own.size());
    for (int entry : own) {
      TPNode* child = db.NodeOfEntry(entry);
      if (child && child->kind_ == nkSection && static_cast<TPSection*>(child)->OwnType() == pstIndicator) {
        // In place of an indicator: its children from the second on, as they stand.
        const std::vector<int>& inner = child->ChildEntries(db);
        // The size test also keeps begin() + 1 within bounds when the indicator has no children.
        if (inner.size() > 1) shown.insert(shown.end(), inner.begin() + 1, inner.end());
        continue;
      }
      shown.push_back(entry);
    }
    hiddenView_ = std::move(shown);
  }
  return *hiddenView_;
}

// Counts list places, not readable nodes: a child with an unknown ID or an unreadable record is
// included, so callers must expect nil from GetChildren for an index below this count.
int TPNode::GetCount() {
  auto db = Database();
  if (!db) return 0;
  return static_cast<int>(ShownEntries(*db, db->allStructure_).size());
}

std::shared_ptr<IPNode> TPNode::GetChildren(int Index) {
  auto db = Database();
  if (!db) return nullptr;
  const std::vector<int>& shown = ShownEntries(*db, db->allStructure_);
  if (Index < 0 || static_cast<std::size_t>(Index) >= shown.size()) return nullptr;
  return db->Handle(db->NodeOfEntry(shown[static_cast<std::size_t>(Index)]));
}

// Entry 0 is the root whatever parent ID it carries. A node naming itself as parent is treated as
// having none; longer loops are not detected here, so code that climbs must guard against them.
TPNode* TPNode::StoredParent(TPDatabase& db) {
  if (entry_ == 0) return nullptr;  // the root
  TPNode* parent = db.NodeOfEntry(db.reader_->IndexOf(parentID_));
  return parent == this ? nullptr : parent;
}

TPNode* TPNode::ParentNode(TPDatabase& db, bool allStructure) {
  TPNode* parent = StoredParent(db);
  if (allStructure) return parent;
  auto isIndicator = [](TPNode* n) {
    return n && n->kind_ == nkSection && static_cast<TPSection*>(n)->OwnType() == pstIndicator;
  };
  if (!isIndicator(parent)) return parent;
  // No indicator is seen from below: climb past every one, and give up on a chain that comes back on itself.
  std::unordered_set<TPNode*> seen{this};
  while (isIndicator(parent)) {
    if (!seen.insert(parent).second) return nullptr;
    parent = parent->StoredParent(db);
  }
  // A loop can also lead back to this node when it is no indicator itself. The climb then ends
  // without meeting a seen node, and this test keeps the node from becoming its own parent.
  return parent == this ? nullptr : parent;
}

std::shared_ptr<IPNode> TPNode::GetParent() {
  auto db = Database();
  if (!db) return nullptr;
  return db->Handle(ParentNode(*db, db->allStructure_));
}

// ---- TPDMIDStat

TPDMIDStat::TPDMIDStat(std::vector<std::string> fields) : fields_(std::move(fields)) {}

// ---- TPSection

TPSection::TPSection(std::weak_ptr<TPDatabase> database, TVoskRecord record, std::string_view storedID,
                     std::string parentID, int entry)
    : TPNode(nkSection, std::move(database), std::move(record), storedID, std::move(parentID), entry) {}

TPSection::~TPSection() = default;

// The order of the tests matters: "#publication" wins over an indicator name, and an indicator
// name wins over a data-module type. kDataModuleKind is only an interim answer, which TypeFor
// settles from the parent.
int TPSection::OwnType() const {
  const std::string_view ctype = Record().Field(3);
  const std::string_view ename = Record().Field(9);
  if (ctype == "#publication") return pstPublication;
  if (IsIndicatorName(ename)) return pstIndicator;
  if (IsDataModuleCType(ctype)) return kDataModuleKind;
  return ename.empty() ? pstOther : pstSection;
}

// Each view has its own cache slot because the parent, and with it the type, can differ once
// indicators are skipped. Changing allStructure_ therefore needs no cache reset.
TPSectionType TPSection::TypeFor(TPDatabase* db, bool allStructure) {
  const int slot = allStructure ? 1 : 0;
  if (typeCache_[slot] >= 0) return static_cast<TPSectionType>(typeCache_[slot]);
  // A data-module section is an issue when its parent is a data module, which may hang on its own parent in turn:
  // climb the chain of such sections without recursion, then decide them from the top down. A chain that comes back
  // on itself is cut where it does.
  std::vector<TPSection*> chain;
  std::unordered_set<TPSection*> inChain;
  int parentType = -1;  // the type of the section above the chain; -1 when there is none
  TPSection* cur = this;
  for (;;) {
    if (cur->typeCache_[slot] >= 0) {
      parentType = cur->typeCache_[slot];
      break;
    }
    const int own = cur->OwnType();
    if (own != kDataModuleKind) {
      cur->typeCache_[slot] = static_cast<std::int8_t>(own);
      parentType = own;
      break;
    }
    chain.push_back(cur);
    inChain.insert(cur);
    TPNode* parent = db ? cur->ParentNode(*db, allStructure) : nullptr;
    // With no section above, parentType stays -1 and the topmost section of the chain becomes
    // pstDataModule.
    if (!parent || parent->Kind() != nkSection) break;
    cur = static_cast<TPSection*>(parent);
    if (inChain.count(cur)) break;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // Types alternate down the chain. For three nested data-module sections below a plain section,
    // the top one becomes pstDataModule, the second pstDMVersion, and the third pstDataModule
    // again, since its parent is an issue and not a data module.
    const TPSectionType t = parentType == pstDataModule ? pstDMVersion : pstDataModule;
    (*it)->typeCache_[slot] = static_cast<std::int8_t>(t);
    parentType = t;
  }
  return static_cast<TPSectionType>(typeCache_[slot]);
}

// Without a database the all-structure slot is used and no parent can be reached, so a data-module
// section not yet typed there comes out as pstDataModule.
TPSectionType TPSection::GetSectionType() {
  auto db = Database();
  sectionType_ = TypeFor(db.get(), db ? db->allStructure_ : true);
  return sectionType_;
}

// A missing field 12 or a value of "0" means there is no status.
std::shared_ptr<IPDMIDStat> TPSection::GetDMIDStat() {
  if (!Record().HasField(12) || Record().Field(12) == "0") return nullptr;
  return std::make_shared<TPDMIDStat>(StatusFields(Record(), 14));
}

// Looks only at the first child, which must be a section named "#CatalogueData", and there at the
// first document named "#CatalogueStructure". The loaded tree stays owned by this section. When
// nothing was loaded, nil is returned and the next call searches again.
TXMLElement* TPSection::GetCatalogueStructure() {
  if (catalogueStructure_ || Record().Field(3) != "#catalog" || GetCount() == 0) return catalogueStructure_.get();
  const auto data = GetChildren(0);
  if (!data || !IIs(data, IPSection::IID) || data->GetName() != "#CatalogueData") return nullptr;
  const int count = data->GetCount();
  for (int i = 0; i < count; ++i) {
    const auto child = data->GetChildren(i);
    auto doc = std::dynamic_pointer_cast<IPDocument>(child);
    if (!doc || doc->GetName() != "#CatalogueStructure") continue;
    const fs::path dir = doc->GetDirectory();
    if (!dir.empty() && platform::DirectoryExists(dir)) {
      const auto file = platform::FindEntryCaseInsensitive(dir, "structure.xml");
      if (file && platform::FileExists(*file)) catalogueStructure_ = LoadXMLFromFile(*file);
    }
    break;
  }
  return catalogueStructure_.get();
}

// ---- TPDocument

TPDocument::TPDocument(TPDocumentType type, std::weak_ptr<TPDatabase> database, TVoskRecord record,
                       std::string_view storedID, std::string parentID, int entry)
    : TPNode(nkDocument, std::move(database), std::move(record), storedID, std::move(parentID), entry),
      documentType_(type) {}

// Text that is not a number counts as 0, which means neither a folder nor a status. Bit 2 says the
// document has a folder; bit 1 says it carries status fields.
int TPDocument::Flags() const { return platform::StrToIntDef(Record().Field(10), 0); }

// With bit 1 set, the eleven status fields fill 12 to 22 and the folder name is taken from 23
// instead of 11. Example: flags 3, field 23 "F1" and stored ID "D7" give "PARA\F1\D7"; flags 1
// give an empty string.
std::string TPDocument::StoredDirectory() const {
  const int flags = Flags();
  if (!(flags & 2)) return {};
  const std::string_view folderName = Record().Field((flags & 1) ? 23 : 11);
  // Names from the database stand for one folder level each, so nothing they say leads out of "PARA".
  if (!IsPlainVoskName(folderName) || !IsPlainVoskName(StoredID())) return {};
  std::string stored = "PARA\\";
  stored.append(folderName);
  stored.push_back('\\');
  stored.append(StoredID());
  return stored;
}

// Empty when the document has no folder, when the stored name cannot be resolved on disk, or when
// the database was loaded from bytes and so has no folder to resolve against.
fs::path TPDocument::GetDirectory() {
  const std::string stored = StoredDirectory();
  if (stored.empty()) return {};
  auto db = Database();
  if (!db || db->folder_.empty()) return {};
  return platform::ResolveStoredName(db->folder_, stored).value_or(fs::path());
}

std::shared_ptr<IPDMIDStat> TPDocument::GetDMIDStat() {
  if (!(Flags() & 1)) return nullptr;
  return std::make_shared<TPDMIDStat>(StatusFields(Record(), 12));
}

// ---- TPSoftLink

TPSoftLink::TPSoftLink(std::weak_ptr<TPDatabase> database, TVoskRecord record, std::string_view storedID,
                       std::string parentID, int entry)
    : TPNode(nkSoftLink, std::move(database), std::move(record), storedID, std::move(parentID), entry) {}

// ---- TPDatabase

std::shared_ptr<TPDatabase> TPDatabase::Create() { return std::make_shared<TPDatabase>(TKey{}); }

// Starting with an empty reader means reader_ can be used without a nil test before the first
// load.
TPDatabase::TPDatabase(TKey) : reader_(std::make_unique<TVoskReader>()) {}

// Nodes that outlive the database find their weak pointer expired; nothing more to do.
TPDatabase::~TPDatabase() = default;

// A missing folder leaves the present content in place. Otherwise the new reader is filled first
// and only then swapped in, so existing nodes stay attached until Reset.
void TPDatabase::Load(const fs::path& Dir, const std::shared_ptr<IInterface>& /*Context*/,
                      const std::string& /*Options*/) {
  if (!platform::DirectoryExists(Dir)) return;
  auto reader = std::make_unique<TVoskReader>();
  reader->Load(Dir);
  Reset(Dir, std::move(reader));
}

void TPDatabase::LoadFromBytes(std::string IndexBytes, std::string MainBytes,
                               std::vector<std::pair<std::string, std::string>> SideFiles) {
  auto reader = std::make_unique<TVoskReader>();
  reader->LoadFromBytes(std::move(IndexBytes), std::move(MainBytes), std::move(SideFiles));
  Reset({}, std::move(reader));
}

// Detaching has to come first: nodes_ holds plain pointers into objects owned by cache_, and
// clearing the cache destroys those nobody else holds. In entryNode_, -1 marks an entry not yet
// tried.
void TPDatabase::Reset(const fs::path& folder, std::unique_ptr<TVoskReader> reader) {
  for (TPNode* node : nodes_) node->Detach();
  cache_.clear();
  nodes_.clear();
  folder_ = folder;
  reader_ = std::move(reader);
  rootID_ = reader_->GetFirstItemID();
  entryNode_.assign(static_cast<std::size_t>(reader_->Count()), -1);
}

std::shared_ptr<IPNode> TPDatabase::Handle(TPNode* node) const {
  if (!node || node->cachePos_ < 0) return nullptr;
  return cache_[static_cast<std::size_t>(node->cachePos_)];
}

// A slot is -1 before the first try, kNoNode after a failed one, and otherwise the node's position
// in both nodes_ and cache_.
TPNode* TPDatabase::NodeOfEntry(int entry) {
  if (entry < 0 || static_cast<std::size_t>(entry) >= entryNode_.size()) return nullptr;
  int& slot = entryNode_[static_cast<std::size_t>(entry)];
  if (slot >= 0) return nodes_[static_cast<std::size_t>(slot)];
  if (slot == kNoNode) return nullptr;
  // Marked before reading, so an entry whose record cannot be read or whose kind is unknown is not
  // tried again on every lookup.
  slot = kNoNode;
  auto record = reader_->RecordAt(entry);
  if (!record) return nullptr;
  // This view points into the record, which the cases below move away, so it must not be used
  // after the switch has chosen. Only its first character counts.
  const std::string_view kind = record->Field(1);
  const std::string_view id = reader_->IDAt(entry);
  std::string parent(reader_->ParentIDAt(entry));
  std::weak_ptr<TPDatabase> self = weak_from_this();
  std::shared_ptr<TPNode> node;
  switch (kind.empty() ? '\0' : kind[0]) {
    case '0':
      node = std::make_shared<TPDocument>(pdtDocument, self, std::move(*record), id, std::move(parent), entry);
      break;
    case 'S':
      node = std::make_shared<TPDocument>(pdtCatalogItem, self, std::move(*record), id, std::move(parent), entry);
      break;
    case 'R':
      node = std::make_shared<TPDocument>(pdtIllustration, self, std::move(*record), id, std::move(parent), entry);
      break;
    case '1':
      node = std::make_shared<TPSoftLink>(self, std::move(*record), id, std::move(parent), entry);
      break;
    case '5':
      node = std::make_shared<TPSection>(self, std::move(*record), id, std::move(parent), entry);
      break;
    default:
      return nullptr;
  }
  // The position is taken before the push. nodes_ and cache_ must grow together, because one
  // number indexes both.
  node->cachePos_ = static_cast<int>(cache_.size());
  slot = node->cachePos_;
  nodes_.push_back(node.get());
  cache_.push_back(std::move(node));
  return nodes_.back();
}

// Accepts an ID with or without the prefix that GetID puts in front.
std::shared_ptr<IPNode> TPDatabase::GetNodeByID(std::string_view ID) {
  if (ID.substr(0, VoskIDPrefix.size()) == VoskIDPrefix) ID.remove_prefix(VoskIDPrefix.size());
  return Handle(NodeOfEntry(reader_->IndexOf(ID)));
}

// Nil when entry 0 is missing, unreadable or not a section.
std::shared_ptr<IPSection> TPDatabase::GetRootSection() {
  return std::dynamic_pointer_cast<IPSection>(Handle(NodeOfEntry(0)));
}

// Falls back to the plain path when the folder has no such entry, so the returned directory need
// not exist.
fs::path TPDatabase::GetDesignDir() {
  if (folder_.empty()) return {};
  return platform::ResolveStoredName(folder_, "Design").value_or(folder_ / "Design");
}

// A node of this database answers from its own position. Any other node, such as one detached by a
// reload, is looked up by ID. No node is made here: an entry not yet turned into a node gives -1.
int TPDatabase::NodeIndex(const std::shared_ptr<IPNode>& Node) {
  if (!Node) return -1;
  if (auto* own = dynamic_cast<TPNode*>(Node.get()); own && own->cachePos_ >= 0 && own->Database().get() == this) {
    return own->cachePos_;
  }
  std::string id = Node->GetID();
  if (id.compare(0, VoskIDPrefix.size(), VoskIDPrefix) != 0) return -1;
  const int entry = reader_->IndexOf(std::string_view(id).substr(VoskIDPrefix.size()));
  if (entry < 0) return -1;
  const int slot = entryNode_[static_cast<std::size_t>(entry)];
  return slot >= 0 ? slot : -1;
}

// Positions follow the order in which nodes were first requested, not the tree, and hold only
// until the next load.
std::shared_ptr<IPNode> TPDatabase::NodeByIndex(int Index) {
  if (Index < 0 || static_cast<std::size_t>(Index) >= cache_.size()) return nullptr;
  return cache_[static_cast<std::size_t>(Index)];
}

// ---- walking the tree

namespace {

// A set of node addresses with open addressing: a walk inserts every node once, and a node-based set would spend
// more on its allocations than the walk does on the nodes.
class TSeenSet {
 public:
  // The size must stay a power of two, since Place masks the hash with size - 1; Grow keeps this
  // by doubling.
  TSeenSet() : slots_(1024, nullptr) {}

  // False when the address is in the set already.
  bool Insert(const void* p) {
    // Keeps the table at most half full: with 1024 slots, the 513th address triggers the growth.
    // The free slots are what ends the probe loop in Place. Nil marks a free slot, so it must not
    // be inserted.
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    if (!Place(slots_, p)) return false;
    ++count_;
    return true;
  }

 private:
  static bool Place(std::vector<const void*>& slots, const void* p) {
    const std::size_t mask = slots.size() - 1;
    std::size_t h = reinterpret_cast<std::uintptr_t>(p);
    h = (h ^ (h >> 29)) * 0x9E3779B97F4A7C15ull;
    for (std::size_t i = (h >> 20) & mask;; i = (i + 1) & mask) {
      if (slots[i] == p) return false;
      if (!slots[i]) {
        slots[i] = p;
        return true;
      }
    }
  }
  // Every address is placed anew because its slot depends on the table size.
  void Grow() {
    std::vector<const void*> bigger(slots_.size() * 2, nullptr);
    for (const void* p : slots_) {
      if (p) Place(bigger, p);
    }
    slots_.swap(bigger);
  }

  std::vector<const void*> slots_;
  std::size_t count_ = 0;
};

}  // namespace

// Visits parents before children, in child order, with its own stack so that depth cannot exhaust
// the call stack. When Visit answers false, the node's children are not entered through it. Nodes
// are told apart by address, so a node listed under two parents is visited once and loops end.
void VoskWalkTree(const std::shared_ptr<IPNode>& Root,
                  const std::function<bool(const std::shared_ptr<IPNode>&)>& Visit) {
  if (!Root) return;
  struct TFrame {
    std::shared_ptr<IPNode> Node;
    int Next;
    int Count;
  };
  TSeenSet seen;
  std::vector<TFrame> stack;
  auto enter = [&](const std::shared_ptr<IPNode>& node) {
    if (!seen.Insert(node.get())) return;
    // The child count is taken once, after Visit has run; children added later are not walked.
    if (Visit(node)) stack.push_back({node, 0, node->GetCount()});
  };
  enter(Root);
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next >= top.Count) {
      stack.pop_back();
      continue;
    }
    // Next must be advanced before enter runs: enter may push a frame and move the stack's
    // storage, which leaves top dangling.
    std::shared_ptr<IPNode> child = top.Node->GetChildren(top.Next++);
    if (child) enter(child);
  }
}

// Pattern must have the code's length, and "_" stands for any one character: "A_1" matches "AB1"
// but not "AB12". An empty EName accepts every name. The IDs come back with their prefix, in
// walking order.
std::vector<std::string> TPDatabase::SearchByRSRV1(const std::shared_ptr<IPNode>& Root, std::string_view Pattern,
                                                   std::string_view EName) {
  std::vector<std::string> found;
  const auto matches = [&](std::string_view code) {
    if (code.size() != Pattern.size()) return false;
    for (std::size_t i = 0; i < code.size(); ++i)
      if (Pattern[i] != '_' && Pattern[i] != code[i]) return false;
    return true;
  };
  VoskWalkTree(Root, [&](const std::shared_ptr<IPNode>& node) {
    auto section = std::dynamic_pointer_cast<IPSection>(node);
    // Stops the walk at anything that is not a section, so documents and links are not searched
    // for children.
    if (!section) return false;
    if ((EName.empty() || section->GetEName() == EName) && matches(section->GetRSRV1())) found.push_back(node->GetID());
    return true;
  });
  return found;
}

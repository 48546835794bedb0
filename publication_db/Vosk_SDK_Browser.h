// The publication database over the files of a database folder: the node tree behind the interfaces of
// Vosk_SDK_Interface.h.
//
// Nodes are made lazily, one per record, the first time they are asked for, and stay in the database's node cache
// (in order of creation) as long as the database lives; NodeIndex and NodeByIndex turn them into cache positions and
// back. The cache is keyed by the stored identifier as the index holds it, so identifiers differing only in letter
// case name one node. Nodes point back at their database weakly: a node kept after its database is gone still
// answers its own fields but has no parent, children or folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Vosk_SDK_Interface.h"
#include "Vosk_SDK_Reader.h"
#include "XMLUnit.h"

class TPDatabase;
class TPSection;

// The prefix every node identifier handed out begins with.
inline constexpr std::string_view VoskIDPrefix = "IETM:";

class TPNode : public virtual IPNode {
 public:
  enum TKind : std::uint8_t { nkSection, nkDocument, nkSoftLink };

  TPNode(const TPNode&) = delete;
  TPNode& operator=(const TPNode&) = delete;
  ~TPNode() override;

  std::shared_ptr<IPNode> GetChildren(int Index) override;
  int GetCount() override;
  std::string GetID() override { return id_; }
  std::shared_ptr<IPNode> GetParent() override;
  std::string GetName() override { return FieldText(2); }
  std::string GetCType() override { return FieldText(3); }
  std::string GetRSRV1() override { return FieldText(4); }
  std::string GetRSRV2() override { return FieldText(5); }
  std::string GetRSRV3() override { return FieldText(6); }
  std::shared_ptr<IPNode> GetRealNode() override { return nullptr; }
  void* GetData() override { return data_; }
  void SetData(void* Data) override { data_ = Data; }

  TKind Kind() const { return kind_; }
  const TVoskRecord& Record() const { return record_; }
  // The identifier without "IETM:".
  std::string_view StoredID() const { return std::string_view(id_).substr(VoskIDPrefix.size()); }
  std::string_view ParentID() const { return parentID_; }

 protected:
  TPNode(TKind kind, std::weak_ptr<TPDatabase> database, TVoskRecord record, std::string_view storedID,
         std::string parentID, int entry);

  std::string FieldText(int index) const { return std::string(record_.Field(index)); }
  std::shared_ptr<TPDatabase> Database() const { return database_.lock(); }

 private:
  friend class TPDatabase;
  friend class TPSection;

  // The index entries of the children as the record lists them (-1 for an ID not in the index).
  const std::vector<int>& ChildEntries(TPDatabase& db);
  // The children as shown with the database's AllStructure flag.
  const std::vector<int>& ShownEntries(TPDatabase& db, bool allStructure);
  // The parent node as GetParent answers it; nil for the root, for a node that names itself and, while AllStructure
  // is off, for a chain of indicator parents that never ends.
  TPNode* ParentNode(TPDatabase& db, bool allStructure);
  TPNode* StoredParent(TPDatabase& db);
  void Detach();

  TKind kind_;
  std::weak_ptr<TPDatabase> database_;
  TVoskRecord record_;
  std::string id_;  // "IETM:" + the stored ID as the index holds it
  std::string parentID_;
  void* data_ = nullptr;
  int entry_;  // the node's position in the reader's index
  int cachePos_ = -1;
  std::optional<std::vector<int>> childEntries_;
  std::optional<std::vector<int>> hiddenView_;  // the children with indicators hidden
};

// The issue status of a section or document: its eleven fields, copied from the node's record when made.
class TPDMIDStat : public IPDMIDStat {
 public:
  // fields: the eleven stored fields in order (issue number first).
  explicit TPDMIDStat(std::vector<std::string> fields);

  std::string GetApplic() override { return Field(6); }
  std::string GetIssDate() override { return Field(1); }
  std::string GetIssNo() override { return Field(0); }
  std::string GetLanguage() override { return Field(2); }
  std::string GetOrig() override { return Field(5); }
  std::string GetQA() override { return Field(8); }
  std::string GetRemarks() override { return Field(10); }
  std::string GetRFU() override { return Field(9); }
  std::string GetRPC() override { return Field(4); }
  std::string GetSecurity() override { return Field(3); }
  std::string GetTechStd() override { return Field(7); }

 private:
  std::string Field(std::size_t i) const { return i < fields_.size() ? fields_[i] : std::string(); }
  std::vector<std::string> fields_;
};

class TPSection : public TPNode, public IPSection {
 public:
  TPSection(std::weak_ptr<TPDatabase> database, TVoskRecord record, std::string_view storedID, std::string parentID,
            int entry);
  ~TPSection() override;

  std::shared_ptr<IPDMIDStat> GetDMIDStat() override;
  std::string GetDTD() override { return FieldText(10); }
  std::string GetEName() override { return FieldText(9); }
  std::string GetItemID() override { return FieldText(7); }
  std::string GetModel() override { return FieldText(11); }
  std::string GetVersion() override { return FieldText(8); }
  TPSectionType GetSectionType() override;
  TXMLElement* GetCatalogueStructure() override;

 private:
  friend class TPNode;
  // The type decided by the section's own fields; kDataModuleKind for the data-module content types, whose type
  // depends on the parent.
  static constexpr int kDataModuleKind = -1;
  int OwnType() const;
  TPSectionType TypeFor(TPDatabase* db, bool allStructure);

  std::unique_ptr<TXMLElement> catalogueStructure_;
  TPSectionType sectionType_ = pstOther;  // the value last computed
  std::int8_t typeCache_[2] = {-1, -1};   // by AllStructure (records never change, so neither does the type)
};

class TPDocument : public TPNode, public IPDocument {
 public:
  TPDocument(TPDocumentType type, std::weak_ptr<TPDatabase> database, TVoskRecord record, std::string_view storedID,
             std::string parentID, int entry);

  std::string GetBody() override { return FieldText(9); }
  std::filesystem::path GetDirectory() override;
  // The folder as stored, relative to the database folder ("PARA\<folder name>\<ID>"); "" for a document without
  // one or whose names would lead out of "PARA".
  std::string StoredDirectory() const;
  std::shared_ptr<IPDMIDStat> GetDMIDStat() override;
  std::string GetItemID() override { return FieldText(7); }
  std::string GetVersion() override { return FieldText(8); }
  TPDocumentType GetDocumentType() override { return documentType_; }

 private:
  int Flags() const;
  TPDocumentType documentType_;
};

class TPSoftLink : public TPNode, public IPSoftLink {
 public:
  TPSoftLink(std::weak_ptr<TPDatabase> database, TVoskRecord record, std::string_view storedID, std::string parentID,
             int entry);

  std::string GetDatabase() override { return FieldText(7); }
  std::string GetRef() override { return FieldText(8); }
};

class TPDatabase : public IPDatabase, public std::enable_shared_from_this<TPDatabase> {
  struct TKey {};

 public:
  // A database with AllStructure on, a reader and an empty node cache.
  static std::shared_ptr<TPDatabase> Create();
  explicit TPDatabase(TKey);
  ~TPDatabase() override;
  TPDatabase(const TPDatabase&) = delete;
  TPDatabase& operator=(const TPDatabase&) = delete;

  std::filesystem::path GetDirectory() override { return folder_; }
  std::shared_ptr<IPSection> GetRootSection() override;
  std::filesystem::path GetDesignDir() override;
  bool GetAllStructure() override { return allStructure_; }
  void SetAllStructure(bool Value) override { allStructure_ = Value; }
  // When Dir exists, reads its database. Loading again drops the nodes made before (they keep their own fields
  // only) and starts a new node cache.
  void Load(const std::filesystem::path& Dir, const std::shared_ptr<IInterface>& Context = nullptr,
            const std::string& Options = "") override;
  // Reads a database from the bytes of its two files (and side files by name), as Load reads a folder's; there is
  // no folder, so documents have no directory and the design folder is empty.
  void LoadFromBytes(std::string IndexBytes, std::string MainBytes,
                     std::vector<std::pair<std::string, std::string>> SideFiles = {});
  std::shared_ptr<IPNode> GetNodeByID(std::string_view ID) override;
  std::vector<std::string> Search(const std::shared_ptr<IPNode>& Root, std::string_view Text,
                                  bool FullText) override;
  std::vector<std::string> SearchByRSRV1(const std::shared_ptr<IPNode>& Root, std::string_view Pattern,
                                         std::string_view EName) override;
  std::vector<std::string> CatalogSearch(const std::shared_ptr<IPNode>& Root, std::string_view CatalogueName,
                                         const std::vector<std::string>& AttrIDs,
                                         const std::vector<std::string>& Values) override;
  int NodeIndex(const std::shared_ptr<IPNode>& Node) override;
  std::shared_ptr<IPNode> NodeByIndex(int Index) override;

  TVoskReader& Reader() { return *reader_; }
  // The stored ID of the root ("" when nothing was read).
  const std::string& RootID() const { return rootID_; }
  // The number of nodes in the cache.
  int CacheCount() const { return static_cast<int>(cache_.size()); }

 private:
  friend class TPNode;
  friend class TPSection;
  friend class TPDocument;

  // The node of an index entry, made and cached on first use; nil for -1, an entry without a record or a record
  // of no known kind.
  TPNode* NodeOfEntry(int entry);
  std::shared_ptr<IPNode> Handle(TPNode* node) const;
  // Drops the nodes made so far and takes a new reader.
  void Reset(const std::filesystem::path& folder, std::unique_ptr<TVoskReader> reader);

  static constexpr int kNoNode = -2;

  bool allStructure_ = true;
  std::filesystem::path folder_;
  std::unique_ptr<TVoskReader> reader_;
  std::string rootID_;
  std::vector<std::shared_ptr<IPNode>> cache_;  // one reference to every node handed out, in order of creation
  std::vector<TPNode*> nodes_;                  // the same nodes as their class
  std::vector<int> entryNode_;                  // per index entry: its cache position, -1 not made, kNoNode none
};

// Visits Root and every node below it as shown (GetCount and GetChildren), depth first in child order, the root
// first. Each node is visited once, so child lists that name an ancestor or share nodes cannot loop. Visit answers
// false to leave that node's children out.
void VoskWalkTree(const std::shared_ptr<IPNode>& Root,
                  const std::function<bool(const std::shared_ptr<IPNode>&)>& Visit);

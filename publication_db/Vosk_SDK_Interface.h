// The publication database as the application sees it: reference-counted interfaces held by std::shared_ptr.
//
// The interfaces form one chain: IInterface at the bottom, IPNode virtually inherited by the three node kinds, so an
// implementation class can inherit the common node behaviour once and add its kind's interface beside it. Nothing of
// the database is raised to a caller: a missing folder, file, record or node gives an empty result (nil, "", 0).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TXMLElement;

// An interface identifier. Each interface carries its own as the constant IID.
struct TGUID {
  std::uint32_t D1;
  std::uint16_t D2;
  std::uint16_t D3;
  std::uint8_t D4[8];

  friend constexpr bool operator==(const TGUID& a, const TGUID& b) {
    if (a.D1 != b.D1 || a.D2 != b.D2 || a.D3 != b.D3) return false;
    for (int i = 0; i < 8; ++i) {
      if (a.D4[i] != b.D4[i]) return false;
    }
    return true;
  }
};

// The root of every interface of the database. Objects are held by std::shared_ptr; back-pointers are weak or raw.
class IInterface {
 public:
  virtual ~IInterface();

 protected:
  IInterface() = default;
  IInterface(const IInterface&) = default;
  IInterface& operator=(const IInterface&) = default;
};

// Kinds of section nodes (ordinals are fixed).
enum TPSectionType {
  pstSection = 0,
  pstPublication = 1,
  pstIndicator = 2,  // a structural section the application hides (AllStructure off)
  pstDataModule = 3,
  pstDMVersion = 4,  // a data-module issue
  pstOther = 5,
};

// Kinds of document nodes (ordinals are fixed).
enum TPDocumentType {
  pdtDocument = 0,
  pdtCatalogItem = 1,
  pdtIllustration = 2,
  pdtUnknown = 3,
};

class IPDMIDStat;

// One node of the publication tree.
class IPNode : public IInterface {
 public:
  static constexpr TGUID IID{0x5FE5E718, 0xDC94, 0x4B8C, {0xA6, 0xA5, 0x7D, 0x00, 0x1F, 0x34, 0x51, 0xCE}};
  ~IPNode() override;

  // The child at Index of the children as shown (indicator sections hidden while AllStructure is off); nil outside.
  virtual std::shared_ptr<IPNode> GetChildren(int Index) = 0;
  virtual int GetCount() = 0;
  // "IETM:" followed by the stored identifier.
  virtual std::string GetID() = 0;
  // nil for the root.
  virtual std::shared_ptr<IPNode> GetParent() = 0;
  virtual std::string GetName() = 0;
  virtual std::string GetCType() = 0;
  virtual std::string GetRSRV1() = 0;
  virtual std::string GetRSRV2() = 0;
  virtual std::string GetRSRV3() = 0;
  // Always nil.
  virtual std::shared_ptr<IPNode> GetRealNode() = 0;
  // A pointer the application keeps with the node; the database never reads it.
  virtual void* GetData() = 0;
  virtual void SetData(void* Data) = 0;
};

// The issue status of a data module or an issue.
class IPDMIDStat : public IInterface {
 public:
  static constexpr TGUID IID{0xB072ACBE, 0x4E62, 0x4C74, {0x9B, 0x23, 0x01, 0x14, 0x17, 0x29, 0x38, 0x56}};
  ~IPDMIDStat() override;

  virtual std::string GetApplic() = 0;
  virtual std::string GetIssDate() = 0;
  virtual std::string GetIssNo() = 0;
  virtual std::string GetLanguage() = 0;
  virtual std::string GetOrig() = 0;
  virtual std::string GetQA() = 0;
  virtual std::string GetRemarks() = 0;
  virtual std::string GetRFU() = 0;
  virtual std::string GetRPC() = 0;
  virtual std::string GetSecurity() = 0;
  virtual std::string GetTechStd() = 0;
};

class IPSection : public virtual IPNode {
 public:
  static constexpr TGUID IID{0x2BEC5760, 0x3F3A, 0x47BB, {0x86, 0x99, 0xB5, 0xE0, 0x67, 0x3F, 0x2D, 0x6D}};
  ~IPSection() override;

  // nil when the section has no issue status; a new object on each call.
  virtual std::shared_ptr<IPDMIDStat> GetDMIDStat() = 0;
  virtual std::string GetDTD() = 0;
  virtual std::string GetEName() = 0;
  virtual std::string GetItemID() = 0;
  virtual std::string GetModel() = 0;
  virtual std::string GetVersion() = 0;
  virtual TPSectionType GetSectionType() = 0;
  // A catalogue's structure tree, held by the section (the caller never frees it); nil when there is none.
  virtual TXMLElement* GetCatalogueStructure() = 0;
};

class IPDocument : public virtual IPNode {
 public:
  static constexpr TGUID IID{0x1E074236, 0xAB0A, 0x4DBC, {0x9C, 0x41, 0x87, 0x09, 0x9F, 0x4E, 0x76, 0xFE}};
  ~IPDocument() override;

  virtual std::string GetBody() = 0;
  // The document's folder inside the publication; empty when it has none.
  virtual std::filesystem::path GetDirectory() = 0;
  // nil when the document has no issue status; a new object on each call.
  virtual std::shared_ptr<IPDMIDStat> GetDMIDStat() = 0;
  virtual std::string GetItemID() = 0;
  virtual std::string GetVersion() = 0;
  virtual TPDocumentType GetDocumentType() = 0;
};

// A reference into another database.
class IPSoftLink : public virtual IPNode {
 public:
  static constexpr TGUID IID{0x90300AF9, 0x4AC2, 0x4608, {0x98, 0x3B, 0xC7, 0x0E, 0xC6, 0x72, 0x59, 0x7F}};
  ~IPSoftLink() override;

  virtual std::string GetDatabase() = 0;
  virtual std::string GetRef() = 0;
};

class IPDatabase : public IInterface {
 public:
  static constexpr TGUID IID{0xB6C276ED, 0xB32E, 0x4F36, {0xA5, 0xB5, 0xD4, 0xBC, 0x2D, 0x8F, 0xBD, 0x58}};
  ~IPDatabase() override;

  // The folder given to Load.
  virtual std::filesystem::path GetDirectory() = 0;
  // The root node as a section; nil when the root is no section or nothing was loaded.
  virtual std::shared_ptr<IPSection> GetRootSection() = 0;
  // The publication's "Design" folder.
  virtual std::filesystem::path GetDesignDir() = 0;
  virtual bool GetAllStructure() = 0;
  virtual void SetAllStructure(bool Value) = 0;
  // Reads the database in Dir. Context and Options are accepted and ignored.
  virtual void Load(const std::filesystem::path& Dir, const std::shared_ptr<IInterface>& Context,
                    const std::string& Options) = 0;
  // The node of an identifier, with or without "IETM:", in any letter case; nil when there is none.
  virtual std::shared_ptr<IPNode> GetNodeByID(std::string_view ID) = 0;
  // The IDs of the nodes below Root (Root included) whose name contains Text, or (FullText) the issues whose
  // document holds every word of Text; with an empty Text every node reached. Depth first in child order.
  virtual std::vector<std::string> Search(const std::shared_ptr<IPNode>& Root, std::string_view Text,
                                          bool FullText) = 0;
  // The IDs of the sections at and below Root (depth first, Root first) whose RSRV1 has Pattern's length and agrees
  // with it at every position, "_" matching any character and every other character exactly (letter case counts),
  // and, when EName is not empty, whose element name is EName. Nodes that are no sections end the walk below them.
  virtual std::vector<std::string> SearchByRSRV1(const std::shared_ptr<IPNode>& Root, std::string_view Pattern,
                                                 std::string_view EName) = 0;
  // The IDs of the catalogue items below Root whose "CatalogueItemMain.xml" passes the criteria (parallel lists of
  // attribute IDs and wanted values), within the catalogue named CatalogueName when it is not empty.
  virtual std::vector<std::string> CatalogSearch(const std::shared_ptr<IPNode>& Root, std::string_view CatalogueName,
                                                 const std::vector<std::string>& AttrIDs,
                                                 const std::vector<std::string>& Values) = 0;
  // The node's position in the node cache (-1 when it has none); positions never change while the database lives.
  virtual int NodeIndex(const std::shared_ptr<IPNode>& Node) = 0;
  // The node at a cache position; nil outside the cache.
  virtual std::shared_ptr<IPNode> NodeByIndex(int Index) = 0;
};

// Sorts List (without regard to letter case, duplicates dropped) and widens it: each data module listed adds its
// issues, each issue listed adds its data module; entries that are no section are passed over. What is added is
// not widened again. So a data module found by name and an issue found by full text meet in CrissCross.
void ExpandList(IPDatabase& Database, std::vector<std::string>& List);

// False for nil, else whether Intf answers the interface IID (IPNode::IID, IPSection::IID, ...).
bool IIs(const IInterface* Intf, const TGUID& IID);
template <class T>
bool IIs(const std::shared_ptr<T>& Intf, const TGUID& IID) {
  return IIs(static_cast<const IInterface*>(Intf.get()), IID);
}

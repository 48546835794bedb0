// Builders shared by the database tests: private folders, raw database files and small publications written with
// the writer.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Platform_TestSupport.h"
#include "Vosk_SDK_Browser.h"
#include "Vosk_SDK_Writer.h"

namespace vosk_test {

namespace fs = std::filesystem;

// A fresh folder inside the process's private temporary folder, removed when the object goes.
using platform::TTempFolder;

// Strings, each followed by its zero byte: the form of every database file.
inline std::string Z(std::initializer_list<std::string_view> strings) {
  std::string out;
  for (auto s : strings) {
    out.append(s);
    out.push_back('\0');
  }
  return out;
}

inline void WriteBytes(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  platform::WriteFileAtomic(file, bytes);
}

// Writes "index.bin" and "main.bin" as given.
inline void WriteRawDatabase(const fs::path& folder, std::string_view index, std::string_view main) {
  WriteBytes(folder / "index.bin", index);
  WriteBytes(folder / "main.bin", main);
}

inline std::string ReadBytes(const fs::path& file) { return platform::ReadFileBytes(file).value_or(std::string()); }

// A record to be written: its ID, parent ID and fields.
struct TBlock {
  std::string ID, ParentID;
  std::vector<std::string> Fields;
};

// Writes a whole database with the writer; fails the test when any call is refused.
inline void WriteDatabase(const fs::path& folder, const std::vector<TBlock>& blocks) {
  TVoskWriter writer;
  ASSERT_TRUE(writer.BeginExport(folder));
  for (const auto& b : blocks) ASSERT_TRUE(writer.WriteBlock(b.ID, b.ParentID, b.Fields)) << b.ID;
  ASSERT_TRUE(writer.EndExport());
}

inline TVoskSectionRecord Section(std::vector<std::string> children, std::string name, std::string ctype,
                                  std::string ename) {
  TVoskSectionRecord r;
  r.Children = std::move(children);
  r.Name = std::move(name);
  r.CType = std::move(ctype);
  r.EName = std::move(ename);
  return r;
}

inline TVoskDocumentRecord Document(std::string name, TPDocumentType type = pdtDocument) {
  TVoskDocumentRecord r;
  r.Name = std::move(name);
  r.Type = type;
  return r;
}

inline std::shared_ptr<TPDatabase> OpenDatabase(const fs::path& folder, bool allStructure = false) {
  auto db = TPDatabase::Create();
  db->SetAllStructure(allStructure);
  db->Load(folder, nullptr, "");
  return db;
}

// The IDs of a node's children as shown ("-" for a nil child).
inline std::vector<std::string> ChildIDs(const std::shared_ptr<IPNode>& node) {
  std::vector<std::string> out;
  if (!node) return out;
  for (int i = 0; i < node->GetCount(); ++i) {
    auto c = node->GetChildren(i);
    out.push_back(c ? c->GetID() : "-");
  }
  return out;
}

// Every node reached from the root, and every getter of each, read once; the number of nodes visited.
inline int WalkEverything(IPDatabase& db) {
  int visited = 0;
  VoskWalkTree(db.GetRootSection(), [&](const std::shared_ptr<IPNode>& n) {
    ++visited;
    n->GetID();
    n->GetName();
    n->GetCType();
    n->GetRSRV1();
    n->GetParent();
    db.NodeIndex(n);
    if (auto s = std::dynamic_pointer_cast<IPSection>(n)) {
      s->GetSectionType();
      s->GetEName();
      if (auto st = s->GetDMIDStat()) st->GetRemarks();
      s->GetCatalogueStructure();
    }
    if (auto d = std::dynamic_pointer_cast<IPDocument>(n)) {
      d->GetDirectory();
      if (auto st = d->GetDMIDStat()) st->GetIssNo();
    }
    if (auto l = std::dynamic_pointer_cast<IPSoftLink>(n)) l->GetRef();
    return true;
  });
  return visited;
}

}  // namespace vosk_test

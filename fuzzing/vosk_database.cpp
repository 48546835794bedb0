// Fuzz target: a publication database. The input is "index.bin", then after "#MAIN#" "main.bin", then after
// "#SIDE#" a side file; the database reads them from memory (the reading a folder's files go through as well) and
// is read through the node tree: the whole tree is walked with every getter, with indicators hidden and shown, every
// index entry is asked for directly, and the side file is read to its end (and parsed as a commit journal). Nothing
// may fault, raise or fail to end.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "Vosk_SDK_Browser.h"
#include "Vosk_SDK_Commit.h"
#include "Vosk_SDK_Reader.h"

namespace {

void Walk(IPDatabase& db) {
  VoskWalkTree(db.GetRootSection(), [&](const std::shared_ptr<IPNode>& n) {
    n->GetName();
    n->GetRSRV3();
    if (auto p = n->GetParent(); p && db.NodeIndex(p) < 0) std::abort();
    if (db.NodeByIndex(db.NodeIndex(n)) != n) std::abort();
    if (auto s = std::dynamic_pointer_cast<IPSection>(n)) {
      s->GetSectionType();
      if (auto st = s->GetDMIDStat()) st->GetRemarks();
    }
    if (auto d = std::dynamic_pointer_cast<IPDocument>(n)) {
      const std::filesystem::path dir = d->GetDirectory();
      if (!dir.empty() && dir.lexically_relative(db.GetDirectory()).begin()->string() == "..") std::abort();
      if (auto st = d->GetDMIDStat()) st->GetIssNo();
    }
    if (auto l = std::dynamic_pointer_cast<IPSoftLink>(n)) l->GetRef();
    return true;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view index = input, main, side;
  if (const auto m = input.find("#MAIN#"); m != std::string_view::npos) {
    index = input.substr(0, m);
    main = input.substr(m + 6);
    if (const auto s = main.find("#SIDE#"); s != std::string_view::npos) {
      side = main.substr(s + 6);
      main = main.substr(0, s);
    }
  }

  // The side part as a commit journal too: one that parses writes back to the same bytes.
  if (const auto journal = VoskParseJournal(side); journal && VoskJournalBytes(*journal) != side) std::abort();

  auto db = TPDatabase::Create();
  db->SetAllStructure(false);
  db->LoadFromBytes(std::string(index), std::string(main), {{"side.dat", std::string(side)}});
  Walk(*db);
  db->SetAllStructure(true);
  Walk(*db);

  TVoskReader& reader = db->Reader();
  // The damage check reads every record: a database it finds whole has every record inside "main.bin", of a
  // known kind, ending at its zero byte, and every listed child in the index.
  const auto damage = reader.Damage();
  if (damage && damage->File != "index.bin" && damage->File != "main.bin") std::abort();
  if (reader.FileDamage() && !damage) std::abort();
  if (!damage) {
    for (int i = 0; i < reader.Count(); ++i) {
      const auto record = reader.RecordAt(i);
      if (!record || record->Count() < 2) std::abort();
      const std::string_view list = record->Field(0);
      for (std::size_t pos = 0; pos < list.size();) {
        std::size_t end = list.find(' ', pos);
        if (end == std::string_view::npos) end = list.size();
        if (end > pos && reader.IndexOf(list.substr(pos, end - pos)) < 0) std::abort();
        pos = end + 1;
      }
    }
  }
  for (int i = 0; i < reader.Count(); ++i) {
    const std::string id(reader.IDAt(i));
    if (auto n = db->GetNodeByID(id)) {
      for (int c = 0; c < n->GetCount(); ++c) n->GetChildren(c);
      n->GetParent();
    }
    reader.GetDataByID(id);
    reader.GetParentID(id);
  }
  if (reader.OpenCustomFile("SIDE.DAT")) {
    while (reader.ReadFromCustomFile("side.dat")) {
    }
  }
  return 0;
}

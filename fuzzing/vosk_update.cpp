// Fuzz target: the documentation update over two damaged databases. The input is the current "index.bin", after
// "#MAIN#" its "main.bin", after "#UPDATE#" the update's "index.bin" and after a second "#MAIN#" the update's
// "main.bin". The two are merged into an empty result folder. The merge must end; when it succeeds the result reads
// back with the current root first and every node of the current tree keeps its record (its child list may only
// grow at the end); when it fails the result folder stays empty and nothing is left beside it. Either way the
// current and update folders keep every byte. Syncing is skipped: it proves nothing here.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <string>
#include <string_view>

#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "VoskUpdateUnit.h"
#include "Vosk_SDK_Reader.h"

namespace fs = std::filesystem;

namespace {

class TNoSyncOps : public TUpdateFileOps {
 public:
  bool SyncFs(const fs::path&) override { return true; }
  bool SyncDir(const fs::path&) override { return true; }
};

void Split(std::string_view part, std::string_view& index, std::string_view& main) {
  index = part;
  main = {};
  if (const auto m = part.find("#MAIN#"); m != std::string_view::npos) {
    index = part.substr(0, m);
    main = part.substr(m + 6);
  }
}

void Check(bool ok) {
  if (!ok) std::abort();
}

// Every entry below a folder with its bytes (files) or kind.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(folder).string();
    out[rel] = it->is_regular_file(ec) ? "f" + platform::ReadFileBytes(it->path()).value_or("?") : "d";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path base = platform::PrivateTempDir() / "vosk_update";
  static TExceptionRecorder quiet;  // what the merge reports is no finding
  quiet.Entries.clear();
  const fs::path current = base / "current", update = base / "update", result = base / "result";
  std::error_code ec;
  fs::remove_all(base, ec);
  fs::create_directories(current);
  fs::create_directories(update);
  fs::create_directories(result);

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view first = input, second;
  if (const auto u = input.find("#UPDATE#"); u != std::string_view::npos) {
    first = input.substr(0, u);
    second = input.substr(u + 8);
  }
  std::string_view ci, cm, ui, um;
  Split(first, ci, cm);
  Split(second, ui, um);
  platform::WriteFileAtomic(current / "index.bin", ci);
  platform::WriteFileAtomic(current / "main.bin", cm);
  platform::WriteFileAtomic(update / "index.bin", ui);
  platform::WriteFileAtomic(update / "main.bin", um);

  TNoSyncOps ops;
  TUpdateVosk merge;
  merge.FileOps = &ops;
  const auto currentBefore = Contents(current), updateBefore = Contents(update);
  const bool ok = merge.UpdateVosk(current, update, result);
  Check(Contents(current) == currentBefore);
  Check(Contents(update) == updateBefore);
  if (!ok) {
    Check(fs::is_empty(result));
    // A refused update leaves no staging folder beside the result either.
    for (const auto& e : fs::directory_iterator(base)) {
      Check(e.path().filename().string().rfind(TUpdateVosk::StagingPrefix(result), 0) != 0);
    }
    return 0;
  }

  TVoskReader reader;
  reader.Load(result);
  TVoskReader currentReader;
  currentReader.Load(current);
  TTreeMap map;
  TUpdateVosk::FillVoskTreeMap(map, currentReader);
  Check(map.Count() > 0);
  Check(reader.Count() > 0 && reader.IDAt(0) == map.First()->ID);
  for (TTreeMapNode* n : map.Nodes()) {
    const auto got = reader.GetDataByID(n->ID);
    Check(got.has_value());
    const std::vector<std::string>& want = n->Record;
    Check(got->size() >= want.size() && got->size() <= std::max<std::size_t>(want.size(), 1));
    for (std::size_t i = 1; i < want.size(); ++i) Check((*got)[i] == want[i]);
    const std::string wantChildren = want.empty() ? std::string() : want[0];
    Check(got->empty() || (*got)[0].rfind(wantChildren, 0) == 0);
    Check(reader.GetParentID(n->ID) == n->ParentID);
  }
  return 0;
}

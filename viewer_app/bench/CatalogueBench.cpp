// The catalogue frame on a generated catalogue of N items (each the part of the one before, every tenth starting a
// new branch), with the sample's design folder: opening the catalogue (the tree, the illustration list, the card
// template), and selecting an item up to its card painted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CataloguesViewerFrameUnit.h"
#include "IvrelUnit.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Platform_Text.h"
#include "SamplePublication.h"
#include "Vosk_SDK_Browser.h"
#include "Vosk_SDK_Writer.h"

namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, so a document's file can go into a folder that does not exist
// yet.
void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  platform::WriteFileAtomic(file, bytes);
}

// Builds the text from ASCII characters alone, so the bytes agree with the declared windows-1251
// without any conversion.
std::string ItemXML(int i) {
  const std::string n = std::to_string(i);
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<item item_id=\"IT" + n +
         "\"><attr attr_id=\"name\" attr_type=\"2\"><v val=\"Item " + n +
         "\"/></attr><attr attr_id=\"designation\" attr_type=\"3\"><v val=\"D-" + n +
         "\"/></attr><attr attr_id=\"code\" attr_type=\"6\"><v val=\"2::fcat::KT::Value::KT::0::fnum::" + n +
         "::Value::" + n + "::0\"/></attr><attr attr_id=\"manual\" attr_type=\"5\"><v val=\"m" + n +
         ".pdf\"/></attr></item>\n";
}

// A publication folder holding one catalogue of `items` items; made once per size.
const fs::path& Catalogue(int items) {
  // Keeps the folder of each size for the life of the process, so both benchmarks share one
  // export. The returned references stay valid, since adding to a std::map does not move its
  // entries.
  static std::map<int, fs::path> made;
  if (const auto it = made.find(items); it != made.end()) return it->second;
  const fs::path folder = platform::PrivateTempDir() / ("catalogue-bench-" + std::to_string(items));
  // Clears whatever already stands under this name, so the copy and the export start from an empty
  // folder.
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy(samples::SharedSamplePublication() / "Design", folder / "Design", fs::copy_options::recursive);

  TVoskWriter w;
  w.BeginExport(folder);
  // ISS names its children before their blocks are written, so these ids must match the ones used
  // below: "CD", then "IT0", "IT1" and so on.
  std::vector<std::string> issueChildren{"CD"};
  for (int i = 0; i < items; ++i) issueChildren.push_back("IT" + std::to_string(i));
  const auto section = [&](const char* sid, const char* parent, std::vector<std::string> children, std::string name,
                           std::string ctype, std::string ename) {
    TVoskSectionRecord r;
    r.Children = std::move(children);
    r.Name = std::move(name);
    r.CType = std::move(ctype);
    r.EName = std::move(ename);
    w.WriteBlock(sid, parent, r.Fields());
  };
  section("ROOT", "", {"DM"}, "Root", "", "publication");
  section("DM", "ROOT", {"ISS"}, "Catalogue", "#catalog", "catalog");
  section("ISS", "DM", issueChildren, "Catalogue", "#catalog", "catalog");
  section("CD", "ISS", {"CS"}, "#CatalogueData", "", "cataloguedata");
  TVoskDocumentRecord structure;
  structure.Name = "#CatalogueStructure";
  structure.HasFolder = true;
  structure.FolderName = "1";
  w.WriteBlock("CS", "CD", structure.Fields());
  // Each item is opened inside the one before and left open. At every tenth item the ten open ones
  // are closed, which brings the next back to the top level.
  std::string xml = "<structure>";
  for (int i = 0; i < items; ++i) {
    if (i % 10 == 0 && i) xml += "</item></item></item></item></item></item></item></item></item></item>";
    xml += "<item idref=\"IT" + std::to_string(i) + "\">";
  }
  // Closes the last branch, which may be shorter than ten: 12 items leave IT10 and IT11 open, and
  // (12 - 1) % 10 + 1 = 2. With 500 items it is ten.
  for (int i = 0; i < (items - 1) % 10 + 1; ++i) xml += "</item>";
  xml += "</structure>";
  Write(w.MakeDocumentDirectory("1", "CS") / "structure.xml", xml);
  for (int i = 0; i < items; ++i) {
    TVoskDocumentRecord item;
    item.Type = pdtCatalogItem;
    item.Name = "Item " + std::to_string(i);
    item.RSRV1 = "KT." + std::to_string(i);
    item.HasFolder = true;
    // Spreads the items over folders "1" to "10": item 0 goes to "1", where the structure document
    // also lies, and item 9 to "10".
    item.FolderName = std::to_string(i % 10 + 1);
    const std::string sid = "IT" + std::to_string(i);
    w.WriteBlock(sid, "ISS", item.Fields());
    Write(w.MakeDocumentDirectory(item.FolderName, sid) / "CatalogueItemMain.xml", ItemXML(i));
  }
  w.EndExport();
  return made.emplace(items, folder).first->second;
}

// Loads the database once for a benchmark, outside its timed loop. Members are destroyed in
// reverse order, so Window goes before the section and the database its frame was given.
struct TShown {
  std::shared_ptr<TPDatabase> Database;
  std::shared_ptr<IPSection> Issue;
  QWidget Window;
  TCataloguesViewerFrame* Frame;
  explicit TShown(int items) : Database(TPDatabase::Create()) {
    Database->Load(Catalogue(items), nullptr, "");
    Issue = std::dynamic_pointer_cast<IPSection>(Database->GetNodeByID("ISS"));
    Window.resize(1000, 760);
    Frame = new TCataloguesViewerFrame(&Window, PelkReadingViews());
    Frame->resize(1000, 760);
  }
};

void BM_CatalogueOpen(benchmark::State& state) {
  TShown shown(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    shown.Frame->Open(shown.Database, shown.Issue, nullptr);
    // The check and the closing run with the timer stopped, so Open alone is measured and each
    // round starts from a closed frame.
    state.PauseTiming();
    if (!shown.Frame->IsOpen()) state.SkipWithError("the catalogue did not open");
    shown.Frame->Close();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CatalogueOpen)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_CatalogueSelectToCard(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  TShown shown(items);
  shown.Frame->Open(shown.Database, shown.Issue, nullptr);
  int next = 0;
  for (auto _ : state) {
    const auto doc = std::dynamic_pointer_cast<IPDocument>(shown.Database->GetNodeByID("IT" + std::to_string(next)));
    // 997 shares no factor with 500 or 2000, so every item is visited before one repeats, and
    // neighbours in the tree are not selected in turn: with 500 items the order is 0, 497, 494.
    next = (next + 997) % items;
    shown.Frame->CatalogueViewer()->SelectItem(doc);
    // Grabbing the widget renders it into a pixmap at once, so the painting falls inside the
    // measured time instead of waiting for an event loop.
    benchmark::DoNotOptimize(shown.Frame->Pelk()->Widget()->grab());
  }
  state.SetComplexityN(items);
}
BENCHMARK(BM_CatalogueSelectToCard)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

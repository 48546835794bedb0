// Loading a publication database of about 100,000 nodes and walking all of it, against reading the bytes of its two
// files. Prints both times and their ratio at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Vosk_SDK_Browser.h"
#include "Vosk_SDK_Reader.h"
#include "Vosk_SDK_Writer.h"

namespace fs = std::filesystem;

namespace {

// With the counts below the tree has 1 + 100 * (1 + 10 * (1 + 99)) = 100,101 nodes. The writer
// loops and the walk check both rest on these constants, so changing one keeps them in step.
constexpr int kDataModules = 100;
constexpr int kIssues = 10;     // per data module
constexpr int kDocuments = 99;  // per issue
constexpr int kNodes = 1 + kDataModules * (1 + kIssues * (1 + kDocuments));

std::string Num(int n) { return std::to_string(n); }

// The values fill the struct by position, in the order its fields are declared. Only the issue
// number varies, and RFU is left empty.
TVoskIssueStatus Status(int n) {
  return {Num(n % 1000), "2024-01-01", "ru", "1", "RPC", "ORIG", "ALL", "STD", "QA", "", "REMARK"};
}

// A publication: root, data modules, their issues (with status), the issues' documents (with folders), written in
// tree order as a producer writes it.
const fs::path& Database() {
  // The static is initialised on the first call, so the publication is written once per process
  // and the later calls only hand back its folder. A failed export aborts, because timings over an
  // incomplete database would mean nothing.
  static const fs::path dir = [] {
    const fs::path d = platform::PrivateTempDir() / "vosk-bench";
    fs::create_directories(d);
    TVoskWriter w;
    if (!w.BeginExport(d)) std::abort();
    TVoskSectionRecord root;
    root.Name = "Publication";
    root.CType = "#publication";
    root.EName = "pub";
    // A parent names its children before their own blocks are written, so the IDs are built here
    // and again in the loops below. Both places must form them alike, or the parent would list
    // unknown IDs.
    for (int m = 0; m < kDataModules; ++m) root.Children.push_back("DM" + Num(m));
    w.WriteBlock("ROOT", "", root.Fields());
    for (int m = 0; m < kDataModules; ++m) {
      const std::string dmID = "DM" + Num(m);
      TVoskSectionRecord dm;
      dm.Name = "Data module " + Num(m);
      dm.CType = "#dm";
      dm.EName = "dmodule";
      dm.RSRV1 = "DMC-A-" + Num(m);
      for (int i = 0; i < kIssues; ++i) dm.Children.push_back(dmID + "I" + Num(i));
      w.WriteBlock(dmID, "ROOT", dm.Fields());
      for (int i = 0; i < kIssues; ++i) {
        const std::string issID = dmID + "I" + Num(i);
        TVoskSectionRecord iss;
        iss.Name = "Issue " + Num(i);
        iss.CType = "#idoc";
        iss.EName = "issue";
        iss.Status = Status(i);
        for (int k = 0; k < kDocuments; ++k) iss.Children.push_back(issID + "D" + Num(k));
        w.WriteBlock(issID, dmID, iss.Fields());
        for (int k = 0; k < kDocuments; ++k) {
          TVoskDocumentRecord doc;
          doc.Name = "Document " + Num(k) + " of issue " + issID;
          doc.ItemID = "ITEM" + Num(k);
          doc.Version = "1";
          doc.HasFolder = true;
          // Spreads the documents over the folder names "1" to "10": k = 0 gives "1", k = 9 gives
          // "10" and k = 10 gives "1" again. Only the name goes into the record; no document
          // folder is made here.
          doc.FolderName = Num(1 + k % 10);
          w.WriteBlock(issID + "D" + Num(k), issID, doc.Fields());
        }
      }
    }
    if (!w.EndExport()) std::abort();
    return d;
  }();
  return dir;
}

void BM_ReadBytes(benchmark::State& state) {
  const fs::path& dir = Database();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto index = platform::ReadFileBytes(dir / "index.bin");
    auto main = platform::ReadFileBytes(dir / "main.bin");
    bytes = index->size() + main->size();
    // Keeps the compiler from treating the result of the reads as unused.
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond);

void BM_LoadAndWalk(benchmark::State& state) {
  const fs::path& dir = Database();
  int nodes = 0;
  for (auto _ : state) {
    // A new database per iteration starts with no nodes read, so each pass pays for the load and
    // for making the nodes.
    auto db = TPDatabase::Create();
    db->SetAllStructure(false);
    db->Load(dir, nullptr, "");
    // Counts one walk at a time, so the check after the loop compares the last walk with kNodes.
    nodes = 0;
    std::size_t chars = 0;
    VoskWalkTree(db->GetRootSection(), [&](const std::shared_ptr<IPNode>& n) {
      ++nodes;
      chars += n->GetName().size() + n->GetRSRV1().size();
      return true;
    });
    benchmark::DoNotOptimize(chars);
  }
  // The publication holds no indicator sections, so hiding them drops nothing and the walk must
  // meet all 100,101 nodes.
  if (nodes != kNodes) state.SkipWithError("the walk missed nodes");
  state.counters["nodes"] = nodes;
}
BENCHMARK(BM_LoadAndWalk)->Unit(benchmark::kMillisecond);

// The load with the check of every record that a viewer asks for before it shows the tree.
void BM_LoadAndCheck(benchmark::State& state) {
  const fs::path& dir = Database();
  for (auto _ : state) {
    TVoskReader reader;
    reader.Load(dir);
    if (reader.Damage()) state.SkipWithError("the database reads as damaged");
  }
  state.counters["nodes"] = kNodes;
}
BENCHMARK(BM_LoadAndCheck)->Unit(benchmark::kMillisecond);

// Keeps the mean time of each benchmark so that the ratio can be printed after the run.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // Aggregates and failed runs are left out. When a benchmark is repeated, the last repetition
      // overwrites the earlier ones. The time is per iteration in the benchmark's own unit,
      // milliseconds for all three here, so main can divide and print it without converting.
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Writes the database before the first benchmark begins.
  Database();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A filter on the command line can leave out either benchmark; the ratio is printed only when
  // both have a time and the divisor is above zero.
  const auto raw = reporter.times.find("BM_ReadBytes");
  const auto walk = reporter.times.find("BM_LoadAndWalk");
  if (raw != reporter.times.end() && walk != reporter.times.end() && raw->second > 0) {
    std::printf("load and walk of %d nodes: %.2f ms; reading the two files: %.2f ms; ratio %.1f (goal: within 10)\n",
                kNodes, walk->second, raw->second, walk->second / raw->second);
  }
  benchmark::Shutdown();
  return 0;
}

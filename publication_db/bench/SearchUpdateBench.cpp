// The full-text search and the update merge against the shell tools doing the same file work: two words over 1,000
// generated issues beside `grep -rli` (the first word, then the files it names for the second), and merging a
// publication of about 100,000 nodes (1,000 document folders) with a 5,000-node update beside `cp -a` of both
// folders. Each benchmark times both sides per iteration and reports them as counters with their ratio (goal:
// within 2); the merge's syncfs is reported apart.
//
// At two sizes each, so that the growth shows: the full text over documents in one bucket folder whose names differ
// in letter case from the stored IDs, beside the same publication with stored-case names (goal: within 1.5x); and
// merges of a publication whose bucket folder holds 4,000 and 16,000 documents with an update adding a quarter as
// many to that folder, into an empty result folder and into one that already holds the publication, beside `cp -a`
// of the folders the merge reads (goal: within 2x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Kelm_SDK_InOut.h"
#include "Kelm_SDK_Kelm.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "VoskUpdateUnit.h"
#include "Vosk_SDK_Browser.h"
#include "Vosk_SDK_Writer.h"

namespace fs = std::filesystem;

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::time_point a, TClock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

std::string Num(int n) { return std::to_string(n); }

// A document of paragraphs of generated words; "alpha" in every 10th document, "beta" in every 20th.
void WriteIssueDocument(const fs::path& dir, int n) {
  static const char* kWords[] = {"pump", "valve", "duct", "filter", "sensor", "clamp", "bolt", "torque", "panel",
                                 "cable", "relay", "fuse", "switch", "cover", "bracket", "seal"};
  TUPtr<TUDocument> doc = TUDocument::CreateDefault();
  for (int p = 0; p < 40; ++p) {
    TUParagraph* para = doc->AddTo(doc->Parts, TUParagraph::CreateDefault());
    para->ID = doc->NewID();
    for (int r = 0; r < 3; ++r) {
      std::string text;
      for (int w = 0; w < 8; ++w) text += std::string(kWords[(n * 7 + p * 5 + r * 3 + w) % 16]) + " ";
      if (p == 20 && r == 1 && n % 10 == 0) text += "alpha ";
      if (p == 30 && r == 2 && n % 20 == 0) text += "beta ";
      TUChars* run = para->AddTo(para->Fragments, TUChars::CreateDefault());
      run->ID = doc->NewID();
      run->Text = text;
    }
    TUChars* end = para->AddTo(para->Fragments, TUChars::CreateDefault());
    end->ID = doc->NewID();
    end->Text = "\r";
  }
  fs::create_directories(dir);
  TUInOut::SaveUDocumentToPath(*doc, dir / "index.sgm");
}

TVoskSectionRecord SectionOf(std::vector<std::string> children, std::string name, std::string ctype) {
  TVoskSectionRecord r;
  r.Children = std::move(children);
  r.Name = std::move(name);
  r.CType = std::move(ctype);
  r.EName = "s";
  return r;
}

// Writes data modules DM<first>.. with `issues` issues each, `docs` documents per issue; the first document of each
// issue has a folder with a generated "index.sgm".
void WriteModules(TVoskWriter& w, const std::string& parent, int first, int count, int issues, int firstIssue, int docs,
                  int& docNumber) {
  for (int m = first; m < first + count; ++m) {
    const std::string dm = "DM" + Num(m);
    std::vector<std::string> issueIDs;
    for (int i = firstIssue; i < firstIssue + issues; ++i) issueIDs.push_back(dm + "I" + Num(i));
    w.WriteBlock(dm, parent, SectionOf(issueIDs, "Data module " + Num(m), "#dm").Fields());
    for (const std::string& iss : issueIDs) {
      std::vector<std::string> docIDs;
      for (int k = 0; k < docs; ++k) docIDs.push_back(iss + "D" + Num(k));
      w.WriteBlock(iss, dm, SectionOf(docIDs, "Issue " + iss, "#idoc").Fields());
      for (int k = 0; k < docs; ++k) {
        TVoskDocumentRecord doc;
        doc.Name = "Document " + docIDs[static_cast<std::size_t>(k)];
        doc.HasFolder = k == 0;
        doc.FolderName = Num(1 + docNumber % 10);
        if (k == 0) {
          const fs::path dir = w.MakeDocumentDirectory(doc.FolderName, docIDs[0]);
          WriteIssueDocument(dir, docNumber++);
        }
        w.WriteBlock(docIDs[static_cast<std::size_t>(k)], iss, doc.Fields());
      }
    }
  }
}

fs::path Publication(const std::string& name, int modules, int issues, int docs) {
  const fs::path d = platform::PrivateTempDir() / name;
  fs::create_directories(d);
  TVoskWriter w;
  if (!w.BeginExport(d)) std::abort();
  std::vector<std::string> dms;
  for (int m = 0; m < modules; ++m) dms.push_back("DM" + Num(m));
  w.WriteBlock("ROOT", "", SectionOf(dms, "Publication", "#publication").Fields());
  int docNumber = 0;
  WriteModules(w, "ROOT", 0, modules, issues, 0, docs, docNumber);
  if (!w.EndExport()) std::abort();
  return d;
}

int Shell(const std::string& command) { return std::system(command.c_str()); }
std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

void BM_FullTextTwoWordsVsGrep(benchmark::State& state) {
  static const fs::path pub = Publication("search-bench", 100, 10, 1);  // 1,000 issues, each with its document
  auto db = TPDatabase::Create();
  db->SetAllStructure(false);
  db->Load(pub, nullptr, "");
  double search = 0, grep = 0;
  std::size_t hits = 0;
  const std::string grepCommand = "grep -rli alpha " + Quoted(pub / "PARA") + " | xargs -r grep -li beta > /dev/null";
  for (auto _ : state) {
    const auto t0 = TClock::now();
    hits = db->Search(db->GetRootSection(), "alpha BETA", true).size();
    const auto t1 = TClock::now();
    if (Shell(grepCommand) != 0) state.SkipWithError("grep failed");
    const auto t2 = TClock::now();
    search += Ms(t0, t1);
    grep += Ms(t1, t2);
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  if (hits != 50) state.SkipWithError("the search missed issues");
  const double n = static_cast<double>(state.iterations());
  state.counters["search_ms"] = search / n;
  state.counters["grep_ms"] = grep / n;
  state.counters["ratio"] = grep > 0 ? search / grep : 0;
}
BENCHMARK(BM_FullTextTwoWordsVsGrep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The merge's operations, with the time spent in syncfs kept apart.
class TTimedOps : public TUpdateFileOps {
 public:
  double SyncMs = 0;
  bool SyncFs(const fs::path& p) override {
    const auto t0 = TClock::now();
    const bool ok = TUpdateFileOps::SyncFs(p);
    SyncMs += Ms(t0, TClock::now());
    return ok;
  }
};

fs::path UpdatePackage() {
  // 50 new issues of 99 documents under known data modules and their document folders: 5,000 nodes.
  const fs::path d = platform::PrivateTempDir() / "merge-bench-update";
  fs::create_directories(d);
  TVoskWriter w;
  if (!w.BeginExport(d)) std::abort();
  std::vector<std::string> dms;
  for (int m = 0; m < 50; ++m) dms.push_back("DM" + Num(m));
  w.WriteBlock("ROOT", "", SectionOf(dms, "Publication", "#publication").Fields());
  int docNumber = 5000;
  WriteModules(w, "ROOT", 0, 50, 1, 10, 99, docNumber);
  if (!w.EndExport()) std::abort();
  return d;
}

// Merges current and update into a result folder under work (empty, or filled by one merge first) per iteration,
// beside `cp -a` of the folders the merge reads; the times and their ratio as counters, syncfs apart.
void MergeAgainstCopy(benchmark::State& state, const fs::path& current, const fs::path& update, const fs::path& work,
                      bool filled) {
  const fs::path result = work / "result";
  double merge = 0, sync = 0, copy = 0;
  for (auto _ : state) {
    fs::remove_all(work);
    fs::create_directories(result);
    if (filled) {
      TUpdateVosk first;
      if (!first.UpdateVosk(current, update, result)) state.SkipWithError("the first merge failed");
    }
    TTimedOps ops;
    TUpdateVosk u;
    u.FileOps = &ops;
    const auto t0 = TClock::now();
    if (!u.UpdateVosk(current, update, result)) state.SkipWithError("the merge failed");
    const auto t1 = TClock::now();
    std::string cp = "cp -a " + Quoted(current) + " " + Quoted(work / "c") + " && cp -a " + Quoted(update) + " " +
                     Quoted(work / "u");
    if (filled) cp += " && cp -a " + Quoted(result) + " " + Quoted(work / "r");
    if (Shell(cp) != 0) state.SkipWithError("cp failed");
    const auto t2 = TClock::now();
    merge += Ms(t0, t1) - ops.SyncMs;
    sync += ops.SyncMs;
    copy += Ms(t1, t2);
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["merge_ms"] = merge / n;
  state.counters["syncfs_ms"] = sync / n;
  state.counters["cp_ms"] = copy / n;
  state.counters["ratio"] = copy > 0 ? merge / copy : 0;
  fs::remove_all(work);
}

void BM_MergeVsCopy(benchmark::State& state) {
  static const fs::path current = Publication("merge-bench-current", 100, 10, 99);  // 100,101 nodes
  static const fs::path update = UpdatePackage();
  MergeAgainstCopy(state, current, update, platform::PrivateTempDir() / "merge-bench-work", false);
}
BENCHMARK(BM_MergeVsCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- growth with the size of one folder

// ROOT > DM0 (#dm) > DM0I<issue> (#idoc) > documents D<first>..D<first+count-1>, all in the bucket folder "1";
// full: each document folder holds a generated "index.sgm", otherwise a small file. The update form lists only
// its new issue under DM0.
fs::path FlatPublication(const std::string& name, int first, int count, int issue, bool full, bool update) {
  const fs::path d = platform::PrivateTempDir() / name;
  fs::remove_all(d);
  fs::create_directories(d);
  TVoskWriter w;
  if (!w.BeginExport(d)) std::abort();
  w.WriteBlock("ROOT", "", SectionOf({"DM0"}, "Publication", "#publication").Fields());
  std::vector<std::string> issues;
  for (int i = update ? issue : 0; i <= issue; ++i) issues.push_back("DM0I" + Num(i));
  w.WriteBlock("DM0", "ROOT", SectionOf(issues, "Data module", "#dm").Fields());
  // Every issue before the last lists the documents of the current publication (update: none).
  for (int i = update ? issue : 0; i <= issue; ++i) {
    std::vector<std::string> docs;
    if (i == issue) {
      for (int k = first; k < first + count; ++k) docs.push_back("D" + Num(k));
    }
    w.WriteBlock("DM0I" + Num(i), "DM0", SectionOf(docs, "Issue", "#idoc").Fields());
    for (const std::string& id : docs) {
      TVoskDocumentRecord doc;
      doc.Name = "Document " + id;
      doc.HasFolder = true;
      doc.FolderName = "1";
      const fs::path dir = w.MakeDocumentDirectory(doc.FolderName, id);
      if (full) {
        WriteIssueDocument(dir, std::stoi(id.substr(1)));
      } else {
        platform::WriteFileAtomic(dir / "index.sgm", "document " + id);
      }
      w.WriteBlock(id, "DM0I" + Num(i), doc.Fields());
    }
  }
  if (!w.EndExport()) std::abort();
  return d;
}

// Renames every document folder of the bucket to lower case.
void LowerCaseFolders(const fs::path& pub) {
  const fs::path bucket = pub / "PARA" / "1";
  std::vector<fs::path> names;
  for (const auto& e : fs::directory_iterator(bucket)) names.push_back(e.path().filename());
  for (const fs::path& n : names) fs::rename(bucket / n, bucket / platform::ToFsPath(platform::LowerCase(n.string())));
}

void BM_FullTextLetterCase(benchmark::State& state) {
  const int documents = static_cast<int>(state.range(0));
  const bool variant = state.range(1) != 0;
  const fs::path pub = FlatPublication("case-bench-" + Num(documents) + (variant ? "-variant" : "-stored"), 0,
                                       documents, 0, true, false);
  if (variant) LowerCaseFolders(pub);
  auto db = TPDatabase::Create();
  db->SetAllStructure(false);
  db->Load(pub, nullptr, "");
  std::size_t hits = 0;
  for (auto _ : state) hits = db->Search(db->GetRootSection(), "alpha BETA", true).size();
  // Every 20th document holds both words; each names its issue once.
  if (hits != static_cast<std::size_t>(documents / 20)) state.SkipWithError("the search missed documents");
  state.counters["documents"] = documents;
  fs::remove_all(pub);
}
BENCHMARK(BM_FullTextLetterCase)
    ->ArgsProduct({{500, 2000}, {0, 1}})
    ->ArgNames({"documents", "variant"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_MergeLargeFolder(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const bool filled = state.range(1) != 0;
  const std::string tag = Num(entries);
  const fs::path current = FlatPublication("large-current-" + tag, 0, entries, 0, false, false);
  const fs::path update = FlatPublication("large-update-" + tag, entries, entries / 4, 1, false, true);
  MergeAgainstCopy(state, current, update, platform::PrivateTempDir() / ("large-work-" + tag), filled);
  fs::remove_all(current);
  fs::remove_all(update);
}
BENCHMARK(BM_MergeLargeFolder)
    ->ArgsProduct({{4000, 16000}, {0, 1}})
    ->ArgNames({"entries", "filled"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

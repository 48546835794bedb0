// The update against read-only publications, damaged or hostile packages and folders it must not touch: merges run
// as an ordinary user, packages refused before anything is written, names outside the code page kept apart.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ObservedExceptions.h"
#include "UpdateTestSupport.h"
#include "Vosk_SDK_Commit.h"

namespace {

using namespace vosk_test;
using TStrings = std::vector<std::string>;

// An update that adds an issue to DM1.
std::vector<TBlock> AddingUpdate() {
  return {Sec("ROOT", "", {"DM1"}, "Publication", "#publication"),
          Sec("DM1", "ROOT", {"DM1I1", "DM1I2"}, "x", "#dm"), Sec("DM1I2", "DM1", {"DM1I2D"}, "I2", "#idoc"),
          Doc("DM1I2D", "DM1I2", "2")};
}

// The merge's answer as a text for the child's report.
std::string Merge(const fs::path& current, const fs::path& update, const fs::path& result, const char* what) {
  TUpdateVosk u;
  if (u.UpdateVosk(current, update, result)) return {};
  return std::string(what) + ": merge failed (" + std::to_string(u.Failure) + ")";
}

TEST(UpdateSafety, AReadOnlyPublicationMergesAgainAndAgainAsAnOrdinaryUser) {
  const std::string answer = RunUnprivileged([](const fs::path& base) -> std::string {
    const fs::path current = base / "current", adding = base / "adding", replacing = base / "replacing",
                   result = base / "result";
    MakeCurrent(current);
    MakeDatabase(adding, AddingUpdate());
    WriteBytes(adding / "PARA" / "2" / "DM1I2D" / "index.sgm", "update 2");
    MakeDatabase(replacing, AddingUpdate());
    WriteBytes(replacing / "PARA" / "1" / "DM1I1D" / "index.sgm", "update 1");
    fs::create_directories(result);
    // A copy from a disc: folders 0555, files 0444.
    SetModes(current, fs::perms(0555), fs::perms(0444));
    for (const char* what : {"add-only", "replacing", "add-only again", "replacing again"}) {
      const bool replaces = std::string(what).rfind("replacing", 0) == 0;
      if (auto failed = Merge(current, replaces ? replacing : adding, result, what); !failed.empty()) return failed;
    }
    const auto snap = Snapshot(result);
    if (snap.at("PARA/1/DM1I1D/index.sgm") != "f 420 update 1") return "replaced: " + snap.at("PARA/1/DM1I1D/index.sgm");
    if (!FindEntry(ReadEntries(result), "DM1I2")) return "the new issue is missing";
    if (snap.at("PARA") != "d 365") return "folder mode " + snap.at("PARA");
    for (const auto& e : fs::directory_iterator(base)) {
      if (e.path().filename().string().rfind(TUpdateVosk::StagingPrefix(result), 0) == 0) return "staging left";
    }
    return {};
  });
  EXPECT_EQ(answer, "");
}

TEST(UpdateSafety, LeftoversOfAKilledMergeGoAsAnOrdinaryUser) {
  const std::string answer = RunUnprivileged([](const fs::path& base) -> std::string {
    const fs::path current = base / "current", update = base / "update", result = base / "res";
    MakeCurrent(current);
    MakeDatabase(update, {Sec("ROOT", "", {}, "P", "#publication")});
    fs::create_directories(result);
    const fs::path leftover = base / (TUpdateVosk::StagingPrefix(result) + "AbC123");
    WriteBytes(leftover / "PARA" / "deep" / "x", "half");
    WriteBytes(leftover / "PARA" / "y", "half");
    fs::permissions(leftover / "PARA" / "deep", fs::perms(0500));
    fs::permissions(leftover / "PARA", fs::perms(0500));
    fs::permissions(leftover, fs::perms(0500));
    WriteBytes(base / ".other.halvo-update-keep" / "x", "not ours");
    if (auto failed = Merge(current, update, result, "merge"); !failed.empty()) return failed;
    if (fs::exists(leftover)) return "the leftover is still there";
    if (!fs::exists(base / ".other.halvo-update-keep" / "x")) return "another folder went";
    return {};
  });
  EXPECT_EQ(answer, "");
}

TEST(UpdateSafety, AResultWhoseParentCannotBeWrittenIsRefusedSayingWhy) {
  const std::string answer = RunUnprivileged([](const fs::path& base) -> std::string {
    const fs::path current = base / "current", update = base / "update", result = base / "locked" / "result";
    MakeCurrent(current);
    MakeDatabase(update, AddingUpdate());
    fs::create_directories(result);
    fs::permissions(base / "locked", fs::perms(0555));
    TUpdateVosk u;
    if (u.UpdateVosk(current, update, result)) return "merged";
    if (u.Failure != ufResultPlace) return "failure " + std::to_string(u.Failure);
    return {};
  });
  EXPECT_EQ(answer, "");
}

// A base folder with a current publication, an empty result folder and an update folder.
struct TMergeFolders {
  TTempFolder base{"safety"};
  fs::path current = base / "current", update = base / "update", result = base / "result";
  TMergeFolders() {
    MakeCurrent(current);
    fs::create_directories(result);
  }
};

TEST(UpdateSafety, DamagedOrHostileUpdatesAreRefusedWritingNothing) {
  struct TCase {
    const char* what;
    std::function<void(const fs::path& update, const fs::path& base)> make;
  };
  const auto cutIndex = [](const fs::path& update, std::size_t keep) {
    const std::string index = ReadBytes(update / "index.bin");
    WriteBytes(update / "index.bin", index.substr(0, keep));
  };
  // The update's file of that name a link to the same file of a whole database elsewhere.
  const auto linkTo = [](const fs::path& update, const fs::path& base, const char* name) {
    MakeDatabase(base / "elsewhere", AddingUpdate());
    MakeDatabase(update, AddingUpdate());
    fs::remove(update / name);
    fs::create_symlink(base / "elsewhere" / name, update / name);
  };
  const std::vector<TCase> cases = {
      {"an index cut after the root entry",
       [&](const fs::path& u, const fs::path&) {
         MakeDatabase(u, AddingUpdate());
         cutIndex(u, Z({"ROOT", "", "0"}).size());
       }},
      {"an index cut inside an entry",
       [&](const fs::path& u, const fs::path&) {
         MakeDatabase(u, AddingUpdate());
         cutIndex(u, ReadBytes(u / "index.bin").size() - 3);
       }},
      {"a root record that cannot be read",
       [](const fs::path& u, const fs::path&) {
         MakeDatabase(u, AddingUpdate());
         std::string main = ReadBytes(u / "main.bin");
         main[main.find('\0') + 1] = '?';  // the root's kind
         WriteBytes(u / "main.bin", main);
       }},
      {"a child neither index holds",
       [](const fs::path& u, const fs::path&) {
         MakeDatabase(u, {Sec("ROOT", "", {"DM1"}, "Publication", "#publication"),
                          Sec("DM1", "ROOT", {"DM1I1", "GHOST"}, "x", "#dm")});
       }},
      {"a zero-filled main.bin of 16 MB",
       [](const fs::path& u, const fs::path&) {
         WriteRawDatabase(u, Z({"ROOT", "", "0", "DUMB", "DUMB", std::to_string(16 << 20)}),
                          std::string(16 << 20, '\0'));
       }},
      {"a sparse main.bin past the bound",
       [](const fs::path& u, const fs::path&) {
         MakeDatabase(u, AddingUpdate());
         ASSERT_EQ(::truncate((u / "main.bin").c_str(), kVoskMaxMainBytes + 1), 0);
       }},
      {"an index that is a link", [&](const fs::path& u, const fs::path& base) { linkTo(u, base, "index.bin"); }},
      {"a main file that is a link", [&](const fs::path& u, const fs::path& base) { linkTo(u, base, "main.bin"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMergeFolders f;
    c.make(f.update, f.base.Path());
    WriteBytes(f.update / "PARA" / "1" / "DM1I1D" / "index.sgm", "update 1");
    const auto before = Snapshot(f.base.Path());
    TUpdateVosk u;
    EXPECT_FALSE(u.UpdateVosk(f.current, f.update, f.result));
    EXPECT_EQ(u.Failure, ufUpdateDamaged);
    EXPECT_EQ(Snapshot(f.base.Path()), before);
  }
}

TEST(UpdateSafety, PendingCommitsInTheUpdateAndTheCurrentFolderAreLeftAsTheyAre) {
  // A decided commit: the journal names staged file 0 as "index.bin", here the index of another database.
  const auto leaveCommit = [](const fs::path& folder, const std::vector<TBlock>& staged) {
    TTempFolder other("staged");
    MakeDatabase(other.Path(), staged);
    fs::create_directories(VoskStagingFolder(folder));
    WriteBytes(VoskStagedFile(folder, 0), ReadBytes(other / "index.bin"));
    WriteBytes(VoskStagedFile(folder, 1), ReadBytes(other / "main.bin"));
    WriteBytes(VoskStagingFolder(folder) / std::string(VoskJournalName),
               VoskJournalBytes({{0, "index.bin"}, {1, "main.bin"}}));
  };
  {
    SCOPED_TRACE("in the update: refused");
    TMergeFolders f;
    MakeDatabase(f.update, AddingUpdate());
    leaveCommit(f.update, {Sec("ROOT", "", {}, "Other", "#publication")});
    const auto before = Snapshot(f.base.Path());
    TUpdateVosk u;
    EXPECT_FALSE(u.UpdateVosk(f.current, f.update, f.result));
    EXPECT_EQ(u.Failure, ufUpdateDamaged);
    EXPECT_EQ(Snapshot(f.base.Path()), before);
  }
  {
    SCOPED_TRACE("in the current folder: read through its staged files, neither finished nor copied");
    TMergeFolders f;
    MakeDatabase(f.update, AddingUpdate());
    auto staged = CurrentBlocks();
    staged.push_back(Sec("DM3", "ROOT", {}, "Committed", "#dm"));
    staged[0].Fields = Section({"DM1", "DM2", "DM3"}, "Publication", "#publication", "s").Fields();
    leaveCommit(f.current, staged);
    const auto currentBefore = Snapshot(f.current), updateBefore = Snapshot(f.update);
    TUpdateVosk u;
    ASSERT_TRUE(u.UpdateVosk(f.current, f.update, f.result));
    EXPECT_EQ(Snapshot(f.current), currentBefore);
    EXPECT_EQ(Snapshot(f.update), updateBefore);
    EXPECT_FALSE(fs::exists(VoskStagingFolder(f.result)));
    const auto entries = ReadEntries(f.result);
    EXPECT_TRUE(FindEntry(entries, "DM3"));    // the committed database was merged
    EXPECT_TRUE(FindEntry(entries, "DM1I2"));  // with the update
  }
}

TEST(UpdateSafety, NamesOutsideTheCodePageJoinOnlyTheSameName) {
  TMergeFolders f;
  MakeDatabase(f.update, AddingUpdate());
  const std::string alpha = "\xCE\xB1.png", beta = "\xCE\xB2.png";  // "α.png", "β.png" in UTF-8
  WriteBytes(f.current / "Design" / alpha, "alpha");
  WriteBytes(f.update / "Design" / beta, "beta");
  WriteBytes(f.update / "Design" / alpha, "new alpha");
  // A name the code page holds still joins in another letter case.
  WriteBytes(f.update / "Design" / "DESIGN.XML", "<new/>");
  TUpdateVosk u;
  ASSERT_TRUE(u.UpdateVosk(f.current, f.update, f.result));
  const auto snap = Snapshot(f.result);
  EXPECT_EQ(snap.at("Design/" + alpha), "f 420 new alpha");
  EXPECT_EQ(snap.at("Design/" + beta), "f 420 beta");
  EXPECT_EQ(snap.at("Design/design.xml"), "f 420 <new/>");
  EXPECT_EQ(snap.count("Design/DESIGN.XML"), 0u);
}

}  // namespace

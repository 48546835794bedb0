// The commit of an export: stopped at any file operation, the folder holds the old database or the new one whole,
// and the next load or export finishes or undoes what was left.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "VoskTestSupport.h"
#include "Vosk_SDK_Commit.h"
#include "Vosk_SDK_Reader.h"
#include "Vosk_SDK_Writer.h"

using namespace vosk_test;

namespace {

constexpr int kStopped = 42;   // the child stopped at its operation
constexpr int kFinished = 0;   // the child's work ended before the operation came
constexpr int kRefused = 1;    // the work answered false without being stopped

// The real file operations, counted; operation number StopAt ends the process on the spot, as a crash would: no
// destructor runs and nothing buffered is written. A write stopped midway stores the first half of its bytes. The
// syncs are counted but not done: a stopped process loses nothing the system has taken, and the test stays fast.
class TStoppingOps final : public TVoskFileOps {
 public:
  explicit TStoppingOps(int stopAt) : stopAt_(stopAt) {}

  int Create(const fs::path& File) override {
    Tick();
    return sys_.Create(File);
  }
  bool Write(int Handle, std::string_view Bytes) override {
    if (count_ == stopAt_) {
      sys_.Write(Handle, Bytes.substr(0, Bytes.size() / 2));
      _exit(kStopped);
    }
    Tick();
    return sys_.Write(Handle, Bytes);
  }
  bool Sync(int) override {
    Tick();
    return true;
  }
  bool Close(int Handle) override {
    Tick();
    return sys_.Close(Handle);
  }
  bool Rename(const fs::path& From, const fs::path& To) override {
    Tick();
    return sys_.Rename(From, To);
  }
  bool Remove(const fs::path& Path) override {
    Tick();
    return sys_.Remove(Path);
  }
  bool MakeFolder(const fs::path& Folder) override {
    Tick();
    return sys_.MakeFolder(Folder);
  }
  bool SyncFolder(const fs::path&) override {
    Tick();
    return true;
  }

 private:
  void Tick() {
    if (count_++ == stopAt_) _exit(kStopped);
  }
  TVoskFileOps& sys_ = VoskSystemFileOps();
  int stopAt_;
  int count_ = 0;
};

// The real file operations, but renames and removals refused (a folder the reader may not change); with
// AllowJournal the journal still goes in place, so an export stops right after deciding its commit.
class TNoRenameOps final : public TVoskFileOps {
 public:
  explicit TNoRenameOps(bool allowJournal = false) : allowJournal_(allowJournal) {}
  int Create(const fs::path& File) override { return sys_.Create(File); }
  bool Write(int Handle, std::string_view Bytes) override { return sys_.Write(Handle, Bytes); }
  bool Sync(int Handle) override { return sys_.Sync(Handle); }
  bool Close(int Handle) override { return sys_.Close(Handle); }
  bool Rename(const fs::path& From, const fs::path& To) override {
    return allowJournal_ && From.filename() == "journal.new" && sys_.Rename(From, To);
  }
  bool Remove(const fs::path&) override { return false; }
  bool MakeFolder(const fs::path& Folder) override { return sys_.MakeFolder(Folder); }
  bool SyncFolder(const fs::path& Folder) override { return sys_.SyncFolder(Folder); }

 private:
  TVoskFileOps& sys_ = VoskSystemFileOps();
  bool allowJournal_;
};

// Runs Work in a child process with operations that stop at StopAt; the child's exit code.
int RunStopped(int stopAt, const std::function<bool(TVoskFileOps&)>& work) {
  const pid_t pid = fork();
  if (pid == 0) {
    TStoppingOps ops(stopAt);
    _exit(work(ops) ? kFinished : kRefused);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

const std::vector<std::string> kSideFiles = {"search.dat", "extra.dat"};

// The old database: two records and one side file.
void WriteOld(const fs::path& folder) {
  TVoskWriter w;
  ASSERT_TRUE(w.BeginExport(folder));
  ASSERT_TRUE(w.WriteBlock("OLD", "", {"OLDA", "5", "Old root"}));
  ASSERT_TRUE(w.WriteBlock("OLDA", "OLD", {"", "0", "Old document", "", "", "", "", "", "", "", "0", ""}));
  ASSERT_TRUE(w.CreateCustomFile("search.dat"));
  ASSERT_TRUE(w.WriteCustomBlock("search.dat", {"old"}));
  ASSERT_TRUE(w.EndExport());
}

// The new database: other records, large enough for several writes, the side file changed and one more.
bool WriteNew(const fs::path& folder, TVoskFileOps& ops) {
  TVoskWriter w(ops);
  if (!w.BeginExport(folder)) return false;
  std::string children;
  for (int i = 0; i < 300; ++i) children += " N" + std::to_string(i);
  bool ok = w.WriteBlock("NEW", "", {children, "5", "New root"});
  const std::string text(700, 'x');
  for (int i = 0; ok && i < 300; ++i) ok = w.WriteBlock("N" + std::to_string(i), "NEW", {"", "0", text});
  ok = ok && w.CreateCustomFile("search.dat") && w.WriteCustomBlock("search.dat", {"new", "blocks"});
  ok = ok && w.CreateCustomFile("extra.dat") && w.WriteCustomBlock("extra.dat", {"extra"});
  ok = ok && !w.MakeDocumentDirectory("1", "N0").empty();
  return ok && w.EndExport();
}

// What a reader of the folder sees: every record and every side file's blocks, as one text.
std::string Seen(const fs::path& folder, TVoskFileOps* ops = nullptr) {
  TVoskReader r;
  r.Load(folder, ops);
  std::string out;
  for (int i = 0; i < r.Count(); ++i) {
    out += std::string(r.IDAt(i)) + "<" + std::string(r.ParentIDAt(i)) + ":";
    for (const auto& f : r.GetDataByID(r.IDAt(i)).value_or(std::vector<std::string>{"<no record>"})) out += f + "|";
    out += "\n";
  }
  for (const std::string& side : kSideFiles) {
    out += side + ":";
    if (r.OpenCustomFile(side)) {
      while (auto block = r.ReadFromCustomFile(side)) out += std::to_string(block->size()) + ";";
    }
    out += "\n";
  }
  return out;
}

// The entries of the folder's top level, sorted.
std::vector<std::string> TopLevel(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

void CopyFolder(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

class VoskCommit : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteOld(oldDir_.Path());
    old_ = Seen(oldDir_.Path());
    ASSERT_TRUE(WriteNew(newDir_.Path(), VoskSystemFileOps()));
    new_ = Seen(newDir_.Path());
    ASSERT_NE(old_, new_);
    ASSERT_NE(new_.find("extra.dat:1;"), std::string::npos);
  }

  // A folder holding the old database with the new export stopped at operation k; the child's exit code.
  int StoppedExport(const fs::path& folder, int k) {
    CopyFolder(oldDir_.Path(), folder);
    return RunStopped(k, [&](TVoskFileOps& ops) { return WriteNew(folder, ops); });
  }

  TTempFolder oldDir_, newDir_, work_;
  std::string old_, new_;
};

// The writer stopped before each of its file operations in turn (a write stopped halfway through): a load finds the
// old database or the new one, never a mix, and so does an export started afterwards; the new one appears from
// some operation on and stays; nothing of the commit is left behind once it is settled.
TEST_F(VoskCommit, StoppedAtEveryFileOperation) {
  const fs::path crashed = work_ / "crashed", byLoad = work_ / "load", byExport = work_ / "export";
  const std::vector<std::string> oldEntries = {"PARA", "index.bin", "main.bin", "search.dat"};
  const std::vector<std::string> newEntries = {"PARA", "extra.dat", "index.bin", "main.bin", "search.dat"};
  int k = 0, firstNew = -1, oldCount = 0;
  for (;; ++k) {
    ASSERT_LT(k, 2000) << "the export never ends";
    SCOPED_TRACE("stopped at operation " + std::to_string(k));
    const int code = StoppedExport(crashed, k);
    ASSERT_TRUE(code == kStopped || code == kFinished) << code;

    CopyFolder(crashed, byLoad);
    const std::string seen = Seen(byLoad);
    ASSERT_TRUE(seen == old_ || seen == new_) << seen.substr(0, 300);
    const bool isNew = seen == new_;
    if (isNew && firstNew < 0) firstNew = k;
    if (!isNew) ++oldCount;
    EXPECT_EQ(isNew, firstNew >= 0) << "the old database came back after the new one";
    // A load leaves a commit finished when it was decided; an undecided one may still be running elsewhere.
    if (isNew) {
      EXPECT_EQ(TopLevel(byLoad), newEntries);
    }
    EXPECT_EQ(Seen(byLoad), seen);  // loading again changes nothing

    CopyFolder(crashed, byExport);
    {
      TVoskWriter w;
      ASSERT_TRUE(w.BeginExport(byExport));  // settles what was left, then stages its own files
      w.CancelExport();
    }
    EXPECT_EQ(Seen(byExport), seen);
    EXPECT_EQ(TopLevel(byExport), isNew ? newEntries : oldEntries);

    // Finishing a decided commit may itself be stopped at any operation: the next load still finishes it. (The
    // commit just decided has every later state's finishing in it.)
    if (k == firstNew && code == kStopped) {
      for (int j = 0;; ++j) {
        ASSERT_LT(j, 100);
        CopyFolder(crashed, byLoad);
        const int finish = RunStopped(j, [&](TVoskFileOps& ops) {
          TVoskReader r;
          r.Load(byLoad, &ops);
          return true;
        });
        ASSERT_TRUE(finish == kStopped || finish == kFinished) << finish;
        EXPECT_EQ(Seen(byLoad), new_) << "finishing stopped at operation " << j;
        EXPECT_EQ(TopLevel(byLoad), newEntries) << "finishing stopped at operation " << j;
        if (finish == kFinished) break;
      }
    }
    if (code == kFinished) break;
  }
  EXPECT_TRUE(firstNew > 0 && oldCount > 10) << "operations " << k << ", first new at " << firstNew;
  std::printf("export of %d file operations, the new database from operation %d on\n", k, firstNew);
  EXPECT_TRUE(firstNew < k) << "a decided commit is finished by its own export as well";
}

// A decided commit in a folder the reader may not change: the reader reads the staged files in place of the old
// ones and leaves the folder as it is; the next load that may change it finishes the commit.
TEST_F(VoskCommit, DecidedCommitInAFolderTheReaderMayNotChange) {
  const fs::path crashed = work_ / "crashed";
  CopyFolder(oldDir_.Path(), crashed);
  TNoRenameOps decideOnly(true);
  EXPECT_FALSE(WriteNew(crashed, decideOnly));  // decided, but nothing put in place
  EXPECT_EQ(Seen(crashed, &decideOnly), new_);
  ASSERT_TRUE(fs::exists(crashed / ".vosk-commit" / "journal"));
  TNoRenameOps readOnly;
  EXPECT_EQ(Seen(crashed, &readOnly), new_);
  EXPECT_TRUE(fs::exists(crashed / ".vosk-commit" / "journal"));
  EXPECT_EQ(VoskRecoverCommit(crashed, readOnly, true), vrFailed);
  {
    // An export refuses to start over a decided commit it cannot finish: it would lose it.
    TVoskWriter w(readOnly);
    EXPECT_FALSE(w.BeginExport(crashed));
  }
  EXPECT_EQ(Seen(crashed), new_);
  EXPECT_FALSE(fs::exists(crashed / ".vosk-commit"));
}

// An undecided commit (its files staged, no journal) belongs to an export that may still be running: a load reads
// the old database and leaves it; the next export drops it.
TEST_F(VoskCommit, UndecidedCommitIsLeftByLoadsAndDroppedByTheNextExport) {
  const fs::path dir = work_ / "undecided";
  CopyFolder(oldDir_.Path(), dir);
  TVoskWriter running;
  ASSERT_TRUE(running.BeginExport(dir));
  ASSERT_TRUE(running.WriteBlock("X", "", {"", "5"}));
  EXPECT_EQ(Seen(dir), old_);
  EXPECT_TRUE(fs::is_directory(dir / ".vosk-commit"));
  EXPECT_EQ(VoskRecoverCommit(dir, VoskSystemFileOps(), false), vrUndecided);
  ASSERT_TRUE(running.EndExport());  // the load did not disturb it
  EXPECT_NE(Seen(dir), old_);
  EXPECT_FALSE(fs::exists(dir / ".vosk-commit"));
}

// A staging folder that is a symbolic link is not used: the export refuses to start, the link and the folder it
// points to stay as they are, and loads read the database as it is.
TEST_F(VoskCommit, StagingFolderThatIsALinkIsNotUsed) {
  const fs::path dir = work_ / "linked", elsewhere = work_ / "elsewhere";
  CopyFolder(oldDir_.Path(), dir);
  WriteBytes(elsewhere / "precious", "keep");
  WriteBytes(elsewhere / "journal", VoskJournalBytes({{0, "index.bin"}}));
  WriteBytes(elsewhere / "0", "not an index");
  fs::create_directory_symlink(elsewhere, dir / ".vosk-commit");
  EXPECT_EQ(Seen(dir), old_);
  EXPECT_FALSE(WriteNew(dir, VoskSystemFileOps()));
  EXPECT_EQ(Seen(dir), old_);
  EXPECT_EQ(ReadBytes(elsewhere / "precious"), "keep");
  EXPECT_EQ(ReadBytes(elsewhere / "0"), "not an index");
  EXPECT_FALSE(fs::exists(elsewhere / "1"));
  EXPECT_TRUE(fs::is_symlink(dir / ".vosk-commit"));
}

// Journals that are not whole, or that name anything but plain names of the database folder, decide nothing: no
// file is moved, least of all out of the folder.
TEST(VoskCommitJournal, OnlyWholeJournalsOfPlainNamesDecide) {
  const std::vector<TVoskJournalEntry> entries = {{2, "search.dat"}, {1, "main.bin"}, {0, "INDEX.BIN"}};
  const std::string good = VoskJournalBytes(entries);
  EXPECT_EQ(VoskParseJournal(good), entries);
  EXPECT_EQ(VoskParseJournal(VoskJournalBytes({})), std::vector<TVoskJournalEntry>{});

  const std::string head = Z({"VOSK COMMIT 1", "1"});
  struct TCase {
    const char* what;
    std::string bytes;
  };
  const TCase refused[] = {
      {"empty", ""},
      {"cut before its end", good.substr(0, good.size() - 4)},
      {"cut inside a string", good.substr(0, good.size() - 1)},
      {"another signature", Z({"VOSK COMMIT 2", "1", "0", "main.bin", "END"})},
      {"a count too large", Z({"VOSK COMMIT 1", "2", "0", "main.bin", "END"})},
      {"a count in hexadecimal", Z({"VOSK COMMIT 1", "$1", "0", "main.bin", "END"})},
      {"a staged number that is no number", head + Z({"x", "main.bin", "END"})},
      {"a parent folder", head + Z({"0", "..", "END"})},
      {"a path", head + Z({"0", "../escape", "END"})},
      {"an absolute path", head + Z({"0", "/tmp/escape", "END"})},
      {"the staging folder", head + Z({"0", ".vosk-commit", "END"})},
      {"an empty name", head + Z({"0", "", "END"})},
  };
  for (const TCase& c : refused) EXPECT_EQ(VoskParseJournal(c.bytes), std::nullopt) << c.what;

  // A hostile journal in a real folder: the staged file stays where it is, the export drops it.
  TTempFolder dir;
  WriteDatabase(dir.Path(), {{"R", "", {"", "5"}}});
  fs::create_directories(dir / ".vosk-commit");
  WriteBytes(dir / ".vosk-commit" / "0", "hostile");
  WriteBytes(dir / ".vosk-commit" / "journal", head + Z({"0", "../escape", "END"}));
  EXPECT_EQ(VoskRecoverCommit(dir.Path(), VoskSystemFileOps(), false), vrUndecided);
  EXPECT_FALSE(fs::exists(dir.Path().parent_path() / "escape"));
  TVoskReader r;
  r.Load(dir.Path());
  EXPECT_EQ(r.GetFirstItemID(), "R");
  EXPECT_EQ(VoskRecoverCommit(dir.Path(), VoskSystemFileOps(), true), vrUndone);
  EXPECT_FALSE(fs::exists(dir / ".vosk-commit"));
  EXPECT_FALSE(fs::exists(dir.Path().parent_path() / "escape"));
}

}  // namespace

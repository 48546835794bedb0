// The merge interrupted at every one of its file operations (a forked child ends itself there) and failed with a
// full disk at every one of its writes: the current and update folders never change, the result folder is as it
// was or complete, and the next merge completes and leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "ObservedExceptions.h"
#include "UpdateTestSupport.h"

namespace {

using namespace vosk_test;

// Counts the operations; ends the process before operation KillAt, fails write FailWriteAt with ENOSPC. Syncing is
// counted but skipped: a process that ends loses nothing the kernel holds, and the tests stay fast.
class TFaultOps : public TUpdateFileOps {
 public:
  int KillAt = 0;
  int FailWriteAt = 0;
  int Ops = 0;
  int Writes = 0;

  fs::path MakeTempDir(const fs::path& t) override { return Step(false) ? fs::path() : TUpdateFileOps::MakeTempDir(t); }
  bool MakeDir(const fs::path& d, mode_t m) override { return !Step(true) && TUpdateFileOps::MakeDir(d, m); }
  bool CopyFile(const fs::path& f, const fs::path& t, mode_t m) override {
    return !Step(true) && TUpdateFileOps::CopyFile(f, t, m);
  }
  bool MakeSymlink(const fs::path& t, const fs::path& l) override {
    return !Step(true) && TUpdateFileOps::MakeSymlink(t, l);
  }
  bool LinkFile(const fs::path& f, const fs::path& t) override { return !Step(true) && TUpdateFileOps::LinkFile(f, t); }
  bool SetMode(const fs::path& p, mode_t m) override { return !Step(false) && TUpdateFileOps::SetMode(p, m); }
  bool RemoveAll(const fs::path& p) override { return !Step(false) && TUpdateFileOps::RemoveAll(p); }
  bool WriteDatabase(const fs::path& f, const std::function<bool()>& w) override {
    return !Step(true) && TUpdateFileOps::WriteDatabase(f, w);
  }
  bool SyncFs(const fs::path&) override { return !Step(false); }
  bool Rename(const fs::path& f, const fs::path& t) override { return !Step(false) && TUpdateFileOps::Rename(f, t); }
  bool Exchange(const fs::path& a, const fs::path& b) override {
    return !Step(false) && TUpdateFileOps::Exchange(a, b);
  }
  bool SyncDir(const fs::path&) override { return !Step(false); }

 private:
  // True when the operation is to fail.
  bool Step(bool write) {
    if (++Ops == KillAt) _exit(0);
    if (write && ++Writes == FailWriteAt) {
      errno = ENOSPC;
      return true;
    }
    return false;
  }
};

struct TScene {
  fs::path Current, Update, Result;
};

void MakeUpdate(const fs::path& update) {
  MakeDatabase(update, {Sec("ROOT", "", {"DM1", "NEW"}, "P", "#publication"),
                        Sec("DM1", "ROOT", {"DM1I1", "DM1I2"}, "x", "#dm"), Sec("DM1I2", "DM1", {"DM1I2D"}, "I2", "#idoc"),
                        Doc("DM1I2D", "DM1I2", "2"), Sec("NEW", "ROOT", {}, "New", "#dm")});
  WriteBytes(update / "PARA" / "2" / "DM1I2D" / "index.sgm", "update 2");
  WriteBytes(update / "Para" / "1" / "DM1I1D" / "index.sgm", "update 1");
  WriteBytes(update / "Design" / "logo.txt", "logo");
  WriteBytes(update / "extra.txt", "not taken");
}

// The result folder before the merge: empty, or with files of its own.
void ResetResult(const fs::path& result, bool heldFiles) {
  std::error_code ec;
  fs::permissions(result, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(result, ec);
  fs::create_directories(result);
  if (heldFiles) {
    WriteBytes(result / "notes.txt", "mine");
    WriteBytes(result / "PARA" / "old" / "x.txt", "old");
    fs::permissions(result, fs::perms(0750));
  }
}

bool NoStaging(const fs::path& base, const fs::path& result) {
  for (const auto& e : fs::directory_iterator(base)) {
    if (e.path().filename().string().rfind(TUpdateVosk::StagingPrefix(result), 0) == 0) return false;
  }
  return true;
}

void RunFaults(bool heldFiles) {
  TExceptionRecorder recorder;  // the update's extra file is reported on every run
  TTempFolder base("faults");
  const TScene s{base / "current", base / "update", base / "result"};
  MakeCurrent(s.Current);
  MakeUpdate(s.Update);
  const auto currentBefore = Snapshot(s.Current), updateBefore = Snapshot(s.Update);

  // An uninterrupted run gives the complete result and the number of operations and writes.
  ResetResult(s.Result, heldFiles);
  const auto resultBefore = Snapshot(s.Result);
  TFaultOps counting;
  {
    TUpdateVosk u;
    u.FileOps = &counting;
    ASSERT_TRUE(u.UpdateVosk(s.Current, s.Update, s.Result));
  }
  const auto complete = Snapshot(s.Result);
  ASSERT_NE(complete, resultBefore);
  ASSERT_GT(counting.Ops, 10);

  for (int k = 1; k <= counting.Ops; ++k) {
    SCOPED_TRACE("killed at operation " + std::to_string(k));
    ResetResult(s.Result, heldFiles);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      TFaultOps ops;
      ops.KillAt = k;
      TUpdateVosk u;
      u.FileOps = &ops;
      u.UpdateVosk(s.Current, s.Update, s.Result);
      _exit(3);  // not reached: the k-th operation exists
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Snapshot(s.Current), currentBefore);
    EXPECT_EQ(Snapshot(s.Update), updateBefore);
    const auto after = Snapshot(s.Result);
    EXPECT_TRUE(after == resultBefore || after == complete);
    TFaultOps again;
    TUpdateVosk u;
    u.FileOps = &again;
    ASSERT_TRUE(u.UpdateVosk(s.Current, s.Update, s.Result));
    EXPECT_EQ(Snapshot(s.Result), complete);
    EXPECT_TRUE(NoStaging(base.Path(), s.Result));
  }

  for (int w = 1; w <= counting.Writes; ++w) {
    SCOPED_TRACE("no space at write " + std::to_string(w));
    ResetResult(s.Result, heldFiles);
    TFaultOps ops;
    ops.FailWriteAt = w;
    TUpdateVosk u;
    u.FileOps = &ops;
    EXPECT_FALSE(u.UpdateVosk(s.Current, s.Update, s.Result));
    EXPECT_EQ(Snapshot(s.Result), resultBefore);
    EXPECT_EQ(Snapshot(s.Current), currentBefore);
    EXPECT_EQ(Snapshot(s.Update), updateBefore);
    EXPECT_TRUE(NoStaging(base.Path(), s.Result));
  }
}

TEST(UpdateFaults, EmptyResultFolder) { RunFaults(false); }

// A file system that cannot exchange two folders is found before anything is copied; a writer already busy with
// another export fails the merge. Either way the result folder and its neighbourhood stay as they were.
TEST(UpdateFaults, RefusedExchangeAndBusyWriter) {
  class TNoExchange : public TFaultOps {
   public:
    int Copies = 0;
    bool Exchange(const fs::path&, const fs::path&) override {
      errno = EINVAL;
      return false;
    }
    bool CopyFile(const fs::path& f, const fs::path& t, mode_t m) override {
      ++Copies;
      return TFaultOps::CopyFile(f, t, m);
    }
  };
  TExceptionRecorder recorder;
  TTempFolder base("refused");
  const TScene s{base / "current", base / "update", base / "result"};
  MakeCurrent(s.Current);
  MakeUpdate(s.Update);
  ResetResult(s.Result, true);
  const auto before = Snapshot(base.Path());
  TNoExchange ops;
  TUpdateVosk u;
  u.FileOps = &ops;
  EXPECT_FALSE(u.UpdateVosk(s.Current, s.Update, s.Result));
  EXPECT_EQ(ops.Copies, 0);
  EXPECT_EQ(Snapshot(base.Path()), before);

  TTempFolder other("busy-export");
  ASSERT_TRUE(BeginExport(other.Path()));
  TFaultOps plain;
  TUpdateVosk busy;
  busy.FileOps = &plain;
  EXPECT_FALSE(busy.UpdateVosk(s.Current, s.Update, s.Result));
  CancelExport();
  EXPECT_EQ(Snapshot(base.Path()), before);
}
TEST(UpdateFaults, ResultFolderWithFiles) { RunFaults(true); }

}  // namespace

/*
 * Exercises the memory and file streams and the functions that write and copy whole files. Data
 * written through TFileWriteStream reaches its target only on a commit, so until then the target
 * keeps its old content. Read and Write report how many bytes they handled, while ReadBuffer and
 * failing opens throw. The file tests each work in their own scratch folder and read the results
 * back from disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "Platform_Errors.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {
// Empties the folder before making it again, so that leftovers cannot upset the tests that count
// or scan its entries.
fs::path Scratch(const std::string& name) {
  fs::path p = PrivateTempDir() / ("streams-" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}
}  // namespace

TEST(Streams, MemoryStreamReadsWritesAndSeeks) {
  TMemoryStream m;
  m.WriteString("hello");
  EXPECT_EQ(m.Size(), 5);
  m.SetPosition(1);
  char buf[8] = {};
  // From position 1 of 5 only four bytes remain, so Read returns 4 and not 8. The zeroed buffer
  // supplies the terminator for the string comparison.
  EXPECT_EQ(m.Read(buf, 8), 4);
  EXPECT_STREQ(buf, "ello");
  EXPECT_EQ(m.Read(buf, 1), 0);
  m.SetPosition(3);
  // Writing at position 3 replaces the last two letters and extends the stream by one byte, from 5
  // to 6.
  m.WriteString("LO!");
  EXPECT_EQ(m.Bytes(), "helLO!");
  // The position is now at the end. Read would return 0 there, but ReadBuffer must deliver the
  // full count or throw.
  EXPECT_THROW(m.ReadBuffer(buf, 1), EReadError);
  EXPECT_STREQ(m.ClassName(), "TMemoryStream");
}

TEST(Streams, ReadOnlyFileStream) {
  const fs::path dir = Scratch("ro");
  // The explicit length keeps the zero byte; built from the literal alone, the string would stop
  // after ab.
  WriteFileAtomic(dir / "f.bin", std::string("ab\0cd", 5));
  TSuperFileStream f(dir / "f.bin");
  EXPECT_EQ(f.Size(), 5);
  char buf[5];
  f.ReadBuffer(buf, 5);
  EXPECT_EQ(std::string(buf, 5), std::string("ab\0cd", 5));
  // A write to the read-only stream is reported as zero bytes handled, not as an exception.
  EXPECT_EQ(f.Write("x", 1), 0);
  f.SetPosition(3);
  EXPECT_EQ(f.Read(buf, 5), 2);
  EXPECT_THROW(TSuperFileStream{dir / "missing"}, EFOpenError);
  EXPECT_THROW(TSuperFileStream{dir}, EFOpenError);  // a folder is no file
}

TEST(Streams, AtomicReplaceKeepsTheOldFileWhenAWriteFails) {
  const fs::path dir = Scratch("atomic");
  const fs::path target = dir / "doc.sgm";
  WriteFileAtomic(target, "old");
  {
    TFileWriteStream out(target);
    out.WriteString("new but unfinished");
    // Destroyed without Commit, as when an exception interrupts a save.
  }
  EXPECT_EQ(*ReadFileBytes(target), "old");
  // Only doc.sgm is left, so the abandoned stream has also removed its temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  WriteFileAtomic(target, "new");
  EXPECT_EQ(*ReadFileBytes(target), "new");
  // Missing parent folders are not created; the write fails instead.
  EXPECT_THROW(WriteFileAtomic(dir / "no" / "such" / "folder.txt", "x"), EFCreateError);
}

TEST(Streams, CopyWithAndWithoutOverwrite) {
  const fs::path dir = Scratch("copy");
  WriteFileAtomic(dir / "a", "A");
  WriteFileAtomic(dir / "b", "B");
  EXPECT_FALSE(CopyFileTo(dir / "a", dir / "b", false));
  EXPECT_EQ(*ReadFileBytes(dir / "b"), "B");
  EXPECT_TRUE(CopyFileTo(dir / "a", dir / "b", true));
  EXPECT_EQ(*ReadFileBytes(dir / "b"), "A");
  EXPECT_TRUE(CopyFileTo(dir / "a", dir / "c", false));
  EXPECT_FALSE(CopyFileTo(dir / "missing", dir / "d", true));
  EXPECT_FALSE(ReadFileBytes(dir / "missing"));

  // A file made while the copy is being written is kept: the commit refuses to replace it and leaves no
  // temporary file behind.
  {
    TFileWriteStream out(dir / "late");
    out.WriteString("copy");
    // The name was free when the stream was opened, so checking only at that moment would miss
    // this file.
    WriteFileAtomic(dir / "late", "made in between");
    EXPECT_FALSE(out.CommitNoReplace());
  }
  EXPECT_EQ(*ReadFileBytes(dir / "late"), "made in between");
  {
    TFileWriteStream out(dir / "free");
    out.WriteString("copy");
    EXPECT_TRUE(out.CommitNoReplace());
  }
  EXPECT_EQ(*ReadFileBytes(dir / "free"), "copy");
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

  fs::create_directories(dir / "tree" / "sub");
  WriteFileAtomic(dir / "tree" / "sub" / "x", "X");
  EXPECT_TRUE(CopyDirectory(dir / "tree", dir / "copy"));
  EXPECT_EQ(*ReadFileBytes(dir / "copy" / "sub" / "x"), "X");
}

/*
 * Checks how the reader turns an index and a main file into records. An index entry is three
 * zero-ended strings, the ID, the parent ID and an offset, and a record runs from its own offset
 * to that of the next entry, with the "DUMB" entry closing the last. The tests load such bytes
 * from a temporary folder or straight from memory, and many start from the shared kIndex and
 * kMain, which are then cut or altered. Side files are opened by name first, then read block by
 * block from a position the reader keeps until it is reset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "VoskTestSupport.h"
#include "Vosk_SDK_Reader.h"

using namespace vosk_test;

namespace {

using TStrings = std::vector<std::string>;

TEST(VoskReader, LookupIgnoresLetterCaseAndTheFirstEntryWins) {
  TTempFolder dir;
  // Each record is 3 bytes, "r1" or "r2" with its zero byte, so the second starts at 3 and the end
  // entry says 6.
  WriteRawDatabase(dir.Path(), Z({"ab", "", "0", "AB", "ab", "3", "DUMB", "DUMB", "6"}), Z({"r1", "r2"}));
  TVoskReader r;
  r.Load(dir.Path());
  EXPECT_EQ(r.GetDataByID("AB"), TStrings{"r1"});
  EXPECT_EQ(r.GetDataByID("aB"), TStrings{"r1"});
  EXPECT_EQ(r.IndexOf("Ab"), 0);
  // The first entry has no parent. An answer of "ab" would mean the second entry had been taken.
  EXPECT_EQ(r.GetParentID("AB"), "");
  EXPECT_EQ(r.IDAt(1), "AB");  // the second entry is still in the index
  EXPECT_EQ(r.RecordAt(1)->Strings(), TStrings{"r2"});
}

TEST(VoskReader, NothingLoadedAnswersEmpty) {
  TVoskReader r;
  EXPECT_EQ(r.GetDataByID("X"), std::nullopt);
  EXPECT_EQ(r.GetParentID("X"), "");
  EXPECT_EQ(r.GetFirstItemID(), "");
  EXPECT_FALSE(r.OpenCustomFile("side"));
  EXPECT_EQ(r.ReadFromCustomFile("side"), std::nullopt);
  r.ResetCustomFile("side");
  // A load that fails on a reader with nothing in it leaves it as it was, not loaded and with no
  // entries.
  r.Load("/nonexistent/folder");
  EXPECT_FALSE(r.Loaded());
  EXPECT_EQ(r.Count(), 0);
}

TEST(VoskReader, FileNamesInAnyLetterCase) {
  TTempFolder dir;
  WriteBytes(dir / "INDEX.BIN", Z({"R", "", "0", "DUMB", "DUMB", "3"}));
  WriteBytes(dir / "Main.Bin", Z({"ab"}));
  TVoskReader r;
  r.Load(dir.Path());
  // The ID is asked for in the other letter case as well, so the file names and the lookup are
  // both matched without regard to case.
  EXPECT_EQ(r.GetDataByID("r"), TStrings{"ab"});
}

TEST(VoskReader, AFolderWithoutADatabaseLeavesWhatWasRead) {
  TTempFolder dir, indexOnly, mainOnly;
  WriteRawDatabase(dir.Path(), Z({"R", "", "0", "DUMB", "DUMB", "3"}), Z({"ab"}));
  WriteBytes(indexOnly / "index.bin", Z({"X", "", "0"}));
  WriteBytes(mainOnly / "main.bin", Z({"x"}));
  // A folder counts as a database only with both files present, so one of the two alone must not
  // replace anything. Each round uses a new reader, so no failed load can affect the next check.
  for (const fs::path& other : {dir / "missing", indexOnly.Path(), mainOnly.Path()}) {
    TVoskReader r;
    r.Load(dir.Path());
    r.Load(other);
    EXPECT_EQ(r.Folder(), dir.Path()) << other;
    EXPECT_EQ(r.GetFirstItemID(), "R") << other;
    EXPECT_EQ(r.GetDataByID("R"), TStrings{"ab"}) << other;
  }
}

// The good database the damaged ones are made from: R at 0 ("r0" 3 + "5" 2 = 5 bytes), C at 5 (5 bytes), 10 in all.
const std::string kMain = Z({"r0", "5"}) + Z({"c0", "0"});
// The offsets are written out by hand: 5 is the length of R's record and 10 the size of kMain. A
// change to kMain must be carried over here and to the cut positions in the tests below.
const std::string kIndex = Z({"R", "", "0", "C", "R", "5", "DUMB", "DUMB", "10"});

struct TDamaged {
  const char* what;
  std::string index;
  std::optional<std::string> main;  // nullopt: no "main.bin"
  std::string root;
  // No value means the ID is not in the index; an empty list means it is there but its record has
  // no bytes. The two must not be mixed up.
  std::map<std::string, std::optional<TStrings>> records;
};

TEST(VoskReader, DamagedFilesGiveEmptyOrPartialResults) {
  // When C's entry is lost or its offset is clamped to the end, nothing stops R's record at 5. It
  // runs on to 10 and takes in all four strings, which is what "both" stands for.
  const TStrings r0{"r0", "5"}, c0{"c0", "0"}, both{"r0", "5", "c0", "0"};
  // An entry without a readable offset ends the index there, and the entries before it stay.
  // Offsets that can be read are kept within the file: 999 becomes 10, so C covers 10 to 10 and is
  // empty. With offsets 5 and 0, R would end before it starts and is empty, while C reads 0 to 10.
  const std::vector<TDamaged> cases = {
      {"intact", kIndex, kMain, "R", {{"R", r0}, {"C", c0}, {"DUMB", std::nullopt}}},
      {"no end entry: the last record runs to the end",
       Z({"R", "", "0", "C", "R", "5"}),
       kMain,
       "R",
       {{"R", r0}, {"C", c0}}},
      {"index cut inside the second offset",
       Z({"R", "", "0", "C", "R"}) + "5",
       kMain,
       "R",
       {{"R", both}, {"C", std::nullopt}}},
      {"index cut inside the first ID", "R", kMain, "", {{"R", std::nullopt}}},
      {"index cut after the first parent ID", Z({"R", ""}), kMain, "", {{"R", std::nullopt}}},
      {"empty index", "", kMain, "", {{"R", std::nullopt}}},
      {"non-numeric offset ends the index",
       Z({"R", "", "0", "C", "R", "x5", "DUMB", "DUMB", "10"}),
       kMain,
       "R",
       {{"R", both}, {"C", std::nullopt}}},
      {"signed offset ends the index",
       Z({"R", "", "0", "C", "R", "+5", "DUMB", "DUMB", "10"}),
       kMain,
       "R",
       {{"R", both}, {"C", std::nullopt}}},
      {"empty offset ends the index", Z({"R", "", "", "C", "R", "5"}), kMain, "", {{"C", std::nullopt}}},
      {"offset past the file: clamped",
       Z({"R", "", "0", "C", "R", "999", "DUMB", "DUMB", "10"}),
       kMain,
       "R",
       {{"R", both}, {"C", TStrings{}}}},
      {"offset past every integer: clamped",
       Z({"R", "", "0", "C", "R", "99999999999999999999999999", "DUMB", "DUMB", "10"}),
       kMain,
       "R",
       {{"R", both}, {"C", TStrings{}}}},
      {"offsets going back: the earlier record is empty",
       Z({"R", "", "5", "C", "R", "0", "DUMB", "DUMB", "10"}),
       kMain,
       "R",
       {{"R", TStrings{}}, {"C", both}}},
      {"end entry past the file",
       Z({"R", "", "0", "C", "R", "5", "DUMB", "DUMB", "77"}),
       kMain,
       "R",
       {{"R", r0}, {"C", c0}}},
      {"a node only called like the end entry is an ordinary entry",
       Z({"R", "", "0", "Dumb", "R", "5", "DUMB", "DUMB", "10"}),
       kMain,
       "R",
       {{"R", r0}, {"Dumb", c0}, {"DUMB", c0}}},
      {"end entry in the middle ends the index",
       Z({"R", "", "0", "DUMB", "DUMB", "5", "C", "R", "5"}),
       kMain,
       "R",
       {{"R", r0}, {"C", std::nullopt}, {"DUMB", std::nullopt}}},
      {"unterminated string ends at its record's end",
       Z({"R", "", "0", "C", "R", "4", "DUMB", "DUMB", "9"}),
       std::string("r0\0"
                   "5"
                   "c0\0"
                   "0\0",
                   9),
       "R",
       {{"R", r0}, {"C", c0}}},
      {"main.bin cut short", kIndex, kMain.substr(0, 7), "R", {{"R", r0}, {"C", TStrings{"c0"}}}},
      {"empty main.bin", kIndex, "", "R", {{"R", TStrings{}}, {"C", TStrings{}}}},
      {"no main.bin", kIndex, std::nullopt, "", {{"R", std::nullopt}, {"C", std::nullopt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTempFolder dir;
    WriteBytes(dir / "index.bin", c.index);
    // An empty main.bin is still a file and loads, with empty records; only a missing one stops
    // the load.
    if (c.main) WriteBytes(dir / "main.bin", *c.main);
    TVoskReader r;
    r.Load(dir.Path());
    EXPECT_EQ(r.GetFirstItemID(), c.root);
    for (const auto& [id, want] : c.records) EXPECT_EQ(r.GetDataByID(id), want) << id;
    // The same bytes read from memory read the same (a missing main.bin has no bytes to give).
    if (!c.main) continue;
    TVoskReader m;
    m.LoadFromBytes(c.index, *c.main);
    // Holds for the empty index too: being loaded says that the bytes were taken, not that there
    // are entries.
    EXPECT_TRUE(m.Loaded());
    EXPECT_EQ(m.Count(), r.Count());
    for (const auto& [id, want] : c.records) EXPECT_EQ(m.GetDataByID(id), want) << id << " from bytes";
  }
}

TEST(VoskReader, EveryCutOfEitherFileReadsWithoutFault) {
  TTempFolder dir;
  for (std::size_t cut = 0; cut <= kIndex.size(); ++cut) {
    WriteRawDatabase(dir.Path(), kIndex.substr(0, cut), kMain);
    TVoskReader r;
    r.Load(dir.Path());
    // Only whole entries count: each needs its three zero bytes.
    const auto zeros = std::count(kIndex.begin(), kIndex.begin() + static_cast<std::ptrdiff_t>(cut), '\0');
    // Cut at 4, the index has two zero bytes and no entry; at 5 it has three and R counts; at 11
    // it has six and C counts too. The third entry is the end entry, so the count stays at 2.
    EXPECT_EQ(r.Count(), std::min<int>(2, static_cast<int>(zeros / 3))) << cut;
    if (r.Count() > 0) {
      // Only the first string is checked, because R's record grows to the end of the file while
      // C's entry is missing.
      EXPECT_EQ(r.GetDataByID("R")->at(0), "r0");
    }
  }
  for (std::size_t cut = 0; cut <= kMain.size(); ++cut) {
    WriteRawDatabase(dir.Path(), kIndex, kMain.substr(0, cut));
    TVoskReader r;
    r.Load(dir.Path());
    const auto rec = r.GetDataByID("C");
    // C stays in the index however short main.bin is, so there is a record each time, if only an
    // empty one.
    ASSERT_TRUE(rec) << cut;
    std::string joined;
    for (const auto& s : *rec) joined += s + "|";
    // C starts at 5, so up to that cut it has no strings. Cut at 6 gives "c", at 7 and 8 "c0", and
    // from 9 on "0" follows, with or without its zero byte. The bar after each string tells no
    // string from an empty one.
    EXPECT_EQ(joined, cut <= 5 ? "" : cut <= 7 ? kMain.substr(5, cut - 5) + "|" : cut == 8 ? "c0|" : "c0|0|") << cut;
  }
}

// Read from bytes: side files by name in any letter case, none from any folder, and a load from a folder afterwards
// replaces it all.
TEST(VoskReader, FromBytesWithSideFiles) {
  TVoskReader r;
  // The side file holds two blocks, each a count followed by that many strings: "a" and "b", then
  // "c".
  r.LoadFromBytes(kIndex, kMain, {{"Side.Dat", Z({"2", "a", "b", "1", "c"})}});
  EXPECT_TRUE(r.Folder().empty());
  EXPECT_EQ(r.GetFirstItemID(), "R");
  EXPECT_FALSE(r.OpenCustomFile("other.dat"));
  EXPECT_FALSE(r.OpenCustomFile("../Side.Dat"));
  ASSERT_TRUE(r.OpenCustomFile("SIDE.DAT"));
  EXPECT_EQ(r.ReadFromCustomFile("side.dat"), (TStrings{"a", "b"}));
  EXPECT_EQ(r.ReadFromCustomFile("side.dat"), TStrings{"c"});
  EXPECT_EQ(r.ReadFromCustomFile("side.dat"), std::nullopt);
  r.ResetCustomFile("Side.dat");
  EXPECT_EQ(r.ReadFromCustomFile("side.dat"), (TStrings{"a", "b"}));

  TTempFolder dir;
  WriteRawDatabase(dir.Path(), Z({"X", "", "0", "DUMB", "DUMB", "2"}), Z({"x"}));
  r.Load(dir.Path());
  EXPECT_EQ(r.GetFirstItemID(), "X");
  EXPECT_FALSE(r.OpenCustomFile("side.dat"));  // the side files from bytes are gone with them
}

TEST(VoskReader, SideFiles) {
  TTempFolder dir;
  WriteRawDatabase(dir.Path(), kIndex, kMain);
  WriteBytes(dir / "Side.Dat", Z({"2", "a", "b", "1", "c"}));
  TVoskReader r;
  r.Load(dir.Path());
  ASSERT_TRUE(r.OpenCustomFile("side.dat"));
  ASSERT_TRUE(r.OpenCustomFile("SIDE.DAT"));  // the same file, one handle: reading goes on where it was
  EXPECT_EQ(r.ReadFromCustomFile("Side.dat"), (TStrings{"a", "b"}));
  EXPECT_EQ(r.ReadFromCustomFile("SIDE.DAT"), TStrings{"c"});
  EXPECT_EQ(r.ReadFromCustomFile("side.dat"), std::nullopt);
  // Asked again at the end, the file still answers nothing; only a reset brings the first block
  // back.
  EXPECT_EQ(r.ReadFromCustomFile("side.dat"), std::nullopt);
  r.ResetCustomFile("sIde.dat");
  EXPECT_EQ(r.ReadFromCustomFile("side.dat"), (TStrings{"a", "b"}));
  EXPECT_EQ(r.ReadFromCustomFile("other.dat"), std::nullopt);
  r.ResetCustomFile("other.dat");

  // Growth after opening is not read.
  WriteBytes(dir / "grow.dat", Z({"1", "x"}));
  ASSERT_TRUE(r.OpenCustomFile("grow.dat"));
  {
    // The bytes are added through a separate handle while the reader has the file open. They form
    // a complete block, so reading "y" would show that the end was not fixed at opening.
    std::FILE* f = std::fopen((dir / "grow.dat").c_str(), "ab");
    ASSERT_NE(f, nullptr);
    const std::string more = Z({"1", "y"});
    std::fwrite(more.data(), 1, more.size(), f);
    std::fclose(f);
  }
  EXPECT_EQ(r.ReadFromCustomFile("grow.dat"), TStrings{"x"});
  EXPECT_EQ(r.ReadFromCustomFile("grow.dat"), std::nullopt);

  EXPECT_FALSE(r.OpenCustomFile("missing.dat"));
  // The file really exists one level up, so "../outside.dat" is refused for its name and not
  // because nothing is there.
  WriteBytes(dir.Path().parent_path() / "outside.dat", Z({"1", "secret"}));
  for (const char* name : {"../outside.dat", "..", ".", "", "sub/x", "sub\\x", "C:outside.dat"}) {
    EXPECT_FALSE(r.OpenCustomFile(name)) << name;
  }
  fs::remove(dir.Path().parent_path() / "outside.dat");
}

TEST(VoskReader, DamagedSideFilesEndWithoutLooping) {
  struct TCase {
    const char* what;
    std::string bytes;
    // A block that cannot be read whole gives none of its strings, and reading does not pick up
    // again behind it. With a count of 5 and two strings left, neither "b" nor "c" comes out.
    std::vector<TStrings> blocks;  // what reads before the file counts as ended
  };
  const std::vector<TCase> cases = {
      {"non-numeric count", Z({"1", "a", "x", "b"}), {{"a"}}},
      {"count larger than the strings left", Z({"1", "a", "5", "b", "c"}), {{"a"}}},
      {"huge count", Z({"99999999999999999999", "a"}), {}},
      {"unterminated last string", Z({"1", "a", "1"}) + "b", {{"a"}}},
      {"unterminated count", "12", {}},
      {"negative count", Z({"-1", "a"}), {}},
      {"zero count blocks", Z({"0", "0"}), {{}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTempFolder dir;
    WriteRawDatabase(dir.Path(), kIndex, kMain);
    WriteBytes(dir / "s.dat", c.bytes);
    TVoskReader r;
    r.Load(dir.Path());
    ASSERT_TRUE(r.OpenCustomFile("s.dat"));
    // A block with count 0 is an empty list, which differs from no value at all, so two of them
    // read as two blocks before the end.
    for (const auto& want : c.blocks) EXPECT_EQ(r.ReadFromCustomFile("s.dat"), want);
    // The end has to hold on a second call too, or a caller reading until there is no value might
    // not stop.
    EXPECT_EQ(r.ReadFromCustomFile("s.dat"), std::nullopt);
    EXPECT_EQ(r.ReadFromCustomFile("s.dat"), std::nullopt);
  }
}

TEST(VoskReader, RecordSplitsAtZeroBytes) {
  // The length is given because a plain literal would stop at the first zero byte. The last string
  // needs no zero byte of its own, and two in a row have an empty string between them.
  EXPECT_EQ(TVoskRecord(std::string("a\0\0b", 4)).Strings(), (TStrings{"a", "", "b"}));
  EXPECT_EQ(TVoskRecord(std::string("\0", 1)).Strings(), TStrings{""});
  EXPECT_EQ(TVoskRecord("").Count(), 0);
  // A closing zero byte starts no further string, so there are two fields; indexes outside 0 and 1
  // answer an empty string.
  const TVoskRecord rec(Z({"x", "y"}));
  EXPECT_EQ(rec.Field(1), "y");
  EXPECT_EQ(rec.Field(2), "");
  EXPECT_EQ(rec.Field(-1), "");
}

}  // namespace

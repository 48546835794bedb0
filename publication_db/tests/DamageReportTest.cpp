// The reader's check of what the database files carry: a cut, scrambled or empty file is reported damaged, naming
// it, and a whole publication is not.
#include <gtest/gtest.h>

#include <unistd.h>

#include <random>

#include "SamplePublication.h"
#include "VoskTestSupport.h"
#include "Vosk_SDK_Browser.h"

using namespace vosk_test;

namespace {

// A small publication of two chapters with two modules each, written by the writer.
void WriteChapters(const fs::path& folder) {
  WriteDatabase(folder, {{"ROOT", "", Section({"CH1", "CH2"}, "Publication", "#publication", "pub").Fields()},
                         {"CH1", "ROOT", Section({"DM1", "DM2"}, "Chapter one", "", "sect").Fields()},
                         {"DM1", "CH1", Document("Module one").Fields()},
                         {"DM2", "CH1", Document("Module two").Fields()},
                         {"CH2", "ROOT", Section({"DM3", "DM4"}, "Chapter two", "", "sect").Fields()},
                         {"DM3", "CH2", Document("Module three").Fields()},
                         {"DM4", "CH2", Document("Module four").Fields()}});
}

std::string Scrambled(std::string bytes, unsigned seed) {
  std::mt19937 random(seed);
  // Every fourth byte from the first quarter on replaced: the file keeps its length.
  for (std::size_t i = bytes.size() / 4; i < bytes.size(); i += 4) bytes[i] = static_cast<char>(random() % 256);
  return bytes;
}

std::optional<TVoskDamage> DamageOf(const fs::path& folder) {
  TVoskReader reader;
  reader.Load(folder);
  return reader.Damage();
}

struct TDamageCase {
  const char* what;
  const char* file;  // the file changed
  std::function<std::string(const std::string&)> change;
  const char* reported;  // the file reported damaged
};

}  // namespace

TEST(VoskDamageReport, DamagedFilesAreReportedNamingTheFile) {
  const auto half = [](const std::string& b) { return b.substr(0, b.size() / 2); };
  const std::vector<TDamageCase> cases = {
      {"index.bin cut to half", "index.bin", half, "index.bin"},
      {"index.bin empty", "index.bin", [](const std::string&) { return std::string(); }, "index.bin"},
      {"index.bin scrambled", "index.bin", [](const std::string& b) { return Scrambled(b, 1); }, "index.bin"},
      {"index.bin one byte short", "index.bin", [](const std::string& b) { return b.substr(0, b.size() - 1); },
       "index.bin"},
      {"index.bin with bytes after its closing entry", "index.bin", [](const std::string& b) { return b + "X"; },
       "index.bin"},
      {"main.bin cut to half", "main.bin", half, "main.bin"},
      {"main.bin cut by one byte", "main.bin", [](const std::string& b) { return b.substr(0, b.size() - 1); },
       "main.bin"},
      {"main.bin empty", "main.bin", [](const std::string&) { return std::string(); }, "main.bin"},
      {"main.bin scrambled", "main.bin", [](const std::string& b) { return Scrambled(b, 2); }, "main.bin"},
      {"main.bin scrambled otherwise", "main.bin", [](const std::string& b) { return Scrambled(b, 3); }, "main.bin"},
      {"main.bin longer", "main.bin", [](const std::string& b) { return b + std::string(10, '\0'); }, "main.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTempFolder dir;
    WriteChapters(dir.Path());
    ASSERT_FALSE(DamageOf(dir.Path())) << "the whole publication";
    const fs::path file = dir.Path() / c.file;
    WriteBytes(file, c.change(ReadBytes(file)));
    const auto damage = DamageOf(dir.Path());
    ASSERT_TRUE(damage);
    EXPECT_EQ(damage->File, c.reported) << damage->What;
    EXPECT_FALSE(damage->What.empty());
  }
}

TEST(VoskDamageReport, RecordsThatDoNotReadAreReported) {
  // Raw files: one root section whose record is changed; index entries written by hand.
  struct TRecordCase {
    const char* what;
    std::vector<std::string> rootFields;
    const char* reported;  // "" for whole
  };
  const std::vector<TRecordCase> cases = {
      {"whole", {"A", "5", "Root"}, ""},
      {"a record of no known kind", {"A", "9", "Root"}, "main.bin"},
      {"a record without a kind", {"A", "", "Root"}, "main.bin"},
      {"a name with control characters", {"A", "5", "R\x01oot"}, "main.bin"},
      {"a child the index lacks", {"A B", "5", "Root"}, "index.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string main;
    for (const auto& f : c.rootFields) main += f + std::string(1, '\0');
    const std::string second = std::to_string(main.size());
    main += Z({"", "0", "A"});
    const std::string index = Z({"R", "", "0"}) + Z({"A", "R", second}) + Z({"DUMB", "DUMB", std::to_string(main.size())});
    TVoskReader reader;
    reader.LoadFromBytes(index, main);
    const auto& damage = reader.Damage();
    if (*c.reported == '\0') {
      EXPECT_FALSE(damage) << damage->What;
    } else {
      ASSERT_TRUE(damage);
      EXPECT_EQ(damage->File, c.reported) << damage->What;
    }
    // The queries answer what can be read all the same.
    EXPECT_EQ(reader.GetFirstItemID(), "R");
  }
}

TEST(VoskDamageReport, TheFileIsNamedAsTheFolderSpellsIt) {
  TTempFolder dir;
  WriteChapters(dir.Path());
  fs::rename(dir.Path() / "main.bin", dir.Path() / "MAIN.BIN");
  const std::string main = ReadBytes(dir.Path() / "MAIN.BIN");
  WriteBytes(dir.Path() / "MAIN.BIN", main.substr(0, main.size() - 3));
  const auto damage = DamageOf(dir.Path());
  ASSERT_TRUE(damage);
  EXPECT_EQ(damage->File, "MAIN.BIN");

}

TEST(VoskDamageReport, TheSamplePublicationIsWhole) {
  const fs::path& folder = samples::SharedSamplePublication(false);
  TVoskReader reader;
  reader.Load(folder);
  ASSERT_TRUE(reader.Loaded());
  const auto& damage = reader.Damage();
  EXPECT_FALSE(damage) << damage->File << " " << damage->What;
}

TEST(VoskDamageReport, FilesPastTheirBoundsAreNotRead) {
  // A sparse main file past the bound and an index past its bound: refused before anything is read.
  TTempFolder dir;
  WriteChapters(dir.Path());
  const fs::path main = dir.Path() / "main.bin";
  ASSERT_EQ(::truncate(main.c_str(), kVoskMaxMainBytes + 1), 0);
  auto damage = DamageOf(dir.Path());
  ASSERT_TRUE(damage);
  EXPECT_EQ(damage->File, "main.bin");

  TTempFolder other;
  WriteChapters(other.Path());
  const fs::path index = other.Path() / "index.bin";
  ASSERT_EQ(::truncate(index.c_str(), kVoskMaxIndexBytes + 1), 0);
  TVoskReader reader;
  reader.Load(other.Path());
  EXPECT_EQ(reader.Count(), 0);
  ASSERT_TRUE(reader.Damage());
  EXPECT_EQ(reader.Damage()->File, "index.bin");
}

TEST(VoskDamageReport, AZeroFilledMainFileCostsBoundedMemory) {
  // One record over 8 MB of zero bytes: at most the field bound of strings, and the record reads up to its bound.
  const std::string main(8 << 20, '\0');
  const std::string index = Z({"R", "", "0"}) + Z({"DUMB", "DUMB", std::to_string(main.size())});
  TVoskReader reader;
  reader.LoadFromBytes(index, main);
  const auto record = reader.RecordAt(0);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->Count(), kVoskMaxRecordFields);
  EXPECT_EQ(record->Strings().size(), static_cast<std::size_t>(kVoskMaxRecordFields));
  ASSERT_TRUE(reader.Damage());
  EXPECT_EQ(reader.Damage()->File, "main.bin");
}

// The generator's output as a whole: the same bytes on every run, the letter-case variant, the folder rule and the
// program's command line.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <functional>

#include "SampleTestSupport.h"

using namespace samples_test;

namespace {

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t end = path.find('/', pos);
    out.push_back(path.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) return out;
    pos = end + 1;
  }
}

bool HasLetter(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return platform::IsLetter(platform::Byte(c)); });
}

TEST(SampleFolder, TwoRunsGiveTheSameBytes) {
  TTempFolder a, b;
  ASSERT_TRUE(samples::MakeSamplePublication(a.Path()).Ok);
  ASSERT_TRUE(samples::MakeSamplePublication(b.Path()).Ok);
  const TSnapshot first = Snapshot(a.Path());
  EXPECT_GT(first.size(), 60u);
  EXPECT_TRUE(first == Snapshot(b.Path()));
  EXPECT_TRUE(first == Snapshot(samples::SharedSamplePublication()));
}

// Pairs each entry of the plain publication with the variant's entry of the same name in any case: the same
// bytes, and every name that has a letter written in other letter case.
TEST(SampleFolder, CaseVariantDiffersOnlyInLetterCase) {
  const TSnapshot plain = Snapshot(samples::SharedSamplePublication(false));
  const TSnapshot variant = Snapshot(samples::SharedSamplePublication(true));
  ASSERT_FALSE(plain.empty());
  ASSERT_EQ(plain.size(), variant.size());
  std::map<std::string, std::string> variantByFolded;
  for (const auto& [path, bytes] : variant) variantByFolded[platform::LowerCase(path)] = path;
  for (const auto& [path, bytes] : plain) {
    SCOPED_TRACE(platform::Utf8FromCp1251(path));
    const auto it = variantByFolded.find(platform::LowerCase(path));
    ASSERT_NE(it, variantByFolded.end());
    const std::string& other = it->second;
    if (path == samples::SampleMarkerName) {
      EXPECT_TRUE(platform::SameText(bytes, variant.at(other)));  // it lists the names as they are on disk
      continue;
    }
    EXPECT_TRUE(bytes == variant.at(other));
    const auto a = Components(path), b = Components(other);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (HasLetter(a[i]))
        EXPECT_NE(a[i], b[i]);
      else
        EXPECT_EQ(a[i], b[i]);
    }
  }
}

// Read as a Windows-made publication: the database, the design folder and every stored file name resolve whatever
// the letter case on disk.
TEST(SampleFolder, CaseVariantReadsBack) {
  const fs::path folder = samples::SharedSamplePublication(true);
  ASSERT_FALSE(folder.empty());
  ASSERT_FALSE(fs::exists(folder / "PARA"));
  auto db = OpenDatabase(folder);
  const auto nodes = ShownNodes(*db);
  EXPECT_EQ(nodes.size(), ShownNodes(*OpenDatabase(samples::SharedSamplePublication(false))).size());

  const auto pict = LoadXml(db->GetDesignDir() / "Pict", "pict.xml");
  ASSERT_TRUE(pict);
  const auto logo = platform::ResolveStoredName(db->GetDesignDir(), "pict\\" + pict->GetFAttr("logo"));
  EXPECT_TRUE(logo && fs::is_regular_file(*logo));

  int documents = 0;
  for (const auto& n : nodes) {
    auto d = AsDocument(n);
    if (!d || d->GetDirectory().empty()) continue;
    SCOPED_TRACE(StoredID(n));
    EXPECT_TRUE(fs::is_directory(d->GetDirectory()));
    if (d->GetDocumentType() != pdtDocument || !platform::FindEntryCaseInsensitive(d->GetDirectory(), "index.sgm"))
      continue;
    ++documents;
    const auto doc = LoadDocument(d->GetDirectory());
    ASSERT_TRUE(doc);
    for (TUFile* f : All<TUFile>(doc.get())) {
      const auto file = platform::ResolveStoredName(d->GetDirectory(), f->Name);
      EXPECT_TRUE(file && fs::is_regular_file(*file)) << platform::Utf8FromCp1251(f->Name);
      EXPECT_FALSE(fs::exists(d->GetDirectory() / platform::ToFsPath(f->Name)));  // not under the stored case
    }
  }
  EXPECT_EQ(documents, 9);
}

// The folder rule: a missing or empty folder, or one the generator wrote before; everything else is refused and
// left exactly as it was, and a rerun removes only what the generator wrote.
TEST(SampleFolder, WritesOnlyWhereItMay) {
  const std::string signature = [] {
    const std::string marker =
        platform::ReadFileBytes(samples::SharedSamplePublication() / std::string(samples::SampleMarkerName)).value();
    return marker.substr(0, marker.find("\r\n"));
  }();
  const std::string markerName(samples::SampleMarkerName);
  struct TCase {
    const char* Name;
    std::function<void(const fs::path& target)> Setup;
    bool Accepted;
  };
  const TCase cases[] = {
      {"missing folder", [](const fs::path&) {}, true},
      {"empty folder", [](const fs::path& t) { fs::create_directories(t); }, true},
      {"folder with a foreign file", [](const fs::path& t) { WriteBytes(t / "notes.txt", "mine"); }, false},
      {"a file, not a folder", [](const fs::path& t) { WriteBytes(t, "a file"); }, false},
      {"marker of another program",
       [&](const fs::path& t) {
         WriteBytes(t / markerName, "something else\r\nindex.bin\r\n");
         WriteBytes(t / "index.bin", "theirs");
       },
       false},
      {"marker naming a path outside the folder",
       [&](const fs::path& t) { WriteBytes(t / markerName, signature + "\r\n..\r\n../victim\r\n"); }, false},
      {"foreign entry under a name the generator writes",
       [&](const fs::path& t) {
         WriteBytes(t / markerName, signature + "\r\nindex.bin\r\n");
         WriteBytes(t / "para" / "theirs.txt", "theirs");
       },
       false},
  };
  const TSnapshot reference = Snapshot(samples::SharedSamplePublication());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder sandbox;
    const fs::path target = sandbox.Path() / "publication";
    WriteBytes(sandbox.Path() / "victim" / "keep.txt", "keep");
    c.Setup(target);
    const TSnapshot before = Snapshot(sandbox.Path());
    const samples::TSampleResult r = samples::MakeSamplePublication(target);
    EXPECT_EQ(r.Ok, c.Accepted) << r.Message;
    if (c.Accepted) {
      EXPECT_TRUE(Snapshot(target) == reference);
    } else {
      EXPECT_FALSE(r.Message.empty());
      EXPECT_TRUE(Snapshot(sandbox.Path()) == before);
    }
  }

  // A rerun over an earlier run replaces the generator's entries whole and keeps what others put beside them.
  TTempFolder earlier;
  ASSERT_TRUE(samples::MakeSamplePublication(earlier.Path(), {.CaseVariant = true}).Ok);
  WriteBytes(earlier.Path() / "HalvoBrowser", "a program placed beside the publication");
  WriteBytes(earlier.Path() / "Para" / "stale.txt", "left over");
  WriteBytes(earlier.Path() / "INDEX.BIN", "damaged");
  ASSERT_TRUE(samples::MakeSamplePublication(earlier.Path()).Ok);
  TSnapshot after = Snapshot(earlier.Path());
  EXPECT_EQ(after.erase("HalvoBrowser"), 1u);
  EXPECT_TRUE(after == reference);
}

TEST(SampleFolder, ProgramCommandLine) {
  const auto run = [](const QStringList& args) {
    QProcess p;
    p.start(QString::fromUtf8(SAMPLES_GENERATOR_PROGRAM), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  };
  TTempFolder folder;
  const QString target = QString::fromStdString(folder.Path().string());
  EXPECT_EQ(run({}), 2);
  EXPECT_EQ(run({"--bogus", target}), 2);
  EXPECT_EQ(run({target, target}), 2);
  EXPECT_FALSE(fs::exists(folder.Path()));
  EXPECT_EQ(run({target, "--case-variant"}), 0);
  EXPECT_TRUE(fs::is_directory(folder.Path() / "Para"));
  EXPECT_TRUE(fs::is_regular_file(folder.Path() / "INDEX.BIN"));
  WriteBytes(folder.Path() / "notes.txt", "foreign");
  fs::remove(folder.Path() / std::string(samples::SampleMarkerName));
  EXPECT_EQ(run({target}), 1);
}

}  // namespace

/*
 * Checks how stored names, written with backslashes and in arbitrary letter case, are matched to
 * real files, and how private folders are made. A name is first judged by whether it stays inside
 * its base folder, then resolved one component at a time against what is on disk. Lookups return
 * an empty optional on refusal, and the folder functions signal failure with an empty path. The
 * tests build real files in temporary folders, so they depend on the file system's letter case,
 * links and permission bits.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Platform_TestSupport.h"
#include "Platform_Text.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

using TempDir = TTempFolder;

// Makes the parent folders first, because an ofstream does not create them. The unnamed stream
// closes at the end of its statement, so the file is complete on return.
void Touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

}  // namespace

TEST(StoredNames, ConfinementRules) {
  struct Case {
    const char* name;
    bool confined;
  };
  // Both slashes separate components. The name a\..\..\x climbs one level above its start and is
  // refused, while in a\..b the dots merely begin an ordinary name. A drive prefix is refused even
  // without a slash, as in c:x.
  const Case cases[] = {
      {"pic.bmp", true},       {"PARA\\A1\\index.sgm", true},
      {"a/b", true},           {"..\\x", false},
      {"a\\..\\..\\x", false}, {"\\etc\\passwd", false},
      {"/etc/passwd", false},  {"C:\\TEMP\\x", false},
      {"c:x", false},          {"", false},
      {"\\", false},           {"a\\..b", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsConfinedName(c.name), c.confined) << c.name;
}

TEST(StoredNames, ResolvesCaseInsensitivelyPerComponent) {
  TempDir dir;
  Touch(dir.Path() / "Para" / "DM01" / "INDEX.SGM");
  // The folder's name is UTF-8 on disk, while the lookup below passes CP1251 bytes, so resolving
  // must convert as well as fold case.
  Touch(dir.Path() / fs::path(Utf8FromCp1251(Cp1251FromUtf8(u8"Рисунки"))) / "Pic.BMP");

  // Each component differs in case from the one on disk, and the result must carry the spelling on
  // disk.
  auto hit = ResolveStoredName(dir.Path(), "PARA\\dm01\\index.sgm");
  ASSERT_TRUE(hit);
  EXPECT_EQ(*hit, dir.Path() / "Para" / "DM01" / "INDEX.SGM");

  auto cyr = ResolveStoredName(dir.Path(), Cp1251FromUtf8(u8"рисунки\\pic.bmp"));
  ASSERT_TRUE(cyr);
  EXPECT_TRUE(fs::exists(*cyr));

  // A missing component keeps what follows as written, so a caller can create it.
  auto fresh = ResolveStoredName(dir.Path(), "para\\New\\file.txt");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(*fresh, dir.Path() / "Para" / "New" / "file.txt");

  EXPECT_FALSE(ResolveStoredName(dir.Path(), "..\\outside"));
  EXPECT_FALSE(ResolveStoredName(dir.Path(), "/etc/passwd"));
  // The last argument set to true lets an absolute path through unchanged; by default it is
  // refused.
  EXPECT_EQ(*ResolveStoredName(dir.Path(), "/etc/passwd", true), fs::path("/etc/passwd"));
}

TEST(StoredNames, ExactMatchWinsThenFirstInByteOrder) {
  TempDir dir;
  Touch(dir.Path() / "b.txt");
  // This needs a file system that distinguishes case; otherwise it would rewrite b.txt instead of
  // adding a second entry.
  Touch(dir.Path() / "B.txt");
  EXPECT_EQ(*FindEntryCaseInsensitive(dir.Path(), "b.txt"), dir.Path() / "b.txt");
  // Neither entry matches B.TXT exactly, so byte order decides: B is 0x42 and b is 0x62, so B.txt
  // comes first.
  EXPECT_EQ(*FindEntryCaseInsensitive(dir.Path(), "B.TXT"), dir.Path() / "B.txt");
  EXPECT_TRUE(NameTaken(dir.Path(), "b.TXT"));
  EXPECT_FALSE(NameTaken(dir.Path(), "c.txt"));
}

TEST(StoredNames, FileNameHelpers) {
  EXPECT_EQ(ExtractFileName("a\\b/c.sgm"), "c.sgm");
  EXPECT_EQ(ExtractFilePath("a\\b\\c.sgm"), "a\\b\\");
  EXPECT_EQ(ExtractFileDir("a\\b\\c.sgm"), "a\\b");
  // Only the last component is searched for a dot, so the one in the folder a.b is not taken for
  // the start of an extension.
  EXPECT_EQ(ExtractFileExt("a.b\\c.SGM"), ".SGM");
  EXPECT_EQ(ExtractFileExt("a.b\\c"), "");
  EXPECT_EQ(ChangeFileExt("x\\pic.bmp", ".png"), "x\\pic.png");
  EXPECT_EQ(IncludeTrailingBackslash("a"), "a\\");
  EXPECT_EQ(ExcludeTrailingBackslash("a\\"), "a");
}

TEST(Folders, PrivateTempAndUserFolders) {
  const fs::path& t = PrivateTempDir();
  ASSERT_FALSE(t.empty());
  EXPECT_TRUE(fs::is_directory(t));
  EXPECT_EQ(fs::status(t).permissions() & fs::perms::all, fs::perms::owner_all);
  // Comparing addresses shows that repeated calls return the same path object.
  EXPECT_EQ(&PrivateTempDir(), &t);

  TempDir home;
  // Set before the first PrivateUserDir call, so that the folder is made inside this test's own
  // temporary folder and not in the user's real cache.
  setenv("XDG_CACHE_HOME", home.Path().c_str(), 1);
  const fs::path clip = PrivateUserDir("clipboard");
  ASSERT_FALSE(clip.empty());
  EXPECT_EQ(fs::status(clip).permissions() & fs::perms::all, fs::perms::owner_all);
  // A folder too open is tightened.
  fs::permissions(clip, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(PrivateUserDir("clipboard"), clip);
  EXPECT_EQ(fs::status(clip).permissions() & fs::perms::all, fs::perms::owner_all);
  // A symbolic link in its place is refused, and what it points to keeps its mode.
  TempDir elsewhere;
  fs::permissions(elsewhere.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
  // The link is put beside the clipboard folder, exactly where the next call looks for a folder of
  // that name.
  fs::create_directory_symlink(elsewhere.Path(), clip.parent_path() / "linked");
  EXPECT_TRUE(PrivateUserDir("linked").empty());
  EXPECT_EQ(fs::status(elsewhere.Path()).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                fs::perms::others_exec);
  // Later tests in this process must not be sent to this test's temporary folder.
  unsetenv("XDG_CACHE_HOME");

  EXPECT_TRUE(fs::exists(ProgramDir() / "platform_tests"));
}

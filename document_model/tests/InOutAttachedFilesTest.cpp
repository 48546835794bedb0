// Attached files: free names, copying without overwriting, full names and the resolution of stored names.
#include <gtest/gtest.h>

#include "InOutTestSupport.h"
#include "KelmFixtures.h"
#include "Kelm_SDK_InOut.h"
#include "Platform_Text.h"

using namespace inout_test;
using kelm_test::Cp;

TEST(InOutAttachedFiles, NextFilename) {
  const std::pair<std::string, std::string> cases[] = {
      {"pic", "pic1"},
      {"pic9", "pic10"},
      {"a07", "a8"},
      {"a0", "a1"},
      {"x99", "x100"},
      {"", "1"},
      {"12", "13"},
      {"a.b", "a.b1"},
      {"FromClipboard1", "FromClipboard2"},
      {"n0009", "n10"},
      {"big99999999999999999999", "big100000000000000000000"},
      {Cp(u8"рис"), Cp(u8"рис1")},
  };
  for (const auto& [name, next] : cases) EXPECT_EQ(NextFilename(name), next) << name;
}

TEST(InOutAttachedFiles, RenamedCopyTakesTheFirstFreeName) {
  TempFolder src("src"), dst("dst");
  src.Write("pic.bmp", "new");
  src.Write("readme", "r");
  src.Write(Cp(u8"Рисунок.png"), "cyr");

  const struct {
    std::vector<std::string> present;  // files already in the target folder
    std::string source;                // the file on disk
    std::string written;               // the name it is given by ("" for its own)
    std::string expected;
  } cases[] = {
      {{}, "pic.bmp", "", "pic.bmp"},
      {{"pic.bmp", "pic1.bmp"}, "pic.bmp", "", "pic2.bmp"},
      {{"PIC.BMP"}, "pic.bmp", "", "pic1.bmp"},  // taken in another letter case
      {{"pic.bmp", "pic2.bmp"}, "pic.bmp", "", "pic1.bmp"},
      {{"readme", "readme1"}, "readme", "", "readme2"},
      {{Cp(u8"рисунок.PNG")}, Cp(u8"Рисунок.png"), "", Cp(u8"Рисунок1.png")},
      // A name written in another letter case finds the file, and the copy is named as written.
      {{}, "pic.bmp", "PIC.BMP", "PIC.BMP"},
      {{"pic.bmp"}, "pic.bmp", "Pic.Bmp", "Pic1.Bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    TempFolder target("target");
    for (const std::string& name : c.present) target.Write(name, "old");
    const std::string written = src.Text() + "\\" + (c.written.empty() ? c.source : c.written);
    EXPECT_EQ(RenamedCopyAttachedFile(written, target.Text()), c.expected);
    EXPECT_EQ(target.Read(c.expected), src.Read(c.source));
    for (const std::string& name : c.present) EXPECT_EQ(target.Read(name), "old");  // nothing overwritten
  }
  // A real path starts from the file's own name.
  EXPECT_EQ(RenamedCopyAttachedPath(src.Path() / "pic.bmp", dst.Path()), "pic.bmp");
}

TEST(InOutAttachedFiles, RenamedCopyErrors) {
  TempFolder src("src"), dst("dst");
  src.Write("a.bmp", "a");
  TExceptionRecorder recorder;
  EXPECT_EQ(RenamedCopyAttachedFile(src.File("missing.bmp"), dst.Text()), "");
  EXPECT_EQ(RenamedCopyAttachedFile(src.Text(), dst.Text()), "");       // a folder is no file
  EXPECT_EQ(RenamedCopyAttachedFile(src.File("missing.bmp"), ""), "");  // nothing to copy: no target needed
  EXPECT_TRUE(dst.Files().empty());

  const auto noTarget = ErrorOf([&] { RenamedCopyAttachedFile(src.File("a.bmp"), ""); });
  ASSERT_TRUE(noTarget);
  EXPECT_EQ(noTarget->Id, "OEKelm_SDK_InOut_NoTargetFolder");
  EXPECT_EQ(noTarget->UnitName, "Kelm_SDK_InOut_AttachedFiles");
  EXPECT_EQ(noTarget->Args, std::vector<std::string>{src.File("a.bmp")});

  const std::string missingDir = dst.File("none");
  const std::string written = src.Text() + "\\A.BMP";  // the error names the file as it was given
  const auto failed = ErrorOf([&] { RenamedCopyAttachedFile(written, missingDir); });
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->Id, "OEGeneral_FileCopyError");
  EXPECT_EQ(failed->UnitName, "Kelm_SDK_InOut_AttachedFiles");
  EXPECT_EQ(failed->RoutineName, "RenamedCopyAttachedFile");
  EXPECT_EQ(failed->Args, (std::vector<std::string>{written, missingDir + "/A.BMP"}));
  EXPECT_TRUE(recorder.Entries.empty());
}

TEST(InOutAttachedFiles, CopyAttachedFileOverwrites) {
  TempFolder src("src"), dst("dst");
  src.Write("a.bmp", "new");
  dst.Write("a.bmp", "old");
  EXPECT_TRUE(CopyAttachedFile(src.File("a.bmp"), dst.Text()));
  EXPECT_EQ(dst.Read("a.bmp"), "new");
  EXPECT_FALSE(CopyAttachedFile(src.File("b.bmp"), dst.Text()));
  EXPECT_FALSE(CopyAttachedFile(src.File("a.bmp"), dst.File("none")));
  EXPECT_EQ(ErrorOf([&] { CopyAttachedFile(src.File("a.bmp"), ""); })->Id, "OEKelm_SDK_InOut_NoTargetFolder");
  EXPECT_FALSE(ErrorOf([&] { CopyAttachedFile(src.File("b.bmp"), ""); }));
  // Under its own name as written.
  EXPECT_TRUE(CopyAttachedFile(src.Text() + "\\A.BMP", dst.Text()));
  EXPECT_EQ(dst.Files(), (std::vector<std::string>{"A.BMP", "a.bmp"}));
}

TEST(InOutAttachedFiles, GetFullFilename) {
  EXPECT_EQ(GetFullFilename("C:\\Doc", "a.bmp", false), "C:\\Doc\\a.bmp");
  EXPECT_EQ(GetFullFilename("C:\\Doc\\", "pict\\a.bmp", false), "C:\\Doc\\pict\\a.bmp");
  EXPECT_EQ(GetFullFilename("C:\\Doc", "D:\\x.bmp", true), "D:\\x.bmp");
}

TEST(InOutAttachedFiles, StoredNamesStayInTheirFolder) {
  TempFolder dir;
  dir.Write("Pict/Figure 1.PNG", "p");
  const fs::path figure = dir.Path() / "Pict" / "Figure 1.PNG";
  const std::string folder = dir.Text();
  const std::string absolute = platform::FromFsPath(figure);
  const struct {
    std::string name;
    bool absPath, allowAbsolute;
    std::optional<fs::path> expected;
  } cases[] = {
      {"pict\\figure 1.png", false, false, figure},
      {"PICT/FIGURE 1.PNG", false, true, figure},
      {"", false, true, std::nullopt},
      {"..\\" + platform::FromFsPath(dir.Path().filename()) + "\\pict\\figure 1.png", false, true, std::nullopt},
      {"pict\\..\\..\\x", false, true, std::nullopt},
      {absolute, false, true, std::nullopt},  // a full path not marked as one
      {absolute, true, false, std::nullopt},  // marked, but not allowed here
      {absolute, true, true, figure},
      {"C:\\" + absolute.substr(1), true, true, figure},  // a drive letter is dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResolveAttachedFile(folder, c.name, c.absPath, c.allowAbsolute), c.expected);
  }
  EXPECT_EQ(ResolveAttachedFile("", "pict\\figure 1.png", false, true), std::nullopt);
}

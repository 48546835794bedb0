// INI files: lookups by the rules (letter case, first duplicate, comments), rewrites that keep every untouched byte,
// where new keys and sections go, values of any length, and saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Platform_Errors.h"
#include "Platform_IniFiles.h"
#include "Platform_Streams.h"
#include "Platform_TestSupport.h"

using namespace platform;

namespace {

// Comments, blank lines, blanks around names and values, mixed letter case, a repeated key and a repeated section.
const std::string kHandWritten =
    "; written by hand\r\n"
    "\r\n"
    "[Options]\r\n"
    "GroupsCount = 2\r\n"
    "  DefaultGroup=Main  \r\n"
    "groupscount=7\r\n"
    "Ratio=16,5\r\n"
    "\r\n"
    "[Group0]\r\n"
    "Name=Main\r\n"
    "; Comment=not a key\r\n"
    "\r\n"
    "[OPTIONS]\r\n"
    "StylesCount=9\r\n";

}  // namespace

TEST(IniFile, HandWrittenFileReadsByTheRules) {
  const TIniFile ini = TIniFile::FromText(kHandWritten);
  const struct {
    const char *Section, *Key, *Expected;
  } cases[] = {
      {"options", "GROUPSCOUNT", "2"},      // names without letter case; the first duplicate wins
      {"Options", "DefaultGroup", "Main"},  // blanks around names and values are dropped
      {"group0", "name", "Main"},
      {"Group0", "; Comment", "?"},         // a comment is no key
      {"Options", "StylesCount", "?"},      // only the first section of a name is read
      {"Nowhere", "Name", "?"},
  };
  for (const auto& c : cases) EXPECT_EQ(ini.ReadString(c.Section, c.Key, "?"), c.Expected) << c.Section << "." << c.Key;
  EXPECT_EQ(ini.ReadInteger("Options", "GroupsCount", -1), 2);
  EXPECT_EQ(ini.ReadInteger("Options", "DefaultGroup", -1), -1);  // no integer: the default
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Options", "Ratio", 0), 16.5);
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Options", "Group0", "OPTIONS"}));
  EXPECT_EQ(ini.ReadSection("OPTIONS"), (std::vector<std::string>{"GroupsCount", "DefaultGroup", "groupscount", "Ratio"}));
  EXPECT_TRUE(ini.SectionExists("GROUP0"));
  EXPECT_TRUE(ini.ValueExists("group0", "NAME"));
  EXPECT_FALSE(ini.ValueExists("Group0", "Comment"));
  EXPECT_EQ(ini.Text(), kHandWritten);  // untouched, it writes back byte for byte
}

TEST(IniFile, ReplacedValuesStayInPlaceAndNewKeysEndTheirSection) {
  TIniFile ini = TIniFile::FromText(kHandWritten);
  ini.WriteInteger("OPTIONS", "groupsCOUNT", 5);  // the first of the two, keeping its spelling
  ini.WriteString("options", "StylesCount", "3");  // a new key: after the section's last line, before the blank one
  ini.WriteString("Group0", "Comment", "");
  ini.WriteBool("Image0", "Used", true);  // a new section goes at the end
  ini.WriteFloat("Image0", "Size", 0.25);
  EXPECT_EQ(ini.Text(),
            "; written by hand\r\n"
            "\r\n"
            "[Options]\r\n"
            "GroupsCount=5\r\n"
            "  DefaultGroup=Main  \r\n"
            "groupscount=7\r\n"
            "Ratio=16,5\r\n"
            "StylesCount=3\r\n"
            "\r\n"
            "[Group0]\r\n"
            "Name=Main\r\n"
            "; Comment=not a key\r\n"
            "Comment=\r\n"
            "\r\n"
            "[OPTIONS]\r\n"
            "StylesCount=9\r\n"
            "[Image0]\r\n"
            "Used=1\r\n"
            "Size=0.25\r\n");
  EXPECT_EQ(ini.ReadString("Options", "StylesCount", ""), "3");
  ini.WriteString("Options", "StylesCount", "4");  // the added key is found again, not added twice
  EXPECT_EQ(ini.ReadSection("Options").size(), 5u);
  EXPECT_EQ(ini.ReadString("OPTIONS", "StylesCount", ""), "4");
}

TEST(IniFile, ValuesOfAnyLengthAndLineBreaks) {
  TIniFile ini = TIniFile::FromText("");
  const std::string longValue(100000, 'F');
  ini.WriteString("Image0", "Image", longValue);
  ini.WriteString("S", "Text", "one\r\ntwo\nthree\rfour");
  ini.WriteString("S", "Next", "x");
  const TIniFile back = TIniFile::FromText(ini.Text());
  EXPECT_EQ(back.ReadString("Image0", "Image", ""), longValue);
  EXPECT_EQ(back.ReadString("S", "Text", ""), "one two three four");  // never a stray line
  EXPECT_EQ(back.ReadSection("S"), (std::vector<std::string>{"Text", "Next"}));
}

TEST(IniFile, NumbersAndBooleans) {
  const TIniFile ini = TIniFile::FromText(
      "[N]\nDot=16.5\nComma=16,5\nWord=abc\nHex=$1F\nNeg=-3\nZero=0\nTwo=2\nEmpty=\n");  // LF-only lines read too
  EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "Dot", 0), 16.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "Comma", 0), 16.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "Word", 7.5), 7.5);
  EXPECT_EQ(ini.ReadInteger("N", "Hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("N", "Neg", 0), -3);
  EXPECT_EQ(ini.ReadInteger("N", "Empty", 9), 9);
  EXPECT_FALSE(ini.ReadBool("N", "Zero", true));
  EXPECT_TRUE(ini.ReadBool("N", "Two", false));
  EXPECT_TRUE(ini.ReadBool("N", "Word", true));
  EXPECT_FALSE(ini.ReadBool("N", "Missing", false));
  EXPECT_EQ(ini.Text(), "[N]\r\nDot=16.5\r\nComma=16,5\r\nWord=abc\r\nHex=$1F\r\nNeg=-3\r\nZero=0\r\nTwo=2\r\nEmpty=\r\n");
  // A last line without its line end, and lines before any section (kept, never read).
  const TIniFile odd = TIniFile::FromText("Loose=1\r\n[A]\r\nK=v");
  EXPECT_EQ(odd.ReadString("A", "K", ""), "v");
  EXPECT_EQ(odd.ReadSections(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(odd.Text(), "Loose=1\r\n[A]\r\nK=v\r\n");
}

TEST(IniFile, EraseAndDelete) {
  TIniFile ini = TIniFile::FromText("[A]\r\nK=1\r\nL=2\r\nK=3\r\n[B]\r\nM=4\r\n[A]\r\nN=5\r\n");
  ini.DeleteKey("a", "k");
  EXPECT_EQ(ini.ReadString("A", "L", ""), "2");  // keys after the deleted one are still found
  EXPECT_EQ(ini.ReadString("A", "K", ""), "3");  // and the duplicate now reads
  ini.EraseSection("A");
  EXPECT_EQ(ini.ReadString("B", "M", ""), "4");
  EXPECT_EQ(ini.ReadString("A", "N", ""), "5");  // the second [A] is the first now
  EXPECT_EQ(ini.Text(), "[B]\r\nM=4\r\n[A]\r\nN=5\r\n");
  ini.Clear();
  EXPECT_EQ(ini.Text(), "");
}

TEST(IniFile, FilesOnDisk) {
  TTempFolder dir("ini");
  const auto path = dir / "table.ini";
  {
    const TIniFile missing(path);  // no file: empty, nothing written
    EXPECT_FALSE(missing.SectionExists("Options"));
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  WriteFileAtomic(path, kHandWritten);
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Group0", "Name", ""), "Main");
  ini.WriteString("Group0", "Name", "Other");
  ini.UpdateFile();
  const TIniFile reread(path);
  EXPECT_EQ(reread.ReadString("Group0", "Name", ""), "Other");
  EXPECT_EQ(*ReadFileBytes(path), ini.Text());
  const TIniFile fresh(path, false);  // not read: starts empty
  EXPECT_EQ(fresh.Text(), "");

  EXPECT_THROW(TIniFile(dir.Path()), EFOpenError);  // there but not readable as a file
  const TIniFile inFolder(dir / "no-such-folder" / "x.ini");
  EXPECT_THROW(inFolder.UpdateFile(), EStreamError);
}

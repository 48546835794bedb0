// Style tables: the file written byte for byte and read back, loading by the rules, shortcuts, icons, groups, deleting
// styles that combined styles refer to, and saving that fails.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "Kavr_StyleTables.h"
#include "Kavr_StyleTables_Utils.h"
#include "Platform_Errors.h"
#include "Platform_Streams.h"
#include "Platform_TestSupport.h"

using namespace platform;

namespace {

// The default point of -1 means no dot. Only x is tested, so a caller that wants a dot must give
// both coordinates inside the 16 x 16 picture. Format_RGB32 reads back with full alpha, so its
// pixels compare equal to qRgb() values.
QImage Icon(QRgb fill, QPoint at = {-1, -1}, QRgb dot = 0) {
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(fill);
  if (at.x() >= 0) img.setPixel(at, dot);
  return img;
}

// A picture text of one TColor everywhere, with another at column x, row y.
std::string PictureText(const std::string& fill, int x = -1, int y = -1, const std::string& dot = "") {
  // Columns form the outer loop, so the text runs down column 0 first. With eight digits a pixel,
  // the one at (x, y) starts at character (x * 16 + y) * 8: (1, 0) at 128, (0, 1) at 8. The whole
  // text has 256 * 8 = 2048 characters.
  std::string text;
  for (int cx = 0; cx < 16; ++cx)
    for (int cy = 0; cy < 16; ++cy) text += cx == x && cy == y ? dot : fill;
  return text;
}

// The last line gets its line end too, which matters because the saved file is compared with such
// a text byte for byte.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

// Two groups, a style of each type, shortcuts, a used and an unused icon, and a style naming an icon that is not
// there.
void Fill(TKavrStyleTable& t) {
  // Groups come first because the display names below refer to them by pointer.
  TKavrStyleGroup* main = t.AddGroup("Main");
  main->Comment = "Main group";
  TKavrStyleGroup* extra = t.AddGroup("Extra");
  t.DefaultGroup = main;
  ASSERT_TRUE(t.AddIcon("pen", Icon(qRgb(255, 255, 255), {1, 0}, qRgb(255, 0, 0))));
  ASSERT_TRUE(t.AddIcon("unused", Icon(qRgb(0, 0, 255))));

  auto* body = static_cast<TKavrFontStyle*>(t.AddStyle(kstFont));
  body->Name = "Body";
  // Spelled unlike the icon added as "pen": the save must still count that icon as used. The
  // style's own spelling is what goes to its Icon line, while the picture is saved as PEN.
  body->Icon = "Pen";
  body->Visible = true;
  body->Names = {{"Body text", main}, {"B", extra}};
  // Ctrl is 1 and Shift is 4, so this code becomes "5-0042", with 42 the hexadecimal key code of
  // B.
  body->ShortCuts = {TKavrStyleTable::CreateShortCut(VK_Letter('B'), {ssCtrl, ssShift})};
  body->FontName = "Arial";
  body->FontSize = 12.5;
  body->Bold = true;
  body->Color = clRed;
  body->VAlign = 1;

  auto* para = static_cast<TKavrParaStyle*>(t.AddStyle(kstPara));
  para->Name = "Para";
  para->Icon = "ghost";
  para->Names = {{"Paragraph", main}};
  para->HAlign = 3;
  para->MarginBottom = 2.5;
  para->Indent = -5;
  para->LinesSpacing = 1.5;
  para->Clear = true;
  para->Revision = "r1";

  auto* head = static_cast<TKavrComboStyle*>(t.AddStyle(kstCombo));
  head->Name = "Heading";
  head->Visible = true;
  head->Names = {{"Heading", main}};
  // The empty entry must vanish without leaving a gap: the file gets ShortCutsCount=2, and
  // "7-0070" moves up to ShortCut1.
  head->ShortCuts = {"0-0070", "", "7-0070"};
  // A combined style holds each part twice, as a name for the file and as a pointer for use in
  // memory, and both are set here by hand to agree.
  head->FontStyle = "Body";
  head->FontStyleRef = body;
  head->ParaStyle = "Para";
  head->ParaStyleRef = para;
}

// In these texts red is the lowest byte, so qRgb(255, 0, 0) is written 000000FF, the same order
// that makes clRed appear as Color=255.
const std::string kPenText = PictureText("00FFFFFF", 1, 0, "000000FF");

// Values that Fill never sets are written as well, such as MarginLeft=10 from the default
// paragraph style. Each list is preceded by its count, and numbers carry no trailing zeros.
const std::string kFilled = Lines({
    "[Options]", "GroupsCount=2", "DefaultGroup=Main", "StylesCount=3", "ImagesCount=1",
    "[Group0]", "Name=Main", "Comment=Main group",
    "[Group1]", "Name=Extra", "Comment=",
    "[Style0]", "Type=0", "Name=Body", "Icon=Pen", "Visible=1", "NamesCount=2", "Name0=Main::Body text",
    "Name1=Extra::B", "ShortCutsCount=1", "ShortCut0=5-0042", "FontName=Arial", "FontSize=12.5", "Bold=1",
    "Italic=0", "Underline=0", "Color=255", "VAlign=1",
    "[Style1]", "Type=1", "Name=Para", "Icon=", "Visible=0", "NamesCount=1", "Name0=Main::Paragraph",
    "ShortCutsCount=0", "HAlign=3", "MarginLeft=10", "MarginRight=10", "MarginTop=0", "MarginBottom=2.5",
    "Indent=-5", "LinesSpacing=1.5", "Clear=1", "Revision=r1",
    "[Style2]", "Type=2", "Name=Heading", "Icon=", "Visible=1", "NamesCount=1", "Name0=Main::Heading",
    "ShortCutsCount=2", "ShortCut0=0-0070", "ShortCut1=7-0070", "FontStyle=Body", "ParaStyle=Para",
    "[Image0]", "Name=PEN", "Image=" + kPenText,
});

}  // namespace

TEST(StyleTable, SavesTheFileAndReadsItBack) {
  TTempFolder dir("styles");
  const std::string file = dir.Text() + "/table.sty";
  TKavrStyleTable t;
  Fill(t);
  t.SaveStyleTable(file);
  const std::string bytes = *ReadFileBytes(dir / "table.sty");
  EXPECT_EQ(bytes, kFilled);
  EXPECT_EQ(t.GetStyle(1)->Icon, "");  // cleared in the table too
  EXPECT_EQ(kPenText.substr(128, 8), "000000FF");  // pixel (1, 0), red

  TKavrStyleTable back;
  ASSERT_TRUE(back.LoadStyleTable(file));
  ASSERT_EQ(back.GetGroupsCount(), 2);
  EXPECT_EQ(back.GetGroup(0)->Comment, "Main group");
  EXPECT_EQ(back.DefaultGroup, back.GetGroup(0));
  ASSERT_EQ(back.StylesCount(kstNone), 3);
  // The Type number decides which class the load creates. The cast gives null for a wrong class,
  // and the assertion after it stops the test before the pointer is used.
  const auto* body = dynamic_cast<TKavrFontStyle*>(back.GetStyle(0));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->Name, "Body");
  EXPECT_EQ(body->Icon, "Pen");
  EXPECT_TRUE(body->Visible);
  // One style can show a different name in each group: the load splits "Main::Body text" at the
  // separator and ties the text to that group.
  EXPECT_EQ(TKavrStyleTable::GetActualName(body, back.GetGroup(0)), "Body text");
  EXPECT_EQ(TKavrStyleTable::GetActualName(body, back.GetGroup(1)), "B");
  EXPECT_EQ(body->ShortCuts, std::vector<std::string>{"5-0042"});
  EXPECT_EQ(body->FontName, "Arial");
  EXPECT_DOUBLE_EQ(body->FontSize, 12.5);
  EXPECT_TRUE(body->Bold);
  EXPECT_FALSE(body->Italic);
  EXPECT_EQ(body->Color, clRed);
  EXPECT_EQ(body->VAlign, 1);
  const auto* para = dynamic_cast<TKavrParaStyle*>(back.GetStyle(1));
  ASSERT_NE(para, nullptr);
  EXPECT_EQ(para->HAlign, 3);
  EXPECT_DOUBLE_EQ(para->MarginLeft, 10.0);
  EXPECT_DOUBLE_EQ(para->Indent, -5);
  EXPECT_DOUBLE_EQ(para->LinesSpacing, 1.5);
  EXPECT_TRUE(para->Clear);
  EXPECT_EQ(para->Revision, "r1");
  const auto* head = dynamic_cast<TKavrComboStyle*>(back.GetStyle(2));
  ASSERT_NE(head, nullptr);
  // These are the loaded table's own objects, so the references were rebuilt from the names in the
  // file.
  EXPECT_EQ(head->FontStyleRef, body);
  EXPECT_EQ(head->ParaStyleRef, para);
  EXPECT_EQ(head->ShortCuts, (std::vector<std::string>{"0-0070", "7-0070"}));
  ASSERT_EQ(back.GetIconsCount(), 1);  // the unused icon was not saved
  EXPECT_EQ(back.GetIconName(0), "PEN");
  // Checking (1, 0) and (0, 1) together shows that columns and rows were not swapped on the way
  // through the text.
  EXPECT_EQ(back.GetIcon("pen").pixel(1, 0), qRgb(255, 0, 0));
  EXPECT_EQ(back.GetIcon("pen").pixel(0, 1), qRgb(255, 255, 255));

  // Saving the loaded table shows that nothing was lost in reading, defaults included, and that an
  // existing file is replaced.
  back.SaveStyleTable(file);  // and the same bytes again
  EXPECT_EQ(*ReadFileBytes(dir / "table.sty"), kFilled);
}

TEST(StyleTable, LoadsByTheRules) {
  TTempFolder dir("styles");
  // A different fill from the first picture named pen, so the check at the end can tell which of
  // the two duplicates was kept.
  const std::string other = PictureText("00123456");
  // StylesCount promises nine styles but six sections exist, and the absent ones add nothing. Of
  // Body's display names, one points to an unknown group and one has no "::". Of its shortcuts,
  // 0-0041 is a plain A and 8-0041 has a modifier digit above 7. Type=256 is read as its low byte
  // 0, a font style, while Type=7 matches no type.
  WriteFileAtomic(dir / "in.sty",
                  Lines({"[Options]", "GroupsCount=3", "DefaultGroup=main", "StylesCount=9", "ImagesCount=3",
                         "[Group0]", "Name=Main", "[Group1]", "Name=MAIN", "Comment=second of the name",
                         "[Group2]", "Name=",
                         "[Style0]", "Type=0", "Name=Body", "Visible=1", "NamesCount=3", "Name0=Main::Body",
                         "Name1=NoSuch::X", "Name2=NoSeparator", "ShortCutsCount=3", "ShortCut0=0-0041",
                         "ShortCut1=8-0041", "ShortCut2=1-0041", "FontSize=16,5",
                         "[Style1]", "Type=7", "Name=Unknown",
                         "[Style2]", "Type=2", "Name=Broken", "FontStyle=Body", "ParaStyle=Missing",
                         "[Style3]", "Type=256", "Visible=1", "NamesCount=0", "FontSize=16.5", "Color=abc",
                         "[Style4]", "Type=1", "Name=Para", "MarginLeft=x", "HAlign=258",
                         "[Style5]", "Type=2", "Name=Good", "FontStyle=BODY", "ParaStyle=para",
                         "[Image0]", "Name=pen", "Image=" + kPenText + "tail",
                         "[Image1]", "Name=PEN", "Image=" + other,
                         "[Image2]", "Name=short", "Image=00FF"}));
  TKavrStyleTable t;
  ASSERT_TRUE(t.LoadStyleTable(dir.Text() + "/in.sty"));
  ASSERT_EQ(t.GetGroupsCount(), 1);  // the second of a name and the unnamed one are dropped
  EXPECT_EQ(t.DefaultGroup, t.GetGroup(0));
  ASSERT_EQ(t.StylesCount(kstNone), 4);  // the unknown type and the combined style without its paragraph style go
  // Style3 has neither a name nor display names in the file: it takes the name of its section and
  // loads hidden in spite of Visible=1.
  const struct {
    const char* Name;
    TKavrStyleType Type;
    bool Visible;
  } expected[] = {{"Body", kstFont, true}, {"Style3", kstFont, false}, {"Para", kstPara, false},
                  {"Good", kstCombo, false}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.GetStyle(i)->Name, expected[i].Name) << i;
    EXPECT_EQ(TKavrStyleTable::ClassToStyleType(t.GetStyle(i)), expected[i].Type) << i;
    EXPECT_EQ(t.GetStyle(i)->Visible, expected[i].Visible) << i;
  }
  const auto* body = static_cast<TKavrFontStyle*>(t.GetStyle(0));
  EXPECT_EQ(body->Names.size(), 1u);
  EXPECT_EQ(body->ShortCuts, std::vector<std::string>{"1-0041"});
  // The file says 16,5, so a decimal comma is read like a point.
  EXPECT_DOUBLE_EQ(body->FontSize, 16.5);
  // A missing key keeps the default value.
  EXPECT_EQ(body->FontName, "Times New Roman");
  const auto* style3 = static_cast<TKavrFontStyle*>(t.GetStyle(1));
  EXPECT_DOUBLE_EQ(style3->FontSize, 16.5);
  EXPECT_EQ(style3->Color, 0);
  const auto* para = static_cast<TKavrParaStyle*>(t.GetStyle(2));
  EXPECT_EQ(para->HAlign, 2);  // the low byte
  // Text that is no number gives 0 and not the default margin of 10, unlike a missing key.
  EXPECT_DOUBLE_EQ(para->MarginLeft, 0);
  const auto* good = static_cast<TKavrComboStyle*>(t.GetStyle(3));
  // The file spells the names BODY and para, so references are matched in any letter case.
  EXPECT_EQ(good->FontStyleRef, body);
  EXPECT_EQ(good->ParaStyleRef, para);
  ASSERT_EQ(t.GetIconsCount(), 1);  // the first of a name in any letter case; the short picture is skipped
  EXPECT_EQ(t.GetImageString(t.GetIconImage(0)), kPenText);  // characters past 2048 ignored

  // A missing or unreadable file fails and keeps the table.
  EXPECT_FALSE(t.LoadStyleTable(dir.Text() + "/none.sty"));
  // A folder exists at the path but cannot be read as a file, which covers the unreadable case
  // beside the missing one.
  std::filesystem::create_directory(dir / "folder.sty");
  EXPECT_FALSE(t.LoadStyleTable(dir.Text() + "/folder.sty"));
  EXPECT_EQ(t.StylesCount(kstNone), 4);
  EXPECT_EQ(t.GetIconsCount(), 1);
}

TEST(StyleTable, CountsFromTheFileDoNotMakeWork) {
  TTempFolder dir("styles");
  // A loop up to the stated counts would run two billion times, so the load has to go by the
  // sections and keys present. The numbers used are still below their counts, and gaps close up:
  // Group7 becomes group 0.
  WriteFileAtomic(dir / "big.sty", Lines({"[Options]", "StylesCount=2000000000", "GroupsCount=2000000000",
                                          "[Style1999999999]", "Type=0", "Name=Far", "NamesCount=2000000000",
                                          "Name1999999998=G::Far away", "[Group7]", "Name=G"}));
  TKavrStyleTable t;
  ASSERT_TRUE(t.LoadStyleTable(dir.Text() + "/big.sty"));
  ASSERT_EQ(t.StylesCount(kstNone), 1);
  EXPECT_EQ(t.GetStyle(0)->Name, "Far");
  EXPECT_EQ(TKavrStyleTable::GetActualName(t.GetStyle(0), t.GetGroup(0)), "Far away");
}

TEST(StyleTable, ShortCuts) {
  // A code is one modifier digit, a dash and four hexadecimal digits. The digit adds 1 for Ctrl, 2
  // for Alt and 4 for Shift, so 3 is Ctrl with Alt. 0-0079 is F10 and the last key allowed alone,
  // while 0-007A is one past it. Lower-case digits are accepted, and an invalid code gives an
  // empty text.
  const struct {
    const char* Code;
    bool Valid;
    const char* UserStr;
  } cases[] = {
      {"5-0042", true, "Ctrl - Shift - B"}, {"0-0070", true, "F1"},  {"7-0070", true, "Ctrl - Alt - Shift - F1"},
      {"0-0041", false, ""},  // a key other than F1 to F10 needs a modifier
      {"8-0041", false, ""},   {"0-007A", false, ""},  {"1-0000", false, ""}, {"1-00G1", false, ""},
      {"1+0041", false, ""},   {"10041", false, ""},   {"1-0041", true, "Ctrl - A"},
      {"1-0007", true, ""},  // valid, but a key without a name
      {"2-00dc", true, "Alt - \\"}, {"4-006A", true, "Shift - (Num *)"}, {"3-0063", true, "Ctrl - Alt - (Num 3)"},
      {"1-00DE", true, "Ctrl - \""}, {"0-0079", true, "F10"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TKavrStyleTable::CorrectShortCut(c.Code), c.Valid) << c.Code;
    EXPECT_EQ(TKavrStyleTable::GetShortCutUserStr(c.Code), c.UserStr) << c.Code;
  }
  EXPECT_EQ(TKavrStyleTable::CreateShortCut(VK_Letter('B'), {ssCtrl, ssShift}), "5-0042");
  EXPECT_EQ(TKavrStyleTable::CreateShortCut(VK_Fn(5), {}), "0-0074");
  EXPECT_EQ(TKavrStyleTable::CreateShortCut(VK_Letter('A'), {}), "");
  EXPECT_EQ(TKavrStyleTable::CreateShortCut(0, {ssCtrl}), "");
  // ssLeft is a mouse button state and no modifier key, so it adds nothing to the digit.
  EXPECT_EQ(TKavrStyleTable::CreateShortCut(VK_OEM_5, {ssAlt, ssLeft}), "2-00DC");
  // Both start with other values to show that parsing replaces them and does not add to them: 6 is
  // 2 + 4, Alt and Shift, and the Ctrl set here must be gone.
  TKeyWord key = 1;
  TShiftState shift{ssCtrl};
  TKavrStyleTable::ParseShortCut("6-0070", key, shift);
  EXPECT_EQ(key, VK_F1);
  EXPECT_EQ(shift, (TShiftState{ssAlt, ssShift}));
  // An invalid code clears both results, so no earlier key or modifier survives.
  TKavrStyleTable::ParseShortCut("0-0041", key, shift);
  EXPECT_EQ(key, 0);
  EXPECT_TRUE(shift.Empty());

  TKavrStyleTable t;  // the last style in table order holding the code, compared exactly
  t.AddStyle(kstFont)->ShortCuts = {"1-0041"};
  t.AddStyle(kstPara)->ShortCuts = {"2-0041", "1-0041"};
  t.AddStyle(kstPara)->ShortCuts = {"1-0042"};
  EXPECT_EQ(t.StyleByShortCut("1-0041"), t.GetStyle(1));
  EXPECT_EQ(t.StyleByShortCut("1-0042"), t.GetStyle(2));
  EXPECT_EQ(t.StyleByShortCut("1-0043"), nullptr);
  // CorrectShortCut takes lower-case digits but the lookup does not match them with upper-case
  // ones. Codes stored by hand should have the upper-case form that CreateShortCut gives.
  t.GetStyle(2)->ShortCuts = {"1-004a"};
  EXPECT_EQ(t.StyleByShortCut("1-004A"), nullptr);
  EXPECT_EQ(t.StyleByShortCut("1-004a"), t.GetStyle(2));
}

TEST(StyleTable, PictureTexts) {
  TKavrStyleTable t;
  // Every 32-bit value reads back as it was, the top byte included; lower-case digits are written upper case; a
  // group that is no hexadecimal makes its pixel 0.
  const std::string text = PictureText("80000005", 3, 7, "12ab34cd");
  std::string bad = PictureText("00FFFFFF");
  // Characters 8 to 15 are the second group, the pixel at (0, 1).
  bad.replace(8, 8, "00FFZZFF");
  // An index of -1 appends, and the result is the new picture's index. A text even one character
  // short of 2048 gives -1 and adds nothing.
  EXPECT_EQ(t.InsertImage(text, -1), 0);
  EXPECT_EQ(t.InsertImage(bad, -1), 1);
  EXPECT_EQ(t.InsertImage(text.substr(0, 2047), -1), -1);
  EXPECT_EQ(t.GetImageString(0), PictureText("80000005", 3, 7, "12AB34CD"));
  // Three groups are compared, so the pixels on both sides of the bad one are seen to be unharmed.
  EXPECT_EQ(t.GetImageString(1).substr(0, 24), "00FFFFFF0000000000FFFFFF");
  EXPECT_EQ(t.GetImageString(2), "");
  EXPECT_EQ(t.GetImageString(-1), "");
  // With two pictures present, 5 is past the end and raises, whereas -1 is the accepted way to
  // append.
  EXPECT_THROW(t.InsertImage(text, 5), EListError);
}

TEST(StyleTable, IconsKeepTheirPictures) {
  TKavrStyleTable t;
  // Added out of alphabetical order on purpose: pictures lie as c, a, b while names sort as A, B,
  // C. An icon's index therefore differs from its picture's index, and mixing them up would show.
  ASSERT_TRUE(t.AddIcon("c", Icon(qRgb(0, 0, 255))));
  ASSERT_TRUE(t.AddIcon("a", Icon(qRgb(255, 0, 0))));
  ASSERT_TRUE(t.AddIcon("b", Icon(qRgb(0, 255, 0))));
  EXPECT_FALSE(t.AddIcon("A", Icon(qRgb(0, 0, 0))));  // the name is taken in any letter case
  EXPECT_FALSE(t.AddIcon("", Icon(qRgb(0, 0, 0))));
  EXPECT_FALSE(t.AddIcon("big", QImage(16, 17, QImage::Format_RGB32)));
  EXPECT_EQ(t.GetIconName(0), "A");  // sorted
  EXPECT_EQ(t.IndexOfIcon("B"), 1);
  EXPECT_EQ(t.IndexOfIcon("z"), -1);
  EXPECT_TRUE(t.GetIcon("z").isNull());
  // Icon index 2 here, but picture index 0. The pictures of A and B move from 1 and 2 to 0 and 1,
  // and their icons must follow or they would show the wrong colour.
  t.DeleteIcon(t.IndexOfIcon("c"));  // the first picture: the later ones move down
  EXPECT_EQ(t.GetIconsCount(), 2);
  EXPECT_EQ(t.Images().Count(), 2);
  EXPECT_EQ(t.GetIcon("a").pixel(5, 5), qRgb(255, 0, 0));
  EXPECT_EQ(t.GetIcon("b").pixel(5, 5), qRgb(0, 255, 0));
  // This picture belongs to no icon. It pushes the pictures of A and B back to 1 and 2.
  EXPECT_EQ(t.InsertImage(PictureText("00FF0000"), 0), 0);  // inserted before them: they move up
  EXPECT_EQ(t.GetIcon("a").pixel(5, 5), qRgb(255, 0, 0));
  EXPECT_EQ(t.GetIcon("b").pixel(5, 5), qRgb(0, 255, 0));
  EXPECT_EQ(t.GetIcon("B").format(), QImage::Format_RGB32);
}

TEST(StyleTable, Groups) {
  TKavrStyleTable t;
  TKavrStyleGroup* main = t.AddGroup("Main_1");
  ASSERT_NE(main, nullptr);
  // Refused are an empty name, one taken in another letter case, a space, the "::" that separates
  // group from display name in the file, and bytes outside ASCII.
  for (const char* name : {"", "main_1", "Two words", "a::b", "\xA8\xE6"}) EXPECT_EQ(t.AddGroup(name), nullptr) << name;
  TKavrStyleGroup* other = t.AddGroup("Other");
  t.DefaultGroup = main;
  TKavrStyle* s = t.AddStyle(kstFont);
  s->Names = {{"In main", main}, {"In other", other}};
  // The default style is not one of the table's listed styles, so deleting a group has to clean
  // its display names as well.
  t.DefaultFontStyle.Names = {{"Default in main", main}};
  EXPECT_EQ(t.GroupIndex("OTHER"), 1);
  t.DeleteGroup(0);
  EXPECT_EQ(t.DefaultGroup, nullptr);
  EXPECT_EQ(t.GetGroupsCount(), 1);
  ASSERT_EQ(s->Names.size(), 1u);
  // Only the entry of the deleted group goes. The other group moves from index 1 to 0, but its
  // pointer stays valid.
  EXPECT_EQ(s->Names[0].Group, other);
  EXPECT_TRUE(t.DefaultFontStyle.Names.empty());  // no display name keeps a freed group
  t.ClearGroups();
  EXPECT_TRUE(s->Names.empty());
}

TEST(StyleTable, StylesAndTheirReferences) {
  TKavrStyleTable t;
  TKavrStyle* font = t.AddStyle(kstFont);
  EXPECT_EQ(font->Name, "DefaultFontStyle");  // a copy of the default style
  EXPECT_EQ(static_cast<TKavrFontStyle*>(font)->FontName, "Times New Roman");
  EXPECT_DOUBLE_EQ(static_cast<TKavrParaStyle*>(t.AddStyle(kstPara))->MarginRight, 10.0);
  auto* combo = static_cast<TKavrComboStyle*>(t.AddStyle(kstCombo));
  EXPECT_EQ(combo->Name, "");
  EXPECT_EQ(combo->FontStyleRef, nullptr);
  EXPECT_EQ(t.AddStyle(3), nullptr);
  EXPECT_EQ(t.StylesCount(kstPara), 1);
  // A number that is none of the three style types counts all styles.
  EXPECT_EQ(t.StylesCount(3), 3);
  EXPECT_EQ(t.GetStyle(3), nullptr);
  // Even an unknown type gives a factory that can be called, and its result is classified as
  // kstNone.
  EXPECT_EQ(TKavrStyleTable::ClassToStyleType(TKavrStyleTable::StyleTypeToClass(9)().get()), kstNone);

  font->Name = "Body";
  combo->FontStyleRef = static_cast<TKavrFontStyle*>(font);
  // The stored name is stale while the pointer is right. The update goes by the pointer and copies
  // the current name, which a rename needs because the file links styles by name.
  combo->FontStyle = "old";
  t.UpdateComboStylesNames(font);
  EXPECT_EQ(combo->FontStyle, "Body");
  TKavrFontStyle* found = nullptr;
  EXPECT_TRUE(t.FontStyle("BODY", found));
  EXPECT_EQ(found, font);
  EXPECT_FALSE(t.FontStyle("none", found));
  // A failed search hands back the default style and not null, so callers must look at the result
  // to know whether the name exists.
  EXPECT_EQ(found, &t.DefaultFontStyle);
  TKavrStyle* any = nullptr;
  EXPECT_FALSE(t.StyleByName(kstFont, "", any));

  // Deleting the font style leaves the combined style on the default font style, never on the freed one; its name
  // stays, so the file still names the missing style and the next load drops the combined style.
  t.DeleteStyle(t.IndexOfStyle(font));
  // From here on the font pointer is dangling and must not be used again.
  EXPECT_EQ(combo->FontStyleRef, &t.DefaultFontStyle);
  EXPECT_EQ(combo->FontStyleRef->FontName, "Times New Roman");
  EXPECT_EQ(combo->FontStyle, "Body");
  EXPECT_THROW(t.DeleteStyle(7), EListError);
  TTempFolder dir("styles");
  t.SaveStyleTable(dir.Text() + "/t.sty");
  TKavrStyleTable back;
  ASSERT_TRUE(back.LoadStyleTable(dir.Text() + "/t.sty"));
  EXPECT_EQ(back.StylesCount(kstCombo), 0);
  EXPECT_EQ(back.StylesCount(kstPara), 1);
}

TEST(StyleTable, FailedSaveKeepsTheOldFile) {
  TTempFolder dir("styles");
  const std::string file = dir.Text() + "/keep.sty";
  WriteFileAtomic(dir / "keep.sty", "old");
  // A write limit far below the table's size: the save fails midway, in a child so the limit stays there.
  const pid_t pid = fork();
  if (pid == 0) {
    // By default this signal would kill the child when the limit is hit. Ignored, it lets the
    // write fail with an error that the save can turn into an exception.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    TKavrStyleTable t;
    // Fifty styles make a text far longer than the 100 bytes allowed.
    for (int i = 0; i < 50; ++i) t.AddStyle(kstFont);
    try {
      t.SaveStyleTable(file);
    } catch (const EStreamError&) {
      // _exit runs no destructors, so the child does not remove the temporary folder that the
      // parent still checks, nor does it go on with the test run. Code 0 means the expected
      // exception came, and 1 that the save claimed success.
      _exit(0);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child ended by a signal has no exit code, so this is checked before the code is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // it raised
  EXPECT_EQ(*ReadFileBytes(dir / "keep.sty"), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no temporary file left

  TKavrStyleTable t;
  // Here the file cannot even be created, since its folder does not exist, and the same exception
  // type is expected.
  EXPECT_THROW(t.SaveStyleTable(dir.Text() + "/no-folder/t.sty"), EStreamError);
}

TEST(StyleTable, AlignmentBytes) {
  // The same byte is read by two separate rules: 3 is justify horizontally but has no vertical
  // meaning and falls back to the base line. From 4 up to 255, the largest byte, both use their
  // first value.
  const struct {
    int Byte;
    TUVAlignType V;
    TUHAlignType H;
  } cases[] = {{0, cuVAlign_Base, cuHAlign_Left},    {1, cuVAlign_Super, cuHAlign_Right},
               {2, cuVAlign_Sub, cuHAlign_Center},   {3, cuVAlign_Base, cuHAlign_Justify},
               {4, cuVAlign_Base, cuHAlign_Left},    {255, cuVAlign_Base, cuHAlign_Left}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetUVAlign(static_cast<std::uint8_t>(c.Byte)), c.V) << c.Byte;
    EXPECT_EQ(GetUHAlign(static_cast<std::uint8_t>(c.Byte)), c.H) << c.Byte;
  }
}

/*
 * Checks that XML read from bytes or files gives a tree of CP1251 strings whatever the encoding of
 * the input, and that the tree can be searched and edited. The encoding tests build the input
 * bytes by hand and compare with text converted by Cp1251FromUtf8. The remaining tests cover input
 * that yields no tree, the search order and the ownership of added children.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Platform_Text.h"
#include "XMLUnit.h"

using platform::Cp1251FromUtf8;
namespace fs = std::filesystem;

namespace {
// The cast keeps the UTF-8 bytes and changes just the character type, as u8 literals are char8_t
// here.
std::string Utf8(const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); }
}  // namespace

TEST(XMLUnit, CyrillicInEveryEncodingReachesCallersAsCp1251) {
  const std::string title = Cp1251FromUtf8(u8"Руководство");
  const std::string word = Cp1251FromUtf8(u8"Ёлка");
  struct Case {
    const char* label;
    std::string bytes;
  };
  const Case cases[] = {
      {"declared windows-1251",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?><design orguser=\"" + title + "\"><" + word + "/></design>"},
      {"undeclared cp1251", "<design orguser=\"" + title + "\"><" + word + "/></design>"},
      {"declared utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><design orguser=\"" + Utf8(u8"Руководство") +
                             "\"><" + Utf8(u8"Ёлка") + "/></design>"},
      {"utf-8 with bom", "\xEF\xBB\xBF<design orguser=\"" + Utf8(u8"Руководство") + "\"><" + Utf8(u8"Ёлка") +
                             "/></design>"},
  };
  for (const auto& c : cases) {
    // The undeclared CP1251 case is settled by its first two letters: byte D0 calls for a
    // continuation byte, F3 is none, so the text is not valid UTF-8.
    auto root = LoadXMLFromBytes(c.bytes);
    ASSERT_TRUE(root) << c.label;
    EXPECT_EQ(root->ElementName, "design") << c.label;
    EXPECT_EQ(root->GetFAttr("orguser"), title) << c.label;
    ASSERT_EQ(root->GetFCount(), 1) << c.label;
    EXPECT_EQ(root->GetFItems(0)->ElementName, word) << c.label;
    EXPECT_EQ(root->GetFItems(0)->Parent, root.get()) << c.label;
  }
}

// A file that names no encoding: CP1251 unless its bytes are UTF-8 that shows it.
TEST(XMLUnit, UndeclaredEncodingRule) {
  struct Case {
    const char* label;
    std::string value;     // the bytes of the attribute value in the file
    std::string expected;  // what callers get (CP1251)
  };
  const Case cases[] = {
      {"cp1251 that is valid utf-8 by accident", Cp1251FromUtf8(u8"РЁ"), Cp1251FromUtf8(u8"РЁ")},
      {"cp1251 capitals with symbols", Cp1251FromUtf8(u8"ВЁ РЁ С«"), Cp1251FromUtf8(u8"ВЁ РЁ С«")},
      {"cp1251 lowercase", Cp1251FromUtf8(u8"Ёлка"), Cp1251FromUtf8(u8"Ёлка")},
      {"utf-8 from an editor", Utf8(u8"Руководство"), Cp1251FromUtf8(u8"Руководство")},
      {"utf-8 capitals with a dash", Utf8(u8"ШТАТ — 2"), Cp1251FromUtf8(u8"ШТАТ — 2")},
      {"utf-8 with the numero sign", Utf8(u8"№ 5"), Cp1251FromUtf8(u8"№ 5")},
      {"ascii", "plain", "plain"},
  };
  for (const auto& c : cases) {
    // A declaration without an encoding must be treated like no declaration at all, so each value
    // is tried both ways. In the first case the bytes D0 A8 are valid UTF-8 for U+0428, which lies
    // below the lowercase range starting at U+0430, so they stay CP1251. The dash and the numero
    // sign start with E2, a three-byte lead, which is enough to show UTF-8.
    for (const std::string& head : {std::string(), std::string("<?xml version=\"1.0\"?>\r\n")}) {
      auto root = LoadXMLFromBytes(head + "<design orguser=\"" + c.value + "\"/>");
      ASSERT_TRUE(root) << c.label;
      EXPECT_EQ(root->GetFAttr("orguser"), c.expected) << c.label << (head.empty() ? "" : ", declaration");
    }
  }
  // A declaration decides over the rule.
  auto declared = LoadXMLFromBytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?><d v=\"" + Utf8(u8"Ш") + "\"/>");
  ASSERT_TRUE(declared);
  // These are the same bytes, D0 A8, as in the accidental case above; the declaration alone turns
  // them into one letter instead of two.
  EXPECT_EQ(declared->GetFAttr("v"), Cp1251FromUtf8(u8"Ш"));
}

TEST(XMLUnit, MissingAndMalformedFilesGiveNil) {
  const fs::path dir = platform::PrivateTempDir() / "xml";
  fs::create_directories(dir);
  platform::WriteFileAtomic(dir / "bad.xml", "<a><b></a>");
  platform::WriteFileAtomic(dir / "empty.xml", "");
  platform::WriteFileAtomic(dir / "good.xml", "<a x='1'/>");
  EXPECT_EQ(LoadXMLFromFile(dir / "missing.xml"), nullptr);
  // The closing tag does not match the open element, so the parser fails and the partial tree is
  // not returned.
  EXPECT_EQ(LoadXMLFromFile(dir / "bad.xml"), nullptr);
  EXPECT_EQ(LoadXMLFromFile(dir / "empty.xml"), nullptr);
  // A directory exists but cannot be read as a file, and must give nil like a missing one.
  EXPECT_EQ(LoadXMLFromFile(dir), nullptr);
  ASSERT_NE(LoadXMLFromFile(dir / "good.xml"), nullptr);
  EXPECT_EQ(LoadXMLFromFile(dir / "good.xml")->GetFAttr("x"), "1");
}

TEST(XMLUnit, SearchesAndEditing) {
  auto root = LoadXMLFromBytes(
      "<pict id='root'><logo file='logo.bmp'/><group><item id='a' file='1.bmp'/><item id='b'/></group>"
      "<item id='a' file='2.bmp'/></pict>");
  ASSERT_TRUE(root);
  EXPECT_EQ(FindFirstXMLAttr("id", "root", root.get()), root.get());  // the root itself counts
  TXMLElement* a = FindFirstXMLAttr("id", "a", root.get());
  ASSERT_TRUE(a);
  // The search pushes children on its stack from last to first, so they are popped in document
  // order: logo, then group and its items, and the later item with 2.bmp would come last.
  EXPECT_EQ(a->GetFAttr("file"), "1.bmp");  // pre-order: the nested one comes first
  // Name and attribute must match on the same element: the logo has no id, and the elements with
  // id "a" are items.
  EXPECT_EQ(FindFirstXMLAttr("id", "a", root.get(), "logo"), nullptr);
  EXPECT_EQ(FindFirstXMLAttr("id", "zz", root.get()), nullptr);
  EXPECT_EQ(FindFirstXMLAttr("id", "a", nullptr), nullptr);
  EXPECT_EQ(GetChildByName("group", root.get())->GetFCount(), 2);
  EXPECT_EQ(GetChildByName("none", root.get()), nullptr);
  EXPECT_EQ(GetChildByName("group", nullptr), nullptr);
  // An absent attribute reads the same as an empty one; HasFAttr tells them apart.
  EXPECT_EQ(a->GetFAttr("absent"), "");
  EXPECT_EQ(root->GetFItems(99), nullptr);

  TXMLElement e;
  e.SetFElementName("document");
  e.SetFAttr("maxid", "1");
  e.SetFAttr("maxid", "2");
  EXPECT_EQ(e.Attributes.size(), 1u);
  EXPECT_EQ(e.GetFAttr("maxid"), "2");
  TXMLElement* c1 = e.AddItem(-1);
  // Index 0 inserts before the existing child. The pointer c1 stays valid, because the vector
  // moves the owning pointers and not the elements.
  TXMLElement* c0 = e.AddItem(0);
  EXPECT_EQ(e.GetFItems(0), c0);
  EXPECT_EQ(e.GetFItems(1), c1);
  EXPECT_EQ(c1->Parent, &e);
}

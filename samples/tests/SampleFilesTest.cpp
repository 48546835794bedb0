// The design folder, the catalogue files and the binary files of the generated publication: what the viewer reads
// at start (owner, logo, codification), codes that fit the codification, and pictures, sound and PDF that their
// readers accept.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>

#include "Platform_Numbers.h"
#include "Platform_StoredFiles.h"
#include "Platform_Video.h"
#include "SampleTestSupport.h"

using namespace samples_test;
namespace id = samples::sample_ids;

namespace {

fs::path Publication() { return samples::SharedSamplePublication(); }
fs::path Design() { return Publication() / "Design"; }

std::uint32_t LE(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t v = 0;
  for (int i = count - 1; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}

std::vector<fs::path> FilesWithExtension(std::string_view ext) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(Publication()))
    if (e.is_regular_file() && platform::SameText(platform::ExtractFileExt(platform::FromFsPath(e.path())), ext))
      out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The parts of a realization of the codification document, group references expanded one level.
std::vector<const TXMLElement*> CodeParts(TXMLElement* root, std::string_view realization) {
  std::vector<const TXMLElement*> parts;
  TXMLElement* r = FindFirstXMLAttr("id", realization, root, "realization");
  for (int i = 0; r && i < r->GetFCount(); ++i) {
    const TXMLElement* child = r->GetFItems(i);
    if (child->ElementName != "groupref") {
      parts.push_back(child);
      continue;
    }
    const TXMLElement* group = FindFirstXMLAttr("id", child->GetFAttr("ref"), root);
    for (int k = 0; group && group->ElementName == "group" && k < group->GetFCount(); ++k)
      parts.push_back(group->GetFItems(k));
  }
  return parts;
}

// Whether a code has the layout of the parts: separators literally, fields by their masks.
bool FitsCode(std::string_view code, const std::vector<const TXMLElement*>& parts) {
  std::size_t pos = 0;
  for (const TXMLElement* part : parts) {
    const std::string text = part->GetFAttr(part->ElementName == "separator" ? "type" : "fieldmask");
    if (code.substr(pos, text.size()).size() != text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(code[pos + i]);
      const bool upper = c >= 'A' && c <= 'Z';
      const bool ok = part->ElementName == "separator" ? c == static_cast<unsigned char>(text[i])
                      : text[i] == 'X'                 ? platform::IsAsciiDigit(c)
                      : text[i] == 'A'                 ? upper
                      : text[i] == 'Y'                 ? platform::IsAsciiDigit(c) || upper
                                                       : text[i] == '?';
      if (!ok) return false;
    }
    pos += text.size();
  }
  return !parts.empty() && pos == code.size();
}

// The short code of a field-state string over the parts: each field's Text, each separator's literal.
std::string ShortCode(const std::string& states, const std::vector<const TXMLElement*>& parts) {
  std::vector<std::string> tokens;
  const std::string sep = states.substr(1, static_cast<std::size_t>(states[0] - '0'));
  for (std::size_t pos = 1 + sep.size();;) {
    const std::size_t end = states.find(sep, pos);
    tokens.push_back(states.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end + sep.size();
  }
  std::string out;
  for (const TXMLElement* part : parts) {
    if (part->ElementName == "separator") out += part->GetFAttr("type");
    for (std::size_t i = 0; part->ElementName == "field" && i + 3 < tokens.size(); i += 5)
      if (tokens[i] == part->GetFAttr("id")) out += tokens[i + 3];
  }
  return out;
}

TEST(SampleFiles, DesignFolderGivesOwnerLogoAndPictures) {
  const auto design = LoadXml(Design(), "design.xml");
  ASSERT_TRUE(design);
  EXPECT_EQ(platform::Utf8FromCp1251(design->GetFAttr("orguser")), U(u8"АО «Завод электроавтоматики»"));

  const auto pict = LoadXml(Design() / "pict", "pict.xml");
  ASSERT_TRUE(pict);
  ASSERT_FALSE(pict->GetFAttr("logo").empty());
  EXPECT_TRUE(fs::is_regular_file(Design() / "pict" / platform::ToFsPath(pict->GetFAttr("logo"))));
  // Every picture entry exists, among them the heading picture and the notice icon the documents name.
  std::set<std::string> ids;
  for (int i = 0; i < pict->GetFCount(); ++i) {
    const TXMLElement* e = pict->GetFItems(i);
    ids.insert(e->GetFAttr("id"));
    EXPECT_TRUE(fs::is_regular_file(Design() / "pict" / platform::ToFsPath(e->GetFAttr("file"))))
        << e->GetFAttr("file");
  }
  EXPECT_EQ(ids, (std::set<std::string>{"head_general", "warning"}));

  const auto templates = LoadXml(Design() / "template", "template.xml");
  ASSERT_TRUE(templates);
  for (int i = 0; i < templates->GetFCount(); ++i) {
    const TXMLElement* t = templates->GetFItems(i);
    if (t->GetFAttr("type") == "1") {
      EXPECT_TRUE(LoadXml(Design() / "template" / platform::ToFsPath(t->GetFAttr("elementname")), "catalog.xml"));
    }
  }
}

// Every data-module code fits the realization "dmcode", every catalogue item code "itemcode", and an item's
// stored field states give its code back.
TEST(SampleFiles, CodesFitTheCodification) {
  const auto codific = LoadXml(Design() / "codific", "codific.xml");
  ASSERT_TRUE(codific);
  const auto dmParts = CodeParts(codific.get(), "dmcode");
  const auto itemParts = CodeParts(codific.get(), "itemcode");
  ASSERT_EQ(dmParts.size(), 5u);  // the group's field, separator, field, then separator and field
  ASSERT_EQ(itemParts.size(), 3u);
  // Every lookup by "id" finds the first element of the whole document, so ids are unique across it; the field
  // marked as the chapter number is the first of the data-module code.
  std::set<std::string> ids;
  std::function<void(const TXMLElement*)> collect = [&](const TXMLElement* e) {
    if (const std::string eid = e->GetFAttr("id"); !eid.empty()) {
      EXPECT_TRUE(ids.insert(eid).second) << eid;
    }
    for (int i = 0; i < e->GetFCount(); ++i) collect(e->GetFItems(i));
  };
  collect(codific.get());
  EXPECT_EQ(dmParts[0]->GetFAttr("chpnum"), "1");

  auto db = OpenDatabase(Publication());
  int dataModules = 0, items = 0;
  for (const auto& n : ShownNodes(*db)) {
    SCOPED_TRACE(StoredID(n));
    if (auto s = AsSection(n); s && s->GetSectionType() == pstDataModule) {
      ++dataModules;
      EXPECT_TRUE(FitsCode(n->GetRSRV1(), dmParts)) << n->GetRSRV1();
      // The same code as field states (what the print layout reads the chapter number from): five tokens per
      // field of the realization, giving the code back.
      const std::string states = n->GetRSRV2();
      ASSERT_TRUE(states.starts_with("2::")) << states;
      EXPECT_EQ(std::count(states.begin(), states.end(), ':') / 2, 5 * 3) << states;
      EXPECT_EQ(ShortCode(states, dmParts), n->GetRSRV1()) << states;
    }
    auto d = AsDocument(n);
    if (!d || d->GetDocumentType() != pdtCatalogItem) continue;
    ++items;
    EXPECT_TRUE(FitsCode(n->GetRSRV1(), itemParts)) << n->GetRSRV1();
    const auto main = LoadXml(d->GetDirectory(), "CatalogueItemMain.xml");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->GetFAttr("item_id"), StoredID(n));
    TXMLElement* code = FindFirstXMLAttr("attr_id", "code", main.get());
    ASSERT_TRUE(code && code->GetFCount() == 1);
    EXPECT_EQ(code->GetFAttr("attr_type"), "6");
    EXPECT_EQ(ShortCode(code->GetFItems(0)->GetFAttr("val"), itemParts), n->GetRSRV1());
    // Its places in the catalogue's two illustrations: a product of each illustration's file, linking back to it.
    TXMLElement* places = FindFirstXMLAttr("attr_type", "1", main.get());
    ASSERT_TRUE(places && places->GetFCount() == 2);
    for (int i = 0; i < places->GetFCount(); ++i) {
      const auto illustration = AsDocument(db->GetNodeByID(places->GetFItems(i)->GetFAttr("schema_id")));
      ASSERT_TRUE(illustration);
      const auto ill = LoadXml(illustration->GetDirectory(), "illustration.xml");
      ASSERT_TRUE(ill);
      const TXMLElement* product = FindFirstXMLAttr("id", places->GetFItems(i)->GetFAttr("product_id"), ill.get(), "product");
      ASSERT_TRUE(product);
      EXPECT_EQ(product->GetFAttr("link"), n->GetID());
    }
    // A file of its folder ("5") names a file that is there; a link ("7") names a data module.
    if (TXMLElement* file = FindFirstXMLAttr("attr_type", "5", main.get())) {
      ASSERT_EQ(file->GetFCount(), 1);
      EXPECT_TRUE(platform::ExistingStoredName(d->GetDirectory(), file->GetFItems(0)->GetFAttr("val")));
    }
    if (TXMLElement* link = FindFirstXMLAttr("attr_type", "7", main.get())) {
      ASSERT_EQ(link->GetFCount(), 1);
      const std::string target = link->GetFItems(0)->GetFAttr("val");
      ASSERT_TRUE(target.starts_with("LINK:"));
      EXPECT_TRUE(db->GetNodeByID(target.substr(target.rfind('|') + 1))) << target;
    }
  }
  EXPECT_EQ(dataModules, 8);
  EXPECT_EQ(items, 2);
}

// Every XML file is CP1251 with its declaration and loads; every picture decodes at the size its header gives.
TEST(SampleFiles, XmlFilesAndPicturesLoad) {
  const auto xml = FilesWithExtension(".xml");
  EXPECT_GE(xml.size(), 16u);
  for (const fs::path& file : xml) {
    SCOPED_TRACE(file.string());
    const std::string bytes = platform::ReadFileBytes(file).value_or("");
    EXPECT_TRUE(bytes.starts_with("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"));
    EXPECT_TRUE(LoadXMLFromFile(file));
  }
  const auto pictures = FilesWithExtension(".bmp");
  EXPECT_EQ(pictures.size(), 9u);  // the long description's wide scheme among them, the pumps in both illustrations
  for (const fs::path& file : pictures) {
    SCOPED_TRACE(file.string());
    const std::string bytes = platform::ReadFileBytes(file).value_or("");
    ASSERT_GE(bytes.size(), 54u);
    QImage image;
    ASSERT_TRUE(image.loadFromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), "BMP"));
    EXPECT_EQ(image.width(), static_cast<int>(LE(bytes, 18, 4)));
    EXPECT_EQ(image.height(), static_cast<int>(LE(bytes, 22, 4)));
    EXPECT_EQ(LE(bytes, 2, 4), bytes.size());
  }
}

// The bytes of the one file of the publication with the extension: a RIFF file of the form given whose length
// field counts the rest of the file; empty (and a failure) otherwise.
std::string OnlyRiffFile(std::string_view ext, std::string_view form, std::size_t minSize) {
  const auto files = FilesWithExtension(ext);
  EXPECT_EQ(files.size(), 1u);
  if (files.size() != 1) return {};
  std::string b = platform::ReadFileBytes(files[0]).value_or("");
  EXPECT_GE(b.size(), minSize);
  if (b.size() < minSize || b.substr(0, 4) != "RIFF" || LE(b, 4, 4) != b.size() - 8 || b.substr(8, 4) != form) {
    ADD_FAILURE() << "not a RIFF " << form << " file: " << files[0];
    return {};
  }
  return b;
}

TEST(SampleFiles, SoundIsPcmWave) {
  const std::string b = OnlyRiffFile(".wav", "WAVE", 44);
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b.substr(12, 4), "fmt ");
  EXPECT_EQ(LE(b, 20, 2), 1u);                // PCM
  EXPECT_EQ(LE(b, 22, 2), 1u);                // mono
  EXPECT_EQ(LE(b, 28, 4), LE(b, 24, 4) * 2);  // bytes per second = rate x block
  EXPECT_EQ(b.substr(36, 4), "data");
  EXPECT_EQ(LE(b, 40, 4), b.size() - 44);
  EXPECT_GT(LE(b, 40, 4), LE(b, 28, 4) / 4);  // longer than a quarter second
}

// The video's container gives the player its size and length.
TEST(SampleFiles, VideoIsAShortUncompressedAvi) {
  ASSERT_FALSE(OnlyRiffFile(".avi", "AVI ", 12).empty());
  const platform::TVideoInfo info = platform::ProbeVideoFile(FilesWithExtension(".avi").front());
  EXPECT_EQ(info.Width, 120);
  EXPECT_EQ(info.Height, 90);
  EXPECT_EQ(info.Length, 1000);
}

// The cross-reference table points at every object, and "startxref" at the table.
TEST(SampleFiles, ManualIsWellFormedPdf) {
  // The manual is attached to the introduction and to the first catalogue item.
  const auto pdf = FilesWithExtension(".pdf");
  ASSERT_EQ(pdf.size(), 2u);
  ASSERT_EQ(platform::ReadFileBytes(pdf[0]), platform::ReadFileBytes(pdf[1]));
  const std::string b = platform::ReadFileBytes(pdf[0]).value_or("");
  ASSERT_TRUE(b.starts_with("%PDF-1.4\n"));
  ASSERT_TRUE(b.ends_with("%%EOF\n"));
  const std::size_t sx = b.rfind("startxref\n");
  ASSERT_NE(sx, std::string::npos);
  const std::size_t xref =
      static_cast<std::size_t>(platform::StrToInt(b.substr(sx + 10, b.find('\n', sx + 10) - (sx + 10))));
  ASSERT_EQ(b.compare(xref, 5, "xref\n"), 0);
  const std::size_t countAt = xref + 7;  // after "xref\n0 "
  const int count = platform::StrToInt(b.substr(countAt, b.find('\n', countAt) - countAt));
  EXPECT_GE(count, 6);
  std::size_t entry = b.find('\n', countAt) + 1 + 20;  // object 0 is the free head
  for (int obj = 1; obj < count; ++obj, entry += 20) {
    const std::size_t offset = static_cast<std::size_t>(platform::StrToInt(b.substr(entry, 10)));
    EXPECT_EQ(b.substr(offset, b.find('\n', offset) - offset), platform::IntToStr(obj) + " 0 obj") << obj;
  }
  EXPECT_NE(b.find("/Type /Catalog"), std::string::npos);
  EXPECT_EQ(b.find("CreationDate"), std::string::npos);
}

}  // namespace

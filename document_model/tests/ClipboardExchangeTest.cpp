// Clipboard exchange of segments: what a copy puts on the clipboard, which format a paste takes, and the files that
// travel through the clipboard folder. Most cases use an in-memory clipboard; the last ones go through the desktop
// clipboard of the offscreen platform.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include "InOutTestSupport.h"
#include "KelmFixtures.h"
#include "Kelm_SDK_InOut.h"
#include "Platform_Clipboard.h"
#include "Platform_Text.h"

using namespace inout_test;
using kelm_test::Cp;
using kelm_test::KelmBuilder;
using platform::TClipboardFormat;

namespace {

// UFile is among the empty elements, which is why ImageMarkup can leave its tag unclosed. The name
// Kelm_Segment is what a paste expects; other well-formed markup is refused with
// OEKelm_SDK_Kelm_WrongMarkUpName.
const std::string kSegmentHeader =
    "<Kelm_Segment  Version = \"4.7\" >\r\n\r\n<EmptyElements>\r\n  <UChars>\r\n  <UControlParam>\r\n  <UCol>\r\n"
    "  <UFile>\r\n</EmptyElements>\r\n\r\n";

// Segment markup with the given attributes of the root and content.
std::string SegmentMarkup(const std::string& rootAttrs, const std::string& content) {
  return kSegmentHeader + "<USegment " + rootAttrs + " >" + content + "</USegment>\r\n";
}

std::string ImageMarkup(const std::string& name, bool absPath = false) {
  // The identifiers are the same for each image, as the tests look only at file names. AbsPath = 1
  // marks the name as a full path instead of one relative to the segment's FilePath.
  return "<UImage ID = 7 ><UFile ID = 8 Name = \"" + name + "\"" + (absPath ? " AbsPath = 1" : "") + " ></UImage>";
}

class ClipboardExchange : public ::testing::Test {
 protected:
  ClipboardExchange() {
    // The converter holds a plain pointer to the fixture's clipboard. Both defaults are replaced
    // here, so these tests touch neither the desktop clipboard nor the user's own folder.
    io.Clipboard = &clipboard;
    io.ClipboardPath = clipFolder.Text();
  }
  TUPtr<TUSegment> Paste(bool textOnly = false) {
    // The paragraph and run of t serve as the templates for pasted content, and target is the
    // folder that receives pasted files.
    return io.ImportUSegmentFromClipboard(target.Text(), *t.Paragraph, *t.Chars, textOnly);
  }

  // Members are destroyed in reverse order, so the clipboard and the folders declared before io
  // outlive it.
  platform::TMemoryClipboard clipboard;
  TempFolder clipFolder{"clipboard"};
  TempFolder source{"source"};
  TempFolder target{"target"};
  TUInOut io;
  TextTemplates t;
};

}  // namespace

TEST_F(ClipboardExchange, CopyPutsTextAndMarkupAndTheFiles) {
  source.Write("pict/a.bmp", "a");
  // The names differ from pict/a.bmp only in folder and letter case, so a flat clipboard folder
  // that ignores case cannot hold both under one name.
  source.Write("b/A.BMP", "other a");
  source.Write("c.bmp", "c");
  clipFolder.Write("c.bmp", "stale");
  TUPtr<TUDocument> doc = kelm_test::NewDocument(source.Text());
  doc->DocumentPath = "/docs/index.sgm";
  KelmBuilder b(doc.get());
  TUPtr<TUSegment> seg = TUSegment::Create(doc.get());
  seg->Parent = nullptr;
  // The line break inside the second run comes out of the plain text as the no-break space 0xA0,
  // so it is not mistaken for the end of a paragraph.
  TUParagraph* p = b.Paragraph(seg.get(), {"first", "\nline"});
  b.Media(p, "pict\\a.bmp");
  b.Media(p, "b\\a.bmp");  // another file of the same name
  // This is the file of the first reference in another letter case. It must share that file's
  // copy, so the third name expected below is a.bmp again and not a2.bmp.
  b.Media(p, "pict\\A.bmp");
  b.Media(p, "missing.bmp");
  b.Paragraph(seg.get(), {Cp(u8"вторая")});
  TUTable* conRef = b.Table(b.Paragraph(seg.get()), {{"cell"}});
  conRef->ConRef = "DMC|T";
  b.Media<TUImage>(p, "c.bmp");
  // The export takes the segment over, and the counter shows that it is released exactly once.
  int released = 0;
  seg->OnRelease = [&](TUObject*) { ++released; };

  io.ExportUSegmentToClipboard(std::move(seg));
  EXPECT_EQ(released, 1);
  // Both formats must arrive in one SetData call, since a second call would replace the content of
  // the first.
  EXPECT_EQ(clipboard.SetCount, 1);
  ASSERT_EQ(clipboard.Content.size(), 2u);
  // Three paragraphs give three line ends. Images add no text, and the table's paragraph comes out
  // as an empty line without the word from its cell.
  EXPECT_EQ(clipboard.GetData(platform::cbText), "first\xA0line\r\n" + Cp(u8"вторая") + "\r\n\r\n");

  const auto markup = clipboard.GetData(platform::cbKelmSegment);
  ASSERT_TRUE(markup);
  platform::TMemoryStream s(*markup);
  TUPtr<TUSegment> back = TUSegment::CreateFromStream(s, cuKelmFormat_SGM);
  // A copied segment carries the path of its document as its ID, and FilePath names the clipboard
  // folder, where the paste will look for the files.
  EXPECT_EQ(back->ID, "/docs/index.sgm");
  EXPECT_EQ(back->FilePath, clipFolder.Text());
  // Each file under its own name as the reference writes it; another file of that name takes the next free one.
  EXPECT_EQ(FileNames(*back), (std::vector<std::string>{"a.bmp", "a1.bmp", "a.bmp", "", "c.bmp"}));
  // The reference to missing.bmp has an empty name in the markup and leaves no file behind.
  EXPECT_EQ(clipFolder.Files(), (std::vector<std::string>{"a.bmp", "a1.bmp", "c.bmp"}));
  EXPECT_EQ(clipFolder.Read("a1.bmp"), "other a");
  EXPECT_EQ(clipFolder.Read("c.bmp"), "c");  // own names overwrite what an earlier copy left
  for (TUObject* obj : back->Children())
    if (auto* table = dynamic_cast<TUTable*>(obj)) {
      // The reference set on the table is dropped from the copy.
      EXPECT_EQ(table->ConRef, "");
    }
}

TEST_F(ClipboardExchange, PasteTakesTheFirstFormatPresent) {
  using platform::cbBitmap;
  using platform::cbKelmSegment;
  using platform::cbMetafilePicture;
  using platform::cbRichText;
  using platform::cbText;
  // The ID 42 is a mark that no other format produces, so it tells below that the markup was
  // taken.
  const std::string markup = SegmentMarkup("ID = 42 FilePath = \"\"", "<UParagraph ID = 5 ></UParagraph>");
  // The formats stand in the data in an order that differs from the expected preference, so the
  // result cannot come from taking the first entry. Together the cases put markup and bitmap
  // before RTF, RTF before a metafile, and a metafile before text.
  const struct {
    const char* what;
    platform::TClipboardData data;
    bool textOnly;
    std::string taken;  // "markup", "bitmap", "rtf", "text", "empty" or the error
  } cases[] = {
      {"markup before RTF", {{cbRichText, "{\\rtf1}"}, {cbText, "t"}, {cbKelmSegment, markup}}, false, "markup"},
      {"bitmap before RTF", {{cbText, "t"}, {cbRichText, "{\\rtf1}"}, {cbBitmap, "BM.."}}, false, "bitmap"},
      {"RTF before text", {{cbText, "t"}, {cbRichText, "{\\rtf1 r\\par}"}}, false, "rtf"},
      {"RTF before a metafile", {{cbMetafilePicture, "wmf"}, {cbRichText, "{\\rtf1 r\\par}"}}, false, "rtf"},
      // A metafile comes before text; one that cannot be played fails the paste.
      {"metafile before text", {{cbText, "t"}, {cbMetafilePicture, "wmf"}}, false, "OEGeneral_InvalidFileFormat"},
      {"text alone", {{cbText, "t"}}, false, "text"},
      {"nothing", {}, false, "empty"},
      {"text only", {{cbKelmSegment, markup}, {cbBitmap, "BM.."}, {cbText, "t"}}, true, "text"},
      {"text only without text", {{cbKelmSegment, markup}, {cbBitmap, "BM.."}}, true, "empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clipboard.SetData(c.data);
    TUPtr<TUSegment> seg;
    const auto error = ErrorOf([&] { seg = Paste(c.textOnly); });
    if (error) {
      // An error is compared with the expected outcome too, so a paste that fails where content
      // was expected does not pass unnoticed.
      EXPECT_EQ(error->Id, c.taken);
      continue;
    }
    ASSERT_TRUE(seg);
    // The source is recognised by its traces: plain text leaves an empty ID, while bitmap, RTF and
    // an empty result share the ID 0 and are told apart by content. If nothing fits, the question
    // mark stays and the comparison fails.
    std::string taken = "?";
    if (seg->ID == "42") taken = "markup";
    if (seg->ID == "" && Lines(*seg) == std::vector<std::string>{"t|$"}) taken = "text";
    if (seg->ID == "0" && seg->Objects.Count() == 1 && dynamic_cast<TUImage*>(seg->Objects[0])) taken = "bitmap";
    if (seg->ID == "0" && seg->Objects.empty()) taken = "empty";
    if (seg->ID == "0" && Lines(*seg) == std::vector<std::string>{"r|$"}) taken = "rtf";
    EXPECT_EQ(taken, c.taken);
  }
}

TEST_F(ClipboardExchange, PastedMarkupTakesItsFilesFromTheClipboardFolderOnly) {
  clipFolder.Write("pic.bmp", "from the clipboard");
  clipFolder.Write("sub/deep.bmp", "deep");
  // This file has the same name as the one in the clipboard folder but other bytes, so the content
  // read back at the end shows which of the two was copied.
  source.Write("pic.bmp", "from where the markup points");
  source.Write("secret.txt", "secret");
  // The five references are a plain name, a subfolder in another letter case, a relative path that
  // climbs out of the folder, a full path elsewhere and a file that does not exist. Only the first
  // two may bring a file.
  const std::string content = "<UParagraph ID = 5 >" + ImageMarkup("pic.bmp") + ImageMarkup("SUB\\deep.bmp") +
                              ImageMarkup("..\\source\\secret.txt") + ImageMarkup(source.File("secret.txt"), true) +
                              ImageMarkup("missing.bmp") + "</UParagraph>";
  // The first three paths are spellings of the clipboard folder: plain, with a trailing backslash,
  // and by way of a subfolder and back. All must be recognised as the same folder.
  const struct {
    std::string filePath;  // the folder the markup says its files are in
    std::vector<std::string> names;
  } cases[] = {
      {clipFolder.Text(), {"pic1.bmp", "deep.bmp", "", "", ""}},
      {clipFolder.Text() + "\\", {"pic1.bmp", "deep.bmp", "", "", ""}},
      {clipFolder.Text() + "/sub/..", {"pic1.bmp", "deep.bmp", "", "", ""}},
      // Files said to lie elsewhere are not the clipboard folder's files of the same names.
      {source.Text(), {"", "", "", "", ""}},
      {"", {"", "", "", "", ""}},
  };
  const auto put = [&](const std::string& filePath) {
    // A zero byte and further bytes follow the markup, and the paste must stop reading at the
    // zero.
    clipboard.SetData(
        {{platform::cbKelmSegment, SegmentMarkup("ID = \"/docs/index.sgm\" FilePath = \"" + filePath + "\"", content) +
                                       std::string(1, '\0') + "trailing bytes"}});
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filePath);
    TempFolder into("into");
    // The target already holds this name in capitals, so pic.bmp has to become pic1.bmp. The file
    // from the subfolder lands directly in the target as deep.bmp.
    into.Write("PIC.BMP", "taken");
    put(c.filePath);
    TExceptionRecorder recorder;
    TUPtr<TUSegment> seg = io.ImportUSegmentFromClipboard(into.Text(), *t.Paragraph, *t.Chars, false);
    EXPECT_EQ(seg->ID, "/docs/index.sgm");  // pasting into the same document keeps the identifiers
    EXPECT_EQ(seg->FilePath, into.Text());
    EXPECT_EQ(FileNames(*seg), c.names);
    const bool copied = !c.names[0].empty();
    // Capitals sort before small letters, so PIC.BMP comes first in the list. If nothing is
    // copied, only this file from before the paste remains.
    const std::vector<std::string> files =
        copied ? std::vector<std::string>{"PIC.BMP", "deep.bmp", "pic1.bmp"} : std::vector<std::string>{"PIC.BMP"};
    EXPECT_EQ(into.Files(), files);
    EXPECT_EQ(into.Read("pic1.bmp"), copied ? std::optional<std::string>("from the clipboard") : std::nullopt);
    // References that are turned down just lose their names; no error is reported for them.
    EXPECT_TRUE(recorder.Entries.empty());
  }

  // Into a document that was never saved the content still comes, without its files, and the reason is reported.
  put(clipFolder.Text());
  TExceptionRecorder recorder;
  TUPtr<TUSegment> unsaved = io.ImportUSegmentFromClipboard("", *t.Paragraph, *t.Chars, false);
  EXPECT_EQ(FileNames(*unsaved), (std::vector<std::string>{"", "", "", "", ""}));
  ASSERT_FALSE(recorder.Entries.empty());
  EXPECT_EQ(recorder.Entries[0].Id, "OEKelm_SDK_InOut_NoTargetFolder");
}

TEST_F(ClipboardExchange, PastedMarkupErrorsPassToTheCaller) {
  // The markup breaks off after its header. Which error comes is left open; the test asks only
  // that the caller gets one.
  clipboard.SetData({{platform::cbKelmSegment, "<Kelm  Version = \"4.7\" >"}});
  EXPECT_TRUE(ErrorOf([&] { Paste(); }));
  clipboard.SetData({{platform::cbKelmSegment,
                      "<Kelm  Version = \"4.7\" >\r\n<EmptyElements>\r\n</EmptyElements>\r\n<UDocument ID = 1 >"
                      "</UDocument>"}});
  EXPECT_EQ(ErrorOf([&] { Paste(); })->Id, "OEKelm_SDK_Kelm_WrongMarkUpName");
}

TEST_F(ClipboardExchange, BitmapPastedTwiceGetsTwoFreeNames) {
  // The bytes are no real picture, and below they are read back unchanged, so a bitmap on the
  // clipboard is stored as it is.
  clipboard.SetData({{platform::cbBitmap, "BM first"}});
  TUPtr<TUSegment> one = Paste();
  clipboard.SetData({{platform::cbBitmap, "BM second"}});
  TUPtr<TUSegment> two = Paste();
  // The number comes from the names already in the target folder: the first paste finds 1 free,
  // and the second finds it taken and uses 2.
  EXPECT_EQ(FileNames(*one), std::vector<std::string>{"FromClipboard1.bmp"});
  EXPECT_EQ(FileNames(*two), std::vector<std::string>{"FromClipboard2.bmp"});
  EXPECT_EQ(target.Read("FromClipboard1.bmp"), "BM first");
  EXPECT_EQ(target.Read("FromClipboard2.bmp"), "BM second");
  for (TUSegment* seg : {one.get(), two.get()}) {
    EXPECT_EQ(seg->ID, "0");
    EXPECT_EQ(seg->FilePath, target.Text());
    auto* image = dynamic_cast<TUImage*>(seg->Objects[0]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->ID, "0");
    EXPECT_EQ(image->File->ID, "0");
    EXPECT_EQ(image->File->Parent, image);
  }
  // The test for a free name ignores letter case, so this file blocks number 3 and the next
  // picture becomes number 4.
  target.Write("fromclipboard3.BMP", "taken in another letter case");
  clipboard.SetData({{platform::cbBitmap, "BM third"}});
  EXPECT_EQ(FileNames(*Paste()), std::vector<std::string>{"FromClipboard4.bmp"});

  // A markup paste without a target folder still returns its content, but a picture has nothing to
  // return without its file, so here the error goes to the caller.
  const auto error = ErrorOf([&] { io.ImportUSegmentFromClipboard("", *t.Paragraph, *t.Chars, false); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Id, "OEKelm_SDK_InOut_NoTargetFolder");
}

TEST_F(ClipboardExchange, TextPasteStopsAtAZeroByte) {
  // The length 13 is given because the constructor without it would stop at the zero: 3 + 1 + 3
  // bytes before it, the zero, and 5 after it.
  clipboard.SetData({{platform::cbText, std::string("one\ntwo\0three", 13)}});
  EXPECT_EQ(Lines(*Paste(true)), (std::vector<std::string>{"one|$", "two|$"}));
}

// Through the desktop clipboard (the offscreen platform's): a copy pasted back, and a picture another program put.
TEST(ClipboardExchangeQt, CopyAndPasteThroughTheDesktopClipboard) {
  // The desktop clipboard is shared by the whole process, so it is emptied before the test and
  // again at the end.
  QGuiApplication::clipboard()->clear();
  TempFolder clipFolder("clipboard"), source("source"), target("target");
  source.Write("a.bmp", "a");
  // No clipboard is assigned, so the converter uses the desktop one.
  TUInOut io;
  io.ClipboardPath = clipFolder.Text();
  TUPtr<TUDocument> doc = kelm_test::NewDocument(source.Text());
  doc->DocumentPath = "/docs/index.sgm";
  KelmBuilder b(doc.get());
  TUPtr<TUSegment> seg = TUSegment::Create(doc.get());
  seg->Parent = nullptr;
  b.Media(b.Paragraph(seg.get(), {Cp(u8"Масса 10\nкг")}), "a.bmp");
  io.ExportUSegmentToClipboard(std::move(seg));
  // Qt gives the text back with a single line feed at the end of the paragraph, where the
  // in-memory clipboard showed a carriage return and line feed.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(u8"Масса 10\u00A0кг\n"));

  TextTemplates t;
  TUPtr<TUSegment> pasted = io.ImportUSegmentFromClipboard(target.Text(), *t.Paragraph, *t.Chars, false);
  EXPECT_EQ(pasted->ID, "/docs/index.sgm");
  // In this notation # stands for the image and $ for the end of the paragraph. The line break
  // inside the run survives in the markup.
  EXPECT_EQ(Lines(*pasted), std::vector<std::string>{Cp(u8"Масса 10\nкг") + "|#|$"});
  EXPECT_EQ(target.Read("a.bmp"), "a");
  TUPtr<TUSegment> text = io.ImportUSegmentFromClipboard(target.Text(), *t.Paragraph, *t.Chars, true);
  // The plain text holds a no-break space at this place, and the text paste turns it back into a
  // line break.
  EXPECT_EQ(Lines(*text), std::vector<std::string>{Cp(u8"Масса 10\nкг") + "|$"});

  QImage image(6, 4, QImage::Format_RGB32);
  image.fill(Qt::green);
  // This replaces the earlier content, markup included, so the paste can only take the picture.
  QGuiApplication::clipboard()->setImage(image);
  TUPtr<TUSegment> picture = io.ImportUSegmentFromClipboard(target.Text(), *t.Paragraph, *t.Chars, false);
  EXPECT_EQ(FileNames(*picture), std::vector<std::string>{"FromClipboard1.bmp"});
  const QImage saved(QString::fromStdString((target.Path() / "FromClipboard1.bmp").string()), "BMP");
  EXPECT_EQ(saved.size(), QSize(6, 4));
  EXPECT_EQ(saved.pixelColor(2, 2), QColor(Qt::green));
  QGuiApplication::clipboard()->clear();
}

// The clipboard folder is the user's own, closed to others; not a shared temporary folder.
TEST(ClipboardExchangeFolder, DefaultClipboardFolderIsPrivateToTheUser) {
  TempFolder cache("cache");
  const char* old = std::getenv("XDG_CACHE_HOME");
  // The value is copied because the pointer from getenv may not stay valid once setenv changes the
  // variable.
  const std::string saved = old ? old : "";
  setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1);
  // The default folder is chosen in the constructor, so the variable can be restored before the
  // path is examined.
  TUInOut io;
  if (old) {
    setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
  const fs::path folder = platform::ToFsPath(io.ClipboardPath);
  EXPECT_EQ(folder.parent_path().parent_path(), cache.Path());
  ASSERT_TRUE(fs::is_directory(folder));
  // The mask drops the special mode bits, so only the rights of owner, group and others are
  // compared, and only the owner may have some.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

namespace {

// A clipboard that takes nothing, as the desktop clipboard of a program without a desktop session.
class TRefusingClipboard : public platform::TMemoryClipboard {
 public:
  // The false return is what the export must turn into OEGeneral_ClipboardError.
  bool SetData(const platform::TClipboardData&) override { return false; }
};

// XDG_CACHE_HOME set to a scratch folder for the life of the object.
class TCacheHome {
 public:
  TCacheHome() {
    const char* old = std::getenv("XDG_CACHE_HOME");
    // An unset variable and an empty one are different states, so the destructor needs this flag
    // as well as the saved text.
    had_ = old != nullptr;
    if (old) saved_ = old;
    setenv("XDG_CACHE_HOME", folder_.Path().c_str(), 1);
  }
  ~TCacheHome() {
    if (had_) {
      setenv("XDG_CACHE_HOME", saved_.c_str(), 1);
    } else {
      unsetenv("XDG_CACHE_HOME");
    }
  }

 private:
  // Declared first, the folder exists before the constructor body uses its path and is destroyed
  // only after the destructor has restored the variable.
  TempFolder folder_{"cache"};
  bool had_ = false;
  std::string saved_;
};

TUPtr<TUSegment> SegmentNaming(const TempFolder& source, const std::vector<std::string>& names) {
  TUPtr<TUSegment> seg = TUSegment::CreateDefault();
  seg->FilePath = source.Text();
  KelmBuilder b;
  // The run gives the segment some content even when the list of names is empty.
  TUParagraph* p = b.Paragraph(seg.get(), {"x"});
  for (const std::string& name : names) b.Media(p, name);
  return seg;
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // The order of a directory_iterator is unspecified, so the names are sorted for comparison.
  // Subfolders and names with a leading dot are listed too.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(ClipboardExchangeFolder, CopyThatTheClipboardRefusesIsReported) {
  TempFolder clipFolder("clipboard"), source("source");
  TRefusingClipboard clipboard;
  TUInOut io;
  io.Clipboard = &clipboard;
  io.ClipboardPath = clipFolder.Text();
  int released = 0;
  TUPtr<TUSegment> seg = SegmentNaming(source, {});
  seg->OnRelease = [&](TUObject*) { ++released; };
  const auto error = ErrorOf([&] { io.ExportUSegmentToClipboard(std::move(seg)); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Id, "OEGeneral_ClipboardError");
  // The segment was moved into the call, so it must be released when the copy fails as well.
  EXPECT_EQ(released, 1);
}

// Each copy into the private clipboard folder leaves there only the files the new content names.
TEST(ClipboardExchangeFolder, NextCopyRemovesFilesNoContentRefersTo) {
  // The scratch folder must be in place before io is constructed, because the default clipboard
  // path is taken from the environment at that moment.
  TCacheHome home;
  TempFolder source("source");
  source.Write("a.bmp", "a");
  source.Write("b.bmp", "b");
  source.Write("c.bmp", "c");
  platform::TMemoryClipboard clipboard;
  TUInOut io;
  io.Clipboard = &clipboard;
  const fs::path folder = platform::ToFsPath(io.ClipboardPath);
  // The clean-up under test applies to the private folder and not to one set by the host, so the
  // test first makes sure that the default is the private one.
  ASSERT_EQ(folder, platform::PrivateUserDir("clipboard"));

  io.ExportUSegmentToClipboard(SegmentNaming(source, {"a.bmp", "b.bmp"}));
  EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"a.bmp", "b.bmp"}));
  platform::WriteFileAtomic(folder / "stray.txt", "left by an old version");
  fs::create_directory(folder / "sub");
  platform::WriteFileAtomic(folder / ".b.bmp.tmp123456", "another copy being written");

  io.ExportUSegmentToClipboard(SegmentNaming(source, {"c.bmp", "b.bmp"}));
  // The second copy removes a.bmp and stray.txt, which its content does not name. It keeps b.bmp,
  // which is named again, and it leaves subfolders and the temporary file of a write in progress
  // alone.
  EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{".b.bmp.tmp123456", "b.bmp", "c.bmp", "sub"}));
  io.ExportUSegmentToClipboard(SegmentNaming(source, {}));
  EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{".b.bmp.tmp123456", "sub"}));

  // A paste of the content still finds its files; a refused copy removes nothing.
  io.ExportUSegmentToClipboard(SegmentNaming(source, {"a.bmp"}));
  TempFolder target("target");
  TextTemplates t;
  TUPtr<TUSegment> pasted = io.ImportUSegmentFromClipboard(target.Text(), *t.Paragraph, *t.Chars, false);
  EXPECT_EQ(FileNames(*pasted), std::vector<std::string>{"a.bmp"});
  TRefusingClipboard refusing;
  io.Clipboard = &refusing;
  EXPECT_TRUE(ErrorOf([&] { io.ExportUSegmentToClipboard(SegmentNaming(source, {"c.bmp"})); }));
  // After a refusal the clipboard still holds the previous content, which refers to a.bmp, so the
  // old files may go only once the new content has been accepted.
  EXPECT_TRUE(platform::FileExists(folder / "a.bmp"));

  // A folder the host chose keeps whatever it holds.
  TempFolder own("own");
  own.Write("keep.txt", "host's");
  io.Clipboard = &clipboard;
  io.ClipboardPath = own.Text();
  io.ExportUSegmentToClipboard(SegmentNaming(source, {"b.bmp"}));
  EXPECT_EQ(own.Files(), (std::vector<std::string>{"b.bmp", "keep.txt"}));
}

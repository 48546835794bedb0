/*
 * Checks the clipboard service from both sides: what goes in through IClipboard is inspected
 * through Qt's clipboard, and what Qt puts there is read back through IClipboard. Text is CP1251
 * bytes on the service's side and Unicode on Qt's, so expected values pass through Cp1251FromUtf8.
 * The desktop tests share one clipboard for the whole process, so the fixture empties it around
 * each of them. The last two tests cover a process without a GUI application and the in-memory
 * clipboard.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "Platform_Clipboard.h"
#include "Platform_TestSupport.h"
#include "Platform_Text.h"

using namespace platform;

namespace {

// Encodes into memory instead of a file. The length is passed on explicitly because BMP data
// contains zero bytes, which would cut a string built from the pointer alone.
std::string BmpBytes(int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Bytes that do not decode give a null image of size 0 x 0, so the size checks in the tests fail
// instead of the helper.
QImage ImageOf(const std::string& bmp) {
  return QImage::fromData(QByteArray(bmp.data(), static_cast<qsizetype>(bmp.size())), "BMP");
}

class QtClipboard : public ::testing::Test {
 protected:
  void SetUp() override { QGuiApplication::clipboard()->clear(); }
  void TearDown() override { QGuiApplication::clipboard()->clear(); }
  IClipboard& clipboard = SystemClipboard();
};

}  // namespace

TEST_F(QtClipboard, EveryFormatGoesOutUnderItsTypeAndComesBack) {
  const std::string text = Cp1251FromUtf8(u8"Масса\u00A010 kg\r\n");
  const std::string markup = "<Kelm_Segment  Version = \"4.7\" >\r\n";
  const std::string rtf = "{\\rtf1 x}";
  // The metafile entry goes in with the others to show that it is dropped while the rest still
  // arrive.
  clipboard.SetData({{cbText, text},
                     {cbKelmSegment, markup},
                     {cbRichText, rtf},
                     {cbBitmap, BmpBytes(3, 2, Qt::red)},
                     {cbMetafilePicture, "ignored"}});

  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->text(), QString::fromUtf8(u8"Масса\u00A010 kg\n"));
  EXPECT_EQ(mime->data("application/x-kelm-segment").toStdString(), markup);
  EXPECT_EQ(mime->data("text/rtf").toStdString(), rtf);
  EXPECT_TRUE(mime->hasImage());

  EXPECT_EQ(clipboard.GetData(cbText), text);
  EXPECT_EQ(clipboard.GetData(cbKelmSegment), markup);
  EXPECT_EQ(clipboard.GetData(cbRichText), rtf);
  const auto bmp = clipboard.GetData(cbBitmap);
  ASSERT_TRUE(bmp);
  // Compares the decoded picture, not the bytes, so a BMP encoded again with a different header or
  // pixel depth still matches.
  const QImage back = ImageOf(*bmp);
  EXPECT_EQ(back.size(), QSize(3, 2));
  EXPECT_EQ(back.pixelColor(1, 1), QColor(Qt::red));
  EXPECT_FALSE(clipboard.HasFormat(cbMetafilePicture));
  EXPECT_FALSE(clipboard.GetData(cbMetafilePicture));
}

TEST_F(QtClipboard, ReadsWhatOtherProgramsPut) {
  // Not deleted here: setMimeData below hands the object over to Qt's clipboard.
  auto* mime = new QMimeData;
  mime->setText(QString::fromUtf8(u8"Ёжик \u20AC \u4E2D"));  // the last character has no CP1251 form
  // A second MIME type for rich text: the service writes text/rtf but must also read this one.
  mime->setData("text/richtext", "{\\rtf1 y}");
  QImage image(4, 5, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  mime->setImageData(image);
  QGuiApplication::clipboard()->setMimeData(mime);

  // The euro sign has a CP1251 byte and survives; the Chinese character turns into a question mark
  // instead of being dropped.
  EXPECT_EQ(clipboard.GetData(cbText), Cp1251FromUtf8(u8"Ёжик \u20AC ?"));
  EXPECT_EQ(clipboard.GetData(cbRichText), "{\\rtf1 y}");
  EXPECT_FALSE(clipboard.HasFormat(cbKelmSegment));
  const auto bmp = clipboard.GetData(cbBitmap);
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->substr(0, 2), "BM");
  EXPECT_EQ(ImageOf(*bmp).size(), QSize(4, 5));
}

TEST_F(QtClipboard, EmptyClipboardHasNoFormat) {
  for (TClipboardFormat f : {cbKelmSegment, cbBitmap, cbRichText, cbMetafilePicture, cbText}) {
    EXPECT_FALSE(clipboard.HasFormat(f)) << ClipboardFormatName(f);
    EXPECT_FALSE(clipboard.GetData(f)) << ClipboardFormatName(f);
  }
  // A new content replaces the whole old one.
  clipboard.SetData({{cbKelmSegment, "a"}, {cbText, "b"}});
  clipboard.SetData({{cbText, "c"}});
  EXPECT_FALSE(clipboard.HasFormat(cbKelmSegment));
  EXPECT_EQ(clipboard.GetData(cbText), "c");
}

// Plain text leaves with LF line ends and the system's own non-breaking space (a lone byte 10) as one others read;
// text others put there is read with any line end as CR LF.
TEST_F(QtClipboard, LineEndsForOtherProgramsAndFromThem) {
  // Traced through: the CR LF after "one" and the lone CR after "two" both leave as one LF, while
  // the lone LF after "three" becomes U+00A0 and so does not come back as a line break.
  ASSERT_TRUE(clipboard.SetData({{cbText, "one\r\ntwo\rthree\nfour\r\n"}}));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(u8"one\ntwo\nthree\u00A0four\n"));
  EXPECT_EQ(clipboard.GetData(cbText), Cp1251FromUtf8(u8"one\r\ntwo\r\nthree\u00A0four\r\n"));
  const struct {
    const char* put;
    const char* read;
  } cases[] = {
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\r\nb", "a\r\nb"},
      {"a\rb\r", "a\r\nb\r\n"},
      {"a\n\nb", "a\r\n\r\nb"},
      {"a\r\n\r\nb", "a\r\n\r\nb"},
  };
  for (const auto& c : cases) {
    QGuiApplication::clipboard()->setText(QString::fromLatin1(c.put));
    EXPECT_EQ(clipboard.GetData(cbText), c.read) << c.put;
  }
}

// Without a GUI application the desktop clipboard stores nothing and says so.
TEST(SystemClipboardWithoutGui, StoresNothingAndReportsIt) {
  // The parent only starts this same test again in a child process and checks its outcome; the
  // expectations further down run in the child. The string repeats the suite and test name, so
  // they must be renamed together.
  if (!InChildWithoutGui()) {
    EXPECT_TRUE(RunWithoutGui("SystemClipboardWithoutGui.StoresNothingAndReportsIt"));
    return;
  }
  IClipboard& clipboard = SystemClipboard();
  EXPECT_FALSE(clipboard.SetData({{cbText, "x"}}));
  EXPECT_FALSE(clipboard.HasFormat(cbText));
  EXPECT_FALSE(clipboard.GetData(cbText));
}

TEST(MemoryClipboard, SetDataReplacesTheContent) {
  TMemoryClipboard clipboard;
  // Of two entries with the same format the first one counts, so "b" is read and not "twice".
  clipboard.SetData({{cbKelmSegment, "a"}, {cbText, "b"}, {cbText, "twice"}});
  EXPECT_EQ(clipboard.GetData(cbText), "b");
  clipboard.SetData({{cbBitmap, "BM"}});
  EXPECT_FALSE(clipboard.HasFormat(cbKelmSegment));
  EXPECT_FALSE(clipboard.GetData(cbText));
  EXPECT_EQ(clipboard.GetData(cbBitmap), "BM");
  // SetCount counts calls of SetData, not entries: two calls with four entries in all give 2.
  EXPECT_EQ(clipboard.SetCount, 2);
}

/*
 * Checks a picture cache through PNG files written into a temporary folder. A path is registered
 * first and yields a handle; the size can be asked at once, while decoding waits for GetBitmap, so
 * the tests compare IsDecoded and MemUsed before and after that call. Further tests cover files
 * that cannot be decoded and the memory budget that decides which pictures stay decoded.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "BitmapCaches.h"
#include "Platform_Streams.h"
#include "Platform_TestSupport.h"

namespace {

// Uses EXPECT_TRUE because an ASSERT macro needs a function returning void, and this one returns
// the path for use inside the NewBitmap call.
std::filesystem::path Save(const platform::TTempFolder& dir, const char* name, int width, int height) {
  const std::filesystem::path path = dir / name;
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::green);
  EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
  return path;
}

// 4 x 3 matches no other picture here, so a size check alone tells that the default was shown.
QImage Default() {
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(Qt::black);
  return image;
}

}  // namespace

TEST(BitmapCache, SizesComeFromTheHeaderAndPicturesWhenAsked) {
  platform::TTempFolder dir("cache");
  TBitmapCache cache(1'000'000, Default());
  const int h = cache.NewBitmap(Save(dir, "a.png", 30, 20));
  EXPECT_GT(h, 0);
  EXPECT_EQ(cache.GetWidth(h), 30);
  EXPECT_EQ(cache.GetHeight(h), 20);
  EXPECT_FALSE(cache.IsDecoded(h));  // the header was enough
  EXPECT_EQ(cache.MemUsed(), 0);
  const QImage* image = cache.GetBitmap(h);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size(), QSize(30, 20));
  EXPECT_TRUE(cache.IsDecoded(h));
  EXPECT_EQ(cache.MemUsed(), image->sizeInBytes());
  // A size given at registration scales the picture.
  const int scaled = cache.NewBitmap(dir / "a.png", 6, 4);
  EXPECT_EQ(cache.GetBitmap(scaled)->size(), QSize(6, 4));
  // Unknown handles give nothing; removing frees the picture.
  EXPECT_EQ(cache.GetBitmap(999), nullptr);
  EXPECT_EQ(cache.GetWidth(999), 0);
  cache.RemoveBitmap(h);
  // A second removal of the same handle must change nothing: Count stays 1 and the scaled picture
  // stays counted.
  cache.RemoveBitmap(h);
  EXPECT_EQ(cache.MemUsed(), cache.GetBitmap(scaled)->sizeInBytes());
  EXPECT_EQ(cache.Count(), 1);
}

TEST(BitmapCache, UnreadableFilesShowTheDefaultPicture) {
  platform::TTempFolder dir("cache-bad");
  platform::WriteFileAtomic(dir / "garbage.png", "not a picture at all");
  // The explicit length is needed since the text holds zero bytes; without it the string would end
  // after the 8-byte signature instead of 16 bytes.
  platform::WriteFileAtomic(dir / "cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  Save(dir, "big.png", 600, 600);  // 1.4 MB decoded
  TBitmapCache cache(100'000'000, Default());
  cache.DecodeLimitMB = 1;
  for (const char* name : {"garbage.png", "cut.png", "missing.png", "big.png"}) {
    const int h = cache.NewBitmap(dir / name);
    const QImage* image = cache.GetBitmap(h);
    ASSERT_NE(image, nullptr) << name;
    EXPECT_EQ(image->size(), QSize(4, 3)) << name;
    EXPECT_EQ(cache.GetWidth(h), 4) << name;
    EXPECT_FALSE(cache.IsDecoded(h)) << name;
  }
  EXPECT_EQ(cache.GetBitmap(cache.NewBitmap({}))->size(), QSize(4, 3));
  // The large picture failed only on the allocation limit.
  TBitmapCache roomy(100'000'000, Default());
  EXPECT_EQ(roomy.GetBitmap(roomy.NewBitmap(dir / "big.png"))->size(), QSize(600, 600));
  EXPECT_EQ(cache.MemUsed(), 0);
  const std::string dump = cache.DumpToString();
  // Count is 5 because the empty path registered above takes an entry beside the four names.
  EXPECT_NE(dump.find("TBitmapCache  MaxMem = 100000000  MemUsed = 0  Count = 5\r\n"), std::string::npos);
  EXPECT_NE(dump.find("garbage.png\"  unreadable, default picture  decoded = 0\r\n"), std::string::npos);
}

TEST(BitmapCache, BudgetKeepsTheRecentlyUsed) {
  platform::TTempFolder dir("cache-lru");
  TBitmapCache cache(50'000, Default());
  const int a = cache.NewBitmap(Save(dir, "a.png", 100, 100));  // 40,000 bytes each
  const int b = cache.NewBitmap(Save(dir, "b.png", 100, 100));
  cache.GetBitmap(a);
  cache.GetBitmap(b);
  // Both pictures would need 80,000 bytes against a budget of 50,000, so decoding b drops a, the
  // one used longer ago.
  EXPECT_FALSE(cache.IsDecoded(a));
  EXPECT_TRUE(cache.IsDecoded(b));
  EXPECT_EQ(cache.MemUsed(), 40'000);
  cache.SetMaxMem(100'000);
  cache.GetBitmap(a);
  EXPECT_EQ(cache.MemUsed(), 80'000);
  cache.SetMaxMem(-5);  // no negative budgets
  EXPECT_EQ(cache.MaxMem(), 0);
  // Lowering the budget frees pictures at once, without waiting for the next GetBitmap.
  EXPECT_EQ(cache.MemUsed(), 0);
}

// Every issue of the bundled sample publication opened in a view engine of 800 x 600 and drawn at the top, the
// middle and the end of its content, at scale 1 and 1.5, with the Qt metrics of the installed faces: each frame is
// compared pixel for pixel with the reference kept under tests/data/frames. HALVO_WRITE_FRAMES=1 writes the
// references instead (from a build whose drawing is known good).
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "PelkKernels.h"
#include "Platform_QtFonts.h"
#include "Plix_SDK_Plix.h"
#include "SamplePublication.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 800, kHeight = 600;

std::vector<fs::path> IssueFolders(const fs::path& pub) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::recursive_directory_iterator(pub))
    if (entry.is_regular_file() && entry.path().filename() == "index.sgm") out.push_back(entry.path().parent_path());
  std::sort(out.begin(), out.end());
  return out;
}

// The issue's name for the frame files: its folders below the publication, joined by '_'.
std::string FrameName(const fs::path& pub, const fs::path& folder) {
  std::string name;
  for (const auto& part : fs::relative(folder, pub)) {
    if (!name.empty()) name += '_';
    name += part.string();
  }
  return name;
}

struct TShownIssue {
  platform::TScopedMetricsProvider scope{platform::QtMetricsProvider()};
  TPelkPanel panel;
  TPelkPaintBox paint;
  TPelkScrollBar horz{false}, vert{true};
  TPelkKernel k;

  explicit TShownIssue(const fs::path& folder) {
    panel.Width = paint.Width = kWidth;
    panel.Height = paint.Height = kHeight;
    k.MainPanel = &panel;
    k.MainPaint = &paint;
    k.HorzScrollBar = &horz;
    k.VertScrollBar = &vert;
    k.OpenLocal((folder / "index.sgm").string(), folder.string() + "/", true, "");
  }
  // The frame shown with the top of the view at Y (document units).
  QImage FrameAt(double Scale, double Y) {
    TVDocument& v = *k.VDocument;
    v.Scale_PPL = Scale;
    v.XPos = 0;
    v.YPos = Y;
    v.Render(false);
    return v.View->Image().convertToFormat(QImage::Format_RGB32);
  }
};

fs::path Screenshots() {
  fs::path dir = fs::current_path() / "screenshots" / "sample_frames";
  fs::create_directories(dir);
  return dir;
}

TEST(SampleFrames, EveryIssueDrawsAsItsReferenceFrames) {
  const char* data = std::getenv("HALVO_TEST_DATA");
  ASSERT_NE(data, nullptr);
  const fs::path refs = fs::path(data) / "frames";
  const bool write = std::getenv("HALVO_WRITE_FRAMES") && std::string(std::getenv("HALVO_WRITE_FRAMES")) == "1";
  if (write) fs::create_directories(refs);
  const fs::path& pub = samples::SharedSamplePublication();
  const std::vector<fs::path> folders = IssueFolders(pub);
  ASSERT_GE(folders.size(), 5u);
  int compared = 0;
  for (const fs::path& folder : folders) {
    const std::string issue = FrameName(pub, folder);
    SCOPED_TRACE(issue);
    TShownIssue s(folder);
    ASSERT_TRUE(s.k.VDocument && s.k.VDocument->MainBlock);
    const double height = s.k.VDocument->MainBlock->Height;
    for (double scale : {1.0, 1.5}) {
      const double view = kHeight / scale;
      const double last = std::max(0.0, height - view);
      const double tops[] = {0, last / 2, last};
      for (int i = 0; i < 3; ++i) {
        const std::string name = issue + "_" + (scale == 1.0 ? "s100_" : "s150_") + std::to_string(i) + ".png";
        SCOPED_TRACE(name);
        const QImage frame = s.FrameAt(scale, tops[i]);
        frame.save(QString::fromStdString((Screenshots() / name).string()));
        if (write) {
          ASSERT_TRUE(frame.save(QString::fromStdString((refs / name).string())));
          continue;
        }
        QImage ref(QString::fromStdString((refs / name).string()));
        ASSERT_FALSE(ref.isNull()) << "no reference frame " << name;
        ref = ref.convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(ref.size(), frame.size());
        int differing = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < frame.height(); ++y) {
          for (int x = 0; x < frame.width(); ++x) {
            if ((frame.pixel(x, y) & 0xFFFFFFu) == (ref.pixel(x, y) & 0xFFFFFFu)) continue;
            if (differing++ == 0) {
              firstX = x;
              firstY = y;
            }
          }
        }
        EXPECT_EQ(differing, 0) << "first difference at " << firstX << "," << firstY;
        ++compared;
      }
    }
  }
  if (!write) {
    EXPECT_EQ(compared, static_cast<int>(folders.size()) * 6);
  }
}

}  // namespace

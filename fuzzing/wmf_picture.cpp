// Fuzz target: the Windows-metafile player. Any bytes either play into an image of a size within the limits or are
// refused; nothing crashes or leaks.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <QGuiApplication>

#include "Platform_Pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QGuiApplication* app = [] {
    static int argc = 1;
    static char name[] = "fuzz_wmf_picture";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto image = platform::RenderMetafile(bytes)) {
    if (image->Width <= 0 || image->Height <= 0 || image->Width > platform::kMaxPictureSide ||
        image->Height > platform::kMaxPictureSide ||
        image->Pixels.size() != static_cast<std::size_t>(image->Width) * static_cast<std::size_t>(image->Height))
      std::abort();
  }
  return 0;
}

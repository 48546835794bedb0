// A diagram control of a given size, shown on the headless screen so that it lays out its paint box and bars.
#pragma once

#include <QApplication>
#include <QColor>
#include <QDir>
#include <filesystem>
#include <memory>
#include <string>

#include "KelmBuilders.h"
#include "Kelm_SDK_Edit.h"
#include "Pelk.h"
#include "TechDiagramUnit.h"

struct TDiagramFixture {
  explicit TDiagramFixture(int Width = 800, int Height = 600) : D(std::make_unique<TTkDiagram>()) {
    D->resize(Width, Height);
    D->show();
    QApplication::processEvents();
  }
  TTkDiagram& operator*() { return *D; }
  TTkDiagram* operator->() { return D.get(); }

  // The colour of a bitmap pixel as (r, g, b).
  QColor Pixel(int X, int Y) const { return D->Bitmap.pixelColor(X, Y); }

  std::unique_ptr<TTkDiagram> D;
};

inline bool IsRgb(const QColor& C, int R, int G, int B) { return C.red() == R && C.green() == G && C.blue() == B; }
inline bool IsBlack(const QColor& C) { return IsRgb(C, 0, 0, 0); }
inline bool IsWhite(const QColor& C) { return IsRgb(C, 255, 255, 255); }

// A folder under the build folder for the pictures the tests write and look at.
inline std::filesystem::path ScreenshotDir() {
  const std::filesystem::path dir = std::filesystem::current_path() / "screenshots" / "process_diagram";
  std::filesystem::create_directories(dir);
  return dir;
}

// The markup of a one-paragraph text, with the side margins of 3 units a mini editor's empty text has (the renderer
// clips the first 3 pixels, so a text without them loses the left edge of its first letter).
inline std::string CaptionMarkup(std::string_view Text) {
  auto doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b(doc.get());
  TUParagraph* para = b.Paragraph(doc.get(), {Text});
  para->Margin[cuSide_Left] = 3.0;
  para->Margin[cuSide_Right] = 3.0;
  return TUEdit::GetStringByUDocument(doc.get(), false);
}

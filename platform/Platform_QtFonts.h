// The Qt side of fonts: QFont for a document font, the Qt metrics provider, and drawing a CP1251 text at exactly the
// advances the provider measures.
#pragma once

#include <QFont>
#include <QPainter>
#include <QRawFont>
#include <string_view>

#include "Platform_Colors.h"
#include "Platform_Fonts.h"

namespace platform {

// A QFont for a document font name at a pixel size: the aliased face, no hinting, no kerning, no font merging.
QFont MakeQFont(std::string_view face, int pixelSize, bool bold, bool italic, bool underline = false);

// Metrics from the installed faces through QRawFont, cached per font. Needs a QGuiApplication; without one it
// measures like the synthetic provider.
class TQtMetricsProvider : public IFontMetricsProvider {
 public:
  const TFontMetrics& Metrics(std::string_view face, int pixelSize, bool bold, bool italic) override;
  // The family Qt actually chose for a document font name (tests check the aliases reach the Liberation faces).
  static QString ActualFamily(std::string_view face, int pixelSize, bool bold, bool italic);
};

TQtMetricsProvider& QtMetricsProvider();
// Raw fonts held now (bounded: the least recently used go).
std::size_t QtRawFontCount();

// Draws text with its baseline at (x, baselineY), glyph by glyph at the provider's integer advances (byte 10 as a
// blank), in colour, with an underline from the metrics when asked. Returns the width drawn.
int DrawCp1251Text(QPainter& painter, int x, int baselineY, std::string_view text, std::string_view face,
                   int pixelSize, bool bold, bool italic, bool underline, TColor color);
// The same with each character placed at its own x (Xs holds one per character of Text): what drawing the
// characters one by one at those places draws, in one pass.
void DrawCp1251TextAt(QPainter& painter, const int* Xs, int baselineY, std::string_view text, std::string_view face,
                      int pixelSize, bool bold, bool italic, bool underline, TColor color);

}  // namespace platform

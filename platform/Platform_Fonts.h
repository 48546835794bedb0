// Fonts for deterministic layout: the alias table from the documents' Windows font names to installed faces, and
// the one process-wide font-metrics provider that measuring, screen drawing and printing share. Free of Qt.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Integer metrics of one font at one pixel size. Offsets are pixels upward from the baseline (a subscript's
// baseline sits SubOffset below, so SubOffset is positive downward; SuperOffset positive upward; UnderlineOffset is
// negative for an underline below the baseline).
struct TFontMetrics {
  int Height = 0;
  int Ascent = 0;
  int Descent = 0;
  int SubOffset = 0;
  int SuperOffset = 0;
  int UnderlineOffset = 0;
  int UnderlineThickness = 0;
  std::array<int, 256> Advance{};  // per CP1251 byte

  // Summed in 64 bits: a long word at a large size passes the range of int.
  std::int64_t TextWidth(std::string_view text) const;
};

// The largest pixel size measured or drawn; beyond it every length would pass the range of int.
inline constexpr int kMaxFontPixelSize = 1'000'000;

class IFontMetricsProvider {
 public:
  virtual ~IFontMetricsProvider() = default;
  // face is a document's font name (aliases are resolved by the provider); pixelSize 0 gives zero metrics, a
  // negative one the metrics of its magnitude. Sizes above kMaxFontPixelSize count as that size.
  virtual const TFontMetrics& Metrics(std::string_view face, int pixelSize, bool bold, bool italic) = 0;
};

// The installed face that stands for a Windows font name ("Times New Roman" -> "Liberation Serif", "... CYR" names
// as their base name, "Symbol" and "Wingdings" to a face with those symbols' code points where installed).
std::string ResolveFontFace(std::string_view windowsName);

// The bytes of the symbol faces "Symbol" and "Wingdings" are positions in the face, not CP1251 characters: the
// table of the Unicode character each byte shows (0 where the face has nothing), nullptr for any other face.
const std::array<char32_t, 256>* SymbolFaceTable(std::string_view windowsName);
// The character a byte of text in a face shows: through the symbol table of a symbol face, else CP1251.
char32_t FaceCharToUnicode(std::string_view windowsName, unsigned char b);

// The process-wide provider (the Qt provider unless overridden) and a shortcut through it.
IFontMetricsProvider& FontMetricsProvider();
const TFontMetrics& Metrics(std::string_view face, int pixelSize, bool bold, bool italic);

// Replaces the process-wide provider for its lifetime (tests).
class TScopedMetricsProvider {
 public:
  explicit TScopedMetricsProvider(IFontMetricsProvider& provider);
  ~TScopedMetricsProvider();
  TScopedMetricsProvider(const TScopedMetricsProvider&) = delete;
  TScopedMetricsProvider& operator=(const TScopedMetricsProvider&) = delete;

 private:
  IFontMetricsProvider* previous_;
};

// Exact simple values for layout tests: Height = size, Ascent = size*3/4, Descent = Height - Ascent,
// SubOffset = size/4, SuperOffset = size/3, UnderlineOffset = -(size/8 or 1), UnderlineThickness = size/16 or 1,
// every advance = size/2 (bold adds 1). Integer division throughout.
class TSyntheticMetricsProvider : public IFontMetricsProvider {
 public:
  const TFontMetrics& Metrics(std::string_view face, int pixelSize, bool bold, bool italic) override;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// Installs the provider used when nothing is overridden (the Qt library registers its provider at load time).
void SetDefaultFontMetricsProvider(IFontMetricsProvider* provider);

}  // namespace platform

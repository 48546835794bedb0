/*
 * Windows font names are mapped to substitute faces, and text is measured by adding up per-byte
 * advances. A metrics request goes to the scoped override if there is one, then to the registered
 * default, then to a synthetic provider that works from size and boldness alone. Registered
 * providers are held by plain pointer and must stay alive while they are set.
 */
#include "Platform_Fonts.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "Platform_Text.h"

namespace platform {

std::int64_t TFontMetrics::TextWidth(std::string_view text) const {
  std::int64_t w = 0;
  // No kerning is applied; the sum is 64-bit because a long text can exceed an int.
  for (char c : text) w += Advance[Byte(c)];
  return w;
}

std::string ResolveFontFace(std::string_view windowsName) {
  std::string name = Trim(windowsName);
  // "Arial CYR" loses its last four characters and is looked up as "Arial".
  if (EndsWithText(name, " CYR")) name = TrimRight(name.substr(0, name.size() - 4));
  static const std::pair<const char*, const char*> kAliases[] = {
      {"Times New Roman", "Liberation Serif"},
      {"Times", "Liberation Serif"},
      {"Arial", "Liberation Sans"},
      {"Helvetica", "Liberation Sans"},
      {"Arial Narrow", "Liberation Sans Narrow"},
      {"Courier New", "Liberation Mono"},
      {"Courier", "Liberation Mono"},
      {"MS Sans Serif", "Liberation Sans"},
      {"Microsoft Sans Serif", "Liberation Sans"},
      {"MS Serif", "Liberation Serif"},
      {"Tahoma", "DejaVu Sans"},
      {"Verdana", "DejaVu Sans"},
      {"Symbol", "DejaVu Sans"},
      {"Wingdings", "Symbola"},
      {"Liberation Serif", "Liberation Serif"},
      {"Liberation Sans", "Liberation Sans"},
      {"Liberation Mono", "Liberation Mono"},
      {"DejaVu Sans", "DejaVu Sans"},
      {"DejaVu Serif", "DejaVu Serif"},
      {"DejaVu Sans Mono", "DejaVu Sans Mono"},
  };
  for (const auto& [from, to] : kAliases) {
    if (SameText(name, from)) return to;
  }
  // An unlisted name gets the serif face, so the result is never empty.
  return "Liberation Serif";
}

namespace {

IFontMetricsProvider* g_default = nullptr;
IFontMetricsProvider* g_override = nullptr;

// Used only when no provider has been registered at all: the synthetic one, so measuring never crashes.
TSyntheticMetricsProvider& Fallback() {
  static TSyntheticMetricsProvider p;
  return p;
}

}  // namespace

void SetDefaultFontMetricsProvider(IFontMetricsProvider* provider) { g_default = provider; }

IFontMetricsProvider& FontMetricsProvider() {
  if (g_override) return *g_override;
  if (g_default) return *g_default;
  return Fallback();
}

const TFontMetrics& Metrics(std::string_view face, int pixelSize, bool bold, bool italic) {
  return FontMetricsProvider().Metrics(face, pixelSize, bold, italic);
}

// The earlier override is remembered, so scopes can nest; they must end in reverse order to
// restore it correctly.
TScopedMetricsProvider::TScopedMetricsProvider(IFontMetricsProvider& provider) : previous_(g_override) {
  g_override = &provider;
}

TScopedMetricsProvider::~TScopedMetricsProvider() { g_override = previous_; }

struct TSyntheticMetricsProvider::Impl {
  // Map entries stay in place when others are added, so references handed out earlier remain
  // valid.
  std::map<std::tuple<int, bool>, TFontMetrics> cache;
};

const TFontMetrics& TSyntheticMetricsProvider::Metrics(std::string_view, int size, bool bold, bool) {
  if (!impl_) impl_ = std::make_shared<Impl>();
  // A negative size counts by its magnitude. The limit is checked before negating, so even the
  // smallest int does not overflow, and 12 and -12 share one cache entry.
  size = size < 0 ? (size < -kMaxFontPixelSize ? kMaxFontPixelSize : -size) : std::min(size, kMaxFontPixelSize);
  auto key = std::make_tuple(size, bold);
  auto it = impl_->cache.find(key);
  if (it != impl_->cache.end()) return it->second;
  TFontMetrics m;
  // Size 0 keeps the default values of TFontMetrics.
  if (size > 0) {
    m.Height = size;
    m.Ascent = size * 3 / 4;
    // Taken as the remainder so that ascent and descent add up to the height despite rounding:
    // size 11 gives 8 and 3.
    m.Descent = m.Height - m.Ascent;
    m.SubOffset = size / 4;
    m.SuperOffset = size / 3;
    m.UnderlineOffset = -(size / 8 > 0 ? size / 8 : 1);
    m.UnderlineThickness = size / 16 > 0 ? size / 16 : 1;
    // Every byte gets the same advance: size 16 gives 8, or 9 in bold.
    m.Advance.fill(size / 2 + (bold ? 1 : 0));
  }
  return impl_->cache.emplace(key, m).first->second;
}

}  // namespace platform

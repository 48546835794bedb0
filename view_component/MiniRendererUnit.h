// The mini renderer: short text markup strings laid out and drawn into recorded pictures, kept in process-wide
// caches. The process diagram draws every box, note and callout text this way.
#pragma once

#include <cstddef>
#include <string>

#include "Platform_Colors.h"
#include "Platform_EnhMetafile.h"

// The picture of the markup Text laid out at Width (0: measured) on BgColor. On return Width and Height hold the
// picture's size. The picture belongs to the cache: the caller may change its display size but never frees it; it
// stays valid until ClearCache. A text of fewer than 2 characters (no document) gives an empty picture, 0 x 5 when
// measured. Markup errors reach the caller and leave no entry for that text.
platform::TMetafile* RenderGraphicByString(const std::string& Text, int& Width, int& Height, platform::TColor BgColor);
// Frees every cached document and picture.
void ClearCache();

// What the caches hold (for diagnostics and tests): parsed texts, drawn pictures, and how many texts were parsed and
// pictures laid out since the process started.
struct TMiniRendererStats {
  std::size_t Documents = 0, Graphics = 0;
  std::size_t Parses = 0, Layouts = 0;
};
TMiniRendererStats MiniRendererStats();

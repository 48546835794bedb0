// Shared by the markup fuzz targets: every document that reads is also exported as HTML into a private folder. The
// export must not fail on any document, and the page must hold no placeholder of its resources.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "Kelm_SDK_InOut_ExportHTML.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"

inline void CheckHtmlExport(TUDocument& doc) {
  static const std::filesystem::path dir = platform::PrivateTempDir() / "fuzz-html";
  const std::string base = platform::FromFsPath(dir);
  platform::TMemoryStream page;
  MakeHTMLFromUDocument(doc, page, base, base + "/page.files", "fuzz");
  if (page.Bytes().find("ext_re$#") != std::string::npos) std::abort();
}

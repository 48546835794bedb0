// The check every incremental build must pass: the layout it left equals a fresh global build of the same document.
// The global build is made on the same builder, so the document is left laid out globally.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "Plix_SDK_PlixBuilder.h"

namespace plix_test {

// Success when the debug dump of the layout as it stands equals the dump after a global build; else the first line
// where they part. A host that draws its layout after each build (the dump holds where each block was drawn) passes
// its redraw, which then follows the global build too.
inline ::testing::AssertionResult IncrementalEqualsGlobal(TPlixBuilder& Builder, TVDocument& VDocument,
                                                          const std::function<void()>& Redraw = {}) {
  const std::string incremental = VDocument.DumpToString();
  Builder.BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
  if (Redraw) Redraw();
  const std::string global = VDocument.DumpToString();
  if (incremental == global) return ::testing::AssertionSuccess();
  std::istringstream a(incremental), b(global);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool ma = static_cast<bool>(std::getline(a, la)), mb = static_cast<bool>(std::getline(b, lb));
    if (!ma && !mb) break;
    if (la != lb || ma != mb)
      return ::testing::AssertionFailure() << "line " << line << ": incremental \"" << (ma ? la : "<end>")
                                           << "\", global \"" << (mb ? lb : "<end>") << "\"";
  }
  return ::testing::AssertionFailure() << "the dumps differ";
}

}  // namespace plix_test

// Codification documents for the tests: small ones written inline and the sample publication's.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "Platform_Paths.h"
#include "Platform_Text.h"
#include "SamplePublication.h"
#include "XMLUnit.h"

namespace kavr_test {

// A document from UTF-8 XML text (the tree holds CP1251).
inline std::unique_ptr<TXMLElement> Xml(std::string_view utf8) {
  std::string bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  bytes += utf8;
  auto root = LoadXMLFromBytes(bytes);
  EXPECT_TRUE(root) << utf8;
  return root;
}

// A UTF-8 literal as CP1251 text.
inline std::string W(std::u8string_view utf8) { return platform::Cp1251FromUtf8(utf8); }

// "codific\codific.xml" of the shared sample publication's design folder.
inline std::unique_ptr<TXMLElement> SampleCodification() {
  const std::filesystem::path& pub = samples::SharedSamplePublication();
  if (pub.empty()) return nullptr;
  return LoadXMLFromFile(pub / "Design" / "codific" / "codific.xml");
}

}  // namespace kavr_test

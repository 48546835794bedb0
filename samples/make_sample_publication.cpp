// make_sample_publication <folder> [--case-variant]: writes the sample publication into the folder.
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "SamplePublication.h"

namespace {

constexpr std::string_view kUsage =
    "usage: make_sample_publication <folder> [--case-variant]\n"
    "  Writes the sample publication into <folder>, which must be missing, empty, or hold the marker file of an\n"
    "  earlier run (its entries are then replaced).\n"
    "  --case-variant  names on disk in other letter case than the publication's data names them\n";

}  // namespace

// Exit codes: 0 after writing or showing the help, 1 when the generation fails, 2 for a bad
// command line. Arguments are taken in order, so "--help" wins only over mistakes that come after
// it.
int main(int argc, char** argv) {
  std::filesystem::path folder;
  samples::TSampleOptions options;
  bool haveFolder = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--case-variant") {
      options.CaseVariant = true;
    } else if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      // Whatever else starts with a dash counts as an option; a folder named "-x" has to be given
      // as "./-x".
      std::cerr << "make_sample_publication: unknown option " << arg << "\n" << kUsage;
      return 2;
    } else if (haveFolder || arg.empty()) {
      // A second folder and an empty argument both end here, so the path handed on was given once
      // and is not empty.
      std::cerr << kUsage;
      return 2;
    } else {
      folder = std::filesystem::path(arg);
      haveFolder = true;
    }
  }
  if (!haveFolder) {
    std::cerr << kUsage;
    return 2;
  }
  const samples::TSampleResult result = samples::MakeSamplePublication(folder, options);
  if (!result.Ok) {
    std::cerr << "make_sample_publication: " << result.Message << "\n";
    return 1;
  }
  return 0;
}

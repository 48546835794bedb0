// Fuzz target: the RTF import into a private folder. Any input gives a segment (errors are reported, never raised);
// its tables are rectangular, every picture file it names lies inside the folder, and the segment reads back from its
// own markup.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Kelm_SDK_InOut_ImportRTF.h"
#include "Kelm_SDK_Kelm.h"
#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path dir = [] {
    fs::path d = platform::PrivateTempDir() / "fuzz-rtf";
    fs::create_directories(d);
    SetExceptionObserver([](const std::string&, const std::string&, const std::string&,
                            const std::vector<std::string>&) {});
    SetRTFRandomSource([] { return 1; });
    return d;
  }();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);

  platform::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  TUPtr<TUSegment> segment = ImportUSegmentFromRTFStream(in, platform::FromFsPath(dir), 96);
  if (!segment) std::abort();
  for (TUObject* o : segment->Children()) {
    if (auto* table = dynamic_cast<TUTable*>(o)) {
      for (TURow* row : table->Rows)
        if (row->Cells.Count() != table->Cols.Count()) std::abort();
      for (TURow* row : table->Rows)
        for (TUCell* cell : row->Cells)
          if (cell->ColSpan < 1) std::abort();
    }
    if (auto* file = dynamic_cast<TUFile*>(o)) {
      if (file->AbsPath || !platform::IsConfinedName(file->Name) || !fs::is_regular_file(dir / file->Name))
        std::abort();
    }
  }
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (!e.is_regular_file()) std::abort();
  platform::TMemoryStream markup;
  segment->SaveToStream(markup, cuKelmFormat_SGM);
  markup.SetPosition(0);
  TUPtr<TUSegment> back = TUSegment::CreateFromStream(markup, cuKelmFormat_SGM);
  if (!back) std::abort();
  return 0;
}

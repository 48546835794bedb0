// Fuzz target: the binary encoding of the markup container. Any input either reads or raises EObservedException;
// what reads is written again, and writing what that reads gives the same bytes.
// The same bytes then go on through document and segment reading.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Kelm_SDK_Kelm_MarkUps.h"
#include "MarkupFuzzModel.h"
#include "ObservedExceptions.h"
#include "Platform_Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const TMMarkUp m = TMMarkUp::CreateFromBinaryStream(in);
    platform::TMemoryStream first;
    m.SaveToBinaryStream(first);
    first.SetPosition(0);
    platform::TMemoryStream second;
    TMMarkUp::CreateFromBinaryStream(first).SaveToBinaryStream(second);
    if (second.Bytes() != first.Bytes()) std::abort();
  } catch (const EObservedException&) {
  }
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckDocumentAndSegment(bytes, cuKelmFormat_Kelm);
  return 0;
}

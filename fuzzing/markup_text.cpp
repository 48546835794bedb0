// Fuzz target: the text encoding of the markup container. Any input either reads or raises EObservedException; what
// reads is written again, and writing what that reads gives the same bytes once more.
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
    const TMMarkUp m = TMMarkUp::CreateFromStream(in);
    platform::TMemoryStream first;
    m.SaveToASCIIStream(first);
    first.SetPosition(0);
    const TMMarkUp again = TMMarkUp::CreateFromStream(first);
    platform::TMemoryStream second;
    again.SaveToASCIIStream(second);
    second.SetPosition(0);
    platform::TMemoryStream third;
    TMMarkUp::CreateFromStream(second).SaveToASCIIStream(third);
    if (third.Bytes() != second.Bytes()) std::abort();
  } catch (const EObservedException&) {
  }
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckDocumentAndSegment(bytes, cuKelmFormat_SGM);
  return 0;
}

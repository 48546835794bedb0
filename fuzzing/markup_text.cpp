// Fuzz target: the text encoding of the markup container. Any input either reads or raises EObservedException; what
// reads is written again, and writing what that reads gives the same bytes once more.
// The same bytes then go on through document and segment reading.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Kelm_SDK_Kelm.h"
#include "Kelm_SDK_Kelm_MarkUps.h"
#include "ObservedExceptions.h"
#include "Platform_Streams.h"

namespace {

// Goes on through document reading: the container's bytes read as a document and as a segment. Errors are
// expected; but what reads and writes must read back, and write the same bytes again.
template <class T>
void CheckModel(const std::string& bytes, TKelmFormatKind kind) {
  TUPtr<T> obj;
  platform::TMemoryStream first;
  try {
    platform::TMemoryStream in(bytes);
    obj = T::CreateFromStream(in, kind);
    obj->SaveToStream(first, kind);
  } catch (const EObservedException&) {
    return;
  }
  first.SetPosition(0);
  TUPtr<T> again = T::CreateFromStream(first, kind);  // a saved document never becomes unreadable
  platform::TMemoryStream second;
  again->SaveToStream(second, kind);
  if (second.Bytes() != first.Bytes()) std::abort();
}

}  // namespace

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
  CheckModel<TUDocument>(bytes, cuKelmFormat_SGM);
  CheckModel<TUSegment>(bytes, cuKelmFormat_SGM);
  return 0;
}

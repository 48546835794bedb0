// Shared by the markup fuzz targets: the same bytes go on through document and segment reading. Errors are
// expected; but what reads and writes must read back, and write the same bytes again.
#pragma once

#include <cstdlib>
#include <string>

#include "Kelm_SDK_Kelm.h"
#include "ObservedExceptions.h"
#include "Platform_Streams.h"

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

// Both roots of a model tree from one input.
inline void CheckDocumentAndSegment(const std::string& bytes, TKelmFormatKind kind) {
  CheckModel<TUDocument>(bytes, kind);
  CheckModel<TUSegment>(bytes, kind);
}

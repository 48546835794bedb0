// Shared by the markup fuzz targets: the same bytes go on through document and segment reading. Errors are
// expected; but what reads and writes must read back, and write the same bytes again.
#pragma once

#include <cstdlib>
#include <string>

#include <type_traits>

#include "HtmlFuzzCheck.h"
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
  if constexpr (std::is_same_v<T, TUDocument>) CheckHtmlExport(*obj);
  // A saved document never becomes unreadable. One pass may still normalise what the first read kept (a control's
  // "Unassigned" type is not written and reads back as "Undefined", a low row height is raised when written); from
  // the second save on, the bytes must not change.
  first.SetPosition(0);
  TUPtr<T> again = T::CreateFromStream(first, kind);
  platform::TMemoryStream second;
  again->SaveToStream(second, kind);
  second.SetPosition(0);
  TUPtr<T> third = T::CreateFromStream(second, kind);
  platform::TMemoryStream last;
  third->SaveToStream(last, kind);
  if (last.Bytes() != second.Bytes()) std::abort();
}

// Both roots of a model tree from one input.
inline void CheckDocumentAndSegment(const std::string& bytes, TKelmFormatKind kind) {
  CheckModel<TUDocument>(bytes, kind);
  CheckModel<TUSegment>(bytes, kind);
}

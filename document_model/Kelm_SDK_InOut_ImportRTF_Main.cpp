// The RTF import's main routine.
#include "Kelm_SDK_InOut_ImportRTF.h"

TUPtr<TUSegment> MakeUSegmentFromRTF(platform::TStream& Stream, std::string_view ImageDir, double PixelsPerInch) {
  return RTFFile(Stream, ImageDir, PixelsPerInch);
}

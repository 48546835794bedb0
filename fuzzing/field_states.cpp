// Fuzz target: a field-state string. It is parsed (a bad length digit or Flags may raise the conversion error and
// nothing else); what parses is written and read again and must give equal states, and writing those again the
// same string; its short code over a small codification must not fault.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "Kavr_Codification_Utils.h"
#include "Platform_Errors.h"
#include "XMLUnit.h"

namespace {

bool Same(const TKavrCodeFieldStates& a, const TKavrCodeFieldStates& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i]->FieldID != b[i]->FieldID || a[i]->Value != b[i]->Value || a[i]->ValueType != b[i]->ValueType ||
        a[i]->Text != b[i]->Text || a[i]->Flags != b[i]->Flags)
      return false;
  }
  return true;
}

TXMLElement* Codification() {
  static const std::unique_ptr<TXMLElement> doc = LoadXMLFromBytes(
      R"(<c><group id="g"><field id="a" fieldmask="XX"/><separator type="-"/></group>
         <realization id="r"><groupref ref="g"/><field id="b" fieldmask="AAA"/><separator type="."/>
         <field id="" fieldmask="?"/></realization></c>)");
  return doc.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TKavrCodeFieldStates states;
  try {
    states = StrToFieldStates(text);
  } catch (const platform::EConvertError&) {
    return 0;
  }
  std::string written;
  try {
    written = FieldStatesToStr(states);
  } catch (const platform::EConvertError&) {
    return 0;  // no separator fits (every pair of bytes is used): refused, not written wrong
  }
  if (states.empty() != written.empty()) std::abort();
  const TKavrCodeFieldStates again = StrToFieldStates(written);
  if (!Same(states, again)) std::abort();
  if (FieldStatesToStr(again) != written) std::abort();
  GetShortCode(written, Codification(), "r");
  return 0;
}

// The compile action's design-time editors as text <-> value models.
#include "packages/delphi/actions/DelphiEditors.h"

#include "platform/rtl/SysUtils.h"

namespace ql::delphipack {

namespace {

// Turns the compile action's stored values into drop-down texts and back. For the map file and
// linker output the stored number is the text's position in the list, so reordering a list changes
// what saved numbers mean. A text that matches nothing raises no error but falls back to a fixed
// value.
int IndexOfExact(const std::vector<String>& values, StringView text) {
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] == text) return static_cast<int>(i);
  return 0;
}

}  // namespace

// Skipping BCB7 means positions in this list are not ordinals for later releases; convert through
// the text.
std::vector<String> CompilerVersionEditorValues() {
  std::vector<String> values;
  for (int i = 0; i < kCompilerVersionCount; ++i)
    if (static_cast<TCompilerVersion>(i) != TCompilerVersion::BCB7)
      values.push_back(CompilerVersionString(static_cast<TCompilerVersion>(i)));
  return values;
}

String CompilerVersionEditorText(int ordinal) {
  return IsValidCompilerVersion(ordinal) ? CompilerVersionString(static_cast<TCompilerVersion>(ordinal)) : String();
}

// BCB7 is matched here although the list does not offer it.
TCompilerVersion CompilerVersionFromEditorText(StringView text) {
  for (int i = 0; i < kCompilerVersionCount; ++i)
    if (SameText(CompilerVersionString(static_cast<TCompilerVersion>(i)), text))
      return static_cast<TCompilerVersion>(i);
  return TCompilerVersion::Delphi13;
}

std::vector<String> MapFileEditorValues() { return {u"Off", u"Segments", u"Public", u"Detailed"}; }

int MapFileFromEditorText(StringView text) { return IndexOfExact(MapFileEditorValues(), text); }

std::vector<String> LinkerOutputEditorValues() {
  return {u"Generate DCUs", u"Generate C Object Files", u"Generate C++ Object Files"};
}

int LinkerOutputFromEditorText(StringView text) { return IndexOfExact(LinkerOutputEditorValues(), text); }

String LocaleEditorText(int32_t locale, const String& language) {
  return u"[$" + IntToHex(static_cast<uint32_t>(locale), 4) + u"] " + language;
}

// "[$0409] English" yields "$0409", where "$" marks hexadecimal, so the result is 1033.
int32_t LocaleFromEditorText(StringView text) { return text.size() < 6 ? 0 : StrToIntDef(text.substr(1, 5), 0); }

}  // namespace ql::delphipack

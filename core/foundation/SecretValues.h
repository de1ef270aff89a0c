// The clear values of the secrets a run has met (the values password variables take, at start or
// later): every text that is shown or stored carries "*****" in their place.
#pragma once

#include <memory>
#include <vector>

#include "base/Text.h"

namespace ql {

// Process-wide and only growing: a value once secret stays masked whatever its variable holds
// later, and included projects share their parent's values.
// Thread-safety: every member may be called from any thread.
class TSecretValues {
 public:
  TSecretValues() = delete;
  static constexpr const Char* kMask = u"*****";
  // A shorter value is not masked inside other texts: one or two letters would turn every word
  // that holds them into stars. Its own variable still shows "*****" wherever its value is shown.
  static constexpr size_t kMinMaskedLength = 4;

  // An empty value is no secret and is ignored. A value too short to mask is kept aside for the
  // warning (TakeShortValueWarnings), with the name of its variable when the caller knows it;
  // false then.
  static bool Add(StringView value, StringView variableName = StringView());
  static void Add(const std::vector<String>& values);
  // The warnings for the values too short to mask that were added since the last call, each
  // value once; they name the variable, never the value.
  static std::vector<String> TakeShortValueWarnings();
  // Whether TakeShortValueWarnings has any: the one check a run pays while there are none.
  static bool HasShortValueWarnings() noexcept;
  // Whether any value is held: the one check texts pay while a run has no secret.
  static bool Any() noexcept;
  // The values, longest first (a value holding another is masked whole); null while none.
  static std::shared_ptr<const std::vector<String>> Values();
  // The text with every held value replaced by "*****".
  static String Mask(const String& text);
  // As Mask, in place; false, with the text untouched, when it holds no value.
  static bool MaskInPlace(String& text);
  // Forgets every value; for tests that must start without any.
  static void ClearForTesting();
};

}  // namespace ql

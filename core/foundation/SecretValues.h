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

  // An empty value is no secret and is ignored.
  static void Add(StringView value);
  static void Add(const std::vector<String>& values);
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

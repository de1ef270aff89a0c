/*
 * Keeps the process's secret texts and replaces them with the mask wherever they occur in other
 * texts. Add sorts incoming values by length: long enough ones go into a list ordered longest
 * first, shorter ones into a second list that is later turned into warnings. The masking list is
 * copied, extended and swapped in under the lock, so a thread that fetched it through Values can
 * go on reading its copy unlocked. Two atomic flags tell readers whether either list has something
 * for them, which spares the lock while there is nothing.
 */
#include "core/foundation/SecretValues.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace ql {

namespace {

std::mutex GLock;
std::shared_ptr<const std::vector<String>> GValues;  // guarded by GLock; replaced, never changed
std::atomic<bool> GAny{false};
struct TShortValue {
  String Value;
  String Name;
  // Entries stay in GShort after their warning with this set, so adding the same value again finds
  // the entry and raises no second warning.
  bool Warned;
};
std::vector<TShortValue> GShort;  // guarded by GLock
std::atomic<bool> GShortPending{false};

// Replaces each value's occurrences, longest value first; a replacement is never searched again.
bool Replace(const std::vector<String>& values, String& text) {
  bool changed = false;
  const StringView mask(TSecretValues::kMask);
  for (const String& value : values)
    for (size_t at = text.find(value); at != String::npos; at = text.find(value, at + mask.size())) {
      text.replace(at, value.size(), mask);
      changed = true;
    }
  return changed;
}

}  // namespace

bool TSecretValues::Add(StringView value, StringView variableName) {
  if (value.empty()) return true;
  std::lock_guard<std::mutex> lock(GLock);
  if (value.size() < kMinMaskedLength) {
    auto known =
        std::find_if(GShort.begin(), GShort.end(), [&](const TShortValue& held) { return held.Value == value; });
    if (known == GShort.end()) {
      GShort.push_back({String(value), String(variableName), false});
      GShortPending.store(true, std::memory_order_release);
    } else if (known->Name.empty() && !variableName.empty() && !known->Warned) {
      // A value first added without a name takes the first name that arrives later, as long as its
      // warning has not been handed out.
      known->Name = String(variableName);
    }
    return false;
  }
  if (GValues && std::find(GValues->begin(), GValues->end(), value) != GValues->end()) return true;
  auto values = GValues ? std::make_shared<std::vector<String>>(*GValues) : std::make_shared<std::vector<String>>();
  // Finds the first shorter value, so equal lengths keep their order of arrival. With lengths 7
  // and 6 held, a new value of length 7 goes to index 1.
  const auto at =
      std::find_if(values->begin(), values->end(), [&](const String& held) { return held.size() < value.size(); });
  values->insert(at, String(value));
  GValues = std::move(values);
  GAny.store(true, std::memory_order_release);
  return true;
}

std::vector<String> TSecretValues::TakeShortValueWarnings() {
  static_assert(kMinMaskedLength == 4, "the warning names the length");
  std::vector<String> warnings;
  std::lock_guard<std::mutex> lock(GLock);
  // Cleared under the lock that Add holds when setting it, so a value added after this call raises
  // the flag again and is not missed.
  GShortPending.store(false, std::memory_order_release);
  for (TShortValue& held : GShort) {
    if (held.Warned) continue;
    held.Warned = true;
    const String what =
        held.Name.empty() ? String(u"A password value") : u"The value of password variable " + held.Name;
    warnings.push_back(what +
                       u" is shorter than 4 characters: too short to mask elsewhere, it is not masked inside "
                       u"other text (the variable's own value still shows as \"*****\")");
  }
  return warnings;
}

void TSecretValues::Add(const std::vector<String>& values) {
  for (const String& value : values) Add(value);
}

bool TSecretValues::HasShortValueWarnings() noexcept { return GShortPending.load(std::memory_order_acquire); }

bool TSecretValues::Any() noexcept { return GAny.load(std::memory_order_acquire); }

std::shared_ptr<const std::vector<String>> TSecretValues::Values() {
  if (!Any()) return nullptr;
  std::lock_guard<std::mutex> lock(GLock);
  return GValues;
}

String TSecretValues::Mask(const String& text) {
  String result = text;
  MaskInPlace(result);
  return result;
}

bool TSecretValues::MaskInPlace(String& text) {
  if (text.empty()) return false;
  // The local pointer keeps this list alive during Replace even if Add swaps in a new one
  // meanwhile.
  const auto values = Values();
  return values && Replace(*values, text);
}

void TSecretValues::ClearForTesting() {
  std::lock_guard<std::mutex> lock(GLock);
  GValues.reset();
  GShort.clear();
  GShortPending.store(false, std::memory_order_release);
  GAny.store(false, std::memory_order_release);
}

}  // namespace ql

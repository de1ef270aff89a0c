#include "core/foundation/SecretValues.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace ql {

namespace {

std::mutex GLock;
std::shared_ptr<const std::vector<String>> GValues;  // guarded by GLock; replaced, never changed
std::atomic<bool> GAny{false};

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

void TSecretValues::Add(StringView value) {
  if (value.empty()) return;
  std::lock_guard<std::mutex> lock(GLock);
  if (GValues && std::find(GValues->begin(), GValues->end(), value) != GValues->end()) return;
  auto values = GValues ? std::make_shared<std::vector<String>>(*GValues) : std::make_shared<std::vector<String>>();
  const auto at =
      std::find_if(values->begin(), values->end(), [&](const String& held) { return held.size() < value.size(); });
  values->insert(at, String(value));
  GValues = std::move(values);
  GAny.store(true, std::memory_order_release);
}

void TSecretValues::Add(const std::vector<String>& values) {
  for (const String& value : values) Add(value);
}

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
  const auto values = Values();
  return values && Replace(*values, text);
}

void TSecretValues::ClearForTesting() {
  std::lock_guard<std::mutex> lock(GLock);
  GValues.reset();
  GAny.store(false, std::memory_order_release);
}

}  // namespace ql

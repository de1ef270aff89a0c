// The small pieces of the managed-engine contract, which the core uses whether or not an
// interpreter is ever loaded.
#include "platform/activescript/ManagedHost.h"

namespace ql {

HRESULT TOVScriptParamCollection::Add(const String& name, const Variant& value) {
  for (auto& item : FItems)
    if (item.first.size() == name.size() && AsciiLower(item.first) == AsciiLower(name)) {
      item.second = value;
      return S_OK;
    }
  FItems.emplace_back(name, value);
  return S_OK;
}

Variant TOVScriptParamCollection::GetValue(const String& name) const {
  for (const auto& item : FItems)
    if (item.first.size() == name.size() && AsciiLower(item.first) == AsciiLower(name)) return item.second;
  return Variant();
}

void TScriptTerminateEvent::Set() {
  FSet.store(true);
  std::lock_guard<std::mutex> guard(FLock);
  if (FWatcher) FWatcher();
}

void TScriptTerminateEvent::Reset() { FSet.store(false); }

void TScriptTerminateEvent::SetWatcher(std::function<void()> watcher) {
  std::lock_guard<std::mutex> guard(FLock);
  FWatcher = std::move(watcher);
  if (FWatcher && FSet.load()) FWatcher();
}

}  // namespace ql

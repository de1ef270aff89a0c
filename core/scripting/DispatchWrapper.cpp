// The process-wide wrapper registry.
#include "core/scripting/DispatchWrapper.h"

#include <map>
#include <mutex>

#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Holds two tables under one lock: factories by wrapped class, and indexed properties by wrapper
// class. Start-up code fills them; CreateWrapper then finds the factory for an object, and the
// wrapper it builds asks for its properties by its own type. Lookups hand out copies, so the lock
// is held only while a table is read.
struct TRegistry {
  std::mutex Lock;
  std::map<std::type_index, TWrapperFactory> Wrappers;
  std::map<std::type_index, std::vector<TIndexedPropertyEntry>> Indexed;
};

TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

}  // namespace

void TDispatchWrapperData::RegisterWrapper(std::type_index cls, TWrapperFactory factory) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  r.Wrappers.emplace(cls, std::move(factory));
}

bool TDispatchWrapperData::HasWrapper(std::type_index cls) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  return r.Wrappers.count(cls) != 0;
}

std::shared_ptr<IDispatch> TDispatchWrapperData::CreateWrapper(std::type_index cls, const std::shared_ptr<void>& object,
                                                               bool owns) {
  TWrapperFactory factory;
  {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    auto it = r.Wrappers.find(cls);
    if (it == r.Wrappers.end()) return nullptr;
    // Copied because Cleanup may empty the table once the lock is released. The call has to wait
    // until then: the string-list wrapper's constructor calls IndexedProperties, which takes this
    // same non-recursive mutex.
    factory = it->second;
  }
  return factory(object, owns);  // outside the lock: a factory may wrap further objects
}

void TDispatchWrapperData::RegisterIndexedPropertyAccessor(std::type_index wrapperClass, const String& name,
                                                           TIndexedPropertyAccessorPtr accessor) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  std::vector<TIndexedPropertyEntry>& list = r.Indexed[wrapperClass];
  // A repeated name keeps the first accessor and adds no entry, so the positions from which
  // wrappers derive their DispIDs stay as they are.
  for (const TIndexedPropertyEntry& e : list)
    if (SameText(e.Name, name)) return;
  list.push_back({name, std::move(accessor)});
}

std::vector<TIndexedPropertyEntry> TDispatchWrapperData::IndexedProperties(std::type_index wrapperClass) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  auto it = r.Indexed.find(wrapperClass);
  return it == r.Indexed.end() ? std::vector<TIndexedPropertyEntry>() : it->second;
}

void TDispatchWrapperData::Cleanup() {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  r.Wrappers.clear();
  r.Indexed.clear();
}

}  // namespace ql

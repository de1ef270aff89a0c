// The process-wide registry behind script wrappers: which automation object wraps a class that has
// no type table of its own, and the indexed properties those wrappers serve.
#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

#include "base/Text.h"
#include "platform/com/Dispatch.h"

namespace ql {

// Reads and writes one indexed property (`Strings[3]`, `Values["name"]`) of a wrapped object.
// Stateless; the registry holds one instance per property. Thread-safety: that of the object.
class TIndexedPropertyAccessor {
 public:
  virtual ~TIndexedPropertyAccessor() = default;
  virtual void SetValue(void* instance, const std::vector<Variant>& index, const Variant& value) = 0;
  virtual void GetValue(void* instance, const std::vector<Variant>& index, Variant& value) = 0;
  // The member a script reaches with no name (DispID 0).
  virtual bool IsDefault() const { return false; }
  virtual bool CanGet() const { return true; }
  virtual bool CanSet() const { return true; }
};
using TIndexedPropertyAccessorPtr = std::shared_ptr<TIndexedPropertyAccessor>;

struct TIndexedPropertyEntry {
  String Name;
  TIndexedPropertyAccessorPtr Accessor;
};

// Makes the wrapper of one object; `owns` keeps the object alive as long as the wrapper.
using TWrapperFactory = std::function<std::shared_ptr<IDispatch>(const std::shared_ptr<void>& object, bool owns)>;

// Class-level state: one table for the whole process, filled at start-up and emptied by Cleanup
// at shut-down. Thread-safety: every operation takes the registry's lock.
class TDispatchWrapperData {
 public:
  TDispatchWrapperData() = delete;

  // The first registration for a class wins.
  static void RegisterWrapper(std::type_index cls, TWrapperFactory factory);
  static bool HasWrapper(std::type_index cls);
  // None when no wrapper is registered for the class.
  static std::shared_ptr<IDispatch> CreateWrapper(std::type_index cls, const std::shared_ptr<void>& object, bool owns);
  template <class T>
  static std::shared_ptr<IDispatch> Wrap(const std::shared_ptr<T>& object, bool owns) {
    return object ? CreateWrapper(typeid(T), object, owns) : nullptr;
  }

  // Adds the property unless the wrapper already has one of that name (ASCII case ignored).
  static void RegisterIndexedPropertyAccessor(std::type_index wrapperClass, const String& name,
                                              TIndexedPropertyAccessorPtr accessor);
  // In registration order.
  static std::vector<TIndexedPropertyEntry> IndexedProperties(std::type_index wrapperClass);

  // Forgets every wrapper and accessor; wrappers already handed out keep working.
  static void Cleanup();
};

}  // namespace ql

// Weak-referenced object base and the weak reference that observes such an object without owning it.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeinfo>

#include "base/Text.h"

namespace ql {

// What a weak reference requires of its target.
class IWeakReferenceableObject {
 public:
  virtual ~IWeakReferenceableObject() = default;
  // The number of shared owners; 0 for an object that was never shared or is being destroyed.
  virtual int32_t GetRefCount() const = 0;
};

// Base of objects shared through std::shared_ptr that weak references may observe. Once the last
// owner lets go, every weak reference reads empty; nothing the target does can reach a dead weak
// reference, nor the other way round.
// Thread-safety: the count is the shared_ptr's own (atomic); derived classes guard their own state.
class TWeakReferencedObject : public IWeakReferenceableObject,
                              public std::enable_shared_from_this<TWeakReferencedObject> {
 public:
  TWeakReferencedObject() = default;
  TWeakReferencedObject(const TWeakReferencedObject&) = delete;
  TWeakReferencedObject& operator=(const TWeakReferencedObject&) = delete;
  ~TWeakReferencedObject() override;

  int32_t GetRefCount() const override;
};

// A weak reference to an object of interface type T.
// Thread-safety: IsAlive and Data may be called from any thread, also while the target dies.
template <class T>
class IWeakReference {
 public:
  virtual ~IWeakReference() = default;
  // True while the target exists.
  virtual bool IsAlive() const = 0;
  // The target, or empty once it has died. The result owns the target while it is held.
  virtual std::shared_ptr<T> Data() const = 0;
};

namespace weakref_detail {
[[noreturn]] void RaiseNil(const std::type_info& type);
[[noreturn]] void RaiseNotReferenceable();
}  // namespace weakref_detail

// Holds its target without counting it. Creation fails for an empty target and for one that does
// not derive from TWeakReferencedObject.
template <class T>
class TWeakReference : public IWeakReference<T> {
 public:
  explicit TWeakReference(const std::shared_ptr<T>& data) {
    if (!data) weakref_detail::RaiseNil(typeid(T));
    if (!IsReferenceable(data.get())) weakref_detail::RaiseNotReferenceable();
    FData = data;
  }

  bool IsAlive() const override { return !FData.expired(); }
  std::shared_ptr<T> Data() const override { return FData.lock(); }

 private:
  static bool IsReferenceable(T* p) {
    if constexpr (std::is_base_of_v<IWeakReferenceableObject, T>) {
      return true;
    } else if constexpr (std::is_polymorphic_v<T>) {
      return dynamic_cast<const IWeakReferenceableObject*>(p) != nullptr;
    } else {
      (void)p;
      return false;
    }
  }

  std::weak_ptr<T> FData;
};

}  // namespace ql

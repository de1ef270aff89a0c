// Base of objects that implement interfaces but are owned and freed by a single owner.
#pragma once

#include <memory>

namespace ql {

// An interfaced object whose interface references do not own it: its owner (a std::unique_ptr or a
// member) frees it, and handing it out as an interface never keeps it alive or frees it.
// Thread-safety: none of its own; the owner decides.
class TNonReferenceCountedObject {
 public:
  TNonReferenceCountedObject() = default;
  TNonReferenceCountedObject(const TNonReferenceCountedObject&) = delete;
  TNonReferenceCountedObject& operator=(const TNonReferenceCountedObject&) = delete;
  virtual ~TNonReferenceCountedObject();

  // This object as interface I without ownership (empty when it does not implement I). The result
  // must not outlive the object.
  template <class I>
  std::shared_ptr<I> AsInterface() {
    I* p = dynamic_cast<I*>(this);
    return std::shared_ptr<I>(std::shared_ptr<void>(), p);
  }
};

}  // namespace ql

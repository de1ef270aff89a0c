// A stack of names that refuses a name it already holds, for code about to re-enter what it is
// already processing.
#pragma once

#include <memory>
#include <vector>

#include "base/Text.h"

namespace ql {

class IQLAntiRecursionStack {
 public:
  virtual ~IQLAntiRecursionStack() = default;
  // False, and no change, when the name (case ignored) is on the stack already.
  virtual bool Push(const String& name) = 0;
  // The top name, removed; empty on an empty stack.
  virtual String Pop() = 0;
  virtual void Clear() = 0;
};
using IQLAntiRecursionStackPtr = std::shared_ptr<IQLAntiRecursionStack>;

// Thread-safety: one owner at a time.
class TQLAntiRecursionStack final : public IQLAntiRecursionStack {
 public:
  bool Push(const String& name) override;
  String Pop() override;
  void Clear() override { FStack.clear(); }

 private:
  std::vector<String> FStack;  // the top is the back
};

class TAntiRecursionStack {
 public:
  TAntiRecursionStack() = delete;
  // A new stack from the IoC container.
  static IQLAntiRecursionStackPtr CreateStack();
};

// A new stack per request; once per container life.
void RegisterAntiRecursionStackTypes();

}  // namespace ql

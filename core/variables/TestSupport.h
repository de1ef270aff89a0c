// Helpers shared by the variable tests: one-time registrations and a small stand-in for the
// expression expander that replaces %NAME% by the named variable's text.
#pragma once

#include <mutex>

#include "core/variables/Namespace.h"
#include "core/variables/Variable.h"

namespace ql::vartest {

inline void EnsureVariableTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterVariableTypes();
    RegisterVariableNamespaceTypes();
  });
}

// %NAME% -> the variable's text read with the chain's guard; %% -> %; unknown names stay as they are.
inline String FakeExpand(bool, const IVariableNameSpacePtr& ns, const IVariableAntiRecursionPtr& guard,
                         const String& value, bool raise) {
  String out;
  size_t i = 0;
  while (i < value.size()) {
    const size_t open = value.find(u'%', i);
    if (open == String::npos) break;
    out.append(value, i, open - i);
    const size_t close = value.find(u'%', open + 1);
    if (close == String::npos) {
      i = open;
      break;
    }
    const String name = value.substr(open + 1, close - open - 1);
    IVariablePtr v = name.empty() || !ns ? nullptr : ns->ResolveVariable(name);
    if (name.empty())
      out += u'%';
    else if (v)
      out += v->GetAsString(guard, raise);
    else
      out += value.substr(open, close - open + 1);
    i = close + 1;
  }
  out.append(value, i, String::npos);
  return out;
}

// Installs FakeExpand as the namespaces' expression expander for one test.
struct TFakeExpanderScope {
  TFakeExpanderScope() { TVariableNamespace::SetExpressionExpander(&FakeExpand); }
  ~TFakeExpanderScope() { TVariableNamespace::SetExpressionExpander(nullptr); }
};

inline std::shared_ptr<TVariableNamespace> NewNamespace(const String& name, TVariableScope scope,
                                                        const IVariableNameSpacePtr& parent = nullptr) {
  auto ns = std::make_shared<TVariableNamespace>();
  ns->SetName(name);
  ns->SetNameSpaceScope(scope);
  if (parent) ns->SetParentNamespace(parent);
  return ns;
}

}  // namespace ql::vartest

// Test support of the Java package: an action placed under a root with a variable namespace of
// its own, so that its properties expand as in a run.
#pragma once

#include <memory>

#include "core/actions/Root.h"
#include "core/project/TestSupport.h"
#include "core/variables/Namespace.h"

namespace ql::javapack {

struct TActionHost {
  bool Ready = (projtest::EnsureProjectTypes(), true);
  std::shared_ptr<TRootAction> Root = std::make_shared<TRootAction>();
  std::shared_ptr<TVariableNamespace> Variables = std::make_shared<TVariableNamespace>();
  TActionHost() { Root->SetVariableNameSpace(Variables); }
  void Adopt(const std::shared_ptr<TQLAction>& action) { action->SetParent(Root); }
  void Define(const String& name, const String& value) {
    Variables->AddVariable(name, u"", btString, u"", u"", false, false, false, u"", u"")->SetAsString(value);
  }
};

}  // namespace ql::javapack

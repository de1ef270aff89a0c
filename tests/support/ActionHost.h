// Test support for package actions: an action placed under a root with a variable namespace of its
// own, so that its properties expand as in a run, and a recording context for what it sends.
#pragma once

#include <memory>

#include "core/actions/Root.h"
#include "core/actions/TestSupport.h"
#include "core/project/TestSupport.h"
#include "core/variables/Namespace.h"

namespace ql::testsupport {

struct TActionHost {
  bool Ready = (projtest::EnsureProjectTypes(), true);
  std::shared_ptr<TRootAction> Root = std::make_shared<TRootAction>();
  std::shared_ptr<TVariableNamespace> Variables = std::make_shared<TVariableNamespace>();
  TActionHost() { Root->SetVariableNameSpace(Variables); }
  std::shared_ptr<acttest::TRecordingContext> Context = std::make_shared<acttest::TRecordingContext>();
  void Adopt(const std::shared_ptr<TQLAction>& action) { action->SetParent(Root); }
  // Adopted and started under the recording context.
  void Start(const std::shared_ptr<TQLAction>& action) {
    Adopt(action);
    action->StartAction(Context);
  }
  // Started, run once and ended, as a target runs it: its result.
  bool Run(const std::shared_ptr<TQLAction>& action) {
    Start(action);
    const bool ok = action->DoExecute();
    action->EndAction(ok);
    return ok;
  }
  void Define(const String& name, const String& value) {
    Variables->AddVariable(name, u"", btString, u"", u"", false, false, false, u"", u"")->SetAsString(value);
  }
};

}  // namespace ql::testsupport

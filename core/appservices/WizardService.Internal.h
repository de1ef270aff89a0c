// The host's wizard service as corelib holds it: the interfaces the IDE implements and the one
// process-wide reference to its implementation.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/Text.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

// A class reference: the class's type table.
using TClassRef = const TClassInfo*;
// The base object class, the answer when no host knows a better one.
inline TClassRef BaseObjectClass() { return &TObject::StaticClassInfo(); }

using TObjectRef = std::shared_ptr<void>;
using TObjectArray = std::vector<TObjectRef>;

// A wizard that a package offers; the host runs it through Execute.
class IWizard {
 public:
  virtual ~IWizard() = default;
  virtual void Execute() = 0;
};

// A wizard class as a package registers it: its identity and how the host creates one.
struct TWizardClass {
  TClassRef Type = BaseObjectClass();
  std::function<std::shared_ptr<IWizard>()> Create;
};

template <class W>
TWizardClass WizardClassOf() {
  return {&W::StaticClassInfo(), [] { return std::static_pointer_cast<IWizard>(std::make_shared<W>()); }};
}

// Implemented by the IDE host.
class IWizardService {
 public:
  virtual ~IWizardService() = default;
  virtual TClassRef GetActionClass(const String& ActionName) = 0;
  virtual bool InsertActionsInCurrentList(const TObjectArray& AList, int ActionCount) = 0;
  virtual void DefineProjectVariable(const String& AName, const String& groupName, const String& DefaultValue) = 0;
  virtual void RegisterWizardClass(const TWizardClass& AClass, const String& AMenuText, const String& AMenuHint,
                                   const String& ABitmapResourceID, bool ARequiresProject) = 0;
  virtual TObjectArray GetActionsOfType(TClassRef AClass) = 0;
  virtual void MarkSelectedProjectAsModified() = 0;
};

// Holds the host's service (empty without an IDE). Thread-safe.
class TWizardServiceImpl {
 public:
  static std::shared_ptr<IWizardService> FSvc();
  // The IDE host stores its implementation here at start-up and clears it before it ends.
  static void SetFSvc(std::shared_ptr<IWizardService> service);
};

}  // namespace ql

// An action package with one .NET-backed action type for tests/e2e/dotnet_custom_e2e.py: the class
// Tests.Backed of the assembly that QL_TEST_BACKED_ASSEMBLY names. Each action takes the mail that
// reaches it and reports it at its next run, then sends mail of its own to all.
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/actions/Service.h"
#include "core/appservices/packages/Context.h"
#include "core/customactions/DotNetBackedAction.h"
#include "core/customactions/UserActionInfo.h"

extern "C" {
// C linkage keeps these four names unmangled, and default visibility keeps them exported even when
// the rest is built with hidden symbols, so they can be looked up by name.
__attribute__((visibility("default"))) void Initialize();
__attribute__((visibility("default"))) void QLRegister(ql::IPackageLoadContext& context);
__attribute__((visibility("default"))) void Finalize();
__attribute__((visibility("default"))) const char* const* GetPackageInfoTable();
}

namespace ql {

class TTestBackedAction final : public TQLDotNetBackedAction {
  QL_ACTION_CLASS(TTestBackedAction)

 public:
  String GetAssemblyName() const override {
    // An unset variable gives a null pointer, which must not reach the conversion, so it becomes
    // empty text.
    const char* path = std::getenv("QL_TEST_BACKED_ASSEMBLY");
    return FromUtf8(path ? path : "");
  }
  String GetActionClassName() const override { return u"tests.backed"; }
  String GetDescriptionFormat() const override { return u"{Action Name} to {Target}"; }

  void Loaded() override {
    TQLDotNetBackedAction::Loaded();
    // The lambda captures nothing and finds its object through the action argument.
    SetOnReceivedActionMail([](const std::shared_ptr<IDispatch>& message, TQLAction& action) {
      auto& self = static_cast<TTestBackedAction&>(action);
      auto mail = std::dynamic_pointer_cast<TQLCustomActionMessageImpl>(message);
      std::lock_guard<std::mutex> lock(self.FMailLock);
      // Entries accumulate and are not cleared by a run: mail from actions with targets A and B
      // gives "hello from A, hello from B".
      self.FMail += (self.FMail.empty() ? u"" : u", ") + mail->Get_Name() + u" " + mail->Get_Params();
    });
  }

 protected:
  bool Execute() override {
    // The result is only kept here, so the log entry and the outgoing mail follow even when the
    // backed run answers false.
    const bool result = TQLDotNetBackedAction::Execute();
    {
      // The inner block frees the lock before SendToAll; the mutex is not recursive, so a delivery
      // back to this action on the same thread would otherwise deadlock.
      std::lock_guard<std::mutex> lock(FMailLock);
      LogInfo(u"mail so far: [" + FMail + u"]");
    }
    auto message = std::make_shared<TQLCustomActionMessageImpl>(u"hello");
    message->Set_Params(u"from " + GetPropertyStore()->ValueAsText(u"Target"));
    SendToAll(message);
    return result;
  }

 private:
  // Guards FMail, which both the mail handler and Execute touch.
  std::mutex FMailLock;
  String FMail;
};

QL_DEFINE_CLASS(TTestBackedAction, TQLDotNetBackedAction) { b.SerializeAs(u"action.test.backed"); }

const TQLActionTypeInfo& TTestBackedAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Backed Test", u"", false};
  return info;
}

}  // namespace ql

void Initialize() {}

void QLRegister(ql::IPackageLoadContext&) {
  ql::ActionService()->RegisterActionType(u"Tests", ql::ActionClassOf<ql::TTestBackedAction>(), u"");
}

void Finalize() {}

const char* const* GetPackageInfoTable() {
  static const char* const kUnits[] = {"TestBackedPackage", nullptr};
  return kUnits;
}

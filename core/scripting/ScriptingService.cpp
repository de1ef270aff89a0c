// The registry-backed scripting service and its registration with the IoC container.
#include "core/scripting/ScriptingService.h"

#include <map>
#include <mutex>
#include <vector>

#include "core/appservices/ioc/IoC.h"
#include "core/scripting/RttiDispatch.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

// One mutex guards all four registries below. It is not recursive, so an operation that holds it
// must not call another one that locks; GetDispatchWrapper touches no registry and takes no lock.
struct TCoreScriptingService::TData {
  mutable std::mutex lock;
  // Classes are compared by address here and in methods, so a registered TClassInfo has to stay
  // where it is for as long as the service is used.
  std::vector<const TClassInfo*> globals;
  std::map<String, Variant> constants;  // keyed by upper-case name
  struct TMethod {
    const TClassInfo* cls;
    String name;
    // Empty when the method goes by its own name; the lookups then fall back to name.
    String alias;
  };
  std::vector<TMethod> methods;
  std::map<String, std::shared_ptr<IDispatch>> globalObjects;  // names with case
};

TCoreScriptingService::TCoreScriptingService() : FData(std::make_unique<TData>()) {}
TCoreScriptingService::~TCoreScriptingService() = default;

void TCoreScriptingService::RegisterGlobalWrapper(const TClassInfo& wrapperClass) {
  std::lock_guard<std::mutex> guard(FData->lock);
  for (const TClassInfo* c : FData->globals)
    if (c == &wrapperClass) return;
  FData->globals.push_back(&wrapperClass);
}

void TCoreScriptingService::RegisterConstant(const String& name, const Variant& value) {
  std::lock_guard<std::mutex> guard(FData->lock);
  // Assignment through the index replaces an earlier value, so the last registration of a constant
  // wins, unlike methods and global objects.
  FData->constants[UpperCase(name)] = value;
}

void TCoreScriptingService::RegisterMethod(const TClassInfo& cls, const String& methodName, const String& alias) {
  std::lock_guard<std::mutex> guard(FData->lock);
  // Keyed by the script name: one method may be reached under several names, and the first
  // registration of a name wins.
  const String& scriptName = alias.empty() ? methodName : alias;
  // With GetFile registered as File, a second entry for the same class as "file" is dropped
  // whatever method it names, while GetFile as "Fetch" is added.
  for (const auto& m : FData->methods)
    if (m.cls == &cls && SameText(m.alias.empty() ? m.name : m.alias, scriptName)) return;
  FData->methods.push_back({&cls, methodName, alias});
}

Variant TCoreScriptingService::GetDispatchWrapper(const std::shared_ptr<TObject>& object, bool ownsObject) {
  // No object gives an empty variant, so callers can test the result with IsEmpty instead of
  // receiving a wrapper around nothing.
  if (!object) return Variant();
  return Variant(std::shared_ptr<IDispatch>(std::make_shared<TRttiDispatch>(object, ownsObject)));
}

Variant TCoreScriptingService::GetDispatchWrapper2(const std::shared_ptr<TObject>& object, bool ownsObject) {
  return GetDispatchWrapper(object, ownsObject);
}

Variant TCoreScriptingService::GetDispatchWrapper3(const std::shared_ptr<TObject>& object, bool ownsObject) {
  return GetDispatchWrapper(object, ownsObject);
}

void TCoreScriptingService::RegisterGlobalObject(const String& name, const std::shared_ptr<IDispatch>& dispatch) {
  std::lock_guard<std::mutex> guard(FData->lock);
  // emplace leaves an existing entry untouched, which is what keeps the first object of a name.
  FData->globalObjects.emplace(name, dispatch);
}

bool TCoreScriptingService::FindConstant(const String& name, Variant& value) const {
  std::lock_guard<std::mutex> guard(FData->lock);
  auto it = FData->constants.find(UpperCase(name));
  if (it == FData->constants.end()) return false;
  value = it->second;
  return true;
}

bool TCoreScriptingService::IsGlobalWrapper(const TClassInfo& wrapperClass) const {
  std::lock_guard<std::mutex> guard(FData->lock);
  for (const TClassInfo* c : FData->globals)
    if (c == &wrapperClass) return true;
  return false;
}

String TCoreScriptingService::FindMethod(const TClassInfo& cls, const String& methodName) const {
  std::lock_guard<std::mutex> guard(FData->lock);
  // Searches in registration order: a method with several aliases yields the one registered first.
  for (const auto& m : FData->methods)
    if (m.cls == &cls && SameText(m.name, methodName)) return m.alias.empty() ? m.name : m.alias;
  return String();
}

std::shared_ptr<IDispatch> TCoreScriptingService::FindGlobalObject(const String& name) const {
  std::lock_guard<std::mutex> guard(FData->lock);
  auto it = FData->globalObjects.find(name);
  return it == FData->globalObjects.end() ? nullptr : it->second;
}

String TCoreScriptingService::FindScriptMethod(const TClassInfo& cls, const String& scriptName) const {
  std::lock_guard<std::mutex> guard(FData->lock);
  // At most one entry can match, because RegisterMethod refuses a script name the class already
  // has.
  for (const auto& m : FData->methods)
    if (m.cls == &cls && SameText(m.alias.empty() ? m.name : m.alias, scriptName)) return m.name;
  return String();
}

std::shared_ptr<ICoreScriptingService> CoreScriptingService() { return TCoreIoC::Resolve<ICoreScriptingService>(); }

void RegisterCoreScriptingService() {
  static TIoCOnceFlag once;
  once.Run([] { TCoreIoCRegister::RegisterType<ICoreScriptingService, TCoreScriptingService>(true); });
}

}  // namespace ql

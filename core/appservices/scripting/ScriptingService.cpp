// The scripting service over the registry, and its registration with the IoC container.
#include "core/appservices/scripting/ScriptingService.h"

#include "core/appservices/ioc/IoC.h"
#include "core/appservices/scripting/DispatchWrapper.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// A null dispatch becomes an empty variant instead of a dispatch variant that holds nothing, so
// callers can test IsEmpty. All three GetDispatchWrapper methods go through here, which is how
// wrapping a null object comes back empty.
Variant AsVariant(const std::shared_ptr<IDispatch>& dispatch) { return dispatch ? Variant(dispatch) : Variant(); }

}  // namespace

Variant TCoreScriptingService::GetDispatchWrapper(const std::shared_ptr<TObject>& object, bool ownsObject) {
  return AsVariant(TDispatchWrapperRegistry::GetDispatchWrapper(object, ownsObject));
}

Variant TCoreScriptingService::GetDispatchWrapper2(const std::shared_ptr<TObject>& object, bool ownsObject) {
  return AsVariant(TDispatchWrapperRegistry::GetDispatchWrapper2(object, false, ownsObject));
}

Variant TCoreScriptingService::GetDispatchWrapper3(const std::shared_ptr<TObject>& object, bool ownsObject) {
  return AsVariant(TDispatchWrapperRegistry::GetDispatchWrapper3(object, false, ownsObject));
}

std::shared_ptr<TObject> TCoreScriptingService::ObjectFromVar(const Variant& value) {
  return TDispatchWrapperRegistry::ObjectFromVar(value);
}

void TCoreScriptingService::RegisterConstant(const String& name, const Variant& value) {
  TDispatchWrapperRegistry::RegisterConstant(name, value);
}

// Ordinals run from 0 to Count() - 1, so the third name gets 2. The names go into the same table
// as RegisterConstant, where a later registration of a name replaces the earlier value.
void TCoreScriptingService::RegisterEnumConstants(const TEnumInfo& enumType) {
  for (int i = 0; i < enumType.Count(); ++i) TDispatchWrapperRegistry::RegisterConstant(enumType.NameOf(i), Variant(i));
}

void TCoreScriptingService::RegisterSetConstants(const TEnumInfo& memberType) {
  // The modulo keeps the shift count below the 32-bit width, beyond which the shift would be
  // undefined. Ordinals therefore wrap: 0 gives 1, 5 gives 32, and 32 gives 1 again, the same bit
  // as ordinal 0. Shifting an unsigned one lets ordinal 31 reach the top bit, which turns negative
  // in the cast to int.
  for (int i = 0; i < memberType.Count(); ++i)
    TDispatchWrapperRegistry::RegisterConstant(memberType.NameOf(i),
                                               Variant(static_cast<int>(static_cast<uint32_t>(1) << (i % 32))));
}

void TCoreScriptingService::RegisterMethod(const TClassInfo& cls, const String& methodName, const String& scriptName) {
  TDispatchWrapperRegistry::RegisterMethod(cls, methodName, scriptName);
}

void TCoreScriptingService::RegisterScriptProc(const TClassInfo& cls, const String& methodName,
                                               const String& scriptName) {
  TDispatchWrapperRegistry::RegisterScriptProc(cls, methodName, scriptName);
}

void TCoreScriptingService::RegisterScriptFunction(const TClassInfo& cls, const String& methodName,
                                                   const String& scriptName) {
  TDispatchWrapperRegistry::RegisterScriptFunction(cls, methodName, scriptName);
}

void TCoreScriptingService::RegisterGlobalWrapper(const TClassInfo& wrapperClass) {
  TDispatchWrapperRegistry::RegisterGlobalWrapper(wrapperClass);
}

void TCoreScriptingService::RegisterGlobalObject(const String& name, const std::shared_ptr<IDispatch>& dispatch) {
  TDispatchWrapperRegistry::RegisterGlobalObject(name, dispatch);
}

// Registration goes through TDispatchWrapperRegistry while the lookups read TDispatchWrapperData.
// Check the result before using the value.
bool TCoreScriptingService::FindConstant(const String& name, Variant& value) const {
  return TDispatchWrapperData::FindConstant(name, value);
}

bool TCoreScriptingService::IsGlobalWrapper(const TClassInfo& wrapperClass) const {
  // Classes are compared by the address of their class info, so a descendant of a registered class
  // does not count.
  for (const TClassInfo* c : TDispatchWrapperData::GetGlobalWrapperClasses())
    if (c == &wrapperClass) return true;
  return false;
}

String TCoreScriptingService::FindMethod(const TClassInfo& cls, const String& methodName) const {
  // Walks the class's registrations and matches the method name without case. A method registered
  // under several script names yields the first one met in the walk.
  for (const auto& [scriptName, member] : TDispatchWrapperData::RegisteredMethodsOf(cls))
    if (SameText(member->FMethod->Name, methodName)) return scriptName;
  return String();
}

std::shared_ptr<IDispatch> TCoreScriptingService::FindGlobalObject(const String& name) const {
  for (const auto& [objectName, dispatch] : TDispatchWrapperData::GetGlobalObjects())
    if (objectName == name) return dispatch;
  return nullptr;
}

// The reverse of FindMethod: it goes from the script name to the method behind it.
String TCoreScriptingService::FindScriptMethod(const TClassInfo& cls, const String& scriptName) const {
  TMemberDataPtr member = TDispatchWrapperData::FindRegisteredMethod(cls, scriptName);
  return member ? member->FMethod->Name : String();
}

// Callers get the interface; the Find methods and IsGlobalWrapper need a cast to
// TCoreScriptingService.
std::shared_ptr<ICoreScriptingService> CoreScriptingService() { return TCoreIoC::Resolve<ICoreScriptingService>(); }

void RegisterCoreScriptingService() {
  // The flag is static so that all calls share it, and only the first one reaches the container.
  static TIoCOnceFlag once;
  once.Run([] { TCoreIoCRegister::RegisterType<ICoreScriptingService, TCoreScriptingService>(true); });
}

}  // namespace ql

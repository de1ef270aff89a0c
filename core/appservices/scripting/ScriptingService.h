// The scripting service: how the core and the packages register what scripts may see (constants,
// global objects, global-function classes, script methods of classes) and turn objects into the
// dispatch values scripts call. It keeps no state: everything lives in the process-wide registry
// (core/appservices/scripting/DispatchWrapper.h).
#pragma once

#include <memory>

#include "base/Text.h"
#include "platform/com/Variant.h"

namespace ql {

class IDispatch;
class TClassInfo;
class TEnumInfo;
class TObject;

// ({2516674B-8205-41BC-8C7D-A557EE3A43FF}) Thread-safety: safe from any thread.
class ICoreScriptingService {
 public:
  virtual ~ICoreScriptingService() = default;
  // A variant holding the object's dispatch: its own when it has one, else a wrapper over its
  // published properties and registered methods. Without ownership the wrapper holds the object
  // weakly. Empty for none.
  virtual Variant GetDispatchWrapper(const std::shared_ptr<TObject>& object, bool ownsObject) = 0;
  // A wrapper even for an object that has its own dispatch.
  virtual Variant GetDispatchWrapper2(const std::shared_ptr<TObject>& object, bool ownsObject) = 0;
  // The same, also showing the class's public methods.
  virtual Variant GetDispatchWrapper3(const std::shared_ptr<TObject>& object, bool ownsObject) = 0;
  // The object behind a wrapper variant; none for anything else.
  virtual std::shared_ptr<TObject> ObjectFromVar(const Variant& value) = 0;
  // Adds or replaces the constant; scripts match its name without case.
  virtual void RegisterConstant(const String& name, const Variant& value) = 0;
  // Each name of the enumeration becomes a constant of its ordinal (a 32-bit integer).
  virtual void RegisterEnumConstants(const TEnumInfo& enumType) = 0;
  // Each name of the set's member enumeration becomes a constant of its bit (1 shl (ordinal mod 32)).
  virtual void RegisterSetConstants(const TEnumInfo& memberType) = 0;
  // Makes a method of the class callable from scripts under the script name (its own name when
  // empty); the first registration of a script name wins. Raises "No RTTI for class ..." or
  // "No RTTI for method : ..." when the class's method table does not declare the method.
  virtual void RegisterMethod(const TClassInfo& cls, const String& methodName, const String& scriptName) = 0;
  // A method that takes the whole argument array.
  virtual void RegisterScriptProc(const TClassInfo& cls, const String& methodName, const String& scriptName) = 0;
  // A method that takes the whole argument array and answers a variant.
  virtual void RegisterScriptFunction(const TClassInfo& cls, const String& methodName, const String& scriptName) = 0;
  // Makes the public methods of the class global functions of every script.
  virtual void RegisterGlobalWrapper(const TClassInfo& wrapperClass) = 0;
  // Makes the object visible to every script under the name (matched with case). The first
  // registration of a name stays; later ones are ignored.
  virtual void RegisterGlobalObject(const String& name, const std::shared_ptr<IDispatch>& dispatch) = 0;
};

// The service's singleton from the IoC container.
std::shared_ptr<ICoreScriptingService> CoreScriptingService();
// Registers TCoreScriptingService as the service; a second call does nothing.
void RegisterCoreScriptingService();

class TCoreScriptingService final : public ICoreScriptingService {
 public:
  Variant GetDispatchWrapper(const std::shared_ptr<TObject>& object, bool ownsObject) override;
  Variant GetDispatchWrapper2(const std::shared_ptr<TObject>& object, bool ownsObject) override;
  Variant GetDispatchWrapper3(const std::shared_ptr<TObject>& object, bool ownsObject) override;
  std::shared_ptr<TObject> ObjectFromVar(const Variant& value) override;
  void RegisterConstant(const String& name, const Variant& value) override;
  void RegisterEnumConstants(const TEnumInfo& enumType) override;
  void RegisterSetConstants(const TEnumInfo& memberType) override;
  void RegisterMethod(const TClassInfo& cls, const String& methodName, const String& scriptName) override;
  void RegisterScriptProc(const TClassInfo& cls, const String& methodName, const String& scriptName) override;
  void RegisterScriptFunction(const TClassInfo& cls, const String& methodName, const String& scriptName) override;
  void RegisterGlobalWrapper(const TClassInfo& wrapperClass) override;
  void RegisterGlobalObject(const String& name, const std::shared_ptr<IDispatch>& dispatch) override;

  // What has been registered, read back from the registry (constant names compare without case).
  bool FindConstant(const String& name, Variant& value) const;
  bool IsGlobalWrapper(const TClassInfo& wrapperClass) const;
  // The script name of the first registration of a method of exactly this class; empty when absent.
  String FindMethod(const TClassInfo& cls, const String& methodName) const;
  // The global object registered under exactly this name; none when none is.
  std::shared_ptr<IDispatch> FindGlobalObject(const String& name) const;
  // The method registered for exactly this class under a script name; empty when absent.
  String FindScriptMethod(const TClassInfo& cls, const String& scriptName) const;
};

}  // namespace ql

// The scripting service: registration of script globals, constants and callable methods, and the
// dispatch wrappers through which scripts reach core objects.
#pragma once

#include <memory>

#include "base/Text.h"
#include "platform/com/Variant.h"

namespace ql {

class IDispatch;
class TClassInfo;
class TObject;

// Thread-safety: implementations are safe from any thread.
class ICoreScriptingService {
 public:
  virtual ~ICoreScriptingService() = default;
  // Makes the published methods of the wrapper class callable from every script as global functions.
  virtual void RegisterGlobalWrapper(const TClassInfo& wrapperClass) = 0;
  virtual void RegisterConstant(const String& name, const Variant& value) = 0;
  // Makes a method of a class callable from scripts, under the alias when one is given; a method
  // may be registered under several script names, the first registration of a name wins.
  virtual void RegisterMethod(const TClassInfo& cls, const String& methodName, const String& alias) = 0;
  // A variant holding an automation object over the object's published properties. Without
  // ownership the wrapper does not keep the object alive.
  virtual Variant GetDispatchWrapper(const std::shared_ptr<TObject>& object, bool ownsObject) = 0;
  virtual Variant GetDispatchWrapper2(const std::shared_ptr<TObject>& object, bool ownsObject) = 0;
  virtual Variant GetDispatchWrapper3(const std::shared_ptr<TObject>& object, bool ownsObject) = 0;
  // Makes the object visible to every script under the name (matched with case). The first
  // registration of a name stays; later ones are ignored.
  virtual void RegisterGlobalObject(const String& name, const std::shared_ptr<IDispatch>& dispatch) = 0;
};

// The service's singleton from the IoC container.
std::shared_ptr<ICoreScriptingService> CoreScriptingService();
// Registers TCoreScriptingService as the service; a second call does nothing.
void RegisterCoreScriptingService();

// The registry-backed service until the script engines arrive: it records what is registered and
// wraps objects in TRttiDispatch. Thread-safety: every operation takes the service's lock.
class TCoreScriptingService final : public ICoreScriptingService {
 public:
  TCoreScriptingService();
  ~TCoreScriptingService() override;

  void RegisterGlobalWrapper(const TClassInfo& wrapperClass) override;
  void RegisterConstant(const String& name, const Variant& value) override;
  void RegisterMethod(const TClassInfo& cls, const String& methodName, const String& alias) override;
  Variant GetDispatchWrapper(const std::shared_ptr<TObject>& object, bool ownsObject) override;
  Variant GetDispatchWrapper2(const std::shared_ptr<TObject>& object, bool ownsObject) override;
  Variant GetDispatchWrapper3(const std::shared_ptr<TObject>& object, bool ownsObject) override;
  void RegisterGlobalObject(const String& name, const std::shared_ptr<IDispatch>& dispatch) override;

  // What has been registered (names compare without case).
  bool FindConstant(const String& name, Variant& value) const;
  bool IsGlobalWrapper(const TClassInfo& wrapperClass) const;
  // The script name of a registered method (its alias, else its own name); empty when absent.
  String FindMethod(const TClassInfo& cls, const String& methodName) const;
  // The global object registered under exactly this name; nullptr when none is.
  std::shared_ptr<IDispatch> FindGlobalObject(const String& name) const;
  // The method registered under a script name; empty when absent.
  String FindScriptMethod(const TClassInfo& cls, const String& scriptName) const;

 private:
  struct TData;
  std::unique_ptr<TData> FData;
};

}  // namespace ql

// The objects through which custom-action code reaches the action it runs for: the action info
// objects (the user-action one made for every hook, and the one handed to code outside the core),
// the event list and one event of the action, the environment block and the message object.
#pragma once

#include <functional>
#include <memory>

#include "core/reflection/InterfacedDispatchWrapper.h"
#include "core/reflection/ActionCtx.h"

namespace ql {

class TQLAction;
class TQLBaseUserAction;
class IQLActionScript;
class IEnvironmentBlock;

// What both action info objects do with the action. Thread-safety: used on the thread of the hook
// that made it; no lock.
class TQLActionInfoBase : public TQLInterfacedDispatchWrapper {
 public:
  TQLActionInfoBase(TQLAction& action, IPropertyStorePtr store);

  TQLAction& Action() const { return FAction; }
  const IPropertyStorePtr& Store() const { return FPropertyStore; }

  void PrivateSendLogMessage(const String& text, int severity);
  void PrivateSendProgressMessage(const String& text, int percentage);
  // False for an action without a script of that name; true, running nothing, for a blank one.
  bool PrivateExecuteScriptEvent(const String& eventName);
  String PrivateExpandExpression(const String& text, bool raise);
  bool PrivateTryExpandExpression(const String& caption, const String& text, bool failIfBlank, String& expanded);
  // Validation-time expansion: an error of the expansion, or a required text that expands to
  // nothing, becomes a validation error titled with the caption.
  bool PrivateTryExpandExpressionValidate(const String& caption, const String& text, bool required, String& expanded);
  std::shared_ptr<IDispatch> GetScriptEvents();
  // The page of an action-definition package of that category and name; none for any other page.
  std::shared_ptr<IDispatch> PrivateGetOptionsObject(const String& category, const String& name);
  void PrivateSendValidationErrorMessage(const String& title, const String& message);
  std::shared_ptr<IDispatch> PrivateGetVariablesList(bool updatableOnly);
  void PrivateSetVariable(const String& name, const Variant& value);
  Variant PrivateGetVariable(const String& name);
  bool GetIsStopSignalled() const;
  void PrivateStartMessageGroup(const String& title);
  void PrivateEndMessageGroup();
  void PrivateSendOptionsValidationError(const String& message);
  void PrivateSendStringMetric(const String& category, const String& name, const String& value);
  void PrivateSendIntegerMetric(const String& category, const String& name, int value);
  void PrivateSetLogTitle(const String& title);
  String DecryptString(const String& text);
  String EncryptString(const String& text);

  // The action's own settings.
  bool GetCanTimeout() const;
  bool GetEnableTimeout() const;
  void SetEnableTimeout(bool value);
  int GetTimeoutLength() const;
  void SetTimeoutLength(int value);

 private:
  TQLAction& FAction;
  IPropertyStorePtr FPropertyStore;
};

// The info object of a custom action, made anew for every hook. Late bound it answers
// "enabled" (999), "ignorefailure" (998), "description" (997) and each store property by its index.
class TQLUserActionInfo final : public TQLActionInfoBase {
 public:
  TQLUserActionInfo(TQLAction& action, IPropertyStorePtr store) : TQLActionInfoBase(action, std::move(store)) {}
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override;
  HRESULT Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result, TExcepInfo* excepInfo,
                 unsigned* argErr) override;

 private:
  Variant Read(DISPID id);
  void Write(DISPID id, const Variant& value);
};

// The info object handed to code outside the core: every member by its exact name, 200 and on.
class TQLActionInfo final : public TQLActionInfoBase {
 public:
  TQLActionInfo(TQLAction& action, IPropertyStorePtr store) : TQLActionInfoBase(action, std::move(store)) {}
  // Answers the environment block it keeps, made on first use.
  std::shared_ptr<IDispatch> Get_EnvironmentBlock();

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  std::shared_ptr<IDispatch> FEnvironmentBlock;
};

// The events a definition adds to an action, counted after the action's own scripts.
class TQLCustomActionEventsWrapper final : public TQLInterfacedDispatchWrapper {
 public:
  explicit TQLCustomActionEventsWrapper(TQLBaseUserAction& action) : FAction(action) {}
  int Get_Count() const;
  std::shared_ptr<IDispatch> Get_ActionEvents(int index) const;
  std::shared_ptr<IDispatch> Get_ActionEventsByName(const String& name) const;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  TQLBaseUserAction& FAction;
};

// One event script of an action: its name and parameters.
class TQLCustomScriptEventWrapper final : public TQLInterfacedDispatchWrapper {
 public:
  explicit TQLCustomScriptEventWrapper(std::shared_ptr<IQLActionScript> script) : FScript(std::move(script)) {}

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;
  bool InvokeIndexedPropertyPut(DISPID id, const Variant& value, const std::vector<Variant>& index) override;

 private:
  std::shared_ptr<IQLActionScript> FScript;
};

// An option page of an action-definition package as custom-action code sees it: its name, category
// and property store ("name" 101, "category" 100, "properties" 102).
class TQLCustomOptionsObjectWrapper final : public TQLInterfacedDispatchWrapper {
 public:
  TQLCustomOptionsObjectWrapper(IPropertyStorePtr properties, String name, String category, String searchKeywords)
      : FProperties(std::move(properties)),
        FName(std::move(name)),
        FCategory(std::move(category)),
        FSearchKeywords(std::move(searchKeywords)) {}
  const IPropertyStorePtr& Get_Properties() const { return FProperties; }
  const String& Get_Name() const { return FName; }
  const String& Get_Category() const { return FCategory; }
  const String& Get_SearchKeywords() const { return FSearchKeywords; }

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  IPropertyStorePtr FProperties;
  String FName, FCategory, FSearchKeywords;
};

// The environment of a program as code outside the core sees it: a copy of the process
// environment that records whether it was changed.
class TCustomEnvironmentBlock final : public TQLInterfacedDispatchWrapper {
 public:
  TCustomEnvironmentBlock();
  void Clear();
  void LoadCurrentEnvironmentBlock();
  void AddOrSet(const String& name, const String& value);
  void RemoveVariable(const String& name);
  // Lines "name=value".
  String PrivateGetEnvironmentVars() const;
  bool PrivateGetIsAltered() const { return FIsAltered; }
  // Applies the lines of the strings object; the block does not count as altered by it.
  void SetEnvironment(const IStringsObject& lines);

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  std::shared_ptr<IEnvironmentBlock> FEnvironmentBlock;
  bool FIsAltered = false;
};

// A message actions of one build exchange: a name and a parameter text.
class TQLCustomActionMessageImpl final : public TQLInterfacedDispatchWrapper {
 public:
  explicit TQLCustomActionMessageImpl(String name) : FName(std::move(name)) {}
  String Get_Name() const { return FName; }
  void Set_Name(const String& value) { FName = value; }
  String Get_Params() const { return FParams; }
  void Set_Params(const String& value) { FParams = value; }

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  String FName;
  String FParams;
};

// Makes a context object of the class, hands it the action's info, its store and its services for the
// one call, and takes them back when the call ends, however it ends. False when the class makes no
// context (the call is not made).
bool CallInActionContext(TQLAction& action, const TGUID& classId, const std::shared_ptr<IDispatch>& actionInfo,
                         const IPropertyStorePtr& store,
                         const std::function<bool(const std::shared_ptr<IDispatch>&)>& call);

}  // namespace ql

// The variable and variable-namespace interfaces, the variable scopes and the expand callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/appservices/Types.h"
#include "core/foundation/Crypto.h"
#include "base/Exception.h"
#include "core/serialization/Common.h"
#include "core/interfaces/AntiRecursion.h"
#include "platform/com/Variant.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

class TStringList;
class IMessageChannel;
using IMessageChannelPtr = std::shared_ptr<IMessageChannel>;

enum TVariableScope : uint8_t { vtLocal, vtParameters, vtProject, vtSystem, vtEnvironment, vtInvalid };
QL_ENUM_INFO(TVariableScope, vtLocal, vtParameters, vtProject, vtSystem, vtEnvironment, vtInvalid)
using TVariableScopes = TEnumSet<TVariableScope, uint8_t>;

class IVariable;
class IVariableNameSpace;
using IVariablePtr = std::shared_ptr<IVariable>;
using IVariableNameSpacePtr = std::shared_ptr<IVariableNameSpace>;

// Expands a text against a namespace: (default, variableNameSpace, antiRecursion, value,
// raiseExceptions) -> the expanded text. A namespace binds it to itself.
using TVariableExpanderFunc =
    std::function<String(bool isDefault, const IVariableNameSpacePtr& variableNameSpace,
                         const IVariableAntiRecursionPtr& antiRecursion, const String& value, bool raiseExceptions)>;

// What a project tells its variables about how their secrets are stored (IQLProject extends it).
// A root object or namespace project that does not implement it means Blowfish.
class IProjectCryptoAlgorithm {
 public:
  virtual ~IProjectCryptoAlgorithm() = default;
  virtual TCryptoAlgorithm GetCryptoAlgorithm() const = 0;
};

// Any failure inside a variable's reset; the message is the failure's own.
class EVariableResetException : public Exception {
 public:
  EVariableResetException(const String& variableName, const String& message, TSourcePlace place = {})
      : Exception(message), FVariableName(variableName), FPlace(place) {}
  const char* ClassName() const override { return "EVariableResetException"; }
  const String& VariableName() const { return FVariableName; }
  // Where the variable's block stands in the project file.
  TSourcePlace Place() const { return FPlace; }

 private:
  String FVariableName;
  TSourcePlace FPlace;
};

// A named, typed value. Implementations: TVariable and TVariableProxy (Variable.h).
class IVariable : public virtual ISerializable {
 public:
  virtual String GetName() const = 0;
  virtual void SetName(const String& value) = 0;
  virtual String GetGroupName() const = 0;
  virtual void SetGroupName(const String& value) = 0;
  virtual String GetDefaultValue() const = 0;
  virtual void SetDefaultValue(const String& value) = 0;
  virtual TVariableScope GetVariableScope() const = 0;
  virtual void SetVariableScope(TVariableScope value) = 0;
  virtual Variant GetAsVariant() = 0;
  virtual void SetAsVariant(const Variant& value) = 0;
  virtual bool GetMakeEnv() const = 0;
  virtual void SetMakeEnv(bool value) = 0;
  virtual bool GetIsMacro() const = 0;
  virtual void SetIsMacro(bool value) = 0;
  virtual bool GetIsPersistent() const = 0;
  virtual void SetIsPersistent(bool value) = 0;
  virtual bool GetIsPassword() const = 0;
  virtual bool GetCanonicalizePath() const = 0;
  virtual void SetCanonicalizePath(bool value) = 0;
  virtual void Reset(const TVariableExpanderFunc& expandExpressionFunc, const IVariableAntiRecursionPtr& antiRecursion,
                     bool raiseExcptions) = 0;
  // A fresh guard, raise on, the own expander.
  virtual void Reset() = 0;
  virtual uint16_t GetVariantType() const = 0;
  virtual IVariablePtr Clone() const = 0;
  virtual bool CanConvertToString() const = 0;
  virtual String GetComment() const = 0;
  virtual void SetComment(const String& value) = 0;
  virtual TVariableType GetVariableType() const = 0;
  virtual void SetVariableType(TVariableType value) = 0;
  virtual String GetFormatString() const = 0;
  virtual void SetFormatString(const String& value) = 0;
  virtual void SetNamespace(const String& name) = 0;
  // Namespace name + "." + name.
  virtual String GetFullName() const = 0;
  virtual String GetAsString(const TVariableExpanderFunc& variableExpanderFunc,
                             const IVariableAntiRecursionPtr& antiRecursion, bool raiseExcptions) = 0;
  virtual Variant GetAsVariant(const TVariableExpanderFunc& variableExpanderFunc,
                               const IVariableAntiRecursionPtr& antiRecursion, bool raiseExcptions) = 0;
  virtual String GetAsString(const IVariableAntiRecursionPtr& antiRecursion, bool raiseExcptions) = 0;
  virtual Variant GetAsVariant(const IVariableAntiRecursionPtr& antiRecursion, bool raiseExcptions) = 0;
  virtual String GetAsString() = 0;
  virtual void SetAsString(const String& value) = 0;
  virtual void SetVariableNamespace(const IVariableNameSpacePtr& value) = 0;
  virtual void SetExpander(const TVariableExpanderFunc& value) = 0;
  // The namespace's own expander, shared by its variables instead of copied into each.
  virtual void ShareExpander(const std::shared_ptr<const TVariableExpanderFunc>& value) {
    SetExpander(value ? *value : TVariableExpanderFunc());
  }
  virtual bool GetIsProxy() const = 0;
  virtual String GetVariableTypeName() const = 0;
  // A literal variable holds text as it was given (from outside the project): its default and
  // value are never expanded, by a reset or by a reference, as with %!NAME%. Not stored.
  virtual bool GetIsLiteral() const = 0;
  virtual void SetIsLiteral(bool value) = 0;
  // Appends the text a reference to this variable yields when that text is its value as it
  // stands: a text value (no format string, no macro, not bound to the environment) holding no
  // '%' or '$', or any such value of a literal variable. False, leaving `out` as it was, for
  // every other variable.
  virtual bool AppendPlainValue(String& out) const {
    (void)out;
    return false;
  }
};

// Raw access that proxies use: no conversion, no environment, no expansion.
class IVariableInternals {
 public:
  virtual ~IVariableInternals() = default;
  virtual Variant GetValue() const = 0;
  virtual void SetValue(const Variant& value) = 0;
  virtual Variant GetDefaultVariantValue() const = 0;
  virtual void SetDefaultVariantValue(const Variant& value) = 0;
  virtual TVariableExpanderFunc GetExpander() const = 0;
  virtual void SetExpander(const TVariableExpanderFunc& value) = 0;
  virtual void InternalSetValue(const Variant& value) = 0;
  virtual Variant InternalGetValue() const = 0;
};

class IVariableExpandExpressionDefault {
 public:
  virtual ~IVariableExpandExpressionDefault() = default;
  virtual String ExpandExpressionForDefaultValue(const String& value) = 0;
};

// Implemented by owners of namespaces elsewhere.
class IOwnsVariableNamespace {
 public:
  virtual ~IOwnsVariableNamespace() = default;
  virtual void UpdateNamespaceParent() = 0;
};

// A container of variables with one scope, a name and a parent; lookups walk outwards.
// The project is held as its serializable root object (TQLProject, core/project/Project.h).
class IVariableNameSpace : public virtual ISerializable {
 public:
  virtual String GetID() const = 0;
  virtual void SetMessageChannel(const IMessageChannelPtr& value) = 0;
  virtual IMessageChannelPtr GetMessageChannel() const = 0;
  virtual int GetCount() const = 0;
  virtual TVariableType GetVariableType(StringView variableName) const = 0;
  virtual String GetName() const = 0;
  virtual void SetName(const String& value) = 0;
  virtual TVariableScope GetNameSpaceScope() const = 0;
  virtual void SetNameSpaceScope(TVariableScope value) = 0;
  virtual IVariableNameSpacePtr GetParentNamespace() const = 0;
  virtual void SetParentNamespace(const IVariableNameSpacePtr& value) = 0;
  virtual IVariableNameSpacePtr GetRootVariableNamespace() const = 0;
  virtual void GetVariableGroupNames(TStringList& AList) const = 0;
  virtual bool TryFindOverridden(const IVariablePtr& variable, IVariablePtr& overriddenVariable) const = 0;
  virtual bool TryResolveVariable(StringView name, IVariablePtr& value) const = 0;
  virtual bool TryResolveVariable(StringView nameSpace, StringView name, IVariablePtr& value) const = 0;
  virtual IVariablePtr ResolveVariable(StringView name) const = 0;
  virtual IVariablePtr ResolveVariable(StringView nameSpace, StringView name) const = 0;
  virtual IVariablePtr ResolveVariable(TVariableScope scope, StringView name) const = 0;
  virtual IVariableNameSpacePtr ResolveNamespace(StringView name) const = 0;
  virtual IVariableNameSpacePtr ResolveNamespace(TVariableScope scope) const = 0;
  virtual bool TryResolveNamespace(StringView name, IVariableNameSpacePtr& nameSpace) const = 0;
  virtual IVariablePtr GetVariable(StringView name) const = 0;
  virtual bool ContainsVariable(StringView name) const = 0;
  virtual bool IsVariableDefined(StringView name) const = 0;
  virtual bool IsVariableOverriding(StringView name) const = 0;
  virtual bool IsVariableOverridden(const IVariableNameSpacePtr& rootNS, StringView name) const = 0;
  virtual void RemoveVariable(StringView variableName) = 0;
  virtual Variant GetVariableValue(StringView variableName) const = 0;
  virtual void SetVariableValue(StringView variableName, const Variant& Value) = 0;
  // Sets a variable that a lookup through this namespace has just found, as setting it by its name
  // would, without looking the name up again.
  virtual void SetFoundVariableValue(const IVariablePtr& variable, const Variant& value) {
    SetVariableValue(variable->GetName(), value);
  }
  virtual void AppendToVariable(StringView variableName, const String& separator, const Variant& value) = 0;
  virtual bool CanConvertToString(StringView variableName) const = 0;
  virtual IVariableNameSpacePtr ThreadSafeClone() const = 0;
  virtual IVariableNameSpacePtr Copy() const = 0;
  virtual std::vector<IVariablePtr> AllVariables(TVariableScopes scopeFilter) const = 0;
  // AllVariables of one type. A variable a load keeps unmade is a string: asked for another type,
  // it stays unmade (its name still hides the variables of that name further out).
  virtual std::vector<IVariablePtr> AllVariablesOfType(TVariableType type, TVariableScopes scopeFilter) const = 0;
  virtual std::vector<IVariablePtr> Variables() const = 0;
  // Variables() without those a load keeps unmade, which are plain string variables (never
  // persistent, a password, a macro or bound to the environment): for a walk of such kinds only.
  virtual std::vector<IVariablePtr> MadeVariables() const { return Variables(); }
  virtual IVariablePtr AddVariable(const String& AName, const String& AGroupName, TVariableType AType,
                                   const String& AFormatString, const String& ADefaultValue, bool makeEnv, bool isMacro,
                                   bool isPersistent, const String& XMLID, const String& Comment) = 0;
  virtual void AddVariable(const IVariablePtr& AVariable) = 0;
  virtual IVariablePtr InsertProxyOf(const IVariablePtr& AVariableToProxy, TVariableScope AOverrideScope) = 0;
  virtual void RemoveProxies() = 0;
  virtual IVariablePtr AddSystemVariable(const String& AName, const String& AGroupName, TVariableType AType,
                                         const String& ADefaultValue, const String& AComment) = 0;
  virtual IVariablePtr AddSystemVariable(const String& AName, const String& ADefaultValue, const String& AComment) = 0;
  virtual void Lock() const = 0;
  virtual void Unlock() const = 0;
  virtual void Clear() = 0;
  virtual void ResetVariables(const TVariableExpanderFunc& expandExpressionFunc,
                              const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions,
                              TVariableScopes scopeFilter, bool thisNameSpaceOnly) = 0;
  virtual void ResetNonProxyVariables(const TVariableExpanderFunc& expandExpressionFunc,
                                      const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions,
                                      TVariableScopes scopeFilter, bool thisNameSpaceOnly) = 0;
  virtual ISerializablePtr GetProject() const = 0;
  virtual void SetProject(const ISerializablePtr& project) = 0;
  virtual void Assign(const IVariableNameSpacePtr& value) = 0;
};

}  // namespace ql

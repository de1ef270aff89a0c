// The variable object, the proxy that shows one variable inside another namespace, and the factory.
#pragma once

#include <memory>
#include <optional>
#include <mutex>

#include "core/interfaces/Variables.h"
#include "core/variables/RecursiveLock.h"

namespace ql {

// The one kept copy of a namespace name, alive as long as the process.
const String& InternNamespaceName(const String& name);

// A named, typed value with its default-value definition.
// Thread-safety: a reset holds the variable's own lock (concurrent resets of one variable run one
// after the other; namespace locks are never held when it is taken). The stored values sit behind
// a leaf lock of their own, so reads and writes from several threads see whole values.
// IVariable is a virtual base, shared with interfaces that extend it (target parameters).
class TCustomVariable : public TSerializableObject, public virtual IVariable, public IVariableInternals {
  QL_CLASS(TCustomVariable)

 public:
  TCustomVariable();
  ~TCustomVariable() override;

  // While reading: a parent namespace becomes the variable's namespace.
  void CreateEx(const ISerializablePtr& parentObject, const String& originalClass) override;
  // Project files store no variable ids: a read variable makes its own when it is first asked
  // for, not when its block ends (most never are).
  void SetObjectStates(TObjectStates states) override { FObjectStates = states; }
  String GetRenamedProperty(const String& name) const override;

  String GetName() const override { return FName; }
  void SetName(const String& value) override;
  String GetGroupName() const override { return FRare ? FRare->GroupName : String(); }
  void SetGroupName(const String& value) override { Rare().GroupName = value; }
  String GetDefaultValue() const override;
  void SetDefaultValue(const String& value) override;
  TVariableScope GetVariableScope() const override { return FVariableScope; }
  void SetVariableScope(TVariableScope value) override { FVariableScope = value; }
  Variant GetAsVariant() override;
  void SetAsVariant(const Variant& value) override;
  bool GetMakeEnv() const override { return FMakeEnv; }
  void SetMakeEnv(bool value) override { FMakeEnv = value; }
  bool GetIsMacro() const override { return FIsMacro; }
  void SetIsMacro(bool value) override;
  bool GetIsPersistent() const override { return FIsPersistent; }
  void SetIsPersistent(bool value) override { FIsPersistent = value; }
  bool GetIsPassword() const override { return FVariableType == btPassword; }
  bool GetCanonicalizePath() const override { return FCanonicalizePath; }
  void SetCanonicalizePath(bool value) override { FCanonicalizePath = value; }
  void Reset(const TVariableExpanderFunc& expandExpressionFunc, const IVariableAntiRecursionPtr& antiRecursion,
             bool raiseExcptions) override;
  void Reset() override;
  uint16_t GetVariantType() const override;
  IVariablePtr Clone() const override;
  bool CanConvertToString() const override;
  String GetComment() const override { return FRare ? FRare->Comment : String(); }
  void SetComment(const String& value) override { Rare().Comment = value; }
  TVariableType GetVariableType() const override { return FVariableType; }
  void SetVariableType(TVariableType value) override;
  String GetFormatString() const override { return FRare ? FRare->FormatString : String(); }
  void SetFormatString(const String& value) override { Rare().FormatString = value; }
  void SetNamespace(const String& name) override { FNameSpace = &InternNamespaceName(name); }
  String GetFullName() const override {
    String full;
    full.reserve(FNameSpace->size() + 1 + FName.size());
    return full.append(*FNameSpace).append(1, u'.').append(FName);
  }
  String GetAsString(const TVariableExpanderFunc& variableExpanderFunc, const IVariableAntiRecursionPtr& antiRecursion,
                     bool raiseExcptions) override;
  Variant GetAsVariant(const TVariableExpanderFunc& variableExpanderFunc,
                       const IVariableAntiRecursionPtr& antiRecursion, bool raiseExcptions) override;
  String GetAsString(const IVariableAntiRecursionPtr& antiRecursion, bool raiseExcptions) override;
  Variant GetAsVariant(const IVariableAntiRecursionPtr& antiRecursion, bool raiseExcptions) override;
  String GetAsString() override;
  void SetAsString(const String& value) override;
  void SetVariableNamespace(const IVariableNameSpacePtr& value) override;
  void SetExpander(const TVariableExpanderFunc& value) override {
    FExpanderFunc = value ? std::make_shared<const TVariableExpanderFunc>(value) : nullptr;
  }
  void ShareExpander(const std::shared_ptr<const TVariableExpanderFunc>& value) override { FExpanderFunc = value; }
  bool GetIsProxy() const override { return false; }
  String GetVariableTypeName() const override;
  bool GetIsLiteral() const override { return FIsLiteral; }
  void SetIsLiteral(bool value) override { FIsLiteral = value; }
  bool AppendPlainValue(String& out) const override;

  // IVariableInternals
  Variant GetValue() const override;
  void SetValue(const Variant& value) override;
  Variant GetDefaultVariantValue() const override;
  void SetDefaultVariantValue(const Variant& value) override;
  TVariableExpanderFunc GetExpander() const override { return Expander(); }
  void InternalSetValue(const Variant& value) override;
  Variant InternalGetValue() const override;

  // The default value encrypted with the owning project's algorithm (stored for passwords).
  String GetEncryptedValue() const;
  void SetEncryptedValue(const String& value);
  // Which algorithm protects this variable's secret: the namespace's project, else the root
  // object being read, else Blowfish.
  TCryptoAlgorithm CryptoAlgorithm() const;
  IVariableNameSpacePtr GetVariableNamespace() const { return FVariableNamespace.lock(); }
  // A new proxy of this variable.
  IVariablePtr Proxify();
  // Stored-conditions: a password keeps only its encrypted form in the file.
  bool DefaultValueStored() const { return FVariableType != btPassword; }
  bool EncryptedValueStored() const { return FVariableType == btPassword; }

 protected:
  // Everything but the namespace link and the expander.
  void CopyFrom(const TCustomVariable& source);
  // Mirrors the stored value into the process environment when the variable asks for it.
  void SyncEnvironment(const Variant& value) const;
  [[noreturn]] void RaiseTypeError(const String& reason) const;
  String TypedValueAsString(bool guardedForm) const;
  bool IsEnvironmentBound() const { return FMakeEnv || FVariableScope == vtEnvironment; }
  // Reset, then (when asked for) the typed value read before the locks are left.
  void ResetAndGet(const TVariableExpanderFunc& expander, const IVariableAntiRecursionPtr& antiRecursion, bool raise,
                   Variant* value);

  // What few variables set, kept apart so that the many others stay small: a project may hold
  // thousands of variables, all made while it loads.
  struct TRareFields {
    String GroupName;
    String Comment;
    String FormatString;
    // Held instead of the default value's text when that was given as a variant that is no text.
    std::optional<Variant> DefaultVariant;
  };
  TRareFields& Rare() {
    if (!FRare) FRare = std::make_unique<TRareFields>();
    return *FRare;
  }
  bool HasFormatString() const { return FRare && !FRare->FormatString.empty(); }
  // Under the value lock.
  const Variant* DefaultVariant() const { return FRare && FRare->DefaultVariant ? &*FRare->DefaultVariant : nullptr; }
  // Under the value lock.
  const Variant& RawValue() const;
  void StoreRawValue(const Variant& value);

  String FName;
  std::unique_ptr<TRareFields> FRare;
  // The default value's text; the rare parts hold a variant instead when it was given as one that
  // is no text (through IVariableInternals), which nothing in a project file can do.
  String FDefaultValue;
  // The value as given, null while it is the empty text a variable starts with.
  std::unique_ptr<Variant> FValue;
  String FStringValue;
  int64_t FIntValue = 0;
  double FDoubleValue = 0;
  double FDateTimeValue = 0;
  TVariableType FVariableType = btVariant;
  TVariableScope FVariableScope = vtProject;
  bool FBoolValue = false;
  bool FMakeEnv = false;
  bool FIsMacro = false;
  bool FIsPersistent = false;
  bool FCanonicalizePath = false;
  bool FIsLiteral = false;
  // Shared by every variable of the namespace: a process holds few names, each once.
  const String* FNameSpace = &InternNamespaceName(String());
  std::weak_ptr<IVariableNameSpace> FVariableNamespace;
  const TVariableExpanderFunc& Expander() const;
  std::shared_ptr<const TVariableExpanderFunc> FExpanderFunc;
  TRecursiveLock FResetLock;
  // Guards the stored values and the default value; taken only around reading or writing them
  // (no call out while held), so it never orders against other locks.
  mutable TRecursiveLock FValueLock;
};

// The class that is created, stored ("variable") and cloned.
class TVariable : public TCustomVariable {
  QL_CLASS(TVariable)

 public:
  IVariablePtr Clone() const override;
};

// Stands for another variable inside a second namespace: its own scope, expander and namespace
// link; everything else reads and writes the proxied variable.
// Thread-safety: as the proxied variable.
class TVariableProxy : public TSerializableObject, public IVariable {
  QL_CLASS(TVariableProxy)

 public:
  TVariableProxy() = default;
  explicit TVariableProxy(IVariablePtr variable);

  const IVariablePtr& ProxiedVariable() const { return FVariable; }
  IVariablePtr Proxify();

  String GetName() const override { return FVariable->GetName(); }
  void SetName(const String& value) override { FVariable->SetName(value); }
  String GetGroupName() const override { return FVariable->GetGroupName(); }
  void SetGroupName(const String& value) override { FVariable->SetGroupName(value); }
  String GetDefaultValue() const override { return FVariable->GetDefaultValue(); }
  void SetDefaultValue(const String& value) override { FVariable->SetDefaultValue(value); }
  TVariableScope GetVariableScope() const override { return FScope; }
  void SetVariableScope(TVariableScope value) override { FScope = value; }
  Variant GetAsVariant() override;
  void SetAsVariant(const Variant& value) override { FVariable->SetAsVariant(value); }
  bool GetMakeEnv() const override { return FVariable->GetMakeEnv(); }
  void SetMakeEnv(bool value) override { FVariable->SetMakeEnv(value); }
  bool GetIsMacro() const override { return FVariable->GetIsMacro(); }
  void SetIsMacro(bool value) override { FVariable->SetIsMacro(value); }
  bool GetIsPersistent() const override { return FVariable->GetIsPersistent(); }
  void SetIsPersistent(bool value) override { FVariable->SetIsPersistent(value); }
  bool GetIsPassword() const override { return FVariable->GetIsPassword(); }
  bool GetCanonicalizePath() const override { return FVariable->GetCanonicalizePath(); }
  void SetCanonicalizePath(bool value) override { FVariable->SetCanonicalizePath(value); }
  void Reset(const TVariableExpanderFunc& expandExpressionFunc, const IVariableAntiRecursionPtr& antiRecursion,
             bool raiseExcptions) override {
    FVariable->Reset(expandExpressionFunc, antiRecursion, raiseExcptions);
  }
  void Reset() override;
  uint16_t GetVariantType() const override { return FVariable->GetVariantType(); }
  IVariablePtr Clone() const override;
  bool CanConvertToString() const override { return FVariable->CanConvertToString(); }
  String GetComment() const override { return FVariable->GetComment(); }
  void SetComment(const String& value) override { FVariable->SetComment(value); }
  TVariableType GetVariableType() const override { return FVariable->GetVariableType(); }
  void SetVariableType(TVariableType value) override { FVariable->SetVariableType(value); }
  String GetFormatString() const override { return FVariable->GetFormatString(); }
  void SetFormatString(const String& value) override { FVariable->SetFormatString(value); }
  void SetNamespace(const String& name) override { FVariable->SetNamespace(name); }
  String GetFullName() const override { return FVariable->GetFullName(); }
  String GetAsString(const TVariableExpanderFunc& variableExpanderFunc, const IVariableAntiRecursionPtr& antiRecursion,
                     bool raiseExcptions) override {
    return FVariable->GetAsString(variableExpanderFunc, antiRecursion, raiseExcptions);
  }
  Variant GetAsVariant(const TVariableExpanderFunc& variableExpanderFunc,
                       const IVariableAntiRecursionPtr& antiRecursion, bool raiseExcptions) override {
    return FVariable->GetAsVariant(variableExpanderFunc, antiRecursion, raiseExcptions);
  }
  String GetAsString(const IVariableAntiRecursionPtr& antiRecursion, bool raiseExcptions) override;
  Variant GetAsVariant(const IVariableAntiRecursionPtr& antiRecursion, bool raiseExcptions) override;
  String GetAsString() override;
  void SetAsString(const String& value) override { FVariable->SetAsString(value); }
  void SetVariableNamespace(const IVariableNameSpacePtr& value) override { FNamespace = value; }
  void SetExpander(const TVariableExpanderFunc& value) override { FExpander = value; }
  bool GetIsProxy() const override { return true; }
  String GetVariableTypeName() const override { return FVariable->GetVariableTypeName(); }
  bool GetIsLiteral() const override { return FVariable->GetIsLiteral(); }
  void SetIsLiteral(bool value) override { FVariable->SetIsLiteral(value); }

  TVariableExpanderFunc GetExpander() const { return FExpander; }

 private:
  // The own expander of a macro read; fails "ExpanderFunc not assigned" when there is none.
  const TVariableExpanderFunc& MacroExpander() const;

  IVariablePtr FVariable;
  TVariableScope FScope = vtProject;
  TVariableExpanderFunc FExpander;
  std::weak_ptr<IVariableNameSpace> FNamespace;
};

class TVariableFactory {
 public:
  TVariableFactory() = delete;
  // A new variable from the IoC container.
  static IVariablePtr Create();
};

// Moves on whenever any variable's macro flag changes; a namespace recounts its macros when it
// sees a value other than the one its count was taken at (variables may sit in several namespaces).
uint64_t MacroFlagGeneration();
// Moves on whenever any variable is renamed: name-ordered lists made before are stale.
uint64_t VariableNameGeneration();
// Whether any variable alive in the process is a macro (a proxy is one through its variable).
bool AnyMacroVariable();

// The IoC and serialization registrations of the variable class (called at core start-up).
void RegisterVariableTypes();

}  // namespace ql

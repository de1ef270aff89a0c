// Variable namespaces: containers of variables chained from the innermost (an action list's
// locals) outwards to the environment, with lookups, change messages, ordered resets and copies.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/interfaces/Variables.h"
#include "core/variables/RecursiveLock.h"

namespace ql {

// Hash and equality of names without ASCII case, over views (no text is made per lookup).
// The hash is deliberately not noexcept: the standard library then keeps each entry's hash in its
// node, so a lookup compares stored hashes instead of folding every name it passes.
// A lookup that passes several tables takes the name with its hash, made once.
struct THashedName {
  StringView Name;
  size_t Hash;
};
struct TVariableNameHash {
  using is_transparent = void;
  size_t operator()(StringView s) const;
  size_t operator()(const THashedName& n) const { return n.Hash; }
};
struct TVariableNameEqual {
  using is_transparent = void;
  bool operator()(StringView a, StringView b) const noexcept;
  bool operator()(const THashedName& a, StringView b) const noexcept { return (*this)(a.Name, b); }
  bool operator()(StringView a, const THashedName& b) const noexcept { return (*this)(a, b.Name); }
};

// Turns each legacy reference $(NAME) into %NAME% in place; "$$(" stands for a literal "$(".
// An unclosed reference raises EVariableException "Missing end ) after : ..." when raiseOnError.
void FixDollarReferences(String& text, bool raiseOnError);
// The names between percent signs in text ("%%" is an escaped percent), in order; clears list.
void BuildVariableDependancyList(StringView text, std::vector<String>& list);

// Variables of a project text that its load checked but did not make. A namespace keeps each by
// its name until something first needs it, and has it made then, under the namespace's lock.
class IDeferredVariables {
 public:
  virtual ~IDeferredVariables() = default;
  // The variable kept at `index`, made as the load would have made it (in no namespace yet); each
  // is made once.
  virtual IVariablePtr Make(uint32_t index) = 0;
};

// The expression expander that namespaces hand their variables; the expression module installs
// it. Without one, texts expand to themselves.
using TExpressionExpanderHook = String (*)(bool isDefault, const IVariableNameSpacePtr& variableNameSpace,
                                           const IVariableAntiRecursionPtr& antiRecursion, const String& value,
                                           bool raiseExceptions);

// Stored as "variables". Lookups by name are case-insensitive (ASCII) and walk outwards.
// Thread-safety: each namespace has its own re-entrant lock over its table and links. Simple
// lookups hold it only for the own table and release it before asking the parent; reading,
// setting and appending a value by name hold the lock of every namespace on the way to the one
// that defines the name, taken from a namespace towards its parents; a macro found that way is
// recomputed after they are released, since a reset takes the variable's own lock and then the
// namespace locks its expansion needs. Messages are posted with no lock held. Threads other than
// the owner work on ThreadSafeClone copies. IVariableNameSpace is a virtual base, shared with
// interfaces that extend it (a target's parameters).
class TVariableNamespace : public TSerializableObject, public virtual IVariableNameSpace {
  QL_CLASS(TVariableNamespace)

 public:
  TVariableNamespace();
  ~TVariableNamespace() override;

  static void SetExpressionExpander(TExpressionExpanderHook hook);
  static TExpressionExpanderHook GetExpressionExpander();
  // The expand callback this namespace gives its variables: expands against this namespace.
  TVariableExpanderFunc ExpandExpressionFunc() const;

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

  String GetID() const override { return FID; }
  void SetMessageChannel(const IMessageChannelPtr& value) override;
  IMessageChannelPtr GetMessageChannel() const override;
  int GetCount() const override;
  TVariableType GetVariableType(StringView variableName) const override;
  String GetName() const override;
  void SetName(const String& value) override;
  TVariableScope GetNameSpaceScope() const override;
  void SetNameSpaceScope(TVariableScope value) override;
  IVariableNameSpacePtr GetParentNamespace() const override;
  void SetParentNamespace(const IVariableNameSpacePtr& value) override;
  IVariableNameSpacePtr GetRootVariableNamespace() const override;
  void GetVariableGroupNames(TStringList& AList) const override;
  bool TryFindOverridden(const IVariablePtr& variable, IVariablePtr& overriddenVariable) const override;
  bool TryResolveVariable(StringView name, IVariablePtr& value) const override;
  bool TryResolveVariable(StringView nameSpace, StringView name, IVariablePtr& value) const override;
  IVariablePtr ResolveVariable(StringView name) const override;
  IVariablePtr ResolveVariable(StringView nameSpace, StringView name) const override;
  IVariablePtr ResolveVariable(TVariableScope scope, StringView name) const override;
  IVariableNameSpacePtr ResolveNamespace(StringView name) const override;
  IVariableNameSpacePtr ResolveNamespace(TVariableScope scope) const override;
  bool TryResolveNamespace(StringView name, IVariableNameSpacePtr& nameSpace) const override;
  IVariablePtr GetVariable(StringView name) const override;
  bool ContainsVariable(StringView name) const override { return GetVariable(name) != nullptr; }
  bool IsVariableDefined(StringView name) const override { return ResolveVariable(name) != nullptr; }
  bool IsVariableOverriding(StringView name) const override;
  bool IsVariableOverridden(const IVariableNameSpacePtr& rootNS, StringView name) const override;
  void RemoveVariable(StringView variableName) override;
  Variant GetVariableValue(StringView variableName) const override;
  void SetVariableValue(StringView variableName, const Variant& Value) override;
  void SetFoundVariableValue(const IVariablePtr& variable, const Variant& value) override;
  void AppendToVariable(StringView variableName, const String& separator, const Variant& value) override;
  bool CanConvertToString(StringView variableName) const override;
  IVariableNameSpacePtr ThreadSafeClone() const override { return DoThreadSafeClone(); }
  IVariableNameSpacePtr Copy() const override;
  std::vector<IVariablePtr> AllVariables(TVariableScopes scopeFilter) const override;
  std::vector<IVariablePtr> AllVariablesOfType(TVariableType type, TVariableScopes scopeFilter) const override;
  std::vector<IVariablePtr> Variables() const override;
  std::vector<IVariablePtr> MadeVariables() const override { return SortedVariables(false); }
  IVariablePtr AddVariable(const String& AName, const String& AGroupName, TVariableType AType,
                           const String& AFormatString, const String& ADefaultValue, bool makeEnv, bool isMacro,
                           bool isPersistent, const String& XMLID, const String& Comment) override;
  void AddVariable(const IVariablePtr& AVariable) override;
  IVariablePtr InsertProxyOf(const IVariablePtr& AVariableToProxy, TVariableScope AOverrideScope) override;
  void RemoveProxies() override;
  IVariablePtr AddSystemVariable(const String& AName, const String& AGroupName, TVariableType AType,
                                 const String& ADefaultValue, const String& AComment) override;
  IVariablePtr AddSystemVariable(const String& AName, const String& ADefaultValue, const String& AComment) override;
  void Lock() const override { FLock.lock(); }
  void Unlock() const override { FLock.unlock(); }
  void Clear() override;
  void ResetVariables(const TVariableExpanderFunc& expandExpressionFunc, const IVariableAntiRecursionPtr& antiRecursion,
                      bool raiseExceptions, TVariableScopes scopeFilter, bool thisNameSpaceOnly) override;
  void ResetNonProxyVariables(const TVariableExpanderFunc& expandExpressionFunc,
                              const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions,
                              TVariableScopes scopeFilter, bool thisNameSpaceOnly) override;
  ISerializablePtr GetProject() const override;
  void SetProject(const ISerializablePtr& project) override;
  void Assign(const IVariableNameSpacePtr& value) override;

  // How many variables of this namespace's own table are macros.
  int GetMacroCount() const;

  // Keeps a variable of a project text by its name until it is first looked up by name, or the
  // table is listed, copied or saved, when `source` makes it and it is added as AddVariable adds
  // one. `name` points into what `source` keeps. Only a string variable whose default holds no
  // reference is kept so (never a macro, a password or an environment variable): a reset passing
  // over it changes nothing, so a reset the table saw meanwhile is made up for when it is made.
  // A variable of that name added later replaces it.
  void AddDeferredVariable(StringView name, const std::shared_ptr<IDeferredVariables>& source, uint32_t index);
  // How many of this namespace's variables are kept unmade.
  size_t GetDeferredCount() const;

 protected:
  virtual IVariableNameSpacePtr DoThreadSafeClone() const;

 private:
  using TVariableMap = std::unordered_map<String, IVariablePtr, TVariableNameHash, TVariableNameEqual>;

  IVariableNameSpacePtr Self() const;
  // The expand callback, made on first use. FLock held.
  const TVariableExpanderFunc& ExpandFuncLocked() const;
  const std::shared_ptr<const TVariableExpanderFunc>& SharedExpandFuncLocked() const;
  // Runs f on the variable while every namespace from this one to the defining one is locked.
  // f must not reset a macro: a variable's own lock is never taken under namespace locks.
  template <class F>
  bool WithVariableLocked(const THashedName& name, F&& f) const;
  template <class F>
  bool WithVariableLocked(StringView name, F&& f) const {
    return WithVariableLocked(THashedName{name, TVariableNameHash()(name)}, f);
  }
  void DoReset(const TVariableExpanderFunc& expandExpressionFunc, const IVariableAntiRecursionPtr& antiRecursion,
               bool raiseExceptions, TVariableScopes scopeFilter, bool thisNameSpaceOnly, bool nonProxy);
  // The positions of the variables in the order their default values need them, with the root of
  // the walk that reached each (the first of them in `variables`); a cycle raises.
  std::vector<size_t> OrderByDependencies(const std::vector<IVariablePtr>& variables, std::vector<size_t>& roots) const;
  // Whether any receiver of the channel takes variable-change records.
  static bool ChangesWanted(const IMessageChannelPtr& channel);
  // One variable of DoReset's walk.
  void ResetOne(const IVariablePtr& v, const TVariableExpanderFunc& expandExpressionFunc,
                const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions, TVariableScopes excluded,
                const IMessageChannelPtr& channel, bool post);
  void PostChange(const IMessageChannelPtr& channel, const String& name, const Variant& value, TVariableScope scope,
                  bool isReset) const;
  // What follows a set: the change record and the macros that may depend on the variable.
  void ValueSet(const IVariable& variable, const Variant& value);
  // Recomputes the macros this namespace sees and, when `post`, posts their values on the channel.
  void ResetDependantMacros(const IMessageChannelPtr& channel, bool post);
  // Whether this namespace or one above it holds a macro: one count per level.
  bool HasMacros() const;
  // The own count, taken again when a macro flag changed anywhere since it was taken. FLock held.
  int MacroCountLocked() const;
  // The own macros in name order, listed again after a change of the table or of a flag. FLock held.
  const std::vector<IVariablePtr>& MacrosLocked() const;
  // Forgets the list and lets go of what it held (removed variables must not live on in it).
  void DropMacroList() const {
    FMacros.clear();
    FMacrosListed = false;
  }
  // After any change of the table: the lists made from it are made again. FLock held.
  void TableChangedLocked() const {
    DropMacroList();
    FSorted.clear();
    ++FTableVersion;
  }
  // After any change that may change what a GetMessageChannel finds through a namespace: its own
  // channel, its parent link, or its end.
  static void ChannelsChanged();
  // GetMessageChannel; `cacheable` tells whether every namespace the answer came through is of
  // this class, whose changes all move the channel generation.
  IMessageChannelPtr FindMessageChannel(bool& cacheable) const;
  // Puts a variable in the table (replacing one of the same name) and keeps the count. FLock held.
  void StoreLocked(const IVariablePtr& variable);

  // The kept variable of that name made and added; nullptr when none is kept. FLock held.
  IVariablePtr MakeDeferredLocked(const THashedName& name) const;
  IVariablePtr MakeDeferredLocked(StringView name) const {
    return FDeferred.empty() ? nullptr : MakeDeferredLocked(THashedName{name, TVariableNameHash()(name)});
  }
  // Every kept variable made and added, before the table is walked. FLock held.
  void MakeAllDeferredLocked() const;
  // Variables() in name order; the kept ones made first when `makeDeferred`.
  std::vector<IVariablePtr> SortedVariables(bool makeDeferred) const;

  mutable TRecursiveLock FLock;
  TVariableMap FVariables;
  // Variables kept unmade (AddDeferredVariable), by name, never a name FVariables holds.
  struct TDeferred {
    IDeferredVariables* Source;
    uint32_t Index;
  };
  mutable std::unordered_map<StringView, TDeferred, TVariableNameHash, TVariableNameEqual> FDeferred;
  mutable std::vector<std::shared_ptr<IDeferredVariables>> FDeferredSources;
  // Which kept variables a reset passed over, each made afterwards being reset as it is made: all
  // of them, or (a reset that failed on its way) those whose upper-cased names sort before Below.
  struct TKeptReset {
    bool All = false;
    String Below;
  };
  mutable TKeptReset FKeptReset;
  // Macros in FVariables, valid while FMacroGeneration equals MacroFlagGeneration(): a change of
  // type may reach a variable through another namespace or a proxy, so it cannot adjust us.
  mutable int FMacroCount = 0;
  mutable uint64_t FMacroGeneration = 0;
  mutable std::vector<IVariablePtr> FMacros;
  mutable bool FMacrosListed = false;
  // Variables() in name order, valid while the table is unchanged since FSortedVersion and no
  // variable anywhere was renamed since FSortedNames (VariableNameGeneration). Empty: not made.
  mutable std::vector<IVariablePtr> FSorted;
  mutable uint64_t FTableVersion = 0;
  mutable uint64_t FSortedVersion = 0;
  mutable uint64_t FSortedNames = 0;
  String FName = u"No name";
  TVariableScope FScope = vtLocal;
  const String FID;
  std::weak_ptr<IVariableNameSpace> FParent;
  // The parent as this class while FParent is alive (saves a cast per lookup level).
  const TVariableNamespace* FParentImpl = nullptr;
  std::weak_ptr<ISerializable> FProject;
  IMessageChannelPtr FMessageChannel;
  // The channel found above while there is no own one, valid while FFoundChannelAt is the channel
  // generation: a deep chain of namespaces is not walked again for every lookup and every link.
  // Held weakly, as the namespaces that give it hold it.
  mutable std::weak_ptr<IMessageChannel> FFoundChannel;
  mutable uint64_t FFoundChannelAt = 0;
  mutable std::shared_ptr<const TVariableExpanderFunc> FExpandFunc;
};

// The IoC and serialization registrations of the namespace class (called at core start-up). A
// second call does nothing.
void RegisterVariableNamespaceTypes();

}  // namespace ql

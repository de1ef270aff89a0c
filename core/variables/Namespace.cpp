// Variable namespaces.
#include "core/variables/Namespace.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "base/CrossCast.h"
#include "core/appservices/ioc/IoC.h"
#include "core/interfaces/MessageChannel.h"
#include "core/variables/Exceptions.h"
#include "core/variables/MessageInterest.h"
#include "core/variables/Utils.h"
#include "core/variables/Variable.h"
#include "core/variables/expressions/Expander.h"
#include "core/variables/expressions/VariableValue.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Empty until SetExpressionExpander installs a hook; until then the functions built in
// SharedExpandFuncLocked return their text unexpanded. One hook serves all namespaces, and being
// atomic it can be installed while other threads expand.
std::atomic<TExpressionExpanderHook> GExpressionExpander{nullptr};

using TLock = std::lock_guard<TRecursiveLock>;

// Posted in place of a password variable's value. As a named constant it lets ValueSet choose
// between two references, so the unmasked case copies no value.
const Variant kMaskedChange(u"*****");

// Shared by all namespaces: one bump makes every channel remembered in an FFoundChannel stale at
// once, without visiting the namespaces below the change.
std::atomic<uint64_t> GChannelGeneration{1};

}  // namespace

// The answer's source is remembered per thread for the channel asked about last, while that
// channel lives.
bool TVariableNamespace::ChangesWanted(const IMessageChannelPtr& channel) {
  struct TLast {
    // Weak, so that a thread's memory of its last channel does not keep that channel alive, and so
    // that a dead channel whose address has been reused is noticed.
    std::weak_ptr<IMessageChannel> Channel;
    const IMessageChannel* Raw = nullptr;
    const IMessageInterest* Interest = nullptr;
  };
  thread_local TLast last;
  // Two live channels never share an address: a live remembered one at this address is this one.
  if (last.Raw != channel.get() || last.Channel.expired()) {
    last.Channel = channel;
    last.Raw = channel.get();
    last.Interest = dynamic_cast<const IMessageInterest*>(channel.get());
  }
  // A channel without IMessageInterest cannot say what it drops, so it gets every change.
  return !last.Interest || last.Interest->IsWanted(TCoreVariableChangeMessage::ID);
}

// Names that TVariableNameEqual calls equal must hash equally here, or a lookup spelled in another
// case misses its bucket. Change the folding in both or in neither.
size_t TVariableNameHash::operator()(StringView s) const {
  const uint64_t h = FoldedHash(s);
  return static_cast<size_t>(h ^ (h >> 29));  // FNV-1a's low bits alone pick buckets poorly
}

// Units are compared as they stand first and folded only when they differ. The folding is the one
// StoreLocked applies to its keys, so a key finds its variable whatever case the caller uses.
bool TVariableNameEqual::operator()(StringView a, StringView b) const noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Rewrites $(Name) in place as %Name%: "a$(B)c" loses its dollar, then both brackets become
// percent signs, giving "a%B%c". Brackets are counted, so "$(A(1))" becomes "%A(1)%". The scan
// resumes after the closing bracket, so a "$(" nested inside a reference stays as it is.
void FixDollarReferences(String& text, bool raiseOnError) {
  size_t p = text.find(u"$(");
  while (p != String::npos) {
    if (p > 0 && text[p - 1] == u'$') {
      text.erase(p - 1, 1);  // "$$(" -> literal "$("
      // The kept "$(" now starts one place before p, so searching from p cannot take it for a
      // reference. In "$$(X)" p is 1, the erase leaves "$(X)", and the search from 1 finds nothing
      // more.
      p = text.find(u"$(", p);
      continue;
    }
    text.erase(p, 1);
    text[p] = u'%';
    int depth = 1;
    size_t close = String::npos;
    for (size_t i = p + 1; i < text.size(); ++i) {
      if (text[i] == u'(') {
        ++depth;
      } else if (text[i] == u')' && --depth == 0) {
        close = i;
        break;
      }
    }
    if (close == String::npos) {
      // The text has already been changed at this point: the opening "$(" is now "%". Without
      // raiseOnError that change stays, so "$(A" ends as "%A", and the scan goes on behind it.
      if (raiseOnError) throw EVariableException(u"Missing end ) after : " + text.substr(p + 1, 20));
      p = text.find(u"$(", p + 1);
      continue;
    }
    text[close] = u'%';
    p = text.find(u"$(", close + 1);
  }
}

// Collects the names between pairs of percent signs in order of appearance, keeping duplicates.
// "%%" is an escaped percent sign and is stepped over: "%A%-%%-%B%" gives A and B. A last percent
// sign without a partner ends the scan.
void BuildVariableDependancyList(StringView text, std::vector<String>& list) {
  list.clear();
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != u'%') {
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == u'%') {
      i += 2;
      continue;
    }
    const size_t close = text.find(u'%', i + 1);
    if (close == StringView::npos) break;
    if (close > i + 1) list.emplace_back(text.substr(i + 1, close - i - 1));
    i = close + 1;
  }
}

// ---- TVariableNamespace ----------------------------------------------------------------------

QL_DEFINE_CLASS(TVariableNamespace, TSerializableObject) {
  // Only the name is written as a property. The variables travel as child objects, out through
  // GetChildren and back in through AddChildObject.
  b.SerializeAs(u"variables").SerializeClassAlias(u"TQLVariablesCollection").Implements<IVariableNameSpace>();
  b.String(u"Name", &TVariableNamespace::GetName, &TVariableNamespace::SetName);
}

// Starting at the current generation spares the first MacroCountLocked a recount for type changes
// that happened before this namespace existed.
TVariableNamespace::TVariableNamespace() : FID(NewGUIDText()) { FMacroGeneration = MacroFlagGeneration(); }

TVariableNamespace::~TVariableNamespace() {
  // A namespace below finds nothing through this one from now on, which changes its answer only
  // when this one gave it a channel. Most that go (the objects a reader makes and drops, a tree
  // taken down from the top) gave none.
  bool cacheable;
  if (FindMessageChannel(cacheable)) ChannelsChanged();
}

// Call it under the lock that guards the link or channel being changed, before releasing that
// lock. The release side pairs with the acquire load in FindMessageChannel.
void TVariableNamespace::ChannelsChanged() { GChannelGeneration.fetch_add(1, std::memory_order_acq_rel); }

void TVariableNamespace::SetExpressionExpander(TExpressionExpanderHook hook) { GExpressionExpander.store(hook); }

TExpressionExpanderHook TVariableNamespace::GetExpressionExpander() { return GExpressionExpander.load(); }

// Null while no shared_ptr owns this object, which includes its constructor and destructor.
// Callers that hand the result on must cope with that.
IVariableNameSpacePtr TVariableNamespace::Self() const {
  auto self = const_cast<TVariableNamespace*>(this)->weak_from_this().lock();
  return self ? std::static_pointer_cast<TVariableNamespace>(self) : nullptr;
}

TVariableExpanderFunc TVariableNamespace::ExpandExpressionFunc() const {
  TLock lock(FLock);
  return ExpandFuncLocked();
}

const TVariableExpanderFunc& TVariableNamespace::ExpandFuncLocked() const { return *SharedExpandFuncLocked(); }

// The caller holds FLock. The function is made on first use rather than in the constructor, where
// Self() is still null. One made before a shared_ptr owns the namespace would keep an empty
// weakSelf and return all text unexpanded.
const std::shared_ptr<const TVariableExpanderFunc>& TVariableNamespace::SharedExpandFuncLocked() const {
  if (!FExpandFunc) {
    // Weak because AddVariable gives this function to the variables the namespace itself holds; a
    // strong pointer would form a cycle that keeps them all alive.
    std::weak_ptr<IVariableNameSpace> weakSelf = Self();
    FExpandFunc = std::make_shared<const TVariableExpanderFunc>([weakSelf](bool isDefault, const IVariableNameSpacePtr&,
                                                                           const IVariableAntiRecursionPtr& guard,
                                                                           const String& value, bool raise) -> String {
      // Bound to this namespace whatever namespace the caller names.
      IVariableNameSpacePtr self = weakSelf.lock();
      // Read at each call, so a hook installed later also serves functions handed out earlier.
      TExpressionExpanderHook hook = GExpressionExpander.load();
      if (!self || !hook) return value;
      return hook(isDefault, self, guard, value, raise);
    });
  }
  return FExpandFunc;
}

void TVariableNamespace::GetChildren(const TSerializeChildProc& proc) {
  // Variables() returns a separate list in name order, so no lock is held while proc runs and the
  // children come in the same order whatever the table's layout.
  for (const auto& v : Variables()) proc(v);
}

void TVariableNamespace::AddChildObject(const ISerializablePtr& child) {
  // Remembered per class: a reader adds its variables by the thousand.
  if (auto v = CachedPointerCast<IVariable>(child)) AddVariable(v);
}

void TVariableNamespace::SetMessageChannel(const IMessageChannelPtr& value) {
  TLock lock(FLock);
  // Bumped while FLock is held: a lookup that has seen the new generation must wait for the lock
  // and then reads the new channel, while one that got the old channel has kept it under the old
  // generation.
  if (FMessageChannel != value) ChannelsChanged();
  FMessageChannel = value;
}

IMessageChannelPtr TVariableNamespace::GetMessageChannel() const {
  bool cacheable;
  return FindMessageChannel(cacheable);
}

// Looks for an own channel, then a remembered answer, then asks the parent with FLock released.
// cacheable reports whether the whole path ran through TVariableNamespace objects, whose changes
// move the generation; only such an answer is kept.
IMessageChannelPtr TVariableNamespace::FindMessageChannel(bool& cacheable) const {
  // Taken before anything is read: a change made while the chain is asked moves the generation
  // past it, so that what is kept below is not used again.
  const uint64_t at = GChannelGeneration.load(std::memory_order_acquire);
  IVariableNameSpacePtr parent;
  const TVariableNamespace* parentImpl;
  {
    TLock lock(FLock);
    cacheable = true;
    if (FMessageChannel) return FMessageChannel;
    // "No channel" is remembered too, as an empty pointer. The pointer is weak, so a channel that
    // has died since also reads as none.
    if (FFoundChannelAt == at) return FFoundChannel.lock();
    parent = FParent.lock();
    parentImpl = FParentImpl;
  }
  IMessageChannelPtr found;
  if (parentImpl && parent) {
    // The local parent keeps parentImpl alive during this call. The parent sets cacheable for its
    // own part of the chain, and a false from far up reaches every namespace on the way back.
    found = parentImpl->FindMessageChannel(cacheable);
  } else if (parent) {
    found = parent->GetMessageChannel();
    // A namespace of another kind can change its channel without moving the generation, so its
    // answer has to be asked for again each time.
    cacheable = false;
  }
  if (cacheable) {
    TLock lock(FLock);
    FFoundChannel = found;
    FFoundChannelAt = at;
  }
  return found;
}

int TVariableNamespace::GetCount() const {
  TLock lock(FLock);
  // The two tables never share a name.
  return static_cast<int>(FVariables.size() + FDeferred.size());
}

String TVariableNamespace::GetName() const {
  TLock lock(FLock);
  return FName;
}

void TVariableNamespace::SetName(const String& value) {
  TLock lock(FLock);
  FName = value;
}

TVariableScope TVariableNamespace::GetNameSpaceScope() const {
  TLock lock(FLock);
  return FScope;
}

void TVariableNamespace::SetNameSpaceScope(TVariableScope value) {
  TLock lock(FLock);
  FScope = value;
}

IVariableNameSpacePtr TVariableNamespace::GetParentNamespace() const {
  TLock lock(FLock);
  return FParent.lock();
}

// Links this namespace under value and takes over the channel found there, replacing any channel
// it had; a null parent leaves it with none. FLock stays held throughout and is taken again inside
// FindMessageChannel, so it has to be recursive.
void TVariableNamespace::SetParentNamespace(const IVariableNameSpacePtr& value) {
  TLock lock(FLock);
  // A parent it already has passed the check when it was given, and IDs never change: a walk
  // over a tree gives most namespaces the parent they already have.
  const bool moved = FParent.lock() != value;
  // What a lookup through this namespace found before; when the new link finds the same, no
  // answer below it changes either. Without a channel of its own and with the same parent, that
  // is what the parent finds now.
  bool cacheable;
  const IMessageChannelPtr before = moved ? FindMessageChannel(cacheable) : FMessageChannel;
  if (moved || !value) {
    // Walks such as GetRootVariableNamespace stop only where there is no parent, so a namespace
    // that is its own parent would keep them going forever.
    if (value && value->GetID() == FID)
      AssertionFailed("Variable Namespace assigned as it's own parent!", __FILE__, __LINE__);
    FParent = value;
    // Null when the parent is another kind of namespace. FParent does not own the parent, so this
    // raw pointer may be used only while a locked FParent is held.
    FParentImpl = dynamic_cast<const TVariableNamespace*>(value.get());
  }
  IMessageChannelPtr channel;
  if (FParentImpl && value)
    channel = FParentImpl->FindMessageChannel(cacheable);
  else if (value)
    channel = value->GetMessageChannel();
  if ((moved || before) && channel != before) ChannelsChanged();
  // Kept as if it were its own: FindMessageChannel returns it without asking the parent. A channel
  // given to the parent later arrives here only when the parent is set again.
  FMessageChannel = std::move(channel);
}

IVariableNameSpacePtr TVariableNamespace::GetRootVariableNamespace() const {
  IVariableNameSpacePtr ns = Self();
  for (auto parent = GetParentNamespace(); parent; parent = parent->GetParentNamespace()) ns = parent;
  return ns;
}

// Groups that differ only in case count as one, under the first spelling met. The order follows
// the hash table, so callers should not rely on it. Kept variables are made first because the
// group is read from the variable itself.
void TVariableNamespace::GetVariableGroupNames(TStringList& AList) const {
  AList.Clear();
  std::vector<String> seen;
  TLock lock(FLock);
  MakeAllDeferredLocked();
  for (const auto& [key, v] : FVariables) {
    const String group = v->GetGroupName();
    if (group.empty()) continue;
    if (std::any_of(seen.begin(), seen.end(), [&](const String& g) { return SameText(g, group); })) continue;
    seen.push_back(group);
    AList.Add(group);
  }
}

// Climbs to the nearest namespace holding the name and resolves from the parent of that one. With
// X in B and in A, and the chain C, B, A, a call on C passes to B, which holds X, and finds A's X.
// Only the variable's name is used.
bool TVariableNamespace::TryFindOverridden(const IVariablePtr& variable, IVariablePtr& overridden) const {
  overridden = nullptr;
  const auto parent = GetParentNamespace();
  if (!parent) return false;
  if (!ContainsVariable(variable->GetName())) return parent->TryFindOverridden(variable, overridden);
  return parent->TryResolveVariable(variable->GetName(), overridden);
}

bool TVariableNamespace::TryResolveVariable(StringView name, IVariablePtr& value) const {
  value = ResolveVariable(name);
  return value != nullptr;
}

bool TVariableNamespace::TryResolveVariable(StringView nameSpace, StringView name, IVariablePtr& value) const {
  value = ResolveVariable(nameSpace, name);
  return value != nullptr;
}

IVariablePtr TVariableNamespace::ResolveVariable(StringView name) const {
  // Hashed once for the whole climb, since each table on the way is searched for the same name.
  const THashedName key{name, TVariableNameHash()(name)};
  const TVariableNamespace* ns = this;
  IVariableNameSpacePtr hold;  // keeps ns alive once we stand on a parent
  for (;;) {
    IVariableNameSpacePtr parent;
    const TVariableNamespace* parentImpl;
    {
      TLock lock(ns->FLock);
      auto it = ns->FVariables.find(key);
      if (it != ns->FVariables.end()) return it->second;
      if (!ns->FDeferred.empty())
        if (IVariablePtr made = ns->MakeDeferredLocked(key)) return made;
      parent = ns->FParent.lock();
      parentImpl = ns->FParentImpl;
    }
    if (!parent) return nullptr;
    // Another kind of namespace gets the plain name and searches the rest of the chain by itself.
    if (!parentImpl) return parent->ResolveVariable(name);
    // Must stay outside the locked block: it may drop the last reference to the namespace just
    // searched, and that namespace's lock has to be released first.
    hold = std::move(parent);
    ns = parentImpl;
  }
}

// The named namespace is only where the search begins; a name missing there is still looked for in
// its parents.
IVariablePtr TVariableNamespace::ResolveVariable(StringView nameSpace, StringView name) const {
  auto ns = ResolveNamespace(nameSpace);
  return ns ? ns->ResolveVariable(name) : nullptr;
}

IVariablePtr TVariableNamespace::ResolveVariable(TVariableScope scope, StringView name) const {
  auto ns = ResolveNamespace(scope);
  return ns ? ns->ResolveVariable(name) : nullptr;
}

IVariableNameSpacePtr TVariableNamespace::ResolveNamespace(StringView name) const {
  if (SameText(GetName(), name)) return Self();
  auto parent = GetParentNamespace();
  return parent ? parent->ResolveNamespace(name) : nullptr;
}

IVariableNameSpacePtr TVariableNamespace::ResolveNamespace(TVariableScope scope) const {
  if (GetNameSpaceScope() == scope) return Self();
  auto parent = GetParentNamespace();
  return parent ? parent->ResolveNamespace(scope) : nullptr;
}

bool TVariableNamespace::TryResolveNamespace(StringView name, IVariableNameSpacePtr& nameSpace) const {
  nameSpace = ResolveNamespace(name);
  return nameSpace != nullptr;
}

// Looks in this namespace only, unlike ResolveVariable. A variable still kept unmade is made here.
IVariablePtr TVariableNamespace::GetVariable(StringView name) const {
  TLock lock(FLock);
  auto it = FVariables.find(name);
  return it != FVariables.end() ? it->second : MakeDeferredLocked(name);
}

// Answers for the parent side alone; whether this namespace holds the name is not checked.
bool TVariableNamespace::IsVariableOverriding(StringView name) const {
  auto parent = GetParentNamespace();
  return parent && parent->IsVariableDefined(name);
}

// Tells whether a namespace nearer to the user hides this one's variable. rootNS is where the walk
// starts, at the inner end: with the chain C, B, A, a call on A with rootNS C looks in C and B and
// stops on reaching A.
bool TVariableNamespace::IsVariableOverridden(const IVariableNameSpacePtr& rootNS, StringView name) const {
  if (!ContainsVariable(name)) return false;
  QL_ASSERT(rootNS != nullptr);
  for (auto ns = rootNS; ns && ns->GetID() != FID; ns = ns->GetParentNamespace())
    if (ns->ContainsVariable(name)) return true;
  return false;
}

void TVariableNamespace::RemoveVariable(StringView variableName) {
  TLock lock(FLock);
  // A kept variable goes unmade.
  if (!FDeferred.empty() && FDeferred.erase(variableName) > 0) {
    TableChangedLocked();
    return;
  }
  auto it = FVariables.find(variableName);
  if (it == FVariables.end()) return;
  // Read before the erase, which invalidates the iterator. Adjusting the count here spares
  // MacroCountLocked a recount.
  if (it->second->GetIsMacro()) --FMacroCount;
  FVariables.erase(it);
  TableChangedLocked();
}

// Runs f on the nearest variable of that name while FLock is held here and in each
// TVariableNamespace passed on the way up, locking from child to parent. f must therefore be short
// and must not evaluate a macro. Returns false, without calling f, when no namespace has the name.
template <class F>
bool TVariableNamespace::WithVariableLocked(const THashedName& name, F&& f) const {
  TLock lock(FLock);
  auto it = FVariables.find(name);
  if (it != FVariables.end()) {
    f(it->second);
    return true;
  }
  if (!FDeferred.empty()) {
    if (IVariablePtr made = MakeDeferredLocked(name)) {
      f(made);
      return true;
    }
  }
  auto parent = FParent.lock();
  if (!parent) return false;
  // The local parent keeps the object behind FParentImpl alive until the call returns.
  if (FParentImpl) return FParentImpl->WithVariableLocked(name, f);
  auto v = parent->ResolveVariable(name.Name);
  if (!v) return false;
  f(v);
  return true;
}

// An unknown name and an empty or null value both come back as an empty string, so a caller cannot
// tell them apart here.
Variant TVariableNamespace::GetVariableValue(StringView variableName) const {
  Variant value;
  IVariablePtr macro;
  WithVariableLocked(variableName, [&](const IVariablePtr& v) {
    // A macro recomputes under its own lock, which is never taken while namespace locks are held.
    if (v->GetIsMacro())
      macro = v;
    else
      value = v->GetAsVariant();
  });
  if (macro) value = macro->GetAsVariant();
  return value.IsEmptyOrNull() ? Variant(String()) : value;
}

TVariableType TVariableNamespace::GetVariableType(StringView variableName) const {
  TVariableType type = btVariant;
  WithVariableLocked(variableName, [&](const IVariablePtr& v) { type = v->GetVariableType(); });
  return type;
}

bool TVariableNamespace::CanConvertToString(StringView variableName) const {
  bool result = false;
  WithVariableLocked(variableName, [&](const IVariablePtr& v) { result = v->CanConvertToString(); });
  return result;
}

// Queues the value exactly as given. The caller must already have checked that the channel exists
// and is enabled, and have masked a password.
void TVariableNamespace::PostChange(const IMessageChannelPtr& channel, const String& name, const Variant& value,
                                    TVariableScope scope, bool isReset) const {
  channel->GetQueue().Emplace<TCoreVariableChangeMessage>(name, value, scope, isReset, channel->GetOwnerID());
}

// The value is set under the namespace locks, but the change is posted and macros are evaluated
// only after they are released. An unknown name is ignored: nothing is created and nothing posted.
void TVariableNamespace::SetVariableValue(StringView variableName, const Variant& Value) {
  IVariablePtr variable;
  if (!WithVariableLocked(variableName, [&](const IVariablePtr& v) {
        v->SetAsVariant(Value);
        variable = v;
      }))
    return;
  ValueSet(*variable, Value);
}

// For callers that have already found the variable: it saves a second search and takes no
// namespace lock while setting the value.
void TVariableNamespace::SetFoundVariableValue(const IVariablePtr& variable, const Variant& value) {
  variable->SetAsVariant(value);
  ValueSet(*variable, value);
}

void TVariableNamespace::ValueSet(const IVariable& variable, const Variant& value) {
  auto channel = GetMessageChannel();
  // With no channel, or a disabled one, the dependent macros are not evaluated either.
  if (!channel || !channel->GetEnabled()) return;
  const bool post = ChangesWanted(channel);
  // The value itself goes into the record: no copy of it on the way.
  if (post)
    PostChange(channel, variable.GetName(), variable.GetIsPassword() ? kMaskedChange : value,
               variable.GetVariableScope(), false);
  // Runs even when nobody wants the records; post then only suppresses the posting. Changes to
  // system variables do not touch the macros.
  if (variable.GetVariableScope() != vtSystem) ResetDependantMacros(channel, post);
}

// Adds the separator only between two pieces: "a" with ";" and "b" becomes "a;b", while an empty
// variable becomes just "b". Reading and writing happen in one callback under the locks, so two
// appends to the same variable of a TVariableNamespace cannot both start from the old text.
void TVariableNamespace::AppendToVariable(StringView variableName, const String& separator, const Variant& value) {
  IVariablePtr variable;
  String text;
  if (!WithVariableLocked(variableName, [&](const IVariablePtr& v) {
        variable = v;
        if (v->GetIsMacro()) return;
        text = v->GetAsString();
        if (!text.empty()) text += separator;
        text += VarToStr(value);
        v->SetAsVariant(Variant(text));
      }))
    return;
  // For a macro the joined text is only announced on the channel; the variable keeps its own
  // definition.
  if (variable->GetIsMacro()) {
    // Setting a macro does nothing; its text is recomputed outside the namespace locks.
    text = variable->GetAsString();
    if (!text.empty()) text += separator;
    text += VarToStr(value);
  }
  auto channel = GetMessageChannel();
  if (!channel || !channel->GetEnabled()) return;
  const bool post = ChangesWanted(channel);
  if (post)
    PostChange(channel, variable->GetName(), variable->GetIsPassword() ? Variant(u"*****") : Variant(text),
               variable->GetVariableScope(), false);
  if (variable->GetVariableScope() != vtSystem) ResetDependantMacros(channel, post);
}

// Adding and removing keep the count current, so a full recount is needed only after some variable
// changed its type. A variable stored as plain and then turned into a macro is such a case:
// StoreLocked did not count it, the generation moved, and the next call counts anew.
int TVariableNamespace::MacroCountLocked() const {
  // The generation is read before the flags, and a change of type bumps it after its flag.
  const uint64_t generation = MacroFlagGeneration();
  if (generation != FMacroGeneration) {
    FMacroCount = static_cast<int>(
        std::count_if(FVariables.begin(), FVariables.end(), [](const auto& kv) { return kv.second->GetIsMacro(); }));
    FMacroGeneration = generation;
    DropMacroList();
  }
  return FMacroCount;
}

const std::vector<IVariablePtr>& TVariableNamespace::MacrosLocked() const {
  // Called for its side effect: after a change of type it drops the list, so that it is rebuilt
  // below. The returned reference is valid only while the caller holds FLock.
  MacroCountLocked();
  if (!FMacrosListed) {
    FMacros.clear();
    for (const auto& [key, v] : FVariables)
      if (v->GetIsMacro()) FMacros.push_back(v);
    std::sort(FMacros.begin(), FMacros.end(),
              [](const IVariablePtr& a, const IVariablePtr& b) { return CompareText(a->GetName(), b->GetName()) < 0; });
    FMacrosListed = true;
  }
  return FMacros;
}

int TVariableNamespace::GetMacroCount() const {
  TLock lock(FLock);
  return MacroCountLocked();
}

// Stores under the lowered name, replacing a variable already there: "Path" followed by "PATH"
// leaves one entry, "path", holding the second. The caller holds FLock, and the variable must
// already have its final name.
void TVariableNamespace::StoreLocked(const IVariablePtr& variable) {
  // Lowered in the copy the name is read into: a project adds its variables by the thousand.
  String key = variable->GetName();
  for (Char& c : key) c = AsciiLower(c);
  // Keeps a name from standing in both tables, which GetCount and RemoveVariable rely on.
  if (!FDeferred.empty()) FDeferred.erase(StringView(key));
  auto [it, added] = FVariables.try_emplace(std::move(key), variable);
  if (!added) {
    // The replaced variable leaves the count before the new one may enter it, so swapping one
    // macro for another leaves the total unchanged.
    if (it->second->GetIsMacro()) --FMacroCount;
    it->second = variable;
  }
  if (variable->GetIsMacro()) ++FMacroCount;
  TableChangedLocked();
}

bool TVariableNamespace::HasMacros() const {
  const TVariableNamespace* ns = this;
  IVariableNameSpacePtr hold;  // keeps ns alive once we stand on a parent
  for (;;) {
    IVariableNameSpacePtr parent;
    {
      TLock lock(ns->FLock);
      if (ns->MacroCountLocked() > 0) return true;
      parent = ns->FParent.lock();
      if (parent && !ns->FParentImpl) return true;  // another kind of namespace: assume it may hold some
      // May be null or outlived by its object when there is no parent; the check below returns
      // before it is used.
      ns = ns->FParentImpl;
    }
    if (!parent) return false;
    hold = std::move(parent);
  }
}

void TVariableNamespace::ResetDependantMacros(const IMessageChannelPtr& channel, bool post) {
  // Every variable change comes here: listing all variables of the chain would make a build of n
  // changes cost n * n log n. Most processes hold no macro at all; else each name's innermost
  // macro, namespace by namespace in name order.
  if (!channel || !AnyMacroVariable() || !HasMacros()) return;
  // Macros are gathered first, under one namespace lock at a time, and evaluated in the second
  // loop with none held, because a macro takes its own lock to recompute.
  std::vector<IVariablePtr> macros;
  std::unordered_set<String, TVariableNameHash, TVariableNameEqual> taken;
  const TVariableNamespace* ns = this;
  IVariableNameSpacePtr hold;  // keeps ns alive once we stand on a parent
  while (ns) {
    IVariableNameSpacePtr parent;
    {
      TLock lock(ns->FLock);
      for (const auto& v : ns->MacrosLocked())
        if (taken.insert(v->GetName()).second) macros.push_back(v);
      parent = ns->FParent.lock();
      ns = ns->FParentImpl;
    }
    if (parent && !ns) {  // another kind of namespace: ask it for the rest of the chain
      // This list already covers everything from that parent upwards, so the outer loop ends after
      // it with ns null.
      for (const auto& v : parent->AllVariables(TVariableScopes()))
        if (v->GetIsMacro() && taken.insert(v->GetName()).second) macros.push_back(v);
    }
    if (!parent) break;
    hold = std::move(parent);
  }
  for (const auto& macro : macros) {
    if (macro->GetVariableScope() == vtSystem) continue;
    // Drops a macro hidden by a plain variable nearer to this namespace: if the parent has macro X
    // and this one a plain X, the name resolves to the plain one and is skipped.
    auto v = ResolveVariable(macro->GetName());
    if (!v || !v->GetIsMacro()) continue;
    Variant value;
    try {
      value = v->GetAsVariant();
      if (v->GetIsPassword()) value = Variant(u"****");
    } catch (const Exception& e) {
      // A macro that fails has its error text posted as its value, and the remaining macros still
      // get their turn.
      value = Variant(u"Error : " + e.Message());
    }
    if (post) PostChange(channel, v->GetName(), value, v->GetVariableScope(), false);
  }
}

// Each variable is cloned, so setting one in the clone leaves the original alone; compare Copy.
// Scope and name are set before any variable goes in, because AddVariable stamps both onto it.
IVariableNameSpacePtr TVariableNamespace::DoThreadSafeClone() const {
  IVariableNameSpacePtr clone = TCoreIoC::Resolve<IVariableNameSpace>();
  TLock lock(FLock);
  clone->SetNameSpaceScope(FScope);
  clone->SetName(FName);
  clone->SetParentNamespace(FParent.lock());
  // Comes after SetParentNamespace, which stores the parent's channel and would overwrite this
  // one.
  if (FMessageChannel) clone->SetMessageChannel(FMessageChannel);
  MakeAllDeferredLocked();
  for (const auto& [key, v] : FVariables) clone->AddVariable(v->Clone());
  return clone;
}

// Shares the variable objects instead of cloning them, so a value set through either namespace
// shows in both. AddVariable also hands each of them the copy's scope, expander and namespace.
IVariableNameSpacePtr TVariableNamespace::Copy() const {
  auto copy = std::make_shared<TVariableNamespace>();
  TLock lock(FLock);
  copy->SetNameSpaceScope(FScope);
  copy->SetName(FName);
  copy->SetParentNamespace(FParent.lock());
  // Unconditional, unlike in the clone: a null here clears the channel that SetParentNamespace has
  // just taken from the parent.
  copy->SetMessageChannel(FMessageChannel);
  if (auto project = FProject.lock()) copy->SetProject(project);
  MakeAllDeferredLocked();
  for (const auto& [key, v] : FVariables) copy->AddVariable(v);
  return copy;
}

// Replaces name, scope, channel and variables but keeps the parent. The variables are taken over
// as the same objects, and the channel is the one value finds through its whole chain. Null and
// self are ignored.
void TVariableNamespace::Assign(const IVariableNameSpacePtr& value) {
  if (!value || value.get() == static_cast<IVariableNameSpace*>(this)) return;
  const auto variables = value->Variables();
  TLock lock(FLock);
  FName = value->GetName();
  FScope = value->GetNameSpaceScope();
  IMessageChannelPtr channel = value->GetMessageChannel();
  if (channel != FMessageChannel) ChannelsChanged();
  FMessageChannel = std::move(channel);
  FVariables.clear();
  FDeferred.clear();
  FDeferredSources.clear();
  FMacroCount = 0;
  TableChangedLocked();
  for (const auto& v : variables) AddVariable(v);
}

std::vector<IVariablePtr> TVariableNamespace::Variables() const { return SortedVariables(true); }

// Copies the names under the lock, sorts with the lock released, then locks again to keep the
// result. With makeDeferred false, variables not yet made are left out.
std::vector<IVariablePtr> TVariableNamespace::SortedVariables(bool makeDeferred) const {
  // Each name is read and folded once: the sort compares far more often than there are
  // variables. Upper-case folding, compared unit by unit, is CompareText's order. The sort moves
  // small items whose first eight folded units, packed high to low, decide nearly every
  // comparison (numbered names share their first four).
  struct TNamed {
    String Folded;
    IVariablePtr Variable;
  };
  struct TItem {
    uint64_t Prefix;
    uint64_t Next;
    // Points into the vector of names, which therefore must not grow or move once the items are
    // filled.
    const TNamed* Named;
  };
  std::vector<TNamed> named;
  uint64_t version;
  // Read before the names: a rename while they are read leaves the list made from them stale.
  const uint64_t names = VariableNameGeneration();
  {
    TLock lock(FLock);
    if (makeDeferred) MakeAllDeferredLocked();
    // An empty list counts as not remembered; rebuilding it for an empty namespace costs next to
    // nothing.
    if (!FSorted.empty() && FSortedVersion == FTableVersion && FSortedNames == names) return FSorted;
    version = FTableVersion;
    named.reserve(FVariables.size());
    for (const auto& [key, v] : FVariables) {
      String folded = v->GetName();
      for (Char& c : folded) c = AsciiUpper(c);
      named.push_back({std::move(folded), v});
    }
  }
  std::vector<TItem> items;
  items.reserve(named.size());
  for (const TNamed& n : named) {
    uint64_t prefix = 0, next = 0;
    // Missing units count as 0, so a shorter name sorts first: "Ab" folds to "AB" and packs to
    // 0x0041004200000000, below "ABC" at 0x0041004200430000.
    for (size_t i = 0; i < 4; ++i) prefix = prefix << 16 | (i < n.Folded.size() ? n.Folded[i] : 0);
    for (size_t i = 4; i < 8; ++i) next = next << 16 | (i < n.Folded.size() ? n.Folded[i] : 0);
    items.push_back({prefix, next, &n});
  }
  // A unit 0 inside a name packs like the end of a shorter one; the full compare settles ties.
  std::sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) {
    if (a.Prefix != b.Prefix) return a.Prefix < b.Prefix;
    if (a.Next != b.Next) return a.Next < b.Next;
    return a.Named->Folded < b.Named->Folded;
  });
  std::vector<IVariablePtr> result;
  result.reserve(items.size());
  for (const TItem& item : items) result.push_back(item.Named->Variable);
  TLock lock(FLock);
  // If the table changed during the sort, the list is still returned to this caller but not kept
  // for the next one.
  if (FTableVersion == version) {
    FSorted = result;
    FSortedVersion = version;
    FSortedNames = names;
  }
  return result;
}

// Lists the chain from here upwards, sorted by name within each namespace, with the nearest
// variable winning where names repeat. A namespace the filter leaves out hides nothing: its X is
// skipped and an outer X is listed. An empty filter admits all scopes.
std::vector<IVariablePtr> TVariableNamespace::AllVariables(TVariableScopes scopeFilter) const {
  std::vector<std::vector<IVariablePtr>> lists;
  size_t total = 0;
  for (IVariableNameSpacePtr ns = Self(); ns; ns = ns->GetParentNamespace()) {
    if (!scopeFilter.Empty() && !scopeFilter.Contains(ns->GetNameSpaceScope())) continue;
    lists.push_back(ns->Variables());
    total += lists.back().size();
  }
  // The names taken so far, in an open table of positions into `names`: a chain may hold
  // thousands of variables, and a node per name would cost more than the rest.
  std::vector<String> names;
  names.reserve(total);
  // One less than a power of two, so that masking a hash gives a slot. It grows to at least twice
  // the total: 10 variables take it from 15 to 31, meaning 32 slots. The table stays about half
  // empty at worst, so a probe always meets a free slot.
  size_t mask = 15;
  while (mask < 2 * total) mask = mask * 2 + 1;
  // UINT32_MAX marks a free slot; any other value is a position in names.
  std::vector<uint32_t> slots(mask + 1, UINT32_MAX);
  const TVariableNameHash hash;
  const TVariableNameEqual equal;
  std::vector<IVariablePtr> result;
  result.reserve(total);
  for (const auto& list : lists) {
    for (const auto& v : list) {
      String name = v->GetName();
      size_t at = hash(name) & mask;
      while (slots[at] != UINT32_MAX && !equal(names[slots[at]], name)) at = (at + 1) & mask;
      if (slots[at] != UINT32_MAX) continue;  // a nearer namespace's variable of that name came first
      slots[at] = static_cast<uint32_t>(names.size());
      names.push_back(std::move(name));
      result.push_back(v);
    }
  }
  return result;
}

// Ties the variable to this namespace and then stores it, replacing one of the same name. The name
// must be set beforehand, since the table key is made from it.
void TVariableNamespace::AddVariable(const IVariablePtr& AVariable) {
  QL_ASSERT(AVariable != nullptr);
  const IVariableNameSpacePtr self = Self();
  TLock lock(FLock);
  AVariable->SetVariableScope(FScope);
  AVariable->ShareExpander(SharedExpandFuncLocked());  // one for all its variables
  AVariable->SetVariableNamespace(self);
  AVariable->SetNamespace(FName);
  StoreLocked(AVariable);
}

IVariablePtr TVariableNamespace::AddVariable(const String& AName, const String& AGroupName, TVariableType AType,
                                             const String& AFormatString, const String& ADefaultValue, bool makeEnv,
                                             bool isMacro, bool isPersistent, const String& XMLID,
                                             const String& Comment) {
  IVariablePtr v = TCoreIoC::Resolve<IVariable>();
  v->SetName(AName);
  // Done right after naming, so the variable already has this namespace and its expander when the
  // settings below are applied.
  AddVariable(v);
  v->SetGroupName(AGroupName);
  v->SetVariableType(AType);
  v->SetVariableScope(GetNameSpaceScope());
  v->SetFormatString(AFormatString);
  v->SetDefaultValue(ADefaultValue);
  v->SetMakeEnv(makeEnv);
  // StoreLocked has already counted the variable as plain; the change of type moves the
  // generation, and that brings the macro count up to date.
  v->SetIsMacro(isMacro);
  v->SetIsPersistent(isPersistent);
  // In the environment scope the default is stored as the text given, without passing through
  // CreateDefaultValue.
  if (GetNameSpaceScope() == vtEnvironment)
    v->SetAsVariant(Variant(ADefaultValue));
  else
    v->SetAsVariant(CreateDefaultValue(Variant(ADefaultValue)));
  if (!XMLID.empty()) v->SetObjectID(XMLID);
  v->SetComment(Comment);
  return v;
}

// Can be called on any namespace under a system one: the variable goes into the nearest namespace
// of system scope, this one included. Here it is fully set up before it is added. When no such
// namespace exists it throws, and nothing has been added.
IVariablePtr TVariableNamespace::AddSystemVariable(const String& AName, const String& AGroupName, TVariableType AType,
                                                   const String& ADefaultValue, const String& AComment) {
  IVariablePtr v = TCoreIoC::Resolve<IVariable>();
  v->SetName(AName);
  v->SetGroupName(AGroupName);
  v->SetVariableType(AType);
  v->SetDefaultValue(ADefaultValue);
  v->SetComment(AComment);
  v->SetVariableScope(vtSystem);
  v->SetAsVariant(CreateDefaultValue(Variant(ADefaultValue)));
  IVariableNameSpacePtr target = GetNameSpaceScope() == vtSystem ? Self() : ResolveNamespace(vtSystem);
  if (!target) throw Exception(u"Application Variable Namespace not found");
  target->AddVariable(v);
  return v;
}

IVariablePtr TVariableNamespace::AddSystemVariable(const String& AName, const String& ADefaultValue,
                                                   const String& AComment) {
  return AddSystemVariable(AName, String(), btVariant, ADefaultValue, AComment);
}

IVariablePtr TVariableNamespace::InsertProxyOf(const IVariablePtr& AVariableToProxy, TVariableScope AOverrideScope) {
  IVariableNameSpacePtr target = ResolveNamespace(AOverrideScope);
  if (!target) throw Exception(u"Invalid namespace was choosen for overriding proxy variable into.");
  IVariablePtr displaced;
  if (IVariablePtr own = GetVariable(AVariableToProxy->GetName())) {
    IVariableNameSpacePtr home = target->ResolveNamespace(own->GetVariableScope());
    if (!home)
      AssertionFailed("The resolved namespace for inserting variable was not located even though it was defined.",
                      __FILE__, __LINE__);
    // Fetched before the removal, which may drop the last other reference to it.
    displaced = home->GetVariable(own->GetName());
    home->RemoveVariable(own->GetName());
  }
  target->AddVariable(std::make_shared<TVariableProxy>(AVariableToProxy));
  return displaced;
}

void TVariableNamespace::RemoveProxies() {
  TLock lock(FLock);
  for (auto it = FVariables.begin(); it != FVariables.end();) {
    if (it->second->GetIsProxy()) {
      if (it->second->GetIsMacro()) --FMacroCount;
      TableChangedLocked();
      // Someone else may still hold the proxy, so it gives up this namespace's expander before
      // leaving the table.
      it->second->SetExpander(nullptr);
      it = FVariables.erase(it);
    } else {
      ++it;
    }
  }
}

// Empties both tables, made and unmade, but keeps name, scope, parent and channel.
void TVariableNamespace::Clear() {
  TLock lock(FLock);
  FVariables.clear();
  FDeferred.clear();
  FDeferredSources.clear();
  FMacroCount = 0;
  TableChangedLocked();
}

// The nearest project up the chain wins. One that no longer exists counts as not set, so the
// question moves on to the parent, after this lock has been released.
ISerializablePtr TVariableNamespace::GetProject() const {
  IVariableNameSpacePtr parent;
  {
    TLock lock(FLock);
    if (auto project = FProject.lock()) return project;
    parent = FParent.lock();
  }
  return parent ? parent->GetProject() : nullptr;
}

void TVariableNamespace::SetProject(const ISerializablePtr& project) {
  TLock lock(FLock);
  // Held weakly: the namespace does not keep its project alive.
  FProject = project;
}

// May be called repeatedly and from several threads; each registration runs once. The alias lets
// data that names the class TQLVariablesCollection be read into this class.
void RegisterVariableNamespaceTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    TSerializationRegistry::RegisterClass(TVariableNamespace::StaticClassInfo());
    TSerializationRegistry::RegisterClassAlias(TVariableNamespace::StaticClassInfo(), u"TQLVariablesCollection");
  });
  static TIoCOnceFlag iocOnce;
  iocOnce.Run([] { TCoreIoCRegister::RegisterType<IVariableNameSpace, TVariableNamespace>(false); });
}

}  // namespace ql

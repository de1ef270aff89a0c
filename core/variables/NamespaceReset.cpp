// Namespace resets in the order the defaults need, and the variables a namespace keeps as their
// text until first needed, which resets and some walks pass over.
#include <algorithm>
#include <unordered_set>

#include "core/variables/Namespace.h"
#include "core/variables/Exceptions.h"
#include "core/variables/Utils.h"
#include "core/variables/expressions/Expander.h"
#include "core/variables/expressions/VariableValue.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

using TKeptLock = std::lock_guard<TRecursiveLock>;

const char16_t kInfiniteLoop[] =
    u"Infinite loop in TQLVariablesNameSpace.ResetVariables - probably a recursive variable reference!";

std::vector<IVariablePtr> TVariableNamespace::AllVariablesOfType(TVariableType type,
                                                                 TVariableScopes scopeFilter) const {
  std::vector<IVariablePtr> result;
  if (type == btString) {
    result = AllVariables(scopeFilter);
    std::erase_if(result, [](const IVariablePtr& v) { return v->GetVariableType() != btString; });
    return result;
  }
  // As AllVariables, without making the kept variables: those are strings, and only their names
  // count, hiding the variables of those names further out.
  std::vector<IVariableNameSpacePtr> nearer;
  std::unordered_set<String> taken;
  for (IVariableNameSpacePtr ns = Self(); ns; ns = ns->GetParentNamespace()) {
    if (!scopeFilter.Empty() && !scopeFilter.Contains(ns->GetNameSpaceScope())) continue;
    for (const IVariablePtr& v : ns->MadeVariables()) {
      if (v->GetVariableType() != type) continue;
      const String name = v->GetName();
      auto hides = [&name](const IVariableNameSpacePtr& n) {
        if (const auto* impl = dynamic_cast<const TVariableNamespace*>(n.get())) {
          TKeptLock lock(impl->FLock);
          return impl->FVariables.find(StringView(name)) != impl->FVariables.end() ||
                 impl->FDeferred.find(StringView(name)) != impl->FDeferred.end();
        }
        return n->ContainsVariable(name);
      };
      if (std::any_of(nearer.begin(), nearer.end(), hides)) continue;
      if (taken.insert(LowerCase(name)).second) result.push_back(v);
    }
    nearer.push_back(ns);
  }
  return result;
}

void TVariableNamespace::AddDeferredVariable(StringView name, const std::shared_ptr<IDeferredVariables>& source,
                                             uint32_t index) {
  TKeptLock lock(FLock);
  auto it = FVariables.find(name);
  if (it != FVariables.end()) {
    // Later than the one made: it replaces that one, as it would have at load.
    if (it->second->GetIsMacro()) --FMacroCount;
    FVariables.erase(it);
  }
  if (FDeferredSources.empty() || FDeferredSources.back() != source) FDeferredSources.push_back(source);
  FDeferred.insert_or_assign(name, TDeferred{source.get(), index});
  TableChangedLocked();
}

size_t TVariableNamespace::GetDeferredCount() const {
  TKeptLock lock(FLock);
  return FDeferred.size();
}

IVariablePtr TVariableNamespace::MakeDeferredLocked(const THashedName& name) const {
  auto it = FDeferred.find(name);
  if (it == FDeferred.end()) return nullptr;
  const TDeferred kept = it->second;
  FDeferred.erase(it);
  IVariablePtr variable = kept.Source->Make(kept.Index);
  const_cast<TVariableNamespace*>(this)->AddVariable(variable);
  // Nobody else reaches the variable before the namespace lock is left, and a plain default
  // resets without any other lock.
  bool reset = FKeptReset.All;
  if (!reset && !FKeptReset.Below.empty()) {
    String folded = variable->GetName();
    for (Char& c : folded) c = AsciiUpper(c);
    reset = folded < FKeptReset.Below;
  }
  if (reset) variable->Reset(TExpressionExpander::ExpanderFor(GetProject()), nullptr, false);
  if (FDeferred.empty()) {
    // The table of names is let go with them.
    FDeferred = {};
    FDeferredSources.clear();
  }
  return variable;
}

void TVariableNamespace::MakeAllDeferredLocked() const {
  while (!FDeferred.empty()) {
    const StringView name = FDeferred.begin()->first;
    MakeDeferredLocked(THashedName{name, TVariableNameHash()(name)});
  }
}

void TVariableNamespace::ResetVariables(const TVariableExpanderFunc& expandExpressionFunc,
                                        const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions,
                                        TVariableScopes scopeFilter, bool thisNameSpaceOnly) {
  DoReset(expandExpressionFunc, antiRecursion, raiseExceptions, scopeFilter, thisNameSpaceOnly, false);
}

void TVariableNamespace::ResetNonProxyVariables(const TVariableExpanderFunc& expandExpressionFunc,
                                                const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions,
                                                TVariableScopes scopeFilter, bool thisNameSpaceOnly) {
  DoReset(expandExpressionFunc, antiRecursion, raiseExceptions, scopeFilter, thisNameSpaceOnly, true);
}

std::vector<size_t> TVariableNamespace::OrderByDependencies(const std::vector<IVariablePtr>& variables,
                                                            std::vector<size_t>& roots) const {
  const size_t n = variables.size();
  // Made when the first default value refers to anything: most refer to nothing.
  std::vector<String> names;
  std::unordered_map<StringView, size_t, TVariableNameHash, TVariableNameEqual> index;

  std::vector<String> depNames;
  auto dependencies = [&](size_t i) {
    std::vector<size_t> deps;
    String text = variables[i]->GetDefaultValue();
    if (text.find(u'$') != String::npos) FixDollarReferences(text, true);
    if (text.find(u'%') == String::npos) return deps;
    if (names.empty()) {
      names.reserve(n);
      for (const auto& v : variables) names.push_back(v->GetName());
      for (size_t k = 0; k < n; ++k) index.emplace(names[k], k);
    }
    BuildVariableDependancyList(text, depNames);
    for (const auto& d : depNames) {
      auto it = index.find(StringView(d));
      // A variable that names itself takes the outer definition; no ordering edge.
      if (it != index.end() && it->second != i) deps.push_back(it->second);
    }
    return deps;
  };

  enum : uint8_t { kNew, kOnPath, kDone };
  std::vector<uint8_t> state(n, kNew);
  std::vector<std::vector<size_t>> deps(n);
  struct Frame {
    size_t node;
    size_t next;
  };
  std::vector<Frame> stack;
  std::vector<size_t> order;
  order.reserve(n);
  for (size_t root = 0; root < n; ++root) {
    if (state[root] != kNew) continue;
    state[root] = kOnPath;
    deps[root] = dependencies(root);
    stack.push_back({root, 0});
    while (!stack.empty()) {
      const size_t node = stack.back().node;
      if (stack.back().next < deps[node].size()) {
        const size_t d = deps[node][stack.back().next++];
        if (state[d] == kOnPath) throw EQLVariableRecursionException(kInfiniteLoop);
        if (state[d] == kNew) {
          state[d] = kOnPath;
          deps[d] = dependencies(d);
          stack.push_back({d, 0});
        }
      } else {
        state[node] = kDone;
        order.push_back(node);
        roots.push_back(root);
        stack.pop_back();
      }
    }
  }
  return order;
}

void TVariableNamespace::DoReset(const TVariableExpanderFunc& expandExpressionFunc,
                                 const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions,
                                 TVariableScopes scopeFilter, bool thisNameSpaceOnly, bool nonProxy) {
  // The parents' resets below count with this one.
  const THeldExpansion held;
  if (!thisNameSpaceOnly) {
    if (auto parent = GetParentNamespace()) {
      if (nonProxy)
        parent->ResetNonProxyVariables(expandExpressionFunc, antiRecursion, raiseExceptions, scopeFilter, false);
      else
        parent->ResetVariables(expandExpressionFunc, antiRecursion, raiseExceptions, scopeFilter, false);
    }
  }
  TVariableScopes excluded = scopeFilter;
  excluded.Include(vtSystem);
  if (excluded.Contains(GetNameSpaceScope())) return;

  const IMessageChannelPtr channel = GetMessageChannel();
  const bool post = channel && ChangesWanted(channel);
  bool kept;
  {
    // A kept variable resets to its default as it stands, unless its reset is posted.
    TKeptLock lock(FLock);
    if (post) MakeAllDeferredLocked();
    kept = !FDeferred.empty();
  }
  std::vector<IVariablePtr> variables = SortedVariables(false);
  std::erase_if(variables, [nonProxy](const IVariablePtr& v) {
    return v->GetVariableScope() == vtSystem || (nonProxy && v->GetIsProxy());
  });
  // The own variables themselves, not their names looked up again: a name resolves to this
  // namespace's own entry first.
  std::vector<size_t> roots;
  const std::vector<size_t> order = OrderByDependencies(variables, roots);
  TKeptReset before;
  if (kept) {
    TKeptLock lock(FLock);
    before = FKeptReset;
    FKeptReset = TKeptReset{true, String()};
  }
  size_t done = 0;
  try {
    for (; done < order.size(); ++done)
      ResetOne(variables[order[done]], expandExpressionFunc, antiRecursion, raiseExceptions, excluded, channel, post);
  } catch (...) {
    if (kept) {
      // Had they been made, the ones sorting before the variable whose walk failed were reset.
      String below = variables[roots[done]]->GetName();
      for (Char& c : below) c = AsciiUpper(c);
      TKeptLock lock(FLock);
      FKeptReset = before.All ? before : TKeptReset{false, std::max(before.Below, below)};
    }
    throw;
  }
}

void TVariableNamespace::ResetOne(const IVariablePtr& v, const TVariableExpanderFunc& expandExpressionFunc,
                                  const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions,
                                  TVariableScopes excluded, const IMessageChannelPtr& channel, bool post) {
  if (excluded.Contains(v->GetVariableScope())) return;
  v->Reset(expandExpressionFunc, antiRecursion, raiseExceptions);
  // A macro's read recomputes it (and its environment mirror), wanted or not.
  if (!channel || (!post && !v->GetIsMacro())) return;
  Variant value;
  if (v->GetIsPassword()) {
    value = Variant(u"****");
  } else {
    try {
      value = v->GetAsVariant();
    } catch (const Exception& e) {
      value = Variant(u"Error : " + e.Message());
    }
  }
  if (post) PostChange(channel, v->GetName(), value, v->GetVariableScope(), true);
}

}  // namespace ql

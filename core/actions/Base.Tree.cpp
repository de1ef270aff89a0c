// The action base: its place in the tree of actions, the walk to the next one and parallel groups.
#include "core/actions/Base.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "base/CrossCast.h"
#include "core/foundation/Utils.h"
#include "core/interfaces/Actions.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

void TQLAction::SetParent(const IQLActionPtr& parent) {
  IQLActionPtr self = AsAction();
  if (IQLActionPtr old = GetParent()) old->RemoveChildAction(self);
  FParent.reset();
  if (!parent) return;
  FParent = parent;
  if (!GetRootObject()) SetRootObject(parent->GetRootObject());
  // Taken off its old parent above, it cannot be in the new one's list: no search for it there.
  if (auto* own = AsOwnAction(*parent))
    own->AppendChildAction(self);
  else
    parent->AddChildAction(self);
  // A tree built from the bottom up (a reader attaches each action once its own children are in)
  // is walked once, when its top joins a tree with a root: under the detached top of such a tree,
  // only this action's own link is made now. Walked at every level, a nest would cost the square
  // of its depth.
  if (FastPathsOn() && !parent->GetParent() && !CachedCrossCast<const IRootAction>(parent.get())) {
    const TNamespaceWalk walk;
    ChildErrorsMayChange();
    HandleParentChanged();
    return;
  }
  ParentChanged();
}

IQLActionPtr TQLAction::GetChildAction(int index) const {
  return index >= 0 && index < GetChildActionCount() ? (*FChildren)[static_cast<size_t>(index)] : nullptr;
}

int TQLAction::GetChildActionIndexOf(const IQLActionPtr& action) const {
  if (!FChildren || !action) return -1;
  const TChildList& children = *FChildren;
  // A run steps from child to child: the one asked for is mostly the last one found or its
  // neighbour, so a long list is not searched from the start every step.
  const size_t hint = children.IndexHint.load(std::memory_order_relaxed);
  for (size_t i = hint == 0 ? 0 : hint - 1; i < children.size() && i <= hint + 1; ++i)
    if (children[i] == action) {
      children.IndexHint.store(i, std::memory_order_relaxed);
      return static_cast<int>(i);
    }
  auto it = std::find(children.begin(), children.end(), action);
  if (it == children.end()) return -1;
  const size_t index = static_cast<size_t>(it - children.begin());
  children.IndexHint.store(index, std::memory_order_relaxed);
  return static_cast<int>(index);
}

namespace {
// Changes whenever what GetHasChildErrors answers may change anywhere: an action's status goes to
// or from bsError, or a tree changes.
std::atomic<uint64_t> GChildErrorsGeneration{1};
}  // namespace

void TQLAction::ChildErrorsMayChange() { GChildErrorsGeneration.fetch_add(1, std::memory_order_acq_rel); }

void TQLAction::AddChildAction(const IQLActionPtr& action) {
  if (action && GetChildActionIndexOf(action) < 0) AppendChildAction(action);
}

void TQLAction::AppendChildAction(const IQLActionPtr& action) {
  if (!FChildren) FChildren = std::make_unique<TChildList>();
  FChildren->push_back(action);
  ChildErrorsMayChange();
}

void TQLAction::RemoveChildAction(const IQLActionPtr& action) {
  const int index = GetChildActionIndexOf(action);
  if (index >= 0) FChildren->erase(FChildren->begin() + index);
  ChildErrorsMayChange();
}

// Placed exactly before or after the other child, wherever it stood.
void TQLAction::MoveChildBefore(const IQLActionPtr& childAction, const IQLActionPtr& action) {
  if (childAction == action || !IsChildAction(childAction) || !IsChildAction(action)) return;
  RemoveChildAction(childAction);
  FChildren->insert(FChildren->begin() + GetChildActionIndexOf(action), childAction);
}

void TQLAction::MoveChildAfter(const IQLActionPtr& childAction, const IQLActionPtr& action) {
  if (childAction == action || !IsChildAction(childAction) || !IsChildAction(action)) return;
  RemoveChildAction(childAction);
  FChildren->insert(FChildren->begin() + GetChildActionIndexOf(action) + 1, childAction);
}

bool TQLAction::IsChild(const IQLActionPtr& action) const { return action && action->GetParent() == AsAction(); }

bool TQLAction::IsSibling(const IQLActionPtr& action) const {
  return action && GetParent() && action->GetParent() == GetParent();
}

bool TQLAction::IsUnder(const IQLActionPtr& action) const {
  for (IQLActionPtr p = GetParent(); p; p = p->GetParent())
    if (p == action) return true;
  return false;
}

IQLActionPtr TQLAction::GetNextSibling() const {
  IQLActionPtr parent = GetParent();
  return parent ? parent->GetChildAction(parent->GetChildActionIndexOf(AsAction()) + 1) : nullptr;
}

IQLActionPtr TQLAction::GetPrevSibling() const {
  IQLActionPtr parent = GetParent();
  if (!parent) return nullptr;
  const int index = parent->GetChildActionIndexOf(AsAction());
  return index > 0 ? parent->GetChildAction(index - 1) : nullptr;
}

namespace {
std::atomic<uint64_t> GNamespaceWalks{0};
thread_local uint64_t GNamespaceWalk = 0;
thread_local int GNamespaceWalkDepth = 0;
}  // namespace

TNamespaceWalk::TNamespaceWalk() {
  if (GNamespaceWalkDepth++ == 0) GNamespaceWalk = GNamespaceWalks.fetch_add(1, std::memory_order_relaxed) + 1;
}

TNamespaceWalk::~TNamespaceWalk() {
  if (--GNamespaceWalkDepth > 0) return;
  GNamespaceWalk = 0;
  // A link checked by another thread while this walk ran is checked again.
  GNamespaceWalks.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t TNamespaceWalk::Current() { return GNamespaceWalk; }

uint64_t TNamespaceWalk::Last() { return GNamespaceWalks.load(std::memory_order_acquire); }

void TQLAction::ParentChanged() {
  const TNamespaceWalk walk;
  ChildErrorsMayChange();
  HandleParentChanged();
  for (int i = 0; i < GetChildActionCount(); ++i) GetChildAction(i)->ParentChanged();
}

void TQLAction::Clear() {
  BeforeDeletion();
  for (int i = 0; i < GetChildActionCount(); ++i) GetChildAction(i)->Clear();
  FChildren.reset();
  ChildErrorsMayChange();
}

String TQLAction::GetParentActionID() const {
  IQLActionPtr parent = GetParent();
  return parent && parent->GetParent() ? parent->GetObjectID() : String();
}

IQLActionPtr TQLAction::GetActionByOriginalID(const String& originalID) const {
  for (int i = 0; i < GetChildActionCount(); ++i)
    if (SameText(GetChildAction(i)->GetOriginalActionID(), originalID)) return GetChildAction(i);
  for (int i = 0; i < GetChildActionCount(); ++i)
    if (IQLActionPtr found = GetChildAction(i)->GetActionByOriginalID(originalID)) return found;
  return nullptr;
}

// Asked as each action's children are done: answered again only when a status or a tree changed
// since, so that a deep nest is walked once and not once per level.
bool TQLAction::GetHasChildErrors() const {
  if (!FChildren) return false;
  const uint64_t generation = GChildErrorsGeneration.load(std::memory_order_acquire);
  const uint64_t known = FChildren->ErrorsKnown.load(std::memory_order_acquire);
  if (FastPathsOn() && (known >> 1) == generation) return (known & 1) != 0;
  bool errors = false;
  for (int i = 0; i < GetChildActionCount() && !errors; ++i) {
    IQLActionPtr child = GetChildAction(i);
    errors = child->GetActionStatus() == bsError || child->GetHasChildErrors();
  }
  if (FChildren) FChildren->ErrorsKnown.store((generation << 1) | (errors ? 1 : 0), std::memory_order_release);
  return errors;
}

// ---- navigation -------------------------------------------------------------------------------

IQLActionPtr TQLAction::GetFirstExcutableChildAction() const {
  for (int i = 0; i < GetChildActionCount(); ++i)
    if (GetChildAction(i)->GetIsRunable()) return GetChildAction(i);
  return nullptr;
}

IQLActionPtr TQLAction::GetNextExcutableChildAction(const IQLActionPtr& action) const {
  const int index = GetChildActionIndexOf(action);
  if (index < 0) return nullptr;
  for (int i = index + 1; i < GetChildActionCount(); ++i)
    if (GetChildAction(i)->GetIsRunable()) return GetChildAction(i);
  return nullptr;
}

IQLActionPtr TQLAction::GetNextAction(const IQLActionContextPtr& context, const IQLActionPtr& action) {
  // During its own step an action already runs in the context asked about.
  if (Context() == context.get()) return GetNextAction(action);
  const bool made = !FRun;
  IQLActionContextPtr previous = made ? nullptr : FRun->Context;
  SetRunContext(context);
  struct TRestore {
    TQLAction& a;
    bool made;
    IQLActionContextPtr previous;
    ~TRestore() {
      if (made)
        a.DropRunState();
      else if (a.FRun)
        a.FRun->Context = std::move(previous);
    }
  } restore{*this, made, std::move(previous)};
  return GetNextAction(action);
}

IQLActionPtr TQLAction::GetNextAction(const IQLActionPtr& action) {
  if (!FEnabled || (FActionStatus != bsReady && FActionStatus != bsRunning && FActionStatus != bsCompleted))
    return GetParentGetNextAction();
  TQLNextAction next;
  // Compared by address: this action is the one asked about exactly when the pointers agree.
  const bool isSelf = action ? action.get() == static_cast<const IQLAction*>(this) : !AsAction();
  const int childIndex = isSelf ? -1 : GetChildActionIndexOf(action);
  if (isSelf) {
    next = naFirstChild;
    GetNextActionSource(nsBeforeChildren, next);
  } else if (childIndex >= 0) {
    for (int i = childIndex + 1; i < GetChildActionCount(); ++i)
      if ((*FChildren)[static_cast<size_t>(i)]->GetIsRunable()) return (*FChildren)[static_cast<size_t>(i)];
    next = naDelegateToParent;
    GetNextActionSource(nsAfterChildren, next);
  } else {
    return nullptr;
  }
  switch (next) {
    case naFirstChild: {
      IQLActionPtr child = GetFirstExcutableChildAction();
      return child ? child : GetParentGetNextAction();
    }
    case naSelf: return AsAction();
    case naDelegateToParent: return GetParentGetNextAction();
    case naParentNextSibling: return GetParentGetNextSiblingAction();
    default: return nullptr;
  }
}

IQLActionPtr TQLAction::GetParentGetNextAction() {
  IQLActionPtr parent = GetParent();
  return parent ? parent->GetNextAction(AsAction()) : nullptr;
}

IQLActionPtr TQLAction::GetParentGetNextSiblingAction() {
  IQLActionPtr parent = GetParent();
  if (!parent || parent->GetIsRootAction()) return nullptr;
  IQLActionPtr grandParent = parent->GetParent();
  for (IQLActionPtr s = parent->GetNextSibling(); s; s = s->GetNextSibling())
    if (s->GetEnabled() && s->GetActionType() != atCommentAction) return s;
  return grandParent ? grandParent->GetNextAction(GetActionContext(), parent) : nullptr;
}

// ---- parallel groups --------------------------------------------------------------------------

bool TQLAction::IsUnderAsync() const {
  if (GetActionType() == atAsyncAction) return true;
  IQLActionPtr parent = GetParent();
  return parent && parent->IsUnderAsync();
}

bool TQLAction::IsActionOrKidsBannedUnderAsync() const {
  if (!CanRunUnderAsync()) return true;
  for (int i = 0; i < GetChildActionCount(); ++i)
    if (GetChildAction(i)->IsActionOrKidsBannedUnderAsync()) return true;
  return false;
}

bool TQLAction::CanMoveTo(const IQLActionPtr& newParent) const {
  return !(newParent && newParent->IsUnderAsync() && IsActionOrKidsBannedUnderAsync());
}

String TQLAction::GetEffectiveLockID() const {
  const String id = GetObjectLockID();
  return id.empty() ? GetObjectID() : id;
}

}  // namespace ql

// The stack and queue actions.
#include "core/builtinactions/ListBase.h"

#include <mutex>

#include "base/Format.h"
#include "core/actions/Service.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Runs stack and queue operations on a list that is looked up by name in the project-object
// service. The base Execute checks the name, acquires the list, hands it to the subclass's
// DoListOperation and releases it on the way out, turning an Exception into logged errors and a
// false result. Pop puts its own polling loop in front of that path when it has to wait.
// Operations report through log messages and their return value, and some also write a variable.
// The definitions here bind the properties to their accessors, and RegisterActions makes the
// action types available.
QL_DEFINE_CLASS(TListBaseAction, TQLAction) {
  b.String(u"ListName", &TListBaseAction::GetListName, &TListBaseAction::SetListName);
}

QL_DEFINE_CLASS(TQLListLogItemsAction, TListBaseAction) { b.SerializeAs(u"action.stack-queue.logitems"); }

QL_DEFINE_CLASS(TQLListPushAction, TListBaseAction) {
  using T = TQLListPushAction;
  b.SerializeAs(u"action.stack-queue.push");
  b.String(u"Item", &T::GetItem, &T::SetItem);
  // The default repeats the member's initial value in the header, so keep the two in step. Push
  // expands by default, whereas pop, peek and insert do not.
  b.Bool(u"ExpandVars", &T::GetExpandVars, &T::SetExpandVars).Default(true);
  b.Bool(u"AddMultipleItems", &T::GetAddMultipleItems, &T::SetAddMultipleItems).Default(false);
}

QL_DEFINE_CLASS(TQLListPopAction, TListBaseAction) {
  using T = TQLListPopAction;
  b.SerializeAs(u"action.stack-queue.pop");
  b.String(u"SaveToVariable", &T::GetSaveToVariable, &T::SetSaveToVariable).TypeName(u"TVariableName");
  b.Bool(u"ExpandVars", &T::GetExpandVars, &T::SetExpandVars).Default(false);
  // Counted in seconds, since Execute multiplies it by 1000 to get a budget in milliseconds; 0
  // turns waiting off.
  b.Int64(u"WaitTime", &T::GetWaitTime, &T::SetWaitTime).Default(0);
}

QL_DEFINE_CLASS(TQLListPeekAction, TListBaseAction) {
  using T = TQLListPeekAction;
  b.SerializeAs(u"action.stack-queue.peek");
  b.String(u"SaveToVariable", &T::GetSaveToVariable, &T::SetSaveToVariable).TypeName(u"TVariableName");
  b.Bool(u"ExpandVars", &T::GetExpandVars, &T::SetExpandVars).Default(false);
}

QL_DEFINE_CLASS(TQLListGetCountAction, TListBaseAction) {
  using T = TQLListGetCountAction;
  b.SerializeAs(u"action.stack-queue.count");
  b.String(u"SaveToVariable", &T::GetSaveToVariable, &T::SetSaveToVariable).TypeName(u"TVariableName");
}

QL_DEFINE_CLASS(TQLListInsertAction, TListBaseAction) {
  using T = TQLListInsertAction;
  b.SerializeAs(u"action.stack-queue.insert");
  b.String(u"Item", &T::GetItem, &T::SetItem);
  // Kept as text because it may hold an expression; DoListOperation expands it and parses the
  // number at run time.
  b.String(u"Index", &T::GetIndex, &T::SetIndex);
  b.Bool(u"ExpandVars", &T::GetExpandVars, &T::SetExpandVars).Default(false);
}

QL_DEFINE_CLASS(TQLListIsEmptyAction, TListBaseAction) {
  using T = TQLListIsEmptyAction;
  b.SerializeAs(u"action.stack-queue.isempty");
  b.String(u"SaveToVariable", &T::GetSaveToVariable, &T::SetSaveToVariable).TypeName(u"TVariableName");
  b.Enum<TListEmptyFailCondition>(u"FailIfCondition", &T::GetFailIfCondition, &T::SetFailIfCondition)
      .Default(lfFailIfEmpty);
}

QL_DEFINE_CLASS(TQLListClearAction, TListBaseAction) { b.SerializeAs(u"action.stack-queue.clear"); }

QL_DEFINE_CLASS(TQLListContainsAction, TListBaseAction) {
  using T = TQLListContainsAction;
  b.SerializeAs(u"action.stack-queue.contains");
  b.String(u"SaveToVariable", &T::GetSaveToVariable, &T::SetSaveToVariable).TypeName(u"TVariableName");
  b.String(u"ContainsValue", &T::GetContainsValue, &T::SetContainsValue);
  b.Enum<TListContainsFailCondition>(u"FailIfCondition", &T::GetFailIfCondition, &T::SetFailIfCondition)
      .Default(lcFailIfContains);
}

// The function-local static is built on the first call, and later calls return a reference to that
// same object.
#define QL_LIST_ACTION_INFO(Class, Name)                        \
  const TQLActionTypeInfo& Class::StaticActionTypeInfo() {      \
    static const TQLActionTypeInfo info{Name, String(), false}; \
    return info;                                                \
  }

// The names double as descriptions when the list can't be found: a pop without a list name
// describes itself as "Stack/Queue Pop".
QL_LIST_ACTION_INFO(TQLListLogItemsAction, u"Stack/Queue Log Items")
QL_LIST_ACTION_INFO(TQLListPushAction, u"Stack/Queue Push Item")
QL_LIST_ACTION_INFO(TQLListPopAction, u"Stack/Queue Pop")
QL_LIST_ACTION_INFO(TQLListPeekAction, u"Stack/Queue Peek")
QL_LIST_ACTION_INFO(TQLListGetCountAction, u"Stack/Queue get Count")
QL_LIST_ACTION_INFO(TQLListInsertAction, u"Stack/Queue Insert item")
QL_LIST_ACTION_INFO(TQLListIsEmptyAction, u"Stack/Queue is Empty")
QL_LIST_ACTION_INFO(TQLListClearAction, u"Stack/Queue Clear")
QL_LIST_ACTION_INFO(TQLListContainsAction, u"Stack/Queue Contains")

#undef QL_LIST_ACTION_INFO

String ShortenedListItem(const String& item) {
  // The cut comes before line breaks are treated, so CR and LF count towards the 20 characters.
  // Text of exactly 20 stays whole, while 25 characters become the first 20 plus "...".
  String text = item.size() > 20 ? item.substr(0, 20) + u"..." : item;
  String shown;
  shown.reserve(text.size());
  // Turning CR into a blank and dropping LF makes one blank of a CRLF pair: "two\r\nlines" is
  // shown as "two lines". A lone LF vanishes without leaving a gap.
  for (Char c : text)
    if (c == u'\r')
      shown += u' ';
    else if (c != u'\n')
      shown += c;
  return shown;
}

// ---- the base ----

IQLListPtr TListBaseAction::GetList() const {
  // Callers must expect nullptr: it stands for a blank name, an absent service, and an object that
  // is not a list.
  if (FListName.empty()) return nullptr;
  auto service = GetProjectObjectService();
  return service ? std::dynamic_pointer_cast<IQLList>(service->GetRegisteredObject(FListName, kListObjectCategory))
                 : nullptr;
}

IQLListPtr TListBaseAction::AquireList() {
  if (FListName.empty()) return nullptr;
  auto service = GetProjectObjectService();
  if (!service) return nullptr;
  IProjectObjectPtr object = service->AquireProjectObject(FListName, kListObjectCategory);
  auto list = std::dynamic_pointer_cast<IQLList>(object);
  // The object was acquired but is no list. The caller gets nullptr and so has nothing to release
  // it with, which means it has to be given back here.
  if (object && !list) service->ReleaseObject(object);
  return list;
}

void TListBaseAction::ReleaseList(const IQLListPtr& list) {
  if (!list) return;
  if (auto service = GetProjectObjectService()) service->ReleaseObject(list);
}

String TListBaseAction::ListTypeText(const IQLListPtr& list) {
  if (!list) return u"List";
  return list->GetListType() == ltQueue ? u"Queue" : u"Stack";
}

String TListBaseAction::GetListTypeText() const { return ListTypeText(GetList()); }

// Uses the unlocked lookup, so describing an action does not acquire its list. A push on queue "q"
// reads "Push items on Queue [q]"; without a list only the action's name is left.
String TListBaseAction::GetFormattedDescription() const {
  IQLListPtr list = GetList();
  if (!list) return GetActionName();
  return GetActionVerb() + u" " + ListTypeText(list) + u" [" + list->Get_Name() + u"]";
}

// A blank variable name means the result is not wanted, so operations can call this without
// checking first.
void TListBaseAction::SetResultVariable(const TVariableName& variable, const Variant& value) {
  if (!variable.empty()) SetVariable(variable, value);
}

bool TListBaseAction::Execute() {
  // Tested ahead of AquireList, which would also return nullptr for a blank name, so that the user
  // reads "List name is not set" rather than "List object not found".
  if (FListName.empty()) {
    LogError(GetListTypeText() + u" name is not set");
    return false;
  }
  IQLListPtr list = AquireList();
  if (!list) {
    LogError(u"List object not found: " + FListName);
    return false;
  }
  // Releases the list on every way out of Execute, including exceptions the handler below does not
  // catch. It refers to the local list, which is declared earlier and therefore destroyed later.
  // As it lives outside the try block, the list is still held while a failure is being logged.
  struct TRelease {
    TListBaseAction& self;
    const IQLListPtr& list;
    ~TRelease() { self.ReleaseList(list); }
  } release{*this, list};
  // Catches what an operation does not handle itself, such as an Insert with an index out of
  // range.
  try {
    return DoListOperation(list);
  } catch (const Exception& e) {
    LogError(ListTypeText(list) + u" operation failed:");
    LogError(e.Message());
    return false;
  }
}

// ---- the operations ----

bool TQLListLogItemsAction::DoListOperation(const IQLListPtr& list) {
  try {
    IInterfacedStringListPtr items = list->GetListItems();
    String text;
    for (int i = 0; i < items->GetCount(); ++i) {
      // The separator goes in front of each item but the first, so the text has no trailing line
      // break: items a, x, b give "a\r\nx\r\nb". The whole list goes out as one message.
      if (i > 0) text += u"\r\n";
      text += items->GetString(i);
    }
    LogInfo(text);
    return true;
  } catch (const Exception& e) {
    LogError(ListTypeText(list) + u" operation failed");
    LogError(e.Message());
    return false;
  }
}

bool TQLListPushAction::DoListOperation(const IQLListPtr& list) {
  String item = FItem;
  if (FExpandVars && !TryExpandExpression(u"Item to push", FItem, item, false)) return false;
  // Checked after expansion, so an expression that expands to nothing also counts as empty.
  // Nothing is pushed or logged, and the action succeeds.
  if (item.empty()) return true;
  try {
    if (FAddMultipleItems) {
      TStringList lines;
      lines.SetText(item);
      list->Push(lines);
      // The number is that of the lines in the text, not of the items the list kept:
      // "one\r\n\r\nthree" reports 3 although the list grows by 2.
      LogInfo(Format(u"Pushed: %d items", lines.Count()));
    } else {
      list->Push(item);
      LogInfo(u"Pushed: " + ShortenedListItem(item));
    }
    return true;
  } catch (const Exception& e) {
    LogError(u"Push operation failed");
    LogError(e.Message());
    return false;
  }
}

// Shared by the plain and the waiting pop. The item has already left the list, so a failed
// expansion fails the action before the message and the variable, and the item is not put back.
bool TQLListPopAction::Deliver(String item) {
  if (FExpandVars && !TryExpandExpression(u"Popped value", item, item, false)) return false;
  LogInfo(u"Item popped: " + item);
  SetResultVariable(FSaveToVariable, Variant(item));
  return true;
}

bool TQLListPopAction::DoListOperation(const IQLListPtr& list) {
  String item;
  try {
    item = list->Pop(0);
  } catch (const Exception& e) {
    LogError(u"Pop operation failed");
    LogError(e.Message());
    return false;
  }
  // Stands outside the try block, so "Pop operation failed" is logged for a failure to take the
  // item and not for one in expanding or storing it.
  return Deliver(std::move(item));
}

bool TQLListPopAction::Execute() {
  IQLActionContextPtr context = GetActionContext();
  // Waiting makes sense only in an asynchronous context, where another branch can fill the list
  // meanwhile. Otherwise the base makes a single attempt, and it also reports a blank list name.
  if (FWaitTime == 0 || !context || !context->GetIsAsync() || GetListName().empty()) return TListBaseAction::Execute();
  // Widened before the multiplication, because a 32-bit product would overflow from 4294968
  // seconds on. A wait of 1 gives 1000, which is 100 polls of an empty list at 10 each.
  int64_t budget = static_cast<int64_t>(FWaitTime) * 1000;
  bool taken = false;
  String item;
  // Ends with an item, a spent budget or a stop signal. The list is acquired anew in each round,
  // so a list that disappears during the wait ends it with an error.
  while (!taken && budget > 0 && !GetStopSignalled()) {
    IQLListPtr list = AquireList();
    if (!list) {
      LogError(u"List object not found: " + GetListName());
      return false;
    }
    try {
      // Test and pop happen under one acquisition, so no other action that acquires the list can
      // take the item in between.
      if (!list->IsEmpty()) {
        item = list->Pop(0);
        taken = true;
      } else {
        // Only the nominal sleep is charged. Time spent acquiring the list is not counted, so the
        // real wait can be longer than WaitTime.
        budget -= 10;
      }
    } catch (...) {
      // There is no release guard in this loop, so the list must be given back by hand before the
      // exception travels on.
      ReleaseList(list);
      throw;
    }
    ReleaseList(list);
    // Sleeps after the release; sleeping with the list held would keep pushing branches out.
    if (!taken) Sleep(10);
  }
  if (!taken && !GetStopSignalled()) {
    LogError(u"Pop operation failed");
    LogError(u"Timeout occured while waiting on the list");
    return false;
  }
  return Deliver(std::move(item));
}

bool TQLListPeekAction::DoListOperation(const IQLListPtr& list) {
  String item;
  try {
    // Reads the next item without removing it, so a failed expansion here leaves the list as it
    // was.
    item = list->Peek();
    if (FExpandVars && !TryExpandExpression(u"Peeked value", item, item, false)) return false;
    LogInfo(u"Item peeked: " + item);
    SetResultVariable(FSaveToVariable, Variant(item));
    return true;
  } catch (const Exception& e) {
    LogError(u"Peek operation failed");
    LogError(e.Message());
    return false;
  }
}

bool TQLListGetCountAction::DoListOperation(const IQLListPtr& list) {
  try {
    // The variable receives the count as text, for example "3", not as a number.
    const String count = IntToStr(list->GetCount());
    LogInfo(u"Items in " + ListTypeText(list) + u": " + count);
    SetResultVariable(FSaveToVariable, Variant(count));
    return true;
  } catch (const Exception& e) {
    LogError(u"Get count operation failed");
    LogError(e.Message());
    return false;
  }
}

bool TQLListInsertAction::DoListOperation(const IQLListPtr& list) {
  String item = FItem;
  if (FExpandVars && !TryExpandExpression(u"Item to insert", FItem, item, false)) return false;
  String indexText;
  // The index is expanded whatever ExpandVars says; that switch governs the item alone.
  if (!TryExpandExpression(u"Index to insert", FIndex, indexText, true)) return false;
  int index = 0;
  try {
    index = StrToInt(indexText);
  } catch (const Exception& e) {
    LogError(u"Invalid index: " + FIndex);
    LogError(e.Message());
    return false;
  }
  // Comes after the index has been parsed, so a bad index fails the action even when there is
  // nothing to insert.
  if (item.empty()) return true;
  // Not guarded here: an index beyond the end throws, and the base Execute logs it as "Queue
  // operation failed:" or "Stack operation failed:" followed by the reason.
  list->Insert(item, index);
  LogInfo(u"Added (at index " + indexText + u"): " + item);
  return true;
}

bool TQLListIsEmptyAction::DoListOperation(const IQLListPtr& list) {
  try {
    const bool empty = list->IsEmpty();
    LogInfo(ListTypeText(list) + (empty ? u" is empty" : u" is not empty"));
    // Stored before the condition is judged, so the variable is set even when the action then
    // fails.
    SetResultVariable(FSaveToVariable, Variant(empty));
    switch (FFailIfCondition) {
      case lfFailIfEmpty: return !empty;
      case lfFailIfNotEmpty: return empty;
      default: return true;
    }
  } catch (const Exception& e) {
    LogError(ListTypeText(list) + u" is Empty operation failed");
    LogError(e.Message());
    return false;
  }
}

bool TQLListClearAction::DoListOperation(const IQLListPtr& list) {
  try {
    list->ClearList();
    LogInfo(ListTypeText(list) + u" cleared");
    return true;
  } catch (const Exception& e) {
    LogError(u"Clear " + ListTypeText(list) + u" failed");
    LogError(e.Message());
    return false;
  }
}

// Puts the type ahead of the verb, unlike the base, to read as a statement: "Queue Contains [q]".
String TQLListContainsAction::GetFormattedDescription() const {
  IQLListPtr list = GetList();
  if (!list) return GetActionName();
  return ListTypeText(list) + u" " + GetActionVerb() + u" [" + list->Get_Name() + u"]";
}

bool TQLListContainsAction::DoListOperation(const IQLListPtr& list) {
  const String type = ListTypeText(list);
  // Declared outside the try block so that the handler can name the value; it is still empty there
  // if the expansion itself threw.
  String value;
  try {
    value = ExpandExpression(FContainsValue, true);
    // IndexOf gives a negative number for a missing value, so 0, the first item, counts as
    // contained.
    const bool contained = list->GetListItems()->IndexOf(value) >= 0;
    SetResultVariable(FSaveToVariable, Variant(contained));
    const String containsText = type + u" contains : " + value;
    const String missingText = type + u" does not contain : " + value;
    // The message tag follows the verdict, not the finding: the same "contains" text is an error
    // under lcFailIfContains and information under lcFailIfNotContains.
    switch (FFailIfCondition) {
      case lcFailIfContains:
        SendMessage(contained ? containsText : missingText, contained ? TStatusTag::Error : TStatusTag::Information);
        return !contained;
      case lcFailIfNotContains:
        SendMessage(contained ? containsText : missingText, contained ? TStatusTag::Information : TStatusTag::Error);
        return contained;
      default: LogInfo(contained ? containsText : missingText); return true;
    }
  } catch (const Exception& e) {
    LogError(type + u" contains : " + value + u" failed");
    LogError(e.Message());
    return false;
  }
}

namespace ListBase {

void RegisterActions() {
  static std::once_flag once;
  // If the body throws, call_once leaves the flag unset and a later call runs it again from the
  // start.
  std::call_once(once, [] {
    RegisterListTypes();
    const String category = u"Stacks & Queues";
    auto service = ActionService();
    service->RegisterActionType(category, ActionClassOf<TQLListLogItemsAction>(), u"QLOG");
    service->RegisterActionType(category, ActionClassOf<TQLListPushAction>(), u"QPUSH");
    service->RegisterActionType(category, ActionClassOf<TQLListPopAction>(), u"QPOP");
    service->RegisterActionType(category, ActionClassOf<TQLListPeekAction>(), u"QPEEK");
    service->RegisterActionType(category, ActionClassOf<TQLListGetCountAction>(), u"QCOUNT");
    service->RegisterActionType(category, ActionClassOf<TQLListInsertAction>(), u"QINSERT");
    service->RegisterActionType(category, ActionClassOf<TQLListIsEmptyAction>(), u"QISEMPTY");
    service->RegisterActionType(category, ActionClassOf<TQLListClearAction>(), u"QCLEAR");
    service->RegisterActionType(category, ActionClassOf<TQLListContainsAction>(), u"QPEEK");
  });
}

}  // namespace ListBase

}  // namespace ql

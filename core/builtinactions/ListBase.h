// The actions that work on one stack or queue named by their ListName: push, pop, peek, count,
// insert, is-empty, clear, contains and log items. Each takes the list for itself through the
// project-object service for the whole of its operation.
#pragma once

#include "core/actions/Base.h"
#include "core/builtinactions/Lists.Interfaces.h"

namespace ql {

QL_ENUM(TListContainsFailCondition, lcFailIfContains, lcFailIfNotContains, lcDontFail)
QL_ENUM(TListEmptyFailCondition, lfFailIfEmpty, lfFailIfNotEmpty, lfDontFail)

class TListBaseAction : public TQLAction {
  QL_CLASS(TListBaseAction)

 public:
  String GetQuickHelpFilename() const override { return u"Plugins\\StackAndQueues.html"; }
  String GetFormattedDescription() const override;

  String GetListName() const { return FListName; }
  void SetListName(const String& value) { FListName = value; }

  // The registered list of ListName without locking it; nullptr when the name is empty or unknown.
  IQLListPtr GetList() const;
  // The same, locked for this action until ReleaseList.
  IQLListPtr AquireList();
  void ReleaseList(const IQLListPtr& list);
  // "Queue" or "Stack" by the list's type; "List" when there is no list.
  String GetListTypeText() const;
  static String ListTypeText(const IQLListPtr& list);

  virtual bool DoListOperation(const IQLListPtr& list) = 0;
  virtual String GetActionVerb() const = 0;

 protected:
  bool Execute() override;
  // Gives the variable its value when SaveToVariable names one.
  void SetResultVariable(const TVariableName& variable, const Variant& value);

 private:
  String FListName;
};

class TQLListLogItemsAction : public TListBaseAction {
  QL_ACTION_CLASS(TQLListLogItemsAction)

 public:
  int GetHelpTopicID() const override { return 7090; }
  String GetActionVerb() const override { return u"Log items on"; }
  bool DoListOperation(const IQLListPtr& list) override;
};

class TQLListPushAction : public TListBaseAction {
  QL_ACTION_CLASS(TQLListPushAction)

 public:
  int GetHelpTopicID() const override { return 7010; }
  String GetActionVerb() const override { return u"Push items on"; }
  bool DoListOperation(const IQLListPtr& list) override;

  String GetItem() const { return FItem; }
  void SetItem(const String& value) { FItem = value; }
  bool GetExpandVars() const { return FExpandVars; }
  void SetExpandVars(bool value) { FExpandVars = value; }
  bool GetAddMultipleItems() const { return FAddMultipleItems; }
  void SetAddMultipleItems(bool value) { FAddMultipleItems = value; }

 private:
  String FItem;
  bool FExpandVars = true;
  bool FAddMultipleItems = false;
};

class TQLListPopAction : public TListBaseAction {
  QL_ACTION_CLASS(TQLListPopAction)

 public:
  int GetHelpTopicID() const override { return 7020; }
  String GetActionVerb() const override { return u"Pop item from"; }
  bool DoListOperation(const IQLListPtr& list) override;

  TVariableName GetSaveToVariable() const { return FSaveToVariable; }
  void SetSaveToVariable(const TVariableName& value) { FSaveToVariable = value; }
  bool GetExpandVars() const { return FExpandVars; }
  void SetExpandVars(bool value) { FExpandVars = value; }
  uint32_t GetWaitTime() const { return FWaitTime; }
  void SetWaitTime(uint32_t value) { FWaitTime = value; }

 protected:
  // With a wait time under a parallel branch, polls the list every 10 ms so that other branches
  // can push meanwhile.
  bool Execute() override;

 private:
  // Expansion, message and variable of a taken item.
  bool Deliver(String item);

  TVariableName FSaveToVariable;
  bool FExpandVars = false;
  uint32_t FWaitTime = 0;
};

class TQLListPeekAction : public TListBaseAction {
  QL_ACTION_CLASS(TQLListPeekAction)

 public:
  int GetHelpTopicID() const override { return 7030; }
  String GetActionVerb() const override { return u"Peek item from"; }
  bool DoListOperation(const IQLListPtr& list) override;

  TVariableName GetSaveToVariable() const { return FSaveToVariable; }
  void SetSaveToVariable(const TVariableName& value) { FSaveToVariable = value; }
  bool GetExpandVars() const { return FExpandVars; }
  void SetExpandVars(bool value) { FExpandVars = value; }

 private:
  TVariableName FSaveToVariable;
  bool FExpandVars = false;
};

class TQLListGetCountAction : public TListBaseAction {
  QL_ACTION_CLASS(TQLListGetCountAction)

 public:
  int GetHelpTopicID() const override { return 7050; }
  String GetActionVerb() const override { return u"Count items on"; }
  bool DoListOperation(const IQLListPtr& list) override;

  TVariableName GetSaveToVariable() const { return FSaveToVariable; }
  void SetSaveToVariable(const TVariableName& value) { FSaveToVariable = value; }

 private:
  TVariableName FSaveToVariable;
};

class TQLListInsertAction : public TListBaseAction {
  QL_ACTION_CLASS(TQLListInsertAction)

 public:
  int GetHelpTopicID() const override { return 7040; }
  String GetActionVerb() const override { return u"Insert item into"; }
  bool DoListOperation(const IQLListPtr& list) override;

  String GetItem() const { return FItem; }
  void SetItem(const String& value) { FItem = value; }
  String GetIndex() const { return FIndex; }
  void SetIndex(const String& value) { FIndex = value; }
  bool GetExpandVars() const { return FExpandVars; }
  void SetExpandVars(bool value) { FExpandVars = value; }

 private:
  String FItem;
  String FIndex;
  bool FExpandVars = false;
};

class TQLListIsEmptyAction : public TListBaseAction {
  QL_ACTION_CLASS(TQLListIsEmptyAction)

 public:
  int GetHelpTopicID() const override { return 7060; }
  String GetActionVerb() const override { return u"Check emptiness of"; }
  bool DoListOperation(const IQLListPtr& list) override;

  TVariableName GetSaveToVariable() const { return FSaveToVariable; }
  void SetSaveToVariable(const TVariableName& value) { FSaveToVariable = value; }
  TListEmptyFailCondition GetFailIfCondition() const { return FFailIfCondition; }
  void SetFailIfCondition(TListEmptyFailCondition value) { FFailIfCondition = value; }

 private:
  TVariableName FSaveToVariable;
  TListEmptyFailCondition FFailIfCondition = lfFailIfEmpty;
};

class TQLListClearAction : public TListBaseAction {
  QL_ACTION_CLASS(TQLListClearAction)

 public:
  int GetHelpTopicID() const override { return 7070; }
  String GetActionVerb() const override { return u"Clear"; }
  bool DoListOperation(const IQLListPtr& list) override;
};

class TQLListContainsAction : public TListBaseAction {
  QL_ACTION_CLASS(TQLListContainsAction)

 public:
  String GetActionVerb() const override { return u"Contains"; }
  String GetFormattedDescription() const override;
  bool DoListOperation(const IQLListPtr& list) override;

  TVariableName GetSaveToVariable() const { return FSaveToVariable; }
  void SetSaveToVariable(const TVariableName& value) { FSaveToVariable = value; }
  String GetContainsValue() const { return FContainsValue; }
  void SetContainsValue(const String& value) { FContainsValue = value; }
  TListContainsFailCondition GetFailIfCondition() const { return FFailIfCondition; }
  void SetFailIfCondition(TListContainsFailCondition value) { FFailIfCondition = value; }

 private:
  TVariableName FSaveToVariable;
  String FContainsValue;
  TListContainsFailCondition FFailIfCondition = lcFailIfContains;
};

// An item as a push reports it: at most 20 characters and "...", CR as a blank, LF left out.
String ShortenedListItem(const String& item);

namespace ListBase {
// The nine list actions with the action type registry. Once per process.
void RegisterActions();
}  // namespace ListBase

}  // namespace ql

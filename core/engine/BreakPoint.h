// Breakpoints: one per action, switched on or off, firing on a condition or after a number of
// passes; and the ordered list of a project's breakpoints.
#pragma once

#include <memory>
#include <vector>

#include "core/actions/Interfaces.h"
#include "platform/rtl/Classes.h"

namespace ql {

// The condition is a text of the expression language, expanded against the action's variables;
// it fires when it gives a Boolean true ("True", "-1" or "1", any case). A condition that does not
// parse, or gives no Boolean, is reported once through the action's messages and keeps the
// breakpoint from firing until the condition is changed.
// Thread-safety: none; the runner that owns the action evaluates it.
class TActionBreakPoint : public TObject, public IActionBreakPoint {
  QL_CLASS(TActionBreakPoint)

 public:
  String GetActionID() const override { return FActionID; }
  void SetActionID(const String& value) override { FActionID = value; }
  bool GetEnabled() const override { return FEnabled; }
  void SetEnabled(bool value) override { FEnabled = value; }
  String GetCondition() const override { return FCondition; }
  void SetCondition(const String& value) override;
  String GetConditionLang() const override { return FLanguage; }
  void SetConditionLang(const String& value) override { FLanguage = value; }
  int GetPassCount() const override { return FPassCount; }
  void SetPassCount(int value) override { FPassCount = value; }
  void Reset() override { FHitCount = 0; }
  IActionBreakPointPtr Clone() const override;
  bool Evaluate(const IQLActionPtr& action) override;
  String GetConditionError() const override { return FConditionError; }

  int GetHitCount() const { return FHitCount; }

 private:
  bool EvaluateCondition(const IQLActionPtr& action);
  void ReportConditionError(const IQLActionPtr& action, const String& error);

  bool FEnabled = true;
  String FCondition;
  String FLanguage = u"JavaScript";
  int FPassCount = 0;
  String FActionID;
  int FHitCount = 0;
  String FConditionError;
};

// Thread-safety: none; its owner serialises calls.
class TActionBreakPointList : public IActionBreakPointList {
 public:
  ~TActionBreakPointList() override { Clear(); }
  int GetCount() const override { return static_cast<int>(FItems.size()); }
  IActionBreakPointPtr AddNewBreakPoint() override;
  void Add(const IActionBreakPointPtr& breakPoint) override;
  void AddList(const IActionBreakPointListPtr& list) override;
  void Insert(const IActionBreakPointPtr& breakPoint, int index) override;
  void Remove(const IActionBreakPointPtr& breakPoint) override;
  IActionBreakPointPtr GetByAction(const IQLActionPtr& action) const override;
  IActionBreakPointPtr GetByIndex(int index) const override;
  int IndexOf(const IActionBreakPointPtr& breakPoint) const override;
  void Clear() override { FItems.clear(); }

 private:
  std::vector<IActionBreakPointPtr> FItems;
};

// IActionBreakPoint and IActionBreakPointList with the IoC container, and the project's
// debugging information (IProjectDebuggingInfo). Once per process.
void RegisterBreakPointTypes();

}  // namespace ql

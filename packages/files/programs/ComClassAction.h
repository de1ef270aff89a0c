// "If COM Class Registered": runs its children only when a class (by programmatic id or class id)
// can be created through the process's object factory.
#pragma once

#include "core/actions/Base.h"

namespace ql::filepack {

class TQLIfCOMClassRegistered final : public TQLAction, public IDecisionAction {
  QL_ACTION_CLASS(TQLIfCOMClassRegistered)

 public:
  TQLActionType GetActionType() const override { return atIfThenAction; }
  int GetHelpTopicID() const override { return 5080; }
  String GetQuickHelpFilename() const override { return u"Plugins\\IfCOMReg.html"; }
  void GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) override;
  bool TestResult() const override { return FFound != FInvert; }

  String GetCLSID() const { return FCLSID; }
  void SetCLSID(const String& value) { FCLSID = value; }
  String GetProgID() const { return FProgID; }
  void SetProgID(const String& value) { FProgID = value; }
  bool GetUseProgID() const { return FUseProgID; }
  void SetUseProgID(bool value) { FUseProgID = value; }
  bool GetInvert() const { return FInvert; }
  void SetInvert(bool value) { FInvert = value; }
  bool GetFailIfNotRegistered() const { return FFailIfNotRegistered; }
  void SetFailIfNotRegistered(bool value) { FFailIfNotRegistered = value; }

 protected:
  bool Execute() override;

 private:
  String FCLSID, FProgID;
  bool FUseProgID = true;
  bool FInvert = false;
  bool FFailIfNotRegistered = false;
  bool FFound = false;
};

}  // namespace ql::filepack

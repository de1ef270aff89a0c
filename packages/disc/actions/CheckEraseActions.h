// The two disc actions that write no data: up to eight steps on a recorder (eject, load, pause,
// wait for a medium), and the quick or full erase of a rewritable disc.
#pragma once

#include "packages/disc/actions/CDBurnerBaseAction.h"

namespace ql::discpack {

// cdatNothing has to stay first: FActions starts out zero-filled, so with an enumeration numbered
// from zero the steps of a new action do nothing.
QL_ENUM(TCheckDiscActionType, cdatNothing, cdatEject, cdatLoad, cdatWait5sec, cdatWait10sec, cdatWait30sec,
        cdatWait60sec, cdatCheckDiscReady_Fail, cdatCheckDiscReady_NoFail)
QL_ENUM(TWotToDoNext, wtStopWithError, wtDoNextSubAct, wtSkipRestWithSuccess)

class TQLCDCheckReadyAction final : public TQLCDBurnerBaseAction {
  QL_ACTION_CLASS(TQLCDCheckReadyAction)

 public:
  static constexpr int kSteps = 8;

  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 2160; }
  String GetQuickHelpFilename() const override { return u"Plugins\\CheckCDReady.html"; }
  bool DoAction() override;

  TWotToDoNext DoAnAction(TCheckDiscActionType step);
  bool EjectDisc();
  bool LoadDisc();
  bool CheckIfReady(int timeoutMs);

  // The index counts from 0 and must stay below kSteps, as it goes straight to the array; the
  // numbered accessors below count from 1.
  TCheckDiscActionType GetAction(int index) const { return FActions[index]; }
  void SetAction(int index, TCheckDiscActionType value) { FActions[index] = value; }
// Step n lives in FActions[n - 1]: SetAction1 writes element 0 and GetAction8 reads element 7. A
// change of kSteps needs the list of QL_CHECK_STEP lines to change with it.
#define QL_CHECK_STEP(n)                                                \
  TCheckDiscActionType GetAction##n() const { return FActions[n - 1]; } \
  void SetAction##n(TCheckDiscActionType value) { FActions[n - 1] = value; }
  QL_CHECK_STEP(1)
  QL_CHECK_STEP(2)
  QL_CHECK_STEP(3)
  QL_CHECK_STEP(4)
  QL_CHECK_STEP(5)
  QL_CHECK_STEP(6)
  QL_CHECK_STEP(7)
  QL_CHECK_STEP(8)
#undef QL_CHECK_STEP

 private:
  // Takes seconds, while CheckIfReady takes milliseconds.
  bool Pause(int seconds);
  TCheckDiscActionType FActions[kSteps] = {};
};

class TQLCDEraseCDRWAction final : public TQLCDBurnerBaseAction {
  QL_ACTION_CLASS(TQLCDEraseCDRWAction)

 public:
  TQLCDEraseCDRWAction();

  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 2170; }
  String GetQuickHelpFilename() const override { return u"Plugins\\EraseCDRW.html"; }
  bool DoAction() override;
  void TerminateAction() override;

  // The percentage of an erase update: elapsed of total seconds, rounded; 0 unless both are positive.
  static int ErasePercent(int elapsed, int total);

  bool GetQuickErase() const { return FQuickErase; }
  void SetQuickErase(bool value) { FQuickErase = value; }

 private:
  // False means a full erase, so the flag reaches the recorder inverted.
  bool FQuickErase = false;
};

}  // namespace ql::discpack

// "Close Process": asks a process to end (SIGTERM) and, with a time-out, kills it (SIGKILL) when
// it is still there after the grace period.
#pragma once

#include "core/actions/Base.h"

namespace ql::filepack {

class TQLCloseProcessAction final : public TQLAction {
  QL_ACTION_CLASS(TQLCloseProcessAction)

 public:
  static constexpr uint32_t kInvalidProcessID = 99999999;

  String GetFormattedDescription() const override;
  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  int GetHelpTopicID() const override { return 5550; }
  String GetQuickHelpFilename() const override { return u"Plugins\\CloseProcess.html"; }

  String GetProcessID() const { return FProcessID; }
  void SetProcessID(const String& value) { FProcessID = value; }
  uint32_t GetProcessIDInt() const { return FProcessIDInt; }
  void SetProcessIDInt(uint32_t value) { FProcessIDInt = value; }
  bool GetTimeout() const { return FTimeout; }
  void SetTimeout(bool value) { FTimeout = value; }
  int32_t GetTimeoutLimit() const { return FTimeoutLimit; }
  void SetTimeoutLimit(int32_t value) { FTimeoutLimit = value; }
  bool GetSendWMClose() const { return FSendWMClose; }
  void SetSendWMClose(bool value) { FSendWMClose = value; }

 protected:
  bool Execute() override;

 private:
  // Waits up to ms for the process behind pidfd to end; false when it is still running.
  bool WaitForEnd(int pidfd, int64_t ms);

  String FProcessID;
  uint32_t FProcessIDInt = 0;
  bool FTimeout = false;
  int32_t FTimeoutLimit = 3;
  bool FSendWMClose = false;
};

}  // namespace ql::filepack

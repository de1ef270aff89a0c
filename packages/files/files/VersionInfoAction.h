// Extract Version Info: copies strings of an executable's version information into variables,
// each line of the list naming the information and the variable.
#pragma once

#include "core/actions/Base.h"
#include "platform/rtl/Classes.h"

namespace ql::filepack {

// Holds the settings of the version extraction: a file name expression, the list of names with
// their target variables, and two flags that soften failures. The setters only store; expansion
// and checks of the variables wait until Execute.
class TQLExtractFileVerInfoAction final : public TQLAction {
  QL_ACTION_CLASS(TQLExtractFileVerInfoAction)

 public:
  String GetFormattedDescription() const override { return GetActionName() + u" [" + FFileName + u"]"; }
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 3280; }
  String GetQuickHelpFilename() const override { return u"Plugins\\ExtractFileVersion.html"; }

  String GetFileName() const { return FFileName; }
  void SetFileName(const String& value) { FFileName = value; }
  // Returns the list itself by reference, so callers edit it in place and no setter is needed.
  TStringList& GetVerInfoList() { return FVerInfoList; }
  bool GetIgnoreIfNotFound() const { return FIgnoreIfNotFound; }
  void SetIgnoreIfNotFound(bool value) { FIgnoreIfNotFound = value; }
  bool GetIgnoreVerBlockMissing() const { return FIgnoreVerBlockMissing; }
  void SetIgnoreVerBlockMissing(bool value) { FIgnoreVerBlockMissing = value; }

 protected:
  bool Execute() override;

 private:
  String FFileName;
  TStringList FVerInfoList;
  // Concerns single names without a value, whereas the next flag concerns a file whose version
  // record did not load.
  bool FIgnoreIfNotFound = true;
  bool FIgnoreVerBlockMissing = false;
};

}  // namespace ql::filepack

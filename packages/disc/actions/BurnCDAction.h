// The burn-files action: an image built from file selections or a file set, written to the disc
// in the recorder its alias names.
#pragma once

#include "packages/disc/actions/CDImageAction.h"

namespace ql::discpack {

// Declares the action that builds an image from listed files or a file set and writes it to a
// disc. The inherited Execute resolves the burner alias to a recorder, calls DoAction and drops
// the recorder afterwards, so CurrentRecorder is usable only while DoAction runs. Most settings
// are inherited; this class adds the import-session flag and the verification level.
inline constexpr const Char* kCloseDiscHelp =
    u"CloseDisc=Closes the disc after writing - this prevents further session being added";
inline constexpr const Char* kTestWriteHelp =
    u"TestWrite=Simulates the write process - the laser is not turned on to burn to the disc.  Useful for testing.";
inline constexpr const Char* kEjectAfterHelp = u"EjectAfter=Ejects the CD after writing has finished";

class TQLCDBurnCDAction final : public TQLCDImageAction {
  QL_ACTION_CLASS(TQLCDBurnCDAction)

 public:
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 2130; }
  String GetQuickHelpFilename() const override { return u"Plugins\\BurnCD.html"; }
  bool DoAction() override;
  // Goes through the shared abort flag, which the write's progress callback reads. A stop during a
  // write therefore takes effect at the next progress update.
  void TerminateAction() override { TerminateWithAbort(); }

  bool GetImportSession() const { return FImportSession; }
  void SetImportSession(bool value) { FImportSession = value; }
  int64_t GetMaxImageSize() const { return FMaxImageSize; }
  void SetMaxImageSize(int64_t value) { FMaxImageSize = value; }
  TIMAPI2BurnVerificationLevel GetBurnVerificationLevel() const { return FBurnVerificationLevel; }
  void SetBurnVerificationLevel(TIMAPI2BurnVerificationLevel value) { FBurnVerificationLevel = value; }

 private:
  bool FImportSession = false;
  TIMAPI2BurnVerificationLevel FBurnVerificationLevel = TIMAPI2BurnVerificationLevel::None;
};

}  // namespace ql::discpack

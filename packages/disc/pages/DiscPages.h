// The disc pages: the option page's alias lines ("alias [description]"), the alias form's checks,
// the check-disc page's step list and burner choice, the verification-level items, and the
// property pages of the five actions, whose controls carry the captions they show.
#pragma once

#include <array>

#include "packages/disc/actions/BurnCDAction.h"
#include "packages/disc/actions/CDBurnerOptions.h"
#include "packages/disc/actions/CheckEraseActions.h"
#include "packages/disc/actions/ISOActions.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/Controls.h"

namespace ql::discpack {

// alias + " [" + description + "]".
String JoinAliasLine(const String& alias, const String& description);
// The alias: the text up to two characters before the first "["; the description: the text after
// it without its last character.
void SplitAliasLine(const String& line, String& alias, String& description);

// The alias form's "OK": the error to show, or empty when the form may close.
String CheckAliasForm(int recorderCount, const String& alias);

// The nine step items, by the ordinal of TCheckDiscActionType.
void FillStepItems(TStringList& items);
// An item index back to a step; no selection (or one out of range) is cdatNothing.
TCheckDiscActionType StepOfItemIndex(int itemIndex);
// The burner item the check-disc page selects: the alias's, else the first when there is one.
int CheckDiscBurnerIndex(const TStringList& aliases, const String& alias);

void FillVerificationItems(TStringList& items);

// The option page of the burner aliases: one line per alias, "alias [description]".
class TCDOptionsFrame : public TFrame {
  QL_CLASS(TCDOptionsFrame)
 public:
  TCDOptionsFrame();
  String GetPageName() const { return u"CD/DVD Burning"; }
  void ReadOptions(const IQLCDOptions& options);
  void WriteOptions(IQLCDOptions& options) const;

  TStringList lstAliases;
  TCheckBox* chkCaptureAllDebugMsgs;
  TSpinEdit* spiDefaultMaxImageSize;
};

// The burn files page, "Burn CD/DVD". The burner list holds the aliases the host put into it
// (PopulateCmbWithBurnerAliases); a stored alias not among them selects none.
class TBurnCDFrame : public TFrame {
  QL_CLASS(TBurnCDFrame)
 public:
  TBurnCDFrame();
  String PageName() const { return u"Burn CD/DVD"; }
  void ReadActionData(const TQLCDBurnCDAction& action);
  void WriteActionData(TQLCDBurnCDAction& action) const;

  TComboBox* cboBurner;
  TComboBox* cboVerification;
  TEdit* txtVolumeLabel;
  TCheckBox* chkJoliet;
  TCheckBox* chkUDF;
  TCheckBox* chkCloseDisc;
  TCheckBox* chkTestWrite;
  TCheckBox* chkEject;
  TCheckBox* rbImportSession;
  TCheckBox* rbNoImportSession;
  TEdit* txtBootImage;
  TCheckBox* chkFailIfBig;
  TSpinEdit* spiMaxImageSize;
  TCheckBox* chkPreserveTimes;
};

// The files page of the burn files and create ISO actions, "Files". The selections are the
// action's file list lines, kept as they are; the file-set list holds the project's sets.
class TCDFileSelectionFrame : public TFrame {
  QL_CLASS(TCDFileSelectionFrame)
 public:
  TCDFileSelectionFrame();
  String PageName() const { return u"Files"; }
  void ReadActionData(TQLCDImageAction& action);
  void WriteActionData(TQLCDImageAction& action) const;

  TStringList FileSets;
  TStringList Selections;
  TControl* lstFiles;
  TCheckBox* chkFailIfMissing;
  TCheckBox* chkReportAdded;
  TCheckBox* rbUseFileSet;
  TCheckBox* rbSpecifyFiles;
  TComboBox* cboFileSet;
  TCheckBox* chkIncludeHidden;
};

class TCreateISOFrame : public TFrame {
  QL_CLASS(TCreateISOFrame)
 public:
  TCreateISOFrame();
  String PageName() const { return u"Create ISO Image"; }
  void ReadActionData(const TQLCDCreateISOAction& action);
  void WriteActionData(TQLCDCreateISOAction& action) const;

  TEdit* txtISOFile;
  TEdit* txtVolumeLabel;
  TCheckBox* chkJoliet;
  TCheckBox* chkUDF;
  TCheckBox* chkFailIfBig;
  TSpinEdit* spiMaxImageSize;
  TEdit* txtBootImage;
  TCheckBox* chkPreserveTimes;
};

class TBurnISOFrame : public TFrame {
  QL_CLASS(TBurnISOFrame)
 public:
  TBurnISOFrame();
  String PageName() const { return u"Burn ISO Image"; }
  void ReadActionData(const TQLCDBurnISOAction& action);
  void WriteActionData(TQLCDBurnISOAction& action) const;

  TComboBox* cboBurner;
  TEdit* txtISOFile;
  TCheckBox* chkCloseDisc;
  TCheckBox* chkTestWrite;
  TCheckBox* chkEject;
  TComboBox* cboVerification;
};

// "Check Disc": the burner (the first alias when the stored one is not among them) and the
// eight steps.
class TCheckDiscFrame : public TFrame {
  QL_CLASS(TCheckDiscFrame)
 public:
  TCheckDiscFrame();
  String PageName() const { return u"Check Disc"; }
  void ReadActionData(const TQLCDCheckReadyAction& action);
  void WriteActionData(TQLCDCheckReadyAction& action) const;

  TComboBox* cboBurner;
  std::array<TComboBox*, 8> cboSteps;
};

class TEraseCDRWFrame : public TFrame {
  QL_CLASS(TEraseCDRWFrame)
 public:
  TEraseCDRWFrame();
  String PageName() const { return u"Erase CD-RW"; }
  void ReadActionData(const TQLCDEraseCDRWAction& action);
  void WriteActionData(TQLCDEraseCDRWAction& action) const;

  TComboBox* cboBurner;
  TCheckBox* chkQuickErase;
};

}  // namespace ql::discpack

// What the disc pages hold beyond plain control-to-property copies: the option page's alias lines
// ("alias [description]"), the alias form's checks, the check-disc page's step list and burner
// choice, and the verification-level items.
#pragma once

#include "packages/disc/actions/CDBurnerOptions.h"
#include "packages/disc/actions/CheckEraseActions.h"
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

}  // namespace ql::discpack

// The disc pages' models.
#include "packages/disc/pages/DiscPages.h"

#include "platform/rtl/SysUtils.h"

namespace ql::discpack {

String JoinAliasLine(const String& alias, const String& description) { return alias + u" [" + description + u"]"; }

void SplitAliasLine(const String& line, String& alias, String& description) {
  const size_t bracket = line.find(u'[');
  if (bracket == String::npos) {
    alias = line;
    description.clear();
    return;
  }
  alias = line.substr(0, bracket == 0 ? 0 : bracket - 1);
  description = line.substr(bracket + 1);
  if (!description.empty()) description.pop_back();
}

String CheckAliasForm(int recorderCount, const String& alias) {
  if (recorderCount == 0) return u"No CD Burners were found on this computer.";
  if (alias.empty()) return u"Please define an alias for the selected drive.";
  if (alias.find_first_of(u"[]") != String::npos) return u"Please don't use the characters [ or ]";
  return String();
}

void FillStepItems(TStringList& items) {
  items.Clear();
  for (const Char* text :
       {u"Nothing", u"Eject disc", u"Load disc", u"Pause 5 seconds", u"Pause 10 seconds", u"Pause 30 seconds",
        u"Pause 60 seconds", u"Check disc ready (10 sec timeout) - fail if not ready",
        u"Check disc ready (10 sec timeout) - continue if not ready"})
    items.Add(text);
}

TCheckDiscActionType StepOfItemIndex(int itemIndex) {
  if (itemIndex < 0 || itemIndex > cdatCheckDiscReady_NoFail) return cdatNothing;
  return static_cast<TCheckDiscActionType>(itemIndex);
}

int CheckDiscBurnerIndex(const TStringList& aliases, const String& alias) {
  for (int i = 0; i < aliases.Count(); ++i)
    if (SameText(aliases[i], alias)) return i;
  return aliases.Count() > 0 ? 0 : -1;
}

void FillVerificationItems(TStringList& items) {
  items.Clear();
  for (const Char* text : {u"None", u"Quick", u"Full"}) items.Add(text);
}

QL_DEFINE_CLASS(TCDOptionsFrame, TFrame) {}

TCDOptionsFrame::TCDOptionsFrame()
    : chkCaptureAllDebugMsgs(Create<TCheckBox>(u"chkCaptureAllDebugMsgs")),
      spiDefaultMaxImageSize(Create<TSpinEdit>(u"spiDefaultMaxImageSize")) {
  spiDefaultMaxImageSize->SetRange(1, 10000);
}

void TCDOptionsFrame::ReadOptions(const IQLCDOptions& options) {
  const TStringList& aliases = options.GetBurnerAliases();
  const TStringList& burners = options.GetBurnerList();
  QL_ASSERT(aliases.Count() == burners.Count());
  lstAliases.Clear();
  for (int i = 0; i < aliases.Count(); ++i) lstAliases.Add(JoinAliasLine(aliases[i], burners[i]));
  chkCaptureAllDebugMsgs->SetChecked(options.GetCaptureAllDebugMsgs());
  spiDefaultMaxImageSize->SetValue(options.GetDefaultMaxImageSize());
}

void TCDOptionsFrame::WriteOptions(IQLCDOptions& options) const {
  TStringList aliases, burners;
  for (const String& line : lstAliases) {
    String alias, description;
    SplitAliasLine(line, alias, description);
    aliases.Add(alias);
    burners.Add(description);
  }
  options.SetCaptureAllDebugMsgs(chkCaptureAllDebugMsgs->GetChecked());
  options.SetBurnerAliases(aliases);
  options.SetBurnerList(burners);
  options.SetDefaultMaxImageSize(spiDefaultMaxImageSize->GetValue());
}

}  // namespace ql::discpack

// The burner option page and the alias look-up.
#include "packages/disc/actions/CDBurnerOptions.h"

#include "core/appservices/options/SettingHint.h"
#include "core/appservices/options/Def.h"
#include "forms/FileSelection.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"

namespace ql::discpack {

// Keeps the burner settings and turns an alias into the recorder description that the disc actions
// parse. Aliases and descriptions sit in two parallel lists, where equal indexes belong together,
// and are stored as numbered pairs. Other code reaches the registered object through CDOptions,
// which may return null, so the helpers each have an answer for that case. The last functions cut
// up backslash-separated paths and use no options.
QL_DEFINE_CLASS(TQLCDOptions, TQLOptionsObject) {
  using T = TQLCDOptions;
  b.Bool(u"CaptureAllDebugMsgs", &T::GetCaptureAllDebugMsgs, &T::SetCaptureAllDebugMsgs);
  b.Integer(u"DefaultMaxImageSize", &T::GetDefaultMaxImageSize, &T::SetDefaultMaxImageSize);
}

TQLOptionsObjectClassRef TQLCDOptions::GetClass() const { return OptionsClassOf<TQLCDOptions>(); }

void TQLCDOptions::SetBurnerAliases(const TStringList& value) {
  FBurnerAliases.Assign(value);
  FModified = true;
}

void TQLCDOptions::SetBurnerList(const TStringList& value) {
  FBurnerList.Assign(value);
  FModified = true;
}

void TQLCDOptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  FCaptureAllDebugMsgs = reader->ReadBool(u"CaptureAllDebugMsgs", false);
  FDefaultMaxImageSize = reader->ReadInteger(u"DefaultMaxImageSize", 640);
  FBurnerAliases.Clear();
  FBurnerList.Clear();
  for (int i = 0;; ++i) {
    const String alias = reader->ReadString(u"BurnerAlias" + IntToStr(i), String());
    const String burner = reader->ReadString(u"Burner" + IntToStr(i), String());
    // Numbering starts at 0 and the first pair with an empty half ends the list. With pairs 0, 1
    // and 3 stored, pair 3 is not loaded.
    if (alias.empty() || burner.empty()) break;
    FBurnerAliases.Add(alias);
    FBurnerList.Add(burner);
  }
}

void TQLCDOptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  // The lists are set by separate setters, so both must be updated before saving; the loop below
  // indexes the second by the count of the first.
  QL_ASSERT(FBurnerAliases.Count() == FBurnerList.Count());
  writer->WriteBool(u"CaptureAllDebugMsgs", FCaptureAllDebugMsgs);
  writer->WriteInteger(u"DefaultMaxImageSize", FDefaultMaxImageSize);
  for (int i = 0; i < FBurnerAliases.Count(); ++i) {
    writer->WriteString(u"BurnerAlias" + IntToStr(i), FBurnerAliases[i]);
    writer->WriteString(u"Burner" + IntToStr(i), FBurnerList[i]);
  }
}

IQLCDOptionsPtr CDOptions() {
  std::shared_ptr<IOptionsService> service = OptionsService();
  if (!service) return nullptr;
  // Null results when the service is absent, and also when the object found does not implement the
  // interface.
  return std::dynamic_pointer_cast<IQLCDOptions>(
      service->GetOptionsObject(TQLCDOptions::GetCategory(), TQLCDOptions::GetName()));
}

void RegisterOptions() { OptionsService()->RegisterOptionsClass(OptionsClassOf<TQLCDOptions>(), u"CDOPTIONS"); }

int DefaultMaxImageSize() {
  IQLCDOptionsPtr options = CDOptions();
  return options ? options->GetDefaultMaxImageSize() : 640;
}

String AliasToBurner(const String& alias) {
  // Failures come back as text in place of a description, so a caller has to check the format of
  // what it gets.
  if (alias.empty()) return u"ERROR! No CD Burner alias selected";
  if (IQLCDOptionsPtr options = CDOptions()) {
    const TStringList& aliases = options->GetBurnerAliases();
    const TStringList& burners = options->GetBurnerList();
    // Bounded by both counts, since the lists may differ in length between two setter calls.
    for (int i = 0; i < aliases.Count() && i < burners.Count(); ++i)
      if (SameText(aliases[i], alias)) return burners[i];
  }
  return WithOptionSettingHint<TQLCDOptions>(u"ERROR! CD Burner not found for alias: " + alias +
                                                 u"\r\nPlease make sure the alias is defined in the CD Burner Options",
                                             u"BurnerAlias0 and Burner0 (one numbered pair per burner)");
}

void PopulateCmbWithBurnerAliases(TComboBox& combo) {
  combo.GetItems().Clear();
  if (IQLCDOptionsPtr options = CDOptions()) combo.GetItems().AddStrings(options->GetBurnerAliases());
}

void DisplayFileSelections(TStringList& lines, const forms::TFileSelectionList& selections) {
  lines.Clear();
  for (int i = 0; i < selections.GetSelectionCount(); ++i) {
    const forms::TFileSelection& selection = *selections.GetSelectionAtIndex(i);
    lines.Add(selection.GetSelection() + u" -> " + selection.Destination);
  }
}

String RemoveParentDirectory(const String& parent, const String& path) {
  // Cuts by the length of parent without comparing the text, so path must really begin with it.
  // Parent "C:\data" and path "C:\data\sub" give "\sub\"; equal paths give "\".
  String rest = path.size() >= parent.size() ? path.substr(parent.size()) : String();
  if (rest.empty() || rest.back() != u'\\') rest += u'\\';
  return rest;
}

void ExtractParentPath(String& path, String& lastPart) {
  // "C:\a\b" becomes path "C:\a" and last part "b". Without a backslash path stays as it is and
  // the last part is empty, unlike ExtractFirstPath, which then moves the whole text.
  const size_t at = path.rfind(u'\\');
  if (at == String::npos) {
    lastPart.clear();
    return;
  }
  lastPart = path.substr(at + 1);
  path.erase(at);
}

void ExtractFirstPath(String& path, String& firstPart) {
  // "a\b\c" gives "a" and leaves "b\c". The final piece empties path, so a caller can repeat the
  // call until nothing is left.
  const size_t at = path.find(u'\\');
  if (at == String::npos) {
    firstPart = path;
    path.clear();
    return;
  }
  firstPart = path.substr(0, at);
  path.erase(0, at + 1);
}

}  // namespace ql::discpack

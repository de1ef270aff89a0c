/*
 * Loads and saves the log settings by key name, and shows them on an options page. LoadOptions
 * fills the fields and SaveOptions writes them back under the same keys. The frame copies values
 * between its controls and any IQLLogOptions through LoadFrom and SaveTo, and one table of keys
 * and accessors drives its check boxes. RegisterLogOptions hands the class and its page to the
 * options service, and LogOptions asks that service for the object. Enum settings are stored as
 * ordinals that also serve as combo box indexes, so the order of enum members and list items has
 * to stay in step.
 */
#include "core/logging/Options.h"

#include "core/appservices/options/Def.h"
#include "core/foundation/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Joins the other XML options into one stored string. LoadOptions and SaveOptions have to use the
// same delimiter, or a saved list would not split back into its entries.
constexpr Char kTab = u'\t';

// An ordinal stored in the INI that names no member keeps the absent-key value.
template <class E>
E OrdinalOr(int32_t stored, int32_t count, E fallback) {
  // Valid ordinals run from 0 to count - 1, so the enum has to be contiguous from zero. With a
  // count of 3, a stored 2 is cast, while 3 or -1 gives the fallback.
  return stored >= 0 && stored < count ? static_cast<E>(stored) : fallback;
}

// An empty name counts as the flat template too, and letter case is ignored.
bool IsFlatTemplate(const String& name) { return name.empty() || SameText(name, kFlatStylesheetName); }

// The designer's own theme setting decides an unset export theme: 1 is its light theme.
TLogExportHtmlTheme ThemeFromDesigner() {
  // A failure while reading the designer's settings must not stop the log options from loading, so
  // it ends in the light theme.
  try {
    IQLOptionsReaderPtr user = NewOptionsReader(ktUser);
    user->SetKey(u"IDEDesignTime", false);
    // A missing value reads as 1 and gives Light; every other number, 0 or 2 for instance, gives
    // Dark.
    return user->ReadInteger(u"Theme", 1) == 1 ? TLogExportHtmlTheme::Light : TLogExportHtmlTheme::Dark;
  } catch (const Exception&) {
    return TLogExportHtmlTheme::Light;
  }
}

// Ties a check box to its option. The key is the control's name, by which LoadFrom and SaveTo find
// the box again, and the member pointers go through the interface, so the page works with any
// implementation of it. The table serves the page only: a new switch also needs its own lines in
// LoadOptions and SaveOptions.
struct TBoolKey {
  const char16_t* Key;
  bool (IQLLogOptions::*Get)() const;
  void (IQLLogOptions::*Set)(bool);
};

// The page's check boxes, in the order a host lays them out.
const TBoolKey kBoolKeys[] = {
    {u"ConfirmClearLogFile", &IQLLogOptions::GetConfirmClearLogFile, &IQLLogOptions::SetConfirmClearLogFile},
    {u"ConfirmDeleteRunLog", &IQLLogOptions::GetConfirmDeleteRunLog, &IQLLogOptions::SetConfirmDeleteRunLog},
    {u"IncludeActionOutput", &IQLLogOptions::GetIncludeActionOutput, &IQLLogOptions::SetIncludeActionOutput},
    {u"OnlyIncludeErrorAction", &IQLLogOptions::GetOnlyIncludeErrorAction, &IQLLogOptions::SetOnlyIncludeErrorAction},
    {u"IncludeActionRunTime", &IQLLogOptions::GetIncludeActionRunTime, &IQLLogOptions::SetIncludeActionRunTime},
    {u"IncludeActionStartTime", &IQLLogOptions::GetIncludeActionStartTime, &IQLLogOptions::SetIncludeActionStartTime},
    {u"IncludeActionEndTime", &IQLLogOptions::GetIncludeActionEndTime, &IQLLogOptions::SetIncludeActionEndTime},
    {u"IncludeActionType", &IQLLogOptions::GetIncludeActionType, &IQLLogOptions::SetIncludeActionType},
    {u"IncludeSummary", &IQLLogOptions::GetIncludeSummary, &IQLLogOptions::SetIncludeSummary},
    {u"IncludeHeading", &IQLLogOptions::GetIncludeHeading, &IQLLogOptions::SetIncludeHeading},
    {u"IncludeLineNumbers", &IQLLogOptions::GetIncludeLineNumbers, &IQLLogOptions::SetIncludeLineNumbers},
    {u"IncludeSearch", &IQLLogOptions::GetIncludeSearch, &IQLLogOptions::SetIncludeSearch},
    {u"LiveLogging", &IQLLogOptions::GetLiveLogging, &IQLLogOptions::SetLiveLogging},
    {u"AutoCollapse", &IQLLogOptions::GetAutoCollapse, &IQLLogOptions::SetAutoCollapse},
    {u"ShowMessagesError", &IQLLogOptions::GetShowMessagesError, &IQLLogOptions::SetShowMessagesError},
    {u"ShowMessagesInfo", &IQLLogOptions::GetShowMessagesInfo, &IQLLogOptions::SetShowMessagesInfo},
    {u"ShowMessagesSuccess", &IQLLogOptions::GetShowMessagesSuccess, &IQLLogOptions::SetShowMessagesSuccess},
    {u"ShowMessagesWarning", &IQLLogOptions::GetShowMessagesWarning, &IQLLogOptions::SetShowMessagesWarning},
    {u"ShowMessageHierarchy", &IQLLogOptions::GetShowMessageHierarchy, &IQLLogOptions::SetShowMessageHierarchy},
    {u"ShowHiddenActions", &IQLLogOptions::GetShowHiddenActions, &IQLLogOptions::SetShowHiddenActions},
    {u"SwitchToLiveLoggingTabIfEnabled", &IQLLogOptions::GetSwitchToLiveLoggingTabIfEnabled,
     &IQLLogOptions::SetSwitchToLiveLoggingTabIfEnabled},
};

}  // namespace

// ---- the options object

QL_DEFINE_CLASS(TQLLogOptions, TQLOptionsObject) {
  // Only part of the options is bound by name here; the confirmations, the message filters and the
  // export format, style and theme are not. These bindings are separate from the reads and writes
  // in LoadOptions and SaveOptions.
  b.Integer(u"LogHistoryCount", &TQLLogOptions::GetLogHistoryCount, &TQLLogOptions::SetLogHistoryCount);
  b.Bool(u"IncludeActionOutput", &TQLLogOptions::GetIncludeActionOutput, &TQLLogOptions::SetIncludeActionOutput);
  b.Bool(u"OnlyIncludeErrorAction", &TQLLogOptions::GetOnlyIncludeErrorAction,
         &TQLLogOptions::SetOnlyIncludeErrorAction);
  b.Bool(u"IncludeActionRunTime", &TQLLogOptions::GetIncludeActionRunTime, &TQLLogOptions::SetIncludeActionRunTime);
  b.Bool(u"IncludeActionStartTime", &TQLLogOptions::GetIncludeActionStartTime,
         &TQLLogOptions::SetIncludeActionStartTime);
  b.Bool(u"IncludeActionEndTime", &TQLLogOptions::GetIncludeActionEndTime, &TQLLogOptions::SetIncludeActionEndTime);
  b.Bool(u"IncludeActionType", &TQLLogOptions::GetIncludeActionType, &TQLLogOptions::SetIncludeActionType);
  b.String(u"DefaultHTMLExportTemplate", &TQLLogOptions::GetDefaultHTMLExportTemplate,
           &TQLLogOptions::SetDefaultHTMLExportTemplate);
  b.Bool(u"LiveLogging", &TQLLogOptions::GetLiveLogging, &TQLLogOptions::SetLiveLogging);
}

// Set at construction so that the list has its delimiter even when nothing has been loaded yet.
TQLLogOptions::TQLLogOptions() { FOtherXMLOptions.SetDelimiter(kTab); }

TQLOptionsObjectClassRef TQLLogOptions::GetClass() const { return OptionsClassOf<TQLLogOptions>(); }

// Replaces the whole list, and marks the options as modified only when the content differs.
void TQLLogOptions::AssignOtherXMLOptions(const String& text) {
  TStringList incoming;
  incoming.SetText(text);
  // Both sides are texts rebuilt by a string list, so the comparison is between lines and not
  // between the raw input and the stored form.
  if (incoming.Text() == FOtherXMLOptions.Text()) return;
  FOtherXMLOptions.SetText(text);
  FModified = true;
}

void TQLLogOptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  // The base class reads its part first. In the reads that follow, the second argument is the
  // value for a key that is absent.
  TQLOptionsObject::LoadOptions(reader);
  FConfirmClearLogFile = reader->ReadBool(u"ConfirmClearLogFile", true);
  FConfirmDeleteRunLog = reader->ReadBool(u"ConfirmDeleteRunLog", true);
  FIncludeActionOutput = reader->ReadBool(u"IncludeActionOutput", true);
  FOnlyIncludeErrorAction = reader->ReadBool(u"OnlyIncludeErrorAction", false);
  FIncludeActionRunTime = reader->ReadBool(u"IncludeActionRunTime", true);
  FIncludeActionStartTime = reader->ReadBool(u"IncludeActionStartTime", true);
  FIncludeActionEndTime = reader->ReadBool(u"IncludeActionEndTime", true);
  FIncludeActionType = reader->ReadBool(u"IncludeActionType", true);
  FIncludeSummary = reader->ReadBool(u"IncludeSummary", true);
  FIncludeHeading = reader->ReadBool(u"IncludeHeading", true);
  FIncludeLineNumbers = reader->ReadBool(u"IncludeLineNumbers", true);
  FIncludeSearch = reader->ReadBool(u"IncludeSearch", true);
  // The delimiter has to be in place before the next line splits the stored string.
  FOtherXMLOptions.SetDelimiter(kTab);
  FOtherXMLOptions.SetDelimitedText(reader->ReadString(u"IncludeOtherXMLOptions", String()));
  FLogHistoryCount = reader->ReadInteger(u"LogHistoryCount", 25);
  FLiveLogging = reader->ReadBool(u"LiveLogging", false);
  FAutoCollapse = reader->ReadBool(u"AutoCollapse", true);
  FShowMessagesError = reader->ReadBool(u"ShowMessagesError", true);
  FShowMessagesInfo = reader->ReadBool(u"ShowMessagesInfo", true);
  FShowMessagesSuccess = reader->ReadBool(u"ShowMessagesSuccess", true);
  FShowMessagesWarning = reader->ReadBool(u"ShowMessagesWarning", true);
  FShowMessageHierarchy = reader->ReadBool(u"ShowMessageHierarchy", true);
  FShowHiddenActions = reader->ReadBool(u"ShowHiddenActions", false);
  FSwitchToLiveLoggingTabIfEnabled = reader->ReadBool(u"SwitchToLiveLoggingTabIfEnabled", true);
  // A missing key and a number outside 0 to 2 both end as HTML; a stored 7, for example, is not
  // cast.
  FDefExportFormat = OrdinalOr(reader->ReadInteger(u"DefExportFormat", efHTML), 3, efHTML);
  // Unset may survive this line. It is resolved at the end of the method.
  FDefExportHtmlTheme = OrdinalOr(reader->ReadInteger(u"DefExportHtmlTheme", 2), 3, TLogExportHtmlTheme::Unset);
  // Read before the style, because the style's default is derived from this name.
  FDefaultHTMLExportTemplate = reader->ReadString(u"DefaultHTMLExportTemplate", kFlatStylesheetName);
  // Older files name only a template: the built-in flat one means Flat, anything else Custom.
  const TLogExportHTMLStyle absentStyle =
      IsFlatTemplate(FDefaultHTMLExportTemplate) ? TLogExportHTMLStyle::Flat : TLogExportHTMLStyle::Custom;
  // A valid stored style wins over whatever the template name suggests. With no style key and a
  // template named "my.xsl" the result is Custom; a stored 9 is out of range and gives Custom for
  // that template as well.
  FDefExportHtmlStyle =
      OrdinalOr(reader->ReadInteger(u"DefExportHtmlStyle", static_cast<int32_t>(absentStyle)), 3, absentStyle);
  // After loading, the theme is therefore Light or Dark. The next save writes that resolved value,
  // and from then on the designer's theme is no longer consulted.
  if (FDefExportHtmlTheme == TLogExportHtmlTheme::Unset) FDefExportHtmlTheme = ThemeFromDesigner();
}

// Keys and value types have to match those in LoadOptions; a key renamed on one side only would
// silently come back as its default.
void TQLLogOptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  writer->WriteBool(u"ConfirmClearLogFile", FConfirmClearLogFile);
  writer->WriteBool(u"ConfirmDeleteRunLog", FConfirmDeleteRunLog);
  writer->WriteBool(u"IncludeActionOutput", FIncludeActionOutput);
  writer->WriteBool(u"OnlyIncludeErrorAction", FOnlyIncludeErrorAction);
  writer->WriteBool(u"IncludeActionRunTime", FIncludeActionRunTime);
  writer->WriteBool(u"IncludeActionStartTime", FIncludeActionStartTime);
  writer->WriteBool(u"IncludeActionEndTime", FIncludeActionEndTime);
  writer->WriteBool(u"IncludeActionType", FIncludeActionType);
  writer->WriteBool(u"IncludeSummary", FIncludeSummary);
  writer->WriteBool(u"IncludeHeading", FIncludeHeading);
  writer->WriteBool(u"IncludeLineNumbers", FIncludeLineNumbers);
  writer->WriteBool(u"IncludeSearch", FIncludeSearch);
  // Set again before joining, so that the string has the form LoadOptions splits.
  FOtherXMLOptions.SetDelimiter(kTab);
  writer->WriteString(u"IncludeOtherXMLOptions", FOtherXMLOptions.DelimitedText());
  writer->WriteInteger(u"LogHistoryCount", FLogHistoryCount);
  writer->WriteBool(u"LiveLogging", FLiveLogging);
  writer->WriteBool(u"AutoCollapse", FAutoCollapse);
  writer->WriteBool(u"ShowMessagesError", FShowMessagesError);
  writer->WriteBool(u"ShowMessagesInfo", FShowMessagesInfo);
  writer->WriteBool(u"ShowMessagesSuccess", FShowMessagesSuccess);
  writer->WriteBool(u"ShowMessagesWarning", FShowMessagesWarning);
  writer->WriteBool(u"ShowMessageHierarchy", FShowMessageHierarchy);
  writer->WriteBool(u"ShowHiddenActions", FShowHiddenActions);
  writer->WriteBool(u"SwitchToLiveLoggingTabIfEnabled", FSwitchToLiveLoggingTabIfEnabled);
  // The enums are written as numbers, so reordering their members would change the meaning of
  // files already saved.
  writer->WriteInteger(u"DefExportFormat", FDefExportFormat);
  writer->WriteInteger(u"DefExportHtmlTheme", static_cast<int32_t>(FDefExportHtmlTheme));
  writer->WriteString(u"DefaultHTMLExportTemplate", FDefaultHTMLExportTemplate);
  writer->WriteInteger(u"DefExportHtmlStyle", static_cast<int32_t>(FDefExportHtmlStyle));
}

// ---- the page

QL_DEFINE_CLASS(TQLLogOptionsFrame, TFrame) {}

// Builds the controls without values; LoadFrom fills them.
TQLLogOptionsFrame::TQLLogOptionsFrame() {
  SetName(u"LogOptionsFrame");
  // Puts a new control on the frame and returns it with its own type, so creation and assignment
  // fit in one expression.
  auto place = [this](auto* control) {
    control->SetParent(this);
    return control;
  };
  LogHistoryCount = place(Create<TSpinEdit>(u"LogHistoryCount"));
  LogHistoryCount->SetRange(1, 1000);
  DefExportFormat = place(Create<TComboBox>(u"DefExportFormat"));
  // The position of an item is the ordinal that LoadFrom and SaveTo cast: XML is 0, HTML 1 and
  // Text 2.
  for (const char16_t* item : {u"XML", u"HTML", u"Text"}) DefExportFormat->GetItems().Add(item);
  DefExportHtmlStyle = place(Create<TComboBox>(u"DefExportHtmlStyle"));
  // Same rule for the style: Flat is 0, Tree 1 and Custom 2. StyleChanged relies on it too.
  for (const char16_t* item : {u"Flat", u"Tree", u"Custom"}) DefExportHtmlStyle->GetItems().Add(item);
  DefExportHtmlTheme = place(Create<TComboBox>(u"DefExportHtmlTheme"));
  // Dark is 0 and Light is 1.
  for (const char16_t* item : {u"Dark", u"Light"}) DefExportHtmlTheme->GetItems().Add(item);
  DefaultHTMLExportTemplate = place(Create<TEdit>(u"DefaultHTMLExportTemplate"));
  OtherXMLOptions = place(Create<TEdit>(u"IncludeOtherXMLOptions"));
  // The boxes have no fields of their own; they are reached by name through CheckBox.
  for (const TBoolKey& key : kBoolKeys) place(Create<TCheckBox>(key.Key));
}

// Gives null when no component has that name or when it is not a check box. LoadFrom and SaveTo
// use the result directly, so they pass only keys from kBoolKeys, for which the constructor made a
// box.
TCheckBox* TQLLogOptionsFrame::CheckBox(StringView key) const { return dynamic_cast<TCheckBox*>(FindComponent(key)); }

// The template can be edited only while the style is Custom. Disabling the edit keeps its text,
// and SaveTo still stores it.
void TQLLogOptionsFrame::StyleChanged() {
  DefaultHTMLExportTemplate->SetEnabled(DefExportHtmlStyle->GetItemIndex() ==
                                        static_cast<int>(TLogExportHTMLStyle::Custom));
}

void TQLLogOptionsFrame::LoadFrom(IQLLogOptions& options) {
  LogHistoryCount->SetValue(options.GetLogHistoryCount());
  DefExportFormat->SetItemIndex(options.GetDefExportFormat());
  DefExportHtmlStyle->SetItemIndex(static_cast<int>(options.GetDefLogExportHtmlStyle()));
  // An unset theme has no entry: the box shows none until the user picks one.
  DefExportHtmlTheme->SetItemIndex(options.GetDefLogExportHtmlTheme() == TLogExportHtmlTheme::Unset
                                       ? -1
                                       : static_cast<int>(options.GetDefLogExportHtmlTheme()));
  DefaultHTMLExportTemplate->SetText(options.GetDefaultHTMLExportTemplate());
  OtherXMLOptions->SetText(options.GetOtherXMLOptions()->Text());
  for (const TBoolKey& key : kBoolKeys) CheckBox(key.Key)->SetChecked((options.*key.Get)());
  // Has to follow the setting of the style index, from which the enabled state is taken.
  StyleChanged();
}

void TQLLogOptionsFrame::SaveTo(IQLLogOptions& options) const {
  options.SetLogHistoryCount(LogHistoryCount->GetValue());
  // An index of -1 means nothing is selected; the option then keeps its value instead of receiving
  // a cast of -1. The same holds for style and theme below, so an unset theme stays unset if the
  // user picks none.
  if (DefExportFormat->GetItemIndex() >= 0)
    options.SetDefExportFormat(static_cast<TExportFormat>(DefExportFormat->GetItemIndex()));
  if (DefExportHtmlStyle->GetItemIndex() >= 0)
    options.SetDefLogExportHtmlStyle(static_cast<TLogExportHTMLStyle>(DefExportHtmlStyle->GetItemIndex()));
  if (DefExportHtmlTheme->GetItemIndex() >= 0)
    options.SetDefLogExportHtmlTheme(static_cast<TLogExportHtmlTheme>(DefExportHtmlTheme->GetItemIndex()));
  options.SetDefaultHTMLExportTemplate(DefaultHTMLExportTemplate->GetText());
  // The edit's text is split into lines here, because the option takes a list.
  TStringList lines;
  lines.SetText(OtherXMLOptions->GetText());
  options.SetOtherXMLOptions(lines);
  for (const TBoolKey& key : kBoolKeys) (options.*key.Set)(CheckBox(key.Key)->GetChecked());
}

// ---- registration

void RegisterLogOptions() {
  // The class is registered before the loop looks for its entry among the option infos.
  std::shared_ptr<IOptionsService> service = OptionsService();
  service->RegisterOptionsClass(OptionsClassOf<TQLLogOptions>(), u"LOGOPT");
  std::shared_ptr<IQLOptionsDef> def = OptionsDef();
  for (int i = 0; i < def->GetOptionInfoCount(); ++i) {
    TOptionInfoPtr info = def->GetOptionInfo(i);
    // The page is added only to an entry that has none, so pages registered earlier are left as
    // they are.
    if (info->OptionClass == OptionsClassOf<TQLLogOptions>() && info->PageClasses.empty())
      service->RegisterOptionPages(OptionsClassOf<TQLLogOptions>(), {&TQLLogOptionsFrame::StaticClassInfo()});
  }
}

// Gives null when there is no options service, when it returns no object, or when the object is
// not an IQLLogOptions. Callers have to test the result.
IQLLogOptionsPtr LogOptions() {
  std::shared_ptr<IOptionsService> service = OptionsService();
  if (!service) return nullptr;
  return std::dynamic_pointer_cast<IQLLogOptions>(
      service->GetOptionsObject(TQLLogOptions::GetCategory(), TQLLogOptions::GetName()));
}

}  // namespace ql

// The help-authoring package's entry points: the two action types and the option page; in the IDE
// also the property editors, the settings and output pages and the option page's frame.
#include "core/actions/Service.h"
#include "core/appservices/options/Def.h"
#include "core/appservices/packages/Context.h"
#include "core/startup/ActionReference.h"
#include "packages/helpauthoring/actions/HMActions.h"
#include "packages/helpauthoring/pages/HMPages.h"

namespace ql::helpauthpack {

namespace {

template <class... Frames>
std::vector<TPropertyPageClass> PagesOf() {
  return RegisteredFrameNames<Frames...>();
}

// The file-name editors of the output and helper files: property, editor.
constexpr std::pair<const Char*, const Char*> kFileEditors[] = {
    {u"WinHelpFile", u"THM3WinHelpFileNameEdit"}, {u"HTMLHelpFile", u"THM3HTMLHelpFileNameEdit"},
    {u"MSHelp2File", u"THM3MSHelp2FileNameEdit"}, {u"BrowserHelpFile", u"THM3BrowserHelpFileNameEdit"},
    {u"PDFFile", u"THM3PDFFileNameEdit"},         {u"RTFFile", u"THM3RTFFileNameEdit"},
    {u"MMHFile", u"THM3MMHelpFileNameEdit"},      {u"PDFTemplateFile", u"THM3PDFTemplateFileNameEdit"},
    {u"ErrorLogFile", u"THM3LogFileNameEdit"},
};

// What the types say of the properties their help lists leave out (docs/actions.md).
void DeclarePropertyTexts() {
  // SkinFileName gets a text here and another one below for TQLHM4Action, whose GenerateHMIni
  // splits the value at semicolons and writes one "O=" line for each part. THM3Action writes no
  // skin lines at all.
  DeclarePropertyHelps(TCustomHMAction::StaticClassInfo(),
                       {{u"HMVersion", u"The tool version to run"},
                        {u"CompileMobiHelp", u"Produce Mobi"},
                        {u"CompileDocxHelp", u"Produce Docx"},
                        {u"MobiHelpFile", u"Output file of the Mobi format"},
                        {u"DocxHelpFile", u"Output file of the Docx format"},
                        {u"DocxTemplateFile", u"Template for Docx"},
                        {u"SkinFileName", u"Skin for HTML Help (used by the version 4+ type)"},
                        {u"KeepTemp", u"Ask the tool to keep its temporary files"}});
  // Each may name several skin files separated by semicolons.
  DeclarePropertyHelps(TQLHM4Action::StaticClassInfo(),
                       {{u"SkinFileName", u"Skin for HTML Help; several skin files separated by semicolons"},
                        {u"WebSkinFileName", u"Skin for browser help; several skin files separated by semicolons"},
                        {u"VSSkinFileName", u"Skin for MS Help 2; several skin files separated by semicolons"},
                        {u"MMSkinFileName", u"Skin for multimedia help; several skin files separated by semicolons"}});
}

// Registers in two stages. The action types and the options class come first and are registered in
// both modes, so a host without the IDE still knows them. What follows the early return serves
// editing: property texts, property editors, property pages and the option page.
void RegisterPackage(bool isIDE) {
  auto actions = ActionService();
  auto options = OptionsService();
  // Both types share one category and one icon-style name each; the texts shown for them come from
  // their StaticActionTypeInfo.
  actions->RegisterActionType(u"Help Compilers", ActionClassOf<THM3Action>(), u"HM3");
  actions->RegisterActionType(u"Help Compilers", ActionClassOf<TQLHM4Action>(), u"HM4");
  options->RegisterOptionsClass(OptionsClassOf<TQLHM3Options>(), u"HM3");
  if (!isIDE) return;
  DeclarePropertyTexts();
  actions->RegisterPropertyEditor(u"string", u"THM3Action", u"ProjectFile", u"THM3ProjectFileNameEdit");
  // The settings page is registered before the output pages for both types; keep the two sequences
  // alike if a page is added.
  actions->RegisterPropertyPages(ActionClassOf<THM3Action>(), PagesOf<THM3SettingsFrame>());
  actions->RegisterPropertyPages(ActionClassOf<TQLHM4Action>(), PagesOf<THM3SettingsFrame>());
  // Seven output pages serve both action types. The list is built once and stays const, so a page
  // meant for one type alone has to go into a copy, as done below.
  const std::vector<TPropertyPageClass> outputs =
      PagesOf<THM3WinHelpOutputFrame, THM3HTMLHelpOutputFrame, THM3BrowserHelpOutputFrame, THM3PDFOutputFrame,
              THM3MSHelp2OutputFrame, THM3ManualOutputFrame, THM3MMHelpOutputFrame>();
  actions->RegisterPropertyPages(ActionClassOf<THM3Action>(), outputs);
  // The later type gets the shared seven pages plus the three for EPub, Mobi and Docx, ten in all.
  // Appending to a copy leaves the version 3 list without pages for formats that THM3Action never
  // writes.
  std::vector<TPropertyPageClass> outputs4 = outputs;
  for (const TPropertyPageClass& page : PagesOf<THM6EPubOuputFrame, THM7MobiOutputFrame, THM7DocxOutputFrame>())
    outputs4.push_back(page);
  actions->RegisterPropertyPages(ActionClassOf<TQLHM4Action>(), outputs4);
  // These editors are registered under the name of the common base class rather than once for each
  // action type. The names are plain strings, so the compiler does not notice when a property or
  // class is renamed; the table must be changed by hand.
  for (const auto& [property, editor] : kFileEditors)
    actions->RegisterPropertyEditor(u"string", u"TCustomHMAction", property, editor);
  options->RegisterOptionPages(OptionsClassOf<TQLHM3Options>(), {&TQLHM3OptFrame::StaticClassInfo()});
}

}  // namespace

}  // namespace ql::helpauthpack

extern "C" {

// The entry points have C linkage and default visibility, so their names stay unmangled and
// exported even when the library is built with hidden symbols. This one has nothing to set up:
// registration happens in QLRegister.
__attribute__((visibility("default"))) void Initialize() {}

// The context decides between the short registration and the full one of the IDE.
__attribute__((visibility("default"))) void QLRegister(ql::IPackageLoadContext& context) {
  ql::helpauthpack::RegisterPackage(context.GetIsIDE());
}

__attribute__((visibility("default"))) void Finalize() {}

// The table ends with nullptr, which is how a caller finds its length. It is static, so the
// returned pointer stays valid after the call; a new entry must go before the nullptr.
__attribute__((visibility("default"))) const char* const* GetPackageInfoTable() {
  static const char* const kUnits[] = {"QLHM3Reg",    "QLHM3Options", "QLHMBaseAction",
                                       "QLHM3Action", "QLHM4Action",  nullptr};
  return kUnits;
}

}  // extern "C"

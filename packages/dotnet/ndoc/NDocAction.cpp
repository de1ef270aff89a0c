// The NDoc action and its option.
#include "packages/dotnet/ndoc/NDocAction.h"

#include <initializer_list>
#include <vector>

#include "core/appservices/options/SettingHint.h"
#include "core/appservices/options/Def.h"
#include "core/foundation/Strings.h"
#include "core/interfaces/Validation.h"
#include "core/process/Spawn.h"
#include "platform/rtl/SysUtils.h"

namespace ql::dotnetpack {

namespace {

using TNames = std::vector<const Char*>;

// Appends the parts in the order given and removes no duplicates. That order matters further on:
// FillProps appends missing names in it, and GetCommandLine passes the properties in the order of
// the filled list. The parts are copied, so kCommonA can be used in many lists without being
// changed.
TNames Join(std::initializer_list<TNames> parts) {
  TNames all;
  for (const TNames& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Block of 24 names shared by six of the documenters below. The lists of docMSDN2003 and
// docVSDotNet2003 are written out instead: the first lacks three of these names
// (IncludeAssemblyVersion, ReferencesPath, GetExternalSummaries), the second has them all but in
// another order. A name added here therefore reaches six lists, not eight, and changes the sizes
// that the test expects.
const TNames kCommonA = {u"ShowMissingSummaries",
                         u"ShowMissingRemarks",
                         u"ShowMissingParams",
                         u"ShowMissingReturns",
                         u"ShowMissingValues",
                         u"DocumentInternals",
                         u"DocumentProtected",
                         u"DocumentPrivates",
                         u"DocumentProtectedInternalAsProtected",
                         u"DocumentEmptyNamespaces",
                         u"IncludeAssemblyVersion",
                         u"CopyrightText",
                         u"CopyrightHref",
                         u"ReferencesPath",
                         u"SkipNamespacesWithoutSummaries",
                         u"UseNamespaceDocSummaries",
                         u"AutoPropertyBackerSummaries",
                         u"AutoDocumentConstructors",
                         u"DocumentAttributes",
                         u"ShowTypeIdInAttributes",
                         u"DocumentedAttributes",
                         u"GetExternalSummaries",
                         u"EditorBrowsableFilter",
                         u"UseNDocXmlFile"};

// Second shared block: 14 names with AssemblyVersionInfo, 13 without it. It is a function because
// the optional name sits in the middle, after the four Document names, and the position has to be
// kept; only docJavaDoc asks for the short form.
TNames CommonB(bool withAssemblyVersionInfo) {
  TNames names = {u"DocumentInheritedMembers", u"DocumentInheritedFrameworkMembers",
                  u"DocumentExplicitInterfaceImplementations", u"DocumentSealedProtected"};
  if (withAssemblyVersionInfo) names.push_back(u"AssemblyVersionInfo");
  // These nine names follow in both forms, so the flag shifts their positions by one but never
  // drops any of them.
  names.insert(names.end(), {u"FeedbackEmailAddress", u"Preliminary", u"SdkDocVersion", u"SdkDocLanguage",
                             u"DocumentInheritedAttributes", u"IncludeDefaultThreadSafety",
                             u"StaticMembersDefaultToSafe", u"InstanceMembersDefaultToSafe", u"CleanIntermediates"});
  return names;
}

// NDoc's own property names of each documenter, with NDoc's spellings.
TNames DocumenterNames(TDocumenter documenter) {
  // Every documenter that FillProps visits needs a case here. One without a case gets an empty
  // name list from the default branch, so its property list would hold just what was stored.
  switch (documenter) {
    case docHtmlHelp2:
      // The 22 names before the shared block come first in the list, which puts DefaulTOC at index
      // 12. That spelling is the key under which the value is stored and the text passed to the
      // console, so correcting it would detach stored values from the name.
      return Join({{u"CharacterSet",
                    u"LangID",
                    u"DeleteCHM",
                    u"AugmentXmlDataIslands",
                    u"RegisterTitleWithNamespace",
                    u"ParentCollectionNamespace",
                    u"RegisterTitleAsCollection",
                    u"OutputDirectory",
                    u"HtmlHelpName",
                    u"IncludeFavorites",
                    u"Title",
                    u"SplitTOCs",
                    u"DefaulTOC",
                    u"IncludeHierarchy",
                    u"ShowVisualBasic",
                    u"RootPageContainsNamespaces",
                    u"SortTOCByNamespace",
                    u"OutputTarget",
                    u"HeaderHtml",
                    u"FooterHtml",
                    u"FilesToInclude",
                    u"LinkToSdkDocVersion"},
                   kCommonA});
    case docLaTeX:
      // The total is 2 + 24 + 4 + 14 = 44 names: the documenter's own names lie on both sides of
      // kCommonA, which is why Join takes a list of parts and not just a head and a tail.
      return Join({{u"Title", u"OutputDirectory"},
                   kCommonA,
                   {u"TextFileFullName", u"TexFileBaseName", u"LatexCompiler", u"TexFileFullPath"},
                   CommonB(true)});
    case docMSDN:
      // Here the parts add up to 5 + 24 + 16 + 14 = 59. A name put into one part must not already
      // be in another, since FillProps would then add it once only and the list would come out
      // shorter than the sum.
      return Join({{u"OutputDirectory", u"TextFileFullName", u"TexFileBaseName", u"LatexCompiler", u"TexFileFullPath"},
                   kCommonA,
                   {u"HtmlHelpName", u"Title", u"ShowVisualBasic", u"OutputTarget", u"SdkLinksOnWeb",
                    u"IncludeFavorites", u"RootPageTOCName", u"RootPageFileName", u"RootPageContainsNamespaces",
                    u"BinaryTOC", u"HeaderHtml", u"FooterHtml", u"FilesToInclude",
                    u"AdditionalContentResourceDirectory", u"ExtensibilityStylesheet", u"LangID"},
                   CommonB(true)});
    case docMSDN2003:
      // Spelled out in full, 51 names, because the names of both shared blocks are interleaved
      // here and three of kCommonA are absent. An edit to kCommonA or CommonB has to be repeated
      // here by hand if it applies.
      return {u"OutputDirectory",
              u"HtmlHelpName",
              u"Title",
              u"OutputTarget",
              u"SdkLinksOnWeb",
              u"IncludeFavorites",
              u"RootPageTOCName",
              u"RootPageFileName",
              u"RootPageContainsNamespaces",
              u"BinaryTOC",
              u"HeaderHtml",
              u"FooterHtml",
              u"FilesToInclude",
              u"AdditionalContentResourceDirectory",
              u"ExtensibilityStylesheet",
              u"LangID",
              u"ShowMissingSummaries",
              u"ShowMissingRemarks",
              u"ShowMissingParams",
              u"ShowMissingReturns",
              u"ShowMissingValues",
              u"DocumentInheritedMembers",
              u"DocumentInheritedFrameworkMembers",
              u"DocumentExplicitInterfaceImplementations",
              u"DocumentInternals",
              u"DocumentProtected",
              u"DocumentSealedProtected",
              u"DocumentPrivates",
              u"DocumentProtectedInternalAsProtected",
              u"DocumentEmptyNamespaces",
              u"SkipNamespacesWithoutSummaries",
              u"EditorBrowsableFilter",
              u"AssemblyVersionInfo",
              u"CopyrightText",
              u"CopyrightHref",
              u"FeedbackEmailAddress",
              u"UseNamespaceDocSummaries",
              u"AutoPropertyBackerSummaries",
              u"AutoDocumentConstructors",
              u"Preliminary",
              u"SdkDocVersion",
              u"SdkDocLanguage",
              u"DocumentAttributes",
              u"DocumentInheritedAttributes",
              u"ShowTypeIdInAttributes",
              u"DocumentedAttributes",
              u"IncludeDefaultThreadSafety",
              u"StaticMembersDefaultToSafe",
              u"InstanceMembersDefaultToSafe",
              u"UseNDocXmlFile",
              u"CleanIntermediates"};
    case docLinearHtml:
      // CommonB does not fit this documenter: DocumentInheritedMembers,
      // DocumentInheritedFrameworkMembers, FeedbackEmailAddress and Preliminary are left out, so
      // the remaining ten names are listed after kCommonA. The sum is 11 + 24 + 10 = 45.
      return Join({{u"IncludeTypeMemberDetails", u"OutputDirectory", u"MethodParametersInTable", u"TypeIncludeRegexp",
                    u"NamespaceExcludeRegexp", u"Title", u"IncludeHierarchy", u"SortTOCByNamespace", u"HeaderHtml",
                    u"FooterHtml", u"FilesToInclude"},
                   kCommonA,
                   {u"DocumentExplicitInterfaceImplementations", u"DocumentSealedProtected", u"AssemblyVersionInfo",
                    u"SdkDocVersion", u"SdkDocLanguage", u"DocumentInheritedAttributes", u"IncludeDefaultThreadSafety",
                    u"StaticMembersDefaultToSafe", u"InstanceMembersDefaultToSafe", u"CleanIntermediates"}});
    case docJavaDoc:
      // Without AssemblyVersionInfo the second block has 13 names, giving 15 + 24 + 13 = 52.
      return Join({{u"OutputDirectory", u"HtmlHelpName", u"IncludeFavorites", u"Title", u"SplitTOCs", u"DefaulTOC",
                    u"IncludeHierarchy", u"ShowVisualBasic", u"RootPageContainsNamespaces", u"SortTOCByNamespace",
                    u"OutputTarget", u"HeaderHtml", u"FooterHtml", u"FilesToInclude", u"LinkToSdkDocVersion"},
                   kCommonA,
                   CommonB(false)});
    case docXML: return Join({{u"OutputFile"}, kCommonA, CommonB(true)});
    case docVSDotNet2003:
      // All names of kCommonA and of the long form of CommonB occur here, but in a different order
      // and mixed with the documenter's own, 73 in total. Building the list from the shared blocks
      // would change the order in which properties are appended and passed.
      return {u"OutputDirectory",
              u"HtmlHelpName",
              u"Title",
              u"IncludeHierarchy",
              u"RegisterTitleWithNamespace",
              u"CollectionNamespace",
              u"RegisterTitleAsCollection",
              u"GenerateCollectionFiles",
              u"PlugInNamespace",
              u"CollectionTOCStyle",
              u"LinkToSdkDocVersion",
              u"CharacterSet",
              u"LangID",
              u"BuildSeparateIndexFile",
              u"DocSetList",
              u"Version",
              u"CreateFullTextIndex",
              u"IncludeDefaultStopWordList",
              u"UseHelpNamespaceMappingFile",
              u"HeaderHtml",
              u"FooterHtml",
              u"OmitSyntaxSection",
              u"IntroductionPage",
              u"AboutPageInfo",
              u"EmptyIndexTermPage",
              u"NavFailPage",
              u"AboutPageIconPage",
              u"AdditionalContentResourceDirectory",
              u"ExtensibilityStylesheet",
              u"ShowMissingSummaries",
              u"ShowMissingRemarks",
              u"ShowMissingParams",
              u"ShowMissingReturns",
              u"ShowMissingValues",
              u"DocumentExplicitInterfaceImplementations",
              u"DocumentInternals",
              u"DocumentProtected",
              u"DocumentSealedProtected",
              u"DocumentPrivates",
              u"DocumentProtectedInternalAsProtected",
              u"DocumentEmptyNamespaces",
              u"SkipNamespacesWithoutSummaries",
              u"EditorBrowsableFilter",
              u"IncludeAssemblyVersion",
              u"CopyrightText",
              u"CopyrightHref",
              u"ReferencesPath",
              u"FeedbackEmailAddress",
              u"UseNamespaceDocSummaries",
              u"AutoPropertyBackerSummaries",
              u"AutoDocumentConstructors",
              u"GetExternalSummaries",
              u"Preliminary",
              u"UseNDocXmlFile",
              u"CleanIntermediates",
              u"DocumentAttributes",
              u"ShowTypeIdInAttributes",
              u"DocumentedAttributes",
              u"InheritPlatformSupport",
              u"DefaultOSSupport",
              u"SupportCompactFrameworkByDefault",
              u"SupportMONOFrameworkByDefault",
              u"AdditionalFrameworkList",
              u"AdditionalOSList",
              u"AssemblyVersionInfo",
              u"DocumentInheritedAttributes",
              u"DocumentInheritedFrameworkMembers",
              u"DocumentInheritedMembers",
              u"IncludeDefaultThreadSafety",
              u"InstanceMembersDefaultToSafe",
              u"SdkDocLanguage",
              u"SdkDocVersion",
              u"StaticMembersDefaultToSafe"};
    // docDefault ends up here: no documenter is chosen, so there are no properties to offer.
    default: return {};
  }
}

// Gives the text for the -documenter= switch, or nullptr when no switch is to be passed.
const Char* DocumenterName(TDocumenter documenter) {
  // The enum value is the index, so the entries must stand in the order in which TDocumenter
  // declares its values. For example docMSDN2003 is 6 and picks MSDN_2003. An enumerator inserted
  // in the middle needs an entry at the same place, or all later documenters get their neighbour's
  // name.
  static const Char* const kNames[] = {nullptr, u"HtmlHelp2", u"JavaDoc", u"LaTeX",      u"LinearHtml",
                                       u"MSDN", u"MSDN_2003", u"XML",     u"VS.NET_2003"};
  // The range check comes before the lookup, so a value outside the enum gives nullptr instead of
  // reading past the table. If an enumerator is added after docVSDotNet2003, this bound has to
  // move with it.
  return documenter >= docDefault && documenter <= docVSDotNet2003 ? kNames[documenter] : nullptr;
}

// The part before the last separator, with it; empty when there is none.
String FolderPart(const String& path) {
  // Both kinds of slash count, and the later one wins: `C:\docs/api.ndoc` gives `C:\docs/`. The
  // separator is kept, so a file in the root still yields a usable folder: `/api.ndoc` gives `/`.
  const size_t slash = path.find_last_of(u"/\\");
  return slash == String::npos ? String() : path.substr(0, slash + 1);
}

}  // namespace

// ---- the option -------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLNDocOptions, TQLOptionsObject) {
  using T = TQLNDocOptions;
  // The property is called DefaultNDocVer here, while LoadOptions and SaveOptions store the same
  // field under DefaultVersion. The two names are independent, and changing the stored one would
  // lose existing settings.
  b.Integer(u"DefaultNDocVer", &T::GetDefaultNDocVer, &T::SetDefaultNDocVer);
  b.String(u"NDocLocation", &T::GetNDocLocation, &T::SetNDocLocation);
  b.String(u"NDoc13Location", &T::GetNDoc13Location, &T::SetNDoc13Location);
}

TQLOptionsObjectClassRef TQLNDocOptions::GetClass() const { return OptionsClassOf<TQLNDocOptions>(); }

// Reads straight into the fields, not through the setters, so loading does not pass through
// Change. A key that is absent yields an empty path or version 0, and an empty path is what
// Validate later reports.
void TQLNDocOptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  FNDocLocation = reader->ReadString(u"NDocLocation", String());
  FNDoc13Location = reader->ReadString(u"NDoc13Location", String());
  FDefaultNDocVer = reader->ReadInteger(u"DefaultVersion", 0);
}

// The keys must match those in LoadOptions letter for letter, because a key written here under
// another name would be read back as its default.
void TQLNDocOptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  writer->WriteString(u"NDocLocation", FNDocLocation);
  writer->WriteString(u"NDoc13Location", FNDoc13Location);
  writer->WriteInteger(u"DefaultVersion", FDefaultNDocVer);
}

// Looks the object up by category and name and then asks for its interface. The result is null
// both when nothing is found and when the object found does not implement IQLNDocOptions, so
// callers test it before use, as Validate and GetExecutable do.
std::shared_ptr<IQLNDocOptions> NDocOptions() {
  return std::dynamic_pointer_cast<IQLNDocOptions>(
      OptionsService()->GetOptionsObject(TQLNDocOptions::GetCategory(), TQLNDocOptions::GetName()));
}

// ---- the action -------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLNDocAction, TQLExecuteAbstractAction) {
  using T = TQLNDocAction;
  b.SerializeAs(u"action.ndoc.execute");
  // The defaults declared here for NDocMode, Documenter and NDocVersion equal the field
  // initializers in the header. Keep each pair equal, so that a new action and the declared
  // default agree.
  b.Enum<TNDocMode>(u"NDocMode", &T::FNDocMode).Default(ndocUseProjectFile);
  // Each of the eight lists holds name=value lines, one list per documenter. All of them are
  // declared, not just that of the chosen documenter, so switching the documenter back and forth
  // keeps the values entered for the others.
  b.Strings(u"HtmlHelp2Props", &T::FHtmlHelp2Props);
  b.Strings(u"JavaDocProps", &T::FJavaDocProps);
  b.Strings(u"VSDotNet2003Props", &T::FVSDotNet2003Props);
  b.Strings(u"LaTeXProps", &T::FLaTeXProps);
  b.Strings(u"LinearHtmlProps", &T::FLinearHtmlProps);
  b.Strings(u"MSDNProps", &T::FMSDNProps);
  b.Strings(u"MSDN2003Props", &T::FMSDN2003Props);
  b.Strings(u"XMLProps", &T::FXMLProps);
  b.Enum<TDocumenter>(u"Documenter", &T::FDocumenter).Default(docDefault);
  b.String(u"ProjectFile", &T::FProjectFile);
  b.String(u"FindDirectory", &T::FFindDirectory);
  b.String(u"MaximumDepth", &T::FMaximumDepth);
  b.Bool(u"Verbose", &T::FVerbose);
  b.String(u"NamespaceSummFile", &T::FNamespaceSummFile);
  b.Strings(u"Assemblies", &T::FAssemblies);
  b.Enum<TNDocVersion>(u"NDocVersion", &T::FNDocVersion).Default(NDoc12);
}

const TQLActionTypeInfo& TQLNDocAction::StaticActionTypeInfo() {
  // A function-local static is built once, on the first call, and lives until the process ends, so
  // the returned reference stays valid for callers that keep it.
  static const TQLActionTypeInfo info{u"NDoc", u"", false};
  return info;
}

// FillProps runs here so that a new action already offers every property name, although nothing
// has been loaded into it.
TQLNDocAction::TQLNDocAction() {
  FRedirectStdErr = true;
  FLiveCapture = true;
  FillProps();
}

// Loading can replace the lists that the constructor filled, and stored lists may lack some names,
// so they are topped up again. Running FillProps twice does no harm, because a name that is
// present is not added again. The base class goes first.
void TQLNDocAction::Loaded() {
  TQLExecuteAbstractAction::Loaded();
  FillProps();
}

// The pointer refers to a member of this action, so it must not outlive the action. FillProps and
// GetCommandLine dereference it without a test and rely on passing one of the eight real
// documenters. A new documenter needs a case here as well as in DocumenterNames and
// DocumenterName.
TStringList* TQLNDocAction::DocumenterProps(TDocumenter documenter) {
  switch (documenter) {
    case docHtmlHelp2: return &FHtmlHelp2Props;
    case docJavaDoc: return &FJavaDocProps;
    case docLaTeX: return &FLaTeXProps;
    case docLinearHtml: return &FLinearHtmlProps;
    case docMSDN: return &FMSDNProps;
    case docMSDN2003: return &FMSDN2003Props;
    case docXML: return &FXMLProps;
    case docVSDotNet2003: return &FVSDotNet2003Props;
    default: return nullptr;
  }
}

void TQLNDocAction::FillProps() {
  // The loop starts after docDefault, whose list is nullptr, and relies on the eight real
  // documenters being consecutive enum values. An enumerator added within this range without a
  // case in DocumenterProps would make the next statement dereference nullptr.
  for (int d = docHtmlHelp2; d <= docVSDotNet2003; ++d) {
    const auto documenter = static_cast<TDocumenter>(d);
    TStringList& list = *DocumenterProps(documenter);
    // Only names are compared, so a line with a value is left as it is, and lines with names
    // unknown to the table stay too. Missing names go to the end, so a loaded list keeps its own
    // order. The empty values added here are placeholders that GetCommandLine skips.
    for (const Char* name : DocumenterNames(documenter))
      if (list.IndexOfName(name) < 0) list.Add(String(name) + u"=");
  }
}

String TQLNDocAction::GetFormattedDescription() const {
  // The fields are shown as typed, with expressions unexpanded, since this text describes the
  // action and not a particular run.
  switch (FNDocMode) {
    case ndocAssemblies: return GetActionName() + u" [ Assemblies: " + IntToStr(FAssemblies.Count()) + u" ]";
    case ndocFindAssemblies: return GetActionName() + u" [ Search Dir: " + FFindDirectory + u" ]";
    default: return GetActionName() + u" [ Project File: " + FProjectFile + u" ]";
  }
}

// Collects all problems instead of stopping at the first, so the user sees a missing console path
// and a missing input together. It looks at the raw fields; whether an expression in them can be
// expanded shows only in GetCommandLine.
bool TQLNDocAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = true;
  const auto options = NDocOptions();
  // A missing option object is treated like an unset path, so both cases lead to the same error
  // below. The choice between the two paths must stay the same as in GetExecutable, or validation
  // would check a different console from the one that is run.
  const String location =
      !options ? String() : (FNDocVersion == NDoc13 ? options->GetNDoc13Location() : options->GetNDocLocation());
  if (location.empty()) {
    // The hint names the setting that belongs to the selected version, and the option object goes
    // along with the error. The errors about the action's own fields pass nullptr there.
    error->AddError(u"NDoc Options",
                    WithOptionSettingHint<TQLNDocOptions>(u"Path to NDocConsole.exe not defined",
                                                          FNDocVersion == NDoc13 ? u"NDoc13Location" : u"NDocLocation"),
                    OptionsService()->GetOptionsObject(TQLNDocOptions::GetCategory(), TQLNDocOptions::GetName()));
    ok = false;
  }
  struct TCheck {
    bool Failed;
    const Char* Field;
    const Char* Message;
  };
  // Each Failed value is computed when the array is built. Every row requires a different mode, so
  // at most one of them can fail, and the inputs of the modes not in use may stay empty.
  const TCheck checks[] = {
      {FNDocMode == ndocUseProjectFile && FProjectFile.empty(), u"Project File", u"Project file has not been set"},
      {FNDocMode == ndocAssemblies && FAssemblies.Count() == 0, u"Assemblies", u"Please specify at least one assembly"},
      {FNDocMode == ndocFindAssemblies && FFindDirectory.empty(), u"Directory", u"Search directory has not been set"},
  };
  for (const TCheck& check : checks)
    if (check.Failed) {
      error->AddError(check.Field, check.Message, nullptr);
      ok = false;
    }
  return ok;
}

String TQLNDocAction::GetExecutable() {
  const auto options = NDocOptions();
  // An empty result means no console is known; Validate reports the same condition as an error.
  if (!options) return String();
  return FNDocVersion == NDoc13 ? options->GetNDoc13Location() : options->GetNDocLocation();
}

String TQLNDocAction::GetStartingDir(const String& executable) {
  String folder;
  // Just the modes with a single path to go by set a folder. With a list of assemblies, or when
  // the expansion fails, the folder ends up empty and the base class decides.
  if (FNDocMode == ndocUseProjectFile && TryExpandExpression(u"Project File", FProjectFile, folder, false))
    folder = FolderPart(folder);
  else if (FNDocMode == ndocFindAssemblies && TryExpandExpression(u"Starting Dir", FFindDirectory, folder, false))
    folder = FolderPart(folder);
  else
    folder.clear();
  // With `C:\docs\api.ndoc` the console starts in `C:\docs\`. A bare `api.ndoc` has no folder
  // part, so the base class's choice applies.
  return folder.empty() ? TQLExecuteAbstractAction::GetStartingDir(executable) : folder;
}

// Fills the builder and returns false as soon as an expansion fails. Arguments added before that
// point stay in the builder, so its content is of use only after a true result.
bool TQLNDocAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // The switch names below bring their own `=`, as in `-project=`, so none is wanted from the
  // builder.
  builder->SetDefValueSep(String());
  // Null for docDefault, in which case neither the switch nor any property is passed.
  const Char* documenter = DocumenterName(FDocumenter);
  String value;
  // Project mode is complete in itself and returns early: the property lists and the namespace
  // summaries file are used in the other two modes only. A switch meant for all modes has to be
  // added in this branch too, as is done for -verbose.
  if (FNDocMode == ndocUseProjectFile) {
    if (documenter) builder->AddArgument(String(u"-documenter=") + documenter, String(), TQuoted::qtNone);
    if (!TryExpandExpression(u"ProjectFile", FProjectFile, value, true)) return false;
    builder->AddArgument(u"-project=", value, TQuoted::qtDouble);
    if (FVerbose) builder->AddArgument(u"-verbose", String(), TQuoted::qtNone);
    LogInfo(builder->GetAsLogString());
    return true;
  }
  if (FNDocMode == ndocAssemblies) {
    if (FAssemblies.Count() == 0) {
      LogError(u"No assemblies found");
      return false;
    }
    for (int i = 0; i < FAssemblies.Count(); ++i) {
      const String line = FAssemblies[i];
      // A line is `assembly` or `assembly=xmlfile`, split at the first equals sign. The split is
      // made on the raw text, before expansion, so an equals sign that comes out of an expression
      // does not divide the line.
      const size_t equals = line.find(u'=');
      String assembly, xml;
      // Without an equals sign the position is npos, and substr then returns the whole line as the
      // assembly.
      if (!TryExpandExpression(u"Assembly File", line.substr(0, equals), assembly, false)) return false;
      // A line whose assembly part is empty or expands to nothing is skipped, along with its
      // documentation file, and the loop goes on.
      if (assembly.empty()) continue;
      if (!TryExpandExpression(u"XML Doc File", equals == String::npos ? String() : line.substr(equals + 1), xml,
                               false))
        return false;
      // Quotes typed by the user are removed because the argument as a whole is quoted below; left
      // in, they would end up inside those quotes.
      const String file = OperandPath(StripQuotes(assembly));
      // Both paths form one argument with a comma between them: `bin\A.dll=bin\A.xml` becomes
      // `bin\A.dll,bin\A.xml`. With no documentation file the comma is left out as well.
      builder->AddArgument(String(), xml.empty() ? file : file + u"," + xml, TQuoted::qtDouble);
    }
  } else {
    String depth;
    if (!TryExpandExpression(u"Starting Directory", FFindDirectory, value, true) ||
        !TryExpandExpression(u"Maximum Depth", FMaximumDepth, depth, false))
      return false;
    // A separator at the end would run into the depth that follows it.
    if (value.size() > 1 && (value.back() == u'\\' || value.back() == u'/')) value.pop_back();
    // Folder `C:\src\` with depth 3 gives `-recurse=C:\src,3`, and without a depth
    // `-recurse=C:\src`. The length test above keeps a lone `/` intact, which would otherwise
    // become an empty folder.
    builder->AddArgument(u"-recurse=", depth.empty() ? value : value + u"," + depth, TQuoted::qtDouble);
  }
  if (documenter) {
    builder->AddArgument(String(u"-documenter=") + documenter, String(), TQuoted::qtNone);
    // Cannot be null here: a documenter name exists only for the eight values that have a list.
    const TStringList& props = *DocumenterProps(FDocumenter);
    for (int i = 0; i < props.Count(); ++i) {
      // Leaves out the placeholders from FillProps, so a property that was never set does not
      // reach the console. The test is on the raw value: an expression that expands to nothing
      // still passes `-Name=`.
      if (props.ValueFromIndex(i).empty()) continue;
      // The whole line is expanded, name included, and the line is also part of the label, so that
      // a failure can be traced to its property.
      if (!TryExpandExpression(u"Documenter Property: " + props[i], props[i], value, false)) return false;
      // A line `Title=My API` becomes the single quoted argument `-Title=My API`; the quoting
      // keeps the space from splitting it.
      builder->AddArgument(String(), u"-" + value, TQuoted::qtDouble);
    }
  }
  if (FVerbose) builder->AddArgument(u"-verbose", String(), TQuoted::qtNone);
  // The variable is reused from the branches above, so the test that follows depends on this call
  // having replaced its content.
  if (!TryExpandExpression(u"Namespace summaries file", FNamespaceSummFile, value, false)) return false;
  if (!value.empty()) builder->AddArgument(u"-namespacesummaries=", value, TQuoted::qtDouble);
  LogInfo(builder->GetAsLogString());
  return true;
}

}  // namespace ql::dotnetpack

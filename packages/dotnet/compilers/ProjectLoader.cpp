// Visual Studio 2002/2003 and C#Builder project files read into the managed compiler's option set:
// references resolved (projects, assemblies, COM interop), resources compiled with resgen, license
// lists with lc, configuration files copied.
#include <set>

#include "core/appservices/scripting/ScriptingService.h"
#include "core/foundation/Files.h"
#include "core/foundation/Path.h"
#include "core/foundation/Strings.h"
#include "packages/dotnet/base/RegistryLookups.h"
#include "packages/dotnet/compilers/ManagedCompiler.h"
#include "packages/dotnet/ToolSupport.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/Registry.h"

namespace ql::dotnetpack {

namespace {

// Compared as a prefix with the root's default namespace, and only once version detection has
// failed, to choose between two error messages.
const Char kMSBuildNamespace[] = u"http://schemas.microsoft.com/developer/msbuild/2003";

// The result keeps its dot. The search stops at the last dot or separator, so a dot in a folder
// name does not count: "a.b/Form1.resx" gives ".resx" and "a.b/readme" gives an empty string.
String ExtensionOf(const String& name) {
  const size_t dot = name.find_last_of(u"./\\");
  return dot == String::npos || name[dot] != u'.' ? String() : name.substr(dot);
}

// The answer comes from looking at the path afterwards, not from the creation call, so a folder
// that already exists counts as success and a plain file of that name as failure.
bool MakeFolder(const String& folder) {
  try {
    CurrentFileSystem().MakeDirectory(ToUtf8(folder));
  } catch (const Exception&) {
    // The caller reports the folder that is not there.
  }
  TFileStatus status;
  return CurrentFileSystem().Stat(ToUtf8(folder), status) && status.IsDirectory();
}

String Absolute(const String& path, const String& folder) {
  return TPathUtils::ExpandRelativePath(path, folder, false);
}

// Case does not matter in the test: "Core.DLL" stays as it is, while "System.Data" becomes
// "System.Data.dll".
String WithDll(const String& name) { return UpperCase(name).find(u".DLL") == String::npos ? name + u".dll" : name; }

// The separator goes in only between items, so a list built from nothing has no leading one. Items
// are added as given: a caller that wants quotes adds them first.
void Append(String& list, Char separator, const String& item) {
  if (!list.empty()) list += separator;
  list += item;
}

// A name from a project file that goes into a path or a command line: a plain name, no folders.
bool IsPlainName(const String& name) {
  // Single dots are allowed, since namespaces and assembly names have them: "App.Form1" passes. An
  // empty name, one with a separator, quote or white space, and one with ".." anywhere do not.
  return !name.empty() && name.find_first_of(u"/\\\" \t\r\n") == String::npos && name.find(u"..") == String::npos;
}

String Quoted(const String& text) { return DoubleQuoteString(text, false); }

// A leading "$" makes the number parser read hexadecimal, so "1A" gives 26 and "10" gives 16. Text
// that is not a number gives 0.
int HexValue(const String& text) {
  int64_t value = 0;
  return TryStrToInt64(u"$" + Trim(text), value) ? static_cast<int>(value) : 0;
}

// Text that is not a number gives 0, and leading zeros do not count, so "00" and "0" are equal.
int DecimalValue(const String& text) {
  int value = 0;
  return TryStrToInt(Trim(text), value) ? value : 0;
}

}  // namespace

// The state of a single load, created on the stack by a loader and handed to the helper steps.
// OutputFolder and Intermediate end in a separator, so file names are appended directly. The
// C#Builder loader fills only the paths, the output folders and the process; Version, Platform,
// CFSDKFolder, AssemblyFile and KeyFile keep their defaults there.
struct TQLManagedCompilerAction::TLoad {
  String Path, ProjectFolder, OutputFolder, Platform, CFSDKFolder, AssemblyFile, KeyFile, Intermediate;
  TDotNetVSVersion Version = vsInvalid;
  IProcessPtr Process;  // the resource compiler's
};

// ---- readers -----------------------------------------------------------------------------------

TDotNetVSVersion TQLManagedCompilerAction::InternalDetectVSVersion(const TXMLNode& compiler) {
  // A schema version other than "1.0" counts as 2003. vsInvalid means that the compiler's element
  // or its attribute is absent, which the Visual Studio loader takes as its cue to look for an
  // MSBuild project.
  if (!compiler || !compiler.HasAttribute(u"SchemaVersion")) return vsInvalid;
  return compiler.GetAttribute(u"SchemaVersion") == u"1.0" ? vs2002 : vs2003;
}

// An empty node is accepted and reads as an absent attribute, so the result of a node search can
// be passed in unchecked, as is done for the Platform element.
String TQLManagedCompilerAction::GetAttributeValueString(StringView attribute, const TXMLNode& element) {
  return element && element.HasAttribute(attribute) ? element.GetAttribute(attribute) : String();
}

// "True" and "On" count in any case. Other values, and an absent attribute, are false.
bool TQLManagedCompilerAction::GetAttributeValueBoolean(StringView attribute, const TXMLNode& element) {
  const String value = UpperCase(GetAttributeValueString(attribute, element));
  return value == u"TRUE" || value == u"ON";
}

// C#Builder keeps its options as named child elements with the value as text, not as attributes.
// The first element with exactly this name wins; an absent option gives an empty string.
String TQLManagedCompilerAction::GetOptionValueString(StringView option, const TXMLNode& optionsSet) {
  if (!optionsSet) return String();
  for (const TXMLNode& node : optionsSet.SelectNodes(u"Options/Options"))
    if (node.GetAttribute(u"Name") == option) return node.Text();
  return String();
}

// Unlike the attribute reader above, this one does not accept "On".
bool TQLManagedCompilerAction::GetOptionValueBoolean(StringView option, const TXMLNode& optionsSet) {
  return UpperCase(GetOptionValueString(option, optionsSet)) == u"TRUE";
}

// An empty result means that the error is already logged, so callers just stop. The framework is
// looked up by the SDK version chosen for the action, and the tool must exist on disk, not merely
// be listed.
String TQLManagedCompilerAction::GetResgenPath() {
  const IDotNetFrameWorkInfoServicePtr list = FrameworkList();
  const IQLDotNetFrameWorkPtr framework = list ? list->GetFrameWorkByVersion(GetSDKVersion()) : nullptr;
  if (!framework) {
    LogError(u".NET Framework Version " + GetSDKVersion() + u" - not detected on this machine");
    return String();
  }
  String path;
  // Without an SDK location the path stays empty and the check below reports the missing SDK.
  if (!framework->GetSDKLocation().empty()) framework->GetToolPath(u"resgen.exe", ttSDK, path, ta32);
  if (!FileExistsAt(path)) {
    LogError(u"SDK for .NET Framework " + framework->GetFrameWorkVersion() + u" - not detected on this machine");
    return String();
  }
  return path;
}

// Lets the user's script say where the output of another project lies. With no script, no
// parameters or a blank script the name comes back unchanged, and the caller then finds out
// whether it exists.
String TQLManagedCompilerAction::ResolveProjReferenceEvent(const String& assemblyName) {
  const IQLActionScriptPtr script = GetScriptByName(u"OnResolveProjectReference");
  if (!script || script->Params()->GetCount() == 0 || Trim(script->GetScript()).empty()) return assemblyName;
  const IQLActionScriptParamsPtr params = script->Params();
  auto self = std::dynamic_pointer_cast<TObject>(shared_from_this());
  if (auto p = params->GetItemByName(u"Action")) p->SetValue(CoreScriptingService()->GetDispatchWrapper(self, false));
  if (auto p = params->GetItemByName(u"AssemblyName")) p->SetValue(Variant(assemblyName));
  const IQLActionScriptParameterPtr resolved = params->GetItemByName(u"ResolvedAssemblyFilePath");
  // Filled in before the run, so a script that does not set it hands back the name it was given.
  if (resolved) resolved->SetValue(Variant(assemblyName));
  Variant result;
  ExecuteScript(script->GetName(), result);
  return resolved ? resolved->GetValue().AsString() : assemblyName;
}

// The source is quoted here, but the output must arrive quoted, because callers put the same
// quoted text in the resource list. The caller also sets the executable and the starting directory
// beforehand. A non-zero exit code and an exception are both logged and give false.
bool TQLManagedCompilerAction::CompileResx(const IProcessPtr& process, const String& source,
                                           const String& quotedOutput) {
  process->SetParams(Quoted(source) + u" " + quotedOutput);
  try {
    const uint32_t code = process->Execute();
    if (code == 0) return true;
    LogError(u"ResGen returned : " + IntToStr(static_cast<int>(code)));
  } catch (const Exception& e) {
    LogError(u"Error executing ResGen : " + e.Message());
    LogError(u"Executable : [" + process->GetExecutable() + u"]");
    LogError(u"Starting Directory : [" + process->GetStartDir() + u"]");
    LogError(u"Parameters : [" + process->GetParams() + u"]");
  }
  return false;
}

// ---- the loaders -------------------------------------------------------------------------------

bool TQLManagedCompilerAction::LoadProjectFile(const String& path) {
  // The one place where exceptions from either loader end: a step deep in the load, such as the
  // primary interop lookup, can throw to abandon the project, and the user sees its message in the
  // log.
  try {
    // The extension alone decides, in any case; whatever is not .bdsproj is read as a Visual
    // Studio project.
    return UpperCase(ExtensionOf(path)) == u".BDSPROJ" ? LoadBorlandProjectFile(path)
                                                       : LoadVisualStudioProjectFile(path);
  } catch (const Exception& e) {
    LogError(u"An error occurred : " + e.Message());
    return false;
  }
}

namespace {

// Whether an entity reference the parser knows starts at |at| (an "&").
bool IsEntityAt(const String& text, size_t at) {
  // The five names that XML defines itself. Another name, such as "&nbsp;", has no declaration to
  // rely on, so its ampersand is treated as bare.
  for (const StringView name : {u"&amp;", u"&lt;", u"&gt;", u"&quot;", u"&apos;"})
    if (StringView(text).substr(at, name.size()) == name) return true;
  // What remains is a numeric reference: "#", an optional "x" for hexadecimal, then digits.
  size_t end = at + 1;
  if (end >= text.size() || text[end] != u'#') return false;
  const bool hex = ++end < text.size() && (text[end] == u'x' || text[end] == u'X');
  if (hex) ++end;
  const size_t digits = end;
  const auto isDigit = [hex](Char c) {
    return (c >= u'0' && c <= u'9') || (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
  };
  while (end < text.size() && isDigit(text[end])) ++end;
  // At least one digit and the closing semicolon are required. "&#13;" is accepted; "&#;" and
  // "&#13" without its semicolon are not, so their ampersands get repaired.
  return end > digits && end < text.size() && text[end] == u';';
}

// The text with bare ampersands made entities, which these project files may hold; the entity
// references already there ("&amp;", "&quot;", "&#13;" ...) stay as they are.
String RepairAmpersands(const String& text) {
  // "R&D &amp; Test" becomes "R&amp;D &amp; Test": the first ampersand is bare, the second already
  // starts an entity. Escaping both would turn the second into "&amp;amp;" and change the value
  // that is read.
  String repaired;
  repaired.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    repaired += text[at];
    // The ampersand itself is already copied, so only the rest of the entity is added.
    if (text[at] == u'&' && !IsEntityAt(text, at)) repaired += u"amp;";
  }
  return repaired;
}

// The default namespace the document element declares, read from the text (the parser keeps
// declarations apart from attributes).
String RootNamespace(const String& text) {
  size_t at = 0;
  // The first "<" that opens neither a declaration nor a comment is taken as the document element;
  // the search ends with that tag, whether or not it declares a namespace.
  while ((at = text.find(u'<', at)) != String::npos) {
    if (at + 1 < text.size() && (text[at + 1] == u'?' || text[at + 1] == u'!')) {
      ++at;
      continue;
    }
    const String tag = text.substr(at, text.find(u'>', at) - at);
    const size_t xmlns = tag.find(u"xmlns=");
    // "xmlns=" is six characters long, so the quote stands at offset 6 and the value starts at 7;
    // the size test makes sure that the quote is there to read. In <P xmlns="urn:a"> the match is
    // at 3, the quote at 9 and the closing quote at 15, which leaves 15 - 3 - 7 = 5 characters.
    // Prefixed declarations such as "xmlns:x=" do not match.
    if (xmlns == String::npos || xmlns + 7 > tag.size()) return String();
    const Char quote = tag[xmlns + 6];
    const size_t end = tag.find(quote, xmlns + 7);
    return end == String::npos ? String() : tag.substr(xmlns + 7, end - xmlns - 7);
  }
  return String();
}

}  // namespace

// Must run after the configuration's options are loaded, since it reads FTarget and FOutputFile,
// and before references and resources, which use the output folder. It turns FOutputFile from a
// bare name into a full path, so it may run only once per load.
bool TQLManagedCompilerAction::PrepareOutput(TLoad& load, String outputFolder) {
  load.OutputFolder = WithSeparator(outputFolder);
  MakeFolder(load.OutputFolder);
  // With no name from the project, the project file's own name is used: "App.csproj" with target
  // Exe gives "App.exe" in the output folder.
  if (FOutputFile.empty()) FOutputFile = WithoutExtension(FileNameOf(load.Path));
  FOutputFile += FTarget == Exe || FTarget == WindowsExe ? u".exe" : u".dll";
  FOutputFile = load.OutputFolder + FOutputFile;
  return true;
}

// Returns an empty node after logging when there are no configurations or none has the name;
// callers test the node and stop. Names are compared without regard to case, and the kind serves
// only the message.
TXMLNode TQLManagedCompilerAction::ChooseConfig(const std::vector<TXMLNode>& nodes, const String& name,
                                                StringView kind) {
  if (nodes.empty()) {
    LogError(u"Unable to load Config Nodes in project document");
    return {};
  }
  for (const TXMLNode& node : nodes)
    if (SameText(node.GetAttribute(u"Name"), name)) return node;
  LogError(String(kind) + u" : " + name + u" - not found in project file");
  return {};
}

// The steps depend on one another: general settings come before those of the chosen configuration,
// the output folder must be known before references are looked for in it, and the intermediate
// folder before resources are compiled into it. On failure the options may be partly filled, so a
// false result must not be followed by a compile.
bool TQLManagedCompilerAction::LoadVisualStudioProjectFile(const String& path) {
  String config;
  if (!TryExpandExpression(u"ConfigName", FConfigName, config, true)) return false;
  TLoad load;
  load.Path = path;
  load.ProjectFolder = FolderOf(path);
  MakeFolder(load.ProjectFolder + u"obj/");
  // Done before the first option is read from the project, because the steps below add to the
  // file, reference and resource lists instead of replacing them.
  ResetOptions();
  if (IsCompactFramework() && !FSDKPath.empty()) load.CFSDKFolder = WithSeparator(FSDKPath);
  String text;
  try {
    text = TFileReader::LoadFromFile(path);
  } catch (const Exception& e) {
    LogError(u"Error Opening Project File : " + e.Message());
    return false;
  }
  TXMLDocument document;
  // The file is read as text and repaired first because a bare ampersand is not well-formed XML
  // and would make the parser refuse the whole project.
  if (!document.LoadXML(RepairAmpersands(text))) {
    LogError(u"Error Loading Project File : " + path + u"\r\nReason : " + document.ParseError().Reason +
             u"\r\nLine   : " + IntToStr(document.ParseError().Line));
    return false;
  }
  const TXMLNode root = document.DocumentElement();
  load.Version = DetectVSVersion(root);
  if (load.Version == vsInvalid) {
    // MSBuild projects have no compiler element with a schema version, so they arrive here as
    // invalid. Telling them apart gives the user a message that names the action to use instead.
    if (StartsText(kMSBuildNamespace, RootNamespace(text)))
      LogError(FileNameOf(path) +
               u" is a Visual Studio 2005 project file (MSBuild.) It needs to be compiled with the MSBuild action.");
    else
      LogError(u"Invalid Visual Studio Project Version");
    return false;
  }
  const String compilerName = GetCompilerTypeInProjectFile(path);
  const TXMLNode compiler = root.SelectSingleNode(compilerName);
  const TXMLNode settings = compiler.SelectSingleNode(u"Build/Settings");
  if (!settings) {
    LogError(u"Unable to find Settings node in project document");
    return false;
  }
  // Built from the project's own attributes and separate from FOutputFile. The license compiler's
  // target and the name of the copied application configuration file come from it.
  load.AssemblyFile = GetAttributeValueString(u"AssemblyName", settings) +
                      (SameText(GetAttributeValueString(u"OutputType", settings), u"Library") ? u".dll" : u".exe");
  const String key = GetAttributeValueString(u"AssemblyOriginatorKeyFile", settings);
  if (!key.empty()) load.KeyFile = Absolute(key, load.ProjectFolder);
  // An empty platform turns off the platform filter on references.
  load.Platform = GetAttributeValueString(u"Name", settings.SelectSingleNode(u"Platform"));
  LoadSettingsFromProjFile(settings);
  const TXMLNode chosen = ChooseConfig(settings.SelectNodes(u"Config"), config, u"Configuration");
  if (!chosen) return false;
  LoadConfigCompilerOptionsFromProjFile(chosen);
  // The configuration's output path is relative to the project file, not to the current directory.
  PrepareOutput(load, Absolute(GetAttributeValueString(u"OutputPath", chosen), load.ProjectFolder));

  LogInfo(u"Resolving References....");
  // One reference that cannot be resolved ends the load, before any resource is compiled.
  for (const TXMLNode& node : compiler.SelectNodes(u"Build/References/Reference"))
    if (!LoadReference(load, node)) return false;

  const std::vector<TXMLNode> files = compiler.SelectNodes(u"Files/Include/File");
  if (files.empty()) {
    LogError(u"No Files to compile!");
    return false;
  }
  const String resgen = GetResgenPath();
  if (resgen.empty()) return false;
  // One process object serves the resources of this project in turn. Its output comes back to this
  // action through the callback, and the steps that use it change its parameters and starting
  // directory as they need.
  load.Process = NewActionProcess();
  load.Process->SetExecutable(resgen);
  load.Process->SetRedirectStdOut(true);
  load.Process->SetCallBack(std::dynamic_pointer_cast<IStdIOCallback>(shared_from_this()));
  load.Process->SetHideWindow(true);
  load.Process->SetWaitForCompletion(true);
  // Each configuration has its own folder under obj, so the compiled resources of Debug and
  // Release do not overwrite each other.
  load.Intermediate = WithSeparator(load.ProjectFolder + u"obj/" + UnMangleConfigName(config));
  MakeFolder(load.Intermediate);
  for (const TXMLNode& node : files) {
    const String action = node.GetAttribute(u"BuildAction");
    if (action == u"Compile") {
      // A linked file lives outside the project folder; its Link attribute then gives the location
      // and takes precedence over RelPath.
      const String link = GetAttributeValueString(u"Link", node);
      Append(FFiles, u';', Absolute(link.empty() ? node.GetAttribute(u"RelPath") : link, load.ProjectFolder));
    } else if (action == u"EmbeddedResource" && !ProcessVSEmbeddedResource(load, node)) {
      return false;
    }
  }
  if (!LoadCompilerOtherSettings(compiler)) {
    LogError(u"Error loading compiler setttings!");
    return false;
  }
  if (FCopyConfigFiles) CopyConfigFiles(load);
  return true;
}

// ---- references --------------------------------------------------------------------------------

bool TQLManagedCompilerAction::LoadReference(TLoad& load, TXMLNode node) {
  // A reference meant for another platform is skipped, which counts as success. One without a
  // Platform attribute applies to all of them.
  if (!load.Platform.empty() && node.HasAttribute(u"Platform") && node.GetAttribute(u"Platform") != load.Platform)
    return true;
  const String name = GetAttributeValueString(u"Name", node);
  // A reference to another project is rewritten as an assembly reference: once its file is found,
  // the node gets the assembly name and path and goes on through the ordinary branch below.
  if (node.HasAttribute(u"Project") && node.HasAttribute(u"Name")) {
    LogWarning(u"Warning! - Attempting to resolve project reference : " + name);
    if (!IsPlainName(name)) {
      LogError(u"Reference name is not a plain file name : " + name);
      return false;
    }
    const String file = WithDll(name);
    // The output folder is tried first, then the user's script. If neither gives an existing file
    // but library locations are set, only the file name is kept and the compiler is left to find
    // it there; without such locations the load fails.
    String path = load.OutputFolder + file;
    if (!FileExistsAt(path)) path = ResolveProjReferenceEvent(file);
    if (!FileExistsAt(path)) {
      if (FLibLocations.empty()) {
        LogError(u"Unable to resolve project reference: " + name);
        return false;
      }
      path = FileNameOf(path);
    }
    node.SetAttribute(u"AssemblyName", FileNameOf(path));
    // A bare file name sets no hint, so a node with no hint of its own ends up as a reference by
    // name alone.
    if (!FolderOf(path).empty()) node.SetAttribute(u"HintPath", path);
  }
  // A reference with neither attribute is of a kind not handled here and is ignored without
  // failing the load.
  if (node.HasAttribute(u"AssemblyName")) return AddAssemblyReference(load, node);
  if (node.HasAttribute(u"WrapperTool")) return AddComReference(load, node);
  return true;
}

bool TQLManagedCompilerAction::AddAssemblyReference(TLoad& load, const TXMLNode& node) {
  // The order of the sources matters: a private copy already in the output folder, then the
  // registered assembly folder, then the project's hint path, and last the name alone.
  const bool isPrivate = node.GetAttribute(u"Private") == u"True";
  const String file = WithDll(node.GetAttribute(u"AssemblyName"));
  const String hint = GetAttributeValueString(u"HintPath", node);
  String path;
  if (isPrivate && FileExistsAt(load.OutputFolder + file)) {
    path = load.OutputFolder + file;
  } else if (node.HasAttribute(u"AssemblyFolderKey")) {
    path = WithSeparator(FindAssemblyKeyFolder(node.GetAttribute(u"AssemblyFolderKey"))) + file;
    if (!FileExistsAt(path) && !hint.empty()) {
      path = Absolute(hint, load.ProjectFolder);
      // When the hinted file is missing, the folder is dropped, so the compiler searches for the
      // assembly by name instead of failing on a path that does not exist.
      if (!FileExistsAt(path)) path = FileNameOf(path);
    }
  } else if (!hint.empty()) {
    path = Absolute(hint, load.ProjectFolder);
    if (!FileExistsAt(path)) path = FileNameOf(path);
  } else {
    // For the Compact Framework, system assemblies must come from the device SDK and not from the
    // desktop framework. The prefix is tested on the name with its extension, so "System.dll"
    // matches as well as "System.Data.dll".
    path = !load.CFSDKFolder.empty() && file.rfind(u"System.", 0) == 0 ? load.CFSDKFolder + file : file;
  }
  Append(FReferences, u',', path);
  LogInfo(u"Adding Reference : " + path);
  return true;
}

// The wrapper tool decides: a primary interop assembly is looked up, tlbimp and aximp wrappers are
// reused or generated, and another kind is ignored.
bool TQLManagedCompilerAction::AddComReference(TLoad& load, const TXMLNode& node) {
  const String tool = LowerCase(node.GetAttribute(u"WrapperTool"));
  const bool isPrivate = node.GetAttribute(u"Private") == u"True";
  const String name = GetAttributeValueString(u"Name", node);
  const auto add = [this](const String& path) {
    Append(FReferences, u',', path);
    LogInfo(u"Adding Reference : " + path);
  };
  if (tool == u"primary") {
    const String path = GetPrimaryInterop(load, node);
    // A type library without a registered primary interop assembly adds no reference and does not
    // fail the load.
    if (!path.empty()) add(path);
    return true;
  }
  if (tool != u"tlbimp" && tool != u"aximp") return true;
  // The name becomes part of a file name and of a tool's command line, so folders, quotes and
  // spaces are refused before either is built.
  if (!IsPlainName(name)) {
    LogError(u"Reference name is not a plain file name : " + name);
    return false;
  }
  if (tool == u"tlbimp") {
    const String file = load.OutputFolder + WithDll(u"Interop." + name);
    // A private wrapper left in the output folder by an earlier build is reused; otherwise it is
    // generated, and the generator adds the reference itself.
    if (isPrivate && FileExistsAt(file)) {
      add(file);
      return true;
    }
    return GenerateInterop(load, node, false);
  }
  // An ActiveX control needs two assemblies, the control wrapper and the plain interop one.
  // "AxGrid" is cut to "Grid", which gives "AxGrid.dll" and "Grid.dll"; a name without the prefix
  // gives the same pair.
  const String bare = name.size() > 2 && name.rfind(u"Ax", 0) == 0 ? name.substr(2) : name;
  const String ax = load.OutputFolder + u"Ax" + bare + u".dll";
  const String plain = load.OutputFolder + bare + u".dll";
  // Both files must be there to be reused, because one run of the tool makes the pair. The
  // generator leaves ActiveX references to this method, hence the two additions below.
  if (!(isPrivate && FileExistsAt(ax) && FileExistsAt(plain)) && !GenerateInterop(load, node, true)) return false;
  add(ax);
  add(plain);
  return true;
}

// Builds the path of the assembly in the global assembly cache from its registered full name. An
// empty result means that nothing usable is registered; the path itself is not checked for
// existence.
String TQLManagedCompilerAction::GetPrimaryInterop(const TLoad& load, const TXMLNode& node) {
  const String gac = GetGACFolder();
  // Thrown, not returned, so that it ends the whole load: LoadProjectFile logs the message.
  if (gac.empty()) throw Exception(u"Could not detect the location of the GAC!");
  if (load.Version == vsInvalid) throw Exception(u"Cannot detect primary interop");
  const int major = HexValue(node.GetAttribute(u"VersionMajor"));
  const int minor = HexValue(node.GetAttribute(u"VersionMinor"));
  const String base = u"TypeLib\\" + node.GetAttribute(u"Guid");
  // The version key compared as a number pair, so that "1.00" is the key of version 1.0.
  std::optional<String> value;
  try {
    if (const auto keys = win::TRegistry::GetKeyNames(win::HKEY_CLASSES_ROOT, base))
      for (const String& key : *keys) {
        const size_t dot = key.find(u'.');
        if (dot == String::npos || DecimalValue(key.substr(0, dot)) != major ||
            DecimalValue(key.substr(dot + 1)) != minor)
          continue;
        // A matching key without the value does not end the search; the loop goes on to the next
        // key.
        value = win::TRegistry::GetString(win::HKEY_CLASSES_ROOT, base + u"\\" + key, u"PrimaryInteropAssemblyName");
        if (value) break;
      }
  } catch (const Exception&) {
    return String();
  }
  if (!value) return String();
  TStringList items;
  items.SetCommaText(*value);
  if (items.Count() == 0) return String();
  String version, token;
  for (int i = 1; i < items.Count(); ++i) {
    const String item = Trim(items[i]);
    // 8 and 15 are the lengths of "Version=" and "PublicKeyToken=".
    if (StartsText(u"Version=", item)) version = item.substr(8);
    if (StartsText(u"PublicKeyToken=", item)) token = item.substr(15);
  }
  const String assembly = Trim(items[0]);
  return WithSeparator(gac) + assembly + u"/" + version + u"__" + token + u"/" + assembly + u".dll";
}

// Runs tlbimp or, for ActiveX, aximp on the registered type library. Only the tlbimp case adds its
// result to the references; for ActiveX the caller adds both assemblies.
bool TQLManagedCompilerAction::GenerateInterop(TLoad& load, const TXMLNode& node, bool activeX) {
  const String name = node.GetAttribute(u"Name");
  const String shown = activeX && name.size() > 2 && name.rfind(u"Ax", 0) == 0 ? name.substr(2) : name;
  LogInfo(u"Resolving Type Library for : " + shown);
  const auto number = [&](StringView attribute) {
    return activeX ? HexValue(node.GetAttribute(attribute)) : DecimalValue(node.GetAttribute(attribute));
  };
  const String typeLib = FindTypLib(node.GetAttribute(u"Guid"), number(u"VersionMajor"), number(u"VersionMinor"),
                                    DecimalValue(node.GetAttribute(u"Lcid")));
  String tested = typeLib;
  // A type library inside a DLL can carry its resource index at the end, as in "ctl.dll\2". That
  // suffix is cut off only for the existence test; the tool gets the full text, because it needs
  // the index to pick the library.
  if (tested.size() >= 2 && tested[tested.size() - 2] == u'\\') tested.resize(tested.size() - 2);
  if (!FileExistsAt(tested)) {
    LogError(u"Unable to locate Type Library for : " + shown);
    return false;
  }
  LogInfo(String(activeX ? u"Generating AxInterop for TypeLib : " : u"Generating Interop for TypeLib : ") + typeLib);
  const String out = load.OutputFolder + u"Interop." + name + u".dll";
  const IProcessPtr process = NewActionProcess();
  process->SetExecutable(WithSeparator(GetSDKPath()) + (activeX ? u"aximp.exe" : u"tlbimp.exe"));
  process->SetHideWindow(true);
  process->SetWaitForCompletion(true);
  process->SetRedirectStdOut(true);
  process->SetRedirectStdErr(true);
  process->SetCallBack(std::dynamic_pointer_cast<IStdIOCallback>(shared_from_this()));
  String params = activeX ? Quoted(typeLib) + u" /nologo /verbose"
                          : Quoted(typeLib) + u" /out:" + Quoted(out) + u" /nologo /silent /namespace:" + Quoted(name);
  // A strong-named assembly can reference only strong-named ones, so the generated wrapper is
  // signed with the project's key when it has one.
  if (!load.KeyFile.empty()) params += u" /keyfile:" + Quoted(load.KeyFile);
  // No output name is passed to aximp, so it runs in the output folder to leave its assemblies
  // there.
  if (activeX) process->SetStartDir(load.OutputFolder);
  process->SetParams(params);
  if (process->Execute() != 0) {
    LogError(u"Interop Assembly Generation Failed!");
    return false;
  }
  LogInfo(u"Interop Assembly Generated : " + (activeX ? shown : out));
  if (!activeX) {
    Append(FReferences, u',', out);
    LogInfo(u"Adding Reference : " + out);
  }
  return true;
}

// ---- resources ---------------------------------------------------------------------------------

bool TQLManagedCompilerAction::ProcessVSEmbeddedResource(TLoad& load, const TXMLNode& node) {
  // Set again for each resource, because the license step moves the shared process to the output
  // folder, while relative file names inside a .resx are resolved from the project folder.
  load.Process->SetStartDir(load.ProjectFolder);
  const String link = GetAttributeValueString(u"Link", node);
  const String file = Absolute(link.empty() ? node.GetAttribute(u"RelPath") : link, load.ProjectFolder);
  if (!FileExistsAt(file)) {
    LogError(u"Error - File : " + file + u" - does not exist!");
    return false;
  }
  const String extension = LowerCase(ExtensionOf(file));
  const bool dependent = node.HasAttribute(u"DependentUpon");
  // A file that depends on a source file is compiled as a form resource whatever its extension,
  // because its name must come from the class in that source.
  if (dependent || extension == u".resx") {
    // Compact Framework resources need the separate compiler named in the action's options; a
    // blank setting is an error here.
    const String tool = IsCompactFramework() ? Trim(ExpandExpression(FCFResGen, false)) : load.Process->GetExecutable();
    if (tool.empty()) {
      LogError(u"Compact Framework resource compiler not specified!");
      return false;
    }
    load.Process->SetExecutable(tool);
    return dependent ? ProcessFormResx(load, file, node.GetAttribute(u"DependentUpon")) : ProcessResx(load, file);
  }
  if (extension == u".licx") return ProcessLicx(load, file);
  // The remaining kinds need no compiling and go straight to the compiler's lists: Win32
  // resources, ready-made .resources files, and anything else embedded as it is.
  if (extension == u".res")
    Append(FWin32Resources, u',', file);
  else if (extension == u".resources")
    Append(FNameSpaceResources, u',', file);
  else
    Append(FResources, u',', file);
  return true;
}

// The resource is named after its place in the project: "Res\Strings.resx" with root namespace
// "App" becomes "App.Res.Strings.resources". Code that loads the resource uses this name, so a
// change here breaks the lookup at run time, not the build.
bool TQLManagedCompilerAction::ProcessResx(TLoad& load, const String& resx) {
  String name = TPathUtils::ExtractRelativePath(resx, load.ProjectFolder);
  for (Char& c : name)
    if (c == u'\\' || c == u'/') c = u'.';
  if (!FRootNameSpace.empty()) name = FRootNameSpace + u"." + name;
  const String out = Quoted(load.Intermediate + WithoutExtension(name) + u".resources");
  if (!CompileResx(load.Process, resx, out)) {
    LogError(u"Error compiling resource : " + resx);
    return false;
  }
  // The quoted path is added, the same text that the resource compiler got.
  Append(FResources, u',', out);
  return true;
}

// A form's resources are looked up at run time by the full name of its class, so the output takes
// that name: class App.UI.Form1 in Form1.cs gives "App.UI.Form1.resources", wherever the file lies
// in the project.
bool TQLManagedCompilerAction::ProcessFormResx(TLoad& load, const String& resx, const String& dependentUpon) {
  // The source's name is relative to the folder of the .resx, not to the project folder.
  const String source = FolderOf(resx) + dependentUpon;
  if (!MakeFolder(load.Intermediate)) {
    LogError(u"Unable to create output directory : " + load.Intermediate);
    return false;
  }
  if (!FileExistsAt(source)) {
    LogError(u"File : " + source + u" - does not exist");
    LogError(u"Unable to determine namespace for resource file");
    return false;
  }
  String name;
  if (!DetectNameSpace(source, name)) {
    LogWarning(u"Warning - unable to determine resource Namespace from file : " + dependentUpon);
    LogWarning(u"          using RootNamespace + FileName");
    // The fallback assumes that the class is named after its file and sits in the root namespace:
    // "Form1.cs" with root "App" gives "App.Form1".
    name = WithoutExtension(FileNameOf(dependentUpon));
    if (!FRootNameSpace.empty()) name = FRootNameSpace + u"." + name;
  }
  // The name comes from a source file: it names a file in the intermediate folder, nothing else.
  if (!IsPlainName(name)) {
    LogError(u"Resource name is not a plain file name : " + name);
    return false;
  }
  const String out = Quoted(load.Intermediate + name + u".resources");
  if (!CompileResx(load.Process, resx, out)) {
    LogError(u"Error compiling resource : " + resx);
    return false;
  }
  Append(FResources, u',', out);
  return true;
}

// Compiles a list of licensed controls into a .licenses file for the target assembly. The license
// compiler is copied into the output folder and run there, because that is where the controls'
// assemblies and .lic files are expected.
bool TQLManagedCompilerAction::ProcessLicx(TLoad& load, const String& licxFile) {
  const String licx = Absolute(licxFile, load.ProjectFolder);
  const String lc = WithSeparator(GetSDKPath()) + u"lc.exe";
  const String copy = load.OutputFolder + u"lc.exe";
  if (!FileExistsAt(lc)) {
    LogError(u"Error compiling licenses file : License Compiler not found at : " + lc);
    return false;
  }
  load.Process->SetStartDir(load.OutputFolder);
  String params = u"/target:" + Quoted(load.AssemblyFile) + u" /complist:" + Quoted(licx);
  LogInfo(u"Processing Licenses file : " + licx);
  TStringList lines;
  std::vector<String> modules;
  try {
    lines.LoadFromFile(licx);
  } catch (const Exception& e) {
    LogError(u"Error compiling licenses file : " + e.Message());
    return false;
  }
  for (int i = 0; i < lines.Count(); ++i) {
    const String& line = lines[i];
    if (Trim(line).empty()) continue;
    LogInfo(u"Processing License string : " + line);
    TStringList fields;
    fields.SetCommaText(line);
    const String type = fields.Count() > 0 ? Trim(fields[0]) : String();
    const String assembly = fields.Count() > 1 ? Trim(fields[1]) : String();
    const String lic = load.OutputFolder + type + u".lic";
    // Only a warning, because many licensed controls do not use .lic files.
    if (!FileExistsAt(lic)) {
      LogWarning(u"Warning : Unable to locate Lic file : " + lic);
      LogWarning(
          u"Lic files need to be copied to the Bin\\<ConfigName> folder otherwise the license compiler will "
          u"not find them!");
      LogWarning(u"If the control does not use .lic files then ignore this warning.");
    }
    const String module = assembly + u".dll";
    // Several controls often come from one assembly; each module is passed once, in the order
    // first seen.
    if (!assembly.empty() && std::find(modules.begin(), modules.end(), module) == modules.end())
      modules.push_back(module);
  }
  for (const String& module : modules) {
    LogInfo(u"Adding Module : " + module);
    params += u" /i:" + Quoted(module);
  }
  // The folder goes in quotes, and a backslash right before the closing quote would be read as
  // escaping it, which would spoil the rest of the command line. The size test keeps a lone root
  // separator.
  String intermediate = load.Intermediate;
  while (intermediate.size() > 1 && (intermediate.back() == u'/' || intermediate.back() == u'\\'))
    intermediate.pop_back();
  params += u" /outdir:" + Quoted(intermediate);
  bool result = false;
  try {
    CurrentFileSystem().CopyFile(ToUtf8(lc), ToUtf8(copy));
    load.Process->SetExecutable(copy);
    load.Process->SetParams(params);
    if (load.Process->Execute() != 0) {
      LogError(u"Error compiling licenses file : " + licxFile);
    } else {
      // The license compiler names its output after the target: "App.exe" gives "App.exe.licenses"
      // in the intermediate folder.
      Append(FCompiledLicenses, u',', Quoted(WithSeparator(load.Intermediate) + load.AssemblyFile + u".licenses"));
      result = true;
    }
  } catch (const Exception& e) {
    LogError(u"Error compiling licenses file : " + e.Message());
  }
  // The copied tool is removed after success and failure alike, so that it does not stay among the
  // build's output. A failed removal does not change the result.
  try {
    CurrentFileSystem().RemoveFile(ToUtf8(copy));
  } catch (const Exception&) {
  }
  return result;
}

void TQLManagedCompilerAction::CopyConfigFiles(const TLoad& load) {
  TDirectoryListing listing;
  CurrentFileSystem().ListDirectory(ToUtf8(load.ProjectFolder), listing, true);
  for (const TDirectoryListing::TEntry& entry : listing.Entries) {
    const std::string_view file = listing.Name(entry);
    // 7 is the length of ".config", so a file with nothing before the extension is left out, as
    // are folders.
    if (entry.Kind != TFileKind::Regular || file.size() <= 7 || !file.ends_with(".config")) continue;
    const String name = FromUtf8(std::string(file));
    String target;
    // The runtime looks for an executable's settings under the executable's full name, so
    // "app.config" is copied as "App.exe.config". For a library it keeps its own name, like the
    // other configuration files.
    if (SameText(name, u"app.config") && SameText(ExtensionOf(load.AssemblyFile), u".exe")) {
      target = load.OutputFolder + load.AssemblyFile + u".config";
      LogInfo(u"Copying : " + name + u" to " + target);
    } else {
      target = load.OutputFolder + name;
      LogInfo(u"Copying : " + name + u" to Output Folder : " + load.OutputFolder);
    }
    // A copy that fails is not reported: the compile does not need it.
    try {
      CurrentFileSystem().CopyFile(ToUtf8(load.ProjectFolder) + std::string(file), ToUtf8(target));
    } catch (const Exception&) {
    }
  }
}

// ---- C#Builder ---------------------------------------------------------------------------------

bool TQLManagedCompilerAction::LoadBorlandProjectFile(const String& path) {
  // Follows the order of the Visual Studio loader, but the file is parsed as it stands, without
  // ampersand repair, and references come from the same file list as sources and resources.
  String config;
  if (!TryExpandExpression(u"ConfigName", FConfigName, config, true)) return false;
  TLoad load;
  load.Path = path;
  load.ProjectFolder = FolderOf(path);
  ResetOptions();
  TXMLDocument document;
  if (!document.Load(path)) {
    LogError(u"Error Loading Project File : " + path + u"\r\nReason : " + document.ParseError().Reason +
             u"\r\nLine   : " + IntToStr(document.ParseError().Line));
    return false;
  }
  const TXMLNode options = document.DocumentElement().SelectSingleNode(u"CSharp.Personality/Options");
  if (!options) {
    LogError(u"Unable to find Settings node in project document");
    return false;
  }
  const TXMLNode chosen = ChooseConfig(options.SelectNodes(u"OptionsSet"), config, u"OptionSet");
  if (!chosen) return false;
  LoadConfigCompilerOptionsFromProjFile(chosen);
  // The output directory is joined to the project folder as text, so it is taken as relative to
  // it.
  PrepareOutput(load, load.ProjectFolder + GetOptionValueString(u"OutputDirectory", chosen));
  const std::vector<TXMLNode> files = document.DocumentElement().SelectNodes(u"CSharp.Personality/FileList/File");
  if (files.empty()) {
    LogError(u"No Files to compile!");
    return false;
  }
  const String resgen = GetResgenPath();
  if (resgen.empty()) return false;
  load.Process = NewActionProcess();
  load.Process->SetExecutable(resgen);
  load.Process->SetRedirectStdOut(true);
  load.Process->SetCallBack(std::dynamic_pointer_cast<IStdIOCallback>(shared_from_this()));
  load.Process->SetHideWindow(true);
  load.Process->SetWaitForCompletion(true);
  load.Process->SetStartDir(load.ProjectFolder);
  load.Intermediate = WithSeparator(load.ProjectFolder + u"obj/" + config);
  // Unlike the Visual Studio loader, this one stops here when the folder cannot be made, before
  // any file is handled.
  if (!MakeFolder(load.Intermediate)) {
    LogError(u"Unable to create output directory : " + load.Intermediate);
    return false;
  }
  // Container names of pictures that are embedded without compiling; they are compared in lower
  // case.
  static const std::set<String> kPictures = {u"jpg", u"jpeg", u"bmp", u"gif", u"png", u"icon", u"cur", u"dib"};
  for (const TXMLNode& node : files) {
    const String container = node.GetAttribute(u"ContainerId");
    const String fileName = node.GetAttribute(u"FileName");
    if (container == u"CSharpCompiler") {
      Append(FFiles, u';', Absolute(fileName, load.ProjectFolder));
    } else if (container == u"ResXCompiler") {
      const String file = Absolute(fileName, load.ProjectFolder);
      // A parent marks a form's resource. Its path is made relative to the folder of the .resx
      // because ProcessFormResx puts that folder in front again: "UI\Form1.cs" as parent of
      // "UI\Form1.resx" is passed as "Form1.cs".
      const bool ok =
          node.HasAttribute(u"Parent")
              ? ProcessFormResx(load, file,
                                TPathUtils::ExtractRelativePath(
                                    Absolute(node.GetAttribute(u"Parent"), load.ProjectFolder), FolderOf(file)))
              : ProcessResx(load, file);
      if (!ok) return false;
    } else if (container == u"DotNetAssemblyCompiler") {
      // Assemblies are passed by the name in the project, without a check that they exist; finding
      // them is left to the compiler.
      Append(FReferences, u',', WithDll(fileName));
    } else if (kPictures.count(LowerCase(container))) {
      Append(FResources, u',', Absolute(fileName, load.ProjectFolder));
    }
  }
  return true;
}

// Reads only the configuration names, without touching the action's options or logging. The list
// is cleared first and filled only after the document has loaded, so a false result leaves it
// empty. True with an empty list means that the project was readable but has no configurations.
bool TQLManagedCompilerAction::LoadConfigListFromProject(const String& path, TStringList& list) {
  list.Clear();
  if (!FileExistsAt(path)) return false;
  TXMLDocument document;
  if (UpperCase(ExtensionOf(path)) == u".BDSPROJ") {
    if (!document.Load(path)) return false;
    for (const TXMLNode& node : document.DocumentElement().SelectNodes(u"CSharp.Personality/Options/OptionsSet"))
      list.Add(node.GetAttribute(u"Name"));
    return true;
  }
  // Reading the text can throw, and this method is not called through LoadProjectFile, so the
  // exception is turned into false here.
  try {
    if (!document.LoadXML(RepairAmpersands(TFileReader::LoadFromFile(path)))) return false;
  } catch (const Exception&) {
    return false;
  }
  // The element's name depends on the language, so each project compiler supplies its own; the
  // rest of the path is the same for all of them.
  for (const TXMLNode& node :
       document.DocumentElement().SelectNodes(GetCompilerTypeInProjectFile(path) + u"/Build/Settings/Config"))
    list.Add(node.GetAttribute(u"Name"));
  return true;
}

}  // namespace ql::dotnetpack

// The compiler option set.
#include "packages/delphi/options/BuildDelphiOpt.h"

#include "packages/delphi/options/DelphiOptions.h"
#include "packages/delphi/versions/NamespacePrefix.h"
#include "platform/rtl/SysUtils.h"

namespace ql::delphipack {

// The interface is declared on the base class; the class below adds the stored name and the
// properties.
QL_DEFINE_CLASS(TCustomDelphiCompilerOptions, TSerializableObject) { b.Implements<IDelphiCompilerOptions>(); }

// This table is the stored form of the option set. TargetExtension, ProjectIcon, WarningsLevel,
// NoConfig and the platform SDK names are not in it, so they are not saved with a project. A new
// option that must survive a save needs a line here as well as its accessor pair in the header.
QL_DEFINE_CLASS(TDelphiCompilerOptions, TCustomDelphiCompilerOptions) {
  using T = TDelphiCompilerOptions;
  // Names the type in stored projects; with another name, existing ones would no longer lead to
  // this class.
  b.SerializeAs(u"delphi.compileroptions");
  b.Bool(u"Optimisation", &T::GetOptimisation, &T::SetOptimisation);
  // Follows RecordFieldAlign, so it is never written.
  b.Bool(u"AlignFields", &T::GetAlignFields, &T::SetAlignFields).Stored(false);
  // Enough to restore both alignment fields, because SetRecordFieldAlign derives FAlignFields from
  // the value.
  b.Enum<TFieldAlign>(u"RecordFieldAlign", &T::GetRecordFieldAlign, &T::SetRecordFieldAlign);
  b.Bool(u"StackFrames", &T::GetStackFrames, &T::SetStackFrames);
  b.Bool(u"SafeDivide", &T::GetSafeDivide, &T::SetSafeDivide);
  b.Bool(u"VarStringChecks", &T::GetVarStringChecks, &T::SetVarStringChecks);
  b.Bool(u"BoolEval", &T::GetBoolEval, &T::SetBoolEval);
  b.Bool(u"ExtendedSyntax", &T::GetExtendedSyntax, &T::SetExtendedSyntax);
  b.Bool(u"TypedPointers", &T::GetTypedPointers, &T::SetTypedPointers);
  b.Bool(u"OpenStrings", &T::GetOpenStrings, &T::SetOpenStrings);
  b.Bool(u"HugeStrings", &T::GetHugeStrings, &T::SetHugeStrings);
  b.Bool(u"AssignableConst", &T::GetAssignableConst, &T::SetAssignableConst);
  b.Bool(u"StringChecks", &T::GetStringChecks, &T::SetStringChecks);
  b.Bool(u"RangeChecking", &T::GetRangeChecking, &T::SetRangeChecking);
  b.Bool(u"IOChecking", &T::GetIOChecking, &T::SetIOChecking);
  b.Bool(u"OverflowChecking", &T::GetOverflowChecking, &T::SetOverflowChecking);
  b.Bool(u"DebugInfo", &T::GetDebugInfo, &T::SetDebugInfo);
  b.Bool(u"LocalSymbols", &T::GetLocalSymbols, &T::SetLocalSymbols);
  b.Bool(u"ReferenceInfo", &T::GetReferenceInfo, &T::SetReferenceInfo);
  b.Bool(u"DefinitionsOnly", &T::GetDefinitionsOnly, &T::SetDefinitionsOnly);
  b.Bool(u"Assertions", &T::GetAssertions, &T::SetAssertions);
  b.Bool(u"UseDebugDCU", &T::GetUseDebugDCU, &T::SetUseDebugDCU);
  b.Enum<TQLInlining>(u"Inlining", &T::GetInlining, &T::SetInlining);
  b.Bool(u"ShowHints", &T::GetShowHints, &T::SetShowHints);
  b.Bool(u"ShowWarnings", &T::GetShowWarnings, &T::SetShowWarnings);
  // Registered as a plain integer, so a stored project holds the ordinal of TMapFileType rather
  // than its name.
  b.Integer(u"Mapfile", &T::GetMapfile, &T::SetMapfile);
  b.Bool(u"ConsoleApp", &T::GetConsoleApp, &T::SetConsoleApp);
  b.Bool(u"IncludeTD32", &T::GetIncludeTD32, &T::SetIncludeTD32);
  b.Bool(u"ExternalTD32", &T::GetExternalTD32, &T::SetExternalTD32);
  b.Bool(u"IncludeRemoteSymbols", &T::GetIncludeRemoteSymbols, &T::SetIncludeRemoteSymbols);
  b.Integer(u"LinkerOutput", &T::GetLinkerOutput, &T::SetLinkerOutput);
  b.Bool(u"IncludeNamespaces", &T::GetIncludeNamespaces, &T::SetIncludeNamespaces);
  b.Bool(u"ExportAllSymbols", &T::GetExportAllSymbols, &T::SetExportAllSymbols);
  b.Bool(u"GenerateHPP", &T::GetGenerateHPP, &T::SetGenerateHPP);
  // The two stack sizes and the image base are uint32_t; 64 bits hold their full range, where a
  // signed 32-bit property would end at 2147483647.
  b.Int64(u"MinStackSize", &T::GetMinStackSize, &T::SetMinStackSize);
  b.Int64(u"MaxStackSize", &T::GetMaxStackSize, &T::SetMaxStackSize);
  b.Int64(u"ImageBase", &T::GetImageBase, &T::SetImageBase);
  b.String(u"ExeDescription", &T::GetExeDescription, &T::SetExeDescription);
  b.String(u"OutputDir", &T::GetOutputDir, &T::SetOutputDir);
  b.String(u"UnitOutputDir", &T::GetUnitOutputDir, &T::SetUnitOutputDir);
  b.String(u"BPLOutputDir", &T::GetBPLOutputDir, &T::SetBPLOutputDir);
  b.String(u"DCPOutputDir", &T::GetDCPOutputDir, &T::SetDCPOutputDir);
  b.String(u"BPIOutputDir", &T::GetBPIOutputDir, &T::SetBPIOutputDir);
  b.String(u"HPPOutputDir", &T::GetHPPOutputDir, &T::SetHPPOutputDir);
  b.String(u"OBJOutputDir", &T::GetOBJOutputDir, &T::SetOBJOutputDir);
  b.String(u"Conditionals", &T::GetConditionals, &T::SetConditionals);
  b.String(u"SearchPath", &T::GetSearchPath, &T::SetSearchPath);
  b.String(u"LibraryPath", &T::GetLibraryPath, &T::SetLibraryPath);
  b.String(u"UnitAliases", &T::GetUnitAliases, &T::SetUnitAliases);
  b.String(u"Packages", &T::GetPackages, &T::SetPackages);
  b.Bool(u"UsePackages", &T::GetUsePackages, &T::SetUsePackages);
  b.Bool(u"AlwaysUseDOFSearchPath", &T::GetAlwaysUseDOFSearchPath, &T::SetAlwaysUseDOFSearchPath);
  b.Bool(u"AlwaysUseDelphiLibraryPath", &T::GetAlwaysUseDelphiLibraryPath, &T::SetAlwaysUseDelphiLibraryPath);
  b.Bool(u"AlwaysUseConditionalsFromDOF", &T::GetAlwaysUseConditionalsFromDOF, &T::SetAlwaysUseConditionalsFromDOF);
  // Registered with a getter alone: it returns a reference to the option set's own list, which can
  // be filled in place.
  b.Strings(u"CompilerWarnings", &T::GetCompilerWarnings);
  // The property name is plural while the accessors are singular; the registered name is the one
  // that counts for stored data.
  b.String(u"NamespacePrefixes", &T::GetNamespacePrefix, &T::SetNamespacePrefix);
  b.String(u"DefaultNamespace", &T::GetDefaultNamespace, &T::SetDefaultNameSpace);
  b.Bool(u"GenerateDocumentation", &T::GetGenerateDocumentation, &T::SetGenerateDocumentation);
  b.Bool(u"EmitRuntimeTypeInformation", &T::GetEmitRuntimeTypeInformation, &T::SetEmitRuntimeTypeInformation);
  b.Enum<TFrameWorkType>(u"FrameworkType", &T::GetFrameworkType, &T::SetFrameWorkType);
  b.String(u"CustomVCLStyles", &T::GetCustomVCLStyles, &T::SetCustomVCLStyles);
}

// The list is built on the first call and shared by later ones, hence the const reference. The
// lines have the same "-w-NAME=0" form the settings loaders produce.
const std::vector<String>& TCustomDelphiCompilerOptions::DefaultCompilerWarnings() {
  static const std::vector<String> lines = {u"-w-UNSAFE_TYPE=0", u"-w-UNSAFE_CODE=0", u"-w-UNSAFE_CAST=0"};
  return lines;
}

TCustomDelphiCompilerOptions::TCustomDelphiCompilerOptions() {
  // The lines go into the list at creation, so a loader that wants just those of its project has
  // to clear the list first.
  FCompilerWarnings.AddStrings(DefaultCompilerWarnings());
  const std::shared_ptr<TQLDelphiOptions> options = DelphiOptions();
  // Without an options object the version falls back to Delphi10_3, so an option set can be
  // created before the package's options exist.
  const TCompilerVersion version = options ? options->GetDefaultCompilerVersion() : TCompilerVersion::Delphi10_3;
  // The path is taken for Win32, since no target platform is known at this point; code compiling
  // for another platform has to set its own.
  FLibraryPath = UseRegistryForLibraryPath() ? GetLibraryPathFromRegistry(version, TPlatform::Win32)
                                             : GetDelphiLibraryPath(version, TPlatform::Win32);
}

// Loses detail: with fa4 set, writing the current true back gives fa8. That is why the property
// table leaves AlignFields out of the stored data.
void TCustomDelphiCompilerOptions::SetAlignFields(bool value) {
  FAlignFields = value;
  FRecordFieldAlign = value ? fa8 : fa1;
}

// The counterpart of SetAlignFields. Both write the two fields directly, so neither calls the
// other and the pair stays consistent: fa2 gives true, fa1 false.
void TCustomDelphiCompilerOptions::SetRecordFieldAlign(TFieldAlign value) {
  FRecordFieldAlign = value;
  FAlignFields = value != fa1;
}

void TCustomDelphiCompilerOptions::SetPlatformSDK(TPlatform platform, const String& name) {
  // The platform is the index into a fixed array, so a value outside 0 to kPlatformCount - 1 is
  // ignored here instead of writing past its end.
  const int p = static_cast<int>(platform);
  if (p >= 0 && p < kPlatformCount) FPlatformSDK[p] = name;
}

String TCustomDelphiCompilerOptions::GetPlatformSDK(TPlatform platform) const {
  const int p = static_cast<int>(platform);
  // An empty result stands both for a platform out of range and for one whose name was not set.
  return p >= 0 && p < kPlatformCount ? FPlatformSDK[p] : String();
}

// Names are appended in three steps: common, platform, framework. With "Vcl;Mine" for Win32 and
// VCL, those two stay in front and Vcl is not added again. Feeding the result back in with the
// same arguments adds nothing.
String TCustomDelphiCompilerOptions::EnsureNamespaces(StringView prefixes, TFrameWorkType framework,
                                                      TPlatform platform) {
  TStringList list;
  // Has to precede SetDelimitedText, which splits at the delimiter set at that moment;
  // DelimitedText joins with it again at the end.
  list.SetDelimiter(u';');
  list.SetDelimitedText(prefixes);
  // The check runs for each name just before it is added, so names that occur in more than one
  // group go in once, at their first place.
  auto ensure = [&list](const std::vector<const Char*>& names) {
    for (const Char* name : names)
      if (list.IndexOf(name) < 0) list.Add(name);
  };
  static const std::vector<const Char*> kWin64 = {u"Winapi", u"System.Win", u"Data.Win", u"Web.Win", u"Soap.Win"};
  // The Win64 names plus Bde.
  static const std::vector<const Char*> kWin32 = {u"Winapi",  u"System.Win", u"Data.Win",
                                                  u"Web.Win", u"Soap.Win",   u"Bde"};
  static const std::vector<const Char*> kMac = {u"System.Mac", u"Macapi", u"Posix"};
  static const std::vector<const Char*> kLinux = {u"Posix"};
  ensure(CommonNamespaces());
  // A platform without a case gets the common and framework names alone.
  switch (platform) {
    case TPlatform::Win32: ensure(kWin32); break;
    case TPlatform::Win64: ensure(kWin64); break;
    case TPlatform::OSX32:
    case TPlatform::OSX64: ensure(kMac); break;
    case TPlatform::Linux64: ensure(kLinux); break;
    default: break;
  }
  ensure(FrameworkNamespaces(framework));
  return list.DelimitedText();
}

void RegisterCompilerOptionsClass() {
  // The concrete class is registered, not its base, because it is the one that carries the stored
  // name.
  TSerializationRegistry::RegisterClass(TDelphiCompilerOptions::StaticClassInfo());
}

}  // namespace ql::delphipack

// The compiler option set of one Delphi compile action: every compiler, linker, directory,
// package and namespace setting. The action creates one, keeps it as its child object in the
// project, and the project-settings loaders fill temporary ones from a project's own files.
#pragma once

#include <array>
#include <memory>

#include "core/actions/Base.h"
#include "packages/delphi/versions/DelphiTypes.h"
#include "platform/rtl/Classes.h"

namespace ql::delphipack {

// The ordinals are what the Mapfile property stores, and LinkerOutput does the same with the enum
// below. Inserting or reordering values would change the meaning of stored projects; new ones
// belong at the end.
QL_ENUM(TMapFileType, mfNone, mfSegments, mfPublics, mfDetailed)
QL_ENUM(TLinkerOutputType, loGenerateDCU, loGenerateCOBJ, loGenerateCPlusObj, loGenerateAllCBuilder)
using TPlatformSKDArray = std::array<String, kPlatformCount>;

// The operations callers use, in their slot order (the configuration-line generator joins them
// with the compile action).
class IDelphiCompilerOptions : public virtual ISerializable {
 public:
  // As the slot order matters, a getter and its setter often stand apart: GetConditionals comes
  // well before SetConditionals. Do not sort or regroup the declarations.
  virtual String GetSearchPath() const = 0;
  virtual void SetSearchPath(const String& value) = 0;
  virtual String GetBPLOutputDir() const = 0;
  virtual String GetConditionals() const = 0;
  virtual String GetDCPOutputDir() const = 0;
  virtual String GetOutputDir() const = 0;
  virtual String GetUnitOutputDir() const = 0;
  virtual void SetBPIOutputDir(const String& value) = 0;
  virtual void SetHPPOutputDir(const String& value) = 0;
  virtual void SetOBJOutputDir(const String& value) = 0;
  virtual void SetBPLOutputDir(const String& value) = 0;
  virtual void SetConditionals(const String& value) = 0;
  virtual void SetDCPOutputDir(const String& value) = 0;
  virtual void SetOutputDir(const String& value) = 0;
  virtual void SetUnitOutputDir(const String& value) = 0;
  virtual String GetExeDescription() const = 0;
  virtual void SetExeDescription(const String& value) = 0;
  virtual bool GetConsoleApp() const = 0;
  virtual bool GetExportAllSymbols() const = 0;
  // Unsigned, as are the two stack sizes, so addresses from 0x80000000 up can be held as well.
  virtual uint32_t GetImageBase() const = 0;
  virtual bool GetIncludeNamespaces() const = 0;
  virtual bool GetGenerateHPP() const = 0;
  virtual bool GetIncludeRemoteSymbols() const = 0;
  virtual bool GetIncludeTD32() const = 0;
  virtual bool GetExternalTD32() const = 0;
  // Holds a TLinkerOutputType ordinal as a plain integer; GetMapfile does the same with
  // TMapFileType. The setters do not check the range.
  virtual int32_t GetLinkerOutput() const = 0;
  virtual int32_t GetMapfile() const = 0;
  virtual uint32_t GetMaxStackSize() const = 0;
  virtual uint32_t GetMinStackSize() const = 0;
  virtual String GetTargetExtension() const = 0;
  // Linked with AlignFields: in the implementation below, setting either one changes the other, so
  // the later call decides. Callers that need an exact alignment should set this one.
  virtual TFieldAlign GetRecordFieldAlign() const = 0;
  virtual void SetRecordFieldAlign(TFieldAlign value) = 0;
  virtual void SetConsoleApp(bool value) = 0;
  virtual void SetExportAllSymbols(bool value) = 0;
  virtual void SetImageBase(uint32_t value) = 0;
  virtual void SetIncludeNamespaces(bool value) = 0;
  virtual void SetGenerateHPP(bool value) = 0;
  virtual void SetIncludeRemoteSymbols(bool value) = 0;
  virtual void SetIncludeTD32(bool value) = 0;
  virtual void SetExternalTD32(bool value) = 0;
  virtual void SetLinkerOutput(int32_t value) = 0;
  virtual void SetMapfile(int32_t value) = 0;
  virtual void SetMaxStackSize(uint32_t value) = 0;
  virtual void SetMinStackSize(uint32_t value) = 0;
  virtual void SetTargetExtension(const String& value) = 0;
  virtual bool GetAlignFields() const = 0;
  virtual bool GetOptimisation() const = 0;
  virtual bool GetSafeDivide() const = 0;
  virtual bool GetStackFrames() const = 0;
  virtual void SetSafeDivide(bool value) = 0;
  virtual void SetAlignFields(bool value) = 0;
  virtual void SetOptimisation(bool value) = 0;
  virtual void SetStackFrames(bool value) = 0;
  virtual bool GetAssignableConst() const = 0;
  virtual bool GetBoolEval() const = 0;
  virtual bool GetExtendedSyntax() const = 0;
  virtual bool GetHugeStrings() const = 0;
  virtual bool GetOpenStrings() const = 0;
  virtual bool GetTypedPointers() const = 0;
  virtual bool GetVarStringChecks() const = 0;
  virtual void SetAssignableConst(bool value) = 0;
  virtual void SetBoolEval(bool value) = 0;
  virtual void SetExtendedSyntax(bool value) = 0;
  virtual void SetHugeStrings(bool value) = 0;
  virtual void SetOpenStrings(bool value) = 0;
  virtual void SetTypedPointers(bool value) = 0;
  virtual void SetVarStringChecks(bool value) = 0;
  virtual bool GetDebugInfo() const = 0;
  virtual bool GetIOChecking() const = 0;
  virtual bool GetLocalSymbols() const = 0;
  virtual bool GetOverflowChecking() const = 0;
  virtual bool GetRangeChecking() const = 0;
  virtual void SetDebugInfo(bool value) = 0;
  virtual void SetIOChecking(bool value) = 0;
  virtual void SetLocalSymbols(bool value) = 0;
  virtual void SetOverflowChecking(bool value) = 0;
  virtual void SetRangeChecking(bool value) = 0;
  virtual bool GetAssertions() const = 0;
  virtual bool GetDefinitionsOnly() const = 0;
  virtual bool GetReferenceInfo() const = 0;
  virtual bool GetShowHints() const = 0;
  virtual bool GetShowWarnings() const = 0;
  virtual bool GetUseDebugDCU() const = 0;
  virtual String GetBPIOutputDir() const = 0;
  virtual String GetHPPOutputDir() const = 0;
  virtual String GetOBJOutputDir() const = 0;
  // Separate from ShowWarnings, which is a stored switch; setting one does not change the other.
  virtual TCodeGearTriState GetWarningsLevel() const = 0;
  virtual void SetWarningsLevel(TCodeGearTriState value) = 0;
  virtual void SetAssertions(bool value) = 0;
  virtual void SetDefinitionsOnly(bool value) = 0;
  virtual void SetReferenceInfo(bool value) = 0;
  virtual void SetShowHints(bool value) = 0;
  virtual void SetShowWarnings(bool value) = 0;
  virtual void SetUseDebugDCU(bool value) = 0;
  virtual String GetUnitAliases() const = 0;
  virtual void SetUnitAliases(const String& value) = 0;
  virtual String GetPackages() const = 0;
  virtual void SetPackages(const String& value) = 0;
  virtual bool GetUsePackages() const = 0;
  virtual void SetUsePackages(bool value) = 0;
  // Filled when the option set is created, so it can hold a path before any caller has set one.
  virtual String GetLibraryPath() const = 0;
  virtual void SetLibraryPath(const String& value) = 0;
  virtual bool GetAlwaysUseDOFSearchPath() const = 0;
  virtual void SetAlwaysUseDOFSearchPath(bool value) = 0;
  virtual bool GetAlwaysUseDelphiLibraryPath() const = 0;
  virtual void SetAlwaysUseDelphiLibraryPath(bool value) = 0;
  virtual bool GetAlwaysUseConditionalsFromDOF() const = 0;
  virtual void SetAlwaysUseConditionalsFromDOF(bool value) = 0;
  // The option set's own list: loaders clear it and append to it.
  virtual TStringList& GetCompilerWarnings() = 0;
  // Copies the lines; the list given stays the caller's.
  virtual void SetCompilerWarnings(const TStringList& value) = 0;
  virtual String GetNamespacePrefix() const = 0;
  virtual void SetNamespacePrefix(const String& value) = 0;
  virtual String GetDefaultNamespace() const = 0;
  // Spelled with a capital S, unlike its getter. Overrides and the property table use this exact
  // spelling.
  virtual void SetDefaultNameSpace(const String& value) = 0;
  virtual bool GetGenerateDocumentation() const = 0;
  virtual void SetGenerateDocumentation(bool value) = 0;
  virtual TQLInlining GetInlining() const = 0;
  virtual void SetInlining(TQLInlining value) = 0;
  virtual bool GetStringChecks() const = 0;
  virtual void SetStringChecks(bool value) = 0;
  virtual bool GetEmitRuntimeTypeInformation() const = 0;
  virtual void SetEmitRuntimeTypeInformation(bool value) = 0;
  // Set by the settings loaders and not part of the stored data; the result may contain macros
  // such as $(BDS).
  virtual String GetProjectIcon() const = 0;
  virtual void SetProjectIcon(const String& value) = 0;
  virtual TFrameWorkType GetFrameworkType() const = 0;
  virtual void SetFrameWorkType(TFrameWorkType value) = 0;
  virtual String GetCustomVCLStyles() const = 0;
  virtual void SetCustomVCLStyles(const String& value) = 0;
  // One SDK name is kept for each platform, independent of the platform being compiled for.
  virtual void SetPlatformSDK(TPlatform platform, const String& name) = 0;
  virtual String GetPlatformSDK(TPlatform platform) const = 0;
  virtual bool GetNoConfig() const = 0;
  virtual void SetNoConfig(bool value) = 0;

  // The namespace list under the property's own name.
  String GetNamespacePrefixes() const { return GetNamespacePrefix(); }
  // Not virtual, so this pair takes no slot; it forwards to the virtual one, and an implementation
  // needs to provide that one alone.
  void SetNamespacePrefixes(const String& value) { SetNamespacePrefix(value); }
};
using IDelphiCompilerOptionsPtr = std::shared_ptr<IDelphiCompilerOptions>;

// Declares getter, setter and field in one go. The text ends at the field's name, so the place of
// use supplies the rest: "QL_DELPHI_OPTION(bool, SafeDivide) = false;" ends in "bool FSafeDivide =
// false;". Both accessors are marked override, so the interface must already declare the pair
// under exactly these names.
#define QL_DELPHI_OPTION(Type, Name)                       \
 public:                                                   \
  Type Get##Name() const override { return F##Name; }      \
  void Set##Name(Type value) override { F##Name = value; } \
                                                           \
 protected:                                                \
  Type F##Name
// A variant for texts, needed because the interface passes them as const references. Used without
// an initialiser it leaves the field an empty string.
#define QL_DELPHI_TEXT_OPTION(Name)                                 \
 public:                                                            \
  String Get##Name() const override { return F##Name; }             \
  void Set##Name(const String& value) override { F##Name = value; } \
                                                                    \
 protected:                                                         \
  String F##Name

// Thread-safety: none; it belongs to its action (or to the one generation that filled it).
class TCustomDelphiCompilerOptions : public TSerializableObject, public IDelphiCompilerOptions {
  // Pairs with the QL_DEFINE_CLASS of the same name in the .cpp file.
  QL_CLASS(TCustomDelphiCompilerOptions)

 public:
  // Most defaults are the initialisers below. The constructor adds what they cannot express: the
  // warning lines and the library path, which depends on the configured default compiler version.
  TCustomDelphiCompilerOptions();

  // The three warnings a new option set turns off.
  static const std::vector<String>& DefaultCompilerWarnings();

  // Reads a field of its own instead of comparing the alignment; that works because both setters
  // update the two fields together.
  bool GetAlignFields() const override { return FAlignFields; }
  // True gives fa8, false fa1.
  void SetAlignFields(bool value) override;
  TFieldAlign GetRecordFieldAlign() const override { return FRecordFieldAlign; }
  // Any alignment but fa1 sets AlignFields.
  void SetRecordFieldAlign(TFieldAlign value) override;
  // Gives out the member itself, so changes through the reference take effect at once; it is valid
  // as long as the option set lives.
  TStringList& GetCompilerWarnings() override { return FCompilerWarnings; }
  // For code that holds a const option set, since the interface's getter is not const. It belongs
  // to this class, not to the interface.
  const TStringList& CompilerWarnings() const { return FCompilerWarnings; }
  // Replaces the whole content, including the lines the constructor put in.
  void SetCompilerWarnings(const TStringList& value) override { FCompilerWarnings.Assign(value); }
  // Written by hand because the field is called FNamespacePrefixes, a name the macro would not
  // derive from the accessors. The text is stored as given; completing it is a separate call to
  // EnsureNamespaces.
  String GetNamespacePrefix() const override { return FNamespacePrefixes; }
  void SetNamespacePrefix(const String& value) override { FNamespacePrefixes = value; }
  // The macro cannot produce this pair either: getter and setter spell the name differently. The
  // same holds for the framework type below.
  void SetDefaultNameSpace(const String& value) override { FDefaultNamespace = value; }
  String GetDefaultNamespace() const override { return FDefaultNamespace; }
  TFrameWorkType GetFrameworkType() const override { return FFrameworkType; }
  void SetFrameWorkType(TFrameWorkType value) override { FFrameworkType = value; }
  void SetPlatformSDK(TPlatform platform, const String& name) override;
  String GetPlatformSDK(TPlatform platform) const override;

  // The prefix list completed with what the platform and framework need, entries compared
  // without case, the given ones first and in their order; joined with ";".
  static String EnsureNamespaces(StringView prefixes, TFrameWorkType framework, TPlatform platform);

  // Every use of the macros reopens the public section and leaves the class in the protected one,
  // so a plain member placed after one needs its own access label.
  QL_DELPHI_OPTION(bool, Optimisation) = true;
  QL_DELPHI_OPTION(bool, StackFrames) = false;
  QL_DELPHI_OPTION(bool, SafeDivide) = false;
  QL_DELPHI_OPTION(bool, VarStringChecks) = true;
  QL_DELPHI_OPTION(bool, BoolEval) = false;
  QL_DELPHI_OPTION(bool, ExtendedSyntax) = true;
  QL_DELPHI_OPTION(bool, TypedPointers) = false;
  QL_DELPHI_OPTION(bool, OpenStrings) = true;
  QL_DELPHI_OPTION(bool, HugeStrings) = true;
  QL_DELPHI_OPTION(bool, AssignableConst) = false;
  QL_DELPHI_OPTION(bool, StringChecks) = true;
  QL_DELPHI_OPTION(bool, RangeChecking) = false;
  QL_DELPHI_OPTION(bool, IOChecking) = true;
  QL_DELPHI_OPTION(bool, OverflowChecking) = false;
  QL_DELPHI_OPTION(bool, DebugInfo) = true;
  QL_DELPHI_OPTION(bool, LocalSymbols) = true;
  // This and DefinitionsOnly are independent fields, both on at the start. Unlike the alignment
  // pair, neither setter touches the other, so a loader has to set both.
  QL_DELPHI_OPTION(bool, ReferenceInfo) = true;
  QL_DELPHI_OPTION(bool, DefinitionsOnly) = true;
  QL_DELPHI_OPTION(bool, Assertions) = true;
  QL_DELPHI_OPTION(bool, UseDebugDCU) = false;
  QL_DELPHI_OPTION(TQLInlining, Inlining) = inOn;
  QL_DELPHI_OPTION(bool, ShowHints) = true;
  QL_DELPHI_OPTION(bool, ShowWarnings) = true;
  // Declared int32_t to match the interface and the integer property; the enum value converts
  // implicitly.
  QL_DELPHI_OPTION(int32_t, Mapfile) = mfNone;
  QL_DELPHI_OPTION(bool, ConsoleApp) = false;
  QL_DELPHI_OPTION(bool, IncludeTD32) = false;
  QL_DELPHI_OPTION(bool, ExternalTD32) = true;
  QL_DELPHI_OPTION(bool, IncludeRemoteSymbols) = false;
  // IncludeNamespaces, ExportAllSymbols and GenerateHPP are not derived from this value. A loader
  // that reads one combined setting, such as JPHNE in a .dproj, sets each of them itself.
  QL_DELPHI_OPTION(int32_t, LinkerOutput) = loGenerateDCU;
  QL_DELPHI_OPTION(bool, IncludeNamespaces) = false;
  QL_DELPHI_OPTION(bool, ExportAllSymbols) = false;
  QL_DELPHI_OPTION(bool, GenerateHPP) = false;
  // 16 KB, and 1 MB for the maximum below. Each setter stores its number without looking at the
  // other, so callers are to pass a minimum that does not exceed the maximum.
  QL_DELPHI_OPTION(uint32_t, MinStackSize) = 16384;
  QL_DELPHI_OPTION(uint32_t, MaxStackSize) = 1048576;
  // 4194304 in decimal, which is how a .dof writes it. A loader may replace it even when the
  // project has no usable value: a refused one in a .dproj gives 0.
  QL_DELPHI_OPTION(uint32_t, ImageBase) = 0x400000;
  // This and the texts down to SearchPath start empty, which means not set.
  QL_DELPHI_TEXT_OPTION(ExeDescription);
  QL_DELPHI_TEXT_OPTION(OutputDir);
  QL_DELPHI_TEXT_OPTION(UnitOutputDir);
  QL_DELPHI_TEXT_OPTION(BPLOutputDir);
  QL_DELPHI_TEXT_OPTION(DCPOutputDir);
  QL_DELPHI_TEXT_OPTION(BPIOutputDir);
  QL_DELPHI_TEXT_OPTION(HPPOutputDir);
  QL_DELPHI_TEXT_OPTION(OBJOutputDir);
  QL_DELPHI_TEXT_OPTION(Conditionals);
  QL_DELPHI_TEXT_OPTION(SearchPath);
  // Has no initialiser because the constructor assigns it.
  QL_DELPHI_TEXT_OPTION(LibraryPath);
  // Pairs of Alias=Unit, each closed by ";", the last one too. The .dproj loader's default has no
  // ";" at the end, so compare such lists by entry and not as whole texts.
  QL_DELPHI_TEXT_OPTION(UnitAliases) = u"WinTypes=Windows;WinProcs=Windows;DbiTypes=BDE;DbiProcs=BDE;DbiErrs=BDE;";
  QL_DELPHI_TEXT_OPTION(Packages);
  QL_DELPHI_OPTION(bool, UsePackages) = false;
  QL_DELPHI_OPTION(bool, AlwaysUseDOFSearchPath) = false;
  QL_DELPHI_OPTION(bool, AlwaysUseDelphiLibraryPath) = false;
  QL_DELPHI_OPTION(bool, AlwaysUseConditionalsFromDOF) = false;
  QL_DELPHI_OPTION(bool, GenerateDocumentation) = false;
  QL_DELPHI_OPTION(bool, EmitRuntimeTypeInformation) = false;
  QL_DELPHI_TEXT_OPTION(CustomVCLStyles);
  // Set for one compile, never stored.
  QL_DELPHI_OPTION(TCodeGearTriState, WarningsLevel) = wsTrue;
  // Like WarningsLevel, this option, ProjectIcon and NoConfig are missing from the property table,
  // so an option set read from a project has their initial values.
  QL_DELPHI_TEXT_OPTION(TargetExtension);
  QL_DELPHI_TEXT_OPTION(ProjectIcon);
  QL_DELPHI_OPTION(bool, NoConfig) = false;

 protected:
  // The initial values of this and the next field have to agree, true with fa8, because the
  // setters that keep them in step have not run yet.
  bool FAlignFields = true;
  TFieldAlign FRecordFieldAlign = fa8;
  // Held by value and changed in place through GetCompilerWarnings.
  TStringList FCompilerWarnings;
  String FNamespacePrefixes;
  String FDefaultNamespace;
  // With None the project has not chosen a framework; EnsureNamespaces takes the framework as an
  // argument and does not read this field.
  TFrameWorkType FFrameworkType = TFrameWorkType::None;
  // Indexed by the ordinal of TPlatform; SetPlatformSDK and GetPlatformSDK check the range before
  // they use it.
  TPlatformSKDArray FPlatformSDK;
};

#undef QL_DELPHI_OPTION
#undef QL_DELPHI_TEXT_OPTION

// The class that is created and stored ("delphi.compileroptions").
class TDelphiCompilerOptions final : public TCustomDelphiCompilerOptions {
  // Adds no state or behaviour: the options live in the base class, and this one supplies the
  // registered name and the property table.
  QL_CLASS(TDelphiCompilerOptions)
};

// Registers TDelphiCompilerOptions with the serialization registry (again: no change).
void RegisterCompilerOptionsClass();

}  // namespace ql::delphipack

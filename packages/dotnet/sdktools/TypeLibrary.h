// The type-library tools: a COM type library exported from an assembly, an interop assembly
// imported from a type library.
// Thread-safety: an action runs on one thread at a time.
#pragma once

#include "packages/dotnet/sdktools/SDKTool.h"
#include "platform/rtl/Classes.h"

namespace ql::dotnetpack {

// Models two command-line actions, one that runs TLBExp.exe on an assembly and one that runs
// TLBImp.exe on a type library. Each is split into a base class, which names the tool and calls
// InitDefaultVersion in its constructor, and a final class, which holds the options. Setters store
// raw text and expand nothing. Validate then tests that raw text for blanks, and GetCommandLine
// expands it and fills the builder. The fields are the only link between these steps, so options
// must be set before either method is called.
class TTLBExportBaseAction : public TMaskedToolAction<TQLDotNetAction> {
  QL_CLASS(TTLBExportBaseAction)
 public:
  TTLBExportBaseAction();
  TQLDotNetToolType GetDotNetToolType() const override { return ttSDK; }
  String GetDotNetTool() const override { return u"TLBExp.exe"; }
};

// The export options. Assembly and output file are required by Validate; the names file and the
// two switches may be left unset, and then add nothing to the command line.
class TTLBExportAction final : public TTLBExportBaseAction {
  QL_ACTION_CLASS(TTLBExportAction)
 public:
  int GetHelpTopicID() const override { return 2730; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DotNetTLBExport.html"; }
  String GetFormattedDescription() const override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;

  String GetOutputFile() const { return FOutputFile; }
  void SetOutputFile(const String& value) { FOutputFile = value; }
  String GetAssemblyName() const { return FAssemblyName; }
  void SetAssemblyName(const String& value) { FAssemblyName = value; }
  bool GetNoLogo() const { return FNoLogo; }
  void SetNoLogo(bool value) { FNoLogo = value; }
  bool GetSilent() const { return FSilent; }
  void SetSilent(bool value) { FSilent = value; }
  String GetNamesCaseFile() const { return FNamesCaseFile; }
  void SetNamesCaseFile(const String& value) { FNamesCaseFile = value; }

 private:
  // Unexpanded text; expansion happens in local variables of GetCommandLine, so running the action
  // leaves these unchanged.
  String FOutputFile, FAssemblyName, FNamesCaseFile;
  bool FNoLogo = false, FSilent = false;
};

// The import counterpart of the export base: it fixes the tool and the SDK as its source, and
// leaves the options to the derived class.
class TTLBImportBaseAction : public TMaskedToolAction<TQLDotNetAction> {
  QL_CLASS(TTLBImportBaseAction)
 public:
  TTLBImportBaseAction();
  TQLDotNetToolType GetDotNetToolType() const override { return ttSDK; }
  String GetDotNetTool() const override { return u"TLBImp.exe"; }
};

// The import options. Only the type library name and the assembly output file are checked by
// Validate; the other texts are skipped when they expand to nothing.
class TTLBImportAction final : public TTLBImportBaseAction {
  QL_ACTION_CLASS(TTLBImportAction)
 public:
  int GetHelpTopicID() const override { return 2720; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DotNetTLBImport.html"; }
  String GetFormattedDescription() const override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;

  String GetTypeLibraryName() const { return FTypeLibraryName; }
  void SetTypeLibraryName(const String& value) { FTypeLibraryName = value; }
  String GetAssemblyOutFile() const { return FAssemblyOutFile; }
  void SetAssemblyOutFile(const String& value) { FAssemblyOutFile = value; }
  String GetNamespace() const { return FNamespace; }
  void SetNamespace(const String& value) { FNamespace = value; }
  String GetAsmVersion() const { return FAsmVersion; }
  void SetAsmVersion(const String& value) { FAsmVersion = value; }
  // Returns the live list, not a copy, so edits through it change the action, and the reference
  // must not outlive the action.
  TStringList& GetReferences() { return FReferences; }
  String GetPublicKeyFile() const { return FPublicKeyFile; }
  void SetPublicKeyFile(const String& value) { FPublicKeyFile = value; }
  String GetKeyFile() const { return FKeyFile; }
  void SetKeyFile(const String& value) { FKeyFile = value; }
  String GetKeyContainer() const { return FKeyContainer; }
  void SetKeyContainer(const String& value) { FKeyContainer = value; }
  bool GetDelaySign() const { return FDelaySign; }
  void SetDelaySign(bool value) { FDelaySign = value; }
  bool GetAllowUnsafe() const { return FAllowUnsafe; }
  void SetAllowUnsafe(bool value) { FAllowUnsafe = value; }
  bool GetNoLogo() const { return FNoLogo; }
  void SetNoLogo(bool value) { FNoLogo = value; }
  bool GetSilent() const { return FSilent; }
  void SetSilent(bool value) { FSilent = value; }
  bool GetVerbose() const { return FVerbose; }
  void SetVerbose(bool value) { FVerbose = value; }
  bool GetPrimary() const { return FPrimary; }
  void SetPrimary(bool value) { FPrimary = value; }
  bool GetSysArray() const { return FSysArray; }
  void SetSysArray(bool value) { FSysArray = value; }
  bool GetTransform() const { return FTransform; }
  void SetTransform(bool value) { FTransform = value; }
  bool GetStrictRef() const { return FStrictRef; }
  void SetStrictRef(bool value) { FStrictRef = value; }
  String GetResourceID() const { return FResourceID; }
  void SetResourceID(const String& value) { FResourceID = value; }

 private:
  // FResourceID has no switch of its own: GetCommandLine appends it to the type library path after
  // a backslash.
  String FTypeLibraryName, FAssemblyOutFile, FNamespace, FAsmVersion, FPublicKeyFile, FKeyFile, FKeyContainer,
      FResourceID;
  TStringList FReferences;
  // Each flag stands for one fixed switch, and all start off, so a new action adds none of them.
  bool FDelaySign = false, FAllowUnsafe = false, FNoLogo = false, FSilent = false, FVerbose = false, FPrimary = false,
       FSysArray = false, FTransform = false, FStrictRef = false;
};

}  // namespace ql::dotnetpack

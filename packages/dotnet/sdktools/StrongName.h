// The strong-name tool's five operations (generate, verify, install, extract, re-sign) and the
// three free-argument runners of sn, al and aspnet_regiis.
// Thread-safety: an action runs on one thread at a time; output arrives on the reader thread.
#pragma once

#include <atomic>

#include "packages/dotnet/sdktools/SDKTool.h"

namespace ql::dotnetpack {

// Models command lines for three .NET tools as action classes. The fields hold unexpanded text set
// by a page or by loading; Validate reports blank ones, GetCommandLine expands them and fills a
// builder, and InterpretResult turns the exit code into success or failure where a class overrides
// it. Each tool has a base class that names its executable and tool type. TFreeArgumentRunner is a
// template layered between such a base and a final class, adding the same options and folder to
// each tool. The ASP.NET runner also shares a flag between GetCommandLine, the output handlers and
// InterpretResult, in that order.
QL_ENUM(TSNExtractFromType, extractFromKeyFile, extractFromAssembly, extractFromContainer)
QL_ENUM(TSNExtractToType, extractToKeyFile, extractToCSV, extractToClipboard)

class TSNBaseAction : public TMaskedToolAction<TQLDotNetAction> {
  QL_CLASS(TSNBaseAction)
 public:
  TSNBaseAction();
  // The sn actions inherit this pair, so the concrete classes differ only in arguments, page data
  // and result handling.
  TQLDotNetToolType GetDotNetToolType() const override { return ttSDK; }
  String GetDotNetTool() const override { return u"sn.exe"; }
};

class TSNGenerateKeyPair final : public TSNBaseAction {
  QL_ACTION_CLASS(TSNGenerateKeyPair)
 public:
  int GetHelpTopicID() const override { return 2660; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DotNetGenerateKeyPair.html"; }
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;

  String GetOutputFile() const { return FOutputFile; }
  void SetOutputFile(const String& value) { FOutputFile = value; }

 private:
  // Kept as typed, expressions included. GetCommandLine expands into a local, so the stored text
  // survives repeated runs.
  String FOutputFile;
};

class TSNVerifyAssembly final : public TSNBaseAction {
  QL_ACTION_CLASS(TSNVerifyAssembly)
 public:
  int GetHelpTopicID() const override { return 2670; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DotNetVerifyAssembly.html"; }
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  // FailIfValid inverts the test: exit code 0 succeeds by default and fails when the flag is set,
  // while exit code 1 does the opposite.
  bool InterpretResult(uint32_t exitCode) override { return FFailIfValid ? exitCode != 0 : exitCode == 0; }

  String GetAssembly() const { return FAssembly; }
  void SetAssembly(const String& value) { FAssembly = value; }
  bool GetForce() const { return FForce; }
  void SetForce(bool value) { FForce = value; }
  bool GetFailIfValid() const { return FFailIfValid; }
  void SetFailIfValid(bool value) { FFailIfValid = value; }

 private:
  String FAssembly;
  // Chooses between the -v and -vf switches.
  bool FForce = false;
  bool FFailIfValid = false;
};

class TSNInstallKeyPair final : public TSNBaseAction {
  QL_ACTION_CLASS(TSNInstallKeyPair)
 public:
  int GetHelpTopicID() const override { return 2680; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DotNetInstallKeyPair.html"; }
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;

  String GetKeyFile() const { return FKeyFile; }
  void SetKeyFile(const String& value) { FKeyFile = value; }
  String GetContainerFile() const { return FContainerFile; }
  void SetContainerFile(const String& value) { FContainerFile = value; }

 private:
  // Despite its name, FContainerFile is passed to the tool as the container, the second value
  // after the -i switch.
  String FKeyFile, FContainerFile;
};

// The two type fields act as selectors over the five text fields: one picks the source, the other
// the target. Texts for unselected types are kept but neither validated nor expanded.
class TSNExtractPublicKey final : public TSNBaseAction {
  QL_ACTION_CLASS(TSNExtractPublicKey)
 public:
  int GetHelpTopicID() const override { return 2690; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DotNetExtractPublicKey.html"; }
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;

  String GetFromKeyFile() const { return FFromKeyFile; }
  void SetFromKeyFile(const String& value) { FFromKeyFile = value; }
  String GetFromAssembly() const { return FFromAssembly; }
  void SetFromAssembly(const String& value) { FFromAssembly = value; }
  String GetFromContainer() const { return FFromContainer; }
  void SetFromContainer(const String& value) { FFromContainer = value; }
  String GetToKeyFile() const { return FToKeyFile; }
  void SetToKeyFile(const String& value) { FToKeyFile = value; }
  String GetToCSV() const { return FToCSV; }
  void SetToCSV(const String& value) { FToCSV = value; }
  TSNExtractFromType GetExtractFromType() const { return FExtractFromType; }
  void SetExtractFromType(TSNExtractFromType value) { FExtractFromType = value; }
  TSNExtractToType GetExtractToType() const { return FExtractToType; }
  void SetExtractToType(TSNExtractToType value) { FExtractToType = value; }

 private:
  String FFromKeyFile, FFromAssembly, FFromContainer, FToKeyFile, FToCSV;
  // The page converts these enums to and from array positions, so reordering the enumerators means
  // reordering the arrays there as well.
  TSNExtractFromType FExtractFromType = extractFromKeyFile;
  TSNExtractToType FExtractToType = extractToKeyFile;
};

class TSNResignAssembly final : public TSNBaseAction {
  QL_ACTION_CLASS(TSNResignAssembly)
 public:
  int GetHelpTopicID() const override { return 2700; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DotNetResignAssembly.html"; }
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;

  String GetAssembly() const { return FAssembly; }
  void SetAssembly(const String& value) { FAssembly = value; }
  String GetKeyFile() const { return FKeyFile; }
  void SetKeyFile(const String& value) { FKeyFile = value; }
  String GetContainer() const { return FContainer; }
  void SetContainer(const String& value) { FContainer = value; }
  bool GetUseKeyFile() const { return FUseKeyFile; }
  void SetUseKeyFile(bool value) { FUseKeyFile = value; }

 private:
  // FKeyFile and FContainer are alternatives. Both are stored, and FUseKeyFile says which one is
  // used, so switching back and forth loses nothing.
  String FAssembly, FKeyFile, FContainer;
  bool FUseKeyFile = true;
};

// The user's own arguments for a tool, run in the folder the user names.
template <class Base>
class TFreeArgumentRunner : public Base {
 public:
  // The options go to AddFreeArguments as stored, and its result is returned unchanged.
  // TASPIISRegGeneric overrides this method and calls it in turn to keep track of success.
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override {
    return AddFreeArguments(*this, FOptions, builder);
  }
  // The folder offered by the caller is ignored in favour of the user's own.
  String GetStartingDir(const String&) override { return FreeArgumentsFolder(*this, FStartDir); }

  String GetOptions() const { return FOptions; }
  void SetOptions(const String& value) { FOptions = value; }
  String GetStartDir() const { return FStartDir; }
  void SetStartDir(const String& value) { FStartDir = value; }

 protected:
  // The validation of the working folder, under the name the runner's page uses.
  bool ValidateStartDir(const std::shared_ptr<IQLActionValidationError>& error, const Char* name, const Char* message) {
    // Tests the raw text only, so a folder expression that expands to nothing still passes here.
    // The error object is used only when the folder is blank, and must not be null then.
    if (!FStartDir.empty()) return true;
    error->AddError(name, message, nullptr);
    return false;
  }

 private:
  // Private on purpose of access: the final classes reach the folder through ValidateStartDir or
  // the public accessors.
  String FOptions, FStartDir;
};

// Needs no GetCommandLine of its own; the template supplies it, and TSNBaseAction supplies the
// tool.
class TSNGenericSN final : public TFreeArgumentRunner<TSNBaseAction> {
  QL_ACTION_CLASS(TSNGenericSN)
 public:
  int GetHelpTopicID() const override { return 2740; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DotNetRunSN.html"; }
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
};

// Differs from the sn base in its tool type, ttBoth where that one has ttSDK.
class TALBaseAction : public TMaskedToolAction<TQLDotNetAction> {
  QL_CLASS(TALBaseAction)
 public:
  TALBaseAction();
  TQLDotNetToolType GetDotNetToolType() const override { return ttBoth; }
  String GetDotNetTool() const override { return u"al.exe"; }
};

class TALGenericAL final : public TFreeArgumentRunner<TALBaseAction> {
  QL_ACTION_CLASS(TALGenericAL)
 public:
  int GetHelpTopicID() const override { return 2750; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DotNetAL.html"; }
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
};

// Uses ttFramework, so this tool is looked up under a different type from sn and al.
class TASPIISRegBaseAction : public TMaskedToolAction<TQLDotNetAction> {
  QL_CLASS(TASPIISRegBaseAction)
 public:
  TASPIISRegBaseAction();
  TQLDotNetToolType GetDotNetToolType() const override { return ttFramework; }
  String GetDotNetTool() const override { return u"Aspnet_regiis.exe"; }
};

// Fails a run whose tool printed its usage screen or anything on standard error, whatever it exits with.
class TASPIISRegGeneric final : public TFreeArgumentRunner<TASPIISRegBaseAction> {
  QL_ACTION_CLASS(TASPIISRegGeneric)
 public:
  int GetHelpTopicID() const override { return 2760; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DotNetASPIISReg.html"; }
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  void OnStdOutText(const String& text) override;
  void OnStdErrText(const String& text) override;
  // Both conditions must hold: exit code 0 with a recorded failure still fails, and so does a
  // non-zero code with no suspicious output.
  bool InterpretResult(uint32_t exitCode) override { return exitCode == 0 && FSucceeded; }

 private:
  // Atomic because the output handlers clear it on the reader thread while the action's own thread
  // sets and reads it. It starts false, so an action that never built a command line does not
  // count as successful.
  std::atomic<bool> FSucceeded{false};
};

}  // namespace ql::dotnetpack

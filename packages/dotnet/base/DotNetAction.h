// The base of the actions that run one tool of the .NET framework or SDK: which version the action
// uses (its own choice or the system default), where the tool lies for that version and bitness,
// the check that the version is new enough and installed, the tool's folder as the start folder.
// Thread-safety: an action runs on one thread at a time; the framework list is the process's.
#pragma once

#include "core/actions/ExecuteBaseAction.h"
#include "core/scripting/DotNetFrameWork.h"

namespace ql {
QL_ENUM_INFO(TQLDotNetToolType, ttNone, ttFramework, ttSDK, ttBoth)
QL_ENUM_INFO(TQLDotNetArchitectureVer, ta32, ta64)
}  // namespace ql

namespace ql::dotnetpack {

// The framework list, or none when it cannot be read (its error in `error`, reported before a run).
IDotNetFrameWorkInfoServicePtr FrameworkList(String* error = nullptr);
// The framework of the hosted version as the list writes it, or "None".
String GetDefaultFrameworkVersion();
// The hosted framework's version when it has an SDK, else the last framework of the list with one,
// else "None".
String GetDefaultSDKVersion();
// An action's name described by its list of files: the name alone for none, the one file in
// brackets, or "[ <label>: <count> ]".
String ListDescription(const String& name, const TStringList& items, StringView label);

class TQLDotNetAction : public TQLExecuteAbstractAction {
  QL_CLASS(TQLDotNetAction)

 public:
  TQLDotNetAction();

  virtual String GetMinimumSDKVersion() const { return u"v1.0"; }
  virtual TQLDotNetToolType GetDotNetToolType() const = 0;
  // The tool's file name; for ttNone the whole path.
  virtual String GetDotNetTool() const = 0;

  bool GetOverrideSDKDefault() const { return FOverrideSDKDefault; }
  void SetOverrideSDKDefault(bool value) { FOverrideSDKDefault = value; }
  TQLDotNetArchitectureVer GetArchitecture() const { return FArchitecture; }
  void SetArchitecture(TQLDotNetArchitectureVer value) { FArchitecture = value; }
  // The stored version while the action overrides the default, else the default of its tool kind.
  String GetSDKVersion() const;
  // Kept only while the action overrides the default.
  void SetSDKVersion(const String& value);

  bool IsValidSDKVersion(const String& version) const;
  String GetFrameWorkPath() const;
  String GetSDKPath() const;

  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  void GetHiddenProperties(TStringList& props) override;
  String GetExecutable() override;
  bool BeforeGetCommandLine() override;
  // The tools' standard error counts as their output: it is redirected into it.
  void OnStdErrText(const String& text) override { OnStdOutText(text); }

 protected:
  // The version a new action starts with; run by the constructor of the class that answers the
  // tool questions (a C++ base constructor cannot ask them).
  void InitDefaultVersion();

 private:
  IQLDotNetFrameWorkPtr Framework() const;

  bool FOverrideSDKDefault = false;
  String FSDKVersion;
  TQLDotNetArchitectureVer FArchitecture = ta32;
};

}  // namespace ql::dotnetpack

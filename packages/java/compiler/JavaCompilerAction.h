// "Java Compiler": compiles Java sources with the JDK it names, through the compiler adapter of that
// JDK's compiler type; the compiler-specific settings are its child object.
// Thread-safety: an action runs on one thread; TerminateAction may come from another.
#pragma once

#include <mutex>

#include "core/actions/Base.h"
#include "packages/java/compiler/CompilerSupport.h"

namespace ql::javapack {

class TCustomJavaCompilerAction : public TQLAction {
  QL_CLASS(TCustomJavaCompilerAction)

 public:
  TCustomJavaCompilerAction();

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  void Loaded() override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyAlias(TStringList& alias) override;
  void TerminateAction() override;

#define QL_JAVA_TEXT(Name)                     \
  String Get##Name() const { return F##Name; } \
  void Set##Name(const String& value) {        \
    if (F##Name != value) F##Name = value;     \
  }
  QL_JAVA_TEXT(BaseDirectory)
  QL_JAVA_TEXT(ClassPath)
  QL_JAVA_TEXT(DestDirectory)
  QL_JAVA_TEXT(SourcePath)
  QL_JAVA_TEXT(Encoding)
  QL_JAVA_TEXT(JVMOptions)
  QL_JAVA_TEXT(BootClassPath)
  QL_JAVA_TEXT(ExtDirs)
  QL_JAVA_TEXT(AdditionalArgs)
  QL_JAVA_TEXT(SourceFiles)
  QL_JAVA_TEXT(JDK)
  QL_JAVA_TEXT(CompilerType)
#undef QL_JAVA_TEXT
  bool GetAssertions() const { return FAssertions; }
  // Stays true only while the target allows assertions (TargetAllowsAssertions).
  void SetAssertions(bool value) { FAssertions = value && TargetAllowsAssertions(FTarget); }
  bool GetDisableWarnings() const { return FDisableWarnings; }
  void SetDisableWarnings(bool value) { FDisableWarnings = value; }
  bool GetVerbose() const { return FVerbose; }
  void SetVerbose(bool value) { FVerbose = value; }
  bool GetDeprecation() const { return FDeprecation; }
  void SetDeprecation(bool value) { FDeprecation = value; }
  TJavaDebugOptions GetDebugOptions() const { return FDebugOptions; }
  void SetDebugOptions(TJavaDebugOptions value) { FDebugOptions = value; }
  TJavaTarget GetTarget() const { return FTarget; }
  // A target that allows no assertions clears Assertions.
  void SetTarget(TJavaTarget value);

  IQLJavaCompilerSettingsPtr GetCompilerSettings() const { return FCompilerSettings; }
  void SetCompilerSettings(const IQLJavaCompilerSettingsPtr& value) { FCompilerSettings = value; }
  std::shared_ptr<TObject> CompilerSettingsObject() const;

 protected:
  bool Execute() override;

 private:
  // New settings for the compiler type (none when it has no settings class), which CompilerType
  // then names.
  void MakeSettingsFor(const String& compilerType);

  String FBaseDirectory, FClassPath, FDestDirectory, FSourcePath, FEncoding, FJVMOptions, FBootClassPath, FExtDirs,
      FAdditionalArgs, FSourceFiles, FJDK, FCompilerType;
  bool FAssertions = true;
  bool FDisableWarnings = true;
  bool FVerbose = false;
  bool FDeprecation = false;
  TJavaDebugOptions FDebugOptions{doSource, doLines};
  TJavaTarget FTarget = jt14;
  IQLJavaCompilerSettingsPtr FCompilerSettings;
  std::mutex FStopLock;  // guards FStop against TerminateAction
  TQLEventPtr FStop;     // only while a run is under way
};

class TQLJavaCompilerAction final : public TCustomJavaCompilerAction {
  QL_ACTION_CLASS(TQLJavaCompilerAction)
 public:
  String GetQuickHelpFilename() const override { return u"Plugins\\JavaCompiler.html"; }
  int GetHelpTopicID() const override { return 2270; }
};

}  // namespace ql::javapack

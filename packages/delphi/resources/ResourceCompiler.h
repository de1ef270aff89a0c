// "Embarcadero Resource Compiler": compiles one resource script with brcc32, cgrc, rc or
// resinator of an installed release, found under that release's root folder variable.
// Thread-safety: an action runs on one thread at a time; a stop request may come from any thread.
#pragma once

#include <mutex>
#include <vector>

#include "core/actions/Base.h"
#include "core/process/Event.h"
#include "packages/delphi/versions/DelphiTypes.h"

namespace ql::delphipack {

// A fixed underlying type: a stored value outside the list is kept and shows as brcc32.
enum TResCompiler : int { brcc32, cgrc, rc, resinator };
QL_ENUM_INFO(TResCompiler, brcc32, cgrc, rc, resinator)

// The IDE's editors of the action's properties, as models. The version list offers the releases in
// the property page's order (Delphi 3 to 7, Delphi 2005 to 13, then C++ Builder 3 to 6) under the
// release table's names, so that what is shown and stored is the release of that ordinal.
struct TResourceCompilerVersionEditor {
  static std::vector<TCompilerVersion> Versions();
  // The display name of a stored value; empty for a value outside the table.
  static String GetValue(int32_t value);
  // The ordinal of a display name; a name not in the list stores Delphi 5 (2).
  static int32_t SetValue(StringView name);
};

struct TScriptFileEditor {
  static constexpr const Char* DefaultExt = u"*.rc";
  static constexpr const Char* Filter = u"Resource Scripts (*.rc)|*.rc";
  static constexpr const Char* Title = u"Select Resource Script";
};

class TBorlandResourceCompilerAction final : public TQLAction {
  QL_ACTION_CLASS(TBorlandResourceCompilerAction)

 public:
  TBorlandResourceCompilerAction();

  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  String GetFormattedDescription() const override;
  void GetPropertyHelp(TStringList& desc) override;
  void GetPropertyAlias(TStringList& alias) override;
  void TerminateAction() override;
  int GetHelpTopicID() const override { return 660; }
  String GetQuickHelpFilename() const override { return u"Plugins\\BorlandResourceCompiler.html"; }

  // The program of the current settings under the root folder, and its arguments.
  String GetProgram(const String& root) const;
  String GetCommandLine();

  String GetScriptFile() const { return FScriptFile; }
  void SetScriptFile(const String& value) { FScriptFile = value; }
  String GetOutputFileName() const { return FOutputFileName; }
  void SetOutputFileName(const String& value) { FOutputFileName = value; }
  bool GetVerboseOutput() const { return FVerboseOutput; }
  void SetVerboseOutput(bool value) { FVerboseOutput = value; }
  int32_t GetCompilerVersion() const { return FCompilerVersion; }
  void SetCompilerVersion(int32_t value) { FCompilerVersion = value; }
  String GetIncludePath() const { return FIncludePath; }
  void SetIncludePath(const String& value) { FIncludePath = value; }
  bool GetEnableMBCS() const { return FEnableMBCS; }
  void SetEnableMBCS(bool value) { FEnableMBCS = value; }
  String GetExtraParams() const { return FExtraParams; }
  void SetExtraParams(const String& value) { FExtraParams = value; }
  TResCompiler GetResCompiler() const { return FResCompiler; }
  void SetResCompiler(TResCompiler value) { FResCompiler = value; }

 protected:
  bool Execute() override;

 private:
  // Before Delphi 2010 only brcc32 exists.
  TResCompiler EffectiveCompiler() const;
  String Options(bool withMBCS);

  String FScriptFile;
  String FOutputFileName;
  bool FVerboseOutput = false;
  int32_t FCompilerVersion = Ord(TCompilerVersion::Delphi10_3);
  String FIncludePath;
  bool FEnableMBCS = false;
  String FExtraParams;
  TResCompiler FResCompiler = rc;
  std::mutex FStopLock;
  TQLEventPtr FStop;  // the run's stop event; none between runs
};

}  // namespace ql::delphipack

// The global "Pascal Analyzer" options (machine INI, section "PAL"): where palcmd lives, whether
// its command line is logged, which switches an old release takes, and the defaults of new actions.
#pragma once

#include "core/appservices/options/Options.h"
#include "packages/delphi/analysis/PALConst.h"

namespace ql::delphipack {

// Thread-safety: the options service owns it; actions read it without locks once loaded.
class TPALOptions final : public TQLOptionsObject {
  QL_CLASS(TPALOptions)

 public:
  TPALOptions() = default;
  static String GetName() { return u"Pascal Analyzer"; }
  static String GetCategory() { return u"Source Code Tools"; }
  TQLOptionsObjectClassRef GetClass() const override;
  String GetOptionKey() const override { return u"PAL"; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;

  String GetPALLocation() const { return FPALLocation; }
  void SetPALLocation(const String& value) { Change(FPALLocation, value); }
  bool GetPALDebugLogging() const { return FPALDebugLogging; }
  void SetPALDebugLogging(bool value) { Change(FPALDebugLogging, value); }
  bool GetQuiet() const { return FQuiet; }
  void SetQuiet(bool value) { Change(FQuiet, value); }
  int32_t GetPALVersion() const { return FPALVersion; }
  void SetPALVersion(int32_t value) { Change(FPALVersion, value); }
  TPALCompilerVersion GetDefaultCompiler() const { return FDefaultCompiler; }
  void SetDefaultCompiler(TPALCompilerVersion value) { Change(FDefaultCompiler, value); }

 private:
  String FPALLocation;
  bool FPALDebugLogging = true;
  bool FQuiet = false;
  int32_t FPALVersion = 9;
  TPALCompilerVersion FDefaultCompiler = CD11W32;
};

// The registered options object, or none.
std::shared_ptr<TPALOptions> PALOptions();
void RegisterPALOptions();

}  // namespace ql::delphipack

// The "Help and Manual" option page: the help compiler's location for each major version 3 to 10
// (machine INI, section "HM3"), empty entries filled from the tool's registry entries on every
// load; the code page of the parameters files; and the page's frame model.
// Thread-safety: none; the options service owns the page.
#pragma once

#include "core/appservices/options/Options.h"
#include "platform/vcl/Controls.h"

namespace ql::helpauthpack {

QL_ENUM(THelpAndManualVersion, hm3, hm4, hm5, hm53, hm6, hm7, hm8, hm9, hm10)

class TQLHM3Options;

// The versions with a location setting of their own, each given to X.
#define QL_HM_LOCATION_VERSIONS(X) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10)

class IQLHM3Options {
 public:
  virtual ~IQLHM3Options() = default;
#define QL_HM_LOCATION(N)                        \
  virtual String GetHM##N##Location() const = 0; \
  virtual void SetHM##N##Location(const String& v) = 0;
  QL_HM_LOCATION_VERSIONS(QL_HM_LOCATION)
#undef QL_HM_LOCATION
  virtual TQLHM3Options* GetImplementation() = 0;
};
using IQLHM3OptionsPtr = std::shared_ptr<IQLHM3Options>;

class TQLHM3Options final : public TQLOptionsObject, public IQLHM3Options {
  QL_CLASS(TQLHM3Options)

 public:
  static String GetName() { return u"Help and Manual"; }
  static String GetCategory() { return u"Help Compilers"; }
  TQLOptionsObjectClassRef GetClass() const override;
  String GetOptionKey() const override { return u"HM3"; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;
  TQLHM3Options* GetImplementation() override { return this; }

  // Versions 3 to 10 by number; an equal value leaves the modified mark alone.
  String Location(int major) const;
  void SetLocation(int major, const String& value);
  // The location a version uses (hm5 and hm53 share version 5's).
  String LocationOf(THelpAndManualVersion version) const;
  // The INI key that holds that version's location ("HM7Location").
  static String LocationKeyOf(THelpAndManualVersion version);
  // The registry probe of one version: empty when the key or the value is missing.
  static String ProbeRegistry(int major);

#define QL_HM_LOCATION(N)                                            \
  String GetHM##N##Location() const override { return Location(N); } \
  void SetHM##N##Location(const String& v) override { SetLocation(N, v); }
  QL_HM_LOCATION_VERSIONS(QL_HM_LOCATION)
#undef QL_HM_LOCATION

  // The code page the parameters files are written in (key "ParametersCodePage"); UTF-8 here, where
  // the tool's own platform would take the ANSI code page.
  int GetParametersCodePage() const { return FParametersCodePage; }
  void SetParametersCodePage(int value) { Change(FParametersCodePage, value); }

 private:
  String FLocations[8];  // versions 3 to 10
  int FParametersCodePage = 65001;
};

// The registered page, asked afresh each time; nullptr when none is registered.
IQLHM3OptionsPtr HMOptions();

// The option page's frame: one path edit per version, written back through the setters.
class TQLHM3OptFrame : public TFrame {
  QL_CLASS(TQLHM3OptFrame)
 public:
  TQLHM3OptFrame();
  String GetPageName() const { return String(); }
  void ReadOptions(TQLHM3Options& options);
  void WriteOptions(TQLHM3Options& options) const;
  // The dialog's start for the edit of one version: its folder and file name.
  String BrowseFolder(int major) const;
  TEdit* Edits[8];  // versions 3 to 10, hint "Fully Qualified path to HelpMan.exe"
};

}  // namespace ql::helpauthpack

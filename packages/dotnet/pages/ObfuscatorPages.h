// The page models of the Dotfuscator and Demeanor actions ("Settings", "Excluded Types and
// Members") and their option pages.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <array>
#include <vector>

#include "packages/dotnet/obfuscation/Obfuscators.h"
#include "packages/dotnet/pages/DotNetToolPages.h"
#include "packages/dotnet/pages/MSBuildPageModels.h"

namespace ql::dotnetpack {

class TDotfuscatorFrame : public TFrame {
  QL_CLASS(TDotfuscatorFrame)
 public:
  TDotfuscatorFrame();
  String PageName() const { return u"Settings"; }
  void ReadActionData(TQLDotfuscatorAction& action);
  void WriteActionData(TQLDotfuscatorAction& action) const;
  bool BrowseConfiguration();

  TEdit* edtConfigurationFile;
  TComboBox* cbVerbosity;
  // The "Properties:" grid: "&Add" and "&Delete" follow the same rules as MSBuild's grid.
  TMSBuildPropertyListModel Properties;
  TCaptionedCheckBox *chkInvestigateOnly, *chkShowWindow;
};

class TDemeanorPEFrame : public TFrame {
  QL_CLASS(TDemeanorPEFrame)
 public:
  TDemeanorPEFrame();
  String PageName() const { return u"Settings"; }
  void ReadActionData(TQLDemeanorAction& action);
  void WriteActionData(TQLDemeanorAction& action) const;
  // A changed assembly text fills an empty output folder, then an empty report file.
  void AssemblyChanged(const String& assembly);
  bool BrowseAssembly();
  bool BrowseOutputFolder();
  bool BrowseReport();

  TEdit *edtAssembly, *edtOutputFolder, *edtReportFile;
  TCaptionedCheckBox *chkObfuscateAll, *chkCompilerControlled, *chkInSitu, *chkForceParameters, *chkVerbose;
  TCaptionedCheckBox *rbNames, *rbNumbers, *rbUnicode;
  std::array<TCaptionedCheckBox*, 8> clbElements{};  // "Enumerations" to "Resources"
};

class TDemeanorExcludeFrame : public TFrame {
  QL_CLASS(TDemeanorExcludeFrame)
 public:
  struct TRow {
    String Text;
    bool RegularExpression = false;
    bool operator==(const TRow&) const = default;
  };
  String PageName() const { return u"Excluded Types and Members"; }
  void ReadActionData(TQLDemeanorAction& action);
  void WriteActionData(TQLDemeanorAction& action) const;
  // "Standard..." and "Regular Expression...": asked in an input box, the new row selected.
  void AddStandard();
  void AddRegularExpression();
  // "Edit...": the selected row's text changes, its kind stays.
  void EditSelected();
  void DeleteSelected();
  // The refusal's text: empty when the text may be listed (an empty text is ignored by the caller).
  String Refusal(const String& text, int except = -1) const;

  std::vector<TRow> Rows;
  std::vector<int> Selected;
  String LastMessage;  // the refusal shown last

 private:
  void Add(const String& prefill, bool regularExpression);
};

class TDotfuscatorOptionsFrame : public TFrame {
  QL_CLASS(TDotfuscatorOptionsFrame)
 public:
  TDotfuscatorOptionsFrame();
  String PageName() const { return u"Dotfuscator"; }
  void ReadOptions(IQLDotfuscatorOptions& options) { edtLocation->SetText(options.GetDotfuscatorExe()); }
  void WriteOptions(IQLDotfuscatorOptions& options) const { options.SetDotfuscatorExe(edtLocation->GetText()); }
  bool Browse();

  TEdit* edtLocation;  // "Dotfuscator location"
};

class TDemeanorOptionsFrame : public TFrame {
  QL_CLASS(TDemeanorOptionsFrame)
 public:
  TDemeanorOptionsFrame();
  String PageName() const { return u"Demeanor"; }
  void ReadOptions(IQLDemeanorOptions& options) { edtLocation->SetText(options.GetDemeanorExe()); }
  void WriteOptions(IQLDemeanorOptions& options) const { options.SetDemeanorExe(edtLocation->GetText()); }
  bool Browse();

  TEdit* edtLocation;  // "Demeanor location"
};

}  // namespace ql::dotnetpack

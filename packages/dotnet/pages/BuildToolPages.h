// The page models of the NAnt and NUnit actions and their option pages: "NAnt" (build file,
// targets, the property rows, logging), "NUnit Files", "NUnit Options", and the option pages that
// hold where nant.exe and the NUnit runners lie.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <vector>

#include "packages/dotnet/nant/NAntAction.h"
#include "packages/dotnet/nunit/NUnitAction.h"
#include "packages/dotnet/pages/DotNetToolPages.h"
#include "packages/dotnet/sdktools/PageControls.h"

namespace ql::dotnetpack {

// A name/value editor ("Property" / "Value"): one row per stored line, and an empty row for input.
class TNameValueEditor : public TControl {
  QL_CLASS(TNameValueEditor)
 public:
  struct TRow {
    String Name, Value;
    bool operator==(const TRow&) const = default;
  };
  std::vector<TRow> Rows;
  int Row = 0;

  void ReadLines(const TStringList& lines);
  // Completely empty rows are dropped.
  void WriteLines(TStringList& lines) const;
  void Add();
  void Delete();
};

class TNAntFrame : public TFrame {
  QL_CLASS(TNAntFrame)
 public:
  TNAntFrame();
  String PageName() const { return u"NAnt"; }
  void ReadActionData(TNAntAction& action);
  void WriteActionData(TNAntAction& action) const;
  // The build-file browse: starts at the text expanded, empty when that fails.
  bool BrowseBuildFile(TNAntAction& action);
  bool BrowseLogFile();

  TEdit *edtBuildFile, *edtTargets, *edtLogFile, *edtFramework;
  TNameValueEditor* vleProperties;
  TComboBox *cbLogLevel, *cbIndent;
  TCaptionedCheckBox *chkNoLogo, *chkOutputToLog;
};

// The "NAnt" option page (group "NAnt location").
class TNAntOptionsFrame : public TFrame {
  QL_CLASS(TNAntOptionsFrame)
 public:
  TNAntOptionsFrame();
  String PageName() const { return u"NAnt"; }
  void ReadOptions(IQLNAntOptions& options);
  void WriteOptions(IQLNAntOptions& options) const;
  bool Browse();

  TEdit* edtNAntLocation;
};

class TNUnitActionFrame : public TFrame {
  QL_CLASS(TNUnitActionFrame)
 public:
  TNUnitActionFrame();
  String PageName() const { return u"NUnit Files"; }
  void ReadActionData(TQLNUnitAction& action);
  void WriteActionData(TQLNUnitAction& action) const;
  // After reading and on every click of the radios and the register box.
  void UpdateEnabled();
  // The assembly box's second button: its text becomes a new line of the memo and is cleared.
  void AddAssembly();
  bool BrowseProject(TQLNUnitAction& action);
  bool BrowseAssembly(TQLNUnitAction& action);
  bool BrowseXMLOutput(TQLNUnitAction& action);
  bool BrowseTransform(TQLNUnitAction& action);

  TCaptionedCheckBox *rbProjectFile, *rbAssemblies;
  TEdit *edtProjectFile, *edtAssembly, *edtXMLOutputFile, *edtTransformFile;
  TStringList memAssemblies;
  TCaptionLabel* lblHalyard;
  TCaptionedCheckBox *chkRegister, *chkFailIfTestsFail, *chkFailIfTestsError, *chkQuiet, *chkVerbose;
};

class TNUnitActionOptionFrame : public TFrame {
  QL_CLASS(TNUnitActionOptionFrame)
 public:
  TNUnitActionOptionFrame();
  String PageName() const { return u"NUnit Options"; }
  void ReadActionData(TQLNUnitAction& action);
  void WriteActionData(TQLNUnitAction& action) const;
  // The version shows its own controls; the mask box follows the category radios.
  void UpdateEnabled();

  TComboBox* cbVersion;
  TEdit *edtFixture, *edtProjectConfig, *edtCategoryMask, *edtWhere;
  TCaptionedCheckBox *chkNoLogo, *chkXMLToConsole, *chkFailIfNoTests, *chkNoThread, *chkSetFramework, *chkNoShadow;
  TComboBox* cbFramework;
  TControl* grpCategories;
  TCaptionedCheckBox *rbAll, *rbInclude, *rbExclude;
};

// The NUnit option page (group "NUnit location"); reading the 2.6 location may run its search.
class TNUnitOptionsFrame : public TFrame {
  QL_CLASS(TNUnitOptionsFrame)
 public:
  TNUnitOptionsFrame();
  String PageName() const { return u"NUnit"; }
  void ReadOptions(IQLNUnitOptions& options);
  void WriteOptions(IQLNUnitOptions& options) const;
  bool Browse26();
  bool Browse30();

  TEdit *edtNUnit26, *edtNUnit30;
};

// A file box's browse: the dialog starts in the folder of the current value.
bool BrowseInFolderOf(TEdit& edit, const String& filter);

}  // namespace ql::dotnetpack

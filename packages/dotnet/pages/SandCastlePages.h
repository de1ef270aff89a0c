// The page models of the Sandcastle BuildAssembler and XslTransform actions ("BuildAssembler
// Options", "XslTransform Options", "Arguments") and the option page "SandCastle Options".
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include "packages/dotnet/docs/SandCastle.h"
#include "packages/dotnet/pages/DotNetToolPages.h"
#include "packages/dotnet/pages/MSBuildPageModels.h"

namespace ql::dotnetpack {

// A browse of these pages: the text expanded through the action (raising; an error starts empty),
// or taken as it is without an action; a confirmed choice replaces the text.
bool SandCastleBrowse(TQLAction* action, TEdit& edit, const String& filter);

// The part both MRefBuilder pages share: assemblies given one by one or a file set of the project.
class TSandCastleAssemblyChoice : public TControl {
  QL_CLASS(TSandCastleAssemblyChoice)
 public:
  TSandCastleAssemblyChoice();
  // Emptied, an empty entry, then the project's file sets in the design service's order; the
  // stored name selected, none when it is absent.
  void Read(bool useFileSet, const String& fileSetName, const TStringList& assemblies);
  // On every click of either radio.
  void UpdateEnabled();
  // The accept button: the edit's text becomes a new line of the list; an empty edit adds nothing.
  void Accept();

  TCaptionedCheckBox *rbSpecify, *rbUseFileSet;
  TEdit* edtAssembly;
  TStringList lstAssemblies;
  TComboBox* cbFileSets;
};

class TSandCastleMRefBuilderFrame : public TFrame {
  QL_CLASS(TSandCastleMRefBuilderFrame)
 public:
  TSandCastleMRefBuilderFrame();
  String PageName() const { return u"Input && Output"; }
  void ReadActionData(TQLSandCastleMRefBuilderAction& action);
  void WriteActionData(TQLSandCastleMRefBuilderAction& action) const;
  bool BrowseAssembly(TQLAction& action);
  bool BrowseOutput(TQLAction& action);

  TSandCastleAssemblyChoice* Input;
  TEdit* edtOutputFile;
};

class TSandCastleMRefBuilderOptionsFrame : public TFrame {
  QL_CLASS(TSandCastleMRefBuilderOptionsFrame)
 public:
  TSandCastleMRefBuilderOptionsFrame();
  String PageName() const { return u"Options"; }
  void ReadActionData(TQLSandCastleMRefBuilderAction& action);
  void WriteActionData(TQLSandCastleMRefBuilderAction& action) const;
  bool BrowseDependency(TQLAction& action);

  TSandCastleAssemblyChoice* Dependencies;
  TCaptionedCheckBox *chkIncludeInternal, *chkIncludeNamespace;
};

class TSandCastleBuildAssemblerFrame : public TFrame {
  QL_CLASS(TSandCastleBuildAssemblerFrame)
 public:
  TSandCastleBuildAssemblerFrame();
  String PageName() const { return u"BuildAssembler Options"; }
  void ReadActionData(TQLSandCastleBuildAssemblerAction& action);
  void WriteActionData(TQLSandCastleBuildAssemblerAction& action) const;
  bool BrowseManifest(TQLAction& action);
  bool BrowseConfig(TQLAction& action);

  TEdit *edtManifestFile, *edtConfigFile;
  TCaptionLabel* lblNote;
};

class TSandCastleXslTransformFrame : public TFrame {
  QL_CLASS(TSandCastleXslTransformFrame)
 public:
  TSandCastleXslTransformFrame();
  String PageName() const { return u"XslTransform Options"; }
  void ReadActionData(TQLSandCastleXslTransformAction& action);
  void WriteActionData(TQLSandCastleXslTransformAction& action) const;
  // The accept button: the edit's text becomes a new line of the list; an empty edit adds nothing.
  void AcceptTransform();
  bool BrowseInput(TQLAction& action);
  bool BrowseOutput(TQLAction& action);
  bool BrowseTransform(TQLAction& action);

  TEdit *edtInputFile, *edtOutputFile, *edtTransform;
  TStringList lstTransformFiles;
};

class TSandCastleXslTransformArgumentsFrame : public TFrame {
  QL_CLASS(TSandCastleXslTransformArgumentsFrame)
 public:
  TSandCastleXslTransformArgumentsFrame();
  String PageName() const { return u"Arguments"; }
  void ReadActionData(TQLSandCastleXslTransformAction& action);
  void WriteActionData(TQLSandCastleXslTransformAction& action) const;

  // The name/value grid; "&Add" and "&Delete" with the rules of MSBuild's grid.
  TMSBuildPropertyListModel Arguments;
  TCaptionLabel* lblArguments;  // the heading "Arguments", bound to `Arguments`
};

class TSandCastleOptionsFrame : public TFrame {
  QL_CLASS(TSandCastleOptionsFrame)
 public:
  TSandCastleOptionsFrame();
  String PageName() const { return u"SandCastle Options"; }
  void ReadOptions(IQLSandCastleOptions& options);
  void WriteOptions(IQLSandCastleOptions& options) const;
  bool BrowseMRefBuilder() {
    return SandCastleBrowse(nullptr, *edtMRefBuilder, u"MRefBuilder.exe|MRefBuilder.exe|All Files|*.*");
  }
  bool BrowseBuildAssembler() {
    return SandCastleBrowse(nullptr, *edtBuildAssembler, u"BuildAssembler.exe|BuildAssembler.exe|All Files|*.*");
  }
  bool BrowseXslTransform() {
    return SandCastleBrowse(nullptr, *edtXslTransform, u"XslTransform.exe|XslTransform.exe|All Files|*.*");
  }

  TEdit *edtMRefBuilder, *edtBuildAssembler, *edtXslTransform;
};

}  // namespace ql::dotnetpack

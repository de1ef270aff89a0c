// The page models of the XenoCode action ("Settings" and its options page) and the option page
// "XenoCode" with the five tool locations and the default generation.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <array>
#include <vector>

#include "packages/dotnet/obfuscation/XenoCode.h"
#include "packages/dotnet/pages/DotNetToolPages.h"

namespace ql::dotnetpack {

class TXenoCodeFrame : public TFrame {
  QL_CLASS(TXenoCodeFrame)
 public:
  TXenoCodeFrame();
  String PageName() const { return u"Settings"; }
  void ReadActionData(TQLXenoCodeAction& action);
  void WriteActionData(TQLXenoCodeAction& action) const;
  // A click on a generation: the first edit's label follows it.
  void SelectVersion(TXenoCodeVersion version);
  TXenoCodeVersion CheckedVersion() const;
  // The configuration browse's filter for the checked generation (none for 2008).
  String ConfigFilter() const;
  String MapFilter() const;
  bool BrowseConfig();
  // The browser starts at the edit's text, else at the configuration file's folder expanded.
  bool BrowseOutputFolder(TQLXenoCodeAction& action);
  // Starts at the edit's text, else at the configuration file with ".map" (expanded).
  bool BrowseMapFile(TQLXenoCodeAction& action);
  bool BrowseMSI();

  TCaptionLabel* lblConfigFile;
  TEdit *edtConfigFile, *edtOutputFolder, *edtMapFile, *edtMSIPath, *edtPathPrefix, *edtPathReplacement;
  std::array<TCaptionedCheckBox*, 5> rbVersions{};
};

class TXenoCodeOptFrame : public TFrame {
  QL_CLASS(TXenoCodeOptFrame)
 public:
  TXenoCodeOptFrame();
  String PageName() const { return u"Options"; }
  void ReadActionData(TQLXenoCodeAction& action);
  void WriteActionData(TQLXenoCodeAction& action) const;
  // "&Add..." while fewer than three; "&Edit..." and "&Delete" with a selection.
  bool CanAdd() const { return Watermarks.size() < 3; }
  bool CanEditOrDelete() const { return !Selected.empty(); }
  void Add();
  void EditSelected();
  void DeleteSelected();

  TComboBox* cbPreset;
  TEdit* edtPassPhrase;
  TCaptionedCheckBox *chkEncryptStrings, *chkSuppressMarker;
  std::vector<String> Watermarks;
  std::vector<int> Selected;
  TCaptionLabel* lblWatermarks;  // the list's caption, bound to `Watermarks`
};

class TXenoCodeOptionsFrame : public TFrame {
  QL_CLASS(TXenoCodeOptionsFrame)
 public:
  TXenoCodeOptionsFrame();
  String PageName() const { return u"XenoCode"; }
  // Reading runs the getters, and so the detection.
  void ReadOptions(IQLXenoCodeOptions& options);
  void WriteOptions(IQLXenoCodeOptions& options) const;
  bool Browse(TXenoCodeVersion version);

  std::array<TCaptionedCheckBox*, 5> rbDefault{};
  std::array<TEdit*, 5> edtLocations{};
};

}  // namespace ql::dotnetpack

// The Sandcastle page models.
#include "packages/dotnet/pages/SandCastlePages.h"

#include "packages/dotnet/sdktools/PageControls.h"
#include "platform/vcl/Dialogs.h"

namespace ql::dotnetpack {

QL_DEFINE_CLASS(TSandCastleBuildAssemblerFrame, TFrame) {}
QL_DEFINE_CLASS(TSandCastleXslTransformFrame, TFrame) {}
QL_DEFINE_CLASS(TSandCastleXslTransformArgumentsFrame, TFrame) {}
QL_DEFINE_CLASS(TSandCastleOptionsFrame, TFrame) {}

namespace {

constexpr const Char* kXmlFilter = u"Xml Files (*.xml)|*.xml|All Files (*.*)|*.*";

}  // namespace

bool SandCastleBrowse(TQLAction* action, TEdit& edit, const String& filter) {
  TOpenDialog dialog;
  dialog.Title = u"Select File";
  dialog.Filter = filter;
  dialog.FileName = edit.GetText();
  if (action) {
    try {
      dialog.FileName = action->ExpandExpression(edit.GetText(), true);
    } catch (const Exception&) {
      dialog.FileName.clear();
    }
  }
  if (!dialog.Execute()) return false;
  edit.SetText(dialog.FileName);
  return true;
}

// ---- "BuildAssembler Options" -----------------------------------------------------------------

TSandCastleBuildAssemblerFrame::TSandCastleBuildAssemblerFrame()
    : edtManifestFile(PageControl<TEdit>(*this, u"edtManifestFile")),
      edtConfigFile(PageControl<TEdit>(*this, u"edtConfigFile")),
      lblNote(PageControl<TCaptionLabel>(
          *this, u"lblNote",
          u"Note: The working directory will be set to the directory that contains the configuration file.")) {}

void TSandCastleBuildAssemblerFrame::ReadActionData(TQLSandCastleBuildAssemblerAction& action) {
  edtManifestFile->SetText(action.GetManifestFile());
  edtConfigFile->SetText(action.GetConfigFile());
}

void TSandCastleBuildAssemblerFrame::WriteActionData(TQLSandCastleBuildAssemblerAction& action) const {
  action.SetManifestFile(edtManifestFile->GetText());
  action.SetConfigFile(edtConfigFile->GetText());
}

bool TSandCastleBuildAssemblerFrame::BrowseManifest(TQLAction& action) {
  return SandCastleBrowse(&action, *edtManifestFile, u"XML Manifest (*.xml)|*.xml|All Files (*.*)|*.*");
}

bool TSandCastleBuildAssemblerFrame::BrowseConfig(TQLAction& action) {
  return SandCastleBrowse(&action, *edtConfigFile, u"Configuration File (*.config)|*.config|All Files (*.*)|*.*");
}

// ---- "XslTransform Options" -------------------------------------------------------------------

TSandCastleXslTransformFrame::TSandCastleXslTransformFrame()
    : edtInputFile(PageControl<TEdit>(*this, u"edtInputFile")),
      edtOutputFile(PageControl<TEdit>(*this, u"edtOutputFile")),
      edtTransform(PageControl<TEdit>(*this, u"edtTransform")) {}

void TSandCastleXslTransformFrame::ReadActionData(TQLSandCastleXslTransformAction& action) {
  edtInputFile->SetText(action.GetInputFile());
  edtOutputFile->SetText(action.GetOutputFile());
  lstTransformFiles.Assign(action.GetTransformFiles());
}

void TSandCastleXslTransformFrame::WriteActionData(TQLSandCastleXslTransformAction& action) const {
  action.SetInputFile(edtInputFile->GetText());
  action.SetOutputFile(edtOutputFile->GetText());
  action.GetTransformFiles().Assign(lstTransformFiles);
}

void TSandCastleXslTransformFrame::AcceptTransform() {
  if (edtTransform->GetText().empty()) return;
  lstTransformFiles.Add(edtTransform->GetText());
  edtTransform->SetText(String());
}

bool TSandCastleXslTransformFrame::BrowseInput(TQLAction& action) {
  return SandCastleBrowse(&action, *edtInputFile, kXmlFilter);
}
bool TSandCastleXslTransformFrame::BrowseOutput(TQLAction& action) {
  return SandCastleBrowse(&action, *edtOutputFile, kXmlFilter);
}
bool TSandCastleXslTransformFrame::BrowseTransform(TQLAction& action) {
  return SandCastleBrowse(&action, *edtTransform, u"Xsl Files (*.xsl)|*.xsl|All Files (*.*)|*.*");
}

// ---- "Arguments" ------------------------------------------------------------------------------

void TSandCastleXslTransformArgumentsFrame::ReadActionData(TQLSandCastleXslTransformAction& action) {
  std::vector<String> lines;
  const TStringList& stored = action.GetArguments();
  for (int i = 0; i < stored.Count(); ++i) lines.push_back(stored[i]);
  Arguments.ReadLines(lines);
}

void TSandCastleXslTransformArgumentsFrame::WriteActionData(TQLSandCastleXslTransformAction& action) const {
  TStringList& stored = action.GetArguments();
  stored.Clear();
  for (const String& line : Arguments.WriteLines()) stored.Add(line);
}

// ---- the option page --------------------------------------------------------------------------

TSandCastleOptionsFrame::TSandCastleOptionsFrame()
    : edtMRefBuilder(PageControl<TEdit>(*this, u"edtMRefBuilder")),
      edtBuildAssembler(PageControl<TEdit>(*this, u"edtBuildAssembler")),
      edtXslTransform(PageControl<TEdit>(*this, u"edtXslTransform")) {}

void TSandCastleOptionsFrame::ReadOptions(IQLSandCastleOptions& options) {
  edtMRefBuilder->SetText(options.GetMRefBuilderPath());
  edtBuildAssembler->SetText(options.GetBuildAssemblerPath());
  edtXslTransform->SetText(options.GetXslTransformPath());
}

void TSandCastleOptionsFrame::WriteOptions(IQLSandCastleOptions& options) const {
  options.SetMRefBuilderPath(edtMRefBuilder->GetText());
  options.SetBuildAssemblerPath(edtBuildAssembler->GetText());
  options.SetXslTransformPath(edtXslTransform->GetText());
}

}  // namespace ql::dotnetpack

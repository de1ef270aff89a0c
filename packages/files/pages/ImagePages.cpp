/*
 * Moves the settings of the image and JPEG transform actions into page controls and back. Two
 * control groups, one for the source and one for the output, are shared by the pages of both
 * actions, which create the controls with themselves as owner and supply the dialog filters. A
 * choice is a row of radios whose position is cast to and from an enum, so the order of each row
 * must match its enum. Reading sets the values first and clicks the radio last where it governs
 * which controls are enabled. Writing stores the values of disabled controls too, and FileSets
 * must be filled before a page reads its source.
 */
#include "packages/files/pages/ImagePages.h"

namespace ql::filepack {

QL_DEFINE_CLASS(TImagesFilesFrame, TFrame) {}
QL_DEFINE_CLASS(TImagesOutputFrame, TFrame) {}
QL_DEFINE_CLASS(TImagesRotateFrame, TFrame) {}
QL_DEFINE_CLASS(TImagesResizeFrame, TFrame) {}
QL_DEFINE_CLASS(TJPEGLosslessTransformFilesFrame, TFrame) {}
QL_DEFINE_CLASS(TJPEGLosslessTransformFrame, TFrame) {}

namespace {

// The array is taken by reference so that N comes from its declaration and the loop fills it
// exactly. The suffix is one character counted up from 0, which names the fourth rotate radio
// rbRotate3; it stays a digit up to index 9.
template <size_t N>
void CreateRadios(TComponent& owner, TCheckBox* (&radios)[N], const Char* prefix) {
  for (size_t i = 0; i < N; ++i) radios[i] = owner.Create<TCheckBox>(prefix + String(1, static_cast<Char>(u'0' + i)));
}

}  // namespace

// ---- source and output groups ----

TImageSourceControls::TImageSourceControls(TComponent& owner)
    : rbSingle(owner.Create<TCheckBox>(u"rbSingle")),
      txtInputFilename(owner.Create<TEdit>(u"txtInputFilename")),
      rbFileSet(owner.Create<TCheckBox>(u"rbFileSet")),
      cboFileSet(owner.Create<TComboBox>(u"cboFileSet")) {
  // The click sets both the radio and the enabled states before anything is read. It belongs in
  // the body because it uses all four controls, which the initializer list has just created.
  ClickInput(SingleImage);
}

// The enabled states depend on the radios alone, so this has to run after the radios have changed,
// as ClickInput does.
void TImageSourceControls::UpdateControls() {
  txtInputFilename->SetEnabled(rbSingle->GetChecked());
  cboFileSet->SetEnabled(rbFileSet->GetChecked());
}

void TImageSourceControls::ClickInput(TInputImage input) {
  SelectRadio({rbSingle, rbFileSet}, static_cast<int>(input));
  UpdateControls();
}

// The combo receives its entries before its text, so the stored name is set against the new list.
// The click comes last and brings the enabled states in line with the stored choice.
void TImageSourceControls::Read(const TImageFilesSettings& settings, const TStringList& fileSets) {
  txtInputFilename->SetText(settings.GetInputFilename());
  cboFileSet->GetItems().Assign(fileSets);
  cboFileSet->SetText(settings.GetInputFileset());
  ClickInput(settings.GetInputImage());
}

// The file name and the file set are both stored whichever radio is chosen, so the unused one is
// still there when the user switches back.
void TImageSourceControls::Write(TImageFilesSettings& settings) const {
  // The radios are listed in the same order as in ClickInput, because the position found here is
  // cast straight back to the enum.
  settings.SetInputImage(static_cast<TInputImage>(SelectedRadio({rbSingle, rbFileSet}, settings.GetInputImage())));
  settings.SetInputFilename(txtInputFilename->GetText());
  settings.SetInputFileset(cboFileSet->GetText());
}

// The filter belongs to the page holding this group, which sets it in its constructor.
bool TImageSourceControls::BrowseInput() { return BrowseForFile(*txtInputFilename, u"Select File", InputFilter); }

TImageOutputControls::TImageOutputControls(TComponent& owner)
    : rbEditInput(owner.Create<TCheckBox>(u"rbEditInput")),
      rbNewDir(owner.Create<TCheckBox>(u"rbNewDir")),
      txtOutputDir(owner.Create<TEdit>(u"txtOutputDir")),
      chkPreserveDirs(owner.Create<TCheckBox>(u"chkPreserveDirs")),
      chkFailIfExists(owner.Create<TCheckBox>(u"chkFailIfExists")),
      rbNewFilename(owner.Create<TCheckBox>(u"rbNewFilename")),
      txtOutputFilename(owner.Create<TEdit>(u"txtOutputFilename")) {
  ClickLocation(ToNewDir);
}

// Three controls hang on the new directory radio and one on the new file name radio. With
// rbEditInput chosen all four are disabled, since the input itself is then the target.
void TImageOutputControls::UpdateControls() {
  for (TControl* control : std::initializer_list<TControl*>{txtOutputDir, chkPreserveDirs, chkFailIfExists})
    control->SetEnabled(rbNewDir->GetChecked());
  txtOutputFilename->SetEnabled(rbNewFilename->GetChecked());
}

// The order here and in Write must stay the same, or a stored location would come back as a
// different one.
void TImageOutputControls::ClickLocation(TOutputLocation location) {
  SelectRadio({rbEditInput, rbNewDir, rbNewFilename}, static_cast<int>(location));
  UpdateControls();
}

void TImageOutputControls::Read(const TImageFilesSettings& settings) {
  txtOutputDir->SetText(settings.GetOutputDir());
  chkPreserveDirs->SetChecked(settings.GetOutputPreserveDirs());
  chkFailIfExists->SetChecked(settings.GetFailIfFileExistsInDir());
  txtOutputFilename->SetText(settings.GetOutputFilename());
  // Clicking after the values are set leaves the enabled states matching the location just read.
  ClickLocation(settings.GetOutputLocation());
}

void TImageOutputControls::Write(TImageFilesSettings& settings) const {
  settings.SetOutputLocation(static_cast<TOutputLocation>(
      SelectedRadio({rbEditInput, rbNewDir, rbNewFilename}, settings.GetOutputLocation())));
  // The directory options and the file name are written even when their radio is off, which
  // preserves them for a later change of location.
  settings.SetOutputDir(txtOutputDir->GetText());
  settings.SetOutputPreserveDirs(chkPreserveDirs->GetChecked());
  settings.SetFailIfFileExistsInDir(chkFailIfExists->GetChecked());
  settings.SetOutputFilename(txtOutputFilename->GetText());
}

bool TImageOutputControls::BrowseOutputDir() { return BrowseForFolder(*txtOutputDir, u"Select Directory"); }

bool TImageOutputControls::BrowseOutputFilename() {
  // A save dialog fits here because the output file need not exist yet.
  return BrowseForFile(*txtOutputFilename, u"Select File", OutputFilter, TFileDialogKind::Save);
}

// ---- image manipulation ----

TImagesFilesFrame::TImagesFilesFrame() : Source(*this), chkDetailed(Create<TCheckBox>(u"chkDetailed")) {
  // The filter alternates a label with its patterns, separated by bars, with semicolons between
  // patterns of one entry. A new format needs its own pair and a place in the first entry, which
  // lists them all.
  Source.InputFilter =
      u"All Formats|*.gif;*.jpg;*.bmp;*.png|PNG Images (*.png)|*.png|Bitmap Images (*.bmp)|*.bmp|Jpeg Images "
      u"(*.jpg)|*.jpg|GIF Images (*.gif)|*.gif|All Files (*.*)|*.*";
}

void TImagesFilesFrame::ReadActionData(const TQLImagesAction& action) {
  Source.Read(action, FileSets);
  chkDetailed->SetChecked(action.GetDetailedOutput());
}

// Only the input settings and the detail flag are touched, so this page and the output page can
// write to the same action without undoing each other.
void TImagesFilesFrame::WriteActionData(TQLImagesAction& action) const {
  Source.Write(action);
  action.SetDetailedOutput(chkDetailed->GetChecked());
}

TImagesOutputFrame::TImagesOutputFrame() : Output(*this) {
  Output.OutputFilter = u"All Files|*.*";
  // The radios have to exist before one is selected, as the array holds no controls until this
  // call.
  CreateRadios(*this, rbFormats, u"rbFormat");
  SelectRadio(rbFormats, ofNoChange);
}

void TImagesOutputFrame::ReadActionData(const TQLImagesAction& action) {
  Output.Read(action);
  SelectRadio(rbFormats, static_cast<int>(action.GetOutputFormat()));
}

void TImagesOutputFrame::WriteActionData(TQLImagesAction& action) const {
  Output.Write(action);
  // The position of the checked radio becomes the format, so rbFormats must follow the order of
  // TOutputFormat.
  action.SetOutputFormat(static_cast<TOutputFormat>(SelectedRadio(rbFormats, action.GetOutputFormat())));
}

TImagesRotateFrame::TImagesRotateFrame()
    : spinCustom(Create<TSpinEdit>(u"spinCustom")),
      rbNoMirror(Create<TCheckBox>(u"rbNoMirror")),
      rbMirror(Create<TCheckBox>(u"rbMirror")),
      rbNoFlip(Create<TCheckBox>(u"rbNoFlip")),
      rbFlip(Create<TCheckBox>(u"rbFlip")) {
  CreateRadios(*this, rbRotate, u"rbRotate");
  // The range allows a full turn in either direction.
  spinCustom->SetRange(-360, 360);
  rbNoMirror->SetChecked(true);
  rbNoFlip->SetChecked(true);
  // This must follow CreateRadios, because UpdateControls looks at the FreeRotate radio to decide
  // on the angle box.
  ClickRotate(NoRotate);
}

// The enum value serves as the array index, so the angle can be edited only with the free rotation
// chosen.
void TImagesRotateFrame::UpdateControls() { spinCustom->SetEnabled(rbRotate[FreeRotate]->GetChecked()); }

void TImagesRotateFrame::ClickRotate(TRotateType rotate) {
  SelectRadio(rbRotate, static_cast<int>(rotate));
  UpdateControls();
}

void TImagesRotateFrame::ReadActionData(const TQLImagesAction& action) {
  spinCustom->SetValue(action.GetCustomRotate());
  // The flag becomes a position in the pair: false picks the first radio, true the second. The
  // flip pair below works the same way.
  SelectRadio({rbNoMirror, rbMirror}, action.GetMirrorImage() ? 1 : 0);
  SelectRadio({rbNoFlip, rbFlip}, action.GetFlipImage() ? 1 : 0);
  ClickRotate(action.GetRotateImage());
}

void TImagesRotateFrame::WriteActionData(TQLImagesAction& action) const {
  action.SetRotateImage(static_cast<TRotateType>(SelectedRadio(rbRotate, action.GetRotateImage())));
  // The angle is stored even for a fixed rotation, so it is not lost when the user returns to the
  // free one.
  action.SetCustomRotate(spinCustom->GetValue());
  // One radio of the pair is enough to recover the flag, as the pair was set from a single bool.
  action.SetMirrorImage(rbMirror->GetChecked());
  action.SetFlipImage(rbFlip->GetChecked());
}

// Each size appears twice, in the label and in the numbers, and only the numbers reach the spin
// boxes. Both have to be changed together, and ApplyPreset addresses the rows by position.
const TImagesResizeFrame::TPreset TImagesResizeFrame::kPresets[8] = {
    {u"Thumbnail (100 x 75)", 100, 75},
    {u"For email or web (640 x 480)", 640, 480},
    {u"For email or web (800 x 600)", 800, 600},
    {u"Wallpaper (1024 x 768)", 1024, 768},
    {u"Wallpaper (1280 x 1024)", 1280, 1024},
    {u"Widescreen Wallpaper (1280 x 800)", 1280, 800},
    {u"Widescreen Wallpaper (1440 x 900)", 1440, 900},
    {u"Widescreen Wallpaper (1920 x 1200)", 1920, 1200},
};

TImagesResizeFrame::TImagesResizeFrame()
    : rbNoResize(Create<TCheckBox>(u"rbNoResize")),
      rbPixel(Create<TCheckBox>(u"rbPixel")),
      spinWidth(Create<TSpinEdit>(u"spinWidth")),
      spinHeight(Create<TSpinEdit>(u"spinHeight")),
      rbPercent(Create<TCheckBox>(u"rbPercent")),
      spinPercent(Create<TSpinEdit>(u"spinPercent")),
      chkMaintainAspect(Create<TCheckBox>(u"chkMaintainAspect")),
      cboResizeWhen(Create<TComboBox>(u"cboResizeWhen")),
      cboAlgorithm(Create<TComboBox>(u"cboAlgorithm")) {
  spinWidth->SetRange(-1, 100000);
  spinHeight->SetRange(-1, 100000);
  spinPercent->SetRange(0, 10000);
  FillList(*cboResizeWhen, {u"always", u"image is too big", u"image is too small"}, 0);
  // The position of an entry is stored as a TResampleFilter, so entries may not be reordered or
  // sorted. Counting from 0, the Bilinear entry is number 10, and rfBilinear must have that value
  // to preselect it.
  FillList(*cboAlgorithm,
           {u"None (fastest - poorest quality)", u"Triangle", u"Hermite", u"Bell", u"BSpline", u"Lanczos3", u"Mitchell",
            u"Nearest", u"Linear", u"FastLinear (very fast)", u"Bilinear (recommended - very good quality)",
            u"Bicubic (recommended - very good quality)", u"ProjectBW (for Black on White)",
            u"ProjectWB (for White on Black)"},
           static_cast<int>(rfBilinear));
  ClickResize(NoResize);
}

void TImagesResizeFrame::UpdateControls() {
  spinWidth->SetEnabled(rbPixel->GetChecked());
  spinHeight->SetEnabled(rbPixel->GetChecked());
  spinPercent->SetEnabled(rbPercent->GetChecked());
}

// The position in the list is the TImageResize value, and WriteActionData repeats the same order
// to turn it back.
void TImagesResizeFrame::ClickResize(TImageResize resize) {
  SelectRadio({rbNoResize, rbPixel, rbPercent}, static_cast<int>(resize));
  UpdateControls();
}

// The index is used unchecked and must lie between 0 and 7. Index 1, for example, sets 640 by 480
// and then switches to pixel sizing, so that the numbers take effect and their boxes become
// editable.
void TImagesResizeFrame::ApplyPreset(int index) {
  const TPreset& preset = kPresets[index];
  spinWidth->SetValue(preset.Width);
  spinHeight->SetValue(preset.Height);
  ClickResize(PixelResize);
}

void TImagesResizeFrame::ReadActionData(const TQLImagesAction& action) {
  spinWidth->SetValue(action.GetResizePixelWidth());
  spinHeight->SetValue(action.GetResizePixelHeight());
  spinPercent->SetValue(action.GetResizePercent());
  chkMaintainAspect->SetChecked(action.GetMaintainAspectRatio());
  cboResizeWhen->SetItemIndex(static_cast<int>(action.GetResizeWhen()));
  cboAlgorithm->SetItemIndex(static_cast<int>(action.GetResizeAlgorithm()));
  // The click follows the values so that only the boxes of the stored resize mode end up enabled.
  ClickResize(action.GetResizeImage());
}

void TImagesResizeFrame::WriteActionData(TQLImagesAction& action) const {
  action.SetResizeImage(
      static_cast<TImageResize>(SelectedRadio({rbNoResize, rbPixel, rbPercent}, action.GetResizeImage())));
  // Pixel and percent sizes are both stored whatever the mode, so neither is lost by switching
  // between them.
  action.SetResizePixelWidth(spinWidth->GetValue());
  action.SetResizePixelHeight(spinHeight->GetValue());
  action.SetResizePercent(spinPercent->GetValue());
  action.SetMaintainAspectRatio(chkMaintainAspect->GetChecked());
  // A combo without a selection reports -1, which is no valid enum value. The action then keeps
  // the setting it had.
  if (cboResizeWhen->GetItemIndex() >= 0) action.SetResizeWhen(static_cast<TResizeWhen>(cboResizeWhen->GetItemIndex()));
  // The same guard applies to the filter: without a selection the stored algorithm stays.
  if (cboAlgorithm->GetItemIndex() >= 0)
    action.SetResizeAlgorithm(static_cast<TResampleFilter>(cboAlgorithm->GetItemIndex()));
}

// ---- JPEG lossless transform ----

TJPEGLosslessTransformFilesFrame::TJPEGLosslessTransformFilesFrame() : Source(*this), Output(*this) {
  // Both filters are limited to JPEG, as the transform works on that format alone; the image pages
  // offer more.
  Source.InputFilter = u"Jpeg Images (*.jpg)|*.jpg";
  Output.OutputFilter = u"JPEG Files|*.jpg";
}

void TJPEGLosslessTransformFilesFrame::ReadActionData(const TQLJPEGLosslessTransformAction& action) {
  Source.Read(action, FileSets);
  Output.Read(action);
}

// The two groups write separate settings of the one action, so their order does not matter.
void TJPEGLosslessTransformFilesFrame::WriteActionData(TQLJPEGLosslessTransformAction& action) const {
  Source.Write(action);
  Output.Write(action);
}

TJPEGLosslessTransformFrame::TJPEGLosslessTransformFrame() {
  CreateRadios(*this, rbTransforms, u"rbTransform");
  // A transform is selected from the start, so the page has a defined choice even before an action
  // is read.
  SelectRadio(rbTransforms, jptExifAuto);
}

void TJPEGLosslessTransformFrame::ReadActionData(const TQLJPEGLosslessTransformAction& action) {
  SelectRadio(rbTransforms, static_cast<int>(action.GetTransform()));
}

void TJPEGLosslessTransformFrame::WriteActionData(TQLJPEGLosslessTransformAction& action) const {
  // The radio's position is stored as the transform, the reverse of the cast made when reading, so
  // rbTransforms must follow the order of TJpegTransform.
  action.SetTransform(static_cast<TJpegTransform>(SelectedRadio(rbTransforms, action.GetTransform())));
}

}  // namespace ql::filepack

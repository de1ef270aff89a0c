// The pages of the image manipulation and JPEG lossless transform actions: each reads an action,
// has controls changed, and is written back.
#include "packages/files/pages/ImagePages.h"

#include <gtest/gtest.h>

#include <functional>

namespace ql::filepack {
namespace {

// The stored state is a file set read from a list, with output to a new directory. One table
// drives both actions because both use the same two control groups. Each case is applied first to
// the image action's two pages, then to the JPEG action's single page, and the written actions are
// compared with the table.
TEST(ImagePages, SourceAndOutputGroupsOfBothActions) {
  struct Case {
    const char* what;
    std::function<void(TImageSourceControls&, TImageOutputControls&)> change;
    TInputImage input;
    TOutputLocation location;
    bool dirOptionsEnabled, fileNameEnabled;
  } cases[] = {
      {"as stored", [](TImageSourceControls&, TImageOutputControls&) {}, UseFileSet, ToNewDir, true, false},
      {"single image to a new name",
       [](TImageSourceControls& s, TImageOutputControls& o) {
         s.ClickInput(SingleImage);
         o.ClickLocation(ToNewFilename);
       },
       SingleImage, ToNewFilename, false, true},
      {"edit the inputs", [](TImageSourceControls&, TImageOutputControls& o) { o.ClickLocation(EditInputImages); },
       UseFileSet, EditInputImages, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQLImagesAction images;
    images.SetInputImage(UseFileSet);
    images.SetInputFileset(u"photos");
    images.SetOutputDir(u"%OUT%");
    TImagesFilesFrame files;
    // The list has to be in place before ReadActionData, which picks the stored name out of it:
    // "photos" is the second of "docs,photos", so index 1 is expected below.
    files.FileSets.SetCommaText(u"docs,photos");
    TImagesOutputFrame output;
    files.ReadActionData(images);
    output.ReadActionData(images);
    EXPECT_EQ(files.Source.cboFileSet->GetItemIndex(), 1);
    EXPECT_FALSE(files.Source.txtInputFilename->GetEnabled());
    EXPECT_TRUE(output.Output.chkPreserveDirs->GetChecked());
    c.change(files.Source, output.Output);
    EXPECT_EQ(files.Source.cboFileSet->GetEnabled(), c.input == UseFileSet);
    for (TControl* control : std::initializer_list<TControl*>{output.Output.txtOutputDir, output.Output.chkPreserveDirs,
                                                              output.Output.chkFailIfExists})
      EXPECT_EQ(control->GetEnabled(), c.dirOptionsEnabled);
    // The file name box is the counterpart of the directory controls: it is enabled for
    // ToNewFilename only, while EditInputImages leaves both kinds disabled.
    EXPECT_EQ(output.Output.txtOutputFilename->GetEnabled(), c.fileNameEnabled);
    files.chkDetailed->SetChecked(true);
    // The enumerator serves as the radio index, so this also depends on rbFormats standing in
    // enumeration order.
    SelectRadio(output.rbFormats, ofPNG);
    files.WriteActionData(images);
    output.WriteActionData(images);
    EXPECT_EQ(images.GetInputImage(), c.input);
    EXPECT_EQ(images.GetOutputLocation(), c.location);
    EXPECT_EQ(images.GetOutputFormat(), ofPNG);
    EXPECT_TRUE(images.GetDetailedOutput());
    // The directory comes back in the cases that left its box disabled too: disabling a control
    // does not drop its value on writing.
    EXPECT_EQ(images.GetOutputDir(), u"%OUT%");

    // The JPEG action's files page holds both groups; its defaults edit the inputs in place.
    TQLJPEGLosslessTransformAction jpeg;
    TJPEGLosslessTransformFilesFrame jpegFiles;
    jpegFiles.ReadActionData(jpeg);
    EXPECT_TRUE(jpegFiles.Output.rbEditInput->GetChecked());
    EXPECT_FALSE(jpegFiles.Output.chkPreserveDirs->GetEnabled());
    c.change(jpegFiles.Source, jpegFiles.Output);
    // Naming a file set does not select the file-set radio; the input kind checked below is still
    // the one the radios give.
    jpegFiles.Source.cboFileSet->SetText(u"photos");
    jpegFiles.WriteActionData(jpeg);
    // The table describes the image action, which starts at UseFileSet and ToNewDir. This action
    // starts at SingleImage and EditInputImages, and no case clicks UseFileSet or ToNewDir, so
    // those two table values mean "unchanged" here and are mapped to the JPEG defaults.
    EXPECT_EQ(jpeg.GetOutputLocation(), c.location == ToNewDir ? EditInputImages : c.location);
    EXPECT_EQ(jpeg.GetInputImage(), c.input == UseFileSet ? SingleImage : c.input);
  }
}

// Three independent parts: the rotation page on one action, the resize page over a table of
// changes, and the transform page over a few enumerators.
TEST(ImagePages, RotateResizeAndTransformPages) {
  TQLImagesAction action;
  action.SetRotateImage(FreeRotate);
  action.SetCustomRotate(-30);
  action.SetMirrorImage(true);
  TImagesRotateFrame rotate;
  rotate.ReadActionData(action);
  EXPECT_TRUE(rotate.rbRotate[FreeRotate]->GetChecked());
  EXPECT_TRUE(rotate.spinCustom->GetEnabled());
  EXPECT_EQ(rotate.spinCustom->GetValue(), -30);
  EXPECT_TRUE(rotate.rbMirror->GetChecked());
  rotate.ClickRotate(AutoRotate);
  EXPECT_FALSE(rotate.spinCustom->GetEnabled());
  SelectRadio({rotate.rbNoFlip, rotate.rbFlip}, 1);
  // Out of range on purpose: 400 must come back as 360, the upper end. It is written although
  // AutoRotate has just disabled the box.
  rotate.spinCustom->SetValue(400);
  rotate.WriteActionData(action);
  EXPECT_EQ(action.GetRotateImage(), AutoRotate);
  EXPECT_EQ(action.GetCustomRotate(), 360);
  EXPECT_TRUE(action.GetFlipImage());

  // Width and height are what the action holds afterwards, so the percentage case still expects
  // the default 640 by 480.
  struct Case {
    const char* what;
    std::function<void(TImagesResizeFrame&)> change;
    TImageResize resize;
    int width, height;
    TResampleFilter filter;
  } cases[] = {
      {"defaults", [](TImagesResizeFrame&) {}, NoResize, 640, 480, rfBilinear},
      {"a preset selects pixel size", [](TImagesResizeFrame& p) { p.ApplyPreset(7); }, PixelResize, 1920, 1200,
       rfBilinear},
      {"filter by position",
       [](TImagesResizeFrame& p) {
         p.ClickResize(PercentageResize);
         // Position 5 in the list must be rfLanczos3, which ties the order of the captions to the
         // order of the filters.
         p.cboAlgorithm->SetItemIndex(5);
       },
       PercentageResize, 640, 480, rfLanczos3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQLImagesAction resized;
    TImagesResizeFrame page;
    page.ReadActionData(resized);
    EXPECT_EQ(page.cboAlgorithm->GetText(), u"Bilinear (recommended - very good quality)");
    EXPECT_FALSE(page.spinWidth->GetEnabled());
    c.change(page);
    // Pixel and percentage boxes exclude each other, and with NoResize both stay disabled.
    EXPECT_EQ(page.spinWidth->GetEnabled(), c.resize == PixelResize);
    EXPECT_EQ(page.spinPercent->GetEnabled(), c.resize == PercentageResize);
    page.cboResizeWhen->SetText(u"image is too big");
    page.WriteActionData(resized);
    EXPECT_EQ(resized.GetResizeImage(), c.resize);
    EXPECT_EQ(resized.GetResizePixelWidth(), c.width);
    EXPECT_EQ(resized.GetResizePixelHeight(), c.height);
    EXPECT_EQ(resized.GetResizeAlgorithm(), c.filter);
    EXPECT_EQ(resized.GetResizeWhen(), ResizeWhenTooBig);
  }

  // By the order of rbTransforms these are the first entry, one from the middle and the last, so a
  // shifted or shortened radio list would show.
  for (TJpegTransform transform : {jptExifAuto, jptTranspose, jptRotate270}) {
    TQLJPEGLosslessTransformAction jpeg;
    jpeg.SetTransform(transform);
    TJPEGLosslessTransformFrame page;
    page.ReadActionData(jpeg);
    EXPECT_TRUE(page.rbTransforms[transform]->GetChecked());
    SelectRadio(page.rbTransforms, jptVertFlip);
    page.WriteActionData(jpeg);
    EXPECT_EQ(jpeg.GetTransform(), jptVertFlip);
  }
}

}  // namespace
}  // namespace ql::filepack

// The image actions: one image or every file of a file set mirrored, flipped, rotated, resized
// and saved in the same or another format; and JPEG files turned without re-encoding.
#pragma once

#include <string>

#include "core/actions/Base.h"

namespace ql::filepack {

// Keeps the options of two actions, with the input and output settings in a plain base class that
// both inherit beside TQLAction. Each action pairs a protected Execute for the run with a public
// method that takes one file and a base folder. The pixel work belongs to the image kit, whose
// failures arrive as ql::Exception. The order of the enumerators matters as well as their names:
// the kit takes a resampling filter by its position in TResampleFilter, so a new one there needs a
// matching entry in the kit's table.
QL_ENUM(TInputImage, SingleImage, UseFileSet)
QL_ENUM(TOutputLocation, EditInputImages, ToNewDir, ToNewFilename)
QL_ENUM(TOutputFormat, ofNoChange, ofGIF, ofJPG, ofBMP, ofPNG, ofPDF, ofTIF)
QL_ENUM(TRotateType, NoRotate, Rotate90, Rotate180, Rotate270, FreeRotate, AutoRotate)
QL_ENUM(TImageResize, NoResize, PixelResize, PercentageResize)
QL_ENUM(TResizeWhen, ResizeAlways, ResizeWhenTooBig, ResizeWhenTooSmall)
QL_ENUM(TResampleFilter, rfNone, rfTriangle, rfHermite, rfBell, rfBSpline, rfLanczos3, rfMitchell, rfNearest, rfLinear,
        rfFastLinear, rfBilinear, rfBicubic, rfProjectBW, rfProjectWB)
QL_ENUM(TJpegTransform, jptExifAuto, jptHorizFlip, jptVertFlip, jptTranspose, jptTransverse, jptRotate90, jptRotate180,
        jptRotate270)

// What both actions share: the input (one image or a file set) and where results go.
class TImageFilesSettings {
 public:
  TInputImage GetInputImage() const { return FInputImage; }
  void SetInputImage(TInputImage value) { FInputImage = value; }
  String GetInputFilename() const { return FInputFilename; }
  void SetInputFilename(const String& value) { FInputFilename = value; }
  String GetInputFileset() const { return FInputFileset; }
  void SetInputFileset(const String& value) { FInputFileset = value; }
  TOutputLocation GetOutputLocation() const { return FOutputLocation; }
  void SetOutputLocation(TOutputLocation value) { FOutputLocation = value; }
  String GetOutputDir() const { return FOutputDir; }
  void SetOutputDir(const String& value) { FOutputDir = value; }
  String GetOutputFilename() const { return FOutputFilename; }
  void SetOutputFilename(const String& value) { FOutputFilename = value; }
  bool GetOutputPreserveDirs() const { return FOutputPreserveDirs; }
  void SetOutputPreserveDirs(bool value) { FOutputPreserveDirs = value; }
  bool GetFailIfFileExistsInDir() const { return FFailIfFileExistsInDir; }
  void SetFailIfFileExistsInDir(bool value) { FFailIfFileExistsInDir = value; }

 protected:
  TInputImage FInputImage = SingleImage;
  // These keep the settings as String; the expanded output goes to FOutput instead, a std::string
  // like the paths the kit takes.
  String FInputFilename, FInputFileset, FOutputDir, FOutputFilename;
  TOutputLocation FOutputLocation = ToNewDir;
  bool FOutputPreserveDirs = true;
  // The kit's save replaces an existing file, so a check for one has to come before it.
  bool FFailIfFileExistsInDir = true;
  // The expanded output folder or file of the run.
  std::string FOutput;
};

class TQLImagesAction final : public TQLAction, public TImageFilesSettings {
  QL_ACTION_CLASS(TQLImagesAction)

 public:
  String GetFormattedDescription() const override;
  int GetHelpTopicID() const override { return 6750; }
  String GetQuickHelpFilename() const override { return u"Plugins\\ImageManipulate.html"; }

  // The angle handed to the kit for a free rotation, counter-clockwise.
  static int FreeRotateAngle(int customRotate);
  // The order of the steps shows in the result. A 1600 x 1200 image turned by 90 degrees and then
  // resized to width 640 with its ratio kept becomes 640 x 853; resized first, it ends as 480 x
  // 640.
  bool FiddleImage(const std::string& file, const std::string& baseDir);

  TOutputFormat GetOutputFormat() const { return FOutputFormat; }
  void SetOutputFormat(TOutputFormat value) { FOutputFormat = value; }
  bool GetMirrorImage() const { return FMirrorImage; }
  void SetMirrorImage(bool value) { FMirrorImage = value; }
  bool GetFlipImage() const { return FFlipImage; }
  void SetFlipImage(bool value) { FFlipImage = value; }
  TRotateType GetRotateImage() const { return FRotateImage; }
  void SetRotateImage(TRotateType value) { FRotateImage = value; }
  int32_t GetCustomRotate() const { return FCustomRotate; }
  void SetCustomRotate(int32_t value) { FCustomRotate = value; }
  TImageResize GetResizeImage() const { return FResizeImage; }
  void SetResizeImage(TImageResize value) { FResizeImage = value; }
  TResizeWhen GetResizeWhen() const { return FResizeWhen; }
  void SetResizeWhen(TResizeWhen value) { FResizeWhen = value; }
  int32_t GetResizePixelWidth() const { return FResizePixelWidth; }
  void SetResizePixelWidth(int32_t value) { FResizePixelWidth = value; }
  int32_t GetResizePixelHeight() const { return FResizePixelHeight; }
  void SetResizePixelHeight(int32_t value) { FResizePixelHeight = value; }
  int32_t GetResizePercent() const { return FResizePercent; }
  void SetResizePercent(int32_t value) { FResizePercent = value; }
  bool GetMaintainAspectRatio() const { return FMaintainAspectRatio; }
  void SetMaintainAspectRatio(bool value) { FMaintainAspectRatio = value; }
  TResampleFilter GetResizeAlgorithm() const { return FResizeAlgorithm; }
  void SetResizeAlgorithm(TResampleFilter value) { FResizeAlgorithm = value; }
  bool GetDetailedOutput() const { return FDetailedOutput; }
  void SetDetailedOutput(bool value) { FDetailedOutput = value; }

 protected:
  bool Execute() override;

 private:
  // The caller builds the text even when detailed output is off; only the logging is skipped.
  void Detail(const String& text) {
    if (FDetailedOutput) LogSuccess(text);
  }

  // Given an empty format, the kit chooses by the target's extension and throws if the name has
  // none.
  TOutputFormat FOutputFormat = ofNoChange;
  bool FMirrorImage = false;
  bool FFlipImage = false;
  // The kit's Rotate leaves the EXIF orientation alone, so pixels turned to match it need
  // SetExifOrientation too, or a viewer that honours the tag turns them again.
  TRotateType FRotateImage = NoRotate;
  int32_t FCustomRotate = 0;
  TImageResize FResizeImage = NoResize;
  TResizeWhen FResizeWhen = ResizeAlways;
  // The kit throws on a width of 0 or less and on a height of 0.
  int32_t FResizePixelWidth = 640;
  int32_t FResizePixelHeight = 480;
  int32_t FResizePercent = 100;
  // The kit derives the height only when it is given a negative one: width 640 for a 1600 x 1200
  // image gives 640 * 1200 / 1600 = 480, rounded and at least 1. Otherwise it stretches to exactly
  // the size asked.
  bool FMaintainAspectRatio = true;
  // Position 10 in the list, which the kit maps to its triangle filter.
  TResampleFilter FResizeAlgorithm = rfBilinear;
  bool FDetailedOutput = false;
};

class TQLJPEGLosslessTransformAction final : public TQLAction, public TImageFilesSettings {
  QL_ACTION_CLASS(TQLJPEGLosslessTransformAction)

 public:
  TQLJPEGLosslessTransformAction();
  String GetFormattedDescription() const override;
  int GetHelpTopicID() const override { return 6760; }
  String GetQuickHelpFilename() const override { return u"Plugins\\JPEGLosslessTransform.html"; }

  // The kit's lossless transform has no separate target: it replaces the file at the path it is
  // given, so a result elsewhere needs the file copied there first.
  bool TransformImage(const std::string& file, const std::string& baseDir);

  TJpegTransform GetTransform() const { return FTransform; }
  void SetTransform(TJpegTransform value) { FTransform = value; }

 protected:
  bool Execute() override;

 private:
  // jptExifAuto has no counterpart in the kit's TJpegOp and must be resolved to a concrete
  // transform first. The others follow the same order one position later, so a direct cast would
  // pick the wrong one. jpegtran turns clockwise, unlike TImage::Rotate, and its "-copy all"
  // carries the old orientation tag across.
  TJpegTransform FTransform = jptExifAuto;
};

}  // namespace ql::filepack

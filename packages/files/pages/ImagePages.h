// The page models of the image manipulation and JPEG lossless transform actions: source images,
// output, rotation, resizing and the lossless transform. The source and output controls are one
// group each, shared by both actions' pages. Each page fills its controls in ReadActionData,
// stores them in WriteActionData and keeps its enabling rules in UpdateControls, which every read
// and click runs. The file-set list is filled by the host before a page is read.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include "packages/files/images/ImageActions.h"
#include "packages/files/pages/PagesCommon.h"

namespace ql::filepack {

// "Single image file" with a file box, "Use FileSet" with the file-set list.
class TImageSourceControls {
 public:
  explicit TImageSourceControls(TComponent& owner);
  void Read(const TImageFilesSettings& settings, const TStringList& fileSets);
  void Write(TImageFilesSettings& settings) const;
  void UpdateControls();
  void ClickInput(TInputImage input);
  bool BrowseInput();
  const Char* InputFilter = u"";  // the owning page's
  TCheckBox* rbSingle;
  TEdit* txtInputFilename;
  TCheckBox* rbFileSet;
  TComboBox* cboFileSet;
};

// The output location radios with their boxes; the two options go with "Output to new directory".
class TImageOutputControls {
 public:
  explicit TImageOutputControls(TComponent& owner);
  void Read(const TImageFilesSettings& settings);
  void Write(TImageFilesSettings& settings) const;
  void UpdateControls();
  void ClickLocation(TOutputLocation location);
  bool BrowseOutputDir();
  bool BrowseOutputFilename();
  const Char* OutputFilter = u"";  // the owning page's
  TCheckBox* rbEditInput;
  TCheckBox* rbNewDir;
  TEdit* txtOutputDir;
  TCheckBox* chkPreserveDirs;
  TCheckBox* chkFailIfExists;
  TCheckBox* rbNewFilename;
  TEdit* txtOutputFilename;
};

class TImagesFilesFrame : public TFrame {
  QL_CLASS(TImagesFilesFrame)
 public:
  TImagesFilesFrame();
  String PageName() const { return u"Source Images"; }
  TStringList FileSets;
  void ReadActionData(const TQLImagesAction& action);
  void WriteActionData(TQLImagesAction& action) const;
  TImageSourceControls Source;
  TCheckBox* chkDetailed;
};

class TImagesOutputFrame : public TFrame {
  QL_CLASS(TImagesOutputFrame)
 public:
  TImagesOutputFrame();
  String PageName() const { return u"Output"; }
  void ReadActionData(const TQLImagesAction& action);
  void WriteActionData(TQLImagesAction& action) const;
  TImageOutputControls Output;
  // "Same as input image file", GIF, JPG, BMP, PNG, PDF, TIFF: the format in enumeration order.
  TCheckBox* rbFormats[7];
};

class TImagesRotateFrame : public TFrame {
  QL_CLASS(TImagesRotateFrame)
 public:
  TImagesRotateFrame();
  String PageName() const { return u"Rotate, Flip, Mirror"; }
  void ReadActionData(const TQLImagesAction& action);
  void WriteActionData(TQLImagesAction& action) const;
  void UpdateControls();
  void ClickRotate(TRotateType rotate);
  // No rotation, 90, 180, 270, custom, auto: the rotation in enumeration order.
  TCheckBox* rbRotate[6];
  TSpinEdit* spinCustom;  // degrees clockwise, -360 to 360
  TCheckBox* rbNoMirror;
  TCheckBox* rbMirror;
  TCheckBox* rbNoFlip;
  TCheckBox* rbFlip;
};

class TImagesResizeFrame : public TFrame {
  QL_CLASS(TImagesResizeFrame)
 public:
  struct TPreset {
    const Char* Caption;
    int Width, Height;
  };
  // The "Use Preset" menu, in order.
  static const TPreset kPresets[8];

  TImagesResizeFrame();
  String PageName() const { return u"Resize"; }
  void ReadActionData(const TQLImagesAction& action);
  void WriteActionData(TQLImagesAction& action) const;
  void UpdateControls();
  void ClickResize(TImageResize resize);
  // A preset sets the size and selects "Pixel size".
  void ApplyPreset(int index);
  TCheckBox* rbNoResize;
  TCheckBox* rbPixel;
  TSpinEdit* spinWidth;
  TSpinEdit* spinHeight;
  TCheckBox* rbPercent;
  TSpinEdit* spinPercent;
  TCheckBox* chkMaintainAspect;
  TComboBox* cboResizeWhen;  // "always", "image is too big", "image is too small"
  TComboBox* cboAlgorithm;   // the filters by position
};

class TJPEGLosslessTransformFilesFrame : public TFrame {
  QL_CLASS(TJPEGLosslessTransformFilesFrame)
 public:
  TJPEGLosslessTransformFilesFrame();
  String PageName() const { return u"Files"; }
  TStringList FileSets;
  void ReadActionData(const TQLJPEGLosslessTransformAction& action);
  void WriteActionData(TQLJPEGLosslessTransformAction& action) const;
  TImageSourceControls Source;
  TImageOutputControls Output;
};

class TJPEGLosslessTransformFrame : public TFrame {
  QL_CLASS(TJPEGLosslessTransformFrame)
 public:
  TJPEGLosslessTransformFrame();
  String PageName() const { return u"Lossless Transform"; }
  void ReadActionData(const TQLJPEGLosslessTransformAction& action);
  void WriteActionData(TQLJPEGLosslessTransformAction& action) const;
  // Auto, mirror, flip, transpose, transverse, 90, 180, 270: the transform in enumeration order.
  TCheckBox* rbTransforms[8];
};

}  // namespace ql::filepack

// The image manipulation and JPEG lossless transform actions.
#include "packages/files/images/ImageActions.h"

#include <cctype>
#include <functional>

#include "core/variables/ProjectObjects.h"
#include "core/variables/filesets/Objects.h"
#include "packages/files/FileCommon.h"
#include "packages/files/images/ImageKit.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

namespace {

// Publishes the properties that both actions share. The three default arguments differ between
// them and have to agree with what a newly constructed object of T holds.
template <class T>
void PublishFileSettings(TClassBuilder<T>& b, TOutputLocation location, bool preserve, bool failIfExists) {
  b.template Enum<TInputImage>(u"InputImage", &T::GetInputImage, &T::SetInputImage).Default(SingleImage);
  b.String(u"InputFilename", &T::GetInputFilename, &T::SetInputFilename);
  b.String(u"InputFileset", &T::GetInputFileset, &T::SetInputFileset);
  b.template Enum<TOutputLocation>(u"OutputLocation", &T::GetOutputLocation, &T::SetOutputLocation).Default(location);
  b.String(u"OutputDir", &T::GetOutputDir, &T::SetOutputDir);
  b.String(u"OutputFilename", &T::GetOutputFilename, &T::SetOutputFilename);
  b.Bool(u"OutputPreserveDirs", &T::GetOutputPreserveDirs, &T::SetOutputPreserveDirs).Default(preserve);
  b.Bool(u"FailIfFileExistsInDir", &T::GetFailIfFileExistsInDir, &T::SetFailIfFileExistsInDir).Default(failIfExists);
}

// Compares byte by byte and ignores case. The casts to unsigned char are needed because
// std::tolower is undefined for negative values, which bytes above 127 may be.
bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// Ends a folder with exactly the slash that prefix tests and joins rely on. An empty path becomes
// "/", so callers must check for empty first where that matters.
std::string WithSeparator(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

using TOneImage = std::function<bool(const std::string& file, const std::string& baseDir)>;

// The frame both actions run: the output target expanded, then one image or each of a file set.
bool RunImages(TQLAction& action, TImageFilesSettings& settings, std::string& output, bool logFileSetCount,
               const TOneImage& one) {
  // Stays empty for EditInputImages, where TargetOf takes the input file itself and does not look
  // at the output.
  String expanded;
  if (settings.GetOutputLocation() == ToNewDir) {
    if (!action.TryExpandExpression(u"Output Directory", settings.GetOutputDir(), expanded, true)) return false;
  } else if (settings.GetOutputLocation() == ToNewFilename) {
    if (!action.TryExpandExpression(u"Output Filename", settings.GetOutputFilename(), expanded, true)) return false;
  }
  output = ToPath(expanded);
  if (settings.GetInputImage() == UseFileSet) {
    // Each image would replace the one before it. The test comes before the file set is acquired,
    // so there is nothing to release on this return.
    if (settings.GetOutputLocation() == ToNewFilename) {
      action.LogError(u"Cannot output multiple files to same filename");
      return false;
    }
    const String name = settings.GetInputFileset();
    auto service = action.GetProjectObjectService();
    // A missing service and an unknown name both end as a null object and share the error below.
    IProjectObjectPtr object = service ? service->AquireProjectObject(name, kFileSetObjectCategory) : nullptr;
    auto fileSet = std::dynamic_pointer_cast<IQLFileSet>(object);
    if (!fileSet) {
      // An object that is not a file set was still acquired. It has to be given back here, because
      // the guard below does not exist yet.
      if (object) service->ReleaseObject(object);
      action.LogError(u"File set \"" + name + u"\" not found.");
      return false;
    }
    // Releases the file set on every way out of the loop, including an exception. It holds
    // references, so `service` and `object` must be declared before it and outlive it.
    struct TRelease {
      IProjectObjectService& service;
      const IProjectObjectPtr& object;
      ~TRelease() { service.ReleaseObject(object); }
    } release{*service, object};
    std::vector<std::string> files;
    // The paths are copied into a list of their own, which fixes the count for the progress text
    // before the first image is processed.
    for (const TFileSetItem& item : fileSet->GetFileList()) files.push_back(ToPath(item.FileName));
    const std::string baseDir = ToPath(fileSet->GetExpandedBaseDirectory());
    if (logFileSetCount)
      action.LogInfo(u"Processing FileSet \"" + name + u"\".  Total images in FileSet: " +
                     IntToStr(static_cast<int64_t>(files.size())));
    // An empty file set makes the action fail; it does not count as success with nothing to do.
    if (files.empty()) return false;
    const size_t n = files.size();
    for (size_t i = 1; i <= n; ++i) {
      // A stop takes effect between images: the current one is finished first, and results already
      // written stay.
      if (action.GetStopSignalled() || action.GetTerminated()) {
        action.LogError(u"Stop signalled... aborting");
        return false;
      }
      const std::string& file = files[i - 1];
      // Sent before the image is worked on, with a truncated percentage: image 1 of 3 shows 33,
      // and 100 appears when the last one starts.
      action.SendProgress(u"Processing image " + IntToStr(static_cast<int64_t>(i)) + u" of " +
                              IntToStr(static_cast<int64_t>(n)) + u" : " + Shown(file),
                          static_cast<int>(static_cast<double>(i) / static_cast<double>(n) * 100));
      // The first image that fails ends the run; the ones after it are not tried.
      if (!one(file, baseDir)) return false;
    }
    return true;
  }
  String input;
  if (!action.TryExpandExpression(u"Input Image", settings.GetInputFilename(), input, true)) return false;
  const std::string file = ToPath(input);
  // The base is the image's own folder, so OutputPreserveDirs adds no subfolder for a single
  // image.
  return one(file, SpecDir(file));
}

// Where the result of one image goes (before a format change); false after an error.
bool TargetOf(TQLAction& action, const TImageFilesSettings& settings, const std::string& output,
              const std::string& file, const std::string& baseDir, std::string& target) {
  // The first two locations need no folder work, so they return at once; the code below serves
  // ToNewDir alone.
  switch (settings.GetOutputLocation()) {
    case EditInputImages: target = file; return true;
    case ToNewFilename: target = output; return true;
    case ToNewDir: break;
  }
  std::string folder = WithSeparator(output);
  if (settings.GetOutputPreserveDirs()) {
    // Both sides end in a slash before they are compared, so that base /src does not match a file
    // in /src2.
    const std::string inputDir = WithSeparator(SpecDir(file));
    const std::string base = WithSeparator(baseDir);
    // Appends the part below the base: with output /out, base /src and file /src/a/b/x.jpg, the
    // folder becomes /out/a/b/. A file outside the base goes directly into the output folder. The
    // test for an empty base is needed because WithSeparator would turn it into "/", which matches
    // any absolute path.
    if (!baseDir.empty() && StartsWithIgnoringCase(inputDir, base)) folder += inputDir.substr(base.size());
  }
  int error = 0;
  winfiles::ForceDirectories(WithoutTrailingSeparator(folder), error);
  // Existence decides, not the result of the creation call, so a folder that was already there is
  // accepted.
  if (!winfiles::DirectoryExists(WithoutTrailingSeparator(folder))) {
    action.LogError(u"Unable to create output directory: " + Shown(folder));
    return false;
  }
  target = folder + winfiles::ExtractName(file);
  return true;
}

// Replaces the last extension or appends one. A dot in a folder name does not count: /a.b/pic with
// .png gives /a.b/pic.png, and /a/pic.jpeg gives /a/pic.png.
std::string WithExtension(const std::string& path, const std::string& extension) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + extension;
  return path.substr(0, dot) + extension;
}

}  // namespace

// ---- image manipulation --------------------------------------------------------------------

QL_DEFINE_CLASS(TQLImagesAction, TQLAction) {
  using T = TQLImagesAction;
  b.SerializeAs(u"action.image.manipulate");
  // A new manipulation writes to another folder, keeps subfolders and refuses to overwrite; the
  // JPEG action publishes the opposite for all three.
  PublishFileSettings(b, ToNewDir, true, true);
  b.template Enum<TOutputFormat>(u"OutputFormat", &T::GetOutputFormat, &T::SetOutputFormat).Default(ofNoChange);
  b.Bool(u"MirrorImage", &T::GetMirrorImage, &T::SetMirrorImage).Default(false);
  b.Bool(u"FlipImage", &T::GetFlipImage, &T::SetFlipImage).Default(false);
  b.template Enum<TRotateType>(u"RotateImage", &T::GetRotateImage, &T::SetRotateImage).Default(NoRotate);
  b.Integer(u"CustomRotate", &T::GetCustomRotate, &T::SetCustomRotate).Default(0);
  b.template Enum<TImageResize>(u"ResizeImage", &T::GetResizeImage, &T::SetResizeImage).Default(NoResize);
  b.template Enum<TResizeWhen>(u"ResizeWhen", &T::GetResizeWhen, &T::SetResizeWhen).Default(ResizeAlways);
  b.Integer(u"ResizePixelWidth", &T::GetResizePixelWidth, &T::SetResizePixelWidth).Default(640);
  b.Integer(u"ResizePixelHeight", &T::GetResizePixelHeight, &T::SetResizePixelHeight).Default(480);
  b.Integer(u"ResizePercent", &T::GetResizePercent, &T::SetResizePercent).Default(100);
  b.Bool(u"MaintainAspectRatio", &T::GetMaintainAspectRatio, &T::SetMaintainAspectRatio).Default(true);
  b.template Enum<TResampleFilter>(u"ResizeAlgorithm", &T::GetResizeAlgorithm, &T::SetResizeAlgorithm)
      .Default(rfBilinear);
  b.Bool(u"DetailedOutput", &T::GetDetailedOutput, &T::SetDetailedOutput).Default(false);
}

const TQLActionTypeInfo& TQLImagesAction::StaticActionTypeInfo() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const TQLActionTypeInfo info{u"Image Manipulation", u"JPG JPEG BMP TIF PNG GIF Rotate flip mirror resize",
                                      false};
  return info;
}

// Clockwise 90 becomes 270, and -90 gives 450 and then 90. The single subtraction covers requests
// from -360 to 360, with results from 0 to 360; a request of 0 gives 360, a full turn.
int TQLImagesAction::FreeRotateAngle(int customRotate) {
  // Counter-clockwise for a clockwise request, within one turn.
  int angle = 360 - customRotate;
  if (angle > 360) angle -= 360;
  return angle;
}

// Lists the steps in the order in which FiddleImage applies them, then the input and the format.
// Mirroring and turning a.jpg into a PNG reads, after the action name, "[ mirror, rotate 90 deg :
// a.jpg -> png ]". A new step has to be added in both methods.
String TQLImagesAction::GetFormattedDescription() const {
  std::vector<String> steps;
  if (FMirrorImage) steps.push_back(u"mirror");
  if (FFlipImage) steps.push_back(u"flip");
  switch (FRotateImage) {
    case Rotate90: steps.push_back(u"rotate 90 deg"); break;
    case Rotate180: steps.push_back(u"rotate 180 deg"); break;
    case Rotate270: steps.push_back(u"rotate 270 deg"); break;
    case FreeRotate: steps.push_back(u"rotate " + IntToStr(FreeRotateAngle(FCustomRotate)) + u" deg"); break;
    case AutoRotate: steps.push_back(u"auto rotate"); break;
    default: break;
  }
  if (FResizeImage == PixelResize)
    steps.push_back(u"resize to " + IntToStr(FResizePixelWidth) + u"x" + IntToStr(FResizePixelHeight));
  else if (FResizeImage == PercentageResize)
    steps.push_back(u"resize to " + IntToStr(FResizePercent) + u"%");
  String text = GetActionName() + u" [ ";
  for (size_t i = 0; i < steps.size(); ++i) text += (i ? u", " : u"") + steps[i];
  if (!steps.empty()) text += u" :";
  text += u" " + (FInputImage == UseFileSet ? FInputFileset : FInputFilename);
  // Indexed by the TOutputFormat value, so the entries must follow the enum's order, as must both
  // tables in FiddleImage.
  static const Char* const kFormats[] = {u"", u" -> gif", u" -> jpg", u" -> bmp", u" -> png", u" -> pdf", u" -> tiff"};
  text += kFormats[FOutputFormat];
  return text + u" ]";
}

bool TQLImagesAction::Execute() {
  // The object is passed twice, once as the action that logs and expands, once as the settings.
  // RunImages fills FOutput before it calls the lambda, and FiddleImage depends on that.
  return RunImages(*this, *this, FOutput, FDetailedOutput,
                   [this](const std::string& file, const std::string& baseDir) { return FiddleImage(file, baseDir); });
}

// Loads one image, changes it in memory and saves it at the end. An error in loading or in a step
// returns before anything is written, so the target keeps its earlier state.
bool TQLImagesAction::FiddleImage(const std::string& file, const std::string& baseDir) {
  if (!winfiles::FileExists(file)) {
    LogError(u"File missing: " + Shown(file));
    return false;
  }
  LogInfo(u"Processing image: " + Shown(file));
  imagekit::TImage image;
  try {
    image.LoadFromFile(file);
  } catch (const std::exception& e) {
    LogError(MessageOf(e));
    return false;
  }
  try {
    // The order of the steps matters: a mirror or flip before a quarter turn gives another picture
    // than the same flip after it.
    if (FMirrorImage) {
      image.Flip(true);
      Detail(u"Mirrored image");
    }
    if (FFlipImage) {
      image.Flip(false);
      Detail(u"Flipped image");
    }
    auto rotate = [&](int angle, const String& text) {
      image.Rotate(angle, true);
      Detail(u"Rotate image " + text + u" degrees");
    };
    switch (FRotateImage) {
      // Rotate takes counter-clockwise angles, while the settings are clockwise. So 90 is passed
      // as -90, and 270 as 90.
      case Rotate90: rotate(-90, u"90"); break;
      case Rotate180: rotate(180, u"180"); break;
      case Rotate270: rotate(90, u"270"); break;
      case FreeRotate: rotate(FreeRotateAngle(FCustomRotate), IntToStr(FCustomRotate)); break;
      case AutoRotate: {
        // The EXIF orientation tells how the stored pixels must be turned or mirrored to appear
        // upright; 1 means that they already are.
        const int orientation = image.ExifOrientation();
        auto step = [&](const Char* text) { Detail(text); };
        switch (orientation) {
          case 2:
            image.Flip(true);
            step(u"Autorotate - Top right side - flip horizontal");
            break;
          case 3:
            image.Rotate(180, false);
            step(u"Autorotate - Bottom right side - rotate 180");
            break;
          case 4:
            image.Flip(false);
            step(u"Autorotate - Bottom left side - flip vertical");
            break;
          case 5:
            // A transpose is a horizontal flip followed by a counter-clockwise quarter turn: in an
            // image of width W, x first becomes W-1-x, and the turn then moves the pixel at (x, y)
            // to (y, x). Swapping the two calls would give the transverse of case 7.
            image.Flip(true);
            image.Rotate(90, false);
            step(u"Autorotate - Top left side - transpose");
            break;
          case 6:
            image.Rotate(-90, false);
            step(u"Autorotate - Top right side - rotate 90");
            break;
          case 7:
            image.Flip(true);
            image.Rotate(-90, false);
            step(u"Autorotate - Bottom right side - transverse");
            break;
          case 8:
            image.Rotate(90, false);
            step(u"Autorotate - Bottom left side - rotate 270");
            break;
          // Takes 1 as well as values outside 1 to 8.
          default: step(u"Autorotate - No rotation necessary"); break;
        }
        // The pixels are upright now, so the tag has to say so; with the old value a viewer that
        // honours it would turn the picture a second time.
        image.SetExifOrientation(1);
        break;
      }
      default: break;
    }
    // Resizing comes after rotation, so the sizes tested and set are those of the turned image: a
    // 4000x3000 picture turned by 90 degrees counts as 3000 wide.
    if (FResizeImage != NoResize) {
      bool resize = true;
      // One side over its limit is enough: with 640x480, an 800x400 image is resized and a 640x480
      // one is not. ResizeWhen has no effect on a percentage resize.
      if (FResizeImage == PixelResize && FResizeWhen == ResizeWhenTooBig &&
          !(image.Width() > FResizePixelWidth || image.Height() > FResizePixelHeight)) {
        resize = false;
        LogInfo(u"Image not resized because it's already small enough");
      } else if (FResizeImage == PixelResize && FResizeWhen == ResizeWhenTooSmall &&
                 !(image.Width() < FResizePixelWidth || image.Height() < FResizePixelHeight)) {
        // Reached when neither side is below its limit. With 640x480, a 500x900 image is still
        // resized because of its width.
        resize = false;
        LogInfo(u"Image not resized because it's already big enough");
      }
      if (resize) {
        int w = FResizePixelWidth, h = FResizePixelHeight;
        if (FResizeImage == PercentageResize) {
          // Multiplies in 64 bits before dividing, so large widths do not overflow and the
          // percentage is not lost; the result is truncated, so 333 at 50% gives 166.
          w = static_cast<int>(static_cast<int64_t>(image.Width()) * FResizePercent / 100);
          h = static_cast<int>(static_cast<int64_t>(image.Height()) * FResizePercent / 100);
        }
        // Width leads here: -1 asks Resample to derive the height, so ResizePixelHeight or the
        // computed percentage height is dropped. An image of 1000x500 set to width 640 becomes
        // 640x320.
        if (FMaintainAspectRatio) {
          h = -1;
          Detail(u"Maintain aspect ratio, new height will be calculated automatically");
        }
        Detail(u"Resize image: New Width: " + IntToStr(w) + u", New Height: " + IntToStr(h));
        image.Resample(w, h, FResizeAlgorithm);
      }
    }
  } catch (const std::exception& e) {
    LogError(MessageOf(e));
    return false;
  }
  try {
    std::string target;
    // The target is worked out after the image steps, so no output folder is created for an image
    // that failed to load or convert.
    if (!TargetOf(*this, *this, FOutput, file, baseDir, target)) return false;
    static const char* const kExtensions[] = {"", ".gif", ".jpg", ".bmp", ".png", ".pdf", ".tiff"};
    static const char* const kMagick[] = {"", "GIF", "JPEG", "BMP", "PNG", "PDF", "TIFF"};
    // The extension must change before the existence test, which has to look at the final name.
    // When input images are edited with a new format, the result lands beside the original under
    // the new extension.
    if (FOutputFormat != ofNoChange) target = WithExtension(target, kExtensions[FOutputFormat]);
    // Applies to ToNewDir alone; with the other two locations an existing target is no error here.
    if (FFailIfFileExistsInDir && FOutputLocation == ToNewDir && winfiles::FileExists(target)) {
      LogError(u"File already exists: " + Shown(target));
      return false;
    }
    image.SaveToFile(target, kMagick[FOutputFormat]);
    Detail(u"Saved to " + Shown(target));
    return true;
  } catch (const std::exception& e) {
    // Two entries: the first names the input image, the second gives the reason.
    LogError(u"Error saving image file: " + Shown(file));
    LogError(MessageOf(e));
    return false;
  }
}

// ---- JPEG lossless transform ---------------------------------------------------------------

QL_DEFINE_CLASS(TQLJPEGLosslessTransformAction, TQLAction) {
  using T = TQLJPEGLosslessTransformAction;
  b.SerializeAs(u"action.jpeg.lossless.tranform");
  PublishFileSettings(b, EditInputImages, false, false);
  b.template Enum<TJpegTransform>(u"Transform", &T::GetTransform, &T::SetTransform).Default(jptExifAuto);
}

const TQLActionTypeInfo& TQLJPEGLosslessTransformAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"JPEG Lossless Transform", u"JPG Rotate EXIF", false};
  return info;
}

// Sets the same three values that PublishFileSettings publishes as defaults for this class, so
// that a new object and its declared defaults agree. Change them in both places.
TQLJPEGLosslessTransformAction::TQLJPEGLosslessTransformAction() {
  FOutputLocation = EditInputImages;
  FOutputPreserveDirs = false;
  FFailIfFileExistsInDir = false;
}

String TQLJPEGLosslessTransformAction::GetFormattedDescription() const {
  return GetActionName() + u" [ " + FInputFilename + u" ]";
}

bool TQLJPEGLosslessTransformAction::Execute() {
  // Passes true because this action has no DetailedOutput setting: the size of the file set is
  // logged on each run over one.
  return RunImages(*this, *this, FOutput, true, [this](const std::string& file, const std::string& baseDir) {
    return TransformImage(file, baseDir);
  });
}

// Works in place on the target. For EditInputImages that is the input itself; otherwise the input
// is copied first and the copy is transformed, so the source stays as it was.
bool TQLJPEGLosslessTransformAction::TransformImage(const std::string& file, const std::string& baseDir) {
  using imagekit::TJpegOp;
  if (!winfiles::FileExists(file)) {
    LogError(u"File missing: " + Shown(file));
    return false;
  }
  std::string target;
  if (!TargetOf(*this, *this, FOutput, file, baseDir, target)) return false;
  if (FOutputLocation != EditInputImages) {
    int error = 0;
    if (!winfiles::CopyFileWithProgress(file, target, FFailIfFileExistsInDir, nullptr, nullptr, error)) {
      LogError(u"Error copying file");
      return false;
    }
  }
  // The fixed transforms apply unconditionally; jptExifAuto may clear this flag. The initial `op`
  // just gives the variable a value until the switch sets it.
  bool apply = true;
  TJpegOp op = TJpegOp::HorizFlip;
  String description;
  switch (FTransform) {
    case jptHorizFlip:
      op = TJpegOp::HorizFlip;
      description = u"flip horizontal (mirror)";
      break;
    case jptVertFlip:
      op = TJpegOp::VertFlip;
      description = u"flip vertical";
      break;
    case jptTranspose:
      op = TJpegOp::Transpose;
      description = u"transpose";
      break;
    case jptTransverse:
      op = TJpegOp::Transverse;
      description = u"transverse transpose";
      break;
    case jptRotate90:
      op = TJpegOp::Rotate90;
      description = u"rotate 90 deg";
      break;
    case jptRotate180:
      op = TJpegOp::Rotate180;
      description = u"rotate 180 deg";
      break;
    case jptRotate270:
      op = TJpegOp::Rotate270;
      description = u"rotate 270 deg";
      break;
    case jptExifAuto: {
      int orientation = 0;
      try {
        // Reads the tag from the target, which by now is either the input itself or its fresh
        // copy.
        orientation = imagekit::ReadExifOrientation(target);
      } catch (const std::exception& e) {
        LogError(MessageOf(e));
        return false;
      }
      String text;
      apply = true;
      // Maps the orientations to the same corrections as the automatic rotation in FiddleImage,
      // but as single operations: what is a flip and a turn there for 5 is one Transpose here.
      // Rotate90 is clockwise, matching the -90 used there for 6.
      switch (orientation) {
        // Without an orientation there is nothing to correct, so the image is left alone and still
        // counts as processed.
        case 0:
          apply = false;
          text = u"unknown (no orientation informaion in jpg file)";
          break;
        case 1:
          apply = false;
          text = u"top left side - no rotation necessary";
          break;
        case 2:
          op = TJpegOp::HorizFlip;
          text = u"top right side - flip horizontal";
          break;
        case 3:
          op = TJpegOp::Rotate180;
          text = u"bottom right side - rotate 180\u00B0";
          break;
        case 4:
          op = TJpegOp::VertFlip;
          text = u"bottom left side - flip vertical";
          break;
        case 5:
          op = TJpegOp::Transpose;
          text = u"top left side - transpose";
          break;
        case 6:
          op = TJpegOp::Rotate90;
          text = u"top right side - rotate 90\u00B0";
          break;
        case 7:
          op = TJpegOp::Transverse;
          text = u"bottom right side - transverse";
          break;
        case 8:
          op = TJpegOp::Rotate270;
          text = u"bottom left side - rotate 270\u00B0";
          break;
        // A value outside 0 to 8 changes nothing and leaves the explanation empty.
        default: apply = false; break;
      }
      description = u"Auto EXIF transform: " + text;
      break;
    }
  }
  if (apply) {
    try {
      imagekit::JpegLosslessTransform(target, op);
    } catch (const std::exception& e) {
      // Names the input, not the target, so the entry can be matched with the file set.
      LogError(u"Error transforming image: " + Shown(file));
      LogError(MessageOf(e));
      return false;
    }
  }
  LogSuccess(u"Processed image: " + Shown(file) + u", " + description);
  // Runs for the automatic transform alone, and then just when something was changed. A fixed
  // transform is applied without regard to the tag, so this method does not rewrite it.
  if (FTransform == jptExifAuto && apply) {
    try {
      // Without the reset, a second run over the same file would read the old value, say 6, and
      // turn the upright picture by another 90 degrees.
      imagekit::WriteExifOrientation(target, 1);
    } catch (const std::exception& e) {
      LogError(u"Error updating EXIF information: " + MessageOf(e));
      return false;
    }
  }
  return true;
}

}  // namespace ql::filepack

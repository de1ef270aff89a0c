// The image kit the image actions work through: decoding, transforms, resampling and encoding,
// the EXIF orientation read and written without re-encoding, and lossless JPEG transforms by the
// outside tool jpegtran. Failures raise ql::Exception with a message fit for the log.
#pragma once

#include <memory>
#include <string>

#include "base/Text.h"

namespace ql::filepack::imagekit {

// The largest image decoded, in pixels; a larger one fails to load instead of taking the memory.
inline constexpr uint64_t kMaxPixels = 256ull * 1024 * 1024;

class TImage {
 public:
  TImage();
  ~TImage();
  TImage(const TImage&) = delete;
  TImage& operator=(const TImage&) = delete;

  // The format is taken from the contents.
  void LoadFromFile(const std::string& path);
  int Width() const;
  int Height() const;
  int ExifOrientation() const;  // 0 when the image has none
  void SetExifOrientation(int value);
  // Horizontal mirrors left to right; otherwise top to bottom.
  void Flip(bool horizontal);
  // Degrees counter-clockwise; antialias smooths an angle that is no multiple of 90.
  void Rotate(double degreesCounterClockwise, bool antialias);
  // height -1 keeps the aspect ratio; `filter` is the index of the resampling filter in the
  // actions' list (rfNone 0 ... rfProjectWB 13).
  void Resample(int width, int height, int filter);
  // `format` empty: by the target's extension. The file is written whole or not at all.
  void SaveToFile(const std::string& path, const std::string& format);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// The EXIF orientation of an image file without decoding its pixels; 0 when it has none.
int ReadExifOrientation(const std::string& path);
// Rewrites the file's EXIF orientation in place, the image data untouched.
void WriteExifOrientation(const std::string& path, int value);

// The lossless JPEG transforms, as jpegtran names them.
enum class TJpegOp { HorizFlip, VertFlip, Transpose, Transverse, Rotate90, Rotate180, Rotate270 };
// Transforms the JPEG file in place, keeping every marker; the file is replaced only on success.
void JpegLosslessTransform(const std::string& path, TJpegOp op);

}  // namespace ql::filepack::imagekit

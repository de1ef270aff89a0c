// The image kit's implementation on Magick++ and exiv2 is a library of its own,
// filepack-images.so beside filepack.so: ImageKit.cpp opens it when an image action first runs, so
// that loading the package maps none of the image libraries. This is what the part hands out
// through its one entry, QLImageKitPart.
#pragma once

#include <memory>
#include <string>

#include "packages/files/images/ImageKit.h"

namespace ql::filepack::imagekit {

inline constexpr const char* kImageKitPartFile = "filepack-images.so";

// One image of the part: what TImage does, member by member.
class IPartImage {
 public:
  virtual ~IPartImage() = default;
  virtual void LoadFromFile(const std::string& path) = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual int ExifOrientation() const = 0;
  virtual void SetExifOrientation(int value) = 0;
  virtual void Flip(bool horizontal) = 0;
  virtual void Rotate(double degreesCounterClockwise, bool antialias) = 0;
  virtual void Resample(int width, int height, int filter) = 0;
  virtual void SaveToFile(const std::string& path, const std::string& format) = 0;
};

// The part's kit, one per process, alive until the process ends.
class IImageKitPart {
 public:
  virtual std::unique_ptr<IPartImage> NewImage() = 0;
  virtual int ReadExifOrientation(const std::string& path) = 0;
  virtual void WriteExifOrientation(const std::string& path, int value) = 0;
  virtual void JpegLosslessTransform(const std::string& path, TJpegOp op) = 0;

 protected:
  ~IImageKitPart() = default;
};

}  // namespace ql::filepack::imagekit

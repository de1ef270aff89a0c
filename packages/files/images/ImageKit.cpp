// The image kit as the actions see it: every call goes to the kit of the part library
// (ImageKitPart.h), opened on the first call.
#include "packages/files/images/ImageKit.h"

#include "base/Exception.h"
#include "packages/files/images/ImageKitPart.h"
#include "platform/rtl/LazyLibrary.h"

namespace ql::filepack::imagekit {

namespace {

IImageKitPart& Part() {
  static const TLazyPart<IImageKitPart> part(reinterpret_cast<const void*>(&Part), kImageKitPartFile, "QLImageKitPart");
  return part.Required(u"The image actions");
}

}  // namespace

struct TImage::TImpl {
  std::unique_ptr<IPartImage> Image;
  // Made on first use, so that a part that cannot be loaded fails the load, not the construction.
  IPartImage& Get() {
    if (!Image) Image = Part().NewImage();
    return *Image;
  }
};

TImage::TImage() : FImpl(std::make_unique<TImpl>()) {}
TImage::~TImage() = default;

void TImage::LoadFromFile(const std::string& path) { FImpl->Get().LoadFromFile(path); }
int TImage::Width() const { return FImpl->Get().Width(); }
int TImage::Height() const { return FImpl->Get().Height(); }
int TImage::ExifOrientation() const { return FImpl->Get().ExifOrientation(); }
void TImage::SetExifOrientation(int value) { FImpl->Get().SetExifOrientation(value); }
void TImage::Flip(bool horizontal) { FImpl->Get().Flip(horizontal); }
void TImage::Rotate(double degreesCounterClockwise, bool antialias) {
  FImpl->Get().Rotate(degreesCounterClockwise, antialias);
}
void TImage::Resample(int width, int height, int filter) { FImpl->Get().Resample(width, height, filter); }
void TImage::SaveToFile(const std::string& path, const std::string& format) { FImpl->Get().SaveToFile(path, format); }

int ReadExifOrientation(const std::string& path) { return Part().ReadExifOrientation(path); }
void WriteExifOrientation(const std::string& path, int value) { Part().WriteExifOrientation(path, value); }
void JpegLosslessTransform(const std::string& path, TJpegOp op) { Part().JpegLosslessTransform(path, op); }

}  // namespace ql::filepack::imagekit

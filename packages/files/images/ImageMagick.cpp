// The image kit on Magick++ (decoding, transforms, resampling, encoding), exiv2 (the EXIF
// orientation without re-encoding) and jpegtran (lossless JPEG transforms, run as a program with
// its arguments, no shell). The only file that includes their headers, and the whole of the part
// library filepack-images.so (ImageKitPart.h).
#include <Magick++.h>
#include <exiv2/exiv2.hpp>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/Exception.h"
#include "core/foundation/Files.h"
#include "packages/files/images/ImageKitPart.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/LazyLibrary.h"

extern "C" char** environ;

namespace ql::filepack::imagekit {

namespace {

// The library's limits, set once: images beyond them fail to load rather than fill memory or disk.
void InitialiseMagick() {
  static std::once_flag once;
  std::call_once(once, [] {
    Magick::InitializeMagick(nullptr);
    Magick::ResourceLimits::area(kMaxPixels);
    Magick::ResourceLimits::width(65535);
    Magick::ResourceLimits::height(65535);
    Magick::ResourceLimits::memory(kMaxPixels * 8);
    Magick::ResourceLimits::map(kMaxPixels * 8);
    Magick::ResourceLimits::disk(0);
  });
}

// The library's message without the program's name before it and its source location after it.
String Clean(const std::exception& e) {
  std::string text = e.what();
  const size_t colon = text.find(": ");
  if (colon != std::string::npos && text.find(' ') > colon) text.erase(0, colon + 2);
  const size_t at = text.find(" @ ");
  if (at != std::string::npos) text.erase(at);
  return FromUtf8(text);
}

// What a load that made no image says: the library drops an image beyond its limits silently.
Exception NoImage() {
  auto text = [](uint64_t n) { return FromUtf8(std::to_string(n)); };
  return Exception(u"Cannot load image: no image data within the limits of " + text(Magick::ResourceLimits::width()) +
                   u" x " + text(Magick::ResourceLimits::height()) + u" pixels, " +
                   text(Magick::ResourceLimits::area()) + u" in all");
}

// A temporary file a tool made; one that cannot be removed is left.
void RemoveTemp(const std::string& temp) {
  try {
    RealFileSystem().RemoveFile(temp);
  } catch (const Exception&) {
  }
}

// The file replaced whole by `bytes`; a failure names the file and its cause after `what`.
void SaveBytes(const std::string& path, std::string_view bytes, const Char* what) {
  try {
    CurrentFileSystem().ReplaceFile(path, bytes);
  } catch (const Exception& e) {
    throw Exception(what + FromUtf8(path) + u": " + e.Message());
  }
}

// Resampling filters by the actions' filter index.
Magick::FilterTypes FilterOf(int index) {
  static const Magick::FilterTypes kFilters[] = {
      MagickCore::PointFilter,      // rfNone
      MagickCore::TriangleFilter,   // rfTriangle
      MagickCore::HermiteFilter,    // rfHermite
      MagickCore::QuadraticFilter,  // rfBell
      MagickCore::SplineFilter,     // rfBSpline
      MagickCore::LanczosFilter,    // rfLanczos3
      MagickCore::MitchellFilter,   // rfMitchell
      MagickCore::PointFilter,      // rfNearest
      MagickCore::TriangleFilter,   // rfLinear
      MagickCore::TriangleFilter,   // rfFastLinear
      MagickCore::TriangleFilter,   // rfBilinear
      MagickCore::CatromFilter,     // rfBicubic
      MagickCore::BoxFilter,        // rfProjectBW
      MagickCore::BoxFilter,        // rfProjectWB
  };
  if (index < 0 || index >= static_cast<int>(std::size(kFilters))) return MagickCore::TriangleFilter;
  return kFilters[index];
}

}  // namespace

class TMagickImage final : public IPartImage {
 public:
  TMagickImage() { InitialiseMagick(); }
  void LoadFromFile(const std::string& path) override;
  int Width() const override;
  int Height() const override;
  int ExifOrientation() const override;
  void SetExifOrientation(int value) override;
  void Flip(bool horizontal) override;
  void Rotate(double degreesCounterClockwise, bool antialias) override;
  void Resample(int width, int height, int filter) override;
  void SaveToFile(const std::string& path, const std::string& format) override;

 private:
  Magick::Image FImage;
};

class TMagickKit final : public IImageKitPart {
 public:
  std::unique_ptr<IPartImage> NewImage() override { return std::make_unique<TMagickImage>(); }
  int ReadExifOrientation(const std::string& path) override;
  void WriteExifOrientation(const std::string& path, int value) override;
  void JpegLosslessTransform(const std::string& path, TJpegOp op) override;
};

void TMagickImage::LoadFromFile(const std::string& path) {
  // The libraries open the path themselves: a FIFO or a device would hold them for good.
  ::close(OpenRegularFile(path));
  try {
    // The size first, from the header alone: a huge image is refused before any pixel is made.
    Magick::Image header;
    header.quiet(true);
    header.ping(path);
    if (header.columns() == 0 || header.rows() == 0) throw NoImage();
    const uint64_t pixels = uint64_t{header.columns()} * header.rows();
    if (pixels > kMaxPixels)
      throw Exception(u"Cannot load image: it has " + FromUtf8(std::to_string(header.columns())) + u" x " +
                      FromUtf8(std::to_string(header.rows())) + u" pixels, more than the " +
                      FromUtf8(std::to_string(kMaxPixels)) + u" allowed");
  } catch (const Exception&) {
    throw;
  } catch (const Magick::Warning&) {
  } catch (const std::exception& e) {
    throw Exception(u"Cannot load image: " + Clean(e));
  }
  try {
    FImage.read(path);
  } catch (const Magick::WarningCorruptImage& e) {
    // A damaged file is refused rather than saved with made-up pixels.
    throw Exception(u"Cannot load image: " + Clean(e));
  } catch (const Magick::Warning&) {
    // Harmless notes of the decoder; the image is loaded.
  } catch (const std::exception& e) {
    throw Exception(u"Cannot load image: " + Clean(e));
  }
  if (FImage.columns() == 0 || FImage.rows() == 0) throw NoImage();
}

int TMagickImage::Width() const { return static_cast<int>(FImage.columns()); }
int TMagickImage::Height() const { return static_cast<int>(FImage.rows()); }

int TMagickImage::ExifOrientation() const { return static_cast<int>(FImage.orientation()); }

void TMagickImage::SetExifOrientation(int value) { FImage.orientation(static_cast<Magick::OrientationType>(value)); }

void TMagickImage::Flip(bool horizontal) {
  if (horizontal)
    FImage.flop();
  else
    FImage.flip();
}

void TMagickImage::Rotate(double degreesCounterClockwise, bool antialias) {
  FImage.interpolate(antialias ? MagickCore::BilinearInterpolatePixel : MagickCore::NearestNeighborInterpolatePixel);
  FImage.rotate(-degreesCounterClockwise);  // the library turns clockwise
  FImage.page(Magick::Geometry(0, 0));
}

void TMagickImage::Resample(int width, int height, int filter) {
  if (width <= 0) throw Exception(u"Invalid new width " + FromUtf8(std::to_string(width)));
  if (height < 0) {
    height = static_cast<int>(std::lround(static_cast<double>(width) * Height() / Width()));
    if (height < 1) height = 1;
  }
  if (height == 0) throw Exception(u"Invalid new height 0");
  FImage.filterType(FilterOf(filter));
  Magick::Geometry size(static_cast<size_t>(width), static_cast<size_t>(height));
  size.aspect(true);  // exactly the size asked
  try {
    FImage.resize(size);
  } catch (const std::exception& e) {
    throw Exception(u"Cannot resize image: " + Clean(e));
  }
}

void TMagickImage::SaveToFile(const std::string& path, const std::string& format) {
  std::string magick = format;
  if (magick.empty()) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
      throw Exception(u"Cannot save image " + FromUtf8(path) +
                      u": the file name has no extension to choose the format");
    magick = path.substr(dot + 1);
  }
  bool writable = false;
  try {
    writable = Magick::CoderInfo(magick).isWritable();
  } catch (const std::exception&) {
  }
  if (!writable)
    throw Exception(u"Cannot save image " + FromUtf8(path) + u": the format \"" + FromUtf8(magick) +
                    u"\" cannot be written");
  // Encoded in memory and saved through the seam: a failed or killed save leaves the old file.
  Magick::Blob blob;
  try {
    FImage.magick(magick);
    FImage.write(&blob, magick);
  } catch (const Magick::Warning&) {
  } catch (const std::exception& e) {
    throw Exception(u"Cannot save image: " + Clean(e));
  }
  SaveBytes(path, std::string_view(static_cast<const char*>(blob.data()), blob.length()), u"Cannot save image ");
}

// ---- EXIF ----------------------------------------------------------------------------------

int TMagickKit::ReadExifOrientation(const std::string& path) {
  ::close(OpenRegularFile(path));
  try {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it == exif.end() || it->count() == 0) return 0;
    return static_cast<int>(it->toLong());
  } catch (const std::exception& e) {
    throw Exception(FromUtf8(e.what()));
  }
}

void TMagickKit::WriteExifOrientation(const std::string& path, int value) {
  ::close(OpenRegularFile(path));
  try {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    image->exifData()["Exif.Image.Orientation"] = static_cast<uint16_t>(value);
    image->writeMetadata();
  } catch (const std::exception& e) {
    throw Exception(FromUtf8(e.what()));
  }
}

// ---- jpegtran ------------------------------------------------------------------------------

namespace {

std::vector<std::string> JpegOpArguments(TJpegOp op) {
  switch (op) {
    case TJpegOp::HorizFlip: return {"-flip", "horizontal"};
    case TJpegOp::VertFlip: return {"-flip", "vertical"};
    case TJpegOp::Transpose: return {"-transpose"};
    case TJpegOp::Transverse: return {"-transverse"};
    case TJpegOp::Rotate90: return {"-rotate", "90"};
    case TJpegOp::Rotate180: return {"-rotate", "180"};
    case TJpegOp::Rotate270: return {"-rotate", "270"};
  }
  return {};
}

// Runs the program with these arguments (no shell) and answers its exit code; its error output
// lands in `errors`.
int RunProgram(const std::vector<std::string>& args, std::string& errors) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw Exception(u"Cannot start jpegtran: " + FromUtf8(std::strerror(errno)));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    throw Exception(u"Cannot start jpegtran: " + FromUtf8(std::strerror(spawned)));
  }
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (errors.size() < 65536) errors.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

void TMagickKit::JpegLosslessTransform(const std::string& path, TJpegOp op) {
  // The tool writes into the build's private temporary folder, which a killed build leaves to the
  // next start; the file itself is replaced through the seam.
  const std::string temp = ToUtf8(TFileInfo::GetTemporaryFileName(u"jpg", String()));
  if (temp.empty()) throw Exception(u"Cannot replace " + FromUtf8(path) + u": " + FromUtf8(std::strerror(errno)));
  std::vector<std::string> args = {"jpegtran", "-copy", "all"};
  for (std::string& a : JpegOpArguments(op)) args.push_back(std::move(a));
  // A name that starts with a dash must not read as an option.
  auto operand = [](const std::string& p) { return !p.empty() && p[0] == '-' ? "./" + p : p; };
  args.insert(args.end(), {"-outfile", operand(temp), operand(path)});
  std::string errors;
  const int code = RunProgram(args, errors);
  if (code != 0) {
    RemoveTemp(temp);
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == '\r')) errors.pop_back();
    throw Exception(u"jpegtran failed: " + FromUtf8(errors.empty() ? "exit code " + std::to_string(code) : errors));
  }
  try {
    const std::string bytes = RealFileSystem().ReadFile(temp);  // made there, whatever the seam is
    RemoveTemp(temp);
    SaveBytes(path, bytes, u"Cannot replace ");
  } catch (...) {
    RemoveTemp(temp);
    throw;
  }
}

}  // namespace ql::filepack::imagekit

QL_MODULE_ENTRY ql::filepack::imagekit::IImageKitPart* QLImageKitPart() {
  static ql::filepack::imagekit::TMagickKit kit;
  return &kit;
}

// One page as an Enhanced Metafile on libEMF: the page's text as text records, one font per line,
// under the rendered page as a device-independent bitmap. libEMF keeps no bitmaps (its
// StretchDIBits draws nothing), so that one record is added to the metafile it wrote, before its
// end record. Compiled alone: libEMF's headers bring the Windows names.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/Exception.h"
#include "base/Text.h"
#include "packages/pdf/kit/PdfKitImpl.h"

// Last, since it defines min and max as macros.
#include <libEMF/emf.h>
#undef max
#undef min

namespace ql::pdfpack::kit {

namespace {

constexpr uint32_t kEmrEof = 14, kEmrStretchDIBits = 81;

uint32_t GetLE(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

void SetLE(std::string& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

void PutLE(std::string& out, uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); }

// The page's pixels, 24 bits, bottom-up, as one record drawing them over the whole page.
std::string BitmapRecord(const TPageImage& image, int32_t deviceWidth, int32_t deviceHeight) {
  const uint32_t rowBytes = (static_cast<uint32_t>(image.Width) * 3 + 3) & ~3u;
  const uint32_t bitsBytes = rowBytes * static_cast<uint32_t>(image.Height);
  const uint32_t head = 80, info = 40;
  std::string out;
  out.reserve(head + info + bitsBytes);
  PutLE(out, kEmrStretchDIBits);
  PutLE(out, head + info + bitsBytes);
  for (int32_t v : {0, 0, deviceWidth - 1, deviceHeight - 1}) PutLE(out, static_cast<uint32_t>(v));  // bounds
  for (int32_t v : {0, 0, 0, 0, image.Width, image.Height}) PutLE(out, static_cast<uint32_t>(v));    // dest, source
  PutLE(out, head);
  PutLE(out, info);
  PutLE(out, head + info);
  PutLE(out, bitsBytes);
  PutLE(out, 0);           // the colours are RGB values
  PutLE(out, 0x00CC0020);  // a plain copy
  PutLE(out, static_cast<uint32_t>(image.Width));
  PutLE(out, static_cast<uint32_t>(image.Height));
  // The bitmap's header.
  PutLE(out, info);
  PutLE(out, static_cast<uint32_t>(image.Width));
  PutLE(out, static_cast<uint32_t>(image.Height));
  PutLE(out, 1 | (24 << 16));
  PutLE(out, 0);
  PutLE(out, bitsBytes);
  PutLE(out, 3780);  // 96 dots per inch in dots per metre
  PutLE(out, 3780);
  PutLE(out, 0);
  PutLE(out, 0);
  std::string row(rowBytes, '\0');
  for (int y = image.Height; y-- > 0;) {
    const auto* argb = reinterpret_cast<const uint32_t*>(image.Argb + static_cast<size_t>(y) * image.Stride);
    for (int x = 0; x < image.Width; ++x) {
      row[x * 3] = static_cast<char>(argb[x]);
      row[x * 3 + 1] = static_cast<char>(argb[x] >> 8);
      row[x * 3 + 2] = static_cast<char>(argb[x] >> 16);
    }
    out += row;
  }
  return out;
}

struct TMemoryFile {
  char* Buffer = nullptr;
  size_t Size = 0;
  FILE* File = nullptr;
  TMemoryFile() : File(open_memstream(&Buffer, &Size)) {}
  ~TMemoryFile() {
    if (File) std::fclose(File);
    std::free(Buffer);
  }
  std::string Take() {
    std::fclose(File);
    File = nullptr;
    return std::string(Buffer, Size);
  }
};

}  // namespace

void WriteEmfPage(const TPageImage& image, double widthPt, double heightPt, const std::vector<TTextLine>& lines,
                  TFileReplacement& file) {
  const std::string& path = file.TempPath();
  // libEMF keeps its device contexts and objects in tables of the process, unguarded: one metafile
  // at a time, whichever action thread asks.
  static std::mutex libraryLock;
  const std::lock_guard<std::mutex> hold(libraryLock);
  TMemoryFile memory;
  if (!memory.File) throw Exception(u"Cannot make the metafile of " + FromUtf8(path));
  // The frame is in hundredths of a millimetre; drawing is in the page's pixels.
  const RECT frame = {0, 0, static_cast<LONG>(std::lround(widthPt / 72 * 2540)),
                      static_cast<LONG>(std::lround(heightPt / 72 * 2540))};
  HDC dc = CreateEnhMetaFileWithFILEW(0, memory.File, &frame, nullptr);
  if (!dc) throw Exception(u"Cannot make the metafile of " + FromUtf8(path));
  const double perMm = static_cast<double>(GetDeviceCaps(dc, HORZRES)) / GetDeviceCaps(dc, HORZSIZE);
  const auto deviceWidth = static_cast<int32_t>(std::lround(frame.right / 100.0 * perMm));
  const auto deviceHeight = static_cast<int32_t>(std::lround(frame.bottom / 100.0 * perMm));
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, image.Width, image.Height, nullptr);
  SetViewportExtEx(dc, deviceWidth, deviceHeight, nullptr);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_TOP | TA_LEFT);
  const double perPt = static_cast<double>(image.Width) / widthPt;
  static const WCHAR kFace[] = {'H', 'e', 'l', 'v', 'e', 't', 'i', 'c', 'a', 0};
  for (const TTextLine& line : lines) {
    double height = 1;
    for (const TTextCell& cell : line) height = std::max(height, cell.Height);
    HFONT font = CreateFontW(-static_cast<INT>(std::lround(height * perPt)), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET,
                             0, 0, 0, 0, kFace);
    HGDIOBJ previous = SelectObject(dc, font);
    for (const TTextCell& cell : line) {
      const String text = FromUtf8(cell.Text);
      std::vector<WCHAR> units(text.begin(), text.end());
      ExtTextOutW(dc, static_cast<INT>(std::lround(cell.Left * perPt)), static_cast<INT>(std::lround(cell.Top * perPt)),
                  0, nullptr, units.data(), static_cast<UINT>(units.size()), nullptr);
    }
    SelectObject(dc, previous);
    DeleteObject(font);
  }
  HENHMETAFILE metafile = CloseEnhMetaFileWithFILE(dc);
  if (metafile) DeleteEnhMetaFile(metafile);
  std::string bytes = memory.Take();
  // Walk the records to the end record; the bitmap goes before it, and the header counts it.
  size_t at = 0;
  while (at + 8 <= bytes.size() && GetLE(bytes, at) != kEmrEof) {
    const uint32_t size = GetLE(bytes, at + 4);
    if (size < 8) break;
    at += size;
  }
  if (!metafile || bytes.size() < 88 || at + 8 > bytes.size())
    throw Exception(u"Cannot make the metafile of " + FromUtf8(path));
  const std::string bitmap = BitmapRecord(image, deviceWidth, deviceHeight);
  bytes.insert(at, bitmap);
  SetLE(bytes, 48, static_cast<uint32_t>(bytes.size()));
  SetLE(bytes, 52, GetLE(bytes, 52) + 1);
  file.Write(bytes);
}

}  // namespace ql::pdfpack::kit

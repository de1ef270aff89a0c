// The project text reader over the parser.
#include "core/project/dsl/DSLReader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/Format.h"
#include "core/project/dsl/DSLParser.h"
#include "core/serialization/Common.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Heap.h"

namespace ql {

namespace {

// Binary input holds control characters that no text file does (a NUL, or any but tab, the line
// ends, form feed and escape); its bytes say nothing to the reader.
bool LooksBinary(std::string_view text) {
  for (const char byte : text) {
    const auto c = static_cast<uint8_t>(byte);
    if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\v' && c != u'\f' && c != 0x1B) || c == 0x7F)
      return true;
  }
  return false;
}

// The first word of a text that is no project, as the parser names it, on one printable line and
// cut to a length a message can show.
String ShownWord(StringView word) {
  constexpr size_t kLongest = 40;
  if (!word.empty() && word.find_first_not_of(u" \t") == StringView::npos) return u"White Space";
  if (!word.empty() && word.find_first_not_of(u"\r\n") == StringView::npos) return u"CRLF";
  String shown;
  for (Char c : word.substr(0, kLongest)) shown += c < 0x20 || (c >= 0x7F && c < 0xA0) ? u'?' : c;
  // Half a surrogate pair left by the cut shows as nothing.
  if (!shown.empty() && shown.back() >= 0xD800 && shown.back() < 0xDC00) shown.pop_back();
  if (word.size() > kLongest) shown += u"...";
  return shown;
}

// Bytes of a marked UTF-8 file made well-formed as the text encoding decodes them: a byte that
// starts no well-formed sequence (a cut one at the end included) becomes U+FFFD.
std::string WellFormedUtf8(std::string_view bytes) {
  constexpr size_t kPiece = size_t{1} << 16;
  const std::unique_ptr<Char[]> units(new Char[kPiece]);
  std::string out;
  out.reserve(bytes.size() + 16);
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t piece = std::min(kPiece, bytes.size() - i);
    const Utf8Decoded r = DecodeUtf8Strict(bytes.substr(i, piece), units.get());
    out.append(bytes.substr(i, r.consumed));
    // A sequence the piece cuts is read whole with the next one.
    const bool last = i + piece == bytes.size();
    i += r.consumed;
    if (i == bytes.size() || (!r.malformed && !last && r.consumed > 0)) continue;
    out += "\xEF\xBF\xBD";
    ++i;
  }
  return out;
}

// A project file's text as well-formed UTF-8, read once and never held as UTF-16: marked UTF-8
// without its mark; unmarked bytes as they are when they are UTF-8, else as the ANSI code page;
// marked UTF-16 as its mark says.
std::shared_ptr<const std::string> ReadProjectBytes(const std::string& path) {
  std::string bytes = CurrentFileSystem().ReadFile(path);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t size = bytes.size();
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    bytes.erase(0, 3);
    if (!IsValidUtf8(bytes)) bytes = WellFormedUtf8(bytes);
    return std::make_shared<const std::string>(std::move(bytes));
  }
  const bool utf16 = size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
  if (!utf16 && IsValidUtf8(bytes)) return std::make_shared<const std::string>(std::move(bytes));
  const TEncoding* encoding = nullptr;
  const size_t mark = TEncoding::GetBufferEncoding(data, size, encoding, TEncoding::ANSI());
  return std::make_shared<const std::string>(ToUtf8(encoding->GetString(data + mark, size - mark)));
}

class TDSLReader final : public IDSLReader {
 public:
  explicit TDSLReader(TDSLClassLookup classLookup) : FClassLookup(std::move(classLookup)) {}

  void LoadFromStream(TStream& stream, std::shared_ptr<ISerializable>& project) override {
    project.reset();
    FWarnings.clear();
    const auto reader = std::make_shared<TTextReader>(stream);
    Load(std::make_shared<const std::string>(ToUtf8(reader->GetContent())), project);
  }

  void LoadFromFile(const String& fileName, std::shared_ptr<ISerializable>& project) override {
    project.reset();
    FWarnings.clear();
    Load(ReadProjectBytes(ToUtf8(fileName)), project, SourceFileIndex(fileName));
  }

  const std::vector<TLoadWarning>& Warnings() const override { return FWarnings; }

 private:
  void Load(const std::shared_ptr<const std::string>& bytes, std::shared_ptr<ISerializable>& project,
            uint32_t file = 0) {
    TDSLParser parser(FClassLookup);
    parser.SetSourceFile(file);
    auto result = parser.ParseBytes(bytes);
    FWarnings = parser.Warnings();
    auto errors = result->GetErrors();
    if (errors->GetCount() > 0 && errors->GetItem(0)->GetErrorType() == dsl::ExpectedProject) {
      // Another kind of file. Text is answered with its first word; binary input with its place.
      const auto range = errors->GetItem(0)->GetTextPositionRange();
      const auto start = range->GetStartPosition();
      const std::string_view content(*bytes);
      if (LooksBinary(content))
        throw Exception(Format(u"Not a project file (line %d, column %d)", start->GetLine(), start->GetCharacter()));
      // Offsets count from 1.
      const size_t from = std::min(static_cast<size_t>(std::max(start->GetOffset() - 1, 0)), content.size());
      const size_t to =
          std::clamp(static_cast<size_t>(std::max(range->GetEndPosition()->GetOffset() - 1, 0)), from, content.size());
      throw Exception(
          Format(u"Expected project but got \"%s\".", ShownWord(dsl_detail::Decoded(content.substr(from, to - from)))));
    }
    ThrowParseErrors(*errors, *bytes);
    if (auto node = std::dynamic_pointer_cast<IProjectASTNode>(result->GetRootNode())) project = node->GetProject();
  }

  TDSLClassLookup FClassLookup;
  std::vector<TLoadWarning> FWarnings;
};

}  // namespace

std::shared_ptr<IDSLReader> TDSLReaderFactory::CreateReader(TDSLClassLookup classLookup) {
  return std::make_shared<TDSLReader>(std::move(classLookup));
}

}  // namespace ql

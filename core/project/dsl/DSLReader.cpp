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
bool LooksBinary(StringView text) {
  for (Char c : text)
    if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\v' && c != u'\f' && c != 0x1B) || c == 0x7F)
      return true;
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

// A project file of UTF-8, with its mark or without (then valid throughout), read and decoded
// piece by piece: a project of many actions is megabytes, and a whole copy of its bytes, or a
// buffer cleared before it is filled, costs its allocation and its first touch. As the text
// encoding would decode it: with the mark, a byte that starts no well-formed sequence becomes
// U+FFFD. False for any other file (a UTF-16 mark, or no mark and bytes that are not UTF-8):
// `text` is then of no use.
bool ReadUtf8Text(const std::string& path, String& text) {
  const std::unique_ptr<IReadableFile> file = CurrentFileSystem().OpenFile(path);
  constexpr size_t kPiece = size_t{1} << 16;
  const std::unique_ptr<char[]> bytes(new char[kPiece]);
  const std::unique_ptr<Char[]> units(new Char[kPiece]);
  text.clear();
  const auto size = static_cast<size_t>(file->Size());
  text.reserve(size);
  size_t have = 0;  // bytes in the piece: a cut sequence carried over, then what was read
  bool first = true, marked = false;
  for (bool end = false; !end;) {
    while (have < kPiece) {
      const size_t n = file->Read(bytes.get() + have, kPiece - have);
      if (n == 0) {
        end = true;
        break;
      }
      have += n;
    }
    size_t from = 0;
    if (first) {
      first = false;
      const auto* data = reinterpret_cast<const uint8_t*>(bytes.get());
      if ((have >= 2 && data[0] == 0xFF && data[1] == 0xFE) || (have >= 2 && data[0] == 0xFE && data[1] == 0xFF))
        return false;
      marked = have >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
      if (marked) from = 3;
    }
    size_t produced = 0;
    while (from < have) {
      const Utf8Decoded r = DecodeUtf8Strict(std::string_view(bytes.get() + from, have - from), units.get() + produced);
      produced += r.produced;
      from += r.consumed;
      if (from == have) break;
      // A sequence the piece cuts is read whole with the next one.
      if (!r.malformed && !end) break;
      if (!marked) return false;
      units[produced++] = 0xFFFD;
      ++from;
    }
    text.append(units.get(), produced);
    std::memmove(bytes.get(), bytes.get() + from, have - from);
    have -= from;
  }
  return true;
}

class TDSLReader final : public IDSLReader {
 public:
  explicit TDSLReader(TDSLClassLookup classLookup) : FClassLookup(std::move(classLookup)) {}

  void LoadFromStream(TStream& stream, std::shared_ptr<ISerializable>& project) override {
    project.reset();
    FWarnings.clear();
    Load(std::make_shared<TTextReader>(stream), project);
  }

  void LoadFromFile(const String& fileName, std::shared_ptr<ISerializable>& project) override {
    project.reset();
    FWarnings.clear();
    const std::string path = ToUtf8(fileName);
    String text;
    if (!ReadUtf8Text(path, text)) {
      // Without a byte-order mark: UTF-8 when the bytes are valid UTF-8, the ANSI code page
      // otherwise; marked UTF-16 as its mark says.
      const std::string bytes = CurrentFileSystem().ReadFile(path);
      const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
      const TEncoding* encoding = nullptr;
      const size_t mark = TEncoding::GetBufferEncoding(data, bytes.size(), encoding,
                                                       IsValidUtf8(bytes) ? TEncoding::Default() : TEncoding::ANSI());
      text = encoding->GetString(data + mark, bytes.size() - mark);
    }
    Load(std::make_shared<TTextReader>(std::move(text)), project, SourceFileIndex(fileName));
  }

  const std::vector<TLoadWarning>& Warnings() const override { return FWarnings; }

 private:
  void Load(const std::shared_ptr<TTextReader>& reader, std::shared_ptr<ISerializable>& project, uint32_t file = 0) {
    TDSLParser parser(FClassLookup);
    parser.SetSourceFile(file);
    auto result = parser.Parse(reader);
    FWarnings = parser.Warnings();
    auto errors = result->GetErrors();
    if (errors->GetCount() > 0 && errors->GetItem(0)->GetErrorType() == dsl::ExpectedProject) {
      // Another kind of file. Text is answered with its first word; binary input with its place.
      const auto range = errors->GetItem(0)->GetTextPositionRange();
      const auto start = range->GetStartPosition();
      const StringView content(reader->GetContent());
      if (LooksBinary(content))
        throw Exception(Format(u"Not a project file (line %d, column %d)", start->GetLine(), start->GetCharacter()));
      // Offsets count from 1.
      const size_t from = std::min(static_cast<size_t>(std::max(start->GetOffset() - 1, 0)), content.size());
      const size_t to =
          std::clamp(static_cast<size_t>(std::max(range->GetEndPosition()->GetOffset() - 1, 0)), from, content.size());
      throw Exception(Format(u"Expected project but got \"%s\".", ShownWord(content.substr(from, to - from))));
    }
    ThrowParseErrors(*errors, reader->GetContent());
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

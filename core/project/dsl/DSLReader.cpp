// The project text reader over the parser.
#include "core/project/dsl/DSLReader.h"

#include <algorithm>

#include "base/Format.h"
#include "core/project/dsl/DSLParser.h"
#include "core/serialization/Common.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"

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
    // Decoded straight from the bytes read: a project of many actions is megabytes, and every
    // further copy costs its allocation and its first touch.
    String text;
    {
      const std::string bytes = CurrentFileSystem().ReadFile(ToUtf8(fileName));
      const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
      // Without a byte-order mark: UTF-8 when the bytes are valid UTF-8, the ANSI code page otherwise.
      const TEncoding* encoding = nullptr;
      const size_t mark = TEncoding::GetBufferEncoding(data, bytes.size(), encoding,
                                                       IsValidUtf8(bytes) ? TEncoding::Default() : TEncoding::ANSI());
      text = encoding->GetString(data + mark, bytes.size() - mark);
    }
    Load(std::make_shared<TTextReader>(std::move(text)), project);
  }

  const std::vector<String>& Warnings() const override { return FWarnings; }

 private:
  void Load(const std::shared_ptr<TTextReader>& reader, std::shared_ptr<ISerializable>& project) {
    TDSLParser parser(FClassLookup);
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
    if (errors->GetCount() > 0) {
      String text;
      for (int32_t i = 0; i < errors->GetCount(); ++i) {
        const auto error = errors->GetItem(i);
        const auto start = error->GetTextPositionRange()->GetStartPosition();
        text += Format(u"Error %d [%d],[%d] %s", i + 1, start->GetLine(), start->GetCharacter(),
                       error->GetErrorDescription());
        text += u"\r\n";
      }
      throw Exception(u"Error parsing project. Errors Reported: " + text);
    }
    if (auto node = std::dynamic_pointer_cast<IProjectASTNode>(result->GetRootNode())) project = node->GetProject();
  }

  TDSLClassLookup FClassLookup;
  std::vector<String> FWarnings;
};

}  // namespace

std::shared_ptr<IDSLReader> TDSLReaderFactory::CreateReader(TDSLClassLookup classLookup) {
  return std::make_shared<TDSLReader>(std::move(classLookup));
}

}  // namespace ql

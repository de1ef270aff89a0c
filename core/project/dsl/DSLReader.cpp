// The project text reader over the parser.
#include "core/project/dsl/DSLReader.h"

#include "base/Format.h"
#include "core/project/dsl/DSLParser.h"
#include "core/serialization/Common.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"

namespace ql {

namespace {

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
      // Another kind of file: its text, which may be any bytes, says nothing to the reader.
      const auto start = errors->GetItem(0)->GetTextPositionRange()->GetStartPosition();
      throw Exception(Format(u"Not a project file (line %d, column %d)", start->GetLine(), start->GetCharacter()));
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

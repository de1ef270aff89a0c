// The facade: loading and writing documents, the default option records and the error classes.
#include "yaml/YAML.h"

#include "base/Format.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "yaml/Classes.h"
#include "yaml/IO.h"
#include "yaml/Lexer.h"
#include "yaml/Parser.h"
#include "yaml/StreamWriter.h"
#include "yaml/Writer.JSON.h"
#include "yaml/Writer.h"

namespace ql::yaml {

// Connects the public TYAML calls to the classes that do the work. A load wraps its text, stream
// or file in an input reader and runs a lexer and a parser over it with one option record; a write
// builds a YAML or JSON writer for that call. Plain values use the caller's options or the shared
// defaults, a document brings its own, and a list of documents follows those of its first. Lists
// bound for a file are built in memory and then saved whole. The parse error puts its position
// into the message and also keeps the parts separately.
EYAMLParseException::EYAMLParseException(const String& message, int line, int column)
    : Exception(Format(u"%s at line %d, column %d", message, line, column)),
      FReason(message),
      FLine(line),
      FColumn(column) {}

namespace {

// Null means the shared default record, so the code behind it can use the pointer without a test.
PYAMLParserOptions OptionsOrDefault(const PYAMLParserOptions& options) {
  return options ? options : TYAML::DefaultParserOptions();
}

PYAMLEmitOptions EmitOrDefault(const PYAMLEmitOptions& options) {
  return options ? options : TYAML::DefaultWriterOptions();
}

// A ".json" file is read in JSON mode, through a copy of the options.
PYAMLParserOptions ForFile(const String& fileName, const PYAMLParserOptions& options) {
  const PYAMLParserOptions base = OptionsOrDefault(options);
  if (!EndsText(u".json", fileName)) return base;
  // A new record is needed because base may be the caller's or the shared default one; setting
  // JSON mode there would carry over into later loads of YAML text.
  auto copy = std::make_shared<TYAMLParserOptions>();
  // Settings are carried over one by one, so an option added to IYAMLParserOptions has to be
  // copied here too, or ".json" files would lose it.
  copy->SetDuplicateKeyBehavior(base->GetDuplicateKeyBehavior());
  copy->SetJSONMode(true);
  return copy;
}

template <class R>
R Load(const PInputReader& reader, const PYAMLParserOptions& options) {
  // The parser works on this lexer, so the lexer is declared first and destroyed last.
  TYAMLLexer lexer(reader, options);
  TYAMLParser parser(lexer, options);
  // ParseAll and Parse return different types; "if constexpr" drops the branch that would not
  // convert to R.
  if constexpr (std::is_same_v<R, TYAMLDocuments>)
    return parser.ParseAll();
  else
    return parser.Parse();
}

PYAMLDocument NewDocument(PYAMLValue root) { return std::make_shared<TYAMLDocument>(root, nullptr, nullptr); }

}  // namespace

PYAMLDocument TYAML::CreateMapping() { return NewDocument(TYAMLMapping::Create()); }
PYAMLDocument TYAML::CreateSequence() { return NewDocument(TYAMLSequence::Create()); }
PYAMLDocument TYAML::CreateSet() { return NewDocument(TYAMLSet::Create()); }
PYAMLParserOptions TYAML::CreateParserOptions() { return std::make_shared<TYAMLParserOptions>(); }
PYAMLEmitOptions TYAML::CreateWriterOptions() { return std::make_shared<TYAMLEmitOptions>(); }

// Built on first use and then handed to every caller as the same record, so a setter called on it
// changes the defaults for later calls too. CreateParserOptions gives a separate one.
PYAMLParserOptions TYAML::DefaultParserOptions() {
  static const PYAMLParserOptions kDefault = std::make_shared<TYAMLParserOptions>();
  return kDefault;
}

PYAMLEmitOptions TYAML::DefaultWriterOptions() {
  static const PYAMLEmitOptions kDefault = std::make_shared<TYAMLEmitOptions>();
  return kDefault;
}

PYAMLDocument TYAML::LoadFromString(const String& text, const PYAMLParserOptions& options) {
  return Load<PYAMLDocument>(TInputReaderFactory::CreateFromString(text), OptionsOrDefault(options));
}

PYAMLDocument TYAML::LoadFromStream(TStream* stream, const PYAMLParserOptions& options) {
  return Load<PYAMLDocument>(TInputReaderFactory::CreateFromStream(stream), OptionsOrDefault(options));
}

PYAMLDocument TYAML::LoadFromFile(const String& fileName, const PYAMLParserOptions& options) {
  // The file name can switch on JSON mode; the string and stream loads have no name to go by and
  // take the options as they are.
  return Load<PYAMLDocument>(TInputReaderFactory::CreateFromFile(fileName), ForFile(fileName, options));
}

TYAMLDocuments TYAML::LoadAllFromString(const String& text, const PYAMLParserOptions& options) {
  return Load<TYAMLDocuments>(TInputReaderFactory::CreateFromString(text), OptionsOrDefault(options));
}

TYAMLDocuments TYAML::LoadAllFromStream(TStream* stream, const PYAMLParserOptions& options) {
  return Load<TYAMLDocuments>(TInputReaderFactory::CreateFromStream(stream), OptionsOrDefault(options));
}

TYAMLDocuments TYAML::LoadAllFromFile(const String& fileName, const PYAMLParserOptions& options) {
  return Load<TYAMLDocuments>(TInputReaderFactory::CreateFromFile(fileName), ForFile(fileName, options));
}

// ---- YAML

String TYAML::WriteToString(const PYAMLValue& value, const PYAMLEmitOptions& options) {
  return TYAMLWriterImpl(EmitOrDefault(options)).WriteToString(value);
}

String TYAML::WriteToString(const PYAMLDocument& doc) { return TYAMLWriterImpl(doc->GetOptions()).WriteToString(*doc); }

String TYAML::WriteToString(const TYAMLDocuments& docs) {
  // Besides giving an empty text, this guards front(), which is undefined on an empty vector.
  if (docs.empty()) return {};
  TYAMLWriterImpl writer(docs.front()->GetOptions());
  // Without markers two documents would run together into one. The change is made on the writer's
  // copy, so the first document's own options stay as they were.
  if (docs.size() > 1) writer.Options().SetEmitDocumentMarkers(true);
  String out;
  for (size_t i = 0; i < docs.size(); ++i) {
    // Each document's text already ends its last line, so this puts an empty line between two
    // documents. The stream form adds none.
    if (i > 0) out += u"\r\n";
    out += writer.WriteToString(*docs[i]);
  }
  return out;
}

void TYAML::WriteToStream(const PYAMLValue& value, TStream& stream, const PYAMLEmitOptions& options) {
  TYAMLWriterImpl(EmitOrDefault(options)).WriteToStream(value, stream);
}

void TYAML::WriteToStream(const PYAMLDocument& doc, TStream& stream) {
  TYAMLWriterImpl(doc->GetOptions()).WriteToStream(*doc, stream);
}

void TYAML::WriteToStream(const TYAMLDocuments& docs, TStream& stream) {
  if (docs.empty()) return;
  TYAMLWriterImpl writer(docs.front()->GetOptions());
  if (docs.size() > 1) writer.Options().SetEmitDocumentMarkers(true);
  for (size_t i = 0; i < docs.size(); ++i) {
    writer.WriteToStream(*docs[i], stream);
    writer.Options().SetWriteBOM(false);  // only the first may start with a mark
  }
}

void TYAML::WriteToFile(const PYAMLValue& value, const String& fileName, const PYAMLEmitOptions& options) {
  TYAMLWriterImpl(EmitOrDefault(options)).WriteToFile(value, fileName);
}

void TYAML::WriteToFile(const PYAMLDocument& doc, const String& fileName) {
  TYAMLWriterImpl(doc->GetOptions()).WriteToFile(*doc, fileName);
}

namespace {

// Bytes replace the file's content in one step.
void SaveBytes(const String& fileName, const TMemoryStream& stream) {
  const TBytes& bytes = stream.Bytes();
  // The view passes the encoded bytes with their length and without a copy, so zero bytes, as in
  // UTF-16, do not cut the content short.
  CurrentFileSystem().ReplaceFile(ToUtf8(fileName),
                                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

void TYAML::WriteToFile(const TYAMLDocuments& docs, const String& fileName) {
  // An empty list leaves the file alone: it is neither created nor emptied.
  if (docs.empty()) return;
  TMemoryStream memory;
  // An error while writing leaves here before the file is touched.
  WriteToStream(docs, memory);
  SaveBytes(fileName, memory);
}

// ---- JSON

String TYAML::WriteToJSONString(const PYAMLValue& value, const PYAMLEmitOptions& options) {
  return TJSONWriterImpl(EmitOrDefault(options)).WriteToString(value);
}

String TYAML::WriteToJSONString(const PYAMLDocument& doc) {
  return TJSONWriterImpl(doc->GetOptions()).WriteToString(*doc);
}

// JSON text holds one value, so the documents become the elements of an array, even a single one:
// {"a":1} gives [{"a":1}]. An empty list gives an empty text, not "[]".
String TYAML::WriteToJSONString(const TYAMLDocuments& docs) {
  if (docs.empty()) return {};
  TJSONWriterImpl writer(docs.front()->GetOptions());
  String out = u"[";
  for (size_t i = 0; i < docs.size(); ++i) {
    if (i > 0) out += u",";
    out += writer.WriteToString(*docs[i]);
  }
  return out + u"]";
}

void TYAML::WriteToJSONStream(const PYAMLValue& value, TStream& stream, const PYAMLEmitOptions& options) {
  TJSONWriterImpl(EmitOrDefault(options)).WriteToStream(value, stream);
}

void TYAML::WriteToJSONStream(const PYAMLDocument& doc, TStream& stream) {
  TJSONWriterImpl(doc->GetOptions()).WriteToStream(*doc, stream);
}

void TYAML::WriteToJSONStream(const TYAMLDocuments& docs, TStream& stream) {
  if (docs.empty()) return;
  // The whole array is built as text first, then encoded once with the first document's encoding.
  const String text = WriteToJSONString(docs);
  TYAMLStreamWriter w(&stream, 8192, docs.front()->GetOptions()->GetEncoding().get(), false);
  w.Write(text);
  w.Close();
}

void TYAML::WriteToJSONFile(const PYAMLValue& value, const String& fileName, const PYAMLEmitOptions& options) {
  TJSONWriterImpl(EmitOrDefault(options)).WriteToFile(value, fileName);
}

void TYAML::WriteToJSONFile(const PYAMLDocument& doc, const String& fileName) {
  TJSONWriterImpl(doc->GetOptions()).WriteToFile(*doc, fileName);
}

void TYAML::WriteToJSONFile(const TYAMLDocuments& docs, const String& fileName) {
  if (docs.empty()) return;
  TMemoryStream memory;
  WriteToJSONStream(docs, memory);
  SaveBytes(fileName, memory);
}

// ---- the document's own writes

void TYAMLDocument::WriteToFile(const String& fileName) { TYAMLWriterImpl(FOptions).WriteToFile(*this, fileName); }

String TYAMLDocument::ToYAMLString() { return TYAMLWriterImpl(FOptions).WriteToString(*this); }

}  // namespace ql::yaml

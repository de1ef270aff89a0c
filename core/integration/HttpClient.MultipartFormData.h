// Multipart form-data bodies (fields, files and streams between boundary lines) and the map from
// file extensions to MIME types that file parts use.
// Thread-safety: a generator belongs to one thread; the process-wide MIME map is built once and
// then only read, from any thread.
#pragma once

#include <map>
#include <memory>

#include "base/Text.h"

namespace ql {
class TStream;
class TMemoryStream;
}  // namespace ql

namespace ql::http {

class IMultipartFormDataGenerator {
 public:
  virtual ~IMultipartFormDataGenerator() = default;
  // "multipart/form-data; boundary=" and the boundary.
  virtual String GetContentType() const = 0;
  virtual String GetBoundary() const = 0;
  virtual void AddField(const String& name, const String& value) = 0;
  // Raises EArgumentException "File not found: <path>"; open errors pass through.
  virtual void AddFile(const String& fieldName, const String& filePath, const String& contentType) = 0;
  virtual void AddStream(const String& fieldName, TStream& stream, const String& contentType,
                         const String& fileName) = 0;
  // Ends the body and hands it over at position 0; the generator keeps none. Later calls raise
  // EInvalidOperation.
  virtual std::shared_ptr<TStream> Generate() = 0;
};
using IMultipartFormDataGeneratorPtr = std::shared_ptr<IMultipartFormDataGenerator>;

class TMultipartFormDataFactory {
 public:
  static IMultipartFormDataGeneratorPtr Create();
};

// Lower-case extensions with their dot (".pdf") to MIME types.
class TMimeTypeMap {
 public:
  // The built-in table (384 extensions).
  void LoadBuiltIn();
  // Lines "type ext ext ..." of a mime.types file; each extension replaces what is there. A
  // file that cannot be read adds nothing.
  void LoadMimeTypesFile(const String& fileName);
  // The type for the file name's extension, "application/octet-stream" when unknown.
  String Lookup(const String& fileName) const;
  size_t Count() const { return FTypes.size(); }

 private:
  std::map<String, String> FTypes;
};

// The process-wide map: the built-in table, then the system's /etc/mime.types.
const TMimeTypeMap& MimeTypes();
inline String MimeTypeOf(const String& fileName) { return MimeTypes().Lookup(fileName); }

}  // namespace ql::http

// The project text format: the writer of an object tree as text, and the value escaping that the
// writer and the parser share.
#pragma once

#include <memory>

#include "base/Text.h"

namespace ql {

class ISerializable;
class TEncoding;
class TStream;
enum class TCryptoAlgorithm : int;

// Backslash, quote, "+", "=" and ">" get a backslash before them (backslash first); a NUL
// becomes backslash and zero.
String EscapeString(StringView value);
// The reverse, in the same order (backslash-zero with the backslash pass).
String UnEscapeString(StringView value);
// The same into `out`, whose buffer is reused: a reader unescapes every value it reads.
void UnEscapeString(StringView value, String& out);

// The crypto algorithm of a project: its published CryptoLevel property (Blowfish when it has none).
TCryptoAlgorithm ProjectCryptoAlgorithm(ISerializable& project);

// Writes a project tree as text. One write at a time per writer.
class IDSLWriter {
 public:
  virtual ~IDSLWriter() = default;
  // Creates (or replaces) the file and writes into it. A null encoding is the default file encoding.
  virtual void WriteToFile(const std::shared_ptr<ISerializable>& project, const String& fileName,
                           const TEncoding* encoding) = 0;
  // Writes at the stream's position: the encoding's byte-order mark, then the text.
  virtual void WriteToStream(const std::shared_ptr<ISerializable>& project, TStream& stream,
                             const TEncoding* encoding) = 0;
};

class TDSLWriterFactory {
 public:
  TDSLWriterFactory() = delete;
  static std::shared_ptr<IDSLWriter> CreateWriter();
};

}  // namespace ql

// The output writers the YAML and JSON writers emit text through: a buffered stream writer that
// encodes once per call, and a string writer. Lines end in CR LF unless SetNewLine says otherwise.
// One writer serves one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Text.h"

namespace ql {
class TStream;
class TEncoding;
}  // namespace ql

namespace ql::yaml {

class TYAMLWriter {
 public:
  TYAMLWriter() : FNewLine(u"\r\n") {}
  virtual ~TYAMLWriter() = default;
  virtual void Write(StringView text) = 0;
  virtual void WriteLine(StringView text) = 0;
  virtual void WriteLine() = 0;
  virtual void Flush() = 0;
  const String& NewLine() const { return FNewLine; }

 protected:
  String FNewLine;
};

class TYAMLStreamWriter : public TYAMLWriter {
 public:
  explicit TYAMLStreamWriter(TStream* stream);
  // The mark is written when writeBOM is set and the stream stands at position 0.
  TYAMLStreamWriter(TStream* stream, int bufferSize, const TEncoding* encoding, bool writeBOM);
  // A file: the bytes replace its content atomically when the writer is closed.
  explicit TYAMLStreamWriter(const String& fileName);
  TYAMLStreamWriter(const String& fileName, int bufferSize, const TEncoding* encoding, bool writeBOM);
  ~TYAMLStreamWriter() override;

  void Write(StringView text) override;
  void WriteLine(StringView text) override;
  void WriteLine() override;
  void WriteBytes(const uint8_t* data, size_t size);
  void WriteBytes(const std::vector<uint8_t>& bytes) { WriteBytes(bytes.data(), bytes.size()); }
  void Flush() override;
  void Close();
  void OwnStream() { FOwnsStream = true; }
  void SetNewLine(StringView text);
  TStream* BaseStream() const { return FStream; }
  const TEncoding* Encoding() const { return FEncoding; }
  bool AutoFlush() const { return FAutoFlush; }
  void SetAutoFlush(bool value) { FAutoFlush = value; }

 private:
  void Init(int bufferSize, const TEncoding* encoding, bool writeBOM);
  void Encode(StringView text, std::vector<uint8_t>& out) const;

  TStream* FStream = nullptr;
  bool FOwnsStream = false;
  String FFileName;  // set when the writer makes the file itself
  const TEncoding* FEncoding = nullptr;
  std::vector<uint8_t> FNewLineBytes;
  bool FAutoFlush = false;
  std::vector<uint8_t> FBuffer;
  size_t FBufferIndex = 0;
  std::vector<uint8_t> FScratch;
  bool FClosed = false;
};

class TYAMLStringWriter : public TYAMLWriter {
 public:
  TYAMLStringWriter() { FStringBuilder.reserve(8192); }
  void Write(StringView text) override { FStringBuilder.append(text); }
  void WriteLine(StringView text) override {
    FStringBuilder.append(text);
    FStringBuilder.append(u"\r\n");
  }
  void WriteLine() override { FStringBuilder.append(u"\r\n"); }
  void Flush() override {}
  void Close() {}
  const String& ToString() const { return FStringBuilder; }

 private:
  String FStringBuilder;
};

}  // namespace ql::yaml

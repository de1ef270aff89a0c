// Buffered, encoding output to streams and files, and the in-memory string writer.
#include "yaml/StreamWriter.h"

#include <algorithm>
#include <cstring>

#include "base/Exception.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"

namespace ql::yaml {

// Encodes text and gathers the bytes in a fixed-size buffer that goes to the stream whenever it is
// full. Text passes through Encode to WriteBytes, which calls Flush; the line end is encoded once,
// beforehand. A writer made from a file name collects its output in a memory stream of its own,
// and the file is only touched in Close.
TYAMLStreamWriter::TYAMLStreamWriter(TStream* stream) : FStream(stream) { Init(8192, nullptr, false); }

TYAMLStreamWriter::TYAMLStreamWriter(TStream* stream, int bufferSize, const TEncoding* encoding, bool writeBOM)
    : FStream(stream) {
  Init(bufferSize, encoding, writeBOM);
}

TYAMLStreamWriter::TYAMLStreamWriter(const String& fileName) : TYAMLStreamWriter(fileName, 8192, nullptr, false) {}

TYAMLStreamWriter::TYAMLStreamWriter(const String& fileName, int bufferSize, const TEncoding* encoding, bool writeBOM)
    : FStream(new TMemoryStream), FOwnsStream(true), FFileName(fileName) {
  Init(bufferSize, encoding, writeBOM);
}

// FEncoding comes first, because SetNewLine and the preamble both use it. The buffer must have its
// size before WriteBytes can run.
void TYAMLStreamWriter::Init(int bufferSize, const TEncoding* encoding, bool writeBOM) {
  FEncoding = encoding ? encoding : TEncoding::UTF8();
  // A buffer of size 0 would keep the loop in WriteBytes from ever advancing, so small and
  // negative sizes become 128.
  FBuffer.resize(static_cast<size_t>(std::max(bufferSize, 128)));
  SetNewLine(u"\r\n");
  if (writeBOM && FStream && FStream->Position() == 0) WriteBytes(FEncoding->GetPreamble());
}

TYAMLStreamWriter::~TYAMLStreamWriter() {
  try {
    Close();
  } catch (...) {  // a destructor reports nothing; Close() called by the owner does
  }
}

void TYAMLStreamWriter::Encode(StringView text, std::vector<uint8_t>& out) const {
  if (FEncoding == TEncoding::UTF8()) {
    // One UTF-16 unit needs at most three UTF-8 bytes (a surrogate pair takes four for two units),
    // so the text fits; the second resize cuts the vector to the length written.
    out.resize(text.size() * 3);
    out.resize(EncodeUtf8(text, reinterpret_cast<char*>(out.data())));
  } else {
    out = FEncoding->GetBytes(text);
  }
}

void TYAMLStreamWriter::SetNewLine(StringView text) {
  FNewLine = String(text);
  Encode(text, FNewLineBytes);
}

void TYAMLStreamWriter::Write(StringView text) {
  Encode(text, FScratch);
  WriteBytes(FScratch.data(), FScratch.size());
}

void TYAMLStreamWriter::WriteLine(StringView text) {
  Write(text);
  WriteBytes(FNewLineBytes.data(), FNewLineBytes.size());
}

void TYAMLStreamWriter::WriteLine() { WriteBytes(FNewLineBytes.data(), FNewLineBytes.size()); }

void TYAMLStreamWriter::WriteBytes(const uint8_t* data, size_t size) {
  while (size > 0) {
    const size_t n = std::min(size, FBuffer.size() - FBufferIndex);
    std::memcpy(FBuffer.data() + FBufferIndex, data, n);
    FBufferIndex += n;
    data += n;
    size -= n;
    if (FBufferIndex == FBuffer.size()) Flush();
  }
  if (FAutoFlush) Flush();
}

void TYAMLStreamWriter::Flush() {
  if (FBufferIndex == 0 || !FStream) return;
  const size_t n = FBufferIndex;
  FBufferIndex = 0;  // emptied even when the write fails
  FStream->WriteBuffer(FBuffer.data(), static_cast<int64_t>(n));
}

void TYAMLStreamWriter::Close() {
  if (FClosed) return;
  // Set first, so that the destructor's call does nothing after an explicit Close.
  FClosed = true;
  // The file content is taken from the memory stream below and would lack its tail without this.
  Flush();
  if (!FFileName.empty()) {
    // The cast holds because the constructor that sets FFileName also creates the TMemoryStream.
    auto* memory = static_cast<TMemoryStream*>(FStream);
    const TBytes& bytes = memory->Bytes();
    CurrentFileSystem().ReplaceFile(ToUtf8(FFileName),
                                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  if (FOwnsStream) delete FStream;
  FStream = nullptr;
}

}  // namespace ql::yaml

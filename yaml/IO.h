// Character input for the YAML lexer: readers over a string, a stream or a file, with one mark
// that a reader can return to. Line and column are 1-based and count UTF-16 code units; an empty
// input reports -1 for both. A reader serves one thread.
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

class IInputReader {
 public:
  virtual ~IInputReader() = default;
  virtual int64_t GetPosition() const = 0;
  virtual int GetLine() const = 0;
  virtual int GetColumn() const = 0;
  virtual Char GetCurrent() const = 0;
  virtual Char GetPrevious() const = 0;
  virtual bool IsEOF() const = 0;
  virtual Char Read() = 0;
  virtual Char Read(int count) = 0;
  virtual Char Peek() = 0;
  virtual Char Peek(int offset) = 0;
  virtual void SavePosition() = 0;
  virtual void RestorePosition() = 0;
  virtual void ClearSavedPosition() = 0;
};
using PInputReader = std::shared_ptr<IInputReader>;

// A lone carriage return does not start a new line here.
class TStringInputReader : public IInputReader {
 public:
  explicit TStringInputReader(String input);
  int64_t GetPosition() const override { return FPosition; }
  int GetLine() const override { return FLine; }
  int GetColumn() const override { return FColumn; }
  Char GetCurrent() const override { return FPosition >= 1 && FPosition <= FLength ? FInput[FPosition - 1] : 0; }
  Char GetPrevious() const override { return FPosition >= 2 && FPosition - 1 <= FLength ? FInput[FPosition - 2] : 0; }
  bool IsEOF() const override { return FIsAtEnd; }
  Char Read() override;
  Char Read(int count) override;
  Char Peek() override { return Peek(1); }
  Char Peek(int offset) override;
  void SavePosition() override;
  void RestorePosition() override;
  void ClearSavedPosition() override { FSavedPosition = -1; }

 private:
  String FInput;
  int64_t FLength;
  int64_t FPosition;
  int FLine;
  int FColumn;
  bool FIsAtEnd;
  int64_t FSavedPosition = -1;
  int FSavedLine = 0;
  int FSavedColumn = 0;
  bool FSavedIsAtEnd = false;
};

// Decodes 8 KB chunks (UTF-8 unless a byte-order mark says UTF-16). A lone carriage return starts
// a new line here. Characters after a mark stay buffered until the mark is restored or cleared.
class TStreamInputReader : public IInputReader {
 public:
  TStreamInputReader(TStream* stream, bool ownsStream);
  ~TStreamInputReader() override;
  int64_t GetPosition() const override { return FPosition; }
  int GetLine() const override { return FLine; }
  int GetColumn() const override { return FColumn; }
  Char GetCurrent() const override { return FCurrentChar; }
  Char GetPrevious() const override { return FPreviousChar; }
  bool IsEOF() const override { return FAtEnd; }
  Char Read() override {
    if (FAtEnd) return 0;
    const Char c = FCurrentChar;
    // The common case, a character already decoded, stays out of the refill path.
    if (FBufferedData.Start < FBufferedData.Data.size()) {
      FPreviousChar = c;
      FCurrentChar = FBufferedData.Data[FBufferedData.Start++];
      ++FPosition;
      Step();
    } else {
      Advance();
    }
    return c;
  }
  Char Read(int count) override;
  Char Peek() override { return Peek(1); }
  Char Peek(int offset) override;
  void SavePosition() override;
  void RestorePosition() override;
  void ClearSavedPosition() override { FSavedPosition = -1; }

 private:
  // Line and column after moving from FPreviousChar to FCurrentChar.
  void Step() {
    if (FPreviousChar == u'\n' || (FPreviousChar == u'\r' && FCurrentChar != u'\n')) {
      ++FLine;
      FColumn = 1;
    } else if (FCurrentChar != u'\r') {
      ++FColumn;
    }
  }
  // Decoded characters not yet current, from FStart on.
  struct TBufferedData {
    String Data;
    size_t Start = 0;
    size_t Available() const { return Data.size() - Start; }
  };
  bool FillBuffer();
  void Advance();

  TStream* FStream;
  bool FOwnsStream;
  const TEncoding* FEncoding;
  bool FDetectBOM = true;
  std::vector<uint8_t> FCarry;  // bytes of a character cut by the chunk's end
  TBufferedData FBufferedData;
  bool FNoDataInStream = false;
  int64_t FPosition = -1;
  int FLine = -1;
  int FColumn = -1;
  Char FCurrentChar = 0;
  Char FPreviousChar = 0;
  bool FAtEnd = true;
  int64_t FSavedPosition = -1;
  int FSavedLine = 0;
  int FSavedColumn = 0;
  Char FSavedCurrentChar = 0;
  Char FSavedPreviousChar = 0;
  bool FSavedAtEnd = false;
  size_t FSavedBufferStart = 0;
};

class TInputReaderFactory {
 public:
  static PInputReader CreateFromString(const String& text);
  // The stream stays the caller's.
  static PInputReader CreateFromStream(TStream* stream);
  // Opens the file read-only; the reader owns it.
  static PInputReader CreateFromFile(const String& fileName);
};

}  // namespace ql::yaml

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

// The state both readers share: decoded characters, the current one, line, column and the mark.
// The lexer calls the inline members directly; the virtual ones serve everyone else.
class TBufferedInputReader : public IInputReader {
 public:
  int64_t GetPosition() const final { return FPosition; }
  int GetLine() const final { return FLine; }
  int GetColumn() const final { return FColumn; }
  Char GetCurrent() const final { return FCurrentChar; }
  Char GetPrevious() const final { return FPreviousChar; }
  bool IsEOF() const final { return FAtEnd; }
  Char Read() final { return Next(); }
  Char Read(int count) final;
  Char Peek() final { return Ahead(1); }
  Char Peek(int offset) final { return Ahead(offset); }
  void SavePosition() final;
  void RestorePosition() final;
  void ClearSavedPosition() final { FSavedPosition = -1; }

  Char Next() {
    if (FAtEnd) return 0;
    const Char c = FCurrentChar;
    // The common case, a character already decoded, stays out of the refill path.
    if (FStart < FData.size()) {
      FPreviousChar = c;
      FCurrentChar = FData[FStart++];
      ++FPosition;
      Step(c);
    } else {
      Advance();
    }
    return c;
  }
  // Appends the current character and those after it while keep(c) holds, as Next() would read
  // them; keep must refuse line breaks, so that only the column moves.
  template <class F>
  void AppendWhile(String& out, F keep) {
    while (!FAtEnd && keep(FCurrentChar)) {
      size_t end = FStart;
      while (end < FData.size() && keep(FData[end])) ++end;
      if (end < FData.size()) {
        out.append(FData, FStart - 1, end - FStart + 1);
        Skip(end - FStart + 1);
        return;
      }
      // The run reaches the end of what is decoded: the last character is read the usual way.
      out.append(FData, FStart - 1, end - FStart);
      Skip(end - FStart);
      out.push_back(Next());
    }
  }
  Char Ahead(int offset) {
    if (offset <= 0 || FAtEnd) return offset == 0 ? FCurrentChar : 0;
    if (FData.size() - FStart >= static_cast<size_t>(offset)) return FData[FStart + offset - 1];
    return AheadSlow(offset);
  }

 protected:
  explicit TBufferedInputReader(bool stream) : FStream(stream) {}
  // Appends decoded characters to FData; false once nothing more comes.
  virtual bool FillBuffer() { return false; }
  // Makes the first character current, if there is one.
  void Start();

  String FData;
  size_t FStart = 0;  // the index after the current character
  bool HasMark() const { return FSavedPosition != -1; }
  // FData ends before a character that is not valid text: reading onto it raises the
  // EYAMLParseException with the reason, at that character's line and column.
  void SetBroken(String reason);

 private:
  // Line and column after reading `read`, FCurrentChar being the next character. The string reader
  // counts by the character read; the stream reader by the pair, so that a lone CR ends a line.
  void Step(Char read) {
    if (!FStream) {
      if (read == u'\n') {
        ++FLine;
        FColumn = 1;
      } else if (read != u'\r') {
        ++FColumn;
      }
    } else if (read == u'\n' || (read == u'\r' && FCurrentChar != u'\n')) {
      ++FLine;
      FColumn = 1;
    } else if (FCurrentChar != u'\r') {
      ++FColumn;
    }
  }
  void Advance();
  Char AheadSlow(int offset);
  [[noreturn]] void RaiseBroken() const;
  // Moves over n characters that are no line breaks, the one after them being decoded already.
  void Skip(size_t n) {
    if (n == 0) return;
    FStart += n;
    FPreviousChar = FData[FStart - 2];
    FCurrentChar = FData[FStart - 1];
    FPosition += static_cast<int64_t>(n);
    FColumn += static_cast<int>(n) - (FStream && FCurrentChar == u'\r' ? 1 : 0);
  }

  // The stream reader's rules: lone CR breaks, a nested mark fails, the end keeps the last position.
  const bool FStream;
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
  size_t FSavedStart = 0;
  bool FBroken = false;
  String FBrokenReason;
};

// A lone carriage return does not start a new line here; a second mark replaces the first. A NUL
// in the text fails like a malformed byte of a stream.
class TStringInputReader final : public TBufferedInputReader {
 public:
  explicit TStringInputReader(String input);
};

// Decodes chunks (UTF-8 unless a byte-order mark says UTF-16) strictly: a malformed sequence, an
// unpaired surrogate or a NUL fails with an EYAMLParseException when reading reaches it. A lone
// carriage return starts a new line here. Characters after a mark stay buffered until the mark is
// restored or cleared.
class TStreamInputReader final : public TBufferedInputReader {
 public:
  TStreamInputReader(TStream* stream, bool ownsStream);
  ~TStreamInputReader() override;

 private:
  bool FillBuffer() override;

  TStream* FStream;
  bool FOwnsStream;
  const TEncoding* FEncoding;
  bool FDetectBOM = true;
  std::vector<uint8_t> FBytes;  // the chunk being decoded, after the bytes of a character cut by the last one
  size_t FCarry = 0;
  bool FNoDataInStream = false;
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

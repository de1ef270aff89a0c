// A cursor over a text for hand-written scanners.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Text.h"

namespace ql {

// Walks a text by 1-based position; NUL stands for "no character" (past the end). Blanks are
// the space character only. Not thread-safe.
class IStringTokeniser {
 public:
  virtual ~IStringTokeniser() = default;

  virtual String GetTheString() const = 0;
  // Sets the text and resets.
  virtual void SetTheString(StringView value) = 0;
  // Back to position 1; the length is taken from the text.
  virtual void Reset() = 0;
  virtual void SkipBlanks() = 0;
  virtual String SkipToToken(Char AToken) = 0;
  virtual String SkipToToken(StringView ATokens) = 0;
  // The rest of the text after any blanks; the position ends past the end.
  virtual String SkipToEOL() = 0;
  // Advances by one and returns the character there.
  virtual Char NextToken() = 0;
  virtual Char Token() const = 0;
  // Advances by one; raises Exception "Expected: <t> but found : <c>" when the character there
  // is not AToken.
  virtual void CheckToken(Char AToken) = 0;
  virtual bool EOL() const = 0;
  virtual String RemainingString() const = 0;
  virtual int32_t GetPosition() const = 0;
  virtual Char PeekNextToken() const = 0;
  // The text up to (not including) AToken, which stays current; the rest when absent.
  virtual String SkipToTokenEx(Char AToken, bool PreserveWhitespace) = 0;
  // The text up to (not including) the next of the characters in ATokens, starting with the
  // current character whatever it is.
  virtual String SkipToTokenEx(StringView ATokens, bool PreserveWhitespace) = 0;
  // The text up to AStr (with it when includeStr); the position moves past it. Absent: the
  // empty text, and the scan ends.
  virtual String SkipToString(StringView AStr, bool includeStr) = 0;
};

using IStringTokeniserPtr = std::shared_ptr<IStringTokeniser>;

IStringTokeniserPtr CreateStringTokeniser(StringView AString);

}  // namespace ql

// The cursor over a text behind IStringTokeniser.
#include "core/foundation/StringTokeniser.h"

#include "base/Exception.h"

namespace ql {

namespace {

// FPosition is 1-based and anything above FLength is past the end. Index() makes sense only while
// EOL() is false, so the readers test EOL() before they use it.
class TStringTokeniser final : public IStringTokeniser {
 public:
  explicit TStringTokeniser(StringView text) : FString(text) { Reset(); }

  String GetTheString() const override { return FString; }
  void SetTheString(StringView value) override {
    FString = String(value);
    Reset();
  }
  void Reset() override {
    FPosition = 1;
    FLength = static_cast<int32_t>(FString.size());
  }
  void SkipBlanks() override {
    while (!EOL() && Token() == u' ') ++FPosition;
  }
  String SkipToToken(Char AToken) override { return SkipToTokenEx(AToken, false); }
  String SkipToToken(StringView ATokens) override { return SkipToTokenEx(ATokens, false); }

  String SkipToEOL() override {
    SkipBlanks();
    String result = RemainingString();
    FPosition = FLength + 1;
    return result;
  }

  Char NextToken() override {
    // There is no upper stop: at the end the position goes on growing and Token() goes on giving
    // NUL.
    ++FPosition;
    return Token();
  }
  Char Token() const override { return EOL() ? u'\0' : FString[Index()]; }

  void CheckToken(Char AToken) override {
    const Char found = NextToken();
    if (found != AToken) {
      String message = u"Expected: ";
      message += AToken;
      message += u" but found : ";
      // At the end of the text there is no character to show, so the message stops after the
      // colon.
      if (found != u'\0') message += found;
      throw Exception(message);
    }
  }

  bool EOL() const override { return FPosition > FLength; }
  String RemainingString() const override {
    return EOL() ? String() : FString.substr(Index(), static_cast<size_t>(FLength) - Index());
  }
  int32_t GetPosition() const override { return FPosition; }
  // The 1-based position, used as a 0-based index, names the character after the current one: in
  // "a,b" at position 2 it reads index 2, the b.
  Char PeekNextToken() const override { return FPosition < FLength ? FString[static_cast<size_t>(FPosition)] : u'\0'; }

  String SkipToTokenEx(Char AToken, bool PreserveWhitespace) override {
    // Tested before the blanks are skipped, so a call made while already on the token moves
    // nothing, even when the token is a space.
    if (!EOL() && Token() == AToken) return String();
    if (!PreserveWhitespace) SkipBlanks();
    if (EOL()) return String();
    const size_t found = Text().find(AToken, Index());
    if (found == String::npos) {
      String rest = RemainingString();
      FPosition = FLength + 1;
      return rest;
    }
    String result = FString.substr(Index(), found - Index());
    // Turns the 0-based index of the token into its 1-based position: in "a,b" the comma is found
    // at 1 and the position becomes 2.
    FPosition = static_cast<int32_t>(found) + 1;
    return result;
  }

  String SkipToTokenEx(StringView ATokens, bool PreserveWhitespace) override {
    if (!EOL() && ATokens.find(Token()) != StringView::npos) return String();
    if (!PreserveWhitespace) SkipBlanks();
    if (EOL()) return String();
    // The loop below must not test this one. In "  ,x" with a comma as the set, the blanks go
    // first, the comma is then taken as text and the result is ",x".
    String result(1, Token());  // the first character is taken whatever it is
    ++FPosition;
    while (!EOL() && ATokens.find(Token()) == StringView::npos) {
      result += Token();
      ++FPosition;
    }
    return result;
  }

  String SkipToString(StringView AStr, bool includeStr) override {
    const size_t found = EOL() ? String::npos : Text().find(AStr, Index());
    if (found == String::npos) {
      FPosition = FLength + 1;
      return String();
    }
    const size_t end = found + AStr.size();
    String result = FString.substr(Index(), (includeStr ? end : found) - Index());
    // The first position behind AStr: in "one-->two" the arrow is at 3, end is 6 and position 7 is
    // the t.
    FPosition = static_cast<int32_t>(end) + 1;
    return result;
  }

 private:
  size_t Index() const { return static_cast<size_t>(FPosition - 1); }
  StringView Text() const { return StringView(FString).substr(0, static_cast<size_t>(FLength)); }

  String FString;
  int32_t FLength = 0;
  int32_t FPosition = 1;
};

}  // namespace

IStringTokeniserPtr CreateStringTokeniser(StringView AString) { return std::make_shared<TStringTokeniser>(AString); }

}  // namespace ql

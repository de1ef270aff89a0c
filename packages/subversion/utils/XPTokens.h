// Token lists: a string list that a text is cut into at a separator character, and the variant
// that does not cut between a pair of quote characters (and keeps the quotes on its tokens).
#pragma once

#include <memory>

#include "base/Exception.h"
#include "platform/rtl/Classes.h"

namespace ql::svnpack {

QL_DECLARE_EXCEPTION(EXPToken, Exception);
QL_DECLARE_EXCEPTION(EXPTokenMissingDelimiter, EXPToken);
QL_DECLARE_EXCEPTION(EXPTokenIndexRange, EXPToken);

// Works on an internal list or on a borrowed one (which must outlive it). Thread-safety: none.
class TXPTokenList {
 public:
  explicit TXPTokenList(Char separator = u',');
  virtual ~TXPTokenList() = default;

  // A borrowed list; nullptr fails an assertion.
  void SetStrings(TStringList* strings);
  TStringList& Strings() { return *FStrings; }
  const TStringList& Strings() const { return *FStrings; }
  int Count() const { return FStrings->Count(); }
  const String& operator[](int index) const { return (*FStrings)[index]; }
  void Add(const String& token) { FStrings->Add(token); }
  void Clear() { FStrings->Clear(); }

  Char GetSeparator() const { return FSeparator; }
  void SetSeparator(Char value) { FSeparator = value; }
  bool GetDiscardEmptyTokens() const { return FDiscardEmptyTokens; }
  void SetDiscardEmptyTokens(bool value) { FDiscardEmptyTokens = value; }

  // Clears the list and cuts the text at every separator; an empty element yields an empty token.
  virtual void SetTokenString(const String& text);
  String GetTokenString() const { return AsSubString(0, Count()); }
  // count tokens from start joined by the separator; empty for a start outside or a count below 1.
  String AsSubString(int start, int count) const;

 protected:
  void AddToken(const String& token);

 private:
  std::unique_ptr<TStringList> FOwned;
  TStringList* FStrings;
  Char FSeparator;
  bool FDiscardEmptyTokens = false;
};

class TXPDelimTokenList final : public TXPTokenList {
 public:
  TXPDelimTokenList(Char separator, Char delimiter) : TXPTokenList(separator), FDelimiter(delimiter) {}

  Char GetDelimiter() const { return FDelimiter; }
  // Raises EXPTokenMissingDelimiter when an opening delimiter has no closing one.
  void SetTokenString(const String& text) override;

  String Delimit(const String& token) const;
  bool IsDelimited(const String& token) const;
  // Raises EXPTokenMissingDelimiter for a single delimiter inside a delimited token.
  String UnDelimit(const String& token) const;
  void Delimit(int index);
  void UnDelimit(int index);
  void UnDelimit();

 private:
  Char FDelimiter;
};

}  // namespace ql::svnpack

// The token lists.
#include "packages/subversion/utils/XPTokens.h"

#include "base/Format.h"

namespace ql::svnpack {

namespace {
// Callers rely on this not returning: after a failed find their position is npos.
[[noreturn]] void MissingDelimiter(StringView rest) {
  throw EXPTokenMissingDelimiter(Format(u"EXPTokenMissingDelimiter: <%s>", String(rest)));
}
}  // namespace

// Members initialise in declaration order, so FOwned must be declared before FStrings, which takes
// its pointer.
TXPTokenList::TXPTokenList(Char separator)
    : FOwned(std::make_unique<TStringList>()), FStrings(FOwned.get()), FSeparator(separator) {}

// From here on tokens are written to the caller's list, which must outlive its use here; the list
// made by the constructor is freed.
void TXPTokenList::SetStrings(TStringList* strings) {
  QL_ASSERT(strings != nullptr);
  FStrings = strings;
  FOwned.reset();
}

void TXPTokenList::AddToken(const String& token) {
  if (token.empty() && FDiscardEmptyTokens) return;
  FStrings->Add(token);
}

void TXPTokenList::SetTokenString(const String& text) {
  Clear();
  if (text.empty()) return;
  size_t start = 0;
  for (;;) {
    const size_t cut = text.find(FSeparator, start);
    if (cut == String::npos) {
      // After a trailing separator start equals the size and substr gives "", so "a,,b," yields
      // four tokens unless empty ones are discarded.
      AddToken(text.substr(start));
      return;
    }
    AddToken(text.substr(start, cut - start));
    start = cut + 1;
  }
}

String TXPTokenList::AsSubString(int start, int count) const {
  if (start < 0 || start >= Count() || count < 1) return String();
  String result;
  for (int i = start; i < Count() && i < start + count; ++i) {
    if (i > start) result += FSeparator;
    result += (*FStrings)[i];
  }
  return result;
}

// Delimiters stay in the token, so the tokens can be joined back into the text. A doubled
// delimiter reads as two quoted stretches side by side, which keeps "a""b" in one token.
void TXPDelimTokenList::SetTokenString(const String& text) {
  Clear();
  if (text.empty()) return;
  String token;
  size_t i = 0;
  while (i < text.size()) {
    const Char c = text[i];
    if (c == FDelimiter) {
      const size_t close = text.find(FDelimiter, i + 1);
      // Tokens before the open delimiter are already in the list when this raises.
      if (close == String::npos) MissingDelimiter(StringView(text).substr(i));
      token.append(text, i, close - i + 1);
      i = close + 1;
    } else if (c == GetSeparator()) {
      AddToken(token);
      token.clear();
      ++i;
    } else {
      token += c;
      ++i;
    }
  }
  AddToken(token);
}

String TXPDelimTokenList::Delimit(const String& token) const {
  String result(1, FDelimiter);
  for (Char c : token) {
    result += c;
    if (c == FDelimiter) result += c;
  }
  return result + FDelimiter;
}

// The size test keeps a lone delimiter from counting as both ends.
bool TXPDelimTokenList::IsDelimited(const String& token) const {
  return token.size() > 1 && token.front() == FDelimiter && token.back() == FDelimiter;
}

String TXPDelimTokenList::UnDelimit(const String& token) const {
  if (!IsDelimited(token)) return token;
  const String inner = token.substr(1, token.size() - 2);
  String result;
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == FDelimiter) {
      // Between the outer delimiters, another one must be doubled; the first of the pair is
      // skipped and the second kept.
      if (i + 1 >= inner.size() || inner[i + 1] != FDelimiter) MissingDelimiter(token);
      ++i;
    }
    result += inner[i];
  }
  return result;
}

void TXPDelimTokenList::Delimit(int index) { Strings().Put(index, Delimit(Strings()[index])); }

void TXPDelimTokenList::UnDelimit(int index) { Strings().Put(index, UnDelimit(Strings()[index])); }

// Tokens without delimiters pass unchanged. If one raises, those before it are already rewritten.
void TXPDelimTokenList::UnDelimit() {
  for (int i = 0; i < Count(); ++i) UnDelimit(i);
}

}  // namespace ql::svnpack

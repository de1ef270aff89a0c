// Words of a text for the spell check.
#include "packages/professional/spelling/WordTokenizer.h"

namespace ql::propack::spelling {

namespace {

bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }

// Letters: the ASCII ones and, beyond Latin-1's signs, every letter-bearing block up to the
// general punctuation, plus the scripts above it that are not punctuation or symbols.
bool IsLetter(Char c) {
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
  if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;
  if (c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return false;  // punctuation, symbols, arrows, shapes
  if (c >= 0x3000 && c <= 0x303F) return false;  // CJK punctuation
  if (c >= 0xD800 && c <= 0xDFFF) return false;  // surrogates
  if (c >= 0xFE30 && c <= 0xFE4F) return false;
  if (c >= 0xFF00 && c <= 0xFF20) return false;
  return true;
}

bool IsWordChar(Char c) { return IsLetter(c) || IsDigit(c); }
bool IsApostrophe(Char c) { return c == u'\'' || c == 0x2019; }
bool IsBlank(Char c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == 0xA0; }
// Where an address ends: blanks and what commonly encloses one.
bool EndsAddress(Char c) { return IsBlank(c) || c == u'<' || c == u'>' || c == u'"' || c == u'(' || c == u')'; }

bool StartsWithText(StringView text, size_t pos, StringView prefix) {
  if (text.size() - pos < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    Char c = text[pos + i];
    if (c >= u'A' && c <= u'Z') c = static_cast<Char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

// A tag ("<" and a letter, "/", "!" or "?", up to ">") or a character entity ("&name;").
bool TWordTokenizer::SkipMarkup() {
  const Char c = FText[FPos];
  if (c == u'<' && FPos + 1 < FText.size()) {
    const Char n = FText[FPos + 1];
    if (!IsLetter(n) && n != u'/' && n != u'!' && n != u'?') return false;
    const size_t end = FText.find(u'>', FPos + 1);
    FPos = end == StringView::npos ? FText.size() : end + 1;
    return true;
  }
  if (c == u'&') {
    size_t end = FPos + 1;
    while (end < FText.size() && end - FPos <= 10 && (IsWordChar(FText[end]) || FText[end] == u'#')) ++end;
    if (end < FText.size() && FText[end] == u';' && end > FPos + 1) {
      FPos = end + 1;
      return true;
    }
  }
  return false;
}

// At the start of a run of non-blanks: the run when it is a URL or an e-mail address.
bool TWordTokenizer::SkipAddress() {
  if (FPos > 0 && !EndsAddress(FText[FPos - 1])) return false;
  size_t end = FPos;
  while (end < FText.size() && !EndsAddress(FText[end])) ++end;
  const StringView run = FText.substr(FPos, end - FPos);
  bool address = run.find(u"://") != StringView::npos || StartsWithText(FText, FPos, u"www.") ||
                 StartsWithText(FText, FPos, u"mailto:");
  if (!address) {
    const size_t at = run.find(u'@');
    address = at != StringView::npos && at > 0 && run.find(u'.', at) != StringView::npos;
  }
  if (address) FPos = end;
  return address;
}

bool TWordTokenizer::Next(StringView& word) {
  while (FPos < FText.size()) {
    if (FRules.HTML && SkipMarkup()) continue;
    if (FRules.URL && !IsBlank(FText[FPos]) && SkipAddress()) continue;
    if (!IsWordChar(FText[FPos])) {
      ++FPos;
      continue;
    }
    const size_t start = FPos;
    bool digits = false, lower = false;
    while (FPos < FText.size()) {
      const Char c = FText[FPos];
      if (IsWordChar(c)) {
        digits = digits || IsDigit(c);
        lower = lower || (c >= u'a' && c <= u'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7);
        ++FPos;
      } else if (IsApostrophe(c) && FPos + 1 < FText.size() && IsLetter(FText[FPos + 1]) && FPos > start) {
        ++FPos;
      } else {
        break;
      }
    }
    word = FText.substr(start, FPos - start);
    if (FRules.Numbers && digits) continue;
    if (FRules.Uppercase && !lower) continue;
    return true;
  }
  return false;
}

}  // namespace ql::propack::spelling

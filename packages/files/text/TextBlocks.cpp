// A large UTF-8 file searched a block of whole lines at a time.
#include "packages/files/text/TextBlocks.h"

#include <cstring>

#include "core/foundation/RegularExpression.h"
#include "packages/files/text/TextFiles.h"
#include "platform/rtl/Encoding.h"

namespace ql::filepack {

namespace {

bool IsBreak(Char c) { return c == u'\n' || c == u'\r'; }
bool IsAlnum(Char c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsNameChar(Char c) { return IsAlnum(c) || c == u'_'; }
bool Among(Char c, const char* set) {
  for (; *set; ++set)
    if (c == static_cast<Char>(*set)) return true;
  return false;
}

// What a member of a character class takes in of the two line breaks.
struct TCovers {
  bool Lf = false, Cr = false;
  void Add(Char from, Char to) {
    Lf = Lf || (from <= u'\n' && u'\n' <= to);
    Cr = Cr || (from <= u'\r' && u'\r' <= to);
  }
  void Both() { Lf = Cr = true; }
};

// The scan of a pattern: each construct either known to stay off the line breaks or refused.
class TLineScan {
 public:
  explicit TLineScan(StringView p) : p_(p) {}
  bool Run() {
    while (i_ < p_.size()) {
      const Char c = p_[i_];
      if (IsBreak(c)) return false;
      if (c == u'\\') {
        if (!Escape()) return false;
      } else if (c == u'[') {
        if (!Class()) return false;
      } else if (c == u'(') {
        if (!Group()) return false;
      } else {
        ++i_;  // a literal, or . ^ $ | ) and the quantifiers, none of which takes a line break
      }
    }
    return true;
  }

 private:
  Char At(size_t k) const { return k < p_.size() ? p_[k] : Char(0); }
  // Up to and past `close`, over a name or a reference; false without it.
  bool SkipPast(Char close) {
    while (i_ < p_.size() && p_[i_] != close) {
      if (!IsNameChar(p_[i_]) && !Among(p_[i_], "+-&")) return false;
      ++i_;
    }
    if (i_ >= p_.size()) return false;
    ++i_;
    return true;
  }

  bool Escape() {
    const Char d = At(i_ + 1);
    i_ += 2;
    if (d == 0) return false;
    if (!IsAlnum(d)) return !IsBreak(d);  // an escaped literal
    // Classes and assertions that never take a CR or an LF; \N only as the class of non-breaks.
    if (Among(d, "dwSVhbBAzZtaefK")) return true;
    if (d == u'N') return At(i_) != u'{';
    if (d == u'E') return true;
    if (d == u'Q') {
      for (; i_ < p_.size(); ++i_) {
        if (p_[i_] == u'\\' && At(i_ + 1) == u'E') {
          i_ += 2;
          return true;
        }
        if (IsBreak(p_[i_])) return false;
      }
      return true;
    }
    // A back reference takes in what its group took.
    if (d >= u'1' && d <= u'9') return !(At(i_) >= u'0' && At(i_) <= u'9');
    if (d == u'g' || d == u'k') {
      const Char open = At(i_);
      if (d == u'g' && ((open >= u'1' && open <= u'9') || open == u'-' || open == u'+')) {
        ++i_;
        while (At(i_) >= u'0' && At(i_) <= u'9') ++i_;
        return true;
      }
      const Char close = open == u'{' ? u'}' : open == u'<' ? u'>' : open == u'\'' ? u'\'' : Char(0);
      if (!close) return false;
      ++i_;
      return SkipPast(close);
    }
    return false;  // \s \v \R \n \r \D \W \H \X \C \p \G, code points and the rest
  }

  bool Class() {
    ++i_;
    const bool negated = At(i_) == u'^';
    if (negated) ++i_;
    TCovers covers;
    bool first = true;
    for (;;) {
      if (i_ >= p_.size()) return false;
      Char c = p_[i_];
      if (c == u']' && !first) {
        ++i_;
        break;
      }
      first = false;
      if (c == u'[' && At(i_ + 1) == u':') {
        const size_t end = p_.find(u":]", i_ + 2);
        if (end == StringView::npos) return false;
        const StringView name = p_.substr(i_ + 2, end - i_ - 2);
        i_ = end + 2;
        if (name == u"space" || name == u"cntrl")
          covers.Both();
        else if (!(name == u"alpha" || name == u"alnum" || name == u"digit" || name == u"lower" || name == u"upper" ||
                   name == u"word" || name == u"xdigit" || name == u"punct" || name == u"graph" || name == u"print" ||
                   name == u"blank"))
          return false;
        continue;
      }
      if (c == u'\\') {
        const Char d = At(i_ + 1);
        i_ += 2;
        if (Among(d, "dwSVhbtaef")) continue;
        if (Among(d, "DWHsv")) {
          covers.Both();
          continue;
        }
        if (d == u'n' || d == u'r') {
          covers.Add(d == u'n' ? u'\n' : u'\r', d == u'n' ? u'\n' : u'\r');
          continue;
        }
        if (d == 0 || IsAlnum(d)) return false;
        c = d;  // an escaped literal, maybe the start of a range
      } else {
        ++i_;
      }
      if (IsHighSurrogate(c) || IsLowSurrogate(c)) continue;  // one unit of a character above the breaks
      Char to = c;
      if (At(i_) == u'-' && At(i_ + 1) != u']' && i_ + 1 < p_.size()) {
        Char end = p_[i_ + 1];
        i_ += 2;
        if (end == u'\\') {
          end = At(i_);
          ++i_;
          if (end == 0 || IsAlnum(end)) return false;
        } else if (end == u'[') {
          return false;
        }
        if (IsHighSurrogate(end) || IsLowSurrogate(end)) end = 0xFFFF;
        to = end;
      }
      covers.Add(c, to);
    }
    // A set with neither break, or a negated one holding both.
    return negated ? covers.Lf && covers.Cr : !covers.Lf && !covers.Cr;
  }

  bool Group() {
    const Char next = At(i_ + 1);
    if (next == u'*') return false;  // verbs, and the line-break conventions
    if (next != u'?') {
      ++i_;
      return true;
    }
    i_ += 2;
    const Char k = At(i_);
    if (Among(k, ":|>=!(")) {
      ++i_;
      return true;
    }
    if (k == u'<') {
      if (At(i_ + 1) == u'=' || At(i_ + 1) == u'!') {
        i_ += 2;
        return true;
      }
      ++i_;
      return SkipPast(u'>');
    }
    if (k == u'\'') {
      ++i_;
      return SkipPast(u'\'');
    }
    if (k == u'P') {
      const Char kind = At(i_ + 1);
      i_ += 2;
      if (kind == u'<') return SkipPast(u'>');
      if (kind == u'=' || kind == u'>') return SkipPast(u')');
      return false;
    }
    if (k == u'#') {
      const size_t end = p_.find(u')', i_);
      if (end == StringView::npos) return false;
      i_ = end + 1;
      return true;
    }
    // Recursion into the pattern or a group of it.
    if (k == u'R' || k == u'&' || k == u'+' || (k >= u'0' && k <= u'9') ||
        (k == u'-' && At(i_ + 1) >= u'0' && At(i_ + 1) <= u'9')) {
      ++i_;
      return SkipPast(u')');
    }
    // Option settings: case, multi-line, captures, greed, duplicate names; not dot-all, not extended.
    while (i_ < p_.size() && Among(p_[i_], "imnUJ-^")) ++i_;
    if (At(i_) == u')' || At(i_) == u':') {
      ++i_;
      return true;
    }
    return false;
  }

  StringView p_;
  size_t i_ = 0;
};

}  // namespace

bool MatchesWithinLines(StringView pattern) { return TLineScan(pattern).Run(); }

bool MayReferToWholeText(StringView replacement, bool expanded) {
  if (expanded && replacement.find(u'%') != StringView::npos) return true;
  return replacement.find_first_of(u"`'") != StringView::npos || replacement.find(u"$_") != StringView::npos;
}

bool HasLineLongerThan(std::string_view utf8, size_t limit) {
  const char* const data = utf8.data();
  const size_t size = utf8.size();
  auto next = [&](char c, size_t from, size_t to) {
    const void* at = std::memchr(data + from, c, to - from);
    return at ? static_cast<size_t>(static_cast<const char*>(at) - data) : to;
  };
  for (size_t start = 0; start < size;) {
    const size_t lf = next('\n', start, size);
    // Only a long run between two LFs is looked at again for a CR that ends a line.
    if (lf - start > limit)
      for (size_t from = start; from < lf;) {
        const size_t cr = next('\r', from, lf);
        if (cr - from > limit) return true;
        from = cr + 1;
      }
    start = lf + 1;
  }
  return false;
}

TTextMatches::TTextMatches(std::shared_ptr<const String> text) : FWhole(true), FSize(text->size()) {
  FBlock.Length = FSize;
  FBlock.Text = std::move(text);
}

TTextMatches::TTextMatches(std::string_view utf8, size_t block)
    : FBytes(utf8), FBlockSize(block ? block : 1), FSize(Utf16Length(utf8)) {}

bool TTextMatches::NextBlock() {
  if (FBlock.Text && FBlock.Last) return false;
  const std::string_view b = FBytes;
  const size_t size = b.size(), begin = FRead;
  auto isBreak = [&](size_t k) { return b[k] == '\n' || b[k] == '\r'; };
  size_t cut = size;
  if (size - begin > FBlockSize) {
    // After the last line break of the block's room; or after the first one beyond it.
    size_t at = std::string_view::npos;
    for (size_t k = begin + FBlockSize; k > begin; --k)
      if (isBreak(k - 1)) {
        at = k - 1;
        break;
      }
    if (at == std::string_view::npos) at = b.find_first_of("\r\n", begin + FBlockSize);
    if (at != std::string_view::npos) {
      cut = at + 1;
      if (b[at] == '\r' && cut < size && b[cut] == '\n') ++cut;  // a CR LF stays whole
    }
  }
  // Two characters each side: what an anchor, a word edge or a line-end test looks at.
  auto continuation = [&](size_t k) { return (static_cast<uint8_t>(b[k]) & 0xC0) == 0x80; };
  size_t from = begin, to = cut;
  for (int n = 0; n < 2 && from > 0; ++n) {
    --from;
    while (from > 0 && continuation(from)) --from;
  }
  for (int n = 0; n < 2 && to < size; ++n) {
    ++to;
    while (to < size && continuation(to)) ++to;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(b.data());
  TBlock next;
  next.Text = std::make_shared<const String>(TEncoding::UTF8()->GetString(data + from, to - from));
  next.Before = Utf16Length(b.substr(from, begin - from));
  next.Begin = FBlock.Text ? FBlock.Begin + FBlock.Length : 0;
  next.Length = next.Text->size() - next.Before - Utf16Length(b.substr(cut, to - cut));
  next.Last = cut == size;
  FBlock = std::move(next);
  FRead = cut;
  return true;
}

TFound TTextMatches::Accept(std::shared_ptr<IMatch> match) {
  if (!match->Success()) return {nullptr, 0, !FBlock.Last};
  const size_t local = static_cast<size_t>(match->Index() - 1);
  // A match that starts after the block is its successor's to find, with what follows it.
  if (!FBlock.Last && local >= FBlock.Before + FBlock.Length) return {nullptr, 0, true};
  return {std::move(match), FBlock.Begin + local - FBlock.Before, false};
}

TFound TTextMatches::Search(size_t from) {
  const size_t local = from - FBlock.Begin + FBlock.Before;
  return Accept(FPattern->Match(StringView(*FBlock.Text), static_cast<int>(local + 1)));
}

TFound TTextMatches::First(IRegularExpression& pattern) {
  FPattern = &pattern;
  if (FWhole) return Accept(pattern.Match(FBlock.Text));
  NextBlock();
  TFound found = Search(0);
  return found.Pending ? Continue() : found;
}

TFound TTextMatches::Next(const TFound& current, bool far) {
  TFound found = Accept(current.Match->NextMatch());
  return found.Pending && far ? Continue() : found;
}

TFound TTextMatches::Continue() {
  for (;;) {
    CopyTo(FBlock.Begin + FBlock.Length);
    if (!NextBlock()) return {};
    TFound found = Search(FBlock.Begin);
    if (!found.Pending) return found;
  }
}

void TTextMatches::CopyTo(size_t upto) {
  if (FSource && upto > FCopied) FSource(*FBlock.Text, FCopied - FBlock.Begin + FBlock.Before, upto - FCopied);
  FCopied = upto;
}

void TTextMatches::CopyRest() {
  do CopyTo(FBlock.Begin + FBlock.Length);
  while (NextBlock());
}

}  // namespace ql::filepack

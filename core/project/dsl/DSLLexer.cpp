// The project text lexer: blanks, line ends, quoted texts, the three signs and words.
#include "core/project/dsl/DSLLexer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/rtl/SysUtils.h"

namespace ql {

using namespace dsl;

TDSLTokenKind GetKeyword(StringView word, bool allowProject) {
  return dsl_detail::KeywordOf(word.data(), word.size(), allowProject);
}

namespace {

template <class View>
bool EndScriptWordIn(View text) {
  auto separator = [](auto c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (separator(text[i])) {
      ++i;
      continue;
    }
    while (i < n && (text[i] == u'+' || text[i] == u'=' || text[i] == u'>')) ++i;
    const size_t start = i;
    while (i < n && !separator(text[i])) ++i;
    if (i - start != 9) continue;
    if constexpr (std::is_same_v<View, StringView>) {
      if (SameText(text.substr(start, 9), u"endscript")) return true;
    } else if (dsl_detail::IsKeyword(text.data() + start, u"endscript")) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool HoldsEndScriptWord(StringView text) { return EndScriptWordIn(text); }
bool HoldsEndScriptWord(std::string_view text) { return EndScriptWordIn(text); }

size_t dsl_detail::DecodeSlow(std::string_view bytes, Char* to) { return DecodeUtf8Strict(bytes, to).produced; }

TDSLLexer::TDSLLexer(ITextReaderPtr reader, std::shared_ptr<const std::string> bytes)
    : FReader(std::move(reader)),
      FBytes(bytes ? std::move(bytes)
                   : std::make_shared<const std::string>(
                         ToUtf8(StringView(FReader->GetOrigin(), static_cast<size_t>(FReader->GetLength()))))) {
  Reset();
}

void TDSLLexer::Reset() {
  FPos = 1;
  FLine = FReader->GetLine();
  FReader->SetOffset(1);
  FTokenStart = 1;
  FTokenIndex = 1;
  FLineNo = 1;
  FLineStart = 1;
  FData = reinterpret_cast<const dsl_detail::Byte*>(FBytes->data());
  FLength = static_cast<int32_t>(FBytes->size());
  FLookAhead.Clear();
}

void TDSLLexer::SyncReader() const {
  FReader->SetOffset(FPos);
  FReader->SetLine(FLine);
}

void TDSLLexer::Restore(const Saved& s) {
  FPos = s.Position;
  FLine = s.Line;
  FTokenStart = s.TokenStart;
  FTokenIndex = s.TokenIndex;
  FLineNo = s.LineNo;
  FLineStart = s.LineStart;
}

namespace {

using dsl_detail::Byte;

// The first byte at or after p below a blank (a tab, a line end, a control character), or end.
const Byte* FindControl(const Byte* p, const Byte* end) {
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(' ' - 1);
  for (; end - p >= 16; p += 16) {
    const __m128i v = dsl_detail::Bytes16(p);
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(v, below), _mm_setzero_si128()));
    if (mask != 0) return dsl_detail::At(p, mask);
  }
#endif
  while (p < end && *p >= u' ') ++p;
  return p;
}

bool IsWord(const Byte* p, size_t length, const char16_t* lower) {
  for (size_t i = 0; i < length; ++i)
    if ((p[i] | 0x20) != lower[i]) return false;
  return lower[length] == 0;
}

// The place a skim of a block has reached: p, its line's number and start (a 1-based offset),
// and the CRs passed.
struct TSkimPlace {
  const Byte*& P;
  int32_t& LineNo;
  int32_t& LineStart;
  int32_t& CRs;
};

// Past a line end at P (CR LF, LF, and a lone CR when LoneCR); false when none stands there.
template <bool LoneCR>
bool PastLineEnd(TSkimPlace at, const Byte* text, const Byte* end) {
  const Byte*& p = at.P;
  if (p >= end) return false;
  if (*p == u'\n') {
    ++p;
  } else if (*p == u'\r' && p + 1 < end && p[1] == u'\n') {
    ++at.CRs;
    p += 2;
  } else if (LoneCR && *p == u'\r') {
    ++at.CRs;
    ++p;
  } else {
    return false;
  }
  ++at.LineNo;
  at.LineStart = static_cast<int32_t>(p - text) + 1;
  return true;
}

// Past blanks and line ends.
template <bool LoneCR>
void PastLayout(TSkimPlace at, const Byte* text, const Byte* end) {
  for (;;) {
    at.P = dsl_detail::SkipBlanks(at.P, end);
    if (!PastLineEnd<LoneCR>(at, text, end)) return;
  }
}

const Byte* WordEnd(const Byte* from, const Byte* end) {
  for (;;) {
    from = dsl_detail::SkipAboveBlank(from, end);
    if (from >= end || dsl_detail::EndsWord(*from)) return from;
    ++from;
  }
}

}  // namespace

bool TDSLLexer::SkipCheckedBlock(int32_t depth, const std::function<bool(const String&)>& known) {
  if (FReadingScript || FTokenStart != FPos || FPos < 1) return false;
  const Byte* const text = FData;  // a NUL follows the last byte
  const Byte* const end = text + FLength;
  const Byte* p = text + (FPos - 1);
  int32_t lineNo = FLineNo, lineStart = FLineStart, crs = 0;
  const TSkimPlace at{p, lineNo, lineStart, crs};
  // A lone CR ends a line here, as the parser reads one between a block's lines.
  auto lineEnd = [&]() { return PastLineEnd<true>(at, text, end); };
  auto layout = [&]() { PastLayout<true>(at, text, end); };
  auto wordEnd = [&](const Byte* from) { return WordEnd(from, end); };
  String type;
  const Byte* knownAt = nullptr;
  size_t knownLength = 0;
  int32_t open = 0;
  bool wantBegin = true;
  for (;;) {
    layout();
    if (p >= end) return false;
    const Byte c = *p;
    // Quotes, "=", "+" and ">" are tokens of their own where a line starts.
    if (c == u'"' || c == u'=' || c == u'+' || c == u'>') return false;
    const Byte* const w = wordEnd(p + 1);
    const size_t length = static_cast<size_t>(w - p);
    if (wantBegin) {
      if (length != 5 || !IsWord(p, 5, u"begin")) return false;
      p = dsl_detail::SkipBlanks(w, end);
      if (!lineEnd()) return false;
      ++open;
      wantBegin = false;
      continue;
    }
    if (length == 3 && IsWord(p, 3, u"end")) {
      if (--open == 0) {
        // The parser wants the block's end word alone on its line too.
        const Byte* const after = dsl_detail::SkipBlanks(w, end);
        if (after >= end || (*after != u'\n' && *after != u'\r')) return false;
        p = w;
        break;
      }
      p = dsl_detail::SkipBlanks(w, end);
      if (!lineEnd()) return false;
      continue;
    }
    if ((length == 5 && IsWord(p, 5, u"begin")) || (length == 9 && IsWord(p, 9, u"endscript")) ||
        (length == 11 && IsWord(p, 11, u"beginscript")))
      return false;
    if (end - w >= 3 && w[0] == u' ' && w[1] == u'=' && w[2] == u' ') {
      // A value line as the parser reads it, without line breaks in the quotes.
      const Byte* v = w + 3;
      if (v >= end) return false;
      if (*v == u'"') {
        // A quoted text closed on its line, and the parts that continue it: " +" ending a line,
        // then the next line a quoted text of its own.
        const Byte* q = dsl_detail::ClosingQuote(v + 1, end);
        if (q >= end || FindControl(v + 1, q) < q) return false;
        p = q + 1;
        for (;;) {
          p = dsl_detail::SkipBlanks(p, end);
          if (p >= end || *p != u'+') break;
          p = dsl_detail::SkipBlanks(p + 1, end);
          if (!lineEnd()) return false;
          p = dsl_detail::SkipBlanks(p, end);
          if (p >= end || *p != u'"') return false;
          q = dsl_detail::ClosingQuote(p + 1, end);
          if (q >= end || FindControl(p + 1, q) < q) return false;
          p = q + 1;
        }
        if (!lineEnd()) return false;
        continue;
      } else {
        if (*v == u' ' || *v == u'\t' || *v == u'\r' || *v == u'\n' || *v == u'+' || *v == u'=' || *v == u'>')
          return false;
        const Byte* const e = wordEnd(v + 1);
        const size_t valueLength = static_cast<size_t>(e - v);
        if ((valueLength & 1) != 0 && valueLength >= 3 && valueLength <= 11 &&
            dsl_detail::KeywordOf(v, valueLength, false) != dsl::tkText)
          return false;
        p = e;
      }
      // CR LF or LF; a lone CR ends no value line there.
      if (p < end && *p == u'\r' && (p + 1 >= end || p[1] != u'\n')) return false;
      if (!lineEnd()) return false;
      continue;
    }
    const Byte* const after = dsl_detail::SkipBlanks(w, end);
    if (after < end && *after == u'>') {
      // A script as the writer writes it: "name >", "beginscript" alone on the next line, the
      // script's lines, and "endscript" alone on its line; no other line holds that word.
      p = dsl_detail::SkipBlanks(after + 1, end);
      if (!lineEnd()) return false;
      p = dsl_detail::SkipBlanks(p, end);
      if (end - p < 11 || !IsWord(p, 11, u"beginscript")) return false;
      p = dsl_detail::SkipBlanks(p + 11, end);
      if (!lineEnd()) return false;
      for (;;) {
        if (p >= end) return false;
        const Byte* const stop = dsl_detail::FindByte(p, dsl_detail::FindByte(p, end, '\n'), '\r');
        const bool last =
            HoldsEndScriptWord(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(stop - p)));
        if (last) {
          const Byte* const word = dsl_detail::SkipBlanks(p, stop);
          if (stop - word < 9 || !IsWord(word, 9, u"endscript") || dsl_detail::SkipBlanks(word + 9, stop) != stop)
            return false;
        }
        p = stop;
        if (!lineEnd()) return false;
        if (last) break;
      }
      continue;
    }
    // A child block: its type id alone on its line.
    if (after >= end || (*after != u'\r' && *after != u'\n')) return false;
    if (open >= depth) return false;
    // Blocks of one type mostly follow each other: the type found last, as written, is not asked again.
    if (length != knownLength || std::memcmp(p, knownAt, length) != 0) {
      dsl_detail::DecodeInto(std::string_view(reinterpret_cast<const char*>(p), length), type);
      for (Char& unit : type) unit = AsciiLower(unit);
      if (!known(type)) return false;
      knownAt = p;
      knownLength = length;
    }
    p = after;
    lineEnd();
    wantBegin = true;
  }
  FPos = static_cast<int32_t>(p - text) + 1;
  FTokenStart = FPos;
  FLine += crs;
  FLineNo = lineNo;
  FLineStart = lineStart;
  return true;
}

int32_t TDSLLexer::ScanPlainBlock(PlainMember* members, int32_t most) {
  if (FReadingScript || FTokenStart != FPos || FPos < 1) return -1;
  const Byte* const text = FData;  // a NUL follows the last byte
  const Byte* const end = text + FLength;
  const Byte* p = text + (FPos - 1);
  int32_t lineNo = FLineNo, lineStart = FLineStart, crs = 0;
  const TSkimPlace at{p, lineNo, lineStart, crs};
  // A lone CR, which the parser reads as a line end of its own after a value, is left to it.
  auto lineEnd = [&]() { return PastLineEnd<false>(at, text, end); };
  auto layout = [&]() { PastLayout<false>(at, text, end); };
  auto wordEnd = [&](const Byte* from) { return WordEnd(from, end); };
  auto special = [](Byte c) { return c == u'"' || c == u'=' || c == u'+' || c == u'>'; };
  layout();
  if (end - p < 5 || !IsWord(p, 5, u"begin") || wordEnd(p + 1) != p + 5) return -1;
  p = dsl_detail::SkipBlanks(p + 5, end);
  if (!lineEnd()) return -1;
  int32_t count = 0;
  for (;;) {
    layout();
    if (p >= end || special(*p)) return -1;
    const Byte* const w = wordEnd(p + 1);
    const size_t length = static_cast<size_t>(w - p);
    if ((length & 1) != 0 && length >= 3 && length <= 11 && dsl_detail::KeywordOf(p, length, false) != dsl::tkText) {
      if (length != 3 || !IsWord(p, 3, u"end")) return -1;
      p = w;
      break;
    }
    if (count == most || end - w < 4 || w[0] != u' ' || w[1] != u'=' || w[2] != u' ') return -1;
    PlainMember& member = members[count++];
    member.NameAt = static_cast<int32_t>(p - text);
    member.NameLength = static_cast<int32_t>(length);
    const Byte* v = w + 3;
    if (*v == u'"') {
      const Byte* const q = dsl_detail::ClosingQuote(v + 1, end);
      if (q >= end || FindControl(v + 1, q) < q) return -1;
      member.ValueAt = static_cast<int32_t>(v + 1 - text);
      member.ValueLength = static_cast<int32_t>(q - v - 1);
      p = dsl_detail::SkipBlanks(q + 1, end);
    } else {
      if (*v == u' ' || *v == u'\t' || *v == u'\r' || *v == u'\n' || special(*v)) return -1;
      const Byte* const e = wordEnd(v + 1);
      const size_t valueLength = static_cast<size_t>(e - v);
      if ((valueLength & 1) != 0 && valueLength >= 3 && valueLength <= 11 &&
          dsl_detail::KeywordOf(v, valueLength, false) != dsl::tkText)
        return -1;
      member.ValueAt = static_cast<int32_t>(v - text);
      member.ValueLength = static_cast<int32_t>(valueLength);
      p = e;
    }
    if (!lineEnd()) return -1;
  }
  FPos = static_cast<int32_t>(p - text) + 1;
  FTokenStart = FPos;
  FLine += crs;
  FLineNo = lineNo;
  FLineStart = lineStart;
  return count;
}

void TDSLLexer::Pop() {
  if (FStack.empty()) return;
  Restore(FStack.back());
  FStack.pop_back();
  SyncReader();
}

void TDSLLexer::Drop() {
  if (!FStack.empty()) FStack.pop_back();
}

ITokenPtr<TDSLTokenKind> TDSLLexer::Next() {
  auto token =
      FLookAhead.Next([this] { return Save(); }, [this](const Saved& s) { Restore(s); }, [this] { return ScanNext(); });
  SyncReader();
  return token;
}

ITokenPtr<TDSLTokenKind> TDSLLexer::PeekNext() {
  auto token =
      FLookAhead.Peek([this] { return Save(); }, [this](const Saved& s) { Restore(s); }, [this] { return ScanNext(); });
  SyncReader();
  return token;
}

TDSLTokenKind TDSLLexer::PeekNextID() {
  auto token = PeekNext();
  return token ? token->GetTokenKind() : TDSLTokenKind{};
}

TDSLTokenKind TDSLLexer::PeekKind() {
  const Saved from = Save();
  const bool readingScript = FReadingScript;
  TDSLTokenValue next;
  Scan(next);
  Restore(from);
  FReadingScript = readingScript;
  return next.Kind;
}

ITokenPtr<TDSLTokenKind> TDSLLexer::ScanNext() {
  TDSLTokenValue value;
  Scan(value);
  return PooledToken(value);
}

int32_t TDSLLexer::UnitOffset(int32_t byteOffset) {
  if (byteOffset < FUnitsAtByte) FUnitsAtByte = FUnitsAt = 1;
  FUnitsAt += dsl_detail::UnitsIn(FData + (FUnitsAtByte - 1), FData + (byteOffset - 1));
  FUnitsAtByte = byteOffset;
  return FUnitsAt;
}

String TDSLLexer::SubString(int32_t index, int32_t count) const {
  const int32_t from = std::clamp(index - 1, 0, FLength);
  const int32_t to = std::clamp(from + std::max(count, 0), from, FLength);
  return dsl_detail::Decoded(
      std::string_view(reinterpret_cast<const char*>(FData) + from, static_cast<size_t>(to - from)));
}

ITokenPtr<TDSLTokenKind> TDSLLexer::PooledToken(const TDSLTokenValue& v) {
  const StringView display = v.Kind == tkWhiteSpace ? StringView(u"White Space")
                             : v.Kind == tkLineEnd  ? StringView(u"CRLF")
                                                    : StringView();
  if (FUnits.empty() && FLength > 0) dsl_detail::DecodeInto(*FBytes, FUnits);
  const TTextPosition start = v.Start(), end = v.End();
  Token value(v.Index, TTextPosition(UnitOffset(v.StartOffset), start.GetLine(), start.GetCharacter()),
              TTextPosition(UnitOffset(v.EndOffset), end.GetLine(), end.GetCharacter()), v.Kind, FUnits.data(),
              display);
  for (size_t i = 0; i < kPoolSize; ++i) {
    std::shared_ptr<Token>& slot = FPool[(FPoolNext + i) % kPoolSize];
    if (!slot) {
      slot = std::make_shared<Token>(value);
    } else if (slot.use_count() == 1) {
      *slot = value;
    } else {
      continue;
    }
    FPoolNext = (FPoolNext + i + 1) % kPoolSize;
    return slot;
  }
  return std::make_shared<Token>(value);
}

bool TDSLLexer::ScanValueLine(TDSLTokenValue& value, TDSLTokenValue& lineEnd) {
  // Quotes are plain text inside a script block.
  if (FReadingScript || FTokenStart != FPos) return false;
  const Byte* const text = FData;  // a NUL follows the last byte
  const int32_t len = FLength;
  const int32_t o = FPos;  // 1-based: the blank before "="
  if (o < 1 || o + 3 > len || text[o - 1] != u' ' || text[o] != u'=' || text[o + 1] != u' ') return false;
  const int32_t v = o + 2;  // 0-based: the value's first character
  const Byte c = text[v];
  TDSLTokenKind kind;
  int32_t start, end, after;  // 1-based: the value token's offsets, and the character after it
  if (c == u'"') {
    const int32_t p = static_cast<int32_t>(dsl_detail::ClosingQuote(text + v + 1, text + len) - text);
    if (p >= len) return false;  // no closing quote
    kind = tkQuotedText;
    start = v + 2;
    end = p + 1;
    after = p + 2;
  } else {
    if (v >= len || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'+' || c == u'=' || c == u'>')
      return false;
    const Byte* p = text + v + 1;
    const Byte* const stop = text + len;
    for (;;) {
      p = dsl_detail::SkipAboveBlank(p, stop);
      if (p >= stop || dsl_detail::EndsWord(*p)) break;
      ++p;
    }
    start = v + 1;
    end = static_cast<int32_t>(p - text) + 1;
    const size_t wordLength = static_cast<size_t>(end - start);
    if ((wordLength & 1) != 0 && wordLength >= 3 && wordLength <= 11 &&
        dsl_detail::KeywordOf(text + v, wordLength, end <= 8) != tkText)
      return false;
    kind = tkText;
    after = end;
  }
  int32_t next;  // 1-based: after the line end
  const bool cr = text[after - 1] == u'\r';
  if (after <= len && cr && text[after] == u'\n')
    next = after + 2;
  else if (after <= len && text[after - 1] == u'\n')
    next = after + 1;
  else
    return false;
  const int32_t index = FTokenIndex;
  value = TDSLTokenValue{kind, index + 3, start, end, FLineNo, FLineStart, text};
  lineEnd = TDSLTokenValue{tkLineEnd, index + 4, after, next, FLineNo, FLineStart, text};
  FTokenIndex = index + 5;
  if (cr) ++FLine;  // counted the way the reader's own Read counts
  FPos = next;
  FTokenStart = next;
  ++FLineNo;
  FLineStart = next;
  return true;
}

}  // namespace ql

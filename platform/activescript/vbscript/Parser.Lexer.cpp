// The VBScript lexer: text to tokens.
#include <cmath>

#include "platform/activescript/vbscript/Parser.Internal.h"

namespace ql::vbs::parse {

// Fills in a compile-time error and throws it, so control does not come back to the caller. Line
// and column are passed on as given, and Lex counts both from zero.
[[noreturn]] void SyntaxError(int32_t number, int32_t line, int32_t col) {
  VbsError e;
  e.Number = number;
  e.Description = ErrorText(number);
  e.Line = line;
  e.Column = col;
  e.Compile = true;
  throw e;
}

namespace {

// Units from 0xC0 up count as letters, so accented and non-Latin names need no table. Digits and
// the underscore cannot start a name, which leaves a leading underscore free to mark a line
// continuation.
bool IsIdStart(Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0xC0; }
bool IsIdPart(Char c) { return IsIdStart(c) || (c >= u'0' && c <= u'9') || c == u'_'; }

}  // namespace

// Reads the source in one pass, each turn of the loop consuming a blank, a comment or one token at
// i. The order of the tests matters: blanks, line ends and continuations are settled before
// anything that could start a token. The first bad character or malformed literal throws, so a
// returned vector is complete and ends with tEof.
std::vector<Token> Lex(const String& src) {
  std::vector<Token> out;
  size_t i = 0, n = src.size();
  int32_t line = 0;
  size_t lineStart = 0;
  bool space = false;
  // Records whether blanks came before the token and then clears the flag. The returned reference
  // points into out, so it holds only until the next push.
  auto push = [&](TTok k, size_t start) -> Token& {
    Token t;
    t.Kind = k;
    t.Line = line;
    t.Col = static_cast<int32_t>(start - lineStart);
    t.Space = space;
    space = false;
    out.push_back(std::move(t));
    return out.back();
  };
  while (i < n) {
    Char c = src[i];
    if (c == u' ' || c == u'\t' || c == 0xA0 || c == 0xFEFF) {
      ++i;
      space = true;
      continue;
    }
    // A line end is a token because it ends a statement. It is pushed before line is raised, so it
    // belongs to the line it closes, and CR LF counts once.
    if (c == u'\r' || c == u'\n') {
      push(tNl, i);
      if (c == u'\r' && i + 1 < n && src[i + 1] == u'\n') ++i;
      ++i;
      ++line;
      lineStart = i;
      continue;
    }
    // Stops short of the line end, so the next turn still pushes the tNl that closes the
    // statement.
    if (c == u'\'') {
      while (i < n && src[i] != u'\r' && src[i] != u'\n') ++i;
      continue;
    }
    if (c == u'_' &&
        (i + 1 >= n || src[i + 1] == u'\r' || src[i + 1] == u'\n' || src[i + 1] == u' ' || src[i + 1] == u'\t')) {
      // A line continuation: the rest of the line must be blank.
      size_t j = i + 1;
      while (j < n && (src[j] == u' ' || src[j] == u'\t')) ++j;
      if (j < n && src[j] != u'\r' && src[j] != u'\n') SyntaxError(1032, line, static_cast<int32_t>(i - lineStart));
      if (j < n && src[j] == u'\r') ++j;
      if (j < n && src[j] == u'\n') ++j;
      i = j;
      // No tNl is pushed here, so the parser sees one statement running over both lines. The line
      // count still moves on, which keeps later error positions right, and the break counts as a
      // blank.
      ++line;
      lineStart = i;
      space = true;
      continue;
    }
    const size_t start = i;
    if (c == u':') {
      push(tColon, i);
      ++i;
      continue;
    }
    if (c == u'"') {
      String s;
      ++i;
      for (;;) {
        if (i >= n || src[i] == u'\r' || src[i] == u'\n')
          SyntaxError(1033, line, static_cast<int32_t>(start - lineStart));
        if (src[i] == u'"') {
          // A doubled quote stands for one quote inside the string: "a""b" gives the three
          // characters a, quote, b.
          if (i + 1 < n && src[i + 1] == u'"') {
            s += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        s += src[i++];
      }
      Token& t = push(tStr, start);
      t.Lit = Value::Str(std::move(s));
      continue;
    }
    if (c == u'#') {
      size_t j = i + 1;
      while (j < n && src[j] != u'#' && src[j] != u'\r' && src[j] != u'\n') ++j;
      if (j >= n || src[j] != u'#') SyntaxError(1002, line, static_cast<int32_t>(start - lineStart));
      double d;
      // ParseDate gets the text between the two signs, without them; a text it rejects gives the
      // same error as a missing closing sign.
      if (!ParseDate(StringView(src).substr(i + 1, j - i - 1), d))
        SyntaxError(1002, line, static_cast<int32_t>(start - lineStart));
      Token& t = push(tDate, start);
      t.Lit = Value::Date(d);
      i = j + 1;
      continue;
    }
    // A leading dot starts a number only when a digit follows and the dot does not directly follow
    // a closing parenthesis.
    if ((c >= u'0' && c <= u'9') ||
        (c == u'.' && i + 1 < n && src[i + 1] >= u'0' && src[i + 1] <= u'9' &&
         !(out.size() && !space && (out.back().Kind == tId || out.back().Kind == tPunct) && out.back().Text == u")"))) {
      size_t j = i;
      bool isFloat = false;
      while (j < n && src[j] >= u'0' && src[j] <= u'9') ++j;
      if (j < n && src[j] == u'.') {
        isFloat = true;
        ++j;
        while (j < n && src[j] >= u'0' && src[j] <= u'9') ++j;
      }
      // The exponent is taken only if a digit follows, so 1e5 becomes 100000 as a floating value.
      // In 1e the letter is left over, and the check below rejects it with 1025.
      if (j < n && (src[j] == u'e' || src[j] == u'E')) {
        size_t k = j + 1;
        if (k < n && (src[k] == u'+' || src[k] == u'-')) ++k;
        if (k < n && src[k] >= u'0' && src[k] <= u'9') {
          isFloat = true;
          j = k;
          while (j < n && src[j] >= u'0' && src[j] <= u'9') ++j;
        }
      }
      if (j < n && IsIdPart(src[j])) SyntaxError(1025, line, static_cast<int32_t>(j - lineStart));
      const std::string a = ToUtf8(StringView(src).substr(i, j - i));
      const double d = std::strtod(a.c_str(), nullptr);
      Token& t = push(tNum, start);
      // 2147483647 still fits Int, while 2147483648 becomes a Double. A dot or exponent forces
      // Double too, so 3.0 is not an Int.
      if (!isFloat && d <= 2147483647.0)
        t.Lit = Value::Int(static_cast<int32_t>(d));
      else
        t.Lit = Value::Double(d);
      i = j;
      continue;
    }
    // Octal may be written with or without the letter: &O17 and &17 are both 15, while &H17 is 23.
    if (c == u'&' && i + 1 < n &&
        (src[i + 1] == u'H' || src[i + 1] == u'h' || src[i + 1] == u'O' || src[i + 1] == u'o' ||
         (src[i + 1] >= u'0' && src[i + 1] <= u'7'))) {
      const bool hex = src[i + 1] == u'H' || src[i + 1] == u'h';
      size_t j = i + ((src[i + 1] >= u'0' && src[i + 1] <= u'7') ? 1 : 2);
      const size_t digitsAt = j;
      uint64_t v = 0;
      while (j < n) {
        Char d = src[j];
        int dv = d >= u'0' && d <= u'9'          ? d - u'0'
                 : hex && d >= u'a' && d <= u'f' ? d - u'a' + 10
                 : hex && d >= u'A' && d <= u'F' ? d - u'A' + 10
                                                 : -1;
        if (dv < 0 || dv >= (hex ? 16 : 8)) break;
        v = v * (hex ? 16 : 8) + static_cast<uint64_t>(dv);
        // Checking after each digit keeps v within 32 bits before the next multiplication, so the
        // 64-bit sum cannot wrap.
        if (v > 0xFFFFFFFFull) SyntaxError(1031, line, static_cast<int32_t>(start - lineStart));
        ++j;
      }
      if (j == digitsAt) SyntaxError(1031, line, static_cast<int32_t>(start - lineStart));
      bool forceLong = j < n && src[j] == u'&';
      if (forceLong) ++j;
      Token& t = push(tNum, start);
      // Short values keep their 16-bit pattern and so may turn negative: &HFFFF is -1. A closing
      // ampersand asks for the long form, so &HFFFF& is 65535. In the same way &HFFFFFFFF is a
      // Long of -1.
      if (!forceLong && v <= 0xFFFF)
        t.Lit = Value::Integer(static_cast<int16_t>(static_cast<uint16_t>(v)));
      else
        t.Lit = Value::Long(static_cast<int32_t>(static_cast<uint32_t>(v)));
      i = j;
      continue;
    }
    if (IsIdStart(c) || c == u'[') {
      String id;
      // Brackets allow characters a plain name cannot hold, such as blanks. They are not kept in
      // the name, and the closing one must be on the same line.
      if (c == u'[') {
        size_t j = i + 1;
        while (j < n && src[j] != u']' && src[j] != u'\r' && src[j] != u'\n') ++j;
        if (j >= n || src[j] != u']') SyntaxError(1010, line, static_cast<int32_t>(start - lineStart));
        id = src.substr(i + 1, j - i - 1);
        i = j + 1;
      } else {
        size_t j = i;
        while (j < n && IsIdPart(src[j])) ++j;
        id = src.substr(i, j - i);
        i = j;
      }
      if (id.size() > 255) SyntaxError(1030, line, static_cast<int32_t>(start - lineStart));
      const String up = UpperName(id);
      // Must be worked out before push, which clears space and becomes the new out.back().
      const bool dotted = !out.empty() && out.back().Kind == tPunct && out.back().Text == u"." && !space;
      // Rem starts a comment only as a plain word. After a dot or in brackets it is a name, as in
      // obj.Rem.
      if (up == u"REM" && c != u'[' && !dotted) {
        while (i < n && src[i] != u'\r' && src[i] != u'\n') ++i;
        continue;
      }
      Token& t = push(tId, start);
      t.Text = std::move(id);
      t.Upper = up;
      t.Dotted = dotted;
      continue;
    }
    static const char16_t* const kTwo[] = {u"<>", u"<=", u">=", u"=<", u"=>"};
    String p(1, c);
    if (i + 1 < n)
      for (const char16_t* two : kTwo)
        if (two[0] == c && two[1] == src[i + 1]) p = two;
    // The swapped spellings become the usual ones, so the parser has one form of each comparison
    // to match.
    if (p == u"=<") p = u"<=";
    if (p == u"=>") p = u">=";
    if (p.size() == 1 && String(u"+-*/\\^&=<>(),.").find(c) == String::npos)
      SyntaxError(1032, line, static_cast<int32_t>(start - lineStart));
    Token& t = push(tPunct, start);
    t.Text = p;
    i += p.size() == 2 && src[i + 1] != c ? 2 : p.size();
  }
  push(tEof, n);
  out.back().Line = line;
  return out;
}

// Upper-case words, to be matched against Token.Upper. Step, Error and Explicit are absent, so
// they can still serve as names; the parser tests for them only where they have a meaning.
const std::unordered_set<String>& Reserved() {
  static const std::unordered_set<String> words = {
      u"AND",     u"BYREF",    u"BYVAL",  u"CALL",    u"CASE",   u"CLASS", u"CONST",  u"DIM",  u"DO",
      u"EACH",    u"ELSE",     u"ELSEIF", u"EMPTY",   u"END",    u"EQV",   u"ERASE",  u"EXIT", u"FALSE",
      u"FOR",     u"FUNCTION", u"IF",     u"IMP",     u"IN",     u"IS",    u"LOOP",   u"ME",   u"MOD",
      u"NEW",     u"NEXT",     u"NOT",    u"NOTHING", u"NULL",   u"ON",    u"OPTION", u"OR",   u"PRESERVE",
      u"PRIVATE", u"PUBLIC",   u"REDIM",  u"RESUME",  u"SELECT", u"SET",   u"SUB",    u"THEN", u"TO",
      u"TRUE",    u"UNTIL",    u"WEND",   u"WHILE",   u"WITH",   u"XOR",   u"GOTO",   u"LET"};
  return words;
}

}  // namespace ql::vbs::parse

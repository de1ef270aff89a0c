// Format: the message placeholder syntax.
#include "base/Format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Exception.h"

namespace ql {

// Copying u_ carries over the union for every kind, as each member fills the same 64 bits.
FormatArg::FormatArg(const FormatArg& other) : kind_(other.kind_), u_(other.u_), s_(other.s_), c1_(other.c1_) {
  // A single character points at its own storage; re-point it at ours.
  if (kind_ == Kind::Text && other.s_.data() == &other.c1_) s_ = StringView(&c1_, 1);
}

namespace {

[[noreturn]] void Invalid(StringView format) {
  throw EConvertError(u"Format '" + String(format) + u"' invalid or incompatible with argument");
}

// Collects the digits from the lowest up and reverses them at the end. Zero is answered first
// because the loop would leave the text empty.
String Digits(uint64_t v, unsigned base) {
  if (v == 0) return u"0";
  String d;
  while (v) {
    const unsigned r = v % base;
    d.push_back(static_cast<Char>(r < 10 ? u'0' + r : u'A' + r - 10));
    v /= base;
  }
  return String(d.rbegin(), d.rend());
}

// Inserts thousands separators into the integer part of a fixed-point number.
String Group(const String& fixed) {
  // The minus sign is kept out of the digit count, so that -123456 becomes -123,456 and not
  // -,123,456.
  size_t start = (!fixed.empty() && fixed[0] == u'-') ? 1 : 0;
  size_t dot = fixed.find(u'.');
  if (dot == String::npos) dot = fixed.size();
  String out = fixed.substr(0, start);
  const size_t n = dot - start;
  for (size_t i = 0; i < n; ++i) {
    // A comma goes before a digit when the number of digits still to write is a multiple of three.
    // For 1234567, n is 7 and commas come at i = 1 and i = 4, giving 1,234,567.
    if (i > 0 && (n - i) % 3 == 0) out.push_back(u',');
    out.push_back(fixed[start + i]);
  }
  out.append(fixed, dot, String::npos);
  return out;
}

String FixedText(double v, int prec) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", prec, v);
  return FromAscii(buf);
}

// Scientific notation as the platform prints it: d.ddd...E+ddd (at least three exponent digits).
String ScientificText(double v, int prec) {
  // prec counts significant digits here, so the C precision below is one less: 15 gives one digit
  // before the point and 14 after it.
  if (prec < 1) prec = 1;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*E", prec - 1, v);
  String s = FromAscii(buf);
  const size_t e = s.find(u'E');
  if (e != String::npos) {
    const Char sign = s[e + 1];
    // C prints at least two exponent digits, so E+03 is widened to E+003 and longer exponents stay
    // as they are.
    String exp = s.substr(e + 2);
    while (exp.size() < 3) exp.insert(exp.begin(), u'0');
    s = s.substr(0, e + 1) + sign + exp;
  }
  return s;
}

// General format: the shorter of fixed and scientific with up to prec significant digits,
// trailing zeros removed.
String GeneralText(double v, int prec) {
  if (prec <= 0 || prec > 18) prec = 15;
  // Zero has to leave before the logarithm, which would be minus infinity and could not be
  // converted to int.
  if (v == 0) return u"0";
  const int exp10 = static_cast<int>(std::floor(std::log10(std::fabs(v))));
  // exp10 is the power of ten of the leading digit. With prec 15, 1e15 has exp10 15 and takes this
  // branch: its mantissa is trimmed to 1 and its exponent 015 to 15, giving 1E+15.
  if (exp10 >= prec || exp10 < -5) {
    String s = ScientificText(v, prec);
    const size_t e = s.find(u'E');
    String mant = s.substr(0, e);
    // Zeros are removed only behind a decimal point; without one they would be part of the value.
    if (mant.find(u'.') != String::npos) {
      while (!mant.empty() && mant.back() == u'0') mant.pop_back();
      if (!mant.empty() && mant.back() == u'.') mant.pop_back();
    }
    String ex = s.substr(e + 1);  // sign and digits
    Char sign = ex[0];
    String digits = ex.substr(1);
    while (digits.size() > 2 && digits[0] == u'0') digits.erase(digits.begin());
    return mant + u"E" + sign + digits;
  }
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*g", prec, v);
  return FromAscii(buf);
}

}  // namespace

// Walks the format once. i is the read position and argIndex the next argument; the two lambdas
// below advance both, so the order in which they are called decides which argument serves which
// purpose.
String FormatList(StringView format, std::span<const FormatArg> args) {
  String out;
  out.reserve(format.size() + 16 * args.size());
  size_t argIndex = 0;
  size_t i = 0;
  const size_t n = format.size();

  auto nextArg = [&]() -> const FormatArg& {
    if (argIndex >= args.size()) Invalid(format);
    return args[argIndex++];
  };
  // Reads a number at i, either literal digits or a '*' that consumes an integer argument. Returns
  // false, with value set to 0, when neither is there.
  auto readNumber = [&](int& value) -> bool {
    if (i < n && format[i] == u'*') {
      const FormatArg& a = nextArg();
      if (a.kind() != FormatArg::Kind::Int && a.kind() != FormatArg::Kind::UInt) Invalid(format);
      value = static_cast<int>(a.AsInt());
      ++i;
      return true;
    }
    bool any = false;
    value = 0;
    while (i < n && format[i] >= u'0' && format[i] <= u'9') {
      value = value * 10 + (format[i] - u'0');
      // Checking after each digit keeps value far from the int limit: it is at most 100000 before
      // the next multiplication.
      if (value > 100000) Invalid(format);
      ++i;
      any = true;
    }
    return any;
  };

  while (i < n) {
    const Char c = format[i];
    if (c != u'%') {
      out.push_back(c);
      ++i;
      continue;
    }
    ++i;
    if (i >= n) Invalid(format);
    if (format[i] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    // [index:]
    const size_t specStart = i;
    int number = 0;
    // A leading number can be an index or a width, and only the character after it tells which:
    // %1:s selects argument 1, while %5d asks for width 5.
    bool haveNumber = readNumber(number);
    if (haveNumber && i < n && format[i] == u':') {
      // The index moves the shared counter, so later placeholders continue from there: in
      // "%0:s-%s" the second one takes argument 1.
      argIndex = static_cast<size_t>(number);
      ++i;
      haveNumber = false;
    } else if (haveNumber) {
      // It was the width.
    }
    bool left = false;
    int width = -1;
    if (haveNumber) {
      width = number;
    } else {
      if (i < n && format[i] == u'-') {
        left = true;
        ++i;
      }
      if (readNumber(number)) width = number;
    }
    (void)specStart;
    // -1 means that no precision was given and lets each type choose its default. A point without
    // a number means precision 0.
    int prec = -1;
    if (i < n && format[i] == u'.') {
      ++i;
      if (!readNumber(prec)) prec = 0;
    }
    if (i >= n) Invalid(format);
    const Char type = format[i++];
    // The value is taken after any '*' arguments, so "%*d" with 4 and 5 prints 5 in width 4.
    const FormatArg& a = nextArg();
    String piece;
    switch (type) {
      case u'd':
      case u'D':
      case u'u':
      case u'U': {
        bool neg = false;
        uint64_t mag;
        if (a.kind() == FormatArg::Kind::Int) {
          neg = a.AsInt() < 0;
          // Adding 1 before negating avoids overflow for the smallest int64_t, whose magnitude
          // does not fit the signed type.
          mag = neg ? static_cast<uint64_t>(-(a.AsInt() + 1)) + 1 : static_cast<uint64_t>(a.AsInt());
          if ((type == u'u' || type == u'U') && neg) {
            // A negative value under %u is reduced to its low 32 bits, so -1 prints as 4294967295.
            mag = static_cast<uint32_t>(a.AsInt());
            neg = false;
          }
        } else if (a.kind() == FormatArg::Kind::UInt) {
          mag = a.AsUInt();
        } else {
          Invalid(format);
        }
        String d = Digits(mag, 10);
        // Zeros are added before the sign is put in front, so the precision counts digits only: -7
        // under %.3d gives -007.
        if (prec > 0 && static_cast<int>(d.size()) < prec) d.insert(0, prec - d.size(), u'0');
        piece = neg ? u"-" + d : d;
        break;
      }
      case u'x':
      case u'X': {
        uint64_t v;
        if (a.kind() == FormatArg::Kind::Int) {
          // Negative values that fit 32 bits print as 32-bit patterns, so -1 gives FFFFFFFF; those
          // below INT32_MIN print all 16 digits.
          v = a.AsInt() < 0 && a.AsInt() >= INT32_MIN ? static_cast<uint32_t>(a.AsInt())
                                                      : static_cast<uint64_t>(a.AsInt());
        } else if (a.kind() == FormatArg::Kind::UInt) {
          v = a.AsUInt();
        } else {
          Invalid(format);
        }
        piece = Digits(v, 16);
        if (prec > 0 && static_cast<int>(piece.size()) < prec) piece.insert(0, prec - piece.size(), u'0');
        break;
      }
      case u'p':
      case u'P': {
        if (a.kind() != FormatArg::Kind::Pointer) Invalid(format);
        piece = Digits(a.AsUInt(), 16);
        // A 64-bit value has at most 16 hex digits, so this subtraction cannot wrap.
        piece.insert(0, 16 - piece.size(), u'0');
        break;
      }
      case u's':
      case u'S':
      case u'c':
      case u'C': {
        if (a.kind() != FormatArg::Kind::Text) Invalid(format);
        StringView s = a.AsText();
        if (prec >= 0 && static_cast<size_t>(prec) < s.size()) s = s.substr(0, prec);
        piece = String(s);
        break;
      }
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'n':
      case u'N':
      case u'm':
      case u'M': {
        double v;
        // Only floating-point arguments fit these types; an integer is refused, not converted.
        if (a.kind() == FormatArg::Kind::Float)
          v = a.AsFloat();
        else
          Invalid(format);
        const Char t = AsciiLower(type);
        // NaN and infinity are answered before the helpers run, since GeneralText converts a
        // logarithm to int.
        if (std::isnan(v)) {
          piece = u"NAN";
          break;
        }
        if (std::isinf(v)) {
          piece = v > 0 ? u"INF" : u"-INF";
          break;
        }
        if (t == u'f')
          piece = FixedText(v, prec < 0 ? 2 : prec);
        else if (t == u'e')
          piece = ScientificText(v, prec < 0 ? 15 : prec);
        else if (t == u'g')
          piece = GeneralText(v, prec < 0 ? 15 : prec);
        else if (t == u'n')
          piece = Group(FixedText(v, prec < 0 ? 2 : prec));
        else {
          // The amount is formatted without its sign so that the minus can precede the dollar
          // sign: -1234.5 gives -$1,234.50.
          String g = Group(FixedText(std::fabs(v), prec < 0 ? 2 : prec));
          piece = v < 0 ? u"-$" + g : u"$" + g;
        }
        break;
      }
      default: Invalid(format);
    }
    // Width is a minimum: a longer piece is never cut.
    if (width > 0 && static_cast<int>(piece.size()) < width) {
      const size_t pad = width - piece.size();
      if (left)
        piece.append(pad, u' ');
      else
        piece.insert(0, pad, u' ');
    }
    out += piece;
  }
  return out;
}

}  // namespace ql

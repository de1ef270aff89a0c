// The include-line parser.
#include "platform/activescript/UseUnitParser.h"

#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {
// Blank, hyphen and forward slash are not in the set, so a name that holds one has to be quoted.
bool IsNameChar(Char c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u':' ||
         c == u'\\' || c == u'_';
}
bool IsBlankOrControl(Char c) { return c <= u' '; }
}  // namespace

TUseUnitParser::TUseUnitParser(const TStringList& lines, const String& language)
    : FLines(lines), FLanguage(LowerCase(language)) {
  // Any language other than VBScript gets the slash form. The blank at the end belongs to the
  // prefix.
  FPrefix = FLanguage == u"vbscript" ? u"'USEUNIT " : u"//USEUNIT ";
}

String TUseUnitParser::GetComment(const String& language) { return SameText(language, u"vbscript") ? u"'" : u"//"; }

void TUseUnitParser::GetUsedUnits(TStringList& list) const {
  for (int i = 0; i < FLines.Count(); ++i) {
    const String& line = FLines[i];
    // Compares from the first character and with case, so an indented line does not count.
    if (line.compare(0, FPrefix.size(), FPrefix) != 0) continue;
    String rest = line.substr(FPrefix.size());
    size_t b = 0, e = rest.size();
    while (b < e && IsBlankOrControl(rest[b])) ++b;
    while (e > b && IsBlankOrControl(rest[e - 1])) --e;
    rest = rest.substr(b, e - b);
    String name;
    // The text after a closing quote is ignored: "a b" x has its closing quote at 4, and the 3
    // characters from 1 give a b.
    if (!rest.empty() && rest[0] == u'"') {
      const size_t close = rest.find(u'"', 1);
      name = close == String::npos ? rest.substr(1, rest.size() >= 2 ? rest.size() - 2 : 0) : rest.substr(1, close - 1);
    } else {
      size_t n = 0;
      while (n < rest.size() && IsNameChar(rest[n])) ++n;
      name = rest.substr(0, n);
    }
    // Repeated names are added again, in line order.
    list.Add(name);
  }
}

}  // namespace ql

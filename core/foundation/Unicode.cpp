// Display names of Windows code pages.
//
// Linux has no query for these names, so the names Windows gives the common code pages are kept
// here in the system's own form ("<number>  (<name>)").
#include "core/foundation/Unicode.h"

#include <algorithm>
#include <iterator>

namespace ql {

namespace {

// One row of the lookup table: the id is the search key, and the name is the full display text,
// which repeats the number in front of the parentheses.
struct TCodePageName {
  unsigned id;
  // Points at a string literal, which lives as long as the program, so nothing has to free it.
  const Char* name;
};

// Sorted by id.
constexpr TCodePageName kCodePages[] = {
    {37, u"37    (IBM EBCDIC - U.S./Canada)"},
    {437, u"437   (OEM - United States)"},
    {500, u"500   (IBM EBCDIC - International)"},
    {708, u"708   (Arabic - ASMO)"},
    {737, u"737   (OEM - Greek 437G)"},
    {775, u"775   (OEM - Baltic)"},
    {850, u"850   (OEM - Multilingual Latin I)"},
    {852, u"852   (OEM - Latin II)"},
    {855, u"855   (OEM - Cyrillic)"},
    {857, u"857   (OEM - Turkish)"},
    {858, u"858   (OEM - Multilingual Latin I + Euro)"},
    {860, u"860   (OEM - Portuguese)"},
    {861, u"861   (OEM - Icelandic)"},
    {862, u"862   (OEM - Hebrew)"},
    {863, u"863   (OEM - Canadian French)"},
    {864, u"864   (OEM - Arabic)"},
    {865, u"865   (OEM - Nordic)"},
    {866, u"866   (OEM - Russian)"},
    {869, u"869   (OEM - Modern Greek)"},
    {874, u"874   (ANSI/OEM - Thai)"},
    {875, u"875   (IBM EBCDIC - Modern Greek)"},
    {932, u"932   (ANSI/OEM - Japanese Shift-JIS)"},
    {936, u"936   (ANSI/OEM - Simplified Chinese GBK)"},
    {949, u"949   (ANSI/OEM - Korean)"},
    {950, u"950   (ANSI/OEM - Traditional Chinese Big5)"},
    {1026, u"1026  (IBM EBCDIC - Turkish (Latin-5))"},
    {1250, u"1250  (ANSI - Central Europe)"},
    {1251, u"1251  (ANSI - Cyrillic)"},
    {1252, u"1252  (ANSI - Latin I)"},
    {1253, u"1253  (ANSI - Greek)"},
    {1254, u"1254  (ANSI - Turkish)"},
    {1255, u"1255  (ANSI - Hebrew)"},
    {1256, u"1256  (ANSI - Arabic)"},
    {1257, u"1257  (ANSI - Baltic)"},
    {1258, u"1258  (ANSI/OEM - Viet Nam)"},
    {1361, u"1361  (Korean - Johab)"},
    {10000, u"10000 (MAC - Roman)"},
    {10007, u"10007 (MAC - Cyrillic)"},
    {20127, u"20127 (US-ASCII)"},
    {20866, u"20866 (Russian - KOI8)"},
    {20932, u"20932 (JIS X 0208-1990 & 0212-1990)"},
    {21866, u"21866 (Ukrainian - KOI8-U)"},
    {28591, u"28591 (ISO 8859-1 Latin I)"},
    {28592, u"28592 (ISO 8859-2 Central Europe)"},
    {28593, u"28593 (ISO 8859-3 Latin 3)"},
    {28594, u"28594 (ISO 8859-4 Baltic)"},
    {28595, u"28595 (ISO 8859-5 Cyrillic)"},
    {28596, u"28596 (ISO 8859-6 Arabic)"},
    {28597, u"28597 (ISO 8859-7 Greek)"},
    {28598, u"28598 (ISO 8859-8 Hebrew: Visual Ordering)"},
    {28599, u"28599 (ISO 8859-9 Latin 5)"},
    {28603, u"28603 (ISO 8859-13 Latin 7)"},
    {28605, u"28605 (ISO 8859-15 Latin 9)"},
    {38598, u"38598 (ISO 8859-8 Hebrew: Logical Ordering)"},
    {50220, u"50220 (ISO-2022 Japanese with no halfwidth Katakana)"},
    {51932, u"51932 (EUC - Japanese)"},
    {51949, u"51949 (EUC - Korean)"},
    {54936, u"54936 (GB18030 Simplified Chinese)"},
    {65000, u"65000 (UTF-7)"},
    {65001, u"65001 (UTF-8)"},
};

// From the first "(" to the last ")", as a greedy "\((.*)\)" takes it; the whole name when it
// holds no such part.
String ParenthesisedPart(StringView name) {
  // For "1026  (IBM EBCDIC - Turkish (Latin-5))" open is 6 and close is 37, so 30 characters are
  // taken from position 7 and the inner pair "(Latin-5)" stays whole.
  const size_t open = name.find(u'(');
  const size_t close = name.rfind(u')');
  // The order test matters for text such as ")(": without it close - open - 1 would wrap round, as
  // size_t is unsigned, and the rest of the name would be returned.
  if (open == StringView::npos || close == StringView::npos || close < open) return String(name);
  return String(name.substr(open + 1, close - open - 1));
}

}  // namespace

String TUnicodeUtils::CodePageToString(unsigned iCodePageID) {
  const auto* end = std::end(kCodePages);
  // The binary search finds the first row whose id is not below the one asked for. It relies on
  // the rows being in ascending id order; a row added out of place could make its own or other
  // code pages come back as "unknown".
  const auto* it = std::lower_bound(std::begin(kCodePages), end, iCodePageID,
                                    [](const TCodePageName& e, unsigned id) { return e.id < id; });
  // The end test must come first, since end may not be dereferenced: 99999 lies past the last row,
  // 65001, and lands there. The id test catches gaps: 12345 lands on the row for 20127, which is
  // not a match.
  if (it == end || it->id != iCodePageID) return u"unknown";
  return ParenthesisedPart(it->name);
}

}  // namespace ql

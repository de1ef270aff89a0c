// HTML subset to layout markup.
#include "packages/pdf/kit/HtmlMarkup.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace ql::pdfpack::kit {

namespace {

// Turns HTML into layout markup in one pass, with no tree built. TConverter::Run walks the text by
// position and sends each piece to TryTag, Entity or Text. Open pushes an element on a stack with
// the markup that will close it, and Close pops down to the match, so output nests properly even
// when the input does not. Whitespace is held back as a pending flag and written only before the
// next visible character. Two depth counters, for skipped and preformatted elements, rise in Open
// and fall in Close, so both must see the same elements.
struct TOpen {
  String Tag;
  std::string Close;  // the markup that closes what the tag opened ("" when it opened none)
};

// A named character outside the Latin-1 range or one of the basic five; the name is held without
// "&" and ";".
struct TEntity {
  const char16_t* Name;
  char32_t Code;
};

// Searched before the Latin-1 table. Names are compared with their case, which the Latin-1 names
// need: "Eacute" and "eacute" are different letters.
constexpr TEntity kEntities[] = {
    {u"amp", U'&'},     {u"lt", U'<'},      {u"gt", U'>'},      {u"quot", U'"'},     {u"apos", U'\''},
    {u"trade", 0x2122}, {u"mdash", 0x2014}, {u"ndash", 0x2013}, {u"hellip", 0x2026}, {u"lsquo", 0x2018},
    {u"rsquo", 0x2019}, {u"ldquo", 0x201C}, {u"rdquo", 0x201D}, {u"bull", 0x2022},   {u"euro", 0x20AC},
};

// The Latin-1 entities, for the codes 160 to 255 in order.
constexpr const char16_t* kLatin1Entities[] = {
    u"nbsp",   u"iexcl",  u"cent",   u"pound",  u"curren", u"yen",    u"brvbar", u"sect",   u"uml",    u"copy",
    u"ordf",   u"laquo",  u"not",    u"shy",    u"reg",    u"macr",   u"deg",    u"plusmn", u"sup2",   u"sup3",
    u"acute",  u"micro",  u"para",   u"middot", u"cedil",  u"sup1",   u"ordm",   u"raquo",  u"frac14", u"frac12",
    u"frac34", u"iquest", u"Agrave", u"Aacute", u"Acirc",  u"Atilde", u"Auml",   u"Aring",  u"AElig",  u"Ccedil",
    u"Egrave", u"Eacute", u"Ecirc",  u"Euml",   u"Igrave", u"Iacute", u"Icirc",  u"Iuml",   u"ETH",    u"Ntilde",
    u"Ograve", u"Oacute", u"Ocirc",  u"Otilde", u"Ouml",   u"times",  u"Oslash", u"Ugrave", u"Uacute", u"Ucirc",
    u"Uuml",   u"Yacute", u"THORN",  u"szlig",  u"agrave", u"aacute", u"acirc",  u"atilde", u"auml",   u"aring",
    u"aelig",  u"ccedil", u"egrave", u"eacute", u"ecirc",  u"euml",   u"igrave", u"iacute", u"icirc",  u"iuml",
    u"eth",    u"ntilde", u"ograve", u"oacute", u"ocirc",  u"otilde", u"ouml",   u"divide", u"oslash", u"ugrave",
    u"uacute", u"ucirc",  u"uuml",   u"yacute", u"thorn",  u"yuml"};

// Held in lower case, because Colour lowers the value before it compares.
constexpr const char16_t* kColours[] = {u"black", u"white", u"red",    u"green",  u"blue",   u"yellow",
                                        u"gray",  u"grey",  u"silver", u"maroon", u"purple", u"fuchsia",
                                        u"lime",  u"olive", u"navy",   u"teal",   u"aqua",   u"orange"};

// HTML font sizes 1 to 7 in points.
constexpr int kFontPoints[] = {8, 10, 12, 14, 18, 24, 36};

// The no-break space is left out on purpose: Text must not collapse it with ordinary whitespace.
bool IsSpace(Char c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f'; }
// The colon and hyphen let a prefixed name such as "o:p" be read whole and then dropped as one
// unknown tag.
bool IsNameChar(Char c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u':';
}

// Appends one code point as UTF-8. Zero, surrogates and values past 0x10FFFF have no valid form
// here and become U+FFFD, so a lone surrogate in the input still gives valid UTF-8.
void AppendCode(std::string& out, char32_t code) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    // Two bytes: 0xE9 gives 0xC0|3 = C3 and 0x80|0x29 = A9.
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // Three bytes: 0x20AC gives E2 82 AC.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    // Four bytes: 0x1F600 gives F0 9F 98 80.
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// A character of the text as markup: the three that markup reserves escaped.
void AppendText(std::string& out, char32_t code) {
  switch (code) {
    case U'&': out += "&amp;"; break;
    case U'<': out += "&lt;"; break;
    case U'>': out += "&gt;"; break;
    // The quote is escaped in body text too, because Escaped uses this function for values that
    // stand inside double quotes.
    case U'"': out += "&quot;"; break;
    default: AppendCode(out, code);
  }
}

// For attribute values taken from the input: a"b becomes a&quot;b and cannot end the attribute
// early. Colours and sizes need no escaping, since they are checked or built from numbers.
std::string Escaped(StringView text) {
  std::string out;
  for (Char c : text) AppendText(out, c);
  return out;
}

// A colour the layout knows: #rgb, #rrggbb or a common name; empty otherwise, so that a bad
// colour drops the attribute rather than the text.
std::string Colour(const String& value) {
  const String v = LowerCase(Trim(value));
  // The lengths count the "#": 4 for #rgb, 7 for #rrggbb.
  if ((v.size() == 4 || v.size() == 7) && v[0] == u'#') {
    for (size_t i = 1; i < v.size(); ++i)
      if (!((v[i] >= u'0' && v[i] <= u'9') || (v[i] >= u'a' && v[i] <= u'f'))) return {};
    return ToUtf8(v);
  }
  for (const char16_t* name : kColours)
    if (v == name) return ToUtf8(v);
  return {};
}

// The markup takes font sizes in 1024ths of a point: 18 points are written as 18432.
std::string Points(int points) { return std::to_string(points * 1024); }

// The HTML size attribute ("1" to "7", or "+n"/"-n" from 3) in points; 0 when it is none.
int FontSizePoints(const String& value) {
  const std::string v = ToUtf8(Trim(value));
  if (v.empty()) return 0;
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 10);
  // No digits, or anything left after the number, means there is no usable size; "5px" gives 0 and
  // the caller writes no size attribute.
  if (end == v.c_str() || *end != 0) return 0;
  // A sign makes the size relative to 3: "+2" becomes 5, which is 18 points, and "-1" becomes 2,
  // which is 10.
  if (v[0] == '+' || v[0] == '-') n += 3;
  // Clamped to 1 to 7 so that the table index below stays within its seven entries.
  if (n < 1) n = 1;
  if (n > 7) n = 7;
  return kFontPoints[n - 1];
}

// The attributes of one tag in source order, names as written. Get ignores case and returns the
// first match when a name is repeated; a missing attribute and an empty one both give empty text.
struct TAttributes {
  std::vector<std::pair<String, String>> Items;
  String Get(StringView name) const {
    for (const auto& [n, v] : Items)
      if (SameText(n, name)) return v;
    return {};
  }
};

// The span attributes of a style text: colour, weight, style, decoration, size in points, family.
std::string StyleSpan(const String& style) {
  // Built as a run of attributes, each with a leading space, so the caller can append it straight
  // after "<span" or after other attributes. It stays empty when nothing in the style is
  // recognised.
  std::string span;
  size_t start = 0;
  while (start < style.size()) {
    size_t end = style.find(u';', start);
    // The last declaration needs no semicolon; its end is the end of the text.
    if (end == String::npos) end = style.size();
    const String item = style.substr(start, end - start);
    start = end + 1;
    const size_t colon = item.find(u':');
    // A piece without a colon, such as the empty one between two semicolons, is passed over.
    if (colon == String::npos) continue;
    const String name = LowerCase(Trim(item.substr(0, colon))), value = Trim(item.substr(colon + 1));
    const String lower = LowerCase(value);
    if (name == u"color") {
      if (std::string c = Colour(value); !c.empty()) span += " foreground=\"" + c + "\"";
    } else if (name == u"font-weight" && (lower == u"bold" || lower == u"bolder")) {
      span += " weight=\"bold\"";
    } else if (name == u"font-style" && (lower == u"italic" || lower == u"oblique")) {
      span += " style=\"italic\"";
    } else if (name == u"text-decoration" && lower.find(u"underline") != String::npos) {
      span += " underline=\"single\"";
    } else if (name == u"text-decoration" && lower.find(u"line-through") != String::npos) {
      span += " strikethrough=\"true\"";
    } else if (name == u"font-size" && lower.size() > 2 && lower.compare(lower.size() - 2, 2, u"pt") == 0) {
      const int points = StrToIntDef(lower.substr(0, lower.size() - 2), 0);
      // Sizes outside 1 to 400 points are left out, and so is text that is no integer, for which
      // the default 0 is returned. The rest of the style still applies.
      if (points > 0 && points <= 400) span += " size=\"" + Points(points) + "\"";
    } else if (name == u"font-family") {
      String family = value;
      // Only the first family of a fallback list is kept: 'Arial', sans-serif gives Arial once the
      // quotes are off.
      if (const size_t comma = family.find(u','); comma != String::npos) family.resize(comma);
      family = Trim(family);
      if (family.size() >= 2 && (family.front() == u'"' || family.front() == u'\''))
        family = family.substr(1, family.size() - 2);
      if (!family.empty()) span += " font_family=\"" + Escaped(family) + "\"";
    }
  }
  return span;
}

// The state of one conversion. Output and flags build up from construction on, so an object serves
// for one Run.
class TConverter {
 public:
  // Keeps a view, not a copy: the HTML must outlive the converter.
  explicit TConverter(StringView html) : FHtml(html) {}

  // Each turn moves FPos forward, whether through TryTag, Entity or the plain step below, so the
  // loop ends on any input. At the end the elements still open are closed and trailing line breaks
  // removed.
  std::string Run() {
    while (FPos < FHtml.size()) {
      const Char c = FHtml[FPos];
      // When TryTag refuses, FPos is unmoved and the "<" falls through to be written as escaped
      // text.
      if (c == u'<' && TryTag()) continue;
      if (c == u'&') {
        Text(Entity());
        continue;
      }
      ++FPos;
      // A surrogate pair is joined before it reaches Text, which takes whole code points: D83D
      // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired half goes on alone and
      // ends as U+FFFD.
      if (c >= 0xD800 && c <= 0xDBFF && FPos < FHtml.size() && FHtml[FPos] >= 0xDC00 && FHtml[FPos] <= 0xDFFF) {
        Text(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (FHtml[FPos] - 0xDC00));
        ++FPos;
        continue;
      }
      Text(c);
    }
    while (!FOpen.empty()) Close(FOpen.back().Tag);
    while (!FOut.empty() && FOut.back() == '\n') FOut.pop_back();
    return FOut;
  }

 private:
  // The one way for characters of the input to reach the output; it applies skipping, whitespace
  // collapsing and escaping.
  void Text(char32_t c) {
    if (FSkip > 0) return;
    // Outside preformatted text, whitespace is only remembered. A run of it therefore becomes one
    // space, and whitespace at the very end is never written.
    if (FPre == 0 && (c < 0x80 && IsSpace(static_cast<Char>(c)))) {
      FPendingSpace = true;
      return;
    }
    // Done after the whitespace test, so a no-break space is written as a space of its own instead
    // of being merged into a neighbouring run.
    if (c == 0xA0) c = U' ';
    // The held space is written only between characters of one line; at the start of a line it is
    // dropped.
    if (FPendingSpace && !FOut.empty() && FOut.back() != '\n' && !FAtLineStart) FOut += ' ';
    FPendingSpace = false;
    FAtLineStart = false;
    // Reached only in preformatted text, where CR LF must give one line break and not a stray
    // carriage return as well.
    if (c == U'\r') return;
    if (c == U'\t' && FPre == 0) c = U' ';
    AppendText(FOut, c);
  }

  // Adds a line break each time it is called, so two br tags in a row leave an empty line. The
  // held space is dropped so that it does not end the old line or begin the new one.
  void Break() {
    if (FSkip > 0) return;
    FOut += '\n';
    FPendingSpace = false;
    FAtLineStart = true;
  }

  // A new line unless the text is at the start of one.
  void Block() {
    // Makes adjoining blocks share one break: in <p>first</p><p>second</p> the close tag breaks
    // the line and the next open tag finds it already broken. Empty output gets no leading break.
    if (FSkip > 0 || FOut.empty() || FAtLineStart) return;
    Break();
  }

  // Called with FPos on "&". A known entity moves FPos past its semicolon; anything else moves it
  // by one and returns the "&" itself, so the following characters are read as text: &bogus; comes
  // out as &amp;bogus;.
  char32_t Entity() {
    const size_t start = FPos + 1;
    size_t end = start;
    // Looks at most 12 characters ahead, so a stray "&" does not start a long search for a
    // semicolon.
    while (end < FHtml.size() && end - start < 12 && FHtml[end] != u';' && !IsSpace(FHtml[end]) && FHtml[end] != u'<' &&
           FHtml[end] != u'&')
      ++end;
    if (end < FHtml.size() && FHtml[end] == u';' && end > start) {
      const String name(FHtml.substr(start, end - start));
      char32_t code = 0;
      if (name[0] == u'#') {
        const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
        const std::string digits = ToUtf8(name.substr(hex ? 2 : 1));
        char* stop = nullptr;
        const unsigned long value = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
        // Digits must fill the whole entity. A value past 0x10FFFF becomes U+FFFD, while &#0;
        // leaves the code at 0 and is treated as plain text.
        if (!digits.empty() && *stop == 0) code = value > 0x10FFFF ? 0xFFFD : static_cast<char32_t>(value);
      } else {
        for (const TEntity& e : kEntities)
          if (name == e.Name) code = e.Code;
        // The place in the table gives the code: "eacute" is at index 73, and 160 + 73 = 233,
        // which is U+00E9. Entries must stay in order with no gaps.
        for (size_t i = 0; code == 0 && i < std::size(kLatin1Entities); ++i)
          if (name == kLatin1Entities[i]) code = static_cast<char32_t>(0xA0 + i);
      }
      if (code != 0) {
        FPos = end + 1;
        return code;
      }
    }
    ++FPos;
    return U'&';
  }

  // A tag at FPos: consumed and applied; false when the '<' is plain text.
  bool TryTag() {
    const size_t start = FPos + 1;
    if (start >= FHtml.size()) return false;
    // Tested before other "<!" forms, because a comment may contain ">". An unclosed comment takes
    // the rest of the text.
    if (FHtml.compare(start, 3, u"!--") == 0) {
      const size_t end = FHtml.find(u"-->", start + 3);
      FPos = end == StringView::npos ? FHtml.size() : end + 3;
      return true;
    }
    // Declarations such as the doctype, and processing instructions, leave no output.
    if (FHtml[start] == u'!' || FHtml[start] == u'?') {
      const size_t end = FHtml.find(u'>', start);
      FPos = end == StringView::npos ? FHtml.size() : end + 1;
      return true;
    }
    size_t p = start;
    const bool closing = FHtml[p] == u'/';
    if (closing) ++p;
    const size_t nameStart = p;
    while (p < FHtml.size() && IsNameChar(FHtml[p])) ++p;
    // No name after "<" or "</" means plain text, as in "a < b". FPos has not been touched yet,
    // which Run relies on.
    if (p == nameStart) return false;
    const String name = LowerCase(FHtml.substr(nameStart, p - nameStart));
    TAttributes attributes;
    bool selfClosing = false;
    while (p < FHtml.size() && FHtml[p] != u'>') {
      if (IsSpace(FHtml[p])) {
        ++p;
        continue;
      }
      if (FHtml[p] == u'/') {
        selfClosing = true;
        ++p;
        continue;
      }
      const size_t an = p;
      while (p < FHtml.size() && !IsSpace(FHtml[p]) && FHtml[p] != u'=' && FHtml[p] != u'>' && FHtml[p] != u'/') ++p;
      String attrName(FHtml.substr(an, p - an)), value;
      while (p < FHtml.size() && IsSpace(FHtml[p])) ++p;
      if (p < FHtml.size() && FHtml[p] == u'=') {
        ++p;
        while (p < FHtml.size() && IsSpace(FHtml[p])) ++p;
        // A quoted value ends only at the same quote mark, so it may hold ">", "/" or the other
        // quote: face='a"b' gives a"b.
        if (p < FHtml.size() && (FHtml[p] == u'"' || FHtml[p] == u'\'')) {
          const Char quote = FHtml[p++];
          const size_t vs = p;
          while (p < FHtml.size() && FHtml[p] != quote) ++p;
          value = String(FHtml.substr(vs, p - vs));
          if (p < FHtml.size()) ++p;
        } else {
          const size_t vs = p;
          while (p < FHtml.size() && !IsSpace(FHtml[p]) && FHtml[p] != u'>') ++p;
          value = String(FHtml.substr(vs, p - vs));
        }
      }
      if (attrName.empty())
        ++p;
      else
        attributes.Items.emplace_back(std::move(attrName), std::move(value));
    }
    // A tag with no ">" runs to the end of the text.
    FPos = p < FHtml.size() ? p + 1 : FHtml.size();
    if (closing)
      Close(name);
    else
      Open(name, attributes, selfClosing);
    return true;
  }

  // Elements whose contents are dropped. Open and Close both ask here, which keeps FSkip balanced.
  static bool IsSkipped(const String& name) {
    return name == u"head" || name == u"style" || name == u"script" || name == u"title";
  }
  // Elements that begin and end on a line of their own. "li" and "pre" are not listed: Open starts
  // the line of an "li" itself, and Close ends the line after either.
  static bool IsBlock(const String& name) {
    for (const char16_t* block : {u"p", u"div", u"table", u"tr", u"ul", u"ol", u"blockquote", u"center", u"dl", u"dt",
                                  u"dd", u"body", u"html", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"})
      if (name == block) return true;
    return false;
  }
  static int HeadingPoints(const String& name) {
    if (name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6') {
      // From h1 at 24 points down to h6 at 8; the digit less one is the index.
      static constexpr int kPoints[] = {24, 18, 14, 12, 10, 8};
      return kPoints[name[1] - u'1'];
    }
    return 0;
  }

  void Open(const String& name, const TAttributes& attributes, bool selfClosing) {
    if (name == u"br") {
      Break();
      return;
    }
    // These have no content and no close tag, so they must not go on the stack, where they would
    // stay until an outer element closed.
    if (name == u"hr" || name == u"img" || name == u"meta" || name == u"link" || name == u"input") {
      if (name == u"hr") Block();
      return;
    }
    if (name == u"li") {
      Block();
      // The bullet goes straight to the output without passing through Text, so skipping has to be
      // checked here.
      if (FSkip == 0) {
        FOut += "\xE2\x80\xA2 ";
        FAtLineStart = false;
      }
    }
    // Sent as ordinary whitespace: outside preformatted text it separates neighbouring cells by
    // one space and vanishes before the first cell of a row.
    if (name == u"td" || name == u"th") Text(U' ');
    if (IsBlock(name)) Block();
    // Leaves before FPre and FSkip are raised, since no close tag will come to lower them again.
    if (selfClosing) return;
    std::string open, close;
    if (name == u"b" || name == u"strong")
      open = "<b>", close = "</b>";
    else if (name == u"i" || name == u"em" || name == u"cite" || name == u"var")
      open = "<i>", close = "</i>";
    else if (name == u"u" || name == u"ins")
      open = "<u>", close = "</u>";
    else if (name == u"s" || name == u"strike" || name == u"del")
      open = "<s>", close = "</s>";
    else if (name == u"sub")
      open = "<sub>", close = "</sub>";
    else if (name == u"sup")
      open = "<sup>", close = "</sup>";
    else if (name == u"tt" || name == u"code" || name == u"kbd" || name == u"samp")
      open = "<tt>", close = "</tt>";
    else if (name == u"big")
      open = "<big>", close = "</big>";
    else if (name == u"small")
      open = "<small>", close = "</small>";
    else if (name == u"pre")
      open = "<tt>", close = "</tt>", ++FPre;
    else if (const int points = HeadingPoints(name))
      open = "<span weight=\"bold\" size=\"" + Points(points) + "\">", close = "</span>";
    else if (name == u"font" || name == u"span") {
      std::string span;
      if (name == u"font") {
        if (std::string c = Colour(attributes.Get(u"color")); !c.empty()) span += " foreground=\"" + c + "\"";
        if (const String face = Trim(attributes.Get(u"face")); !face.empty())
          span += " font_family=\"" + Escaped(face) + "\"";
        if (const int points = FontSizePoints(attributes.Get(u"size"))) span += " size=\"" + Points(points) + "\"";
      }
      span += StyleSpan(attributes.Get(u"style"));
      // With no usable attribute there is no span in the output, but the element is still pushed
      // so that its close tag finds it.
      if (!span.empty()) open = "<span" + span + ">", close = "</span>";
    }
    // Raised before the output test, so the skipped element itself writes no markup either.
    if (IsSkipped(name)) ++FSkip;
    if (FSkip == 0 && !open.empty()) {
      // A space before the element belongs outside it.
      if (FPendingSpace && !FAtLineStart) FOut += ' ';
      FPendingSpace = false;
      FOut += open;
    }
    // Unknown tags are pushed too, with nothing to close. Inside skipped content the closing
    // markup is stored empty, because the opening markup was not written.
    FOpen.push_back({name, FSkip == 0 ? close : std::string()});
  }

  // Closes the innermost open element of that name and all opened inside it; a close tag that
  // matches nothing open is dropped.
  void Close(const String& name) {
    // The search runs from the top of the stack; i is the match's index plus one, and 0 means no
    // match.
    size_t i = FOpen.size();
    while (i > 0 && FOpen[i - 1].Tag != name) --i;
    if (i == 0) {
      // An unmatched close tag of a block still ends the line.
      if (IsBlock(name)) Block();
      return;
    }
    // Pops the match and everything above it: for <b><i>x</b> it writes </i></b>, and a later </i>
    // finds nothing to close.
    while (FOpen.size() >= i) {
      // The name may refer to the tag of the element moved here, as it does when Run closes what
      // is left, so it must not be read from this point on.
      TOpen top = std::move(FOpen.back());
      FOpen.pop_back();
      // The counters are lowered before Block, which does nothing while FSkip is above 0.
      if (IsSkipped(top.Tag)) --FSkip;
      if (top.Tag == u"pre") --FPre;
      FOut += top.Close;
      if (IsBlock(top.Tag) || top.Tag == u"pre" || top.Tag == u"li") Block();
    }
  }

  StringView FHtml;
  size_t FPos = 0;
  std::string FOut;
  // Open elements, outermost first.
  std::vector<TOpen> FOpen;
  // How many skipped elements are open; a count, as they may nest (title inside head).
  int FSkip = 0;
  // How many "pre" elements are open; above 0, whitespace is kept as written.
  int FPre = 0;
  // Whitespace was read but not yet written.
  bool FPendingSpace = false;
  // No text since the last Break; true at first, so that leading whitespace and blocks add
  // nothing.
  bool FAtLineStart = true;
};

}  // namespace

std::string HtmlToMarkup(StringView html) { return TConverter(html).Run(); }

}  // namespace ql::pdfpack::kit

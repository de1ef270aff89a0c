// The YAML writer.
#include "yaml/Writer.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "yaml/Classes.h"
#include "yaml/Lexer.h"
#include "yaml/Parser.h"
#include "yaml/StreamWriter.h"
#include "yaml/Utils.h"

namespace ql::yaml {

namespace {

bool IsCollection(const PYAMLValue& v) { return v->IsSequence() || v->IsMapping() || v->IsSet(); }
// Timestamps are left out, so in the mixed format a collection that holds one is written as a
// block.
bool IsPlainScalarKind(const PYAMLValue& v) {
  const TYAMLValueType t = v->GetValueType();
  return t == vtNull || t == vtBoolean || t == vtInteger || t == vtFloat || t == vtString;
}

// One such character anywhere in a text makes QuoteString choose double quotes, the only YAML
// quoting style that has escapes.
bool NeedsDoubleQuotes(Char c) {
  return c < 32 || c == u'\\' || c == 127 || c == 0x85 || c == 0xA0 || c == 0x2028 || c == 0x2029;
}

}  // namespace

// Reads a mapping's entries in key order, quickly for our own mappings.
struct TEntries {
  explicit TEntries(const PYAMLValue& v)
      : FMap(dynamic_cast<IYAMLMapping*>(v.get())), FOwn(dynamic_cast<TYAMLMapping*>(v.get())) {}
  // Zero when the value is no IYAMLMapping, so loops over the entries never reach Key or Value
  // with a null FMap.
  int Count() const { return FMap ? FMap->GetCount() : 0; }
  const String& Key(int i) const { return FMap->GetKey(i); }
  // Our own mapping hands out the value by index; another implementation is asked by key.
  PYAMLValue Value(int i) const { return FOwn ? FOwn->ValueAt(i) : FMap->GetValue(FMap->GetKey(i)); }
  // Both pointers are borrowed from the value passed in, which must outlive this object.
  IYAMLMapping* FMap;
  TYAMLMapping* FOwn;
};

TYAMLWriterImpl::TYAMLWriterImpl(const PYAMLEmitOptions& options)
    : FOptions(options ? options->Clone() : std::make_shared<TYAMLEmitOptions>()) {
  FStringBuilder.reserve(16384);
}

TYAMLWriterImpl::~TYAMLWriterImpl() = default;

// Sets the output for the time of body and puts the previous one back, also when body throws. A
// non-null FWriter therefore means that a write is in progress, which WriteToStream relies on.
template <class F>
void TYAMLWriterImpl::WithWriter(TYAMLWriter& writer, F&& body) {
  TYAMLWriter* saved = FWriter;
  FWriter = &writer;
  try {
    body();
  } catch (...) {
    FWriter = saved;
    throw;
  }
  FWriter = saved;
}

String TYAMLWriterImpl::WriteToString(const PYAMLValue& value) {
  TYAMLStringWriter w;
  WithWriter(w, [&] {
    FShared.clear();
    // Sharing must be counted before the first line is written: the first copy of a node gets its
    // anchor only if a later one is already known.
    CountShared(value);
    WriteValue(value, 0);
  });
  return w.ToString();
}

String TYAMLWriterImpl::WriteToString(const IYAMLDocument& doc) {
  TYAMLStringWriter w;
  WithWriter(w, [&] { WriteDocument(doc); });
  return w.ToString();
}

void TYAMLWriterImpl::WriteToStream(const PYAMLValue& value, TStream& stream) {
  // The outer call owns the writer and the sharing counts, so a nested call neither clears FShared
  // nor closes anything.
  if (FWriter) {  // inside a document: the same output
    WriteValue(value, 0);
    return;
  }
  TYAMLStreamWriter w(&stream, 8192, FOptions->GetEncoding().get(), FOptions->GetWriteBOM());
  WithWriter(w, [&] {
    FShared.clear();
    CountShared(value);
    WriteValue(value, 0);
  });
  w.Close();
}

void TYAMLWriterImpl::WriteToStream(const IYAMLDocument& doc, TStream& stream) {
  TYAMLStreamWriter w(&stream, 8192, FOptions->GetEncoding().get(), FOptions->GetWriteBOM());
  WithWriter(w, [&] { WriteDocument(doc); });
  w.Close();
}

void TYAMLWriterImpl::WriteToFile(const PYAMLValue& value, const String& fileName) {
  TYAMLStreamWriter w(fileName, 8192, FOptions->GetEncoding().get(), FOptions->GetWriteBOM());
  WithWriter(w, [&] {
    FShared.clear();
    CountShared(value);
    WriteValue(value, 0);
  });
  // Closes the file only after the value is complete; an exception skips this line.
  w.Close();
}

void TYAMLWriterImpl::WriteToFile(const IYAMLDocument& doc, const String& fileName) {
  TYAMLStreamWriter w(fileName, 8192, FOptions->GetEncoding().get(), FOptions->GetWriteBOM());
  WithWriter(w, [&] { WriteDocument(doc); });
  w.Close();
}

// The single way to the output; the assertion catches a call made outside WithWriter.
void TYAMLWriterImpl::Line(StringView text) {
  QL_ASSERT(FWriter != nullptr);
  FWriter->WriteLine(text);
}

// Keeps the indent text for the current depth, for example six spaces at depth 3 with an indent
// size of 2, and rebuilds it when the depth changes. Nested writes leave their own depth behind,
// so the loops below call this again for each entry.
void TYAMLWriterImpl::SetDepth(int depth) {
  if (depth == FIndentLevel && !(depth > 0 && FCurrentIndent.empty())) return;
  FIndentLevel = depth;
  FCurrentIndent = TYAMLCharUtils::SpaceStr(static_cast<int>(FOptions->GetIndentSize()) * depth);
}

void TYAMLWriterImpl::CountShared(const PYAMLValue& value) {
  if (!IsCollection(value)) return;
  // The content of a node is walked on the first visit only. That keeps a heavily shared tree
  // cheap to count and ends the walk if a node contains itself.
  if (++FShared[value.get()].Refs > 1) return;
  if (value->IsMapping()) {
    const TEntries e(value);
    for (int i = 0; i < e.Count(); ++i) CountShared(e.Value(i));
  } else {
    for (int i = 0; i < value->GetCount(); ++i) CountShared(value->GetNodes(i));
  }
}

// Changes state: for a collection with two or more references the first call assigns a number and
// returns "&a1 ", and later calls return "*a1". Call it once for each place where the node is
// written. Scalars and unshared collections give an empty text.
String TYAMLWriterImpl::AnchorOrAlias(const PYAMLValue& value, bool& isAlias) {
  isAlias = false;
  if (!IsCollection(value)) return {};
  auto it = FShared.find(value.get());
  if (it == FShared.end() || it->second.Refs < 2) return {};
  // Zero means not yet named, as numbering starts at 1.
  if (it->second.Name) {
    isAlias = true;
    return u"*a" + IntToStr(it->second.Name);
  }
  it->second.Name = ++FAnchorCount;
  // The trailing space lets flow text follow directly; callers that end the line here trim it.
  return u"&a" + IntToStr(it->second.Name) + u" ";
}

void TYAMLWriterImpl::WriteDocument(const IYAMLDocument& doc) {
  auto* own = dynamic_cast<const TYAMLDocument*>(&doc);
  if (FOptions->GetEmitYAMLDirective()) Line(u"%YAML " + doc.GetVersion()->ToString());
  // Our own document is first asked whether it has directives at all; GetTagDirectives is called
  // only if it does.
  if (FOptions->GetEmitTagDirectives() && (!own || own->HasTagDirectives())) {
    const TYAMLTagDirectives& list = const_cast<IYAMLDocument&>(doc).GetTagDirectives();
    // Starts at index 2, so the first two entries of the list are not written.
    for (size_t i = 2; i < list.size(); ++i) Line(u"%TAG " + list[i]->ToString());
  }
  // YAML needs "---" between directives and content, so either directive option brings the marker
  // with it, while the closing "..." depends on the marker option alone.
  if (FOptions->GetEmitDocumentMarkers() || FOptions->GetEmitTagDirectives() || FOptions->GetEmitYAMLDirective())
    Line(u"---");
  // Counts and anchor numbers start afresh for each document, so its first anchor is a1.
  FShared.clear();
  FAnchorCount = 0;
  CountShared(doc.GetRoot());
  WriteValue(doc.GetRoot(), 0);
  if (FOptions->GetEmitDocumentMarkers()) Line(u"...");
}

// Sends collections to their block writers, which decide themselves between block and flow. What
// is left is a scalar: a block scalar with its lines one level deeper, or one line.
void TYAMLWriterImpl::WriteValue(const PYAMLValue& value, int depth) {
  if (value->IsMapping()) return WriteBlockMapping(value, depth);
  if (value->IsSequence()) return WriteBlockSequence(value, depth);
  if (value->IsSet()) return WriteBlockSet(value, depth);
  SetDepth(depth);
  if (IsBlockScalar(value)) {
    Line(FCurrentIndent + BlockHeader());
    WriteBlockScalarLines(value->GetRawValue(), depth + 1);
    return;
  }
  Line(FCurrentIndent + ScalarText(value, false) + CommentPart(value));
}

// Uses FCurrentIndent as it stands, so the caller must have set the depth first.
void TYAMLWriterImpl::WriteComments(const PYAMLValue& value) {
  auto* c = dynamic_cast<IYAMLCollection*>(value.get());
  if (!c || !c->GetHasComments()) return;
  const TStringList& lines = c->GetComments();
  for (int i = 0; i < lines.Count(); ++i) Line(FCurrentIndent + u"# " + lines[i]);
}

// True for a string with a CR or LF in it: "a\nb" qualifies, "ab" and an empty text do not.
bool TYAMLWriterImpl::IsBlockScalar(const PYAMLValue& value) const {
  return FOptions->GetBlockScalarStyle() != bssNone && value->IsString() && !value->GetRawValue().empty() &&
         value->GetRawValue().find_first_of(u"\r\n") != String::npos;
}

// Called only after IsBlockScalar, so the style is not bssNone here. A literal style with strip
// gives "|-"; without a sign YAML's default chomping applies.
String TYAMLWriterImpl::BlockHeader() const {
  String h = FOptions->GetBlockScalarStyle() == bssLiteral ? u"|" : u">";
  if (FOptions->GetBlockChompingIndicator() == bciStrip) h += u"-";
  if (FOptions->GetBlockChompingIndicator() == bciKeep) h += u"+";
  return h;
}

// CR LF counts as one break: for "a\r\nb" the first end is 1, moves to 2 over the LF, and the next
// line starts at 3. A break at the very end of the text adds no further empty line.
void TYAMLWriterImpl::WriteBlockScalarLines(StringView text, int depth) {
  SetDepth(depth);
  const String indent = FCurrentIndent;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == StringView::npos) end = text.size();
    Line(indent + String(text.substr(start, end - start)));
    if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ++end;
    start = end + 1;
  }
}

bool TYAMLWriterImpl::ShouldUseFlowStyle(const PYAMLValue& value) const {
  switch (FOptions->GetFormat()) {
    case yofFlow: return true;
    case yofBlock: return false;
    case yofMixed: break;
  }
  // In the mixed format a mapping goes on one line with up to three entries and any other
  // collection with up to five items, provided they are all plain scalars. An empty collection
  // passes too and becomes {} or [].
  if (value->IsMapping()) {
    const TEntries e(value);
    if (e.Count() >= 4) return false;
    for (int i = 0; i < e.Count(); ++i)
      if (!IsPlainScalarKind(e.Value(i))) return false;
    return true;
  }
  if (value->GetCount() >= 6) return false;
  for (int i = 0; i < value->GetCount(); ++i)
    if (!IsPlainScalarKind(value->GetNodes(i))) return false;
  return true;
}

// Builds the whole subtree as one line, such as {a: 1, b: [x, y]}. The anchor is asked for before
// the content, so a reference back to this node from inside it becomes an alias.
String TYAMLWriterImpl::FlowText(const PYAMLValue& value) {
  bool isAlias;
  const String anchor = AnchorOrAlias(value, isAlias);
  if (isAlias) return anchor;
  if (!IsCollection(value)) return ScalarText(value, true);
  String out = anchor;
  if (value->IsMapping()) {
    const TEntries e(value);
    out += u"{";
    for (int i = 0; i < e.Count(); ++i) {
      if (i > 0) out += u", ";
      out += KeyText(e.Key(i)) + u": " + FlowText(e.Value(i));
    }
    return out + u"}";
  }
  out += u"[";
  for (int i = 0; i < value->GetCount(); ++i) {
    if (i > 0) out += u", ";
    out += FlowText(value->GetNodes(i));
  }
  return out + u"]";
}

// inFlow matters only for null, which may be an empty text in block style but not between
// brackets.
String TYAMLWriterImpl::ScalarText(const PYAMLValue& value, bool inFlow) const {
  switch (value->GetValueType()) {
    case vtNull:
      // Inside brackets an empty text would read back as a missing item.
      return FOptions->GetEmitExplicitNull() || inFlow ? u"null" : u"";
    case vtBoolean: return value->AsBoolean() ? u"true" : u"false";
    case vtInteger: try { return IntToStr(value->AsInteger());
      } catch (const Exception&) {  // a text typed as a number it does not hold: keep the text
        break;
      }
    case vtFloat: try { return YAMLFloatToStr(value->AsFloat());
      } catch (const Exception&) {
        break;
      }
    case vtString: break;
    case vtTimestamp: {
      // Typed by its start ("whatever follows the seconds"): what does not read back as the same
      // text, such as "2024-01-05 10:20:30 - x" or an empty text, is written quoted.
      const String& text = value->GetRawValue();
      return TYAMLLexer::ReadsBackPlain(text) ? text : QuoteString(text);
    }
    default: return value->GetRawValue();
  }
  // Strings and numbers that failed to convert meet here. A string "12" is quoted, since it would
  // otherwise read back as an integer.
  const String& text = value->GetRawValue();
  return NeedsQuoting(text, FOptions->GetQuoteStrings()) ? QuoteString(text) : text;
}

// A plain << is YAML's merge key, so a key with that text must be quoted to stay an ordinary key.
String TYAMLWriterImpl::KeyText(const String& key) const {
  return NeedsQuoting(key, FOptions->GetQuoteStrings()) || key == u"<<" ? QuoteString(key) : key;
}

// Returns the tag with a trailing space, ready to stand before the value, or nothing. "!point"
// stays as it is, and "tag:a" becomes "!<tag:a>".
String TYAMLWriterImpl::TagText(const PYAMLValue& value) const {
  if (!FOptions->GetEmitTags() || value->GetTag().empty()) return {};
  const PYAMLTagInfo info = value->GetTagInfo();
  // A missing or unresolved tag info falls back to the tag as the value holds it.
  String tag = info && !info->IsUnresolved() ? info->ToString() : value->GetTag();
  // A URI without "!" would read back as part of the text: it goes between "!<" and ">".
  if (tag[0] != u'!') tag = u"!<" + tag + u">";
  // A tag the reader cannot take back whole is left out rather than spill into the value.
  const bool verbatim = tag.starts_with(u"!<");
  for (size_t i = 0; i < tag.size(); ++i) {
    const Char c = tag[i];
    if (c <= 32 || StringView(u",[]{}#'\"").find(c) != StringView::npos) return {};
    // A ">" is accepted only as the last character of the verbatim form.
    if (c == u'>' && (!verbatim || i + 1 != tag.size())) return {};
  }
  if (verbatim && tag.back() != u'>') return {};
  return tag + u" ";
}

// The leading space is part of the syntax: without a blank before it, "#" would belong to the
// value.
String TYAMLWriterImpl::CommentPart(const PYAMLValue& value) const {
  return value->GetComment().empty() ? String() : u" # " + value->GetComment();
}

// Decides whether a text may stand without quotes. It quotes more than YAML demands, which costs
// two characters, while a missed case would change the value when it is read back.
bool TYAMLWriterImpl::NeedsQuoting(StringView text, bool quoteAll) {
  // An empty plain text would read back as null.
  if (quoteAll || text.empty()) return true;
  for (const Char* word : {u"true", u"false", u"null", u"~", u"yes", u"no", u"on", u"off"})
    if (text == word) return true;
  int64_t i;
  double f;
  // Both integer parsers are asked, as well as the float one, so a text that any of them takes for
  // a number is quoted.
  if (TryStrToInt64(text, i) || YAMLTryStrToInt64(text, i) || TryStrToFloat(text, f)) return true;
  if (text.front() == u' ' || text.back() == u' ') return true;
  static const StringView kSpecial = u"!\"#%&'*,:>@[\\]`{|}";
  size_t unusual = 0;
  for (Char c : text) {
    if (c < 32 || c == 127 || c == 0x85 || c == 0xA0 || c == 0x2028 || c == 0x2029) return true;
    // These count anywhere in the text, not just where YAML gives them a meaning: "a:b" is quoted
    // as well.
    if (kSpecial.find(c) != StringView::npos) return true;
    if (StringView(u"$%&()*<>\\^|").find(c) != StringView::npos) ++unusual;
  }
  // What the reader would type as something else, split into tokens or refuse.
  if (TYAMLParser::IsScalarValue(text, false) != vtString) return true;
  const Char c0 = text[0];
  // The first character alone decides here, so "2 apples" is quoted although it is no number.
  if ((c0 >= u'0' && c0 <= u'9') || c0 == u'-' || c0 == u'+' || c0 == u'.' || c0 == u'?') return true;
  // Integer percentage of unusual characters: "$(x" has 2 of 3, which is 66, and is quoted; "a$b"
  // has 1 of 3, which is 33, and passes this test. Texts of one or two characters are exempt.
  return text.size() > 2 && unusual * 100 / text.size() > 40;
}

// Prefers single quotes, where the only special case is the apostrophe, written twice: it's
// becomes 'it''s'. A single character from NeedsDoubleQuotes switches the whole text to double
// quotes with escapes.
String TYAMLWriterImpl::QuoteString(StringView text) {
  bool doubled = false;
  for (Char c : text) doubled = doubled || NeedsDoubleQuotes(c);
  String out;
  out.reserve(text.size() + 2);
  if (!doubled) {
    out.push_back(u'\'');
    for (Char c : text) {
      if (c == u'\'') out.push_back(u'\'');
      out.push_back(c);
    }
    out.push_back(u'\'');
    return out;
  }
  out.push_back(u'"');
  for (Char c : text) {
    switch (c) {
      case 0: out += u"\\0"; break;
      case 7: out += u"\\a"; break;
      case 8: out += u"\\b"; break;
      case 9: out += u"\\t"; break;
      case 10: out += u"\\n"; break;
      case 11: out += u"\\v"; break;
      case 12: out += u"\\f"; break;
      case 13: out += u"\\r"; break;
      case 27: out += u"\\e"; break;
      case u'"': out += u"\\\""; break;
      case u'\\': out += u"\\\\"; break;
      case 0x85: out += u"\\N"; break;
      case 0xA0: out += u"\\_"; break;
      case 0x2028: out += u"\\L"; break;
      case 0x2029: out += u"\\P"; break;
      default: out.push_back(c); break;
    }
  }
  out.push_back(u'"');
  return out;
}

// Writes "key:" with its content on the lines below, or "key: *a1" and no content when the node
// was written before. lead already holds the indent and the key. The anchor is taken before the
// content is written, so references from inside find it named.
void TYAMLWriterImpl::WriteCollectionEntry(const String& lead, const PYAMLValue& value, int childDepth, bool tagged) {
  bool isAlias;
  const String anchor = AnchorOrAlias(value, isAlias);
  if (isAlias) {
    Line(lead + u": " + anchor);
    return;
  }
  const String tag = tagged ? TagText(value) : String();
  String head = lead + u":";
  // Tag and anchor each end in a space, so the last one is trimmed from the line's end.
  if (!tag.empty() || !anchor.empty()) head += u" " + String(TrimRight(tag + anchor));
  Line(head);
  WriteValue(value, childDepth);
}

void TYAMLWriterImpl::WriteBlockMapping(const PYAMLValue& value, int depth) {
  SetDepth(depth);
  WriteComments(value);
  const TEntries e(value);
  // Without an explicit {} nothing would be written, and the place would read back as null.
  if (e.Count() == 0) return Line(FCurrentIndent + u"{}");
  if (ShouldUseFlowStyle(value)) return Line(FCurrentIndent + FlowText(value) + CommentPart(value));
  for (int i = 0; i < e.Count(); ++i) {
    // The previous entry may have written deeper lines, so the indent is set again before lead is
    // built from it.
    SetDepth(depth);
    const PYAMLValue v = e.Value(i);
    const String lead = FCurrentIndent + KeyText(e.Key(i));
    if (IsCollection(v)) {
      // Tested here because flow text belongs on the key's own line, while block content starts on
      // the next one.
      if (ShouldUseFlowStyle(v))
        Line(lead + u": " + FlowText(v) + CommentPart(v));
      else
        WriteCollectionEntry(lead, v, depth + 1, true);
    } else if (IsBlockScalar(v)) {
      Line(lead + u": " + TagText(v) + BlockHeader());
      // One level below the key, since a block scalar's lines must be indented deeper than their
      // parent.
      WriteBlockScalarLines(v->GetRawValue(), depth + 1);
    } else {
      Line(lead + u": " + TagText(v) + ScalarText(v, false) + CommentPart(v));
    }
  }
}

void TYAMLWriterImpl::WriteBlockSequence(const PYAMLValue& value, int depth) {
  SetDepth(depth);
  WriteComments(value);
  if (value->GetCount() == 0) return Line(FCurrentIndent + u"[]");
  if (ShouldUseFlowStyle(value)) return Line(FCurrentIndent + FlowText(value) + CommentPart(value));
  for (int i = 0; i < value->GetCount(); ++i) {
    // Restores the indent that nested items changed.
    SetDepth(depth);
    const PYAMLValue item = value->GetNodes(i);
    if (IsCollection(item)) {
      bool isAlias;
      const String anchor = AnchorOrAlias(item, isAlias);
      if (isAlias) {
        Line(FCurrentIndent + u"- " + anchor);
      } else if (!anchor.empty()) {
        Line(FCurrentIndent + u"- " + TrimRight(anchor));
        WriteValue(item, depth + 1);
      } else if (item->IsMapping()) {
        // An unshared mapping starts on the dash line itself, so its first key follows "- "
        // directly.
        WriteItemMapping(item, depth, u"- ");
      } else {
        Line(FCurrentIndent + u"-");
        WriteValue(item, depth + 1);
      }
    } else if (IsBlockScalar(item)) {
      Line(FCurrentIndent + u"- " + BlockHeader());
      WriteBlockScalarLines(item->GetRawValue(), depth + 1);
    } else {
      Line(FCurrentIndent + u"- " + ScalarText(item, false) + CommentPart(item));
    }
  }
}

// Writes a mapping as a list item. The first key follows the introducer and the later ones follow
// two spaces, the width of "- ", so all keys line up in one column.
void TYAMLWriterImpl::WriteItemMapping(const PYAMLValue& value, int depth, const String& introducer) {
  SetDepth(depth);
  const TEntries e(value);
  // The introducer still needs a value after it, so an empty mapping is written as {}.
  if (e.Count() == 0) return Line(FCurrentIndent + introducer + u"{}");
  for (int i = 0; i < e.Count(); ++i) {
    SetDepth(depth);
    const PYAMLValue v = e.Value(i);
    // Nested content goes two levels down for every key, so that it sits deeper than the keys
    // after the first, which stand two spaces in.
    const int child = depth + 2;
    const String lead = FCurrentIndent + (i == 0 ? introducer : u"  ") + KeyText(e.Key(i));
    if (IsCollection(v)) {
      if (!v->IsMapping() && ShouldUseFlowStyle(v))
        Line(lead + u": " + FlowText(v) + CommentPart(v));
      else
        WriteCollectionEntry(lead, v, child, false);
    } else if (IsBlockScalar(v)) {
      Line(lead + u": " + BlockHeader());
      // Uses the same child depth as nested collections, so the text lies deeper than the keys.
      WriteBlockScalarLines(v->GetRawValue(), child);
    } else {
      Line(lead + u": " + ScalarText(v, false) + CommentPart(v));
    }
  }
}

// Writes each member as a "? " line with no value part. Small sets in the mixed format take the
// bracket form instead.
void TYAMLWriterImpl::WriteBlockSet(const PYAMLValue& value, int depth) {
  SetDepth(depth);
  WriteComments(value);
  if (value->GetCount() == 0) return Line(FCurrentIndent + u"[]");
  if (ShouldUseFlowStyle(value)) return Line(FCurrentIndent + FlowText(value) + CommentPart(value));
  for (int i = 0; i < value->GetCount(); ++i) {
    SetDepth(depth);
    const PYAMLValue item = value->GetNodes(i);
    if (IsCollection(item)) {
      // A "?" alone on its line reads back as a complex key, which the reader refuses.
      Line(FCurrentIndent + u"? " + FlowText(item));
    } else {
      // "? " alone would read back as a complex key.
      String text = ScalarText(item, false);
      // ScalarText gives an empty text for null unless explicit nulls are switched on.
      if (text.empty()) text = u"null";
      Line(FCurrentIndent + u"? " + text + CommentPart(item));
    }
  }
}

}  // namespace ql::yaml

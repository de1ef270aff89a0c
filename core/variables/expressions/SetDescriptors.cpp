// The property-set and file-set descriptors.
#include "core/variables/expressions/SetDescriptors.h"

#include "base/Exception.h"
#include "base/Format.h"
#include "core/variables/expressions/ValueDescriptors.h"
#include "core/variables/filesets/Objects.h"
#include "core/variables/propertysets/Interfaces.h"
#include "platform/rtl/SysUtils.h"

namespace ql {
namespace {

using Params = std::vector<String>;

// The argument words are matched exactly: "Double" is no quote type.
bool QuoteTypeOf(const String& word, TFileSetQuoteType& quote) {
  // No branch writes quote unless its word matched, so on false the caller still holds the value
  // it passed in. AllFiles and FileAt turn false into an exception, while ParseOptions falls back
  // to none.
  if (word == u"double")
    quote = qtDouble;
  else if (word == u"single")
    quote = qtSingle;
  else if (word == u"none")
    quote = qtNone;
  else
    return false;
  return true;
}

// Same contract as QuoteTypeOf: the word must match in lower case exactly, and sep stays as passed
// in when no word matches.
bool SepTypeOf(const String& word, TFileSetSepType& sep) {
  static const struct {
    const Char* Word;
    TFileSetSepType Type;
  } kWords[] = {{u"crlf", spCRLF},   {u"cr", spCR},   {u"lf", spLF},       {u"comma", spComma},
                {u"space", spSpace}, {u"tab", spTab}, {u"colon", spColon}, {u"semicolon", spSemiColon},
                {u"none", spNone}};
  // The first matching entry ends the search; a text outside the table, the empty text included,
  // falls through to false.
  for (const auto& w : kWords)
    if (word == w.Word) {
      sep = w.Type;
      return true;
    }
  return false;
}

String Quoted(const String& name, TFileSetQuoteType quote) {
  switch (quote) {
    case qtDouble: return u"\"" + name + u"\"";
    case qtSingle: return u"'" + name + u"'";
    case qtNone: break;
  }
  // Reached for qtNone, and also for a value outside the listed cases: the name goes back bare.
  return name;
}

// "[:]key=value[:key=value...]": quote and sep start from none whatever the file set says;
// unknown keys are skipped, unknown values give none.
void ParseOptions(StringView text, TFileSetQuoteType& quote, TFileSetSepType& sep) {
  // Overwrites what the caller read from the file set, so once a name carries options the set's
  // own output form no longer counts: AllFiles:sep=tab gives unquoted names even when the set asks
  // for double quotes.
  quote = qtNone;
  sep = spNone;
  // One leading colon is optional because the callers differ: the AllFiles form passes the text
  // from its colon on, the File form passes what follows the colon.
  size_t pos = !text.empty() && text[0] == u':' ? 1 : 0;
  while (pos < text.size()) {
    const size_t eq = text.find(u'=', pos);
    const String key(text.substr(pos, eq == StringView::npos ? StringView::npos : eq - pos));
    // A last piece without '=' ends the parse; options read before it stay in force.
    if (eq == StringView::npos) break;
    pos = eq + 1;
    // A key whose '=' is the last character has no value to read, so its option keeps what it had.
    if (pos >= text.size()) break;
    const size_t colon = text.find(u':', pos);
    const String value(text.substr(pos, colon == StringView::npos ? StringView::npos : colon - pos));
    // Steps past the colon to the next key. For ":quote=single:sep=tab" the first key starts at 1,
    // its '=' is at 6, the value runs from 7 up to the colon at 13, and the next key starts at 14.
    pos = colon == StringView::npos ? text.size() : colon + 1;
    // The converter runs inside the condition and stores a valid value itself; the branch body
    // handles just the failure. A later bad value therefore also cancels an earlier good one for
    // the same key.
    if (key == u"quote" && !QuoteTypeOf(value, quote))
      quote = qtNone;
    else if (key == u"sep" && !SepTypeOf(value, sep))
      sep = spNone;
  }
}

TTypedValue AllFiles(const IQLFileSet& fs, const Params& params) {
  if (params.size() > 2)
    throw Exception(
        Format(u"No known definition of AllFiles takes [%d] argument(s). AllFiles function is defined as "
               u"AllFiles(quoteChr : TFileSetQuoteType = None; sepType: TFileSetSepType = None).",
               static_cast<int>(params.size())));
  // The set's own output form is the starting point and each argument replaces one half of it.
  // With double quotes and commas set, the single argument none gives bare names still joined by
  // commas.
  TFileSetQuoteType quote = fs.GetOutputQuoting();
  TFileSetSepType sep = fs.GetOutputSeparator();
  if (!params.empty() && !QuoteTypeOf(params[0], quote))
    throw Exception(
        Format(u"Invalid FileSet quote type. AllFiles accepts 'double, single, or none', the requested "
               u"quote type [%s] is invalid.",
               params[0]));
  // The separator is the second argument, so it can be given only together with a quote type.
  if (params.size() > 1 && !SepTypeOf(params[1], sep))
    throw Exception(
        Format(u"Invalid FileSet seperator type. AllFiles accepts 'CRLF, CR, LF, Comma, Space, Tab, Colon, "
               u"SemiColon, or None', the requested seperator type [%s] is invalid.",
               params[1]));
  return TTypedValue::OfString(fs.GetFileListAsString(quote, sep));
}

TTypedValue FileAt(const IQLFileSet& fs, const Params& params) {
  if (params.empty() || params.size() > 2)
    throw Exception(
        Format(u"No known definition of File takes [%d] argument(s). File function is defined as "
               u"File(fileIndex : integer; quoteChr : TFileSetQuoteType = None).",
               static_cast<int>(params.size())));
  int32_t index = 0;
  // The text must parse before the range tests mean anything. With 2 files, 0 and 1 pass; "2",
  // "-1" and "one" all end in the same message, which repeats the argument as it was written.
  if (!TryStrToInt(params[0], index) || index < 0 || index >= fs.GetCount())
    throw Exception(
        Format(u"Invalid FileSet index. The fileset contains [%d] items, the requested index [%s] is invalid.",
               fs.GetCount(), params[0]));
  // Starts from none and not from the set's quoting, so File(0) gives a bare name while the older
  // form File0 follows the set.
  TFileSetQuoteType quote = qtNone;
  if (params.size() > 1 && !QuoteTypeOf(params[1], quote))
    throw Exception(
        Format(u"Invalid FileSet quote type. Files accepts 'double, single, or none', the requested quote "
               u"type [%s] is invalid.",
               params[1]));
  return TTypedValue::OfString(Quoted(fs.GetFileName(index), quote));
}

}  // namespace

std::vector<String> TPropertySetDescriptor::GetMemberNames() const {
  std::vector<String> names;
  // A descriptor without a set offers no names; the list the set returns is checked for null as
  // well.
  if (!FPropertySet) return names;
  if (const auto members = FPropertySet->Get_GetMemberNames())
    for (int i = 0; i < members->Count(); ++i) names.push_back(members->Get(i));
  return names;
}

bool TPropertySetDescriptor::TryGetMember(StringView name, IDescriptorPtr& descriptor) {
  const String n(name);
  // An unknown name is reported as a missing member, not as an error, and leaves descriptor
  // untouched.
  if (!FPropertySet || !FPropertySet->HasProperty(n)) return false;
  // The property is read during the lookup, and the new descriptor is given the resulting text.
  descriptor = std::make_shared<TTextDescriptor>(FPropertySet->GetPropertyAsString(n, false));
  return true;
}

TTypedValue TPropertySetDescriptor::GetValue() const {
  // Without a set the result is a default-constructed value, unlike the file-set descriptor, which
  // gives an empty string value.
  return FPropertySet ? TTypedValue::OfString(FPropertySet->ToString()) : TTypedValue();
}

std::vector<String> TFileSetDescriptor::GetMemberNames() const { return {u"Count", u"IsEmpty", u"AllFiles", u"File"}; }

bool TFileSetDescriptor::TryGetMember(StringView name, IDescriptorPtr& descriptor) {
  if (!FFileSet) return false;
  // The lambdas below capture this shared pointer, so a function member keeps the file set alive
  // even after this descriptor is gone.
  const std::shared_ptr<IQLFileSet> fs = FFileSet;
  if (SameText(name, u"Count")) {
    // Count and IsEmpty are taken at the lookup, while AllFiles and File query the set when their
    // function runs.
    descriptor = std::make_shared<TIntegerDescriptor>(fs->GetCount());
  } else if (SameText(name, u"IsEmpty")) {
    descriptor = std::make_shared<TBooleanDescriptor>(fs->GetCount() == 0);
  } else if (SameText(name, u"AllFiles")) {
    // No parent is passed because the function ignores that argument and works on the captured
    // file set.
    descriptor = std::make_shared<TFunctionDescriptor>(
        nullptr, u"string", [fs](const IDescriptorPtr&, const Params& params) { return AllFiles(*fs, params); });
  } else if (SameText(name, u"File")) {
    descriptor = std::make_shared<TFunctionDescriptor>(
        nullptr, u"string", [fs](const IDescriptorPtr&, const Params& params) { return FileAt(*fs, params); });
  } else {
    // The older forms carry their options in the name itself.
    const String upper = UpperCase(name);
    // These apply when the name carries no options: AllFilesX or File1 without a colon comes out
    // in the set's own form.
    TFileSetQuoteType quote = fs->GetOutputQuoting();
    TFileSetSepType sep = fs->GetOutputSeparator();
    // Must be tested before FILE, because ALLFILES contains that word too and would otherwise be
    // read as an index form.
    if (upper.find(u"ALLFILES") != String::npos) {
      const size_t colon = name.find(u':');
      if (colon != StringView::npos) ParseOptions(name.substr(colon), quote, sep);
      descriptor = std::make_shared<TTextDescriptor>(fs->GetFileListAsString(quote, sep));
    } else if (upper.find(u"FILE") != String::npos) {
      // Drops the four letters of the word File: File1:quote=single leaves "1:quote=single", whose
      // colon is at 1, so the index text is "1" and the options are "quote=single".
      const StringView rest = name.size() > 4 ? name.substr(4) : StringView();
      const size_t colon = rest.find(u':');
      int32_t index = 0;
      // Without a colon, substr takes the whole rest as the index. A bad index makes the member
      // missing here (File7 or Filex in a set of two), where the function form File(7) raises an
      // exception.
      if (!TryStrToInt(rest.substr(0, colon), index) || index < 0 || index >= fs->GetCount()) return false;
      // ParseOptions fills both values, but a single name has no use for a separator, so sep is
      // dropped.
      if (colon != StringView::npos) ParseOptions(rest.substr(colon + 1), quote, sep);
      descriptor = std::make_shared<TTextDescriptor>(Quoted(fs->GetFileName(index), quote));
    } else {
      return false;
    }
  }
  return true;
}

TTypedValue TFileSetDescriptor::GetValue() const {
  String text;
  // A missing file set and an empty one give the same result, an empty string value.
  if (FFileSet)
    for (int i = 0; i < FFileSet->GetCount(); ++i) text += FFileSet->GetFileName(i) + u"\r\n";
  return TTypedValue::OfString(std::move(text));
}

}  // namespace ql

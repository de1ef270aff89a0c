// The command-line builder.
#include "core/process/CommandLine.Builder.h"

#include <mutex>

#include "core/process/Spawn.h"
#include "core/foundation/Strings.h"

namespace ql {

namespace {
constexpr const Char* kMask = u"****";

// Decides for qtAutoDouble alone: a space, a tab or an embedded double quote asks for quoting, and
// an empty text does not.
bool NeedsDoubleQuotes(StringView text) { return text.find_first_of(u" \t\"") != StringView::npos; }
}  // namespace

// Apart from qtNone, each mode strips enclosing quotes before it adds its own, so a value that
// arrives quoted is not quoted twice: 'quoted' under qtDouble becomes "quoted". The double modes
// go through QuoteArgument, which also escapes embedded quotes.
String QuoteByMode(StringView text, TQuoted mode) {
  switch (mode) {
    case TQuoted::qtNone: return String(text);
    case TQuoted::qtSingle: return u"'" + StripQuotes(text) + u"'";
    case TQuoted::qtDouble: return QuoteArgument(StripQuotes(text));
    // Stripping applies even when no quotes are put back: 'ab' comes out as ab, while 'a b' loses
    // its quotes and regains them because of the space.
    case TQuoted::qtAutoSingle: {
      const String bare = StripQuotes(text);
      return bare.find(u' ') == String::npos ? bare : u"'" + bare + u"'";
    }
    case TQuoted::qtAutoDouble: {
      // A quote left bare would be taken by the split rule as quoting, so it asks for quotes too.
      const String bare = StripQuotes(text);
      return NeedsDoubleQuotes(bare) ? QuoteArgument(bare) : bare;
    }
  }
  // Reached only when mode holds a number outside the cases above, as a cast from an integer could
  // give; the text then passes through unchanged.
  return String(text);
}

TArgument::TArgument(const String& name, const String& value, TQuoted quoted, const String& nameSep, const String& sep,
                     bool password)
    : FName(name), FValue(value), FNameSep(nameSep), FSep(sep), FQuoted(quoted), FPassword(password) {}

// Builds the argument without its trailing separator FSep, which Join adds. Name "/p:", an empty
// name separator and value "C:/My Folder" under qtAutoDouble give /p:"C:/My Folder". FNameSep
// appears only when both name and value are present.
String TArgument::Render(bool masked) const {
  const bool mask = masked && FPassword;
  if (!FValue.empty()) {
    String text = FName;
    if (!FName.empty()) text += FNameSep;
    // The mask replaces the value before quoting, so the mode still applies to it: qtAutoDouble
    // leaves **** bare, having nothing to quote, while qtDouble encloses it. The name stays
    // readable in the log.
    return text + QuoteByMode(mask ? String(kMask) : FValue, FQuoted);
  }
  // With no value the name is the whole argument, so for a password argument the name itself is
  // masked. Only in this branch does FQuoteName matter; a name followed by a value is not quoted.
  const String name = mask ? String(kMask) : FName;
  return FQuoteName ? QuoteByMode(name, FQuoted) : name;
}

// The default separators are copied into the argument here. Changing the defaults later affects
// only arguments created afterwards.
IArgumentPtr TCommandLine::NewArgument(const String& name, const String& value, TQuoted quoted, bool password) const {
  return std::make_shared<TArgument>(name, value, quoted, FDefValueSep, FDefArgSep, password);
}

IArgumentPtr TCommandLine::AddArgument(const String& name, const String& value, TQuoted quoted) {
  FArguments.push_back(NewArgument(name, value, quoted, false));
  return FArguments.back();
}

IArgumentPtr TCommandLine::AddPasswordArgument(const String& name, const String& value, TQuoted quoted) {
  FArguments.push_back(NewArgument(name, value, quoted, true));
  return FArguments.back();
}

// Compares pointers, not contents: two arguments with equal name and value are still different
// ones. The result is -1 when the argument is not in this list.
int TCommandLine::IndexOf(const IArgumentPtr& arg) const {
  for (size_t i = 0; i < FArguments.size(); ++i)
    if (FArguments[i] == arg) return static_cast<int>(i);
  return -1;
}

// The match is exact and case-sensitive, and the first one wins. With two arguments of the same
// name, name-based lookup, removal and insertion all act on the earlier one.
int TCommandLine::IndexOfName(const String& name) const {
  for (size_t i = 0; i < FArguments.size(); ++i)
    if (FArguments[i]->GetName() == name) return static_cast<int>(i);
  return -1;
}

void TCommandLine::RemoveArgument(const IArgumentPtr& arg) {
  const int index = IndexOf(arg);
  if (index >= 0) FArguments.erase(FArguments.begin() + index);
}

// Removes one argument per call, so a second one with the same name stays; an unknown name changes
// nothing.
void TCommandLine::RemoveArgument2(const String& argname) {
  const int index = IndexOfName(argname);
  if (index >= 0) FArguments.erase(FArguments.begin() + index);
}

IArgumentPtr TCommandLine::GetArgument(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return FArguments[static_cast<size_t>(index)];
}

IArgumentPtr TCommandLine::GetArgumentByName(const String& name) const {
  const int index = IndexOfName(name);
  return index < 0 ? nullptr : FArguments[static_cast<size_t>(index)];
}

// A negative index means the anchor was not found and leaves the list untouched. There is no upper
// check: callers pass a found index or that index plus one, so the largest value equals the count,
// which appends.
bool TCommandLine::InsertAt(int index, const IArgumentPtr& arg) {
  if (index < 0) return false;
  FArguments.insert(FArguments.begin() + index, arg);
  return true;
}

// The new argument is made before the anchor is looked up. If the anchor is missing, the new
// object is dropped, the list stays as it was and the caller gets nullptr.
IArgumentPtr TCommandLine::AddArgumentBefore(const IArgumentPtr& arg, const String& name, const String& value,
                                             TQuoted quoted) {
  IArgumentPtr created = NewArgument(name, value, quoted, false);
  return InsertAt(IndexOf(arg), created) ? created : nullptr;
}

IArgumentPtr TCommandLine::AddArgumentBefore(const String& argname, const String& name, const String& value,
                                             TQuoted quoted) {
  IArgumentPtr created = NewArgument(name, value, quoted, false);
  return InsertAt(IndexOfName(argname), created) ? created : nullptr;
}

IArgumentPtr TCommandLine::AddArgumentAfter(const IArgumentPtr& arg, const String& name, const String& value,
                                            TQuoted quoted) {
  const int index = IndexOf(arg);
  IArgumentPtr created = NewArgument(name, value, quoted, false);
  // The -1 has to be kept apart from the addition: -1 + 1 would be 0, and a missing anchor would
  // insert at the front instead of failing.
  return InsertAt(index < 0 ? -1 : index + 1, created) ? created : nullptr;
}

IArgumentPtr TCommandLine::AddArgumentAfter(const String& argname, const String& name, const String& value,
                                            TQuoted quoted) {
  const int index = IndexOfName(argname);
  IArgumentPtr created = NewArgument(name, value, quoted, false);
  return InsertAt(index < 0 ? -1 : index + 1, created) ? created : nullptr;
}

// Places the caller's own object in the list, not a copy. It keeps the separators it already has;
// this builder's defaults are not applied to it.
bool TCommandLine::InsertArgumentBefore(const IArgumentPtr& newarg, const IArgumentPtr& beforeArg) {
  return InsertAt(IndexOf(beforeArg), newarg);
}

bool TCommandLine::InsertArgumentBefore(const IArgumentPtr& newarg, const String& beforeArgName) {
  return InsertAt(IndexOfName(beforeArgName), newarg);
}

bool TCommandLine::InsertArgumentAfter(const IArgumentPtr& newarg, const IArgumentPtr& afterArg) {
  const int index = IndexOf(afterArg);
  return InsertAt(index < 0 ? -1 : index + 1, newarg);
}

bool TCommandLine::InsertArgumentAfter(const IArgumentPtr& newarg, const String& afterArgName) {
  const int index = IndexOfName(afterArgName);
  return InsertAt(index < 0 ? -1 : index + 1, newarg);
}

// The separator between two arguments belongs to the left one, and the last argument's separator
// is left out. If a has "," and b has " ", then a, b and c give "a,b c".
String TCommandLine::Join(bool masked) const {
  String line;
  for (size_t i = 0; i < FArguments.size(); ++i) {
    const IArgumentPtr& arg = FArguments[i];
    line += masked ? arg->GetAsLogString() : arg->GetAsString();
    if (i + 1 < FArguments.size()) line += arg->GetSep();
  }
  return line;
}

void RegisterCommandLineClasses() {
  static std::once_flag once;
  // The flag makes repeated calls harmless, from different threads too: the two classes are
  // registered once per process.
  std::call_once(once, [] {
    RegisterComClass(CLASS_Argument, [] { return std::shared_ptr<IDispatch>(std::make_shared<TArgument>()); });
    RegisterComClass(CLASS_CommandLineBuilder,
                     [] { return std::shared_ptr<IDispatch>(std::make_shared<TCommandLine>()); });
  });
}

}  // namespace ql

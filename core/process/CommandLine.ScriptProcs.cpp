// The command-line builder as scripts see it.
#include <iterator>

#include "core/process/CommandLine.Builder.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

QL_DEFINE_CLASS(TCommandLine, TObject) {}

namespace {

// The ids link GetIDOfName to InvokeMethodOrGet. A new script method needs an id here, a row in
// kMethods and a case in the switch; without the case, the name resolves but the call is reported
// as not handled.
enum TMethod : DISPID {
  kRemoveArgument = 1,
  kRemoveArgument2,
  kRemoveArgumentByName,
  kGetArgument,
  kGetArgumentByName,
  kAddArgument,
  kAddPasswordArgument,
};

struct TScriptMethod {
  const Char* Method;
  const Char* ScriptName;  // empty: the method's own name
  DISPID Id;
};

// RemoveArgument2 has two rows, so scripts can call it under its own name or as
// RemoveArgumentByName. Each row has its own id, and both ids lead to the same case.
constexpr TScriptMethod kMethods[] = {
    {u"RemoveArgument", u"", kRemoveArgument},
    {u"RemoveArgument2", u"", kRemoveArgument2},
    {u"RemoveArgument2", u"RemoveArgumentByName", kRemoveArgumentByName},
    {u"GetArgument", u"", kGetArgument},
    {u"GetArgumentByName", u"", kGetArgumentByName},
    {u"AddArgument", u"", kAddArgument},
    {u"AddPasswordArgument", u"", kAddPasswordArgument},
};

// The position of a name is its numeric value, so the order must match TQuoted. QuotedOf takes its
// upper bound from this table, and InitCmdLineScriptProcs registers the positions as constants.
constexpr const Char* kQuotedNames[] = {u"qtNone", u"qtSingle", u"qtDouble", u"qtAutoSingle", u"qtAutoDouble"};

TQuoted QuotedOf(const Variant& value) {
  const int mode = value.AsInteger();
  // Checked before the cast, so -1 or 5 from a script raises an exception instead of becoming a
  // mode QuoteByMode has no case for.
  if (mode < 0 || mode >= static_cast<int>(std::size(kQuotedNames)))
    throw EArgumentOutOfRangeException(u"Invalid quoting mode: " + IntToStr(mode));
  return static_cast<TQuoted>(mode);
}

// A null argument, such as a failed lookup, reaches the script as Null, because the cast of a null
// pointer is null as well.
Variant ScriptArgument(const IArgumentPtr& arg) {
  std::shared_ptr<IDispatch> dispatch = std::dynamic_pointer_cast<IDispatch>(arg);
  return dispatch ? Variant(dispatch) : Variant::Null();
}

}  // namespace

DISPID TCommandLine::GetIDOfName(const String& name) {
  for (const TScriptMethod& m : kMethods)
    if (SameText(name, *m.ScriptName ? m.ScriptName : m.Method)) return m.Id;
  return DISPID_UNKNOWN;
}

// Returns true once the id is handled, even if nothing was found or removed; false means only that
// the id is unknown. The removing methods leave result as the caller passed it.
bool TCommandLine::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  switch (id) {
    case kRemoveArgument: {
      CheckArgCount(args, 1);
      // An empty or null script value, or an object that is not an argument, ends up as a null
      // pointer and the call does nothing.
      auto arg = std::dynamic_pointer_cast<IArgument>(args[0].IsEmptyOrNull() ? nullptr : args[0].AsDispatch());
      if (arg) RemoveArgument(arg);
      return true;
    }
    case kRemoveArgument2:
    case kRemoveArgumentByName:
      CheckArgCount(args, 1);
      RemoveArgument2(args[0].AsString());
      return true;
    case kGetArgument:
      CheckArgCount(args, 1);
      result = ScriptArgument(GetArgument(args[0].AsInteger()));
      return true;
    case kGetArgumentByName:
      CheckArgCount(args, 1);
      result = ScriptArgument(GetArgumentByName(args[0].AsString()));
      return true;
    case kAddArgument:
    case kAddPasswordArgument: {
      CheckArgCount(args, 3);
      const String name = args[0].AsString(), value = args[1].AsString();
      // The mode is converted before anything is added, so an invalid one throws and leaves the
      // builder unchanged.
      const TQuoted quoted = QuotedOf(args[2]);
      result = ScriptArgument(id == kAddArgument ? AddArgument(name, value, quoted)
                                                 : AddPasswordArgument(name, value, quoted));
      return true;
    }
    default: return false;
  }
}

void InitCmdLineScriptProcs() {
  std::shared_ptr<ICoreScriptingService> service = CoreScriptingService();
  for (const TScriptMethod& m : kMethods)
    service->RegisterMethod(TCommandLine::StaticClassInfo(), m.Method, m.ScriptName);
  for (size_t i = 0; i < std::size(kQuotedNames); ++i)
    service->RegisterConstant(kQuotedNames[i], Variant(static_cast<int>(i)));
}

}  // namespace ql

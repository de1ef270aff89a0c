// The native side of the interop assembly's classes: a table of the objects handed to managed
// code, by handle, and the two internal calls through which those classes reach them.
#include <mono/metadata/loader.h>

#include <map>
#include <mutex>

#include "core/clr/MonoRuntime.h"
#include "core/actions/Base.h"
#include "core/customactions/UserActionInfo.h"
#include "core/reflection/ActionCtx.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"
#include "platform/rtl/SysUtils.h"

namespace ql::clr {

namespace {

// The kinds of object a handle stands for.
enum THandleKind : int {
  // The kind decides how the stored pointer is cast back. Stores and properties are read back as
  // their own interfaces, the other kinds as IDispatch.
  hkContext = 1,
  hkStore,
  hkProperty,
  hkActionInfo,
  hkStrings,
  hkCommandLine,
  hkMessage,
  hkMailbox
};

// One object lent to managed code. The shared pointer keeps it alive until its group is released.
// As the type is erased, it must be cast back to the very pointer type it was stored from.
struct TEntry {
  THandleKind Kind;
  int64_t Group;
  std::shared_ptr<void> Object;
};

// Thread-safety: under FLock; the objects are used outside it, by the thread of the managed call.
class THandleTable {
 public:
  int64_t NewGroup() {
    std::lock_guard<std::mutex> guard(FLock);
    return ++FLastGroup;
  }
  int64_t Add(int64_t group, THandleKind kind, std::shared_ptr<void> object) {
    std::lock_guard<std::mutex> guard(FLock);
    // Handles count up from 1 and are not reused. That leaves 0 free to mean no object, and an old
    // handle cannot come to stand for a newer one.
    const int64_t handle = ++FLastHandle;
    FEntries.emplace(handle, TEntry{kind, group, std::move(object)});
    return handle;
  }
  // Returns a copy made under the lock. The copy shares ownership, so the object survives the
  // current call even if another thread releases the group meanwhile.
  TEntry Get(int64_t handle) {
    std::lock_guard<std::mutex> guard(FLock);
    const auto found = FEntries.find(handle);
    if (found == FEntries.end()) throw Exception(u"The object is no longer available");
    return found->second;
  }
  void ReleaseGroup(int64_t group) {
    // The order of these two locals matters. The guard is declared last and destroyed first, so
    // the lock is free when the objects go. A destructor that came back to this table would
    // otherwise block on a mutex that is not recursive.
    std::vector<std::shared_ptr<void>> dropped;  // released outside the lock
    std::lock_guard<std::mutex> guard(FLock);
    for (auto it = FEntries.begin(); it != FEntries.end();) {
      if (it->second.Group == group) {
        dropped.push_back(std::move(it->second.Object));
        it = FEntries.erase(it);
      } else {
        ++it;
      }
    }
  }

 private:
  std::mutex FLock;
  int64_t FLastGroup = 0;
  int64_t FLastHandle = 0;
  std::map<int64_t, TEntry> FEntries;
};

// The table is built on first use, which C++ makes safe between threads, so it does not depend on
// the order of static initialisation.
THandleTable& Handles() {
  static THandleTable table;
  return table;
}

// Copies the managed strings into native ones in their order. A null array counts as no arguments.
std::vector<String> Arguments(MonoArray* array) {
  std::vector<String> args;
  const size_t count = array ? mono_array_length(array) : 0;
  for (size_t i = 0; i < count; ++i) args.push_back(FromMono(mono_array_get(array, MonoString*, i)));
  return args;
}

// Booleans cross the boundary as "1" and "0". In the other direction the code compares with "1",
// so any other text, "true" included, means false.
String Flag(bool value) { return value ? u"1" : u"0"; }
String Number(int64_t value) { return IntToStr(value); }

// An unchecked cast, right only if the entry was stored from this same pointer type. The kind has
// to be tested before this is used.
template <class T>
std::shared_ptr<T> As(const TEntry& entry) {
  return std::static_pointer_cast<T>(entry.Object);
}

// Goes back to IDispatch first, the type the pointer was stored as, and then asks the object for
// the wanted interface. Casting from the erased pointer straight to T could give a wrong address.
// An object without the interface leads to an exception that reaches the managed caller as error
// text.
template <class T>
std::shared_ptr<T> Dispatched(const TEntry& entry) {
  auto object = std::dynamic_pointer_cast<T>(As<IDispatch>(entry));
  if (!object) throw Exception(u"The object does not offer this member");
  return object;
}

// A member's answer: text, or no text (null) for a Try form that failed.
struct TAnswer {
  bool Null = false;
  String Text;
  // The default is the null answer. The constructor from String is left implicit so that the
  // members below can simply return text, and empty text is a real answer, distinct from null.
  TAnswer() : Null(true) {}
  TAnswer(String text) : Text(std::move(text)) {}
};

// A missing argument reads as empty text, so callers need no length checks. The static string
// keeps the returned reference valid.
const String& Arg(const std::vector<String>& args, size_t index) {
  static const String kNone;
  return index < args.size() ? args[index] : kNone;
}

// Members 1 and 2 of a context yield objects and go through NativeChild, so 3 is the only number
// answered here.
TAnswer CallContext(const TEntry& entry, int member, const std::vector<String>& args) {
  if (member == 3) {
    Dispatched<ICustomActionValidateContext>(entry)->AddError(Arg(args, 0), Arg(args, 1));
    return String();
  }
  throw Exception(u"Unknown member of a context");
}

// Answers for the running action. The member numbers are a contract with the managed callers, so
// an existing number must keep its meaning and its argument order. Members without a result return
// empty text, not null.
TAnswer CallActionInfo(const TEntry& entry, int member, const std::vector<String>& args) {
  const auto info = Dispatched<TQLActionInfoBase>(entry);
  TQLAction& action = info->Action();
  const String& a0 = Arg(args, 0);
  const String& a1 = Arg(args, 1);
  switch (member) {
    case 100: return Flag(action.GetEnabled());
    case 101: return Flag(action.GetIgnoreFailure());
    case 102: return action.GetDescription();
    case 103: return Flag(info->GetCanTimeout());
    case 104: return Flag(info->GetEnableTimeout());
    case 105: info->SetEnableTimeout(a0 == u"1"); return String();
    case 106: return Number(info->GetTimeoutLength());
    // Text that is not a number counts as 0 here, as it does for the other numbers this function
    // takes.
    case 107: info->SetTimeoutLength(StrToIntDef(a0, 0)); return String();
    case 110: info->PrivateSendLogMessage(a0, StrToIntDef(a1, 0)); return String();
    case 111: info->PrivateSendProgressMessage(a0, StrToIntDef(a1, 0)); return String();
    case 112: return Flag(info->PrivateExecuteScriptEvent(a0));
    case 113: return info->PrivateExpandExpression(a0, a1 == u"1");
    // Both forms take the same arguments, with the flag third. A failure gives the null answer, so
    // the caller can tell it from an expansion that succeeded and came out empty.
    case 114:
    case 118: {
      String expanded;
      const bool ok = member == 114 ? info->PrivateTryExpandExpression(a0, a1, Arg(args, 2) == u"1", expanded)
                                    : info->PrivateTryExpandExpressionValidate(a0, a1, Arg(args, 2) == u"1", expanded);
      return ok ? TAnswer(expanded) : TAnswer();
    }
    case 115: info->PrivateSendValidationErrorMessage(a0, a1); return String();
    case 116: {
      String lines;
      // Each item ends with a line feed, so items A and B give "A\nB\n". If there is no list, or
      // it lacks this interface, the answer is empty text.
      if (auto list = std::dynamic_pointer_cast<IVariablesList>(info->PrivateGetVariablesList(a0 == u"1")))
        for (int i = 0; i < list->Count(); ++i) lines += list->Item(i) + u"\n";
      return lines;
    }
    case 117: info->PrivateSetVariable(a0, Variant(a1)); return String();
    case 119: return info->DecryptString(a0);
    case 120: return info->EncryptString(a0);
    // The value is flattened to text whatever type the variable has.
    case 121: return VarToStr(info->PrivateGetVariable(a0));
    case 122: return Flag(info->GetIsStopSignalled());
    case 123: info->PrivateStartMessageGroup(a0); return String();
    case 124: info->PrivateEndMessageGroup(); return String();
    case 125: info->PrivateSendOptionsValidationError(a0); return String();
    case 126: info->PrivateSendStringMetric(a0, a1, Arg(args, 2)); return String();
    case 127: info->PrivateSendIntegerMetric(a0, a1, StrToIntDef(Arg(args, 2), 0)); return String();
    case 128: info->PrivateSetLogTitle(a0); return String();
    default: throw Exception(u"Unknown member of the action info");
  }
}

// Reads and writes a property store by name. The members that return a property as an object, 205
// and 206, are handled in NativeChild because they need a new handle.
TAnswer CallStore(const TEntry& entry, int member, const std::vector<String>& args) {
  const auto store = As<IPropertyStore>(entry);
  switch (member) {
    case 200: return Number(store->Count());
    case 201: return Number(store->IndexOf(Arg(args, 0)));
    case 202: return store->ValueAsText(Arg(args, 0));
    case 203: return Flag(store->ValueAsBoolean(Arg(args, 0)));
    case 204: {
      // The property is looked up before it is set, so an unknown name gives an error that names
      // it rather than a call through a null pointer.
      const IPropertyPtr property = store->FindProperty(Arg(args, 0));
      if (!property) throw Exception(u"Property " + Arg(args, 0) + u" not found");
      property->Set_AsString(Arg(args, 1));
      return String();
    }
    default: throw Exception(u"Unknown member of the property store");
  }
}

// Each pair is a getter followed by its setter, with text as the carrier for every type. The entry
// was stored as an IProperty, so it is cast straight back and not through IDispatch.
TAnswer CallProperty(const TEntry& entry, int member, const std::vector<String>& args) {
  const auto property = As<IProperty>(entry);
  const String& a0 = Arg(args, 0);
  switch (member) {
    case 300: return property->Get_Name();
    case 301: return Number(property->Get_PropType());
    case 302: return property->Get_AsString();
    case 303: property->Set_AsString(a0); return String();
    case 304: return Number(property->Get_AsInteger());
    case 305: property->Set_AsInteger(StrToIntDef(a0, 0)); return String();
    case 306: return Flag(property->Get_AsBoolean());
    case 307: property->Set_AsBoolean(a0 == u"1"); return String();
    case 308: return FloatToStr(property->Get_AsFloat());
    case 309: property->Set_AsFloat(StrToFloat(a0)); return String();
    default: throw Exception(u"Unknown member of a property");
  }
}

TAnswer CallStrings(const TEntry& entry, int member, const std::vector<String>& args) {
  const auto strings = Dispatched<IStringsObject>(entry);
  const String& a0 = Arg(args, 0);
  switch (member) {
    case 400: return Number(strings->Count());
    // Indexes use StrToInt without a fallback. With a default of 0, a malformed index would
    // silently read, change or delete the first item.
    case 401: return strings->Get(StrToInt(a0));
    case 402: strings->Put(StrToInt(a0), Arg(args, 1)); return String();
    case 403: return Number(strings->Add(a0));
    case 404: strings->Delete(StrToInt(a0)); return String();
    case 405: strings->Clear(); return String();
    case 406: return Number(strings->IndexOf(a0));
    case 407: return strings->Get_Text();
    case 408: strings->Set_Text(a0); return String();
    case 409: return strings->Get_CommaText();
    case 410: strings->Set_CommaText(a0); return String();
    default: throw Exception(u"Unknown member of a strings object");
  }
}

TQuoted Quoting(const String& text) {
  const int value = StrToIntDef(text, 0);
  // Limits the number to 0 through 4 before the cast. "3" becomes the enumerator with value 3,
  // while "7" and "-1" become qtNone.
  return value >= 0 && value <= 4 ? static_cast<TQuoted>(value) : TQuoted::qtNone;
}

// Passes calls on to a command-line builder. Its quoting argument comes last and goes through
// Quoting, so a number out of range still adds the argument.
TAnswer CallCommandLine(const TEntry& entry, int member, const std::vector<String>& args) {
  const auto builder = Dispatched<ICommandLineBuilder>(entry);
  const String& a0 = Arg(args, 0);
  switch (member) {
    case 500: return builder->GetDefValueSep();
    case 501: builder->SetDefValueSep(a0); return String();
    case 502: return builder->GetDefArgSep();
    case 503: builder->SetDefArgSep(a0); return String();
    case 504: return builder->GetAsString();
    case 505: return builder->GetAsLogString();
    case 506: builder->AddArgument(a0, Arg(args, 1), Quoting(Arg(args, 2))); return String();
    case 507: builder->AddPasswordArgument(a0, Arg(args, 1), Quoting(Arg(args, 2))); return String();
    case 508: builder->RemoveArgument2(a0); return String();
    case 509: return Number(builder->GetCount());
    case 510: builder->Clear(); return String();
    default: throw Exception(u"Unknown member of the command-line builder");
  }
}

TAnswer CallMessage(const TEntry& entry, int member, const std::vector<String>& args) {
  // Asks for the implementation class, not an interface, so a message object of another class is
  // refused.
  const auto message = Dispatched<TQLCustomActionMessageImpl>(entry);
  switch (member) {
    case 600: return message->Get_Name();
    case 601: message->Set_Name(Arg(args, 0)); return String();
    case 602: return message->Get_Params();
    case 603: message->Set_Params(Arg(args, 0)); return String();
    default: throw Exception(u"Unknown member of a message");
  }
}

TAnswer CallMailbox(const TEntry& entry, int member, const std::vector<String>& args) {
  if (member != 700) throw Exception(u"Unknown member of a mailbox");
  // The mailbox is a late-bound object: "OnMailReceived" with the message.
  auto message = std::make_shared<TQLCustomActionMessageImpl>(Arg(args, 0));
  message->Set_Params(Arg(args, 1));
  // The cast picks the IDispatch base, so that the variant carries the message as an object the
  // receiver can call.
  std::vector<Variant> callArgs{Variant(std::static_pointer_cast<IDispatch>(message))};
  DispatchCall(*As<IDispatch>(entry), u"OnMailReceived", callArgs);
  return String();
}

// The entry point for members that answer with text. No Exception or std::exception may travel up
// into the managed frames, so both are turned into text in the error argument, which is cleared
// first. A null result with a null error is a Try form that failed; a null result with an error is
// an exception to report.
MonoString* NativeCall(int64_t handle, int32_t member, MonoArray* array, MonoString** error) {
  *error = nullptr;
  try {
    // This local copy holds the object for the whole call, outside the lock of the table. The
    // member may therefore use the table itself, or run for long, without blocking other threads.
    const TEntry entry = Handles().Get(handle);
    const std::vector<String> args = Arguments(array);
    TAnswer answer;
    switch (entry.Kind) {
      case hkContext: answer = CallContext(entry, member, args); break;
      case hkActionInfo: answer = CallActionInfo(entry, member, args); break;
      case hkStore: answer = CallStore(entry, member, args); break;
      case hkProperty: answer = CallProperty(entry, member, args); break;
      case hkStrings: answer = CallStrings(entry, member, args); break;
      case hkCommandLine: answer = CallCommandLine(entry, member, args); break;
      case hkMessage: answer = CallMessage(entry, member, args); break;
      case hkMailbox: answer = CallMailbox(entry, member, args); break;
    }
    return answer.Null ? nullptr : ToMono(answer.Text);
  } catch (const Exception& e) {
    *error = ToMono(e.Message());
  } catch (const std::exception& e) {
    *error = ToMono(FromUtf8(e.what()));
  }
  return nullptr;
}

// The entry point for members that answer with another object. The new object gets a handle in the
// group of its parent, so releasing that group drops the whole family. Each successful call adds a
// fresh entry, even for an object that was asked for before. Errors travel as in NativeCall, with
// 0 as the result.
int64_t NativeChild(int64_t handle, int32_t member, MonoArray* array, MonoString** error) {
  *error = nullptr;
  try {
    const TEntry entry = Handles().Get(handle);
    const std::vector<String> args = Arguments(array);
    if (entry.Kind == hkContext && member == 1)
      return Handles().Add(entry.Group, hkActionInfo, Dispatched<ICustomActionContext>(entry)->ActionInfo());
    if (entry.Kind == hkContext && member == 2) {
      const IPropertyStorePtr store = Dispatched<ICustomActionContext>(entry)->PropertyStore();
      // A missing store is an error with its own text, unlike a missing property, which is
      // answered with 0 further down.
      if (!store) throw Exception(u"The context has no property store");
      return Handles().Add(entry.Group, hkStore, store);
    }
    if (entry.Kind == hkStore && (member == 205 || member == 206)) {
      const auto store = As<IPropertyStore>(entry);
      const IPropertyPtr property =
          member == 205 ? store->Get_Item(StrToInt(Arg(args, 0))) : store->FindProperty(Arg(args, 0));
      // A property that is not found gives 0 and no error, so the managed side can treat it as
      // null.
      return property ? Handles().Add(entry.Group, hkProperty, property) : 0;
    }
    throw Exception(u"Unknown member");
  } catch (const Exception& e) {
    *error = ToMono(e.Message());
  } catch (const std::exception& e) {
    *error = ToMono(FromUtf8(e.what()));
  }
  return 0;
}

// Translates the wrapper kind of a managed argument into the kind kept in the table. Any kind not
// listed here is treated as a context, so a new one needs its own case.
THandleKind KindOf(TManagedArg::TWrap wrap) {
  switch (wrap) {
    case TManagedArg::wkStrings: return hkStrings;
    case TManagedArg::wkCommandLine: return hkCommandLine;
    case TManagedArg::wkMessage: return hkMessage;
    case TManagedArg::wkMailbox: return hkMailbox;
    default: return hkContext;
  }
}

}  // namespace

namespace bridge {

void RegisterInternalCalls() {
  // Mono binds these functions by name, so namespace, class and method must match the managed
  // declarations, as must the parameters: handle, member number, string array and an error passed
  // by reference. The registration has to come before the first managed call to either method.
  mono_add_internal_call("QL80CustomActionInterfaces.Native::Call", reinterpret_cast<const void*>(&NativeCall));
  mono_add_internal_call("QL80CustomActionInterfaces.Native::Child", reinterpret_cast<const void*>(&NativeChild));
}

// A group spans the objects lent out together. The caller takes a number here, adds objects under
// it and releases it when managed code is done. From then on its handles fail with "The object is
// no longer available".
int64_t NewGroup() { return Handles().NewGroup(); }
void ReleaseGroup(int64_t group) { Handles().ReleaseGroup(group); }

// Taking an IDispatch pointer, and not an erased one, fixes the address that is stored. Dispatched
// and CallMailbox rely on that when they cast it back.
int64_t Add(int64_t group, TManagedArg::TWrap kind, std::shared_ptr<IDispatch> object) {
  return Handles().Add(group, KindOf(kind), std::move(object));
}

}  // namespace bridge

}  // namespace ql::clr

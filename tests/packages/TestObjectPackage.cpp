// An action package whose QLRegister makes the objects that package-defined types name by class:
// "QLTest.CustomAction" serves the standard, decision, program and loop members, driven by the
// action's "Label" and "Items" properties; "QLTest.ProgramOnly" serves only the program members.
// A standard or decision run answers whether the label is other than "no"; a program run succeeds
// when the program exits with 0 after printing the label.
#include <memory>

#include "base/Exception.h"
#include "core/appservices/packages/Context.h"
#include "platform/com/ComTypes.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ObjectFactory.h"

extern "C" {
void Initialize();
void QLRegister(ql::IPackageLoadContext& context);
void Finalize();
const char* const* GetPackageInfoTable();
}

namespace {

using ql::HRESULT;
using ql::Variant;

// A late-bound object: GetIDsOfNames turns a member name into its index in kNames, and Invoke
// switches on that same index, so the table's order and the case numbers must change together.
class TTestObject final : public ql::IDispatch {
 public:
  explicit TTestObject(bool programOnly) : FProgramOnly(programOnly) {}

  HRESULT GetIDsOfNames(const std::vector<ql::String>& names, std::vector<ql::DISPID>& ids) override {
    // Only the first name, the member's, is ever resolved; names of arguments after it keep the
    // unknown id.
    ids.assign(names.size(), ql::DISPID_UNKNOWN);
    static const char16_t* const kNames[] = {
        u"GetExecutablePath",  u"GetStartDir",     u"GetCommandLine",      u"BeforeExecute", u"OnStdOut",
        u"OnInterpretResult",  u"OnSuccess",       u"OnFailure",           u"Validate",      u"Execute",
        u"InitialiseIterator", u"GetCurrentValue", u"IsVariableCompulsory"};
    // The program members must stay first in the table: the limit of 9 covers ids 0 to 8, so
    // "Execute" at 9 is unknown to a program-only object.
    const int count = FProgramOnly ? 9 : 13;
    for (int i = 0; i < count; ++i)
      if (!names.empty() && names[0] == kNames[i]) {
        ids[0] = i;
        return ql::S_OK;
      }
    return ql::DISP_E_UNKNOWNNAME;
  }

  HRESULT Invoke(ql::DISPID id, uint16_t, const std::vector<Variant>& args, Variant* result, ql::TExcepInfo*,
                 unsigned*) override {
    Variant value;
    // The members that need the action's properties expect its context as first argument; the
    // others can be called with none.
    const Variant context = args.empty() ? Variant() : args[0];
    switch (id) {
      case 0: value = Variant(u"/bin/echo"); break;
      case 1: value = Variant(u""); break;
      case 2:
        ql::DispatchCall(*args[1].AsDispatch(), u"AddArgument", {Variant(Label(context)), Variant(u""), Variant(0)});
        value = Variant(true);
        break;
      case 3: value = Variant(true); break;
      case 4: {
        // Each call replaces the text kept before. Line ends are stripped, so "abc\r\n" is kept as
        // "abc" and can equal the label.
        FSeen = args[1].AsString();
        while (!FSeen.empty() && (FSeen.back() == u'\n' || FSeen.back() == u'\r')) FSeen.pop_back();
        break;
      }
      // Relies on the output that OnStdOut stored, so both calls must reach the same object; a
      // zero exit code alone is not enough.
      case 5: value = Variant(args[1].AsInteger() == 0 && FSeen == Label(context)); break;
      case 6: value = Variant(true); break;
      case 7: value = Variant(false); break;
      case 8: value = Variant(true); break;
      case 9: value = Variant(Label(context) != u"no"); break;
      case 10: {
        const ql::String items = Store(context, u"Items");
        size_t from = 0;
        // Items "a,,b," adds "a", an empty item and "b"; the trailing comma adds nothing more, and
        // an empty list adds no items.
        while (from < items.size()) {
          size_t comma = items.find(u',', from);
          // The last item has no comma after it, so the end of the text stands in, and the next
          // start then lies past the end and stops the loop.
          if (comma == ql::String::npos) comma = items.size();
          ql::DispatchCall(*args[1].AsDispatch(), u"Add", {Variant(items.substr(from, comma - from))});
          from = comma + 1;
        }
        value = Variant(true);
        break;
      }
      // The position passed in counts from 1 while Item is asked from 0: position 1 fetches item
      // 0.
      case 11: value = ql::DispatchCall(*args[1].AsDispatch(), u"Item", {Variant(args[2].AsInteger() - 1)}); break;
      case 12: value = Variant(false); break;
      default: return ql::DISP_E_MEMBERNOTFOUND;
    }
    // A caller that wants no value may pass null.
    if (result) *result = value;
    return ql::S_OK;
  }

 private:
  static ql::String Store(const Variant& context, const char16_t* name) {
    // Reads the property by late binding as well, at each call, so a changed property is seen at
    // the next one.
    const Variant store = ql::DispatchGet(*context.AsDispatch(), u"PropertyStore");
    return ql::DispatchCall(*store.AsDispatch(), u"ValueAsText", {Variant(name)}).AsString();
  }
  static ql::String Label(const Variant& context) { return Store(context, u"Label"); }
  bool FProgramOnly;
  ql::String FSeen;  // what the program printed
};

}  // namespace

void Initialize() {}

void QLRegister(ql::IPackageLoadContext&) {
  // Each creation makes a new object, so the output kept in FSeen is not shared between them.
  ql::TObjectFactory::Register(u"QLTest.CustomAction", [] { return std::make_shared<TTestObject>(false); });
  ql::TObjectFactory::Register(u"QLTest.ProgramOnly", [] { return std::make_shared<TTestObject>(true); });
}

void Finalize() {
  // The registered lambdas are code of this package, so they are withdrawn here, before its code
  // can go away.
  ql::TObjectFactory::Unregister(u"QLTest.CustomAction");
  ql::TObjectFactory::Unregister(u"QLTest.ProgramOnly");
}

const char* const* GetPackageInfoTable() {
  // The null entry marks the end of the table for a reader that gets no count.
  static const char* const kUnits[] = {"TestObjectPackage", nullptr};
  return kUnits;
}

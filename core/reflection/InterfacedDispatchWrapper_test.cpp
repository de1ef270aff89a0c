/*
 * Checks the dispatch base class through a small counter object whose members cover a read, a
 * write, a call with an argument and two ways of failing. Calls go in by name through the Dispatch
 * helpers, which raise exceptions, or straight into Invoke, where the bare result codes can be
 * compared. The last test covers a weak dispatch whose target has been destroyed.
 */
#include "core/reflection/InterfacedDispatchWrapper.h"

#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"

namespace ql {
namespace {

// A counter reached by name: Value (get/put), Add(n) and Fail(message).
class TCounter : public TQLInterfacedDispatchWrapper {
 public:
  int value = 0;

 protected:
  DISPID GetIDOfName(const String& name) override {
    // SameText ignores case, so VALUE and value both give id 1. These ids are the numbers the
    // direct Invoke calls below use.
    if (SameText(name, u"Value")) return 1;
    if (SameText(name, u"Add")) return 2;
    if (SameText(name, u"Fail")) return 3;
    if (SameText(name, u"FailOddly")) return 4;
    return DISPID_UNKNOWN;
  }
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override {
    switch (id) {
      case 1: result = Variant(value); return true;
      case 2:
        // The count is checked before args[0] is read; with no arguments that read would be out of
        // bounds.
        CheckArgCount(args, 1);
        value += args[0].AsInteger();
        result = Variant(value);
        return true;
      case 3: throw EInvalidOperation(args.empty() ? String(u"boom") : args[0].AsString());
      case 4: throw 42;  // not an exception class at all
      default: return false;
    }
  }
  bool InvokePropertyPut(DISPID id, const Variant& v) override {
    if (id != 1) return false;
    value = v.AsInteger();
    return true;
  }
};

TEST(DispatchWrapper, NamesGetPutAndCalls) {
  auto counter = std::make_shared<TCounter>();
  std::vector<DISPID> ids;
  EXPECT_EQ(counter->GetIDsOfNames({u"VALUE", u"add"}, ids), S_OK);
  EXPECT_EQ(ids, (std::vector<DISPID>{1, 2}));
  // One name shrinks ids from two entries to one, and the old 1 in it is overwritten with -1.
  EXPECT_EQ(counter->GetIDsOfNames({u"nothing"}, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  // The first unknown name ends the look-up; later entries are left as they were.
  ids = {7, 7, 7};
  EXPECT_EQ(counter->GetIDsOfNames({u"Add", u"nothing", u"Value"}, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids, (std::vector<DISPID>{2, DISPID_UNKNOWN, 7}));
  EXPECT_EQ(counter->GetIDsOfNames({}, ids), DISP_E_UNKNOWNNAME);

  // The text "40" is converted to an integer on the write, so adding 2 gives 42.
  DispatchPut(*counter, u"Value", Variant(u"40"));
  EXPECT_EQ(DispatchCall(*counter, u"Add", {Variant(2)}), Variant(42));
  EXPECT_EQ(DispatchGet(*counter, u"value"), Variant(42));
}

TEST(DispatchWrapper, ErrorResults) {
  TCounter counter;
  Variant r;
  TExcepInfo info;
  EXPECT_EQ(counter.Invoke(2, DISPATCH_METHOD, {}, &r, &info, nullptr), DISP_E_BADPARAMCOUNT);
  // One argument passes the count check, and the conversion of "x" to an integer then fails,
  // before value is changed.
  EXPECT_EQ(counter.Invoke(2, DISPATCH_METHOD, {Variant(u"x")}, &r, &info, nullptr), DISP_E_TYPEMISMATCH);
  // An id the object does not serve.
  EXPECT_EQ(counter.Invoke(77, DISPATCH_METHOD, {}, &r, &info, nullptr), E_FAIL);
  // Add can be called but not written: InvokePropertyPut serves id 1 alone and answers false for
  // 2.
  EXPECT_EQ(counter.Invoke(2, DISPATCH_PROPERTYPUT, {Variant(1)}, &r, &info, nullptr), E_FAIL);
  EXPECT_EQ(counter.Invoke(DISPID_UNKNOWN, DISPATCH_METHOD, {}, &r, &info, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(counter.Invoke(1, 0, {}, &r, &info, nullptr), DISP_E_MEMBERNOTFOUND);

  EXPECT_EQ(counter.Invoke(3, DISPATCH_METHOD, {Variant(u"bad thing")}, &r, &info, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(info.wCode, 9999);
  EXPECT_EQ(info.Description, u"bad thing");
  EXPECT_EQ(info.Source, u"EInvalidOperation");
  // Whatever is thrown, nothing unwinds into the engine.
  EXPECT_EQ(counter.Invoke(4, DISPATCH_METHOD, {}, &r, &info, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(info.wCode, 9999);
  try {
    // The same failure through the helper comes back as an exception carrying the member's message
    // and code, while an unknown name, which never reaches a member, gives EOleSysError.
    DispatchCall(counter, u"Fail");
    FAIL();
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message(), u"boom");
    EXPECT_EQ(e.Code(), 9999);
  }
  EXPECT_THROW(DispatchGet(counter, u"missing"), EOleSysError);
}

TEST(DispatchWrapper, CallsOnAGoneObjectAnswerDisconnected) {
  auto counter = std::make_shared<TCounter>();
  // The weak dispatch does not own the counter, so the reset below destroys it; later calls must
  // answer an error instead of reaching the freed object.
  TWeakDispatch weak(counter);
  EXPECT_EQ(DispatchGet(weak, u"Value"), Variant(0));
  counter.reset();
  Variant r;
  EXPECT_EQ(weak.Invoke(1, DISPATCH_PROPERTYGET, {}, &r, nullptr, nullptr), RPC_E_DISCONNECTED);
  EXPECT_THROW(DispatchGet(weak, u"Value"), EOleSysError);
}

}  // namespace
}  // namespace ql

// The generic dispatch wrapper driven the way a script engine drives it: a test class registered
// with methods, published properties and indexed properties, wrapped, and called by name.
#include "core/appservices/scripting/DispatchWrapper.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/reflection/InterfacedDispatchWrapper.h"
#include "platform/com/Dispatch.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"

namespace ql {
namespace dwtest {

// Checks what a script sees of an object through IDispatch: a name becomes an id, and an id with
// flags and arguments becomes a method call, a property access or an error code. The fixture
// declares and registers TDemo and wraps a fresh instance for each of its tests, while the later
// tests use small classes of their own. That split matters because the registry and the member
// cache are process-wide, and the first scan of a class name fixes its table for every later test.
// Where a test needs a method table, it declares it before it registers or wraps anything.
QL_ENUM(TDemoColour, dcRed, dcGreen, dcBlue)

// A class scripts see through its registered methods and published properties.
class TDemo : public TObject {
  QL_CLASS(TDemo)
 public:
  int FCount = 3;
  String FTitle = u"demo";
  // Not published as a property below; scripts reach these strings through TItemsAccessor.
  std::vector<String> FItems{u"zero", u"one", u"two"};

  int32_t Sum(int32_t a, int32_t b) const { return a + b; }
  String Echo(const String& text) const { return text; }
  double Half(double value) const { return value / 2; }
  bool Flip(bool value) const { return !value; }
  // The modulo wraps dcBlue round to dcRed: (2 + 1) % 3 = 0. It would also turn 7 into 2, so the
  // failure expected for 7 has to come from converting the argument, before this body runs.
  TDemoColour Next(TDemoColour colour) const { return static_cast<TDemoColour>((colour + 1) % 3); }
  Variant Same(const Variant& value) const { return value; }
  // The argument 5 fits in 32 bits but the product 5000000000 does not, so the result has to
  // travel as varInt64.
  int64_t Big(int64_t value) const { return value * 1000000000; }
  void Fail(const String& message) const { throw EInvalidOperation(message); }
  // Throws an int, which is no Exception, so a handler for that class alone would let it through
  // into the script engine.
  void FailOddly() const { throw 42; }
  // The non-const reference makes this a var parameter: the doubled value must be copied back into
  // the script's variable after the call.
  void Twice(int& value) const { value *= 2; }
  String TitleOf(const std::shared_ptr<TDemo>& other) const { return other ? other->FTitle : String(u"(none)"); }
  // Creates the child once and returns that same object afterwards, so a test can call it again
  // and compare pointers. FChild keeps the child alive while wrappers refer to it.
  std::shared_ptr<TDemo> Child() {
    if (!FChild) FChild = std::make_shared<TDemo>();
    FChild->FTitle = u"child";
    return FChild;
  }
  // The callback is of a type scripts cannot pass, so even a call that supplies only the delay is
  // expected to fail with "Parameter count mismatch". The body just marks both parameters as used.
  void Later(int delay, std::function<void()> callback) const { (void)delay, (void)callback; }
  // Takes the argument array itself, as a script function must, so any number of arguments is
  // accepted. Empty variants count too: (1, "x", empty) gives 3.
  Variant Collect(const std::vector<Variant>& arguments) const { return Variant(static_cast<int>(arguments.size())); }

 private:
  std::shared_ptr<TDemo> FChild;
};

// These published properties come from the class scan and need no registration, unlike the
// methods.
QL_DEFINE_CLASS(TDemo, TObject) {
  b.Integer(u"Count", &TDemo::FCount);
  b.String(u"Title", &TDemo::FTitle);
}

// Items[i], the default indexed property.
class TItemsAccessor final : public TIndexedPropertyAccessor {
 public:
  // The index must hold at least one value, since index[0] is read directly. at() throws when the
  // position is outside the list; a negative index becomes a huge size_t and throws as well.
  void SetValue(TObject& instance, const std::vector<Variant>& index, const Variant& value) override {
    static_cast<TDemo&>(instance).FItems.at(static_cast<size_t>(index[0].AsInteger())) = value.AsString();
  }
  // An index of 9 on the three items makes at() throw, which the wrapper has to answer as
  // DISP_E_EXCEPTION. Both casts rely on the instance being a TDemo.
  void GetValue(TObject& instance, const std::vector<Variant>& index, Variant& value) override {
    value = Variant(static_cast<TDemo&>(instance).FItems.at(static_cast<size_t>(index[0].AsInteger())));
  }
  bool IsDefault() const override { return true; }
};

// Declaring the method table makes the methods callable; registering them makes them visible to
// scripts. The declaration comes first because RegisterMethod raises for a class without a table.
// This runs before every fixture test, and repeated registrations are harmless because the first
// one of a script name wins.
void DeclareDemo() {
  TRttiMethodTables::Declare<TDemo>([](TMethodTableBuilder<TDemo>& m) {
    using T = TDemo;
    m.Method(u"Sum", &T::Sum, {u"A", u"B"});
    m.Method(u"Echo", &T::Echo, {u"Text"});
    m.Method(u"Half", &T::Half, {u"Value"});
    m.Method(u"Flip", &T::Flip, {u"Value"});
    m.Method(u"Next", &T::Next, {u"Colour"});
    m.Method(u"Same", &T::Same, {u"Value"});
    m.Method(u"Big", &T::Big, {u"Value"});
    m.Method(u"Fail", &T::Fail, {u"Message"});
    m.Method(u"FailOddly", &T::FailOddly);
    m.Method(u"Twice", &T::Twice, {u"Value"});
    m.Method(u"TitleOf", &T::TitleOf, {u"Other"});
    m.Method(u"Child", &T::Child);
    m.Method(u"Later", &T::Later, {u"Delay", u"Callback"});
    m.Method(u"Collect", &T::Collect, {u"Arguments"});
  });
  const TClassInfo& cls = TDemo::StaticClassInfo();
  // The empty script name keeps the method's own name. Echo and Collect are left out of this list
  // because they are registered below under other names.
  for (const Char* name : {u"Sum", u"Half", u"Flip", u"Next", u"Same", u"Big", u"Fail", u"FailOddly", u"Twice",
                           u"TitleOf", u"Child", u"Later"})
    TDispatchWrapperRegistry::RegisterMethod(cls, name, String());
  TDispatchWrapperRegistry::RegisterMethod(cls, u"Echo", u"Say");
  // Registered as a script function so that Collect receives the whole array instead of one
  // variant per parameter. The name Count is already held by the published property, and a member
  // list refuses a name that is taken, whatever its case.
  TDispatchWrapperRegistry::RegisterScriptFunction(cls, u"Collect", u"Count2");
  TDispatchWrapperRegistry::RegisterIndexedPropertyAccessor(cls, u"Items", AccessorClass<TItemsAccessor>());
}

// Gives each test a new TDemo and a wrapper over it, so changes to its fields do not leak from one
// test to the next. The registrations behind them are shared.
class DispatchWrapperTest : public ::testing::Test {
 protected:
  // Registration precedes wrapping because the wrapper receives its finished member table when it
  // is made.
  void SetUp() override {
    DeclareDemo();
    // The wrapper does not own the object and holds it weakly; FDemo is what keeps it alive during
    // the test.
    FWrapper = TDispatchWrapperRegistry::GetDispatchWrapper(FDemo, false);
    ASSERT_NE(FWrapper, nullptr);
  }
  // Answers DISPID_UNKNOWN for a name that does not resolve, so Call with a misspelt name ends in
  // an error code from Invoke instead of reading an empty id list.
  DISPID Id(const String& name) {
    std::vector<DISPID> ids;
    return FWrapper->GetIDsOfNames({name}, ids) == S_OK ? ids[0] : DISPID_UNKNOWN;
  }
  // Clears FInfo first so that an assertion never sees the error of an earlier call. Without a
  // result pointer the value goes into a local and is dropped.
  HRESULT Call(const String& name, const std::vector<Variant>& args, Variant* result = nullptr) {
    FInfo = TExcepInfo{};
    Variant local;
    return FWrapper->Invoke(Id(name), DISPATCH_METHOD, args, result ? result : &local, &FInfo, nullptr);
  }

  std::shared_ptr<TDemo> FDemo = std::make_shared<TDemo>();
  std::shared_ptr<IDispatch> FWrapper;
  TExcepInfo FInfo;
};

TEST_F(DispatchWrapperTest, MembersAreReachedByNameWithTheirScriptNames) {
  EXPECT_EQ(Id(u"items"), 0);  // the default indexed property
  EXPECT_GT(Id(u"SUM"), 0);
  EXPECT_GT(Id(u"Say"), 0);
  // Echo is public and in the method table, yet unknown here: this wrapper shows methods that are
  // registered or exposed by attribute, and Echo was registered as Say.
  EXPECT_EQ(Id(u"Echo"), DISPID_UNKNOWN);  // registered under another script name only
  EXPECT_GT(Id(u"count"), 0);
  EXPECT_EQ(DispatchCall(*FWrapper, u"Sum", {Variant(2), Variant(40)}), Variant(42));
  EXPECT_EQ(DispatchCall(*FWrapper, u"say", {Variant(u"hi")}), Variant(u"hi"));
  EXPECT_EQ(DispatchGet(*FWrapper, u"Title"), Variant(u"demo"));
  // A put converts the text "21" to the integer property. Method arguments are stricter: Sum
  // refuses "12" in the next test.
  DispatchPut(*FWrapper, u"Count", Variant(u"21"));
  EXPECT_EQ(FDemo->FCount, 21);
  EXPECT_EQ(DispatchGet(*FWrapper, u"Items", {Variant(1)}), Variant(u"one"));
  // A put passes the index values first and the new value last, so this is Items[2] = "deux". Id 0
  // is the default member, which a script reaches without naming it.
  ASSERT_EQ(FWrapper->Invoke(0, DISPATCH_PROPERTYPUT, {Variant(2), Variant(u"deux")}, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(FDemo->FItems[2], u"deux");
  // A script function takes the whole argument array.
  EXPECT_EQ(DispatchCall(*FWrapper, u"Count2", {Variant(1), Variant(u"x"), Variant()}), Variant(3));
}

// Argument and result conversions, one row per rule.
TEST_F(DispatchWrapperTest, ArgumentCompatibilityAndConversions) {
  // For rows that expect an error, Result stays empty and is not compared.
  struct TCase {
    const Char* Method;
    Variant Argument;
    HRESULT Expected;
    Variant Result;
  };
  // The fraction is noon; halving gives 22646.75, which must come back as a plain double and not
  // as a date.
  const double date = 45293.5;
  const TCase cases[] = {
      {u"Sum", Variant(12), S_OK, Variant(13)},
      {u"Sum", Variant(u"12"), DISP_E_TYPEMISMATCH, {}},  // refused before any conversion
      {u"Sum", Variant(true), S_OK, Variant(0)},          // Booleans are integers (-1)
      {u"Sum", Variant::OfType(varSmallint, 5), S_OK, Variant(6)},
      {u"Sum", Variant::OfType(varInt64, 5), S_OK, Variant(6)},
      {u"Sum", Variant::OfType(varByte, 5), DISP_E_TYPEMISMATCH, {}},  // no unsigned type in the group
      {u"Sum", Variant(1.5), DISP_E_TYPEMISMATCH, {}},
      {u"Sum", Variant::Null(), DISP_E_TYPEMISMATCH, {}},
      {u"Say", Variant(u"text"), S_OK, Variant(u"text")},
      {u"Say", Variant(12), S_OK, Variant(u"12")},  // an integer passes as its decimal text
      {u"Say", Variant::OfType(varByte, 7), S_OK, Variant(u"7")},
      {u"Say", Variant(true), DISP_E_TYPEMISMATCH, {}},
      {u"Say", Variant(1.5), DISP_E_TYPEMISMATCH, {}},
      {u"Half", Variant(3.0), S_OK, Variant(1.5)},
      {u"Half", Variant::Date(date), S_OK, Variant(date / 2)},  // dates are floats; the result is VT_R8
      {u"Half", Variant(3), DISP_E_TYPEMISMATCH, {}},
      {u"Flip", Variant(0), S_OK, Variant(true)},
      {u"Flip", Variant(5), S_OK, Variant(false)},  // any non-zero ordinal is true
      {u"Flip", Variant(true), S_OK, Variant(false)},
      {u"Next", Variant(1), S_OK, Variant(2)},
      {u"Next", Variant(7), DISP_E_EXCEPTION, {}},  // outside the enumeration
      {u"Same", Variant(u"abc"), S_OK, Variant(u"abc")},
      {u"Same", Variant::Null(), S_OK, Variant::Null()},
      {u"Big", Variant(5), S_OK, Variant::OfType(varInt64, 5000000000)},
      {u"TitleOf", Variant(), S_OK, Variant(u"(none)")},
      {u"TitleOf", Variant(u"x"), DISP_E_TYPEMISMATCH, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(ToUtf8(String(c.Method) + u"(" + VarTypeAsText(c.Argument.VarType()) + u")"));
    std::vector<Variant> args{c.Argument};
    // Sum takes two arguments, so each of its rows adds 1: 12 gives 13, and True, being -1, gives
    // 0.
    if (String(c.Method) == u"Sum") args.push_back(Variant(1));
    Variant result;
    EXPECT_EQ(Call(c.Method, args, &result), c.Expected);
    if (c.Expected == S_OK) {
      EXPECT_EQ(result, c.Result);
      // The type is compared as well as the value, so that a correct number carried in the wrong
      // variant type still fails.
      EXPECT_EQ(result.VarType(), c.Result.VarType());
    }
  }
}

TEST_F(DispatchWrapperTest, AFailingMemberReachesTheScriptAsAnExceptionWithCode9999) {
  EXPECT_EQ(Call(u"Fail", {Variant(u"it broke")}), DISP_E_EXCEPTION);
  EXPECT_EQ(FInfo.wCode, 9999);
  EXPECT_EQ(FInfo.Description, u"it broke");
  EXPECT_EQ(FInfo.Source, u"EInvalidOperation");
  // Nothing unwinds into the engine, whatever was thrown.
  EXPECT_EQ(Call(u"FailOddly", {}), DISP_E_EXCEPTION);
  EXPECT_EQ(FInfo.wCode, 9999);
  // DispatchCall turns the failed result back into a C++ exception, and the message and the code
  // 9999 must survive that trip. FAIL catches the case where nothing is thrown.
  try {
    DispatchCall(*FWrapper, u"Fail", {Variant(u"again")});
    FAIL();
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message(), u"again");
    EXPECT_EQ(e.Code(), 9999);
  }
}

TEST_F(DispatchWrapperTest, ObjectsTravelWrappedAndComeBackAsThemselves) {
  // The method returns a TDemo, but what the script holds is a dispatch variant wrapping it.
  const Variant child = DispatchCall(*FWrapper, u"Child", {});
  ASSERT_EQ(child.VarType(), varDispatch);
  // Compares object identity: Child returns the same instance on this second call, so a copy made
  // while wrapping would show up as a different pointer.
  EXPECT_EQ(TDispatchWrapperRegistry::ObjectFromVar(child), FDemo->Child());
  EXPECT_EQ(DispatchGet(*child.AsDispatch(), u"Title"), Variant(u"child"));
  // The wrapper handed back is unwrapped into the object the method expects.
  EXPECT_EQ(DispatchCall(*FWrapper, u"TitleOf", {child}), Variant(u"child"));
  EXPECT_EQ(TDispatchWrapperRegistry::ObjectFromVar(Variant(u"x")), nullptr);
}

TEST_F(DispatchWrapperTest, AVarParameterWritesBackThroughAReference) {
  // Variant::Ref shares the variable with the call, so the write-back is seen here: 21 goes in and
  // 42 is stored.
  auto variable = std::make_shared<Variant>(Variant(21));
  EXPECT_EQ(Call(u"Twice", {Variant::Ref(variable)}), S_OK);
  EXPECT_EQ(*variable, Variant(42));
  // A constant parameter leaves the caller's variable alone.
  auto text = std::make_shared<Variant>(Variant(u"kept"));
  Variant result;
  EXPECT_EQ(Call(u"Say", {Variant::Ref(text)}, &result), S_OK);
  EXPECT_EQ(result, Variant(u"kept"));
  EXPECT_EQ(*text, Variant(u"kept"));
}

// Every kind of bad input answers its result code and text; nothing crashes.
TEST_F(DispatchWrapperTest, BadInputAnswersTheRightResult) {
  // Watches the object without keeping it alive, to prove below that it really was destroyed
  // before the orphan wrapper is used.
  std::weak_ptr<TDemo> watch;
  std::shared_ptr<IDispatch> orphan;
  {
    auto gone = std::make_shared<TDemo>();
    watch = gone;
    // With owns false the wrapper must not prolong the object's life. If it held a strong
    // reference, the expired check after this block would fail.
    orphan = TDispatchWrapperRegistry::GetDispatchWrapper(gone, false);
  }
  ASSERT_TRUE(watch.expired());
  struct TCase {
    const char* What;
    std::function<HRESULT(TExcepInfo&)> Run;
    HRESULT Expected;
    const Char* Description;
  };
  // Builds a case that calls Invoke directly. The id, flags and arguments are copied into the
  // returned function because it runs later, in the loop, after these parameters are gone.
  auto invoke = [this](DISPID id, uint16_t flags, std::vector<Variant> args) {
    return [=, this](TExcepInfo& info) {
      Variant r;
      return FWrapper->Invoke(id, flags, args, &r, &info, nullptr);
    };
  };
  // Adapts a registration call that reports errors by raising: the message goes to Description and
  // the result becomes E_FAIL, so such cases fit the same table as the Invoke ones.
  auto raises = [](std::function<void()> f) {
    return [f](TExcepInfo& info) {
      try {
        f();
      } catch (const Exception& e) {
        info.Description = e.Message();
        return E_FAIL;
      }
      return S_OK;
    };
  };
  // Resolved once, before the table is built, since the cases take their ids by value.
  const DISPID sum = Id(u"Sum"), count = Id(u"Count");
  const TCase cases[] = {
      {"unknown name",
       [this](TExcepInfo&) {
         std::vector<DISPID> ids;
         return FWrapper->GetIDsOfNames({u"NoSuchMember"}, ids);
       },
       DISP_E_UNKNOWNNAME, u""},
      {"no names",
       [this](TExcepInfo&) {
         std::vector<DISPID> ids;
         return FWrapper->GetIDsOfNames({}, ids);
       },
       E_INVALIDARG, u""},
      {"named arguments",
       [this](TExcepInfo&) {
         std::vector<DISPID> ids;
         return FWrapper->GetIDsOfNames({u"Sum", u"A"}, ids);
       },
       DISP_E_UNKNOWNNAME, u""},
      {"id -1", invoke(DISPID_UNKNOWN, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND, u""},
      {"no such id", invoke(999, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND, u""},
      {"no access flags", invoke(sum, 0, {}), DISP_E_MEMBERNOTFOUND, u""},
      {"too few arguments", invoke(sum, DISPATCH_METHOD, {Variant(1)}), DISP_E_BADPARAMCOUNT, u""},
      {"too many arguments", invoke(sum, DISPATCH_METHOD, {Variant(1), Variant(2), Variant(3)}), DISP_E_BADPARAMCOUNT,
       u""},
      {"no arguments", invoke(sum, DISPATCH_METHOD, {}), DISP_E_EXCEPTION, u"Parameter count mismatch"},
      {"a parameter scripts cannot pass", invoke(Id(u"Later"), DISPATCH_METHOD, {Variant(5)}), DISP_E_EXCEPTION,
       u"Parameter count mismatch"},
      {"a value that does not convert", invoke(sum, DISPATCH_METHOD, {Variant(u"12"), Variant(1)}), DISP_E_TYPEMISMATCH,
       u""},
      {"a put on a method", invoke(sum, DISPATCH_PROPERTYPUT, {Variant(1)}), E_FAIL, u""},
      {"a put without value", invoke(count, DISPATCH_PROPERTYPUT, {}), DISP_E_BADPARAMCOUNT, u""},
      {"a put of nothing", invoke(count, DISPATCH_PROPERTYPUT, {Variant()}), DISP_E_TYPEMISMATCH, u""},
      {"a put that does not convert", invoke(count, DISPATCH_PROPERTYPUT, {Variant(u"many")}), DISP_E_TYPEMISMATCH,
       u""},
      {"an indexed read without index", invoke(0, DISPATCH_PROPERTYGET, {}), DISP_E_MEMBERNOTFOUND, u""},
      {"an indexed write without index", invoke(0, DISPATCH_PROPERTYPUT, {Variant(u"x")}), E_FAIL, u""},
      {"an index out of range", invoke(0, DISPATCH_PROPERTYGET, {Variant(9)}), DISP_E_EXCEPTION, u""},
      {"a call on a released object",
       [&](TExcepInfo& info) {
         std::vector<DISPID> ids;
         // The names come from the wrapper's own index, not from the object, so lookup still
         // succeeds and the failure only appears at Invoke.
         EXPECT_EQ(orphan->GetIDsOfNames({u"Sum"}, ids), S_OK);  // names outlive the object
         Variant r;
         return orphan->Invoke(ids[0], DISPATCH_METHOD, {Variant(1), Variant(2)}, &r, &info, nullptr);
       },
       DISP_E_EXCEPTION, u"object no longer exists"},
      {"a class wrapper of a class without class table",
       [](TExcepInfo&) {
         return TDispatchWrapperRegistry::GetClassDispatchWrapper(TDemo::StaticClassInfo()) ? S_OK : S_FALSE;
       },
       S_FALSE, u""},
      {"registering a method the table lacks",
       raises([] { TDispatchWrapperRegistry::RegisterMethod(TDemo::StaticClassInfo(), u"Missing", String()); }), E_FAIL,
       u"No RTTI for method : Missing"},
      {"registering a method of a class without table",
       raises([] { TDispatchWrapperRegistry::RegisterMethod(TComponent::StaticClassInfo(), u"Free", String()); }),
       E_FAIL, u"No RTTI for class TComponent"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TExcepInfo info;
    EXPECT_EQ(c.Run(info), c.Expected);
    // An empty Description in the table means that the text is not checked, not that it must be
    // empty.
    if (*c.Description) {
      EXPECT_EQ(info.Description, c.Description);
    }
  }
}

// ---- DispID numbering ----

class TAB : public TObject {
  QL_CLASS(TAB)
 public:
  void A() {}
  void B() {}
};
QL_DEFINE_CLASS(TAB, TObject) {}

// A second accessor that claims to be the default, used to show that only one member can take id
// 0.
class TSecondDefault final : public TIndexedPropertyAccessor {
 public:
  void SetValue(TObject&, const std::vector<Variant>&, const Variant&) override {}
  void GetValue(TObject&, const std::vector<Variant>&, Variant& value) override { value = Variant(u"second"); }
  bool IsDefault() const override { return true; }
};

// The table order is A, B, Items, Other. Items takes 0 and uses up no ordinary number, so the rest
// count 1, 2, 3.
TEST(DispatchWrapperIds, DefaultIndexedPropertyIsZeroAndTheOthersCountFromOne) {
  TRttiMethodTables::Declare<TAB>([](TMethodTableBuilder<TAB>& m) {
    m.Method(u"A", &TAB::A);
    m.Method(u"B", &TAB::B);
  });
  const TClassInfo& cls = TAB::StaticClassInfo();
  TDispatchWrapperRegistry::RegisterMethod(cls, u"A", String());
  TDispatchWrapperRegistry::RegisterMethod(cls, u"B", String());
  // Only names are looked up in this test. TItemsAccessor casts its instance to TDemo, so it must
  // not be read or written through a TAB wrapper.
  TDispatchWrapperRegistry::RegisterIndexedPropertyAccessor(cls, u"Items", AccessorClass<TItemsAccessor>());
  TDispatchWrapperRegistry::RegisterIndexedPropertyAccessor(cls, u"Other", AccessorClass<TSecondDefault>());
  // The wrapper owns the object because nothing else does; the temporary pointer is gone after
  // this statement.
  auto wrapper = TDispatchWrapperRegistry::GetDispatchWrapper(std::make_shared<TAB>(), true);
  std::vector<DISPID> ids;
  // A failed lookup gives -2, which matches none of the expected ids.
  auto id = [&](const String& name) { return wrapper->GetIDsOfNames({name}, ids) == S_OK ? ids[0] : -2; };
  EXPECT_EQ(id(u"Items"), 0);
  EXPECT_EQ(id(u"A"), 1);
  EXPECT_EQ(id(u"B"), 2);
  EXPECT_EQ(id(u"Other"), 3);  // a second default gets an ordinary id
}

class TOwnerForm : public TComponent {
  QL_CLASS(TOwnerForm)
 public:
  int FWidth = 1, FHeight = 2;
  String FCaption;
};
// The order of these lines sets the ids: Width 1, Height 2, Caption 3.
QL_DEFINE_CLASS(TOwnerForm, TComponent) {
  b.Integer(u"Width", &TOwnerForm::FWidth);
  b.Integer(u"Height", &TOwnerForm::FHeight);
  b.String(u"Caption", &TOwnerForm::FCaption);
}

TEST(DispatchWrapperIds, OwnedComponentsFollowTheMembersAfterAGap) {
  auto form = std::make_shared<TOwnerForm>();
  // The form owns what Create makes, and the components are numbered in the order they are
  // created.
  form->Create<TEdit>(u"NameEdit");
  form->Create<TCheckBox>(u"EnabledBox");
  auto wrapper = TDispatchWrapperRegistry::GetDispatchWrapper(form, false);
  std::vector<DISPID> ids;
  ASSERT_EQ(wrapper->GetIDsOfNames({u"Caption"}, ids), S_OK);
  EXPECT_EQ(ids[0], 3);
  ASSERT_EQ(wrapper->GetIDsOfNames({u"nameedit"}, ids), S_OK);
  // Members end at 3 and id 4 is skipped, so NameEdit gets 5 and EnabledBox 6. The last check of
  // this test confirms that 4 answers no member.
  EXPECT_EQ(ids[0], 5);
  ASSERT_EQ(wrapper->GetIDsOfNames({u"ENABLEDBOX"}, ids), S_OK);
  EXPECT_EQ(ids[0], 6);
  Variant box;
  ASSERT_EQ(wrapper->Invoke(6, DISPATCH_PROPERTYGET, {}, &box, nullptr, nullptr), S_OK);
  // Component positions count from 0, so id 6 is component 1. Reading it gives a wrapper, which is
  // unwrapped to compare the object itself.
  EXPECT_EQ(TDispatchWrapperRegistry::ObjectFromVar(box).get(), form->GetComponent(1));
  EXPECT_EQ(wrapper->Invoke(4, DISPATCH_PROPERTYGET, {}, &box, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
}

// ---- the member cache ----

class TCached : public TObject {
  QL_CLASS(TCached)
 public:
  int FCount = 1;
  int Ping() const { return 7; }
};
QL_DEFINE_CLASS(TCached, TObject) { b.Integer(u"Count", &TCached::FCount); }

// Adds nothing to TCached but has a name of its own, and so its own entry in the member cache.
class TCachedPublic : public TCached {
  QL_CLASS(TCachedPublic)
};
QL_DEFINE_CLASS(TCachedPublic, TCached) {}

TEST(DispatchWrapperCache, TheFirstScanOfAClassFixesItsTable) {
  TRttiMethodTables::Declare<TCached>([](TMethodTableBuilder<TCached>& m) { m.Method(u"Ping", &TCached::Ping); });
  std::vector<DISPID> ids;
  // This scan, made without public methods, is the one that is cached. The test depends on TCached
  // not being wrapped anywhere earlier in the process.
  auto first = TDispatchWrapperRegistry::GetDispatchWrapper(std::make_shared<TCached>(), true);
  EXPECT_EQ(first->GetIDsOfNames({u"Ping"}, ids), DISP_E_UNKNOWNNAME);  // public methods are not shown
  // GetDispatchWrapper3 asks for public methods, but the table is already fixed, so Ping stays
  // unknown while the published Count is still found.
  auto later = TDispatchWrapperRegistry::GetDispatchWrapper3(std::make_shared<TCached>(), false, true);
  EXPECT_EQ(later->GetIDsOfNames({u"Ping"}, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(later->GetIDsOfNames({u"Count"}, ids), S_OK);
  // A class first wrapped with public methods shows them, inherited ones included.
  auto other = TDispatchWrapperRegistry::GetDispatchWrapper3(std::make_shared<TCachedPublic>(), false, true);
  EXPECT_EQ(DispatchCall(*other, u"Ping"), Variant(7));
}

class TRunner : public TObject {
  QL_CLASS(TRunner)
 public:
  void Run() {}
  void RunAll() {}
  void Stop() {}
  void Secret() {}
  void Hidden() {}
};
QL_DEFINE_CLASS(TRunner, TObject) {}

TEST(DispatchWrapperCache, ExposureAttributesDecideWhichMethodsAClassShows) {
  TRttiMethodTables::Declare<TRunner>([](TMethodTableBuilder<TRunner>& m) {
    // The given text is "RunAll", yet the test expects both Run and RunAll to be missing. The
    // property test below shows the same with "BC", which takes out B.
    m.ExposeMethods(true, u"RunAll", false, true);
    m.Method(u"Run", &TRunner::Run);
    m.Method(u"RunAll", &TRunner::RunAll);
    // The alias replaces the method's name: scripts find Halt, and Stop is unknown.
    m.Method(u"Stop", &TRunner::Stop).Alias(u"Halt");
    m.Method(u"Secret", &TRunner::Secret).Protected();
    m.Method(u"Hidden", &TRunner::Hidden).Hide();
  });
  // The attribute wins over the wrapper's filter (none here).
  auto wrapper = TDispatchWrapperRegistry::GetDispatchWrapper(std::make_shared<TRunner>(), true);
  std::vector<DISPID> ids;
  for (const Char* name : {u"Run", u"RunAll", u"Stop", u"Secret", u"Hidden"}) {
    SCOPED_TRACE(ToUtf8(name));
    EXPECT_EQ(wrapper->GetIDsOfNames({name}, ids), DISP_E_UNKNOWNNAME);
  }
  EXPECT_EQ(wrapper->GetIDsOfNames({u"Halt"}, ids), S_OK);
}

class TShown : public TObject {
  QL_CLASS(TShown)
 public:
  int FA = 1, FB = 2, FC = 3;
};
QL_DEFINE_CLASS(TShown, TObject) {
  b.Integer(u"A", &TShown::FA);
  b.Integer(u"B", &TShown::FB);
  b.Integer(u"C", &TShown::FC);
}

TEST(DispatchWrapperCache, PropertyAttributesRenameLeaveOutOrForceProperties) {
  TRttiMethodTables::Declare<TShown>([](TMethodTableBuilder<TShown>& m) {
    m.ExposeProperties(true, u"BC", true, false);
    // Like a method alias, this renames: the value 1 is found under Alpha and no longer under A.
    m.Property(u"A").Alias(u"Alpha");
    m.Property(u"C").Expose(u"Gamma");  // shown although its name is excluded
  });
  auto wrapper = TDispatchWrapperRegistry::GetDispatchWrapper(std::make_shared<TShown>(), true);
  std::vector<DISPID> ids;
  EXPECT_EQ(DispatchGet(*wrapper, u"Alpha"), Variant(1));
  EXPECT_EQ(DispatchGet(*wrapper, u"Gamma"), Variant(3));
  for (const Char* name : {u"A", u"B", u"C"}) {
    SCOPED_TRACE(ToUtf8(name));
    EXPECT_EQ(wrapper->GetIDsOfNames({name}, ids), DISP_E_UNKNOWNNAME);
  }
}

// Two classes of one simple name share a member table; a member of the one never runs on the other.
namespace first {
class TTwin : public TObject {
  QL_CLASS(TTwin)
 public:
  String FLabel = u"first";
};
QL_DEFINE_CLASS(TTwin, TObject) { b.String(u"Label", &TTwin::FLabel); }
}  // namespace first
namespace second {
class TTwin : public TObject {
  QL_CLASS(TTwin)
 public:
  int FNumber = 2;
};
QL_DEFINE_CLASS(TTwin, TObject) { b.Integer(u"Number", &TTwin::FNumber); }
}  // namespace second

TEST(DispatchWrapperCache, AMemberOfAnotherClassOfTheSameNameIsRefused) {
  // This object has to be wrapped first: its scan fills the entry for the name TTwin, and the
  // second class then receives that table, with Label and without Number.
  auto one = TDispatchWrapperRegistry::GetDispatchWrapper(std::make_shared<first::TTwin>(), true);
  EXPECT_EQ(DispatchGet(*one, u"Label"), Variant(u"first"));
  auto two = TDispatchWrapperRegistry::GetDispatchWrapper(std::make_shared<second::TTwin>(), true);
  std::vector<DISPID> ids;
  ASSERT_EQ(two->GetIDsOfNames({u"Label"}, ids), S_OK);  // the shared table
  Variant r;
  // The name resolves but the access must be refused, because reading FLabel from an object of the
  // other class would touch memory of another layout. A read answers member not found, a put
  // E_FAIL.
  EXPECT_EQ(two->Invoke(ids[0], DISPATCH_PROPERTYGET, {}, &r, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(two->Invoke(ids[0], DISPATCH_PROPERTYPUT, {Variant(u"x")}, nullptr, nullptr, nullptr), E_FAIL);
}

// ---- class wrappers, global wrappers ----

class TMade : public TObject {
  QL_CLASS(TMade)
 public:
  TMade() = default;
  explicit TMade(int size) : FSize(size) {}
  int FSize = 0;
  static String Version() { return u"1.2"; }
};
QL_DEFINE_CLASS(TMade, TObject) { b.Integer(u"Size", &TMade::FSize); }

TEST(DispatchWrapperClasses, AClassWrapperShowsConstructorsAndClassMethods) {
  TRttiMethodTables::Declare<TMade>([](TMethodTableBuilder<TMade>& m) {
    m.Constructor<int>(u"Create", {u"Size"});
    m.ClassMethod(u"Version", &TMade::Version);
  });
  // Without this registration GetClassDispatchWrapper answers none, as the TDemo case above shows.
  // The null filter leaves the choice of members unchanged.
  TDispatchWrapperRegistry::RegisterClass(TMade::StaticClassInfo(), nullptr);
  auto cls = TDispatchWrapperRegistry::GetClassDispatchWrapper(TMade::StaticClassInfo());
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(DispatchCall(*cls, u"Version"), Variant(u"1.2"));
  // The constructor is called like any other member, here with FSize 5, and its new object comes
  // back wrapped.
  Variant made = DispatchCall(*cls, u"Create", {Variant(5)});
  ASSERT_EQ(made.VarType(), varDispatch);
  // A constructed object is owned by its wrapper.
  EXPECT_EQ(DispatchGet(*made.AsDispatch(), u"Size"), Variant(5));
}

class TGreeter : public TObject {
  QL_CLASS(TGreeter)
 public:
  String Greet(const String& name) const { return u"Hello " + name; }
};
QL_DEFINE_CLASS(TGreeter, TObject) {}

class TSelfDispatch : public TObject, public TQLInterfacedDispatchWrapper {
  QL_CLASS(TSelfDispatch)
};
QL_DEFINE_CLASS(TSelfDispatch, TObject) {}

TEST(DispatchWrapperClasses, GlobalWrappersAndObjectsThatAreTheirOwnDispatch) {
  TRttiMethodTables::Declare<TGreeter>(
      [](TMethodTableBuilder<TGreeter>& m) { m.Method(u"Greet", &TGreeter::Greet, {u"Name"}); });
  // Greet is never registered on its own; the public methods of a global-function class are shown
  // as they are.
  TDispatchWrapperRegistry::RegisterGlobalWrapper(TGreeter::StaticClassInfo());
  auto global = TDispatchWrapperRegistry::CreateGlobalWrapper(TGreeter::StaticClassInfo());
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(DispatchCall(*global, u"Greet", {Variant(u"you")}), Variant(u"Hello you"));

  auto self = std::make_shared<TSelfDispatch>();
  // With the instance check on, an object that is already a dispatch is returned unchanged. The
  // cast turns the pointer into the IDispatch base so that both sides have one type.
  EXPECT_EQ(TDispatchWrapperRegistry::GetDispatchWrapper(self, false), std::static_pointer_cast<IDispatch>(self));
  // With the check off the same object gets a separate wrapper, whose target still leads back to
  // it. The local pointer keeps it alive, as the wrapper does not own it.
  auto wrapped = TDispatchWrapperRegistry::GetDispatchWrapper2(self, false, false);
  EXPECT_NE(wrapped, std::static_pointer_cast<IDispatch>(self));
  EXPECT_EQ(RttiDispatchTarget(wrapped), self);
}

}  // namespace dwtest
}  // namespace ql

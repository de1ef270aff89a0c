/*
 * Exercises the string list, property store, action contexts, variables list, environment block
 * and file reader, mostly the way a script reaches them: through IDispatch and member names. Each
 * object comes from its class's Create, and one shared pointer is then cast to whichever interface
 * a step needs, so a change made through one view can be read back through another. Builder
 * interfaces fill or initialise what the reading interfaces expose. Failures are checked on both
 * routes, as typed C++ exceptions from direct calls and as result codes or exceptions from calls
 * by name.
 */
#include "core/reflection/ActionCtx.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/rtl/Environment.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

TEST(ActionCtx, CreatorsMakeTheirClassesAndRefuseUnknownIds) {
  EXPECT_NE(CoStringsImpl::Create(), nullptr);
  EXPECT_NE(CoIteratorItemsImpl::Create(), nullptr);
  EXPECT_NE(CoPropertyStoreImpl::Create(), nullptr);
  EXPECT_NE(CoPropertyImpl::Create(), nullptr);
  EXPECT_NE(CoCustomActionExecuteContext::Create(), nullptr);
  EXPECT_NE(CoFileReaderImpl::Create(), nullptr);
  // The store's object also builds it.
  EXPECT_NE(std::dynamic_pointer_cast<IPropertyStoreBuilder>(CoPropertyStoreImpl::Create()), nullptr);

  // A well-formed id that no class is registered under, so the error has to come from the class
  // lookup and not from parsing the text.
  TGUID unknown;
  ASSERT_TRUE(TryStringToGUID(u"{00000000-1111-2222-3333-444444444444}", unknown));
  try {
    CreateComObject(unknown);
    FAIL();
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), REGDB_E_CLASSNOTREG);
  }
  // Pins the class id as text; clients that create the store by id depend on it staying the same.
  EXPECT_EQ(GUIDToString(CLASS_PropertyStoreImpl), u"{1829B7FE-CA4D-441C-9F52-BA60B59F138D}");
}

TEST(ActionCtx, StringsObjectByNameWithErrors) {
  std::shared_ptr<IStringsObject> strings = CoStringsImpl::Create();
  auto d = std::dynamic_pointer_cast<IDispatch>(strings);
  DispatchCall(*d, u"add", {Variant(u"one")});
  DispatchCall(*d, u"ADD", {Variant(u"Two")});
  EXPECT_EQ(DispatchGet(*d, u"Count").AsInteger(), 2);
  // Indexes start at 0, so 1 is the second string, and its own casing is kept although look-ups
  // ignore case.
  EXPECT_EQ(DispatchGet(*d, u"Strings", {Variant(1)}).AsString(), u"Two");
  EXPECT_EQ(DispatchCall(*d, u"IndexOf", {Variant(u"TWO")}).AsInteger(), 1);
  // Assigning CommaText replaces the list: appending would give 4 entries. The quotes keep the
  // blank inside one item, so the text splits into a and b c.
  DispatchPut(*d, u"CommaText", Variant(u"a,\"b c\""));
  EXPECT_EQ(strings->Count(), 2);
  EXPECT_EQ(strings->Get(1), u"b c");

  // The list holds two strings, so index 5 is out of range. The list's own message must survive
  // the trip through dispatch and come back as the text of EOleException.
  try {
    DispatchGet(*d, u"Item", {Variant(5)});
    FAIL();
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message(), u"List index out of bounds (5)");
  }
  std::vector<DISPID> ids;
  EXPECT_EQ(d->GetIDsOfNames({u"NoSuchMember"}, ids), DISP_E_UNKNOWNNAME);
  // A placeholder context answers no names.
  auto ctx = std::dynamic_pointer_cast<IDispatch>(CoCustomActionMailbox::Create());
  EXPECT_EQ(ctx->GetIDsOfNames({u"Count"}, ids), DISP_E_UNKNOWNNAME);
}

TEST(ActionCtx, StorePropertiesKeepTheirTypes) {
  std::shared_ptr<IPropertyStore> store = CoPropertyStoreImpl::Create();
  auto builder = std::dynamic_pointer_cast<IPropertyStoreBuilder>(store);
  builder->AddProperty(u"Text", pstString, Variant(u"hello"));
  // Values arrive as text and are converted to the declared type when added: "42" is stored as an
  // integer, and the empty text given to Flag becomes False.
  builder->AddProperty(u"Count", pstInteger, Variant(u"42"));
  builder->AddProperty(u"Flag", pstBoolean, Variant(u""));
  builder->AddProperty(u"Ratio", pstDouble, Variant(u"2.5"));
  builder->AddProperty(u"When", pstDateTime, Variant(u""));
  ASSERT_EQ(store->Count(), 5);
  EXPECT_EQ(store->IndexOf(u"count"), 1);
  // FindProperty answers null for an unknown name, whereas GetValue raises EListError for one;
  // callers of FindProperty must test the result.
  EXPECT_EQ(store->FindProperty(u"nope"), nullptr);

  IPropertyPtr count = store->FindProperty(u"COUNT");
  EXPECT_EQ(count->Get_Value().VarType(), varInteger);
  EXPECT_EQ(count->Get_AsInteger(), 42);
  EXPECT_THROW(count->Set_AsString(u"abc"), EVariantTypeCastError);
  EXPECT_EQ(count->Get_AsInteger(), 42);  // a failed set keeps the value

  IPropertyPtr flag = store->Get_Item(2);
  EXPECT_FALSE(flag->Get_AsBoolean());
  flag->Set_AsString(u"True");
  EXPECT_EQ(flag->Get_AsString(), u"True");

  IPropertyPtr when = store->Get_Item(4);
  // A date is a day count with the time as its fraction, so .5 means noon. Setting it as a float
  // keeps the property's type varDate.
  when->Set_AsFloat(45000.5);
  EXPECT_EQ(when->Get_Value().VarType(), varDate);
  EXPECT_DOUBLE_EQ(when->Get_AsFloat(), 45000.5);

  // By name through the store and the property objects.
  auto d = std::dynamic_pointer_cast<IDispatch>(store);
  // The variant holds the store's own property object, not a copy: writing 0.25 through it shows
  // up in item 3 of the store.
  Variant ratio = DispatchCall(*d, u"FindProperty", {Variant(u"ratio")});
  EXPECT_DOUBLE_EQ(DispatchGet(*ratio.AsDispatch(), u"Value").AsDouble(), 2.5);
  DispatchPut(*ratio.AsDispatch(), u"AsFloat", Variant(0.25));
  EXPECT_EQ(store->Get_Item(3)->Get_AsString(), u"0.25");

  builder->Clear();
  EXPECT_EQ(store->Count(), 0);
}

TEST(ActionCtx, ContextsCarryWhatTheHookIsGivenAndCollectErrors) {
  std::shared_ptr<IPropertyStore> store = CoPropertyStoreImpl::Create();
  std::dynamic_pointer_cast<IPropertyStoreBuilder>(store)->AddProperty(u"Target", pstString, Variant(u"out"));
  auto info = std::dynamic_pointer_cast<IDispatch>(CoStringsImpl::Create());
  std::shared_ptr<ICustomActionValidateContext> validate = CoCustomActionValidateContext::Create();
  // The builder is a second interface of the same context, so what Initialise is given here is
  // what the validating side reads later.
  auto builder = std::dynamic_pointer_cast<ICustomActionContextBuilder>(validate);
  ASSERT_NE(builder, nullptr);
  builder->Initialise(info, store, nullptr, nullptr, nullptr);
  auto d = std::dynamic_pointer_cast<IDispatch>(validate);
  Variant properties = DispatchGet(*d, u"PropertyStore");
  ASSERT_NE(properties.AsDispatch(), nullptr);
  EXPECT_EQ(DispatchCall(*properties.AsDispatch(), u"ValueAsText", {Variant(u"target")}).AsString(), u"out");
  // The context passes on the very store it was given, so a write by name through the context is
  // visible in the test's own pointer.
  DispatchCall(*properties.AsDispatch(), u"SetValue", {Variant(u"Target"), Variant(u"new")});
  EXPECT_EQ(store->ValueAsText(u"Target"), u"new");
  EXPECT_THROW(store->GetValue(u"Missing"), EListError);
  EXPECT_EQ(DispatchGet(*d, u"ActionInfo").AsDispatch(), info);
  // A part handed over as null reads as an Empty variant by name, which a script can test for.
  EXPECT_TRUE(DispatchGet(*d, u"FileSets").IsEmpty());
  // The first argument names the property and the second is the message; ErrorMessage gives back
  // the message alone.
  DispatchCall(*d, u"AddError", {Variant(u"Target"), Variant(u"must not be empty")});
  ASSERT_EQ(validate->ErrorCount(), 1);
  EXPECT_EQ(validate->ErrorMessage(0), u"must not be empty");
  builder->Initialise(nullptr, nullptr, nullptr, nullptr, nullptr);  // released
  EXPECT_EQ(validate->PropertyStore(), nullptr);
  std::shared_ptr<ICustomActionExecuteContext> execute = CoCustomActionExecuteContext::Create();
  EXPECT_NE(std::dynamic_pointer_cast<ICustomActionContextBuilder>(execute), nullptr);
}

TEST(ActionCtx, VariablesEnvironmentAndFilesThroughDispatch) {
  auto vars = std::dynamic_pointer_cast<IDispatch>(CoVariablesList::Create());
  DispatchCall(*vars, u"Add", {Variant(u"Out")});
  // Names are compared without case and duplicates are not added, so Out and OUT leave a count of
  // 1.
  DispatchCall(*vars, u"add", {Variant(u"OUT")});
  EXPECT_EQ(DispatchGet(*vars, u"Count").AsInteger(), 1);
  EXPECT_NE(std::dynamic_pointer_cast<IVariablesListBuilder>(vars), nullptr);

  // The variable exists only while the block is created. Deleting it before the read proves that
  // the block took a copy of the process environment, and also leaves the process as it was.
  TEnvironment::Set(u"QL_CTX_TEST", u"from process");
  std::shared_ptr<ICustomEnvironmentBlock> env = CoEnvironmentBlock::Create();
  TEnvironment::Delete(u"QL_CTX_TEST");
  auto priv = std::dynamic_pointer_cast<ICustomEnvironmentBlockPrivate>(env);
  ASSERT_NE(priv, nullptr);
  // Loading the process variables does not count as a change; only a later SetVariable does.
  EXPECT_FALSE(priv->GetChanged());
  auto e = std::dynamic_pointer_cast<IDispatch>(env);
  EXPECT_EQ(DispatchCall(*e, u"GetVariable", {Variant(u"QL_CTX_TEST")}).AsString(), u"from process");
  DispatchCall(*e, u"SetVariable", {Variant(u"QL_CTX_NEW"), Variant(u"1")});
  EXPECT_TRUE(priv->GetChanged());
  // The text form is one NAME=value entry per variable, each ended by CR LF.
  EXPECT_NE(priv->GetVariablesText().find(u"QL_CTX_NEW=1\r\n"), String::npos);
  // The equals sign separates name from value in the text form, so a name containing one is
  // refused.
  EXPECT_THROW(env->SetVariable(u"A=B", u"x"), EListError);

  testsupport::TTempFolder folder;
  const std::string path = folder.Str() + "/lines.txt";
  // The stream is a temporary that closes at the end of this statement, so both lines are on disk
  // before the reader opens the file.
  std::ofstream(path) << "first\nsecond\n";
  auto reader = std::dynamic_pointer_cast<IDispatch>(CoFileReaderImpl::Create());
  DispatchCall(*reader, u"Open", {Variant(FromUtf8(path))});
  EXPECT_EQ(DispatchCall(*reader, u"ReadLine", {}).AsString(), u"first");
  EXPECT_EQ(DispatchCall(*reader, u"ReadLine", {}).AsString(), u"second");
  // The newline after second ends that line and does not start an empty third one, so EOF is
  // already true after two reads.
  EXPECT_TRUE(DispatchGet(*reader, u"EOF").AsBoolean());
  auto strings = std::dynamic_pointer_cast<IDispatch>(CoStringsImpl::Create());
  DispatchCall(*strings, u"LoadFromFile", {Variant(FromUtf8(path))});
  EXPECT_EQ(DispatchGet(*strings, u"Count").AsInteger(), 2);
  EXPECT_THROW(DispatchCall(*strings, u"LoadFromFile", {Variant(FromUtf8(path + ".missing"))}), Exception);
}

}  // namespace
}  // namespace ql

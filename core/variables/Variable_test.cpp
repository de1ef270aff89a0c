// Tests of variables: typed storage, reading, resets, the environment mirror, the stored form,
// secrets and proxies.
#include "core/variables/Variable.h"
#include "core/variables/AntiRecursion.h"

#include <gtest/gtest.h>

#include "core/foundation/SecretValues.h"
#include "core/variables/Exceptions.h"
#include "core/variables/TestSupport.h"
#include "core/variables/expressions/Expander.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Environment.h"

namespace ql {
namespace {

using vartest::NewNamespace;

// The type is set before the default, so the default reaches a variable that already knows its
// type. Scope and namespace are left alone; a test that depends on them sets them itself.
std::shared_ptr<TVariable> NewVar(const String& name, TVariableType type, const String& def = u"") {
  auto v = std::make_shared<TVariable>();
  v->SetName(name);
  v->SetVariableType(type);
  v->SetDefaultValue(def);
  return v;
}

// An expander that counts its calls and answers a fixed text.
struct TCannedExpander {
  String answer;
  int calls = 0;
  // The function captures this object by address, so the expander must outlive every variable that
  // may still call it. It reads the answer at call time, so a test can change the answer between
  // two reads.
  TVariableExpanderFunc Func() {
    return [this](bool, const IVariableNameSpacePtr&, const IVariableAntiRecursionPtr&, const String&, bool) {
      ++calls;
      return answer;
    };
  }
};

// A project root that stores its secrets with a chosen algorithm.
class TFakeRoot : public TSerializableObject, public IProjectCryptoAlgorithm {
 public:
  explicit TFakeRoot(TCryptoAlgorithm a) : algorithm(a) {}
  TCryptoAlgorithm GetCryptoAlgorithm() const override { return algorithm; }
  TCryptoAlgorithm algorithm;
};

}  // namespace

// The default expands to "abc", which is no integer, so the reset gets through expansion and fails
// only when the result is converted.
TEST(Variable, ConversionFailuresNameTheVariableAndType) {
  auto v = NewVar(u"X", btInteger, u"%Other%");
  TCannedExpander exp{u"abc"};
  try {
    v->Reset(exp.Func(), std::make_shared<TVariableAntiRecursion>(), true);
    FAIL() << "no exception";
  } catch (const EVariableResetException& e) {
    EXPECT_EQ(e.VariableName(), u"X");
    const String prefix = u"Variable X Is of Type Integer\r\nFailed to set the value : ";
    // Only the start is compared, because the conversion's own message follows and its wording is
    // not fixed here.
    EXPECT_EQ(e.Message().substr(0, prefix.size()), prefix);
    EXPECT_GT(e.Message().size(), prefix.size());  // followed by the conversion's message
  }
  // The same bad text given directly, without a reset, raises the type exception instead of the
  // reset exception.
  EXPECT_THROW(v->SetAsVariant(Variant(u"abc")), EVariableTypeException);

  auto s = NewVar(u"S", btString);
  // An array has no text form, so even a string variable refuses it.
  EXPECT_THROW(s->SetAsVariant(Variant::Array({Variant(1)})), EVariableTypeException);
  try {
    s->SetAsVariant(Variant::Array({}));
  } catch (const EVariableTypeException& e) {
    EXPECT_EQ(e.Message(), u"Variable S Is of Type String\r\nFailed to set the value : Cannot convert value to string");
  }
}

// A default given as a variant that is no text is kept as that variant, by a clone too, until a
// text replaces it; the group and comment beside it stay as they are.
TEST(Variable, NonTextDefaultVariantKeptUntilATextReplacesIt) {
  auto v = NewVar(u"N", btVariant, u"old");
  v->SetComment(u"why");
  v->SetDefaultVariantValue(Variant(42));
  const auto clone = std::dynamic_pointer_cast<TCustomVariable>(v->Clone());
  ASSERT_TRUE(clone);
  // The original and its clone go through the same checks, so a clone that kept only the text "42"
  // would fail on the variant type.
  for (const std::shared_ptr<TCustomVariable>& each : {std::shared_ptr<TCustomVariable>(v), clone}) {
    // Compared with the type of a fresh Variant(42), so the test does not depend on which integer
    // width the variant picks.
    EXPECT_EQ(each->GetDefaultVariantValue().VarType(), Variant(42).VarType());
    EXPECT_EQ(each->GetDefaultVariantValue().AsInteger(), 42);
    EXPECT_EQ(each->GetDefaultValue(), u"42");
    EXPECT_EQ(each->GetComment(), u"why");
  }
  v->SetDefaultValue(u"text");
  EXPECT_TRUE(v->GetDefaultVariantValue().IsString());
  EXPECT_EQ(v->GetDefaultValue(), u"text");
  // The number is set first so that the text given next, through the same variant setter, has a
  // non-text default to replace.
  v->SetDefaultVariantValue(Variant(7));
  v->SetDefaultVariantValue(Variant(String(u"again")));
  EXPECT_EQ(v->GetDefaultValue(), u"again");
  EXPECT_EQ(v->GetComment(), u"why");
}

TEST(Variable, TypedValuesAndTheirTexts) {
  // One row per conversion: the input is always text, an empty format asks for the type's own
  // text, and varType is what the stored value must have become.
  struct Case {
    TVariableType type;
    const char16_t* input;
    const char16_t* format;
    const char16_t* text;
    uint16_t varType;
  } cases[] = {
      {btInteger, u"42", u"", u"42", varInt64},
      {btInteger, u"42", u"[%5d]", u"[   42]", varInt64},
      {btDouble, u"0.1", u"", u"0.1", varDouble},
      {btDouble, u"2.5", u"%.2f", u"2.50", varDouble},
      {btBoolean, u"true", u"", u"True", varBoolean},
      {btBoolean, u"0", u"", u"False", varBoolean},
      {btString, u"abc", u"<%s>", u"<abc>", varUString},
      {btDateTime, u"2021-03-04T05:06:07", u"yyyy-mm-dd hh:nn:ss", u"2021-03-04 05:06:07", varDate},
      {btDateTime, u"2021-03-04 05:06:07", u"yyyy-mm-dd hh:nn:ss", u"2021-03-04 05:06:07", varDate},
      {btDateTime, u"3/4/2021", u"yyyy-mm-dd", u"2021-03-04", varDate},
  };
  // The format shapes only the text, never the stored value: 42 under "[%5d]" is padded to five
  // places and reads "[   42]", while the variant stays varInt64. Dates are accepted in ISO form
  // with a T or a blank, and in month-first form, so 3/4/2021 is the fourth of March.
  for (const auto& c : cases) {
    auto v = NewVar(u"V", c.type);
    v->SetFormatString(c.format);
    v->SetAsVariant(Variant(c.input));
    EXPECT_EQ(v->GetAsString(), c.text) << ToUtf8(c.input);
    EXPECT_EQ(v->GetAsVariant().VarType(), c.varType) << ToUtf8(c.input);
    EXPECT_TRUE(v->CanConvertToString());
  }
  auto var = NewVar(u"V", btVariant);
  // An array is a legal value of a btVariant variable. It has no text, so CanConvertToString says
  // no and GetAsString gives an empty text instead of throwing.
  var->SetAsVariant(Variant::Array({}));
  EXPECT_FALSE(var->CanConvertToString());
  EXPECT_EQ(var->GetAsString(), u"");
}

TEST(Variable, CanonicalPathsOnlyThroughTheTypedSetter) {
  auto v = NewVar(u"P", btString);
  v->SetCanonicalizePath(true);
  // The ".." cancels the "b" before it, leaving C:, a and c.
  v->SetAsVariant(Variant(u"C:\\a\\b\\..\\c"));
  EXPECT_EQ(v->GetAsString(), u"C:/a/c");  // path routines write the Linux separator
  // "." disappears, "y/.." cancels out, and the trailing separator is kept.
  v->SetAsVariant(Variant(u"/x/./y/../z/"));
  EXPECT_EQ(v->GetAsString(), u"/x/z/");
  // SetAsString stores the text untouched although the flag is still on.
  v->SetAsString(u"C:\\a\\b\\..\\c");
  EXPECT_EQ(v->GetAsString(), u"C:\\a\\b\\..\\c");
}

TEST(Variable, EnvironmentMirror) {
  auto v = NewVar(u"QLTEST_VAR_ENV", btString);
  // Switched on before the value is set, so that the set also writes the environment.
  v->SetMakeEnv(true);
  v->SetAsString(u"hello");
  EXPECT_EQ(TEnvironment::GetValue(u"QLTEST_VAR_ENV"), u"hello");
  // Changed behind the variable's back, to show that a read does not return a value remembered
  // from the last set.
  TEnvironment::Set(u"QLTEST_VAR_ENV", u"outside");
  EXPECT_EQ(v->GetAsString(), u"outside");  // reads go to the environment
  // An empty text removes the entry from the environment; it does not leave one with an empty
  // value.
  v->SetAsString(u"");
  String dummy;
  EXPECT_FALSE(TEnvironment::Get(u"QLTEST_VAR_ENV", dummy));

  auto e = NewVar(u"QLTEST_VAR_ENV2", btString);
  e->SetVariableScope(vtEnvironment);
  TEnvironment::Set(u"QLTEST_VAR_ENV2", u"TRUE");
  // In environment scope the text "TRUE" comes back as a boolean, even though the variable was
  // declared btString.
  const Variant b = e->GetAsVariant();
  EXPECT_EQ(b.VarType(), varBoolean);
  EXPECT_TRUE(b.AsBoolean());
  // An environment-scope reset takes the default as it stands and writes it back.
  e->SetDefaultValue(u"%NOT_EXPANDED%");
  TCannedExpander exp{u"expanded"};
  // The count of zero calls shows that the expander is not consulted, so the percent signs reach
  // the environment literally. A null guard is accepted here.
  e->Reset(exp.Func(), nullptr, true);
  EXPECT_EQ(exp.calls, 0);
  EXPECT_EQ(TEnvironment::GetValue(u"QLTEST_VAR_ENV2"), u"%NOT_EXPANDED%");
  // The environment belongs to the whole process, so an entry left behind would be visible to
  // later tests.
  TEnvironment::Delete(u"QLTEST_VAR_ENV2");
}

TEST(Variable, MacrosRecomputeOnEveryReadAndIgnoreSets) {
  auto v = NewVar(u"M", btVariant, u"%x%");
  v->SetIsMacro(true);
  TCannedExpander exp{u"7"};
  v->SetExpander(exp.Func());
  // A set on a macro has no effect and raises no error; the next read still expands the default.
  v->SetAsVariant(Variant(u"ignored"));
  EXPECT_EQ(v->GetAsString(), u"7");
  exp.answer.assign(1, u'8');  // (assigning a literal trips a false -Wrestrict in g++ 12)
  // The second read must see the changed answer, so nothing may be cached from the first. The text
  // "8" also converts to an integer on request.
  EXPECT_EQ(v->GetAsVariant().AsInteger(), 8);
  // Two reads, two calls: neither installing the expander nor the ignored set runs an expansion.
  EXPECT_EQ(exp.calls, 2);
}

TEST(Variable, ResetRefusesAVariableAlreadyOnTheGuard) {
  auto v = NewVar(u"Loop", btString, u"x");
  v->SetNamespace(u"Project");
  auto guard = std::make_shared<TVariableAntiRecursion>();
  // The entry is pushed in lower case while the variable is Project.Loop, so the guard must
  // recognise it in spite of the case.
  guard->TryPushVariable(u"project.loop");
  TCannedExpander exp{u"y"};
  try {
    v->Reset(exp.Func(), guard, true);
    FAIL();
  } catch (const EVariableResetException&) {
    // This handler stands before the one for Exception, so a recursion error wrapped as a reset
    // failure fails the test instead of passing as the plain error.
    FAIL() << "must not be wrapped";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Reset variable caught recursive variable reference Loop");
  }
  // The guard is asked before any expansion starts.
  EXPECT_EQ(exp.calls, 0);
  // The pop succeeds only if the entry is still there: a refused reset must not remove an entry
  // that its caller pushed.
  EXPECT_TRUE(guard->TryPopVariable(u"project.loop"));  // the guard is left as it was

  // A bad scope, unlike recursion, does arrive as a reset exception, and its message carries no
  // prefix with the variable's name and type.
  v->SetVariableScope(vtInvalid);
  try {
    v->Reset(exp.Func(), nullptr, true);
    FAIL();
  } catch (const EVariableResetException& e) {
    EXPECT_EQ(e.Message(), u"Invalid variable scope.");
  }
}

// The project's expander takes a text without references as it stands, without a guard entry:
// what the guard and the typing decide must not change for such texts.
TEST(Variable, ProjectExpanderResetsOfPlainTexts) {
  auto ns = NewNamespace(u"Project", vtProject);
  const TVariableExpanderFunc expander = TExpressionExpander::ExpanderFor({});
  auto number = NewVar(u"N", btInteger, u"42");
  auto text = NewVar(u"T", btString, u"%N%x");
  auto loop = NewVar(u"Loop", btString, u"x");
  auto bad = NewVar(u"Bad", btInteger, u"abc");
  // All four join the namespace, which is where the reference to N in T is looked up.
  for (const auto& v : {number, text, loop, bad}) ns->AddVariable(v);

  number->Reset(expander, nullptr, true);
  EXPECT_EQ(number->GetAsVariant().AsInteger(), 42);
  EXPECT_EQ(number->GetAsString(), u"42");
  // "%N%x" becomes the value of N followed by the literal x, so 42 gives "42x".
  text->Reset(expander, std::make_shared<TVariableAntiRecursion>(), true);
  EXPECT_EQ(text->GetAsString(), u"42x");

  // The default "x" has nothing to expand, yet a reset must still consult the guard and refuse.
  auto guard = std::make_shared<TVariableAntiRecursion>();
  guard->TryPushVariable(u"project.loop");
  try {
    loop->Reset(expander, guard, true);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Reset variable caught recursive variable reference Loop");
  }
  // The one entry is the one pushed above; the refused reset neither added to it nor removed it.
  EXPECT_EQ(guard->Count(), 1u);

  try {
    bad->Reset(expander, nullptr, true);
    FAIL() << "no exception";
  } catch (const EVariableResetException& e) {
    EXPECT_EQ(e.VariableName(), u"Bad");
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(e.Message().rfind(u"Variable Bad Is of Type Integer", 0), 0u) << ToUtf8(e.Message());
  }
}

TEST(Variable, PasswordsAreNeverExpanded) {
  // The default contains what would be a reference to B in an ordinary string.
  auto v = NewVar(u"Pwd", btPassword, u"s3cr%B%t");
  TCannedExpander exp{u"expanded"};
  v->Reset(exp.Func(), nullptr, true);
  EXPECT_EQ(exp.calls, 0);
  // The second argument asks for the password itself; without it, as below, the read returns the
  // default.
  EXPECT_EQ(v->GetAsString(nullptr, true), u"s3cr%B%t");
  v->SetAsString(u"changed");
  EXPECT_EQ(v->GetAsString(nullptr, true), u"changed");
  EXPECT_EQ(v->GetAsString(), u"s3cr%B%t");  // the plain form gives the definition

  const TClassInfo& cls = v->ClassInfo();
  // A password is stored as EncryptedValue and any other type as DefaultValue, never both. The
  // choice follows the current type, so changing the type swaps the two.
  EXPECT_FALSE(cls.FindProperty(u"DefaultValue")->IsStored(*v));
  EXPECT_TRUE(cls.FindProperty(u"EncryptedValue")->IsStored(*v));
  v->SetVariableType(btString);
  EXPECT_TRUE(cls.FindProperty(u"DefaultValue")->IsStored(*v));
  EXPECT_FALSE(cls.FindProperty(u"EncryptedValue")->IsStored(*v));
}

TEST(Variable, EveryValueAPasswordTakesIsASecretOfTheRun) {
  // The list of secrets is shared by the whole process. It is emptied before the test so that
  // earlier values do not count, and after it so that these do not mask later texts.
  TSecretValues::ClearForTesting();
  // A file gives the value before the type.
  auto v = NewVar(u"PW", btVariant, u"FromFile1");
  // The value was given while the type was still btVariant, so it has to be picked up afterwards.
  v->SetVariableType(btPassword);
  v->Reset(nullptr, std::make_shared<TVariableAntiRecursion>(), true);
  v->SetAsString(u"AsString2");
  v->SetAsVariant(Variant(u"AsVariant3"));
  v->SetDefaultValue(u"Default4");
  v->Proxify()->SetAsString(u"Proxied5");
  // Text and other variables' values are no secret.
  NewVar(u"Plain", btString, u"Plain6")->SetAsString(u"Plain7");
  // The number in each text names the route it came by, so a failure shows which route missed its
  // secret. Each secret becomes five stars whatever its length.
  EXPECT_EQ(TSecretValues::Mask(u"FromFile1 AsString2 AsVariant3 Default4 Proxied5 Plain6 Plain7"),
            u"***** ***** ***** ***** ***** Plain6 Plain7");
  TSecretValues::ClearForTesting();
}

TEST(Variable, SecretsUseTheProjectsAlgorithm) {
  // One password is encrypted with both algorithms, so reading it back correctly shows which
  // algorithm the variable chose.
  const String aesText = TCryptoUtils::EncryptString(TCryptoAlgorithm::AES256, u"pa55");
  const String bfText = TCryptoUtils::EncryptString(TCryptoAlgorithm::Blowfish, u"pa55");

  // No namespace, no root: Blowfish.
  auto plain = NewVar(u"P", btPassword);
  plain->SetEncryptedValue(bfText);
  EXPECT_EQ(plain->GetDefaultValue(), u"pa55");

  // While a project is read the namespace is not known yet: the root object decides.
  auto root = std::make_shared<TFakeRoot>(TCryptoAlgorithm::AES256);
  auto reading = NewVar(u"P", btPassword);
  reading->SetRootObject(root);
  reading->SetEncryptedValue(aesText);
  EXPECT_EQ(reading->GetDefaultValue(), u"pa55");
  // Checked by decrypting, not by comparing with aesText, so the test does not rely on the same
  // encrypted text being produced again.
  EXPECT_EQ(TCryptoUtils::DecryptString(TCryptoAlgorithm::AES256, reading->GetEncryptedValue()), u"pa55");

  // In a namespace, the namespace's project decides.
  auto ns = NewNamespace(u"Project", vtProject);
  ns->SetProject(root);
  auto held = NewVar(u"P", btPassword);
  held->SetVariableNamespace(ns);
  held->SetEncryptedValue(aesText);
  EXPECT_EQ(held->GetDefaultValue(), u"pa55");
  // The root was never set on this variable; it is reached through the namespace's project.
  EXPECT_EQ(held->GetRootObject(), root);
}

TEST(Variable, StoredFormAndLegacyNames) {
  // The registry lookups below need the variable types to be registered first.
  vartest::EnsureVariableTypes();
  std::vector<String> names;
  for (auto* p : TVariable::StaticClassInfo().Properties()) names.push_back(p->Name());
  // The order is compared as well as the names. DefaultValue stands before VariableType, so a
  // stored value is met before its type is known.
  EXPECT_EQ(names, (std::vector<String>{u"Name", u"GroupName", u"DefaultValue", u"EncryptedValue", u"VariableScope",
                                        u"IsMacro", u"MakeEnv", u"IsPersistent", u"Comment", u"VariableType",
                                        u"FormatString", u"CanonicalizePath"}));
  EXPECT_EQ(TSerializationRegistry::FindClass(u"variable"), &TVariable::StaticClassInfo());
  EXPECT_EQ(TSerializationRegistry::FindClassByClassName(u"TQLVariable"), &TVariable::StaticClassInfo());
  EXPECT_TRUE(TSerializationRegistry::GetTypeConvertor(u"TBasicType", u"TVariableType"));
  EXPECT_TRUE(TSerializationRegistry::GetTypeConvertor(u"TQLVariableScope", u"TVariableScope"));
  TVariable v;
  // Stored data that still says BasicType is read into VariableType.
  EXPECT_EQ(v.GetRenamedProperty(u"BasicType"), u"VariableType");
  EXPECT_EQ(v.GetVariableScope(), vtProject);
  EXPECT_EQ(TVariableFactory::Create()->GetVariableTypeName(), u"Variant");

  // Read under a namespace parent: the namespace becomes the variable's.
  auto ns = NewNamespace(u"Project", vtProject);
  auto read = std::static_pointer_cast<TVariable>(
      TSerializableObject::NewInstance(TVariable::StaticClassInfo(), ns, u"TQLVariable"));
  EXPECT_EQ(read->GetVariableNamespace(), ns);
}

// The raw value starts as the empty text and is held only once it is something else: every
// change must still read back, a change back to the empty text included, and a clone must copy it.
TEST(Variable, TheRawValueReadsBackWhateverItHolds) {
  auto v = NewVar(u"R", btVariant);
  EXPECT_EQ(v->GetVariantType(), varUString);
  EXPECT_EQ(v->GetValue(), Variant(String()));
  // The unset Variant() and the empty text are separate entries because they must not be confused:
  // only the empty text is the starting value. The order moves away from the empty text and back
  // again, then away once more.
  const Variant values[] = {Variant(7), Variant(String(u"text")), Variant(), Variant(String()), Variant(true)};
  for (const Variant& value : values) {
    v->SetValue(value);
    EXPECT_EQ(v->GetValue(), value) << value.VarType();
    EXPECT_EQ(v->GetVariantType(), value.VarType());
    // Each value is cloned while it is held, so the clone is tested with the raw value both
    // present and absent.
    EXPECT_EQ(v->Clone()->GetAsVariant(), v->GetAsVariant()) << value.VarType();
  }
  // The same return to the empty text, this time through the typed setter.
  v->SetAsVariant(Variant(String(u"set")));
  v->SetAsVariant(Variant(String()));
  EXPECT_EQ(v->GetAsVariant(), Variant(String()));
}

// Namespaces of one name give their variables one kept copy of it, and a rename of neither
// reaches the other.
TEST(Variable, VariablesOfNamespacesOfOneNameShareIt) {
  auto first = NewNamespace(u"Shared", vtProject), second = NewNamespace(u"Shared", vtProject);
  auto a = NewVar(u"A", btString), b = NewVar(u"B", btString);
  first->AddVariable(a);
  second->AddVariable(b);
  EXPECT_EQ(a->GetFullName(), u"Shared.A");
  EXPECT_EQ(b->GetFullName(), u"Shared.B");
  // Addresses are compared, not texts: two strings built separately must lead to the same kept
  // copy.
  EXPECT_EQ(&InternNamespaceName(u"Shared"), &InternNamespaceName(String(u"Shared")));
  // The rename must point b at another name; editing the shared copy in place would rename A as
  // well.
  b->SetNamespace(u"Other");
  EXPECT_EQ(a->GetFullName(), u"Shared.A");
  EXPECT_EQ(b->GetFullName(), u"Other.B");
  // Without a namespace the full name still has its dot.
  EXPECT_EQ(NewVar(u"C", btString)->GetFullName(), u".C");
}

TEST(Variable, CloneCopiesAllButTheNamespaceAndExpander) {
  auto ns = NewNamespace(u"Project", vtProject);
  auto v = NewVar(u"C", btInteger, u"3");
  ns->AddVariable(v);
  v->SetComment(u"c");
  v->SetGroupName(u"g");
  v->SetFormatString(u"<%d>");
  v->SetAsVariant(Variant(5));
  auto clone = std::dynamic_pointer_cast<TVariable>(v->Clone());
  EXPECT_NE(clone, v);
  EXPECT_EQ(clone->GetAsVariant().AsInteger(), 5);
  // The namespace's name is copied as text, so the full name survives although the link to the
  // namespace, checked below, does not.
  EXPECT_EQ(clone->GetFullName(), u"Project.C");
  EXPECT_EQ(clone->GetComment(), u"c");
  EXPECT_EQ(clone->GetGroupName(), u"g");
  // Both the value 5 and the format "<%d>" must have been copied to give this text.
  EXPECT_EQ(clone->GetAsString(), u"<5>");
  clone->SetComment(u"other");  // the texts are the clone's own
  EXPECT_EQ(v->GetComment(), u"c");
  EXPECT_EQ(clone->GetVariableNamespace(), nullptr);
  EXPECT_FALSE(clone->GetExpander());
}

TEST(Variable, ProxyWritesThroughAndResetsWithItsOwnExpander) {
  auto target = NewVar(u"T", btString, u"def");
  auto proxy = std::make_shared<TVariableProxy>(target);
  EXPECT_TRUE(proxy->GetIsProxy());
  proxy->SetVariableScope(vtLocal);
  EXPECT_EQ(target->GetVariableScope(), vtProject);  // scope is the proxy's own
  proxy->SetAsString(u"through");
  EXPECT_EQ(target->GetAsString(), u"through");

  target->SetIsMacro(true);
  // A macro must be expanded to be read, and the proxy has no expander yet, so the read fails an
  // assertion.
  EXPECT_THROW(proxy->GetAsVariant(), EAssertionFailed);
  // The two answers differ so that each read shows whose expander was used.
  TCannedExpander mine{u"from proxy"};
  TCannedExpander theirs{u"from target"};
  target->SetExpander(theirs.Func());
  proxy->SetExpander(mine.Func());
  EXPECT_EQ(proxy->GetAsString(), u"from proxy");
  EXPECT_EQ(target->GetAsString(), u"from target");

  auto clone = std::static_pointer_cast<TVariableProxy>(proxy->Clone());
  // The clone is a second proxy for the same target; the target itself is not copied.
  EXPECT_EQ(clone->ProxiedVariable(), target);
  EXPECT_EQ(clone->GetVariableScope(), vtLocal);
  // Unlike the clone of a plain variable, a proxy's clone keeps the expander. It captures the
  // local object mine, which is still alive here.
  EXPECT_EQ(clone->GetAsString(), u"from proxy");
}

}  // namespace ql

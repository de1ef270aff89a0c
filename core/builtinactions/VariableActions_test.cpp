// The variable actions: Set Variable's force types, modifiers, single references and messages,
// its password kept only as a token in the project file; appending with separators; resetting;
// the if-defined decision steering the walk; defining a variable at run time.
#include "core/builtinactions/VariableActions.h"

#include <gtest/gtest.h>

#include "core/actions/Validation.ErrorList.h"
#include "core/builtinactions/TestSupport.h"
#include "core/foundation/Crypto.h"
#include "core/project/Project.h"
#include "core/project/TestSupport.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "core/project/dsl/ProjectWriterDSL.h"
#include "core/variables/ProjectObjects.h"
#include "platform/rtl/Encoding.h"

namespace ql::bitest {
namespace {

// Exact match on a whole message, wherever it stands in the list, for checks that leave the order
// and number of the other messages open.
bool Contains(const std::vector<String>& texts, const String& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Actions under the start target of a project of their own, for what needs a project.
struct TProjectTree {
  // The member initialisers below run before this body, so the project, its root and the context
  // exist already when the types are ensured.
  TProjectTree() { projtest::EnsureProjectTypes(); }
  template <class T>
  std::shared_ptr<T> Add() {
    auto action = std::make_shared<T>();
    // The parent link alone puts the action into the project's tree; the project file test relies
    // on the same call for its action to be written and read back as child 0.
    action->SetParent(Root);
    return action;
  }
  IVariablePtr AddVariable(const String& name, const String& value, TVariableType type = btVariant) {
    IVariablePtr v = Project->GetVariables()->AddVariable(name, String(), type, String(), value, false, false, false,
                                                          String(), String());
    // The value goes in a second time as a plain text variant, so a btVariant variable starts out
    // holding text, whatever the text looks like.
    v->SetAsVariant(Variant(value));
    return v;
  }
  std::vector<String> Texts() const {
    // Texts in the order they were sent, over all runs since the list was last cleared. Tags are
    // dropped here, so a test of a tag reads Context->Messages itself.
    std::vector<String> texts;
    for (const TSent& m : Context->Messages) texts.push_back(m.Text);
    return texts;
  }

  std::shared_ptr<TQLProject> Project = TQLProject::Create();
  // Built from Project, so it has to stay declared after it: members are initialised in the order
  // of declaration.
  IQLActionPtr Root = Project->GetActionLists()->GetStartActionList()->GetRootAction();
  std::shared_ptr<TRecordingContext> Context = std::make_shared<TRecordingContext>();
};

TEST(SetVariableAction, ForceTypesGiveTypedValuesAndTheirMessages) {
  // Under ftDefault the text picks the type: 42 becomes an integer, 4.5 a double, tRUe a Boolean,
  // and abc or an empty text stays a string. The message still shows the text as typed, so tRUe
  // keeps its odd case although a Boolean is stored. A password is stored as a string and masked
  // only in the message.
  struct TCase {
    TQLSetVariableForceType Force;
    const char16_t* Text;
    uint16_t Type;
    const char16_t* Message;
  } cases[] = {
      {ftDefault, u"42", varInteger, u"Variable V set to: 42"},
      {ftDefault, u"4.5", varDouble, u"Variable V set to: 4.5"},
      {ftDefault, u"tRUe", varBoolean, u"Variable V set to: tRUe"},
      {ftDefault, u"abc", varUString, u"Variable V set to: abc"},
      {ftDefault, u"", varUString, u"Variable V set to: "},
      {ftString, u"42", varUString, u"Variable V set to (string): 42"},
      {ftInteger, u"42", varInteger, u"Variable V set to (integer): 42"},
      {ftFloat, u"2.25", varDouble, u"Variable V set to (float): 2.25"},
      {ftBoolean, u"false", varBoolean, u"Variable V set to (boolean): false"},
      {ftDateTime, u"3/1/2024 10:20:30", varDate, u"Variable V set to (datetime): 3/1/2024 10:20:30"},
      {ftPassword, u"secret", varUString, u"Variable V set to (password): ****"},
  };
  for (const TCase& c : cases) {
    // A fresh tree for each case, as the message list is compared whole and messages of an earlier
    // case would break the comparison.
    TTree tree;
    tree.AddVariable(u"V", u"old", btVariant);
    auto set = tree.Add<TSetVariableAction>();
    set->SetVariableName(u"V");
    set->SetNewValue(c.Text);
    set->SetForceType(c.Force);
    ASSERT_TRUE(RunOnce(*set, tree.Context)) << ToUtf8(c.Text);
    // Read as a variant, not as text: 42 forced to a string and 42 forced to an integer look the
    // same as text and differ only in VarType.
    const Variant value = tree.FNameSpace->GetVariableValue(u"V");
    EXPECT_EQ(value.VarType(), c.Type) << ToUtf8(c.Text);
    EXPECT_EQ(tree.Texts(), (std::vector<String>{c.Message, u"Success"})) << ToUtf8(c.Text);
    EXPECT_EQ(tree.Context->Messages.back().Tag, TStatusTag::Success);
  }
}

TEST(SetVariableAction, FailuresReportTheValueAndTheCause) {
  struct TCase {
    const char16_t* Variable;
    bool Defined;
    TQLSetVariableForceType Force;
    const char16_t* Text;
    // Null where only the tag of the second message is checked, because the wording of the cause
    // is not fixed by this test.
    const char16_t* Cause;
  } cases[] = {
      {u"V", true, ftInteger, u"abc", u"'abc' is not a valid integer value"},
      {u"V", true, ftBoolean, u"perhaps", nullptr},
      {u"V", true, ftFloat, u"1.2.3", nullptr},
      {u"V", true, ftDateTime, u"not a date", nullptr},
      {u"", true, ftDefault, u"x", u"No Variable specified"},
      {u"V", false, ftDefault, u"x", u"Variable V no longer defined."},
      {u"V", true, ftDefault, u"x%UNKNOWN_VARIABLE_X%", nullptr},
  };
  for (const TCase& c : cases) {
    TTree tree;
    if (c.Defined) tree.AddVariable(u"V", u"old", btVariant);
    auto set = tree.Add<TSetVariableAction>();
    set->SetVariableName(c.Variable);
    set->SetNewValue(c.Text);
    set->SetForceType(c.Force);
    EXPECT_FALSE(RunOnce(*set, tree.Context)) << ToUtf8(c.Text);
    const auto& m = tree.Context->Messages;
    // Must stop the test when it fails, since the next lines index both messages: first what was
    // attempted, then the cause.
    ASSERT_EQ(m.size(), 2u) << ToUtf8(c.Text);
    // Built from the raw inputs: x%UNKNOWN_VARIABLE_X% is reported unexpanded, and the empty
    // variable name leaves two spaces before "to".
    EXPECT_EQ(m[0].Text, u"Unable to Set Variable : " + String(c.Variable) + u" to : " + c.Text);
    EXPECT_EQ(m[0].Tag, TStatusTag::Error);
    EXPECT_EQ(m[1].Tag, TStatusTag::Error);
    if (c.Cause) {
      EXPECT_EQ(m[1].Text, c.Cause);
    }
    // The case with an empty name also defines V, so it shows that a run without a target leaves
    // other variables alone. Only the case without V has nothing to compare.
    if (c.Defined) {
      EXPECT_EQ(tree.Value(u"V"), u"old") << "nothing assigned on a failure";
    }
  }
}

TEST(SetVariableAction, ModifiersChangeTheValue) {
  struct TCase {
    TQLSetVariableModifier Modifier;
    // The short name modifier takes a list split at semicolons: "/a b";/c;;/d loses its quotes and
    // ends at the empty entry, giving /a b;/c without /d.
    const char16_t* In;
    // Equal to In where a modifier has nothing it can do. Strip Quotes needs a matching pair with
    // something between, so "" and 'x" stay. Add Quotes replaces double quotes already there
    // instead of nesting them. Increment leaves x and -653268 as they are, with the same warning.
    const char16_t* Out;
    const char16_t* Message;  // none for smNone
  } cases[] = {
      {smNone, u"  a b  ", u"  a b  ", nullptr},
      {smTrim, u"  a b  ", u"a b", u"Value trimmed."},
      {smTrimLeft, u"  a b  ", u"a b  ", u"Value left trimmed."},
      {smTrimRight, u"  a b  ", u"  a b", u"Value right trimmed."},
      {smIncludeTrailingBackSlash, u"/tmp/x", u"/tmp/x/", u"Included trailing path delimiter on value."},
      {smIncludeTrailingBackSlash, u"C:\\x\\", u"C:\\x\\", u"Included trailing path delimiter on value."},
      {smExcludeTrailingBackSlash, u"/tmp/x/", u"/tmp/x", u"Excluded trailing path delimiter on value."},
      {smExcludeTrailingBackSlash, u"C:\\x\\", u"C:\\x", u"Excluded trailing path delimiter on value."},
      {smExtractFileName, u"/src/app/main.cpp", u"main.cpp", u"Extracted filename from value."},
      {smExtractFileName, u"C:\\src\\main.cpp", u"main.cpp", u"Extracted filename from value."},
      {smExtractFilePath, u"/src/app/main.cpp", u"/src/app/", u"Extracted file path from value."},
      {smExtractFileDrive, u"C:\\src\\main.cpp", u"C:", u"Extracted file drive from value."},
      {smExtractFileDrive, u"\\\\server\\share\\dir\\f", u"\\\\server\\share", u"Extracted file drive from value."},
      {smExtractFileDrive, u"/src/main.cpp", u"", u"Extracted file drive from value."},
      {smExtractFileExt, u"/src/a.b/main.tar.gz", u".gz", u"Extracted file extension from value."},
      {smExtractFileExt, u"/src/a.b/README", u"", u"Extracted file extension from value."},
      {smShortFileName, u"/tmp/a long name", u"/tmp/a long name", u"Converted to short file name."},
      {smShortFileName, u"\"/a b\";/c;;/d", u"/a b;/c", u"Converted to short file name."},
      {smAddQuotes, u"\"x y\"", u"'x y'", u"Quoted value."},
      {smAddDoubleQuotes, u"x y", u"\"x y\"", u"Double quoted value."},
      {smStripQuotes, u"'x y'", u"x y", u"Quotes stripped from value."},
      {smStripQuotes, u"\"\"", u"\"\"", u"Quotes stripped from value."},
      {smStripQuotes, u"'x\"", u"'x\"", u"Quotes stripped from value."},
      {smIncrement, u"7", u"8", u"Value incremented."},
      {smIncrement, u"x", u"x", u"Value not incremented as it does not seem to be an integer"},
      {smIncrement, u"-653268", u"-653268", u"Value not incremented as it does not seem to be an integer"},
      {smDeincrement, u"7", u"6", u"Value decremented."},
      {smDeincrement, u"7.5", u"7.5", u"Value not decremented as it does not seem to be an integer"},
      {smLowerCase, u"AbC", u"abc", u"Converted value to lower case."},
      {smUpperCase, u"AbC", u"ABC", u"Converted value to upper case."},
      {smRemoveFileExt, u"/src/a.b/main.cpp", u"/src/a.b/main", u"Removed file extension from value."},
      {smRemoveFileExt, u"/src/a.b/main", u"/src/a.b/main", u"Removed file extension from value."},
  };
  for (const TCase& c : cases) {
    TTree tree;
    tree.AddVariable(u"V", u"", btVariant);
    auto set = tree.Add<TSetVariableAction>();
    set->SetVariableName(u"V");
    set->SetNewValue(c.In);
    set->SetModifier(c.Modifier);
    // Forcing a string keeps the default typing out of the comparison; with ftDefault the
    // incremented 8 would be stored as an integer.
    set->SetForceType(ftString);
    ASSERT_TRUE(RunOnce(*set, tree.Context)) << ToUtf8(SetVariableModifierStrings(c.Modifier));
    EXPECT_EQ(tree.Value(u"V"), c.Out) << ToUtf8(SetVariableModifierStrings(c.Modifier)) << " " << ToUtf8(c.In);
    const std::vector<String> texts = tree.Texts();
    if (c.Message) {
      // The modifier reports before the assignment does, so its message is the first of the run.
      EXPECT_EQ(texts.front(), c.Message) << ToUtf8(c.In);
      // The expected tag is worked out from the wording: "Value not incremented ..." holds "not"
      // and has to be a warning, "Value incremented." an information. The search also matches
      // inside longer words, so a new message with "another" in it would be expected as a warning.
      const TStatusTag expected =
          String(c.Message).find(u"not") == String::npos ? TStatusTag::Information : TStatusTag::Warning;
      EXPECT_EQ(tree.Context->Messages.front().Tag, expected) << ToUtf8(c.In);
    } else {
      // Without a modifier only the "set to" message and Success remain; a third message would
      // mean smNone reported something.
      EXPECT_EQ(texts.size(), 2u);
    }
  }
}

TEST(SetVariableAction, TablesOfModifiersAndForceTypes) {
  EXPECT_EQ(SetVariableModifierStrings(smNone), u"");
  // Names from the start, the middle and the end of the enumeration, so an entry missing or
  // swapped in between shifts one of them. The counts below have to be raised with each enumerator
  // added.
  EXPECT_EQ(SetVariableModifierStrings(smDeincrement), u"Deincrement");
  EXPECT_EQ(SetVariableModifierStrings(smRemoveFileExt), u"RemoveFileExt");
  EXPECT_EQ(EnumTypeInfo<TQLSetVariableModifier>().Count(), 21);
  EXPECT_EQ(EnumTypeInfo<TQLSetVariableForceType>().Count(), 7);
  EXPECT_EQ(SetVariableForceType(ftDateTime), u"DateTime");
  EXPECT_EQ(SetVariableForceType(ftPassword), u"Password");
}

TEST(SetVariableAction, ApplyToExistingIncrementsTheCurrentValue) {
  TTree tree;
  tree.AddVariable(u"N", u"7", btVariant);
  auto set = tree.Add<TSetVariableAction>();
  set->SetVariableName(u"N");
  // A text that cannot be incremented, so the result 8 can come only from the variable's current
  // value.
  set->SetNewValue(u"ignored");
  set->SetApplyToExisting(true);
  set->SetModifier(smIncrement);
  ASSERT_TRUE(RunOnce(*set, tree.Context));
  EXPECT_EQ(tree.FNameSpace->GetVariableValue(u"N").VarType(), varInteger);
  EXPECT_EQ(tree.Value(u"N"), u"8");
  // The same action again: it reads the variable afresh and starts from the 8 stored by the first
  // run, so the steps are 7, 8, 9.
  ASSERT_TRUE(RunOnce(*set, tree.Context));
  EXPECT_EQ(tree.Value(u"N"), u"9");
}

TEST(SetVariableAction, ASingleReferenceCopiesTheOtherVariable) {
  TTree tree;
  tree.AddVariable(u"V", u"", btVariant);
  // The variable is created with one date and then set to another, so the copy shows whether the
  // current value is taken. The fraction .25 is a quarter of a day, a time that has to survive the
  // copy.
  tree.FNameSpace
      ->AddVariable(u"WHEN", String(), btDateTime, String(), u"3/1/2024", false, false, false, String(), String())
      ->SetAsVariant(Variant::Date(45000.25));
  // The lone percent sign is what a second expansion of the copied text would trip over.
  tree.AddVariable(u"TEXT", u"a%b", btString);
  auto set = tree.Add<TSetVariableAction>();
  set->SetVariableName(u"V");

  set->SetNewValue(u"%WHEN%");
  set->SetForceType(ftDateTime);
  ASSERT_TRUE(RunOnce(*set, tree.Context));
  // The typed value is compared, fraction included: going through a text form could lose the date
  // type or part of the time.
  const Variant copied = tree.FNameSpace->GetVariableValue(u"V");
  EXPECT_EQ(copied.VarType(), varDate);
  EXPECT_DOUBLE_EQ(copied.AsDate(), 45000.25);
  EXPECT_EQ(tree.Texts().size(), 1u) << "the date-time copy ends the action at once";

  // The text form, not expanded again: the percent sign inside stays.
  set->SetNewValue(u"$(TEXT)");
  // Both notations, $(NAME) here and %NAME% above, count as a single reference; with a string
  // forced, the other variable's text is copied.
  set->SetForceType(ftString);
  ASSERT_TRUE(RunOnce(*set, tree.Context));
  EXPECT_EQ(tree.Value(u"V"), u"a%b");

  set->SetNewValue(u"%TEXT%");
  // With expansion off the reference is plain text, so the six characters %TEXT% are stored where
  // a%b would have been copied.
  set->SetDoExpandExpression(false);
  ASSERT_TRUE(RunOnce(*set, tree.Context));
  EXPECT_EQ(tree.Value(u"V"), u"%TEXT%");
}

TEST(SetVariableAction, Descriptions) {
  struct TCase {
    bool ApplyToExisting;
    TQLSetVariableModifier Modifier;
    TQLSetVariableForceType Force;
    const char16_t* Description;
  } cases[] = {
      {false, smNone, ftDefault, u"Set Variable V to [ 42 ]"},
      {false, smTrim, ftDefault, u"Set Variable V to Trim[ 42 ]"},
      {false, smNone, ftPassword, u"Set Variable V to [ ***** ]"},
      {true, smIncrement, ftDefault, u"Set Variable [ Increment variable V ]"},
      {true, smNone, ftInteger, u"Force variable V to a Integer"},
  };
  // No parent, project or context is set: a description has to be possible for an action that
  // stands alone.
  TSetVariableAction set;
  set.SetVariableName(u"V");
  set.SetNewValue(u"42");
  // One object goes through all cases, asking for a description after each change. The description
  // is kept under an edit stamp, so a setter that did not renew the stamp would bring back the
  // text of the case before.
  for (const TCase& c : cases) {
    set.SetApplyToExisting(c.ApplyToExisting);
    set.SetModifier(c.Modifier);
    set.SetForceType(c.Force);
    EXPECT_EQ(set.GetDescription(), c.Description);
  }
  // A description asked for again follows every change, also beside another action's.
  set.SetApplyToExisting(false);
  set.SetModifier(smNone);
  set.SetForceType(ftDefault);
  // Differs from the first action only in the variable name. Stamps are unique across actions; if
  // two could share one, W might be described with the text kept for V.
  TSetVariableAction other;
  other.SetVariableName(u"W");
  other.SetNewValue(u"42");
  EXPECT_EQ(set.GetDescription(), u"Set Variable V to [ 42 ]");
  EXPECT_EQ(other.GetDescription(), u"Set Variable W to [ 42 ]");
  // Descriptions show the reference as written; nothing is expanded for them.
  set.SetNewValue(u"%X%");
  EXPECT_EQ(set.GetDescription(), u"Set Variable V to [ %X% ]");
  set.SetVariableName(u"Y");
  EXPECT_EQ(set.GetDescription(), u"Set Variable Y to [ %X% ]");
  // The token is decrypted into the new value, and this also has to renew the description. The
  // force type is ftDefault by now, so the text is shown and not masked.
  set.SetToken(TCryptoUtils::EncryptString(TCryptoAlgorithm::Blowfish, u"tok"));
  EXPECT_EQ(set.GetDescription(), u"Set Variable Y to [ tok ]");
}

TEST(SetVariableAction, EncryptAndDecryptUseTheModifierKeySetting) {
  TProjectTree tree;
  tree.AddVariable(u"V", u"", btVariant);
  auto set = tree.Add<TSetVariableAction>();
  set->SetVariableName(u"V");
  // Keeps the cipher text a string whatever it looks like; the default typing could turn a text
  // that reads as a number into one.
  set->SetForceType(ftString);
  set->SetNewValue(u"plain text");
  set->SetModifier(smEncrypt);
  ASSERT_TRUE(RunOnce(*set, tree.Context));
  const String cipher = VarToStr(tree.Project->GetVariables()->GetVariableValue(u"V"));
  EXPECT_NE(cipher, u"plain text");
  EXPECT_EQ(GetSetVariableModifierKey(), u"pm7wz2hqs9ta@ku5rce");
  // Decrypted without the action, which ties the modifier to this algorithm and key and not merely
  // to its own inverse.
  EXPECT_EQ(TCryptoUtils::DecryptStringWithKey(TCryptoAlgorithm::Blowfish, cipher, u"pm7wz2hqs9ta@ku5rce"),
            u"plain text");
  EXPECT_EQ(tree.Texts().front(), u"Encrypted value.");

  // The cipher text goes back in as the new value, so the second run has to restore the plain
  // text.
  set->SetNewValue(cipher);
  set->SetModifier(smDecrypt);
  ASSERT_TRUE(RunOnce(*set, tree.Context));
  EXPECT_EQ(VarToStr(tree.Project->GetVariables()->GetVariableValue(u"V")), u"plain text");

  // The setting is the key: what it encrypts, only it decrypts.
  SetSetVariableModifierKey(u"another key of 19 ch");
  set->SetNewValue(u"plain text");
  set->SetModifier(smEncrypt);
  // The result is held and the key put back before it is asserted. A failing ASSERT leaves the
  // test at once, and the key is one setting for the whole process, so the tests after this one
  // would run with the wrong key.
  const bool result = RunOnce(*set, tree.Context);
  SetSetVariableModifierKey(u"pm7wz2hqs9ta@ku5rce");
  ASSERT_TRUE(result);
  const String other = VarToStr(tree.Project->GetVariables()->GetVariableValue(u"V"));
  EXPECT_EQ(TCryptoUtils::DecryptStringWithKey(TCryptoAlgorithm::Blowfish, other, u"another key of 19 ch"),
            u"plain text");
  String underDefault;
  // Decrypting under the wrong key may raise or may return some other text. Both are accepted:
  // after an exception the string is still empty, which also differs from the plain text.
  try {
    underDefault = TCryptoUtils::DecryptStringWithKey(TCryptoAlgorithm::Blowfish, other, u"pm7wz2hqs9ta@ku5rce");
  } catch (const Exception&) {
  }
  EXPECT_NE(underDefault, u"plain text");
}

// Adds nothing to the base fixture; it gives the test its own suite name.
class SetVariableProjectFileTest : public projtest::TTempDirTest {};

TEST_F(SetVariableProjectFileTest, APasswordIsWrittenOnlyAsAToken) {
  auto project = TQLProject::Create();
  auto set = std::make_shared<TSetVariableAction>();
  set->SetParent(project->GetActionLists()->GetStartActionList()->GetRootAction());
  set->SetVariableName(u"PW");
  set->SetNewValue(u"hunter2-clear");
  // The force type decides which property is stored: with ftPassword IsNewValueStored turns false
  // and IsTokenStored true.
  set->SetForceType(ftPassword);
  const String file = Path("pw.qlp8");
  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(project, file, TEncoding::UTF8()));
  const std::string text = ReadBytes(file);
  // Three separate checks on the raw bytes: the clear text is absent, the property that would hold
  // it is absent, and the token is there in its place.
  EXPECT_EQ(text.find("hunter2-clear"), std::string::npos);
  EXPECT_EQ(text.find("newvalue"), std::string::npos);
  EXPECT_NE(text.find("token = "), std::string::npos);
  // Nor does the log of the action's properties show it.
  auto context = std::make_shared<TRecordingContext>();
  // Gives the action the context that the property log below writes to.
  set->StartAction(context);
  set->LogActionPropertyValues();
  for (const TSent& m : context->Messages) EXPECT_EQ(m.Text.find(u"hunter2-clear"), String::npos) << ToUtf8(m.Text);

  TDSLProjectReader reader(cCurrentProjectFileVersion);
  auto loaded = std::dynamic_pointer_cast<TQLProject>(reader.LoadFromFile(file));
  ASSERT_NE(loaded, nullptr);
  IQLActionPtr first = loaded->GetActionLists()->GetStartActionList()->GetRootAction()->GetChildAction(0);
  auto read = std::dynamic_pointer_cast<TSetVariableAction>(first);
  ASSERT_NE(read, nullptr);
  // The file holds only the token, so the clear value here was restored by decrypting it. The
  // force type has to come back too, or the description would show the password.
  EXPECT_EQ(read->GetNewValue(), u"hunter2-clear");
  EXPECT_EQ(read->GetForceType(), ftPassword);
  EXPECT_EQ(read->GetDescription(), u"Set Variable PW to [ ***** ]");
}

TEST(AppendToVariableAction, AppendsWithTheSeparator) {
  // The separator goes between old and new text, never in front of a first piece: an empty
  // variable with sepCRLF gives b, not a line break and b.
  struct TCase {
    TAppendSeparator Separator;
    const char16_t* Start;
    const char16_t* Result;
  } cases[] = {
      {sepNone, u"a", u"ab"},
      {sepCRLF, u"a", u"a\r\nb"},
      {sepTab, u"a", u"a\tb"},
      {sepCRLF, u"", u"b"},
  };
  for (const TCase& c : cases) {
    TTree tree;
    tree.AddVariable(u"V", c.Start);
    tree.AddVariable(u"W", u"b");
    auto append = tree.Add<TAppendToVariableAction>();
    append->SetVariableName(u"V");
    // Variables are expanded by default, so the appended text is W's value b.
    append->SetNewValue(u"%W%");
    append->SetSeparator(c.Separator);
    ASSERT_TRUE(RunOnce(*append, tree.Context));
    EXPECT_EQ(tree.Value(u"V"), c.Result);
    // A single message: unlike Set Variable, this action sends no Success after it.
    EXPECT_EQ(tree.Texts(), std::vector<String>{u"Value appended to variable : V"});
  }
}

TEST(AppendToVariableAction, FailuresValidationAndOlderFlags) {
  TTree tree;
  auto append = tree.Add<TAppendToVariableAction>();
  append->SetVariableName(u"NOPE");
  append->SetNewValue(u"x");
  EXPECT_FALSE(RunOnce(*append, tree.Context));
  // The same pair as for Set Variable: the attempt with its raw inputs, then the cause.
  EXPECT_EQ(tree.Texts(), (std::vector<String>{u"Unable to Append to Variable : NOPE to : x",
                                               u"Variable NOPE is not defined or in scope."}));

  TQLActionValidationError error(String(), String(), String(), String(), 0);
  TAppendToVariableAction empty;
  // The error object lives on the stack, so the shared pointer gets a deleter that does nothing;
  // the default one would delete an object that was never allocated. The pointer is declared after
  // the object and is gone before it.
  auto errorPtr = std::shared_ptr<IQLActionValidationError>(&error, [](IQLActionValidationError*) {});
  EXPECT_FALSE(empty.Validate(errorPtr));
  // Both problems are reported in one pass; the missing variable does not end the validation
  // before the text is checked.
  EXPECT_EQ(error.GetErrors().Text(), u"VariableName=No variable Selected\r\nText to Append=No text provided.\r\n");
  EXPECT_EQ(empty.GetDescription(), u"Append To Variable[]");

  // When both older flags are set, CRLF wins over the tab; with neither, the separator stays
  // sepNone.
  for (const auto& [crlf, tab, expected] : {std::tuple{true, false, sepCRLF}, std::tuple{false, true, sepTab},
                                            std::tuple{true, true, sepCRLF}, std::tuple{false, false, sepNone}}) {
    TAppendToVariableAction old;
    old.SetSeparateWithCRLF(crlf);
    old.SetSeparateWithTAB(tab);
    // Called by hand, as no reader is involved here; the flags have no effect on the separator
    // before this call.
    old.Loaded();
    EXPECT_EQ(old.GetSeparator(), expected);
  }
}

TEST(ResetVariableAction, GivesTheDefaultBack) {
  TTree tree;
  IVariablePtr v = tree.AddVariable(u"V", u"changed");
  // The default is made different from the current value, so a reset that did nothing would be
  // noticed.
  v->SetDefaultValue(u"initial");
  auto reset = tree.Add<TQLResetVariableAction>();
  reset->SetQLVariable(u"V");
  EXPECT_EQ(reset->GetDescription(), u"Reset variable V to default");
  ASSERT_TRUE(RunOnce(*reset, tree.Context));
  EXPECT_EQ(tree.Value(u"V"), u"initial");
}

// Records that it ran.
class TMarkAction : public TQLAction {
  // The class sits in the unnamed namespace, so a test class of the same name in another source
  // file does not clash with it.
  QL_ACTION_CLASS(TMarkAction)

 public:
  // Counts runs instead of setting a flag, so a child visited twice by the walk would show up as
  // well.
  int Runs = 0;

 protected:
  bool Execute() override {
    ++Runs;
    return true;
  }
};

}  // namespace

// Defined with the unnamed namespace closed; its members can still be named from the enclosing
// namespace in the same file.
QL_DEFINE_CLASS(TMarkAction, TQLAction) { b.SerializeAs(u"action.test.varmark"); }

const TQLActionTypeInfo& TMarkAction::StaticActionTypeInfo() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const TQLActionTypeInfo info{u"Mark", String(), false};
  return info;
}

namespace {

TEST(IfVariableDefinedAction, DecidesAndSteersPastItsChildren) {
  struct TCase {
    // Inverting also turns the failure round: with FailIfNotDefined and Invert both set, the
    // action fails because the variable is defined.
    bool Defined, Invert, FailIfNotDefined;
    // Whether the action succeeds, not what it decided: deciding against the children is still a
    // success, with the status bsCompletedSkipped.
    bool Result;
    TQLActionStatus Status;
    int ChildRuns;
    const char16_t* Last;
  } cases[] = {
      {true, false, false, true, bsCompleted, 1, u"Variable V is defined."},
      {false, false, false, true, bsCompletedSkipped, 0, u"Variable V is not defined."},
      {true, true, false, true, bsCompletedSkipped, 0, u"Variable V is defined."},
      {false, true, false, true, bsCompleted, 1, u"Variable V is not defined."},
      {false, false, true, false, bsError, 0, u"Failing because variable is not defined."},
      {true, true, true, false, bsError, 0, u"Failing because variable is already defined."},
      {true, false, true, true, bsCompleted, 1, u"Variable V is defined."},
  };
  for (const TCase& c : cases) {
    TTree tree;
    if (c.Defined) tree.AddVariable(u"V", u"x");
    tree.AddVariable(u"NAME", u"V");
    auto decision = tree.Add<TQLIfVariableDefined>();
    // The name itself is expanded first: %NAME% gives V, and V is what is looked up and named in
    // the messages.
    decision->SetQLVariable(u"%NAME%");
    decision->SetInvert(c.Invert);
    decision->SetFailIfNotDefined(c.FailIfNotDefined);
    auto child = tree.Add<TMarkAction>(decision);
    auto after = tree.Add<TMarkAction>();
    // The whole tree is walked, since running the decision alone would not show whether its
    // children are passed over.
    tree.Walk();
    EXPECT_EQ(decision->GetActionStatus(), c.Status);
    EXPECT_EQ(child->Runs, c.ChildRuns);
    EXPECT_EQ(after->Runs, 1) << "the next sibling runs in every case";
    // The mark action logs nothing in Execute, so the decision's verdict is still the last message
    // after both marks had their turn.
    EXPECT_EQ(tree.Texts().back(), c.Last);
    if (!c.Result) {
      EXPECT_EQ(tree.Context->Messages.back().Tag, TStatusTag::Error);
    }
  }
  TQLIfVariableDefined described;
  described.SetQLVariable(u"V");
  EXPECT_EQ(described.GetDescription(), u"If Variable Defined [V]");
  EXPECT_EQ(described.GetActionType(), atIfThenAction);
}

TEST(DefineVariableAction, DefinesOnceAndReportsAnExistingVariable) {
  TProjectTree tree;
  auto define = tree.Add<TQLDefineVariableAction>();
  define->SetQLVariable(u"NEWVAR");
  define->SetDefaultValue(u"%PREFIX%-1");
  define->SetExpandExpressionBeforeSetting(true);
  // Added only after the default was written with %PREFIX%: the reference is resolved when the
  // action runs, not when the property is set.
  tree.AddVariable(u"PREFIX", u"v");
  ASSERT_TRUE(RunOnce(*define, tree.Context));
  IVariableNameSpacePtr ns = tree.Project->GetVariables();
  ASSERT_TRUE(ns->IsVariableDefined(u"NEWVAR"));
  EXPECT_EQ(VarToStr(ns->GetVariableValue(u"NEWVAR")), u"v-1");
  EXPECT_EQ(ns->ResolveVariable(u"NEWVAR")->GetGroupName(), u"Runtime Defined");
  // The default is reported as expanded, v-1, and a new variable starts with it as its value.
  EXPECT_EQ(tree.Texts(), (std::vector<String>{u"New project variable NEWVAR defined.", u"Default value : v-1"}));

  // Again: a warning, and the unchanged value takes the new default.
  tree.Context->Messages.clear();
  define->SetDefaultValue(u"second");
  define->SetExpandExpressionBeforeSetting(false);
  // Lets the run change the options of a variable that exists already; here that makes it
  // persistent.
  define->SetSetOptionsIfDefined(true);
  define->SetMacro(false);
  define->SetPersistent(true);
  ASSERT_TRUE(RunOnce(*define, tree.Context));
  EXPECT_EQ(tree.Context->Messages.front().Tag, TStatusTag::Warning);
  EXPECT_EQ(tree.Texts().front(), u"Warning: Variable NEWVAR is already defined.");
  EXPECT_TRUE(Contains(tree.Texts(), u"Setting default to second"));
  EXPECT_TRUE(Contains(tree.Texts(), u"Setting Persistent to True"));
  // The value was still v-1, the same as the old default, so it moves along to the new one.
  EXPECT_EQ(VarToStr(ns->GetVariableValue(u"NEWVAR")), u"second");
  EXPECT_EQ(ns->ResolveVariable(u"NEWVAR")->GetDefaultValue(), u"second");
  EXPECT_TRUE(ns->ResolveVariable(u"NEWVAR")->GetIsPersistent());

  // A value changed since keeps its value; only the default moves.
  ns->SetVariableValue(u"NEWVAR", Variant(u"mine"));
  define->SetDefaultValue(u"third");
  // The value is now mine and the default second; as they differ, the value counts as changed and
  // is kept.
  ASSERT_TRUE(RunOnce(*define, tree.Context));
  EXPECT_EQ(VarToStr(ns->GetVariableValue(u"NEWVAR")), u"mine");
  EXPECT_EQ(ns->ResolveVariable(u"NEWVAR")->GetDefaultValue(), u"third");

  tree.Context->Messages.clear();
  // The failure comes before any update: its error is the only message, although setting options
  // is still switched on.
  define->SetFailIfAlreadyDefined(true);
  EXPECT_FALSE(RunOnce(*define, tree.Context));
  EXPECT_EQ(tree.Texts(), std::vector<String>{u"Error: Variable NEWVAR is already defined."});
  EXPECT_EQ(define->GetDescription(), u"Define Variable (Deprecated) [ Project : NEWVAR]");
}

}  // namespace
}  // namespace ql::bitest

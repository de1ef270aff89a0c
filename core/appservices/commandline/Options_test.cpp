// Tests of command and option declarations, the registry and the usage text.
#include "core/appservices/commandline/Options.h"

#include <gtest/gtest.h>

#include <climits>

#include "core/appservices/commandline/Utils.h"
#include "base/Exception.h"

namespace ql {

// Exercises the process-wide registry through declarations, lookups, direct calls on option
// objects and printed usage, and compares the results with exact strings. The registry is static
// state, so the fixtures clear it around each of their tests and set the separator and width that
// the expected texts depend on. Usage lines are collected through a print callback and raised
// errors are turned into message strings, so that both can be compared as plain values. The usage
// fixture builds on the registry fixture and adds a small set of declarations that the expected
// line lists mirror.
enum class TColor { Red, Green, Blue };

// This specialization must be visible before an option of type TColor, or of a set of it, is
// registered further down.
template <>
struct TOptionEnumNames<TColor> {
  static constexpr StringView TypeName = u"TColor";
  static std::span<const StringView> Names() {
    // The array is static because the returned span only refers to it; a plain local array would
    // leave the caller with a dangling view. The names follow the order of the enumerators, so
    // index 2 is Blue in both.
    static constexpr StringView names[] = {u"Red", u"Green", u"Blue"};
    return names;
  }
};

namespace {

class OptionsRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Declarations left from an earlier test would raise duplicate errors here or turn up in the
    // usage output.
    TOptionsRegistry::Clear();
    TOptionsRegistry::SetNameValueSeparator(u":");
    // One test sets the width to INT_MAX, so 80 is put back here and the wrapped texts do not
    // depend on the order of the tests.
    TOptionsRegistry::SetConsoleWidth(80);
  }
  void TearDown() override { TOptionsRegistry::Clear(); }

  // Appends each printed line to a vector, so blank lines appear as empty strings and the order is
  // kept. The callback refers to the local vector and must not be kept after print returns.
  static std::vector<String> Usage(const std::function<void(const TPrintProc&)>& print) {
    std::vector<String> lines;
    print([&](const String& line) { lines.push_back(line); });
    return lines;
  }

  // Returns the message of a raised Exception. The fixed text at the end marks a run that raised
  // nothing, so a missing error shows up as a readable mismatch; an exception of another type is
  // not caught here.
  static String ThrownMessage(const std::function<void()>& action) {
    try {
      action();
    } catch (const Exception& e) {
      return e.Message();
    }
    return u"(nothing raised)";
  }
};

TEST_F(OptionsRegistryTest, OptionsAreFoundByLongAndShortNameIgnoringCase) {
  auto command = TOptionsRegistry::RegisterCommand(u"Build", u"b", u"", u"", u"");
  command.RegisterOption<String>(u"output", u"o");
  for (StringView name : {u"output", u"OUTPUT", u"Output", u"O", u"o"}) {
    // Declared inside the loop so that each lookup starts from a null pointer; a result left from
    // the previous name could hide a lookup that sets nothing.
    std::shared_ptr<IOptionDefinition> option;
    EXPECT_TRUE(command.Command()->TryGetOption(name, option)) << ToUtf8(name);
    // EXPECT_TRUE does not end the test, so the null check keeps a failed lookup from being
    // dereferenced.
    EXPECT_EQ(option ? option->LongName() : u"", u"output");
  }
  // A leading part of a name is no match: "out" does not find "output".
  EXPECT_FALSE(command.HasOption(u"out"));
  EXPECT_EQ(TOptionsRegistry::GetCommandByName(u"BUILD"), command.Command());
  EXPECT_EQ(TOptionsRegistry::GetCommandByName(u"b"), nullptr);  // aliases are not looked up
}

TEST_F(OptionsRegistryTest, DeclarationErrorsRaiseAndAddNothing) {
  auto command = TOptionsRegistry::RegisterCommand(u"build", u"", u"", u"", u"");
  command.RegisterOption<String>(u"output", u"o");
  EXPECT_EQ(ThrownMessage([&] { command.RegisterOption<String>(u"", u"x"); }),
            u"Name required - use RegisterUnamed to register unamed options");
  // The message quotes the name as it was given, OUTPUT, and not the registered spelling.
  EXPECT_EQ(ThrownMessage([&] { command.RegisterOption<String>(u"OUTPUT", u""); }),
            u"Option [OUTPUT] already registered on command [build]");
  // The long name is free this time, so the message names the short name that clashes.
  EXPECT_EQ(ThrownMessage([&] { command.RegisterOption<String>(u"other", u"o"); }),
            u"Option [o] already registered on command [build]");
  // A short name is tested against the long names too.
  EXPECT_EQ(ThrownMessage([&] { command.RegisterOption<String>(u"other", u"OUTPUT"); }),
            u"Option [OUTPUT] already registered on command [build]");
  // Four calls failed above; had one of them stored its option before checking the names, the size
  // would be more than 1.
  EXPECT_EQ(command.Command()->GetRegisteredOptions().size(), 1u);
  // Two of the failed calls used "other", a free long name, so this catches an option stored under
  // it before its short name was tested.
  EXPECT_FALSE(command.HasOption(u"other"));

  // BUILD differs from the registered command in case alone, and that already counts as a
  // duplicate.
  EXPECT_EQ(ThrownMessage([] { TOptionsRegistry::RegisterCommand(u"BUILD", u"", u"", u"", u""); }),
            u"Duplicates not allowed");
  // The TOptionProc wrapper selects the callback form that takes one option; the enumeration test
  // below uses the form that takes three strings.
  EXPECT_EQ(ThrownMessage([] { TOptionsRegistry::EmumerateCommandOptions(u"NoSuch", TOptionProc([](auto&) {})); }),
            u"Unknown command : NoSuch");
}

TEST_F(OptionsRegistryTest, EnumerationPutsUnnamedFirstThenLongNamesIgnoringCase) {
  auto command = TOptionsRegistry::RegisterCommand(u"run", u"", u"", u"", u"");
  // Named and unnamed options alternate and beta comes before Alpha, so the expected sequence
  // cannot come from the order of registration.
  command.RegisterOption<String>(u"beta", u"");
  command.RegisterUnamed<String>(u"first");
  command.RegisterOption<String>(u"Alpha", u"");
  command.RegisterUnamed<String>(u"second");
  std::vector<String> seen;
  TOptionsRegistry::EmumerateCommandOptions(u"RUN", [&](const String& longName, const String&, const String& help) {
    // An unnamed option has an empty long name, so its help text is recorded in angle brackets
    // instead. This keeps the two kinds apart within one list.
    seen.push_back(longName.empty() ? u"<" + help + u">" : longName);
  });
  // The two unnamed ones share an empty key; their mutual order is not part of the contract.
  ASSERT_EQ(seen.size(), 4u);
  // The fatal size check above makes begin() + 2 and the indexes 0 and 1 valid; with fewer entries
  // they would be out of range.
  EXPECT_EQ(std::vector<String>(seen.begin() + 2, seen.end()), (std::vector<String>{u"Alpha", u"beta"}));
  EXPECT_TRUE(seen[0].starts_with(u"<") && seen[1].starts_with(u"<"));
}

TEST_F(OptionsRegistryTest, EnumerateCommandsListsVisibleOnesSortedIgnoringCase) {
  TOptionsRegistry::RegisterCommand(u"zeta", u"", u"last", u"", u"");
  TOptionsRegistry::RegisterCommand(u"Alpha", u"", u"first", u"", u"");
  TOptionsRegistry::RegisterCommand(u"hidden", u"", u"", u"", u"", false);
  std::vector<String> seen;
  TOptionsRegistry::EnumerateCommands(
      [&](const String& name, const String& description) { seen.push_back(name + u"=" + description); });
  // zeta was registered before Alpha, so the order proves the sorting, and the exact list proves
  // that the command registered with false is left out.
  EXPECT_EQ(seen, (std::vector<String>{u"Alpha=first", u"zeta=last"}));
}

TEST_F(OptionsRegistryTest, InvokeConvertsByValueType) {
  // Each start value differs from what the valid calls below should deliver, so an action that did
  // not run fails its check. The registered actions refer to these locals until TearDown clears
  // the registry, so none may be invoked after the test body ends.
  int count = 0;
  int64_t big = 0;
  double ratio = 0;
  bool flag = false;
  TColor color = TColor::Red;
  std::set<TColor> colors;
  auto command = TOptionsRegistry::GetDefaultCommand();
  // Registration returns the definition interface, while values are delivered through
  // IOptionDefInvoke on the same object. The cast would give null for an object without that
  // interface, and the calls below rely on it succeeding.
  auto invoker = [](const std::shared_ptr<IOptionDefinition>& option) {
    return std::dynamic_pointer_cast<IOptionDefInvoke>(option);
  };
  auto countOpt = invoker(command.RegisterOption<int>(u"count", u"", [&](const int& v) { count = v; }));
  auto bigOpt = invoker(command.RegisterOption<int64_t>(u"big", u"", [&](const int64_t& v) { big = v; }));
  auto ratioOpt = invoker(command.RegisterOption<double>(u"ratio", u"", [&](const double& v) { ratio = v; }));
  // Kept as a definition and not as an invoker, because SetHasValue is called on it later.
  auto flagDef = command.RegisterOption<bool>(u"flag", u"", [&](const bool& v) { flag = v; });
  auto colorOpt = invoker(command.RegisterOption<TColor>(u"color", u"", [&](const TColor& v) { color = v; }));
  auto colorsOpt =
      invoker(command.RegisterOption<std::set<TColor>>(u"colors", u"", [&](const std::set<TColor>& v) { colors = v; }));

  countOpt->Invoke(u"-42");
  // The largest signed 32-bit value is 2147483647, so a conversion that went through a 32-bit
  // integer would not deliver this number.
  bigOpt->Invoke(u"9000000000");
  // 2.5e1 is 25, which a double holds exactly, so the comparison needs no tolerance.
  ratioOpt->Invoke(u"2.5e1");
  colorOpt->Invoke(u"bLUE");
  // The brackets are optional: the failing case "Red,Pink" below leaves them out and is rejected
  // for Pink alone.
  colorsOpt->Invoke(u"[Red,blue]");
  EXPECT_EQ(count, -42);
  EXPECT_EQ(big, 9000000000);
  EXPECT_EQ(ratio, 25.0);
  EXPECT_EQ(color, TColor::Blue);
  EXPECT_EQ(colors, (std::set<TColor>{TColor::Red, TColor::Blue}));

  // Given bare (empty value), a Boolean option that takes no value receives true.
  flagDef->SetHasValue(false);
  invoker(flagDef)->Invoke(u"");
  EXPECT_TRUE(flag);
  EXPECT_TRUE(invoker(flagDef)->WasFound());
  EXPECT_EQ(invoker(flagDef)->GetTypeInfo().Kind, TOptionTypeKind::Boolean);

  // Pairs an option with a bad value and the exact message it must raise. 3000000000 is a
  // well-formed number but exceeds the int maximum of 2147483647, and it must be refused with the
  // same text as 12x and not wrapped. The parser puts these messages into its error lines, so
  // their wording reaches the user.
  struct Case {
    std::shared_ptr<IOptionDefInvoke> option;
    String value;
    String message;
  } cases[] = {
      {countOpt, u"12x", u"'12x' is not a valid integer value"},
      {countOpt, u"3000000000", u"'3000000000' is not a valid integer value"},
      {bigOpt, u"1.5", u"'1.5' is not a valid integer value"},
      {ratioOpt, u"1,5", u"'1,5' is not a valid floating point value"},
      {colorOpt, u"Purple", u"Invalid Enum Value : Purple"},
      {colorsOpt, u"Red,Pink", u"Invalid property element: Pink"},
      {invoker(flagDef), u"maybe", u"Invalid value, not boolean"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ThrownMessage([&] { c.option->Invoke(c.value); }), c.message) << ToUtf8(c.value);

  // A failed conversion still counts as met; a text option given no value receives an empty text.
  auto fresh = invoker(command.RegisterOption<int>(u"fresh", u"", [&](const int& v) { count = v; }));
  // A new option is needed for this check, because the ones above have already been invoked and
  // marked as found.
  EXPECT_FALSE(fresh->WasFound());
  EXPECT_EQ(ThrownMessage([&] { fresh->Invoke(u"12x"); }), u"'12x' is not a valid integer value");
  EXPECT_TRUE(fresh->WasFound());
  // Starts with some text, so the check below can tell an action that received an empty text from
  // one that was not called.
  String text = u"untouched";
  invoker(command.RegisterOption<String>(u"text", u"", [&](const String& v) { text = v; }))->Invoke(u"");
  EXPECT_EQ(text, u"");
}

TEST(StringToBooleanTest, KnowsTheWordsIgnoringCase) {
  // A lone plus sign reads as true and a lone minus sign as false, but -1 is true like 1.
  for (StringView yes : {u"yes", u"TRUE", u"t", u"+", u"On", u"enabled", u"1", u"-1", u""})
    EXPECT_TRUE(StringToBoolean(yes)) << ToUtf8(yes);
  for (StringView no : {u"OFF", u"false", u"f", u"-", u"No", u"n", u"Disable", u"disabled", u"0"})
    EXPECT_FALSE(StringToBoolean(no)) << ToUtf8(no);
  // This test has no fixture, so ThrownMessage is out of reach and the check is written out. FAIL
  // covers a normal return.
  try {
    StringToBoolean(u"maybe");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Invalid value, not boolean");
  }
}

TEST(CommandLineSplitTest, DropsEmptyPieces) {
  // The piece between the two commas is dropped, so an index in the result does not tell the
  // position in the input.
  EXPECT_EQ(TStringUtils::Split(u"a,,b", u","), (std::vector<String>{u"a", u"b"}));
  EXPECT_TRUE(TStringUtils::Split(u"", u",").empty());
  // The separator is CR LF as one unit; the doubled one in the middle and the one at the end add
  // no pieces.
  EXPECT_EQ(TStringUtils::Split(u"x\r\n\r\ny\r\n", u"\r\n"), (std::vector<String>{u"x", u"y"}));
}

// A small program's declarations, printed at 80 columns.
class UsageTextTest : public OptionsRegistryTest {
 protected:
  // The base set-up has to run first, since it clears the registry and would otherwise drop these
  // declarations. Options registered on the registry itself belong to the default command and
  // therefore also appear in the usage of build.
  void SetUp() override {
    OptionsRegistryTest::SetUp();
    auto verbose = TOptionsRegistry::RegisterOption<bool>(u"verbose", u"v");
    // Without a value the usage shows just "-verbose|-v", whereas "-out|-o:<out>" has a value
    // part.
    verbose->SetHasValue(false);
    verbose->SetHelpText(
        u"Show every step of the build as it runs, including the commands started by each action "
        u"and the tool output");
    TOptionsRegistry::RegisterOption<String>(u"out", u"o")->SetHelpText(u"Write the log to this file");

    // The last argument is printed after the program name in this command's usage, exactly as
    // written here.
    auto build = TOptionsRegistry::RegisterCommand(u"build", u"b", u"Builds the targets of a project file", u"",
                                                   u"[options] <project>");
    // Built by hand because the usage shows an unnamed parameter by its short name, here
    // "<project>", and the RegisterUnamed calls in these tests pass none.
    auto project = std::make_shared<TOptionDefinition<String>>(u"", u"project", u"The project file to build", nullptr);
    project->SetHasValue(false);
    build.Command()->AddOption(project);
    auto target = build.RegisterOption<String>(u"target", u"t");
    // This puts the "+" after the value part in the usage line of target.
    target->SetAllowMultiple(true);
    target->SetHelpText(u"A target to run");
    // Stored without the program name, which the printer puts in front.
    build.GetExamples().push_back(u"myproject.qlp8 -t:Release");

    // The description is longer than the help column, so the command list has to wrap it, while
    // the command's own usage prints it in one line followed by the second text.
    TOptionsRegistry::RegisterCommand(
        u"clean", u"", u"Removes every file that an earlier build of the project wrote, then the log-archive entries",
        u"Nothing is asked.", u"clean <project>");
    TOptionsRegistry::RegisterCommand(u"secret", u"", u"not listed", u"", u"", false);
  }

  // Help starts at offset 35, which leaves at most 80 - 35 = 45 columns for it. Continuation lines
  // are indented to the same offset.
  const String pad35 = String(35, u' ');
};

TEST_F(UsageTextTest, WholeUsageAtEightyColumns) {
  auto lines = Usage([](const TPrintProc& p) { TOptionsRegistry::PrintUsage(p, false); });
  // Trailing blanks count in this comparison: the wrapped lines of a command description keep the
  // blank at the break, and those of an option's help do not.
  std::vector<String> expected = {
      u"",
      u"Usage : qlcore_tests [command] [options]",
      u"",
      u"Commands :",
      u" build                             Builds the targets of a project file",
      u"",
      u" clean                             Removes every file that an earlier build ",
      pad35 + u"of the project wrote, then the log-archive ",
      pad35 + u"entries",
      u"",
      u"",
      u"Options:",
      u" -out|-o:<out>                     Write the log to this file",
      u" -verbose|-v                       Show every step of the build as it runs,",
      pad35 + u"including the commands started by each",
      pad35 + u"action and the tool output",
      u"",
  };
  // The options are sorted, so out precedes verbose although verbose was registered first, and the
  // command secret must not appear.
  EXPECT_EQ(lines, expected);
}

TEST_F(UsageTextTest, CommandUsageWithDefaultOptionsAndExamples) {
  // The command is found although it was registered as build. Its unnamed parameter comes first,
  // then its own option, then the options of the default command.
  auto lines = Usage([](const TPrintProc& p) { TOptionsRegistry::PrintUsage(u"BUILD", p); });
  std::vector<String> expected = {
      u"Usage: qlcore_tests [options] <project>",
      u"",
      u"Builds the targets of a project file",
      u"",
      u"Options:",
      u" <project>                         The project file to build",
      u" -target|-t:<target> +             A target to run",
      u" -out|-o:<out>                     Write the log to this file",
      u" -verbose|-v                       Show every step of the build as it runs,",
      pad35 + u"including the commands started by each",
      pad35 + u"action and the tool output",
      u"",
      u"",
      u"Examples :",
      u"",
      u"  qlcore_tests myproject.qlp8 -t:Release",
  };
  EXPECT_EQ(lines, expected);

  auto clean = Usage([](const TPrintProc& p) { TOptionsRegistry::PrintUsage(u"clean", p); });
  // Guards the range below, which compares the lines with index 2 to 6.
  ASSERT_GE(clean.size(), 7u);
  EXPECT_EQ(std::vector<String>(clean.begin() + 2, clean.begin() + 7),
            (std::vector<String>{
                u"Removes every file that an earlier build of the project wrote, then the log-archive entries", u"",
                u"Nothing is asked.", u"", u"Options:"}));
}

TEST_F(UsageTextTest, UnknownCommandPrintsOneLine) {
  // An unknown name gives a printed line here, whereas EmumerateCommandOptions raises an error
  // with the same text.
  auto lines = Usage([](const TPrintProc& p) { TOptionsRegistry::PrintUsage(u"NoSuch", p); });
  EXPECT_EQ(lines, (std::vector<String>{u"Unknown command : NoSuch"}));
}

TEST_F(UsageTextTest, WithoutWidthLimitHelpIsNotWrapped) {
  TOptionsRegistry::SetConsoleWidth(INT_MAX);
  auto lines = Usage(
      [](const TPrintProc& p) { TOptionsRegistry::PrintUsage(TOptionsRegistry::GetDefaultCommand().Command(), p); });
  // verbose is last in the sorted list, so back() is its line; with wrapping it would be just the
  // final piece of the help text.
  EXPECT_EQ(lines.back(),
            u" -verbose|-v                       Show every step of the build as it runs, including "
            u"the commands started by each action and the tool output");
}

TEST_F(UsageTextTest, LongHeadIsFollowedDirectlyByHelp) {
  // Removes the inherited declarations. With no command left, the usage line also loses its
  // "[command]" part.
  TOptionsRegistry::Clear();
  // The head takes 2 + 26 + 1 + 28 = 57 columns and so runs past the help column at 35; the help
  // then follows after two blanks on the same line.
  TOptionsRegistry::RegisterOption<String>(u"an-option-with-a-long-name", u"")->SetHelpText(u"Help");
  auto lines = Usage([](const TPrintProc& p) { TOptionsRegistry::PrintUsage(u"", p); });
  EXPECT_EQ(lines, (std::vector<String>{u"", u"", u"Usage : qlcore_tests [options]", u"", u"Options:",
                                        u" -an-option-with-a-long-name:<an-option-with-a-long-name>  Help"}));
}

}  // namespace
}  // namespace ql

// The option set: its stored properties and their new values, the field-alignment coupling, the
// namespace completion, and every property through a project file and back.
#include "packages/delphi/options/BuildDelphiOpt.h"

#include <gtest/gtest.h>

#include "core/project/dsl/ProjectReaderDSL.h"
#include "core/project/dsl/ProjectWriterDSL.h"
#include "tests/support/DelphiTestSupport.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"

namespace ql::delphipack {

// Holds option sets as its children, as the compile action does.
class TTestOptionsHolder : public TQLAction {
  QL_CLASS(TTestOptionsHolder)

 public:
  // Inherited children go to proc first, then the option sets in vector order. AddChildObject
  // appends in arrival order, so an option set keeps its index across a save and a load, and the
  // round-trip test compares the sets by that index.
  void GetChildren(const TSerializeChildProc& proc) override {
    TQLAction::GetChildren(proc);
    for (const auto& options : Options) proc(options);
  }
  // Counterpart of GetChildren for loading. The base class sees every child; the cast yields null
  // for anything that is not a set of compiler options, so other children never reach Options.
  void AddChildObject(const ISerializablePtr& child) override {
    TQLAction::AddChildObject(child);
    if (auto options = std::dynamic_pointer_cast<IDelphiCompilerOptions>(child)) Options.push_back(options);
  }
  static const TQLActionTypeInfo& StaticActionTypeInfo() {
    static const TQLActionTypeInfo info{u"Options holder", u"", false};
    return info;
  }
  const TQLActionTypeInfo& ActionTypeInfo() const override { return StaticActionTypeInfo(); }
  std::vector<IDelphiCompilerOptionsPtr> Options;
};
QL_DEFINE_CLASS(TTestOptionsHolder, TQLAction) { b.SerializeAs(u"action.test.delphioptionsholder"); }

namespace {

class CompilerOptionsTest : public testing::TDelphiTest {
 protected:
  // Both classes have to be registered before a project file naming them is read back. This runs
  // before each test, so the registrations are repeated within one process.
  void SetUp() override {
    TDelphiTest::SetUp();
    RegisterCompilerOptionsClass();
    TSerializationRegistry::RegisterClass(TTestOptionsHolder::StaticClassInfo());
  }
};

const TClassInfo& OptionsClass() { return TDelphiCompilerOptions::StaticClassInfo(); }

// A property's value as text: enumeration names, decimal integers, lines joined with "|".
String ValueText(const TPropInfo& p, const TObject& o) {
  switch (p.Kind()) {
    case TPropKind::Enumeration: return p.EnumType()->NameOf(p.GetOrdinal(o));
    case TPropKind::Integer:
    case TPropKind::Int64: return IntToStr(p.GetOrdinal(o));
    case TPropKind::Strings: {
      String text;
      // The bar follows each line instead of separating them: three warnings end in "|", and an
      // empty list gives an empty text. The expected table below relies on this form.
      for (const String& line : *p.GetStrings(o)) text += line + u"|";
      return text;
    }
    default: return p.GetString(o);
  }
}

TEST_F(CompilerOptionsTest, NewOptionSetHoldsEveryStoredPropertyWithItsValue) {
  // The rows stand in the order in which the class declares its own properties, because the loop
  // pairs them by index. A property added to the class needs its row at the same position here, or
  // the rows after it fail as well.
  const std::pair<const char16_t*, const char16_t*> expected[] = {
      {u"Optimisation", u"True"},
      {u"AlignFields", u"True"},
      {u"RecordFieldAlign", u"fa8"},
      {u"StackFrames", u"False"},
      {u"SafeDivide", u"False"},
      {u"VarStringChecks", u"True"},
      {u"BoolEval", u"False"},
      {u"ExtendedSyntax", u"True"},
      {u"TypedPointers", u"False"},
      {u"OpenStrings", u"True"},
      {u"HugeStrings", u"True"},
      {u"AssignableConst", u"False"},
      {u"StringChecks", u"True"},
      {u"RangeChecking", u"False"},
      {u"IOChecking", u"True"},
      {u"OverflowChecking", u"False"},
      {u"DebugInfo", u"True"},
      {u"LocalSymbols", u"True"},
      {u"ReferenceInfo", u"True"},
      {u"DefinitionsOnly", u"True"},
      {u"Assertions", u"True"},
      {u"UseDebugDCU", u"False"},
      {u"Inlining", u"inOn"},
      {u"ShowHints", u"True"},
      {u"ShowWarnings", u"True"},
      {u"Mapfile", u"0"},
      {u"ConsoleApp", u"False"},
      {u"IncludeTD32", u"False"},
      {u"ExternalTD32", u"True"},
      {u"IncludeRemoteSymbols", u"False"},
      {u"LinkerOutput", u"0"},
      {u"IncludeNamespaces", u"False"},
      {u"ExportAllSymbols", u"False"},
      {u"GenerateHPP", u"False"},
      {u"MinStackSize", u"16384"},
      {u"MaxStackSize", u"1048576"},
      {u"ImageBase", u"4194304"},
      {u"ExeDescription", u""},
      {u"OutputDir", u""},
      {u"UnitOutputDir", u""},
      {u"BPLOutputDir", u""},
      {u"DCPOutputDir", u""},
      {u"BPIOutputDir", u""},
      {u"HPPOutputDir", u""},
      {u"OBJOutputDir", u""},
      {u"Conditionals", u""},
      {u"SearchPath", u""},
      {u"LibraryPath", u""},
      {u"UnitAliases", u"WinTypes=Windows;WinProcs=Windows;DbiTypes=BDE;DbiProcs=BDE;DbiErrs=BDE;"},
      {u"Packages", u""},
      {u"UsePackages", u"False"},
      {u"AlwaysUseDOFSearchPath", u"False"},
      {u"AlwaysUseDelphiLibraryPath", u"False"},
      {u"AlwaysUseConditionalsFromDOF", u"False"},
      {u"CompilerWarnings", u"-w-UNSAFE_TYPE=0|-w-UNSAFE_CODE=0|-w-UNSAFE_CAST=0|"},
      {u"NamespacePrefixes", u""},
      {u"DefaultNamespace", u""},
      {u"GenerateDocumentation", u"False"},
      {u"EmitRuntimeTypeInformation", u"False"},
      {u"FrameworkType", u"None"},
      {u"CustomVCLStyles", u""},
  };
  TDelphiCompilerOptions options;
  const auto& props = OptionsClass().OwnProperties();
  // This has to stop the test on a mismatch, since the loop below indexes expected with the
  // property count and would run past its end if the class had more properties.
  ASSERT_EQ(props.size(), std::size(expected));
  for (size_t i = 0; i < props.size(); ++i) {
    EXPECT_EQ(props[i]->Name(), expected[i].first);
    EXPECT_EQ(ValueText(*props[i], options), expected[i].second) << ToUtf8(props[i]->Name());
  }
  // These values are read through their getters because the property table above has no row for
  // them.
  EXPECT_EQ(options.GetWarningsLevel(), wsTrue);
  EXPECT_FALSE(options.GetNoConfig());
  EXPECT_EQ(options.GetPlatformSDK(TPlatform::OSX64), u"");
  EXPECT_EQ(GetSerializeName(options), u"delphi.compileroptions");
}

TEST_F(CompilerOptionsTest, FieldAlignmentAndAlignedFieldsFollowEachOther) {
  TDelphiCompilerOptions options;
  // Only fa1 counts as unaligned; each wider alignment makes AlignFields true.
  const struct {
    TFieldAlign Align;
    bool Aligned;
  } cases[] = {{fa1, false}, {fa2, true}, {fa4, true}, {fa8, true}, {fa16, true}};
  for (const auto& c : cases) {
    options.SetRecordFieldAlign(c.Align);
    EXPECT_EQ(options.GetAlignFields(), c.Aligned) << c.Align;
  }
  // The last case left fa16, so this shows that clearing AlignFields pulls the alignment all the
  // way down to fa1.
  options.SetAlignFields(false);
  EXPECT_EQ(options.GetRecordFieldAlign(), fa1);
  options.SetRecordFieldAlign(fa4);
  // AlignFields is already true here because of fa4, yet setting it again moves the alignment to
  // fa8. The order of the two setters therefore matters: setting AlignFields last loses a chosen
  // fa2, fa4 or fa16.
  options.SetAlignFields(true);
  EXPECT_EQ(options.GetRecordFieldAlign(), fa8);

  // The setter has to take a copy of the list. The line added to mine afterwards must not show up
  // in the option set, so the count stays 1.
  TStringList mine;
  mine.Add(u"-w^GARBAGE=2");
  options.SetCompilerWarnings(mine);
  mine.Add(u"later");
  EXPECT_EQ(options.GetCompilerWarnings().Count(), 1);
  EXPECT_EQ(options.GetCompilerWarnings()[0], u"-w^GARBAGE=2");
}

TEST_F(CompilerOptionsTest, EnsureNamespacesCompletesTheListKeepingTheGivenOrder) {
  // Given names stay in front, and missing ones are appended: common names, then those of the
  // platform, then those of the framework. In the second case "system" and "Vcl" are not added
  // again, which shows that the comparison ignores case and keeps the given spelling. Bde appears
  // for Win32 but not for Win64, and without a framework only the six common names are added.
  const struct {
    const char16_t* Given;
    TFrameWorkType Framework;
    TPlatform Platform;
    const char16_t* Expected;
  } cases[] = {
      {u"", TFrameWorkType::VCL, TPlatform::Win32,
       u"System;Xml;Data;Datasnap;Web;Soap;Winapi;System.Win;Data.Win;Web.Win;Soap.Win;Bde;Vcl;Vcl.Imaging;"
       u"Vcl.Touch;Vcl.Samples;Vcl.Shell"},
      {u"Mine;system;Vcl", TFrameWorkType::VCL, TPlatform::Win64,
       u"Mine;system;Vcl;Xml;Data;Datasnap;Web;Soap;Winapi;System.Win;Data.Win;Web.Win;Soap.Win;Vcl.Imaging;"
       u"Vcl.Touch;Vcl.Samples;Vcl.Shell"},
      {u"A", TFrameWorkType::None, TPlatform::Win64x, u"A;System;Xml;Data;Datasnap;Web;Soap"},
      {u"A", TFrameWorkType::None, TPlatform::OSXARM64, u"A;System;Xml;Data;Datasnap;Web;Soap"},
      {u"", TFrameWorkType::FMX, TPlatform::Linux64, u"System;Xml;Data;Datasnap;Web;Soap;Posix;FMX"},
      {u"", TFrameWorkType::FMX, TPlatform::OSX64, u"System;Xml;Data;Datasnap;Web;Soap;System.Mac;Macapi;Posix;FMX"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TCustomDelphiCompilerOptions::EnsureNamespaces(c.Given, c.Framework, c.Platform), c.Expected)
        << ToUtf8(c.Given);
  // Seventeen names need sixteen separators, so this also rules out a trailing semicolon.
  const String seventeen = TCustomDelphiCompilerOptions::EnsureNamespaces(u"", TFrameWorkType::VCL, TPlatform::Win32);
  EXPECT_EQ(std::count(seventeen.begin(), seventeen.end(), u';'), 16);
}

// Every stored property changed from its new value (AlignFields follows the alignment).
void ChangeEverything(TDelphiCompilerOptions& options) {
  for (const TPropInfo* p : OptionsClass().OwnProperties()) {
    // Setting AlignFields would disturb the alignment that is changed next: turning it to False
    // pulls RecordFieldAlign down to fa1, and the step from fa8 to fa16 that the round-trip test
    // asserts would not come out.
    if (p->Name() == u"AlignFields") continue;
    switch (p->Kind()) {
      // The modulo wraps the last value round to the first, so the ordinal stays in range. A
      // two-valued property at 1 becomes (1 + 1) % 2 = 0.
      case TPropKind::Enumeration: p->SetOrdinal(options, (p->GetOrdinal(options) + 1) % p->EnumType()->Count()); break;
      case TPropKind::Integer:
      // Adding a fixed amount gives a value different from the default, for example 16384 + 7 =
      // 16391 for MinStackSize.
      case TPropKind::Int64: p->SetOrdinal(options, p->GetOrdinal(options) + 7); break;
      // GetStrings hands out the property's own list, so the text is replaced in place without a
      // setter call.
      case TPropKind::Strings: p->GetStrings(options)->SetText(u"-w^GARBAGE=2\r\n-w+SYMBOL_DEPRECATED=1"); break;
      // The text mixes backslashes, quotes, semicolons and markup characters to exercise the
      // escaping of the writer and reader. It contains the property's name, so two properties
      // swapped on the way would be noticed.
      default: p->SetString(options, u"..\\src;\"quoted path\";" + p->Name() + u" <&>");
    }
  }
}

TEST_F(CompilerOptionsTest, EveryPropertySurvivesTheProjectFileChangedOrNew) {
  auto project = TQLProject::Create();
  auto holder = std::make_shared<TTestOptionsHolder>();
  holder->SetDescription(u"holder");
  // The holder hangs below the root action of the start list, which is where the loaded project is
  // searched for it.
  holder->SetParent(project->GetActionLists()->GetStartActionList()->GetRootAction());
  auto changed = std::make_shared<TDelphiCompilerOptions>();
  ChangeEverything(*changed);
  // Confirms that the changes took effect and that nothing reset the alignment afterwards;
  // otherwise the comparison below could pass on default values.
  ASSERT_EQ(changed->GetRecordFieldAlign(), fa16);
  // The second set keeps its new values. It shows that defaults survive too and that nothing read
  // for the first set carries over into the second.
  holder->Options = {changed, std::make_shared<TDelphiCompilerOptions>()};

  const String file = Path("options.qlp8");
  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(project, file, TEncoding::UTF8()));
  TDSLProjectReader reader(cCurrentProjectFileVersion);
  TProjectPtr loaded = reader.LoadFromFile(file);
  // A load warning counts as a failure even if all values come back right.
  for (const String& warning : WordedWarnings(reader.GetLoadWarnings())) ADD_FAILURE() << "load warning: " << ToUtf8(warning);
  auto root = std::dynamic_pointer_cast<TQLProject>(loaded)->GetActionLists()->GetStartActionList()->GetRootAction();
  ASSERT_EQ(root->GetChildActionCount(), 1);
  auto readHolder = std::dynamic_pointer_cast<TTestOptionsHolder>(root->GetChildAction(0));
  ASSERT_NE(readHolder, nullptr);
  ASSERT_EQ(readHolder->Options.size(), 2u);
  // AlignFields is left out of the file because RecordFieldAlign determines it. Were it stored and
  // read after the alignment, it would turn a saved fa16 into fa8.
  EXPECT_EQ(ReadFile(file).find("AlignFields"), std::string::npos);
  for (size_t n = 0; n < 2; ++n) {
    const TObject& before = *holder->Options[n]->GetImplementation();
    const TObject& after = *readHolder->Options[n]->GetImplementation();
    // This loop includes AlignFields, which must come back through the alignment alone.
    for (const TPropInfo* p : OptionsClass().OwnProperties())
      EXPECT_EQ(ValueText(*p, after), ValueText(*p, before)) << ToUtf8(p->Name()) << " of option set " << n;
  }
}

}  // namespace
}  // namespace ql::delphipack

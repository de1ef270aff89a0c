// The SDK tool actions without a tool: the version each family starts with, command lines switch by
// switch, validation texts, descriptions and the masking of secrets in logged command lines.
#include <gtest/gtest.h>

#include <functional>

#include "core/actions/Root.h"
#include "core/actions/TestSupport.h"
#include "core/actions/Validation.ErrorList.h"
#include "core/foundation/SecretValues.h"
#include "core/process/CommandLine.Builder.h"
#include "core/variables/Namespace.h"
#include "packages/dotnet/sdktools/ComRegistration.h"
#include "packages/dotnet/sdktools/GlobalAssemblyCache.h"
#include "packages/dotnet/sdktools/Mage.h"
#include "packages/dotnet/sdktools/NativeImage.h"
#include "packages/dotnet/sdktools/StrongName.h"
#include "packages/dotnet/sdktools/TypeLibrary.h"

namespace ql::dotnetpack {
namespace {

// No framework at all: every default version is "None".
class TEmptyList final : public IDotNetFrameWorkInfoService {
 public:
  int GetInstalledFrameWorkCount() const override { return 0; }
  IQLDotNetFrameWorkPtr GetFrameWork(int) const override { return nullptr; }
  IQLDotNetFrameWorkPtr GetFrameWorkByVersion(const String&) const override { return nullptr; }
  IQLDotNetFrameWorkPtr GetHighestFramework() const override { return nullptr; }
  void Refresh() override {}
};

// Shared ground for the command-line tests. The empty framework list goes in before a test body
// makes its actions, so the versions do not depend on what is installed on the machine. Line and
// Errors turn the outcome of an action into plain strings, and all calls within a test share one
// root and one recording context.
class SDKTools : public ::testing::Test {
 protected:
  void SetUp() override {
    FPrevious = ReplaceDotNetFrameWorkInfoService(std::make_shared<TEmptyList>());
    FRoot->SetVariableNameSpace(FNameSpace);
  }
  void TearDown() override {
    ReplaceDotNetFrameWorkInfoService(FPrevious);
    // Secret values are kept for the whole process, so those added by one test would otherwise be
    // masked in the log texts of later ones.
    TSecretValues::ClearForTesting();
  }
  // The command line and its log text, or "failed" and the messages sent.
  std::pair<String, String> Line(TQLExecuteAbstractAction& action) {
    // The order matters: the action gets its parent, and with it the root's variable namespace,
    // and then its context, before it is asked for a command line.
    action.SetParent(FRoot);
    action.StartAction(FContext);
    const auto builder = TCommandLine::Create();
    if (!action.GetCommandLine(builder)) {
      String sent;
      // Each message is followed by a bar, so the expected text shows both the number of messages
      // and their order.
      for (const auto& m : FContext->Messages) sent += m.Text + u"|";
      FContext->Messages.clear();
      return {u"failed", sent};
    }
    // Messages of a successful build are dropped too, so a second call in the same test starts
    // with none.
    FContext->Messages.clear();
    return {builder->GetAsString(), action.GetParametersStrToLog(builder)};
  }
  // Returns the validation errors as "property=message" lines in the order they were added.
  std::vector<String> Errors(TQLAction& action) {
    auto errors = std::make_shared<TQLActionValidationError>(u"", u"", u"", u"", 0);
    const bool ok = action.Validate(errors);
    std::vector<String> lines;
    for (int i = 0; i < errors->GetErrors().Count(); ++i) lines.push_back(errors->GetErrors()[i]);
    // The result of Validate must agree with the list: true exactly when no error was added. This
    // is checked on each call, whatever the test itself compares.
    EXPECT_EQ(ok, lines.empty());
    return lines;
  }
  IDotNetFrameWorkInfoServicePtr FPrevious;
  std::shared_ptr<TVariableNamespace> FNameSpace = std::make_shared<TVariableNamespace>();
  std::shared_ptr<TRootAction> FRoot = std::make_shared<TRootAction>();
  std::shared_ptr<acttest::TRecordingContext> FContext = std::make_shared<acttest::TRecordingContext>();
};

TEST_F(SDKTools, FamiliesThatResetFollowTheDefaultOthersStartPinnedToTheirMinimum) {
  const std::vector<std::pair<std::shared_ptr<TQLDotNetAction>, String>> cases = {
      {std::make_shared<TSNGenerateKeyPair>(), u"None"},   {std::make_shared<TSNGenericSN>(), u"None"},
      {std::make_shared<TALGenericAL>(), u"None"},         {std::make_shared<TGACInstallAction>(), u"None"},
      {std::make_shared<TGACListAction>(), u"None"},       {std::make_shared<TQLMageAction>(), u"v1.0"},
      {std::make_shared<TQLRegasmAction>(), u"v1.0"},      {std::make_shared<TTLBImportAction>(), u"v1.0"},
      {std::make_shared<TASPIISRegGeneric>(), u"v1.0"},    {std::make_shared<TRegsvcsAction>(), u"v1.0"},
      {std::make_shared<TQLNGen20UpdateAction>(), u"v2.0"}};
  for (const auto& [action, version] : cases) {
    SCOPED_TRACE(ToUtf8(action->ActionTypeInfo().ActionName));
    // The expected version also tells the expected flag: a family showing None follows the
    // default, and one showing a version overrides it.
    EXPECT_EQ(action->GetOverrideSDKDefault(), version != u"None");
    EXPECT_EQ(action->GetSDKVersion(), version);
  }
  TSNGenerateKeyPair sn;
  sn.StartAction(FContext);
  // None counts as lower than v1.0, so the check made before the command line is built refuses and
  // sends the message compared below.
  EXPECT_FALSE(sn.BeforeGetCommandLine());
  EXPECT_EQ(FContext->Messages.at(0).Text,
            u"The current SDK version (None) is less than the minimum version required (v1.0)");
}

// The cases hold factories, so each action is made only when its turn comes in the loop. Together
// they cover quoting, the order of switches and the options that a mode leaves out.
TEST_F(SDKTools, CommandLinesSwitchBySwitch) {
  using TMake = std::function<std::shared_ptr<TQLExecuteAbstractAction>()>;
  // The space in the path forces quotes. With an empty type-library name asmGenAndRegTLB gives a
  // bare /tlb, while asmUnregister names t.tlb only if the flag is set, although the name is
  // stored in both cases.
  auto regasm = [](TRegAsmMode mode, const String& tlb, bool unregisterTlb) {
    auto a = std::make_shared<TQLRegasmAction>();
    a->SetAssemblyPath(u"/a b/x.dll");
    a->SetRegAsmMode(mode);
    a->SetExportToTLB(tlb);
    a->SetUnregisterTlb(unregisterTlb);
    return a;
  };
  // NoReconfigure is set in both cases, but only /fc carries /noreconfig; /c leaves it out. The
  // application name is quoted only when it holds a space.
  auto regsvcs = [](TSvcCreateMode mode, const String& name) {
    auto a = std::make_shared<TRegsvcsAction>();
    a->SetAssemblyFile(u"x.dll");
    a->SetCreateMode(mode);
    a->SetAppName(name);
    a->SetNoReconfigure(true);
    return a;
  };
  const std::vector<std::pair<TMake, String>> cases = {
      {[&] { return regasm(asmGenAndRegTLB, String(), false); }, u"\"/a b/x.dll\" /tlb"},
      {[&] { return regasm(asmUnregister, u"t.tlb", false); }, u"\"/a b/x.dll\" /unregister"},
      {[&] { return regasm(asmUnregister, u"t.tlb", true); }, u"\"/a b/x.dll\" /unregister /tlb\":t.tlb\""},
      {[&] { return regsvcs(raCreate, u"App"); }, u"/c /appname:App x.dll"},
      {[&] { return regsvcs(raFindCreate, u"My App"); }, u"/fc /appname:\"My App\" /noreconfig x.dll"},
      {[] {
         auto a = std::make_shared<TQLNGen20InstallAction>();
         a->SetUseAssemblyName(true);
         // The value already has its quotes, and the line must show one pair, not two.
         a->SetAssemblyName(u"\"My Asm, Version=1.0\"");
         a->SetQueued(true);
         a->SetQueuePriority(1);
         return a;
       },
       u"install \"My Asm, Version=1.0\" /queue:1"},
      {[] {
         auto a = std::make_shared<TTLBImportAction>();
         a->SetTypeLibraryName(u"l.tlb");
         // The first line is empty and must be skipped, so just one /reference switch comes out.
         a->GetReferences().SetText(u"\r\nr.dll");
         return a;
       },
       u"\"l.tlb\" /reference:\"r.dll\""},
      {[] {
         auto a = std::make_shared<TTLBExportAction>();
         a->SetAssemblyName(u"x.dll");
         a->SetOutputFile(u"x.tlb");
         a->SetNoLogo(true);
         return a;
       },
       u"\"x.dll\" /out:\"x.tlb\" /nologo"},
      {[] {
         auto a = std::make_shared<TSNExtractPublicKey>();
         a->SetFromKeyFile(u"k.snk");
         // The source is left at its default, the key file, which is why k.snk is the input. The
         // CSV target selects -o.
         a->SetExtractToType(extractToCSV);
         a->SetToCSV(u"k.csv");
         return a;
       },
       u"-o \"k.snk\" \"k.csv\""},
      {[] {
         auto a = std::make_shared<TGACUninstallAction>();
         a->SetAssemblyName(u"Asm");
         // Here force becomes /f and goes before /u. The list action in the next case has it set
         // as well, and its line stays /ldl.
         a->SetForce(true);
         return a;
       },
       u"/f /u \"Asm\""},
      {[] {
         auto a = std::make_shared<TGACListAction>();
         a->SetForce(true);
         return a;
       },
       u"/ldl"},
  };
  for (const auto& [make, expected] : cases) {
    auto action = make();
    // All cases share one assertion, so the action's name in the trace tells which of them failed.
    SCOPED_TRACE(ToUtf8(action->ActionTypeInfo().ActionName));
    EXPECT_EQ(Line(*action).first, expected);
  }
}

TEST_F(SDKTools, FilesThatBeginWithADashStayFiles) {
  // The tools have no end of their switches: a file goes as "./-..."; an assembly name as it is.
  using TMake = std::function<std::shared_ptr<TQLExecuteAbstractAction>()>;
  const std::vector<std::pair<TMake, String>> cases = {
      {[] {
         auto a = std::make_shared<TGACInstallAction>();
         a->SetAssemblyPath(u"-x.dll");
         return a;
       },
       u"/i \"./-x.dll\""},
      {[] {
         auto a = std::make_shared<TGACInstallAction>();
         a->SetUseListFile(true);
         // The quotes around the stored value must not hide the dash: they come off, ./ goes in
         // front, and the result is quoted again.
         a->SetAssemblyListFile(u"\"-list.txt\"");
         return a;
       },
       u"/il \"./-list.txt\""},
      {[] {
         auto a = std::make_shared<TGACUninstallAction>();
         // This is the name of an assembly and not a file, so a ./ in front would ask for a
         // different assembly.
         a->SetAssemblyName(u"-Asm");
         return a;
       },
       u"/u \"-Asm\""},
      {[] {
         auto a = std::make_shared<TQLNGen20InstallAction>();
         // The dash is handled as in the cases above, but this tool's path is quoted only when
         // needed, so it appears here without quotes.
         a->SetAssemblyPath(u"-x.dll");
         return a;
       },
       u"install ./-x.dll"},
      {[] {
         auto a = std::make_shared<TQLRegasmAction>();
         a->SetAssemblyPath(u"-x.dll");
         return a;
       },
       u"\"./-x.dll\""},
      {[] {
         auto a = std::make_shared<TTLBExportAction>();
         a->SetAssemblyName(u"-x.dll");
         a->SetOutputFile(u"x.tlb");
         return a;
       },
       u"\"./-x.dll\" /out:\"x.tlb\""},
      {[] {
         auto a = std::make_shared<TTLBImportAction>();
         a->SetTypeLibraryName(u"-l.tlb");
         return a;
       },
       u"\"./-l.tlb\""},
  };
  for (const auto& [make, expected] : cases) {
    auto action = make();
    SCOPED_TRACE(ToUtf8(action->ActionTypeInfo().ActionName));
    EXPECT_EQ(Line(*action).first, expected);
  }
}

TEST_F(SDKTools, PasswordsAndSecretValuesAreMaskedInTheLogText) {
  auto mage = std::make_shared<TQLMageAction>();
  mage->SetProjectName(u"App");
  mage->SetManifestType(mmUpdate);
  mage->SetUpdateTarget(u"t.manifest");
  mage->SetCertificate(u"c.pfx");
  mage->SetCertPassword(u"pw pw");
  // Both texts come from the same builder: the first is what the tool receives, the second is what
  // the log shows.
  const auto [line, logged] = Line(*mage);
  EXPECT_EQ(line, u"-Update \"t.manifest\" -Name \"App\" -CertFile \"c.pfx\" -Password \"pw pw\"");
  // The mask is four asterisks whatever the length: five characters here, four and seven in the
  // values below.
  EXPECT_EQ(logged, u"-Update \"t.manifest\" -Name \"App\" -CertFile \"c.pfx\" -Password \"****\"");

  // One value is the beginning of the other. Replacing the short one first would turn abcdefg into
  // ****efg and leave its end readable.
  TSecretValues::Add(u"abcd");
  TSecretValues::Add(u"abcdefg");  // the longer value is masked whole
  auto al = std::make_shared<TALGenericAL>();
  // The last option holds the short value twice in a row. Each occurrence is replaced by itself,
  // which gives eight asterisks.
  al->SetOptions(u"/keyfile:abcdefg /x:abcd /y:abcdabcd");
  EXPECT_EQ(Line(*al).second, u"/keyfile:**** /x:**** /y:********");
}

TEST_F(SDKTools, RequiredValuesThatExpandToNothingStopTheCommandLine) {
  auto gac = std::make_shared<TGACInstallAction>();
  gac->SetReferenceCount(true);
  gac->SetRefScheme(u"S");
  // The description is empty as well, but only ID is named, so the first empty value ends the
  // check.
  EXPECT_EQ(Line(*gac).second, u"ID is empty|");
  auto ngen = std::make_shared<TQLNGen20InstallAction>();
  // The empty path is reported first, followed by the messages about the failed expansion that
  // stops the build.
  EXPECT_EQ(Line(*ngen).second, u"Assembly Path is empty|An error occurred : |Assembly Path could not be expanded.|");
  auto mage = std::make_shared<TQLMageAction>();
  // This action does not stop at the first gap: it names all three empty values and then sends the
  // part of the command line built so far.
  mage->SetManifestType(mmDeployment);
  EXPECT_EQ(Line(*mage).second,
            u"ProjectName is empty|AppManifestPath is empty|ProviderUrl is empty|-New Deployment -Install \"true\"|");
}

TEST_F(SDKTools, ValidationTexts) {
  TSNExtractPublicKey extract;
  // The source stays at its default, so the key file is required along with the CSV name. The
  // missing SDK comes first because the framework list is empty.
  extract.SetExtractToType(extractToCSV);
  EXPECT_EQ(Errors(extract),
            (std::vector<String>{
                u".NET SDK=No .NET SDKs are currently installed. You will need to install at least one "
                u".NET Framework SDK in order to use this action.",
                u"Key File=Key file has not been set", u"CSV File=Extract to CSV filename has not been set"}));
  TRegsvcsAction regsvcs;  // its own rule only
  EXPECT_EQ(Errors(regsvcs), (std::vector<String>{u"Assembly File Name=No Assembly specified to register."}));
  regsvcs.SetAssemblyFile(u"x.dll");
  EXPECT_TRUE(Errors(regsvcs).empty());
  TQLMageAction mage;
  // Filling the other values leaves the password without a certificate as the last error. Only the
  // last entry is compared, so earlier ones do not matter.
  mage.SetProjectPath(u"p");
  mage.SetProjectName(u"n");
  mage.SetApplicationFilesPath(u"b");
  mage.SetCertPassword(u"x");
  EXPECT_EQ(Errors(mage).back(), u"Certificate Password=A Certificate has not been set");
  TGACUninstallAction gac;
  // With both flags set the list file wins, so the missing list is reported and not the missing
  // path.
  gac.SetUseListFile(true);
  gac.SetUseAssemblyPath(true);
  EXPECT_EQ(Errors(gac).back(), u"List File=Assembly list file has not been set");
  TQLRegasmAction regasm;
  // This mode writes a registry script, which makes the script's name required in addition to the
  // assembly.
  regasm.SetRegAsmMode(asmGenerateRegFile);
  EXPECT_EQ(Errors(regasm),
            (std::vector<String>{u"Assembly=Assembly has not been set", u"Reg File=Reg file has not been set"}));
}

TEST_F(SDKTools, DescriptionsShowTheStoredValue) {
  TGACUninstallAction gac;
  gac.SetAssemblyName(u"N");
  // The variable must appear as %P% in the description, since descriptions show the stored text
  // without expanding it.
  gac.SetAssemblyPath(u"%P%");
  EXPECT_EQ(gac.GetFormattedDescription(), u"GAC Uninstall [ Assembly Name: N ]");
  gac.SetUseAssemblyPath(true);
  EXPECT_EQ(gac.GetFormattedDescription(), u"GAC Uninstall [ Assembly Path: %P% ]");
  // The list flag takes precedence over the path flag, which is still set. The list name is empty,
  // so two spaces remain before the bracket.
  gac.SetUseListFile(true);
  EXPECT_EQ(gac.GetFormattedDescription(), u"GAC Uninstall [ Assembly List:  ]");
  TQLNGen20UninstallAction ngen;
  ngen.SetAssemblyName(u"Asm");
  ngen.SetUseAssemblyName(true);
  EXPECT_EQ(ngen.GetFormattedDescription(), u"NGen 2.0 Uninstall Native Image [ Asm ]");
  EXPECT_EQ(TQLNGen20UpdateAction().GetFormattedDescription(), u"NGen 2.0 Update Native Images");
  EXPECT_EQ(TRegsvcsAction::StaticActionTypeInfo().ActionName, u"Serviced Components Installation Tool  [REGSVCS]");
  EXPECT_EQ(TSNResignAssembly().GetFormattedDescription(), u"Re-sign Assembly");
}

}  // namespace
}  // namespace ql::dotnetpack

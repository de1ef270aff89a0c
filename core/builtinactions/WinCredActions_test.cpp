// The credential-store actions: their checks, a clear failure where no Secret Service is
// reachable, and (under scripts/with-keyring.sh) a write, read and delete against a throw-away
// store in which the secret never reaches a message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/appservices/ioc/IoC.h"
#include "core/builtinactions/TestSupport.h"
#include "core/builtinactions/WinCredDeleteAction.h"
#include "core/builtinactions/WinCredReadAction.h"
#include "core/builtinactions/WinCredWriteAction.h"
#include "core/foundation/CredentialManager.h"
#include "platform/win/CredentialStore.h"
#include "tests/support/TempFolder.h"

namespace ql::bitest {
namespace {

// Runs the credential write, read and delete actions on a test tree and checks their results,
// their messages and the variables they fill. Validation needs no store, and the failure case
// points the session bus at a socket that does not exist. The live fixture skips its test unless
// both an environment marker and a reachable store are found. Its single test is one chain: the
// entry written first is what the reads find, and the delete must precede the last two failing
// runs.
std::vector<String> ValidationLines(const IQLActionPtr& action) {
  auto list = TCoreIoC::Resolve<IQLActionValidateErrorList>();
  action->InternalValidate(nullptr, list, false);
  std::vector<String> lines;
  // Each error becomes one "Name=Message" line in the order it was added, so the tests compare
  // order as well as text.
  for (int i = 0; i < list->GetErrorCount(); ++i) {
    const TStringList& errors = list->GetValidationErrors(i)->GetErrors();
    for (int j = 0; j < errors.Count(); ++j) lines.push_back(errors[j]);
  }
  return lines;
}

TEST(WinCredActions, TypesChecksAndStoredForm) {
  TTree tree;
  auto write = tree.Add<TWindowsCredentialWriteAction>();
  auto read = tree.Add<TWindowsCredentialReadAction>();
  auto remove = tree.Add<TWindowsCredentialDeleteAction>();
  EXPECT_EQ(ValidationLines(write),
            (std::vector<String>{u"Application=Application is required", u"UserName=UserName is required",
                                 u"Secret=Secret is required"}));
  EXPECT_EQ(ValidationLines(read), (std::vector<String>{u"Application=Application is required",
                                                        u"UserNameVariable=UserNameVariable is required",
                                                        u"SecretVariable=SecretVariable is required"}));
  EXPECT_EQ(ValidationLines(remove), std::vector<String>{u"Application=Application is required"});
  // These three fields are enough for a valid action, since type and persistence have defaults.
  write->FApplication = u"app";
  write->FUserName = u"me";
  write->FSecret = u"s3cret";
  EXPECT_TRUE(ValidationLines(write).empty());

  EXPECT_EQ(write->GetActionKeywords(), u"credentials write windows");
  EXPECT_EQ(remove->GetActionKeywords(), u"credentials delete windows");
  // The ordinal plus one is what reaches the store: Generic is 0 and gives 1, LocalMachine is also
  // ordinal 1 in its own enum and gives 2.
  EXPECT_EQ(StoreValue(write->FCredentialType), win::CRED_TYPE_GENERIC);
  EXPECT_EQ(StoreValue(write->FPersistence), win::CRED_PERSIST_LOCAL_MACHINE);
  EXPECT_EQ(StoreValue(TWinCredentialType::DomainPassword), win::CRED_TYPE_DOMAIN_PASSWORD);
  EXPECT_EQ(StoreValue(TWinCredentialPersistence::Session), win::CRED_PERSIST_SESSION);
  // The secret is stored encrypted and shows masked among the logged properties.
  const TPropInfo* secret = write->ClassInfo().FindProperty(u"Secret");
  ASSERT_NE(secret, nullptr);
  EXPECT_TRUE(secret->IsEncrypted());
  // FSecret still holds its value here, so a property logged in clear would be found by the search
  // below.
  write->StartAction(tree.Context);
  write->LogActionPropertyValues();
  for (const String& text : tree.Texts()) EXPECT_EQ(text.find(u"s3cret"), String::npos) << ToUtf8(text);
}

TEST(WinCredActions, NoSecretServiceFailsClearly) {
  const testsupport::TTempFolder folder("credact");
  testsupport::TEnvironmentOverride env;
  // Nothing creates no-bus.sock, so the connection fails whatever desktop session the test runs
  // in. The runtime folder is moved as well, because D-Bus clients can look for a bus there.
  env.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.Str() + "/no-bus.sock");
  env.Set("XDG_RUNTIME_DIR", folder.Str());
  TTree tree;
  // The read action checks that both variables exist before it turns to the store. Without them it
  // would fail with another message than the one expected here.
  tree.AddVariable(u"User", u"");
  tree.AddVariable(u"Pass", u"", btPassword);
  auto write = tree.Add<TWindowsCredentialWriteAction>();
  write->FApplication = u"ql-test/none";
  write->FUserName = u"me";
  write->FSecret = u"top-secret";
  auto read = tree.Add<TWindowsCredentialReadAction>();
  read->FApplication = u"ql-test/none";
  read->FUserNameVariable = u"User";
  read->FSecretVariable = u"Pass";
  auto remove = tree.Add<TWindowsCredentialDeleteAction>();
  remove->FApplication = u"ql-test/none";
  for (const std::shared_ptr<TQLAction>& action : std::vector<std::shared_ptr<TQLAction>>{write, read, remove}) {
    // Cleared for each action, so that the size of 1 checked below counts only the messages of
    // this run.
    tree.Context->Messages.clear();
    EXPECT_FALSE(RunOnce(*action, tree.Context)) << ToUtf8(action->GetActionName());
    ASSERT_EQ(tree.Context->Messages.size(), 1u);
    EXPECT_EQ(tree.Context->Messages[0].Tag, TStatusTag::Error);
    // A search backwards from position 0 can match only at the start, which makes this a prefix
    // test. The rest of the message is left open.
    EXPECT_EQ(tree.Context->Messages[0].Text.rfind(u"The credential store is not available: ", 0), 0u)
        << ToUtf8(tree.Context->Messages[0].Text);
    EXPECT_EQ(tree.Context->Messages[0].Text.find(u"top-secret"), String::npos);
  }
}

TEST(WinCredActions, AFailedExpansionOfTheSecretDoesNotShowIt) {
  TTree tree;
  auto write = tree.Add<TWindowsCredentialWriteAction>();
  write->FApplication = u"app";
  write->FUserName = u"me";
  // The literal part stands before a variable that does not exist, so the expansion fails on a
  // text that contains the secret.
  write->FSecret = u"hunter2%NoSuchVariable%";
  EXPECT_FALSE(RunOnce(*write, tree.Context));
  // Without this check the loop below would also pass when nothing had been logged.
  ASSERT_FALSE(tree.Texts().empty());
  for (const String& text : tree.Texts()) EXPECT_EQ(text.find(u"hunter2"), String::npos) << ToUtf8(text);
}

// Gives each live test its own application name and removes the entry afterwards. FApplication
// doubles as the sign that SetUp got past its checks.
class LiveCredentialActions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the throw-away keyring of scripts/with-keyring.sh, never the user's own.
    const char* marker = std::getenv("QL_TEST_SECRET_SERVICE");
    // The skip returns from SetUp at once and leaves FApplication empty, which TearDown relies on
    // because it runs after a skip too.
    if (marker == nullptr || std::string(marker) != "1") GTEST_SKIP() << "no test Secret Service";
    if (!win::IsCredentialStoreAvailable()) GTEST_SKIP() << "no Secret Service";
    // The process id keeps test runs that go on at the same time from sharing an entry.
    FApplication = FromAscii("ql-test/" + std::to_string(::getpid()) + "/actions");
  }
  void TearDown() override {
    if (FApplication.empty()) return;  // skipped before anything was written
    try {
      // Cleans up after a test that stopped halfway. After a full run the entry is already gone,
      // and an EOSError from this second delete must not fail the test.
      TCredentialManager::DeleteCredential(FApplication, win::CRED_TYPE_GENERIC);
    } catch (const EOSError&) {
    }
  }
  String FApplication;
};

TEST_F(LiveCredentialActions, WriteReadDeleteWithoutShowingTheSecret) {
  // An accented letter, a space and quotes have to survive the way into the store and back. The
  // search at the end looks for the plain start "s3cr" only, so it also finds a copy whose later
  // characters were changed.
  const String secret = u"s3cr\u00e9t \"value\"";
  TTree tree;
  // The actions get %App% and the messages are compared with the expanded name, so a missing
  // expansion shows up in either.
  tree.AddVariable(u"App", FApplication);
  tree.AddVariable(u"Secret", secret);
  tree.AddVariable(u"User", u"");
  tree.AddVariable(u"Pass", u"", btPassword);
  tree.AddVariable(u"Plain", u"");

  auto write = tree.Add<TWindowsCredentialWriteAction>();
  write->FApplication = u"%App%";
  write->FUserName = u"builder";
  write->FSecret = u"%Secret%";
  ASSERT_TRUE(RunOnce(*write, tree.Context));
  EXPECT_EQ(tree.Texts().back(), u"Wrote credentials for [" + FApplication + u"] to credential manager");

  auto read = tree.Add<TWindowsCredentialReadAction>();
  read->FApplication = u"%App%";
  read->FUserNameVariable = u"User";
  read->FSecretVariable = u"Pass";
  ASSERT_TRUE(RunOnce(*read, tree.Context));
  EXPECT_EQ(tree.Value(u"User"), u"builder");
  EXPECT_EQ(tree.Value(u"Pass"), secret);
  EXPECT_EQ(tree.Texts().back(), u"Credential retrevied : " + FApplication);

  // Into a variable that is not a password one: read, with a warning.
  const size_t before = tree.Context->Messages.size();
  read->FSecretVariable = u"Plain";
  ASSERT_TRUE(RunOnce(*read, tree.Context));
  EXPECT_EQ(tree.Value(u"Plain"), secret);
  // Two messages are expected: the warning about the variable first, then the usual success
  // message.
  ASSERT_EQ(tree.Context->Messages.size(), before + 2);
  EXPECT_EQ(tree.Context->Messages[before].Tag, TStatusTag::Warning);

  // An undefined variable.
  read->FSecretVariable = u"Nowhere";
  // The variable check comes before the store is read, so this fails although the entry still
  // exists.
  EXPECT_FALSE(RunOnce(*read, tree.Context));
  EXPECT_EQ(tree.Texts().back(), u"Variable not defined : Nowhere");

  auto remove = tree.Add<TWindowsCredentialDeleteAction>();
  remove->FApplication = u"%App%";
  ASSERT_TRUE(RunOnce(*remove, tree.Context));
  EXPECT_EQ(tree.Texts().back(), u"Deleted credentials for [" + FApplication + u"] from credential manager");

  // Gone: a read fails without a message of its own; a second delete says why.
  read->FSecretVariable = u"Pass";
  // SecretVariable names a defined variable again. Otherwise the run would stop at the variable
  // check and send a message, and the missing entry would not be tested.
  const size_t sent = tree.Context->Messages.size();
  EXPECT_FALSE(RunOnce(*read, tree.Context));
  EXPECT_EQ(tree.Context->Messages.size(), sent);
  EXPECT_FALSE(RunOnce(*remove, tree.Context));
  EXPECT_EQ(tree.Context->Messages.back().Tag, TStatusTag::Error);

  // Covers the messages of all the runs above, the failed ones included.
  for (const String& text : tree.Texts()) EXPECT_EQ(text.find(u"s3cr"), String::npos) << ToUtf8(text);
}

}  // namespace
}  // namespace ql::bitest

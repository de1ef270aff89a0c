// Tests of the credential manager: argument rules, the error where no Secret Service is reachable,
// and, when one is (scripts/with-keyring.sh), write, read and delete against it.
#include "core/foundation/CredentialManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "core/foundation/CredApi.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/CredentialStore.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

// Exercises the manager without a store, with a bus address that leads nowhere, and against a live
// keyring. The live tests share a fixture that skips unless the environment marks a test keyring;
// it records each name handed out by Make and deletes it under both types afterwards, so a test
// that fails halfway still cleans up. Target puts the process id into the name, as in
// ql-test/42/roundtrip for process 42, which keeps test processes running side by side apart. The
// last test runs the error-code predicates over a table and touches no store.
String Target(const char* name) { return FromAscii("ql-test/" + std::to_string(::getpid()) + "/" + name); }

TEST(CredentialManager, ArgumentsAreCheckedInOrderBeforeTheStore) {
  // Each row leaves every later required argument empty too, so the message shows which check ran
  // first: with all of them empty, the application name is the one reported.
  const struct {
    const char16_t *app, *user, *secret, *comment;
    const char16_t* message;
  } cases[] = {
      {u"", u"", u"", u"", u"applicationName is required"},
      {u"a", u"", u"", u"", u"userName is required"},
      {u"a", u"u", u"", u"", u"secret is required"},
  };
  for (const auto& c : cases) {
    try {
      TCredentialManager::WriteCredential(c.app, c.user, c.secret, CRED_TYPE_GENERIC, CRED_PERSIST_LOCAL_MACHINE,
                                          c.comment);
      // Without this a call that throws nothing would pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const EArgumentNilException& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  try {
    // The shortest secret that is too long: 1281 units of 2 bytes are 2562 bytes. The live tests
    // cover the accepted side with 1280.
    TCredentialManager::WriteCredential(u"a", u"u", String(1281, u'x'), CRED_PERSIST_LOCAL_MACHINE);
    ADD_FAILURE() << "no error";
  } catch (const EArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.Message(), u"The secret message has exceeded 2560 bytes.");
  }
  try {
    TCredentialManager::WriteCredential(u"a", u"u", u"s", CRED_PERSIST_LOCAL_MACHINE, String(256, u'c'));
    ADD_FAILURE() << "no error";
  } catch (const EArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.Message(), u"The comment message has exceeded 256 characters.");
  }
  EXPECT_THROW(TCredentialManager::DeleteCredential(u""), EArgumentNilException);
}

TEST(CredentialManager, ToStringNeverShowsTheSecret) {
  const TCredentialWrapper c(CRED_TYPE_GENERIC, u"app", u"user", u"note", u"hunter2");
  // Comparing the whole text, not just searching it for the secret, also catches any field added
  // later.
  EXPECT_EQ(c.ToString(), u"CredentialType: 1, ApplicationName: app, UserName: user, Comment: note");
  EXPECT_EQ(c.GetSecret(), u"hunter2");
}

TEST(CredentialManager, NoSecretServiceIsAClearErrorForEveryOperation) {
  const testsupport::TTempFolder folder("cred");
  // The folder is made for this test and nothing listens at this path, so connecting fails.
  const std::string dead = "unix:path=" + folder.Str() + "/no-bus.sock";
  const struct {
    // Null stands for a variable that is not set at all, which has to give a different reason from
    // a dead address.
    const char* busAddress;
    const char16_t* reason;
  } cases[] = {
      {dead.c_str(), u"cannot be reached"},
      {nullptr, u"DBUS_SESSION_BUS_ADDRESS is not set"},
  };
  for (const auto& c : cases) {
    testsupport::TEnvironmentOverride env;
    if (c.busAddress)
      env.Set("DBUS_SESSION_BUS_ADDRESS", c.busAddress);
    else
      env.Unset("DBUS_SESSION_BUS_ADDRESS");
    // D-Bus clients may look for a bus socket in this directory when no address is given, so the
    // machine's real session bus could otherwise be found.
    env.Set("XDG_RUNTIME_DIR", folder.Str());  // holds no bus socket
    String reason;
    EXPECT_FALSE(win::IsCredentialStoreAvailable(&reason));
    EXPECT_NE(reason.find(c.reason), String::npos) << ToUtf8(reason);
    // The arguments are valid, so the manager's own checks pass and the error has to come from the
    // store. For the read this also proves that it throws here instead of returning null.
    const std::function<void()> operations[] = {
        [] { TCredentialManager::ReadCredential(u"ql-test/x", CRED_TYPE_GENERIC); },
        [] { TCredentialManager::WriteCredential(u"ql-test/x", u"u", u"top-secret", CRED_PERSIST_LOCAL_MACHINE); },
        [] { TCredentialManager::DeleteCredential(u"ql-test/x"); },
    };
    for (const auto& op : operations) {
      try {
        op();
        ADD_FAILURE() << "no error";
      } catch (const win::ECredentialStoreUnavailable& e) {
        EXPECT_EQ(e.ErrorCode(), win::ERROR_NO_SUCH_LOGON_SESSION);
        // rfind with start position 0 can only match at the beginning, so this is a "starts with"
        // test.
        EXPECT_EQ(e.Message().rfind(u"The credential store is not available: ", 0), 0u) << e.what();
        EXPECT_NE(e.Message().find(u"no Secret Service is reachable"), String::npos) << e.what();
        // Matters for the write, the one operation that is given this secret.
        EXPECT_EQ(e.Message().find(u"top-secret"), String::npos);
      }
    }
  }
}

class LiveCredentialStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the throw-away keyring of scripts/with-keyring.sh, never the user's own.
    const char* marker = std::getenv("QL_TEST_SECRET_SERVICE");
    // The null test comes first because a std::string must not be built from a null pointer.
    if (marker == nullptr || std::string(marker) != "1") {
      GTEST_SKIP() << "no test Secret Service (run under scripts/with-keyring.sh)";
    }
    String reason;
    // The marker alone does not prove that the service answers. A skip in SetUp keeps the test
    // body from running; TearDown still runs, with nothing recorded.
    if (!win::IsCredentialStoreAvailable(&reason)) {
      GTEST_SKIP() << "no Secret Service (run under scripts/with-keyring.sh): " << ToUtf8(reason);
    }
  }
  void TearDown() override {
    for (const String& t : created_) {
      // Only names are recorded, not types, and one name can have an entry under each type.
      for (uint32_t type : {CRED_TYPE_GENERIC, CRED_TYPE_DOMAIN_PASSWORD}) {
        // Most tests delete their own entries, so a failure here is expected and must not stop the
        // remaining deletions.
        try {
          TCredentialManager::DeleteCredential(t, type);
        } catch (const EOSError&) {
        }
      }
    }
  }
  String Make(const char* name) {
    // Recorded before the caller writes anything, so an assertion that ends the test early cannot
    // leave the entry behind.
    created_.push_back(Target(name));
    return created_.back();
  }
  std::vector<String> created_;
};

TEST_F(LiveCredentialStore, WriteReadDelete) {
  const String target = Make("roundtrip");
  // Accented and Chinese characters and quotes show that the secret survives the store's encoding
  // unchanged.
  const String secret = u"p\u00e4ss \"word\" \u4e2d";
  TCredentialManager::WriteCredential(target, u"builder", secret, CRED_PERSIST_LOCAL_MACHINE, u"nightly build");
  auto c = TCredentialManager::ReadCredential(target, CRED_TYPE_GENERIC);
  // ASSERT ends the test here, since the lines below dereference the pointer.
  ASSERT_TRUE(c);
  EXPECT_EQ(c->GetApplicationName(), target);
  EXPECT_EQ(c->GetUserName(), u"builder");
  EXPECT_EQ(c->GetSecret(), secret);
  EXPECT_EQ(c->GetComment(), u"nightly build");
  EXPECT_EQ(c->GetCredentialType(), CRED_TYPE_GENERIC);
  EXPECT_EQ(c->ToString().find(u"p\u00e4ss"), String::npos);
  // Target names match without case; another type is another entry.
  EXPECT_TRUE(TCredentialManager::ReadCredential(AnsiUpperCase(target), CRED_TYPE_GENERIC));
  EXPECT_FALSE(TCredentialManager::ReadCredential(target, CRED_TYPE_DOMAIN_PASSWORD));

  TCredentialManager::DeleteCredential(target);
  EXPECT_FALSE(TCredentialManager::ReadCredential(target, CRED_TYPE_GENERIC));
  try {
    // Deleting a missing entry throws, while reading one just returns null.
    TCredentialManager::DeleteCredential(target);
    ADD_FAILURE() << "no error";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), win::ERROR_NOT_FOUND);
  }
}

TEST_F(LiveCredentialStore, RewriteReplacesTheEntryAndLimitsHold) {
  const String target = Make("rewrite");
  TCredentialManager::WriteCredential(target, u"first", u"one", CRED_TYPE_DOMAIN_PASSWORD, CRED_PERSIST_ENTERPRISE,
                                      u"old comment");
  // Both values sit exactly on the accepted side of the limits: 1280 units are 2560 bytes, and 255
  // is one below the rejected comment length.
  const String longSecret(1280, u's');
  const String longComment(255, u'c');
  // User, secret, persistence and comment all change; target name and type stay the same, and
  // those two identify the entry.
  TCredentialManager::WriteCredential(target, u"second", longSecret, CRED_TYPE_DOMAIN_PASSWORD,
                                      CRED_PERSIST_LOCAL_MACHINE, longComment);
  auto c = TCredentialManager::ReadCredential(target, CRED_TYPE_DOMAIN_PASSWORD);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->GetUserName(), u"second");
  EXPECT_EQ(c->GetSecret(), longSecret);
  EXPECT_EQ(c->GetComment(), longComment);
  TCredentialManager::DeleteCredential(target, CRED_TYPE_DOMAIN_PASSWORD);
  EXPECT_FALSE(TCredentialManager::ReadCredential(target, CRED_TYPE_DOMAIN_PASSWORD));  // no older entry left
}

TEST_F(LiveCredentialStore, SessionPersistenceAndMissingEntries) {
  const String target = Make("session");
  TCredentialManager::WriteCredential(target, u"u", u"s", CRED_PERSIST_SESSION);
  auto c = TCredentialManager::ReadCredential(target, CRED_TYPE_GENERIC);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->GetSecret(), u"s");
  EXPECT_EQ(c->GetComment(), u"");
  // Uses Target rather than Make because nothing is written and so nothing needs cleaning up.
  EXPECT_FALSE(TCredentialManager::ReadCredential(Target("never-written"), CRED_TYPE_GENERIC));
  try {
    // The manager does not check the persistence value, so this rejection comes from the store
    // call.
    TCredentialManager::WriteCredential(target, u"u", u"s", CRED_TYPE_GENERIC, 7);
    ADD_FAILURE() << "no error";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), win::ERROR_INVALID_PARAMETER);
  }
}

TEST(CredApi, AuthenticationErrorTests) {
  // The first row guards the tables' use of 0 for "no code": the pair {2242, 0} must not make
  // status 0 count as expired. HRESULT rows follow from the plain codes: 1326 is 0x52E, giving
  // 0x8007052E, and 0xC000006D with bit 0x10000000 set gives 0xD000006D. The last row, 1328, lies
  // right after the listed 1327 and shows that codes match singly, not as ranges.
  const struct {
    uint32_t status;
    bool password, downgrade, expired, noPrompt;
  } cases[] = {
      {0, false, false, false, false},          {1326, true, false, false, false},         // logon failure
      {0x8007052Eu, true, false, false, false},                                            // its HRESULT
      {0xC000006Du, true, false, false, false},                                            // its NT status
      {0xD000006Du, true, false, false, false},                                            // the NT status as HRESULT
      {0x8009030Cu, true, false, false, false},                                            // logon denied
      {1265, false, true, false, false},        {0x80070532u, false, false, true, false},  // password expired
      {2242, false, false, true, false},        {1909, false, false, false, true},         // locked out
      {0xC0000072u, false, false, false, true},                                            // disabled
      {1327 + 1, false, false, false, false},
  };
  for (const auto& c : cases) {
    // Names the failing status, in decimal, in the messages of the checks below.
    SCOPED_TRACE(c.status);
    EXPECT_EQ(CREDUIP_IS_USER_PASSWORD_ERROR(c.status), c.password);
    EXPECT_EQ(CREDUIP_IS_DOWNGRADE_ERROR(c.status), c.downgrade);
    EXPECT_EQ(CREDUIP_IS_EXPIRED_ERROR(c.status), c.expired);
    // Derived from the three columns, so the no-prompt rows also prove that those codes are not
    // counted as authentication errors here.
    EXPECT_EQ(CREDUI_IS_AUTHENTICATION_ERROR(c.status), c.password || c.downgrade || c.expired);
    EXPECT_EQ(CREDUI_NO_PROMPT_AUTHENTICATION_ERROR(c.status), c.noPrompt);
  }
}

}  // namespace
}  // namespace ql

/*
 * Checks how a credential request is parsed, how the details in the environment replace its
 * values, and what is finally answered. Requests are passed in as text and details are encrypted
 * on the spot, so neither standard input nor git is needed. The environment is shared by the whole
 * process, so the fixture clears both variables after each of its tests. The last test leaves
 * credentials aside and exercises the option registry, which it empties before and after use.
 */
#include "gitcred/RemoteDetails.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/appservices/commandline/Options.h"
#include "core/foundation/Crypto.h"

namespace ql::gitcred {
namespace {

const String kKey = u"K-pass phrase";
// "asked" and "typed" mark the request's own values, so a test can see whether they were kept or
// replaced.
const String kRequest = u"protocol=https\nhost=example.org\npath=repo.git\nusername=asked\npassword=typed\n\n";

class RemoteDetailsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv(kDetailsVariable);
    unsetenv(kShellDetailsVariable);
  }

  // Encrypts with the algorithm and key that SetCredentials is given, and overwrites an earlier
  // value, so a test may call it repeatedly.
  static void SetDetails(const String& clear) {
    setenv(kDetailsVariable,
           ToUtf8(TCryptoUtils::EncryptStringWithKey(TCryptoAlgorithm::Blowfish, clear, kKey)).c_str(), 1);
  }
  static TRemoteDetails Read(StringView request) {
    TRemoteDetails details(std::make_shared<TDefaultLogger>());
    details.ReadRequest(request);
    return details;
  }
};

// Nothing of the request comes back: what is answered is what the helper decrypted itself.
TEST_F(RemoteDetailsTest, TheAnswerNeverEchoesTheRequest) {
  // SetCredentials is not called for these, so each must answer quit=true alone. They also vary
  // the parsing: CR LF and a lone CR as line ends, a value holding "=", a name in the wrong case
  // and an unknown name.
  const char16_t* requests[] = {
      u"protocol=https\nhost=h\npath=p\n\n",
      u"protocol=http\r\nhost=a\rhost=b\r\n",
      u"host=h\npassword=a=b\nHost=x\nwwwauth=y\n",
      u"username=u\npassword=p\n",
  };
  for (const char16_t* request : requests) EXPECT_EQ(Read(request).Answer(), u"quit=true\n") << ToUtf8(request);
  SetDetails(u"builduser:s3cret-password-123");
  TRemoteDetails details = Read(kRequest);
  ASSERT_TRUE(details.SetCredentials(kKey));
  EXPECT_EQ(details.Answer(), u"username=builduser\npassword=s3cret-password-123\nquit=true\n");
  // Details without a password: the request's own is not sent back with the decrypted user.
  SetDetails(u"a-user-name-without-colon");
  // This text is exactly 25 characters, the shortest that counts. The request's "typed" is still
  // stored, and must not be answered.
  TRemoteDetails userOnly = Read(kRequest);
  ASSERT_TRUE(userOnly.SetCredentials(kKey));
  EXPECT_EQ(userOnly.Answer(), u"username=a-user-name-without-colon\nquit=true\n");
}

TEST_F(RemoteDetailsTest, DecryptedDetailsReplaceTheRequestsCredentials) {
  struct Case {
    const char16_t* clear;
    bool taken;
    const char16_t* user;
    const char16_t* password;
  } cases[] = {
      {u"builduser:s3cret-password-123", true, u"builduser", u"s3cret-password-123"},
      {u"user:pass:with:colons-inside", true, u"user", u"pass:with:colons-inside"},
      // 24 characters do not count; 25 do.
      {u"abcdefghij:klmnopqrstuvw", false, u"asked", u"typed"},
      {u"abcdefghij:klmnopqrstuvwx", true, u"abcdefghij", u"klmnopqrstuvwx"},
      // Without a colon the whole text is the user and the request's password stays.
      {u"a-user-name-without-colon", true, u"a-user-name-without-colon", u"typed"},
      // A colon as the last character empties the password.
      {u"a-user-name-with-colon-at:", true, u"a-user-name-with-colon-at", u""},
  };
  for (const Case& c : cases) {
    SetDetails(c.clear);
    TRemoteDetails details = Read(kRequest);
    // Where taken is false, the user and password expected below are the request's own.
    EXPECT_EQ(details.SetCredentials(kKey), c.taken) << ToUtf8(c.clear);
    EXPECT_EQ(details.Username(), c.user);
    EXPECT_EQ(details.Password(), c.password);
  }
}

TEST_F(RemoteDetailsTest, EmptyPasswordWritesNoPasswordLine) {
  SetDetails(u"a-user-name-with-colon-at:");
  TRemoteDetails details = Read(kRequest);
  // The password counts as decrypted here but is empty, so this covers the second half of Answer's
  // condition.
  details.SetCredentials(kKey);
  EXPECT_EQ(details.Answer(), u"username=a-user-name-with-colon-at\nquit=true\n");
}

TEST_F(RemoteDetailsTest, MissingDetailsKeepTheRequestAndWrongKeysFail) {
  TRemoteDetails details = Read(kRequest);
  EXPECT_FALSE(details.SetCredentials(kKey));
  // Set but empty is a different path from unset, with the same result.
  setenv(kDetailsVariable, "", 1);
  EXPECT_FALSE(details.SetCredentials(kKey));
  EXPECT_EQ(details.Username(), u"asked");

  SetDetails(u"builduser:s3cret-password-123");
  EXPECT_THROW(details.SetCredentials(u"another key"), EDetailsError);
  setenv(kDetailsVariable, "%%% not base64 %%%", 1);
  EXPECT_THROW(details.SetCredentials(kKey), EDetailsError);
  // The failed calls above raised before any field was assigned, so the request's values are
  // intact.
  EXPECT_EQ(details.Username(), u"asked");
  EXPECT_EQ(details.Password(), u"typed");
}

// A shell drops "*ql_git_details*"; the same value under QL_GIT_DETAILS serves when it is absent.
TEST_F(RemoteDetailsTest, TheShellSafeNameServesWhenThePartsVariableIsAbsent) {
  const String cipher = TCryptoUtils::EncryptStringWithKey(TCryptoAlgorithm::Blowfish, u"shelluser:pw-of-the-shell-name", kKey);
  setenv(kShellDetailsVariable, ToUtf8(cipher).c_str(), 1);
  TRemoteDetails details = Read(kRequest);
  ASSERT_TRUE(details.SetCredentials(kKey));
  EXPECT_EQ(details.Username(), u"shelluser");
  EXPECT_EQ(details.Password(), u"pw-of-the-shell-name");
  // Present, the first name wins, even when empty.
  SetDetails(u"builduser:s3cret-password-123");
  // The same object takes details a second time; the new ones replace "shelluser".
  ASSERT_TRUE(details.SetCredentials(kKey));
  EXPECT_EQ(details.Username(), u"builduser");
  // QL_GIT_DETAILS still holds good details here, so false shows that the empty first variable was
  // not passed over.
  setenv(kDetailsVariable, "", 1);
  EXPECT_FALSE(Read(kRequest).SetCredentials(kKey));
  // A failure names the variable the details came from.
  unsetenv(kDetailsVariable);
  setenv(kShellDetailsVariable, "%%% not base64 %%%", 1);
  try {
    Read(kRequest).SetCredentials(kKey);
    // Without this the test would pass when nothing is raised.
    ADD_FAILURE() << "no error";
  } catch (const EDetailsError& e) {
    // This is the wording of the LooksDecrypted check, not of a decryption that raised: the
    // malformed text is expected to yield characters that are no text.
    EXPECT_EQ(e.Message(), u"The credentials in QL_GIT_DETAILS could not be decrypted with the key given");
  }
}

// The typed registration the helper's options go through.
TEST(TypedOptionRegistrationTest, DuplicatesAndUnsupportedTypesRaise) {
  // The registry is static, so options left by other code would change what counts as a duplicate.
  TOptionsRegistry::Clear();
  TOptionsRegistry::RegisterOption<String>(u"key", String());
  try {
    // Differs from the first only in case: names are compared without regard to it, and the
    // message repeats the later spelling.
    TOptionsRegistry::RegisterOption<String>(u"KEY", String());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Option [KEY] already registered on command []");
  }
  // A type of its own compiles as an option type; the refusal comes at run time.
  struct Unsupported {};
  try {
    TOptionsRegistry::RegisterOption<Unsupported>(u"odd", String());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Invalid Option type - only string, integer, float, boolean, enum and sets are supported");
  }
  // The refused registration must leave no half-made option behind.
  EXPECT_FALSE(TOptionsRegistry::GetDefaultCommand().HasOption(u"odd"));
  TOptionsRegistry::Clear();
}

}  // namespace
}  // namespace ql::gitcred

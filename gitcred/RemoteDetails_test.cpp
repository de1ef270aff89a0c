#include "gitcred/RemoteDetails.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/appservices/commandline/Options.h"
#include "core/foundation/Crypto.h"

namespace ql::gitcred {
namespace {

const String kKey = u"K-pass phrase";
const String kRequest = u"protocol=https\nhost=example.org\npath=repo.git\nusername=asked\npassword=typed\n\n";

class RemoteDetailsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv(kDetailsVariable);
    unsetenv(kShellDetailsVariable);
  }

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

TEST_F(RemoteDetailsTest, RequestLinesAreTakenByExactNameUpToTheFirstEmptyLine) {
  struct Case {
    const char16_t* request;
    const char16_t* answer;
  } cases[] = {
      {u"protocol=https\nhost=h\npath=p\n\n", u"protocol=https\nhost=h\npath=p\nquit=true\n"},
      // No path: the line is still written, empty.
      {u"protocol=https\nhost=h\n", u"protocol=https\nhost=h\npath=\nquit=true\n"},
      // CR LF and lone CR end lines too; a later line overwrites an earlier one.
      {u"protocol=http\r\nhost=a\rhost=b\r\n", u"protocol=http\nhost=b\npath=\nquit=true\n"},
      // A value holding "=" drops its line; names are case-sensitive; unknown names are ignored.
      {u"host=h\npassword=a=b\nHost=x\nwwwauth=y\n", u"protocol=\nhost=h\npath=\nquit=true\n"},
      // Lines after the first empty line are not read.
      {u"host=h\n\nusername=late\n", u"protocol=\nhost=h\npath=\nquit=true\n"},
      {u"username=u\npassword=p\n", u"protocol=\nhost=\npath=\nusername=u\npassword=p\nquit=true\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.request).Answer(), c.answer) << ToUtf8(c.request);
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
    EXPECT_EQ(details.SetCredentials(kKey), c.taken) << ToUtf8(c.clear);
    EXPECT_EQ(details.Username(), c.user);
    EXPECT_EQ(details.Password(), c.password);
  }
}

TEST_F(RemoteDetailsTest, EmptyPasswordWritesNoPasswordLine) {
  SetDetails(u"a-user-name-with-colon-at:");
  TRemoteDetails details = Read(kRequest);
  details.SetCredentials(kKey);
  EXPECT_EQ(details.Answer(),
            u"protocol=https\nhost=example.org\npath=repo.git\nusername=a-user-name-with-colon-at\nquit=true\n");
}

TEST_F(RemoteDetailsTest, MissingDetailsKeepTheRequestAndWrongKeysFail) {
  TRemoteDetails details = Read(kRequest);
  EXPECT_FALSE(details.SetCredentials(kKey));
  setenv(kDetailsVariable, "", 1);
  EXPECT_FALSE(details.SetCredentials(kKey));
  EXPECT_EQ(details.Username(), u"asked");

  SetDetails(u"builduser:s3cret-password-123");
  EXPECT_THROW(details.SetCredentials(u"another key"), EDetailsError);
  setenv(kDetailsVariable, "%%% not base64 %%%", 1);
  EXPECT_THROW(details.SetCredentials(kKey), EDetailsError);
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
  ASSERT_TRUE(details.SetCredentials(kKey));
  EXPECT_EQ(details.Username(), u"builduser");
  setenv(kDetailsVariable, "", 1);
  EXPECT_FALSE(Read(kRequest).SetCredentials(kKey));
  // A failure names the variable the details came from.
  unsetenv(kDetailsVariable);
  setenv(kShellDetailsVariable, "%%% not base64 %%%", 1);
  try {
    Read(kRequest).SetCredentials(kKey);
    ADD_FAILURE() << "no error";
  } catch (const EDetailsError& e) {
    EXPECT_EQ(e.Message(), u"The credentials in QL_GIT_DETAILS could not be decrypted with the key given");
  }
}

// The typed registration the helper's options go through.
TEST(TypedOptionRegistrationTest, DuplicatesAndUnsupportedTypesRaise) {
  TOptionsRegistry::Clear();
  TOptionsRegistry::RegisterOption<String>(u"key", String());
  try {
    TOptionsRegistry::RegisterOption<String>(u"KEY", String());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Option [KEY] already registered on command []");
  }
  struct Unsupported {};
  try {
    TOptionsRegistry::RegisterOption<Unsupported>(u"odd", String());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Invalid Option type - only string, integer, float, boolean, enum and sets are supported");
  }
  EXPECT_FALSE(TOptionsRegistry::GetDefaultCommand().HasOption(u"odd"));
  TOptionsRegistry::Clear();
}

}  // namespace
}  // namespace ql::gitcred

// The options store: the key stack, escaping, the shared document, and commits that merge with
// what other processes wrote, fail loudly and replace the file atomically.
#include "core/appservices/options/Store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <span>

#include "base/Exception.h"
#include "core/foundation/Diagnostics.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/FakeFileSystem.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

class OptionsStoreTest : public testsupport::TTempFolderTest {
 protected:
  void SetUp() override {
    UseTempProductFolders();
    ReleaseOptionDocuments();
  }
  void TearDown() override { ReleaseOptionDocuments(); }

  std::string UserIni() const { return dir_ + "/user/Quillon8.ini"; }
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  // What a fresh process reads from the user INI: the value "v" of each section.
  static std::vector<String> Fresh(const std::vector<String>& sections) {
    ReleaseOptionDocuments();
    auto reader = NewOptionsReader(ktUser);
    std::vector<String> values;
    for (const String& section : sections) {
      reader->SetKey(section, false);
      values.push_back(reader->ReadString(u"v", u"<missing>"));
    }
    return values;
  }
};

TEST_F(OptionsStoreTest, KeyStack) {
  auto store = std::make_shared<TQLOptionsStore>(ktUser);
  store->PushKey(u"A", false);  // no current key: as SetKey
  EXPECT_EQ(store->CurrentKey(), u"A");
  store->PushKey(u"B", false);
  store->PushKey(u"C", false);
  EXPECT_EQ(store->CurrentKey(), u"A_B_C");
  const char16_t* pops[] = {u"A_B", u"A", u"", u""};
  for (const char16_t* expected : pops) {
    store->PopKey();
    EXPECT_EQ(store->CurrentKey(), expected);
  }

  // Erasing replaces a section's values; pushing with erase clears the new key's section.
  store->SetKey(u"Page", false);
  store->WriteString(u"old", u"1");
  store->PushKey(u"Sub", false);
  store->WriteString(u"old", u"2");
  store->PopKey();
  store->SetKey(u"Page", true);
  EXPECT_FALSE(store->ValueExists(u"old"));
  store->PushKey(u"Sub", true);
  EXPECT_FALSE(store->HasKey(u"Page_Sub"));
  store->WriteString(u"new", u"3");
  EXPECT_TRUE(store->HasKey(u"Page_Sub"));
}

TEST_F(OptionsStoreTest, EscapingAndTypedValues) {
  auto writer = NewOptionsWriter(ktUser);
  writer->SetKey(u"E", false);
  const struct {
    const char16_t* Written;
    const char16_t* Stored;  // nullptr: not checked in the file
    const char16_t* Read;
  } cases[] = {
      {u"one\r\ntwo", u"one{[CRLF]}two", u"one\r\ntwo"},
      {u"\r\n\r\n", u"{[CRLF]}{[CRLF]}", u"\r\n\r\n"},
      // Only pairs are escaped; a lone CR splits the line once the file is read again.
      {u"lone\rcr", nullptr, u"lone\rcr"},
      {u"typed{[CRLF]}in", u"typed{[CRLF]}in", u"typed\r\nin"},
      {u"{[crlf]}", u"{[crlf]}", u"{[crlf]}"},
  };
  auto reader = NewOptionsReader(ktUser);
  reader->SetKey(u"E", false);
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.Written));
    writer->WriteString(u"v", c.Written);
    EXPECT_EQ(reader->ReadString(u"v", u""), c.Read);  // another store sees it before any commit
    if (!c.Stored) continue;
    writer->Commit();
    TMemIniFile file(FromUtf8(UserIni()));
    EXPECT_EQ(file.ReadString(u"E", u"v", u""), c.Stored);
  }
  EXPECT_EQ(reader->ReadString(u"missing", u"a{[CRLF]}b"), u"a\r\nb");

  writer->WriteBool(u"b", true);
  writer->WriteInteger(u"i", 31);
  writer->WriteFloat(u"f", 0.5);
  writer->WriteDate(u"d", EncodeDate(2026, 12, 15));
  EXPECT_TRUE(reader->ReadBool(u"b", false));
  EXPECT_EQ(reader->ReadInteger(u"i", 0), 31);
  EXPECT_EQ(reader->ReadFloat(u"f", 0), 0.5);
  EXPECT_EQ(reader->ReadDate(u"d", 0), EncodeDate(2026, 12, 15));
  TStringList names;
  reader->ReadCurrentSectionNames(&names);
  EXPECT_EQ(names.ToVector(), (std::vector<String>{u"v", u"b", u"i", u"f", u"d"}));
  writer->Commit();
  // UTF-8 with its mark, CR LF line ends.
  EXPECT_EQ(Bytes(UserIni()).substr(0, 12), "\xEF\xBB\xBF[E]\r\nv={[");
  EXPECT_EQ(writer->GetFilename(), FromUtf8(UserIni()));
}

TEST_F(OptionsStoreTest, MisuseRaisesOrIsIgnored) {
  auto store = std::make_shared<TQLOptionsStore>(ktMachine);
  const std::function<void()> needKey[] = {
      [&] { store->ReadString(u"a", u""); },
      [&] { store->ReadInteger(u"a", 0); },
      [&] { store->WriteString(u"a", u"x"); },
      [&] { store->WriteBool(u"", true); },
      [&] { store->ValueExists(u""); },
      [&] {
        TStringList names;
        store->ReadCurrentSectionNames(&names);
      },
  };
  for (const auto& call : needKey) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"Key Name not set!");
    }
  }
  // These need no key.
  TStringList names;
  store->GetSectionNames(&names);
  EXPECT_FALSE(store->HasKey(u"X"));

  store->SetKey(u"X", false);
  store->WriteString(u"", u"ignored");
  EXPECT_FALSE(store->Modified());
  EXPECT_FALSE(store->ValueExists(u""));
  try {
    store->GetSectionNames(nullptr);
    ADD_FAILURE() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(e.Message().find(u"Assertion failure (Orvel.Core.Options.Store, line "), String::npos)
        << ToUtf8(e.Message());
  }
  EXPECT_THROW(store->ReadCurrentSectionNames(nullptr), EAssertionFailed);
  // The machine INI is a file of its own.
  EXPECT_EQ(store->GetFilename(), FromUtf8(dir_ + "/machine/Quillon8.ini"));
}

// Another process's changes made after this one loaded survive this one's commit; this one's
// erased sections and written keys win.
TEST_F(OptionsStoreTest, CommitMergesIntoTheFileAsItIsNow) {
  auto store = NewOptionsWriter(ktUser);
  store->SetKey(u"Mine", false);
  store->WriteString(u"gone", u"x");
  store->Commit();
  Put(UserIni(), "[Mine]\r\ngone=x\r\nkept=theirs\r\n[Theirs]\r\na=1\r\n[Shared]\r\nk=theirs\r\nt=1\r\n");

  store->SetKey(u"Mine", true);
  store->WriteString(u"new", u"mine");
  store->SetKey(u"Shared", false);
  store->WriteString(u"k", u"mine");
  store->Commit();
  // Written over the file as it is: its lines stay where they were, without a mark it did not have.
  EXPECT_EQ(Bytes(UserIni()), "[Mine]\r\nnew=mine\r\n[Theirs]\r\na=1\r\n[Shared]\r\nk=mine\r\nt=1\r\n");
  // The in-memory document now holds the other process's values too.
  auto reader = NewOptionsReader(ktUser);
  reader->SetKey(u"Theirs", false);
  EXPECT_EQ(reader->ReadString(u"a", u""), u"1");
}

TEST_F(OptionsStoreTest, ACommitKeepsTheRestOfACommentedFileByteForByte) {
  const std::string file = "; my comment\n[Other]\nx = 1\n\n; about mine\n[Mine]\nv=old\nw=2\n";
  for (TQLOptionType type : {ktUser, ktMachine}) {
    for (const std::string& mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
      SCOPED_TRACE(std::string(type == ktUser ? "user" : "machine") + (mark.empty() ? "" : ", with a mark"));
      ReleaseOptionDocuments();
      const std::string path = ToUtf8(NewOptionsWriter(type)->GetFilename());
      Put(path, mark + file);
      ReleaseOptionDocuments();
      auto store = NewOptionsWriter(type);
      store->SetKey(u"Mine", false);
      store->WriteString(u"v", u"new");
      store->WriteString(u"w", u"2");  // the same value: its line stays
      store->Commit();
      EXPECT_EQ(Bytes(path), mark + "; my comment\n[Other]\nx = 1\n\n; about mine\n[Mine]\nv=new\nw=2\n");
    }
  }
}

class TRecordingLogger : public TNullLogger {
 public:
  using TNullLogger::Error;
  void Error(StringView message) override { Lines.emplace_back(message); }
  std::vector<String> Lines;
};

TEST_F(OptionsStoreTest, FailedCommitKeepsTheFileAndTheChanges) {
  TFakeFileSystem fs;
  TFileSystemOverride use(fs);
  fs.AddFile(UserIni(), "[S]\r\nk=old\r\n");
  auto logger = std::make_shared<TRecordingLogger>();
  auto previous = TDiagnostics::Log();
  TDiagnostics::SetLog(logger);

  auto store = NewOptionsWriter(ktUser);
  store->SetKey(u"S", false);
  store->WriteString(u"k", u"new");
  fs.FailWrite();
  EXPECT_THROW(store->Commit(), EFileWriteError);
  EXPECT_EQ(fs.Contents(UserIni()), "[S]\r\nk=old\r\n");

  // The destructor's commit fails too: it is logged, and the change stays pending.
  fs.FailRename();
  store.reset();
  TDiagnostics::SetLog(previous);
  ASSERT_EQ(logger->Lines.size(), 1u);
  EXPECT_NE(logger->Lines[0].find(u"Options not saved to " + FromUtf8(UserIni())), String::npos);
  EXPECT_EQ(fs.Contents(UserIni()), "[S]\r\nk=old\r\n");

  auto later = NewOptionsWriter(ktUser);
  later->Commit();
  EXPECT_EQ(fs.Contents(UserIni()), "[S]\r\nk=new\r\n");  // its other bytes as they were
}

TEST_F(OptionsStoreTest, TenMegabyteIniLosesNothing) {
  std::filesystem::create_directories(dir_ + "/user");
  std::string text = "\xEF\xBB\xBF";
  text.reserve(10u << 20);
  for (int s = 0; text.size() < (10u << 20); ++s) {
    text += "[Section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 100; ++k)
      text += "key" + std::to_string(k) + "=value of some length " + std::to_string(s) + "\r\n";
    text += "\r\n";
  }
  Put(UserIni(), text);
  auto store = NewOptionsWriter(ktUser);
  store->SetKey(u"Added", false);
  store->WriteInteger(u"n", 1);
  store->Commit();
  EXPECT_EQ(Bytes(UserIni()), text + "[Added]\r\nn=1\r\n\r\n");
}

// Two processes that loaded the same INI save different options at once: both survive.
TEST_F(OptionsStoreTest, TwoProcessesSavingAtOnceLoseNothing) {
  for (int round = 0; round < 50; ++round) {
    ReleaseOptionDocuments();
    // Both sides start from the same loaded document: the child inherits it.
    auto store = NewOptionsWriter(ktUser);
    const String value = IntToStr(round);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        store->SetKey(u"Child", false);
        store->WriteString(u"v", value);
        store->Commit();
      } catch (...) {
        status = 1;
      }
      _exit(status);
    }
    store->SetKey(u"Parent", false);
    store->WriteString(u"v", value);
    store->Commit();
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    store.reset();
    ASSERT_EQ(Fresh({u"Child", u"Parent"}), (std::vector<String>{value, value})) << "round " << round;
  }
}

}  // namespace
}  // namespace ql

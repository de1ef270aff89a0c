// Tests of the file-backed registry: value types, keys, the file format, malformed files and
// concurrent writers.
#include "platform/win/Registry.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/win/FileLock.h"

#include "tests/support/TempFolder.h"
#include "tests/support/FakeFileSystem.h"

namespace ql::win {
namespace {

namespace fs = std::filesystem;

// Exercises the registry through its public calls against hive files in a temporary folder, and
// checks both the values read back and the bytes on disk. The fixture makes a user and a machine
// folder before each test, and its helpers write or read the user hive directly, past the registry
// code. Because TRegistry reads the file afresh on every call, a test can plant bytes and see them
// in the next call. Two tests fork child processes that contend for one hive, and one swaps in a
// fake file system to make chosen operations fail.
class RegistryTest : public testsupport::TTempFolderTest {
 protected:
  RegistryTest() : TTempFolderTest("registry") {}
  void SetUp() override {
    fs::create_directories(dir_ + "/user");
    fs::create_directories(dir_ + "/machine");
    UseTempProductFolders();
    env_.Set("HOME", dir_);
  }
  fs::path UserHive() const { return folder_.Path() / "user" / "HKEY_CURRENT_USER.reg"; }
  // Replaces the whole file. The stream is a temporary, so it is flushed and closed at the end of
  // the statement, before the next registry call opens the hive.
  void WriteUserHive(const std::string& bytes) {
    std::ofstream(UserHive(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // A missing file gives an empty text rather than a failure.
  std::string ReadUserHive() const {
    std::ifstream in(UserHive(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

constexpr HKEY CU = HKEY_CURRENT_USER;

TEST_F(RegistryTest, EveryValueTypeReadsBackFromTheFile) {
  // Quotes and backslashes need escaping in the file, and the two last characters become
  // multi-byte UTF-8.
  const String tricky = u"say \"hi\" C:\\dir\\ \u00e9\u4e2d";
  std::vector<uint8_t> longBinary(100);
  // The cast keeps the low byte, so the values wrap: index 37 gives 259, stored as 3. A hundred
  // bytes need 299 characters of hex pairs and commas, which forces the writer to continue the
  // value over several lines.
  for (size_t i = 0; i < longBinary.size(); ++i) longBinary[i] = static_cast<uint8_t>(i * 7);
  TRegistry::SetString(CU, u"Software\\Test", u"Text", tricky);
  // A quoted text has to stay on one line, so a text with a line break is expected as hex(1) bytes
  // in the file.
  TRegistry::SetString(CU, u"Software\\Test", u"Lines", u"one\r\ntwo");
  TRegistry::SetString(CU, u"Software\\Test", u"", u"default");
  TRegistry::SetExpandString(CU, u"Software\\Test", u"Expand", u"%HOME%/x");
  TRegistry::SetDWORD(CU, u"Software\\Test", u"DWord", 0xDEADBEEF);
  TRegistry::SetQWORD(CU, u"Software\\Test", u"QWord", 0x0123456789ABCDEFull);
  TRegistry::SetBinary(CU, u"Software\\Test", u"Binary", longBinary);
  TRegistry::SetBinary(CU, u"Software\\Test", u"Empty", {});
  TRegistry::SetMultiString(CU, u"Software\\Test", u"Multi", {u"a", u"b c"});
  // A type without a constant of its own must survive too: its number goes into the file in hex,
  // as hex(42).
  TRegistry::SetValue(CU, u"Software\\Test", u"Odd", 0x42, {1, 2, 3});

  EXPECT_EQ(TRegistry::GetString(CU, u"software\\TEST", u"text"), tricky);
  EXPECT_EQ(TRegistry::GetString(CU, u"Software\\Test", u"Lines"), u"one\r\ntwo");
  EXPECT_EQ(TRegistry::GetString(CU, u"Software\\Test", u""), u"default");
  EXPECT_EQ(TRegistry::GetString(CU, u"Software\\Test", u"Expand"), u"%HOME%/x");
  EXPECT_EQ(TRegistry::GetDWORD(CU, u"Software\\Test", u"DWord"), 0xDEADBEEFu);
  EXPECT_EQ(TRegistry::GetQWORD(CU, u"Software\\Test", u"QWord"), 0x0123456789ABCDEFull);
  EXPECT_EQ(TRegistry::GetBinary(CU, u"Software\\Test", u"Binary"), longBinary);
  // Empty data is still a present value, so the getter answers an empty vector and not nullopt.
  EXPECT_EQ(TRegistry::GetBinary(CU, u"Software\\Test", u"Empty"), std::vector<uint8_t>{});
  EXPECT_EQ(TRegistry::GetMultiString(CU, u"Software\\Test", u"Multi"), (std::vector<String>{u"a", u"b c"}));
  const auto odd = TRegistry::GetValue(CU, u"Software\\Test", u"Odd");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->Type, 0x42u);
  EXPECT_EQ(odd->Data, (std::vector<uint8_t>{1, 2, 3}));
  // A typed getter refuses another type.
  EXPECT_FALSE(TRegistry::GetDWORD(CU, u"Software\\Test", u"Text"));
  EXPECT_FALSE(TRegistry::GetString(CU, u"Software\\Test", u"DWord"));

  const std::string text = ReadUserHive();
  // Searching backwards from position 0 can match only at the very start, so this is a "starts
  // with" check.
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
  // A DWORD is written as a number, but a QWORD as its little-endian bytes, lowest first. The two
  // Multi entries make 14 bytes: "a" and its NUL, "b c" and its NUL, then the closing NUL, at two
  // bytes each. The last piece is the line continuation that the long binary value must cause.
  for (const char* expected :
       {"[HKEY_CURRENT_USER\\Software\\Test]\n", "\"Text\"=\"say \\\"hi\\\" C:\\\\dir\\\\ \xc3\xa9\xe4\xb8\xad\"\n",
        "@=\"default\"\n", "\"DWord\"=dword:deadbeef\n", "\"QWord\"=hex(b):ef,cd,ab,89,67,45,23,01\n",
        "\"Expand\"=hex(2):25,00,", "\"Multi\"=hex(7):61,00,00,00,62,00,20,00,63,00,00,00,00,00\n",
        "\"Lines\"=hex(1):", "\"Empty\"=hex:\n", "\"Odd\"=hex(42):01,02,03\n", ",\\\n  "}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST_F(RegistryTest, KeysMatchWithoutCaseAndEnumerateInOrder) {
  TRegistry::SetDWORD(CU, u"Software\\Maker\\Zeta", u"z", 1);
  TRegistry::SetDWORD(CU, u"SOFTWARE\\maker\\alpha", u"b", 2);
  TRegistry::SetDWORD(CU, u"Software\\Maker\\Alpha", u"A", 3);
  TRegistry::SetDWORD(CU, u"Software\\Maker\\Alpha", u"a", 4);  // same value, case ignored
  // The sub-keys come in name order although Zeta was made first. The key keeps the spelling of
  // the call that created it, "alpha", even after later calls wrote "Alpha".
  EXPECT_EQ(TRegistry::GetKeyNames(CU, u"software\\maker"), (std::vector<String>{u"alpha", u"Zeta"}));
  // Values stay in the order they were made. Writing through "a" replaced the data of "A" but kept
  // its spelling and its place.
  EXPECT_EQ(TRegistry::GetValueNames(CU, u"Software\\Maker\\Alpha"), (std::vector<String>{u"b", u"A"}));
  EXPECT_EQ(TRegistry::GetDWORD(CU, u"Software\\Maker\\Alpha", u"A"), 4u);

  // The refused deletion must leave the tree whole, as the next line still finds Zeta in it.
  EXPECT_THROW(TRegistry::DeleteKey(CU, u"Software\\Maker"), ERegistryError);  // has sub-keys
  EXPECT_TRUE(TRegistry::DeleteKey(CU, u"software\\maker\\ZETA"));
  EXPECT_FALSE(TRegistry::DeleteKey(CU, u"Software\\Maker\\Zeta"));
  EXPECT_TRUE(TRegistry::DeleteKey(CU, u"Software\\Maker", true));
  EXPECT_FALSE(TRegistry::KeyExists(CU, u"Software\\Maker\\Alpha"));
  // A recursive deletion takes the key and what lies below it, but not its parent.
  EXPECT_TRUE(TRegistry::KeyExists(CU, u"Software"));
}

TEST_F(RegistryTest, MissingKeysAndValuesAreAbsentNotErrors) {
  EXPECT_FALSE(TRegistry::KeyExists(CU, u"Software\\Nothing"));
  EXPECT_FALSE(TRegistry::GetValue(CU, u"Software\\Nothing", u"x"));
  EXPECT_FALSE(TRegistry::GetKeyNames(CU, u"Software\\Nothing"));
  EXPECT_FALSE(TRegistry::DeleteValue(CU, u"Software\\Nothing", u"x"));
  EXPECT_FALSE(fs::exists(UserHive()));  // reads and no-op changes write nothing
  TRegistry::CreateKey(CU, u"Software\\Empty");
  // A key without values answers an empty list; nullopt is kept for a key that is absent.
  EXPECT_EQ(TRegistry::GetValueNames(CU, u"Software\\Empty"), std::vector<String>{});
  EXPECT_FALSE(TRegistry::GetValue(CU, u"Software\\Empty", u"x"));
  // The machine hives live in the machine folder, one file each.
  TRegistry::SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\X", u"v", u"m");
  TRegistry::SetString(HKEY_CLASSES_ROOT, u".qlp8", u"", u"Quillon8.Project");
  EXPECT_TRUE(fs::exists(folder_.Path() / "machine" / "HKEY_LOCAL_MACHINE.reg"));
  EXPECT_TRUE(fs::exists(folder_.Path() / "machine" / "HKEY_CLASSES_ROOT.reg"));
  EXPECT_FALSE(TRegistry::KeyExists(CU, u"SOFTWARE\\X"));
  // The enum has a fixed underlying type, so the cast to a root outside its list is well defined
  // and reaches the check for unknown roots.
  EXPECT_THROW(TRegistry::KeyExists(static_cast<HKEY>(0x80000003u), u"x"), ERegistryError);
  EXPECT_THROW(TRegistry::SetString(CU, u"Software\\\\Double", u"v", u"x"), ERegistryError);
}

TEST_F(RegistryTest, MalformedFilesNameTheirLine) {
  const std::string head = "Windows Registry Editor Version 5.00\n\n";
  const struct {
    std::string text;
    int line;
  } cases[] = {
      {"REGEDIT4\n", 1},
      {"\n" + head, 2},             // the header must be the first line
      {head + "\"v\"=\"x\"\n", 3},  // value before any key
      {head + "[HKEY_CURRENT_USER\\A]\n\"v\"=dword:xyz\n", 4},
      {head + "[HKEY_CURRENT_USER\\A]\n\"v\"=dword:123456789\n", 4},
      {head + "[HKEY_CURRENT_USER\\A]\n\"v\"=hex:01,2\n", 4},
      {head + "[HKEY_CURRENT_USER\\A]\n\"v\"=hex:01,\\\n  zz\n\"w\"=\"\"\n", 4},
      {head + "[HKEY_CURRENT_USER\\A]\n\n\"v\"=\"unterminated\n", 5},
      {head + "[HKEY_CURRENT_USER\\A]\n\"v\"=\"a\" tail\n", 4},
      {head + "[HKEY_CURRENT_USER\\A]\n\"v\"=\"bad \\q escape\"\n", 4},
      {head + "[HKEY_CURRENT_USER\\A]\n\"v\"=-\n", 4},
      {head + "[HKEY_CURRENT_USER\\A]\n\"v\" x\n", 4},
      {head + "[HKEY_CURRENT_USER\\A]\nplain\n", 4},
      {head + "[HKEY_CURRENT_USER\\A\n", 3},
      {head + "[HKEY_LOCAL_MACHINE\\A]\n", 3},
      {head + "[-HKEY_CURRENT_USER\\A]\n", 3},
      {head + "[HKEY_CURRENT_USER\\A\\\\B]\n", 3},
      {head + "[HKEY_CURRENT_USER\\A]\n\"v\"=\"\xff\"\n", 4},
  };
  for (const auto& c : cases) {
    WriteUserHive(c.text);
    // Kept to prove, after the refused write below, that not a byte of the file has changed.
    const std::string before = ReadUserHive();
    try {
      TRegistry::GetValue(CU, u"A", u"v");
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const ERegistryError& e) {
      // Only the file name and line are compared, so the wording after them may change freely.
      const String expected = FromUtf8(UserHive().string()) + u"(" + FromAscii(std::to_string(c.line)) + u"): ";
      EXPECT_EQ(e.Message().rfind(expected, 0), 0u) << e.what() << " for: " << c.text;
    }
    // A change never overwrites a hive it cannot read.
    EXPECT_THROW(TRegistry::SetDWORD(CU, u"A", u"n", 1), ERegistryError);
    EXPECT_EQ(ReadUserHive(), before);
  }
}

TEST_F(RegistryTest, ReadsUtf16ExportsWithContinuedLines) {
  const std::string utf8 =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "; exported\r\n"
      "[HKEY_CURRENT_USER\\Software\\App]\r\n"
      "\"Path\"=\"C:\\\\Program Files\\\\App\"\r\n"
      "\"Data\"=hex:01,02,\\\r\n"
      "  03,04\r\n"
      "\"Count\"=dword:0000000A\r\n";
  // The two bytes are the UTF-16LE byte-order mark, by which the parser tells this form from
  // UTF-8.
  std::string utf16 = "\xff\xfe";
  // The text is pure ASCII, so each UTF-16LE unit is the character followed by a zero byte: "["
  // becomes 5b 00. A character beyond ASCII would need a real conversion.
  for (char c : utf8) {
    utf16 += c;
    utf16 += '\0';
  }
  WriteUserHive(utf16);
  EXPECT_EQ(TRegistry::GetString(CU, u"Software\\App", u"Path"), u"C:\\Program Files\\App");
  EXPECT_EQ(TRegistry::GetBinary(CU, u"Software\\App", u"Data"), (std::vector<uint8_t>{1, 2, 3, 4}));
  // The file has the digit A in upper case, while the writer uses lower case; both must be read.
  EXPECT_EQ(TRegistry::GetDWORD(CU, u"Software\\App", u"Count"), 10u);
  // Rewritten in UTF-8, everything kept.
  TRegistry::SetDWORD(CU, u"Software\\App", u"Count", 11);
  EXPECT_EQ(ReadUserHive().rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
  EXPECT_EQ(TRegistry::GetString(CU, u"Software\\App", u"Path"), u"C:\\Program Files\\App");
  EXPECT_EQ(TRegistry::GetBinary(CU, u"Software\\App", u"Data"), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(RegistryTest, ConcurrentProcessesLoseNoUpdate) {
  constexpr int kProcesses = 4;
  constexpr int kWrites = 12;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        for (int i = 0; i < kWrites; ++i) {
          // Each process and step has its own name, such as p2_5 holding 2005, so a lost update
          // shows as a missing value instead of being hidden by a later write.
          const String name = FromAscii("p" + std::to_string(p) + "_" + std::to_string(i));
          TRegistry::SetDWORD(CU, u"Software\\Shared", name, static_cast<uint32_t>(p * 1000 + i));
        }
      } catch (...) {
        // An exception must not leave the child, or it would unwind into the child's copy of the
        // test runner. It is reported through the exit status instead.
        status = 1;
      }
      // Ends the child without destructors, exit handlers or a flush of inherited output buffers,
      // so the teardown of the shared temporary folder is left to the parent.
      _exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal fails the first half of the check, one that caught an exception
    // the second.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto names = TRegistry::GetValueNames(CU, u"Software\\Shared");
  ASSERT_TRUE(names);
  EXPECT_EQ(names->size(), static_cast<size_t>(kProcesses * kWrites));
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kWrites; ++i) {
      const String name = FromAscii("p" + std::to_string(p) + "_" + std::to_string(i));
      EXPECT_EQ(TRegistry::GetDWORD(CU, u"Software\\Shared", name), static_cast<uint32_t>(p * 1000 + i));
    }
  }
  // No temporary file is left behind.
  for (const auto& entry : fs::directory_iterator(folder_.Path() / "user")) {
    EXPECT_TRUE(entry.path().filename() == "HKEY_CURRENT_USER.reg") << entry.path();
  }
}

TEST_F(RegistryTest, WriteInsideAnUpdateOfTheSameHiveIsAnError) {
  const String hive = FromUtf8(UserHive().string());
  EXPECT_THROW(TRegistry::Update(CU,
                                 [&hive](TRegistryHive& h) {
                                   // The inner write must fail at once, since waiting for a lock
                                   // that its own caller holds could not succeed. The handler
                                   // checks the message and rethrows, so the update is abandoned
                                   // before it creates its key.
                                   try {
                                     TRegistry::SetString(CU, u"Software\\Inner", u"Text", u"lost");
                                     ADD_FAILURE() << "no exception";
                                   } catch (const ERegistryError& e) {
                                     EXPECT_EQ(e.Message(), u"The registry file \"" + hive +
                                                                u"\" cannot be changed from inside an update of it");
                                     throw;
                                   }
                                   h.Create(u"Software\\Outer");
                                   return true;
                                 }),
               ERegistryError);
  // A change that ends in an exception must write nothing.
  EXPECT_FALSE(TRegistry::KeyExists(CU, u"Software\\Outer"));

  // Another hive may be written, and the hive again once the update is over.
  TRegistry::Update(CU, [](TRegistryHive& h) {
    TRegistry::SetString(HKEY_LOCAL_MACHINE, u"Software\\Test", u"Text", u"machine");
    h.Create(u"Software\\Outer");
    return true;
  });
  // This also shows that the failed and the finished update have both given up their claim on the
  // hive.
  TRegistry::SetString(CU, u"Software\\Outer", u"Text", u"after");
  EXPECT_EQ(TRegistry::GetString(HKEY_LOCAL_MACHINE, u"Software\\Test", u"Text"), u"machine");
  EXPECT_EQ(TRegistry::GetString(CU, u"Software\\Outer", u"Text"), u"after");
}

TEST_F(RegistryTest, NamesWithLoneSurrogatesAreRefused) {
  const String high(1, char16_t(0xD800)), low(1, char16_t(0xDC00));
  // The three cases are a high half with nothing after it, a low half with nothing before it, and
  // two halves kept apart by another character. UTF-8 has no valid form for any of them.
  for (const String& bad : {u"a" + high, low + u"b", high + u"x" + low}) {
    EXPECT_THROW(TRegistry::SetString(CU, u"Software\\" + bad, u"Text", u"v"), ERegistryError);
    EXPECT_THROW(TRegistry::CreateKey(CU, u"Software\\" + bad), ERegistryError);
    try {
      TRegistry::SetString(CU, u"Software\\Test", bad, u"v");
      ADD_FAILURE() << "no exception";
    } catch (const ERegistryError& e) {
      EXPECT_EQ(e.Message(), u"A value name cannot hold a lone surrogate");
    }
  }
  // A surrogate pair is a character like any other.
  const String pair = high + low;
  // Side by side the halves form U+10000, which is valid both as a key name and as a value name.
  TRegistry::SetString(CU, u"Software\\" + pair, pair, u"v");
  EXPECT_EQ(TRegistry::GetString(CU, u"Software\\" + pair, pair), u"v");
}

TEST_F(RegistryTest, StaleTemporaryFilesOfTheHiveAreRemovedOnTheNextWrite) {
  const fs::path folder = UserHive().parent_path();
  const fs::path stale = folder / ".HKEY_CURRENT_USER.reg.a1B2c3";
  const fs::path fresh = folder / ".HKEY_CURRENT_USER.reg.d4E5f6";
  const fs::path other = folder / ".HKEY_LOCAL_MACHINE.reg.g7H8i9";
  for (const fs::path& p : {stale, fresh, other}) std::ofstream(p) << "partial";
  // The two entries are the access and the modification time, both set an hour back. The fresh
  // file keeps its present time.
  const timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, stale.c_str(), old, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), old, 0), 0);
  // A plain write of the user hive is what triggers the removal; the stale file goes because it is
  // both old and named after this hive.
  TRegistry::SetString(CU, u"Software\\Test", u"Text", u"v");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));  // its writer may still be at work
  EXPECT_TRUE(fs::exists(other));  // not this hive's
}

TEST_F(RegistryTest, KeyPathsDeeperThan512LevelsAreRefused) {
  // Builds a full key path of the given depth; two levels give HKEY_CURRENT_USER\k\k.
  auto path = [](int levels) {
    std::string p = "HKEY_CURRENT_USER";
    for (int i = 0; i < levels; ++i) p += "\\k";
    return p;
  };
  // Every key owns its sub-keys, so merely destroying a chain of keys recurses once per level; the
  // limit has to apply while the file is parsed.
  WriteUserHive("Windows Registry Editor Version 5.00\n\n[" + path(100000) + "]\n");
  try {
    TRegistry::KeyExists(CU, u"k");
    FAIL() << "no exception";
  } catch (const ERegistryError& e) {
    EXPECT_NE(e.Message().find(u"(3): A registry key path is deeper than 512 levels"), String::npos) << e.what();
  }
  WriteUserHive("Windows Registry Editor Version 5.00\n\n[" + path(512) + "]\n");
  // Dropping 18 characters removes the root name and its backslash, as the calls take the path
  // below the root. The limit is inclusive: 512 levels work, 513 are refused.
  EXPECT_TRUE(TRegistry::KeyExists(CU, FromUtf8(path(512).substr(18))));
  TRegistry::SetString(CU, u"k", u"Text", u"v");
  EXPECT_THROW(TRegistry::CreateKey(CU, FromUtf8(path(513).substr(18))), ERegistryError);
}

TEST_F(RegistryTest, FailedWriteKeepsThePreviousHiveAndReadErrorsAreReported) {
  TFakeFileSystem fake;
  // Declared after the fake, so it is destroyed first and the fake outlives its use.
  TFileSystemOverride use(fake);
  const std::string hive = UserHive().string();
  TRegistry::SetString(CU, u"Software\\Test", u"Text", u"old");
  const std::string previous = fake.Contents(hive);
  ASSERT_FALSE(previous.empty());
  EXPECT_EQ(fake.ModeOf(hive), 0600u);

  // One fault strikes while the new content is written, the other when it is renamed over the
  // hive. Both must give the same kind of message and leave the old hive in place.
  const std::function<void()> faults[] = {[&] { fake.FailWrite(); }, [&] { fake.FailRename(); }};
  for (const auto& fault : faults) {
    fault();
    try {
      TRegistry::SetString(CU, u"Software\\Test", u"Text", u"new");
      FAIL() << "no exception";
    } catch (const ERegistryError& e) {
      EXPECT_EQ(e.Message().rfind(u"Cannot write registry file \"" + FromUtf8(hive) + u"\": ", 0), 0u) << e.what();
    }
    EXPECT_EQ(fake.Contents(hive), previous);
  }
  // The temporary file must be gone after either failure, leaving the hive alone.
  EXPECT_EQ(fake.Files(), std::vector<std::string>{hive});

  fake.FailRead(hive);
  try {
    TRegistry::GetString(CU, u"Software\\Test", u"Text");
    FAIL() << "no exception";
  } catch (const ERegistryError& e) {
    EXPECT_EQ(e.Message(), u"Cannot read registry file \"" + FromUtf8(hive) + u"\": " + SysErrorMessage(EIO));
  }
  // The read fault is spent after one read, so this call sees the file again, still with the old
  // value.
  EXPECT_EQ(TRegistry::GetString(CU, u"Software\\Test", u"Text"), u"old");
}

TEST_F(RegistryTest, WaitersForTheHiveAreServedInTurn) {
  // Eight processes increment one value, each holding the hive's lock a while and asking again
  // at once: none loses an update or times out, and none gets the lock twice in a row while the
  // others wait (a releasing process used to take it back before they looked).
  constexpr int kProcesses = 8;
  constexpr int kIncrements = 8;
  // The children wait on "go" for a common start and report on "ready" just before they ask for
  // the lock.
  int go[2], ready[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(ready), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A read from the pipe sees its end only when every write end is closed, so a child that
      // kept its own copy would wait forever.
      close(go[1]);
      close(ready[0]);
      char c;
      (void)!read(go[0], &c, 1);
      (void)!write(ready[1], "R", 1);
      int status = 0;
      try {
        for (int i = 0; i < kIncrements; ++i) {
          // Reading, adding and storing happen within one update, so no other process can get in
          // between with the same count.
          TRegistry::Update(CU, [p](TRegistryHive& hive) {
            TRegistryKey& key = hive.Create(u"Software\\Shared");
            uint32_t count = 0;
            if (const TRegistryValue* v = key.FindValue(u"Count")) std::memcpy(&count, v->Data.data(), 4);
            ++count;
            std::vector<uint8_t> data(4);
            std::memcpy(data.data(), &count, 4);
            key.SetValue({u"Count", REG_DWORD, data});
            // Looked up only after Count is stored, because adding a value may move the vector and
            // leave an earlier pointer dangling.
            const TRegistryValue* order = key.FindValue(u"Order");
            key.SetValue(
                {u"Order", REG_SZ, RegTextData((order ? RegDataText(order->Data) : String()) + Char(u'a' + p))});
            // Sleeping with the lock held gives the other processes time to queue up behind it.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return true;
          });
        }
      } catch (...) {
        status = 1;
      }
      _exit(status);
    }
    children.push_back(pid);
  }
  // The test holds the lock until every process is about to ask for it; it takes it after the
  // fork, as a child would inherit the holding thread's claim.
  TFileLock gate;
  gate.Acquire(HiveFileName(CU), 5000);
  close(go[0]);
  // Closes the last write end, which ends the read in all the children and starts them together.
  close(go[1]);
  close(ready[1]);
  char c;
  for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  // A child reports before it asks for the lock, so the pause lets the children get from one to
  // the other.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  gate.Release();
  for (pid_t pid : children) {
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(TRegistry::GetDWORD(CU, u"Software\\Shared", u"Count"), uint32_t(kProcesses * kIncrements));
  const String order = TRegistry::GetString(CU, u"Software\\Shared", u"Order").value_or(String());
  ASSERT_EQ(order.size(), size_t(kProcesses * kIncrements));
  // Up to the turn on which the first process is done.
  std::vector<int> turns(kProcesses, 0);
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0) {
      // Each turn appends the letter of its process, "a" to "h", so two equal neighbours mean one
      // process got the lock twice running.
      EXPECT_NE(order[i], order[i - 1]) << "turn " << i << ": " << ToUtf8(order);
    }
    // Once a process has had its eight turns there are fewer waiters, and the last one left may
    // rightly follow itself, so the check stops here.
    if (++turns[order[i] - u'a'] == kIncrements) break;
  }
  // The last of them removed the hive's lock file.
  EXPECT_FALSE(fs::exists(TNamedMutex::LockFileFor(TFileLock::MutexName(HiveFileName(CU)))));
}

}  // namespace
}  // namespace ql::win

// The in-memory INI document: parsing and write-back, lookups, typed values, sub-sections,
// encodings and file faults.
#include "platform/rtl/IniFiles.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/win/PrivateProfile.h"
#include "tests/support/FakeFileSystem.h"

namespace ql {
namespace {

// Gives each test a document parsed from a plain text. The text goes in through SetText rather
// than the stream, and Modified is cleared afterwards, so a later true value can only come from
// the test's own changes.
std::unique_ptr<TMemIniFile> Parse(StringView text, bool caseSensitive = false) {
  TStringStream stream(u"", TEncoding::Default());
  auto ini = std::make_unique<TMemIniFile>(stream, TEncoding::Default(), caseSensitive);
  ini->SetText(text);
  ini->SetModified(false);
  return ini;
}

std::vector<String> Items(const TStringList& list) { return list.ToVector(); }

// One round trip through the parser: Input is parsed, Written is the whole text expected from
// GetText, and the last three fields are a single lookup in the same document.
struct TParseCase {
  const char* Name;
  const char16_t* Input;
  const char16_t* Written;
  // One lookup: section, key and the value it must give ("<default>" when none).
  const char16_t* Section;
  const char16_t* Key;
  const char16_t* Value;
};

TEST(MemIniFileTest, ParseAndWriteBack) {
  // The odd inputs follow from a few rules. In "malformed lines", "[unclosed" is no header and
  // stands before the first one, so it is dropped, while "]x[" and the last "[" follow a header
  // and stay as bare keys. "==" splits at its first equals sign into an empty key with the value
  // "=". A name inside brackets is trimmed too, so " [ T ] " becomes "[T]". Character 0x7F is
  // above 32 and therefore survives the trimming.
  const TParseCase cases[] = {
      {"blanks around key, equals and value", u"[S]\n  Key  =  some value  \n", u"[S]\r\nKey=some value\r\n\r\n", u"s",
       u"key", u"some value"},
      {"sections merge, duplicates kept, last wins", u"[S]\na=1\n[T]\nb=2\n[s]\na=3\n",
       u"[S]\r\na=1\r\na=3\r\n\r\n[T]\r\nb=2\r\n\r\n", u"S", u"a", u"3"},
      {"comments and lines before the first header vanish", u"; c\nx=1\n[S]\n;c2\n\n  \ny=2\n", u"[S]\r\ny=2\r\n\r\n",
       u"S", u"x", u"<default>"},
      {"bare key", u"[S]\nflag\n", u"[S]\r\nflag\r\n\r\n", u"S", u"flag", u"<default>"},
      {"empty document", u"", u"", u"S", u"a", u"<default>"},
      {"malformed lines", u"[unclosed\n[S]\n]x[\n==\n [ T ] \n[\n", u"[S]\r\n]x[\r\n==\r\n\r\n[T]\r\n[\r\n\r\n", u"S",
       u"", u"="},
      {"CR, LF and CR LF line ends", u"[S]\ra=1\r\n\nb=2", u"[S]\r\na=1\r\nb=2\r\n\r\n", u"S", u"b", u"2"},
      {"quotes stay, first equals splits", u"[S]\na=\"q=1\" \n", u"[S]\r\na=\"q=1\"\r\n\r\n", u"S", u"a", u"\"q=1\""},
      {"empty section name and key", u"[]\n=v\n", u"[]\r\n=v\r\n\r\n", u"", u"", u"v"},
      {"control characters trimmed",
       u"\x01[S]\t\n\x1f"
       u"a\x02=\x03"
       u"b\x7f\n",
       u"[S]\r\na=b\x7f\r\n\r\n", u"S", u"a", u"b\x7f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto ini = Parse(c.Input);
    EXPECT_EQ(ini->GetText(), c.Written);
    // The marker default tells a key without a value, or a missing key, apart from a key whose
    // value is empty.
    EXPECT_EQ(ini->ReadString(c.Section, c.Key, u"<default>"), c.Value);
    // The written form parses to itself.
    EXPECT_EQ(Parse(ini->GetText())->GetText(), c.Written);
  }
}

TEST(MemIniFileTest, LookupsAndChanges) {
  auto ini = Parse(u"[Sec]\nKey=1\nflag\nKey=2\n[Other]\n");
  EXPECT_TRUE(ini->ValueExists(u"SEC", u"flag"));
  // A bare key exists but has no value, so reading it gives the default.
  EXPECT_EQ(ini->ReadString(u"sec", u"flag", u"d"), u"d");
  EXPECT_TRUE(ini->SectionExists(u"other"));  // even empty
  EXPECT_FALSE(ini->ValueExists(u"Other", u"Key"));

  TStringList list;
  ini->ReadSection(u"sec", list);
  // Duplicates and bare keys are listed too, one name for each entry, so the positions match those
  // of ReadSectionValues.
  EXPECT_EQ(Items(list), (std::vector<String>{u"Key", u"flag", u"Key"}));
  ini->ReadSectionValues(u"sec", list);
  EXPECT_EQ(Items(list), (std::vector<String>{u"Key=1", u"flag", u"Key=2"}));
  // The list still holds three lines from the call before; it must be cleared even when the
  // section is not found.
  ini->ReadSection(u"missing", list);
  EXPECT_TRUE(list.IsEmpty());

  // The last duplicate is updated and keeps its spelling; new keys and sections go at the end.
  ini->WriteString(u"SEC", u"KEY", u"3");
  ini->WriteString(u"sec", u"new", u"n");
  ini->WriteString(u"Third", u"k", u"v");
  EXPECT_TRUE(ini->Modified());
  EXPECT_EQ(ini->GetText(), u"[Sec]\r\nKey=1\r\nflag\r\nKey=3\r\nnew=n\r\n\r\n[Other]\r\n\r\n[Third]\r\nk=v\r\n\r\n");

  // Deleting the last duplicate uncovers the one before it.
  ini->SetModified(false);
  // The entries are now Key=1, flag, Key=3 and new=n, and the lookup finds the last Key, so Key=3
  // is the one removed.
  ini->DeleteKey(u"sec", u"key");
  EXPECT_TRUE(ini->Modified());
  EXPECT_EQ(ini->ReadString(u"sec", u"key", u""), u"1");
  // The deletion moved this entry from position 3 to 2. A key map kept from before would still
  // point to the old position, which is why deletions drop it.
  EXPECT_EQ(ini->ReadString(u"sec", u"new", u""), u"n");

  ini->SetModified(false);
  // Removing something that is not there must not mark the document as modified, or AutoSave would
  // rewrite the file for nothing.
  ini->DeleteKey(u"sec", u"absent");
  ini->EraseSection(u"absent");
  EXPECT_FALSE(ini->Modified());
  ini->EraseSection(u"OTHER");
  EXPECT_TRUE(ini->Modified());
  ini->ReadSections(list);
  EXPECT_EQ(Items(list), (std::vector<String>{u"Sec", u"Third"}));
  EXPECT_EQ(ini->ReadString(u"third", u"k", u""), u"v");  // positions behind the erased one moved

  ini->Clear();
  EXPECT_EQ(ini->GetText(), u"");

  // With case sensitivity on, "[S]" and "[s]" stay two sections and "a" and "A" two keys, where
  // the default would gather them into one.
  auto sensitive = Parse(u"[S]\na=1\n[s]\nA=2\n", true);
  EXPECT_EQ(sensitive->ReadString(u"S", u"A", u"-"), u"-");
  EXPECT_EQ(sensitive->ReadString(u"s", u"A", u"-"), u"2");
  // The switch changes how names fold, so the lookup maps must be rebuilt. Both sections now fold
  // to the same name, and the later one, with A=2, answers for it.
  sensitive->SetCaseSensitive(false);
  EXPECT_EQ(sensitive->ReadString(u"S", u"a", u"-"), u"2");  // the last section of the name
}

TEST(MemIniFileTest, TypedValues) {
  auto ini = Parse(u"[T]\n");
  // Integer is read with the default 7, so a 7 means the text was refused: "0x" has no digits,
  // "1.5" is no integer and 99999999999 does not fit in 32 bits. Refused text gives true in the
  // Bool column because true is the default there; only "0" reads as false.
  const struct {
    const char16_t* Text;
    int32_t Integer;
    bool Bool;  // with default true
  } reads[] = {
      {u"0x1F", 31, true}, {u"0X1f", 31, true}, {u"0x", 7, true},   {u"12", 12, true},
      {u"-3", -3, true},   {u"0", 0, false},    {u"2", 2, true},    {u"abc", 7, true},
      {u"", 7, true},      {u"1.5", 7, true},   {u"0xZZ", 7, true}, {u"99999999999", 7, true},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(ToUtf8(r.Text));
    ini->WriteString(u"T", u"v", r.Text);
    EXPECT_EQ(ini->ReadInteger(u"T", u"v", 7), r.Integer);
    EXPECT_EQ(ini->ReadBool(u"T", u"v", true), r.Bool);
  }
  EXPECT_EQ(ini->ReadInteger(u"T", u"missing", 7), 7);
  EXPECT_FALSE(ini->ReadBool(u"T", u"missing", false));

  ini->WriteBool(u"T", u"b", true);
  ini->WriteBool(u"T", u"c", false);
  ini->WriteInteger(u"T", u"i", -42);
  // 1.25 has an exact binary form, so the value read back can be compared without a tolerance.
  ini->WriteFloat(u"T", u"f", 1.25);
  EXPECT_EQ(ini->ReadString(u"T", u"b", u""), u"1");
  EXPECT_EQ(ini->ReadString(u"T", u"c", u""), u"0");
  EXPECT_EQ(ini->ReadString(u"T", u"i", u""), u"-42");
  EXPECT_EQ(ini->ReadString(u"T", u"f", u""), u"1.25");
  EXPECT_EQ(ini->ReadFloat(u"T", u"f", 0), 1.25);

  const TDateTime date = EncodeDate(2024, 2, 29);
  // An afternoon hour and non-zero seconds would show a text form that loses the half of the day
  // or the seconds.
  const TDateTime time = EncodeTime(13, 45, 30, 0);
  ini->WriteDate(u"T", u"d", date);
  ini->WriteTime(u"T", u"t", time);
  ini->WriteDateTime(u"T", u"dt", date + time);
  // A date is a whole number of days and comes back exactly. A time is a fraction, here 49530 /
  // 86400 of a day, so the next two checks allow 1e-9 of a day, which is under 0.1 milliseconds.
  EXPECT_EQ(ini->ReadDate(u"T", u"d", 0), date);
  EXPECT_NEAR(ini->ReadTime(u"T", u"t", 0), time, 1e-9);
  EXPECT_NEAR(ini->ReadDateTime(u"T", u"dt", 0), date + time, 1e-9);

  // Bad or missing text gives the default, never an exception.
  ini->WriteString(u"T", u"bad", u"not a date");
  for (const char16_t* key : {u"bad", u"missing"}) {
    EXPECT_EQ(ini->ReadDate(u"T", key, 5.0), 5.0);
    // 5.0 has no time-of-day part, so getting it back shows that the default is returned
    // untouched.
    EXPECT_EQ(ini->ReadTime(u"T", key, 5.0), 5.0);
    EXPECT_EQ(ini->ReadDateTime(u"T", key, 5.0), 5.0);
    EXPECT_EQ(ini->ReadFloat(u"T", key, 5.0), 5.0);
  }

  // Binary streams: from the stream's position on, as upper-case hex pairs.
  TMemoryStream in;
  const uint8_t bytes[] = {0x7F, 0x00, 0xAB, 0xFF};
  in.WriteBuffer(bytes, sizeof bytes);
  // Skips 0x7F, leaving three bytes to write. The zero byte among them must become "00", not end
  // the value or lose a digit.
  in.SetPosition(1);
  ini->WriteBinaryStream(u"T", u"bin", in);
  EXPECT_EQ(ini->ReadString(u"T", u"bin", u""), u"00ABFF");
  TMemoryStream out;
  // Leaves the position at 1, so the decoded bytes must land behind the "x" and not over it.
  out.WriteBuffer("x", 1);
  EXPECT_EQ(ini->ReadBinaryStream(u"T", u"bin", out), 3);
  EXPECT_EQ(out.Bytes(), (TBytes{'x', 0x00, 0xAB, 0xFF}));
  EXPECT_EQ(ini->ReadBinaryStream(u"T", u"missing", out), 0);
  ini->WriteString(u"T", u"bin", u"01zz02");
  EXPECT_EQ(ini->ReadBinaryStream(u"T", u"bin", out), 1);  // stops at the first bad pair
}

TEST(MemIniFileTest, SubSections) {
  auto ini = Parse(u"[A]\n[A\\B]\n[a\\B\\C]\n[AB]\n[X\\Y]\n");
  TStringList list;
  // Sections match by plain prefix, so "A" also selects "AB"; taking off the prefix and one
  // separator character leaves the empty name in the first two cases. The section equal to the
  // prefix is not listed. Without recursion "B\C" is left out because it still holds a separator.
  // The empty prefix lists whole names even without recursion.
  const struct {
    const char16_t* Prefix;
    bool Recurse;
    std::vector<String> Expected;
  } cases[] = {
      {u"A", false, {u"B", u""}},
      {u"A", true, {u"B", u"B\\C", u""}},
      {u"A\\B", true, {u"C"}},
      {u"", false, {u"A", u"A\\B", u"a\\B\\C", u"AB", u"X\\Y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.Prefix));
    ini->ReadSubSections(c.Prefix, list, c.Recurse);
    EXPECT_EQ(Items(list), c.Expected);
  }
  // This overload keeps whole names in their stored spelling. "A" and "AB" do not start with "a\b"
  // and stay out.
  ini->ReadSections(u"a\\b", list);
  EXPECT_EQ(Items(list), (std::vector<String>{u"A\\B", u"a\\B\\C"}));
}

TEST(MemIniFileTest, EncodingsFromTheByteOrderMark) {
  TFakeFileSystem fs;
  // Declared after the fake file system and so destroyed before it. The documents in the test come
  // later still and are gone before either.
  TFileSystemOverride use(fs);
  // One character takes two bytes in UTF-8 and the other three, so decoding with the wrong
  // encoding would change the value.
  const String body = u"[S]\r\nk=\u00e9\u4e2d\r\n";
  const struct {
    const char* Name;
    const TEncoding* Encoding;  // written with its mark; nullptr: UTF-16 LE without one
    const TEncoding* Detected;
    const char16_t* Value;
  } cases[] = {
      {"UTF-8 with mark", TEncoding::UTF8(), TEncoding::UTF8(), u"\u00e9\u4e2d"},
      {"UTF-16 LE with mark", TEncoding::Unicode(), TEncoding::Unicode(), u"\u00e9\u4e2d"},
      {"UTF-16 BE with mark", TEncoding::BigEndianUnicode(), TEncoding::BigEndianUnicode(), u"\u00e9\u4e2d"},
      {"UTF-8 without mark", TEncoding::Default(), TEncoding::Default(), u"\u00e9\u4e2d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBytes bytes = c.Encoding->GetPreamble();
    const TBytes text = c.Encoding->GetBytes(body);
    bytes.insert(bytes.end(), text.begin(), text.end());
    fs.AddFile("/e/a.ini", std::string(bytes.begin(), bytes.end()));
    TMemIniFile ini(u"/e/a.ini");
    // Compares pointers: detection must give the shared encoding object itself, not an equal one.
    EXPECT_EQ(ini.Encoding(), c.Detected);
    EXPECT_EQ(ini.ReadString(u"S", u"k", u""), c.Value);
    ini.UpdateFile();
    // Unchanged, the file keeps its bytes, its mark (or none) with them.
    const TBytes again = c.Encoding->GetBytes(body);
    TBytes expected = c.Encoding->GetPreamble();
    expected.insert(expected.end(), again.begin(), again.end());
    EXPECT_EQ(fs.Contents("/e/a.ini"), std::string(expected.begin(), expected.end()));
  }

  // UTF-16 without a mark is read as UTF-8: the NULs between ASCII letters are trimmed like
  // blanks, so ASCII names still match; other characters do not survive.
  const TBytes le = TEncoding::Unicode()->GetBytes(u"[S]\r\nab=cd\r\nk=\u00e9\r\n");
  fs.AddFile("/e/le.ini", std::string(le.begin(), le.end()));
  TMemIniFile ini(u"/e/le.ini");
  EXPECT_EQ(ini.Encoding(), TEncoding::Default());
  // Read as UTF-8, the name between the brackets is NUL, "S", NUL, and trimming characters up to
  // 32 leaves "S".
  EXPECT_TRUE(ini.SectionExists(u"S"));
  // The value is stored as the bytes E9 00. In UTF-8, E9 opens a three-byte sequence that 00
  // cannot continue, so the character is lost.
  EXPECT_NE(ini.ReadString(u"S", u"k", u""), u"\u00e9");

  // A given encoding skips only its own mark; an empty document writes just that mark.
  fs.AddFile("/e/empty.ini", "");
  TMemIniFile empty(u"/e/empty.ini", TEncoding::UTF8());
  // UpdateFile writes even though nothing was modified; that is how a file of zero bytes gets its
  // three-byte mark.
  empty.UpdateFile();
  EXPECT_EQ(fs.Contents("/e/empty.ini"), "\xEF\xBB\xBF");
}

TEST(MemIniFileTest, AWriteBackKeepsEveryLineButTheOnesThatChanged) {
  TFakeFileSystem fs;
  TFileSystemOverride use(fs);
  const std::string kMark = "\xEF\xBB\xBF";
  const std::string file =
      "; my comment\n[ant]\nAntLocation = /usr/bin/ant\n\n; tools\n[JDK]\nName0=JDK 17\nHome0=/jvm\n";
  struct TCase {
    const char* Name;
    std::string Before;
    std::function<void(TMemIniFile&)> Edit;
    std::string After;
  };
  // An entry keeps its original line until its value really changes: "AntLocation = /usr/bin/ant"
  // survives a write of the same value, blanks included, but becomes "AntLocation=/opt/ant" with a
  // new one. An added key goes right after the section's last entry, before the blank line. A new
  // section first needs the missing line end of "x=1", taken from the file's own style, and brings
  // an empty line after it.
  const TCase cases[] = {
      {"one key changed, no mark", file, [](TMemIniFile& i) { i.WriteString(u"JDK", u"Home0", u"/opt/jdk"); },
       "; my comment\n[ant]\nAntLocation = /usr/bin/ant\n\n; tools\n[JDK]\nName0=JDK 17\nHome0=/opt/jdk\n"},
      {"one key changed, with the mark", kMark + file,
       [](TMemIniFile& i) { i.WriteString(u"ant", u"AntLocation", u"/opt/ant"); },
       kMark + "; my comment\n[ant]\nAntLocation=/opt/ant\n\n; tools\n[JDK]\nName0=JDK 17\nHome0=/jvm\n"},
      {"the same value written", file, [](TMemIniFile& i) { i.WriteString(u"ant", u"antlocation", u"/usr/bin/ant"); },
       file},
      {"a key added", file, [](TMemIniFile& i) { i.WriteString(u"ant", u"Opts", u"-q"); },
       "; my comment\n[ant]\nAntLocation = /usr/bin/ant\nOpts=-q\n\n; tools\n[JDK]\nName0=JDK 17\nHome0=/jvm\n"},
      {"a key deleted", file, [](TMemIniFile& i) { i.DeleteKey(u"JDK", u"Name0"); },
       "; my comment\n[ant]\nAntLocation = /usr/bin/ant\n\n; tools\n[JDK]\nHome0=/jvm\n"},
      {"a section erased and written again", file,
       [](TMemIniFile& i) {
         // The section written again takes over the old header line, so the comment above it stays
         // and no empty line is added as for a new section. Both old entries are gone, although
         // only Name0 is written back.
         i.EraseSection(u"JDK");
         i.WriteString(u"JDK", u"Name0", u"JDK 21");
       },
       "; my comment\n[ant]\nAntLocation = /usr/bin/ant\n\n; tools\n[JDK]\nName0=JDK 21\n"},
      {"a new section", "[a]\r\nx=1", [](TMemIniFile& i) { i.WriteString(u"b", u"y", u"2"); },
       "[a]\r\nx=1\r\n[b]\r\ny=2\r\n\r\n"},
      {"no line end at the end", "[a]\r\nx=1", [](TMemIniFile& i) { i.WriteString(u"a", u"x", u"2"); }, "[a]\r\nx=2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs.AddFile("/k/a.ini", c.Before);
    // The encoding is given, yet a file that had no mark must not gain one; only a missing or
    // empty file gets it.
    TMemIniFile ini(u"/k/a.ini", TEncoding::UTF8());
    c.Edit(ini);
    ini.UpdateFile();
    EXPECT_EQ(fs.Contents("/k/a.ini"), c.After);
  }
}

TEST(MemIniFileTest, FilesAndStreams) {
  TFakeFileSystem fs;
  TFileSystemOverride use(fs);

  // A missing file is an empty document; a file that cannot be read raises.
  TMemIniFile missing(u"/f/missing.ini", TEncoding::UTF8());
  EXPECT_FALSE(missing.SectionExists(u"S"));
  fs.AddFile("/f/a.ini", "[S]\r\nk=old\r\n");
  // The fault serves one read: the throwing constructor uses it up, and the next document loads
  // the same path normally.
  fs.FailRead("/f/a.ini");
  EXPECT_THROW(TMemIniFile(u"/f/a.ini"), EFileReadError);

  // A failed write keeps the old file and the modified document.
  TMemIniFile ini(u"/f/a.ini");
  ini.WriteString(u"S", u"k", u"new");
  // This fault also serves a single write, so the second UpdateFile succeeds. It can write the new
  // value only because the failed one kept the change and the Modified flag.
  fs.FailWrite();
  EXPECT_THROW(ini.UpdateFile(), EFileWriteError);
  EXPECT_EQ(fs.Contents("/f/a.ini"), "[S]\r\nk=old\r\n");
  EXPECT_TRUE(ini.Modified());
  ini.UpdateFile();
  EXPECT_EQ(fs.Contents("/f/a.ini"), "[S]\r\nk=new\r\n");
  EXPECT_FALSE(ini.Modified());

  // Rename with reload reads the other file; auto-save writes a modified document when it goes.
  fs.AddFile("/f/b.ini", "[B]\r\nx=1\r\n");
  ini.Rename(u"/f/b.ini", true);
  EXPECT_EQ(ini.ReadString(u"B", u"x", u""), u"1");
  {
    // The inner block ends this document's life before the check. No UpdateFile is called, so the
    // file can only come from the destructor.
    TMemIniFile autoSaved(u"/f/c.ini");
    autoSaved.SetAutoSave(true);
    autoSaved.WriteString(u"C", u"y", u"2");
  }
  EXPECT_EQ(fs.Contents("/f/c.ini"), "[C]\r\ny=2\r\n\r\n");

  // A backing stream is read from its start and written over, cut to the new length.
  TStringStream stream(u"[S]\r\nlong=" + String(100, u'x') + u"\r\n", TEncoding::Default());
  // Puts the position at the end, so loading must rewind first or it would find no text.
  stream.SetPosition(stream.Size());
  TMemIniFile onStream(stream, TEncoding::Default());
  onStream.WriteString(u"S", u"long", u"y");
  onStream.UpdateFile();
  // The text shrinks from 112 characters to 13; without cutting the stream, the rest of the old
  // value would follow the new text.
  EXPECT_EQ(stream.DataString(), u"[S]\r\nlong=y\r\n");

  TStringList lines;
  onStream.GetStrings(lines);
  // GetStrings gives the normal form, with an empty line after each section, although the stream
  // just written has none.
  EXPECT_EQ(Items(lines), (std::vector<String>{u"[S]", u"long=y", u""}));
  lines.Add(u"[T]");
  lines.Add(u"z = 3");
  onStream.SetStrings(lines);
  EXPECT_TRUE(onStream.Modified());
  EXPECT_EQ(onStream.ReadString(u"t", u"z", u""), u"3");
}

// The private-profile INI file gets the typed values and sub-sections of the base, on its own
// string primitives.
TEST(MemIniFileTest, PrivateProfileFileIsACustomIniFile) {
  TFakeFileSystem fs;
  TFileSystemOverride use(fs);
  fs.AddFile("/p/a.ini", "[A]\r\n[A\\B]\r\nk=0x10\r\n[A\\B\\C]\r\nx=1\r\n");
  TIniFile profile(u"/p/a.ini");
  // Works through the base reference, so only the shared interface is used and the typed calls
  // reach this class's own string primitives.
  TCustomIniFile& ini = profile;
  TStringList list;
  ini.ReadSubSections(u"A", list, true);
  EXPECT_EQ(Items(list), (std::vector<String>{u"B", u"B\\C"}));
  EXPECT_EQ(ini.ReadInteger(u"A\\B", u"k", 0), 16);
  // Section "D" is not in the file yet, so the write has to create both the section and the key.
  ini.WriteDate(u"D", u"d", EncodeDate(2001, 2, 3));
  EXPECT_EQ(ini.ReadDate(u"D", u"d", 0), EncodeDate(2001, 2, 3));
  EXPECT_TRUE(ini.ValueExists(u"a\\b\\c", u"X"));
}

}  // namespace
}  // namespace ql

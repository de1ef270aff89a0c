// The release table row by row, the platform lists, the namespace prefixes and the tri-state
// texts, with their failures outside the enumerations.
#include <gtest/gtest.h>

#include "packages/delphi/versions/DelphiText.h"
#include "packages/delphi/versions/DelphiUtils.h"
#include "packages/delphi/versions/NamespacePrefix.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace ql::delphipack {
namespace {

using V = TCompilerVersion;

// Checks the release table and the conversions over it against a second copy of the expected
// values. Each TRow holds what one release must answer, and the first test sends every row through
// the lookups, the platform list and the name search. The later tests cover values outside the
// enumerations, the platform string list, the namespace prefixes, the tri-state texts and the
// number parsers. A deliberate change to a release's facts has to be made both in the table and in
// kRows.
struct TRow {
  V Version;
  const char16_t *Name, *Display, *Key, *Registry, *Prefix;
  int Eureka;
  const char16_t *Trove, *Constant, *Platforms;
};

// W = Win32, 6 = Win64, x = Win64x, O = OSX32, L = Linux64, M = OSX64, A = OSXARM64.
const TRow kRows[] = {
    {V::Delphi3, u"Delphi3", u"Delphi 3", u"3.0", u"Software\\Borland\\Delphi\\3.0", u"DELPHI3", 3, u"", u"cvDelphi3",
     u"W"},
    {V::Delphi4, u"Delphi4", u"Delphi 4", u"4.0", u"Software\\Borland\\Delphi\\4.0", u"DELPHI4", 4, u"", u"cvDelphi4",
     u"W"},
    {V::Delphi5, u"Delphi5", u"Delphi 5", u"5.0", u"Software\\Borland\\Delphi\\5.0", u"DELPHI5", 5, u"", u"cvDelphi5",
     u"W"},
    {V::Delphi6, u"Delphi6", u"Delphi 6", u"6.0", u"Software\\Borland\\Delphi\\6.0", u"DELPHI6", 6, u"", u"cvDelphi6",
     u"W"},
    {V::Delphi7, u"Delphi7", u"Delphi 7", u"7.0", u"Software\\Borland\\Delphi\\7.0", u"DELPHI7", 7, u"", u"cvDelphi7",
     u"W"},
    {V::BCB3, u"BCB3", u"C++ Builder 3", u"", u"", u"DELPHI3", 3, u"", u"cvBCB3", u"W"},
    {V::BCB4, u"BCB4", u"C++ Builder 4", u"", u"", u"DELPHI4", 4, u"", u"cvBCB4", u"W"},
    {V::BCB5, u"BCB5", u"C++ Builder 5", u"", u"", u"DELPHI5", 5, u"", u"cvBCB5", u"W"},
    {V::BCB6, u"BCB6", u"C++ Builder 6", u"", u"", u"DELPHI6", 6, u"", u"cvBCB6", u"W"},
    {V::BCB7, u"BCB7", u"C++ Builder 7", u"", u"", u"DELPHI7", 7, u"", u"cvBCB7", u"W"},
    {V::Delphi2005, u"Delphi2005", u"Delphi 2005", u"3.0", u"Software\\Borland\\BDS\\3.0", u"DELPHI2005", 9, u"",
     u"cvDelphi2005", u"W"},
    {V::Delphi2006, u"Delphi2006", u"Delphi 2006", u"4.0", u"Software\\Borland\\BDS\\4.0", u"DELPHI2006", 10, u"",
     u"cvDelphi2006", u"W"},
    {V::Delphi2007, u"Delphi2007", u"Delphi 2007", u"5.0", u"Software\\Borland\\BDS\\5.0", u"DELPHI2007", 11, u"",
     u"cvDelphi2007", u"W"},
    {V::Delphi2009, u"Delphi2009", u"Delphi 2009", u"6.0", u"Software\\CodeGear\\BDS\\6.0", u"DELPHI2009", 12, u"",
     u"cvDelphi2009", u"W"},
    {V::Delphi2010, u"Delphi2010", u"Delphi 2010", u"7.0", u"Software\\CodeGear\\BDS\\7.0", u"DELPHI2010", 14, u"",
     u"cvDelphi2010", u"W"},
    {V::DelphiXE, u"DelphiXE", u"Delphi XE", u"8.0", u"Software\\Embarcadero\\BDS\\8.0", u"DELPHIXE", 15, u"",
     u"cvDelphiXE", u"W"},
    {V::DelphiXE2, u"DelphiXE2", u"Delphi XE2", u"9.0", u"Software\\Embarcadero\\BDS\\9.0", u"DELPHIXE2", 16, u"XE2",
     u"cvDelphiXE2", u"W6"},
    {V::DelphiXE3, u"DelphiXE3", u"Delphi XE3", u"10.0", u"Software\\Embarcadero\\BDS\\10.0", u"DELPHIXE3", 17, u"XE3",
     u"cvDelphiXE3", u"W6"},
    {V::DelphiXE4, u"DelphiXE4", u"Delphi XE4", u"11.0", u"Software\\Embarcadero\\BDS\\11.0", u"DELPHIXE4", 18, u"XE4",
     u"cvDelphiXE4", u"W6"},
    {V::DelphiXE5, u"DelphiXE5", u"Delphi XE5", u"12.0", u"Software\\Embarcadero\\BDS\\12.0", u"DELPHIXE5", 19, u"XE5",
     u"cvDelphiXE5", u"W6"},
    {V::DelphiXE6, u"DelphiXE6", u"Delphi XE6", u"14.0", u"Software\\Embarcadero\\BDS\\14.0", u"DELPHIXE6", 20, u"XE6",
     u"cvDelphiXE6", u"W6"},
    {V::DelphiXE7, u"DelphiXE7", u"Delphi XE7", u"15.0", u"Software\\Embarcadero\\BDS\\15.0", u"DELPHIXE7", 21, u"XE7",
     u"cvDelphiXE7", u"W6"},
    {V::DelphiXE8, u"DelphiXE8", u"Delphi XE8", u"16.0", u"Software\\Embarcadero\\BDS\\16.0", u"DELPHIXE8", 22, u"XE8",
     u"cvDelphiXE8", u"W6O"},
    {V::Delphi10Seattle, u"Delphi10Seattle", u"Delphi 10 Seattle", u"17.0", u"Software\\Embarcadero\\BDS\\17.0",
     u"DELPHI10SEATTLE", 23, u"10.0", u"cvDelphi10", u"W6O"},
    {V::Delphi10Berlin, u"Delphi10Berlin", u"Delphi 10.1 Berlin", u"18.0", u"Software\\Embarcadero\\BDS\\18.0",
     u"DELPHI10BERLIN", 24, u"10.1", u"cvDelphi10_1", u"W6O"},
    {V::Delphi10Tokyo, u"Delphi10Tokyo", u"Delphi 10.2 Tokyo", u"19.0", u"Software\\Embarcadero\\BDS\\19.0",
     u"DELPHI10TOKYO", 25, u"10.2", u"cvDelphi10_2", u"W6OL"},
    {V::Delphi10_3, u"Delphi10_3", u"Delphi 10.3 Rio", u"20.0", u"Software\\Embarcadero\\BDS\\20.0", u"DELPHI10RIO", 26,
     u"10.3", u"cvDelphi10_3", u"W6OML"},
    {V::Delphi10_4, u"Delphi10_4", u"Delphi 10.4 Sydney", u"21.0", u"Software\\Embarcadero\\BDS\\21.0",
     u"DELPHI10SYDNEY", 27, u"10.4", u"cvDelphi10_4", u"W6ML"},
    {V::Delphi11, u"Delphi11", u"Delphi 11", u"22.0", u"Software\\Embarcadero\\BDS\\22.0", u"DELPHI11", 28, u"11.0",
     u"cvDelphi11", u"W6MAL"},
    {V::Delphi12, u"Delphi12", u"Delphi 12", u"23.0", u"Software\\Embarcadero\\BDS\\23.0", u"DELPHI12", 29, u"12.0",
     u"cvDelphi12", u"W6xMAL"},
    {V::Delphi13, u"Delphi13", u"Delphi 13", u"37.0", u"Software\\Embarcadero\\BDS\\37.0", u"DELPHI13", 37, u"13.0",
     u"cvDelphi13", u"W6xMAL"},
};
// Together with the ordinal check in the first test, this makes kRows cover each release exactly
// once.
static_assert(std::size(kRows) == kCompilerVersionCount);

// Folds a release's platform list into a short text, so that one comparison checks both the
// members and their order. Delphi 11 gives Win32, Win64, OSX64, OSXARM64, Linux64 and so "W6MAL".
String PlatformLetters(V version) {
  // Indexed by the ordinal of TPlatform, so the letters follow the enumeration and not a release's
  // list order: OSX32 is 3 and picks "O". A new platform needs its letter at the matching place.
  static const char16_t kLetters[] = u"W6xOLMA";
  String letters;
  for (TPlatform p : PlatformsOf(version)) letters += kLetters[static_cast<int>(p)];
  return letters;
}

// Looks up by the release named in the row, never by the loop index, so a row out of place in the
// table shows up as wrong names or numbers.
TEST(DelphiTypes, EveryReleaseRowHoldsItsOrdinalNamesKeysAndPlatforms) {
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const TRow& r = kRows[i];
    const std::string where = ToUtf8(r.Name);
    const TCompilerVersionInfo& info = CompilerVersionInfo(r.Version);
    // Pins the enumeration's order itself: Delphi 2005 must be 10, after five Delphi and five C++
    // Builder releases.
    EXPECT_EQ(Ord(r.Version), static_cast<int>(i)) << where;
    EXPECT_EQ(CompilerVersionName(r.Version), r.Name) << where;
    // The names given to QL_ENUM_INFO and the ValueName column are separate lists; this and the
    // line above hold them to the same spelling.
    EXPECT_EQ(EnumTypeInfo<TCompilerVersion>().NameOf(Ord(r.Version)), r.Name) << where;
    EXPECT_EQ(CompilerVersionString(r.Version), r.Display) << where;
    EXPECT_EQ(CompilerVersionToBDSVersionString(r.Version), r.Key) << where;
    EXPECT_EQ(String(info.RegistryKey), r.Registry) << where;
    EXPECT_EQ(CompilerVersionToVariablePrefix(r.Version), r.Prefix) << where;
    EXPECT_EQ(CompilerToEurekaCompilerVersion(r.Version), r.Eureka) << where;
    EXPECT_EQ(String(info.ScriptConstant), r.Constant) << where;
    EXPECT_EQ(PlatformLetters(r.Version), r.Platforms) << where;
    // Compares two conditions, so it checks both directions: C++ Builder releases have no settings
    // loader, and every other release has one.
    EXPECT_EQ(info.SettingsFile == TSettingsFileKind::None, IsCBuilder(r.Version)) << where;
    // The limit goes by ordinal, which puts the C++ Builder releases on the raising side too.
    // Their Trove column is empty, and the conversion must raise instead of returning that empty
    // text.
    if (r.Version < V::DelphiXE2)
      EXPECT_THROW(CompilerVersionToTroveString(r.Version), Exception) << where;
    else
      EXPECT_EQ(CompilerVersionToTroveString(r.Version), r.Trove) << where;
    TCompilerVersion back{};
    // The lower-cased name, such as "delphi10_3", proves that case is ignored. A failed search
    // ends the test here, since back would then hold no result worth comparing.
    ASSERT_TRUE(TryCompilerVersionFromName(LowerCase(r.Name), back)) << where;
    EXPECT_EQ(back, r.Version);
  }
  // The C++ Builder releases lie between Delphi 7 and Delphi 2005.
  EXPECT_LT(V::Delphi7, V::BCB3);
  EXPECT_LT(V::BCB7, V::Delphi2005);
}

TEST(DelphiTypes, OutOfRangeValuesFailWithTheirTexts) {
  // The count is 31 and the last ordinal 30, so this is the first invalid value, the one that a
  // range test off by one would let through.
  const auto bad = static_cast<V>(kCompilerVersionCount);
  // These blocks catch by hand because the message is compared as well as the type. ADD_FAILURE is
  // needed in each: without it, a call that returned normally would pass unnoticed.
  try {
    PlatformsOf(bad);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"New compiler version not handled!");
  }
  try {
    CompilerVersionToVariablePrefix(bad);
    ADD_FAILURE() << "no error";
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), u"Unknown Delphi Version to Name");
  }
  try {
    // Delphi XE is a valid release just before Delphi XE2, so this call tests the lower limit and
    // not the range of the enumeration.
    CompilerVersionToTroveString(V::DelphiXE);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Invalid compiler version for Trove variables");
  }
  EXPECT_EQ(CompilerToEurekaCompilerVersion(bad), 24);
  EXPECT_EQ(CompilerVersionString(bad), u"");
  // 3 lies just past the three states, so no case of the switch takes it.
  EXPECT_EQ(PrefixFromTriState(static_cast<TCodeGearTriState>(3)), u"");
  TCompilerVersion v{};
  EXPECT_FALSE(TryCompilerVersionFromName(u"Delphi14", v));
}

TEST(DelphiTypes, PopulatePlatformsListsNamesWithTheirOrdinals) {
  TStringList list;
  // Must be gone after the call; if the old line stayed, the count below would be 7.
  list.Add(u"left over");
  PopulatePlatforms(V::Delphi12, list);
  // Stops the test on a wrong count, so that the loop does not read lines that are not there.
  ASSERT_EQ(list.Count(), 6);
  // The list order differs from the ordinals: Linux64 is 4 but comes last, after OSX64 with 5 and
  // OSXARM64 with 6. Code that reads the list must take the attached TPlatform and not cast the
  // line index.
  const TPlatform expected[] = {TPlatform::Win32, TPlatform::Win64,    TPlatform::Win64x,
                                TPlatform::OSX64, TPlatform::OSXARM64, TPlatform::Linux64};
  const char16_t* names[] = {u"Win32", u"Win64", u"Win64x", u"OSX64", u"OSXARM64", u"Linux64"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(list[i], names[i]);
    EXPECT_EQ(*list.ObjectAs<TPlatform>(i), expected[i]);
  }
  // Pins the last ordinal, since the platform name table is indexed by it.
  EXPECT_EQ(static_cast<int>(TPlatform::OSXARM64), 6);
  // Five settings take one bit each: 1 + 2 + 4 + 8 + 16 = 31, which is 0x1F.
  EXPECT_EQ(AllProjectSettings.ToBits(), 0x1Fu);
}

// The cases cover a release too old for prefixes, "Bde" on Win32 but not on Win64, platforms that
// add nothing of their own (Win64x and Linux64), and the macOS names. Whole texts are compared, so
// the order of the parts and the closing ";" count as well.
TEST(DelphiTypes, NamespacePrefixesByReleasePlatformAndFramework) {
  struct {
    V Version;
    TPlatform Platform;
    TFrameWorkType Framework;
    const char16_t* Expected;
  } cases[] = {
      {V::DelphiXE, TPlatform::Win32, TFrameWorkType::VCL, u""},
      {V::DelphiXE2, TPlatform::Win32, TFrameWorkType::VCL,
       u"System;Xml;Data;Datasnap;Web;Soap;Winapi;System.Win;Data.Win;Web.Win;Soap.Win;Bde;"
       u"Vcl;Vcl.Imaging;Vcl.Touch;Vcl.Samples;Vcl.Shell;"},
      {V::DelphiXE2, TPlatform::Win64, TFrameWorkType::None,
       u"System;Xml;Data;Datasnap;Web;Soap;Winapi;System.Win;Data.Win;Web.Win;Soap.Win;"},
      {V::Delphi12, TPlatform::Win64x, TFrameWorkType::FMX, u"System;Xml;Data;Datasnap;Web;Soap;FMX;"},
      {V::Delphi12, TPlatform::Linux64, TFrameWorkType::None, u"System;Xml;Data;Datasnap;Web;Soap;"},
      {V::Delphi11, TPlatform::OSXARM64, TFrameWorkType::FMX,
       u"System;Xml;Data;Datasnap;Web;Soap;System.Mac;Macapi;Posix;FMX;"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TNamespacePrefix::GetNamespacePrefixes(c.Version, c.Platform, c.Framework), c.Expected)
        << ToUtf8(CompilerVersionName(c.Version)) << " " << ToUtf8(PlatformToString(c.Platform));
}

TEST(DelphiTypes, TriStateTextsBothWays) {
  const struct {
    TCodeGearTriState State;
    const char16_t *Prefix, *Name;
  } states[] = {{wsFalse, u"-w-", u"False"}, {wsTrue, u"-w+", u"True"}, {wsError, u"-w^", u"Error"}};
  // Takes each state to both of its texts and back, so the two directions cannot drift apart.
  for (const auto& s : states) {
    EXPECT_EQ(PrefixFromTriState(s.State), s.Prefix);
    EXPECT_EQ(NameFromTriState(s.State), s.Name);
    EXPECT_EQ(TriStateFromPrefix(s.Prefix), s.State);
    EXPECT_EQ(TriStateFromName(LowerCase(s.Name)), s.State);
  }
  // Text after the third character is ignored, as is case. The next two fall back to wsFalse: "-w"
  // is too short to match and "+w+" begins with the wrong sign.
  EXPECT_EQ(TriStateFromPrefix(u"-W^GARBAGE=2"), wsError);
  EXPECT_EQ(TriStateFromPrefix(u"-w"), wsFalse);
  EXPECT_EQ(TriStateFromPrefix(u"+w+"), wsFalse);
  EXPECT_EQ(TriStateFromName(u"maybe"), wsFalse);
}

// Gives each text to both integer parsers to show where they part: "00400000" is 400000 as a plain
// integer but 0x400000, or 4194304, as a hexadecimal field. A leading blank is accepted in " 5",
// yet fails once "$" stands before it.
TEST(DelphiText, NumbersAsTheIdeFilesSpellThem) {
  const struct {
    const char16_t* Text;
    // -1 stands for "not accepted", being the default passed to both calls; no text in the list
    // parses to -1 itself.
    int64_t Int, Hex;
  } cases[] = {
      {u"42", 42, 0x42},
      {u"-7", -7, -1},
      {u"$1F", 31, -1},
      {u"00400000", 400000, 0x400000},
      {u"$00400000", 0x400000, -1},
      {u"12abc", -1, 0x12ABC},
      {u"xyz", -1, -1},
      {u" 5", 5, -1},
      {u"FFFFFFFF", -1, 0xFFFFFFFFll},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DelphiStrToInt64Def(c.Text, -1), c.Int) << ToUtf8(c.Text);
    EXPECT_EQ(DelphiHexFieldToInt(c.Text, -1), c.Hex) << ToUtf8(c.Text);
  }
  // One above the largest int32_t, so the default 9 comes back and not a wrapped negative number.
  EXPECT_EQ(DelphiStrToIntDef(u"2147483648", 9), 9);
  EXPECT_DOUBLE_EQ(DelphiStrToFloatDef(u"1.5", 0), 1.5);
  // A decimal comma makes the whole text fail; the parser does not stop at the comma and return 1.
  EXPECT_DOUBLE_EQ(DelphiStrToFloatDef(u"1,5", -1), -1);
}

}  // namespace
}  // namespace ql::delphipack

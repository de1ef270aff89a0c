// The release table.
#include "packages/delphi/versions/DelphiTypes.h"

#include "platform/rtl/SysUtils.h"

namespace ql::delphipack {

namespace {

using K = TSettingsFileKind;

// Holds the fixed facts of each release, one row apiece, and the functions below read it by using
// the release's ordinal as the row index. Rows must therefore stand in the order of
// TCompilerVersion; a swapped pair still compiles but answers with the wrong release's facts. The
// C++ Builder rows repeat the VariablePrefix and EurekaNumber of the Delphi release with the same
// number, so neither column can be searched back to a single release. ValueName differs in every
// row and is the column used for the way back.
constexpr TCompilerVersionInfo kVersions[] = {
    {u"Delphi3", u"Delphi 3", u"3.0", u"Software\\Borland\\Delphi\\3.0", K::Dof, u"cvDelphi3", u"DELPHI3", 3, u""},
    {u"Delphi4", u"Delphi 4", u"4.0", u"Software\\Borland\\Delphi\\4.0", K::Dof, u"cvDelphi4", u"DELPHI4", 4, u""},
    {u"Delphi5", u"Delphi 5", u"5.0", u"Software\\Borland\\Delphi\\5.0", K::Dof, u"cvDelphi5", u"DELPHI5", 5, u""},
    {u"Delphi6", u"Delphi 6", u"6.0", u"Software\\Borland\\Delphi\\6.0", K::Dof, u"cvDelphi6", u"DELPHI6", 6, u""},
    {u"Delphi7", u"Delphi 7", u"7.0", u"Software\\Borland\\Delphi\\7.0", K::Dof, u"cvDelphi7", u"DELPHI7", 7, u""},
    {u"BCB3", u"C++ Builder 3", u"", u"", K::None, u"cvBCB3", u"DELPHI3", 3, u""},
    {u"BCB4", u"C++ Builder 4", u"", u"", K::None, u"cvBCB4", u"DELPHI4", 4, u""},
    {u"BCB5", u"C++ Builder 5", u"", u"", K::None, u"cvBCB5", u"DELPHI5", 5, u""},
    {u"BCB6", u"C++ Builder 6", u"", u"", K::None, u"cvBCB6", u"DELPHI6", 6, u""},
    {u"BCB7", u"C++ Builder 7", u"", u"", K::None, u"cvBCB7", u"DELPHI7", 7, u""},
    {u"Delphi2005", u"Delphi 2005", u"3.0", u"Software\\Borland\\BDS\\3.0", K::Bdsproj, u"cvDelphi2005", u"DELPHI2005",
     9, u""},
    {u"Delphi2006", u"Delphi 2006", u"4.0", u"Software\\Borland\\BDS\\4.0", K::Bdsproj, u"cvDelphi2006", u"DELPHI2006",
     10, u""},
    {u"Delphi2007", u"Delphi 2007", u"5.0", u"Software\\Borland\\BDS\\5.0", K::Dproj2007, u"cvDelphi2007",
     u"DELPHI2007", 11, u""},
    {u"Delphi2009", u"Delphi 2009", u"6.0", u"Software\\CodeGear\\BDS\\6.0", K::Dproj, u"cvDelphi2009", u"DELPHI2009",
     12, u""},
    {u"Delphi2010", u"Delphi 2010", u"7.0", u"Software\\CodeGear\\BDS\\7.0", K::Dproj, u"cvDelphi2010", u"DELPHI2010",
     14, u""},
    {u"DelphiXE", u"Delphi XE", u"8.0", u"Software\\Embarcadero\\BDS\\8.0", K::Dproj, u"cvDelphiXE", u"DELPHIXE", 15,
     u""},
    {u"DelphiXE2", u"Delphi XE2", u"9.0", u"Software\\Embarcadero\\BDS\\9.0", K::Dproj, u"cvDelphiXE2", u"DELPHIXE2",
     16, u"XE2"},
    {u"DelphiXE3", u"Delphi XE3", u"10.0", u"Software\\Embarcadero\\BDS\\10.0", K::Dproj, u"cvDelphiXE3", u"DELPHIXE3",
     17, u"XE3"},
    {u"DelphiXE4", u"Delphi XE4", u"11.0", u"Software\\Embarcadero\\BDS\\11.0", K::Dproj, u"cvDelphiXE4", u"DELPHIXE4",
     18, u"XE4"},
    {u"DelphiXE5", u"Delphi XE5", u"12.0", u"Software\\Embarcadero\\BDS\\12.0", K::Dproj, u"cvDelphiXE5", u"DELPHIXE5",
     19, u"XE5"},
    {u"DelphiXE6", u"Delphi XE6", u"14.0", u"Software\\Embarcadero\\BDS\\14.0", K::Dproj, u"cvDelphiXE6", u"DELPHIXE6",
     20, u"XE6"},
    {u"DelphiXE7", u"Delphi XE7", u"15.0", u"Software\\Embarcadero\\BDS\\15.0", K::Dproj, u"cvDelphiXE7", u"DELPHIXE7",
     21, u"XE7"},
    {u"DelphiXE8", u"Delphi XE8", u"16.0", u"Software\\Embarcadero\\BDS\\16.0", K::Dproj, u"cvDelphiXE8", u"DELPHIXE8",
     22, u"XE8"},
    {u"Delphi10Seattle", u"Delphi 10 Seattle", u"17.0", u"Software\\Embarcadero\\BDS\\17.0", K::Dproj, u"cvDelphi10",
     u"DELPHI10SEATTLE", 23, u"10.0"},
    {u"Delphi10Berlin", u"Delphi 10.1 Berlin", u"18.0", u"Software\\Embarcadero\\BDS\\18.0", K::Dproj, u"cvDelphi10_1",
     u"DELPHI10BERLIN", 24, u"10.1"},
    {u"Delphi10Tokyo", u"Delphi 10.2 Tokyo", u"19.0", u"Software\\Embarcadero\\BDS\\19.0", K::Dproj, u"cvDelphi10_2",
     u"DELPHI10TOKYO", 25, u"10.2"},
    {u"Delphi10_3", u"Delphi 10.3 Rio", u"20.0", u"Software\\Embarcadero\\BDS\\20.0", K::Dproj, u"cvDelphi10_3",
     u"DELPHI10RIO", 26, u"10.3"},
    {u"Delphi10_4", u"Delphi 10.4 Sydney", u"21.0", u"Software\\Embarcadero\\BDS\\21.0", K::Dproj, u"cvDelphi10_4",
     u"DELPHI10SYDNEY", 27, u"10.4"},
    {u"Delphi11", u"Delphi 11", u"22.0", u"Software\\Embarcadero\\BDS\\22.0", K::Dproj, u"cvDelphi11", u"DELPHI11", 28,
     u"11.0"},
    {u"Delphi12", u"Delphi 12", u"23.0", u"Software\\Embarcadero\\BDS\\23.0", K::Dproj, u"cvDelphi12", u"DELPHI12", 29,
     u"12.0"},
    {u"Delphi13", u"Delphi 13", u"37.0", u"Software\\Embarcadero\\BDS\\37.0", K::Dproj, u"cvDelphi13", u"DELPHI13", 37,
     u"13.0"},
};
// Checks the number of rows, not their order. A new release needs its enumerator, a higher
// kCompilerVersionCount and a row here in one change; the order is checked row by row in
// DelphiTypes_test.cpp.
static_assert(std::size(kVersions) == kCompilerVersionCount, "one row per release");

}  // namespace

// An index into the span is a release's ordinal. The rows are static constants, so the span stays
// valid as long as the program runs.
std::span<const TCompilerVersionInfo> CompilerVersionTable() { return kVersions; }

// Indexes without a range test, so the caller must hold a valid release; the functions in
// DelphiUtils.cpp test the ordinal before they call it. The reference points into static storage
// and may be kept.
const TCompilerVersionInfo& CompilerVersionInfo(TCompilerVersion version) { return kVersions[Ord(version)]; }

String CompilerVersionString(TCompilerVersion version) {
  // The test has to come before the indexing, since a cast can put any byte into the enumeration.
  // Ordinal 30 gives "Delphi 13", ordinal 31 an empty text.
  return IsValidCompilerVersion(Ord(version)) ? String(kVersions[Ord(version)].DisplayName) : String();
}

String CompilerVersionToBDSVersionString(TCompilerVersion version) {
  // An empty result means either a value out of range or a C++ Builder release. The text does not
  // identify a release by itself: Delphi 3 and Delphi 2005 both give "3.0".
  return IsValidCompilerVersion(Ord(version)) ? String(kVersions[Ord(version)].BDSVersion) : String();
}

String CompilerVersionName(TCompilerVersion version) {
  // For a valid release this text leads back to the same release through
  // TryCompilerVersionFromName.
  return IsValidCompilerVersion(Ord(version)) ? String(kVersions[Ord(version)].ValueName) : String();
}

// Compares with ValueName row by row and turns the matching index into the release, which again
// relies on the row order. Display texts do not match: "Delphi13" is found, "Delphi 13" is not.
// When nothing matches, version keeps the value the caller gave it.
bool TryCompilerVersionFromName(StringView name, TCompilerVersion& version) {
  for (int i = 0; i < kCompilerVersionCount; ++i) {
    if (SameText(name, kVersions[i].ValueName)) {
      version = static_cast<TCompilerVersion>(i);
      return true;
    }
  }
  return false;
}

}  // namespace ql::delphipack

// The Pascal Analyzer compiler table.
#include "packages/delphi/analysis/PALConst.h"

#include <vector>

namespace ql::delphipack {

namespace {

// Maps a compiler ordinal to its enum name, its display name and its palcmd switch name. One table
// feeds all three: the ordinal is the row index, the enum type information copies the names in row
// order, and the switch name is derived from the row's name by a few rules for the older
// compilers. The two string lookups check the range first and return an empty string for an
// ordinal outside the table.
struct TPALCompilerRow {
  const Char* Name;
  const Char* Display;
};

// Row order is the data format: ordinals are stored in settings, so inserting, removing or moving
// a row changes what a stored number means. New compilers go at the end, together with a higher
// kPALCompilerCount. The enumerators in the header must also match their rows, for example CD11W32
// = 96. Similar names are easy to mix up: CD11W in row 13 is Delphi 2007, CD11W32 in row 96 is
// Delphi 11.
constexpr TPALCompilerRow kCompilers[] = {
    {u"cvBP", u"Borland Pascal 7 (or earlier)"},
    {u"cvD1", u"Delphi 1"},
    {u"cvD2", u"Delphi 2"},
    {u"cvD3", u"Delphi 3"},
    {u"cvD4", u"Delphi 4"},
    {u"cvD5", u"Delphi 5"},
    {u"cvD6", u"Delphi 6"},
    {u"cvD7", u"Delphi 7"},
    {u"cvD8", u"Delphi 8 for .NET"},
    {u"cvCD9W", u"Delphi 2005 for Win32"},
    {u"cvCD9N", u"Delphi 2005 for .NET"},
    {u"cvCD10W", u"Delphi 2006 for Win32"},
    {u"cvCD10N", u"Delphi 2006 for .NET"},
    {u"CD11W", u"Delphi 2007 for Win32"},
    {u"CD11N", u"Delphi 2007 for .NET"},
    {u"CD12W", u"Delphi 2009 for Win32"},
    {u"CD14W", u"Delphi 2010 for Win32"},
    {u"CDXEW", u"Delphi XE for Win32"},
    {u"CDXE2W32", u"Delphi XE2 for Win32"},
    {u"CDXE2W64", u"Delphi XE2 for Win64"},
    {u"CDXE2OSX", u"Delphi XE2 for OSX"},
    {u"CDXE3W32", u"Delphi XE3 for Win32"},
    {u"CDXE3W64", u"Delphi XE3 for Win64"},
    {u"CXDXE3OSX", u"Delphi XE3 for OSX"},
    {u"CDXE4W32", u"Delphi XE4 for Win32"},
    {u"CDXE4W64", u"Delphi XE4 for Win64"},
    {u"CDXE4OSX", u"Delphi XE4 for OSX"},
    {u"CDXE4IOSDEV", u"Delphi XE4 for iOS device"},
    {u"CDXE4IOSSIM", u"Delphi XE4 for iOS simulator"},
    {u"CDXE5W32", u"Delphi XE5 for Win32"},
    {u"CDXE5W64", u"Delphi XE5 for Win64"},
    {u"CDXE5OSX", u"Delphi XE5 for OSX"},
    {u"CDXE5IOSDEV", u"Delphi XE5 for iOS device"},
    {u"CDXE5IOSSIM", u"Delphi XE5 for iOS simulator"},
    {u"CDXE5ANDROID", u"Delphi XE5 for Android"},
    {u"CDXE6W32", u"Delphi XE6 for Win32"},
    {u"CDXE6W64", u"Delphi XE6 for Win64"},
    {u"CDXE6OSX", u"Delphi XE6 for OSX"},
    {u"CDXE6IOSDEV", u"Delphi XE6 for iOS device"},
    {u"CDXE6IOSSIM", u"Delphi XE6 for iOS simulator"},
    {u"CDXE6ANDROID", u"Delphi XE6 for Android"},
    {u"CDXE7W32", u"Delphi XE7 for Win32"},
    {u"CDXE7W64", u"Delphi XE7 for Win64"},
    {u"CDXE7OSX", u"Delphi XE7 for OSX"},
    {u"CDXE7IOSDEV", u"Delphi XE7 for iOS device"},
    {u"CDXE7IOSSIM", u"Delphi XE7 for iOS simulator"},
    {u"CDXE7ANDROID", u"Delphi XE7 for Android"},
    {u"CDXE8W32", u"Delphi XE8 for Win32"},
    {u"CDXE8W64", u"Delphi XE8 for Win64"},
    {u"CDXE8OSX", u"Delphi XE8 for OSX"},
    {u"CDXE8IOSDEV", u"Delphi XE8 for iOS device"},
    {u"CDXE8IOSDEV64", u"Delphi XE8 for iOS device 64-bits"},
    {u"CDXE8IOSSIM", u"Delphi XE8 for iOS simulator"},
    {u"CDXE8ANDROID", u"Delphi XE8 for Android"},
    {u"CD10W32", u"Delphi 10 Seattle for Win32"},
    {u"CD10W64", u"Delphi 10 Seattle for Win64"},
    {u"CD10OSX", u"Delphi 10 Seattle for OSX"},
    {u"CD10IOSDEV", u"Delphi 10 Seattle for iOS device"},
    {u"CD10IOSDEV64", u"Delphi 10 Seattle for iOS device 64-bits"},
    {u"CD10IOSSIM", u"Delphi 10 Seattle for iOS simulator"},
    {u"CD10ANDROID", u"Delphi 10 Seattle for Android"},
    {u"CD101W32", u"Delphi 10.1 Berlin for Win32"},
    {u"CD101W64", u"Delphi 10.1 Berlin for Win64"},
    {u"CD101OSX", u"Delphi 10.1 Berlin for OSX"},
    {u"CD101IOSDEV", u"Delphi 10.1 Berlin for iOS device"},
    {u"CD101IOSDEV64", u"Delphi 10.1 Berlin for iOS device 64-bits"},
    {u"CD101IOSSIM", u"Delphi 10.1 Berlin for iOS simulator"},
    {u"CD101ANDROID", u"Delphi 10.1 Berlin for Android"},
    {u"CD102W32", u"Delphi 10.2 Tokyo for Win32"},
    {u"CD102W64", u"Delphi 10.2 Tokyo for Win64"},
    {u"CD102OSX", u"Delphi 10.2 Tokyo for OSX"},
    {u"CD102IOSDEV", u"Delphi 10.2 Tokyo for iOS device"},
    {u"CD102IOSDEV64", u"Delphi 10.2 Tokyo for iOS device 64-bits"},
    {u"CD102IOSSIM", u"Delphi 10.2 Tokyo for iOS simulator"},
    {u"CD102ANDROID", u"Delphi 10.2 Tokyo for Android"},
    {u"CD102LINUX64", u"Delphi 10.2 Tokyo for Linux 64-bits"},
    {u"CD103W32", u"Delphi 10.3 for Win32"},
    {u"CD103W64", u"Delphi 10.3 for Win64"},
    {u"CD103OSX", u"Delphi 10.3 for OSX"},
    {u"CD103OSX64", u"Delphi 10.3 for OSX 64-bits"},
    {u"CD103IOSDEV", u"Delphi 10.3 for iOS device"},
    {u"CD103IOSDEV64", u"Delphi 10.3 for iOS device 64-bits"},
    {u"CD103IOSSIM", u"Delphi 10.3 for iOS simulator"},
    {u"CD103ANDROID", u"Delphi 10.3 for Android"},
    {u"CD103ANDROID64", u"Delphi 10.3 for Android 64-bits"},
    {u"CD103LINUX64", u"Delphi 10.3 for Linux 64-bits"},
    {u"CD104W32", u"Delphi 10.4 for Win32"},
    {u"CD104W64", u"Delphi 10.4 for Win64"},
    {u"CD104OSX", u"Delphi 10.4 for OSX"},
    {u"CD104OSX64", u"Delphi 10.4 for OSX 64-bits"},
    {u"CD104IOSDEV", u"Delphi 10.4 for iOS device"},
    {u"CD104IOSDEV64", u"Delphi 10.4 for iOS device 64-bits"},
    {u"CD104IOSSIM", u"Delphi 10.4 for iOS simulator"},
    {u"CD104ANDROID", u"Delphi 10.4 for Android"},
    {u"CD104ANDROID64", u"Delphi 10.4 for Android 64-bits"},
    {u"CD104LINUX64", u"Delphi 10.4 for Linux 64-bits"},
    {u"CD11W32", u"Delphi 11 for Win32"},
    {u"CD11W64", u"Delphi 11 for Win64"},
    {u"CD11OSX", u"Delphi 11 for OSX"},
    {u"CD11OSX64", u"Delphi 11 for OSX 64-bits"},
    {u"CD11IOSDEV", u"Delphi 11 for iOS device"},
    {u"CD11IOSDEV64", u"Delphi 11 for iOS device 64-bits"},
    {u"CD11IOSSIM", u"Delphi 11 for iOS simulator"},
    {u"CD11ANDROID", u"Delphi 11 for Android"},
    {u"CD11ANDROID64", u"Delphi 11 for Android 64-bits"},
    {u"CD11LINUX64", u"Delphi 11 for Linux 64-bits"},
    {u"CD11OSXARM64", u"Delphi 11 for OSX ARM 64-bits"},
};
// Catches a row added or dropped without changing the count. It cannot notice two rows that were
// swapped.
static_assert(std::size(kCompilers) == kPALCompilerCount);

// Guards each direct index into kCompilers; the valid range is 0 to 106.
bool InTable(int compiler) { return compiler >= 0 && compiler < kPALCompilerCount; }

}  // namespace

// The unnamed pointer only selects the overload for this enum and is not read, so callers may pass
// a null pointer of the right type.
const TEnumInfo& QlEnumTypeInfo(TPALCompilerVersion*) {
  // Built once on first use and kept for the life of the program, which makes the returned
  // reference safe to hold. The position of a name in the list equals its ordinal, because the
  // rows are copied in order.
  static const TEnumInfo info(u"TPALCompilerVersion", [] {
    std::vector<String> names;
    for (const TPALCompilerRow& row : kCompilers) names.emplace_back(row.Name);
    return names;
  }());
  return info;
}

String PalCompilerDisplayName(int compiler) { return InTable(compiler) ? kCompilers[compiler].Display : String(); }

String PalCompilerToString(int compiler) {
  if (!InTable(compiler)) return String();
  // Row 0 has no digit to build from; the next rule would turn it into CD0.
  if (compiler == cvBP) return u"CBP";
  // Rows 1 to 8 use a single digit, so adding the ordinal to the character 0 is enough: 5 gives
  // CD5. Delphi 8 is mapped to 7 first and gives CD7.
  if (compiler <= cvD8) return u"CD" + String(1, static_cast<Char>(u'0' + (compiler == cvD8 ? 7 : compiler)));
  // The .NET-era names drop their "cv" prefix.
  const String name = kCompilers[compiler].Name;
  // Row 9, cvCD9W, becomes CD9W. Only the exact lower-case prefix is cut, so CXDXE3OSX and the
  // names starting with CD pass unchanged.
  return name.starts_with(u"cv") ? name.substr(2) : name;
}

}  // namespace ql::delphipack

// The CRC, MD5 and file compare actions.
#include "packages/files/hashdate/FileHashActions.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/Format.h"
#include "core/foundation/Files.h"
#include "packages/files/FileCommon.h"
#include "packages/files/hashdate/HashAlg.h"
#include "packages/files/hashdate/UserLocale.h"
#include "platform/com/Variant.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

// Computes a file's CRC32 or MD5, and compares two files by date, size and MD5. The two checksum
// actions follow the same path: expand the name, check that the file exists, compute the sum,
// store it in a variable, then run the optional comparisons with a second file and with a given
// value. They share the helpers for descriptions and for the file name check. The compare action
// gathers its tests into one result, which either decides success or decides whether child actions
// run. That last choice is kept in FRunChildren, which Execute sets and GetNextActionSource reads
// afterwards.
QL_DEFINE_CLASS(TQLFileCRCAction, TQLAction) {
  using T = TQLFileCRCAction;
  b.SerializeAs(u"action.file.crc");
  b.String(u"FileName", &T::GetFileName, &T::SetFileName);
  b.String(u"QLVariable", &T::GetQLVariable, &T::SetQLVariable).TypeName(u"TVariableName");
  b.Bool(u"FailIfDiffToFile", &T::GetFailIfDiffToFile, &T::SetFailIfDiffToFile).Default(false);
  b.String(u"CompareToFile", &T::GetCompareToFile, &T::SetCompareToFile);
  b.Bool(u"FailIfDiffToCRC", &T::GetFailIfDiffToCRC, &T::SetFailIfDiffToCRC).Default(false);
  b.String(u"CompareToCRC", &T::GetCompareToCRC, &T::SetCompareToCRC);
  b.Bool(u"UseDecimal", &T::GetUseDecimal, &T::SetUseDecimal).Default(false);
}

QL_DEFINE_CLASS(TQLFileMD5Action, TQLAction) {
  using T = TQLFileMD5Action;
  b.SerializeAs(u"action.file.hash.md5");
  b.String(u"FileName", &T::GetFileName, &T::SetFileName);
  b.String(u"QLVariable", &T::GetQLVariable, &T::SetQLVariable).TypeName(u"TVariableName");
  b.Bool(u"FailIfDiffToFile", &T::GetFailIfDiffToFile, &T::SetFailIfDiffToFile).Default(false);
  b.String(u"CompareToFile", &T::GetCompareToFile, &T::SetCompareToFile);
  b.Bool(u"FailIfDiffToMD5", &T::GetFailIfDiffToMD5, &T::SetFailIfDiffToMD5).Default(false);
  b.String(u"CompareToMD5", &T::GetCompareToMD5, &T::SetCompareToMD5);
}

QL_DEFINE_CLASS(TQLFileCompareAction, TQLAction) {
  using T = TQLFileCompareAction;
  b.SerializeAs(u"action.file.compare");
  b.String(u"FileA", &T::GetFileA, &T::SetFileA);
  b.String(u"FileB", &T::GetFileB, &T::SetFileB);
  b.Bool(u"CompareDate", &T::GetCompareDate, &T::SetCompareDate).Default(false);
  b.Bool(u"CompareSize", &T::GetCompareSize, &T::SetCompareSize).Default(false);
  // On by default, so a new action has one criterion to work with; Execute refuses to run when all
  // three are off.
  b.Bool(u"CompareMD5", &T::GetCompareMD5, &T::SetCompareMD5).Default(true);
  b.Bool(u"Fail", &T::GetFail, &T::SetFail).Default(false);
  b.Bool(u"Inverted", &T::GetInverted, &T::SetInverted).Default(false);
}

const TQLActionTypeInfo& TQLFileCRCAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Calculate File CRC32", u"", false};
  return info;
}

const TQLActionTypeInfo& TQLFileMD5Action::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Calculate File MD5", u"", false};
  return info;
}

const TQLActionTypeInfo& TQLFileCompareAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"File Compare", u"", false};
  return info;
}

namespace {

// The zip CRC-32 of a file, as the core computes it ("$" and eight hexadecimal digits).
bool ReadCRC(const String& file, uint32_t& crc, String& error) {
  try {
    // The "$" is cut off because stoul does not accept it: "$0000ABCD" is parsed as "0000ABCD" in
    // base 16 and gives 43981. Text that is empty or has no hexadecimal digits makes substr or
    // stoul throw, and the handler below turns that into a false result with a message.
    crc = static_cast<uint32_t>(std::stoul(ToUtf8(TFileInfo::GetFileCRC(file).substr(1)), nullptr, 16));
    return true;
  } catch (const std::exception& e) {
    error = MessageOf(e);
    return false;
  }
}

String NamePart(const String& path) { return FromUtf8(winfiles::ExtractName(ToUtf8(path))); }

// Display name, " [", the file, the comparison, "]": the file alone when compared, else whole.
String HashDescription(const String& display, const String& file, bool toFile, const String& compareFile, bool toValue,
                       const String& valueLabel, const String& value) {
  // The file part comes before the value part, and both appear when both comparisons are on.
  // valueLabel brings its own leading " and ", so no separator is added here.
  String comparison;
  if (toFile) comparison += u" and compare to file: " + NamePart(compareFile);
  if (toValue) comparison += valueLabel + value;
  // With the file "/w/a.txt" and the comparison file "/w/b.txt", the brackets hold "a.txt and
  // compare to file: b.txt". Without a comparison they hold the full "/w/a.txt".
  return display + u" [" + (comparison.empty() ? file : NamePart(file)) + comparison + u"]";
}

// Shared by the CRC and MD5 actions, so both report a missing name with the same words.
bool FileNameSet(const String& name, const std::shared_ptr<IQLActionValidationError>& error) {
  if (!name.empty()) return true;
  error->AddError(u"File Name", u"Filename has not been set", nullptr);
  return false;
}

// The MD5 display text of a file; false when it cannot be read.
bool MD5Of(const String& path, String& md5) {
  THashAlgMD5 alg;
  THashAlg::TDigest digest;
  // md5 is written only after the hash succeeded; on failure the caller's text keeps its old
  // value.
  if (!alg.HashFile(path, digest)) return false;
  md5 = alg.HashToDisplay(digest);
  return true;
}

}  // namespace

// ---- CRC ----

String TQLFileCRCAction::GetFormattedDescription() const {
  return HashDescription(GetActionName(), FFileName, FFailIfDiffToFile, FCompareToFile, FFailIfDiffToCRC,
                         u" and compare to CRC32: ", FCompareToCRC);
}

void TQLFileCRCAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line :
       {u"[File CRC32]", u"FileName=Filename", u"QLVariable=Variable", u"FailIfDiffToFile=Fail if Different to File",
        u"CompareToFile=Comparison filename", u"FailIfDiffToCRC=Fail if Different to CRC",
        u"CompareToCRC=Comparison CRC", u"UseDecimal=Use Decimal"})
    alias.Add(line);
}

void TQLFileCRCAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line :
       {u"FileName=Name of file to calculate the CRC32",
        u"QLVariable=Save the value of the file's CRC32 to the variable",
        u"FailIfDiffToFile=The action will fail if the CRC32 of the main file is different from the CRC32 of the "
        u"comparison file",
        u"CompareToFile=The name of the 2nd file to calculate the CRC32 of",
        u"FailIfDiffToCRC=The action will fail if the CRC32 of the main file is different from this specified CRC32",
        u"CompareToCRC=The comparison CRC32",
        u"UseDecimal=CRCs can be presented as in hexadecimal or decimal - checking this option will use the decimal "
        u"format, otherwise hexadecimal will be used"})
    desc.Add(line);
}

bool TQLFileCRCAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  return FileNameSet(FFileName, error);
}

// Computes the CRC and then runs up to two comparisons, the file first and the given value second.
// Each failed step returns at once, so the final success line means that all the comparisons that
// were switched on have matched.
bool TQLFileCRCAction::Execute() {
  String file;
  if (!TryExpandExpression(u"FileName", FFileName, file, true)) return false;
  if (!winfiles::FileExists(ToPath(file))) {
    LogError(u"File not found: " + file);
    return false;
  }
  uint32_t crc = 0;
  String error;
  if (!ReadCRC(file, crc, error)) {
    LogError(u"Error getting crc32 : " + error);
    return false;
  }
  // This one text is logged, stored and compared, so UseDecimal affects all three uses in the same
  // way.
  const String text = CRCText(crc, FUseDecimal);
  LogInfo(u"CRC32 for " + file + u" is " + text);
  // Stored before the comparisons, so the variable holds the new CRC even when a comparison then
  // fails the action.
  if (!FQLVariable.empty()) SetVariable(FQLVariable, Variant(text));
  if (FFailIfDiffToFile) {
    String other;
    if (!TryExpandExpression(u"Compare to File", FCompareToFile, other, true)) return false;
    if (!winfiles::FileExists(ToPath(other))) {
      LogError(u"File not found: " + other);
      return false;
    }
    uint32_t otherCrc = 0;
    if (!ReadCRC(other, otherCrc, error)) {
      LogError(u"Error getting crc32 for file 2 : " + error);
      return false;
    }
    // Formatted with the same option as the first CRC, which makes the comparison of the two texts
    // a fair one.
    const String otherText = CRCText(otherCrc, FUseDecimal);
    if (otherText != text) {
      LogError(u"CRC don't match");
      LogError(u"File 2 CRC: " + otherText);
      return false;
    }
    LogSuccess(u"CRC matches file: " + other);
  }
  if (FFailIfDiffToCRC) {
    String value;
    if (!TryExpandExpression(u"Compare to CRC", FCompareToCRC, value, true)) return false;
    // The expected value is compared as text, so it has to be written in the form that CRCText
    // gives for the current UseDecimal setting.
    if (value != text) {
      LogError(u"CRC don't match");
      LogError(u"Compare to CRC: " + value);
      return false;
    }
    LogSuccess(u"CRC matches: " + FCompareToCRC);
  }
  LogSuccess(u"Success");
  return true;
}

// ---- MD5 ----

String TQLFileMD5Action::GetFormattedDescription() const {
  return HashDescription(GetActionName(), FFileName, FFailIfDiffToFile, FCompareToFile, FFailIfDiffToMD5,
                         u" and compare to MD5: ", FCompareToMD5);
}

void TQLFileMD5Action::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line : {u"[File MD5]", u"FileName=Filename", u"QLVariable=Variable",
                           u"FailIfDiffToFile=Fail if Different to File", u"CompareToFile=Comparison filename",
                           u"FailIfDiffToMD5=Fail if Different to MD5", u"CompareToMD5=Comparison MD5"})
    alias.Add(line);
}

void TQLFileMD5Action::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line :
       {u"FileName=Name of file to calculate the MD5", u"QLVariable=Save the value of the file's MD5 to the variable",
        u"FailIfDiffToFile=The action will fail if the MD5 of the main file is different from the MD5 of the "
        u"comparison file",
        u"CompareToFile=The name of the 2nd file to calculate the MD5 of",
        u"FailIfDiffToMD5=The action will fail if the MD5 of the main file is different from this specified MD5",
        u"CompareToMD5=The comparison MD5"})
    desc.Add(line);
}

bool TQLFileMD5Action::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  return FileNameSet(FFileName, error);
}

// Follows the same steps as the CRC action. The whole body is in one try block, so a standard
// exception from expanding, hashing or storing ends as a logged failure and does not leave the
// action.
bool TQLFileMD5Action::Execute() {
  try {
    String file;
    if (!TryExpandExpression(u"FileName", FFileName, file, true)) return false;
    if (!winfiles::FileExists(ToPath(file))) {
      LogError(u"File not found: " + file);
      return false;
    }
    String md5;
    if (!MD5Of(file, md5)) {
      LogError(u"Hash of file " + file + u" failed");
      return false;
    }
    LogInfo(u"MD5 for " + file + u" is " + md5);
    // Stored before the comparisons, so a later mismatch still leaves the computed MD5 in the
    // variable.
    if (!FQLVariable.empty()) SetVariable(FQLVariable, Variant(md5));
    if (FFailIfDiffToFile) {
      String other;
      if (!TryExpandExpression(u"Compare to File", FCompareToFile, other, true)) return false;
      if (!winfiles::FileExists(ToPath(other))) {
        LogError(u"File not found: " + other);
        return false;
      }
      String otherMd5;
      if (!MD5Of(other, otherMd5)) {
        LogError(u"Hash of file " + other + u" failed");
        return false;
      }
      // The comparison ignores case, because hexadecimal digits mean the same in upper and lower
      // case.
      if (!SameText(otherMd5, md5)) {
        LogError(u"MD5 don't match");
        LogError(u"File 2 MD5: " + otherMd5);
        return false;
      }
      LogSuccess(u"MD5 matches file: " + other);
    }
    // Independent of the file comparison above: with both switched on, both must match. The
    // expected value is expanded first, so it can come from a variable.
    if (FFailIfDiffToMD5) {
      String value;
      if (!TryExpandExpression(u"Compare to MD5", FCompareToMD5, value, true)) return false;
      if (!SameText(value, md5)) {
        LogError(u"MD5 don't match");
        LogError(u"Compare to MD5: " + value);
        return false;
      }
      LogSuccess(u"MD5 matches " + FCompareToMD5);
    }
    LogSuccess(u"Success");
    return true;
  } catch (const std::exception& e) {
    LogError(u"Couldn't compute MD5:");
    LogError(MessageOf(e));
    return false;
  }
}

// ---- compare ----

String TQLFileCompareAction::GetFormattedDescription() const {
  auto text = [&](const String& a, const String& b) { return GetActionName() + u" [" + a + u" and " + b + u"]"; };
  String result = text(FFileA, FFileB);
  if (result.size() <= 100) return result;
  auto strip = [](const String& s, const String& dir) {
    // An empty search text is found at every position and erasing it removes nothing, so without
    // this test the loop below would not end.
    if (dir.empty()) return s;
    String out = s;
    // The search goes on from the place of the last removal, because the rest of the text has
    // moved up to it. Every occurrence goes, so two files in the same folder are both shortened by
    // the first call.
    for (size_t at = out.find(dir); at != String::npos; at = out.find(dir, at)) out.erase(at, dir.size());
    return out;
  };
  const String dirA = FromUtf8(winfiles::ExtractDir(ToUtf8(FFileA)));
  result = strip(result, dirA);
  if (result.size() <= 100) return result;
  return strip(result, FromUtf8(winfiles::ExtractDir(ToUtf8(FFileB))));
}

void TQLFileCompareAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line : {u"[File Compare]", u"FileA=File A", u"FileB=File B", u"CompareDate=Compare File Dates",
                           u"CompareSize=Compare File Sizes", u"CompareMD5=Compare MD5 Hashes", u"Fail=Fail Action",
                           u"Inverted=Inverted Behaviour"})
    alias.Add(line);
}

void TQLFileCompareAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line :
       {u"FileA=The path/name to File A", u"FileB=The path/name to File B",
        u"CompareDate=The files will be compared by last modified date/time",
        u"CompareSize=The files will be compared by file size",
        u"CompareMD5=MD5 Hashes will be calculated for both files and then compared",
        u"Fail=If this is set, then the action will fail depending on if the files are the same or not.  If this is "
        u"not set, then child actions will be run depending on if the files are the same or not.",
        u"Inverted=This determines what action is taken if the files are the same or not"})
    desc.Add(line);
}

// One missing name is enough to fail, and a single error covers either or both.
bool TQLFileCompareAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (!FFileA.empty() && !FFileB.empty()) return true;
  error->AddError(u"File Name", u"Missing file name.", nullptr);
  return false;
}

// The base class decides first, and its answer is replaced in just one case: before the children,
// when Fail is off and the last Execute chose not to run them. Control then goes back to the
// parent. With Fail on, FRunChildren plays no part.
void TQLFileCompareAction::GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) {
  TQLAction::GetNextActionSource(state, next);
  if (state == nsBeforeChildren && !FFail && !FRunChildren) next = naDelegateToParent;
}

namespace {

// The last-write time as a local date-time, to the millisecond.
bool LocalWriteTime(const std::string& path, TDateTime& value) {
  int64_t ns = 0;
  int error = 0;
  if (!winfiles::GetLastWriteTime(path, ns, error)) return false;
  // Integer division drops everything below a millisecond, so two times that differ only there
  // compare as equal.
  const int64_t ms = ns / 1000000;
  // A TDateTime counts days, and a day has 86400000 milliseconds. Whole seconds and the remainder
  // are added separately: 1500 ms gives second 1 plus 500 / 86400000 of a day.
  const TDateTime utc = UnixToDateTime(ms / 1000) + static_cast<double>(ms % 1000) / 86400000.0;
  // The offset is asked for this very moment, not for today, so summer time is applied as it stood
  // when the file was written. An offset of 3600 seconds adds 3600 / 86400, one twenty-fourth of a
  // day.
  value = utc + LocalUtcOffsetSeconds(utc) / 86400.0;
  return true;
}

}  // namespace

// Runs the chosen tests in the order date, size, MD5, from the cheapest to the one that reads both
// files in full. A difference is logged and noted in one flag, and does not end the run; what it
// means for the action is decided at the end from Fail and Inverted.
bool TQLFileCompareAction::Execute() {
  // Clears a false left by an earlier run of the same action, so that a return before the final
  // decision does not carry it over.
  FRunChildren = true;
  String a, b;
  if (!TryExpandExpression(u"First File", FFileA, a, true)) return false;
  if (!TryExpandExpression(u"Second File", FFileB, b, true)) return false;
  for (const String& file : {a, b})
    if (!winfiles::FileExists(ToPath(file))) {
      LogError(u"File doesn't Exist : " + file);
      return false;
    }
  LogInfo(u"Comparing file " + a);
  LogInfo(u"with file " + b);
  // Without a criterion the flag would stay false and the files would be reported as the same, so
  // this is refused as an error.
  if (!FCompareDate && !FCompareSize && !FCompareMD5) {
    LogError(u"Nothing to compare files by! Choose one or more of date, size or checksum.");
    return false;
  }
  bool different = false;
  if (FCompareDate) {
    TDateTime dateA = 0, dateB = 0;
    LocalWriteTime(ToPath(a), dateA);
    LocalWriteTime(ToPath(b), dateB);
    const TFormatSettings& fs = UserFormatSettings();
    // An exact comparison of floating-point values works here because both were derived by the
    // same steps: equal milliseconds give equal results.
    if (dateA != dateB) {
      different = true;
      LogError(u"Files have different dates (" + DateToStr(dateA, fs) + u" vs " + DateToStr(dateB, fs) + u")");
    } else {
      LogInfo(u"Files have the same date (" + DateToStr(dateA, fs) + u")");
    }
  }
  if (FCompareSize) {
    // Sizes as 64-bit values: files of 4 GiB and more must not compare by their low 32 bits.
    struct stat sa {
    }, sb{};
    // The second call is skipped when the first fails, so errno comes from the call that failed.
    if (::stat(ToPath(a).c_str(), &sa) != 0 || ::stat(ToPath(b).c_str(), &sb) != 0) {
      LogError(u"Could not read the size of the files: " + winfiles::ErrorText(errno));
      return false;
    }
    const int64_t sizeA = sa.st_size, sizeB = sb.st_size;
    if (sizeA == sizeB) {
      LogInfo(Format(u"Files are of identical size (%d bytes)", sizeA));
    } else {
      different = true;
      LogError(Format(u"Files are different sizes (%d vs %d)", sizeA, sizeB));
    }
  }
  // Once the date or size differs the answer is settled, and reading both files to hash them would
  // add nothing. The MD5 lines are then absent from the log.
  if (FCompareMD5 && !different) {
    String md5A, md5B;
    // Pairs each path with the string that receives its hash, so that one loop body fills md5A and
    // then md5B through the pointers. The first pair spells out its type so that the second can be
    // given as a plain braced list.
    for (auto [file, md5] : {std::pair<const String*, String*>{&a, &md5A}, {&b, &md5B}}) {
      if (!MD5Of(*file, *md5)) {
        LogError(u"Could not compute MD5 for " + *file + u":");
        LogError(winfiles::ErrorText(errno));
        return false;
      }
    }
    if (SameText(md5A, md5B)) {
      LogInfo(u"Files have identical MD5 checksums (MD5: " + md5A + u")");
    } else {
      different = true;
      LogError(u"Files have different MD5 checksums.");
      LogError(u"File 1 MD5: " + md5A);
      LogError(u"File 2 MD5: " + md5B);
    }
  }
  const bool same = !different;
  if (FFail) {
    // With Fail on, the comparison is the result of the action. Without Inverted it succeeds when
    // the files differ and fails when they are the same; Inverted swaps the two.
    const bool ok = FInverted ? same : !same;
    SendMessage(same ? u"No differences found." : u"Files are different.",
                ok ? TStatusTag::Success : TStatusTag::Error);
    return ok;
  }
  // With Fail off, the same rule picks whether the children run: files that differ run them, files
  // that are the same do so only with Inverted. GetNextActionSource reads this value later.
  FRunChildren = FInverted ? same : !same;
  if (same)
    LogSuccess(FInverted ? u"No differences found - running child actions"
                         : u"No differences found - not running child actions");
  else
    LogSuccess(FInverted ? u"Files are different - not running child action"
                         : u"Files are different - running child actions");
  // A difference is not a failure in this mode, so both outcomes return true and only the choice
  // about the children differs.
  return true;
}

}  // namespace ql::filepack

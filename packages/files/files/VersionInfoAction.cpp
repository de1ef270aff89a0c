// Extract Version Info.
#include "packages/files/files/VersionInfoAction.h"

#include <utility>
#include <vector>

#include "core/foundation/VersionInfo.h"
#include "packages/files/FileCommon.h"
#include "platform/com/Variant.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::filepack {

// Reads version strings from a file and stores them in variables, driven by a list of
// name=variable lines. Execute parses the list, checks the variables and the file, loads the
// version record, and resolves names through FieldOf, which falls back to a custom lookup in the
// file itself. Values are gathered before the first assignment, so a run that fails up to that
// point leaves the variables untouched. The two ignore flags decide separately whether a missing
// version block or a missing single name fails the action.
QL_DEFINE_CLASS(TQLExtractFileVerInfoAction, TQLAction) {
  using T = TQLExtractFileVerInfoAction;
  b.SerializeAs(u"action.file.versioninfo.extract");
  b.String(u"FileName", &T::GetFileName, &T::SetFileName);
  b.Strings(u"VerInfoList", &T::GetVerInfoList);
  b.Bool(u"IgnoreIfNotFound", &T::GetIgnoreIfNotFound, &T::SetIgnoreIfNotFound).Default(true);
  b.Bool(u"IgnoreVerBlockMissing", &T::GetIgnoreVerBlockMissing, &T::SetIgnoreVerBlockMissing).Default(false);
}

const TQLActionTypeInfo& TQLExtractFileVerInfoAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Extract Version Info", String(), false};
  return info;
}

namespace {

// Whether `name` holds `first`, blanks, `second` (ASCII case ignored): "file\s*version".
bool HoldsWords(const String& name, StringView first, StringView second) {
  // Later occurrences of the first word are tried as well: in "profile file version" the match at
  // 3 is followed by "file", so the search goes on and succeeds at 8. The blanks may be absent, so
  // "fileversion" matches too. The index never passes the end of the text, which keeps the compare
  // call within range.
  const String lower = LowerCase(name);
  for (size_t at = lower.find(first); at != String::npos; at = lower.find(first, at + 1)) {
    size_t i = at + first.size();
    while (i < lower.size() && (lower[i] == u' ' || (lower[i] >= u'\t' && lower[i] <= u'\r'))) ++i;
    if (lower.compare(i, second.size(), second) == 0) return true;
  }
  return false;
}

// Tries the exact, case-sensitive field names first, then the loose spellings of the two version
// fields, and last a custom lookup by file name. The order matters: "Product File Version" holds
// both words of the file test and yields FileVersion before the product test is reached.
String FieldOf(const TVersionRec& rec, const String& name, const String& fileName) {
  const std::pair<const Char*, const String*> fields[] = {{u"FileVersion", &rec.FileVersion},
                                                          {u"ProductVersion", &rec.ProductVersion},
                                                          {u"CompanyName", &rec.CompanyName},
                                                          {u"ProductName", &rec.ProductName},
                                                          {u"FileDescription", &rec.FileDescription},
                                                          {u"LegalCopyright", &rec.LegalCopyright},
                                                          {u"LegalTrademarks", &rec.LegalTrademarks},
                                                          {u"InternalName", &rec.InternalName},
                                                          {u"OriginalFilename", &rec.OriginalFilename},
                                                          {u"Comments", &rec.Comments},
                                                          {u"Signature", &rec.Signature}};
  for (const auto& [field, value] : fields)
    if (name == field) return *value;
  if (HoldsWords(name, u"file", u"version")) return rec.FileVersion;
  if (HoldsWords(name, u"product", u"version")) return rec.ProductVersion;
  return TVersionInfo::GetCustomValue(fileName, name);
}

}  // namespace

void TQLExtractFileVerInfoAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line :
       {u"FileName=Filename", u"VerInfoList=Version Info List", u"IgnoreIfNotFound=Ignore If Not Found"})
    alias.Add(line);
}

void TQLExtractFileVerInfoAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line :
       {u"FileName=The name of the file to query for version information",
        u"VerInfoList=Name=Value pairs of the information to retrieve and the variable to set",
        u"IgnoreIfNotFound=Set to true to ignore any version information names that aren't found in the file."})
    desc.Add(line);
}

bool TQLExtractFileVerInfoAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (!FFileName.empty()) return true;
  error->AddError(u"File Name", u"Filename has not been set", nullptr);
  return false;
}

bool TQLExtractFileVerInfoAction::Execute() {
  String fileName;
  if (!TryExpandExpression(u"Filename", FFileName, fileName, true)) return false;
  // (information name, variable) of each line that names both.
  std::vector<std::pair<String, String>> wanted;
  for (int i = 0; i < FVerInfoList.Count(); ++i) {
    const String& line = FVerInfoList[i];
    const size_t eq = line.find(u'=');
    // Lines without an equals sign are passed over. Only the first one splits the line, and the
    // variable is trimmed while the information name stays as typed.
    if (eq == String::npos) continue;
    wanted.emplace_back(line.substr(0, eq), Trim(line.substr(eq + 1)));
  }
  // Checked before the file is read, so an undefined variable cannot surface halfway through the
  // assignments.
  for (const auto& [name, variable] : wanted)
    if (!IsVariableDefined(variable)) {
      LogError(u"Variable : " + variable + u" - is not defined");
      return false;
    }
  if (!winfiles::FileExists(ToPath(fileName))) {
    LogError(u"File " + fileName + u" does not exist");
    return false;
  }
  if (wanted.empty()) {
    LogError(u"No version info fields configured");
    return false;
  }
  LogInfo(u"Getting file version information for " + fileName);
  TVersionRec rec;
  try {
    // Messages from the reader are logged as warnings when a missing version block is tolerated,
    // and as errors otherwise.
    rec = TVersionInfo::GetVersion(fileName, [this](const String& text) {
      SendMessage(text, FIgnoreVerBlockMissing ? TStatusTag::Warning : TStatusTag::Error);
    });
  } catch (const std::exception& e) {
    LogError(u"GetFileVersionInfo failed : " + MessageOf(e));
    // An exception does not end the run here: the record goes back to its default state and the
    // Loaded test below decides the outcome.
    rec = TVersionRec();
  }
  if (!rec.Loaded) {
    if (!FIgnoreVerBlockMissing) {
      LogError(u"Getting file version information failed");
      return false;
    }
    // The requested variables are emptied so that they do not keep values from an earlier file.
    for (const auto& [name, variable] : wanted) SetVariable(variable, Variant(String()));
    LogSuccess(u"Version information successfully retrieved");
    return true;
  }
  std::vector<String> values;
  bool missing = false;
  try {
    for (const auto& [name, variable] : wanted) {
      String value = FieldOf(rec, name, fileName);
      // An empty string counts as not found. It is still added to the values, which keeps them in
      // step with the wanted list and empties the variable when missing names are ignored.
      if (value.empty()) {
        SendMessage(u"Version Information " + name + u" not found",
                    FIgnoreIfNotFound ? TStatusTag::Warning : TStatusTag::Error);
        missing = true;
      } else {
        LogInfo(name + u" is " + value);
      }
      values.push_back(std::move(value));
    }
  } catch (const std::exception& e) {
    LogError(u"GetFileVersionStrings failed");
    LogError(MessageOf(e));
    return false;
  }
  // Tested after the loop rather than inside it, so the log names each missing item and not just
  // the first.
  if (missing && !FIgnoreIfNotFound) {
    LogError(u"Getting file version information failed");
    return false;
  }
  // Index i pairs a value with its line; the loop above added exactly one value per wanted entry.
  for (size_t i = 0; i < wanted.size(); ++i) SetVariable(wanted[i].second, Variant(values[i]));
  LogSuccess(u"Version information successfully retrieved");
  return true;
}

}  // namespace ql::filepack

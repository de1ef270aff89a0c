// The clean-directory and file hash actions.
#include "packages/files/hashdate/CleanHashActions.h"

#include <cerrno>
#include <vector>

#include "base/Format.h"
#include "core/foundation/Hash.h"
#include "packages/files/FileCommon.h"
#include "packages/files/hashdate/HashAlg.h"
#include "platform/com/Variant.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

// Empties a directory, and computes a file's hash, as two independent actions. For cleaning,
// Execute checks the folder and hands a pattern to DelTree, which works depth first and reports
// failure by raising; Execute turns that into log lines and a false result. For hashing, Execute
// expands the file name, takes the digest from THash and either sets a variable or just logs it.
// Cleaning cannot be undone: entries deleted before a failure stay deleted.
QL_DEFINE_CLASS(TCleanDirectoryAction, TQLAction) {
  using T = TCleanDirectoryAction;
  b.SerializeAs(u"action.directory.clean");
  b.String(u"Directory", &T::GetDirectory, &T::SetDirectory);
  b.Bool(u"FailIfNoDirectory", &T::GetFailIfNoDirectory, &T::SetFailIfNoDirectory).Default(true);
  b.Bool(u"EnableDelay", &T::GetEnableDelay, &T::SetEnableDelay).Default(false);
}

QL_DEFINE_CLASS(TFileHashAction, TQLAction) {
  using T = TFileHashAction;
  b.SerializeAs(u"action.file.hash");
  b.String(u"FileName", &T::GetFileName, &T::SetFileName);
  // The action's own setter: TQLAction::SetVariable sets a project variable.
  b.String(u"Variable", &T::GetVariable, static_cast<void (T::*)(const TVariableName&)>(&T::SetVariable))
      .TypeName(u"TVariableName");
  b.Enum<TFileHashAlgorithm>(u"Algorithm", &T::GetAlgorithm, &T::SetAlgorithm).Default(TFileHashAlgorithm::SHA256);
  b.Bool(u"UpperCase", &T::GetUpperCase, &T::SetUpperCase).Default(false);
}

const TQLActionTypeInfo& TCleanDirectoryAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Clean Directory", u"Folder Directory Clean", false};
  return info;
}

const TQLActionTypeInfo& TFileHashAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Get File Hash", u"", false};
  return info;
}

// ---- clean ----

String TCleanDirectoryAction::GetFormattedDescription() const { return u"Clean Directory [ " + FDirectory + u" ]"; }

void TCleanDirectoryAction::DelTree(const std::string& spec) {
  const std::string dir = winfiles::ExtractDir(spec);
  std::vector<winfiles::TFindEntry> entries;
  int error = 0;
  // For a subfolder, entries left behind by this early return still show up, because removing a
  // folder that is not empty fails in the caller.
  if (!winfiles::FindFiles(spec, winfiles::TFindOptions{}, entries, error)) return;
  for (const winfiles::TFindEntry& entry : entries) {
    const std::string path = dir + entry.Name;
    const bool isLink = (entry.Attributes & winfiles::faSymLink) != 0;
    // A link to a folder carries both attributes, so the link test must send it to this branch and
    // keep it out of the recursion.
    if (!(entry.Attributes & winfiles::faDirectory) || isLink) {
      if (!isLink) winfiles::FileSetAttr(path, winfiles::faNormal, error);
      // Clears what the attribute call may have left, so that the test below judges the deletion
      // alone. A file that has vanished in the meantime counts as deleted.
      error = 0;
      if (!winfiles::DeleteFile(path, error) && error != ENOENT)
        throw EFailAction(winfiles::ErrorText(error) + u" : " + Shown(path));
      continue;
    }
    // A read-only folder keeps its entries on Linux; on Windows it does not.
    winfiles::FileSetAttr(path, winfiles::faNormal, error);
    // The contents go first, since a folder can be removed only when it is empty.
    DelTree(path + "/*.*");
    if (FEnableDelay) Sleep(100);
    if (winfiles::RemoveDirectory(path, error)) continue;
    LogWarning(winfiles::ErrorText(error) + u" : Retrying..");
    // A second attempt follows after one second, for a folder that is only briefly in use.
    Sleep(1000);
    if (winfiles::RemoveDirectory(path, error)) continue;
    Sleep(100);
    // Raises only if the folder still exists after both attempts; one that has disappeared by
    // other means is accepted. The exception passes through the outer DelTree calls and ends the
    // whole clean.
    if (winfiles::DirectoryExists(path) && error != ENOENT && error != ENOTDIR)
      throw EFailAction(winfiles::ErrorText(error) + u" : " + Shown(path));
  }
}

bool TCleanDirectoryAction::Execute() {
  String directory;
  if (!TryExpandExpression(u"Directory", FDirectory, directory, true)) return false;
  const std::string path = WithoutTrailingSeparator(ToPath(directory));
  if (!winfiles::DirectoryExists(path)) {
    SendMessage(u"Directory not found : " + directory,
                FFailIfNoDirectory ? TStatusTag::Error : TStatusTag::Information);
    // A missing folder counts as success when the flag is off, as there is nothing to clean.
    return !FFailIfNoDirectory;
  }
  try {
    LogInfo(u"Cleaning directory : " + directory);
    DelTree(path + "/*.*");
    LogSuccess(u"Directory Cleaned");
    return true;
  } catch (const std::exception& e) {
    LogError(u"Unable to clean directory : " + directory);
    LogError(MessageOf(e));
    return false;
  }
}

// ---- file hash ----

namespace {

String AlgorithmName(TFileHashAlgorithm algorithm) {
  // Indexed by the enum's number, so the order must follow TFileHashAlgorithm: SHA256 is 2 and
  // gives sha256. A number outside the table gives md5.
  static const Char* const kNames[] = {u"md5", u"sha1", u"sha256", u"sha384", u"sha512"};
  const int index = static_cast<int>(algorithm);
  return index >= 0 && index < 5 ? kNames[index] : u"md5";
}

}  // namespace

String TFileHashAction::GetFormattedDescription() const {
  return GetActionName() + u" [" + FromUtf8(winfiles::ExtractName(ToUtf8(FFileName))) + u"]";
}

bool TFileHashAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (!FFileName.empty()) return true;
  error->AddError(u"File Name", u"Filename has not been set", nullptr);
  return false;
}

bool TFileHashAction::Execute() {
  String file;
  if (!TryExpandExpression(u"FileName", FFileName, file, true)) return false;
  if (!winfiles::FileExists(ToPath(file))) {
    LogError(u"File [" + file + u"] does not exist");
    return false;
  }
  String hex;
  try {
    // The cast goes by number, so both enums have to keep their algorithms in the same order.
    hex = THash::GetHashStringFromFile(file, static_cast<THashAlgorithm>(FAlgorithm));
  } catch (const std::exception& e) {
    // A hashing error leaves as EFailAction, unlike a missing file, which is logged and returns
    // false.
    throw EFailAction(MessageOf(e));
  }
  const String digest = FUpperCase ? UpperCase(hex) : hex;
  const String name = AlgorithmName(FAlgorithm);
  if (!FVariable.empty()) {
    // The qualifier is required: this class's own SetVariable, which stores the variable's name,
    // hides the base method that assigns a value.
    TQLAction::SetVariable(FVariable, Variant(digest));
    LogSuccess(u"Variable [" + FVariable + u"] set to " + name + u" hash [" + digest + u"]");
  } else {
    LogSuccess(u"File [" + file + u"] " + name + u" hash [" + digest + u"]");
  }
  return true;
}

}  // namespace ql::filepack

// The file iterator.
#include <cerrno>

#include "base/Format.h"
#include "core/foundation/Strings.h"
#include "core/variables/ProjectObjects.h"
#include "packages/files/FileCommon.h"
#include "packages/files/files/Iterators.h"
#include "platform/com/Variant.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::filepack {

// Builds a list of file or folder names and hands it to a loop one entry at a time.
// BeforeFirstIteration fills FFileList from a file pattern or a file set and sets the iteration
// count from it; GetCurrentValue then reads the entry that belongs to the current iteration. With
// a file set, AfterEachIteration can merge a fresh listing into the part of the list not yet
// visited, and AfterLastIteration empties the list. FStopped, set by StopSignalled, cuts the
// search short, and failures while the list is built reach the loop as EIteratorException.
QL_DEFINE_CLASS(TCustomFileIterator, TQLBaseIterator) {
  using T = TCustomFileIterator;
  b.String(u"FileSpec", &T::GetFileSpec, &T::SetFileSpec);
  b.Bool(u"Recurse", &T::GetRecurse, &T::SetRecurse).Default(false);
  b.Bool(u"IncludeFilePath", &T::GetIncludeFilePath, &T::SetIncludeFilePath).Default(true);
  // FileCount and FileIndex have no setter and are not stored: they report the state of a running
  // loop and are also hidden from the property list.
  b.Integer(u"FileCount", &T::GetFileCount).Stored(false);
  b.Integer(u"FileIndex", &T::GetFileIndex).Stored(false);
  b.Bool(u"FindAnyFile", &T::GetFindAnyFile, &T::SetFindAnyFile).Default(false);
  b.Bool(u"UseFileSet", &T::GetUseFileSet, &T::SetUseFileSet).Default(false);
  b.String(u"FileSetName", &T::GetFileSetName, &T::SetFileSetName);
  b.Bool(u"FileSetRefreshBefore", &T::GetFileSetRefreshBefore, &T::SetFileSetRefreshBefore).Default(true);
  b.Bool(u"FileSetRefreshAfterEach", &T::GetFileSetRefreshAfterEach, &T::SetFileSetRefreshAfterEach).Default(false);
  b.Bool(u"StrictExtensionMatch", &T::GetStrictExtensionMatch, &T::SetStrictExtensionMatch).Default(false);
  b.Bool(u"IncludeRelativePath", &T::GetIncludeRelativePath, &T::SetIncludeRelativePath).Default(false);
  b.Enum<TIncludedAttributes>(u"IncludedAttributes", &T::GetIncludedAttributes, &T::SetIncludedAttributes)
      .Default(FilesAndDirectories);
  b.Bool(u"DirectoriesOnly", &T::GetDirectoriesOnly, &T::SetDirectoriesOnly).Stored(false);
}

QL_DEFINE_CLASS(TFileIterator, TCustomFileIterator) { b.SerializeAs(u"action.file.iterator"); }

const TQLActionTypeInfo& TFileIterator::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"File/Fileset Iterator", String(), false};
  return info;
}

namespace {

// Takes the text from the last dot on, dot included: "a.tar.gz" gives ".gz", and a name without a
// dot gives an empty string.
std::string ExtensionOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

// The search attribute for the entries a loop wants.
uint32_t SearchFilter(bool findAnyFile, TIncludedAttributes wanted) {
  namespace wf = winfiles;
  // The filter only steers the search. PopulateFileList_FileSpec tests the directory bit of each
  // entry again for FilesOnly and DirectoriesOnly.
  if (!findAnyFile) {
    if (wanted == FilesOnly) return 0;
    if (wanted == DirectoriesOnly) return wf::faDirectory;
    return wf::faAnyFile;
  }
  if (wanted == FilesOnly) return wf::faAnyFile & ~wf::faDirectory;
  if (wanted == DirectoriesOnly) return wf::faDirectory | wf::faHidden | wf::faSysFile | wf::faReadOnly;
  return wf::faAnyFile;
}

}  // namespace

// ---- properties -------------------------------------------------------------------------------

void TCustomFileIterator::SetRecurse(bool value) {
  FRecurse = value;
  if (value) SetIncludeFilePath(true);
}

// Keeps two rules: without the file path there is no recursion, and the full path excludes the
// relative one.
void TCustomFileIterator::SetIncludeFilePath(bool value) {
  FIncludeFilePath = value;
  if (!value) FRecurse = false;
  if (value) FIncludeRelativePath = false;
}

void TCustomFileIterator::SetIncludeRelativePath(bool value) {
  // Turning the relative path on goes through SetIncludeFilePath(false), which also switches
  // recursion off. Turning it off changes nothing else.
  if (value) SetIncludeFilePath(false);
  FIncludeRelativePath = value;
}

String TCustomFileIterator::GetFormattedDescription() const {
  if (FUseFileSet) return Format(u"Iterate FileSet [ %s ]", FFileSetName);
  return GetActionName() + Format(u" [ %s ]", FFileSpec);
}

void TCustomFileIterator::GetHiddenProperties(TStringList& props) {
  TQLBaseIterator::GetHiddenProperties(props);
  props.Add(u"FileIndex");
  props.Add(u"FileCount");
}

void TCustomFileIterator::GetPropertyAlias(TStringList& alias) {
  TQLBaseIterator::GetPropertyAlias(alias);
  for (const Char* line :
       {u"FileSpec=File Spec", u"Recurse=Recurse", u"IncludeFilePath=Include File Path", u"FindAnyFile=Find Any File",
        u"UseFileSet=Use FileSet", u"FileSetName=FileSet Name", u"FileSetRefreshBefore=Refresh FileSet Before",
        u"FileSetRefreshAfterEach=Refresh FileSet After"})
    alias.Add(line);
}

void TCustomFileIterator::GetPropertyHelp(TStringList& desc) {
  TQLBaseIterator::GetPropertyHelp(desc);
  for (const Char* line :
       {u"FileSpec=File specification to use to find files (eg. c:\\temp\\*.pdf)", u"Recurse=Recurse subdirectories",
        u"IncludeFilePath=Include the file path when setting the variable",
        u"FindAnyFile=Include hidden and system files in the search",
        u"UseFileSet=Use a pre-defined FileSet instead of specifying a file specification",
        u"FileSetName=The name of the pre-defined FileSet",
        u"FileSetRefreshBefore=Refresh the FileSet contents before the first iteration",
        u"FileSetRefreshAfterEach=Refresh the FileSet contents after each iteration"})
    desc.Add(line);
}

bool TCustomFileIterator::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = true;
  if (!FUseFileSet && FFileSpec.empty()) {
    error->AddError(u"File Spec", u"File Spec has not been set", nullptr);
    ok = false;
  }
  if (FUseFileSet && FFileSetName.empty()) {
    error->AddError(u"FileSet", u"FileSet name has not been set", nullptr);
    ok = false;
  }
  // The setters above keep these two apart, since turning one on turns the other off; this check
  // guards the rule should the fields get their values in another way.
  if (FIncludeFilePath && FIncludeRelativePath) {
    error->AddError(u"Include Path", u"Can not include the path and relative path at the same time.", nullptr);
    ok = false;
  }
  return ok;
}

void TCustomFileIterator::StopSignalled() {
  TQLBaseIterator::StopSignalled();
  // PopulateFileList_FileSpec polls this flag between entries, and BeforeFirstIteration reads it
  // to tell an abandoned search from a finished one.
  FStopped = true;
}

void TCustomFileIterator::ResetBuildStatus() {
  TQLAction::ResetBuildStatus();
  TQLBaseIterator::Reset();
}

// ---- the list ---------------------------------------------------------------------------------

void TCustomFileIterator::PopulateFileList_FileSpec(const std::string& spec) {
  const std::string dir = winfiles::ExtractDir(spec);
  const std::string namePart = winfiles::ExtractName(spec);
  const std::string specExt = ExtensionOf(namePart);
  winfiles::TFindOptions options;
  options.Filter = SearchFilter(FFindAnyFile, FIncludedAttributes);
  std::vector<winfiles::TFindEntry> entries;
  int error = 0;
  // ENOENT only means that nothing matched here. The search goes on, because a subfolder may still
  // hold matches; another error ends the whole search.
  if (!winfiles::FindFiles(spec, options, entries, error) && error != ENOENT)
    throw Exception(u"Cannot search \"" + Shown(spec) + u"\". " + winfiles::ErrorText(error));
  for (const winfiles::TFindEntry& entry : entries) {
    if (FStopped || GetStopSignalled()) return;
    if (entry.Name == "." || entry.Name == "..") continue;
    // Compares the extensions exactly apart from case: with the spec "*.htm", an entry "page.html"
    // is dropped even if the search lists it.
    if (FStrictExtensionMatch && !SameText(FromUtf8(ExtensionOf(entry.Name)), FromUtf8(specExt))) continue;
    const bool isDir = (entry.Attributes & winfiles::faDirectory) != 0;
    if ((FIncludedAttributes == FilesOnly && isDir) || (FIncludedAttributes == DirectoriesOnly && !isDir)) continue;
    // Appends, so the matches of a folder come before those of its subfolders, and the caller has
    // to clear the list first.
    FFileList.Add(FIncludeFilePath ? Shown(dir + entry.Name) : Shown(entry.Name));
  }
  if (!FRecurse) return;
  // A filter built for FilesOnly lacks the directory bit, and the subfolders would not be asked
  // for without it.
  options.Filter |= winfiles::faDirectory;
  options.DirectoriesOnly = true;
  entries.clear();
  // A folder whose subfolders cannot be listed is left without an error; the matches found so far
  // stay in the list.
  if (!winfiles::FindFiles(dir + "*.*", options, entries, error)) return;
  for (const winfiles::TFindEntry& entry : entries) {
    if (FStopped || GetStopSignalled()) return;
    if (!(entry.Attributes & winfiles::faDirectory) || entry.Name == "." || entry.Name == "..") continue;
    // A link to a folder is not entered: one pointing back up would never end the walk.
    if (entry.Attributes & winfiles::faSymLink) continue;
    PopulateFileList_FileSpec(dir + entry.Name + "/" + namePart);
  }
}

// With refresh false the list is replaced, as before the first iteration. With refresh true the
// new listing is merged into a list that the loop is already walking, so visited entries must keep
// their places.
void TCustomFileIterator::PopulateFileList_FileSet(bool refresh) {
  auto service = GetProjectObjectService();
  IProjectObjectPtr object = service ? service->AquireProjectObject(FFileSetName, kFileSetObjectCategory) : nullptr;
  auto fileSet = std::dynamic_pointer_cast<IQLFileSet>(object);
  if (!fileSet) {
    // An object of that name that is not a file set has been acquired all the same, and has to be
    // released before the exception leaves.
    if (object) service->ReleaseObject(object);
    throw EIteratorException(u"FileSet \"" + FFileSetName + u"\" not found.");
  }
  String text, baseDir;
  try {
    // Each switch belongs to one kind of call: FFileSetRefreshBefore to the first load,
    // FFileSetRefreshAfterEach to the merges.
    if ((!refresh && FFileSetRefreshBefore) || (refresh && FFileSetRefreshAfterEach)) {
      LogInfo(u"Refreshing fileset...");
      fileSet->RefreshFileSet(this);
    }
    text = fileSet->GetFileListAsString(qtNone, spCRLF);
    baseDir = fileSet->GetExpandedBaseDirectory();
  } catch (...) {
    service->ReleaseObject(object);
    throw;
  }
  // From here on only the local copies of the text and the base folder are used, so the file set
  // is no longer needed.
  service->ReleaseObject(object);
  TStringList lines;
  lines.SetText(text);
  // Entries take their final form before any comparison, so a refresh compares like with like.
  const std::string base = WithoutTrailingSeparator(ToPath(baseDir));
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string path = ToPath(lines[i]);
    if (FIncludeRelativePath) {
      const std::string entryDir = WithoutTrailingSeparator(winfiles::ExtractDir(path));
      // Gives relative entries one form, with a leading "./" below the base. For a file x.txt, a
      // relative folder "sub" leads to "./sub/x.txt", an empty one or "." to "./x.txt", and "../o"
      // to "../o/x.txt". A result that starts with "/" stays absolute.
      std::string rel = winfiles::ExtractRelativePath(base, entryDir);
      if (rel.empty() || rel == ".")
        rel = "./";
      else if (rel.rfind("../", 0) != 0 && rel != ".." && rel.front() != '/')
        rel = "./" + rel + "/";
      else
        rel += "/";
      lines.Put(i, Shown(rel + winfiles::ExtractName(path)));
    } else if (!FIncludeFilePath) {
      lines.Put(i, Shown(winfiles::ExtractName(path)));
    }
  }
  // The first load takes the listing as it is; BeforeFirstIteration sets the iteration count
  // afterwards.
  if (!refresh) {
    FFileList.Assign(lines);
    return;
  }
  int removed = 0, added = 0;
  // The current iteration counts from 1, so after iteration 2 of 5 the indexes 0 and 1 are visited
  // and only 4, 3 and 2 are checked. Going backwards keeps the indexes still to be checked valid
  // after a Delete.
  for (int i = FFileList.Count() - 1; i >= GetCurrentIteration(); --i)
    if (lines.IndexOf(FFileList[i]) < 0) {
      FFileList.Delete(i);
      ++removed;
    }
  if (removed) LogInfo(IntToStr(removed) + u" file(s) no longer appear in the fileset.");
  // New entries go to the end, so no visited index moves. The search covers visited entries too,
  // so a file already handled is not added a second time.
  for (int i = 0; i < lines.Count(); ++i)
    if (FFileList.IndexOf(lines[i]) < 0) {
      FFileList.Add(lines[i]);
      ++added;
    }
  if (added) LogInfo(IntToStr(added) + u" new file(s) found in the fileset.");
  // The merge may have changed the length, and without the new count the loop would run past the
  // end or miss the added entries.
  SetIterationCount(FFileList.Count());
}

void TCustomFileIterator::LogList() {
  String text;
  for (int i = 0; i < FFileList.Count(); ++i) {
    if (i) text += u"\r\n";
    text += FFileList[i];
  }
  LogInfo(text);
}

bool TCustomFileIterator::BeforeFirstIteration() {
  // Clears a stop left over from an earlier run, which would otherwise end the new search at its
  // first entry.
  FStopped = false;
  String spec;
  try {
    spec = ExpandExpression(FFileSpec, true);
  } catch (const Exception& e) {
    throw EIteratorException(u"Error Setting File Spec : " + e.Message());
  }
  if (FUseFileSet) {
    try {
      PopulateFileList_FileSet(false);
    } catch (const EIteratorException&) {
      // Already carries its full message, so it passes unchanged and does not get the prefix
      // below.
      throw;
    } catch (const std::exception& e) {
      throw EIteratorException(u"Error while evaluating fileset : " + MessageOf(e));
    }
    // After a stop the loop is refused before any count is set.
    if (FStopped) return false;
    StartMessageGroup(u"FileSet " + FFileSetName + u" contents (" + IntToStr(FFileList.Count()) + u" files)",
                      gtMessages, TStatusTag::Information);
    LogList();
    EndMessageGroup();
    SetIterationCount(FFileList.Count());
    return true;
  }
  LogInfo(u"Searching for Files...");
  // PopulateFileList_FileSpec only appends, so entries of an earlier run would be iterated again
  // without this.
  FFileList.Clear();
  try {
    PopulateFileList_FileSpec(ToPath(spec));
  } catch (const std::exception& e) {
    throw EIteratorException(u"Error while searching for files : " + MessageOf(e));
  }
  if (FStopped) return false;
  LogInfo(u"Found " + IntToStr(FFileList.Count()) + u" Files.");
  LogList();
  SetIterationCount(FFileList.Count());
  return true;
}

Variant TCustomFileIterator::GetCurrentValue() {
  // Iterations count from 1 and the list from 0. Before the first iteration, or past the end of
  // the list, the value is an empty string.
  const int index = GetCurrentIteration() - 1;
  if (index < 0 || index >= FFileList.Count()) return Variant(String());
  return Variant(StripQuotes(FFileList[index]));
}

void TCustomFileIterator::AfterEachIteration() {
  TQLBaseIterator::AfterEachIteration();
  // Only a file set can be refreshed between iterations; a file pattern is searched once, before
  // the loop.
  if (!FFileSetRefreshAfterEach || !FUseFileSet) return;
  try {
    PopulateFileList_FileSet(true);
  } catch (const EIteratorException&) {
    throw;
  } catch (const std::exception& e) {
    throw EIteratorException(u"Error while evaluating fileset : " + MessageOf(e));
  }
}

void TCustomFileIterator::AfterLastIteration() {
  TQLBaseIterator::AfterLastIteration();
  // The list may differ from the one logged at the start, so it is logged again, and this has to
  // happen before the Clear below.
  if (FFileSetRefreshAfterEach) {
    LogInfo(u"Final file list which was iterated (after all intermediate updates):");
    LogList();
    LogInfo(u"(" + IntToStr(FFileList.Count()) + u" files.)");
  }
  FFileList.Clear();
}

}  // namespace ql::filepack

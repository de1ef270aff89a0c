// The set-file-attributes action.
#include "packages/files/files/FileAttrib.h"

#include <vector>

#include "base/Format.h"
#include "core/foundation/Strings.h"
#include "core/variables/ProjectObjects.h"
#include "core/variables/filesets/Objects.h"
#include "packages/files/FileCommon.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

// Changes file attributes in one pass over a list of files that comes from a file set or from a
// file pattern. Execute refuses a run in which no attribute is to change, then hands over to
// RunFileSet or RunFileSpec. Both end in ProcessFile, which computes the new attribute bits from
// the current ones and writes them. A failed write travels as EFileAttributeException up to the
// run method, which logs it and returns false; files changed before that point stay changed.
// FProcessed carries the news that a pattern matched something from ProcessFile back to
// RunFileSpec.
QL_DEFINE_CLASS(TCustomSetFileAttributesAction, TQLAction) {}

QL_DEFINE_CLASS(TSetFileAttributesAction, TCustomSetFileAttributesAction) {
  using T = TSetFileAttributesAction;
  b.SerializeAs(u"action.file.setattributes");
  b.String(u"FileSpec", &T::GetFileSpec, &T::SetFileSpec);
  b.String(u"FileSetName", &T::GetFileSetName, &T::SetFileSetName);
  b.Bool(u"Recurse", &T::GetRecurse, &T::SetRecurse).Default(false);
  b.Bool(u"LogAllFiles", &T::GetLogAllFiles, &T::SetLogAllFiles).Default(false);
  // The defaults in this table equal the field initialisers in the header, so a change to one
  // needs the same change to the other.
  b.Bool(u"FailIfFileNotFound", &T::GetFailIfFileNotFound, &T::SetFailIfFileNotFound).Default(true);
  b.Bool(u"UseFileSet", &T::GetUseFileSet, &T::SetUseFileSet).Default(false);
  b.Enum<TAttributeSetting>(u"Archive", &T::GetArchive, &T::SetArchive).Default(asNone);
  b.Enum<TAttributeSetting>(u"Hidden", &T::GetHidden, &T::SetHidden).Default(asNone);
  b.Enum<TAttributeSetting>(u"ReadOnly", &T::GetReadOnly, &T::SetReadOnly).Default(asNone);
  b.Enum<TAttributeSetting>(u"SystemFile", &T::GetSystemFile, &T::SetSystemFile).Default(asNone);
}

const TQLActionTypeInfo& TSetFileAttributesAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Set File Attributes", String(), false};
  return info;
}

String AttributeSettingText(TAttributeSetting value) {
  switch (value) {
    case asSet: return u"Set";
    case asClear: return u"Clear";
    default: return u"Don't Touch";
  }
}

// Reverses AttributeSettingText: "Set" and "Clear" match without regard to case, and "Don't Touch"
// falls through to asNone like other unknown text.
TAttributeSetting AttributeSettingOf(const String& text) {
  if (SameText(text, u"SET")) return asSet;
  if (SameText(text, u"CLEAR")) return asClear;
  return asNone;
}

namespace {

// The part brings its own leading space and is empty for asNone, so the caller can join the parts
// without separators.
String DescriptionPart(const Char* name, TAttributeSetting setting) {
  if (setting == asSet) return String(u" ") + name + u":Set";
  if (setting == asClear) return String(u" ") + name + u":Clear";
  return String();
}

// Touches one bit and leaves the others alone. With attributes 0101 and bit 0001, asClear gives
// 0100, asSet gives 0101 and asNone returns 0101 as it came.
uint32_t Apply(uint32_t attributes, uint32_t bit, TAttributeSetting setting) {
  if (setting == asSet) return attributes | bit;
  if (setting == asClear) return attributes & ~bit;
  return attributes;
}

// Ends a message group on every way out.
struct TGroup {
  TQLAction& Action;
  // Remembers whether the constructor opened a group, so that the destructor does not close one
  // that was never started.
  bool Open;
  TGroup(TQLAction& action, bool open, const String& title) : Action(action), Open(open) {
    if (open) action.StartMessageGroup(title, gtMessages, TStatusTag::Information);
  }
  ~TGroup() {
    if (Open) Action.EndMessageGroup();
  }
};

}  // namespace

String TCustomSetFileAttributesAction::GetFormattedDescription() const {
  return GetActionName() + Format(u" [%s -%s%s%s%s]", FUseFileSet ? FFileSetName : FFileSpec,
                                  DescriptionPart(u"ReadOnly", FReadOnly), DescriptionPart(u"Archive", FArchive),
                                  DescriptionPart(u"System", FSystemFile), DescriptionPart(u"Hidden", FHidden));
}

void TCustomSetFileAttributesAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line : {u"[Attributes]", u"ReadOnly=Read Only", u"SystemFile=System File", u"Archive=Archive",
                           u"Hidden=Hidden File", u"Recurse=Recurse Directories", u"FileSpec=File Specification",
                           u"FailIfFileNotFound=Fail if file not found", u"[Logging]", u"LogAllFiles=Log All Files"})
    alias.Add(line);
}

void TCustomSetFileAttributesAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line :
       {u"ReadOnly=Determines what to do to the Read Only flag",
        u"SystemFile=Determines what to do to the System File flag",
        u"Archive=Determines what to do to the Archive flag", u"Hidden=Determines what to do to the Hidden flag",
        u"Recurse=Recurse Sub Directories", u"LogAllFiles=Log All Files processed to the output panel.",
        u"FileSpec=The file specification of the files to process. Wildcards (*, ?) may be used",
        u"FailIfFileNotFound=If no files are found specified by the file spec then the action will fail"})
    desc.Add(line);
}

// The two checks exclude each other through FUseFileSet, so one call adds at most one error. Only
// the raw text is tested here; a spec that expands to nothing is caught in RunFileSpec.
bool TCustomSetFileAttributesAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = true;
  if (FFileSpec.empty() && !FUseFileSet) {
    error->AddError(u"File Spec", u"The file spec has not been set", nullptr);
    ok = false;
  }
  if (FUseFileSet && FFileSetName.empty()) {
    error->AddError(u"File Set", u"The file set has not been set", nullptr);
    ok = false;
  }
  return ok;
}

void TCustomSetFileAttributesAction::ProcessFile(const std::string& path, uint32_t attributes) {
  // Set before the write is tried: the flag records that a file was matched, not that it was
  // changed.
  FProcessed = true;
  // These bits describe what the entry is, or that it has no attributes, and are not flags to
  // write back. The other existing bits stay, so attributes set to asNone keep their state.
  uint32_t wanted = attributes & ~(winfiles::faNormal | winfiles::faDirectory | winfiles::faSymLink);
  wanted = Apply(wanted, winfiles::faReadOnly, FReadOnly);
  wanted = Apply(wanted, winfiles::faArchive, FArchive);
  wanted = Apply(wanted, winfiles::faSysFile, FSystemFile);
  wanted = Apply(wanted, winfiles::faHidden, FHidden);
  int error = 0;
  if (!winfiles::FileSetAttr(path, wanted, error))
    throw EFileAttributeException(u"Error Processing File " + Shown(path) + u": " + winfiles::ErrorText(error));
  if (FLogAllFiles) LogInfo(u"Processed File : " + Shown(path));
}

void TCustomSetFileAttributesAction::DoRecursiveAction(const std::string& spec, bool recurse) {
  const bool hasWildcards = winfiles::HasWildcards(winfiles::ExtractName(spec));
  const std::string dir = winfiles::ExtractDir(spec);
  const std::string pattern = winfiles::ExtractName(spec);
  std::vector<winfiles::TFindEntry> entries;
  int error = 0;
  winfiles::FindFiles(spec, winfiles::TFindOptions{}, entries, error);
  for (size_t i = 0; i < entries.size(); ++i) {
    // A name without wildcards stands for a single file, so the loop ends after the first entry.
    if (i > 0 && !hasWildcards) break;
    if (entries[i].Attributes & winfiles::faDirectory) continue;
    ProcessFile(dir + entries[i].Name, entries[i].Attributes);
  }
  if (!recurse) return;
  winfiles::TFindOptions dirs;
  dirs.Filter = winfiles::faDirectory;
  dirs.DirectoriesOnly = true;
  // A folder whose subfolders cannot be listed ends this branch of the walk without an error.
  if (!winfiles::FindFiles(dir + "*", dirs, entries, error)) return;
  // Links to folders are passed over: one that leads back to a parent would make the recursion
  // endless.
  for (const winfiles::TFindEntry& entry : entries)
    if ((entry.Attributes & winfiles::faDirectory) && !(entry.Attributes & winfiles::faSymLink))
      DoRecursiveAction(dir + entry.Name + "/" + pattern, true);
}

bool TCustomSetFileAttributesAction::Execute() {
  // With all four settings at asNone each file would be rewritten with what it already has, so the
  // run is refused before any file is looked up.
  if (FArchive == asNone && FHidden == asNone && FReadOnly == asNone && FSystemFile == asNone) {
    LogError(u"No attributes were specified to change.");
    return false;
  }
  return FUseFileSet ? RunFileSet() : RunFileSpec();
}

bool TCustomSetFileAttributesAction::RunFileSet() {
  auto service = GetProjectObjectService();
  // Without a service the object is null, the cast below gives null too, and the run ends in the
  // same "not found" message as for an unknown name.
  IProjectObjectPtr object = service ? service->GetRegisteredObject(FFileSetName, kFileSetObjectCategory) : nullptr;
  auto fileSet = std::dynamic_pointer_cast<IQLFileSet>(object);
  if (!fileSet) {
    LogError(u"FileSet \"" + FFileSetName + u"\" not found.");
    return false;
  }
  LogInfo(u"Using FileSet: " + FFileSetName);
  // The names are copied out so that the file set can be released before the files are processed.
  // The catch block releases it as well when reading the list throws.
  std::vector<String> files;
  try {
    for (const TFileSetItem& item : fileSet->GetFileList()) files.push_back(item.FileName);
  } catch (...) {
    service->ReleaseObject(object);
    throw;
  }
  service->ReleaseObject(object);
  try {
    // The group lives inside the try block, so its destructor closes it before a handler logs the
    // error or the success line is written.
    TGroup group(*this, FLogAllFiles, u"Files changed");
    for (const String& file : files) {
      const std::string path = ToPath(file);
      const uint32_t attributes = winfiles::FileGetAttr(path);
      // A listed file whose attributes cannot be read is left out, and the run goes on with the
      // next one.
      if (attributes != winfiles::kInvalidAttributes) ProcessFile(path, attributes);
    }
  } catch (const EFileAttributeException& e) {
    LogError(e.Message());
    return false;
  }
  LogSuccess(u"Attributes for files successfully changed");
  return true;
}

bool TCustomSetFileAttributesAction::RunFileSpec() {
  String spec;
  try {
    spec = StripQuotes(ExpandExpression(FFileSpec, true));
  } catch (const std::exception& e) {
    LogError(u"Error processing File Spec: " + MessageOf(e));
    return false;
  }
  // Tested after the expansion, because a spec that is not empty in the designer can still expand
  // to an empty string.
  if (spec.empty()) {
    LogError(u"No file spec was specified.");
    return false;
  }
  LogInfo(u"File spec: " + spec);
  // Cleared for each run, since the same action object may run again and would otherwise keep the
  // match of an earlier run.
  FProcessed = false;
  try {
    TGroup group(*this, FLogAllFiles, u"Files changed");
    DoRecursiveAction(ToPath(spec), FRecurse);
  } catch (const EFileAttributeException& e) {
    LogError(e.Message());
    return false;
  }
  if (!FProcessed) {
    LogError(u"No files were found matching the file spec.");
    // When FFailIfFileNotFound is off, an empty match is still logged, but the action returns
    // true.
    if (FFailIfFileNotFound) return false;
  }
  LogSuccess(u"Attributes for files successfully changed");
  return true;
}

}  // namespace ql::filepack

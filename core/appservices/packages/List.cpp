// The package list over the "KnownPackages", "DisabledPackages" and "RemovedActionDefPackages"
// sections of the INI files.
#include "core/appservices/packages/List.h"

#include <algorithm>

#include "base/Exception.h"
#include "core/appservices/options/Interfaces.h"
#include "core/foundation/Path.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Keeps the known packages, the disabled file names and the removed action-definition file names
// in memory, and moves them between there and the INI sections. Known and removed packages go
// through the machine settings, disabled ones through the user's. Lookups ignore case and try
// several forms of a name, since callers may pass a full path, a relative one or a bare file name.
// Load must fill the known entries before it applies the disabled names, because DisablePackage
// ignores an unknown file. Changes stay in memory until Save writes them.
constexpr const Char* kKnownPackages = u"KnownPackages";
constexpr const Char* kDisabledPackages = u"DisabledPackages";
constexpr const Char* kRemovedActionDefPackages = u"RemovedActionDefPackages";

bool IsDelimiter(Char c) { return c == u'/' || c == u'\\'; }

String ExtensionOf(const String& path) {
  const size_t dot = path.find_last_of(u'.');
  const size_t sep = path.find_last_of(u"/\\");
  // A dot before the last separator belongs to a folder: "lib.d/pack" has no extension, while
  // "packages/a.qlap" gives ".qlap" with its dot.
  if (dot == String::npos || (sep != String::npos && dot < sep)) return String();
  return path.substr(dot);
}

// A drive ("C:") or a UNC share ("\\server") keeps a path as it is; so does a Linux root.
bool HasRoot(const String& path) {
  // Only the colon is tested, so "C:x" counts as rooted as well. A single leading '\' does not,
  // and MakeAbsolute puts such a path under the program folder.
  if (path.size() >= 2 && path[1] == u':') return true;
  if (path.size() >= 2 && IsDelimiter(path[0]) && IsDelimiter(path[1])) return true;
  return !path.empty() && path[0] == u'/';
}

int IndexOfText(const std::vector<String>& list, const String& text) {
  for (size_t i = 0; i < list.size(); ++i)
    if (SameText(list[i], text)) return static_cast<int>(i);
  return -1;
}

bool IsDirectory(const std::string& path) {
  TFileStatus status;
  return CurrentFileSystem().Stat(path, status) && status.IsDirectory();
}

bool FileExistsOnDisk(const String& path) {
  TFileStatus status;
  return !path.empty() && CurrentFileSystem().Stat(ToUtf8(path), status) && status.IsRegular();
}

}  // namespace

// A path without a separator comes back whole, and one that ends in a separator gives an empty
// name.
String PackageFileNamePart(const String& path) {
  const size_t sep = path.find_last_of(u"/\\");
  return sep == String::npos ? path : path.substr(sep + 1);
}

bool IsActionDefPackage(const String& file) {
  const String ext = ExtensionOf(file);
  return SameText(ext, u".qlap") || SameText(ext, u".qlapx") || SameText(ext, u".pkg");
}

TQLPackagesList::TQLPackagesList(String programFolder) : FProgramFolder(std::move(programFolder)) {
  if (FProgramFolder.empty()) {
    // The program folder is the parent of the packages folder: "/opt/app/packages" gives
    // "/opt/app". Trailing delimiters are then dropped, because the other methods add their own
    // "/".
    const String packages = GetPackagesFolder();
    FProgramFolder = packages.substr(0, packages.find_last_of(u'/'));
  }
  while (!FProgramFolder.empty() && IsDelimiter(FProgramFolder.back())) FProgramFolder.pop_back();
}

String TQLPackagesList::MakeAbsolute(const String& file) const {
  if (file.empty() || HasRoot(file)) return file;
  String relative = file;
  // Only relative paths have their separators turned: with "/opt/app" as program folder,
  // "packages\a.so" becomes "/opt/app/packages/a.so". Empty and rooted paths return above
  // unchanged.
  std::replace(relative.begin(), relative.end(), u'\\', u'/');
  return FProgramFolder + (relative[0] == u'/' ? relative : u"/" + relative);
}

const TQLPackagesList::TEntry& TQLPackagesList::EntryAt(int index) const {
  if (index < 0 || index >= GetCount()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
  return FKnown[static_cast<size_t>(index)];
}

String TQLPackagesList::GetDescription(int index) const { return EntryAt(index).Description; }
String TQLPackagesList::GetPackageFile(int index) const { return EntryAt(index).Path; }

// With "/opt/app" as program folder, a bare "a.so" is first sought as "/opt/app/a.so". The last
// loop still finds "/opt/app/packages/a.so", since it compares the given text with each entry's
// file name.
int TQLPackagesList::KnownPackageIndex(const String& file) const {
  auto byName = [this](const String& name) {
    for (size_t i = 0; i < FKnown.size(); ++i)
      if (SameText(FKnown[i].Path, name)) return static_cast<int>(i);
    return -1;
  };
  const String absolute = MakeAbsolute(file);
  int result = byName(absolute);
  if (result < 0) result = byName(PackageFileNamePart(absolute));
  // A ".qlap" name also stands for its ".qlapx" form, so "a.qlap" can find an entry for "a.qlapx".
  if (result < 0 && SameText(ExtensionOf(file), u".qlap")) result = byName(absolute + u"x");
  // An entry whose file name is the given text wins over the lookups above.
  for (size_t i = 0; i < FKnown.size(); ++i)
    if (SameText(PackageFileNamePart(FKnown[i].Path), file)) return static_cast<int>(i);
  return result;
}

// AddPackage and DisablePackage store bare file names, so packages of the same name in different
// folders are disabled together. The other two lookups cover names stored with the program folder
// and the ".qlapx" form.
int TQLPackagesList::DisabledIndex(const String& file) const {
  int index = IndexOfText(FDisabled, PackageFileNamePart(file));
  if (index < 0) index = IndexOfText(FDisabled, FProgramFolder + u"/" + file);
  if (index < 0 && SameText(ExtensionOf(file), u".qlap")) index = IndexOfText(FDisabled, file + u"x");
  return index;
}

void TQLPackagesList::AddPackage(const String& file, const String& description, bool enabled) {
  const String path = MakeAbsolute(file);
  const String name = PackageFileNamePart(path);
  // Adding a package undoes its earlier removal.
  std::erase_if(FRemoved, [&](const String& r) { return SameText(r, name); });
  // No search for an existing entry is made here. EnablePackage looks first and adds only an
  // unknown file.
  FKnown.push_back({path, description});
  if (!enabled) FDisabled.push_back(name);
}

void TQLPackagesList::RemovePackage(int index) {
  // The entry is copied because the erase below would leave a reference to it invalid, and its
  // path is still needed.
  const TEntry entry = EntryAt(index);
  FKnown.erase(FKnown.begin() + index);
  // Only action-definition packages are remembered as removed; others simply leave the list.
  if (IsActionDefPackage(entry.Path)) FRemoved.push_back(PackageFileNamePart(entry.Path));
  const int disabled = DisabledIndex(entry.Path);
  if (disabled >= 0) FDisabled.erase(FDisabled.begin() + disabled);
}

void TQLPackagesList::EnablePackage(const String& file) {
  if (KnownPackageIndex(file) < 0) {
    // An unknown file becomes a known, enabled entry with the given text as its description.
    AddPackage(file, file, true);
    return;
  }
  const int disabled = DisabledIndex(file);
  if (disabled >= 0) FDisabled.erase(FDisabled.begin() + disabled);
}

void TQLPackagesList::DisablePackage(const String& file) {
  const int index = KnownPackageIndex(file);
  if (index < 0 || DisabledIndex(file) >= 0) return;
  // The matched entry's name is stored, not the argument: disabling "a.qlap" when "a.qlapx" is the
  // known entry records "a.qlapx", which DisabledIndex finds for both names.
  FDisabled.push_back(PackageFileNamePart(FKnown[static_cast<size_t>(index)].Path));
}

// Entries go through RemovePackage one by one, so their disabled marks go too and
// action-definition packages end up in FRemoved, which is not emptied.
void TQLPackagesList::Clear() {
  while (!FKnown.empty()) RemovePackage(0);
}

bool TQLPackagesList::IsEnabled(int index) const { return DisabledIndex(EntryAt(index).Path) < 0; }

bool TQLPackagesList::IsPackageEnabled(const String& file) const {
  return KnownPackageIndex(file) >= 0 && DisabledIndex(file) < 0;
}

bool TQLPackagesList::IsKnownPackage(const String& file) const { return KnownPackageIndex(file) >= 0; }

// Here the path must equal the entry's full path apart from case; it is not made absolute first.
// The name is recorded as removed even when no entry matches.
void TQLPackagesList::AddRemovedActionDefPAckage(const String& file) {
  for (size_t i = 0; i < FKnown.size(); ++i)
    if (SameText(FKnown[i].Path, file)) {
      FKnown.erase(FKnown.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  FRemoved.push_back(PackageFileNamePart(file));
}

bool TQLPackagesList::IsRemovedActionDefPackage(const String& file) const {
  return IndexOfText(FRemoved, PackageFileNamePart(file)) >= 0;
}

void TQLPackagesList::Load() {
  IQLOptionsReaderPtr machine = NewOptionsReader(ktMachine);
  TStringList names;
  machine->SetKey(kKnownPackages, false);
  machine->ReadCurrentSectionNames(&names);
  for (int i = 0; i < names.Count(); ++i) {
    const String description = machine->ReadString(names[i], String());
    AddPackage(names[i], description.empty() ? names[i] : description, true);
  }
  // Shipped packages come after the INI entries, so that a listed one takes precedence, and before
  // the disabled names, so that those can apply to them.
  if (FIncludeShipped) AddShippedPackages();
  IQLOptionsReaderPtr user = NewOptionsReader(ktUser);
  names.Clear();
  user->SetKey(kDisabledPackages, false);
  user->ReadCurrentSectionNames(&names);
  for (int i = 0; i < names.Count(); ++i) DisablePackage(names[i]);
  names.Clear();
  machine->SetKey(kRemovedActionDefPackages, false);
  machine->ReadCurrentSectionNames(&names);
  for (int i = 0; i < names.Count(); ++i)
    if (FileExistsOnDisk(names[i])) FRemoved.push_back(PackageFileNamePart(names[i]));
}

void TQLPackagesList::AddShippedPackages() {
  const std::string folder = ToUtf8(FProgramFolder) + "/packages";
  TDirectoryListing listing;
  // With an empty program folder the path would be "/packages" at the file system root, so nothing
  // is searched. A folder that cannot be listed adds nothing and raises no error.
  if (FProgramFolder.empty() || !CurrentFileSystem().ListDirectory(folder, listing, true)) return;
  std::vector<String> files;
  for (const TDirectoryListing::TEntry& entry : listing.Entries) {
    const String name = FromUtf8(listing.Name(entry));
    // "<package>-<part>.so" is a part a package opens itself, not a package.
    if (entry.Kind == TFileKind::Regular && EndsText(u".so", name) && name.find(u'-') == String::npos)
      files.push_back(name);
  }
  // Sorting makes the order of the entries independent of the order in which the directory is
  // listed.
  std::sort(files.begin(), files.end());
  for (const String& name : files) {
    // Only file names are compared, so an entry of the same name in another folder also keeps the
    // shipped file out.
    const bool listed = std::any_of(FKnown.begin(), FKnown.end(),
                                    [&](const TEntry& e) { return SameText(PackageFileNamePart(e.Path), name); });
    if (listed) continue;
    FKnown.push_back({FromUtf8(folder) + u"/" + name, name, true});
  }
}

void TQLPackagesList::Save() {
  IQLOptionsWriterPtr machine = NewOptionsWriter(ktMachine);
  machine->SetKey(kKnownPackages, true);
  const String prefix = FProgramFolder + u"/";
  for (const TEntry& entry : FKnown) {
    if (entry.Shipped) continue;  // found again at every load
    String name = entry.Path;
    // Under "/opt/app", "/opt/app/packages/a.so" is written as "packages/a.so", which MakeAbsolute
    // turns back at the next Load.
    const size_t at = LowerCase(name).find(LowerCase(prefix));
    if (at != String::npos) name.erase(at, prefix.size());
    machine->WriteString(name, entry.Description);
  }
  machine->Commit();
  IQLOptionsWriterPtr user = NewOptionsWriter(ktUser);
  user->SetKey(kDisabledPackages, true);
  // The file name is the key and the value stays empty, as Load reads only the names of this
  // section.
  for (const String& name : FDisabled) user->WriteString(name, String());
  user->Commit();
  machine->SetKey(kRemovedActionDefPackages, true);
  for (const String& name : FRemoved) machine->WriteString(name, String());
  machine->Commit();
}

String GetPackagesFolder() {
  String folder = TPathUtils::GetAppPath();  // the core library's folder, with its delimiter
  const String installed = folder + u"quillon8/packages";
  if (IsDirectory(ToUtf8(installed))) return installed;
  while (!folder.empty() && folder.back() == u'/') folder.pop_back();
  // In the build tree, "/opt/app/lib/" loses its delimiter and then its last folder, which gives
  // "/opt/app/packages".
  const size_t parent = folder.find_last_of(u'/');
  return (parent == String::npos ? String() : folder.substr(0, parent)) + u"/packages";
}

// The caller must call Load to fill the list. Shipped packages stay out of it, since
// FIncludeShipped is false by default and the returned interface has no way to set it.
IQLPackagesListPtr GetPackagesList() { return std::make_shared<TQLPackagesList>(); }

}  // namespace ql

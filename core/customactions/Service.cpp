// Loading, indexing and registration of action-definition packages.
#include "core/customactions/Service.h"

#include <algorithm>

#include "core/appservices/ioc/IoC.h"
#include "core/appservices/options/Def.h"
#include "core/appservices/packages/List.h"
#include "core/appservices/packages/LoaderService.h"
#include "core/customactions/ComBasedAction.h"
#include "core/customactions/DotNetCustomAction.h"
#include "core/customactions/ScriptBasedAction.h"
#include "core/customactions/Types.h"
#include "core/customactions/Utils.h"
#include "core/foundation/Bitmap.h"
#include "core/foundation/Crypto.h"
#include "core/foundation/Files.h"
#include "core/variables/propertysets/Interfaces.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql {

// Turns action-package files and streams into usable action types, and keeps the tables that lead
// from an action or options id back to its package. A load reads a definition, then
// RegisterPackage appends it to FPackages, loads its library and enters its ids in FActionIndex
// and the action register. The indexes hold file names, so a lookup goes from lower-cased id to
// file name to package. A reload is an unload followed by a fresh load. InitCustomActionServices
// must fill the class table before packages load, or their actions are indexed without being
// registered.
TQLActionClass CustomActionClasses[4] = {nullptr, nullptr, nullptr, nullptr};

namespace {

// A directory of that name counts as absent, because the status must be that of a regular file.
bool FileThere(const String& fileName) {
  TFileStatus status;
  return CurrentFileSystem().Stat(ToUtf8(fileName), status) && status.IsRegular();
}

// The result keeps its dot and is lower-cased, so "X.QLAP" gives ".qlap". A dot that belongs to a
// folder does not count: "pk.v2/tools" has its last dot before its last separator and gives an
// empty text.
String ExtensionOfName(const String& fileName) {
  const size_t dot = fileName.find_last_of(u'.');
  const size_t sep = fileName.find_last_of(u"/\\");
  if (dot == String::npos || (sep != String::npos && dot < sep)) return String();
  return LowerCase(fileName.substr(dot));
}

bool IsPackageFile(const String& fileName) {
  const String ext = ExtensionOfName(fileName);
  return ext == u".qlap" || ext == u".qlapx" || ext == u".pkg";
}

// The image of an icon text: the bitmap's own size when the text holds one, else an empty 16 x 16.
TActionImagePtr ImageOf(const String& iconText, const String& name) {
  // A text that cannot be converted, or that yields no bitmap, is no error: the image keeps its
  // default size and the action is still registered.
  auto image = std::make_shared<TActionImage>();
  image->Name = name;
  TBytes bytes;
  try {
    TBitmapUtils::SetBitmapFromString(iconText, bytes);
  } catch (const EConvertError&) {
    bytes.clear();
  }
  // A BMP file starts with "BM" and stores its width at byte 18 and its height at byte 22, four
  // bytes each, low byte first. Reading both therefore needs 22 + 4 = 26 bytes. The bytes 32, 0,
  // 0, 0 at 18 give a width of 32.
  if (bytes.size() >= 26 && bytes[0] == 'B' && bytes[1] == 'M') {
    auto read32 = [&bytes](size_t at) {
      return static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    image->Width = read32(18);
    // A BMP stored top row first has a negative height, so the sign is dropped.
    image->Height = std::abs(read32(22));
  }
  return image;
}

// Empty pieces are skipped: "a;;b" gives "a" and "b", since the second separator is found right at
// the start position. A piece of blanks is trimmed to an empty path, which LoadPackages later
// drops because it has no package extension.
std::vector<String> SplitPaths(const String& text) {
  std::vector<String> paths;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u';', start);
    if (end == String::npos) end = text.size();
    if (end > start) paths.push_back(Trim(text.substr(start, end - start)));
    start = end + 1;
  }
  return paths;
}

}  // namespace

void TQLCustomActionServices::Error(TPackageErrorReason reason, const String& package, const String& text) const {
  if (FPackageErrorCallback) FPackageErrorCallback(reason, package, text);
}

void TQLCustomActionServices::Feedback(const String& text) const {
  if (FPackageFeedbackCallback) FPackageFeedbackCallback(text);
}

// Compares names exactly, case included, so callers must pass the name under which the package was
// registered. The first match in load order is returned, or null.
IQLUserActionPackageDefPtr TQLCustomActionServices::PackageNamed(const String& fileName) const {
  for (const auto& [name, package] : FPackages)
    if (name == fileName) return package;
  return nullptr;
}

// Reads without registering anything, which is what lets the folder scan look at a package that is
// not enabled. An exception from the reader becomes an error report, just as a returned error text
// does, so one bad file does not end a load of many.
IQLUserActionPackageDefPtr TQLCustomActionServices::ReadPackageFile(const String& fileName) {
  IQLUserActionPackageDefPtr package = TCoreIoC::Resolve<IQLUserActionPackageDef>();
  String errorText;
  bool ok = false;
  try {
    ok = package->LoadFromFile(fileName, errorText);
  } catch (const std::exception& e) {
    errorText = ExceptionText(e);
  }
  if (!errorText.empty()) Error(erLoadingError, fileName, errorText);
  return ok ? package : nullptr;
}

// Null means either that the file could not be read or that registration stopped early. In the
// second case the package still has an entry in FPackages.
IQLUserActionPackageDefPtr TQLCustomActionServices::LoadPackageFile(const String& fileName, bool isIDE,
                                                                    const String& description) {
  IQLUserActionPackageDefPtr package = ReadPackageFile(fileName);
  if (!package) return nullptr;
  return RegisterPackage(package, isIDE, description) ? package : nullptr;
}

bool TQLCustomActionServices::RegisterPackage(const IQLUserActionPackageDefPtr& package, bool isIDE,
                                              const String& description) {
  const String fileName = package->GetFileName();
  // The entry is made before anything can fail. A package that stops halfway may already own
  // registered actions, and UnloadPackage can find and remove those only through this entry.
  FPackages.emplace_back(fileName, package);
  // The library comes before the property sets and actions, so a failure here returns with none of
  // the package's ids indexed. A plain false and an exception both end up as a message, and a
  // non-empty message is what marks the failure.
  const String library = package->GetAssociatedBPL();
  if (!library.empty()) {
    String message;
    try {
      if (!CorePackageLoaderService()->LoadPackage(library, NewPackageLoadContext(isIDE)))
        message = u"An unknown error occured.";
    } catch (const std::exception& e) {
      message = ExceptionText(e);
    }
    if (!message.empty()) {
      Error(erLoadingError, fileName, u"Package associated BPL could not be loaded: " + message);
      return false;
    }
    Feedback(u"Loaded package library " + library + u" for " + fileName);
  }
  auto propertySets = TPropertySetServices::TypeRegistry();
  for (int i = 0; i < package->PropertySetCount(); ++i)
    propertySets->RegisterUserPropertySet(package->GetPropertySet(i));

  auto registry = CustomActionRegister();
  int registered = 0;
  for (int i = 0; i < package->ActionCount(); ++i) {
    IQLUserActionDefPtr def = package->GetAction(i);
    const String key = LowerCase(def->GetActionID());
    // The first id that is already indexed ends the registration. Actions before it stay indexed
    // and registered, and those after it are not looked at. Ids are compared in lower case, so
    // "{b-1}" collides with "{B-1}", and an id repeated inside one package collides as well.
    if (FActionIndex.count(key)) {
      Error(erCustomErrorMessage, String(),
            u"WARNING : " + fileName + (description.empty() ? String() : u" (" + description + u")") +
                u" contains actions which are already loaded. The duplicate actions will not be loaded. To rectify, "
                u"go to Tools -> Package Manager and check for duplicate files.");
      return false;
    }
    // Indexed before the class is known, so an action whose kind has no class still counts in
    // GetActionCount and is found by GetActionDef.
    FActionIndex[key] = fileName;
    // The mask keeps the index within 0 to 3, the bounds of the table, whatever value the
    // definition holds.
    const TQLActionClass actionClass = CustomActionClasses[def->GetActionImplType() & 3];
    if (!actionClass) {
      // Without the hosted framework the type is not offered, but projects that hold it still
      // read, keep their values and report the missing definition when run.
      if (def->GetActionImplType() == atDotNet && !def->GetSerializeAs().empty())
        TSerializationRegistry::RegisterClass(TQLDotNetCustomAction::StaticClassInfo(), def->GetSerializeAs());
      continue;
    }
    TCustomActionRegoRec rec;
    rec.Name = def->GetActionName();
    rec.Category = def->GetCategory();
    rec.Package = fileName;
    rec.ActionClass = actionClass;
    rec.Bitmap = ImageOf(def->GetIconString(), def->GetActionID());
    rec.CustomActionID = def->GetActionID();
    rec.SerializeAs = def->GetSerializeAs();
    rec.SearchKeyWords = def->GetSearchKeyWords();
    registry->RegisterCustomActionType(rec);
    ++registered;
  }
  IQLUserOptionsDefPtr options = package->GetOptions();
  // The options are offered only if at least one action was registered and there is a property or
  // a page to show. A package whose actions all lack a class gets no option page.
  if (registered > 0 && options && (options->PropertyCount() > 0 || options->OptionPageCount() > 0)) {
    FOptionIndex[LowerCase(options->GetOptionGUID())] = fileName;
    CustomOptionsService()->RegisterCustomOptions(options->GetOptionGUID(), options->GetSearchKeyWords(),
                                                  options->GetIconString());
  }
  return true;
}

void TQLCustomActionServices::LoadPackages(const String& folder, bool isIDE, bool fullNameFeedback,
                                           const String& exclusive) {
  // The separator is added because file names are later built as folder plus entry name. An empty
  // folder stays empty, which turns the scan below off.
  String dir = folder;
  if (!dir.empty() && dir.back() != u'/' && dir.back() != u'\\') dir += u'/';
  auto registry = CustomActionRegister();
  registry->NotifyRegistrationStarting();
  // The destructor sends the closing notification on the early return for a missing list and on an
  // exception too, so the starting one never stays unmatched.
  struct TFinish {
    std::shared_ptr<ICoreCustomActionRegister> r;
    ~TFinish() { r->NotifyRegistrationFinished(); }
  } finish{registry};

  std::vector<std::pair<String, String>> candidates;  // file, description
  std::shared_ptr<TQLPackagesList> list;
  // An exclusive text replaces the package list entirely. The list pointer then stays null, so
  // nothing is removed or saved, and the folder is not scanned.
  if (!exclusive.empty()) {
    for (const String& path : SplitPaths(exclusive)) candidates.emplace_back(path, String());
  } else {
    list = std::dynamic_pointer_cast<TQLPackagesList>(GetPackagesList());
    if (!list) return;
    list->Load();
    for (int i = 0; i < list->GetCount(); ++i)
      if (list->IsEnabled(i)) candidates.emplace_back(list->GetPackageFile(i), list->GetDescription(i));
  }
  std::vector<String> missing;
  for (const auto& [file, description] : candidates) {
    if (!IsPackageFile(file)) continue;
    if (FileThere(file)) {
      Feedback(fullNameFeedback ? u"Loading : " + file : u"Loading : " + description + u"...");
      LoadPackageFile(file, isIDE, description);
    } else if (FPackageErrorCallback) {
      Error(erCustomErrorMessage, file,
            u"WARNING : Package file " + file + u" not found. This package has been removed from the Package Manager.");
      missing.push_back(file);
    }
  }
  bool changed = false;
  if (list)
    for (const String& file : missing) {
      // Looked up afresh for each file, since removing an entry can shift the indexes of those
      // behind it.
      const int index = list->KnownPackageIndex(file);
      if (index >= 0) {
        list->RemovePackage(index);
        changed = true;
      }
    }
  if (exclusive.empty() && !dir.empty()) {
    TDirectoryListing listing;
    const std::string path = ToUtf8(dir);
    // A folder that does not exist is passed over in silence; one that exists but cannot be listed
    // is reported.
    if (!CurrentFileSystem().ListDirectory(path, listing, true)) {
      if (winfiles::DirectoryExists(path))
        Error(erCustomErrorMessage, dir, u"WARNING : Package folder " + dir + u" cannot be read.");
    } else {
      for (const TDirectoryListing::TEntry& entry : listing.Entries) {
        // The mask takes ".qlap" and ".qlapx" names. A ".pkg" file is loaded when listed or named
        // exclusively, but the scan does not pick it up.
        if (entry.Kind == TFileKind::Directory || !winfiles::MatchesMask(listing.Name(entry), "*.qlap?")) continue;
        const String file = dir + FromUtf8(listing.Name(entry));
        // Packages already listed were dealt with above, enabled or not. Those the user removed
        // are remembered by the list, so they do not come back at the next start merely because
        // the file is still there.
        if (list && (list->KnownPackageIndex(file) >= 0 || list->IsRemovedActionDefPackage(file))) continue;
        Feedback(u"Loading new package from " + file + u"...");
        // A new package is listed disabled: its types, and any library it names, wait until the
        // user enables it.
        IQLUserActionPackageDefPtr package = ReadPackageFile(file);
        // A file that failed to read is not listed, so the next scan tries it again.
        if (package && list) {
          list->AddPackage(file, package->GetName(), false);
          Feedback(u"New package " + file + u" (" + package->GetName() + u") added, disabled");
          changed = true;
        }
      }
    }
  }
  if (changed && list) list->Save();
}

// Works only on a package that is already loaded. The result is true both when the file was read
// again and when it has not changed since the last load.
bool TQLCustomActionServices::ReloadPackage(const String& fileName) {
  IQLUserActionPackageDefPtr package = PackageNamed(fileName);
  if (!package) throw Exception(u"Package file not loaded : " + fileName);
  // A file time equal to or older than the load time means there is nothing new, and the
  // definition objects callers hold remain the current ones.
  if (FileThere(fileName) && package->GetLastLoaded() >= TFileInfo::GetFileDateTime(fileName)) return true;
  // The unload runs first, on purpose of the operand order: if the file is gone, its actions are
  // already unregistered when the exception is raised.
  if (UnloadPackage(fileName) && !FileThere(fileName)) throw Exception(u"Package file not found : " + fileName);
  // The package is appended again, so a reloaded one moves to the end of the load order.
  return LoadPackageFile(fileName, true, String()) != nullptr;
}

// Also serves packages whose registration stopped early. False means no package has that name.
bool TQLCustomActionServices::UnloadPackage(const String& fileName) {
  IQLUserActionPackageDefPtr package = PackageNamed(fileName);
  if (!package) return false;
  auto registry = CustomActionRegister();
  for (int i = 0; i < package->ActionCount(); ++i) {
    IQLUserActionDefPtr def = package->GetAction(i);
    const String key = LowerCase(def->GetActionID());
    // Only what this package put there: a duplicate id belongs to the package that came first.
    auto it = FActionIndex.find(key);
    if (it == FActionIndex.end() || it->second != fileName) continue;
    registry->UnregisterActionType(def->GetActionName(), def->GetCategory(), def->GetActionID());
    FActionIndex.erase(it);
  }
  if (IQLUserOptionsDefPtr options = package->GetOptions()) {
    auto it = FOptionIndex.find(LowerCase(options->GetOptionGUID()));
    if (it != FOptionIndex.end() && it->second == fileName) FOptionIndex.erase(it);
  }
  // Comes last because the loops above still need the package's actions and options.
  std::erase_if(FPackages, [&](const auto& entry) { return entry.first == fileName; });
  return true;
}

void TQLCustomActionServices::ReloadAllPackages() {
  auto registry = CustomActionRegister();
  registry->NotifyRegistrationStarting();
  struct TFinish {
    std::shared_ptr<ICoreCustomActionRegister> r;
    ~TFinish() { r->NotifyRegistrationFinished(); }
  } finish{registry};
  // The names are copied because ReloadPackage erases from and appends to FPackages, which would
  // invalidate an iterator over it.
  std::vector<String> names;
  for (const auto& entry : FPackages) names.push_back(entry.first);
  TStringList failures;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const String& name = *it;
    const size_t sep = name.find_last_of(u"/\\");
    // A package loaded from a stream under a bare name has no file path to read from, so it is
    // left as it is.
    if (sep == String::npos) continue;
    try {
      // Failures are collected so that one package does not keep the others from reloading. The
      // single exception at the end lists them all, and the successful reloads stay in effect.
      if (!ReloadPackage(name)) failures.Add(name);
    } catch (const std::exception& e) {
      failures.Add(name + u": " + ExceptionText(e));
    }
  }
  if (failures.Count() > 0) throw Exception(u"The following packages failed to reload:\r\n" + failures.Text());
}

void TQLCustomActionServices::LoadPackageFromStream(TStream& stream, const String& fileName,
                                                    IQLUserActionPackageDefPtr& package, bool isIDE) {
  IQLUserActionPackageDefPtr read = TCoreIoC::Resolve<IQLUserActionPackageDef>();
  String errorText;
  const bool ok = read->LoadFromStream(stream, String(), errorText);
  // The name must be set before registration, which uses it as the key in FPackages and in both
  // indexes.
  read->SetFileName(fileName);
  package = nullptr;
  if (!ok) {
    if (!errorText.empty()) Error(erLoadingError, fileName, errorText);
    return;
  }
  // Only a package that read completely is registered.
  if (RegisterPackage(read, isIDE, String())) package = read;
}

void TQLCustomActionServices::LoadEncryptedPackageFromStream(TStream& stream, const String& fileName,
                                                             IQLUserActionPackageDefPtr& package, bool isIDE) {
  // Decryption has to cover the stream from its first byte, wherever the caller left the position.
  stream.SetPosition(0);
  TMemoryStream plain;
  TCryptoUtils::DecryptStream(stream, plain, ActionPackagePassPhrase1());
  LoadPackageFromStream(plain, fileName, package, isIDE);
}

// Null when the id is not indexed or its package is gone. The id may be in either case for the
// index lookup.
IQLUserActionDefPtr TQLCustomActionServices::GetActionDef(const String& actionId) {
  IQLUserActionPackageDefPtr package = GetPackageOfAction(actionId);
  return package ? package->FindActionByID(actionId) : nullptr;
}

IQLUserOptionsDefPtr TQLCustomActionServices::GetOptionsDef(const String& optionsId) {
  IQLUserActionPackageDefPtr package = GetPackageOfOptions(optionsId);
  return package ? package->GetOptions() : nullptr;
}

IQLUserActionPackageDefPtr TQLCustomActionServices::GetPackageOfAction(const String& actionId) {
  auto it = FActionIndex.find(LowerCase(actionId));
  return it == FActionIndex.end() ? nullptr : PackageNamed(it->second);
}

IQLUserActionPackageDefPtr TQLCustomActionServices::GetPackageOfOptions(const String& optionsId) {
  auto it = FOptionIndex.find(LowerCase(optionsId));
  return it == FOptionIndex.end() ? nullptr : PackageNamed(it->second);
}

// Despite its name this also forgets the packages and both indexes. Action types already in the
// action register are not removed here; that takes UnloadPackage, which must run first because it
// needs these tables.
void TQLCustomActionServices::ClearCallbacks() {
  FPackages.clear();
  FActionIndex.clear();
  FOptionIndex.clear();
  FPackageErrorCallback = nullptr;
  FPackageFeedbackCallback = nullptr;
}

// The new definition is not entered in the service's tables, so lookups by id do not find it.
IQLUserActionPackageDefPtr TCustomActionPackageDef::NewActionPackageDef(const String& name) {
  IQLUserActionPackageDefPtr package = TCoreIoC::Resolve<IQLUserActionPackageDef>();
  package->SetName(name);
  return package;
}

void RegisterCustomActionServices() {
  static TIoCOnceFlag once;
  once.Run([] { TCoreIoCRegister::RegisterType<IQLCustomActionServices, TQLCustomActionServices>(true); });
}

void InitCustomActionServices() {
  // The .NET kind gets its class from InitCore once the hosted framework is known.
  CustomActionClasses[atScript] = ActionClassOf<TQLScriptBasedAction>();
  // Both script kinds share one class, while the slot for atDotNet is left untouched.
  CustomActionClasses[atComObject] = ActionClassOf<TQLComBasedAction>();
  CustomActionClasses[atRuntimeScript] = ActionClassOf<TQLScriptBasedAction>();
}

namespace CustomActionService {
void Shutdown() { TCoreIoC::ReleaseSingleton<IQLCustomActionServices>(); }
}  // namespace CustomActionService

}  // namespace ql

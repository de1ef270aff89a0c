/*
 * Holds the registered option pages, creates the live page objects and moves them to and from the
 * user and machine INIs. Registrations collect in TOptionsService as TOptionInfo entries; its
 * OptionsList turns them into a TQLOptionsList on first use and loads it, and later registrations
 * join that list one by one. The registrations and the list pointer share one lock. Lookups that
 * miss ask for a demand registration and try again. Discarding the list keeps the registrations,
 * so the next use builds new pages from the INI.
 */
#include "core/appservices/options/Def.h"

#include <functional>

#include "base/Exception.h"
#include "core/appservices/ioc/IoC.h"
#include "core/appservices/options/Custom.h"
#include "core/appservices/options/UserOptionsDef.h"
#include "core/foundation/RegularExpression.h"
#include "core/foundation/Utils.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/serialization/Demand.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

constexpr StringView kProductName = u"Quillon";
constexpr StringView kVersionKey = u"QLVersion";
constexpr StringView kVersion = u"7.0.0.2101";

// Forms the key under which registrations and live pages are both found: "Packages" and "Tool"
// give "Packages\Tool".
String KeyOf(StringView category, StringView name) { return String(category) + u"\\" + String(name); }

// Takes a page's writes without touching the INI, so that they reach the real writer only once
// the page has finished saving.
class TDeferredWriter final : public IQLOptionsWriter {
 public:
  explicit TDeferredWriter(IQLOptionsWriterPtr target) : FTarget(std::move(target)) {}

  void SetKey(const String& key, bool erase) override {
    // The lambdas capture by value, because the caller's strings may be gone by the time Replay
    // runs.
    FOps.push_back([=](IQLOptionsWriter& w) { w.SetKey(key, erase); });
  }
  void PushKey(const String& key, bool erase) override {
    FOps.push_back([=](IQLOptionsWriter& w) { w.PushKey(key, erase); });
  }
  void PopKey() override {
    FOps.push_back([](IQLOptionsWriter& w) { w.PopKey(); });
  }
  // Queries go straight to the target, so HasKey does not see sections that are only queued here.
  TQLOptionType GetOptionType() const override { return FTarget->GetOptionType(); }
  bool HasKey(const String& key) const override { return FTarget->HasKey(key); }
  // A page that commits while saving must not flush the shared document; SaveOptions of the list
  // commits once after its machine pages.
  void Commit() override {}

  void WriteBool(const String& name, bool value) override {
    FOps.push_back([=](IQLOptionsWriter& w) { w.WriteBool(name, value); });
  }
  void WriteDate(const String& name, TDateTime value) override {
    FOps.push_back([=](IQLOptionsWriter& w) { w.WriteDate(name, value); });
  }
  void WriteDateTime(const String& name, TDateTime value) override {
    FOps.push_back([=](IQLOptionsWriter& w) { w.WriteDateTime(name, value); });
  }
  void WriteFloat(const String& name, double value) override {
    FOps.push_back([=](IQLOptionsWriter& w) { w.WriteFloat(name, value); });
  }
  void WriteInteger(const String& name, int32_t value) override {
    FOps.push_back([=](IQLOptionsWriter& w) { w.WriteInteger(name, value); });
  }
  void WriteString(const String& name, const String& value) override {
    FOps.push_back([=](IQLOptionsWriter& w) { w.WriteString(name, value); });
  }
  void WriteTime(const String& name, TDateTime value) override {
    FOps.push_back([=](IQLOptionsWriter& w) { w.WriteTime(name, value); });
  }
  String GetFilename() const override { return FTarget->GetFilename(); }

  // Runs the operations in the order they were recorded, since a write lands in the section chosen
  // by the SetKey or PushKey before it. The queue is not emptied, so a second call would write
  // everything again.
  void Replay() {
    for (auto& op : FOps) op(*FTarget);
  }

 private:
  IQLOptionsWriterPtr FTarget;
  std::vector<std::function<void(IQLOptionsWriter&)>> FOps;
};

// Every section a page saves to is erased first, so it holds exactly what the page wrote.
void ErasePageSections(IQLOptionsWriter& writer, IQLOptionsObject& page) {
  // Without this the section under the old key would stay behind after its values have moved to
  // the new one.
  if (page.GetWasUpgraded()) writer.SetKey(page.GetOldVersionOptionKey(), true);
  // Comes last because it also leaves the writer on the page's current section, where a user page
  // then writes directly.
  writer.SetKey(page.GetOptionKey(), true);
}

}  // namespace

// ---- TOptionInfoList ----

bool TOptionInfoList::Add(TOptionInfoPtr info) {
  // The first registration of a name wins; a later one is refused and changes nothing.
  if (Find(info->Name)) return false;
  FItems.push_back(std::move(info));
  return true;
}

TOptionInfoPtr TOptionInfoList::Find(StringView name) const {
  for (const auto& info : FItems)
    if (SameText(info->Name, name)) return info;
  return nullptr;
}

TOptionInfoPtr TOptionInfoList::Get(int index) const { return index >= 0 && index < Count() ? FItems[index] : nullptr; }

// ---- TQLOptionsList ----

TQLOptionsList::TQLOptionsList(const std::vector<TOptionInfoPtr>& entries) {
  // Only creates the pages. Their values come with LoadOptions, which the owner calls afterwards.
  for (const auto& entry : entries) Add(entry);
}

IQLOptionsObjectPtr TQLOptionsList::Add(const TOptionInfoPtr& entry) {
  if (Find(entry->Name)) return nullptr;
  IQLOptionsObjectPtr page = entry->OptionClass->Create();
  // Only custom pages carry a type id. They must be configured before loading: the id supplies
  // their properties and section name, and the option type decides which INI is read.
  if (!entry->OptionTypeID.empty()) {
    if (auto configure = std::dynamic_pointer_cast<ICustomOptionsObjectConfigure>(page)) {
      configure->SetOptionTypeID(entry->OptionTypeID);
      configure->SetOptionType(entry->OptionType);
    }
  }
  FItems.emplace_back(entry->Name, page);
  return page;
}

void TQLOptionsList::AddAndLoad(const TOptionInfoPtr& entry) {
  const IQLOptionsObjectPtr page = Add(entry);
  if (!page) return;
  // The reader is chosen after Add, because a custom page knows its option type only once Add has
  // configured it.
  LoadPage(NewOptionsReader(page->GetOptionType()), *page);
}

IQLOptionsObjectPtr TQLOptionsList::Find(StringView key) const {
  for (const auto& item : FItems)
    if (SameText(item.first, key)) return item.second;
  return nullptr;
}

IQLOptionsObjectPtr TQLOptionsList::GetOptionsObject(const String& category, const String& name) const {
  return Find(KeyOf(category, name));
}

IQLOptionsObjectPtr TQLOptionsList::GetItem(int index) const {
  return index >= 0 && index < GetCount() ? FItems[index].second : nullptr;
}

// Returns the first page in list order that matches either way: its script names contain the name
// between bars, or its INI key matches the name. "Tool" is looked for as "|Tool|" in the script
// names. A key match on an earlier page therefore beats a script name match on a later one.
IQLOptionsObjectPtr TQLOptionsList::FindOptionsObject(const String& name) const {
  // An empty pattern is refused by the expression engine; an empty name names no page.
  if (name.empty()) return nullptr;
  // Escaping makes the bars and any backslash in a name literal; an unescaped bar would mean
  // alternation with an empty branch, which matches any text.
  const String scriptPattern = RegEx::Escape(u"|" + name + u"|");
  const String keyPattern = RegEx::Escape(name);
  for (const auto& item : FItems) {
    const IQLOptionsObjectPtr& page = item.second;
    if (RegEx::IsMatch(page->GetScriptOptionsName(), scriptPattern, RegExOption::IgnoreCase) ||
        RegEx::IsMatch(page->GetOptionKey(), keyPattern, RegExOption::IgnoreCase))
      return page;
  }
  return nullptr;
}

bool TQLOptionsList::IsModified() {
  for (const auto& item : FItems)
    if (item.second->IsModified()) return true;
  return false;
}

void TQLOptionsList::LoadPage(const IQLOptionsReaderPtr& reader, IQLOptionsObject& page) {
  String key = page.GetOptionKey();
  // The old key is tried only when the current one has no section, so current values win over
  // leftovers. If neither exists, the page still loads from the current key and can apply its
  // defaults.
  if (!reader->HasKey(key)) {
    const String oldKey = page.GetOldVersionOptionKey();
    if (!oldKey.empty() && reader->HasKey(oldKey)) {
      key = oldKey;
      // Makes the next save erase the old section as well.
      page.SetWasUpgraded(true);
    }
  }
  reader->SetKey(key, false);
  page.LoadOptions(reader);
}

void TQLOptionsList::LoadType(TQLOptionType type) {
  // One reader serves the pages of this type in turn; LoadPage selects the section anew for each.
  IQLOptionsReaderPtr reader = NewOptionsReader(type);
  for (const auto& item : FItems)
    if (item.second->GetOptionType() == type) LoadPage(reader, *item.second);
}

void TQLOptionsList::LoadOptions() {
  LoadType(ktUser);
  LoadType(ktMachine);
}

// Writes the user pages, then the machine pages, then optionally the version stamp, and reports
// failures at the end so that one page does not keep the others from being saved. With force set,
// the machine INI is not tested for being writable and collected failures are not raised.
void TQLOptionsList::SaveOptions(bool force, bool writeVersion) {
  String failures;
  {
    IQLOptionsWriterPtr writer = NewOptionsWriter(ktUser);
    for (const auto& item : FItems) {
      IQLOptionsObject& page = *item.second;
      if (page.GetOptionType() != ktUser) continue;
      try {
        ErasePageSections(*writer, page);
        page.SaveOptions(writer);
      } catch (const Exception&) {
        failures +=
            String(kCrLf) + page.GetOptionsName() + u" (failed writing to " + String(kProductName) + u" User INI)";
      }
    }
    writer->Commit();
  }

  IQLOptionsWriterPtr writer = NewOptionsWriter(ktMachine);
  bool machineWritten = false;
  for (const auto& item : FItems) {
    IQLOptionsObject& page = *item.second;
    if (page.GetOptionType() != ktMachine) continue;
    if (!force && !IsQuillonINIWritable()) {
      failures += String(kCrLf) + page.GetOptionsName() + u" (failed writing to " + String(kProductName) + u" INI)";
      continue;
    }
    // A page that raises while saving must leave its old section as it was: the document is shared
    // and a later commit would write the erased section out.
    auto deferred = std::make_shared<TDeferredWriter>(writer);
    // Recorded first, so the replay selects the page's section again after ErasePageSections. It
    // must not erase. For a page writing Path the target sees SetKey with erase, SetKey without,
    // then WriteString.
    deferred->SetKey(page.GetOptionKey(), false);
    page.SaveOptions(deferred);
    ErasePageSections(*writer, page);
    deferred->Replay();
    machineWritten = true;
  }
  // Nothing to write when every machine page was refused: a read-only file would raise here.
  if (machineWritten) writer->Commit();

  if (writeVersion) {
    try {
      // Does not erase, so other values in that section stay.
      writer->SetKey(String(kProductName), false);
      writer->WriteString(String(kVersionKey), String(kVersion));
      writer->Commit();
    } catch (...) {
      // The stamp is informative only.
    }
  }

  // One line per page, such as "Tool (failed writing to Quillon INI)". Raised last, after the
  // pages that could be written have been committed.
  if (!force && !failures.empty())
    throw Exception(String(kCrLf) + u"The following options could not be saved: " + failures);
}

// Also empties the list for callers that still hold a pointer to it.
void TQLOptionsList::Clear() { FItems.clear(); }

// ---- TOptionsService ----

TOptionsService::TOptionsService() = default;
TOptionsService::~TOptionsService() = default;

void TOptionsService::RegisterOptionsClass(TQLOptionsObjectClassRef optionClass, const String& bitmapResName) {
  // AddInfo takes the same lock again on this thread, so FLock has to be a recursive mutex.
  std::lock_guard guard(FLock);
  auto info = std::make_shared<TOptionInfo>();
  info->OptionClass = optionClass;
  info->Category = optionClass->GetCategory();
  info->Name = KeyOf(info->Category, optionClass->GetName());
  // Loading and saving do not use this value for a class page; they ask the page's own
  // GetOptionType.
  info->OptionType = ktMachine;
  info->SearchKeywords = optionClass->RegGetSearchKeyWords();
  // Images are loaded for the IDE only, which no host on this platform is.
  info->Bitmap = bitmapResName;
  AddInfo(std::move(info));
}

// A package opened late registers its pages into a list that may be live already: the pages there
// keep their objects and whatever was changed in them and not saved; the new one joins, loaded.
void TOptionsService::AddInfo(TOptionInfoPtr info) {
  std::lock_guard guard(FLock);
  // Passed as a copy, because the entry is needed again below. A duplicate name stops here and
  // leaves the live page alone.
  if (!FInfos.Add(info)) return;
  if (FList) FList->AddAndLoad(info);
}

void TOptionsService::AddPages(const String& key, const TFrameClasses& pageClasses) {
  std::lock_guard guard(FLock);
  // Frames for an unknown key are dropped without an error, so the option class has to be
  // registered before its pages.
  if (TOptionInfoPtr info = FInfos.Find(key))
    info->PageClasses.insert(info->PageClasses.end(), pageClasses.begin(), pageClasses.end());
}

void TOptionsService::RegisterOptionPages(TQLOptionsObjectClassRef optionClass, const TFrameClasses& pageClasses) {
  AddPages(KeyOf(optionClass->GetCategory(), optionClass->GetName()), pageClasses);
}

void TOptionsService::RegisterOptionPages(const IQLOptionsObjectPtr& optionObject, const TFrameClasses& pageClasses) {
  AddPages(KeyOf(optionObject->GetOptionsCategory(), optionObject->GetOptionsName()), pageClasses);
}

IQLOptionsObjectPtr TOptionsService::GetOptionsObject(const String& category, const String& name) {
  IQLOptionsObjectPtr found = OptionsList()->GetOptionsObject(category, name);
  // A registration made on demand reaches the live list through AddInfo, so the second lookup can
  // find the new page. The lock is not held by this method meanwhile. The key is passed in lower
  // case.
  if (!found && DemandRegistration(TRegistrationDemand::OptionsName, LowerCase(KeyOf(category, name))))
    found = OptionsList()->GetOptionsObject(category, name);
  return found;
}

IQLOptionsObjectPtr TOptionsService::FindOptionsObject(const String& name) {
  IQLOptionsObjectPtr found = OptionsList()->FindOptionsObject(name);
  if (!found && DemandRegistration(TRegistrationDemand::OptionsName, LowerCase(name)))
    found = OptionsList()->FindOptionsObject(name);
  return found;
}

IStringExpandPtr TOptionsService::NewOptionStringExpand() { return NewStringExpand(); }

// Takes category, title and location from the package's definition, so the definition must be
// known by then; an unknown id is ignored.
void TOptionsService::RegisterCustomOptions(const String& optionsId, const String& searchKeywords,
                                            const String& bitmap) {
  IQLUserOptionsDefPtr def = TCoreCustomActions::Services()->GetOptionsDef(optionsId);
  if (!def) return;
  auto info = std::make_shared<TOptionInfo>();
  info->OptionClass = OptionsClassOf<TQLUserOptionsObject>();
  info->Category = def->GetCategory();
  info->Name = KeyOf(info->Category, def->GetOptionTitle());
  // Any location other than olUser means the machine INI.
  info->OptionType = def->GetOptionsLocation() == olUser ? ktUser : ktMachine;
  info->SearchKeywords = searchKeywords;
  info->OptionTypeID = optionsId;
  info->Bitmap = bitmap;
  AddInfo(std::move(info));
}

TOptionInfoPtr TOptionsService::GetOptionInfo(int index) const {
  std::lock_guard guard(FLock);
  return FInfos.Get(index);
}

TOptionInfoPtr TOptionsService::FindOptionInfo(const IQLOptionsObjectPtr& optionObject) const {
  if (!optionObject) return nullptr;
  std::lock_guard guard(FLock);
  // Matches by category and name, not by object, so a page from a discarded list still finds its
  // entry.
  return FInfos.Find(KeyOf(optionObject->GetOptionsCategory(), optionObject->GetOptionsName()));
}

int TOptionsService::GetOptionInfoCount() const {
  std::lock_guard guard(FLock);
  return FInfos.Count();
}

IQLOptionsListPtr TOptionsService::OptionsList() {
  std::lock_guard guard(FLock);
  if (!FList) {
    std::vector<TOptionInfoPtr> entries;
    for (int i = 0; i < FInfos.Count(); ++i) entries.push_back(FInfos.Get(i));
    auto list = std::make_shared<TQLOptionsList>(entries);
    list->LoadOptions();
    // Stored only after loading has succeeded. If a page raises, FList stays empty and the next
    // call builds and loads a new list.
    FList = std::move(list);
  }
  return FList;
}

// Unsaved changes are lost with the pages.
void TOptionsService::DiscardOptionsList() {
  std::lock_guard guard(FLock);
  if (FList) FList->Clear();
  FList.reset();
}

// ---- TOptionsAPIGlobalWrapper ----

QL_DEFINE_CLASS(TOptionsAPIGlobalWrapper, TObject) {}

Variant TOptionsAPIGlobalWrapper::GetOptionsObject(const String& name) const {
  auto page = std::dynamic_pointer_cast<TObject>(OptionsService()->FindOptionsObject(name));
  // Covers both an unknown name and a page that is not a TObject; scripts get Null instead of an
  // error.
  if (!page) return Variant::Null();
  return CoreScriptingService()->GetDispatchWrapper(page, false);
}

// ---- accessors ----

std::shared_ptr<IOptionsService> OptionsService() { return TCoreIoC::Resolve<IOptionsService>(); }
std::shared_ptr<ICustomOptionsService> CustomOptionsService() { return TCoreIoC::Resolve<ICustomOptionsService>(); }
std::shared_ptr<IQLOptionsDef> OptionsDef() { return TCoreIoC::Resolve<IQLOptionsDef>(); }

// Unlike the service's own method, this first has the outstanding registrations made, so the list
// is built with those pages or receives them. It raises when the registered service is of another
// class, since only TOptionsService has a list.
IQLOptionsListPtr OptionsList() {
  auto service = std::dynamic_pointer_cast<TOptionsService>(OptionsService());
  if (!service) throw Exception(u"The options service has no option list");
  // The whole list: every package's pages are in it.
  DemandRegistration(TRegistrationDemand::Everything);
  return service->OptionsList();
}

void InitOptionsService() {
  CoreScriptingService()->RegisterGlobalWrapper(TOptionsAPIGlobalWrapper::StaticClassInfo());
}

void ShutDownOptionsService() {
  if (auto service = std::dynamic_pointer_cast<TOptionsService>(OptionsService())) service->DiscardOptionsList();
}

// The service is one singleton behind three interfaces. The other two are registered as functions
// that resolve IOptionsService and cast it, so they reach the same object instead of creating a
// second service with its own registrations. The flag allows repeated calls and runs the routine
// again once the container has been emptied.
void RegisterOptionsService() {
  static TIoCOnceFlag once;
  once.Run([] {
    TCoreIoCRegister::RegisterType<IOptionsService, TOptionsService>(true);
    TCoreIoCRegister::RegisterType<ICustomOptionsService>(
        [] { return std::dynamic_pointer_cast<ICustomOptionsService>(OptionsService()); }, false);
    TCoreIoCRegister::RegisterType<IQLOptionsDef>(
        [] { return std::dynamic_pointer_cast<IQLOptionsDef>(OptionsService()); }, false);
  });
}

}  // namespace ql

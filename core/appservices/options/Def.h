// The options service (the registry of option pages), the option list of live pages, the script
// function that hands pages to scripts, and the accessors.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/appservices/options/Options.h"
#include "platform/com/Variant.h"

namespace ql {

// Entries in registration order, found by key (ASCII case ignored); a second entry under a key is
// ignored. Thread-safety: none; the service guards it.
class TOptionInfoList {
 public:
  // False, and nothing added, when the key is taken.
  bool Add(TOptionInfoPtr info);
  TOptionInfoPtr Find(StringView name) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TOptionInfoPtr Get(int index) const;  // nullptr out of range

 private:
  std::vector<TOptionInfoPtr> FItems;
};

// One live object per entry, loaded on creation. Thread-safety: none; loading and saving run on
// the caller's thread.
class TQLOptionsList final : public IQLOptionsList {
 public:
  // Makes, configures and adds a page for each entry (a key already present drops the new one).
  explicit TQLOptionsList(const std::vector<TOptionInfoPtr>& entries);

  IQLOptionsObjectPtr GetOptionsObject(const String& category, const String& name) const override;
  int GetCount() const override { return static_cast<int>(FItems.size()); }
  IQLOptionsObjectPtr GetItem(int index) const override;
  IQLOptionsObjectPtr FindOptionsObject(const String& name) const override;
  bool IsModified() override;
  void LoadOptions() override;
  void SaveOptions(bool force, bool writeVersion) override;

  // Drops every page.
  void Clear();
  // Makes, configures and adds the entry's page and loads it; nothing when its key is present.
  void AddAndLoad(const TOptionInfoPtr& entry);

 private:
  IQLOptionsObjectPtr Add(const TOptionInfoPtr& entry);  // nullptr when the key is present
  IQLOptionsObjectPtr Find(StringView key) const;
  static void LoadPage(const IQLOptionsReaderPtr& reader, IQLOptionsObject& page);
  void LoadType(TQLOptionType type);

  std::vector<std::pair<String, IQLOptionsObjectPtr>> FItems;  // key, page
};

class TOptionsService final : public IOptionsService, public ICustomOptionsService, public IQLOptionsDef {
 public:
  TOptionsService();
  ~TOptionsService() override;

  void RegisterOptionsClass(TQLOptionsObjectClassRef optionClass, const String& bitmapResName) override;
  void RegisterOptionPages(TQLOptionsObjectClassRef optionClass, const TFrameClasses& pageClasses) override;
  void RegisterOptionPages(const IQLOptionsObjectPtr& optionObject, const TFrameClasses& pageClasses) override;
  IQLOptionsObjectPtr GetOptionsObject(const String& category, const String& name) override;
  IQLOptionsObjectPtr FindOptionsObject(const String& name) override;
  IStringExpandPtr NewOptionStringExpand() override;

  void RegisterCustomOptions(const String& optionsId, const String& searchKeywords, const String& bitmap) override;

  TOptionInfoPtr GetOptionInfo(int index) const override;
  TOptionInfoPtr FindOptionInfo(const IQLOptionsObjectPtr& optionObject) const override;
  int GetOptionInfoCount() const override;

  // The option list, built and loaded on first use after start or after a discard.
  IQLOptionsListPtr OptionsList();
  // Drops the list and clears its pages.
  void DiscardOptionsList();

 private:
  void AddPages(const String& key, const TFrameClasses& pageClasses);
  void AddInfo(TOptionInfoPtr info);

  mutable std::recursive_mutex FLock;
  TOptionInfoList FInfos;
  std::shared_ptr<TQLOptionsList> FList;
};

// The script global whose method hands an option page to scripts.
class TOptionsAPIGlobalWrapper : public TObject {
  QL_CLASS(TOptionsAPIGlobalWrapper)
 public:
  // The page's dispatch wrapper (not owning the page), or a script null when none is found.
  Variant GetOptionsObject(const String& name) const;
};

std::shared_ptr<IOptionsService> OptionsService();
std::shared_ptr<ICustomOptionsService> CustomOptionsService();
std::shared_ptr<IQLOptionsDef> OptionsDef();
IQLOptionsListPtr OptionsList();
// Makes the options script function global; run by InitCore.
void InitOptionsService();
// Discards the option list; run by ShutDownCore.
void ShutDownOptionsService();
// Registers TOptionsService as a singleton; a second call does nothing.
void RegisterOptionsService();

}  // namespace ql

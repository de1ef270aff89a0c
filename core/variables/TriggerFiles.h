// The trigger files of a CI run: the files whose change started the build, loaded once per run
// from the CI server's trigger XML or from its build context, and held by one process-wide list.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/interfaces/Interfaces.h"
#include "core/reflection/InterfacedDispatchWrapper.h"

namespace ql {

// Immutable after construction, so safe from any thread.
class TQLTriggerFileInfo final : public TQLInterfacedDispatchWrapper, public IQLTriggerFileInfo {
 public:
  TQLTriggerFileInfo(String fileName, String version, String userName, String action, String comment);

  String GetFileName() const override { return FFileName; }
  String GetVersion() const override { return FVersion; }
  String GetUserName() const override { return FUserName; }
  String GetComment() const override { return FComment; }
  String GetAction() const override { return FAction; }
  String ToString() const override;
  String ToXMLString() const override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  const String FFileName, FVersion, FUserName, FAction, FComment;
};

// Thread-safety: every operation takes the list's lock, so a load on one thread and reads on
// others see whole states.
class TQLTriggerFiles final : public TQLInterfacedDispatchWrapper, public IQLTriggerFiles {
 public:
  int GetCount() const override;
  bool LoadFromFile(const String& fileName) override;
  bool LoadFromHalyardContext(const IHalyardContextPtr& context) override;
  IQLTriggerFileInfoPtr GetItem(int index) const override;
  void Add(const String& fileName, const String& version, const String& userName, const String& action,
           const String& comment) override;
  String ToString() const override;
  String GetFileName() const override;
  String GetTriggerName() const override;

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;

 private:
  mutable std::mutex FLock;
  std::vector<IQLTriggerFileInfoPtr> FItems;
  String FFileName;
  String FTriggerName;
};

// The process's trigger files, created on first use. Safe from any thread.
std::shared_ptr<TQLTriggerFiles> TriggerFiles();
// Releases the process's trigger files; the next TriggerFiles() makes a new, empty list.
void TriggerFilesShutDown();

}  // namespace ql

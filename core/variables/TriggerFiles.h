// The trigger files of a CI run: the files whose change started the build, loaded once per run
// from the CI server's trigger XML or from its build context, and held by one process-wide list.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/integration/HalyardContext.h"
#include "core/scripting/InterfacedDispatchWrapper.h"

namespace ql {

// One changed file.
class IQLTriggerFileInfo {
 public:
  virtual ~IQLTriggerFileInfo() = default;
  virtual String GetFileName() const = 0;
  // The change set's id in the repository.
  virtual String GetVersion() const = 0;
  virtual String GetUserName() const = 0;
  virtual String GetComment() const = 0;
  // The kind of change.
  virtual String GetAction() const = 0;
  // File name|action|user name|comment.
  virtual String ToString() const = 0;
  // The entry as one FileModificationItem element of the trigger XML.
  virtual String ToXMLString() const = 0;
};
using IQLTriggerFileInfoPtr = std::shared_ptr<IQLTriggerFileInfo>;

class IQLTriggerFiles {
 public:
  virtual ~IQLTriggerFiles() = default;
  virtual int GetCount() const = 0;
  // False without change for a missing file; false with an empty list for one that does not parse.
  virtual bool LoadFromFile(const String& fileName) = 0;
  // False without change when the context has no build or the build no change sets.
  virtual bool LoadFromHalyardContext(const IHalyardContextPtr& context) = 0;
  // nullptr out of range.
  virtual IQLTriggerFileInfoPtr GetItem(int index) const = 0;
  virtual void Add(const String& fileName, const String& version, const String& userName, const String& action,
                   const String& comment) = 0;
  // Every entry's ToString followed by CR LF.
  virtual String ToString() const = 0;
  virtual String GetFileName() const = 0;
  virtual String GetTriggerName() const = 0;
};
using IQLTriggerFilesPtr = std::shared_ptr<IQLTriggerFiles>;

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

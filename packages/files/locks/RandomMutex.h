// The random-number action and the mutex action: a container that holds a lock file or a
// machine-wide mutex while its children run.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/actions/Base.h"

namespace ql::win {
// Declared without its definition, which is enough for a unique_ptr member as long as the
// constructor and destructor of TQLMutexAction are defined where the type is complete.
class TNamedMutex;
}

namespace ql::filepack {

class TMutexNotifier;

class TQLRandomNumberAction final : public TQLAction {
  QL_ACTION_CLASS(TQLRandomNumberAction)

 public:
  String GetFormattedDescription() const override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 9000; }
  String GetQuickHelpFilename() const override { return u"Plugins\\GenerateRandomNumber.html"; }

  TVariableName GetVariable() const { return FVariable; }
  void SetVariable(const TVariableName& value) { FVariable = value; }
  bool GetRandInt() const { return FRandInt; }
  void SetRandInt(bool value) { FRandInt = value; }
  int32_t GetLowerRange() const { return FLowerRange; }
  void SetLowerRange(int32_t value) { FLowerRange = value; }
  int32_t GetRange() const { return FRange; }
  void SetRange(int32_t value) { FRange = value; }

 protected:
  bool Execute() override;

 private:
  TVariableName FVariable;
  bool FRandInt = true;
  // Integer results start at FLowerRange and stay below FRange: 0 and 100 give at most 99. Equal
  // bounds give that one number, and a lower bound above FRange fails the run.
  int32_t FLowerRange = 0;
  int32_t FRange = 100;
};

QL_ENUM(TQLMutexMode, mmFileLock, mmGlobalMutex)

class TQLMutexAction final : public TQLAction, public IQLTimeoutAction, public IQLActionNeedsRuntimeReset {
  QL_ACTION_CLASS(TQLMutexAction)

 public:
  TQLMutexAction();
  ~TQLMutexAction() override;

  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  int GetHelpTopicID() const override { return 1565; }
  String GetQuickHelpFilename() const override { return u"Plugins\\Mutex.html"; }

  bool GetTimedOut() const override;
  bool GetCanTimeout() const override { return true; }
  bool GetEnableTimeout() const override { return FEnableTimeout; }
  void SetEnableTimeout(bool value) override { FEnableTimeout = value; }
  int GetTimeoutLength() const override { return static_cast<int>(FTimeoutLength); }
  void SetTimeoutLength(int value) override { FTimeoutLength = static_cast<uint32_t>(value); }
  int64_t GetTimeoutMinutes() const { return FTimeoutLength; }
  void SetTimeoutMinutes(int64_t value) { FTimeoutLength = static_cast<uint32_t>(value); }
  void GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) override;
  // A lock left over from an earlier run is given back here; otherwise the next Execute would
  // throw, because IsHeld would still be true.
  void Reset() override { Release(); }

  // Gives the lock back; nothing happens when none is held.
  void Release();
  // Takes FHeldLock, which is not recursive, so it must not be called by code that already holds
  // that mutex.
  bool IsHeld() const;

  TQLMutexMode GetMode() const { return FMode; }
  void SetMode(TQLMutexMode value) { FMode = value; }
  String GetFileName() const { return FFileName; }
  void SetFileName(const String& value) { FFileName = value; }
  bool GetCreateNewFile() const { return FCreateNewFile; }
  void SetCreateNewFile(bool value) { FCreateNewFile = value; }
  bool GetDeleteOnUnlock() const { return FDeleteOnUnlock; }
  void SetDeleteOnUnlock(bool value) { FDeleteOnUnlock = value; }
  String GetMutexName() const { return FMutexName; }
  void SetMutexName(const String& value) { FMutexName = value; }
  bool GetCreateNewMutex() const { return FCreateNewMutex; }
  void SetCreateNewMutex(bool value) { FCreateNewMutex = value; }

 protected:
  bool Execute() override;

 private:
  void Acquire();
  // Tries again and again until the file is locked or Waiting turns false; in the latter case
  // FLockFd stays -1 and Acquire reports the failure.
  void AcquireFile(const std::string& path);
  void AcquireMutex();
  bool Waiting() const;

  TQLMutexMode FMode = mmFileLock;
  String FFileName, FMutexName;
  bool FCreateNewFile = true;
  bool FDeleteOnUnlock = false;
  bool FCreateNewMutex = true;
  bool FEnableTimeout = false;
  // In minutes, and without effect while FEnableTimeout is false.
  uint32_t FTimeoutLength = 0;

  // The held lock: a locked file's descriptor or an owned mutex. A reset may come from another
  // thread than the one that took it.
  mutable std::mutex FHeldLock;
  // -1 means that no file lock is held; Release puts this value back after closing the descriptor.
  int FLockFd = -1;
  // Kept for Release, which needs the path to check and remove the file when FDeleteOnUnlock is
  // set.
  std::string FLockPath;
  std::unique_ptr<win::TNamedMutex> FMutex;
  // Set at the start of Execute, so the timeout also covers the expansion of the name. The steady
  // clock is not moved by changes to the system time.
  std::chrono::steady_clock::time_point FStart;
  // Listens for the end of the project's build while a lock is held.
  std::mutex FNotifierLock;
  // Null while no notifier is registered; Release moves it out so that it is unregistered once.
  std::shared_ptr<TMutexNotifier> FNotifier;
};

}  // namespace ql::filepack

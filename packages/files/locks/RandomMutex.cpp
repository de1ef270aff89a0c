// The random-number and mutex actions.
#include "packages/files/locks/RandomMutex.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "packages/files/FileCommon.h"
#include "packages/files/locks/MutexNotifier.h"
#include "platform/com/Variant.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/NamedMutex.h"

namespace ql::filepack {

// The defaults repeat the field initialisers in the header (true, 0 and 100), so a change to one
// has to be made to the other.
QL_DEFINE_CLASS(TQLRandomNumberAction, TQLAction) {
  using T = TQLRandomNumberAction;
  b.SerializeAs(u"action.randomnumber.generate");
  b.String(u"Variable", &T::GetVariable, &T::SetVariable).TypeName(u"TVariableName");
  b.Bool(u"RandInt", &T::GetRandInt, &T::SetRandInt).Default(true);
  b.Integer(u"LowerRange", &T::GetLowerRange, &T::SetLowerRange).Default(0);
  b.Integer(u"Range", &T::GetRange, &T::SetRange).Default(100);
}

const TQLActionTypeInfo& TQLRandomNumberAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Generate Random Number", String(), false};
  return info;
}

String TQLRandomNumberAction::GetFormattedDescription() const {
  const String range = FRandInt ? IntToStr(FLowerRange) + u" to " + IntToStr(FRange) : String(u"0.0 to 1.0");
  return GetActionName() + u" [ " + range + u" -> " + FVariable + u" ]";
}

bool TQLRandomNumberAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (!FVariable.empty()) return true;
  error->AddError(u"Variable", u"Variable has not been specified", nullptr);
  return false;
}

bool TQLRandomNumberAction::Execute() {
  if (FVariable.empty()) {
    LogError(u"Variable has not been set");
    return false;
  }
  // Seeded afresh for every run, from the clock and the system's entropy.
  std::random_device device;
  // The device yields 32 bits; XOR with the 64-bit clock count also varies the upper half of the
  // seed.
  std::mt19937_64 generator(
      device() ^ static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  if (!FRandInt) {
    // The result lies in the half-open range from 0.0 up to, but not including, 1.0.
    const double r = std::uniform_real_distribution<double>(0.0, 1.0)(generator);
    TQLAction::SetVariable(FVariable, Variant(r));
    LogSuccess(FVariable + u" set to " + FloatToStr(r));
    return true;
  }
  if (FRange < FLowerRange) {
    LogError(u"Lower range cannot be greater than Upper range");
    return false;
  }
  int32_t n = FLowerRange;
  // The distribution includes both of its ends, so FRange - 1 keeps the upper bound out: 0 and 100
  // give 0 to 99. Equal bounds skip the draw and give the bound itself, since FRange - 1 would
  // then lie below the lower end.
  if (FRange > FLowerRange) n = std::uniform_int_distribution<int32_t>(FLowerRange, FRange - 1)(generator);
  TQLAction::SetVariable(FVariable, Variant(static_cast<int>(n)));
  LogSuccess(FVariable + u" set to " + IntToStr(n));
  return true;
}

// ---- the mutex action ----------------------------------------------------------------------

namespace {

constexpr auto kFilePollInterval = std::chrono::milliseconds(50);
constexpr uint32_t kMutexWaitSlice = 250;  // a stop is seen within this many milliseconds

// Compares device and inode, so it tells whether the path still names the very file behind the
// descriptor. lstat does not follow a symbolic link, so a link placed at the path does not match.
// A removed file makes lstat fail and gives false.
bool SameFile(int fd, const std::string& path) {
  struct stat open {};
  struct stat named {};
  return fstat(fd, &open) == 0 && lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

}  // namespace

QL_DEFINE_CLASS(TQLMutexAction, TQLAction) {
  using T = TQLMutexAction;
  b.SerializeAs(u"action.mutex");
  b.Implements<IQLTimeoutAction>();
  b.Enum<TQLMutexMode>(u"Mode", &T::GetMode, &T::SetMode).Default(mmFileLock);
  b.String(u"FileName", &T::GetFileName, &T::SetFileName);
  b.Bool(u"CreateNewFile", &T::GetCreateNewFile, &T::SetCreateNewFile).Default(true);
  b.Bool(u"DeleteOnUnlock", &T::GetDeleteOnUnlock, &T::SetDeleteOnUnlock).Default(false);
  b.String(u"MutexName", &T::GetMutexName, &T::SetMutexName);
  b.Bool(u"CreateNewMutex", &T::GetCreateNewMutex, &T::SetCreateNewMutex).Default(true);
  b.Bool(u"EnableTimeout", &T::GetEnableTimeout, &T::SetEnableTimeout).Default(false);
  b.Int64(u"TimeoutLength", &T::GetTimeoutMinutes, &T::SetTimeoutMinutes).Default(0);
}

const TQLActionTypeInfo& TQLMutexAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Mutex/Lock File Action", u"critical section", false};
  return info;
}

// Constructor and destructor are defined here because the unique_ptr member needs the full
// TNamedMutex type to delete it, and the header only declares that type.
TQLMutexAction::TQLMutexAction() = default;

TQLMutexAction::~TQLMutexAction() { Release(); }

String TQLMutexAction::GetFormattedDescription() const {
  if (FMode == mmFileLock && !FFileName.empty()) return u"Lock File [ " + FFileName + u" ]";
  if (FMode == mmGlobalMutex && !FMutexName.empty()) return u"Acquire Mutex [ " + FMutexName + u" ]";
  return TQLAction::GetFormattedDescription();
}

void TQLMutexAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line :
       {u"[Mutex/Lock File]", u"Mode=Mode", u"FileName=File Path", u"CreateNewFile=Create New File",
        u"DeleteOnUnlock=Delete On Unlock", u"MutexName=Mutex Name", u"CreateNewMutex=Create New Mutex", u"[Timeout]",
        u"EnableTimeout=Enable Timeout", u"TimeoutLength=Timeout Length"})
    alias.Add(line);
}

bool TQLMutexAction::GetTimedOut() const {
  if (!FEnableTimeout) return false;
  // The minutes are widened to 64 bits before the multiplication; in 32 bits the product would
  // wrap from 71583 minutes on.
  return std::chrono::steady_clock::now() - FStart > std::chrono::milliseconds(uint64_t{FTimeoutLength} * 60000);
}

bool TQLMutexAction::Waiting() const { return !GetTimedOut() && !GetStopSignalled() && !GetTerminated(); }

bool TQLMutexAction::IsHeld() const {
  std::lock_guard<std::mutex> guard(FHeldLock);
  return FLockFd >= 0 || (FMutex && FMutex->Owned());
}

bool TQLMutexAction::Execute() {
  FStart = std::chrono::steady_clock::now();
  LogInfo(u"Mutex action running...");
  // Acquiring over a held lock would overwrite the descriptor or mutex that Release needs, so a
  // second run without a release in between is refused.
  if (IsHeld())
    throw EFailAction(
        u"An internal error has occurred. This action is already holding the mutex value. Please report this error "
        u"to support@quillon8.invalid");
  Acquire();
  // With no child to protect, the lock is given back at once; the action then merely waits until
  // the lock has been free for a moment.
  if (!GetFirstExcutableChildAction()) {
    Release();
    return true;
  }
  // The callback holds a bare pointer to this action. The destructor calls Release, which
  // unregisters the notifier, so the pointer is not used after the action is gone.
  auto notifier = TMutexNotifier::RegisterForNotify(GetProject(), [this] { Release(); });
  std::lock_guard<std::mutex> guard(FNotifierLock);
  FNotifier = std::move(notifier);
  return true;
}

void TQLMutexAction::Acquire() {
  if (FMode == mmFileLock) {
    String path;
    if (!TryExpandExpression(u"File Path", FFileName, path, true)) throw EFailAction(u"Failed to expand file path.");
    LogInfo(u"Using file : " + path);
    AcquireFile(ToPath(path));
  } else {
    AcquireMutex();
  }
  // Both ways of acquiring can return without a lock when the wait is cut short. Checking here
  // turns that into a failure, so the children do not run unprotected.
  if (!IsHeld()) throw EFailAction(u"Action Timed out.");
}

void TQLMutexAction::AcquireFile(const std::string& path) {
  // O_CLOEXEC keeps the descriptor out of programs started later; a flock belongs to the open
  // file, so an inherited copy would keep it locked after Release closes ours. O_NOFOLLOW refuses
  // a symbolic link as the last path part, in line with the lstat in SameFile.
  const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (FCreateNewFile ? O_CREAT : 0);
  int fd = -1;
  while (fd < 0 && Waiting()) {
    std::this_thread::sleep_for(kFilePollInterval);
    fd = open(path.c_str(), flags, 0644);
    if (fd < 0) {
      // errno is saved first, because building the messages below may change it. An interrupted
      // open (EINTR) is simply tried again.
      const int error = errno;
      if (error == ENOENT && !FCreateNewFile) throw EFailAction(u"File not found and \"Create New File\" not enabled.");
      // Waiting cures only a file someone else has: a folder that is missing or may not be
      // written stays so.
      if (error != EINTR)
        throw EFailAction(u"Unable to open lock file " + Shown(path) + u" : " + winfiles::ErrorText(error));
      continue;
    }
    // LOCK_NB makes flock return at once, so the loop can notice a stop or timeout between tries.
    // The SameFile check matters because a lock on a file already unlinked excludes nobody: the
    // next process would create and lock a new file under the same name.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !SameFile(fd, path)) {
      // Held elsewhere, or removed by a holder that let go while we opened it.
      close(fd);
      fd = -1;
    }
  }
  if (fd < 0) return;
  std::lock_guard<std::mutex> guard(FHeldLock);
  FLockFd = fd;
  FLockPath = path;
}

void TQLMutexAction::AcquireMutex() {
  String expanded;
  if (!TryExpandExpression(u"Mutex Name", FMutexName, expanded, true))
    throw EFailAction(u"Failed to expand mutex name.");
  const String name = u"Global\\" + expanded;
  LogInfo(u"Accessing mutex " + name);
  auto mutex = std::make_unique<win::TNamedMutex>();
  // The first open does not create, so a missing mutex (ENOENT) can be told from other errors and
  // FCreateNewMutex can decide whether the second open may create it.
  if (!mutex->Open(name, false)) {
    const int error = errno;
    if (error != ENOENT) throw EFailAction(u"Failed to open mutex object : " + winfiles::ErrorText(error));
    if (!FCreateNewMutex) throw EFailAction(u"Mutex object not found. Create new mutex option is disabled.");
    if (!mutex->Open(name, true))
      throw EFailAction(u"Failed to create new mutex object : " + winfiles::ErrorText(errno));
  }
  LogInfo(u"Acquiring mutex lock...");
  const auto deadline = FStart + std::chrono::milliseconds(uint64_t{FTimeoutLength} * 60000);
  for (;;) {
    if (GetStopSignalled() || GetTerminated()) {
      LogError(u"Stopped.");
      return;
    }
    uint32_t slice = kMutexWaitSlice;
    if (FEnableTimeout) {
      // The wait is cut to the time left: with 100 ms to go the slice is 100 rather than 250. The
      // cast drops fractions, so less than one millisecond counts as timed out.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw EFailAction(u"Timed out after " + UIntToStr(FTimeoutLength) + u" minutes.");
      if (left.count() < slice) slice = static_cast<uint32_t>(left.count());
    }
    const win::TWaitResult result = mutex->Wait(slice);
    if (result == win::TWaitResult::Signaled) break;
    if (result == win::TWaitResult::Failed) throw EFailAction(u"Unknown wait result code " + IntToStr(errno));
  }
  LogInfo(mutex->Abandoned() ? u"Mutex acquired...was abandoned by previous owner." : u"Mutex acquired...");
  std::lock_guard<std::mutex> guard(FHeldLock);
  // The mutex is stored once it is owned. On every earlier exit the local pointer destroys it and
  // IsHeld stays false.
  FMutex = std::move(mutex);
}

void TQLMutexAction::Release() {
  std::shared_ptr<TMutexNotifier> notifier;
  {
    // The notifier is taken out under FNotifierLock, but unregistered after that lock is dropped.
    // Dispatch holds the notifier's own lock while it calls Release, so waiting for that lock with
    // FNotifierLock held could deadlock. A second Release finds null and skips this part.
    std::lock_guard<std::mutex> guard(FNotifierLock);
    notifier = std::move(FNotifier);
  }
  if (notifier) notifier->UnregisterForNotify();
  std::lock_guard<std::mutex> guard(FHeldLock);
  if (FLockFd >= 0) {
    // Removed while still locked, so that no one takes a lock on a file about to vanish.
    if (FDeleteOnUnlock && SameFile(FLockFd, FLockPath)) unlink(FLockPath.c_str());
    // Closing the descriptor also drops the flock, as no duplicate of it is made here.
    close(FLockFd);
    FLockFd = -1;
    FLockPath.clear();
  }
  FMutex.reset();
}

void TQLMutexAction::GetNextActionSource(TQLNextActionSourceState, TQLNextAction& next) {
  // These two results mean that control is leaving the container, so the lock goes back here,
  // without waiting for the project to complete. The value of next is read but not changed.
  if (next == naDelegateToParent || next == naParentNextSibling) Release();
}

}  // namespace ql::filepack

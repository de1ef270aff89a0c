// The script engine base.
#include "core/scripting/Engine.h"

#include "core/foundation/Strings.h"
#include "core/interfaces/Project.h"
#include "core/messaging/Messages.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Keeps an engine's busy flag and sends script errors to the action's log at their place in the
// project file. Lock and UnLock form a recursive lock from a mutex, an owner and a depth, so each
// Lock needs its own UnLock. The free routines at the end serve the putting together of script
// text.
TQLScriptEngine::TQLScriptEngine(TQLScriptEngineClassPtr engineClass) : FClass(std::move(engineClass)) {}

void TQLScriptEngine::Lock() {
  std::unique_lock<std::mutex> guard(FLock);
  const std::thread::id self = std::this_thread::get_id();
  // The owner passes at once, so a nested Lock only raises the depth instead of waiting for
  // itself.
  FUnlocked.wait(guard, [&] { return !FLocked || FLockOwner == self; });
  FLocked = true;
  FLockOwner = self;
  ++FLockDepth;
}

void TQLScriptEngine::UnLock() {
  {
    std::lock_guard<std::mutex> guard(FLock);
    // An unlock without a lock only clears the flag, as it always did.
    if (FLockDepth > 0 && --FLockDepth > 0) return;
    FLockDepth = 0;
    FLocked = false;
    FLockOwner = std::thread::id();
  }
  // Notified after the mutex is released, so a woken thread need not wait for it again.
  FUnlocked.notify_all();
}

bool TQLScriptEngine::GetLocked() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FLocked;
}

void TQLScriptEngine::SendLogMessage(const String& text, TStatusTag tag) {
  if (FAction) FAction->SendMessage(text, tag);
}

bool TQLScriptEngine::SendPlacedScriptError(const IQLActionScriptPtr& script, bool global, int32_t line, int32_t column,
                                            const String& text) {
  if (!FAction || !script || line <= 0) return false;
  TSourcePlace first;
  if (!global) {
    first = script->GetScriptPlace();
  } else if (const auto project = std::dynamic_pointer_cast<IQLProject>(FAction->GetRootObject())) {
    if (const IQLProjectGlobalScriptPtr globals = project->GetProjectGlobalScript(script->GetScriptLanguage()))
      first = globals->GetScriptPlace();
  }
  // Nothing has been sent yet, so on false the caller can still report the error another way.
  if (!first.Known()) return false;
  // The engine's lines ("JavaScript runtime error", the reason) read as one sentence after the place.
  String oneLine;
  ForEachLine(text, [&oneLine](StringView part) {
    const String piece = Trim(part);
    if (piece.empty()) return;
    if (!oneLine.empty()) oneLine += u": ";
    oneLine += piece;
  });
  // The scope must stay alive across the send below.
  const TMessagePlaceScope place(PlaceWithin(first, line, column));
  SendLogMessage(oneLine, TStatusTag::Error);
  return true;
}

bool IsScriptLanguage(const String& language1, const String& language2) { return SameText(language1, language2); }

int32_t LineBreaks(StringView text) {
  int32_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Skipping the CR leaves the LF to be counted, so "a\r\nb\rc" gives 2, not 3.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    if (text[i] == u'\r' || text[i] == u'\n') ++count;
  }
  return count;
}

String GenerateParameterString(const TStringList& list, const String& separator) {
  String result;
  for (int i = 0; i < list.Count(); ++i) {
    const String name = list.Names(i);
    if (i > 0) result += separator;
    // The lines "a=1" and "b" with separator ", " give "a, b".
    result += name.empty() ? list.Get(i) : name;
  }
  return result;
}

}  // namespace ql

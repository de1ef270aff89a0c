// The JavaScript engine's process and thread set-up: SpiderMonkey started once per process, one
// context per thread that runs scripts, the self-hosted code compiled once and handed on.
#include "platform/activescript/JavaScript.Internal.h"

namespace ql {

#pragma GCC visibility push(hidden)
namespace jsengine {

// Starts SpiderMonkey on demand. The first ThreadContext call on a thread runs the process set-up
// once, makes a context and keeps it in tContext for later calls. Lifetime counts the contexts
// under its lock, and the exit handler waits on that count before shutting the engine down. The
// self-hosted code kept from the first context set up is handed to later ones.
bool BuildId(JS::BuildIdCharVector* id) {
  static const char kId[] = "quillon8-javascript-1";
  return id->append(kId, sizeof kId - 1);
}

std::once_flag gInitOnce;
bool gInitOk = false;

std::mutex gSelfHostedLock;
std::vector<uint8_t> gSelfHosted;

bool KeepSelfHosted(JSContext*, JS::SelfHostedCache cache) {
  std::lock_guard<std::mutex> guard(gSelfHostedLock);
  // Two threads may both start without a cache; the second result is dropped, because contexts may
  // already use the bytes of the first.
  if (gSelfHosted.empty()) gSelfHosted.assign(cache.begin(), cache.end());
  return true;
}

TLifetime& Lifetime() {
  static TLifetime* lifetime = new TLifetime;
  return *lifetime;
}

void EnsureProcessInit() {
  std::call_once(gInitOnce, [] {
    Lifetime();
    JS::SetProcessBuildIdOp(BuildId);
    gInitOk = JS_Init();
    // The engine's helper threads must end before its own static objects go at exit.
    if (gInitOk)
      std::atexit([] {
        TLifetime& life = Lifetime();
        std::unique_lock<std::mutex> guard(life.Lock);
        // The wait gives up the lock, so ending threads can lower the count. After two seconds the
        // exit goes on, and JS_ShutDown is skipped if a context is left.
        life.Changed.wait_for(guard, std::chrono::seconds(2), [&] { return life.LiveContexts == 0; });
        life.ShutDown = true;
        if (life.LiveContexts == 0) JS_ShutDown();
      });
  });
}

thread_local TThreadContext tContext;

size_t ThreadStackSize() {
  pthread_attr_t attr;
  size_t size = 0;
  void* base = nullptr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
  }
  // 1 MiB when the size cannot be read.
  return size ? size : size_t{1} << 20;
}

JSContext* ThreadContext() {
  TThreadContext& t = tContext;
  if (t.cx) return t.cx;
  EnsureProcessInit();
  if (!gInitOk) return nullptr;
  TLifetime& life = Lifetime();
  {
    std::lock_guard<std::mutex> guard(life.Lock);
    if (life.ShutDown) return nullptr;
    // Counted under the same lock as the ShutDown test, before the context exists, so the exit
    // handler cannot shut down in between. Each failure below must give the count back through
    // giveUp.
    ++life.LiveContexts;
  }
  auto giveUp = [&life](JSContext* made) -> JSContext* {
    // Destroyed before the count drops, since at zero the engine may be shut down.
    if (made) JS_DestroyContext(made);
    std::lock_guard<std::mutex> guard(life.Lock);
    --life.LiveContexts;
    life.Changed.notify_all();
    return nullptr;
  };
  JSContext* cx = JS_NewContext(static_cast<uint32_t>(kJavaScriptHeapLimitBytes));
  if (!cx) return giveUp(nullptr);
  const size_t stack = ThreadStackSize();
  const size_t margin = size_t{128} << 10;
  // An 8 MiB stack gets a quota of 8 MiB less 128 KiB; one of 256 KiB or less gets half.
  JS_SetNativeStackQuota(cx, stack > 2 * margin ? stack - margin : stack / 2);
  JS_SetGlobalJitCompilerOption(cx, JSJITCOMPILER_BASELINE_ENABLE, 0);
  JS_SetGlobalJitCompilerOption(cx, JSJITCOMPILER_ION_ENABLE, 0);
  JS::SetWarningReporter(cx, [](JSContext*, JSErrorReport*) {});
  bool ok;
  // The cache must live until JS_ShutDown: it is kept for the process and never changed once set.
  JS::SelfHostedCache cache;
  {
    std::lock_guard<std::mutex> guard(gSelfHostedLock);
    if (!gSelfHosted.empty()) cache = JS::SelfHostedCache(gSelfHosted.data(), gSelfHosted.size());
  }
  if (cache.empty())
    ok = JS::InitSelfHostedCode(cx, nullptr, KeepSelfHosted);
  else
    ok = JS::InitSelfHostedCode(cx, cache);
  if (!ok) return giveUp(cx);
  JS_AddInterruptCallback(cx, InterruptCallback);
  JS::RealmOptions options;
  JSObject* anchor = JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::DontFireOnNewGlobalHook, options);
  if (!anchor) return giveUp(cx);
  // Set only once everything has succeeded, so after a failure the next call tries again.
  t.cx = cx;
  t.zoneAnchor = new JS::PersistentRootedObject(cx, anchor);
  return cx;
}

}  // namespace jsengine
#pragma GCC visibility pop

}  // namespace ql

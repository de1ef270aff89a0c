// Fuzz target: VBScript programs run by the engine through the script-engine contract, with a
// host object that answers a few members. A watchdog interrupts each run after a short time, and
// smaller text and array limits keep one run's memory low. Any crash, hang, sanitizer report or
// escaping exception is a finding; script errors are answers.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/activescript/Interfaces.h"
#include "platform/activescript/vbscript/Value.h"
#include "platform/activescript/vbscript/VBScript.h"

namespace {

using namespace ql;

// GetIDsOfNames hands out ids 1 to 3 and Invoke branches on the same numbers, so a new member
// needs a change in both.
class THost final : public IDispatch {
 public:
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override {
    // Only the first name is looked up; the ids of further names stay DISPID_UNKNOWN.
    ids.assign(names.size(), DISPID_UNKNOWN);
    const String n = vbs::UpperName(names[0]);
    if (n == u"ADD")
      ids[0] = 1;
    else if (n == u"VALUE")
      ids[0] = 2;
    else if (n == u"FAIL")
      ids[0] = 3;
    return ids[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  }
  HRESULT Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result, TExcepInfo* info,
                 unsigned*) override {
    if (id == 1) return S_OK;
    if (id == 2) {
      // A put stores the last argument, or an empty Variant when there is none. Any other call
      // reads the value, and only when the caller wants a result.
      if (flags & DISPATCH_PROPERTYPUT)
        FValue = args.empty() ? Variant() : args.back();
      else if (result)
        *result = FValue;
      return S_OK;
    }
    if (id == 3) {
      if (info) info->Description = u"failed";
      return DISP_E_EXCEPTION;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  Variant FValue;
};

class TSite final : public IActiveScriptSite {
 public:
  // Made anew with each site, so a value one input stores is not seen by the next.
  std::shared_ptr<IDispatch> Host = std::make_shared<THost>();
  HRESULT GetItemInfo(const String& name, uint32_t, std::shared_ptr<IDispatch>& item) override {
    if (name != u"Host") return TYPE_E_ELEMENTNOTFOUND;
    item = Host;
    return S_OK;
  }
  HRESULT OnScriptError(IActiveScriptError* error) override {
    TExcepInfo info;
    error->GetExceptionInfo(info);
    return S_OK;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once per process, before the first engine is made: 4194304 for string length, 262144 for
  // array elements.
  static const bool init = [] {
    RegisterVBScriptEngine();
    vbs::Limits().MaxStringLength = size_t{1} << 22;
    vbs::Limits().MaxArrayElements = size_t{1} << 18;
    return true;
  }();
  (void)init;
  const String text = FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  TSite site;
  IActiveScriptPtr engine = CreateActiveScript(u"VBScript");
  engine->InitNew();
  engine->SetScriptSite(&site);
  // The name must match the one GetItemInfo accepts. SCRIPTITEM_GLOBALMEMBERS lets a script call
  // Add without writing Host first.
  engine->AddNamedItem(u"Host", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
  engine->SetScriptState(SCRIPTSTATE_STARTED);
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  // The predicate also covers a script that finishes before this thread starts to wait.
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> guard(lock);
    if (!done.wait_for(guard, std::chrono::milliseconds(200), [&] { return finished; }))
      engine->InterruptScriptThread(SCRIPTTHREADID_ALL, TExcepInfo());
  });
  engine->ParseScriptText(text, 0, 0, 0, nullptr);
  {
    // Set under the lock, or the wake-up could fall between the watchdog's check and its sleep and
    // be lost.
    std::lock_guard<std::mutex> guard(lock);
    finished = true;
  }
  done.notify_all();
  // Joined before Close, so that no interrupt reaches a closed engine.
  watchdog.join();
  engine->Close();
  return 0;
}

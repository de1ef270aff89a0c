// The global functions every script sees, the named constants, the extra script members of every
// action, and the hooks through which a host with a user interface serves the functions that
// need one.
#pragma once

#include <functional>
#include <memory>

#include "core/reflection/InterfacedDispatchWrapper.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

// Host hooks. A host with a user interface assigns them at start-up, before any build thread
// runs; a console run leaves them empty. They are called on the thread of the calling script.
// The progress-total and build-status-with-colour hooks are the ones the host-display actions
// call (SetEstimatedProgressTotalMethod, SetBuildStatusMethodEx in SetStatusAndProgressActions.h).
using TSetMainFormCaptionMethod = std::function<void(const String& value)>;
using TQLCopyToClipBoard = std::function<void(const String& value)>;
using TQLGetClipBoardText = std::function<String()>;
using TSaveProjectMethod = std::function<void()>;
using TSetBuildStatusMethod = std::function<void(const String& value)>;
// A message box: the text, the caption and the style; answers the button pressed (mrOK ...).
using TQLMessageBoxMethod = std::function<int(const String& text, const String& caption, int style)>;

extern TSetMainFormCaptionMethod SetCaptionMethod;
extern TQLCopyToClipBoard QLCopyToClipBoardMethod;
extern TQLGetClipBoardText QLGetClipBoardTextMethod;
extern TSaveProjectMethod SaveProjectFromScriptMethod;
extern TSetBuildStatusMethod SetBuildStatusMethod;
extern TQLMessageBoxMethod QLMessageBoxMethod;

// What a function that needs a host hook raises when the hook is empty.
inline constexpr const Char* kNotAvailableFromCommandLine =
    u"This function is not available when running from the command line.";

// The global functions, each a member reached by name (script name = the name in the table of
// Functions.cpp). Without a host the dialogs give a fixed answer and never wait: BrowseForDirectory
// and BrowseForFile answer empty (as when cancelled); MessageBox and alert raise
// kNotAvailableFromCommandLine. Each failure is an exception inside the call, which the dispatch
// turns into a script error with its message. Thread-safety: stateless; the calls run on the
// thread of the calling script.
class TGlobalScriptFunctionsWrapper final : public TObject, public TQLInterfacedDispatchWrapper {
  QL_CLASS(TGlobalScriptFunctionsWrapper)

 public:
  // The text parts of a version number "a.b.c.d".
  static String ExtractMajorVer(const String& value);
  static String ExtractMinorVer(const String& value);
  static String ExtractReleaseVer(const String& value);
  static String ExtractBuildVer(const String& value);

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;
};

// A new instance of a registered global-wrapper class as the dispatch object a script engine adds
// with its members as global names; none when the class makes no dispatch object.
std::shared_ptr<IDispatch> CreateGlobalWrapper(const TClassInfo& wrapperClass);

namespace ScriptingFunctions {
// Registers the command-line builder's script procedures, the script members of every action,
// the global functions and the constants with the scripting service.
void RegisterScriptFunctions();
}  // namespace ScriptingFunctions

}  // namespace ql

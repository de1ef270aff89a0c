// The managed engines running the scripts of action-definition packages.
#include "core/scripting/ManagedEngine.h"
#include "core/variables/TriggerFiles.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

bool TQLManagedScriptEngine::ExecuteScript(TQLUserScriptCall& script, Variant& result, bool raise,
                                           const String& actionCommonScript, const String& packageCommonScript) {
  FErrorOccured.store(false);
  bool success = false;
  try {
    const IOVScriptParamCollectionPtr collection = CreateParamsCollection();
    if (!collection) throw Exception(u"The script engine has no parameter collection");
    const auto variables = std::make_shared<TQLVariablesPSDispatch>(FVariableNameSpace);
    collection->Add(u"KRVariables", Variant(std::shared_ptr<IDispatch>(variables)));
    collection->Add(u"QLVariables", Variant(std::shared_ptr<IDispatch>(variables)));
    collection->Add(u"QLTriggerFiles",
                    Variant(std::shared_ptr<IDispatch>(std::make_shared<TQLTriggerFilesPSDispatch>(TriggerFiles()))));
    for (const TQLUserScriptParam& p : script.Params) collection->Add(p.Name, p.Value);
    collection->Add(u"Result", Variant(true));
    // A line break ends the package's common script, so that its last line and the code's first
    // line stay two lines.
    String text = actionCommonScript + u"\r\n" + packageCommonScript;
    if (!packageCommonScript.empty()) text += u"\r\n";
    text += script.Code;
    success = InternalExecute(text, *collection);
    if (success)
      for (TQLUserScriptParam& p : script.Params)
        if (p.ByRef) p.Value = collection->GetValue(p.Name);
    result = collection->GetValue(u"Result");
  } catch (const Exception&) {
    if (raise) throw;
    return false;
  }
  return success;
}

}  // namespace ql

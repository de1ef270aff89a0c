// The VBScript and JavaScript engines running the scripts of action-definition packages.
#include "core/scripting/ActiveScriptingEngine.h"
#include "platform/activescript/ScriptingEngine.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

String UserScriptPositionText(int32_t line, int32_t character, int32_t actionStart, int32_t packageStart,
                              int32_t globalStart) {
  if (line == 0) return String();
  const int32_t firstStart = actionStart != -1 ? actionStart : packageStart != -1 ? packageStart : globalStart;
  const int32_t actionEnd = packageStart != -1 ? packageStart : globalStart;
  String text;
  if (firstStart == -1 || line <= firstStart)
    text = u"Line: " + IntToStr(line);
  else if (actionStart != -1 && (actionEnd == -1 || line <= actionEnd))
    text = u"In Action CommonScript, Line: " + IntToStr(line - actionStart);
  else if (packageStart != -1 && (globalStart == -1 || line <= globalStart))
    text = u"In Package Common Script, Line: " + IntToStr(line - packageStart);
  else
    text = u"In Project Global Script, Line: " + IntToStr(line - globalStart - 1);
  if (character != 0) text += u"\r\nChar : " + IntToStr(character);
  return text;
}

namespace {

bool IsJavaScriptLanguage(const String& language) { return SameText(language, u"JavaScript"); }

// JavaScript returns before Kind is looked at, since it has one form for procedures and functions.
// VBScript needs Kind to pair the header with the right footer.
String UserProcedureText(const TQLUserScriptCall& script, const String& language) {
  String names;
  const bool javaScript = IsJavaScriptLanguage(language);
  for (size_t i = 0; i < script.Params.size(); ++i) {
    if (i) names += u", ";
    names += script.Params[i].Name;
    // The underscore keeps the plain name from being a local of the function. The body's use of
    // that name then reaches the engine as a bare name, where FVarParamsList resolves it.
    if (javaScript && script.Params[i].ByRef) names += u"_";
  }
  if (javaScript) return u"function " + script.Name + u"(" + names + u") {\r\n" + script.Code + u"\r\n}";
  String header, footer;
  switch (script.Kind) {
    case TQLUserScriptKind::skFunction:
      header = u"Function ";
      footer = u"End Function";
      break;
    case TQLUserScriptKind::skProcedure:
      header = u"Sub ";
      footer = u"End Sub";
      break;
    // Thrown inside ExecuteScript's try block, so it is reported like a script error, with no
    // position.
    case TQLUserScriptKind::skStandalone: throw Exception(u"Wrong scripttype");
  }
  return header + script.Name + u"(" + names + u")\r\n" + script.Code + u"\r\n" + footer;
}

}  // namespace

bool TQLActiveScriptEngine::ExecuteScript(TQLUserScriptCall& script, Variant& result, bool,
                                          const String& actionCommonScript, const String& packageCommonScript) {
  TLockGuard lock(*this);
  FErrorString.clear();
  FErrorLine = 0;
  FErrorChar = 0;
  FVarParamsList.Clear();
  FVarParamsArray.clear();
  const String language = GetLanguage();
  const bool javaScript = IsJavaScriptLanguage(language);
  int32_t actionStart = -1, packageStart = -1, globalStart = -1;
  std::vector<std::shared_ptr<Variant>> holding(script.Params.size());
  bool success = true;
  try {
    std::vector<Variant> args(script.Params.size());
    for (size_t i = 0; i < script.Params.size(); ++i) {
      const TQLUserScriptParam& p = script.Params[i];
      if (!p.ByRef) {
        args[i] = p.Value;
      } else if (!javaScript) {
        // The holder keeps the variant alive for the whole call, and the argument refers to it.
        // What the script assigns lands there and is copied back after the run.
        holding[i] = std::make_shared<Variant>(p.Value);
        args[i] = Variant::Ref(holding[i]);
      } else {
        args[i] = p.Value;
        // Name and value go in at the same index, because the id handed to the script is built
        // from the name's position and later indexes the array.
        FVarParamsList.Add(p.Name);
        FVarParamsArray.push_back(p.Value);
      }
    }
    if (FScripter->GetLanguage() != language) {
      FScripter->SetActive(false);
      FScripter->SetLanguage(language);
    }
    InstallErrorHandler();
    FScripter->SetDisableDebugger(GetDisableDebugger());
    TStringList lines;
    lines.SetText(ProcessUseUnitLines(UserProcedureText(script, language), language));
    auto addSegment = [&](const String& text, int32_t& start) {
      if (text.empty()) return;
      lines.Add(String());
      start = lines.Count();
      TStringList segment;
      segment.SetText(ProcessUseUnitLines(text, language));
      lines.AddStrings(segment);
      lines.Add(u"\r\n");
    };
    addSegment(actionCommonScript, actionStart);
    addSegment(packageCommonScript, packageStart);
    lines.Add(String());
    globalStart = lines.Count();
    FScripter->SetScriptText(lines.Text());
    Variant value;
    if (script.Params.empty())
      FScripter->CallNoParamsMethod(script.Name, value);
    else
      FScripter->DispatchMethod(script.Name, args, value);
    result = value;
    // The error handler only records a script error, so it is raised here to reach the catch
    // below. Throwing before the copy loop leaves the caller's by-reference parameters as they
    // were.
    if (!FErrorString.empty()) throw Exception(FErrorString);
    success = !FScripter->GetRunFailed();
    for (size_t i = 0; i < script.Params.size(); ++i) {
      TQLUserScriptParam& p = script.Params[i];
      if (!p.ByRef) continue;
      if (!javaScript) {
        p.Value = *holding[i];
      } else {
        const int at = FVarParamsList.IndexOf(p.Name);
        if (at >= 0) p.Value = FVarParamsArray[static_cast<size_t>(at)];
      }
    }
  } catch (const Exception& e) {
    FVarParamsList.Clear();
    FVarParamsArray.clear();
    const String position = UserScriptPositionText(FErrorLine, FErrorChar, actionStart, packageStart, globalStart);
    // With no action set the failure goes to the caller as an exception. With one it goes to the
    // log and the result is false.
    if (!FAction)
      throw Exception(u"Error Executing script : " + script.Name + u"\r\n" + e.Message() + u"\r\n" + position);
    SendLogMessage(u"Error Executing script : " + script.Name, TStatusTag::Error);
    SendLogMessage(e.Message(), TStatusTag::Error);
    if (!position.empty()) SendLogMessage(position, TStatusTag::Error);
    return false;
  }
  FVarParamsList.Clear();
  FVarParamsArray.clear();
  return success;
}

}  // namespace ql

/*
 * Holds one process-wide callback for each kind of modal prompt and forwards the forms' calls to
 * it. Setting a hook replaces the previous one, and nullptr removes it. Each call looks up the
 * current hook, so the fallback applies again as soon as a hook is removed.
 */
#include "forms/Hooks.h"

namespace ql::forms {

namespace {

TErrorDialogHook& ErrorDialog() {
  static TErrorDialogHook hook;
  return hook;
}

TInfoMessageHook& InfoHook() {
  static TInfoMessageHook hook;
  return hook;
}

TInputQueryHook& InputQueryHook() {
  static TInputQueryHook hook;
  return hook;
}

TQuestionHook& QuestionHook() {
  static TQuestionHook hook;
  return hook;
}

}  // namespace

void SetErrorDialogHook(TErrorDialogHook hook) { ErrorDialog() = std::move(hook); }

void ShowErrorDialog(const String& message) {
  if (ErrorDialog()) ErrorDialog()(message);
}

void SetInfoMessageHook(TInfoMessageHook hook) { InfoHook() = std::move(hook); }

void ShowInfoMessage(const String& message) {
  if (InfoHook()) InfoHook()(message);
}

void SetInputQueryHook(TInputQueryHook hook) { InputQueryHook() = std::move(hook); }

bool InputQuery(const String& caption, const String& prompt, String& value) {
  // Without a hook value keeps what the caller put in.
  return InputQueryHook() ? InputQueryHook()(caption, prompt, value) : false;
}

void SetQuestionHook(TQuestionHook hook) { QuestionHook() = std::move(hook); }

TQuestionAnswer AskYesNoCancel(const String& title, const String& text) {
  return QuestionHook() ? QuestionHook()(title, text) : TQuestionAnswer::qaCancel;
}

}  // namespace ql::forms

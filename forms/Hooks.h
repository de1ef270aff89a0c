// The host's answers to the forms' modal questions: error dialogs, input boxes and Yes/No/Cancel
// questions. A host without a display installs none: errors go unseen and questions are cancelled.
// Thread-safety: hooks are set at start-up, before any form runs.
#pragma once

#include <cstdint>
#include <functional>

#include "base/Text.h"

namespace ql::forms {

using TErrorDialogHook = std::function<void(const String& message)>;
void SetErrorDialogHook(TErrorDialogHook hook);
void ShowErrorDialog(const String& message);

// A message that reports success ("Selections Saved.").
using TInfoMessageHook = std::function<void(const String& message)>;
void SetInfoMessageHook(TInfoMessageHook hook);
void ShowInfoMessage(const String& message);

// True when confirmed, with the answer in value.
using TInputQueryHook = std::function<bool(const String& caption, const String& prompt, String& value)>;
void SetInputQueryHook(TInputQueryHook hook);
bool InputQuery(const String& caption, const String& prompt, String& value);

enum class TQuestionAnswer : uint8_t { qaYes, qaNo, qaCancel };
using TQuestionHook = std::function<TQuestionAnswer(const String& title, const String& text)>;
void SetQuestionHook(TQuestionHook hook);
// A Yes/No/Cancel question; qaCancel without a host.
TQuestionAnswer AskYesNoCancel(const String& title, const String& text);

}  // namespace ql::forms

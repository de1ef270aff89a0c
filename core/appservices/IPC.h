// Requests between running instances: close a project (quietly or by force), reload packages.
//
// The messages are broadcast to every running instance of the same user; the project travels as
// the hash of its absolute, lower-cased path. All functions are thread-safe.
#pragma once

#include <cstdint>

#include "base/Text.h"
#include "platform/win/WindowMessages.h"

namespace ql {

enum TQLCloseMessageType { qlNotCloseMessage = 0, qlCloseNiceMessage = 1, qlForceCloseMessage = 2 };

// The ELF (PJW) hash over the UTF-16 code units of text.
uint32_t ElfHash(StringView text);
// The hash that names a project file on the wire: of its absolute path, lower-cased.
uint32_t QLProjectFileHash(StringView projectFile);

// Asks the other instances to close projectFile; wParam identifies the sender.
void QLSendBroadcastCloseRequest(StringView projectFile, bool force, WPARAM wParam);
// Whether message asks this instance (identified by ownWParam) to close projectFile, and how.
TQLCloseMessageType QLCheckForCloseQuillonRequest(const TMessage& message, StringView projectFile, WPARAM ownWParam);
void QLSendReloadPackagesMessage();
bool QLMessageIsPackageReloadRequest(const TMessage& message);

}  // namespace ql

// Close and reload requests between running instances.
#include "core/appservices/IPC.h"

#include <unistd.h>

#include <climits>
#include <vector>

namespace ql {

namespace {

// The three are registered together, in this order, as every instance does, so that they get the
// same numbers everywhere; on the first use rather than when the library loads.
struct TIpcMessages {
  UINT QuietClose = RegisterWindowMessage(u"Quillon8 Quiet Close Message");
  UINT ForceClose = RegisterWindowMessage(u"Quillon8 Force Close Message");
  UINT ReloadPackages = RegisterWindowMessage(u"Quillon8 Reload Packages Message");
};

const TIpcMessages& IpcMessages() {
  static const TIpcMessages messages;
  return messages;
}

constexpr int kCloseTimeoutMs = 5000;
constexpr int kReloadTimeoutMs = 1500;

bool IsLetter(Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Absolute form with '/' separators and "." and ".." resolved; a drive-letter path counts as
// absolute so that paths written on Windows hash alike.
String AbsolutePath(StringView path) {
  String text(path);
  for (Char& c : text)
    if (c == u'\\') c = u'/';
  String root;
  if (text.size() >= 2 && IsLetter(text[0]) && text[1] == u':') {
    root = text.substr(0, 2);
    text.erase(0, 2);
  } else if (text.empty() || text[0] != u'/') {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer)) text = FromUtf8(buffer) + u"/" + text;
  }
  std::vector<String> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'/', start);
    if (end == String::npos) end = text.size();
    String part = text.substr(start, end - start);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  String result = root;
  for (const String& part : parts) result += u"/" + part;
  return result.empty() || result == root ? root + u"/" : result;
}

}  // namespace

uint32_t ElfHash(StringView text) {
  uint32_t h = 0;
  for (Char c : text) {
    h = (h << 4) + c;
    uint32_t g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

uint32_t QLProjectFileHash(StringView projectFile) { return ElfHash(AsciiLower(AbsolutePath(projectFile))); }

void QLSendBroadcastCloseRequest(StringView projectFile, bool force, WPARAM wParam) {
  BroadcastWindowMessage(force ? IpcMessages().ForceClose : IpcMessages().QuietClose, wParam,
                         static_cast<LPARAM>(QLProjectFileHash(projectFile)), kCloseTimeoutMs);
}

TQLCloseMessageType QLCheckForCloseQuillonRequest(const TMessage& message, StringView projectFile, WPARAM ownWParam) {
  const TIpcMessages& messages = IpcMessages();
  if (message.Msg != messages.QuietClose && message.Msg != messages.ForceClose) return qlNotCloseMessage;
  if (message.WParam == ownWParam) return qlNotCloseMessage;
  if (message.LParam != static_cast<LPARAM>(QLProjectFileHash(projectFile))) return qlNotCloseMessage;
  return message.Msg == messages.ForceClose ? qlForceCloseMessage : qlCloseNiceMessage;
}

void QLSendReloadPackagesMessage() { BroadcastWindowMessage(IpcMessages().ReloadPackages, 0, 0, kReloadTimeoutMs); }

bool QLMessageIsPackageReloadRequest(const TMessage& message) { return message.Msg == IpcMessages().ReloadPackages; }

}  // namespace ql

// Trigger files: the entries, the list, its two sources and the process-wide instance.
#include "core/variables/TriggerFiles.h"


#include "core/foundation/XML.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Element text: ampersand and angle brackets as entities, quotes kept.
String EscapeText(StringView text) {
  String out;
  // Each source character is handled once, so the ampersand of an entity just written is not
  // escaped again: "x < y & z" becomes "x &lt; y &amp; z".
  for (Char c : StripInvalidXML(text)) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Attribute value: characters XML cannot carry removed, the five markup characters as entities.
String EscapeAttribute(StringView text) {
  const String stripped = StripInvalidXML(text);
  String out;
  // Walks the text and its stripped copy by one index. This relies on StripInvalidXML keeping the
  // length, so that a replaced character shows as a difference at its own position.
  for (size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    if (stripped[i] != c) continue;  // replaced by a space: not carried by XML
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'\'': out += u"&apos;"; break;
      case u'"': out += u"&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Guards the pointer held by ProcessTriggerFiles, not the content of the list, which has its own
// lock. As a function-local static it is made on first use.
std::mutex& ProcessLock() {
  static std::mutex lock;
  return lock;
}
// Returns a reference so that callers can fill or reset the pointer; hold ProcessLock while using
// it.
std::shared_ptr<TQLTriggerFiles>& ProcessTriggerFiles() {
  static std::shared_ptr<TQLTriggerFiles> files;
  return files;
}

}  // namespace

TQLTriggerFileInfo::TQLTriggerFileInfo(String fileName, String version, String userName, String action, String comment)
    : FFileName(std::move(fileName)),
      FVersion(std::move(version)),
      FUserName(std::move(userName)),
      FAction(std::move(action)),
      FComment(std::move(comment)) {}

// The version is left out, and empty fields keep their separators, as in "src/b.pas|Added||".
String TQLTriggerFileInfo::ToString() const { return FFileName + u"|" + FAction + u"|" + FUserName + u"|" + FComment; }

// Builds the same element shape that LoadFromFile selects, so a written entry can be read back
// once it stands inside the trigger document.
String TQLTriggerFileInfo::ToXMLString() const {
  String xml = u"<FileModificationItem name=\"" + EscapeAttribute(FFileName) + u"\"><values>";
  auto value = [&xml](StringView type, const String& text) {
    // An empty field gets no element; LoadFromFile reads a missing one as empty text again.
    if (!text.empty()) xml += u"<value type=\"" + String(type) + u"\">" + EscapeText(text) + u"</value>";
  };
  value(u"Version", FVersion);
  value(u"Action", FAction);
  value(u"User", FUserName);
  value(u"Comment", FComment);
  return xml + u"</values></FileModificationItem>";
}

// The numbers must match the cases of InvokeMethodOrGet below. Names match in any case, so
// "tostring" gives 100.
DISPID TQLTriggerFileInfo::GetIDOfName(const String& name) {
  static const std::pair<const Char*, DISPID> kNames[] = {{u"ToString", 100}, {u"FileName", 101}, {u"Version", 102},
                                                          {u"UserName", 103}, {u"Comment", 104},  {u"Action", 105}};
  for (const auto& [n, id] : kNames)
    if (SameText(name, n)) return id;
  return DISPID_UNKNOWN;
}

bool TQLTriggerFileInfo::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>&) {
  switch (id) {
    case 100: result = ToString(); return true;
    case 101: result = FFileName; return true;
    case 102: result = FVersion; return true;
    case 103: result = FUserName; return true;
    case 104: result = FComment; return true;
    case 105: result = FAction; return true;
    default: return false;
  }
}

int TQLTriggerFiles::GetCount() const {
  std::lock_guard<std::mutex> guard(FLock);
  return static_cast<int>(FItems.size());
}

bool TQLTriggerFiles::LoadFromFile(const String& fileName) {
  TFileStatus status;
  // These checks run before the list is touched: an empty name, a missing file or a directory
  // keeps the earlier entries.
  if (fileName.empty() || !CurrentFileSystem().Stat(ToUtf8(fileName), status) || !status.IsRegular()) return false;
  std::lock_guard<std::mutex> guard(FLock);
  // From here on the old entries are gone, so a document that fails to load leaves an empty list.
  FItems.clear();
  TXMLDocument doc;
  if (!doc.Load(fileName)) return false;
  FFileName = fileName;
  TXMLNode root = doc.DocumentElement();
  if (root && root.HasAttribute(u"TriggerName")) FTriggerName = root.GetAttribute(u"TriggerName");
  // The path starts at the document node and therefore names the root element itself.
  for (const TXMLNode& item : doc.AsNode().SelectNodes(u"TriggerOutput/ArrayOfModifications/FileModificationItem")) {
    String version, user, action, comment;
    bool haveVersion = false, haveUser = false, haveAction = false, haveComment = false;
    for (const TXMLNode& value : item.SelectNodes(u"values/value")) {
      const String type = value.GetAttribute(u"type");
      auto take = [&](StringView name, bool& have, String& target) {
        // The first value of a type counts. The flag, not the text, records that it was seen, so
        // an empty first "User" still shuts out a later one.
        if (!have && type == name) {
          have = true;
          target = value.Text();
        }
      };
      take(u"Version", haveVersion, version);
      take(u"User", haveUser, user);
      take(u"Action", haveAction, action);
      take(u"Comment", haveComment, comment);
    }
    FItems.push_back(std::make_shared<TQLTriggerFileInfo>(item.GetAttribute(u"name"), version, user, action, comment));
  }
  return true;
}

bool TQLTriggerFiles::LoadFromHalyardContext(const IHalyardContextPtr& context) {
  auto build = context ? context->GetBuild() : nullptr;
  auto changeSets = build ? build->GetChangesSet() : nullptr;
  // Without a context, a build or any change set the current entries stay as they are.
  if (!changeSets || changeSets->GetCount() == 0) return false;
  // Collected outside the lock and moved in at the end, so readers see either the old list or the
  // complete new one.
  std::vector<IQLTriggerFileInfoPtr> items;
  for (int i = 0; i < changeSets->GetCount(); ++i) {
    auto changeSet = changeSets->GetChangeSets(i);
    if (!changeSet) continue;
    String userName;
    if (auto user = changeSet->GetUser()) {
      userName = user->GetFullname();
      // The login-style name stands in when there is no full name; a change set without a user
      // gives an empty one.
      if (userName.empty()) userName = user->GetName();
    }
    auto files = changeSet->GetFiles();
    // The files pointer is part of the condition, so a change set without files adds nothing.
    for (int k = 0; files && k < files->GetCount(); ++k) {
      auto file = files->GetFiles(k);
      if (!file) continue;
      items.push_back(std::make_shared<TQLTriggerFileInfo>(file->GetRelativePathToFile(),
                                                           changeSet->GetRepoChangeSetID(), userName,
                                                           file->GetActionName(), changeSet->GetComment()));
    }
  }
  std::lock_guard<std::mutex> guard(FLock);
  FItems = std::move(items);
  return true;
}

IQLTriggerFileInfoPtr TQLTriggerFiles::GetItem(int index) const {
  std::lock_guard<std::mutex> guard(FLock);
  // Out of range gives null instead of an exception, and callers have to check for it.
  if (index < 0 || index >= static_cast<int>(FItems.size())) return nullptr;
  return FItems[static_cast<size_t>(index)];
}

void TQLTriggerFiles::Add(const String& fileName, const String& version, const String& userName, const String& action,
                          const String& comment) {
  auto item = std::make_shared<TQLTriggerFileInfo>(fileName, version, userName, action, comment);
  std::lock_guard<std::mutex> guard(FLock);
  FItems.push_back(std::move(item));
}

String TQLTriggerFiles::ToString() const {
  std::lock_guard<std::mutex> guard(FLock);
  String out;
  // Each entry ends with a line break, the last one included; an empty list gives an empty text.
  for (const IQLTriggerFileInfoPtr& item : FItems) out += item->ToString() + u"\r\n";
  return out;
}

String TQLTriggerFiles::GetFileName() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FFileName;
}

String TQLTriggerFiles::GetTriggerName() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FTriggerName;
}

DISPID TQLTriggerFiles::GetIDOfName(const String& name) {
  // Keep these numbers in step with the cases of InvokeMethodOrGet.
  static const std::pair<const Char*, DISPID> kNames[] = {
      {u"Item", 100}, {u"Count", 101}, {u"ToString", 102}, {u"FileName", 103}, {u"TriggerName", 104}};
  for (const auto& [n, id] : kNames)
    if (SameText(name, n)) return id;
  return DISPID_UNKNOWN;
}

bool TQLTriggerFiles::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  switch (id) {
    case 100: {
      CheckArgCount(args, 1);
      // GetItem returns the entry's interface, while the script needs its IDispatch; the cast to
      // the concrete class leads from one to the other, and a null item passes through it.
      auto item = std::dynamic_pointer_cast<TQLTriggerFileInfo>(GetItem(args[0].AsInteger()));
      result = Variant(std::shared_ptr<IDispatch>(item));  // an empty object out of range
      return true;
    }
    // The getters take FLock themselves. Do not hold it here, since std::mutex cannot be locked
    // twice by one thread.
    case 101: result = GetCount(); return true;
    case 102: result = ToString(); return true;
    case 103: result = GetFileName(); return true;
    case 104: result = GetTriggerName(); return true;
    default: return false;
  }
}

std::shared_ptr<TQLTriggerFiles> TriggerFiles() {
  std::lock_guard<std::mutex> guard(ProcessLock());
  auto& files = ProcessTriggerFiles();
  // Created under the process lock, so two first callers on different threads get the same list.
  if (!files) files = std::make_shared<TQLTriggerFiles>();
  return files;
}

void TriggerFilesShutDown() {
  std::lock_guard<std::mutex> guard(ProcessLock());
  // Drops only the process's own reference; whoever still holds the list keeps it alive.
  ProcessTriggerFiles().reset();
}

}  // namespace ql

// The options store: one in-memory INI document per file and process, and the stores over it.
#include "core/appservices/options/Store.h"

#include <mutex>

#include "base/Exception.h"
#include "core/foundation/Diagnostics.h"
#include "core/foundation/FileMutex.h"
#include "core/foundation/Strings.h"
#include "core/foundation/Utils.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/IniFiles.h"

namespace ql {

namespace {

constexpr uint32_t kMachineLoadTimeout = 10000;
constexpr uint32_t kUserLoadTimeout = 40000;
constexpr uint32_t kCommitTimeout = 20000;
constexpr StringView kEscapedCrLf = u"{[CRLF]}";

}  // namespace

// The shared document of one INI file, with what this process changed in it since the last
// commit, in order, so that a commit can replay exactly those changes onto the file as it is then.
class TOptionDocument {
 public:
  struct TChange {
    bool Erase;  // false: a written value
    String Section, Key, Value;
  };

  explicit TOptionDocument(String fileName) : FileName(std::move(fileName)) {}

  const String FileName;
  std::mutex Lock;  // around every use of Ini and Changes
  std::unique_ptr<TMemIniFile> Ini;
  std::vector<TChange> Changes;
};

namespace {

std::mutex& CreationLock() {
  static std::mutex lock;
  return lock;
}

// Guards the two slots, so that a document once there is handed out without the creation lock.
std::mutex& SlotLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<TOptionDocument>& Slot(TQLOptionType optionType) {
  static std::shared_ptr<TOptionDocument> user, machine;
  return optionType == ktMachine ? machine : user;
}

std::unique_ptr<TMemIniFile> LoadIni(const String& fileName) {
  return std::make_unique<TMemIniFile>(fileName, TEncoding::UTF8());
}

std::shared_ptr<TOptionDocument> GetDocument(TQLOptionType optionType) {
  {
    std::lock_guard slot(SlotLock());
    if (Slot(optionType)) return Slot(optionType);
  }
  std::lock_guard creation(CreationLock());
  {
    std::lock_guard slot(SlotLock());
    if (Slot(optionType)) return Slot(optionType);
  }
  auto document = std::make_shared<TOptionDocument>(optionType == ktMachine ? GetProductIniFileName()
                                                                            : GetProductUserIniFileName());
  TFileMutex mutex;
  mutex.SetTimeout(optionType == ktMachine ? kMachineLoadTimeout : kUserLoadTimeout);
  mutex.Acquire(document->FileName);
  const std::string path = ToUtf8(document->FileName);
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) CurrentFileSystem().MakeDirectory(path.substr(0, slash));
  document->Ini = LoadIni(document->FileName);
  mutex.Release();
  std::lock_guard slot(SlotLock());
  Slot(optionType) = document;
  return document;
}

}  // namespace

void ReleaseOptionDocuments() {
  std::lock_guard creation(CreationLock());
  std::lock_guard slot(SlotLock());
  Slot(ktUser).reset();
  Slot(ktMachine).reset();
}

IQLOptionsReaderPtr NewOptionsReader(TQLOptionType optionType) { return std::make_shared<TQLOptionsStore>(optionType); }

IQLOptionsWriterPtr NewOptionsWriter(TQLOptionType optionType) { return std::make_shared<TQLOptionsStore>(optionType); }

// ---- TQLOptionsStore

TQLOptionsStore::TQLOptionsStore(TQLOptionType optionType)
    : FOptionType(optionType), FDocument(GetDocument(optionType)) {}

TQLOptionsStore::~TQLOptionsStore() {
  if (!FModified) return;
  // Nothing may escape a destructor, but a lost save must not go unnoticed: it is logged, and
  // the changes stay pending in the document for the next commit of any store.
  try {
    Commit();
  } catch (const Exception& e) {
    TDiagnostics::Log()->Error(u"Options not saved to " + FDocument->FileName + u": " + e.Message());
  } catch (const std::exception& e) {
    TDiagnostics::Log()->Error(u"Options not saved to " + FDocument->FileName + u": " + FromUtf8(e.what()));
  }
}

void TQLOptionsStore::CheckKey() const {
  if (FCurrentKey.empty()) throw Exception(u"Key Name not set!");
}

void TQLOptionsStore::EraseCurrentSection() {
  std::lock_guard lock(FDocument->Lock);
  if (FDocument->Ini->SectionExists(FCurrentKey)) FModified = true;
  FDocument->Ini->EraseSection(FCurrentKey);
  FDocument->Changes.push_back({true, FCurrentKey, String(), String()});
}

void TQLOptionsStore::SetKey(const String& key, bool erase) {
  FCurrentKey = key;
  if (erase) EraseCurrentSection();
}

void TQLOptionsStore::PushKey(const String& key, bool erase) {
  if (FCurrentKey.empty()) {
    FCurrentKey = key;
  } else {
    FKeyStack.push_back(FCurrentKey);
    FCurrentKey = FCurrentKey + u"_" + key;
  }
  if (erase) EraseCurrentSection();
}

void TQLOptionsStore::PopKey() {
  if (FKeyStack.empty()) {
    FCurrentKey.clear();
    return;
  }
  FCurrentKey = std::move(FKeyStack.back());
  FKeyStack.pop_back();
}

bool TQLOptionsStore::HasKey(const String& key) const {
  std::lock_guard lock(FDocument->Lock);
  return FDocument->Ini->SectionExists(key);
}

void TQLOptionsStore::Commit() {
  TOptionDocument& document = *FDocument;
  std::lock_guard lock(document.Lock);
  TFileMutex mutex;
  mutex.SetTimeout(kCommitTimeout);
  mutex.Acquire(document.FileName);
  // The file as other processes left it, with this process's changes replayed on top; until the
  // write has succeeded the old document and its pending changes stay as they were.
  std::unique_ptr<TMemIniFile> fresh = LoadIni(document.FileName);
  for (const auto& change : document.Changes) {
    if (change.Erase)
      fresh->EraseSection(change.Section);
    else
      fresh->WriteString(change.Section, change.Key, change.Value);
  }
  fresh->UpdateFile();
  mutex.Release();
  document.Ini = std::move(fresh);
  document.Changes.clear();
  FModified = false;
}

// Reads and writes share the key check; a write with no name does nothing.
template <class Write>
void TQLOptionsStore::DoWrite(const String& name, Write&& write) {
  CheckKey();
  if (name.empty()) return;
  std::lock_guard lock(FDocument->Lock);
  TMemIniFile& ini = *FDocument->Ini;
  write(ini);
  FDocument->Changes.push_back({false, FCurrentKey, name, ini.ReadString(FCurrentKey, name, u"")});
  FModified = true;
}

#define QL_STORE_READ(Name, Type)                            \
  Type TQLOptionsStore::Name(const String& name, Type def) { \
    CheckKey();                                              \
    std::lock_guard lock(FDocument->Lock);                   \
    return FDocument->Ini->Name(FCurrentKey, name, def);     \
  }
QL_STORE_READ(ReadBool, bool)
QL_STORE_READ(ReadDate, TDateTime)
QL_STORE_READ(ReadDateTime, TDateTime)
QL_STORE_READ(ReadFloat, double)
QL_STORE_READ(ReadInteger, int32_t)
QL_STORE_READ(ReadTime, TDateTime)
#undef QL_STORE_READ

#define QL_STORE_WRITE(Name, Type)                                                \
  void TQLOptionsStore::Name(const String& name, Type value) {                    \
    DoWrite(name, [&](TMemIniFile& ini) { ini.Name(FCurrentKey, name, value); }); \
  }
QL_STORE_WRITE(WriteBool, bool)
QL_STORE_WRITE(WriteDate, TDateTime)
QL_STORE_WRITE(WriteDateTime, TDateTime)
QL_STORE_WRITE(WriteFloat, double)
QL_STORE_WRITE(WriteInteger, int32_t)
QL_STORE_WRITE(WriteTime, TDateTime)
#undef QL_STORE_WRITE

String TQLOptionsStore::ReadString(const String& name, const String& defaultValue) {
  CheckKey();
  std::lock_guard lock(FDocument->Lock);
  return FastReplace(FDocument->Ini->ReadString(FCurrentKey, name, defaultValue), kEscapedCrLf, kCrLf, true);
}

void TQLOptionsStore::WriteString(const String& name, const String& value) {
  const String escaped = FastReplace(value, kCrLf, kEscapedCrLf, true);
  DoWrite(name, [&](TMemIniFile& ini) { ini.WriteString(FCurrentKey, name, escaped); });
}

void TQLOptionsStore::ReadCurrentSectionNames(TStringList* names) {
  if (!names) AssertionFailed("Assertion failure", "Orvel.Core.Options.Store", __LINE__);
  CheckKey();
  std::lock_guard lock(FDocument->Lock);
  FDocument->Ini->ReadSection(FCurrentKey, *names);
}

void TQLOptionsStore::GetSectionNames(TStringList* names) {
  if (!names) AssertionFailed("Assertion failure", "Orvel.Core.Options.Store", __LINE__);
  std::lock_guard lock(FDocument->Lock);
  FDocument->Ini->ReadSections(*names);
}

bool TQLOptionsStore::ValueExists(const String& name) {
  CheckKey();
  if (name.empty()) return false;
  std::lock_guard lock(FDocument->Lock);
  return FDocument->Ini->ValueExists(FCurrentKey, name);
}

String TQLOptionsStore::GetFilename() const { return FDocument ? FDocument->FileName : String(); }

}  // namespace ql

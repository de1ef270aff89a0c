// An in-memory options store: one document per option type, sections and value names found
// without case and kept in insertion order. Commit keeps everything in memory.
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "base/Exception.h"
#include "core/appservices/options/Interfaces.h"
#include "core/foundation/Strings.h"
#include "core/foundation/Utils.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

constexpr StringView kCrLf = u"\r\n";
// Text that already contains this marker when written reads back as a line break, because
// ReadString cannot tell it from an escaped pair.
constexpr StringView kCrLfEscape = u"{[CRLF]}";

struct TSection {
  String name;
  std::vector<std::pair<String, String>> values;
};

struct TDocument {
  std::vector<TSection> sections;

  // Null when no section matches. The pointer goes into the vector, so adding or erasing a section
  // can invalidate it.
  TSection* Find(StringView name) {
    for (auto& s : sections)
      if (SameText(s.name, name)) return &s;
    return nullptr;
  }
  // Removing the first match is enough: Write adds a section only after Find fails, so names stay
  // unique. An unknown name changes nothing.
  void Erase(StringView name) {
    for (auto it = sections.begin(); it != sections.end(); ++it) {
      if (SameText(it->name, name)) {
        sections.erase(it);
        return;
      }
    }
  }
};

// Guards the two document slots only. Reads and writes of sections take no lock, so threads whose
// stores share a document must take turns.
std::mutex& DocumentLock() {
  static std::mutex lock;
  return lock;
}

// Returns a reference to the slot itself, so hold DocumentLock while using it.
std::shared_ptr<TDocument>& Document(TQLOptionType type) {
  static std::shared_ptr<TDocument> documents[2];
  return documents[type == ktMachine ? 1 : 0];
}

// Creates the document on first use. The caller gets shared ownership, so its store keeps working
// on the same document even after ReleaseOptionDocuments.
std::shared_ptr<TDocument> SharedDocument(TQLOptionType type) {
  std::lock_guard guard(DocumentLock());
  auto& doc = Document(type);
  if (!doc) doc = std::make_shared<TDocument>();
  return doc;
}

class TStandInStore final : public IQLOptionsReader, public IQLOptionsWriter {
 public:
  explicit TStandInStore(TQLOptionType type) : FType(type), FDocument(SharedDocument(type)) {}

  // The stack is left alone, so a later PopKey still returns to the key that the last PushKey
  // saved.
  void SetKey(const String& key, bool erase) override {
    FKey = key;
    if (erase) FDocument->Erase(key);
  }
  void PushKey(const String& key, bool erase) override {
    // With no current key there is nothing to save. Pushing A, B and C gives A, A_B and A_B_C with
    // two saved keys; three pops then give A_B, A and, from the empty stack, no key.
    if (FKey.empty()) return SetKey(key, erase);
    FStack.insert(FStack.begin(), FKey);
    FKey = FKey + u"_" + key;
    if (erase) FDocument->Erase(FKey);
  }
  void PopKey() override {
    if (FStack.empty()) {
      FKey.clear();
      return;
    }
    FKey = FStack.front();
    FStack.erase(FStack.begin());
  }
  TQLOptionType GetOptionType() const override { return FType; }
  bool HasKey(const String& key) const override { return FDocument->Find(key) != nullptr; }
  void Commit() override {}

  bool ReadBool(const String& name, bool defaultValue) override {
    int32_t v = 0;
    const String* raw = Raw(name);
    // A stored 2 reads as true; text that does not parse as an integer gives the default.
    return raw && TryStrToInt(*raw, v) ? v != 0 : defaultValue;
  }
  // The time part is not cut off: a stored date with a time comes back with both.
  TDateTime ReadDate(const String& name, TDateTime defaultValue) override { return ReadDateTime(name, defaultValue); }
  TDateTime ReadDateTime(const String& name, TDateTime defaultValue) override {
    TDateTime v = 0;
    const String* raw = Raw(name);
    return raw && TryStrToDateTime(*raw, v) ? v : defaultValue;
  }
  double ReadFloat(const String& name, double defaultValue) override {
    double v = 0;
    const String* raw = Raw(name);
    return raw && TryStrToFloat(*raw, v) ? v : defaultValue;
  }
  int32_t ReadInteger(const String& name, int32_t defaultValue) override {
    int32_t v = 0;
    const String* raw = Raw(name);
    return raw && TryStrToInt(*raw, v) ? v : defaultValue;
  }
  String ReadString(const String& name, const String& defaultValue) override {
    const String* raw = Raw(name);
    // The default is unescaped too, so a default of a{[CRLF]}b comes back with a real line break.
    return FastReplace(raw ? *raw : defaultValue, kCrLfEscape, kCrLf, true);
  }
  TDateTime ReadTime(const String& name, TDateTime defaultValue) override { return ReadDateTime(name, defaultValue); }
  void ReadCurrentSectionNames(TStringList* names) override {
    CheckKey();
    names->Clear();
    if (TSection* s = FDocument->Find(FKey))
      for (auto& v : s->values) names->Add(v.first);
  }
  void GetSectionNames(TStringList* names) override {
    names->Clear();
    for (auto& s : FDocument->sections) names->Add(s.name);
  }
  bool ValueExists(const String& name) override {
    // The key is checked before the name, so an empty name raises without a key and gives false
    // with one.
    CheckKey();
    return !name.empty() && Raw(name) != nullptr;
  }

  void WriteBool(const String& name, bool value) override { Write(name, value ? u"1" : u"0"); }
  void WriteDate(const String& name, TDateTime value) override { WriteDateTime(name, value); }
  void WriteDateTime(const String& name, TDateTime value) override { Write(name, DateTimeToStr(value)); }
  void WriteFloat(const String& name, double value) override { Write(name, FloatToStr(value)); }
  void WriteInteger(const String& name, int32_t value) override { Write(name, IntToStr(value)); }
  void WriteString(const String& name, const String& value) override {
    Write(name, FastReplace(value, kCrLf, kCrLfEscape, true));
  }
  void WriteTime(const String& name, TDateTime value) override { WriteDateTime(name, value); }
  String GetFilename() const override {
    return FType == ktMachine ? GetProductIniFileName() : GetProductUserIniFileName();
  }

 private:
  void CheckKey() const {
    if (FKey.empty()) throw Exception(u"Key Name not set!");
  }
  // Null means missing, which keeps an empty stored value distinct from none. Use the pointer
  // before the next write or erase, which may move or free the string.
  const String* Raw(const String& name) {
    CheckKey();
    if (TSection* s = FDocument->Find(FKey))
      for (auto& v : s->values)
        if (SameText(v.first, name)) return &v.second;
    return nullptr;
  }
  void Write(const String& name, const String& value) {
    CheckKey();
    if (name.empty()) return;
    TSection* s = FDocument->Find(FKey);
    // A section comes into being with its first value, so HasKey stays false after SetKey alone.
    if (!s) s = &FDocument->sections.emplace_back(TSection{FKey, {}});
    for (auto& v : s->values) {
      if (SameText(v.first, name)) {
        // Overwriting in place keeps the value's position and the spelling its name was first
        // written with.
        v.second = value;
        return;
      }
    }
    s->values.emplace_back(name, value);
  }

  TQLOptionType FType;
  std::shared_ptr<TDocument> FDocument;
  String FKey;
  std::vector<String> FStack;
};

}  // namespace

// Each call makes a store with its own key and stack over the shared document, so a reader sees a
// writer's values without a Commit.
IQLOptionsReaderPtr NewOptionsReader(TQLOptionType optionType) { return std::make_shared<TStandInStore>(optionType); }
IQLOptionsWriterPtr NewOptionsWriter(TQLOptionType optionType) { return std::make_shared<TStandInStore>(optionType); }

// Drops only the slots' references: later stores start from new, empty documents, while existing
// ones keep the old.
void ReleaseOptionDocuments() {
  std::lock_guard guard(DocumentLock());
  Document(ktUser).reset();
  Document(ktMachine).reset();
}

}  // namespace ql

// Environment blocks for child processes.
#include "core/process/Environment.h"

#include "platform/rtl/Environment.h"

namespace ql {

namespace {
// The result points into entry and is valid only while that string lives unchanged. An entry
// without "=" counts as all name.
StringView NameOf(const String& entry) {
  const size_t eq = entry.find(u'=');
  return eq == String::npos ? StringView(entry) : StringView(entry).substr(0, eq);
}
}  // namespace

// The inherited environment is loaded first so that the list's lines override it; loading clears
// whatever was there before.
TEnvBlock::TEnvBlock(const TStringList* list) {
  LoadCurrentEnvironmentBlock();
  ApplyValues(list);
}

void TEnvBlock::Clear() {
  FVariables.clear();
  FData.clear();
  FPointers.clear();
  FChanged = true;
}

void TEnvBlock::LoadCurrentEnvironmentBlock() {
  Clear();
  for (String& entry : TEnvironment::Snapshot()) {
    // Entries that are empty or hold only spaces and tabs are dropped.
    if (entry.find_first_not_of(u" \t") == String::npos) continue;
    FVariables.push_back(std::move(entry));
  }
}

int TEnvBlock::IndexOfName(const String& name) const {
  for (size_t i = 0; i < FVariables.size(); ++i)
    if (NameOf(FVariables[i]) == name) return static_cast<int>(i);
  return -1;
}

// A replaced variable keeps its place in the list, while a new one goes to the end.
void TEnvBlock::AddOrSet(const String& name, const String& value) {
  const int index = IndexOfName(name);
  if (index < 0)
    FVariables.push_back(name + u"=" + value);
  else if (value.empty())
    FVariables.erase(FVariables.begin() + index);
  else
    FVariables[static_cast<size_t>(index)] = name + u"=" + value;
  FChanged = true;
}

void TEnvBlock::ApplyValues(const TStringList* list) {
  if (!list) return;
  for (int i = 0; i < list->Count(); ++i) {
    const String& line = (*list)[i];
    const size_t eq = line.find(u'=');
    if (eq == String::npos) continue;
    // Lines are applied in order, so the last one for a name wins. Only the first "=" splits:
    // "K=v=w" sets K to "v=w".
    AddOrSet(line.substr(0, eq), line.substr(eq + 1));
  }
}

void TEnvBlock::RemoveVariable(const String& name) {
  const int index = IndexOfName(name);
  if (index < 0) return;
  FVariables.erase(FVariables.begin() + index);
  FChanged = true;
}

void TEnvBlock::Build() {
  // FPointers holds at least the closing null after a build, so an empty environment also counts
  // as built. While nothing changes, callers get the same array again.
  if (!FChanged && !FPointers.empty()) return;
  FData.clear();
  FData.reserve(FVariables.size());
  for (const String& entry : FVariables) FData.push_back(ToUtf8(entry));
  FPointers.clear();
  FPointers.reserve(FData.size() + 1);
  // Pointers are taken only after FData is complete. Adding a string later could move the others,
  // and short strings may store their text inside the object, so earlier pointers would dangle.
  for (std::string& entry : FData) FPointers.push_back(entry.data());
  FPointers.push_back(nullptr);
  FChanged = false;
}

char* const* TEnvBlock::GetEnvironmentBlock() {
  Build();
  return FPointers.data();
}

// The reference shows the built data directly; the next build after a change replaces its
// contents.
const std::vector<std::string>& TEnvBlock::Entries() {
  Build();
  return FData;
}

String TEnvBlock::GetEnvironmentBlockText() const {
  String text;
  for (const String& entry : FVariables) text += entry + u"\r\n";
  return text;
}

IEnvironmentBlockPtr TEnvironmentBlockFactory::Create(const TStringList* list) {
  return std::make_shared<TEnvBlock>(list);
}

}  // namespace ql

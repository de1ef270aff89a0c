// The project's variables the parser keeps as their values' text, for its namespace to make later.
#include <algorithm>
#include <memory>

#include "base/CrossCast.h"
#include "core/foundation/Utils.h"
#include "core/interfaces/Project.h"
#include "core/project/dsl/DSLParser.h"
#include "core/serialization/Common.h"
#include "core/serialization/EnumAliases.h"
#include "core/variables/Namespace.h"
#include "core/variables/Variable.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

using namespace dsl;

// The variables of one load kept as their text: the member lines of each, as the lexer found them.
class TKeptVariables final : public IDeferredVariables {
 public:
  // The properties a kept variable's lines may set, in the order of kKeptMembers.
  TKeptVariables(const TClassInfo& cls, const TPropInfo* const (&props)[5],
                 const std::shared_ptr<ISerializable>& project)
      : FClass(cls), FProject(project) {
    std::copy(std::begin(props), std::end(props), FProps);
  }

  struct Member {
    std::string_view Value;  // in the text being read, UTF-8
    uint8_t Prop;            // into the properties
  };
  // Copies the values into a block of the variable's own, so that the text need not be kept;
  // answers the variable's index and where the copy of member `nameAt` stands.
  uint32_t Add(const Member* members, size_t count, size_t nameAt, StringView& name) {
    // One block: the count, then a property and a length in two units for each member, then the
    // values one after the other.
    // A unit per byte at most: the block is not counted first.
    size_t units = 1 + 3 * count;
    for (size_t i = 0; i < count; ++i) units += members[i].Value.size();
    auto block = std::make_unique_for_overwrite<Char[]>(units);
    Char* head = block.get();
    Char* to = head + 1 + 3 * count;
    *head++ = static_cast<Char>(count);
    for (size_t i = 0; i < count; ++i) {
      const auto length = static_cast<uint32_t>(dsl_detail::DecodeTo(members[i].Value, to));
      *head++ = members[i].Prop;
      *head++ = static_cast<Char>(length & 0xFFFF);
      *head++ = static_cast<Char>(length >> 16);
      if (i == nameAt) name = StringView(to, length);
      to += length;
    }
    FRecords.push_back(std::move(block));
    return static_cast<uint32_t>(FRecords.size() - 1);
  }

  // As the parse makes a variable block: the object under the project, its lines applied in their
  // order (the checks at load left only texts and the string type), then the end of its body.
  // The variable's block goes.
  IVariablePtr Make(uint32_t index) override {
    const std::shared_ptr<ISerializable> project = FProject.lock();
    auto child = TSerializableObject::NewInstance(FClass, project, String());
    if (!child) throw Exception(u"Invalid Implememtation Class : " + FClass.ClassName());
    ISerializable* raw = child.get();
    const std::shared_ptr<ISerializable> object(std::move(child), raw);
    object->SetObjectStates(TObjectStates{osReading});
    object->SetRootObject(project);
    TObject& impl = *object->GetImplementation();
    const std::unique_ptr<Char[]> block = std::move(FRecords[index]);
    const Char* head = block.get();
    const size_t count = *head++;
    const Char* from = head + 3 * count;
    for (size_t i = 0; i < count; ++i, head += 3) {
      const TPropInfo& prop = *FProps[head[0]];
      const size_t length = head[1] | static_cast<size_t>(head[2]) << 16;
      if (prop.Kind() == TPropKind::Enumeration)
        prop.SetOrdinal(impl, btString);
      else
        prop.SetString(impl, String(from, length));
      from += length;
    }
    try {
      object->Loaded();
    } catch (...) {
    }
    object->SetObjectStates(TObjectStates());
    // Every variable here is of one class: the cast's answer is remembered rather than searched for.
    return CachedPointerCast<IVariable>(object);
  }

 private:
  const TClassInfo& FClass;
  const TPropInfo* FProps[5];
  std::weak_ptr<ISerializable> FProject;
  std::vector<std::unique_ptr<Char[]>> FRecords;  // each variable's block until it is made
};

namespace {

// The member lines a kept variable may have, lower-cased, and the properties they set.
constexpr const char16_t* kKeptMembers[] = {u"name", u"variabletype", u"defaultvalue", u"comment", u"groupname"};
constexpr const char16_t* kKeptProperties[] = {u"Name", u"VariableType", u"DefaultValue", u"Comment", u"GroupName"};
constexpr size_t kKeptCount = std::size(kKeptMembers);

// Which of kKeptMembers a member name is, any case; kKeptCount for none.
size_t KeptMemberOf(std::string_view name) {
  static constexpr uint8_t kLengths[] = {4, 12, 12, 7, 9};
  for (size_t k = 0; k < kKeptCount; ++k) {
    if (name.size() != kLengths[k]) continue;
    const char16_t* lower = kKeptMembers[k];
    size_t i = 0;
    // The names are all letters: setting the case bit lower-cases exactly the letters.
    while (i < name.size() && lower[i] != 0 && (name[i] | 0x20) == lower[i]) ++i;
    if (i == name.size() && lower[i] == 0) return k;
  }
  return kKeptCount;
}

}  // namespace

bool TDSLParser::KeepVariable(const TClassInfo& cls, const SerPtr& parent) {
  if (FMaking || parent != FProject || &cls != &TVariable::StaticClassInfo() || !FastPathsOn()) return false;
  if (!FProjectVariables) {
    auto* project = dynamic_cast<IQLProject*>(FProject->GetImplementation());
    if (!project) return false;
    FProjectVariables = dynamic_cast<TVariableNamespace*>(project->GetVariables().get());
    if (!FProjectVariables) return false;
    for (size_t k = 0; k < kKeptCount; ++k) {
      FKeptProps[k] = cls.FindProperty(kKeptProperties[k]);
      if (!FKeptProps[k]) FProjectVariables = nullptr;
    }
    FStringTypeText.clear();
    if (!FProjectVariables) return false;
  }
  constexpr int32_t kMost = static_cast<int32_t>(kKeptCount);
  TDSLLexer::PlainMember lines[kMost];
  const TDSLLexer::Saved from = FScanner->Save();
  const int32_t count = FScanner->ScanPlainBlock(lines, kMost);
  if (count < 0) return false;
  // Only what a reset cannot change and a load cannot warn of: a string variable named by a
  // plain text, with a default that refers to nothing, a comment and a group; each line once.
  const char* const text = reinterpret_cast<const char*>(FScanner->Text());
  TKeptVariables::Member members[kMost];
  unsigned seen = 0;
  size_t nameAt = 0;
  bool typed = false, keep = count > 0;
  for (int32_t i = 0; keep && i < count; ++i) {
    const TDSLLexer::PlainMember& line = lines[i];
    const std::string_view value(text + line.ValueAt, static_cast<size_t>(line.ValueLength));
    const size_t k = KeptMemberOf(std::string_view(text + line.NameAt, static_cast<size_t>(line.NameLength)));
    // A backslash may escape; a reference or a dollar form expands when the variable resets.
    if (k == kKeptCount || (seen & (1u << k)) != 0 ||
        std::any_of(value.begin(), value.end(), [](char c) { return c == '\\' || c == '%' || c == '$'; })) {
      keep = false;
      break;
    }
    seen |= 1u << k;
    if (k == 0) nameAt = static_cast<size_t>(i);
    if (k == 1) {
      if (FStringTypeText.empty() || value != FStringTypeText) {
        // As ApplyValue reads the type, aliases and all.
        const TEnumInfo* type = FKeptProps[1]->EnumType();
        const String typeText = dsl_detail::Decoded(value);
        const String* alias = type ? FindEnumValueAlias(*type, typeText) : nullptr;
        if (!type || type->ValueOf(alias ? StringView(*alias) : StringView(typeText)) != btString) {
          keep = false;
          break;
        }
        FStringTypeText = value;
      }
      typed = true;
    }
    members[i] = {value, static_cast<uint8_t>(k)};
  }
  if (!keep || !typed || (seen & 1u) == 0 || members[nameAt].Value.empty()) {
    FScanner->Restore(from);
    return false;
  }
  if (!FKeptVariables) FKeptVariables = std::make_shared<TKeptVariables>(cls, FKeptProps, FProject);
  StringView name;
  const uint32_t index = FKeptVariables->Add(members, static_cast<size_t>(count), nameAt, name);
  FProjectVariables->AddDeferredVariable(name, FKeptVariables, index);
  // As a block's end is read: the end word is current, then its blanks and line end.
  Advance();
  SkipWhiteSpace();
  if (Kind() == tkLineEnd) Advance();
  return true;
}

}  // namespace ql

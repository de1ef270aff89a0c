// The descriptor frame and the typed value's text form.
#include "core/variables/expressions/Descriptors.h"

#include "base/Format.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Turns typed values into text and finds descriptor members by name without regard to case. The
// dynamic descriptor keeps its members in a vector, in registration order, beside a map from
// upper-cased name to vector index, and the two must stay in step. Its own value is read through
// the default member at each call, and the base ToString makes the text from it.
String TTypedValue::ToText() const {
  switch (FKind) {
    case TKind::Empty: return String();
    case TKind::String: return FString;
    case TKind::Integer: return IntToStr(FInteger);
    case TKind::Double: return FloatToStr(FDouble);
    case TKind::Boolean: return BoolToStr(FBoolean, true);
    case TKind::DateTime: return DateTimeToStr(FDouble);
  }
  return String();
}

bool TBaseDescriptor::HasMember(StringView value) const {
  for (const String& name : GetMemberNames())
    if (SameText(name, value)) return true;
  return false;
}

String TBaseDescriptor::ToString() const {
  const TTypedValue value = GetValue();
  if (value.IsEmpty()) return Format(u"Empty %s descriptor", ClassName());
  return value.ToText();
}

std::vector<String> TDynamicDescriptor::GetMemberNames() const {
  std::vector<String> names;
  names.reserve(FMembers.size());
  for (const auto& m : FMembers) names.push_back(m.first);
  return names;
}

// The pointer reaches into FMembers, so a later RegisterMember may invalidate it; use or copy it
// at once.
const IDescriptorPtr* TDynamicDescriptor::Find(StringView name) const {
  auto it = FIndex.find(UpperCase(name));
  return it == FIndex.end() ? nullptr : &FMembers[it->second].second;
}

bool TDynamicDescriptor::TryGetMember(StringView name, IDescriptorPtr& descriptor) {
  const IDescriptorPtr* found = Find(name);
  if (!found) return false;
  descriptor = *found;
  return true;
}

bool TDynamicDescriptor::HasMember(StringView name) const { return Find(name) != nullptr; }

void TDynamicDescriptor::RegisterMember(const String& name, const IDescriptorPtr& descriptor) {
  // The size before the append is the slot a new member will take. For a known name emplace
  // changes nothing, and its old slot gets the new descriptor.
  auto [it, added] = FIndex.emplace(UpperCase(name), FMembers.size());
  if (added)
    FMembers.emplace_back(name, descriptor);
  else
    FMembers[it->second].second = descriptor;
}

TTypedValue TDynamicDescriptor::GetValue() const {
  if (FDefaultMember.empty()) return TTypedValue();
  const IDescriptorPtr* found = Find(FDefaultMember);
  return found && *found ? (*found)->GetValue() : TTypedValue();
}

}  // namespace ql

// A block of the project text whose type id no class is registered for, kept as read so that a
// save writes it back unchanged instead of losing it.
#pragma once

#include <vector>

#include "core/serialization/Common.h"

namespace ql {

// One member of a kept block: a value line ("name = value") or a script block ("name >").
struct TDSLRawProperty {
  String Name;   // as written (lower case when the writer made it)
  String Value;  // unescaped value, or the script text
  bool IsScript = false;
};

// Holds an unregistered block: its type id, its members in file order and its child blocks.
// Thread-safety: as any stored object, one thread at a time.
class TDSLOpaqueObject : public TSerializableObject, public ISerializeAs {
  QL_CLASS(TDSLOpaqueObject)

 public:
  TDSLOpaqueObject() = default;
  explicit TDSLOpaqueObject(String typeId) : FTypeId(std::move(typeId)) {}

  String GetSerializeAs() const override { return FTypeId; }
  const String& TypeId() const { return FTypeId; }
  void SetTypeId(const String& typeId) { FTypeId = typeId; }

  const std::vector<TDSLRawProperty>& RawProperties() const { return FProperties; }
  void AddRawProperty(TDSLRawProperty property) { FProperties.push_back(std::move(property)); }

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

 private:
  String FTypeId;
  std::vector<TDSLRawProperty> FProperties;
  std::vector<ISerializablePtr> FChildren;
};

// Kept blocks under a parent of a registered class, which never sees them (its AddChildObject
// takes only its own kinds). The writer writes them after the parent's own children. Entries die
// with the parent. Thread-safe.
void AttachOpaqueChild(const ISerializablePtr& parent, const std::shared_ptr<TDSLOpaqueObject>& child);
std::vector<std::shared_ptr<TDSLOpaqueObject>> OpaqueChildrenOf(const ISerializable* parent);
// Hands the kept blocks of a parent that is not written as a block of its own (the project writes
// its target collection and variable namespace flat) to the object that is written instead.
void MoveOpaqueChildren(const ISerializable* from, const ISerializablePtr& to);

}  // namespace ql

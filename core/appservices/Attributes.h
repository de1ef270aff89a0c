// Attributes with which classes and their members describe what scripts may see of them.
#pragma once

#include "base/Text.h"

namespace ql {

// Base of attributes attached to classes, methods and properties.
// Thread-safety: immutable after construction.
class TCustomAttribute {
 public:
  virtual ~TCustomAttribute();
};

// Which members of a class scripts see: public and/or published ones, less the excluded names,
// with or without the base class's members.
class ExposeBaseAttribute : public TCustomAttribute {
 public:
  ExposeBaseAttribute(bool IncludeInherited, bool ExposePublic, bool ExposePublished, StringView Excluded);

  bool IncludeInherited() const { return FIncludeInherited; }
  bool ExposePublic() const { return FExposePublic; }
  bool ExposePublished() const { return FExposePublished; }
  const String& Excluded() const { return FExcluded; }
  // True when the name occurs anywhere inside Excluded (case-sensitive substring); never for "".
  bool IsExcluded(StringView name) const;

 private:
  bool FIncludeInherited;
  bool FExposePublic;
  bool FExposePublished;
  String FExcluded;
};

// Chooses which methods of a class scripts see.
class ExposeMethodsAttribute : public ExposeBaseAttribute {
 public:
  using ExposeBaseAttribute::ExposeBaseAttribute;
};

// Chooses which properties of a class scripts see.
class ExposePropertiesAttribute : public ExposeBaseAttribute {
 public:
  using ExposeBaseAttribute::ExposeBaseAttribute;
};

// Hides a method from scripts.
class MemberHideAttribute : public TCustomAttribute {};

// The name under which a member is exposed.
class MemberAliasAttribute : public TCustomAttribute {
 public:
  explicit MemberAliasAttribute(StringView Alias) : FAlias(Alias) {}
  const String& Alias() const { return FAlias; }

 private:
  String FAlias;
};

// Exposes one property under an alias.
class ExposePropertyAttribute : public TCustomAttribute {
 public:
  explicit ExposePropertyAttribute(StringView Alias) : FAlias(Alias) {}
  const String& Alias() const { return FAlias; }

 private:
  String FAlias;
};

// An extra overload name and its alias for the .NET script bridge.
class DotNetAddOverLoadAttribute : public TCustomAttribute {
 public:
  DotNetAddOverLoadAttribute(StringView OverloadName, StringView Alias) : FOverloadName(OverloadName), FAlias(Alias) {}
  const String& OverloadName() const { return FOverloadName; }
  const String& Alias() const { return FAlias; }

 private:
  String FOverloadName;
  String FAlias;
};

}  // namespace ql

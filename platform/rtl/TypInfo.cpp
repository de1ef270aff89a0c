// Run-time type information: tables, enumerations and typed property access.
#include "platform/rtl/TypInfo.h"

#include "base/Exception.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

TObject::~TObject() = default;

// The null parent ends every walk along parent_. Derived tables reach this one through
// Base::StaticClassInfo(), so an ancestor's table is complete before its descendant's is built.
const TClassInfo& TObject::StaticClassInfo() {
  static const TClassInfo* info = TClassBuilder<TObject>::Build(u"TObject", nullptr, [](TClassBuilder<TObject>&) {});
  return *info;
}

String TObject::ClassName() const { return ClassInfo().ClassName(); }

bool TObject::InheritsFrom(const TClassInfo& other) const { return ClassInfo().InheritsFrom(other); }

// ---- TEnumInfo ----

TEnumInfo::TEnumInfo(StringView typeName, std::string_view names) : typeName_(typeName) {
  // For "a,b" start goes 0, 2, 4 and the loop ends past size 3. After a trailing comma start
  // equals the size, which yields one empty item that is dropped below.
  size_t start = 0;
  while (start <= names.size()) {
    size_t comma = names.find(',', start);
    if (comma == std::string_view::npos) comma = names.size();
    std::string_view item = names.substr(start, comma - start);
    // An identifier with an explicit value ("a = 1") keeps only its name.
    const size_t eq = item.find('=');
    if (eq != std::string_view::npos) item = item.substr(0, eq);
    // The stringized list of QL_ENUM keeps a space after a comma, which would otherwise become
    // part of the name.
    const String trimmed = Trim(FromUtf8(item));
    if (!trimmed.empty()) names_.push_back(trimmed);
    start = comma + 1;
  }
  // The flag depends on the type's name alone, not on its identifiers. The other constructor
  // repeats the test, so a change to the four names belongs in both.
  isBool_ = SameText(typeName_, u"Boolean") || SameText(typeName_, u"ByteBool") || SameText(typeName_, u"WordBool") ||
            SameText(typeName_, u"LongBool");
}

TEnumInfo::TEnumInfo(StringView typeName, std::vector<String> names) : typeName_(typeName), names_(std::move(names)) {
  isBool_ = SameText(typeName_, u"Boolean") || SameText(typeName_, u"ByteBool") || SameText(typeName_, u"WordBool") ||
            SameText(typeName_, u"LongBool");
}

// The range check comes before the cast, as a negative ordinal would turn into a huge index.
String TEnumInfo::NameOf(int64_t ordinal) const {
  if (ordinal < 0 || ordinal >= Count()) return String();
  return names_[static_cast<size_t>(ordinal)];
}

// Scans from ordinal 0, so the first match wins if two identifiers differ only in ASCII case.
int TEnumInfo::ValueOf(StringView name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(names_[i], name)) return i;
  return -1;
}

// The order matters: the accessors of Bool properties use 0 for false and 1 for true, and these
// index the names. Properties keep the address of this object, so it has to be the single static
// one.
const TEnumInfo& BooleanTypeInfo() {
  static const TEnumInfo info(u"Boolean", std::vector<String>{u"False", u"True"});
  return info;
}

// ---- TPropInfo ----

namespace {
// Turns a call on an empty accessor into an error that names the property; std::function alone
// would throw bad_function_call.
[[noreturn]] void WrongKind(const TPropInfo& p, const char16_t* what) {
  throw EInvalidCast(u"Invalid property access: " + p.Name() + u" is not " + what);
}
[[noreturn]] void ReadOnly(const TPropInfo& p) { throw EInvalidOperation(u"Property " + p.Name() + u" is read-only"); }
}  // namespace

// Sets count as ordinal because their accessors exchange the members as a bit mask in an int64_t.
bool TPropInfo::IsOrdinal() const {
  switch (kind_) {
    case TPropKind::Integer:
    case TPropKind::Int64:
    case TPropKind::Char:
    case TPropKind::Enumeration:
    case TPropKind::Set: return true;
    default: return false;
  }
}

bool TPropInfo::IsReadable() const {
  return ordGet_ || floatGet_ || strGet_ || listGet_ || objGet_ || intfGet_ || variantGet_.has_value();
}

// A plain data member declared without a setter is still writable for ordinal, float and text
// kinds, since the builder makes a direct write for it. Object and variant properties need an
// explicit setter.
bool TPropInfo::IsWritable() const {
  // String lists are written through the list object itself.
  return ordSet_ || floatSet_ || strSet_ || listGet_ || objSet_ || variantSet_.has_value();
}

bool TPropInfo::IsStored(const TObject& object) const { return !stored_ || stored_(object); }

// default_ starts at 0, so without the hasDefault_ test a property that declares no default would
// match whenever its value is 0.
bool TPropInfo::IsDefaultValue(const TObject& object) const {
  return hasDefault_ && IsOrdinal() && ordGet_ && ordGet_(object) == default_;
}

int64_t TPropInfo::GetOrdinal(const TObject& object) const {
  if (!ordGet_) WrongKind(*this, u"an ordinal");
  return ordGet_(object);
}

// The kind is tested before the setter so that the two failures stay apart: a String property
// raises EInvalidCast, while an Integer with only a getter method raises EInvalidOperation. The
// other setters follow the same order.
void TPropInfo::SetOrdinal(TObject& object, int64_t value) const {
  if (!IsOrdinal()) WrongKind(*this, u"an ordinal");
  if (!ordSet_) ReadOnly(*this);
  ordSet_(object, value);
}

double TPropInfo::GetFloat(const TObject& object) const {
  if (!floatGet_) WrongKind(*this, u"a floating point value");
  return floatGet_(object);
}

void TPropInfo::SetFloat(TObject& object, double value) const {
  // Both kinds hold a double and share one pair of accessors, so either is accepted here.
  if (kind_ != TPropKind::Float && kind_ != TPropKind::DateTime) WrongKind(*this, u"a floating point value");
  if (!floatSet_) ReadOnly(*this);
  floatSet_(object, value);
}

String TPropInfo::GetString(const TObject& object) const {
  if (!strGet_) WrongKind(*this, u"a text");
  return strGet_(object);
}

void TPropInfo::SetString(TObject& object, const String& value) const {
  if (kind_ != TPropKind::String && kind_ != TPropKind::Script) WrongKind(*this, u"a text");
  if (!strSet_) ReadOnly(*this);
  strSet_(object, value);
}

TStringList* TPropInfo::GetStrings(TObject& object) const {
  if (!listGet_) WrongKind(*this, u"a string list");
  return listGet_(object);
}

const TStringList* TPropInfo::GetStrings(const TObject& object) const {
  if (!listGet_) WrongKind(*this, u"a string list");
  // The getter only hands out the list; reading through it does not change the object.
  return listGet_(const_cast<TObject&>(object));
}

std::shared_ptr<TObject> TPropInfo::GetObject(const TObject& object) const {
  if (!objGet_) WrongKind(*this, u"an object");
  return objGet_(object);
}

void TPropInfo::SetObject(TObject& object, std::shared_ptr<TObject> value) const {
  if (kind_ != TPropKind::Object) WrongKind(*this, u"an object");
  if (!objSet_) ReadOnly(*this);
  // The setter stored by the builder casts down dynamically, so an object of an unrelated class
  // arrives at the class's own setter as a null pointer and raises no error here.
  objSet_(object, std::move(value));
}

// The interface type is erased, so the caller must cast back to exactly the pointer type the
// getter yields; a cast to another base could give a wrong address.
std::shared_ptr<void> TPropInfo::GetInterface(const TObject& object) const {
  if (!intfGet_) WrongKind(*this, u"an interface");
  return intfGet_(object);
}

// ---- TClassInfo ----

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  // Tables are compared by address, which works because each class has a single one. A class
  // counts as inheriting from itself.
  for (const TClassInfo* c = this; c; c = c->parent_)
    if (c == &other) return true;
  return false;
}

// A redeclared property appears here more than once, the most derived first, unlike in
// Properties().
std::vector<const TPropInfo*> TClassInfo::PropertiesOwnFirst() const {
  std::vector<const TPropInfo*> out;
  for (const TClassInfo* c = this; c; c = c->parent_) out.insert(out.end(), c->ownView_.begin(), c->ownView_.end());
  return out;
}

std::vector<const TPropInfo*> TClassInfo::Properties() const {
  // Collected from this class up to the root, then walked backwards so that ancestors come first.
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = this; c; c = c->parent_) chain.push_back(c);
  std::vector<const TPropInfo*> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const TPropInfo* p : (*it)->ownView_) {
      // A redeclared property takes the place of the ancestor's.
      bool replaced = false;
      for (auto& q : out) {
        if (SameText(q->Name(), p->Name())) {
          // The newer entry keeps the ancestor's position: a base with A and B and a descendant
          // with B and C give A, the descendant's B, C.
          q = p;
          replaced = true;
          break;
        }
      }
      if (!replaced) out.push_back(p);
    }
  }
  return out;
}

// The walk starts at the most derived class, so a redeclared property hides the ancestor's, in
// agreement with Properties().
const TPropInfo* TClassInfo::FindProperty(StringView name) const {
  for (const TClassInfo* c = this; c; c = c->parent_)
    for (const TPropInfo* p : c->ownView_)
      if (SameText(p->Name(), name)) return p;
  return nullptr;
}

// Only an exact type matches: a base of a declared interface is not found unless it was declared
// with Implements as well.
bool TClassInfo::Supports(const std::type_info& interfaceType) const {
  const std::type_index want(interfaceType);
  for (const TClassInfo* c = this; c; c = c->parent_)
    for (const auto& i : c->interfaces_)
      if (i == want) return true;
  return false;
}

}  // namespace ql

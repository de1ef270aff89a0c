// Run-time type information: the one table per class of its name, base, factory and published
// properties, which the readers, writers, value conversions, scripts and property pages all use.
//
// A class declares its table once, beside the class:
//
//   class TDemo : public TObject {
//     QL_CLASS(TDemo)
//    public:
//     int Count() const; void SetCount(int);
//     String FName;
//   };
//   // in the .cpp
//   QL_DEFINE_CLASS(TDemo, TObject) {
//     b.SerializeAs(u"demo");
//     b.Integer(u"Count", &TDemo::Count, &TDemo::SetCount).Default(3);
//     b.String(u"Name", &TDemo::FName).Encrypted();
//   }
//
// Tables are built on first use and never change afterwards, so reading them needs no lock.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>
#include <type_traits>
#include <vector>

#include "base/EnumSet.h"
#include "base/Text.h"

namespace ql {

class TClassInfo;
class TStringList;

// The root of every class that has a type table.
class TObject {
 public:
  virtual ~TObject();
  static const TClassInfo& StaticClassInfo();
  virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
  String ClassName() const;
  bool InheritsFrom(const TClassInfo& other) const;
};

// The identifiers of an enumeration type, ordinal 0 first. Names match without ASCII case.
class TEnumInfo {
 public:
  // `names` is the comma-separated identifier list as the enumeration declares it.
  TEnumInfo(StringView typeName, std::string_view names);
  TEnumInfo(StringView typeName, std::vector<String> names);

  const String& TypeName() const { return typeName_; }
  int Count() const { return static_cast<int>(names_.size()); }
  const std::vector<String>& Names() const { return names_; }
  // Empty text for an ordinal out of range.
  String NameOf(int64_t ordinal) const;
  // -1 when the name is not an identifier of the type.
  int ValueOf(StringView name) const;
  // Boolean, ByteBool, WordBool or LongBool.
  bool IsBool() const { return isBool_; }

 private:
  String typeName_;
  std::vector<String> names_;
  bool isBool_ = false;
};

const TEnumInfo& BooleanTypeInfo();

// Declares an enumeration together with its identifier table (found by EnumTypeInfo<E>()).
#define QL_ENUM(Type, ...)                                      \
  enum Type { __VA_ARGS__ };                                    \
  inline const ::ql::TEnumInfo& QlEnumTypeInfo(Type*) {         \
    static const ::ql::TEnumInfo info(u## #Type, #__VA_ARGS__); \
    return info;                                                \
  }
// The same for an enumeration declared elsewhere (its identifiers listed again, in order).
#define QL_ENUM_INFO(Type, ...)                                 \
  inline const ::ql::TEnumInfo& QlEnumTypeInfo(Type*) {         \
    static const ::ql::TEnumInfo info(u## #Type, #__VA_ARGS__); \
    return info;                                                \
  }

template <class E>
const TEnumInfo& EnumTypeInfo() {
  if constexpr (std::is_same_v<E, bool>)
    return BooleanTypeInfo();
  else
    return QlEnumTypeInfo(static_cast<E*>(nullptr));
}

enum class TPropKind {
  Integer,  // 32-bit signed
  Int64,
  Char,         // one UTF-16 code unit
  Enumeration,  // Boolean too
  Set,
  Float,
  DateTime,  // a double of days since 1899-12-30
  String,
  Strings,  // a string-list object ("TStrings")
  Script,   // script text ("TScriptProperty")
  Variant,
  Object,
  Interface,
};

// One published property: its name, kind, declared type, access, default, stored-condition and
// attributes. Get/Set calls on the wrong kind raise EInvalidCast.
class TPropInfo {
 public:
  const String& Name() const { return name_; }
  TPropKind Kind() const { return kind_; }
  const String& TypeName() const { return typeName_; }
  const TClassInfo& Owner() const { return *owner_; }
  // Enumerations: the type; sets: the member type.
  const TEnumInfo* EnumType() const { return enumType_; }
  bool IsOrdinal() const;
  bool IsReadable() const;
  bool IsWritable() const;

  bool HasDefault() const { return hasDefault_; }
  int64_t DefaultOrdinal() const { return default_; }
  // The stored-condition (true when the property declares none).
  bool IsStored(const TObject& object) const;
  // True when the value is the declared default of an ordinal property.
  bool IsDefaultValue(const TObject& object) const;

  bool IsEncrypted() const { return encrypted_; }
  const String& EncryptionKey() const { return encryptionKey_; }
  bool IsNoSerialize() const { return noSerialize_; }
  bool IsSerializeIfForced() const { return serializeIfForced_; }

  int64_t GetOrdinal(const TObject& object) const;
  void SetOrdinal(TObject& object, int64_t value) const;
  double GetFloat(const TObject& object) const;
  void SetFloat(TObject& object, double value) const;
  String GetString(const TObject& object) const;
  void SetString(TObject& object, const String& value) const;
  // Strings kind: the list object itself (nullptr when absent); setting assigns its content.
  TStringList* GetStrings(TObject& object) const;
  const TStringList* GetStrings(const TObject& object) const;
  std::shared_ptr<TObject> GetObject(const TObject& object) const;
  void SetObject(TObject& object, std::shared_ptr<TObject> value) const;
  std::shared_ptr<void> GetInterface(const TObject& object) const;
  // Variant kind, typed by the caller (the variant type lives in platform/com).
  template <class V>
  V GetVariant(const TObject& object) const {
    return std::any_cast<const std::function<V(const TObject&)>&>(variantGet_)(object);
  }
  template <class V>
  void SetVariant(TObject& object, const V& value) const {
    std::any_cast<const std::function<void(TObject&, const V&)>&>(variantSet_)(object, value);
  }

 private:
  template <class T>
  friend class TClassBuilder;
  template <class T>
  friend class TPropBuilder;
  friend class TClassInfo;

  String name_;
  TPropKind kind_ = TPropKind::Integer;
  String typeName_;
  const TClassInfo* owner_ = nullptr;
  const TEnumInfo* enumType_ = nullptr;
  bool hasDefault_ = false;
  int64_t default_ = 0;
  bool encrypted_ = false;
  String encryptionKey_;
  bool noSerialize_ = false;
  bool serializeIfForced_ = false;

  std::function<bool(const TObject&)> stored_;
  std::function<int64_t(const TObject&)> ordGet_;
  std::function<void(TObject&, int64_t)> ordSet_;
  std::function<double(const TObject&)> floatGet_;
  std::function<void(TObject&, double)> floatSet_;
  std::function<String(const TObject&)> strGet_;
  std::function<void(TObject&, const String&)> strSet_;
  std::function<TStringList*(TObject&)> listGet_;
  std::function<std::shared_ptr<TObject>(const TObject&)> objGet_;
  std::function<void(TObject&, std::shared_ptr<TObject>)> objSet_;
  std::function<std::shared_ptr<void>(const TObject&)> intfGet_;
  std::any variantGet_;
  std::any variantSet_;
};

// The type table of one class. Built once; immutable afterwards.
class TClassInfo {
 public:
  using Factory = std::function<std::shared_ptr<TObject>()>;

  const String& ClassName() const { return className_; }
  const TClassInfo* Parent() const { return parent_; }
  bool InheritsFrom(const TClassInfo& other) const;
  // A new instance made with the class's parameterless constructor; nullptr for abstract classes.
  std::shared_ptr<TObject> NewInstance() const { return factory_ ? factory_() : nullptr; }
  bool IsAbstract() const { return !factory_; }

  // The properties this class declares, in declaration order.
  const std::vector<const TPropInfo*>& OwnProperties() const { return ownView_; }
  // Every published property: the class's own first, then each ancestor's.
  std::vector<const TPropInfo*> PropertiesOwnFirst() const;
  // Every published property in declaration order: the root ancestor's first.
  std::vector<const TPropInfo*> Properties() const;
  // The most derived property of that name (ASCII case ignored), or nullptr.
  const TPropInfo* FindProperty(StringView name) const;

  // Class attributes steering the stored form.
  const String& SerializeAs() const { return serializeAs_; }
  const std::vector<String>& SerializeAsAliases() const { return aliases_; }
  const String& SerializeClassAlias() const { return classAlias_; }
  // Whether the class implements an interface it declared with Implements<I>() (or an ancestor did).
  bool Supports(const std::type_info& interfaceType) const;
  template <class I>
  bool Supports() const {
    return Supports(typeid(I));
  }

 private:
  template <class T>
  friend class TClassBuilder;
  template <class T>
  friend class TPropBuilder;
  TClassInfo() = default;

  String className_;
  const TClassInfo* parent_ = nullptr;
  Factory factory_;
  std::vector<std::unique_ptr<TPropInfo>> own_;
  std::vector<const TPropInfo*> ownView_;
  String serializeAs_;
  std::vector<String> aliases_;
  String classAlias_;
  std::vector<std::type_index> interfaces_;
};

namespace rtti_detail {

template <class M>
struct MemberTraits;
template <class C, class V>
struct MemberTraits<V C::*> {
  using Value = V;
};

// Reads a value through a data member or a const getter.
template <class T, class V, class G>
std::function<V(const TObject&)> Getter(G g) {
  if constexpr (std::is_member_function_pointer_v<G>) {
    return [g](const TObject& o) { return static_cast<V>((static_cast<const T&>(o).*g)()); };
  } else {
    return [g](const TObject& o) { return static_cast<V>(static_cast<const T&>(o).*g); };
  }
}

// Writes a value through a data member or a setter; nothing for nullptr.
template <class T, class V, class S, class G>
std::function<void(TObject&, V)> Setter(S s, G g) {
  if constexpr (std::is_same_v<S, std::nullptr_t>) {
    if constexpr (std::is_member_function_pointer_v<G>) {
      return {};
    } else {
      // A data member without a setter is written directly.
      using M = std::remove_cvref_t<typename MemberTraits<G>::Value>;
      return [g](TObject& o, V v) { static_cast<T&>(o).*g = static_cast<M>(v); };
    }
  } else if constexpr (std::is_member_function_pointer_v<S>) {
    return [s](TObject& o, V v) { (static_cast<T&>(o).*s)(v); };
  } else {
    using M = std::remove_cvref_t<typename MemberTraits<S>::Value>;
    return [s](TObject& o, V v) { static_cast<T&>(o).*s = static_cast<M>(v); };
  }
}

template <class T>
auto ValueOfGetter(const T& v) {
  return v;
}

}  // namespace rtti_detail

// Adds attributes to the property just declared.
template <class T>
class TPropBuilder {
 public:
  explicit TPropBuilder(TPropInfo* p) : p_(p) {}
  // Declared default of an ordinal property (enumerations and sets take their own values).
  template <class V>
  TPropBuilder& Default(V value) {
    p_->hasDefault_ = true;
    if constexpr (std::is_enum_v<V>)
      p_->default_ = static_cast<int64_t>(value);
    else if constexpr (requires { value.ToBits(); })
      p_->default_ = value.ToBits();
    else
      p_->default_ = static_cast<int64_t>(value);
    return *this;
  }
  TPropBuilder& Stored(bool (T::*condition)() const) {
    p_->stored_ = [condition](const TObject& o) { return (static_cast<const T&>(o).*condition)(); };
    return *this;
  }
  TPropBuilder& Stored(bool stored) {
    p_->stored_ = [stored](const TObject&) { return stored; };
    return *this;
  }
  TPropBuilder& Encrypted(StringView key = {}) {
    p_->encrypted_ = true;
    p_->encryptionKey_ = String(key);
    return *this;
  }
  TPropBuilder& NoSerialize() {
    p_->noSerialize_ = true;
    return *this;
  }
  TPropBuilder& SerializeIfForced() {
    p_->serializeIfForced_ = true;
    return *this;
  }
  TPropBuilder& TypeName(StringView name) {
    p_->typeName_ = String(name);
    return *this;
  }

 private:
  TPropInfo* p_;
};

// Fills the type table of class T; see the example at the top of this file.
template <class T>
class TClassBuilder {
 public:
  using Prop = TPropBuilder<T>;

  static const TClassInfo* Build(StringView className, const TClassInfo* parent, void (*fill)(TClassBuilder&)) {
    auto* info = new TClassInfo();  // lives as long as the library
    info->className_ = ql::String(className);
    info->parent_ = parent;
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
      info->factory_ = [] { return std::static_pointer_cast<TObject>(std::make_shared<T>()); };
    TClassBuilder b(info);
    fill(b);
    for (auto& p : info->own_) info->ownView_.push_back(p.get());
    return info;
  }

  TClassBuilder& SerializeAs(StringView name) {
    info_->serializeAs_ = ql::String(name);
    return *this;
  }
  TClassBuilder& SerializeAsAlias(StringView oldName) {
    info_->aliases_.emplace_back(oldName);
    return *this;
  }
  TClassBuilder& SerializeClassAlias(StringView oldName) {
    if (info_->classAlias_.empty()) info_->classAlias_ = ql::String(oldName);
    return *this;
  }
  template <class I>
  TClassBuilder& Implements() {
    static_assert(std::is_base_of_v<I, T>, "the class does not implement that interface");
    info_->interfaces_.emplace_back(typeid(I));
    return *this;
  }
  // No parameterless construction through the table (the class needs arguments).
  TClassBuilder& NoFactory() {
    info_->factory_ = nullptr;
    return *this;
  }
  TClassBuilder& Factory(TClassInfo::Factory f) {
    info_->factory_ = std::move(f);
    return *this;
  }

  template <class G, class S = std::nullptr_t>
  Prop Integer(StringView name, G get, S set = nullptr) {
    return Ordinal(name, TPropKind::Integer, u"Integer", nullptr, get, set);
  }
  template <class G, class S = std::nullptr_t>
  Prop Int64(StringView name, G get, S set = nullptr) {
    return Ordinal(name, TPropKind::Int64, u"Int64", nullptr, get, set);
  }
  template <class G, class S = std::nullptr_t>
  Prop Char(StringView name, G get, S set = nullptr) {
    return Ordinal(name, TPropKind::Char, u"Char", nullptr, get, set);
  }
  template <class G, class S = std::nullptr_t>
  Prop Bool(StringView name, G get, S set = nullptr) {
    TPropInfo* p = Add(name, TPropKind::Enumeration, u"Boolean");
    p->enumType_ = &BooleanTypeInfo();
    p->ordGet_ = [g = rtti_detail::Getter<T, bool>(get)](const TObject& o) -> int64_t { return g(o) ? 1 : 0; };
    if (auto s = rtti_detail::Setter<T, bool>(set, get)) p->ordSet_ = [s](TObject& o, int64_t v) { s(o, v != 0); };
    return Prop(p);
  }
  // An enumeration property of type E (declared with QL_ENUM or QL_ENUM_INFO).
  template <class E, class G, class S = std::nullptr_t>
  Prop Enum(StringView name, G get, S set = nullptr) {
    const TEnumInfo& e = EnumTypeInfo<E>();
    TPropInfo* p = Add(name, TPropKind::Enumeration, e.TypeName());
    p->enumType_ = &e;
    p->ordGet_ = [g = rtti_detail::Getter<T, E>(get)](const TObject& o) -> int64_t {
      return static_cast<int64_t>(g(o));
    };
    if (auto s = rtti_detail::Setter<T, E>(set, get))
      p->ordSet_ = [s](TObject& o, int64_t v) { s(o, static_cast<E>(v)); };
    return Prop(p);
  }
  // A set property over enumeration E, held as TEnumSet<E>.
  template <class E, class G, class S = std::nullptr_t>
  Prop Set(StringView name, StringView typeName, G get, S set = nullptr) {
    const TEnumInfo& e = EnumTypeInfo<E>();
    TPropInfo* p = Add(name, TPropKind::Set, typeName);
    p->enumType_ = &e;
    p->ordGet_ = [g = rtti_detail::Getter<T, TEnumSet<E>>(get)](const TObject& o) -> int64_t { return g(o).ToBits(); };
    if (auto s = rtti_detail::Setter<T, TEnumSet<E>>(set, get))
      p->ordSet_ = [s](TObject& o, int64_t v) { s(o, TEnumSet<E>::FromBits(static_cast<uint32_t>(v))); };
    return Prop(p);
  }
  template <class G, class S = std::nullptr_t>
  Prop Float(StringView name, G get, S set = nullptr) {
    return Floating(name, TPropKind::Float, u"Double", get, set);
  }
  template <class G, class S = std::nullptr_t>
  Prop DateTime(StringView name, G get, S set = nullptr) {
    return Floating(name, TPropKind::DateTime, u"TDateTime", get, set);
  }
  template <class G, class S = std::nullptr_t>
  Prop String(StringView name, G get, S set = nullptr) {
    return Text(name, TPropKind::String, u"string", get, set);
  }
  template <class G, class S = std::nullptr_t>
  Prop Script(StringView name, G get, S set = nullptr) {
    return Text(name, TPropKind::Script, u"TScriptProperty", get, set);
  }
  // A string-list property: the getter yields the list (a member, a pointer or a smart pointer).
  template <class G>
  Prop Strings(StringView name, G get) {
    TPropInfo* p = Add(name, TPropKind::Strings, u"TStrings");
    p->listGet_ = [get](TObject& o) -> TStringList* {
      T& self = static_cast<T&>(o);
      if constexpr (std::is_member_function_pointer_v<G>)
        return ToListPtr((self.*get)());
      else
        return ToListPtr(self.*get);
    };
    return Prop(p);
  }
  // An object property; the getter yields std::shared_ptr<U> with U derived from TObject.
  template <class G, class S = std::nullptr_t>
  Prop Object(StringView name, StringView typeName, G get, S set = nullptr) {
    TPropInfo* p = Add(name, TPropKind::Object, typeName);
    p->objGet_ = rtti_detail::Getter<T, std::shared_ptr<TObject>>(get);
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      p->objSet_ = [set](TObject& o, std::shared_ptr<TObject> v) {
        using Arg = std::remove_cvref_t<decltype(ArgOf(set))>;
        (static_cast<T&>(o).*set)(std::dynamic_pointer_cast<typename Arg::element_type>(v));
      };
    }
    return Prop(p);
  }
  // An interface property, read-only through the table.
  template <class G>
  Prop Interface(StringView name, StringView typeName, G get) {
    TPropInfo* p = Add(name, TPropKind::Interface, typeName);
    p->intfGet_ = rtti_detail::Getter<T, std::shared_ptr<void>>(get);
    return Prop(p);
  }
  // A variant property; V is the variant type (platform/com).
  template <class V, class G, class S = std::nullptr_t>
  Prop Variant(StringView name, G get, S set = nullptr) {
    TPropInfo* p = Add(name, TPropKind::Variant, u"Variant");
    p->variantGet_ = rtti_detail::Getter<T, V>(get);
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      std::function<void(TObject&, const V&)> s = [set](TObject& o, const V& v) { (static_cast<T&>(o).*set)(v); };
      p->variantSet_ = s;
    }
    return Prop(p);
  }

 private:
  explicit TClassBuilder(TClassInfo* info) : info_(info) {}

  template <class C, class A>
  static A ArgOf(void (C::*)(A));

  static TStringList* ToListPtr(TStringList& l) { return &l; }
  static TStringList* ToListPtr(TStringList* l) { return l; }
  template <class P>
  static TStringList* ToListPtr(const P& p) {
    return p.get();
  }

  TPropInfo* Add(StringView name, TPropKind kind, StringView typeName) {
    auto p = std::make_unique<TPropInfo>();
    p->name_ = ql::String(name);
    p->kind_ = kind;
    p->typeName_ = ql::String(typeName);
    p->owner_ = info_;
    info_->own_.push_back(std::move(p));
    return info_->own_.back().get();
  }
  template <class G, class S>
  Prop Ordinal(StringView name, TPropKind kind, StringView typeName, const TEnumInfo* e, G get, S set) {
    TPropInfo* p = Add(name, kind, typeName);
    p->enumType_ = e;
    p->ordGet_ = rtti_detail::Getter<T, int64_t>(get);
    if (auto s = rtti_detail::Setter<T, int64_t>(set, get)) p->ordSet_ = s;
    return Prop(p);
  }
  template <class G, class S>
  Prop Floating(StringView name, TPropKind kind, StringView typeName, G get, S set) {
    TPropInfo* p = Add(name, kind, typeName);
    p->floatGet_ = rtti_detail::Getter<T, double>(get);
    if (auto s = rtti_detail::Setter<T, double>(set, get)) p->floatSet_ = s;
    return Prop(p);
  }
  template <class G, class S>
  Prop Text(StringView name, TPropKind kind, StringView typeName, G get, S set) {
    TPropInfo* p = Add(name, kind, typeName);
    p->strGet_ = rtti_detail::Getter<T, ql::String>(get);
    if (auto s = rtti_detail::Setter<T, const ql::String&>(set, get)) p->strSet_ = s;
    return Prop(p);
  }

  TClassInfo* info_;
};

}  // namespace ql

// In the class body: declares the class's type table.
#define QL_CLASS(Name)                                                             \
 public:                                                                           \
  static const ::ql::TClassInfo& StaticClassInfo();                                \
  const ::ql::TClassInfo& ClassInfo() const override { return StaticClassInfo(); } \
                                                                                   \
 private:

// In the .cpp: defines the table; the block that follows fills it through `b`.
#define QL_DEFINE_CLASS(Name, Base)                                                                 \
  static void QlFillClass_##Name(::ql::TClassBuilder<Name>& b);                                     \
  const ::ql::TClassInfo& Name::StaticClassInfo() {                                                 \
    static const ::ql::TClassInfo* info =                                                           \
        ::ql::TClassBuilder<Name>::Build(u## #Name, &Base::StaticClassInfo(), &QlFillClass_##Name); \
    return *info;                                                                                   \
  }                                                                                                 \
  static void QlFillClass_##Name([[maybe_unused]] ::ql::TClassBuilder<Name>& b)

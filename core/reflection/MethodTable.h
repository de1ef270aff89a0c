// The script-callable methods of classes and the attributes that steer which members scripts see:
// the half of a class's reflection that its type table (platform/rtl/TypInfo.h) does not hold.
//
// A class declares its table once, in its module's registration routine:
//
//   TRttiMethodTables::Declare<TDemo>([](TMethodTableBuilder<TDemo>& m) {
//     m.Method(u"Sum", &TDemo::Sum, {u"A", u"B"});
//     m.Method(u"Reset", &TDemo::Reset).Published().Alias(u"Clear");
//     m.ClassMethod(u"Version", &TDemo::Version);
//     m.Constructor<int>(u"Create", {u"Count"});
//     m.ExposeMethods(true, u"RunAll", false, true);
//     m.Property(u"Count").Alias(u"Total");
//   });
//
// Tables are immutable once declared; a second declaration of a class is ignored. Reading them
// needs no lock.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "base/EnumSet.h"
#include "base/Exception.h"
#include "base/Text.h"
#include "platform/com/Variant.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

class IDispatch;

// Raised when a method is called with another number of values than it declares parameters.
QL_DECLARE_EXCEPTION(EInvocationError, Exception);

// The kind of a parameter's or result's type.
enum class TRttiTypeKind {
  Unknown,  // no type (a procedure's result)
  Integer,  // 8, 16 and 32 bits, signed or not
  Int64,
  Char,  // one byte
  WChar,
  Enumeration,  // Boolean too
  Float,
  Set,
  String,
  Class,   // std::shared_ptr of a class: one with a type table, or one registered as a stand-in
  Method,  // a callback (std::function)
  Variant,
  Record,  // any other structure
  Interface,
  DynArray,  // std::vector
  ClassRef,  // const TClassInfo*
};

struct TRttiType {
  TRttiTypeKind Kind = TRttiTypeKind::Unknown;
  int Size = 0;                            // bytes of ordinals and floats
  const TEnumInfo* EnumType = nullptr;     // enumerations (Boolean included) and sets
  const TClassInfo* ClassType = nullptr;   // classes with a type table
  std::type_index CppType = typeid(void);  // the C++ class of class and interface types
  bool IsDateTime = false;
};

// A value on its way between a script's variant and a method's parameter or result.
struct TRttiValue {
  TRttiTypeKind Kind = TRttiTypeKind::Unknown;  // Unknown: no value
  int64_t Ordinal = 0;
  double Float = 0;
  String Text;
  Variant Var;
  std::vector<Variant> Array;
  std::shared_ptr<TObject> Object;             // an object with a type table (also one behind an interface)
  std::shared_ptr<IDispatch> Dispatch;         // an interface's or an argument's dispatch
  std::shared_ptr<void> Foreign;               // an object of a class without a type table ...
  std::type_index ForeignType = typeid(void);  // ... of this class exactly
  const TClassInfo* ClassRef = nullptr;

  bool IsEmpty() const { return Kind == TRttiTypeKind::Unknown; }
};

QL_ENUM(TMemberVisibility, mvPrivate, mvProtected, mvPublic, mvPublished)
using TMemberVisibilities = TEnumSet<TMemberVisibility>;

enum class TRttiMethodKind { Procedure, Function, Constructor, Destructor, ClassProcedure, ClassFunction };
enum class TRttiParamFlag { Value, Const, Var };

// What a member declares about how scripts see it.
struct TMemberAttributes {
  String Alias;  // the script name instead of the member's own name
  bool Hide = false;
  bool ExposeProperty = false;  // a property scripts see whatever the visibility rules say
  String ExposeAlias;
  bool DotNetAddOverLoad = false;  // describe this overload first, under OverloadAlias
  String OverloadName;
  String OverloadAlias;
};

// Which members of one class level a scan takes; see the scripting registry.
struct TExposeAttribute {
  bool IncludeInherited = true;
  String ExcludedNames;  // a member whose name occurs in this text (case-sensitive) is left out
  bool ExposePublished = true;
  bool ExposePublic = false;
  bool IsExcluded(StringView name) const { return !name.empty() && ExcludedNames.find(name) != String::npos; }
};

struct TRttiParameter {
  String Name;
  const TRttiType* Type = nullptr;
  TRttiParamFlag Flag = TRttiParamFlag::Value;
};

// Calls a method: self is the object (none for constructors and class methods); args hold one
// value per parameter, and a var parameter's value is written back into its entry.
using TRttiInvoker = std::function<void(TObject* self, std::vector<TRttiValue>& args, TRttiValue& result)>;

struct TRttiMethod {
  String Name;
  TRttiMethodKind Kind = TRttiMethodKind::Procedure;
  TMemberVisibility Visibility = mvPublic;
  std::vector<TRttiParameter> Params;
  const TRttiType* ResultType = nullptr;  // none for procedures
  const TClassInfo* Owner = nullptr;      // the class that declares it
  TMemberAttributes Attributes;
  TRttiInvoker Invoker;

  bool IsClassLevel() const {
    return Kind == TRttiMethodKind::Constructor || Kind == TRttiMethodKind::ClassProcedure ||
           Kind == TRttiMethodKind::ClassFunction;
  }
  // Runs the method; EInvocationError unless args holds one value per parameter.
  void Invoke(TObject* self, std::vector<TRttiValue>& args, TRttiValue& result) const;
};

// The methods one class declares (its ancestors' are in theirs) and its member attributes.
class TRttiClassMembers {
 public:
  explicit TRttiClassMembers(const TClassInfo& cls) : FClass(&cls) {}
  const TClassInfo& ClassType() const { return *FClass; }
  // In declaration order.
  const std::vector<std::unique_ptr<TRttiMethod>>& Methods() const { return FMethods; }
  // Declared at this level, name without ASCII case; the first of that name.
  const TRttiMethod* FindMethod(StringView name) const;
  const std::optional<TExposeAttribute>& ExposeMethods() const { return FExposeMethods; }
  const std::optional<TExposeAttribute>& ExposeProperties() const { return FExposeProperties; }
  // The attributes of a published property of this level; none when it declares none.
  const TMemberAttributes* PropertyAttributes(StringView name) const;

 private:
  template <class T>
  friend class TMethodTableBuilder;

  const TClassInfo* FClass;
  std::vector<std::unique_ptr<TRttiMethod>> FMethods;
  std::optional<TExposeAttribute> FExposeMethods, FExposeProperties;
  std::deque<std::pair<String, TMemberAttributes>> FPropertyAttributes;  // builders keep pointers
};

template <class T>
class TMethodTableBuilder;

// The process-wide set of method tables. Thread-safety: safe from any thread.
class TRttiMethodTables {
 public:
  TRttiMethodTables() = delete;

  template <class T>
  static void Declare(const std::function<void(TMethodTableBuilder<T>&)>& fill) {
    Declare<T>(T::StaticClassInfo(), fill);
  }
  // For a class whose type table is a stand-in (a class without one of its own): T types the
  // methods' receiver.
  template <class T>
  static void Declare(const TClassInfo& cls, const std::function<void(TMethodTableBuilder<T>&)>& fill);
  // The table declared for exactly this class, or none.
  static const TRttiClassMembers* Find(const TClassInfo& cls);
  // Whether the class or one of its ancestors declared a table.
  static bool HasTable(const TClassInfo& cls);
  // The method of that name (without ASCII case) of the class or, failing that, of its nearest
  // ancestor that has one.
  static const TRttiMethod* FindMethod(const TClassInfo& cls, StringView name);

 private:
  // Takes the table unless the class has one already.
  static void Add(std::unique_ptr<TRttiClassMembers> table);
};

// The script name of a member: its alias when it declares one, else its name.
String GetMemberAlias(const String& name, const TMemberAttributes& attributes);
bool GetMemberHidden(const TMemberAttributes& attributes);

// ---- the C++ types a table accepts --------------------------------------------------------------

namespace rtti_method_detail {

template <class T>
struct SharedPtrOf : std::false_type {};
template <class U>
struct SharedPtrOf<std::shared_ptr<U>> : std::true_type {
  using Element = U;
};
template <class T>
struct VectorOf : std::false_type {};
template <class U, class A>
struct VectorOf<std::vector<U, A>> : std::true_type {};
template <class T>
struct EnumSetOf : std::false_type {};
template <class E, class B>
struct EnumSetOf<TEnumSet<E, B>> : std::true_type {
  using Element = E;
};
template <class T>
struct FunctionOf : std::false_type {};
template <class S>
struct FunctionOf<std::function<S>> : std::true_type {};

template <class E>
concept HasEnumInfo = requires {
  QlEnumTypeInfo(static_cast<E*>(nullptr));
};
template <class U>
concept HasClassInfo = std::is_base_of_v<TObject, U> && requires {
  U::StaticClassInfo();
};

template <class T>
TRttiType MakeType() {
  using D = std::remove_cvref_t<T>;
  TRttiType t;
  if constexpr (std::is_void_v<D>) {
    t.Kind = TRttiTypeKind::Unknown;
  } else if constexpr (std::is_same_v<D, bool>) {
    t.Kind = TRttiTypeKind::Enumeration;
    t.Size = 1;
    t.EnumType = &BooleanTypeInfo();
  } else if constexpr (std::is_same_v<D, Char>) {
    t.Kind = TRttiTypeKind::WChar;
    t.Size = 2;
  } else if constexpr (std::is_same_v<D, char>) {
    t.Kind = TRttiTypeKind::Char;
    t.Size = 1;
  } else if constexpr (std::is_integral_v<D>) {
    t.Kind = sizeof(D) == 8 ? TRttiTypeKind::Int64 : TRttiTypeKind::Integer;
    t.Size = sizeof(D);
  } else if constexpr (std::is_floating_point_v<D>) {
    t.Kind = TRttiTypeKind::Float;
    t.Size = sizeof(D);
  } else if constexpr (std::is_enum_v<D>) {
    t.Kind = TRttiTypeKind::Enumeration;
    t.Size = sizeof(D);
    if constexpr (HasEnumInfo<D>) t.EnumType = &EnumTypeInfo<D>();
  } else if constexpr (EnumSetOf<D>::value) {
    t.Kind = TRttiTypeKind::Set;
    t.Size = sizeof(D);
    using E = typename EnumSetOf<D>::Element;
    if constexpr (HasEnumInfo<E>) t.EnumType = &EnumTypeInfo<E>();
  } else if constexpr (std::is_same_v<D, String> || std::is_same_v<D, StringView>) {
    t.Kind = TRttiTypeKind::String;
  } else if constexpr (std::is_same_v<D, Variant>) {
    t.Kind = TRttiTypeKind::Variant;
  } else if constexpr (VectorOf<D>::value) {
    t.Kind = TRttiTypeKind::DynArray;
  } else if constexpr (SharedPtrOf<D>::value) {
    using U = typename SharedPtrOf<D>::Element;
    t.CppType = typeid(U);
    if constexpr (std::is_base_of_v<TObject, U>) {
      t.Kind = TRttiTypeKind::Class;
      if constexpr (HasClassInfo<U>) t.ClassType = &U::StaticClassInfo();
    } else if constexpr (std::is_polymorphic_v<U> && !std::is_final_v<U> && std::is_abstract_v<U>) {
      t.Kind = TRttiTypeKind::Interface;
    } else {
      // A class without a type table: scripts reach it through a stand-in class of the registry.
      t.Kind = TRttiTypeKind::Class;
    }
  } else if constexpr (std::is_same_v<D, const TClassInfo*>) {
    t.Kind = TRttiTypeKind::ClassRef;
  } else if constexpr (FunctionOf<D>::value) {
    t.Kind = TRttiTypeKind::Method;
  } else if constexpr (std::is_class_v<D>) {
    t.Kind = TRttiTypeKind::Record;
  }
  return t;
}

template <class T>
const TRttiType& TypeOf() {
  static const TRttiType type = MakeType<T>();
  return type;
}

// The value a parameter of type D receives.
template <class D>
D FromValue(const TRttiValue& v) {
  if constexpr (std::is_same_v<D, bool>) {
    return v.Ordinal != 0;
  } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
    return static_cast<D>(v.Ordinal);
  } else if constexpr (std::is_floating_point_v<D>) {
    return static_cast<D>(v.Float);
  } else if constexpr (EnumSetOf<D>::value) {
    return D::FromBits(static_cast<decltype(D().ToBits())>(v.Ordinal));
  } else if constexpr (std::is_same_v<D, String>) {
    return v.Text;
  } else if constexpr (std::is_same_v<D, StringView>) {
    return StringView(v.Text);
  } else if constexpr (std::is_same_v<D, Variant>) {
    return v.Var;
  } else if constexpr (std::is_same_v<D, std::vector<Variant>>) {
    return v.Array;
  } else if constexpr (SharedPtrOf<D>::value) {
    using U = typename SharedPtrOf<D>::Element;
    if constexpr (std::is_polymorphic_v<U>) {
      if (v.Object)
        if (auto p = std::dynamic_pointer_cast<U>(v.Object)) return p;
      if (v.Dispatch)
        if (auto p = std::dynamic_pointer_cast<U>(v.Dispatch)) return p;
    }
    if (v.Foreign && v.ForeignType == std::type_index(typeid(U))) return std::static_pointer_cast<U>(v.Foreign);
    return nullptr;
  } else if constexpr (std::is_same_v<D, const TClassInfo*>) {
    return v.ClassRef;
  } else {
    return D{};
  }
}

// The value a result or a var parameter of type D hands back.
template <class D>
TRttiValue ToValue(const D& value) {
  TRttiValue v;
  v.Kind = TypeOf<D>().Kind;
  if constexpr (std::is_same_v<D, bool>) {
    v.Ordinal = value ? 1 : 0;
  } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
    v.Ordinal = static_cast<int64_t>(value);
  } else if constexpr (std::is_floating_point_v<D>) {
    v.Float = static_cast<double>(value);
  } else if constexpr (EnumSetOf<D>::value) {
    v.Ordinal = static_cast<int64_t>(value.ToBits());
  } else if constexpr (std::is_same_v<D, String> || std::is_same_v<D, StringView>) {
    v.Text = String(value);
  } else if constexpr (std::is_same_v<D, Variant>) {
    v.Var = value;
  } else if constexpr (std::is_same_v<D, std::vector<Variant>>) {
    v.Array = value;
  } else if constexpr (SharedPtrOf<D>::value) {
    using U = typename SharedPtrOf<D>::Element;
    if constexpr (std::is_base_of_v<TObject, U>) {
      v.Object = value;
    } else if constexpr (std::is_polymorphic_v<U>) {
      v.Object = std::dynamic_pointer_cast<TObject>(value);
      v.Dispatch = std::dynamic_pointer_cast<IDispatch>(value);
    }
    if (!v.Object && !v.Dispatch && value) {
      v.Foreign = value;
      v.ForeignType = typeid(U);
    }
  } else if constexpr (std::is_same_v<D, const TClassInfo*>) {
    v.ClassRef = value;
  }
  return v;
}

template <class A>
constexpr TRttiParamFlag FlagOf() {
  if constexpr (std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>)
    return TRttiParamFlag::Var;
  else if constexpr (std::is_reference_v<A>)
    return TRttiParamFlag::Const;
  else
    return TRttiParamFlag::Value;
}

template <class A, class D>
void WriteBack(const D& value, TRttiValue& slot) {
  if constexpr (FlagOf<A>() == TRttiParamFlag::Var) slot = ToValue<D>(value);
}

// Calls f with one converted value per parameter; R is what f answers.
template <class R, class... A, class F, size_t... I>
void CallWith(F&& f, std::vector<TRttiValue>& args, TRttiValue& result, std::index_sequence<I...>) {
  std::tuple<std::remove_cvref_t<A>...> values{FromValue<std::remove_cvref_t<A>>(args[I])...};
  if constexpr (std::is_void_v<R>) {
    f(std::get<I>(values)...);
  } else {
    result = ToValue<std::remove_cvref_t<R>>(f(std::get<I>(values)...));
  }
  (WriteBack<A>(std::get<I>(values), args[I]), ...);
}

template <class C>
C& SelfAs(TObject* self) {
  C* typed = self ? dynamic_cast<C*>(self) : nullptr;
  if (!typed) throw EInvocationError(u"Invalid class typecast");
  return *typed;
}

template <class Sig>
struct LambdaTraits;
template <class L, class R, class S, class... A>
struct LambdaTraits<R (L::*)(S, A...) const> {
  using Self = std::remove_cvref_t<S>;
  using Result = R;
  using Args = std::tuple<A...>;
};

}  // namespace rtti_method_detail

// Adds attributes to the method just declared.
class TRttiMethodBuilder {
 public:
  explicit TRttiMethodBuilder(TRttiMethod* method) : FMethod(method) {}
  TRttiMethodBuilder& Published() { return Visibility(mvPublished); }
  TRttiMethodBuilder& Protected() { return Visibility(mvProtected); }
  TRttiMethodBuilder& Private() { return Visibility(mvPrivate); }
  TRttiMethodBuilder& Visibility(TMemberVisibility v) {
    FMethod->Visibility = v;
    return *this;
  }
  TRttiMethodBuilder& Alias(StringView alias) {
    FMethod->Attributes.Alias = String(alias);
    return *this;
  }
  TRttiMethodBuilder& Hide() {
    FMethod->Attributes.Hide = true;
    return *this;
  }
  TRttiMethodBuilder& DotNetAddOverLoad(StringView overloadName, StringView alias) {
    FMethod->Attributes.DotNetAddOverLoad = true;
    FMethod->Attributes.OverloadName = String(overloadName);
    FMethod->Attributes.OverloadAlias = String(alias);
    return *this;
  }

 private:
  TRttiMethod* FMethod;
};

// Adds attributes to a published property (declared in the class's type table).
class TRttiPropertyBuilder {
 public:
  explicit TRttiPropertyBuilder(TMemberAttributes* attributes) : FAttributes(attributes) {}
  TRttiPropertyBuilder& Alias(StringView alias) {
    FAttributes->Alias = String(alias);
    return *this;
  }
  TRttiPropertyBuilder& Hide() {
    FAttributes->Hide = true;
    return *this;
  }
  // Shown whatever the visibility rules say, under the alias when one is given.
  TRttiPropertyBuilder& Expose(StringView alias = {}) {
    FAttributes->ExposeProperty = true;
    FAttributes->ExposeAlias = String(alias);
    return *this;
  }

 private:
  TMemberAttributes* FAttributes;
};

// Fills the method table of class T.
template <class T>
class TMethodTableBuilder {
 public:
  using Names = std::initializer_list<const Char*>;

  // An instance method: a member function pointer of T or of a base of T, or a lambda taking T&
  // first (an adapter). Parameter names in order.
  template <class M>
  TRttiMethodBuilder Method(StringView name, M method, Names names = {}) {
    if constexpr (std::is_member_function_pointer_v<M>) {
      return FromMember(name, method, names);
    } else {
      using Traits = rtti_method_detail::LambdaTraits<decltype(&M::operator())>;
      return FromLambda<Traits>(name, method, names, std::type_identity<typename Traits::Args>{});
    }
  }
  // A class procedure or class function: a static function.
  template <class R, class... A>
  TRttiMethodBuilder ClassMethod(StringView name, R (*function)(A...), Names names = {}) {
    TRttiMethod* m = Add(name, std::is_void_v<R> ? TRttiMethodKind::ClassProcedure : TRttiMethodKind::ClassFunction,
                         ResultOf<R>(), ParamsOf<A...>(name, names));
    m->Invoker = [function](TObject*, std::vector<TRttiValue>& args, TRttiValue& result) {
      rtti_method_detail::CallWith<R, A...>(function, args, result, std::index_sequence_for<A...>{});
    };
    return TRttiMethodBuilder(m);
  }
  // A constructor: makes a new T from the arguments.
  template <class... A>
  TRttiMethodBuilder Constructor(StringView name, Names names = {}) {
    return ConstructorFrom<T, A...>(
        name, [](A... args) { return std::make_shared<T>(args...); }, names);
  }
  // A constructor made by a factory (for a stand-in class, whose objects are of another C++ type).
  template <class R, class... A, class F>
  TRttiMethodBuilder ConstructorFrom(StringView name, F factory, Names names = {}) {
    TRttiMethod* m =
        Add(name, TRttiMethodKind::Constructor, ResultOf<std::shared_ptr<R>>(), ParamsOf<A...>(name, names));
    m->Invoker = [factory](TObject*, std::vector<TRttiValue>& args, TRttiValue& result) {
      rtti_method_detail::CallWith<std::shared_ptr<R>, A...>(factory, args, result, std::index_sequence_for<A...>{});
    };
    return TRttiMethodBuilder(m);
  }

  TMethodTableBuilder& ExposeMethods(bool includeInherited, StringView excludedNames, bool exposePublished,
                                     bool exposePublic) {
    FTable->FExposeMethods = TExposeAttribute{includeInherited, String(excludedNames), exposePublished, exposePublic};
    return *this;
  }
  TMethodTableBuilder& ExposeProperties(bool includeInherited, StringView excludedNames, bool exposePublished,
                                        bool exposePublic) {
    FTable->FExposeProperties =
        TExposeAttribute{includeInherited, String(excludedNames), exposePublished, exposePublic};
    return *this;
  }
  // The attributes of one of the class's own published properties.
  TRttiPropertyBuilder Property(StringView name) {
    FTable->FPropertyAttributes.emplace_back(String(name), TMemberAttributes());
    return TRttiPropertyBuilder(&FTable->FPropertyAttributes.back().second);
  }

 private:
  friend class TRttiMethodTables;
  explicit TMethodTableBuilder(TRttiClassMembers* table) : FTable(table) {}

  template <class R>
  static const TRttiType* ResultOf() {
    if constexpr (std::is_void_v<R>)
      return nullptr;
    else
      return &rtti_method_detail::TypeOf<R>();
  }
  template <class... A>
  static std::vector<TRttiParameter> ParamsOf(StringView method, Names names) {
    const std::vector<const TRttiType*> types{&rtti_method_detail::TypeOf<A>()...};
    const std::vector<TRttiParamFlag> flags{rtti_method_detail::FlagOf<A>()...};
    if (names.size() != types.size() && names.size() != 0)
      throw EArgumentException(u"The method " + String(method) + u" names another number of parameters than it has");
    std::vector<TRttiParameter> params;
    auto name = names.begin();
    for (size_t i = 0; i < types.size(); ++i) {
      const String text = names.size() ? String(*name++) : u"A" + FromUtf8(std::to_string(i + 1));
      params.push_back(TRttiParameter{text, types[i], flags[i]});
    }
    return params;
  }

  template <class C, class R, class... A>
  TRttiMethodBuilder FromMember(StringView name, R (C::*method)(A...), Names names) {
    return AddMember<C, R, A...>(
        name, [method](C& self, A... args) -> R { return (self.*method)(args...); }, names);
  }
  template <class C, class R, class... A>
  TRttiMethodBuilder FromMember(StringView name, R (C::*method)(A...) const, Names names) {
    return AddMember<C, R, A...>(
        name, [method](C& self, A... args) -> R { return (self.*method)(args...); }, names);
  }
  template <class Traits, class L, class... A>
  TRttiMethodBuilder FromLambda(StringView name, L lambda, Names names, std::type_identity<std::tuple<A...>>) {
    using C = typename Traits::Self;
    return AddMember<C, typename Traits::Result, A...>(
        name, [lambda](C& self, A... args) { return lambda(self, args...); }, names);
  }
  template <class C, class R, class... A, class F>
  TRttiMethodBuilder AddMember(StringView name, F call, Names names) {
    static_assert(std::is_base_of_v<C, T> || std::is_base_of_v<T, C>, "the method is not one of the class");
    TRttiMethod* m = Add(name, std::is_void_v<R> ? TRttiMethodKind::Procedure : TRttiMethodKind::Function,
                         ResultOf<R>(), ParamsOf<A...>(name, names));
    m->Invoker = [call](TObject* self, std::vector<TRttiValue>& args, TRttiValue& result) {
      C& typed = rtti_method_detail::SelfAs<C>(self);
      rtti_method_detail::CallWith<R, A...>([&](auto&&... values) -> decltype(auto) { return call(typed, values...); },
                                            args, result, std::index_sequence_for<A...>{});
    };
    return TRttiMethodBuilder(m);
  }

  TRttiMethod* Add(StringView name, TRttiMethodKind kind, const TRttiType* result, std::vector<TRttiParameter> params) {
    auto m = std::make_unique<TRttiMethod>();
    m->Name = String(name);
    m->Kind = kind;
    m->ResultType = result;
    m->Params = std::move(params);
    m->Owner = &FTable->ClassType();
    FTable->FMethods.push_back(std::move(m));
    return FTable->FMethods.back().get();
  }

  TRttiClassMembers* FTable;
};

template <class T>
void TRttiMethodTables::Declare(const TClassInfo& cls, const std::function<void(TMethodTableBuilder<T>&)>& fill) {
  if (Find(cls)) return;
  auto table = std::make_unique<TRttiClassMembers>(cls);
  TMethodTableBuilder<T> builder(table.get());
  fill(builder);
  Add(std::move(table));
}

}  // namespace ql

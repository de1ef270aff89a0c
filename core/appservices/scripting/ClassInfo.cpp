// Script class descriptions and their cache.
#include "core/appservices/scripting/ClassInfo.h"

#include <map>
#include <mutex>

#include "core/appservices/ioc/IoC.h"
#include "core/appservices/scripting/DispatchWrapper.h"
#include "core/serialization/Common.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// The type names managed code knows, by the kind of type.
String RttiTypeName(const TRttiType& type) {
  // Each case folds a native kind into the few names listed here, so an enumeration reads as its
  // ordinal type, "Int32". Method types give an empty name, and kinds without a case fall back to
  // "Object".
  switch (type.Kind) {
    case TRttiTypeKind::Integer:
    case TRttiTypeKind::Enumeration: return u"Int32";
    case TRttiTypeKind::Char:
    case TRttiTypeKind::WChar: return u"Char";
    case TRttiTypeKind::Float: return u"Double";
    case TRttiTypeKind::Set: return u"Byte";
    case TRttiTypeKind::String: return u"String";
    case TRttiTypeKind::Method: return String();
    case TRttiTypeKind::Class: {
      if (type.ClassType) return type.ClassType->ClassName();
      const TClassInfo* standIn = TDispatchWrapperData::StandInClass(type.CppType);
      return standIn ? standIn->ClassName() : String(u"Object");
    }
    default: return u"Object";
  }
}

const TClassInfo* RttiTypeClass(const TRttiType& type) {
  if (type.Kind != TRttiTypeKind::Class) return nullptr;
  return type.ClassType ? type.ClassType : TDispatchWrapperData::StandInClass(type.CppType);
}

// Published properties have their own set of kinds, so they need a second mapping. A date-time is
// passed off as "Double" and a script as "String", while string lists and objects keep the type
// name declared for the property.
String PropertyTypeName(const TPropInfo& p) {
  switch (p.Kind()) {
    case TPropKind::Integer:
    case TPropKind::Enumeration: return u"Int32";
    case TPropKind::Char: return u"Char";
    case TPropKind::Float:
    case TPropKind::DateTime: return u"Double";
    case TPropKind::Set: return u"Byte";
    case TPropKind::String:
    case TPropKind::Script: return u"String";
    case TPropKind::Strings:
    case TPropKind::Object: return p.TypeName();
    default: return u"Object";
  }
}

// Name and class are worked out once in the constructor, so the object keeps no reference to the
// TRttiType. A class type for which RttiTypeClass finds nothing answers false to IsClassType and
// is named "Object".
class TTypeInfoImpl final : public ITypeInfo {
 public:
  explicit TTypeInfoImpl(const TRttiType& type) : FClass(RttiTypeClass(type)), FName(RttiTypeName(type)) {}
  String GetName() const override { return FName; }
  const TClassInfo* GetClass() const override { return FClass; }
  bool IsClassType() const override { return FClass != nullptr; }
  String ToString() const override { return FName; }

 private:
  const TClassInfo* FClass;
  String FName;
};

class TParameterInfoImpl final : public IParameterInfo {
 public:
  // The parameter's Type is dereferenced without a check, so it must be set. Only the Var flag
  // makes a parameter an out parameter, and such a parameter is in and out at once.
  explicit TParameterInfoImpl(const TRttiParameter& p)
      : FName(p.Name),
        FInParam(true),  // const, by-value and var parameters all pass a value in
        FOutParam(p.Flag == TRttiParamFlag::Var),
        FTypeName(RttiTypeName(*p.Type)),
        FClassAddress(RttiTypeClass(*p.Type)) {}
  String GetName() const override { return FName; }
  String GetTypeName() const override { return FTypeName; }
  bool GetIn() const override { return FInParam; }
  bool GetOut() const override { return FOutParam; }
  const TClassInfo* GetClass() const override { return FClassAddress; }
  String ToString() const override {
    // The out flag has to be tested first: a var parameter has both flags set, and testing the in
    // flag first would render it as "const".
    return String(FOutParam ? u"var " : FInParam ? u"const " : u"") + FName + u" : " + FTypeName;
  }

 private:
  String FName;
  bool FInParam, FOutParam;
  String FTypeName;
  const TClassInfo* FClassAddress;
};

class TMethodInfoImpl final : public IMethodInfo {
 public:
  // The name comes from the caller and not from the method record, because a method can be
  // described under its registered name or under an overload alias. A null ResultType leaves
  // FReturnType empty, and that is what marks a procedure.
  TMethodInfoImpl(const TRttiMethod& method, const String& name) : FName(name) {
    if (method.ResultType) FReturnType = std::make_shared<TTypeInfoImpl>(*method.ResultType);
    // The instance parameter is left out, whatever its letter case, since a script caller does not
    // pass it.
    for (const TRttiParameter& p : method.Params)
      if (!SameText(p.Name, u"Self")) FParameters.push_back(std::make_shared<TParameterInfoImpl>(p));
  }
  String GetName() const override { return FName; }
  const std::vector<IParameterInfoPtr>& GetParameters() const override { return FParameters; }
  std::shared_ptr<const ITypeInfo> GetReturnType() const override { return FReturnType; }
  String ToString() const override {
    // FReturnType decides both the leading keyword and the result at the end, so the two cannot
    // disagree. Without parameters the parentheses are dropped as well, giving "procedure Clear;".
    String text = String(FReturnType ? u"function " : u"procedure ") + FName;
    if (!FParameters.empty()) {
      text += u"(";
      for (size_t i = 0; i < FParameters.size(); ++i) text += (i ? u", " : u"") + FParameters[i]->ToString();
      text += u")";
    }
    return text + (FReturnType ? u" : " + FReturnType->GetName() + u";" : String(u";"));
  }

 private:
  std::vector<IParameterInfoPtr> FParameters;
  std::shared_ptr<const ITypeInfo> FReturnType;
  String FName;
};

class TPropertyInfoImpl final : public IPropertyInfo {
 public:
  // The class is looked up only for object properties; a string-list property has a type name but
  // a null class. A property counts as default when it declares a default value other than zero,
  // so Default(2) qualifies and Default(0) does not.
  TPropertyInfoImpl(const TPropInfo& p, const String& name)
      : FCanSet(p.IsWritable()),
        FCanGet(p.IsReadable()),
        FClassAddress(p.Kind() == TPropKind::Object ? TSerializationRegistry::FindClassByClassName(p.TypeName())
                                                    : nullptr),
        FTypeName(PropertyTypeName(p)),
        FName(name),
        FIsDefault(p.HasDefault() && p.DefaultOrdinal() != 0) {}
  bool GetCanSet() const override { return FCanSet; }
  bool GetCanGet() const override { return FCanGet; }
  String GetTypeName() const override { return FTypeName; }
  const TClassInfo* GetClass() const override { return FClassAddress; }
  String GetName() const override { return FName; }
  bool GetIsDefault() const override { return FIsDefault; }
  String ToString() const override { return u"Property " + FName + u" : " + FTypeName + u";"; }

 private:
  bool FCanSet, FCanGet;
  const TClassInfo* FClassAddress;
  String FTypeName, FName;
  bool FIsDefault;
};

class TClassInfoImpl final : public IClassInfo {
 public:
  // Collects the whole description at once, methods first and then properties, and is not updated
  // afterwards. Later registrations show up only in a new object, which is why the cache has to be
  // invalidated.
  explicit TClassInfoImpl(const TClassInfo& cls) {
    const TClassInfo* wrapper = TDispatchWrapperData::GetWrapperClass(cls);
    FClass = wrapper ? wrapper : &cls;
    TMemberList methods;
    TDispatchWrapperData::GetRegisteredMethodsForClass(*FClass, methods);
    for (const auto& [name, member] : methods.Items()) {
      const TRttiMethod& m = *member->FMethod;
      // A method can bring a second one with it: the overload is looked up in the table of the
      // class that declares the method and listed under its alias, just before the method itself.
      // If the lookup finds nothing, only the method is listed.
      if (m.Attributes.DotNetAddOverLoad)
        if (const TRttiMethod* overload = TRttiMethodTables::FindMethod(*m.Owner, m.Attributes.OverloadName))
          FMethods.push_back(std::make_shared<TMethodInfoImpl>(*overload, m.Attributes.OverloadAlias));
      FMethods.push_back(std::make_shared<TMethodInfoImpl>(m, name));
    }
    TMemberList properties;
    TDispatchWrapperData::GetPropertiesForClass(*FClass, properties);
    for (const auto& [name, member] : properties.Items()) {
      auto p = std::make_shared<TPropertyInfoImpl>(*member->FProperty, name);
      // If several properties qualify, the last one in collection order wins.
      if (p->GetIsDefault()) FDefaultPropName = name;
      FProperties.push_back(std::move(p));
    }
  }
  const std::vector<IPropertyInfoPtr>& GetProperties() const override { return FProperties; }
  // Linear search that ignores letter case, so "total" finds "Total". The first match is returned,
  // or null when there is none.
  IPropertyInfoPtr FindProperty(const String& name) const override {
    for (const IPropertyInfoPtr& p : FProperties)
      if (SameText(p->GetName(), name)) return p;
    return nullptr;
  }
  const std::vector<IMethodInfoPtr>& GetMethods() const override { return FMethods; }
  String GetDefaultPropName() const override { return FDefaultPropName; }
  const TClassInfo& GetClass() const override { return *FClass; }
  String GetClassName() const override { return FClass->ClassName(); }
  // The text is put together anew on each call. Both section headings are written even when a
  // class has no members to list under them.
  String ToString() const override {
    String text = u"type\r\n " + GetClassName() + u" = class\r\n public\r\n";
    for (const IMethodInfoPtr& m : FMethods) text += u"  " + m->ToString() + u"\r\n";
    text += u" published\r\n";
    for (const IPropertyInfoPtr& p : FProperties) text += u"  " + p->ToString() + u"\r\n";
    return text + u" end;\r\n";
  }

 private:
  const TClassInfo* FClass;
  std::vector<IPropertyInfoPtr> FProperties;
  std::vector<IMethodInfoPtr> FMethods;
  String FDefaultPropName;
};

class TClassInfoCache final : public IClassInfoCache {
 public:
  IClassInfoPtr GetClassInfo(const TClassInfo* cls) override {
    // Returning before the map is touched keeps a null key out of the cache.
    if (!cls) return nullptr;
    std::lock_guard<std::mutex> guard(FLock);
    // The lookup inserts an empty entry, which is filled while the lock is still held, so threads
    // asking at the same time get the same description. The TClassInfoImpl constructor must not
    // call back into the cache, because the mutex is not recursive. If it throws, the entry stays
    // empty and the next request tries again.
    IClassInfoPtr& entry = FCache[cls];
    if (!entry) entry = std::make_shared<TClassInfoImpl>(*cls);
    return entry;
  }
  // Callers that already hold the old description keep it alive and unchanged through their shared
  // pointer. The key is the class as it was requested, not the wrapper it resolved to.
  void Invalidate(const TClassInfo& cls) override {
    std::lock_guard<std::mutex> guard(FLock);
    FCache.erase(&cls);
  }

 private:
  std::mutex FLock;
  std::map<const TClassInfo*, IClassInfoPtr> FCache;
};

}  // namespace

std::shared_ptr<IClassInfoCache> ClassInfoCache() { return TCoreIoC::Resolve<IClassInfoCache>(); }

void RegisterClassInfoCache() {
  static TIoCOnceFlag once;
  // The last argument makes it a singleton, without which each resolve could start with an empty
  // cache.
  once.Run([] { TCoreIoCRegister::RegisterType<IClassInfoCache, TClassInfoCache>(true); });
}

void InvalidateClassInfo(const TClassInfo& cls) {
  // Without a registered cache there is no stored description to forget, so classes can be set up
  // before the cache is.
  if (TCoreIoC::IsRegistered<IClassInfoCache>()) ClassInfoCache()->Invalidate(cls);
}

}  // namespace ql

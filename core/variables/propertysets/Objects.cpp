// Property-set objects: property access by name, the property lists and the built-in types.
#include "core/variables/propertysets/Objects.h"

#include <algorithm>

#include "core/reflection/Rtti.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

namespace {

// Puts a comma before each name but the first, so there is no trailing comma and an empty list
// gives an empty text. Names are not quoted.
String JoinNames(const std::vector<String>& names) {
  String text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) text += u',';
    text += names[i];
  }
  return text;
}

}  // namespace

// --- base

QL_DEFINE_CLASS(TQLPropertySetObject, TSerializableObject) { b.String(u"Name", &TQLPropertySetObject::FName); }

// The excluded list is created here because IsExcluded uses it without a null check.
// Get_ExcludedProperties hands out this same list, so a name a caller adds there takes effect on
// the next access to the set.
TQLPropertySetObject::TQLPropertySetObject() : FExcludedProperties(CoStringsImpl::Create()) {
  // HideProperty and PropertyNames look names up with IndexOf, which must ignore case here as
  // property names do elsewhere in the set.
  FHiddenProperties.SetCaseSensitive(false);
}

TQLPropertySetObject::~TQLPropertySetObject() = default;

String TQLPropertySetObject::Get_Category() const { return u"PropertySetObject"; }

// A concrete set type has to override this, as the four built-in types do; on the plain base class
// the call raises.
String TQLPropertySetObject::TypeName() const { throw EAbstractError(u"Abstract Error"); }

bool TQLPropertySetObject::IsExcluded(const String& name) const { return FExcludedProperties->IndexOf(name) >= 0; }

String TQLPropertySetObject::GetPropertyAsString(const String& name, bool raiseExceptions) const {
  // Exclusion is tested before the lookup and raises even when raiseExceptions is false. That flag
  // governs just the unknown name, which otherwise gives an empty text.
  if (IsExcluded(name)) throw EPropertySetException(u"Property " + name + u" is excluded from this property set.");
  if (const TPropInfo* p = ClassInfo().FindProperty(name)) return GetPropAsString(*this, p);
  if (raiseExceptions) throw EPropertySetException(u"Object does not have a property named : " + name);
  return String();
}

// Hidden names are not consulted here: hiding takes a name out of the lists, while exclusion also
// blocks reading, writing and this test.
bool TQLPropertySetObject::HasProperty(const String& name) const {
  return ClassInfo().FindProperty(name) != nullptr && !IsExcluded(name);
}

void TQLPropertySetObject::SetPropertyAsString(const String& name, const String& value, bool) {
  const TPropInfo* p = ClassInfo().FindProperty(name);
  // Unknown, read-only and excluded names are dropped without an error, whatever the caller passes
  // as the last argument. A caller that needs to know can ask HasProperty or CanAcceptValue first.
  if (!p || !p->IsWritable() || IsExcluded(name)) return;
  SetPropAsString(*this, p, value);
}

std::shared_ptr<TObject> TQLPropertySetObject::SelfPtr() {
  return std::dynamic_pointer_cast<TObject>(shared_from_this());
}

Variant TQLPropertySetObject::GetObject() { return CoreScriptingService()->GetDispatchWrapper(SelfPtr(), false); }

Variant TQLPropertySetObject::GetDispatchObject() {
  return CoreScriptingService()->GetDispatchWrapper3(SelfPtr(), false);
}

// The common source for GetPropertyList, GetPropertyListEx and Get_GetMemberNames, so an override
// changes all three together. Excluded and hidden names are dropped first, then duplicates, then
// the rest is sorted.
std::vector<String> TQLPropertySetObject::PropertyNames() const {
  std::vector<String> names;
  for (const TPropInfo* p : ClassInfo().Properties()) {
    const String& name = p->Name();
    if (IsExcluded(name) || FHiddenProperties.IndexOf(name) >= 0) continue;
    // Keeps the first spelling of a name that turns up twice, ignoring case, for example when a
    // derived class publishes a property its base already has.
    if (std::find_if(names.begin(), names.end(), [&](const String& n) { return SameText(n, name); }) == names.end())
      names.push_back(name);
  }
  // Sorting without case makes the order independent of the order of registration: BuildVersion
  // comes before MajorVersion although it is registered after it.
  std::stable_sort(names.begin(), names.end(), [](const String& a, const String& b) { return CompareText(a, b) < 0; });
  return names;
}

String TQLPropertySetObject::GetPropertyList() const { return JoinNames(PropertyNames()); }

String TQLPropertySetObject::GetPropertyListEx(bool applyExcludeOptions) const {
  std::vector<String> names = PropertyNames();
  if (applyExcludeOptions) ExcludeOptions(names);
  return JoinNames(names);
}

// The base has no option properties. A type that does not override this, such as the .Net ones,
// gives the same list from GetPropertyListEx(true) as from GetPropertyList.
void TQLPropertySetObject::ExcludeOptions(std::vector<String>&) const {}

bool TQLPropertySetObject::CanAcceptValue(const String& name, const String& value, String& typeName) const {
  // Cleared first so that an unknown or excluded name leaves no text from an earlier call in the
  // caller's variable.
  typeName.clear();
  const TPropInfo* p = ClassInfo().FindProperty(name);
  if (!p || IsExcluded(name)) return false;
  switch (p->Kind()) {
    case TPropKind::Integer: {
      // The type name is set before the text is parsed, so a refused value still tells the caller
      // what was expected: "abc" for MajorVersion returns false with "Integer".
      typeName = u"Integer";
      int32_t i;
      return TryStrToInt(value, i);
    }
    case TPropKind::Int64: {
      typeName = u"Int64";
      int64_t i;
      return TryStrToInt64(value, i);
    }
    case TPropKind::Char:
      // Characters are UTF-16 code units, the wide character of the original.
      typeName = u"Wide Char";
      // Exactly one code unit is accepted, so an empty text fails, and so does a character outside
      // the Basic Multilingual Plane, which takes two units.
      return value.size() == 1;
    case TPropKind::Enumeration: {
      // Of the enumerations just the Boolean ones are accepted; another one returns false with the
      // type name still empty.
      if (!p->EnumType()->IsBool()) return false;
      typeName = u"Boolean";
      bool b;
      // An empty text counts as acceptable for a Boolean, unlike for the numeric kinds, where it
      // goes to the parser.
      return value.empty() || TryStrToBool(value, b);
    }
    case TPropKind::Float:
    case TPropKind::DateTime: {
      typeName = u"Float";
      double d;
      return TryStrToFloat(value, d);
    }
    case TPropKind::String:
    case TPropKind::Script: typeName = u"String"; return true;
    // A variant takes any text, and the type name stays empty because no single type applies.
    case TPropKind::Variant: return true;
    default: return false;
  }
}

String TQLPropertySetObject::ToString() const { throw Exception(u"ToString not implemented"); }

// Builds a new list on each call, so changes a caller makes to it do not reach the set, in
// contrast to Get_ExcludedProperties.
std::shared_ptr<IStringsObject> TQLPropertySetObject::Get_GetMemberNames() const {
  std::shared_ptr<IStringsObject> names = CoStringsImpl::Create();
  for (const String& name : PropertyNames()) names->Add(name);
  return names;
}

String TQLPropertySetObject::GetPropertyAsStringForScripting(const String& name, bool raiseExceptions) const {
  return GetPropertyAsString(name, raiseExceptions);
}

void TQLPropertySetObject::SetPropertyAsStringForScripting(const String& name, const String& value,
                                                           bool raiseExceptions) {
  SetPropertyAsString(name, value, raiseExceptions);
}

bool TQLPropertySetObject::HasPropertyForScripting(const String& name) const { return HasProperty(name); }

String TQLPropertySetObject::TypeNameForScripting() const { return TypeName(); }

void TQLPropertySetObject::HideProperty(const String& name) {
  // The lookup keeps the list free of duplicates, so hiding the same name again, in any case,
  // changes nothing.
  if (FHiddenProperties.IndexOf(name) < 0) FHiddenProperties.Add(name);
}

// TypeName is a virtual method of an instance, so a temporary object is made just to ask for it
// and is released on return. For TQLPropertySetObject itself the call raises EAbstractError, as
// the base has no type name.
String PropertySetTypeNameOf(const TClassInfo& cls) {
  std::shared_ptr<TObject> instance = cls.NewInstance();
  auto* set = dynamic_cast<TQLPropertySetObject*>(instance.get());
  return set ? set->TypeName() : String();
}

// --- Win32 Version Numbers

QL_DEFINE_CLASS(TQLWin32VersionNumberPropertySetObject, TQLPropertySetObject) {
  using T = TQLWin32VersionNumberPropertySetObject;
  // This text is separate from TypeName(), which gives "Win32 Version Numbers" for the same class;
  // changing one does not change the other.
  b.SerializeAs(u"propertyset.win32.numbers");
  b.Integer(u"MajorVersion", &T::FMajorVersion);
  b.Integer(u"MinorVersion", &T::FMinorVersion);
  b.Integer(u"ReleaseVersion", &T::FReleaseVersion);
  b.Integer(u"BuildVersion", &T::FBuildVersion);
  // The declared defaults of the three switches agree with the values ResetValues assigns; change
  // both places together.
  b.Bool(u"LinkProductVersion", &T::FLinkProductVersion).Default(true);
  b.Bool(u"AutoUpdateFileVersionString", &T::FAutoUpdateFileVersionString).Default(true);
  b.Bool(u"AutoUpdateProductVersionString", &T::FAutoUpdateProductVersionString).Default(true);
}

TQLWin32VersionNumberPropertySetObject::TQLWin32VersionNumberPropertySetObject() { ResetValues(); }

// Not virtual, and each level has its own version for its own fields. That lets the constructor
// and Reset share it without touching fields of a derived class.
void TQLWin32VersionNumberPropertySetObject::ResetValues() {
  FMajorVersion = FMinorVersion = FReleaseVersion = FBuildVersion = 0;
  FLinkProductVersion = FAutoUpdateFileVersionString = FAutoUpdateProductVersionString = true;
}

void TQLWin32VersionNumberPropertySetObject::Reset() {
  // Each Reset calls its parent before its own ResetValues, so one call on a derived set clears
  // every level in turn. The base Reset is empty: the name and the excluded and hidden lists are
  // kept.
  TQLPropertySetObject::Reset();
  ResetValues();
}

String TQLWin32VersionNumberPropertySetObject::ToString() const {
  return IntToStr(FMajorVersion) + u"." + IntToStr(FMinorVersion) + u"." + IntToStr(FReleaseVersion) + u"." +
         IntToStr(FBuildVersion);
}

void TQLWin32VersionNumberPropertySetObject::ExcludeOptions(std::vector<String>& names) const {
  std::erase_if(names, [](const String& n) {
    return SameText(n, u"LinkProductVersion") || SameText(n, u"AutoUpdateFileVersionString") ||
           SameText(n, u"AutoUpdateProductVersionString");
  });
}

// --- Win32 Version Info

QL_DEFINE_CLASS(TQLWin32VersionInfoPropertySet, TQLWin32VersionNumberPropertySetObject) {
  using T = TQLWin32VersionInfoPropertySet;
  b.SerializeAs(u"propertyset.win32.info");
  // Goes through a getter and setter rather than the field, because the value read depends on
  // LinkProductVersion.
  b.String(u"ProductVersion", &T::GetProductVersion, &T::SetProductVersion);
  b.String(u"CompanyName", &T::FCompanyName);
  b.String(u"FileDescription", &T::FFileDescription);
  b.String(u"InternalName", &T::FInternalName);
  b.String(u"LegalCopyright", &T::FLegalCopyright);
  b.String(u"LegalTrademarks", &T::FLegalTrademarks);
  b.String(u"OriginalFilename", &T::FOriginalFilename);
  b.String(u"ProductName", &T::FProductName);
  b.String(u"CompileDate", &T::FCompileDate);
  b.String(u"FileVersionString", &T::FFileVersionString);
  b.String(u"ProductVersionString", &T::FProductVersionString);
  b.String(u"SpecialBuildDetails", &T::FSpecialBuildDetails);
  b.Bool(u"FileFlagDebug", &T::FFileFlagDebug);
  b.Bool(u"FileFlagSpecial", &T::FFileFlagSpecial);
  b.Bool(u"FileFlagPrivate", &T::FFileFlagPrivate);
  b.Bool(u"FileFlagPreRelease", &T::FFileFlagPreRelease);
  b.Bool(u"FileTypeDRV", &T::FFileTypeDRV);
  b.Bool(u"FileTypeDLL", &T::FFileTypeDLL);
  b.Bool(u"FileTypeVXD", &T::FFileTypeVXD);
  b.Integer(u"FileSubType", &T::FFileSubType);
  b.Bool(u"IncludeCompileDate", &T::FIncludeCompileDate).Default(true);
}

TQLWin32VersionInfoPropertySet::TQLWin32VersionInfoPropertySet() {
  ResetValues();
  // These are the old names GetPropertyAlias returns. Hiding keeps them out of the property lists;
  // it does not make them readable, since the class publishes no properties under them.
  for (const Char* legacy : {u"DLL", u"DebugBuild", u"SpecialBuild", u"PrivateBuild", u"PreReleaseBuild"})
    HideProperty(legacy);
}

void TQLWin32VersionInfoPropertySet::ResetValues() {
  // The texts are cleared through a list of pointers, so a new text field is reset just when it is
  // added here. FSpecialBuildDetails is not in the list and keeps its value through Reset.
  for (String* text :
       {&FProductVersion, &FCompanyName, &FFileDescription, &FInternalName, &FLegalCopyright, &FLegalTrademarks,
        &FOriginalFilename, &FProductName, &FCompileDate, &FFileVersionString, &FProductVersionString})
    text->clear();
  FFileFlagDebug = FFileFlagSpecial = FFileFlagPrivate = FFileFlagPreRelease = false;
  FFileTypeDRV = FFileTypeDLL = FFileTypeVXD = false;
  FFileSubType = 0;
  FIncludeCompileDate = true;
}

void TQLWin32VersionInfoPropertySet::Reset() {
  TQLWin32VersionNumberPropertySetObject::Reset();
  ResetValues();
}

String TQLWin32VersionInfoPropertySet::GetProductVersion() const {
  // While linked, the stored text is ignored but not lost: "2.0 beta" set during that time shows
  // up once LinkProductVersion is turned off.
  return FLinkProductVersion ? ToString() : FProductVersion;
}

String TQLWin32VersionInfoPropertySet::GetPropertyAlias(const String& name) const {
  static const std::pair<const Char*, const Char*> kAliases[] = {{u"FileTypeDLL", u"DLL"},
                                                                 {u"FileFlagDebug", u"DebugBuild"},
                                                                 {u"FileFlagSpecial", u"SpecialBuild"},
                                                                 {u"FileFlagPrivate", u"PrivateBuild"},
                                                                 {u"FileFlagPreRelease", u"PreReleaseBuild"}};
  // Maps current names to old ones and not the other way round. A match returns the spelling in
  // the table; any other name comes back as the caller wrote it.
  for (const auto& [current, old] : kAliases)
    if (SameText(name, current)) return old;
  return name;
}

// --- .Net Assembly Numbers

QL_DEFINE_CLASS(TQLDotNetVersionNumberPropertySetObject, TQLPropertySetObject) {
  using T = TQLDotNetVersionNumberPropertySetObject;
  b.SerializeAs(u"propertyset.dotnet.numbers");
  // Reads take the field directly while writes go through the setter, which also updates the file
  // number. Code that assigns FMajorVersion itself skips that link.
  b.Integer(u"MajorVersion", &T::FMajorVersion, &T::SetMajorVersion);
  b.Integer(u"MinorVersion", &T::FMinorVersion, &T::SetMinorVersion);
  b.Integer(u"BuildVersion", &T::FBuildVersion, &T::SetBuildVersion);
  b.Integer(u"RevisionVersion", &T::FRevisionVersion, &T::SetRevisionVersion);
  b.Integer(u"FileMajorVersion", &T::FFileMajorVersion);
  b.Integer(u"FileMinorVersion", &T::FFileMinorVersion);
  b.Integer(u"FileBuildVersion", &T::FFileBuildVersion);
  b.Integer(u"FileRevisionVersion", &T::FFileRevisionVersion);
  // A plain field, so turning the link back on copies nothing at that moment; each file number
  // catches up when its assembly number is next set.
  b.Bool(u"LinkFileVersion", &T::FLinkFileVersion).Default(true);
}

TQLDotNetVersionNumberPropertySetObject::TQLDotNetVersionNumberPropertySetObject() { ResetValues(); }

void TQLDotNetVersionNumberPropertySetObject::ResetValues() {
  // Assigns the fields directly, so all eight numbers are cleared whether or not the link was on
  // beforehand.
  FMajorVersion = FMinorVersion = FBuildVersion = FRevisionVersion = 0;
  FFileMajorVersion = FFileMinorVersion = FFileBuildVersion = FFileRevisionVersion = 0;
  FLinkFileVersion = true;
}

void TQLDotNetVersionNumberPropertySetObject::Reset() {
  TQLPropertySetObject::Reset();
  ResetValues();
}

String TQLDotNetVersionNumberPropertySetObject::ToString() const {
  // Here build is the third part and revision the fourth, while in the Win32 types release is
  // third and build fourth.
  return IntToStr(FMajorVersion) + u"." + IntToStr(FMinorVersion) + u"." + IntToStr(FBuildVersion) + u"." +
         IntToStr(FRevisionVersion);
}

void TQLDotNetVersionNumberPropertySetObject::SetMajorVersion(int32_t value) {
  FMajorVersion = value;
  // The file number can also be set on its own while linked, but the next change of the assembly
  // number overwrites it. With the link off it keeps its last value: minor 3 while linked, then 5
  // unlinked, leaves the file minor at 3.
  if (FLinkFileVersion) FFileMajorVersion = value;
}

void TQLDotNetVersionNumberPropertySetObject::SetMinorVersion(int32_t value) {
  FMinorVersion = value;
  if (FLinkFileVersion) FFileMinorVersion = value;
}

void TQLDotNetVersionNumberPropertySetObject::SetBuildVersion(int32_t value) {
  FBuildVersion = value;
  if (FLinkFileVersion) FFileBuildVersion = value;
}

void TQLDotNetVersionNumberPropertySetObject::SetRevisionVersion(int32_t value) {
  FRevisionVersion = value;
  if (FLinkFileVersion) FFileRevisionVersion = value;
}

// --- .Net Assembly Info

QL_DEFINE_CLASS(TQLDotNetVersionInfoPropertySetObject, TQLDotNetVersionNumberPropertySetObject) {
  using T = TQLDotNetVersionInfoPropertySetObject;
  b.SerializeAs(u"propertyset.dotnet.info");
  b.String(u"Title", &T::FTitle);
  b.String(u"Description", &T::FDescription);
  b.String(u"Company", &T::FCompany);
  b.String(u"Product", &T::FProduct);
  b.String(u"Copyright", &T::FCopyright);
  b.String(u"Trademark", &T::FTrademark);
  b.String(u"InformationalVersion", &T::FInformationalVersion);
}

TQLDotNetVersionInfoPropertySetObject::TQLDotNetVersionInfoPropertySetObject() { ResetValues(); }

void TQLDotNetVersionInfoPropertySetObject::ResetValues() {
  // Clears the texts of this level; the numbers and the link are reset by the parent's Reset,
  // called just before in Reset.
  for (String* text : {&FTitle, &FDescription, &FCompany, &FProduct, &FCopyright, &FTrademark, &FInformationalVersion})
    text->clear();
}

void TQLDotNetVersionInfoPropertySetObject::Reset() {
  TQLDotNetVersionNumberPropertySetObject::Reset();
  ResetValues();
}

}  // namespace ql

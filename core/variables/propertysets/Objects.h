// Property-set objects: the common base of every property set and the four built-in types that
// hold the version numbers and version texts of executables and assemblies.
#pragma once

#include <memory>
#include <vector>

#include "core/serialization/Common.h"
#include "core/variables/propertysets/Interfaces.h"
#include "platform/rtl/Classes.h"

namespace ql {

// A call of an operation the class does not implement ("Abstract Error").

// The base of every property set: its values are its published properties, less the excluded
// and hidden names. Thread-safety: none; a running build shares a set through the project-object
// lock.
class TQLPropertySetObject : public TSerializableObject, public IPropertySet, public IPropertySetPrivate {
  QL_CLASS(TQLPropertySetObject)

 public:
  TQLPropertySetObject();
  ~TQLPropertySetObject() override;

  // IProjectObject
  String Get_Category() const override;
  String Get_Name() const override { return FName; }
  void Set_Name(const String& value) override { FName = value; }
  void Reset() override {}

  // IPropertySet
  String TypeName() const override;
  String GetPropertyAsString(const String& name, bool raiseExceptions) const override;
  bool HasProperty(const String& name) const override;
  void SetPropertyAsString(const String& name, const String& value, bool raiseExceptions) override;
  Variant GetObject() override;
  String GetPropertyList() const override;
  bool CanAcceptValue(const String& name, const String& value, String& typeName) const override;
  String ToString() const override;
  std::shared_ptr<IStringsObject> Get_ExcludedProperties() const override { return FExcludedProperties; }
  std::shared_ptr<IStringsObject> Get_GetMemberNames() const override;
  String GetPropertyAlias(const String& name) const override { return name; }
  String GetPropertyListEx(bool applyExcludeOptions) const override;

  // IPropertySetPrivate
  TObject* GetImplementation() override { return this; }
  std::shared_ptr<IPropertyStore> GetPropertyStore() const override { return nullptr; }

  // The script-facing forms: the same operations, raising their errors again.
  String GetPropertyAsStringForScripting(const String& name, bool raiseExceptions) const;
  void SetPropertyAsStringForScripting(const String& name, const String& value, bool raiseExceptions);
  bool HasPropertyForScripting(const String& name) const;
  String TypeNameForScripting() const;

  // Adds a name to the hidden list once.
  void HideProperty(const String& name);
  virtual Variant GetDispatchObject();
  // Removes the type's option properties from a list of names.
  virtual void ExcludeOptions(std::vector<String>& names) const;

  String FName;

 protected:
  // The property names, in the order GetPropertyList gives them.
  virtual std::vector<String> PropertyNames() const;
  bool IsExcluded(const String& name) const;
  // The set as a shared object (the caller must own it through a shared pointer).
  std::shared_ptr<TObject> SelfPtr();

 private:
  std::shared_ptr<IStringsObject> FExcludedProperties;
  TStringList FHiddenProperties;
};

// The type name of a property-set class ("" for a class that is no property set).
String PropertySetTypeNameOf(const TClassInfo& cls);

class TQLWin32VersionNumberPropertySetObject : public TQLPropertySetObject {
  QL_CLASS(TQLWin32VersionNumberPropertySetObject)

 public:
  TQLWin32VersionNumberPropertySetObject();
  String TypeName() const override { return u"Win32 Version Numbers"; }
  void Reset() override;
  String ToString() const override;
  void ExcludeOptions(std::vector<String>& names) const override;

  int32_t FMajorVersion = 0, FMinorVersion = 0, FReleaseVersion = 0, FBuildVersion = 0;
  bool FLinkProductVersion = true;
  bool FAutoUpdateFileVersionString = true;
  bool FAutoUpdateProductVersionString = true;

 private:
  void ResetValues();
};

class TQLWin32VersionInfoPropertySet : public TQLWin32VersionNumberPropertySetObject {
  QL_CLASS(TQLWin32VersionInfoPropertySet)

 public:
  TQLWin32VersionInfoPropertySet();
  String TypeName() const override { return u"Win32 Version Info"; }
  void Reset() override;
  String GetPropertyAlias(const String& name) const override;

  // The linked form M.m.r.b while LinkProductVersion is set, else the stored text.
  String GetProductVersion() const;
  void SetProductVersion(const String& value) { FProductVersion = value; }

  String FProductVersion, FCompanyName, FFileDescription, FInternalName, FLegalCopyright, FLegalTrademarks,
      FOriginalFilename, FProductName, FCompileDate, FFileVersionString, FProductVersionString, FSpecialBuildDetails;
  bool FFileFlagDebug = false, FFileFlagSpecial = false, FFileFlagPrivate = false, FFileFlagPreRelease = false,
       FFileTypeDRV = false, FFileTypeDLL = false, FFileTypeVXD = false;
  int32_t FFileSubType = 0;
  bool FIncludeCompileDate = true;

 private:
  void ResetValues();
};

class TQLDotNetVersionNumberPropertySetObject : public TQLPropertySetObject {
  QL_CLASS(TQLDotNetVersionNumberPropertySetObject)

 public:
  TQLDotNetVersionNumberPropertySetObject();
  String TypeName() const override { return u".Net Assembly Numbers"; }
  void Reset() override;
  String ToString() const override;

  // The assembly numbers carry over to the file numbers while LinkFileVersion is set.
  void SetMajorVersion(int32_t value);
  void SetMinorVersion(int32_t value);
  void SetBuildVersion(int32_t value);
  void SetRevisionVersion(int32_t value);

  int32_t FMajorVersion = 0, FMinorVersion = 0, FBuildVersion = 0, FRevisionVersion = 0;
  int32_t FFileMajorVersion = 0, FFileMinorVersion = 0, FFileBuildVersion = 0, FFileRevisionVersion = 0;
  bool FLinkFileVersion = true;

 private:
  void ResetValues();
};

class TQLDotNetVersionInfoPropertySetObject : public TQLDotNetVersionNumberPropertySetObject {
  QL_CLASS(TQLDotNetVersionInfoPropertySetObject)

 public:
  TQLDotNetVersionInfoPropertySetObject();
  String TypeName() const override { return u".Net Assembly Info"; }
  void Reset() override;

  String FTitle, FDescription, FCompany, FProduct, FCopyright, FTrademark, FInformationalVersion;

 private:
  void ResetValues();
};

}  // namespace ql

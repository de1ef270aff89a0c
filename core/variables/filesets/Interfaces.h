// File sets: the shared enumerations, records and interfaces of file sets, their patterns and
// filters, the filter base classes, the design-time service and the script registration.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/serialization/Common.h"
#include "platform/com/Variant.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

class IQLActionInternal;
class TStringList;

QL_ENUM(TFileSetSorting, fsNone, fsNameNatural, fsNameASCII, fsSize, fsDate)
QL_ENUM(TFileSetSepType, spCRLF, spCR, spLF, spComma, spSpace, spTab, spColon, spSemiColon, spOther, spNone)
QL_ENUM(TFileSetQuoteType, qtDouble, qtSingle, qtNone)
// Belongs with the action types; kept here until that module exists.
QL_ENUM(TIncludedAttributes, FilesOnly, DirectoriesOnly, FilesAndDirectories)
QL_ENUM(TFilterWhen, swBefore, swAfter, swEqual)
QL_ENUM(TFileDateAttrib, daCreated, daModified, daAccessed)
QL_ENUM(TSizeCompare, scLess, scMore, scEqual)
QL_ENUM(TFileSizeUnits, fsuBytes, fsuKBs, fsuMBs, fsuGBs)

// Entry attribute bits as filters see them.
enum : int32_t {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faDirectory = 0x10,
  faArchive = 0x20,
};

// One found entry of a file set's list.
struct TFileRec {
  int32_t Time = 0;  // packed local date-time of the last write
  int64_t Size = 0;
  int64_t OriginalOrder = 0;  // entries already listed when this one was added
};

// A directory entry as filters see it. Times are packed local date-times (2-second
// resolution); -1 when the time could not be converted.
struct TFileSearchRec {
  String Name;
  int64_t Size = 0;
  int32_t Attr = 0;
  int32_t Time = 0;
  int32_t CreationTime = -1;
  int32_t LastAccessTime = -1;
};

class IQLFileSetPattern {
 public:
  virtual ~IQLFileSetPattern() = default;
  virtual bool GetRecurse() const = 0;
  virtual void SetRecurse(bool value) = 0;
  virtual String GetItem() const = 0;
  virtual void SetItem(const String& value) = 0;
  virtual String GetComment() const = 0;
  virtual void SetComment(const String& value) = 0;
  virtual String GetExpandedItem() const = 0;
  virtual Variant GetDispatch() = 0;
  virtual bool Prepare(IQLActionInternal* AAction, bool isInclude) = 0;
  virtual bool GetDirectoriesOnly() const = 0;
  virtual void SetDirectoriesOnly(bool value) = 0;
  virtual TIncludedAttributes GetIncludedAttributes() const = 0;
  virtual void SetIncludedAttributes(TIncludedAttributes value) = 0;
};
using IQLFileSetPatternPtr = std::shared_ptr<IQLFileSetPattern>;

class IQLFileSetPatternList {
 public:
  virtual ~IQLFileSetPatternList() = default;
  virtual int GetCount() const = 0;
  virtual IQLFileSetPatternPtr GetFileSetPattern(int index) const = 0;
  virtual void Clear() = 0;
  virtual IQLFileSetPatternPtr AddFileSetPattern() = 0;
  virtual String GetName() const = 0;
  virtual void SetName(const String& value) = 0;
  virtual Variant GetDispatch() = 0;
};
using IQLFileSetPatternListPtr = std::shared_ptr<IQLFileSetPatternList>;

class IQLFileSetFilter {
 public:
  virtual ~IQLFileSetFilter() = default;
  // ADir is the entry's folder with a trailing delimiter.
  virtual bool TestMatch(const TFileSearchRec& ASearchRec, const String& ADir) = 0;
  virtual String GetTypeName() const = 0;
  virtual String GetFilterInfo() const = 0;
  virtual bool Prepare(IQLActionInternal* AAction) = 0;
  virtual Variant GetDispatch() = 0;
};
using IQLFileSetFilterPtr = std::shared_ptr<IQLFileSetFilter>;

class IQLFileSetFilterContains : public virtual IQLFileSetFilter {
 public:
  virtual String GetCompareText() const = 0;
  virtual void SetCompareText(const String& value) = 0;
  virtual bool GetCaseSensitive() const = 0;
  virtual void SetCaseSensitive(bool value) = 0;
};

class IQLFileSetFilterPathContains : public virtual IQLFileSetFilter {
 public:
  virtual String GetCompareText() const = 0;
  virtual void SetCompareText(const String& value) = 0;
  virtual bool GetCaseSensitive() const = 0;
  virtual void SetCaseSensitive(bool value) = 0;
  virtual bool GetIsRegExp() const = 0;
  virtual void SetIsRegExp(bool value) = 0;
};

class IQLFileSetFilterAttribs : public virtual IQLFileSetFilter {
 public:
  virtual String GetAttribs() const = 0;
  virtual void SetAttribs(const String& value) = 0;
};

class IQLFileSetFilterDate : public virtual IQLFileSetFilter {
 public:
  virtual double GetTheDateTime() const = 0;
  virtual void SetTheDateTime(double value) = 0;
  virtual String GetTheDateTimeAsStr() const = 0;
  virtual void SetTheDateTimeAsStr(const String& value) = 0;
  virtual TFilterWhen GetWhen() const = 0;
  virtual void SetWhen(TFilterWhen value) = 0;
  virtual int32_t GetGranularity() const = 0;
  virtual void SetGranularity(int32_t value) = 0;
  virtual TFileDateAttrib GetFileDateAttrib() const = 0;
  virtual void SetFileDateAttrib(TFileDateAttrib value) = 0;
};

class IQLFileSetFilterSize : public virtual IQLFileSetFilter {
 public:
  virtual int32_t GetSize() const = 0;
  virtual void SetSize(int32_t value) = 0;
  virtual TSizeCompare GetCompareBy() const = 0;
  virtual void SetCompareBy(TSizeCompare value) = 0;
  virtual TFileSizeUnits GetUnits() const = 0;
  virtual void SetUnits(TFileSizeUnits value) = 0;
};

class IQLFileSetFilterList {
 public:
  virtual ~IQLFileSetFilterList() = default;
  virtual IQLFileSetFilterPtr AddFileSetFilter(const IQLFileSetFilterPtr& filter) = 0;
  virtual int GetCount() const = 0;
  virtual void Clear() = 0;
  // nullptr outside the list.
  virtual IQLFileSetFilterPtr GetFileSetFilter(int index) const = 0;
  virtual Variant GetDispatch() = 0;
};
using IQLFileSetFilterListPtr = std::shared_ptr<IQLFileSetFilterList>;

// The editor of one filter type; hosts and packages provide them.
class IQLFileSetFilterFrame {
 public:
  virtual ~IQLFileSetFilterFrame() = default;
};

// Filter type names to classes and editor frames, names compared without case.
// Thread-safety: filled during start-up, read afterwards (a lock guards both anyway).
class IQLFileSetFilterRegistry {
 public:
  virtual ~IQLFileSetFilterRegistry() = default;
  // Fills `list` with the type names, each with its TClassInfo (as the object, not owned).
  virtual void GetFilterTypeNames(TStringList& list) const = 0;
  virtual IQLFileSetFilterPtr CreateFilter(const String& typeName) const = 0;
  virtual const TClassInfo* GetFilterFrameClass(const String& typeName) const = 0;
  virtual void RegisterFilterClass(const TClassInfo& filterClass) = 0;
  virtual void RegisterFilterFrame(const TClassInfo& filterClass, const TClassInfo& frameClass) = 0;
};

// The abstract base of filters; GetTypeName is the class's own type name.
class TQLFileSetFilter : public TSerializableObject, public virtual IQLFileSetFilter {
  QL_CLASS(TQLFileSetFilter)
 public:
  String GetTypeName() const override = 0;
};

// Publishes the type name of every concrete filter.
class TQLFileSetFilterBase : public TQLFileSetFilter {
  QL_CLASS(TQLFileSetFilterBase)
 public:
  String FilterTypeName() const { return GetTypeName(); }
  Variant GetDispatch() override;
};

class TQLFileSetObject;
class IQLFileSet;
using IQLFileSetPtr = std::shared_ptr<IQLFileSet>;

class IQLFileSetList {
 public:
  virtual ~IQLFileSetList() = default;
  virtual int GetCount() const = 0;
  virtual IQLFileSetPtr GetFileSet(int index) const = 0;
  virtual IQLFileSetPtr GetFileSetByName(const String& name) const = 0;
};
using IQLFileSetListPtr = std::shared_ptr<IQLFileSetList>;

class IQLFileSetListPrivate {
 public:
  virtual ~IQLFileSetListPrivate() = default;
  virtual void Add(const IQLFileSetPtr& fileSet) = 0;
};

class IQLFileSetDesignServices {
 public:
  virtual ~IQLFileSetDesignServices() = default;
  virtual IQLFileSetListPtr GetFileSets() = 0;
};

// The project-level lookup of file sets; implemented by the project and its proxy.
class IQLFileSetService {
 public:
  virtual ~IQLFileSetService() = default;
  virtual IQLFileSetListPtr GetFileSetList() = 0;
  virtual IQLFileSetPtr GetFileSetByName(const String& name) = 0;
  virtual int GetFileSetIndex(const String& name) = 0;
  virtual IQLFileSetPtr GetFileSetByIndex(int index) = 0;
};

// Lists the file sets of the project being edited, through the design-time project-object
// service; empty while the host has installed none.
class TQLFileSetDesignServices : public IQLFileSetDesignServices {
 public:
  IQLFileSetListPtr GetFileSets() override;
};

// Class-level access to the file-set singletons of the IoC container.
class TCoreFileSets {
 public:
  static std::shared_ptr<IQLFileSetDesignServices> DesignService();
  static std::shared_ptr<IQLFileSetFilterRegistry> FilterRegistry();
};

// For the hosts' expression completion.
class TFileSetCodeCompletion {
 public:
  static bool IsFileSetClass(const TClassInfo& cls);
  static bool ShowInCodeCompletion(StringView propertyName);
};

// The value of each enumeration constant scripts see, in registration order.
struct TFileSetScriptConstant {
  const Char* Name;
  int Value;
};
const std::vector<TFileSetScriptConstant>& FileSetScriptConstants();

// Registers the file-set method aliases and enumeration constants with the scripting service.
void RegisterScriptFunctions();

// Registers the design service with the IoC container (also run at library load).
void RegisterFileSetInterfaceTypes();

// Automation objects that do not own the stored object: the second wrapper form for patterns,
// lists and file sets, the first for filters.
Variant FileSetDispatchOf(const std::shared_ptr<TObject>& object);
Variant FileSetFilterDispatchOf(const std::shared_ptr<TObject>& object);
// The object behind such an automation object, or nullptr.
std::shared_ptr<TObject> FileSetDispatchTarget(const Variant& value);

}  // namespace ql

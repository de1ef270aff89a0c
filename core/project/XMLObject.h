// XML documents as project objects ("xmldoc", category "XMLObject"): the object, a list of them,
// the registry of XML document classes by type name and the design-time listing.
#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/foundation/XML.h"
#include "core/serialization/Common.h"
#include "core/variables/ProjectObjects.h"

namespace ql {

inline constexpr const Char* kXMLObjectCategory = u"XMLObject";

class IQLXMLObject : public IProjectObject {
 public:
  virtual String TypeName() const = 0;
  virtual String GetCategory() const = 0;
  virtual String GetName() const = 0;
  virtual void SetName(const String& value) = 0;
  virtual TObject* GetObject() = 0;
  virtual TXMLDocumentPtr GetXMLObject() const = 0;
  virtual void SetXMLObject(const TXMLDocumentPtr& value) = 0;
  virtual String GetSourceFile() const = 0;
  virtual void SetSourceFile(const String& value) = 0;
};
using IQLXMLObjectPtr = std::shared_ptr<IQLXMLObject>;

// A named, loaded XML document. Only its name is stored in a project file. Thread-safety: none;
// the project-object list's lock guards its use during a run.
class TQLXMLObject : public TSerializableObject, public IQLXMLObject {
  QL_CLASS(TQLXMLObject)

 public:
  // The type name of the XML document class ("BaseXMLObject" here); descendants give their own.
  virtual String GetTypeName() const { return u"BaseXMLObject"; }

  String Get_Category() const override { return kXMLObjectCategory; }
  String Get_Name() const override { return FName; }
  void Set_Name(const String& value) override { FName = value; }
  void Reset() override {}
  String TypeName() const override { return GetTypeName(); }
  String GetCategory() const override { return kXMLObjectCategory; }
  String GetName() const override { return FName; }
  void SetName(const String& value) override { FName = value; }
  TObject* GetObject() override { return this; }
  TXMLDocumentPtr GetXMLObject() const override { return FXMLObject; }
  void SetXMLObject(const TXMLDocumentPtr& value) override { FXMLObject = value; }
  String GetSourceFile() const override { return FSourceFile; }
  void SetSourceFile(const String& value) override { FSourceFile = value; }

 private:
  String FName;
  TXMLDocumentPtr FXMLObject;
  String FSourceFile;
};

class IQLXMLObjectList {
 public:
  virtual ~IQLXMLObjectList() = default;
  virtual int GetCount() const = 0;
  // EListError for an index outside the list.
  virtual IQLXMLObjectPtr GetXMLObject(int index) const = 0;
  // The first object whose name equals `name` without case; nullptr when none does.
  virtual IQLXMLObjectPtr FindXMLObjectByName(const String& name) const = 0;
};
using IQLXMLObjectListPtr = std::shared_ptr<IQLXMLObjectList>;

class IQLXMLObjectListPrivate {
 public:
  virtual ~IQLXMLObjectListPrivate() = default;
  virtual void AddXMLObject(const IQLXMLObjectPtr& object) = 0;
};

// In the order added. Thread-safety: none.
class TQLXMLObjectList final : public IQLXMLObjectList, public IQLXMLObjectListPrivate {
 public:
  int GetCount() const override { return static_cast<int>(FItems.size()); }
  IQLXMLObjectPtr GetXMLObject(int index) const override;
  IQLXMLObjectPtr FindXMLObjectByName(const String& name) const override;
  void AddXMLObject(const IQLXMLObjectPtr& object) override { FItems.push_back(object); }

 private:
  std::vector<IQLXMLObjectPtr> FItems;
};

using TXMLObjectClassList = std::vector<std::pair<String, const TClassInfo*>>;

class IQLXMLObjectTypeRegistry {
 public:
  virtual ~IQLXMLObjectTypeRegistry() = default;
  // A class of TQLXMLObject or a descendant, under its GetTypeName; a taken name is ignored.
  virtual void RegisterXMLObjectClass(const TClassInfo& cls) = 0;
  // Replaces the list's content with the registered names and classes, in registration order.
  virtual void GetClassList(TXMLObjectClassList& list) const = 0;
  // Names compared without case; nullptr when none.
  virtual const TClassInfo* GetClass(const String& typeName) const = 0;
};

// Thread-safe.
class TQLXMLObjectTypeRegistry final : public IQLXMLObjectTypeRegistry {
 public:
  void RegisterXMLObjectClass(const TClassInfo& cls) override;
  void GetClassList(TXMLObjectClassList& list) const override;
  const TClassInfo* GetClass(const String& typeName) const override;

 private:
  mutable std::mutex FLock;
  TXMLObjectClassList FClasses;
};

class IQLXMLObjectDesignServices {
 public:
  virtual ~IQLXMLObjectDesignServices() = default;
  // The XML document objects of the design-time project, of the comma-separated types (all for an
  // empty text); an empty list without a design-time project-object service.
  virtual IQLXMLObjectListPtr GetXMLObjectList(const String& types) = 0;
};

class TQLXMLObjectDesignServices final : public IQLXMLObjectDesignServices {
 public:
  IQLXMLObjectListPtr GetXMLObjectList(const String& types) override;
};

// Class-level entry points over the singletons of the IoC container.
class TXMLObjectTypeRegistry {
 public:
  TXMLObjectTypeRegistry() = delete;
  static void RegisterXMLObjectClass(const TClassInfo& cls);
  static void GetClassList(TXMLObjectClassList& list);
  static const TClassInfo* GetClass(const String& typeName);
};

class TXMLObjectDesignService {
 public:
  TXMLObjectDesignService() = delete;
  static IQLXMLObjectListPtr GetXMLObjectList(const String& types);
};

// Load time: the two services with the IoC container and "xmldoc" with the serialization
// registry. Once per process.
void RegisterXMLObjectModule();
// Start-up: TQLXMLObject with the type registry.
void RegisterXMLObjectTypes();

}  // namespace ql

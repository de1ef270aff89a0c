// The JDK list of the machine options (section "JDK", numbered keys), the default-JDK rules, and the
// discovery that fills an empty list when the package loads.
// Thread-safety: none; the options service owns the page, and discovery runs on the loading thread.
#pragma once

#include <memory>
#include <vector>

#include "core/appservices/options/Options.h"
#include "platform/com/Variant.h"

namespace ql::javapack {

class TJDKInfo;

class IJDKInfo {
 public:
  virtual ~IJDKInfo() = default;
  virtual String getName() const = 0;
  virtual void setName(const String& value) = 0;
  virtual String getJDKDir() const = 0;
  virtual void setJDKDir(const String& value) = 0;
  // Entries separated by ";" (or the platform's ":").
  virtual String getClassPath() const = 0;
  virtual void setClassPath(const String& value) = 0;
  virtual bool GetIsDefault() const = 0;
  virtual void SetIsDefault(bool value) = 0;
  virtual void SetCompilerType(const String& value) = 0;
  virtual String GetCompilerType() const = 0;
  virtual TJDKInfo* GetImplementation() = 0;
};
using IJDKInfoPtr = std::shared_ptr<IJDKInfo>;

class TJDKInfo final : public TObject, public IJDKInfo {
  QL_CLASS(TJDKInfo)

 public:
  TJDKInfo() = default;
  TJDKInfo(const String& name, const String& home, const String& classPath, const String& compilerType, bool isDefault)
      : FName(name), FJDKDir(home), FClassPath(classPath), FCompilerType(compilerType), FIsDefault(isDefault) {}
  // A copy of another entry's five values.
  explicit TJDKInfo(const IJDKInfo& other);

  String getName() const override { return FName; }
  void setName(const String& value) override { FName = value; }
  String getJDKDir() const override { return FJDKDir; }
  void setJDKDir(const String& value) override { FJDKDir = value; }
  String getClassPath() const override { return FClassPath; }
  void setClassPath(const String& value) override { FClassPath = value; }
  bool GetIsDefault() const override { return FIsDefault; }
  void SetIsDefault(bool value) override { FIsDefault = value; }
  void SetCompilerType(const String& value) override { FCompilerType = value; }
  String GetCompilerType() const override { return FCompilerType; }
  TJDKInfo* GetImplementation() override { return this; }

 private:
  String FName, FJDKDir, FClassPath, FCompilerType;
  bool FIsDefault = false;
};

class IQLJDKOptions {
 public:
  virtual ~IQLJDKOptions() = default;
  virtual int getJDKCount() const = 0;
  // nullptr outside 0..count-1.
  virtual IJDKInfoPtr getJDKInfo(int index) const = 0;
  // The first entry of exactly that name (case-sensitive), or nullptr.
  virtual IJDKInfoPtr getJDKInfoByName(const String& name) const = 0;
  virtual void setDefaultJDK(const IJDKInfoPtr& jdk) = 0;
  // The first default entry; with none, the first entry becomes the default. nullptr when empty.
  virtual IJDKInfoPtr getDefaultJDK() = 0;
  // Appends every name, in order, to the list (not cleared).
  virtual void GetJDKList(TStringList& list) const = 0;
};
using IQLJDKOptionsPtr = std::shared_ptr<IQLJDKOptions>;

class IQLManageJDKOptions : public IQLJDKOptions {
 public:
  virtual void Clear() = 0;
  virtual void AddJDK(const IJDKInfoPtr& jdk) = 0;
  virtual void RemoveJDK(const IJDKInfoPtr& jdk) = 0;
};

class TQLJDKOptions final : public TQLOptionsObject, public IQLManageJDKOptions {
  QL_CLASS(TQLJDKOptions)

 public:
  static String GetName() { return u"JDK Configuration"; }
  static String GetCategory() { return u"Compilers"; }
  TQLOptionsObjectClassRef GetClass() const override;
  String GetOptionKey() const override { return u"JDK"; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;

  int getJDKCount() const override { return static_cast<int>(FList.size()); }
  IJDKInfoPtr getJDKInfo(int index) const override;
  IJDKInfoPtr getJDKInfoByName(const String& name) const override;
  void setDefaultJDK(const IJDKInfoPtr& jdk) override;
  IJDKInfoPtr getDefaultJDK() override;
  void GetJDKList(TStringList& list) const override;
  void Clear() override;
  void AddJDK(const IJDKInfoPtr& jdk) override;
  void RemoveJDK(const IJDKInfoPtr& jdk) override;

  // Script faces: the entries wrapped for scripts (not owned by the wrapper).
  Variant GetJDKVar(int index) const;
  // Const for the property table; marking the first entry default changes no list entry.
  Variant GetDefaultJDKVar() const;
  Variant GetJDKByName(const String& name) const { return Wrap(getJDKInfoByName(name)); }
  Variant GetJDKInfo(int index) const { return GetJDKVar(index); }
  Variant GetDefaultJDK() const { return GetDefaultJDKVar(); }
  std::shared_ptr<TObject> DefaultJDKObject() const;

 private:
  static Variant Wrap(const IJDKInfoPtr& jdk);
  std::vector<IJDKInfoPtr> FList;
};

// The registered page, or nullptr.
IQLJDKOptionsPtr JDKOptions();

// One JDK found on the machine.
struct TFoundJDK {
  String Name, Home, ClassPath, CompilerType;
  bool IsDefault = false;
};

// The registry's JDKs: the subkeys of "\SOFTWARE\JavaSoft\Java Development Kit" under
// HKEY_LOCAL_MACHINE with a non-empty "JavaHome", named and typed by the registry rule.
std::vector<TFoundJDK> RegistryJDKs();
// The JDKs installed here: JAVA_HOME's first, then the one "default-java" in the folder points to,
// then the rest of the folder by name; a JDK is a folder with bin/javac, taken once by its real
// path. The first is the default; each compiles with "Oracle Javac 1.8".
std::vector<TFoundJDK> InstalledJDKs(const String& javaHome, const String& jvmFolder);
// Fills the machine INI's "JDK" section when it has no "Name0", under the INI file's mutex: the
// registry's JDKs, else the installed ones.
void DiscoverJDKs();

// The method table scripts call the page through. Once per process.
void DeclareJDKOptionsMethods();

}  // namespace ql::javapack

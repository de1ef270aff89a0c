// Small stored classes for the project text tests, benchmark and fuzz target: a project root with
// the stored properties of the real one, a global script, an item with one property of each kind,
// and a class with user-defined properties. They are never entered in the process-wide registry
// (they share stored names with the real project classes): readers get them through
// TestClassLookup(), and each class names its stored type itself. Header-only so every user
// shares one table each.
#pragma once

#include <map>
#include <vector>

#include "core/project/dsl/DSLReader.h"

#include "core/foundation/Crypto.h"
#include "core/project/Project.h"  // the identifier table of TCryptoAlgorithm
#include "core/serialization/Common.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace dsltest {

QL_ENUM(TTestMode, tmFast, tmSlow, tmCareful)

// Shared child handling: keeps every child in file order. The stored type name is the class's
// SerializeAs name (none for a class without one).
class TTestNode : public TSerializableObject, public ISerializeAs {
 public:
  String GetSerializeAs() const override { return ClassInfo().SerializeAs(); }
  void GetChildren(const TSerializeChildProc& proc) override {
    for (const auto& c : Children) proc(c);
  }
  void AddChildObject(const ISerializablePtr& child) override { Children.push_back(child); }
  void Loaded() override { ++LoadedCalls; }
  std::vector<ISerializablePtr> Children;
  int LoadedCalls = 0;
};

class TTestProject : public TTestNode {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  TCryptoAlgorithm CryptoLevel = TCryptoAlgorithm::Blowfish;
  String EncryptedEditPassword, Name, ProjectAuthor, ProjectID, ProjectNotes;
};

class TTestGlobalScript : public TTestNode {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  String Script, ScriptLanguage;
};

class TTestItem : public TTestNode {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  int Count = 3;
  int64_t Big = 0;
  Char Letter = 0;
  bool Enabled = false;
  TTestMode Mode = tmFast;
  TEnumSet<TTestMode> Modes;
  double Ratio = 0;
  double Stamp = 0;
  String Name, Value, Secret, KeyedSecret, Code;
  TStringList Lines;
};

// A class without a stored type id (never registered).
class TTestNoType : public TTestNode {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

class TTestCustom : public TTestNode, public ICustomPropertyObject {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  void UpdateProperty(const String& name, const String& value) override { Custom[name] = value; }
  bool HasProperty(const String& name) const override { return Known.count(name) > 0; }
  void WriteProperties(ICustomPropertyWriter& writer) override {
    for (const auto& [k, v] : Custom) writer.WriteProperty(k, ptString, v);
  }
  std::map<String, String> Custom;
  std::map<String, bool> Known{{u"color", true}, {u"size", true}};
  String Title;
};

// Keeps only children of the custom class, as real containers keep only their own kinds.
class TTestPicky : public TTestNode {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  void AddChildObject(const ISerializablePtr& child) override {
    if (std::dynamic_pointer_cast<TTestCustom>(child)) Children.push_back(child);
  }
};

inline const TClassInfo& TTestPicky::StaticClassInfo() {
  static const TClassInfo* info =
      TClassBuilder<TTestPicky>::Build(u"TTestPicky", &TSerializableObject::StaticClassInfo(),
                                       [](TClassBuilder<TTestPicky>& b) { b.SerializeAs(u"picky"); });
  return *info;
}

inline const TClassInfo& TTestProject::StaticClassInfo() {
  static const TClassInfo* info = TClassBuilder<TTestProject>::Build(
      u"TTestProject", &TSerializableObject::StaticClassInfo(), [](TClassBuilder<TTestProject>& b) {
        b.SerializeAs(u"project");
        b.Enum<TCryptoAlgorithm>(u"CryptoLevel", &TTestProject::CryptoLevel).Default(TCryptoAlgorithm::Blowfish);
        b.String(u"EncryptedEditPassword", &TTestProject::EncryptedEditPassword);
        b.String(u"Name", &TTestProject::Name);
        b.String(u"ProjectAuthor", &TTestProject::ProjectAuthor);
        b.String(u"ProjectID", &TTestProject::ProjectID);
        b.String(u"ProjectNotes", &TTestProject::ProjectNotes);
      });
  return *info;
}

inline const TClassInfo& TTestGlobalScript::StaticClassInfo() {
  static const TClassInfo* info = TClassBuilder<TTestGlobalScript>::Build(
      u"TTestGlobalScript", &TSerializableObject::StaticClassInfo(), [](TClassBuilder<TTestGlobalScript>& b) {
        b.SerializeAs(u"project.globalscript");
        b.Script(u"Script", &TTestGlobalScript::Script);
        b.String(u"ScriptLanguage", &TTestGlobalScript::ScriptLanguage);
      });
  return *info;
}

inline const TClassInfo& TTestItem::StaticClassInfo() {
  static const TClassInfo* info = TClassBuilder<TTestItem>::Build(
      u"TTestItem", &TSerializableObject::StaticClassInfo(), [](TClassBuilder<TTestItem>& b) {
        b.SerializeAs(u"item");
        b.Int64(u"Big", &TTestItem::Big).Default(0);
        b.String(u"Code", &TTestItem::Code);
        b.Integer(u"Count", &TTestItem::Count).Default(3);
        b.Bool(u"Enabled", &TTestItem::Enabled);
        b.String(u"KeyedSecret", &TTestItem::KeyedSecret).Encrypted(u"Kq7-secret-12");
        b.Char(u"Letter", &TTestItem::Letter).Default(0);
        b.Strings(u"Lines", &TTestItem::Lines);
        b.Enum<TTestMode>(u"Mode", &TTestItem::Mode).Default(tmFast);
        b.Set<TTestMode>(u"Modes", u"TTestModes", &TTestItem::Modes);
        b.String(u"Name", &TTestItem::Name);
        b.Float(u"Ratio", &TTestItem::Ratio);
        b.String(u"Secret", &TTestItem::Secret).Encrypted();
        b.DateTime(u"Stamp", &TTestItem::Stamp);
        b.String(u"Value", &TTestItem::Value);
      });
  return *info;
}

inline const TClassInfo& TTestNoType::StaticClassInfo() {
  static const TClassInfo* info = TClassBuilder<TTestNoType>::Build(
      u"TTestNoType", &TSerializableObject::StaticClassInfo(), [](TClassBuilder<TTestNoType>&) {});
  return *info;
}

inline const TClassInfo& TTestCustom::StaticClassInfo() {
  static const TClassInfo* info = TClassBuilder<TTestCustom>::Build(
      u"TTestCustom", &TSerializableObject::StaticClassInfo(), [](TClassBuilder<TTestCustom>& b) {
        b.SerializeAs(u"custom");
        b.Implements<ICustomPropertyObject>();
        b.String(u"Title", &TTestCustom::Title);
      });
  return *info;
}

// The class of a stored type id among the test classes (nullptr for any other id).
inline const TClassInfo* FindTestClass(const String& typeId) {
  static const std::map<String, const TClassInfo*> table = [] {
    std::map<String, const TClassInfo*> m;
    for (const TClassInfo* c :
         {&TTestProject::StaticClassInfo(), &TTestGlobalScript::StaticClassInfo(), &TTestItem::StaticClassInfo(),
          &TTestCustom::StaticClassInfo(), &TTestPicky::StaticClassInfo()})
      m[LowerCase(c->SerializeAs())] = c;
    return m;
  }();
  auto it = table.find(LowerCase(typeId));
  return it == table.end() ? nullptr : it->second;
}

inline TDSLClassLookup TestClassLookup() { return &FindTestClass; }

}  // namespace dsltest
}  // namespace ql

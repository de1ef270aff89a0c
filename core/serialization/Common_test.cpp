/*
 * Checks the registry, the shared property lists, object ids and root links, and the project file
 * encoding with small stored classes. Their QL_DEFINE_CLASS blocks give names, aliases and
 * properties, which RegisterClass enters into the registry before a test looks them up. Registry
 * entries, property lists and the encoding are static state that outlives a test, so what one test
 * leaves behind is still there for the next.
 */
#include "core/serialization/Common.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/rtl/Encoding.h"

namespace ql {
namespace sertest {

// Owns its children and reports them in the order added; without this GetChildren override,
// ResetAllIDs on a parent could not reach them.
class TSerItem : public TSerializableObject {
  QL_CLASS(TSerItem)
 public:
  String FZeta, FAlpha, FBeta;
  std::vector<ISerializablePtr> children;
  void GetChildren(const TSerializeChildProc& proc) override {
    for (auto& c : children) proc(c);
  }
  void AddChildObject(const ISerializablePtr& child) override { children.push_back(child); }
};

class TSerItemEx : public TSerItem {
  QL_CLASS(TSerItemEx)
 public:
  String FBeta2;
};

class TPlain : public TSerializableObject {
  QL_CLASS(TPlain)
};

class TSelfNamed : public TSerializableObject, public ISerializeAs {
  QL_CLASS(TSelfNamed)
 public:
  String name = u"custom";
  String GetSerializeAs() const override { return name; }
};

class TOther : public TSerializableObject {
  QL_CLASS(TOther)
};

QL_DEFINE_CLASS(TSerItem, TSerializableObject) {
  b.SerializeAs(u"sertarget").SerializeAsAlias(u"seractionlist").SerializeClassAlias(u"TSerActionList");
  // Declared out of order and in mixed case, so a list that comes out sorted was sorted by the
  // cache and not by chance.
  b.String(u"Zeta", &TSerItem::FZeta);
  b.String(u"alpha", &TSerItem::FAlpha);
  b.String(u"Beta", &TSerItem::FBeta);
}
QL_DEFINE_CLASS(TSerItemEx, TSerItem) {
  b.SerializeAs(u"targetex");
  b.String(u"BETA", &TSerItemEx::FBeta2);
}
QL_DEFINE_CLASS(TPlain, TSerializableObject) {}
QL_DEFINE_CLASS(TSelfNamed, TSerializableObject) { b.Implements<ISerializeAs>(); }
QL_DEFINE_CLASS(TOther, TSerializableObject) { b.SerializeAs(u"sertarget"); }

QL_ENUM(TMood, mdHappy, mdSad)

}  // namespace sertest

using namespace sertest;

TEST(Serialization, NamesAliasesAndClassAliases) {
  TSerializationRegistry::RegisterClass(TSerItem::StaticClassInfo());
  // Order matters: a taken name is kept without an exception, so registering TOther first would
  // turn the sertarget lookups to it.
  TSerializationRegistry::RegisterClass(TOther::StaticClassInfo());  // same name: first one wins
  EXPECT_EQ(TSerializationRegistry::FindClass(u"SerTarget"), &TSerItem::StaticClassInfo());
  EXPECT_EQ(TSerializationRegistry::FindClass(u"SERACTIONLIST"), &TSerItem::StaticClassInfo());
  EXPECT_EQ(TSerializationRegistry::FindClassByClassName(u"tseractionlist"), &TSerItem::StaticClassInfo());
  EXPECT_EQ(TSerializationRegistry::FindClassByClassName(u"TSerItem"), &TSerItem::StaticClassInfo());
  // TOther is still written under the shared name, though reading that name finds TSerItem: the
  // two directions are not inverse here.
  EXPECT_EQ(TSerializationRegistry::FindSerializeName(TOther::StaticClassInfo()), u"sertarget");

  TSerializationRegistry::RegisterClass(TPlain::StaticClassInfo(), u"SerFirst");
  // A second name adds to the first for reading but replaces it for writing: both find TPlain,
  // while only sersecond is given out.
  TSerializationRegistry::RegisterClass(TPlain::StaticClassInfo(), u"SerSecond");
  EXPECT_EQ(TSerializationRegistry::FindSerializeName(TPlain::StaticClassInfo()), u"sersecond");
  EXPECT_EQ(TSerializationRegistry::FindClass(u"serfirst"), &TPlain::StaticClassInfo());
  EXPECT_EQ(TSerializationRegistry::FindClass(u"sersecond"), &TPlain::StaticClassInfo());

  // No attribute, no name and no ISerializeAs: not registered at all.
  TSerializationRegistry::RegisterClass(TSerializableObject::StaticClassInfo());
  EXPECT_EQ(TSerializationRegistry::FindClass(u"tserializableobject"), &TSerializableObject::StaticClassInfo());
  class TNothing;
  EXPECT_EQ(TSerializationRegistry::FindClass(u"tnothing"), nullptr);
  EXPECT_EQ(TSerializationRegistry::FindClass(u""), nullptr);
}

TEST(Serialization, ProxiesConversionsAndEnumAliases) {
  TSerializationRegistry::RegisterProxy(TPlain::StaticClassInfo(), u"ProxyName", u"{ID}");
  String id;
  EXPECT_EQ(TSerializationRegistry::FindClass(u"proxyname", id), &TPlain::StaticClassInfo());
  EXPECT_EQ(id, u"{ID}");
  try {
    // A taken proxy name throws, unlike a taken class name in RegisterClass, and the message keeps
    // the caller's spelling although lookups ignore case.
    TSerializationRegistry::RegisterProxy(TPlain::StaticClassInfo(), u"ProxyName", u"x");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Serialization type name : ProxyName is already registered!");
  }
  const TEnumInfo& mood = EnumTypeInfo<TMood>();
  EXPECT_EQ(TSerializationRegistry::GetEnumValueAlias(mood, u"mdGlad"), u"mdGlad");
  TSerializationRegistry::RegisterEnumValueAlias(mood, u"mdGlad", u"mdHappy");
  EXPECT_EQ(TSerializationRegistry::GetEnumValueAlias(mood, u"MDGLAD"), u"mdHappy");
  TSerializationRegistry::RegisterEnumValueAlias(mood, u"mdGlad", u"");
  EXPECT_EQ(TSerializationRegistry::GetEnumValueAlias(mood, u"mdGlad"), u"mdGlad");
  // An unknown pair yields an empty function, which must be tested before use: calling it would
  // throw std::bad_function_call.
  EXPECT_FALSE(TSerializationRegistry::GetTypeConvertor(u"a", u"b"));
  TSerializationRegistry::RegisterTypeConversion(u"A", u"B", [](const String& s) { return s + u"!"; });
  EXPECT_EQ(TSerializationRegistry::GetTypeConvertor(u"a", u"b")(u"x"), u"x!");
}

TEST(Serialization, PropertyCacheSortsAndPrefersDescendant) {
  TSerializationRegistry::RegisterClass(TSerItemEx::StaticClassInfo());
  auto obj = std::make_shared<TSerItemEx>();
  const TRttiCacheItem& item = GetObjectTypeInfo(*obj);
  std::vector<String> names;
  for (auto* p : item.props) names.push_back(p->Name());
  // Four declarations give three entries, because BETA replaces the inherited Beta. The sort
  // ignores case: an ordinal one would put BETA and Zeta before alpha.
  EXPECT_EQ(names, (std::vector<String>{u"alpha", u"BETA", u"Zeta"}));
  EXPECT_EQ(&item.props[1]->Owner(), &TSerItemEx::StaticClassInfo());
  EXPECT_EQ(item.typeName, u"targetex");
  EXPECT_EQ(&GetObjectTypeInfo(*obj), &item);  // built once

  TSelfNamed self;
  EXPECT_EQ(GetSerializeName(self), u"custom");

  // Two classes under one stored name: each keeps its own list, whichever is asked first.
  TSerializationRegistry::RegisterClass(TSerItem::StaticClassInfo());
  TSerializationRegistry::RegisterClass(TOther::StaticClassInfo());
  TOther other;
  TSerItem target;
  // TOther is asked first, while its stored name finds TSerItem in the registry: a cache keyed by
  // that name alone would mix up the empty list and the one of three. This reference is read again
  // after the second list is built, so it must stay valid.
  const TRttiCacheItem& otherInfo = GetObjectTypeInfo(other);
  EXPECT_EQ(otherInfo.rType, &TOther::StaticClassInfo());
  EXPECT_TRUE(otherInfo.props.empty());
  const TRttiCacheItem& targetInfo = GetObjectTypeInfo(target);
  EXPECT_EQ(targetInfo.rType, &TSerItem::StaticClassInfo());
  EXPECT_EQ(targetInfo.props.size(), 3u);
  EXPECT_EQ(otherInfo.typeName, targetInfo.typeName);
}

TEST(Serialization, IdsRootLinkAndStates) {
  auto root = std::make_shared<TSerItem>();
  auto a = std::make_shared<TSerItem>(), b = std::make_shared<TSerItem>();
  root->AddChildObject(a->AsSerializable());
  root->AddChildObject(b->AsSerializable());
  const std::set<String> before{root->GetObjectID(), a->GetObjectID(), b->GetObjectID()};
  EXPECT_EQ(before.size(), 3u);
  // A GUID in braces: 32 hex digits, 4 hyphens and 2 braces make 38 characters.
  EXPECT_EQ(root->GetObjectID().size(), 38u);
  root->ResetAllIDs();
  for (auto* o : {root.get(), a.get(), b.get()}) EXPECT_EQ(before.count(o->GetObjectID()), 0u);
  const String keep = a->GetObjectID();
  a->RestoreID();
  EXPECT_EQ(a->GetObjectID(), keep);

  {
    // The root is held weakly, since a strong link up would form a cycle with the children's
    // shared_ptrs. Leaving this block frees owner, and the link then reads as null.
    auto owner = std::make_shared<TSerItem>();
    a->SetRootObject(owner->AsSerializable());
    EXPECT_EQ(a->GetRootObject().get(), static_cast<ISerializable*>(owner.get()));
  }
  EXPECT_EQ(a->GetRootObject(), nullptr);  // the root died

  a->SetObjectStates({osReading});
  EXPECT_TRUE(a->GetObjectStates().Contains(osReading));

  auto made = TSerializableObject::NewInstance(TSerItem::StaticClassInfo(), nullptr, u"TOldName");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->OriginalClass(), u"TOldName");
  // Each object keeps its own, until it is given none.
  auto other = TSerializableObject::NewInstance(TSerItem::StaticClassInfo(), nullptr, u"TOtherName");
  EXPECT_EQ(other->OriginalClass(), u"TOtherName");
  EXPECT_EQ(made->OriginalClass(), u"TOldName");
  // An empty name drops the entry kept for this object; the one for made stays.
  other->CreateEx(nullptr, String());
  EXPECT_EQ(other->OriginalClass(), u"");
  EXPECT_EQ(made->OriginalClass(), u"TOldName");
}

TEST(Serialization, DefaultFileEncoding) {
  EXPECT_EQ(GetDefaultFileEncoding(), TEncoding::Unicode());
  SetFileEncoding(u"utf-8");
  EXPECT_EQ(GetDefaultFileEncoding(), TEncoding::Unicode());
  SetFileEncoding(u"UTF-8");
  EXPECT_EQ(GetDefaultFileEncoding(), TEncoding::UTF8());
  // The setting is process-wide: left at UTF-8, it would fail this test's first check on a
  // repeated run.
  SetFileEncoding(u"UTF-16");
}

}  // namespace ql

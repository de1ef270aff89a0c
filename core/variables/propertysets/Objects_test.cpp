/*
 * Checks the built-in property sets mainly through the by-name access that scripts and the core
 * use, and compares the results with the public fields. The tests pin down exact list texts and
 * error messages, so a change of wording or sort order shows up here. They also cover what happens
 * to excluded, hidden and unknown names, the two version links, and what Reset clears or keeps.
 * Each test builds its own sets, so they share no state and can run in any order.
 */
#include "core/variables/propertysets/Objects.h"

#include <gtest/gtest.h>

#include "platform/com/Dispatch.h"

namespace ql {
namespace {

TEST(PropertySetObjects, Win32NumbersListAndExclusion) {
  auto set = std::make_shared<TQLWin32VersionNumberPropertySetObject>();
  EXPECT_EQ(set->GetPropertyList(),
            u"AutoUpdateFileVersionString,AutoUpdateProductVersionString,BuildVersion,LinkProductVersion,"
            u"MajorVersion,MinorVersion,Name,ReleaseVersion");
  // Eight published names less the three option switches leave five.
  EXPECT_EQ(set->GetPropertyListEx(true), u"BuildVersion,MajorVersion,MinorVersion,Name,ReleaseVersion");
  EXPECT_EQ(set->Get_Category(), u"PropertySetObject");
  EXPECT_EQ(set->TypeName(), u"Win32 Version Numbers");

  // Adds to the live list the set itself consults, so the exclusion applies to every check that
  // follows.
  set->Get_ExcludedProperties()->Add(u"BuildVersion");
  EXPECT_EQ(set->GetPropertyList(),
            u"AutoUpdateFileVersionString,AutoUpdateProductVersionString,LinkProductVersion,"
            u"MajorVersion,MinorVersion,Name,ReleaseVersion");
  // The lower-case spelling shows that exclusion ignores case as well.
  EXPECT_FALSE(set->HasProperty(u"buildversion"));
  try {
    // Passing false does not silence the error for an excluded name. FAIL is reached, and ends the
    // test, if nothing was raised.
    set->GetPropertyAsString(u"BuildVersion", false);
    FAIL();
  } catch (const EPropertySetException& e) {
    EXPECT_EQ(e.Message(), u"Property BuildVersion is excluded from this property set.");
  }
  set->SetPropertyAsString(u"BuildVersion", u"9", true);  // ignored
  EXPECT_EQ(set->FBuildVersion, 0);

  std::shared_ptr<IStringsObject> members = set->Get_GetMemberNames();
  // Seven is the eight published names less the excluded BuildVersion.
  EXPECT_EQ(members->Count(), 7);
  EXPECT_EQ(members->Get(0), u"AutoUpdateFileVersionString");
}

TEST(PropertySetObjects, ValuesAsTextAndUnknownNames) {
  auto set = std::make_shared<TQLWin32VersionInfoPropertySet>();
  set->SetPropertyAsString(u"majorversion", u"1", true);
  set->SetPropertyAsString(u"MinorVersion", u"2", true);
  set->SetPropertyAsString(u"ReleaseVersion", u"3", true);
  set->SetPropertyAsString(u"BuildVersion", u"4", true);
  EXPECT_EQ(set->ToString(), u"1.2.3.4");
  EXPECT_EQ(set->GetPropertyAsString(u"ProductVersion", true), u"1.2.3.4");  // linked
  // Stored while the link is still on, so it has no visible effect until the next line turns the
  // link off.
  set->SetPropertyAsString(u"ProductVersion", u"2.0 beta", true);
  set->SetPropertyAsString(u"LinkProductVersion", u"False", true);
  EXPECT_EQ(set->GetPropertyAsString(u"ProductVersion", true), u"2.0 beta");
  EXPECT_EQ(set->GetPropertyAsString(u"IncludeCompileDate", true), u"True");

  try {
    set->GetPropertyAsString(u"DLL", true);  // a hidden legacy name is no property
    FAIL();
  } catch (const EPropertySetException& e) {
    EXPECT_EQ(e.Message(), u"Object does not have a property named : DLL");
  }
  EXPECT_EQ(set->GetPropertyAsString(u"Nope", false), u"");
  set->SetPropertyAsString(u"Nope", u"x", true);  // ignored silently
  EXPECT_EQ(set->GetPropertyAlias(u"FileTypeDLL"), u"DLL");
  EXPECT_EQ(set->GetPropertyAlias(u"FileFlagPreRelease"), u"PreReleaseBuild");
  EXPECT_EQ(set->GetPropertyAlias(u"CompanyName"), u"CompanyName");
  // The added commas make the search match whole names: FileTypeDLL is in the list and ends in
  // DLL, but it does not contain ",DLL,".
  EXPECT_EQ((u"," + set->GetPropertyList() + u",").find(u",DLL,"), String::npos);
}

TEST(PropertySetObjects, CanAcceptValueByKind) {
  // A stack object will do here because nothing asks for a script object, which needs a set owned
  // by a shared pointer.
  TQLWin32VersionInfoPropertySet set;
  struct Case {
    const Char* name;
    const Char* value;
    bool accepted;
    const Char* typeName;
  } cases[] = {
      {u"MajorVersion", u"abc", false, u"Integer"}, {u"MajorVersion", u"12", true, u"Integer"},
      {u"FileFlagDebug", u"", true, u"Boolean"},    {u"FileFlagDebug", u"maybe", false, u"Boolean"},
      {u"CompanyName", u"any", true, u"String"},    {u"Missing", u"1", false, u""},
  };
  for (const Case& c : cases) {
    // Starts with a leftover text to prove that the call replaces it, even for the missing
    // property, where the result must be empty.
    String typeName = u"stale";
    EXPECT_EQ(set.CanAcceptValue(c.name, c.value, typeName), c.accepted) << ToUtf8(c.name);
    EXPECT_EQ(typeName, c.typeName) << ToUtf8(c.name);
  }
  set.Get_ExcludedProperties()->Add(u"CompanyName");
  String typeName;
  EXPECT_FALSE(set.CanAcceptValue(u"CompanyName", u"x", typeName));
}

TEST(PropertySetObjects, DotNetLinkAndReset) {
  TQLDotNetVersionInfoPropertySetObject set;
  set.SetPropertyAsString(u"MinorVersion", u"3", true);
  // The setter behind the property name carried the 3 over to the file number, since the link is
  // on in a new set.
  EXPECT_EQ(set.FFileMinorVersion, 3);
  set.SetPropertyAsString(u"LinkFileVersion", u"False", true);
  set.SetPropertyAsString(u"MinorVersion", u"5", true);
  // With the link off, the 5 goes to the assembly number alone.
  EXPECT_EQ(set.FFileMinorVersion, 3);
  EXPECT_EQ(set.ToString(), u"0.5.0.0");
  set.FTitle = u"T";
  set.Reset();
  // Reset on the info type reaches the parent's fields too: the link returns to true and the minor
  // number to 0.
  EXPECT_TRUE(set.FLinkFileVersion);
  EXPECT_EQ(set.FMinorVersion, 0);
  EXPECT_EQ(set.FTitle, u"");

  TQLWin32VersionInfoPropertySet win;
  win.FSpecialBuildDetails = u"kept";
  win.FCompanyName = u"gone";
  win.FFileTypeDLL = true;
  win.Reset();
  // Reset leaves this one text alone while clearing the company name beside it.
  EXPECT_EQ(win.FSpecialBuildDetails, u"kept");
  EXPECT_EQ(win.FCompanyName, u"");
  EXPECT_FALSE(win.FFileTypeDLL);

  // The base can be created directly, but its TypeName and ToString raise, with different
  // exception types.
  TQLPropertySetObject base;
  EXPECT_THROW(base.TypeName(), EAbstractError);
  try {
    base.ToString();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"ToString not implemented");
  }
}

TEST(PropertySetObjects, ScriptObjectReachesTheValues) {
  // Must be a shared pointer, because GetObject takes a shared reference to the set itself.
  auto set = std::make_shared<TQLWin32VersionNumberPropertySetObject>();
  Variant object = set->GetObject();
  DispatchPut(*object.AsDispatch(), u"majorversion", Variant(7));
  EXPECT_EQ(set->FMajorVersion, 7);
  // The value written through the object from GetObject is read back through the one from
  // GetDispatchObject, which shows that both act on the same set rather than on a copy.
  EXPECT_EQ(DispatchGet(*set->GetDispatchObject().AsDispatch(), u"MajorVersion").AsInteger(), 7);
}

}  // namespace
}  // namespace ql

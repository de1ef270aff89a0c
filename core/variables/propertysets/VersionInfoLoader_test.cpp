/*
 * Checks how property sets fill a version model and how a failed file read is reported. The
 * loading tests build a set in memory, pass it to LoadFromPropertySet and read the result back
 * through the model's getters and key lines; the first goes on to generate a resource script from
 * the same model. The last test hands over an action that records its messages, so their text and
 * severity can be compared without a running host.
 */
#include "core/variables/propertysets/VersionInfoLoader.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/variables/propertysets/Objects.h"
#include "platform/rtl/Classes.h"

namespace ql {
namespace {

// Expansion callback for the container: it passes the value through unchanged and reports success,
// so the expected results are exactly the texts put into the set.
bool KeepValue(const String&, const String& value, String& newvalue, bool) {
  newvalue = value;
  return true;
}

TEST(VersionInfoLoader, FromWin32VersionInfoSet) {
  auto set = std::make_shared<TQLWin32VersionInfoPropertySet>();
  set->FMajorVersion = 1;
  set->FMinorVersion = 2;
  set->FReleaseVersion = 3;
  set->FBuildVersion = 4;
  set->FLinkProductVersion = false;
  set->FAutoUpdateProductVersionString = false;
  set->FIncludeCompileDate = false;
  // This text differs on purpose from FProductVersionString below: "2.0 beta" must reach the
  // model's product version, while "2.0 (beta)" must end up under the ProductVersion key.
  set->SetProductVersion(u"2.0 beta");
  set->FCompanyName = u"Acme";
  set->FProductVersionString = u"2.0 (beta)";
  set->FFileFlagPrivate = true;
  set->FFileFlagDebug = true;
  set->FFileTypeDLL = true;
  set->FFileSubType = 7;
  set->FSpecialBuildDetails = u"dropped: no special flag";

  TVersionInfoContainer model(KeepValue);
  // An old key is planted first, so that the load can be seen to replace the keys and not merge
  // into them.
  model.SetVersionInfoKeys(u"Stale=gone");
  TVersionInfoLoader::LoadFromPropertySet(set, model);
  EXPECT_EQ(model.GetFileVersion(), u"1.2.3.4");
  EXPECT_EQ(model.GetProductVersion(), u"2.0 beta");
  EXPECT_FALSE(model.GetLinkFileAndProductVersion());
  EXPECT_FALSE(model.GetAutoUpdateProductVersionString());
  EXPECT_TRUE(model.GetAutoUpdateFileVersionString());
  EXPECT_FALSE(model.GetIncludeCompileDate());
  EXPECT_TRUE(model.GetIsPrivateFlag() && model.GetIsDebugFlag() && model.GetIsDLLFileType());
  EXPECT_FALSE(model.GetIsSpecialFlag() || model.GetIsPreReleaseFlag());
  EXPECT_EQ(model.GetFileSubType(), 7u);

  TStringList keys;
  keys.SetText(model.GetVersionInfoKeys());
  EXPECT_EQ(keys.IndexOfName(u"Stale"), -1);  // a Version Info set replaces the keys
  EXPECT_EQ(keys.Values(u"CompanyName"), u"Acme");
  EXPECT_EQ(keys.Values(u"ProductVersion"), u"2.0 (beta)");
  // A flag that is on is listed as "True"; one that is off has no key at all.
  EXPECT_EQ(keys.Values(u"FileFlagPrivate"), u"True");
  EXPECT_EQ(keys.IndexOfName(u"FileFlagPreRelease"), -1);
  EXPECT_EQ(keys.IndexOfName(u"SpecialBuildDetails"), -1);
  // These properties fill typed members of the model, or are stored under another name as
  // ProductVersionString is, so none may appear as a key.
  for (const Char* notAKey : {u"Name", u"MajorVersion", u"FileTypeDLL", u"ProductVersionString"})
    EXPECT_EQ(keys.IndexOfName(notAKey), -1) << ToUtf8(notAKey);

  // The same model is loaded again with the special flag on, which is what lets the details text
  // through this time.
  set->FFileFlagSpecial = true;
  set->FSpecialBuildDetails = u"kept";
  TVersionInfoLoader::LoadFromPropertySet(set, model);
  keys.SetText(model.GetVersionInfoKeys());
  EXPECT_EQ(keys.Values(u"SpecialBuildDetails"), u"kept");

  TStringList script;
  // The script combines both loads: debug 0x1, private 0x8 and special 0x20 give FILEFLAGS 0x29,
  // and the DLL choice gives FILETYPE 0x2.
  ASSERT_TRUE(TVersionInfo::GenerateVersionInfoRC(model, script, u"Proj", false));
  const String text = script.Text();
  for (const Char* line :
       {u"FILEVERSION 1,2,3,4\r\n", u"FILEFLAGS 0x29L\r\n", u"FILETYPE 0x2L\r\n",
        u"VALUE \"ProductVersion\", \"2.0 (beta)\\0\"", u"VALUE \"SpecialBuildDetails\", \"kept\\0\""})
    EXPECT_NE(text.find(line), String::npos) << ToUtf8(line);
}

TEST(VersionInfoLoader, NumbersSetKeepsKeys) {
  auto set = std::make_shared<TQLWin32VersionNumberPropertySetObject>();
  set->FMajorVersion = 8;
  set->FBuildVersion = 12;
  set->FAutoUpdateProductVersionString = false;
  TVersionInfoContainer model;
  model.SetVersionInfoKeys(u"CompanyName=Acme");
  TVersionInfoLoader::LoadFromPropertySet(set, model);
  EXPECT_EQ(model.GetFileVersion(), u"8.0.0.12");
  EXPECT_FALSE(model.GetAutoUpdateProductVersionString());
  EXPECT_EQ(model.GetVersionInfoKeys(), u"CompanyName=Acme\r\n");
}

// Covers both ways to miss the accepted types: a set of another class and a null pointer. Each
// must raise the assertion.
TEST(VersionInfoLoader, OtherSetTypesFailTheAssertion) {
  TVersionInfoContainer model;
  for (const std::shared_ptr<IPropertySet>& set :
       {std::shared_ptr<IPropertySet>(std::make_shared<TQLDotNetVersionInfoPropertySetObject>()),
        std::shared_ptr<IPropertySet>()}) {
    try {
      TVersionInfoLoader::LoadFromPropertySet(set, model);
      ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& e) {
      // Only the start of the message is compared, up to the opening parenthesis, so the detail
      // after it may vary.
      EXPECT_TRUE(e.Message().starts_with(u"Invalid property set passed to TVersionInfo.LoadFromPropertySet! ("))
          << ToUtf8(e.Message());
    }
  }
}

// Stores each message with its tag in arrival order; the other overrides give the simplest answer
// that lets a call go on.
class TRecordingAction : public IQLActionInternal {
 public:
  std::vector<std::pair<String, TStatusTag>> Messages;
  bool TryExpandExpression(const String&, const String& value, String& expanded, bool) override {
    expanded = value;
    return true;
  }
  void SendMessage(const String& text, TStatusTag severity) override { Messages.emplace_back(text, severity); }
  bool IsStopSignalled() override { return false; }
  Variant GetVariableValue(const String&) override { return Variant(); }
};

TEST(VersionInfoLoader, GetVersionReportsThroughTheAction) {
  TRecordingAction action;
  const TVersionRec rec = TVersionInfoLoader::GetVersion(u"/no/such/file.exe", &action, TStatusTag::Warning);
  EXPECT_FALSE(rec.Loaded);
  ASSERT_EQ(action.Messages.size(), 1u);
  EXPECT_EQ(action.Messages[0].first, u"Version Information block not in file");
  EXPECT_EQ(action.Messages[0].second, TStatusTag::Warning);
  // Without an action there is nowhere to report to, yet the call must still return a record that
  // is not loaded.
  EXPECT_FALSE(TVersionInfoLoader::GetVersion(u"/no/such/file.exe", nullptr, TStatusTag::Information).Loaded);
}

}  // namespace
}  // namespace ql

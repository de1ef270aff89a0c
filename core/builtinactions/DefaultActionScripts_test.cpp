// The default action scripts: lookups by exact attribute values (quotes and query syntax in them
// are plain text), the first CDATA section only, the loading errors, and the data file that ships
// beside the program.
#include "core/builtinactions/DefaultActionScripts.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/Exception.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

// Checks the script provider against a small document written to a temporary folder, and the
// shared provider against the real data file. BeforeAction appears under two action types and two
// languages with different texts, so a lookup that ignored a level would return the wrong one.
// Other entries hold plain text, two CDATA sections, and a name containing quotes and query
// syntax.
constexpr const char* kScripts = R"(<?xml version="1.0"?>
<defaultscripts>
  <scripts language="JavaScript">
    <action type="Standard">
      <script name="BeforeAction"><![CDATA[// before]]></script>
      <script name="Plain">plain text only</script>
      <script name="Two"><!-- note --><![CDATA[first]]><!-- apart --><![CDATA[second]]></script>
      <script name="a&quot;] | //script[@name=&quot;BeforeAction"><![CDATA[quoted]]></script>
    </action>
    <action type="Other">
      <script name="BeforeAction"><![CDATA[// other before]]></script>
    </action>
  </scripts>
  <scripts language="Python">
    <action type="Standard">
      <script name="BeforeAction"><![CDATA[# before]]></script>
    </action>
  </scripts>
</defaultscripts>)";

// The test framework builds a new fixture for each test, so the tests do not share a folder.
class DefaultActionScriptsTest : public ::testing::Test {
 protected:
  String Write(const std::string& name, const std::string& text) {
    const std::string path = folder_.Str() + "/" + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a provider opens it.
    std::ofstream(path, std::ios::binary) << text;
    return FromUtf8(path);
  }
  testsupport::TTempFolder folder_{"defscripts"};
};

TEST_F(DefaultActionScriptsTest, Lookups) {
  TQLDefaultActionScriptProvider provider(Write("DefaultActionScripts.xml", kScripts));
  // The quoted name is stored with &quot; entities, which the parser turns into quotes, so it
  // finds its own script and not BeforeAction. The last row would match everything if it were read
  // as a query; as plain text it matches nothing.
  const struct {
    const char16_t *Language, *Type, *Name, *Text;
  } cases[] = {
      {u"JavaScript", u"Standard", u"BeforeAction", u"// before"},
      {u"JavaScript", u"Other", u"BeforeAction", u"// other before"},
      {u"Python", u"Standard", u"BeforeAction", u"# before"},
      {u"javascript", u"Standard", u"BeforeAction", u""},  // values match exactly
      {u"JavaScript", u"standard", u"BeforeAction", u""},
      {u"JavaScript", u"Standard", u"AfterAction", u""},
      {u"VBScript", u"Standard", u"BeforeAction", u""},
      {u"JavaScript", u"Standard", u"Plain", u""},  // text that is not a CDATA section
      {u"JavaScript", u"Standard", u"Two", u"first"},
      {u"JavaScript", u"Standard", u"a\"] | //script[@name=\"BeforeAction", u"quoted"},
      {u"JavaScript", u"Standard", u"x\" or \"1\"=\"1", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(provider.GetDefaultScript(c.Language, c.Type, c.Name), String(c.Text)) << ToUtf8(c.Name);
}

TEST_F(DefaultActionScriptsTest, LoadingErrors) {
  // One file does not exist and the other leaves its elements unclosed, which covers both the read
  // error and the parse error.
  const String files[] = {FromUtf8(folder_.Str() + "/missing.xml"), Write("broken.xml", "<defaultscripts><scripts>")};
  for (const String& file : files) {
    try {
      TQLDefaultActionScriptProvider provider(file);
      ADD_FAILURE() << "no error for " << ToUtf8(file);
    } catch (const Exception& e) {
      // Searching backwards from position 0 can match at the very start alone, so 0 means the
      // message begins with the prefix.
      EXPECT_EQ(e.Message().rfind(u"Error loading DefaultActionScripts.xml : ", 0), 0u) << e.what();
      // The prefix is 41 characters long, so a longer message carries a reason after it.
      EXPECT_GT(e.Message().size(), 41u) << "no reason given";
    }
  }
}

TEST_F(DefaultActionScriptsTest, TheShippedFileLoadsFromBesideTheProgram) {
  IQLDefaultActionScriptProviderPtr provider = QLDefaultActionScriptProvider();
  ASSERT_TRUE(provider);
  // Equal pointers show that the second call reused the first provider and did not load again.
  EXPECT_EQ(provider, QLDefaultActionScriptProvider());
  EXPECT_FALSE(provider->GetDefaultScript(u"JavaScript", u"Standard", u"BeforeAction").empty());
  EXPECT_TRUE(provider->GetDefaultScript(u"JavaScript", u"Standard", u"NoSuchScript").empty());
}

}  // namespace
}  // namespace ql

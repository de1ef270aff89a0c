// SDK files: the four values, the optional ones missing, the first of repeated elements, and the
// three failures.
#include "packages/delphi/options/PlatformSDKSupport.h"

#include <gtest/gtest.h>

#include "tests/support/DelphiTestSupport.h"

namespace ql::delphipack {
namespace {

class PlatformSDKTest : public testing::TDelphiTest {
 protected:
  // Wraps the groups in a project element and returns the file's path. An empty ns gives a project
  // outside the MSBuild namespace. Every call rewrites the same file, so it must be loaded before
  // the next call.
  String Sdk(const std::string& groups,
             const std::string& ns = " xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\"") {
    const String file = Path("sdk.xml");
    WriteFile(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Project" + ns + ">" + groups + "</Project>");
    return file;
  }
};

// The second group repeats the name element, and its "Second" must not win. The "$(...)"
// references are expected back unexpanded.
TEST_F(PlatformSDKTest, ReadsTheFourValuesTakingTheFirstOfEach) {
  IPlatformSDKPtr sdk = TPlatformSDK::LoadFromFile(
      Sdk("<PropertyGroup><Profile_sdkname>MacOSX14.0.sdk</Profile_sdkname>"
          "<Profile_sysroot>$(BDSPLATFORMSDKSDIR)\\MacOSX14.0.sdk</Profile_sysroot>"
          "<Profile_librarypath>$(SDKROOT)/usr/lib</Profile_librarypath>"
          "<Profile_frameworkroot>$(SDKROOT)/System/Library/Frameworks</Profile_frameworkroot></PropertyGroup>"
          "<PropertyGroup><Profile_sdkname>Second</Profile_sdkname></PropertyGroup>"));
  EXPECT_EQ(sdk->GetName(), u"MacOSX14.0.sdk");
  EXPECT_EQ(sdk->GetSystemRoot(), u"$(BDSPLATFORMSDKSDIR)\\MacOSX14.0.sdk");
  EXPECT_EQ(sdk->GetLibPaths(), u"$(SDKROOT)/usr/lib");
  EXPECT_EQ(sdk->GetFrameworkPaths(), u"$(SDKROOT)/System/Library/Frameworks");

  sdk = TPlatformSDK::LoadFromFile(
      Sdk("<PropertyGroup><Profile_sdkname>n</Profile_sdkname><Profile_sysroot>r</Profile_sysroot></PropertyGroup>"));
  // A file with only the two required elements still loads, and the others read as empty.
  EXPECT_EQ(sdk->GetLibPaths(), u"");
  EXPECT_EQ(sdk->GetFrameworkPaths(), u"");
}

TEST_F(PlatformSDKTest, BadFilesRaiseTheirTexts) {
  // Turns the outcome into text, so a load that wrongly succeeds shows up as "no error" in the
  // comparison.
  auto message = [](const String& file) {
    try {
      TPlatformSDK::LoadFromFile(file);
    } catch (const Exception& e) {
      return e.Message();
    }
    return String(u"no error");
  };
  EXPECT_EQ(message(Sdk("<PropertyGroup><Profile_sysroot>r</Profile_sysroot></PropertyGroup>")),
            u"Invalid sdk file - no name element");
  EXPECT_EQ(message(Sdk("<PropertyGroup><Profile_sdkname>n</Profile_sdkname></PropertyGroup>")),
            u"Invalid sdk file - no sysroot element");
  // Both elements are present but carry no namespace, so the search does not match them and the
  // name, looked up first, is reported.
  EXPECT_EQ(message(Sdk("<PropertyGroup><Profile_sdkname>n</Profile_sdkname><Profile_sysroot>r</Profile_sysroot>"
                        "</PropertyGroup>",
                        "")),
            u"Invalid sdk file - no name element");
  const String broken = Path("broken.xml");
  // The group is never closed, which makes the XML malformed.
  WriteFile(broken, "<Project><PropertyGroup></Project>");
  const String text = message(broken);
  EXPECT_TRUE(text.starts_with(u"Error loading sdk file : ")) << ToUtf8(text);
  // Only requires that some reason follows the prefix, since the wording belongs to the parser.
  EXPECT_GT(text.size(), std::u16string_view(u"Error loading sdk file : ").size());
  // A file that does not exist fails in the same way as a malformed one.
  EXPECT_TRUE(message(Path("missing.xml")).starts_with(u"Error loading sdk file : "));
}

}  // namespace
}  // namespace ql::delphipack

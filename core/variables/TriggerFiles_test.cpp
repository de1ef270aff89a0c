// Trigger files from the CI trigger XML and from the CI build context, and their script names.
#include "core/variables/TriggerFiles.h"

#include "core/integration/HalyardContextImpl.h"
#include "core/foundation/XML.h"
#include "core/project/TestSupport.h"

namespace ql {
namespace {

using TriggerFilesTest = projtest::TTempDirTest;

// The first entry carries two "User" values, to show which one counts; the second has only an
// action, to show how missing fields read.
const char* kTriggerXml =
    "<TriggerOutput TriggerName=\"Nightly\"><ArrayOfModifications>"
    "<FileModificationItem name=\"src/a.pas\"><values>"
    "<value type=\"Version\">41</value><value type=\"User\">ann</value><value type=\"User\">bob</value>"
    "<value type=\"Action\">Modified</value><value type=\"Comment\">fix</value></values></FileModificationItem>"
    "<FileModificationItem name=\"src/b.pas\"><values><value type=\"Action\">Added</value></values>"
    "</FileModificationItem></ArrayOfModifications></TriggerOutput>";

// Loads a good file, then a missing one and a broken one into the same list, so each step also
// shows what became of the earlier entries.
TEST_F(TriggerFilesTest, LoadsTheTriggerXml) {
  TQLTriggerFiles files;
  WriteBytes(Path("t.xml"), kTriggerXml);
  ASSERT_TRUE(files.LoadFromFile(Path("t.xml")));
  EXPECT_EQ(files.GetTriggerName(), u"Nightly");
  EXPECT_EQ(files.GetFileName(), Path("t.xml"));
  ASSERT_EQ(files.GetCount(), 2);
  EXPECT_EQ(files.GetItem(0)->GetUserName(), u"ann");  // the first of a type counts
  EXPECT_EQ(files.GetItem(0)->GetVersion(), u"41");
  // The second entry has neither user nor comment, which leaves its last two fields empty:
  // "src/b.pas|Added||".
  EXPECT_EQ(files.ToString(), u"src/a.pas|Modified|ann|fix\r\nsrc/b.pas|Added||\r\n");
  // Two entries have the indexes 0 and 1, so 2 gives null.
  EXPECT_EQ(files.GetItem(2), nullptr);

  // A missing file keeps the entries; one that does not parse leaves the list empty.
  EXPECT_FALSE(files.LoadFromFile(Path("none.xml")));
  EXPECT_EQ(files.GetCount(), 2);
  // The root element is not closed, so the file exists and passes the first checks but fails to
  // parse.
  WriteBytes(Path("bad.xml"), "<TriggerOutput>");
  EXPECT_FALSE(files.LoadFromFile(Path("bad.xml")));
  EXPECT_EQ(files.GetCount(), 0);
}

// Sends an entry through ToXMLString and LoadFromFile and compares both ends, with markup
// characters in the name and in the comment.
TEST_F(TriggerFilesTest, XmlStringOfAnEntryReadsBack) {
  TQLTriggerFileInfo info(u"a&b \"c\".txt", u"7", u"", u"Deleted", u"x < y & z");
  // The quotes become entities in the attribute but would stay as they are in element text. The
  // empty user gets no value element.
  EXPECT_EQ(info.ToXMLString(),
            u"<FileModificationItem name=\"a&amp;b &quot;c&quot;.txt\"><values><value type=\"Version\">7</value>"
            u"<value type=\"Action\">Deleted</value><value type=\"Comment\">x &lt; y &amp; z</value></values>"
            u"</FileModificationItem>");
  // ToXMLString yields only the entry, so the elements that LoadFromFile's path expects are put
  // around it.
  WriteBytes(Path("t.xml"), "<TriggerOutput><ArrayOfModifications>" + ToUtf8(info.ToXMLString()) +
                                "</ArrayOfModifications></TriggerOutput>");
  TQLTriggerFiles files;
  ASSERT_TRUE(files.LoadFromFile(Path("t.xml")));
  EXPECT_EQ(files.GetItem(0)->ToString(), info.ToString());
  // ToString leaves out the version, so it is compared separately.
  EXPECT_EQ(files.GetItem(0)->GetVersion(), u"7");
}

// A CI context with three change sets: a user with a full name, one with a name only, none.
const char16_t* kContextXml =
    u"<context context-major-version=\"2\"><build><started-at>2026-01-01</started-at><changesets>"
    u"<changeset><repo-changeset-id>c1</repo-changeset-id><comment><![CDATA[first]]></comment>"
    u"<created>2026-01-01</created><files>"
    u"<file><relative-path-to-file>a.txt</relative-path-to-file><action-name>add</action-name>"
    u"<date>2026-01-01</date></file>"
    u"<file><relative-path-to-file>b.txt</relative-path-to-file><action-name>edit</action-name>"
    u"<date>2026-01-01</date></file></files>"
    u"<changeset-user><name>ann</name><fullname>Ann Smith</fullname></changeset-user></changeset>"
    u"<changeset><repo-changeset-id>c2</repo-changeset-id><comment><![CDATA[second]]></comment>"
    u"<created>2026-01-01</created><files>"
    u"<file><relative-path-to-file>c.txt</relative-path-to-file><action-name>delete</action-name>"
    u"<date>2026-01-01</date></file></files>"
    u"<changeset-user><name>bob</name></changeset-user></changeset>"
    u"<changeset><repo-changeset-id>c3</repo-changeset-id><comment><![CDATA[third]]></comment>"
    u"<created>2026-01-01</created><files>"
    u"<file><relative-path-to-file>d.txt</relative-path-to-file><action-name>edit</action-name>"
    u"<date>2026-01-01</date></file></files></changeset>"
    u"</changesets></build></context>";

// Both refusals come first, with one entry in place, to show that they keep it; the load that
// follows replaces it.
TEST(TriggerFilesContext, LoadsEveryFileOfEveryChangeSet) {
  TQLTriggerFiles files;
  files.Add(u"old", u"", u"", u"", u"");
  EXPECT_FALSE(files.LoadFromHalyardContext(nullptr));
  auto context = std::make_shared<TQLHalyardContext>();
  EXPECT_FALSE(files.LoadFromHalyardContext(context));  // no change sets
  EXPECT_EQ(files.GetCount(), 1);

  auto document = TXMLDocument::Parse(kContextXml);
  // Fills the same context object that was refused above, now with three change sets.
  ASSERT_TRUE(context->LoadFromElement(document->DocumentElement()));
  ASSERT_TRUE(files.LoadFromHalyardContext(context));
  // The files come in document order: two from the first change set under the full name, one under
  // the plain name, and one with an empty user.
  EXPECT_EQ(files.ToString(),
            u"a.txt|add|Ann Smith|first\r\nb.txt|edit|Ann Smith|first\r\nc.txt|delete|bob|second\r\n"
            u"d.txt|edit||third\r\n");
  // Index 2 is c.txt, the only file of the second change set, whose id becomes the version.
  EXPECT_EQ(files.GetItem(2)->GetVersion(), u"c2");
}

// Works on the process-wide list, so it ends by shutting it down; otherwise its entry would stay
// for whatever uses the list next.
TEST(TriggerFilesDispatch, NamesAndIds) {
  auto files = TriggerFiles();
  EXPECT_EQ(TriggerFiles(), files);
  files->Add(u"a.txt", u"1", u"ann", u"add", u"c");
  std::vector<DISPID> ids;
  // Mixed case is intended here: "item" and "COUNT" must resolve like the declared spellings.
  ASSERT_EQ(files->GetIDsOfNames({u"item", u"COUNT", u"ToString", u"FileName", u"TriggerName"}, ids), S_OK);
  EXPECT_EQ(ids, (std::vector<DISPID>{100, 101, 102, 103, 104}));
  Variant result;
  // 101 is the id that "Count" resolved to above.
  ASSERT_EQ(files->Invoke(101, DISPATCH_PROPERTYGET, {}, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.AsInteger(), 1);
  ASSERT_EQ(files->Invoke(100, DISPATCH_METHOD, {Variant(0)}, &result, nullptr, nullptr), S_OK);
  auto item = std::dynamic_pointer_cast<TQLTriggerFileInfo>(files->GetItem(0));
  ASSERT_EQ(item->GetIDsOfNames({u"tostring", u"FileName", u"Version", u"UserName", u"Comment", u"Action"}, ids), S_OK);
  EXPECT_EQ(ids, (std::vector<DISPID>{100, 101, 102, 103, 104, 105}));
  // 103 is the user name here, while the same number means the file name on the list: each class
  // has its own ids.
  ASSERT_EQ(item->Invoke(103, DISPATCH_PROPERTYGET, {}, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(VarToStr(result), u"ann");
  TriggerFilesShutDown();
  // The old list is still held by this test, so its address cannot be reused and the comparison is
  // sound.
  EXPECT_NE(TriggerFiles(), files);
  EXPECT_EQ(TriggerFiles()->GetCount(), 0);
  TriggerFilesShutDown();
}

}  // namespace
}  // namespace ql

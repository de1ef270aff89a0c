// Trigger files from the CI trigger XML and from the CI build context, and their script names.
#include "core/variables/TriggerFiles.h"

#include "core/project/TestSupport.h"

namespace ql {
namespace {

using TriggerFilesTest = projtest::TTempDirTest;

const char* kTriggerXml =
    "<TriggerOutput TriggerName=\"Nightly\"><ArrayOfModifications>"
    "<FileModificationItem name=\"src/a.pas\"><values>"
    "<value type=\"Version\">41</value><value type=\"User\">ann</value><value type=\"User\">bob</value>"
    "<value type=\"Action\">Modified</value><value type=\"Comment\">fix</value></values></FileModificationItem>"
    "<FileModificationItem name=\"src/b.pas\"><values><value type=\"Action\">Added</value></values>"
    "</FileModificationItem></ArrayOfModifications></TriggerOutput>";

TEST_F(TriggerFilesTest, LoadsTheTriggerXml) {
  TQLTriggerFiles files;
  WriteBytes(Path("t.xml"), kTriggerXml);
  ASSERT_TRUE(files.LoadFromFile(Path("t.xml")));
  EXPECT_EQ(files.GetTriggerName(), u"Nightly");
  EXPECT_EQ(files.GetFileName(), Path("t.xml"));
  ASSERT_EQ(files.GetCount(), 2);
  EXPECT_EQ(files.GetItem(0)->GetUserName(), u"ann");  // the first of a type counts
  EXPECT_EQ(files.GetItem(0)->GetVersion(), u"41");
  EXPECT_EQ(files.ToString(), u"src/a.pas|Modified|ann|fix\r\nsrc/b.pas|Added||\r\n");
  EXPECT_EQ(files.GetItem(2), nullptr);

  // A missing file keeps the entries; one that does not parse leaves the list empty.
  EXPECT_FALSE(files.LoadFromFile(Path("none.xml")));
  EXPECT_EQ(files.GetCount(), 2);
  WriteBytes(Path("bad.xml"), "<TriggerOutput>");
  EXPECT_FALSE(files.LoadFromFile(Path("bad.xml")));
  EXPECT_EQ(files.GetCount(), 0);
}

TEST_F(TriggerFilesTest, XmlStringOfAnEntryReadsBack) {
  TQLTriggerFileInfo info(u"a&b \"c\".txt", u"7", u"", u"Deleted", u"x < y & z");
  EXPECT_EQ(info.ToXMLString(),
            u"<FileModificationItem name=\"a&amp;b &quot;c&quot;.txt\"><values><value type=\"Version\">7</value>"
            u"<value type=\"Action\">Deleted</value><value type=\"Comment\">x &lt; y &amp; z</value></values>"
            u"</FileModificationItem>");
  WriteBytes(Path("t.xml"), "<TriggerOutput><ArrayOfModifications>" + ToUtf8(info.ToXMLString()) +
                                "</ArrayOfModifications></TriggerOutput>");
  TQLTriggerFiles files;
  ASSERT_TRUE(files.LoadFromFile(Path("t.xml")));
  EXPECT_EQ(files.GetItem(0)->ToString(), info.ToString());
  EXPECT_EQ(files.GetItem(0)->GetVersion(), u"7");
}

// A small in-memory CI context.
struct TUser : IHalyardContextUser {
  String full, name;
  String GetFullname() const override { return full; }
  String GetName() const override { return name; }
};
struct TFile : IHalyardContextFile {
  String path, action;
  String GetRelativePathToFile() const override { return path; }
  String GetActionName() const override { return action; }
};
template <class T>
struct TList : IHalyardContextList<T> {
  std::vector<std::shared_ptr<T>> items;
  int GetCount() const override { return static_cast<int>(items.size()); }
  std::shared_ptr<T> GetItem(int i) const override { return items[static_cast<size_t>(i)]; }
};
struct TChangeSet : IHalyardContextChangeSet {
  String comment, id;
  std::shared_ptr<TList<IHalyardContextFile>> files = std::make_shared<TList<IHalyardContextFile>>();
  std::shared_ptr<TUser> user;
  String GetComment() const override { return comment; }
  String GetRepoChangeSetID() const override { return id; }
  std::shared_ptr<IHalyardContextList<IHalyardContextFile>> GetFiles() const override { return files; }
  std::shared_ptr<IHalyardContextUser> GetUser() const override { return user; }
};
struct TBuild : IHalyardContextBuild {
  std::shared_ptr<TList<IHalyardContextChangeSet>> sets;
  std::shared_ptr<IHalyardContextList<IHalyardContextChangeSet>> GetChangesSet() const override { return sets; }
};
struct TContext : IHalyardContext {
  std::shared_ptr<TBuild> build;
  std::shared_ptr<IHalyardContextBuild> GetBuild() const override { return build; }
};

std::shared_ptr<TChangeSet> ChangeSet(String id, String comment, std::shared_ptr<TUser> user,
                                      std::vector<std::pair<String, String>> files) {
  auto cs = std::make_shared<TChangeSet>();
  cs->id = std::move(id);
  cs->comment = std::move(comment);
  cs->user = std::move(user);
  for (auto& [path, action] : files) {
    auto f = std::make_shared<TFile>();
    f->path = path;
    f->action = action;
    cs->files->items.push_back(f);
  }
  return cs;
}

TEST(TriggerFilesContext, LoadsEveryFileOfEveryChangeSet) {
  TQLTriggerFiles files;
  files.Add(u"old", u"", u"", u"", u"");
  auto context = std::make_shared<TContext>();
  EXPECT_FALSE(files.LoadFromHalyardContext(nullptr));
  EXPECT_FALSE(files.LoadFromHalyardContext(context));  // no build
  context->build = std::make_shared<TBuild>();
  EXPECT_FALSE(files.LoadFromHalyardContext(context));  // no change sets
  EXPECT_EQ(files.GetCount(), 1);

  auto named = std::make_shared<TUser>();
  named->full = u"Ann Smith";
  named->name = u"ann";
  auto bare = std::make_shared<TUser>();
  bare->name = u"bob";
  context->build->sets = std::make_shared<TList<IHalyardContextChangeSet>>();
  context->build->sets->items = {ChangeSet(u"c1", u"first", named, {{u"a.txt", u"add"}, {u"b.txt", u"edit"}}),
                                 ChangeSet(u"c2", u"second", bare, {{u"c.txt", u"delete"}}),
                                 ChangeSet(u"c3", u"third", nullptr, {{u"d.txt", u"edit"}})};
  ASSERT_TRUE(files.LoadFromHalyardContext(context));
  EXPECT_EQ(files.ToString(),
            u"a.txt|add|Ann Smith|first\r\nb.txt|edit|Ann Smith|first\r\nc.txt|delete|bob|second\r\n"
            u"d.txt|edit||third\r\n");
  EXPECT_EQ(files.GetItem(2)->GetVersion(), u"c2");
}

TEST(TriggerFilesDispatch, NamesAndIds) {
  auto files = TriggerFiles();
  EXPECT_EQ(TriggerFiles(), files);
  files->Add(u"a.txt", u"1", u"ann", u"add", u"c");
  std::vector<DISPID> ids;
  ASSERT_EQ(files->GetIDsOfNames({u"item", u"COUNT", u"ToString", u"FileName", u"TriggerName"}, ids), S_OK);
  EXPECT_EQ(ids, (std::vector<DISPID>{100, 101, 102, 103, 104}));
  Variant result;
  ASSERT_EQ(files->Invoke(101, DISPATCH_PROPERTYGET, {}, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.AsInteger(), 1);
  ASSERT_EQ(files->Invoke(100, DISPATCH_METHOD, {Variant(0)}, &result, nullptr, nullptr), S_OK);
  auto item = std::dynamic_pointer_cast<TQLTriggerFileInfo>(files->GetItem(0));
  ASSERT_EQ(item->GetIDsOfNames({u"tostring", u"FileName", u"Version", u"UserName", u"Comment", u"Action"}, ids), S_OK);
  EXPECT_EQ(ids, (std::vector<DISPID>{100, 101, 102, 103, 104, 105}));
  ASSERT_EQ(item->Invoke(103, DISPATCH_PROPERTYGET, {}, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(VarToStr(result), u"ann");
  TriggerFilesShutDown();
  EXPECT_NE(TriggerFiles(), files);
  EXPECT_EQ(TriggerFiles()->GetCount(), 0);
  TriggerFilesShutDown();
}

}  // namespace
}  // namespace ql

// The project file formats side by side: the factories by extension, the XML format, the
// compressed container, and a rich project through every format and back.
#include <cstdlib>

#include "core/actions/Root.h"
#include "core/builtinactions/ExportLogAction.h"
#include "core/builtinactions/GroupAction.h"
#include "core/builtinactions/RunTargetAction.h"
#include "core/foundation/Crypto.h"
#include "core/project/Project.h"
#include "core/project/ProjectFactories.h"
#include "core/project/ProjectOVXML.h"
#include "core/project/SerializationOVXML.h"
#include "core/project/ProjectXML.h"
#include "core/project/SerializationXML.h"
#include "core/project/TestSupport.h"
#include "core/project/ZipStreams.h"
#include "core/project/dsl/DSLOpaqueObject.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "core/project/dsl/ProjectWriterDSL.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/FakeFileSystem.h"

namespace ql {

// A stored object with a secret property, to see how the XML reader decrypts.
class TTestSecretHolder : public TSerializableObject {
  QL_CLASS(TTestSecretHolder)

 public:
  // A function-local static, so the test can read the secret without finding the loaded object
  // inside the project. It keeps its value between loads and must be reset before each one.
  static String& Last() {
    static String value;
    return value;
  }
  // Takes the value the reader left in FSecret, which is what the secret test compares after
  // loading.
  void Loaded() override { Last() = FSecret; }
  String FSecret;
};
QL_DEFINE_CLASS(TTestSecretHolder, TSerializableObject) {
  b.String(u"Secret", &TTestSecretHolder::FSecret).Encrypted();
}

namespace {

class ProjectFormatsTest : public projtest::TTempDirTest {};

// Returns the action it was given, so that creating, describing and attaching fit in one
// expression and the result can serve as the next parent.
std::shared_ptr<TQLAction> Attach(const std::shared_ptr<TQLAction>& action, const IQLActionPtr& parent,
                                  const String& description) {
  action->SetDescription(description);
  action->SetParent(parent);
  return action;
}

// Every variable type, nested actions, values that need CDATA and escaping, a secret, a global
// script and a block of a type no class is registered for.
std::shared_ptr<TQLProject> RichProject(bool withEditPassword) {
  auto project = TQLProject::Create();
  // Angle brackets, an ampersand and quotes are markup in XML, so a missing escape would break the
  // file or change the name.
  project->SetName(u"Rich <one> & \"two\"");
  // The "]]>" in the middle would end a CDATA section early, so this value cannot simply be
  // wrapped in one. The line break, tab and quotes have to survive as well.
  project->SetProjectNotes(u"line one\r\nline \"two\"\ttabbed ]]> end");
  // Besides being a secret to hide in the XML, the edit password makes the compressed writer
  // encrypt its archive.
  if (withEditPassword) project->SetEditPassword(u"edit-me");
  project->GetProjectGlobalScript(u"JavaScript")->SetScript(u"function f() {\r\n  return a < b && c;\r\n}");
  ITargetCollectionPtr targets = project->GetActionLists();
  ITargetPtr main = targets->GetStartActionList();
  ITargetPtr build = targets->AddNewActionList(u"Build");
  auto group = Attach(std::make_shared<TGroupAction>(), main->GetRootAction(), u"Outer group");
  auto run = std::static_pointer_cast<TRunActionListAction>(
      Attach(std::make_shared<TRunActionListAction>(), group, u"Run build"));
  // The action refers to the other list by its ID, so the reference must still match after the
  // target has been saved and loaded.
  run->SetActionListID(build->GetTargetID());
  run->SetEnabled(false);
  Attach(std::make_shared<TGroupAction>(), run, u"Innermost");
  const std::pair<TVariableType, const Char*> values[] = {
      {btVariant, u"anything"},  {btString, u"some text"}, {btInteger, u"42"},      {btDouble, u"2.25"},
      {btDateTime, u"3/4/2024"}, {btBoolean, u"True"},     {btPassword, u"hunter2"}};
  // Variables are named and commented after their type, so a difference in the written text points
  // at the type that caused it.
  for (const auto& [type, value] : values)
    project->GetVariables()->AddVariable(u"Var" + TVariableTypeHelper::Name(type), u"Group", type, u"", value, false,
                                         false, false, u"", u"comment for " + TVariableTypeHelper::Name(type));
  auto kept = std::make_shared<TDSLOpaqueObject>(u"future.thing");
  kept->AddRawProperty({u"colour", u"dark red", false});
  kept->AddRawProperty({u"notes", u"a\r\n  b", true});
  // A kept block inside another kept block: the nesting has to survive, and the two together
  // account for the two warnings the round trip expects.
  auto inner = std::make_shared<TDSLOpaqueObject>(u"future.inner");
  inner->AddRawProperty({u"x", u"1", false});
  kept->AddChildObject(inner);
  AttachOpaqueChild(project, kept);
  return project;
}

TEST_F(ProjectFormatsTest, RichProjectThroughEveryFormatGivesTheSameText) {
  auto project = RichProject(true);
  const String text = Path("rich.qlp8"), xml = Path("rich.qlx8"), zip = Path("rich.qlz8"), back = Path("back.qlp8");
  ASSERT_TRUE(TProjectWriterFactory::CreateWriter(text)->WriteToFile(project, text, nullptr));
  String from = text;
  // The files form a chain: rich.qlp8 is loaded and saved as rich.qlx8, that is loaded and saved
  // as rich.qlz8, and that becomes back.qlp8. A loss in one step is carried on to the last file.
  for (const String& to : {xml, zip, back}) {
    auto reader = TProjectReaderFactory::CreateReader(from);
    TProjectPtr loaded = reader->LoadFromFile(from);
    ASSERT_NE(loaded, nullptr) << ToUtf8(from);
    // Loading has to leave the reader's modified flag clear, even with blocks of an unregistered
    // type in the project.
    EXPECT_FALSE(reader->GetIsModified());
    // Only the kept blocks are reported.
    EXPECT_EQ(reader->GetLoadWarnings().size(), 2u) << ToUtf8(from);
    ASSERT_TRUE(TProjectWriterFactory::CreateWriter(to)->WriteToFile(loaded, to, nullptr)) << ToUtf8(to);
    from = to;
  }
  const std::string first = ReadBytes(text);
  // Two empty files would also be equal, so the comparison below needs this check first.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(ReadBytes(back), first);
  // The file starts with a two-byte byte order mark. The decoding below skips it, which puts the
  // declaration at index 0 of the text.
  const std::string xmlBytes = ReadBytes(xml);
  // UTF-16 with its declaration; no secret in the clear.
  const String xmlText =
      TEncoding::Unicode()->GetString(reinterpret_cast<const uint8_t*>(xmlBytes.data()) + 2, xmlBytes.size() - 2);
  EXPECT_EQ(xmlText.rfind(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", 0), 0u) << ToUtf8(xmlText.substr(0, 80));
  EXPECT_NE(xmlText.find(u"<quillon>"), String::npos);
  EXPECT_NE(xmlText.find(u"<future.thing>"), String::npos);
  // The plain values of the password variable and the edit password must both be absent from the
  // XML.
  EXPECT_EQ(xmlText.find(u"hunter2"), String::npos);
  EXPECT_EQ(xmlText.find(u"edit-me"), String::npos);
}

TEST_F(ProjectFormatsTest, XMLShapeOfValues) {
  auto project = TQLProject::Create();
  project->SetName(u"Word");
  project->SetProjectAuthor(u"two words");
  project->SetProjectNotes(u"a<b");
  TXMLWriter writer;
  ASSERT_TRUE(writer.WriteProject(project));
  const String out = writer.SaveAsXMLString();
  // No white space is written between the root and the project element, so the two tags can be
  // searched for as one string.
  EXPECT_NE(out.find(u"<quillon><project>"), String::npos) << ToUtf8(out);
  EXPECT_NE(out.find(u"<name>Word</name>"), String::npos) << ToUtf8(out);
  // The space in this value brings the CDATA section; the single word above is written bare.
  EXPECT_NE(out.find(u"<projectauthor><![CDATA[two words]]></projectauthor>"), String::npos) << ToUtf8(out);
  // The text is escaped twice: "a<b" becomes "a&lt;b", and its ampersand is then escaped again to
  // give "a&amp;lt;b". Undoing one layer alone would leave "a&lt;b" as the notes.
  EXPECT_NE(out.find(u"<projectnotes>a&amp;lt;b</projectnotes>"), String::npos) << ToUtf8(out);

  ISerializablePtr copy;
  // The copy goes through the same XML code, so it shows that both the CDATA value and the doubly
  // escaped one are read back as they were.
  CopyXMLObject(project, nullptr, copy);
  auto copied = std::dynamic_pointer_cast<TQLProject>(copy);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->GetProjectAuthor(), u"two words");
  EXPECT_EQ(copied->GetProjectNotes(), u"a<b");
}

// Every bad XML input is "Invalid project file" with the file name and the reason; none is a
// missing project further on, and no entity is expanded.
TEST_F(ProjectFormatsTest, BadXMLIsAnInvalidProjectFile) {
  // The reason column keeps the cases apart: the entity case, for example, must be refused for
  // having entities, not because the file it points at could not be read.
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;  // part of the message
  } cases[] = {
      {"not XML", "project\r\nbegin\r\nend", "Line : 1"},
      {"cut short", "<?xml version=\"1.0\"?><quillon><project><name>P</name>", "Line : 1"},
      {"wrong root", "<?xml version=\"1.0\"?><other><project/></other>", "\"other\""},
      {"empty root", "<?xml version=\"1.0\"?><quillon/>", "no project"},
      {"external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE q [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
       "<quillon><project><name>&e;</name></project></quillon>",
       "entities"},
  };
  const String file = Path("bad.qlx8");
  for (const auto& c : cases) {
    WriteBytes(file, c.bytes);
    try {
      TProjectReaderFactory::CreateReader(file)->LoadFromFile(file);
      ADD_FAILURE() << c.what << " loaded";
    } catch (const Exception& e) {
      const std::string message = ToUtf8(e.Message());
      // Searching backwards from position 0 can match only at the start, so this tests that the
      // message begins with the text.
      EXPECT_EQ(message.rfind("Invalid project file \"" + ToUtf8(file) + "\"", 0), 0u) << c.what << ": " << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
    }
  }
}

// The XML format has no second try with Blowfish: a secret that does not decrypt with the
// project's algorithm is a load warning naming the property, not a silent empty value.
TEST_F(ProjectFormatsTest, XMLSecretThatDoesNotDecryptIsAWarning) {
  // The registry outlives the test, so a repeated run in the same process would find the class
  // already registered.
  if (!TSerializationRegistry::FindClass(u"test.secretholder"))
    TSerializationRegistry::RegisterClass(TTestSecretHolder::StaticClassInfo(), u"test.secretholder");
  const struct {
    TCryptoAlgorithm written;
    bool warned;
  } cases[] = {{TCryptoAlgorithm::AES256, false}, {TCryptoAlgorithm::Blowfish, true}};
  for (const auto& c : cases) {
    // The project states AES256 in both cases; what changes is the algorithm that encrypted the
    // secret. The Blowfish case is therefore a mismatch between the two.
    const String xml = u"<quillon><project><cryptolevel>AES256</cryptolevel><test.secretholder><secret>" +
                       TCryptoUtils::EncryptString(c.written, u"s3cret") +
                       u"</secret></test.secretholder></project></quillon>";
    TStringStream stream(xml);
    TXMLProjectReader reader(ql8);
    // A value that neither case expects, so that an empty result proves the object was loaded and
    // its secret came out empty.
    TTestSecretHolder::Last() = u"unset";
    ASSERT_NE(reader.LoadFromStream(stream), nullptr);
    if (c.warned) {
      // Asserted rather than expected, because the next line indexes the first warning.
      ASSERT_EQ(reader.GetLoadWarnings().size(), 1u);
      EXPECT_NE(WordedWarnings(reader.GetLoadWarnings())[0].find(u"\"secret\" could not be decrypted"), String::npos)
          << ToUtf8(WordedWarnings(reader.GetLoadWarnings())[0]);
      // The load itself succeeds, and the property is left empty instead of holding the encrypted
      // text.
      EXPECT_EQ(TTestSecretHolder::Last(), u"");
    } else {
      EXPECT_TRUE(reader.GetLoadWarnings().empty());
      EXPECT_EQ(TTestSecretHolder::Last(), u"s3cret");
    }
  }

  // The legacy export writes the secret encrypted; an in-memory copy carries it as it is.
  auto holder = std::make_shared<TTestSecretHolder>();
  holder->FSecret = u"s3cret";
  TMemoryStream out;
  // The writer accepts a serializable object that is not a project, so the holder can be exported
  // alone.
  ASSERT_TRUE(TOVXMLProjectWriter().WriteToStream(holder->AsSerializable(), out, nullptr, false));
  const TBytes bytes = out.Bytes();
  const String text = TEncoding::Unicode()->GetString(bytes);
  // Shows that the property was written at all; without this, the absence of the plain secret
  // below would prove nothing.
  EXPECT_NE(text.find(u"name=\"Secret\""), String::npos) << ToUtf8(text);
  EXPECT_EQ(text.find(u"s3cret"), String::npos) << ToUtf8(text);
  ISerializablePtr copy;
  CopyOVXMLObject(holder->AsSerializable(), nullptr, copy);
  auto copied = std::dynamic_pointer_cast<TTestSecretHolder>(copy);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->FSecret, u"s3cret");
}

// None of these files exist: the factories look at the name alone, and no file is opened until a
// load or save.
TEST_F(ProjectFormatsTest, FactoriesChooseByExtension) {
  const struct {
    const char* file;
    TProjectFileVersion version;
    bool zipped;
  } readers[] = {{"a.QLP8", ql8, false}, {"a.qlx8", ql8, false}, {"a.qlz8", ql8, true}};
  for (const auto& c : readers) {
    auto reader = TProjectReaderFactory::CreateReader(FromUtf8(c.file));
    EXPECT_EQ(reader->GetProjectVersion(), c.version) << c.file;
    EXPECT_EQ(std::dynamic_pointer_cast<TZipProjectReader>(reader) != nullptr, c.zipped) << c.file;
  }
  // The names fail at different steps. "script.sh" has no version digit and makes the conversion
  // throw inside the factory, but callers see the same message for the whole list.
  for (const char* file : {"a.qlz9", "a.qlp0", "a.qlq8", "a.txt", "script.sh", "noextension"}) {
    try {
      TProjectReaderFactory::CreateReader(FromUtf8(file));
      ADD_FAILURE() << file;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"Invalid project file format") << file;
    }
  }

  EXPECT_NE(std::dynamic_pointer_cast<TCompressedProjectWriter>(TProjectWriterFactory::CreateWriter(u"a.QLZ8")),
            nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<TXMLProjectWriter>(TProjectWriterFactory::CreateWriter(u"a.qlx8")), nullptr);
  // Unlike the reader factory, the writer factory refuses no name: an unknown or missing extension
  // gets the text format.
  for (const Char* text : {u"a.qlp8", u"a.txt", u"a.qlp", u"a"})
    EXPECT_NE(std::dynamic_pointer_cast<TDSLProjectWriter>(TProjectWriterFactory::CreateWriter(text)), nullptr);
}

// The archive opens with the standard tool: with the zip password when the project has an edit
// password, without any otherwise.
TEST_F(ProjectFormatsTest, ZipPasswordOnlyWithAnEditPassword) {
  if (std::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
  for (bool withPassword : {true, false}) {
    auto project = RichProject(withPassword);
    const String zip = Path(withPassword ? "locked.qlz8" : "open.qlz8");
    ASSERT_TRUE(TProjectWriterFactory::CreateWriter(zip)->WriteToFile(project, zip, nullptr));
    const std::string out = dir_ + "/out.txt";
    // The empty password is passed explicitly so that unzip does not stop to ask for one. Its
    // error output is dropped because failure is the expected result for the locked archive.
    const std::string plain = "unzip -p -P '' '" + ToUtf8(zip) + "' project.qlp8 >'" + out + "' 2>/dev/null";
    const std::string keyed = "unzip -p -P 'kq5tnbvxrdhe;' '" + ToUtf8(zip) + "' project.qlp8 >'" + out + "'";
    if (withPassword) {
      EXPECT_NE(std::system(plain.c_str()), 0);
      // This run writes out.txt again, replacing whatever the failed attempt left there, so the
      // comparison below sees the decrypted entry.
      ASSERT_EQ(std::system(keyed.c_str()), 0);
    } else {
      ASSERT_EQ(std::system(plain.c_str()), 0);
    }
    TMemoryStream text;
    // Uses the same encoding and flag as the compressed writer passes to its inner writer, so the
    // entry must match byte for byte.
    TDSLProjectWriter().WriteToStream(project, text, nullptr, false);
    EXPECT_EQ(ReadBytes(FromUtf8(out)),
              std::string(reinterpret_cast<const char*>(text.Memory()), static_cast<size_t>(text.Size())));
    auto loaded = std::dynamic_pointer_cast<IQLProject>(TProjectReaderFactory::CreateReader(zip)->LoadFromFile(zip));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetEditPassword(), withPassword ? u"edit-me" : u"");
  }
}

TEST_F(ProjectFormatsTest, BadArchivesFailWithTheFileName) {
  auto project = RichProject(true);
  const String good = Path("good.qlz8");
  ASSERT_TRUE(TProjectWriterFactory::CreateWriter(good)->WriteToFile(project, good, nullptr));
  const std::string bytes = ReadBytes(good);
  const String file = Path("bad.qlz8");
  // Returns the error message, or "loaded" when nothing was thrown. The content goes to the same
  // file on each call, so one case replaces the previous one.
  const auto load = [&](const std::string& content) -> std::string {
    WriteBytes(file, content);
    try {
      TProjectReaderFactory::CreateReader(file)->LoadFromFile(file);
    } catch (const Exception& e) {
      return ToUtf8(e.Message());
    }
    return "loaded";
  };
  // The cuts leave an empty file, a piece of the first entry's header, half the archive, and an
  // archive short of just its last byte, which damages the closing directory record.
  for (size_t cut : {size_t(0), size_t(10), bytes.size() / 2, bytes.size() - 1}) {
    const std::string message = load(bytes.substr(0, cut));
    EXPECT_NE(message, "loaded") << cut;
    EXPECT_NE(message.find(ToUtf8(file)), std::string::npos) << cut << ": " << message;
  }
  // An archive without entries leaves nothing for the text reader, which finds no project in it.
  const std::string empty("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
  // The 22 bytes are a closing directory record that counts zero entries, so the archive is valid
  // but empty. Extraction reports false instead of throwing, and the message joins the archive
  // prefix to the text reader's own error.
  const std::string noEntry = load(empty);
  EXPECT_NE(noEntry.find("it holds no entry"), std::string::npos) << noEntry;
  EXPECT_NE(noEntry.find("Expected project but got \"\"."), std::string::npos) << noEntry;

  // The zip password is shared state, so it is put back before the checks. The helper catches the
  // load error, which lets the restoring line run.
  const String previous = GetProjectZipPassword();
  SetProjectZipPassword(u"something else");
  const std::string wrong = load(bytes);
  SetProjectZipPassword(previous);
  EXPECT_NE(wrong.find("wrong password"), std::string::npos) << wrong;
  EXPECT_NE(wrong.find(ToUtf8(file)), std::string::npos) << wrong;

  // The strong-encryption flag on the entry names a method libzip cannot read; opening such an
  // entry leaks inside libzip, so it is refused before libzip is asked (sanitizer builds see the leak).
  std::string strong = bytes;
  // Finds the entry's header in the central directory. The flags sit at offset 6 in the local
  // header, which starts the file, and at offset 8 in the central one; both get bit 0x40 so that
  // the two agree.
  const size_t central = strong.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  strong[6] = static_cast<char>(strong[6] | 0x40);
  strong[central + 8] = static_cast<char>(strong[central + 8] | 0x40);
  const std::string unsupported = load(strong);
  EXPECT_NE(unsupported.find("Encryption method not supported"), std::string::npos) << unsupported;
  // A mention of the password would mean that decryption had been tried before the method was
  // refused.
  EXPECT_EQ(unsupported.find("wrong password"), std::string::npos) << "refused before libzip tried it: " << unsupported;
  EXPECT_NE(unsupported.find(ToUtf8(file)), std::string::npos) << unsupported;

  // An entry that inflates past the limit is refused before it is read whole.
  const uint64_t limit = GetProjectZipEntryLimit();
  // The limit becomes 1048576 bytes and the entry below is four times that, made of one repeated
  // letter so that the archive itself stays small.
  SetProjectZipEntryLimit(1 << 20);
  TBytesStream zeros(TBytes(4u << 20, uint8_t('a')));
  NewProjectZipStream()->ZipProjectFromStream(file, zeros, false);
  // The helper above cannot be used here, since it would overwrite the archive just written with
  // its own content.
  const std::string bomb = [&] {
    try {
      TProjectReaderFactory::CreateReader(file)->LoadFromFile(file);
    } catch (const Exception& e) {
      return ToUtf8(e.Message());
    }
    return std::string("loaded");
  }();
  // Restored before the check so that later tests in the process get the usual limit.
  SetProjectZipEntryLimit(limit);
  EXPECT_NE(bomb.find("inflates to more than 1048576 bytes"), std::string::npos) << bomb;
}

// A failed save leaves the old file as it was, in every format.
TEST_F(ProjectFormatsTest, FailedSaveKeepsTheOldFile) {
  TFakeFileSystem fs;
  // Replaces the file system for this scope. It is declared after the fake one and so is destroyed
  // first, while the fake still exists.
  TFileSystemOverride use(fs);
  auto project = RichProject(false);
  for (const char* name : {"/p/a.qlp8", "/p/a.qlx8", "/p/a.qlz8"}) {
    fs.AddFile(name, "old");
    // Armed again for each format, since each save has to meet its own write failure.
    fs.FailWrite(1);
    const String file = FromUtf8(name);
    try {
      // The result is ignored and exceptions are swallowed: a failed save may report itself either
      // way, and the old content is what counts here.
      TProjectWriterFactory::CreateWriter(file)->WriteToFile(project, file, nullptr);
    } catch (const std::exception&) {
    }
    EXPECT_EQ(fs.Contents(name), "old") << name;
  }
}

}  // namespace
}  // namespace ql

// The inspector's editors over a small component: which editor a property gets, what the dialogs
// are opened with and what their answers write, the action-properties and zoom-editor hooks, and the
// value list of variable names.
#include "core/design/DesignSupport.PropertyEditors.h"

#include <gtest/gtest.h>

#include "core/design/DesignSupport.ZoomEdit.Private.h"
#include "core/design/DesignSupport.ZoomEdit.h"
#include "core/appservices/Types.h"
#include "core/interfaces/Variables.h"
#include "core/serialization/Common.h"
#include "platform/rtl/Classes.h"

namespace ql {
namespace {

// A component with a text, a string list and an object property; it expands variables from a
// fixed list and records how it was asked for them.
class TEditedThing : public TObject, public IStringExpand {
  QL_CLASS(TEditedThing)
 public:
  String FText;
  String FPath;
  TStringList FLines;
  std::shared_ptr<TEditedThing> FChild;

  // GetVariablesList returns these in this order, and the value-list test swaps them to vary what
  // is on offer.
  std::vector<String> Variables = {u"OUTDIR", u"VERSION"};
  // Each default is the opposite of what the variable-list editor is expected to pass, so a call
  // that never arrives fails the checks instead of matching by chance.
  struct TAsked {
    bool UpdatableOnly = false;
    TVariableScopes Scopes{vtLocal};
    bool TypeInformation = true;
    TVariableTypes TypeFilter{btString};
  } Asked;

  String ExpandString(const String& text, bool) override { return text; }
  String ExpandStringWithDefaultValues(const String& text, bool) override { return text; }
  // The arguments are only recorded, they do not filter the result; the list is cleared first so
  // that entries already in it are dropped.
  void GetVariablesList(TStringList* list, bool updatableOnly, TVariableScopes scopes, bool typeInformation,
                        TVariableTypes typeFilter) override {
    Asked = {updatableOnly, scopes, typeInformation, typeFilter};
    list->Clear();
    list->AddStrings(Variables);
  }
  void GetVariablesNameDefaultValuePairs(TStringList*) override {}
};

QL_DEFINE_CLASS(TEditedThing, TObject) {
  b.String(u"Text", &TEditedThing::FText);
  // The type name is what editor registrations are looked up by, so Path can be given a file
  // editor while Text, also a String, does not match the same registration.
  b.String(u"Path", &TEditedThing::FPath).TypeName(u"TFileName");
  b.Strings(u"Lines", &TEditedThing::FLines);
  b.Object(u"Child", u"TEditedThing", &TEditedThing::FChild);
}

// The same with one more property, for registrations made for a derived class.
class TDerivedThing : public TEditedThing {
  QL_CLASS(TDerivedThing)
 public:
  String FOutput;
};

QL_DEFINE_CLASS(TDerivedThing, TEditedThing) { b.String(u"Output", &TDerivedThing::FOutput).TypeName(u"TFileName"); }

// Not an editor.
class TNotAnEditor : public TObject {
  QL_CLASS(TNotAnEditor)
};

// It has no properties, and serves both as a class that must be refused as an editor and as a
// component class unrelated to TEditedThing.
QL_DEFINE_CLASS(TNotAnEditor, TObject) {}

const TPropInfo& Prop(const TClassInfo& cls, const char16_t* name) { return *cls.FindProperty(name); }

// Builds the editor directly, so tests that use it do not depend on what is registered. The
// property is looked up in the first component's class, so the list must not be empty.
template <class E>
std::shared_ptr<E> EditorOver(std::vector<TObject*> components, const char16_t* property = u"Text") {
  auto editor = std::make_shared<E>();
  editor->Initialize(components, &Prop(components.front()->ClassInfo(), property));
  return editor;
}

class PropertyEditors : public ::testing::Test {
 protected:
  void SetUp() override { RegisterPropertyEditorsModule(); }
  // The responders and hooks outlive a test, and several of the lambdas put there capture its
  // locals by reference; left in place, they would refer to dead objects in the next test.
  void TearDown() override {
    TOpenDialog::SetResponder(nullptr);
    TBrowseForFolderDialog::SetResponder(nullptr);
    QLShowActionPropertiesMethod = nullptr;
    EditTextFieldFunc = nullptr;
  }
  TEditedThing First, Second;
  TDerivedThing Derived;
};

TEST_F(PropertyEditors, ObjectAndListPropertiesOfAnyClassShowNoText) {
  const TClassInfo& cls = TEditedThing::StaticClassInfo();
  for (const char16_t* name : {u"Lines", u"Child"}) {
    EXPECT_EQ(GetPropertyEditorClass(cls, Prop(cls, name)), &TMyClassProperty::StaticClassInfo()) << ToUtf8(name);
    EXPECT_EQ(GetPropertyEditorClass(TDerivedThing::StaticClassInfo(), Prop(cls, name)),
              &TMyClassProperty::StaticClassInfo());
  }
  // With a real child in place, an empty value comes from the editor hiding the text and not from
  // a null pointer.
  First.FChild = std::make_shared<TEditedThing>();
  const auto editor = CreatePropertyEditor({&First}, Prop(cls, u"Child"));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetValue(), u"");
  EXPECT_EQ(editor->GetAttributes(), kEditorSubProperties | kEditorReadOnly);
  // The base of that editor names the object's class.
  EXPECT_EQ(EditorOver<TDCDsgnClassProperty>({&First}, u"Child")->GetValue(), u"(TEditedThing)");
  // Text properties are left to the inspector's own editor.
  EXPECT_EQ(CreatePropertyEditor({&First}, Prop(cls, u"Text")), nullptr);
}

TEST_F(PropertyEditors, TheMostSpecificRegistrationWins) {
  const TClassInfo& base = TEditedThing::StaticClassInfo();
  const TClassInfo& derived = TDerivedThing::StaticClassInfo();
  RegisterPropertyEditor(u"TFileName", &base, u"", &TFileNameEdit::StaticClassInfo());
  // The lower-case type name must match Path all the same, as "output" in the next registration
  // must match Output; case is ignored in both names.
  RegisterPropertyEditor(u"tfilename", &derived, u"", &TSaveAsEdit::StaticClassInfo());
  RegisterPropertyEditor(u"TFileName", &base, u"output", &TSelectDirectoryEditor::StaticClassInfo());
  // A later, less specific registration does not take over.
  RegisterPropertyEditor(u"TFileName", nullptr, u"", &TShowActionPropertiesEditor::StaticClassInfo());

  EXPECT_EQ(GetPropertyEditorClass(base, Prop(base, u"Path")), &TFileNameEdit::StaticClassInfo());
  EXPECT_EQ(GetPropertyEditorClass(derived, Prop(derived, u"Path")), &TSaveAsEdit::StaticClassInfo());
  // The derived-class registration fits here as well, but the one that names the property was made
  // for the base class and still wins: a property name outranks a nearer class.
  EXPECT_EQ(GetPropertyEditorClass(derived, Prop(derived, u"Output")), &TSelectDirectoryEditor::StaticClassInfo());
  // Another component class only meets the registration for any class.
  EXPECT_EQ(GetPropertyEditorClass(TNotAnEditor::StaticClassInfo(), Prop(base, u"Path")),
            &TShowActionPropertiesEditor::StaticClassInfo());
  // The type decides first: a plain text property has none of these.
  EXPECT_EQ(GetPropertyEditorClass(derived, Prop(derived, u"Text")), nullptr);

  const auto editor = CreatePropertyEditor({&Derived}, Prop(derived, u"Output"));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(&editor->ClassInfo(), &TSelectDirectoryEditor::StaticClassInfo());
  EXPECT_EQ(editor->GetName(), u"Output");
  EXPECT_EQ(editor->GetComponent(0), &Derived);
  EXPECT_THROW(editor->GetComponent(1), EListError);

  // The cast gives both list elements the same type; a bare nullptr would stop the list's type
  // from being deduced.
  for (const TClassInfo* notEditor : {&TNotAnEditor::StaticClassInfo(), static_cast<const TClassInfo*>(nullptr)})
    EXPECT_THROW(RegisterPropertyEditor(u"TFileName", nullptr, u"", notEditor), EArgumentException);
}

TEST_F(PropertyEditors, TheFileEditorsOpenTheirDialogAtTheCurrentValue) {
  struct TCase {
    std::shared_ptr<TFileNameEdit> Editor;
    TFileDialogKind Kind;
  } cases[] = {{EditorOver<TFileNameEdit>({&First, &Second}), TFileDialogKind::Open},
               {EditorOver<TSaveAsEdit>({&First, &Second}), TFileDialogKind::Save}};
  for (auto& [editor, kind] : cases) {
    // Set again on each pass, because the previous one left its own text behind. The two values
    // differ so that the checks below show that the dialog starts from the first component.
    First.FText = u"/srv/build/out.log";
    Second.FText = u"other";
    EXPECT_EQ(editor->GetAttributes(), kEditorDialog);
    TOpenDialog shown;
    // The responder plays the user: it copies what the dialog was opened with, then writes the
    // answer. Copying has to come first, as the answer overwrites FileName.
    TOpenDialog::SetResponder([&](TOpenDialog& dialog) {
      shown.Kind = dialog.Kind;
      shown.DefaultExt = dialog.DefaultExt;
      shown.Filter = dialog.Filter;
      shown.Title = dialog.Title;
      shown.InitialDir = dialog.InitialDir;
      shown.FileName = dialog.FileName;
      dialog.FileName = u"/srv/build/new.log";
      return true;
    });
    editor->Edit();
    EXPECT_EQ(shown.Kind, kind);
    EXPECT_EQ(shown.DefaultExt, u"*.*");
    EXPECT_EQ(shown.Filter, u"All Files(*.*)");
    EXPECT_EQ(shown.Title, u"Select File");
    EXPECT_EQ(shown.InitialDir, u"/srv/build");
    EXPECT_EQ(shown.FileName, u"/srv/build/out.log");
    // The chosen file goes to every component being edited.
    EXPECT_EQ(First.FText, u"/srv/build/new.log");
    EXPECT_EQ(Second.FText, u"/srv/build/new.log");

    // The name is changed and then the dialog is cancelled; the return value alone must decide
    // whether anything is written.
    TOpenDialog::SetResponder([](TOpenDialog& dialog) {
      dialog.FileName = u"ignored";
      return false;
    });
    editor->Edit();
    EXPECT_EQ(First.FText, u"/srv/build/new.log");
    // Typed text is kept as it is.
    editor->SetValue(u"%OUTDIR%\\a b.txt");
    EXPECT_EQ(editor->GetValue(), u"%OUTDIR%\\a b.txt");
  }
}

TEST_F(PropertyEditors, TheFolderEditorOpensTheBrowseDialogWithTheCurrentFolder) {
  const auto editor = EditorOver<TSelectDirectoryEditor>({&First});
  EXPECT_EQ(editor->GetAttributes(), kEditorDialog);
  First.FText = u"/srv/in";
  TBrowseForFolderDialog shown;
  TBrowseForFolderDialog::SetResponder([&](TBrowseForFolderDialog& dialog) {
    shown.Caption = dialog.Caption;
    shown.Title = dialog.Title;
    shown.Selection = dialog.Selection;
    shown.Options = dialog.Options;
    dialog.Selection = u"/srv/out";
    return true;
  });
  editor->Edit();
  EXPECT_EQ(shown.Caption, u"Select Directory");
  EXPECT_EQ(shown.Title, u"Select Directory");
  EXPECT_EQ(shown.Selection, u"/srv/in");
  EXPECT_EQ(shown.Options, 257u);
  EXPECT_EQ(First.FText, u"/srv/out");

  TBrowseForFolderDialog::SetResponder(nullptr);  // no dialog answers as cancelled
  editor->Edit();
  EXPECT_EQ(First.FText, u"/srv/out");
  // The dialog's class can be streamed.
  EXPECT_EQ(TSerializationRegistry::FindClassByClassName(u"TBrowseForFolderDialog"),
            &TBrowseForFolderDialog::StaticClassInfo());
}

TEST_F(PropertyEditors, TheActionPropertiesButtonOpensTheHostsWindowAtThePage) {
  First.FText = u"Compiler";
  const auto editor = EditorOver<TShowActionPropertiesEditor>({&First});
  EXPECT_EQ(editor->GetAttributes(), kEditorDialog);
  editor->Edit();  // no window installed: nothing happens
  std::vector<String> opened;
  QLShowActionPropertiesMethod = [&](const String& page) { opened.push_back(page); };
  editor->Edit();
  EXPECT_EQ(opened, std::vector<String>{u"Compiler"});
  // SetValue leaves the property alone, so typing into the inspector cannot change which page the
  // button opens.
  editor->SetValue(u"Linker");
  EXPECT_EQ(First.FText, u"Compiler");
  EXPECT_EQ(editor->GetPage(), u"Compiler");
}

TEST_F(PropertyEditors, TheVariablesListOffersOnlyVariablesAndFallsBackToTheFirst) {
  const auto editor = EditorOver<TVariablesListPropertyEditor>({&First, &Second});
  EXPECT_EQ(editor->GetAttributes(), kEditorValueList);
  TStringList values;
  editor->GetValues(values);
  EXPECT_EQ(values.ToVector(), First.Variables);
  EXPECT_TRUE(First.Asked.UpdatableOnly);
  EXPECT_TRUE(First.Asked.Scopes.Empty());
  EXPECT_FALSE(First.Asked.TypeInformation);
  EXPECT_TRUE(First.Asked.TypeFilter.Empty());

  // Each case holds the variables on offer, the text given and the text expected: a listed name is
  // kept, so VERSION stays; NOSUCHVAR and the empty text become OUTDIR, the first entry; with an
  // empty list the result is empty.
  const std::tuple<std::vector<String>, const char16_t*, const char16_t*> cases[] = {
      {{u"OUTDIR", u"VERSION"}, u"VERSION", u"VERSION"},
      {{u"OUTDIR", u"VERSION"}, u"NOSUCHVAR", u"OUTDIR"},
      {{u"OUTDIR", u"VERSION"}, u"", u"OUTDIR"},
      {{}, u"VERSION", u""},
  };
  for (const auto& [variables, given, expected] : cases) {
    // Only First gets the new list. Second still offers its own two names, yet the empty-list case
    // must write empty text to both, so the first component's list decides.
    First.Variables = variables;
    // Differs from every expected result, so a write that skips Second is noticed.
    Second.FText = u"before";
    editor->SetValue(given);
    EXPECT_EQ(First.FText, expected) << ToUtf8(given);
    EXPECT_EQ(Second.FText, expected) << ToUtf8(given);
  }
}

TEST(ZoomEditor, WithoutAnEditorTheTextStays) {
  String text = u"abc";
  EXPECT_FALSE(EditTextField(nullptr, text, true, false, nullptr, 0));
  EXPECT_EQ(text, u"abc");
  // The defaults are the opposite of the arguments passed below, so an argument that is swapped or
  // lost shows up.
  struct {
    bool UsePerc = false, UseCurrent = true;
    int32_t Cursor = 0;
  } seen;
  EditTextFieldFunc = [&](TComponent*, String& value, bool usePerc, bool useCurrent, const IStringExpandPtr&,
                          int32_t cursor) {
    seen = {usePerc, useCurrent, cursor};
    // Changing the text and still returning false shows that EditTextField passes both through: it
    // neither undoes the edit nor alters the answer.
    value += u"!";
    return false;
  };
  EXPECT_FALSE(EditTextField(nullptr, text, true, false, nullptr, 7));  // the editor's answer, as given
  EXPECT_EQ(text, u"abc!");
  EXPECT_TRUE(seen.UsePerc);
  EXPECT_FALSE(seen.UseCurrent);
  EXPECT_EQ(seen.Cursor, 7);
  // This test has no fixture to clear the hook, and the lambda refers to a local of this function.
  EditTextFieldFunc = nullptr;
}

}  // namespace
}  // namespace ql

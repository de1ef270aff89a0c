// The registrations of the INI, registry, text-file, iterator and version-information action types.
#include "packages/files/IniTextIterReg.h"

#include "core/actions/Service.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "packages/files/IniActions.h"
#include "packages/files/Iterators.h"
#include "packages/files/RegistryActions.h"
#include "packages/files/TextFileActions.h"
#include "packages/files/VersionInfoAction.h"

namespace ql::filepack {

namespace {

// The type parameter appears in no argument, so each call has to name the action class explicitly.
template <class T>
void Row(const Char* category, const Char* image) {
  ActionService()->RegisterActionType(category, ActionClassOf<T>(), image);
}

// Pages are named by text and converted one by one, in the order given. The compiler cannot check
// the spelling against the frame classes.
template <class T>
void Pages(std::initializer_list<const Char*> pages) {
  std::vector<TPropertyPageClass> list;
  for (const Char* page : pages) list.emplace_back(page);
  ActionService()->RegisterPropertyPages(ActionClassOf<T>(), list);
}

// Registers the method under the class information of T, so scripts can name Reset on that
// iterator type.
template <class T>
void ResetMethod() {
  CoreScriptingService()->RegisterMethod(T::StaticClassInfo(), u"Reset", String());
}

}  // namespace

// Every type with a row here also needs an entry in RegisterIniRegistryTextIteratorPages, and an
// iterator needs its Reset line below as well. The same image name may serve several types, as the
// two HWRITEINI rows show.
void RegisterIniRegistryTextIteratorTypes(bool isIDE) {
  constexpr const Char* kIni = u"Registry & Ini";
  constexpr const Char* kFiles = u"Files & Directories";
  constexpr const Char* kIterators = u"Iterators";
  Row<TReadIniFileAction>(kIni, u"HREADINI");
  Row<TWriteIniFileAction>(kIni, u"HWRITEINI");
  Row<TEraseIniFileSectionAction>(kIni, u"HWRITEINI");
  Row<TFileIterator>(kIterators, u"HFILEITERATOR");
  Row<TQLExtractFileVerInfoAction>(kFiles, u"EXTRACTFILEINFO");
  Row<TQLCreateTextFileAction>(kFiles, u"HCREATEFILE");
  Row<TQLWriteToTextFileAction>(kFiles, u"WRITETOTEXTFILE");
  Row<TQLReadTextFileAction>(kFiles, u"READTEXTFILE");
  Row<TConcatAction>(kFiles, u"HCONCAT");
  Row<TFolderIterator>(kIterators, u"FOLDERITERATOR");
  Row<TReadTextFileIterator>(kIterators, u"READTEXTFILEITERATOR");
  Row<TIniFileIterator>(kIterators, u"INIFILEITERATOR");
  Row<TQLListIterator>(kIterators, u"LISTITERATOR");
  ResetMethod<TFileIterator>();
  ResetMethod<TFolderIterator>();
  ResetMethod<TReadTextFileIterator>();
  ResetMethod<TIniFileIterator>();
  ResetMethod<TQLListIterator>();
  // The registry actions register themselves; this call is the only use of isIDE here.
  QLRegistryReg::RegisterActions(isIDE);
}

void RegisterIniRegistryTextIteratorEditors() {
  // The lambda takes the editor class before the property, while RegisterPropertyEditor takes the
  // property first. Both are plain text, so swapping them would still compile.
  auto editor = [](const Char* type, const Char* cls, const Char* editorClass, const Char* property) {
    ActionService()->RegisterPropertyEditor(type, cls, property, editorClass);
  };
  // Keyed on TCustomIniFileAction, which has no row of its own above, whereas the next line names
  // the concrete read action.
  editor(u"string", u"TCustomIniFileAction", u"TIniFileNameEdit", u"IniFile");
  editor(u"TVariableName", u"TReadIniFileAction", u"TIniVariableEditor", u"VariableName");
}

// Covers the same thirteen types as the rows above; the registry actions get no pages here.
void RegisterIniRegistryTextIteratorPages() {
  Pages<TReadIniFileAction>({u"TReadIniFrame"});
  Pages<TWriteIniFileAction>({u"TWriteIniFrame"});
  // Erasing a section shares the page of the write action, so a change to that frame affects both.
  Pages<TEraseIniFileSectionAction>({u"TWriteIniFrame"});
  Pages<TFileIterator>({u"TFileIteratorFrame"});
  Pages<TQLExtractFileVerInfoAction>({u"TExtractFileVersionInfoFrame"});
  Pages<TQLCreateTextFileAction>({u"TCreateFileFrame"});
  Pages<TQLWriteToTextFileAction>({u"TWriteToTextFileFrame"});
  Pages<TQLReadTextFileAction>({u"TReadFileFrame"});
  Pages<TConcatAction>({u"TConcatFilesFrame"});
  Pages<TFolderIterator>({u"TFolderIteratorFrame"});
  Pages<TReadTextFileIterator>({u"TReadTextFileIteratorFrame"});
  Pages<TIniFileIterator>({u"TIniFileIteratorFrame"});
  // The only type here with two pages.
  Pages<TQLListIterator>({u"TListIteratorFrame", u"TListIteratorSeparatorFrame"});
}

}  // namespace ql::filepack

// The file package's entry points: every action type, script constant, editor and page list of
// the package, registered from the tables below in the package's order.
#include <vector>

#include "base/Exception.h"
#include "core/actions/Service.h"
#include "core/appservices/options/Def.h"
#include "core/appservices/packages/Context.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/startup/ActionReference.h"
#include "packages/files/files/CheckFileAction.h"
#include "packages/files/files/CopyMove.h"
#include "packages/files/files/DeleteFilesAction.h"
#include "packages/files/files/DirectoryActions.h"
#include "packages/files/files/FileAttrib.h"
#include "packages/files/files/FileSetCopyMove.h"
#include "packages/files/files/Iterators.h"
#include "packages/files/files/TouchFile.h"
#include "packages/files/files/VersionInfoAction.h"
#include "packages/files/hashdate/CleanHashActions.h"
#include "packages/files/hashdate/DateDiffAction.h"
#include "packages/files/hashdate/DateTimeActions.h"
#include "packages/files/hashdate/DirSizeActions.h"
#include "packages/files/hashdate/FileHashActions.h"
#include "packages/files/images/ImageActions.h"
#include "packages/files/iniregistry/IniActions.h"
#include "packages/files/iniregistry/RegistryActions.h"
#include "packages/files/locks/RandomMutex.h"
#include "packages/files/pages/CopyToolPages.h"
#include "packages/files/pages/FilePages.h"
#include "packages/files/pages/HashDatePages.h"
#include "packages/files/pages/ImagePages.h"
#include "packages/files/pages/TextActionPages.h"
#include "packages/files/pages/TextPages.h"
#include "packages/files/pages/VariablePages.h"
#include "packages/files/programs/CloseProcess.h"
#include "packages/files/programs/ComClassAction.h"
#include "packages/files/programs/Robocopy.h"
#include "packages/files/programs/RobocopyOptions.h"
#include "packages/files/programs/ScriptAction.h"
#include "packages/files/programs/ShellExecute.h"
#include "packages/files/programs/XCopy.h"
#include "packages/files/text/SortText.h"
#include "packages/files/text/TextFileActions.h"
#include "packages/files/text/TextFind.h"
#include "packages/files/text/TextReplace.h"
#include "packages/files/variables/VariablesSaveLoad.h"
#include "platform/com/Variant.h"

namespace ql::filepack {

namespace {

// An action type: its palette category and image, and the property pages the IDE shows for it.
struct TActionRow {
  TQLActionClass Class;
  const Char* Category;
  const Char* Image;
  std::vector<TPropertyPageClass> Pages;
};

// A page list named after the page models themselves, so that a registered page name is always
// that of a page model.
template <class... Frames>
std::vector<TPropertyPageClass> PagesOf() {
  return RegisteredFrameNames<Frames...>();
}

constexpr const Char* kFiles = u"Files & Directories";
constexpr const Char* kIni = u"Registry & Ini";
constexpr const Char* kIterators = u"Iterators";
constexpr const Char* kMisc = u"Misc";
constexpr const Char* kOS = u"Windows OS";

std::vector<TPropertyPageClass> RobocopyFilters() {
  return PagesOf<TRobocopyIncludeFrame, TRobocopyExcludeFrame, TQLRobocopyIncludeFilesFrame,
                 TQLRobocopyExcludeFilesFrame, TQLRobocopyExcludeDirFrame>();
}

std::vector<TPropertyPageClass> Join(std::initializer_list<std::vector<TPropertyPageClass>> parts) {
  std::vector<TPropertyPageClass> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<TActionRow> ActionRows() {
  return {
      // Files and folders.
      {ActionClassOf<TFileExistsAction>(), kFiles, u"HCHECKFILE", {u"TCheckFileFrame"}},
      {ActionClassOf<TCreateDirectoryAction>(), kFiles, u"HCREATE_DIR", {u"TCreateDirectoryFrame"}},
      {ActionClassOf<TDeleteDirectoryAction>(), kFiles, u"HDELETE_DIR", {u"TDeleteDirFrame"}},
      {ActionClassOf<TDeleteFilesAction>(), kFiles, u"HDELETE_FILE", {u"TDeleteFilesFrame"}},
      {ActionClassOf<TCopyFilesAction>(), kFiles, u"HCOPYFILES", {u"TCopyFrame"}},
      {ActionClassOf<TMoveFilesAction>(), kFiles, u"HMOVEFILES", {u"TCopyFrame"}},
      {ActionClassOf<TSetFileAttributesAction>(), kFiles, u"HSETFILEATTRIB", {u"TFileAttributeFrame"}},
      {ActionClassOf<TTouchFilesAction>(), kFiles, u"HTOUCHFILES", {u"TTouchFrame"}},
      // Hash, compare, directory, size, date/time, disk and clean.
      {ActionClassOf<TQLMoveDirectoryAction>(), kFiles, u"HMOVEDIR", PagesOf<TMoveDirectoryFrame>()},
      {ActionClassOf<TCleanDirectoryAction>(), kFiles, u"HDELETE_DIR", PagesOf<TCleanDirectoryFrame>()},
      {ActionClassOf<TDiskInfoAction>(), u"Disk Management", u"HDISKSPACE", PagesOf<TDiskFreeSpaceFrame>()},
      {ActionClassOf<TDateTimeAction>(), kMisc, u"HDATETIME", PagesOf<TGetDateTimeFrame>()},
      {ActionClassOf<TDateDiffAction>(), kMisc, u"HDATETIME", PagesOf<TDateDiffActionFrame>()},
      {ActionClassOf<TRenameDirAction>(), kFiles, u"HRENAMEFILE", PagesOf<TRenameDirFrame>()},
      {ActionClassOf<TQLGetFileSizeAction>(), kFiles, u"FILESIZE", PagesOf<TGetFileSizeFrame>()},
      {ActionClassOf<TQLFileCRCAction>(), kFiles, u"CRC32", PagesOf<TFileCRCFrame>()},
      {ActionClassOf<TQLFileMD5Action>(), kFiles, u"MD5", PagesOf<TFileMD5Frame>()},
      {ActionClassOf<TFileHashAction>(), kFiles, u"FILEHASH", PagesOf<TGetFileHashFrame>()},
      {ActionClassOf<TQLFileCompareAction>(), kFiles, u"FILECOMPARE", PagesOf<TFileCompareFrame>()},
      // INI files, text files, iterators and version information.
      {ActionClassOf<TReadIniFileAction>(), kIni, u"HREADINI", PagesOf<TReadIniFrame>()},
      {ActionClassOf<TWriteIniFileAction>(), kIni, u"HWRITEINI", PagesOf<TWriteIniFrame>()},
      {ActionClassOf<TEraseIniFileSectionAction>(), kIni, u"HWRITEINI", PagesOf<TWriteIniFrame>()},
      {ActionClassOf<TFileIterator>(), kIterators, u"HFILEITERATOR", PagesOf<TFileIteratorFrame>()},
      {ActionClassOf<TQLExtractFileVerInfoAction>(), kFiles, u"EXTRACTFILEINFO",
       PagesOf<TExtractFileVersionInfoFrame>()},
      {ActionClassOf<TQLCreateTextFileAction>(), kFiles, u"HCREATEFILE", PagesOf<TCreateFileFrame>()},
      {ActionClassOf<TQLWriteToTextFileAction>(), kFiles, u"WRITETOTEXTFILE", PagesOf<TWriteToTextFileFrame>()},
      {ActionClassOf<TQLReadTextFileAction>(), kFiles, u"READTEXTFILE", PagesOf<TReadFileFrame>()},
      {ActionClassOf<TConcatAction>(), kFiles, u"HCONCAT", PagesOf<TConcatFilesFrame>()},
      {ActionClassOf<TFolderIterator>(), kIterators, u"FOLDERITERATOR", PagesOf<TFolderIteratorFrame>()},
      {ActionClassOf<TReadTextFileIterator>(), kIterators, u"READTEXTFILEITERATOR",
       PagesOf<TReadTextFileIteratorFrame>()},
      {ActionClassOf<TIniFileIterator>(), kIterators, u"INIFILEITERATOR", PagesOf<TIniFileIteratorFrame>()},
      {ActionClassOf<TQLListIterator>(), kIterators, u"LISTITERATOR",
       PagesOf<TListIteratorFrame, TListIteratorSeparatorFrame>()},
      // The registry.
      {ActionClassOf<TReadRegValueAction>(), kIni, u"QLREADREG", PagesOf<TReadRegistryFrame>()},
      {ActionClassOf<TSetRegValueAction>(), kIni, u"QLSETREG", PagesOf<TReadRegistryFrame>()},
      {ActionClassOf<TDeleteRegValueAction>(), kIni, u"QLDELREG", PagesOf<TReadRegistryFrame>()},
      // The copy tools.
      {ActionClassOf<TQLXCopyAction>(), kFiles, u"HXCOPY",
       PagesOf<TXCopyMainFrame, TXCopyOptionsFrame, TXCopyAttribFrame, TQLXcopyExcludeFilesFrame>()},
      {ActionClassOf<TQLRobocopyCopyAction>(), kFiles, u"ROBOCOPYICON",
       Join({PagesOf<TRobocopyMainFrame, TRobocopyCopyOptionsFrame>(), RobocopyFilters(),
             PagesOf<TRobocopyLogOptionsFrame>()})},
      {ActionClassOf<TQLRobocopyJobAction>(), kFiles, u"ROBOCOPYJOB",
       PagesOf<TRobocopyMainFrame, TRobocopyJobsFrame, TRobocopyLogOptionsFrame>()},
      {ActionClassOf<TQLRobocopyMoveAction>(), kFiles, u"ROBOCOPYMOVE",
       Join({PagesOf<TRobocopyMainFrame, TRobocopyMoveOptionsFrame>(), RobocopyFilters(),
             PagesOf<TRobocopyLogOptionsFrame>()})},
      {ActionClassOf<TQLRobocopyMirrorAction>(), kFiles, u"ROBOCOPYMIRROR",
       Join({PagesOf<TRobocopyMainFrame>(), RobocopyFilters(),
             PagesOf<TRobocopyMirrorOptionsFrame, TRobocopyLogOptionsFrame>()})},
      // Text.
      {ActionClassOf<TTextReplaceAction>(), kFiles, u"TEXTREPLACE", PagesOf<TfrmTextReplace>()},
      {ActionClassOf<TQLTextFindAction>(), kMisc, u"TEXTFIND",
       PagesOf<TTextFindFrame, TTextFindReplaceFrame, TTextFindBehaviourFrame>()},
      {ActionClassOf<TQLReplaceVariablesAction>(), u"Variables", u"REPLACEVARS", PagesOf<TReplaceVariablesFrame>()},
      {ActionClassOf<TQLSortAction>(), kMisc, u"HSORT", PagesOf<TSortFrame>()},
      {ActionClassOf<TQLTextGetLineAction>(), kMisc, u"HSORT", PagesOf<TQLTextGetLineFrame>()},
      // Variables, file sets, random numbers, images and locks.
      {ActionClassOf<TQLVariablesSaveAction>(), u"Variables", u"SAVEVARTOINI",
       PagesOf<TVariablesSaveLoadForm, TVariablesSaveOptionsFrame>()},
      {ActionClassOf<TQLVariablesLoadAction>(), u"Variables", u"LOADVARFROMINI",
       PagesOf<TVariablesSaveLoadForm, TVariablesLoadOptionsFrame>()},
      {ActionClassOf<TQLLogVariablesAction>(), u"Variables", u"LOGVARIABLEVALS", PagesOf<TLogVarFrame>()},
      {ActionClassOf<TQLFileSetCopyMoveAction>(), u"File Sets", u"FILESETCOPY", PagesOf<TFileSetCopyMoveFrame>()},
      {ActionClassOf<TQLRandomNumberAction>(), kMisc, u"FILESIZE", PagesOf<TRandomFrame>()},
      {ActionClassOf<TQLImagesAction>(), kMisc, u"IMAGEACTION",
       PagesOf<TImagesFilesFrame, TImagesOutputFrame, TImagesRotateFrame, TImagesResizeFrame>()},
      {ActionClassOf<TQLJPEGLosslessTransformAction>(), kMisc, u"IMAGEACTION",
       PagesOf<TJPEGLosslessTransformFilesFrame, TJPEGLosslessTransformFrame>()},
      {ActionClassOf<TQLMutexAction>(), kMisc, u"MUTEXACTION", PagesOf<TMutexActionFrame>()},
      // Programs and tools.
      {ActionClassOf<TQLCloseProcessAction>(), kOS, u"CLOSEPROCESS", {u"TCloseProcessFrame"}},
      {ActionClassOf<TQLScriptAction>(), kMisc, u"SCRIPTACTION", {}},
      {ActionClassOf<TQLIfCOMClassRegistered>(), kOS, u"HIFCOMREG", PagesOf<TQLIfCOMClassRegFrame>()},
      {ActionClassOf<TQLShellExecute>(), kOS, u"HSHELLEXECUTE", {u"TQLShellExecuteFrame"}},
  };
}

// The constants scripts see: the line separators of the text actions, the registry's value types
// and root keys.
struct TConstantRow {
  const Char* Name;
  TVarType Type;
  int64_t Value;
};

constexpr TConstantRow kConstants[] = {
    {u"lsCRLF", varByte, 0},
    {u"lsTab", varByte, 1},
    {u"lsCharacter", varByte, 2},
    {u"rtInteger", varByte, 0},
    {u"rtString", varByte, 1},
    {u"rtDWord", varByte, 2},
    {u"rtBoolean", varByte, 3},
    {u"rtExpandString", varByte, 4},
    {u"HKEY_CLASSES_ROOT", varLongWord, 0x80000000},
    {u"HKEY_CURRENT_USER", varLongWord, 0x80000001},
    {u"HKEY_LOCAL_MACHINE", varLongWord, 0x80000002},
    {u"HKEY_USERS", varLongWord, 0x80000003},
    {u"HKEY_CURRENT_CONFIG", varLongWord, 0x80000005},
};

// The property editors of the IDE: property type, action class, property, editor class.
struct TEditorRow {
  const Char* PropertyType;
  const Char* ActionClass;
  const Char* Property;
  const Char* Editor;
};

constexpr TEditorRow kEditors[] = {
    {u"string", u"TFileExistsAction", u"FileOrDirectory", u"TFileNameEdit"},
    {u"string", u"TCreateDirectoryAction", u"FileOrDirectory", u"TSelectDirectoryEditor"},
    {u"string", u"TDeleteDirectoryAction", u"FileOrDirectory", u"TSelectDirectoryEditor"},
    {u"string", u"TDeleteFilesAction", u"FileSpec", u"TFileNameEditEx"},
    {u"string", u"TDeleteFilesAction", u"Target", u"TFileNameEditEx"},
    {u"string", u"TCleanDirectoryAction", u"Directory", u"TSelectDirectoryEditor"},
    {u"string", u"TCopyFilesAction", u"FileSpec", u"TFileNameEditEx"},
    {u"string", u"TCopyFilesAction", u"Target", u"TFileNameEditEx"},
    {u"string", u"TSetFileAttributesAction", u"FileSpec", u"TFileNameEdit"},
    {u"TAttributeSetting", u"TSetFileAttributesAction", u"", u"TFileAttributeEditor"},
    {u"string", u"TTouchFilesAction", u"DateTimeString", u"TTouchFilesDateEditor"},
    {u"string", u"TTouchFilesAction", u"FileSpec", u"TFileNameEdit"},
    {u"string", u"TMoveFilesAction", u"FileSpec", u"TFileNameEditEx"},
    {u"string", u"TMoveFilesAction", u"Target", u"TFileNameEditEx"},
    {u"string", u"TCustomIniFileAction", u"IniFile", u"TIniFileNameEdit"},
    {u"TVariableName", u"TReadIniFileAction", u"VariableName", u"TIniVariableEditor"},
    {u"string", u"TReadRegValueAction", u"QLVariable", u"TVariablesListPropertyEditor"},
    {u"HKEY", u"TCustomRegAction", u"RegRoot", u"TRegRootPropertyEditor"},
};

// The iterators' "Reset" method, callable from scripts.
const TClassInfo* const kResettable[] = {&TFileIterator::StaticClassInfo(), &TFolderIterator::StaticClassInfo(),
                                         &TReadTextFileIterator::StaticClassInfo(),
                                         &TIniFileIterator::StaticClassInfo(), &TQLListIterator::StaticClassInfo()};

// What the pages say of the properties that a group of controls, or none, edits (docs/actions.md).
void DeclarePageTexts() {
  DeclarePropertyHelps(TQLXCopyAction::StaticClassInfo(),
                       {{u"XCopyMode",
                         u"Modes: Normal file/directory copy mode, Recursive file/directory copy mode, Test mode "
                         u"(displays files that would be copied), Create directory structure (does not copy files)"},
                        {u"XCopyLogMode", u"Logging options: Normal, Quiet, Verbose"},
                        {u"ChangedAfterDate", u"Copy files changed after:"}});
  DeclarePropertyHelp(TQLRobocopyAction::StaticClassInfo(), u"ExtraCmdLine",
                      u"Extra command line options (one option per line)");
  DeclarePropertyHelps(TQLRobocopyMainAction::StaticClassInfo(),
                       {{u"IncludeFilesAttrib",
                         u"Include files with attributes: Read only, System, Not content indexed, Archive, "
                         u"Hidden, Temporary, Compressed, Offline, Encrypted"},
                        {u"ExcludeFilesAttrib",
                         u"Exclude files with attributes: Read only, System, Not content indexed, Archive, "
                         u"Hidden, Temporary, Compressed, Offline, Encrypted"},
                        {u"MaxAgeDate", u"Exclude with last modified date older than: (date)"},
                        {u"MinAgeDate", u"Exclude with last modified date newer than: (date)"},
                        {u"MaxLADDate", u"Exclude with last access date older than: (date)"},
                        {u"MinLADDate", u"Exclude with last access date newer than: (date)"}});
  DeclarePropertyHelps(TQLRobocopyCopyAction::StaticClassInfo(),
                       {{u"CopyFlags",
                         u"Copy flags: Data, Attributes, Timestamps, Security (NTFS ACLs), Ownership information, "
                         u"Auditing information"},
                        {u"SetAttribInCopiedFiles",
                         u"Set specified attributes in copied files (a checked box): Read only, System, "
                         u"Not content indexed, Archive, Hidden, Temporary"},
                        {u"TurnOffAttribInCopiedFiles",
                         u"Set specified attributes in copied files (an unchecked box turns the "
                         u"attribute off): Read only, System, Not content indexed, Archive, Hidden, "
                         u"Temporary"}});
}

void RegisterPackage(bool isIDE) {
  auto actions = ActionService();
  auto scripting = CoreScriptingService();
  const std::vector<TActionRow> rows = ActionRows();
  for (const TActionRow& row : rows) actions->RegisterActionType(row.Category, row.Class, row.Image);
  OptionsService()->RegisterOptionsClass(OptionsClassOf<TQLRobocopyOptions>(), u"ROBOCOPYICON");
  for (const TConstantRow& c : kConstants) scripting->RegisterConstant(c.Name, Variant::OfType(c.Type, c.Value));
  for (const TClassInfo* cls : kResettable) scripting->RegisterMethod(*cls, u"Reset", String());
  if (!isIDE) return;
  DeclarePageTexts();
  for (const TEditorRow& e : kEditors)
    actions->RegisterPropertyEditor(e.PropertyType, e.ActionClass, e.Property, e.Editor);
  for (const TActionRow& row : rows)
    if (!row.Pages.empty()) actions->RegisterPropertyPages(row.Class, row.Pages);
  OptionsService()->RegisterOptionPages(OptionsClassOf<TQLRobocopyOptions>(),
                                        {&TRobocopyOptionsFrame::StaticClassInfo()});
}

}  // namespace

}  // namespace ql::filepack

extern "C" {

__attribute__((visibility("default"))) void Initialize() {}

__attribute__((visibility("default"))) void QLRegister(ql::IPackageLoadContext& context) {
  ql::filepack::RegisterPackage(context.GetIsIDE());
}

__attribute__((visibility("default"))) void Finalize() {}

__attribute__((visibility("default"))) const char* const* GetPackageInfoTable() {
  static const char* const kUnits[] = {"QLFileReg",           "QLCopyMove",
                                       "QLDeleteFilesAction", "QLDirectoryActions",
                                       "QLFileAttrib",        "QLCheckFileAction",
                                       "QLTouchFile",         "QLRobocopyOptions",
                                       "QLFileHashActions",   "QLDirSizeActions",
                                       "QLDateTimeActions",   "QLCleanDirectoryAction",
                                       "QLDateDiffAction",    nullptr};
  return kUnits;
}

}  // extern "C"

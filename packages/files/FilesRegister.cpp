// The file package's entry points: its registration with the core's action registry, scripting
// service and options service.
#include "base/Exception.h"
#include "core/actions/Service.h"
#include "core/appservices/options/Def.h"
#include "core/appservices/packages/Context.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "packages/files/CheckFileAction.h"
#include "packages/files/CleanHashActions.h"
#include "packages/files/CloseProcess.h"
#include "packages/files/ComClassAction.h"
#include "packages/files/DateDiffAction.h"
#include "packages/files/DateTimeActions.h"
#include "packages/files/DirSizeActions.h"
#include "packages/files/FileHashActions.h"
#include "packages/files/CopyMove.h"
#include "packages/files/CopyToolPages.h"
#include "packages/files/DeleteFilesAction.h"
#include "packages/files/DirectoryActions.h"
#include "packages/files/ExtraReg.h"
#include "packages/files/FileAttrib.h"
#include "packages/files/IniTextIterReg.h"
#include "packages/files/Robocopy.h"
#include "packages/files/RobocopyOptions.h"
#include "packages/files/ScriptAction.h"
#include "packages/files/ShellExecute.h"
#include "packages/files/SortText.h"
#include "packages/files/TextActionPages.h"
#include "packages/files/TextFind.h"
#include "packages/files/TextReplace.h"
#include "packages/files/TouchFile.h"
#include "packages/files/XCopy.h"
#include "platform/com/Variant.h"

namespace ql::filepack {

namespace {

constexpr const Char* kFiles = u"Files & Directories";

template <class T>
void Row(const Char* category, const Char* image) {
  ActionService()->RegisterActionType(category, ActionClassOf<T>(), image);
}

template <class T>
void Pages(std::initializer_list<const Char*> pages) {
  std::vector<TPropertyPageClass> list;
  for (const Char* page : pages) list.emplace_back(page);
  ActionService()->RegisterPropertyPages(ActionClassOf<T>(), list);
}

void Constant(const Char* name, TVarType type, int64_t value) {
  CoreScriptingService()->RegisterConstant(name, Variant::OfType(type, value));
}

}  // namespace

// The types in the package's order; types still to come take their places when they land.
void RegisterFileActionTypes(bool isIDE) {
  Row<TFileExistsAction>(kFiles, u"HCHECKFILE");
  Row<TCreateDirectoryAction>(kFiles, u"HCREATE_DIR");
  Row<TDeleteDirectoryAction>(kFiles, u"HDELETE_DIR");
  Row<TDeleteFilesAction>(kFiles, u"HDELETE_FILE");
  Row<TCopyFilesAction>(kFiles, u"HCOPYFILES");
  Row<TMoveFilesAction>(kFiles, u"HMOVEFILES");
  Row<TSetFileAttributesAction>(kFiles, u"HSETFILEATTRIB");
  Row<TTouchFilesAction>(kFiles, u"HTOUCHFILES");
  // Hash, compare, directory, size, date/time, disk and clean actions.
  Row<TQLMoveDirectoryAction>(kFiles, u"HMOVEDIR");
  Row<TCleanDirectoryAction>(kFiles, u"HDELETE_DIR");
  Row<TDiskInfoAction>(u"Disk Management", u"HDISKSPACE");
  Row<TDateTimeAction>(u"Misc", u"HDATETIME");
  Row<TDateDiffAction>(u"Misc", u"HDATETIME");
  Row<TRenameDirAction>(kFiles, u"HRENAMEFILE");
  Row<TQLGetFileSizeAction>(kFiles, u"FILESIZE");
  Row<TQLFileCRCAction>(kFiles, u"CRC32");
  Row<TQLFileMD5Action>(kFiles, u"MD5");
  Row<TFileHashAction>(kFiles, u"FILEHASH");
  Row<TQLFileCompareAction>(kFiles, u"FILECOMPARE");
  RegisterIniRegistryTextIteratorTypes(isIDE);
  Row<TQLXCopyAction>(kFiles, u"HXCOPY");
  OptionsService()->RegisterOptionsClass(OptionsClassOf<TQLRobocopyOptions>(), u"ROBOCOPYICON");
  Row<TQLRobocopyCopyAction>(kFiles, u"ROBOCOPYICON");
  Row<TQLRobocopyJobAction>(kFiles, u"ROBOCOPYJOB");
  Row<TQLRobocopyMoveAction>(kFiles, u"ROBOCOPYMOVE");
  Row<TQLRobocopyMirrorAction>(kFiles, u"ROBOCOPYMIRROR");
  Constant(u"lsCRLF", varByte, 0);
  Constant(u"lsTab", varByte, 1);
  Constant(u"lsCharacter", varByte, 2);
  // The text actions.
  Row<TTextReplaceAction>(kFiles, u"TEXTREPLACE");
  Row<TQLTextFindAction>(u"Misc", u"TEXTFIND");
  Row<TQLReplaceVariablesAction>(u"Variables", u"REPLACEVARS");
  Row<TQLSortAction>(u"Misc", u"HSORT");
  Row<TQLTextGetLineAction>(u"Misc", u"HSORT");
  RegisterVariableFileSetImageMutexTypes();
  Row<TQLCloseProcessAction>(u"Windows OS", u"CLOSEPROCESS");
  Row<TQLScriptAction>(u"Misc", u"SCRIPTACTION");
  Row<TQLIfCOMClassRegistered>(u"Windows OS", u"HIFCOMREG");
  Row<TQLShellExecute>(u"Windows OS", u"HSHELLEXECUTE");
}

void RegisterFileActionEditors() {
  auto editor = [](const Char* type, const Char* cls, const Char* editorClass, const Char* property) {
    ActionService()->RegisterPropertyEditor(type, cls, property, editorClass);
  };
  editor(u"string", u"TFileExistsAction", u"TFileNameEdit", u"FileOrDirectory");
  editor(u"string", u"TCreateDirectoryAction", u"TSelectDirectoryEditor", u"FileOrDirectory");
  editor(u"string", u"TDeleteDirectoryAction", u"TSelectDirectoryEditor", u"FileOrDirectory");
  editor(u"string", u"TDeleteFilesAction", u"TFileNameEditEx", u"FileSpec");
  editor(u"string", u"TDeleteFilesAction", u"TFileNameEditEx", u"Target");
  editor(u"string", u"TCleanDirectoryAction", u"TSelectDirectoryEditor", u"Directory");
  editor(u"string", u"TCopyFilesAction", u"TFileNameEditEx", u"FileSpec");
  editor(u"string", u"TCopyFilesAction", u"TFileNameEditEx", u"Target");
  editor(u"string", u"TSetFileAttributesAction", u"TFileNameEdit", u"FileSpec");
  editor(u"TAttributeSetting", u"TSetFileAttributesAction", u"TFileAttributeEditor", u"");
  editor(u"string", u"TTouchFilesAction", u"TTouchFilesDateEditor", u"DateTimeString");
  editor(u"string", u"TTouchFilesAction", u"TFileNameEdit", u"FileSpec");
  editor(u"string", u"TMoveFilesAction", u"TFileNameEditEx", u"FileSpec");
  editor(u"string", u"TMoveFilesAction", u"TFileNameEditEx", u"Target");
  RegisterIniRegistryTextIteratorEditors();
}

void RegisterFileActionPages() {
  Pages<TFileExistsAction>({u"TCheckFileFrame"});
  Pages<TDeleteDirectoryAction>({u"TDeleteDirFrame"});
  Pages<TDeleteFilesAction>({u"TDeleteFilesFrame"});
  Pages<TSetFileAttributesAction>({u"TFileAttributeFrame"});
  Pages<TMoveFilesAction>({u"TCopyFrame"});
  Pages<TTouchFilesAction>({u"TTouchFrame"});
  Pages<TCopyFilesAction>({u"TCopyFrame"});
  Pages<TCreateDirectoryAction>({u"TCreateDirectoryFrame"});
  // The text actions.
  RegisterPagesOf<TTextReplaceAction, TfrmTextReplace>();
  RegisterPagesOf<TQLTextFindAction, TTextFindFrame, TTextFindReplaceFrame, TTextFindBehaviourFrame>();
  RegisterPagesOf<TQLReplaceVariablesAction, TReplaceVariablesFrame>();
  RegisterPagesOf<TQLSortAction, TSortFrame>();
  RegisterPagesOf<TQLTextGetLineAction, TQLTextGetLineFrame>();
  // Hash, compare, directory, size, date/time, disk and clean actions.
  Pages<TQLMoveDirectoryAction>({u"TMoveDirectoryFrame"});
  Pages<TCleanDirectoryAction>({u"TCleanDirectoryFrame"});
  Pages<TRenameDirAction>({u"TRenameDirFrame"});
  Pages<TQLGetFileSizeAction>({u"TGetFileSizeFrame"});
  Pages<TDiskInfoAction>({u"TDiskFreeSpaceFrame"});
  Pages<TDateTimeAction>({u"TGetDateTimeFrame"});
  Pages<TDateDiffAction>({u"TDateDiffActionFrame"});
  Pages<TQLFileCRCAction>({u"TFileCRCFrame"});
  Pages<TQLFileMD5Action>({u"TFileMD5Frame"});
  Pages<TFileHashAction>({u"TGetFileHashFrame"});
  Pages<TQLFileCompareAction>({u"TFileCompareFrame"});
  // The xcopy and robocopy actions, with the robocopy option page between them.
  Pages<TQLXCopyAction>(
      {u"TXCopyMainFrame", u"TXCopyOptionsFrame", u"TXCopyAttribFrame", u"TQLXcopyExcludeFilesFrame"});
  OptionsService()->RegisterOptionPages(OptionsClassOf<TQLRobocopyOptions>(),
                                        {&TRobocopyOptionsFrame::StaticClassInfo()});
  Pages<TQLRobocopyCopyAction>({u"TRobocopyMainFrame", u"TRobocopyCopyOptionsFrame", u"TRobocopyIncludeFrame",
                                u"TRobocopyExcludeFrame", u"TQLRobocopyIncludeFilesFrame",
                                u"TQLRobocopyExcludeFilesFrame", u"TQLRobocopyExcludeDirFrame",
                                u"TRobocopyLogOptionsFrame"});
  Pages<TQLRobocopyJobAction>({u"TRobocopyMainFrame", u"TRobocopyJobsFrame", u"TRobocopyLogOptionsFrame"});
  Pages<TQLRobocopyMoveAction>({u"TRobocopyMainFrame", u"TRobocopyMoveOptionsFrame", u"TRobocopyIncludeFrame",
                                u"TRobocopyExcludeFrame", u"TQLRobocopyIncludeFilesFrame",
                                u"TQLRobocopyExcludeFilesFrame", u"TQLRobocopyExcludeDirFrame",
                                u"TRobocopyLogOptionsFrame"});
  Pages<TQLRobocopyMirrorAction>({u"TRobocopyMainFrame", u"TRobocopyIncludeFrame", u"TRobocopyExcludeFrame",
                                  u"TQLRobocopyIncludeFilesFrame", u"TQLRobocopyExcludeFilesFrame",
                                  u"TQLRobocopyExcludeDirFrame", u"TRobocopyMirrorOptionsFrame",
                                  u"TRobocopyLogOptionsFrame"});
  RegisterVariableFileSetImageMutexPages();
  RegisterIniRegistryTextIteratorPages();
  Pages<TQLCloseProcessAction>({u"TCloseProcessFrame"});
  Pages<TQLIfCOMClassRegistered>({u"TQLIfCOMClassRegFrame"});
  Pages<TQLShellExecute>({u"TQLShellExecuteFrame"});
}

}  // namespace ql::filepack

extern "C" {

__attribute__((visibility("default"))) void Initialize() {}

__attribute__((visibility("default"))) void QLRegister(ql::IPackageLoadContext& context) {
  ql::filepack::RegisterFileActionTypes(context.GetIsIDE());
  if (context.GetIsIDE()) {
    ql::filepack::RegisterFileActionEditors();
    ql::filepack::RegisterFileActionPages();
  }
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

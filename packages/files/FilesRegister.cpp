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
  // Identifies the action type in both passes of RegisterPackage: the palette registration and, in
  // the IDE, the page registration. ActionClassOf takes the C++ type, so a row for a type that
  // doesn't exist won't compile.
  TQLActionClass Class;
  // Plain text, so a row that spells a category differently passes on a different category.
  const Char* Category;
  // Not unique: the two date/time rows both use HDATETIME, and the random number row uses FILESIZE
  // just as the file size action does. Nothing here may treat it as a key.
  const Char* Image;
  // Passed on in this order. It may be empty, as for TQLScriptAction, and RegisterPackage then
  // makes no page registration for the row.
  std::vector<TPropertyPageClass> Pages;
};

// A page list named after the page models themselves, so that a registered page name is always
// that of a page model.
template <class... Frames>
std::vector<TPropertyPageClass> PagesOf() {
  // Each name is derived from a type, so renaming or removing a page model breaks the build here.
  // The rows that write their page names as literals, such as TCheckFileFrame, have no such check
  // and must be kept in step by hand.
  return RegisteredFrameNames<Frames...>();
}

// Constants for the categories that the larger groups of rows share, so that those rows can't
// drift apart in spelling. "Variables", "Disk Management" and "File Sets" are written out in their
// rows; a new row there has to repeat the text exactly.
constexpr const Char* kFiles = u"Files & Directories";
constexpr const Char* kIni = u"Registry & Ini";
constexpr const Char* kIterators = u"Iterators";
constexpr const Char* kMisc = u"Misc";
constexpr const Char* kOS = u"Windows OS";

// The filter pages that the copy, move and mirror actions have in common. Keeping them in one
// place gives all three the same five pages in the same order; a page added here appears in each
// of them. The job action lists its pages without this block.
std::vector<TPropertyPageClass> RobocopyFilters() {
  return PagesOf<TRobocopyIncludeFrame, TRobocopyExcludeFrame, TQLRobocopyIncludeFilesFrame,
                 TQLRobocopyExcludeFilesFrame, TQLRobocopyExcludeDirFrame>();
}

// Flattens several page lists into one, keeping the order of the parts and of the pages inside
// each part. Nothing is sorted or made unique, so a page named in two parts would appear twice. An
// empty part adds nothing. For the Robocopy copy row the parts hold 2, 5 and 1 pages, which gives
// 8; the mirror row gets 1 + 5 + 2, also 8.
std::vector<TPropertyPageClass> Join(std::initializer_list<std::vector<TPropertyPageClass>> parts) {
  std::vector<TPropertyPageClass> all;
  // Elements of an initializer_list are const, so the entries are copied, not moved. These lists
  // are short and built once per registration, so the copies cost little.
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Builds the whole action table on each call, because a row owns a vector and so the table can't
// be a constexpr array like the constants and editors. RegisterPackage calls it once and uses the
// result for both passes. To add an action, add a row here; special property editors and help
// texts have their own tables below.
std::vector<TActionRow> ActionRows() {
  // Row order is registration order. Some rows share a page on purpose: copy and move both use
  // TCopyFrame, writing and erasing INI data both use TWriteIniFrame, and the three registry
  // actions all use TReadRegistryFrame. A change to one of those page models therefore has to work
  // for every action that names it.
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
  // The identifier that scripts write. Both the ls and the rt group start at 0, so two constants
  // can have equal values and only the name tells them apart.
  const Char* Name;
  // The variant type the value is given when RegisterPackage wraps it. It has to be wide enough
  // for the number: varByte holds 0 to 255, varLongWord is an unsigned 32-bit type.
  TVarType Type;
  // 64 bits wide so that the root keys stay positive: 0x80000000 is 2147483648, one more than a
  // signed 32-bit integer can hold.
  int64_t Value;
};

// The root keys carry the values of the predefined Windows registry handles, so they can't be
// renumbered; the step from 0x80000003 to 0x80000005 is deliberate numbering, not a lost row to be
// closed up. They are varLongWord because a signed 32-bit reading would turn 0x80000001 into
// -2147483647. The ls and rt values are small ordinals, for which a byte is enough.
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
  // The type of the property as text. Most rows say "string"; the others name a more specific
  // type, such as HKEY for RegRoot.
  const Char* PropertyType;
  // A class name, not a class handle as in TActionRow. It need not be an action of the palette:
  // TCustomIniFileAction and TCustomRegAction have editors here but no row in ActionRows.
  const Char* ActionClass;
  // One row covers one property, so a class with two edited properties takes two rows, as
  // TDeleteFilesAction does for FileSpec and Target.
  const Char* Property;
  // The editor's class name, handed on as text. Several properties can use one editor, as the
  // directory properties do with TSelectDirectoryEditor.
  const Char* Editor;
};

// Everything in this table is text, so the compiler can't notice when an action class, a property
// or an editor is renamed elsewhere. Such a rename needs a search through these rows. The table is
// read only when the package is loaded into the IDE.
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

// What the types say of their properties beyond their help lists, and the pages of the properties
// that a group of controls, or none, edits (docs/actions.md).
void DeclarePropertyTexts() {
  // Each call names a class and pairs a property name with its text. The property names are plain
  // strings, so they have to be changed here by hand when a property is renamed. A class may
  // appear in more than one call, each with different properties, so look for all of its calls
  // before adding a text.
  DeclarePropertyHelps(TDeleteDirectoryAction::StaticClassInfo(),
                       {{u"EnableDelay", u"Pause 100 ms before each directory removal"},
                        {u"FailIfNoDirectory", u"Fail if directory does not exist"}});
  // The singular form takes one property and its text directly; the plural form takes a list of
  // pairs, which may also hold just one.
  DeclarePropertyHelp(TQLWriteToTextFileAction::StaticClassInfo(), u"IgnoreNoContent",
                      u"Empty content is a warning, not a failure");
  // Edited on the copy action's page only; the move and mirror actions store them as well.
  DeclarePropertyHelps(
      TQLRobocopyMainAction::StaticClassInfo(),
      {{u"IncludeSubDirs", u"Include subdirectories"},
       {u"IncludeEmptyDirs", u"Include empty subdirectories"},
       {u"OnlyListFiles", u"List files without copying, deleting or applying a time stamp to any files"},
       {u"WaitForSharesToBeDefined", u"Wait for share names to be defined on a \"Network name not found\" error"},
       {u"DelayToFreeUpBandwidth", u"Insert delay after each 64k chunk of file data is copied (free up bandwith)"}});
  // These two texts are declared for the delete action alone, although the read and set actions
  // are registered with the same page.
  DeclarePropertyHelps(TDeleteRegValueAction::StaticClassInfo(),
                       {{u"DeleteKey", u"Delete the whole key instead of a value"},
                        {u"Recursive", u"Allow deleting a key that has subkeys"}});
  // Declared on TCustomDateTimeAction, a class without a row of its own in ActionRows. The text
  // gives a label, a colon and then the four choices.
  DeclarePropertyHelp(TCustomDateTimeAction::StaticClassInfo(), u"DateSource",
                      u"Date/Time: Use current date/time (when action is run), Use current UTC date/time (when action "
                      u"is run), Use specific date/time, Use DateTime Variable");
  DeclarePropertyHelp(TIniFileIterator::StaticClassInfo(), u"IteratorMode",
                      u"Options: Iterate sections, Iterate section values");
  // Mirroring, flipping and the 180 degree turn keep the image's width and height; the two
  // transpositions and the turns by 90 and 270 degrees swap them, so 1600 x 1200 becomes 1200 x
  // 1600. The other texts of this action follow in a separate call further down.
  DeclarePropertyHelp(TQLJPEGLosslessTransformAction::StaticClassInfo(), u"Transform",
                      u"JPEG Lossless Transform: Auto rotation based on EXIF information, Mirror image, Flip image, "
                      u"Transpose image (across UL-to-LR axis), Transverse transpose (across UR-to-LL axis), Rotate 90 "
                      u"deg clockwise, Rotate 180 deg clockwise, Rotate 270 deg clockwise");
  // The texts depend on one another: EndDateVariableName counts only when EndDateSource is
  // dsVariable, and TimeFormat only when ResultType asks for text and not for a whole number. If
  // one of these choices changes, the texts that refer to it have to change too.
  DeclarePropertyHelps(
      TDateDiffAction::StaticClassInfo(),
      {{u"EndDateSource", u"Where the end comes from"},
       {u"EndDateVariableName", u"Name of the DateTime variable that holds the end (used with dsVariable)"},
       {u"ResultType", u"Text, or a whole number of one unit"},
       {u"ResultVariableName", u"Receives the result"},
       {u"StartDateVariableName", u"Name of the DateTime variable that holds the start"},
       {u"TimeFormat", u"Layout of the text (Formatted only)"}});
  // EnableDelay is a wait per subfolder, not one for the whole action: at 100 ms each, 50 emptied
  // subfolders add 5 seconds.
  DeclarePropertyHelps(TCleanDirectoryAction::StaticClassInfo(),
                       {{u"Directory", u"Folder to clean; expanded, must not be empty"},
                        {u"EnableDelay", u"Wait 100 ms before removing each emptied subfolder"},
                        {u"FailIfNoDirectory", u"A missing folder fails the action"}});
  // The numbers in the Algorithm text are the values of the property, so they must follow any
  // change to that numbering. The choice also sets the length of the digest put into the variable:
  // 32 hexadecimal digits for MD5, 40 for SHA1, 64 for SHA256, 96 for SHA384 and 128 for SHA512.
  DeclarePropertyHelps(TFileHashAction::StaticClassInfo(),
                       {{u"Algorithm", u"MD5 0, SHA1 1, SHA256 2, SHA384 3, SHA512 4"},
                        {u"FileName", u"File to hash; expanded, must not be empty"},
                        {u"UpperCase", u"Digest in upper-case hexadecimal digits instead of lower-case"},
                        {u"Variable", u"Variable that receives the digest; empty means log only"}});
  // DirectoriesOnly and IncludedAttributes are two views of one setting. Setting DirectoriesOnly
  // to true and then back to false ends at FilesOnly, whatever IncludedAttributes was before.
  // StrictExtensionMatch matters because a Windows wildcard search may also compare short 8.3
  // names: the pattern *.htm can then list page.html, which this option drops.
  DeclarePropertyHelps(
      TFileIterator::StaticClassInfo(),
      {{u"DirectoriesOnly",
        u"Legacy: reads true when `IncludedAttributes` is `DirectoriesOnly`; setting it to true selects "
        u"`DirectoriesOnly`, to false `FilesOnly`"},
       {u"IncludedAttributes", u"Which entries to list"},
       {u"IncludeRelativePath", u"File set only: list entries as paths relative to the set's base directory"},
       {u"StrictExtensionMatch",
        u"Drop matches whose extension differs (case-insensitive) from the extension the file pattern names"}});
  // UseFileSet decides the source: when it is set, FileSetName counts and the file specification
  // doesn't.
  DeclarePropertyHelps(TCustomSetFileAttributesAction::StaticClassInfo(),
                       {{u"FileSetName", u"Name of a project file set"},
                        {u"UseFileSet", u"Take the files from the file set instead of the file specification"}});
  // The copy and the move action each get the Overwrite text through a call of their own, with the
  // same wording. Change both together if the rule for existing files changes.
  DeclarePropertyHelps(TCustomCopyFilesAction::StaticClassInfo(),
                       {{u"Overwrite", u"Replace existing destination files; when false they are skipped"}});
  DeclarePropertyHelps(TMoveFilesAction::StaticClassInfo(),
                       {{u"Overwrite", u"Replace existing destination files; when false they are skipped"}});
  // TouchOperation picks the kind of entries, UseFileSet where they come from, and VariableName
  // supplies the time only while UseNow is false.
  DeclarePropertyHelps(TCustomTouchFilesAction::StaticClassInfo(),
                       {{u"FileSetName", u"Project file set"},
                        {u"TouchOperation", u"Which entries to touch"},
                        {u"UseFileSet", u"Take the entries from the file set"},
                        {u"VariableName", u"Variable whose date-time value is used when `UseNow` is false"}});
  // Several properties count only under a choice made in another. InputImage selects InputFilename
  // or InputFileset; OutputLocation selects OutputDir or OutputFilename; ResizeImage selects the
  // pixel sizes or ResizePercent. ToNewFilename is limited to a single image because it names just
  // one target file. With MaintainAspectRatio the width leads: a 1600 x 1200 image resized to a
  // width of 800 gets a height of 600.
  DeclarePropertyHelps(
      TQLImagesAction::StaticClassInfo(),
      {{u"CustomRotate", u"With FreeRotate: degrees clockwise (the page allows -360 to 360)"},
       {u"DetailedOutput", u"Log each step"},
       {u"FailIfFileExistsInDir", u"With ToNewDir: fail when the target file already exists"},
       {u"FlipImage", u"Flip top to bottom"},
       {u"InputFilename", u"The single image; expanded, must not be empty"},
       {u"InputFileset", u"Name of the project file set (not expanded)"},
       {u"InputImage", u"SingleImage or UseFileSet"},
       {u"MaintainAspectRatio", u"Let the height follow the width"},
       {u"MirrorImage", u"Mirror left to right"},
       {u"OutputDir", u"Target folder with ToNewDir; expanded, must not be empty"},
       {u"OutputFilename", u"Target file with ToNewFilename; expanded, must not be empty"},
       {u"OutputFormat", u"ofNoChange, ofGIF, ofJPG, ofBMP, ofPNG, ofPDF, ofTIF"},
       {u"OutputLocation", u"EditInputImages (overwrite the input), ToNewDir, ToNewFilename (single image only)"},
       {u"OutputPreserveDirs",
        u"With ToNewDir: recreate the input's folder relative to the base folder under the target folder"},
       {u"ResizeAlgorithm",
        u"Resampling filter, stored by its name: rfNone, rfTriangle, rfHermite, rfBell, rfBSpline, rfLanczos3, "
        u"rfMitchell, rfNearest, rfLinear, rfFastLinear, rfBilinear, rfBicubic, rfProjectBW, rfProjectWB"},
       {u"ResizeImage", u"NoResize, PixelResize, PercentageResize"},
       {u"ResizePercent", u"With PercentageResize: percent of the current size"},
       {u"ResizePixelHeight", u"Target height in pixels"},
       {u"ResizePixelWidth", u"Target width in pixels"},
       {u"ResizeWhen", u"With PixelResize: ResizeAlways, ResizeWhenTooBig, ResizeWhenTooSmall"},
       {u"RotateImage", u"NoRotate, Rotate90, Rotate180, Rotate270 (all clockwise), FreeRotate, AutoRotate"}});
  // The second call for this class; Transform has its text above. These eight texts repeat those
  // of the images action word for word, so an edit to one belongs in both. As an example of
  // OutputPreserveDirs, with the base folder C:\pics and the target D:\out, an input in C:\pics\a
  // is written to D:\out\a.
  DeclarePropertyHelps(
      TQLJPEGLosslessTransformAction::StaticClassInfo(),
      {{u"FailIfFileExistsInDir", u"With ToNewDir: fail when the target file already exists"},
       {u"InputFilename", u"The single image; expanded, must not be empty"},
       {u"InputFileset", u"Name of the project file set (not expanded)"},
       {u"InputImage", u"SingleImage or UseFileSet"},
       {u"OutputDir", u"Target folder with ToNewDir; expanded, must not be empty"},
       {u"OutputFilename", u"Target file with ToNewFilename; expanded, must not be empty"},
       {u"OutputLocation", u"EditInputImages (overwrite the input), ToNewDir, ToNewFilename (single image only)"},
       {u"OutputPreserveDirs",
        u"With ToNewDir: recreate the input's folder relative to the base folder under the target folder"}});
  DeclarePropertyHelps(TQLMutexAction::StaticClassInfo(), {{u"Mode", u"Lock file or named mutex"}});
  // HideWindow is declared separately for each of the four registered Robocopy actions, here and
  // in the next three calls, and not on TQLRobocopyMainAction, which takes other texts in this
  // function. Keep the four wordings the same.
  DeclarePropertyHelps(TQLRobocopyCopyAction::StaticClassInfo(),
                       {{u"HideWindow", u"Start the program without a visible window"}});
  DeclarePropertyHelps(TQLRobocopyJobAction::StaticClassInfo(),
                       {{u"HideWindow", u"Start the program without a visible window"}});
  DeclarePropertyHelps(TQLRobocopyMirrorAction::StaticClassInfo(),
                       {{u"HideWindow", u"Start the program without a visible window"}});
  DeclarePropertyHelps(TQLRobocopyMoveAction::StaticClassInfo(),
                       {{u"HideWindow", u"Start the program without a visible window"}});
  // Action is the exception among these texts: the verb is passed as it stands, while FileSpec,
  // Parameters and WorkingDir have their variable references expanded first. The wait is capped at
  // 60,000 ms, which is one minute, so a program that takes longer can still be running when the
  // wait ends.
  DeclarePropertyHelps(TQLShellExecute::StaticClassInfo(),
                       {{u"Action", u"The shell verb, passed unchanged (not expanded)"},
                        {u"FileSpec", u"Full path of the file to act on; expanded before use; wildcards are refused"},
                        {u"Parameters", u"Parameters passed to the started program; expanded before use"},
                        {u"WaitForCompletion", u"Wait for the started process, at most 60,000 ms"},
                        {u"WorkingDir", u"Working directory of the started program; expanded before use"}});
  // Three sources exclude one another: a variable, a file set, or SourcePath when neither is
  // chosen. QLVariable has two roles, since trOriginalFile writes the result back to it. The
  // limits are exclusive: with 3 as the limit, tfFailOnLess fails at 2 matches and tfFailOnMore at
  // 4, while exactly 3 passes both. FileSetCountAllMatches changes what is compared: three files
  // with 2 matches each count as 6 together, but as 2 for each file otherwise, so a minimum of 5
  // is met only in the first case.
  DeclarePropertyHelps(
      TQLTextFindAction::StaticClassInfo(),
      {{u"CaseSensitive", u"Matching respects letter case"},
       {u"DestinationFile", u"Output file of mode trDestinationFile; expanded before use"},
       {u"DestinationVariable", u"Output variable of mode trDestinationVariable"},
       {u"ExpandVarsWhenReplacing", u"Expand variable references in `ReplacementText` before use"},
       {u"FailMatchCount", u"With tfFailOnLess: fail when fewer matches than this"},
       {u"FailOnMoreMatchCount", u"With tfFailOnMore: fail when more matches than this"},
       {u"FileSetCountAllMatches", u"File-set mode: count the matches of all files together instead of per file"},
       {u"FileSetName", u"Name of the project file set (not expanded)"},
       {u"MatchRegExpr", u"`SearchString` is a regular expression"},
       {u"MatchType", u"mtAll, mtFirstOnly, mtLastOnly: which matches are processed"},
       {u"MatchWildcards", u"Plain search only: \"*\" and \"?\" are wildcards"},
       {u"PutCountIntoVar", u"With tfPutIntoVar: variable that receives the match count"},
       {u"QLVariable",
        u"The variable whose value is searched (with `UseVariable`); also the variable written back in mode "
        u"trOriginalFile"},
       {u"ReplacementMode",
        u"trNone (find only), trOriginalFile (write back to the source file or source variable), trDestinationFile, "
        u"trDestinationVariable"},
       {u"ReplacementText", u"The replacement for each processed match"},
       {u"SearchString", u"The text, wildcard pattern or regular expression to find; expanded before use"},
       {u"SourcePath", u"The file searched (neither `UseVariable` nor `UseFileSet`)"},
       {u"Substitute", u"Resolve group references ($0, $1, $&, ${name} ...) in the replacement against the match"},
       {u"TextFindBehaviour", u"tfDontFail, tfFailOnLess, tfFailOnMore, tfPutIntoVar"},
       {u"UseFileSet", u"Search every file of the project file set `FileSetName`"},
       {u"UseVariable", u"Search the value of a variable instead of a file"},
       {u"WholeLinesOnly", u"Plain or wildcard search only: the match must be a whole line"},
       {u"WholeWords", u"Plain or wildcard search only: match whole words"},
       {u"WriteBOM",
        u"Always write a byte-order mark when writing a file; otherwise a mark is written only when the source file "
        u"had one"}});
  DeclarePropertyHelps(TCustomTextReplaceAction::StaticClassInfo(),
                       {{u"FailMinimumCount", u"The minimum for `FailOnFewReplacements`"}});
  // DestType has no effect when the result is written back to its source.
  DeclarePropertyHelps(
      TQLReplaceVariablesAction::StaticClassInfo(),
      {{u"DestType", u"Output kind when not writing back"}, {u"SourceType", u"Read from a file or from a variable"}});
  DeclarePropertyHelps(TQLVariablesLoadAction::StaticClassInfo(), {{u"EncryptionKey", u"Key for the values"}});
  // SaveAll takes the place of the Variables list; the two aren't combined.
  DeclarePropertyHelps(TQLVariablesSaveAction::StaticClassInfo(),
                       {{u"EncryptionKey", u"Key for the values"},
                        {u"SaveAll", u"Save every variable visible to the action instead of `Variables`"}});

  // XCopyMode is a single property with four exclusive modes, two of which copy no files: the test
  // mode only displays them, and the last one creates just the directories.
  DeclarePropertyHelps(TQLXCopyAction::StaticClassInfo(),
                       {{u"XCopyMode",
                         u"Modes: Normal file/directory copy mode, Recursive file/directory copy mode, Test mode "
                         u"(displays files that would be copied), Create directory structure (does not copy files)"},
                        {u"XCopyLogMode", u"Logging options: Normal, Quiet, Verbose"},
                        {u"ChangedAfterDate", u"Copy files changed after:"}});
  // Declared on TQLRobocopyAction, while the other shared Robocopy texts are on
  // TQLRobocopyMainAction. Neither class has a row in ActionRows.
  DeclarePropertyHelp(TQLRobocopyAction::StaticClassInfo(), u"ExtraCmdLine",
                      u"Extra command line options (one option per line)");
  // Adds to the texts already declared for this class above. The age limits read the opposite way
  // round from the dates: MaxAgeDate is the earlier bound and MinAgeDate the later one. With the
  // 1st of a month as MaxAgeDate and the 10th as MinAgeDate, files last modified between the two
  // remain; with the dates swapped, the two exclusions together cover every file.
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
  // The flags are listed in the order of the letters in robocopy's /COPY:DATSOU switch. The two
  // attribute properties describe one group of check boxes: a checked box belongs to
  // SetAttribInCopiedFiles, an unchecked one to TurnOffAttribInCopiedFiles. Both texts therefore
  // list the same six attributes and must stay in step.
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

// Works in two stages. Action types, the Robocopy options class, script constants and script
// methods are registered on every load, because running a project needs them; help texts, editors
// and pages follow only in the IDE. Each call does the full registration again, as nothing here
// remembers an earlier one.
void RegisterPackage(bool isIDE) {
  auto actions = ActionService();
  auto scripting = CoreScriptingService();
  // Kept for the whole function, since the page loop at the end goes through the same rows again.
  const std::vector<TActionRow> rows = ActionRows();
  // The arguments go in the order category, class, image, unlike the fields of the row. This pass
  // comes before the editors and pages, so the action types are registered by the time those refer
  // to them.
  for (const TActionRow& row : rows) actions->RegisterActionType(row.Category, row.Class, row.Image);
  // Done outside the IDE as well, so that the options are known when a project runs; only their
  // page waits for the IDE stage.
  OptionsService()->RegisterOptionsClass(OptionsClassOf<TQLRobocopyOptions>(), u"ROBOCOPYICON");
  // OfType joins the table's 64-bit number with the row's type, so a script gets a byte or an
  // unsigned 32-bit value and not an int64.
  for (const TConstantRow& c : kConstants) scripting->RegisterConstant(c.Name, Variant::OfType(c.Type, c.Value));
  // The five classes listed are the same five that ActionRows puts in the Iterators category. A
  // new iterator needs an entry in kResettable as well as its row, or scripts can't call Reset on
  // it.
  for (const TClassInfo* cls : kResettable) scripting->RegisterMethod(*cls, u"Reset", String());
  // Anything that a running project depends on has to be registered above this line.
  if (!isIDE) return;
  DeclarePropertyTexts();
  // The class goes in by name here, whereas the page loop below passes the class handle of the
  // row.
  for (const TEditorRow& e : kEditors)
    actions->RegisterPropertyEditor(e.PropertyType, e.ActionClass, e.Property, e.Editor);
  // The check skips TQLScriptAction, the one row whose page list is empty.
  for (const TActionRow& row : rows)
    if (!row.Pages.empty()) actions->RegisterPropertyPages(row.Class, row.Pages);
  // The options page is given as a pointer to the class information of its frame, not as a page
  // name like the pages of the actions. It belongs to the options class registered above.
  OptionsService()->RegisterOptionPages(OptionsClassOf<TQLRobocopyOptions>(),
                                        {&TRobocopyOptionsFrame::StaticClassInfo()});
}

}  // namespace

}  // namespace ql::filepack

extern "C" {

// Has no work to do, because registration needs the load context that only QLRegister receives. C
// linkage keeps the exported name unmangled, and the visibility attribute keeps it exported even
// when the build hides symbols by default.
__attribute__((visibility("default"))) void Initialize() {}

// Reads one flag from the context and keeps no reference to it, so the context need not outlive
// the call. No exception is caught here: one thrown while registering passes on to the caller and
// leaves the earlier registrations in place.
__attribute__((visibility("default"))) void QLRegister(ql::IPackageLoadContext& context) {
  ql::filepack::RegisterPackage(context.GetIsIDE());
}

// There is nothing of the package's own to release: the constant and editor tables are static
// data, and the action rows are gone once RegisterPackage returns.
__attribute__((visibility("default"))) void Finalize() {}

// Returns a list without a count; the reader goes on until it meets the null pointer. The array is
// static, so the pointer stays valid after the return while the library is loaded, and the caller
// must not free it.
__attribute__((visibility("default"))) const char* const* GetPackageInfoTable() {
  // Thirteen names and then the terminator. New names go before the nullptr, since a reader stops
  // there and without it would run past the end of the array. These are plain char strings, unlike
  // the UTF-16 literals of the tables above.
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

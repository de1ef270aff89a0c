// The whole-text-file actions.
#include "packages/files/text/TextFileActions.h"

#include "base/Format.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/foundation/Strings.h"
#include "packages/files/FileCommon.h"
#include "packages/files/text/TextFiles.h"
#include "platform/com/Variant.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

// Ties the class to the name it is serialised under, and each property name to its getter and
// setter. The names are strings, so renaming a C++ member leaves them as they are, while changing
// a string cuts off values saved under the old one.
QL_DEFINE_CLASS(TQLCreateTextFileAction, TQLAction) {
  using T = TQLCreateTextFileAction;
  b.SerializeAs(u"action.textfile.create");
  b.String(u"FileContents", &T::GetFileContents, &T::SetFileContents);
  b.Bool(u"OverwriteExisting", &T::GetOverwriteExisting, &T::SetOverwriteExisting).Default(false);
  b.String(u"NewFileName", &T::GetNewFileName, &T::SetNewFileName);
  b.Bool(u"CreateDirectory", &T::GetCreateDirectory, &T::SetCreateDirectory).Default(true);
  b.Enum<TEncodingType>(u"Encoding", &T::GetEncoding, &T::SetEncoding).Default(UTF8);
  b.Bool(u"WriteBOM", &T::GetWriteBOM, &T::SetWriteBOM).Default(false);
}

QL_DEFINE_CLASS(TQLWriteToTextFileAction, TQLAction) {
  using T = TQLWriteToTextFileAction;
  b.SerializeAs(u"action.textfile.write");
  b.String(u"FileName", &T::GetFileName, &T::SetFileName);
  b.String(u"NewContent", &T::GetNewContent, &T::SetNewContent);
  b.Bool(u"CreateIfNotExists", &T::GetCreateIfNotExists, &T::SetCreateIfNotExists).Default(false);
  b.Enum<TQLWriteToPos>(u"WriteToPosition", &T::GetWriteToPosition, &T::SetWriteToPosition).Default(toEnd);
  // Not stored, and listed by GetHiddenProperties as well. The encoding that Execute works with is
  // the Encoding property below.
  b.Bool(u"Unicode", &T::GetUnicode, &T::SetUnicode).Stored(false);
  b.Bool(u"IgnoreNoContent", &T::GetIgnoreNoContent, &T::SetIgnoreNoContent).Default(true);
  b.Bool(u"ExpandVariables", &T::GetExpandVariables, &T::SetExpandVariables).Default(true);
  // ANSI here, but UTF8 in the create action, so the same non-ASCII text can end up as different
  // bytes when both actions are left at their defaults.
  b.Enum<TEncodingType>(u"Encoding", &T::GetEncoding, &T::SetEncoding).Default(ANSI);
  b.Bool(u"WriteBOM", &T::GetWriteBOM, &T::SetWriteBOM).Default(true);
}

QL_DEFINE_CLASS(TQLReadTextFileAction, TQLAction) {
  using T = TQLReadTextFileAction;
  b.SerializeAs(u"action.textfile.read");
  b.String(u"FileName", &T::GetFileName, &T::SetFileName);
  b.String(u"QLVariable", &T::GetQLVariable, &T::SetQLVariable).TypeName(u"TVariableName");
  b.Bool(u"PutContentsInVar", &T::GetPutContentsInVar, &T::SetPutContentsInVar).Default(false);
  b.Bool(u"EscapeVariables", &T::GetEscapeVariables, &T::SetEscapeVariables).Default(true);
  b.Bool(u"AllowSharedReading", &T::GetAllowSharedReading, &T::SetAllowSharedReading).Default(false);
}

QL_DEFINE_CLASS(TConcatAction, TQLAction) {
  using T = TConcatAction;
  b.SerializeAs(u"action.files.concat");
  b.String(u"SourceFile1", &T::GetSourceFile1, &T::SetSourceFile1);
  b.String(u"SourceFile2", &T::GetSourceFile2, &T::SetSourceFile2);
  b.String(u"DestinationFile", &T::GetDestinationFile, &T::SetDestinationFile);
  b.Enum<TDestExistsAct>(u"DestExistsAction", &T::GetDestExistsAction, &T::SetDestExistsAction).Default(FailIfExists);
}

// The info is a function-local static: it is built on the first call and lives until the program
// ends, so the returned reference stays valid for callers that keep it.
const TQLActionTypeInfo& TQLCreateTextFileAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Create Text File", u"New", false};
  return info;
}

const TQLActionTypeInfo& TQLWriteToTextFileAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Write to Text File", u"append", false};
  return info;
}

const TQLActionTypeInfo& TQLReadTextFileAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Read Text File", String(), false};
  return info;
}

const TQLActionTypeInfo& TConcatAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Concatenate Files", u"join", false};
  return info;
}

// A value outside the named cases falls through to ANSI, so the result does not depend on the enum
// holding a listed value.
const TEncoding* EncodingOf(TEncodingType type) {
  switch (type) {
    case UTF8: return TEncoding::UTF8();
    case UTF16: return TEncoding::Unicode();
    case UFT16BE: return TEncoding::BigEndianUnicode();
    default: return TEncoding::ANSI();
  }
}

namespace {

void AddTextLines(TStringList& list, std::initializer_list<const Char*> lines) {
  for (const Char* line : lines) list.Add(line);
}

String NamePart(const String& path) { return FromUtf8(winfiles::ExtractName(ToPath(path))); }

// False for a directory as well as for a missing path, so a folder given as a source file is
// reported as a file that does not exist.
bool Exists(const std::string& path) {
  TFileStatus status;
  return CurrentFileSystem().Stat(path, status) && !status.IsDirectory();
}

// The encoding that an existing file's byte-order mark names, ANSI without one, and the mark's length.
const TEncoding* MarkedEncoding(const std::string& bytes, size_t& markLength) {
  // Starts as null and is filled in by the call, so the action's own Encoding setting has no say
  // in how an existing file is read.
  const TEncoding* encoding = nullptr;
  markLength = TEncoding::GetBufferEncoding(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), encoding,
                                            TEncoding::ANSI());
  return encoding;
}

void AppendBytes(std::string& out, const TBytes& bytes) { out.append(bytes.begin(), bytes.end()); }

}  // namespace

// ---- create -----------------------------------------------------------------------------------

String TQLCreateTextFileAction::GetFormattedDescription() const {
  return u"Create Text File [ " + NamePart(FNewFileName) + u" ]";
}

// The base class's entries come first, then a bracketed heading and Name=Label pairs. The left
// side has to match a property name registered in QL_DEFINE_CLASS, so a renamed property needs a
// change in both places, and in the help below.
void TQLCreateTextFileAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  AddTextLines(alias,
               {u"[Create Text File]", u"FileContents=File Contents", u"OverwriteExisting=Overwrite Existing File",
                u"NewFileName=New Filename", u"CreateDirectory=Create Directory if required"});
}

void TQLCreateTextFileAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  AddTextLines(desc, {u"FileContents=This text will be written to the file.  Any variables used will be expanded.",
                      u"OverwriteExisting=Overwrite existing file if it already exists",
                      u"NewFileName=The location and name of the new file",
                      u"CreateDirectory=Automatically create any directories if required"});
}

// Looks at the property as typed, before expansion: a name that consists of nothing but a variable
// passes here, whatever the variable holds at run time.
bool TQLCreateTextFileAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (!FNewFileName.empty()) return true;
  error->AddError(u"New File Name", u"New filename has not been set", nullptr);
  return false;
}

// Goes from the name to the folders, then to the check for an existing file, then to the contents,
// and writes last. Each failure is logged and returns false before the file itself is touched,
// except for a failure of the write.
bool TQLCreateTextFileAction::Execute() {
  String fileName, contents;
  if (!TryExpandExpression(u"Text file path/name", FNewFileName, fileName, true)) return false;
  const std::string path = ToPath(fileName);
  if (FCreateDirectory) {
    const std::string dir = SpecDir(path);
    int error = 0;
    // A bare file name has no directory part, and then there is nothing to create.
    if (!dir.empty() && !winfiles::ForceDirectories(dir, error)) {
      LogError(u"Failed to create directory \"" + Shown(dir) + u"\": " + winfiles::ErrorText(error));
      return false;
    }
  }
  if (Exists(path)) {
    if (!FOverwriteExisting) {
      LogError(u"ERROR - File already exists: " + fileName);
      return false;
    }
    LogInfo(u"Existing file found and will be overwritten");
  }
  // Expanded after the existence check, so a file that may not be overwritten ends the action
  // without evaluating the contents. If the expansion fails, an existing file keeps its text, but
  // folders made above remain.
  if (!TryExpandExpression(u"File Contents", FFileContents, contents, false)) return false;
  try {
    WriteTextFile(path, contents, EncodingOf(FEncoding), FWriteBOM);
  } catch (const std::exception& e) {
    LogError(u"File creation failed: " + MessageOf(e));
    return false;
  }
  return true;
}

// ---- write ------------------------------------------------------------------------------------

String TQLWriteToTextFileAction::GetFormattedDescription() const { return GetActionName() + u" [" + FFileName + u"]"; }

void TQLWriteToTextFileAction::GetHiddenProperties(TStringList& props) { props.Add(u"Unicode"); }

void TQLWriteToTextFileAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  AddTextLines(alias, {u"[Write to Text File]", u"NewContent=New content", u"CreateIfNotExists=Create file missing",
                       u"FileName=Filename", u"WriteToPosition=Write Position"});
}

void TQLWriteToTextFileAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  AddTextLines(desc,
               {u"NewContent=This text will be written to the file.  Any variables used will be expanded.",
                u"CreateIfNotExists=Create the file if it doesn't exist", u"FileName=The location and name of the file",
                u"WriteToPosition=Specify either Start or End to write the new content to"});
}

bool TQLWriteToTextFileAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (!FFileName.empty()) return true;
  error->AddError(u"File Name", u"New filename has not been set", nullptr);
  return false;
}

// Reads the whole file, adds to the bytes in memory and replaces the file with the result. A file
// holding "a" and the content "b" gives "a\r\nb". The configured Encoding counts just for an empty
// file, which also gets no line break in front; otherwise the file's own mark decides, so that old
// and new text agree.
void TQLWriteToTextFileAction::Append(const std::string& path, const String& content) {
  std::string bytes = CurrentFileSystem().ReadFile(path);
  const TEncoding* encoding = EncodingOf(FEncoding);
  if (!bytes.empty()) {
    size_t mark = 0;
    // The mark's length is not needed here: the old bytes stay in front as they are, mark
    // included.
    encoding = MarkedEncoding(bytes, mark);
    AppendBytes(bytes, encoding->GetBytes(u"\r\n"));
  }
  AppendBytes(bytes, encoding->GetBytes(content));
  CurrentFileSystem().ReplaceFile(path, bytes);
}

// The old text follows the new one byte for byte, so that nothing of it is re-encoded (and lost).
void TQLWriteToTextFileAction::Prepend(const std::string& path, const String& content) {
  std::string old;
  try {
    old = CurrentFileSystem().ReadFile(path);
  } catch (const std::exception& e) {
    // Rethrown with the step that failed in the message; Execute catches it and logs the text.
    throw Exception(u"Could not open target file for writing : " + MessageOf(e));
  }
  const TEncoding* encoding = EncodingOf(FEncoding);
  size_t mark = 0;
  if (!old.empty()) encoding = MarkedEncoding(old, mark);
  std::string bytes;
  // The mark has to stay at the very start, so it is written anew here and the old one is left out
  // below. For a UTF-8 file with a 3-byte mark and the text "old", the content "new" gives mark,
  // "new", CR LF, and the old bytes from offset 3 on.
  AppendBytes(bytes, encoding->GetPreamble());
  AppendBytes(bytes, encoding->GetBytes(content));
  // A file that is empty or holds nothing but its mark has no text to set apart, so it gets no
  // line break after the new content.
  if (old.size() > mark) {
    AppendBytes(bytes, encoding->GetBytes(u"\r\n"));
    bytes.append(old, mark, std::string::npos);
  }
  CurrentFileSystem().ReplaceFile(path, bytes);
}

bool TQLWriteToTextFileAction::Execute() {
  String fileName, content;
  if (!TryExpandExpression(u"File location", FFileName, fileName, true)) return false;
  // With expansion off, the content goes out exactly as typed, variable markers included.
  if (FExpandVariables) {
    if (!TryExpandExpression(u"Content", FNewContent, content, false)) return false;
  } else {
    content = FNewContent;
  }
  // Tested after expansion, because an expression can come out empty. This happens before the file
  // is looked at, so with IgnoreNoContent on the action succeeds without creating a missing file,
  // even when CreateIfNotExists is set.
  if (content.empty()) {
    if (FIgnoreNoContent) {
      LogWarning(u"Nothing to write");
      return true;
    }
    LogError(u"Nothing to write");
    return false;
  }
  const std::string path = ToPath(fileName);
  String word;
  try {
    if (Exists(path)) {
      // The position also settles the encoding. Append and Prepend follow the mark of a file that
      // has content, whereas overwriting uses Encoding and WriteBOM, as for a new file.
      switch (FWriteToPosition) {
        case toEnd:
          Append(path, content);
          word = u"end";
          break;
        case toOverwrite:
          // Written beside the file and renamed over it: a failure keeps the old text.
          WriteTextFile(path, content, EncodingOf(FEncoding), FWriteBOM);
          word = u"beginning";
          break;
        // Takes the start position and any value that is not one of the two cases above.
        default:
          Prepend(path, content);
          word = u"beginning";
          break;
      }
    } else {
      if (!FCreateIfNotExists) {
        LogError(u"ERROR - File doesn't exist: " + fileName);
        return false;
      }
      LogInfo(u"New file will be created because it currently does not exist");
      WriteTextFile(path, content, EncodingOf(FEncoding), FWriteBOM);
    }
  } catch (const std::exception& e) {
    LogError(u"Error writing to text file:");
    LogError(MessageOf(e));
    return false;
  }
  // A new file has no position to name.
  LogSuccess(word.empty() ? u"Written new content to new text file " + fileName
                          : u"Written new content to " + word + u" of text file " + fileName);
  return true;
}

// ---- read -------------------------------------------------------------------------------------

String TQLReadTextFileAction::GetFormattedDescription() const {
  return u"Read Text File [ " + NamePart(FFileName) + u" ]";
}

void TQLReadTextFileAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  AddTextLines(alias, {u"[Read Text File]", u"FileName=File Name", u"QLVariable=Variable",
                       u"PutContentsInVar=Put File Contents in Variable", u"EscapeVariables=Escape Variables"});
}

void TQLReadTextFileAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  AddTextLines(desc, {u"FileName=Name of file to read", u"QLVariable=Variable to hold contents of file",
                      u"PutContentsInVar=Put the contents of the file into a variable",
                      u"EscapeVariables=All variable markers will be escaped in the text. Turned off, %-expressions in "
                      u"the file run wherever the variable is expanded, with the build's rights, so leave it on for "
                      u"files you do not control."});
}

bool TQLReadTextFileAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (!FFileName.empty()) return true;
  error->AddError(u"File Name", u"Filename has not been set", nullptr);
  return false;
}

void TQLReadTextFileAction::AddActionScripts() {
  TQLAction::AddActionScripts();
  // The new script goes straight through InitialiseScriptParams, so it has its parameters before
  // anyone edits or runs it.
  InitialiseScriptParams(AddScript(u"OnReadLine"));
}

void TQLReadTextFileAction::InitialiseScriptParams(const IQLActionScriptPtr& script) {
  TQLAction::InitialiseScriptParams(script);
  // A null script, or one with another name, gets just what the base class sets up. The name is
  // compared without regard to case.
  if (!script || !SameText(script->GetName(), u"OnReadLine")) return;
  IQLActionScriptParamsPtr params = script->Params();
  // Adds a parameter when it is missing, so calling this again for the same script does not double
  // Action or LineText.
  for (const Char* name : {u"Action", u"LineText"})
    if (!params->GetItemByName(name)) params->Add(name, ptConst);
}

// Reads the whole file once and offers the text to two independent uses: a variable, and the
// OnReadLine script called line by line. Either, both or neither may be set up; with neither, the
// action still succeeds if the file can be read.
bool TQLReadTextFileAction::Execute() {
  String fileName;
  if (!TryExpandExpression(u"FileName", FFileName, fileName, true)) return false;
  const std::string path = ToPath(fileName);
  if (!Exists(path)) {
    LogError(u"ERROR - File does not exists: " + fileName);
    return false;
  }
  LogInfo(u"Reading file...");
  try {
    const String text = ReadTextFile(path, TDetect::Bytes).Text;
    if (!FQLVariable.empty() && FPutContentsInVar) {
      String value;
      value.reserve(text.size());
      // Leaves NUL characters out of the variable's value. The script loop below works from the
      // original text, so its lines are neither stripped of them nor escaped.
      for (Char c : text)
        if (c != 0) value += c;
      if (FEscapeVariables) {
        LogInfo(u"Escaping variables...");
        // Doubles the markers so that a later expansion gives back the file's own text: "50% $(X)"
        // is stored as "50%% $$(X)". Neither replacement produces the other's search text, so the
        // second does not disturb the first.
        value = FastReplace(FastReplace(value, u"%", u"%%", true), u"$(", u"$$(", true);
      }
      // Set before the lines are run, so the variable already has its value during the script, and
      // keeps it if the script fails.
      SetVariable(FQLVariable, Variant(value));
    }
    IQLActionScriptPtr script = FindMadeScript(u"OnReadLine");
    // A script of nothing but white space counts as none, which saves splitting the text and one
    // call for each line.
    if (script && !Trim(script->GetScript()).empty()) {
      IQLActionScriptParamsPtr params = script->Params();
      // This shared pointer keeps the action alive for as long as the script loop runs.
      auto self = std::dynamic_pointer_cast<TObject>(shared_from_this());
      // The action is the same for the whole file, so it is set once here; LineText changes and is
      // set before each call. Both lookups allow for a parameter that is not there.
      if (auto p = params->GetItemByName(u"Action"))
        p->SetValue(CoreScriptingService()->GetDispatchWrapper(self, false));
      for (const String& line : SplitLines(text)) {
        if (auto p = params->GetItemByName(u"LineText")) p->SetValue(Variant(line));
        Variant result;
        // The first line whose script fails ends the loop: the exception goes to the handler
        // below, and the action fails without running the remaining lines. The script's result
        // value is not used.
        if (!ExecuteScript(script->GetName(), result)) throw Exception(u"The OnReadLine script failed.");
      }
    }
  } catch (const std::exception& e) {
    LogError(u"Failed to read from text file:");
    LogError(MessageOf(e));
    return false;
  }
  LogSuccess(u"Successfully read file " + fileName);
  return true;
}

// ---- concatenate ------------------------------------------------------------------------------

String TConcatAction::GetFormattedDescription() const {
  // Builds the part between source 1 and the last arrow. With a.txt, b.txt and c.txt it reads
  // "a.txt + b.txt > c.txt", or "a.txt + b.txt >> c.txt" when appending. Without a second source,
  // appending gives "a.txt >> c.txt", and the other choices show the gap as "a.txt + ? > c.txt".
  String middle;
  if (!FSourceFile2.empty())
    middle = u"+ " + FSourceFile2 + u" " + (FDestExistsAction == AppendIfExists ? u">" : u"");
  else
    middle = FDestExistsAction == AppendIfExists ? u">" : u"+ ? ";
  String text = Format(u"%s [%s %s> %s]", GetActionName(), FSourceFile1, middle, FDestinationFile);
  // Too long: the folders go, first source 1's, then source 2's, then the destination's.
  for (const String* file : {&FSourceFile1, &FSourceFile2, &FDestinationFile}) {
    // Tested before each file, so shortening stops once the text is down to 100 units and the
    // remaining folders are kept. After the third file the text is returned whatever its length.
    if (text.size() <= 100) break;
    const String dir = FromUtf8(winfiles::ExtractDir(ToUtf8(*file)));
    if (!dir.empty()) text = FastReplace(text, dir, u"", true);
  }
  return text;
}

void TConcatAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  AddTextLines(alias, {u"[Concatenate Files]]", u"SourceFile1=Source File 1", u"SourceFile2=Source File 2",
                       u"DestinationFile=Destination File", u"DestExistsAction=If Destination Exists"});
}

void TConcatAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  AddTextLines(desc, {u"SourceFile1=Source file 1 path/name",
                      u"SourceFile2=Source file 2 path/name (optional if appending to destination file)",
                      u"DestinationFile=Destination file path/name",
                      u"DestExistsAction=The action to take if the destination file already exists, either Fail the "
                      u"action, append to the destination file, or overwrite destination file."});
}

// Reports both missing names in one go instead of stopping at the first. An empty source 2 is no
// error here, since appending allows it; Execute decides on that once the names are expanded.
bool TConcatAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool ok = true;
  if (FSourceFile1.empty()) {
    error->AddError(u"Source File 1", u"Source file 1 has not been set", nullptr);
    ok = false;
  }
  if (FDestinationFile.empty()) {
    error->AddError(u"Destination File", u"The destination file has not been set", nullptr);
    ok = false;
  }
  return ok;
}

bool TConcatAction::Execute() {
  String source1, source2, destination;
  if (!TryExpandExpression(u"Source filename", FSourceFile1, source1, false)) {
    LogError(u"Error expanding source 1 filename");
    return false;
  }
  // The names are tested again after expansion, because an expression that passed Validate can
  // still come out empty.
  if (source1.empty()) {
    LogError(u"Source 1 filename is blank.");
    return false;
  }
  if (!Exists(ToPath(source1))) {
    LogError(u"Source 1 file does not exist : " + source1);
    return false;
  }
  if (!TryExpandExpression(u"Source filename", FSourceFile2, source2, false)) {
    LogError(u"Error expanding source 2 filename");
    return false;
  }
  // A join needs two inputs: two source files, or one source and the destination's present
  // content.
  if (source2.empty() && FDestExistsAction != AppendIfExists) {
    LogError(u"Source 2 filename is blank. It can only be blank if appending to an existing file.");
    return false;
  }
  if (!source2.empty() && !Exists(ToPath(source2))) {
    LogError(u"Source 2 file does not exist : " + source2);
    return false;
  }
  if (!TryExpandExpression(u"Destination filename", FDestinationFile, destination, false)) {
    LogError(u"Error expanding destination filename");
    return false;
  }
  if (destination.empty()) {
    LogError(u"Destination filename is blank.");
    return false;
  }
  const std::string target = ToPath(destination);
  // Asked once and kept: the same answer decides whether to fail, whether to read the old content,
  // and how a failed write is worded.
  const bool existed = Exists(target);
  if (existed && FDestExistsAction == FailIfExists) {
    LogError(u"Destination file exists: " + destination);
    return false;
  }
  // Everything is read before the destination is written, which is replaced in one step.
  std::string bytes;
  // The order of this table is the order of the output. With D in the destination, A in source 1
  // and B in source 2, appending gives DAB and overwriting gives AB. The bytes are joined
  // undecoded, with nothing put between them, so the files need not be text.
  const std::pair<const String*, bool> reads[] = {{&destination, existed && FDestExistsAction == AppendIfExists},
                                                  {&source1, true},
                                                  {&source2, !Trim(source2).empty()}};
  std::vector<std::pair<String, size_t>> copied;
  for (const auto& [file, wanted] : reads) {
    if (!wanted) continue;
    try {
      const std::string part = CurrentFileSystem().ReadFile(ToPath(*file));
      // Compares addresses, not names: the destination's old content is left out of the report,
      // but a source that names the same file as the destination is still listed.
      if (file != &destination) copied.emplace_back(*file, part.size());
      bytes += part;
    } catch (const std::exception& e) {
      LogError(u"Failed to open " + *file);
      LogError(u"Error: " + MessageOf(e));
      // Nothing has been written yet, so a file that cannot be read leaves the destination as it
      // was.
      return false;
    }
  }
  try {
    CurrentFileSystem().ReplaceFile(target, bytes);
  } catch (const std::exception& e) {
    LogError((existed ? u"Failed to open " : u"Failed to create ") + destination);
    LogError(u"Error: " + MessageOf(e));
    return false;
  }
  // Reported after the replacement has succeeded, so the log does not claim copied bytes for a
  // write that failed.
  for (const auto& [file, size] : copied)
    LogInfo(u"Copied " + IntToStr(static_cast<int64_t>(size)) + u" bytes from " + file);
  LogSuccess(u"Concatenation completed, destination file: " + destination);
  return true;
}

}  // namespace ql::filepack

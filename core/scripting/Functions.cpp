// The global script functions, the script constants and the script members of actions.
#include "core/scripting/Functions.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iterator>
#include <thread>

#include "core/actions/Base.h"
#include "core/builtinactions/SetStatusAndProgressActions.h"
#include "core/process/CommandLine.Builder.h"
#include "core/process/RunProcess.h"
#include "core/foundation/Crypto.h"
#include "core/foundation/IniFile.h"
#include "core/foundation/Path.h"
#include "core/foundation/Utils.h"
#include "core/reflection/ActionCtx.h"
#include "core/reflection/MethodTable.h"
#include "core/appservices/scripting/DispatchWrapper.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Provides the global functions scripts can call, and registers them with the scripting service
// along with the script constants and the action methods scripts may use. A call takes two steps:
// GetIDOfName turns the name into a position in kFunctions plus one, and InvokeMethodOrGet takes
// that id, checks the argument count and runs the entry. The entries index their arguments
// unchecked and rely on that count. The variables below are hooks shared by the whole process;
// while one is unset, its function either raises or does nothing, as its entry decides.
TSetMainFormCaptionMethod SetCaptionMethod;
TQLCopyToClipBoard QLCopyToClipBoardMethod;
TQLGetClipBoardText QLGetClipBoardTextMethod;
TSaveProjectMethod SaveProjectFromScriptMethod;
TSetBuildStatusMethod SetBuildStatusMethod;
TQLMessageBoxMethod QLMessageBoxMethod;

QL_DEFINE_CLASS(TGlobalScriptFunctionsWrapper, TObject) {}

namespace {

QL_DECLARE_EXCEPTION(EFileNotFoundException, Exception);

using TArgs = std::vector<Variant>;
using TFunction = Variant (*)(const TArgs& args);

// Never returns. The entries rely on this when they call a hook right after testing it.
[[noreturn]] void NotAvailable() { throw Exception(kNotAvailableFromCommandLine); }

// ---- texts of paths, as the run-time library cuts them ----

bool IsDelimiter(Char c) { return c == u'/' || c == u'\\'; }
// The colon counts as well, so that "C:name.txt" is cut after the drive.
bool IsDriveOrPathDelimiter(Char c) { return IsDelimiter(c) || c == u':'; }

// The index just past the last delimiter, or 0 without one. Cutting there splits a path in two
// without loss: "/a/b.txt" gives 3, hence "/a/" and "b.txt".
size_t AfterLastDelimiter(const String& path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsDriveOrPathDelimiter(path[i - 1])) return i;
  return 0;
}

// The index of the last dot in the file name, or npos. For "x.tar.gz" it is 5, so the extension is
// ".gz"; a name such as ".profile" is all extension.
size_t ExtensionStart(const String& path) {
  for (size_t i = path.size(); i > 0; --i) {
    // Stopping here keeps a dot in a folder's name from counting: "/a.b/c" has no extension.
    if (IsDriveOrPathDelimiter(path[i - 1])) break;
    if (path[i - 1] == u'.') return i - 1;
  }
  return String::npos;
}

// "C:\dir" gives "C:", "\\server\share\dir" gives "\\server\share", and a path of neither form
// gives an empty text.
String ExtractFileDrive(const String& path) {
  if (path.size() >= 2 && path[1] == u':') return path.substr(0, 2);
  if (path.size() >= 2 && IsDelimiter(path[0]) && IsDelimiter(path[1])) {
    // \\server\share: the text up to the delimiter after the share name.
    size_t i = 2;
    int parts = 0;
    while (i < path.size()) {
      // The first delimiter ends the server name and the second ends the share name. The loop
      // breaks before stepping over the second, so it is left out of the result. With fewer
      // delimiters the whole path is returned.
      if (IsDelimiter(path[i]) && ++parts == 2) break;
      ++i;
    }
    return path.substr(0, i);
  }
  return String();
}

// The extension must bring its own dot, and an empty one removes the old. A path without an
// extension gets the new one appended.
String ChangeFileExt(const String& path, const String& extension) {
  const size_t dot = ExtensionStart(path);
  return (dot == String::npos ? path : path.substr(0, dot)) + extension;
}

// An empty path becomes "/".
String IncludeTrailingPathDelimiter(const String& path) {
  return !path.empty() && IsDelimiter(path.back()) ? path : path + u"/";
}

// Takes off one delimiter only: "a//" becomes "a/", and "/" becomes empty.
String ExcludeTrailingPathDelimiter(const String& path) {
  return !path.empty() && IsDelimiter(path.back()) ? path.substr(0, path.size() - 1) : path;
}

// Only backslashes count here, unlike in ExtractFileDrive, which also accepts forward slashes.
bool IsUNC(const String& path) { return path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\'; }

// ---- version numbers ----

// The dot-separated part at `index` (0-based); with `rest`, everything from that part on.
// Empty when the text has fewer than `minDots` dots.
String VersionPart(const String& value, size_t index, size_t minDots, bool rest) {
  std::vector<size_t> dots;
  for (size_t i = 0; i < value.size(); ++i)
    if (value[i] == u'.') dots.push_back(i);
  if (dots.size() < minDots) return String();
  // Reading dots[index - 1] needs at least index dots. Callers must therefore pass a minDots no
  // smaller than index, as the four Extract functions do.
  const size_t begin = index == 0 ? 0 : dots[index - 1] + 1;
  // When index equals the number of dots, the part is the last one and runs to the end of the
  // text.
  if (rest || index >= dots.size()) return value.substr(begin);
  return value.substr(begin, dots[index] - begin);
}

TCryptoAlgorithm AlgorithmOf(const Variant& value) {
  const int algorithm = value.AsInteger();
  // Checked before the cast, so that no number without an enumerator reaches the crypto routines.
  if (algorithm != 0 && algorithm != 1) throw Exception(u"Unknown encryption algorithm: " + IntToStr(algorithm));
  return static_cast<TCryptoAlgorithm>(algorithm);
}

// Serves both RunProcess and ScriptRunProcess. A script gets the output only when the exit code is
// 0; any other code raises with just the number, and the collected output is dropped.
Variant RunProgram(const TArgs& a) {
  TStringList output;
  // Without this the returned text would end in a line break after its last line.
  output.SetTrailingLineBreak(false);
  const uint32_t code = RunProcess(a[0].AsString(), a[1].AsString(), a[2].AsBoolean(), a[3].AsBoolean(),
                                   a[4].AsString(), &output, nullptr);
  if (code != 0) throw Exception(u"Error running process, exit code: " + UIntToStr(code));
  return Variant(output.Text());
}

// What a procedure answers (`x = QLSetCaption("y")`): Null, as the action members' procedures do.
Variant NoResult() { return Variant::Null(); }

// ArgCount is the exact number of arguments, not a minimum, and Call may read that many without
// checking. Call is a plain function pointer, so the lambdas in the table can't capture anything.
struct TFunctionEntry {
  const Char* Name;
  size_t ArgCount;
  TFunction Call;
};

// The members in DispID order (DispID = position + 1).
const TFunctionEntry kFunctions[] = {
    {u"BrowseForDirectory", 2, [](const TArgs&) { return Variant(String()); }},
    {u"BrowseForFile", 4, [](const TArgs&) { return Variant(String()); }},
    {u"MessageBox", 3,
     [](const TArgs& a) {
       if (!QLMessageBoxMethod) NotAvailable();
       return Variant(QLMessageBoxMethod(a[0].AsString(), a[1].AsString(), a[2].AsInteger()));
     }},
    {u"alert", 1,
     [](const TArgs& a) {
       String text;
       try {
         // The conversion error is caught so that alert still shows a box for a value that has no
         // text form. Other exceptions pass through.
         text = a[0].AsString();
       } catch (const EVariantTypeCastError&) {
         text = u"Error converting Variant value to string";
       }
       if (!QLMessageBoxMethod) NotAvailable();
       // The 0 is the value scripts know as mbOK.
       QLMessageBoxMethod(text, u"Quillon", 0);
       return NoResult();
     }},
    {u"QLSetCaption", 1,
     [](const TArgs& a) {
       // Without a hook the caption is silently ignored, so a script that sets it also runs where
       // there is no window. MessageBox raises in that case because a script needs its answer.
       if (SetCaptionMethod) SetCaptionMethod(a[0].AsString());
       return NoResult();
     }},
    {u"GetErrorMessage", 1, [](const TArgs& a) { return Variant(SysErrorMessage(a[0].AsInteger())); }},
    {u"SetEstimatedProgressTotal", 1,
     [](const TArgs& a) {
       // The hook is fetched once into a local, so the one tested is the one called.
       if (TEstimatedProgressTotalMethod hook = GetEstimatedProgressTotalMethod()) hook(a[0].AsInteger());
       return NoResult();
     }},
    {u"SetBuildStatusMethod", 1,
     [](const TArgs& a) {
       if (SetBuildStatusMethod) SetBuildStatusMethod(a[0].AsString());
       return NoResult();
     }},
    {u"SetBuildStatusMethodEx", 5,
     [](const TArgs& a) {
       // The third argument is read as 64 bits before it is narrowed, because the upper half of
       // the unsigned 32-bit range does not fit an int: 4294967295 arrives whole.
       if (TBuildStatusMethodEx hook = GetBuildStatusMethodEx())
         hook(a[0].AsString(), a[1].AsBoolean(), static_cast<uint32_t>(a[2].AsInt64()), a[3].AsBoolean(),
              a[4].AsBoolean());
       return NoResult();
     }},
    {u"SaveProject", 0,
     [](const TArgs&) {
       if (!SaveProjectFromScriptMethod) NotAvailable();
       SaveProjectFromScriptMethod();
       return NoResult();
     }},
    {u"Sleep", 1,
     [](const TArgs& a) {
       const int ms = a[0].AsInteger();
       // Zero and negative times return at once. Otherwise the calling thread is blocked for the
       // whole time.
       if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
       return NoResult();
     }},
    {u"ExtractMajorVer", 1,
     [](const TArgs& a) { return Variant(TGlobalScriptFunctionsWrapper::ExtractMajorVer(a[0].AsString())); }},
    {u"ExtractMinorVer", 1,
     [](const TArgs& a) { return Variant(TGlobalScriptFunctionsWrapper::ExtractMinorVer(a[0].AsString())); }},
    {u"ExtractReleaseVer", 1,
     [](const TArgs& a) { return Variant(TGlobalScriptFunctionsWrapper::ExtractReleaseVer(a[0].AsString())); }},
    {u"ExtractBuildVer", 1,
     [](const TArgs& a) { return Variant(TGlobalScriptFunctionsWrapper::ExtractBuildVer(a[0].AsString())); }},
    {u"GetValueFromIniFile", 4,
     [](const TArgs& a) {
       TOrvelIniFile ini(a[0].AsString());
       return Variant(ini.ReadString(a[1].AsString(), a[2].AsString(), a[3].AsString()));
     }},
    {u"SetValueInIniFile", 4,
     [](const TArgs& a) {
       TIniFile ini(a[0].AsString());
       ini.WriteString(a[1].AsString(), a[2].AsString(), a[3].AsString());
       return NoResult();
     }},
    {u"ExpandRelativePath", 2,
     [](const TArgs& a) {
       const String path = a[0].AsString(), dir = a[1].AsString();
       // One UNC path among the two is enough to set the last argument.
       return Variant(TPathUtils::ExpandRelativePath(path, dir, IsUNC(path) || IsUNC(dir)));
     }},
    {u"ExtractRelativePath", 2,
     [](const TArgs& a) { return Variant(TPathUtils::ExtractRelativePath(a[0].AsString(), a[1].AsString())); }},
    {u"CanonicalizePath", 1, [](const TArgs& a) { return Variant(TPathUtils::CompressRelativePath(a[0].AsString())); }},
    {u"CanonicalizePathWithBase", 2,
     [](const TArgs& a) { return Variant(TPathUtils::CompressRelativePath(a[0].AsString(), a[1].AsString())); }},
    {u"QLFormatDateTime", 2, [](const TArgs& a) { return Variant(FormatDateTime(a[0].AsString(), a[1].AsDate())); }},
    {u"RunProcess", 5, RunProgram},
    {u"ScriptRunProcess", 5, RunProgram},
    {u"StrToDate", 1, [](const TArgs& a) { return Variant(DateOf(StrToDateTime(a[0].AsString()))); }},
    {u"StrToDateTime", 1, [](const TArgs& a) { return Variant(StrToDateTime(a[0].AsString())); }},
    {u"SetImpersonationLevel", 1,
     [](const TArgs&) -> Variant {
       // There are no remote automation proxies on this platform to set a security blanket on.
       throw Exception(u"SetImpersonationLevel is not supported on this platform");
     }},
    {u"GetClipBoardText", 0,
     [](const TArgs&) {
       if (!QLGetClipBoardTextMethod) NotAvailable();
       return Variant(QLGetClipBoardTextMethod());
     }},
    {u"CopyToClipBoard", 1,
     [](const TArgs& a) {
       if (!QLCopyToClipBoardMethod) NotAvailable();
       QLCopyToClipBoardMethod(a[0].AsString());
       return NoResult();
     }},
    {u"NewGUIDString", 0, [](const TArgs&) { return Variant(NewGUIDString()); }},
    {u"ExtractFilePath", 1,
     [](const TArgs& a) {
       const String s = a[0].AsString();
       // The delimiter stays on the folder: "/a/b.txt" gives "/a/", and a bare file name gives an
       // empty text.
       return Variant(s.substr(0, AfterLastDelimiter(s)));
     }},
    {u"ExtractFileName", 1,
     [](const TArgs& a) {
       const String s = a[0].AsString();
       // A path that ends in a delimiter gives an empty name.
       return Variant(s.substr(AfterLastDelimiter(s)));
     }},
    {u"ExtractFileDrive", 1, [](const TArgs& a) { return Variant(ExtractFileDrive(a[0].AsString())); }},
    {u"ExtractFileExt", 1,
     [](const TArgs& a) {
       const String s = a[0].AsString();
       const size_t dot = ExtensionStart(s);
       // The dot belongs to the result, so it can be passed to ChangeFileExt as it is.
       return Variant(dot == String::npos ? String() : s.substr(dot));
     }},
    {u"ChangeFileExt", 2, [](const TArgs& a) { return Variant(ChangeFileExt(a[0].AsString(), a[1].AsString())); }},
    {u"IncludeTrailingPathDelimiter", 1,
     [](const TArgs& a) { return Variant(IncludeTrailingPathDelimiter(a[0].AsString())); }},
    {u"ExcludeTrailingPathDelimiter", 1,
     [](const TArgs& a) { return Variant(ExcludeTrailingPathDelimiter(a[0].AsString())); }},
    {u"ExpandFileName", 1,
     [](const TArgs& a) { return Variant(TPathUtils::ExpandRelativePath(a[0].AsString(), String(), false)); }},
    // Linux has no mapped network drives: the full path is already the network form.
    {u"ExpandUNCFileName", 1,
     [](const TArgs& a) { return Variant(TPathUtils::ExpandRelativePath(a[0].AsString(), String(), true)); }},
    {u"FileExists", 1,
     [](const TArgs& a) {
       TFileStatus status;
       // A folder answers False. The status is read only after Stat has succeeded.
       return Variant(CurrentFileSystem().Stat(ToUtf8(a[0].AsString()), status, true) && !status.IsDirectory());
     }},
    {u"GetCurrentDir", 0,
     [](const TArgs&) {
       std::string buffer(4096, '\0');
       // The call fails when the path and its closing null do not fit the 4096 bytes; the script
       // then sees the system's message.
       if (!getcwd(buffer.data(), buffer.size())) throw Exception(SysErrorMessage(errno));
       // Built from c_str so that the text ends at the null; the buffer itself keeps its full 4096
       // characters.
       return Variant(FromUtf8(buffer.c_str()));
     }},
    {u"SetCurrentDir", 1, [](const TArgs& a) { return Variant(chdir(ToUtf8(a[0].AsString()).c_str()) == 0); }},
    {u"EncryptString", 1,
     [](const TArgs& a) { return Variant(TCryptoUtils::EncryptString(TCryptoAlgorithm::Blowfish, a[0].AsString())); }},
    {u"DecryptString", 1,
     [](const TArgs& a) { return Variant(TCryptoUtils::DecryptString(TCryptoAlgorithm::Blowfish, a[0].AsString())); }},
    {u"_EncryptStringWithKey", 3,
     [](const TArgs& a) {
       return Variant(TCryptoUtils::EncryptStringWithKey(AlgorithmOf(a[0]), a[1].AsString(), a[2].AsString()));
     }},
    {u"_DecryptStringWithKey", 3,
     [](const TArgs& a) {
       return Variant(TCryptoUtils::DecryptStringWithKey(AlgorithmOf(a[0]), a[1].AsString(), a[2].AsString()));
     }},
    {u"FileToStringsObject", 1,
     [](const TArgs& a) {
       const String name = a[0].AsString();
       TFileStatus status;
       // A missing file and a folder raise the same error, before any loading starts.
       if (!CurrentFileSystem().Stat(ToUtf8(name), status, true) || status.IsDirectory())
         throw EFileNotFoundException(u"File [" + name + u"] not found");
       TStringList lines;
       lines.LoadFromFile(name);
       std::shared_ptr<IStringsObject> strings = CoStringsImpl::Create();
       // The lines are copied, so the script holds a snapshot that later changes to the file do
       // not touch.
       for (int i = 0; i < lines.Count(); ++i) strings->Add(lines[i]);
       // Cast to IDispatch, the interface through which scripts reach an object's members. The
       // cast shares ownership, so the strings outlive this function.
       return Variant(std::dynamic_pointer_cast<IDispatch>(strings));
     }},
    {u"CreateFileReader", 0, [](const TArgs&) { return Variant(CreateComObject(CLASS_FileReaderImpl)); }},
};

struct TConstant {
  const Char* Name;
  int Value;
};

// The mb values are made to be added up into the last argument of MessageBox: mbYESNOCANCEL,
// mbICONQUESTION and mbDEFBUTTON2 give 3 + 32 + 256 = 291.
const TConstant kConstants[] = {
    {u"lfXML", 0},
    {u"lfHTML", 1},
    {u"lfText", 2},
    {u"mbOK", 0},
    {u"mbOKCANCEL", 1},
    {u"mbABORTRETRYIGNORE", 2},
    {u"mbYESNOCANCEL", 3},
    {u"mbRETRYCANCEL", 5},
    {u"mbICONHAND", 16},
    {u"mbICONQUESTION", 32},
    {u"mbICONEXCLAMATION", 48},
    {u"mbICONASTERISK", 64},
    {u"mbDEFBUTTON1", 0},
    {u"mbDEFBUTTON2", 256},
    {u"mbDEFBUTTON3", 512},
    {u"mbDEFBUTTON4", 768},
    {u"TristateTrue", -1},
    {u"TristateFalse", 0},
    {u"TristateUseDefault", -2},
    {u"mrOK", 1},
    {u"mrCANCEL", 2},
    {u"mrABORT", 3},
    {u"mrRETRY", 4},
    {u"mrIGNORE", 5},
    {u"mrYES", 6},
    {u"mrNO", 7},
    {u"mrCLOSE", 8},
    {u"mrHELP", 9},
    {u"btFull", 0},
    {u"btFromCurrent", 1},
    {u"btSelected", 2},
    {u"btSelectedAndChilren", 3},
    {u"ForReading", 1},
    {u"ForWriting", 2},
    {u"ForAppending", 8},
    {u"stInformation", 0},
    {u"stSuccess", 1},
    {u"stWarning", 2},
    {u"stError", 3},
    {u"stDebug", 4},
};

// The smallest variant kind the value fits, as scripts have always seen these constants.
Variant SmallIntegerVariant(int value) {
  // So -1 and -2 become varShortInt, 64 becomes varByte and 256 becomes varWord. A new constant
  // has to lie between -128 and 65535 to fit one of these kinds.
  if (value < 0) return Variant::OfType(varShortInt, value);
  if (value <= 255) return Variant::OfType(varByte, value);
  return Variant::OfType(varWord, value);
}

// Pairs the name of an action's method with its name for scripts; GetChildAction, for example, is
// registered with ChildActions. Kind picks the registration call in RegisterScriptFunctions, and
// entries that leave it out go through RegisterMethod.
struct TActionMember {
  const Char* Method;
  const Char* ScriptName;
  TMemberType Kind = mtRttiMember;
};

const TActionMember kActionMembers[] = {
    {u"SendMessageFromScript", u"SendLogMessage", mtScriptProc},
    {u"ExpandExpressionFromScript", u"ExpandExpression", mtScriptFunc},
    {u"SetLogTitle", u""},
    {u"SetVariable", u""},
    {u"GetChildAction", u"ChildActions"},
    {u"GetParent", u"Parent"},
    {u"SendProgress", u""},
    {u"Sleep", u""},
    {u"Echo", u""},
    {u"SendMetricInt", u"SendIntegerMetric"},
    {u"SendMetricString", u"SendStringMetric"},
    {u"EncryptString", u""},
    {u"DecryptString", u""},
};

}  // namespace

String TGlobalScriptFunctionsWrapper::ExtractMajorVer(const String& value) { return VersionPart(value, 0, 1, false); }
// Two dots are required, so "1.2.3" gives "2" but "1.2" gives an empty text.
String TGlobalScriptFunctionsWrapper::ExtractMinorVer(const String& value) { return VersionPart(value, 1, 2, false); }
// Two dots are enough here, because the release may be the last part: "1.2.3" gives "3".
String TGlobalScriptFunctionsWrapper::ExtractReleaseVer(const String& value) { return VersionPart(value, 2, 2, false); }
String TGlobalScriptFunctionsWrapper::ExtractBuildVer(const String& value) { return VersionPart(value, 3, 3, true); }

// Searches the table from the front without regard to case. The id depends on the entry's
// position, so inserting or moving an entry changes the ids of others; adding at the end does not.
DISPID TGlobalScriptFunctionsWrapper::GetIDOfName(const String& name) {
  for (size_t i = 0; i < std::size(kFunctions); ++i)
    if (SameText(name, kFunctions[i].Name)) return static_cast<DISPID>(i + 1);
  return DISPID_UNKNOWN;
}

bool TGlobalScriptFunctionsWrapper::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) {
  // False tells the caller that there is no such member, and result is left as it was. The test
  // also turns away 0 and negative ids before the id is used as an index.
  if (id < 1 || id > static_cast<DISPID>(std::size(kFunctions))) return false;
  const TFunctionEntry& f = kFunctions[id - 1];
  // As a call of an action member's method: no arguments at all reach the function and fail there;
  // any other wrong count is refused (a script's "wrong number of arguments").
  if (args.empty() && f.ArgCount > 0) throw EInvocationError(u"Parameter count mismatch");
  // Must come before the call, since the entries read their arguments by fixed position.
  CheckArgCount(args, f.ArgCount);
  // Assigned only when the function returns, so one that raises leaves result unchanged.
  result = f.Call(args);
  return true;
}

std::shared_ptr<IDispatch> CreateGlobalWrapper(const TClassInfo& wrapperClass) {
  return TDispatchWrapperRegistry::CreateGlobalWrapper(wrapperClass);
}

namespace ScriptingFunctions {

void RegisterScriptFunctions() {
  InitCmdLineScriptProcs();
  std::shared_ptr<ICoreScriptingService> service = CoreScriptingService();
  const TClassInfo& action = TQLAction::StaticClassInfo();
  for (const TActionMember& m : kActionMembers) {
    if (m.Kind == mtScriptProc)
      service->RegisterScriptProc(action, m.Method, m.ScriptName);
    else if (m.Kind == mtScriptFunc)
      service->RegisterScriptFunction(action, m.Method, m.ScriptName);
    else
      service->RegisterMethod(action, m.Method, m.ScriptName);
  }
  // Registers the class, not an instance; CreateGlobalWrapper makes the object from such a class.
  service->RegisterGlobalWrapper(TGlobalScriptFunctionsWrapper::StaticClassInfo());
  // Each value passes through SmallIntegerVariant, so its variant kind depends on its size and is
  // not a plain integer.
  for (const TConstant& c : kConstants) service->RegisterConstant(c.Name, SmallIntegerVariant(c.Value));
}

}  // namespace ScriptingFunctions

}  // namespace ql

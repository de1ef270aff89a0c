// Keyword forms of the custom-action enumerations, pass phrases and the encrypted export.
#include "core/customactions/Utils.h"

#include <mutex>

#include "base/Exception.h"
#include "core/foundation/Crypto.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql {

namespace {

// The values existing encrypted packages were made with.
constexpr StringView kDefaultPassPhrase1 = u"qw!@ghtyu+PX[]%=K-9130";
constexpr StringView kDefaultPassPhrase2 = u"wert&902!~QZXC";

// Both phrases sit behind one mutex and start at the defaults, so exports work even if no settings
// are applied.
struct TPassPhrases {
  std::mutex lock;
  String first{kDefaultPassPhrase1};
  String second{kDefaultPassPhrase2};
};

// The static is built on the first call and lives until the program ends. C++ guarantees that this
// happens once even when threads race, so callers need no set-up step before taking the lock.
TPassPhrases& PassPhrases() {
  static TPassPhrases phrases;
  return phrases;
}

}  // namespace

String ExceptionText(const std::exception& e) {
  if (auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return FromUtf8(e.what());
}

// Every value other than ptInOut gives "in", so this conversion never raises.
String QLUserEventTypeToString(TQLEventParamType value) { return value == ptInOut ? u"inout" : u"in"; }

// Only letter case is forgiven: "InOut" is accepted, while "in " with a trailing blank raises. The
// error carries the text as the caller gave it, not the upper-case copy.
TQLEventParamType QLUserEventStringToType(const String& value) {
  const String upper = UpperCase(value);
  if (upper == u"IN") return ptIn;
  if (upper == u"INOUT") return ptInOut;
  throw Exception(u"Unknown QLEventParamType : " + value);
}

String QLUserActionTypeToString(TQLUserActionImplType value) {
  static const char16_t* const kNames[] = {u"Script", u"ComObject", u"DotNet", u"PowerShell"};
  // The value is used as an index, so the names must stay in the order of the enumeration. A value
  // past atRuntimeScript falls back to entry 0, "Script", rather than reading beyond the table.
  return kNames[value <= atRuntimeScript ? value : 0];
}

TQLUserActionImplType QLUserActionStringToType(const String& value) {
  const String upper = UpperCase(value);
  if (upper == u"SCRIPT") return atScript;
  if (upper == u"COMOBJECT") return atComObject;
  if (upper == u"DOTNET") return atDotNet;
  // Two keywords are read as one kind, but the name table holds only "PowerShell". Text read as
  // "RuntimeScript" is therefore written back as "PowerShell".
  if (upper == u"RUNTIMESCRIPT" || upper == u"POWERSHELL") return atRuntimeScript;
  throw Exception(u"Unknown QLUserActionType : " + value);
}

String QLUserActionBaseTypeToString(TQLUserActionBaseType value) {
  static const char16_t* const kNames[] = {u"Standard Action", u"Execute Program Action", u"Iterator Action",
                                           u"Decision Action"};
  return kNames[value <= DecisionAction ? value : 0];
}

// The blank between the words is required: "standard action" is accepted, "StandardAction" raises.
// Names from QLUserActionBaseTypeName therefore cannot be read back here.
TQLUserActionBaseType QLUserActionStringToBaseType(const String& value) {
  const String upper = UpperCase(value);
  if (upper == u"STANDARD ACTION") return StandardAction;
  if (upper == u"EXECUTE PROGRAM ACTION") return ExecuteProgramAction;
  if (upper == u"ITERATOR ACTION") return IteratorAction;
  if (upper == u"DECISION ACTION") return DecisionAction;
  throw Exception(u"Unknown QLUserActionBaseType : " + value);
}

String QLUserActionBaseTypeName(TQLUserActionBaseType value) {
  static const char16_t* const kNames[] = {u"StandardAction", u"ExecuteProgramAction", u"IteratorAction",
                                           u"DecisionAction"};
  // This table must follow the same enumeration order as the one with blanks; a value past
  // DecisionAction gives "StandardAction".
  return kNames[value <= DecisionAction ? value : 0];
}

String QLUserPropertyTypeToString(TQLUserActionPropertyType value) {
  static const char16_t* const kNames[] = {u"string", u"strings", u"integer", u"boolean", u"datetime", u"double"};
  // As an unsigned index, a negative value becomes very large, so the single test below catches
  // both ends: 5 gives "double", while 6 or -1 gives "string".
  const auto i = static_cast<size_t>(value);
  return kNames[i < 6 ? i : 0];
}

TQLUserActionPropertyType QLUserPropertyStringToType(const String& value) {
  using T = TQLUserActionPropertyType;
  const String upper = UpperCase(value);
  if (upper == u"STRING") return T::ptString;
  if (upper == u"INTEGER") return T::ptInteger;
  if (upper == u"DOUBLE") return T::ptDouble;
  if (upper == u"DATETIME") return T::ptDateTime;
  if (upper == u"BOOLEAN") return T::ptBoolean;
  if (upper == u"STRINGS") return T::ptStrings;
  throw Exception(u"Unknown QLUserActionPropertyType : " + value);
}

String ActionPackagePassPhrase1() {
  // The returned copy is made before the guard releases the lock, so the caller's text is
  // unaffected by a later change.
  std::lock_guard guard(PassPhrases().lock);
  return PassPhrases().first;
}

String ActionPackagePassPhrase2() {
  std::lock_guard guard(PassPhrases().lock);
  return PassPhrases().second;
}

// Both phrases change under one hold of the lock. The getters lock separately, so two reads around
// this call can return one old and one new phrase.
void SetActionPackagePassPhrases(const String& passPhrase1, const String& passPhrase2) {
  std::lock_guard guard(PassPhrases().lock);
  PassPhrases().first = passPhrase1;
  PassPhrases().second = passPhrase2;
}

void ExportActionPackage(IQLUserActionPackageDef& package, const String& password, const String& fileName,
                         bool useSecondPassPhrase) {
  const std::string path = ToUtf8(fileName);
  // Attributes are asked only of an existing file, so a new target passes. Testing first refuses a
  // read-only target before any work is done on the document.
  if (winfiles::FileExists(path) && (winfiles::FileGetAttr(path) & winfiles::faReadOnly) != 0)
    throw Exception(u"Cannot overwrite read only file!");
  TMemoryStream document;
  if (!package.SaveToXMLStream(document, password))
    throw Exception(u"Error exporting action package - unable to save to xml stream");
  // Saving leaves the position at the end of the document; encryption has to start from its first
  // byte.
  document.SetPosition(0);
  // The encrypted bytes are gathered in memory too, so an error while saving or encrypting is
  // raised before the target is touched.
  TMemoryStream cipher;
  TCryptoUtils::EncryptStream(document, cipher,
                              useSecondPassPhrase ? ActionPackagePassPhrase2() : ActionPackagePassPhrase1());
  // A temporary file beside the target, renamed over it once complete: a failed export leaves
  // the old file, never a cut one.
  CurrentFileSystem().ReplaceFile(
      path, std::string_view(reinterpret_cast<const char*>(cipher.Memory()), static_cast<size_t>(cipher.Size())));
}

}  // namespace ql

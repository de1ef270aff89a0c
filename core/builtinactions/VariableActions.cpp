// The variable actions.
#include "core/builtinactions/VariableActions.h"

#include <array>
#include <atomic>
#include <mutex>

#include "base/Format.h"
#include "core/interfaces/Actions.h"
#include "core/interfaces/Project.h"
#include "core/interfaces/Validation.h"
#include "core/actions/Service.h"
#include "core/foundation/Crypto.h"
#include "core/foundation/Path.h"
#include "core/foundation/SecretValues.h"
#include "core/foundation/Strings.h"
#include "core/foundation/StringTokeniser.h"
#include "core/interfaces/Variables.h"
#include "core/variables/ProjectObjects.h"
#include "core/variables/Utils.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Indexed by the numeric value of the modifier, so the order here must match the enumeration
// exactly. The first entry is empty on purpose: it stands for smNone and puts nothing before the
// bracket in the description.
constexpr std::array<const Char*, 21> kModifierStrings = {u"",
                                                          u"Trim",
                                                          u"TrimLeft",
                                                          u"TrimRight",
                                                          u"IncludeTrailingBackSlash",
                                                          u"ExcludeTrailingBackSlash",
                                                          u"ExtractFileName",
                                                          u"ExtractFilePath",
                                                          u"ExtractFileDrive",
                                                          u"ExtractFileExt",
                                                          u"ShortFileName",
                                                          u"AddQuotes",
                                                          u"AddDoubleQuotes",
                                                          u"StripQuotes",
                                                          u"Increment",
                                                          u"Deincrement",
                                                          u"LowerCase",
                                                          u"UpperCase",
                                                          u"Encrypt",
                                                          u"Decrypt",
                                                          u"RemoveFileExt"};

// Indexed by the force type in the same way; the names also appear in the description of an action
// that forces the type of an existing variable.
constexpr std::array<const Char*, 7> kForceTypeStrings = {u"Default", u"String",   u"Integer", u"Float",
                                                          u"Boolean", u"DateTime", u"Password"};

// Markers that no text converts to by chance: a text equal to one counts as no number.
constexpr int32_t kIncrementNaN = -653268;
// The number itself still works when typed: "-989898999" equals the marker, is taken as no
// integer, and is then read as a decimal number.
constexpr int32_t kIntegerNaN = -989898999;
constexpr double kFloatNaN = -0.989898999;

// Guards the modifier key below. Being local to a function, the mutex is built at first use,
// whatever the order in which other statics are set up.
std::mutex& ModifierKeyLock() {
  static std::mutex m;
  return m;
}

String& ModifierKeySetting() {
  static String value = u"pm7wz2hqs9ta@ku5rce";
  return value;
}

// Project files made on Windows carry backslashes; both separate, and a drive's colon ends one.
bool IsDelimiter(Char c) { return c == u'/' || c == u'\\' || c == u':'; }
// Unlike IsDelimiter this leaves out the colon, so "C:" does not count as ending in a separator
// and gains one when a trailing delimiter is asked for.
bool IsPathDelimiter(Char c) { return c == u'/' || c == u'\\'; }

// The index just past the last delimiter, or 0 when there is none. In "C:\src\a.txt" that is 7,
// and in "C:a.txt" it is 2, because the colon counts.
size_t AfterLastDelimiter(const String& path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsDelimiter(path[i - 1])) return i;
  return 0;
}

// This and ExtractFilePath cut at the same index, so path plus name always gives the original text
// back. The path keeps its closing delimiter: "C:\src\" and "a.txt".
String ExtractFileName(const String& path) { return path.substr(AfterLastDelimiter(path)); }
String ExtractFilePath(const String& path) { return path.substr(0, AfterLastDelimiter(path)); }

// The position of the extension's dot, or npos.
size_t ExtensionStart(const String& path) {
  // A dot before the name belongs to a folder and is ignored, so "dir.x/readme" has no extension.
  // Only the last dot counts: "a.tar.gz" gives ".gz". A name such as ".profile" is an extension as
  // a whole.
  const size_t nameStart = AfterLastDelimiter(path);
  const size_t dot = path.rfind(u'.');
  return dot != String::npos && dot >= nameStart ? dot : String::npos;
}

// The dot is part of the result. Without an extension the result is empty, where RemoveFileExt
// gives the whole path back.
String ExtractFileExt(const String& path) {
  const size_t dot = ExtensionStart(path);
  return dot == String::npos ? String() : path.substr(dot);
}

// The folder part is kept: "C:\out.d\app.exe" becomes "C:\out.d\app".
String RemoveFileExt(const String& path) {
  const size_t dot = ExtensionStart(path);
  return dot == String::npos ? path : path.substr(0, dot);
}

// "C:" of "C:\dir", "\\server\share" of a network path; nothing on a plain path.
String ExtractFileDrive(const String& path) {
  // Setting bit 0x20 turns an upper-case ASCII letter into its lower-case form, so one range test
  // covers both cases.
  if (path.size() >= 2 && path[1] == u':' && ((path[0] | 0x20) >= u'a' && (path[0] | 0x20) <= u'z'))
    return path.substr(0, 2);
  if (path.size() >= 2 && IsPathDelimiter(path[0]) && IsPathDelimiter(path[1])) {
    // The scan starts behind the two leading delimiters and stops at the second one it meets. For
    // "\\server\share\dir" the first follows the server and the second follows the share, so
    // "\\server\share" is cut out. When fewer are found, the whole path is returned.
    size_t i = 2;
    int parts = 0;
    for (; i < path.size(); ++i)
      if (IsPathDelimiter(path[i]) && ++parts == 2) break;
    return path.substr(0, i);
  }
  return String();
}

// A trailing slash or backslash is left as it is; otherwise a forward slash is added. An empty
// text becomes "/".
String IncludeTrailingDelimiter(const String& path) {
  return !path.empty() && IsPathDelimiter(path.back()) ? path : path + u"/";
}

// At most one delimiter is taken away: "dir//" becomes "dir/", and "/" becomes empty.
String ExcludeTrailingDelimiter(const String& path) {
  return !path.empty() && IsPathDelimiter(path.back()) ? path.substr(0, path.size() - 1) : path;
}

// Each item of a ";" list converted; an empty item ends the list.
String ShortFileNames(const String& value) {
  // A value without a semicolon goes to GetShortPath as it stands. In a list, each item has its
  // quotes stripped first, and the results are joined with semicolons again.
  if (value.find(u';') == String::npos) return TPathUtils::GetShortPath(value);
  String result;
  IStringTokeniserPtr tokens = CreateStringTokeniser(value);
  while (!tokens->EOL()) {
    const String item = tokens->SkipToToken(u';');
    // With "A;;B" the loop ends at the gap, and the result holds just the short form of A.
    if (item.empty()) break;
    if (!result.empty()) result += u";";
    result += TPathUtils::GetShortPath(StripQuotes(item));
    tokens->NextToken();
  }
  return result;
}

// The text of any exception: the system's own carry theirs in UTF-16.
String ErrorMessage(const std::exception& e) {
  // The cast tells the two kinds apart. Other exceptions offer only what(), which is read as
  // UTF-8.
  const auto* own = dynamic_cast<const Exception*>(&e);
  return own ? own->Message() : FromUtf8(e.what());
}

// A single reference to one variable, %NAME% or $(NAME): the name, else empty.
String SingleVariableName(const String& text) {
  // Tells Assign when a text is nothing but one reference, so that the variable can be read
  // directly. Any other text gives an empty result and goes through normal expansion.
  size_t start = 0;
  if (StartsStr(u"%", text))
    start = 1;
  else if (StartsStr(u"$(", text))
    start = 2;
  else
    return String();
  // The shortest match is an opening, one character of name and a closing character: "%A%" has 3
  // characters, which is start 1 plus 2. "%%" is too short and gives an empty result.
  if (text.size() < start + 2 || (text.back() != u'%' && text.back() != u')')) return String();
  // The length leaves out the opening and the one closing character: for "$(NAME)" that is 7 - 2 -
  // 1 = 4.
  const String name = text.substr(start, text.size() - start - 1);
  // These characters mean that the text is more than one plain name. "%A%-%B%" also starts and
  // ends with a percent sign, but its inside, "A%-%B", holds more of them, so it is left to the
  // expansion.
  for (Char c : name)
    if (c == u'%' || c == u'.' || c == u'!' || c == u')') return String();
  return name;
}

}  // namespace

// The value is used as an index without a range check, so it must be a real member of the
// enumeration.
String SetVariableModifierStrings(TQLSetVariableModifier modifier) {
  return kModifierStrings[static_cast<size_t>(modifier)];
}

String SetVariableForceType(TQLSetVariableForceType forceType) {
  return kForceTypeStrings[static_cast<size_t>(forceType)];
}

namespace {

// Every integer and every decimal number holds a digit (a hexadecimal one for the integers).
bool MayBeNumber(StringView text) {
  // A cheap filter that spares plain words the conversions and their comparisons. It must also let
  // TRUE and FALSE through, since TypedValueOf tests for those after the numbers; both pass
  // because they contain an E. A new keyword without a digit or a letter from A to F would be
  // stopped here and stay text.
  for (Char c : text)
    if ((c >= u'0' && c <= u'9') || ((c | 0x20) >= u'a' && (c | 0x20) <= u'f')) return true;
  return false;
}

// CreateValueType taking the text over.
Variant TypedValueOf(String&& text) {
  if (!MayBeNumber(text)) return Variant(std::move(text));
  // Integers are tried before decimals, so "42" becomes an integer and not 42.0, while "1.5" falls
  // through to the decimal test. A text that fits none of the types, such as "Release", comes back
  // as text.
  const int32_t asInteger = StrToIntDef(text, kIntegerNaN);
  if (asInteger != kIntegerNaN) return Variant(asInteger);
  const double asFloat = StrToFloatDef(text, kFloatNaN);
  if (asFloat != kFloatNaN) return Variant(asFloat);
  if (SameText(text, u"TRUE")) return Variant(true);
  if (SameText(text, u"FALSE")) return Variant(false);
  return Variant(std::move(text));
}

}  // namespace

// TypedValueOf moves from its argument, so it gets a copy here and the caller's text stays intact.
Variant CreateValueType(const String& text) { return TypedValueOf(String(text)); }

// The copy for the caller is made while the lock is held, so a change of the key on another thread
// cannot touch it.
String GetSetVariableModifierKey() {
  std::lock_guard<std::mutex> lock(ModifierKeyLock());
  return ModifierKeySetting();
}

// The key applies to the whole process. A text encrypted by the modifier can be read back only
// while the key that encrypted it is set.
void SetSetVariableModifierKey(const String& value) {
  std::lock_guard<std::mutex> lock(ModifierKeyLock());
  ModifierKeySetting() = value;
}

// ---- set variable -----------------------------------------------------------------------------

QL_DEFINE_CLASS(TSetVariableAction, TQLAction) {
  using T = TSetVariableAction;
  // This name and the property names below identify the action in saved projects, so renaming one
  // cuts the link to projects that already use it.
  b.SerializeAs(u"action.variable.set");
  // NewValue and Token are two forms of the same field: the first is the plain text, the second
  // its encrypted form. The Stored conditions decide which of them is written.
  b.String(u"NewValue", &T::GetNewValue, &T::SetNewValue).Stored(&T::IsNewValueStored);
  b.String(u"Token", &T::GetToken, &T::SetToken).Stored(&T::IsTokenStored);
  b.String(u"VariableName", &T::GetVariableName, &T::SetVariableName).TypeName(u"TVariableName");
  b.Enum<TQLSetVariableModifier>(u"Modifier", &T::GetModifier, &T::SetModifier).Default(smNone);
  b.Bool(u"ApplyToExisting", &T::GetApplyToExisting, &T::SetApplyToExisting).Default(false);
  b.Enum<TQLSetVariableForceType>(u"ForceType", &T::GetForceType, &T::SetForceType).Default(ftDefault);
  b.Bool(u"DoExpandExpression", &T::GetDoExpandExpression, &T::SetDoExpandExpression).Default(true);
}

const TQLActionTypeInfo& TSetVariableAction::StaticActionTypeInfo() {
  // One object for the whole process. GetFormattedDescription compares the address of the type
  // information, so that address has to stay the same from call to call.
  static const TQLActionTypeInfo info{
      u"Set Variable", u"Assign Modify Encrypt Decrypt Trim Quote Increment Decrement Lowercase Uppercase Blowfish",
      false};
  return info;
}

// Outside a project (a designer's scratch action) the project's default algorithm applies.
String TSetVariableAction::GetToken() const {
  // An empty value gives an empty token without any encryption, and SetToken turns an empty token
  // back into an empty value.
  if (FNewValue.empty()) return String();
  IQLProjectPtr project = GetProject();
  return TCryptoUtils::EncryptString(project ? project->GetCryptoAlgorithm() : TCryptoAlgorithm::Blowfish, FNewValue);
}

void TSetVariableAction::SetToken(const String& value) {
  // The edit is marked before either path below, because the kept description depends on FNewValue
  // and would be out of date after clearing it too.
  Edited();
  if (value.empty()) {
    FNewValue.clear();
    return;
  }
  IQLProjectPtr project = GetProject();
  // The algorithm must be the one that GetToken used. An action that belongs to no project yet
  // falls back to Blowfish, so a token made under another algorithm can be read only once the
  // action has its project.
  FNewValue = TCryptoUtils::DecryptString(project ? project->GetCryptoAlgorithm() : TCryptoAlgorithm::Blowfish, value);
}

void TSetVariableAction::GetPropertyAlias(TStringList& alias) {
  // The base adds its lines first and these follow. A line is a property name, an equals sign and
  // the text shown for it; the help lines below have the same form.
  TQLAction::GetPropertyAlias(alias);
  static const Char* const kLines[] = {u"[Variable]",
                                       u"NewValue=New Value",
                                       u"VariableName=Variable Name",
                                       u"Modifier=Modifier",
                                       u"ApplyToExisting=Apply To Existing",
                                       u"ForceType=Force Type",
                                       u"DoExpandExpression=Expand Expression"};
  for (const Char* line : kLines) alias.Add(line);
}

void TSetVariableAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  static const Char* const kLines[] = {
      u"NewValue=The new value to set the variable to, this may include variables (e.g %QLPROJECTDIR%/test) ",
      u"VariableName=The name of the variable to set",
      u"Modifier=Modifiers can change the value in some way - for example the Trim modifier will remove white space "
      u"from the variable on both the left and right hand side before setting the value",
      u"ApplyToExisting=The modifier is applied to the current value of the variable, rather than using the New Value",
      u"ForceType=Use this to force Quillon to set the variable as a specific type (eg. Integer, Boolean).  Use this "
      u"when the variable is going to be used in a script or the condition property of an action",
      u"DoExpandExpression=Variables in the New Value field will be expanded if this option is checked"};
  for (const Char* line : kLines) desc.Add(line);
}

// Hands out 1, 2, 3 and so on across all actions, so no two calls get the same number and 0 stays
// free for "nothing kept". That is why an action created at the address of a destroyed one is not
// mistaken for it once it has drawn its own number. Relaxed order is enough, since only uniqueness
// matters.
uint64_t TSetVariableAction::NextEdit() {
  static std::atomic<uint64_t> edits{0};
  return edits.fetch_add(1, std::memory_order_relaxed) + 1;
}

String TSetVariableAction::GetFormattedDescription() const {
  // A run asks for it several times in a row (the start record, the log title, the end): the
  // text last made on this thread is kept with the edit it was made after.
  struct TMade {
    // Compared with this, not dereferenced, so it does no harm if the action has been destroyed in
    // the meantime.
    const TSetVariableAction* Action = nullptr;
    uint64_t Edit = 0;
    const TQLActionTypeInfo* Info = nullptr;
    bool Secret = false;
    String Text;
  };
  // One slot per thread needs no lock. It holds a single text, so a thread that switches between
  // two actions makes the text anew each time.
  thread_local TMade kept;
  TMade& made = kept;  // one look-up of the thread's slot
  // Address, edit number, type information and secrecy together form the key; a change in one of
  // them causes the text to be made again.
  const TQLActionTypeInfo* info = &ActionTypeInfo();
  // The variable's type may change while the action stays as it is.
  const bool secret = !FApplyToExisting && SetsSecret();
  if (made.Action == this && made.Edit == FEdit && made.Info == info && made.Secret == secret) return made.Text;
  made.Action = nullptr;  // nothing half-made is kept should the making fail
  MakeDescription(secret, made.Text);
  made.Action = this;
  made.Edit = FEdit;
  made.Info = info;
  made.Secret = secret;
  return made.Text;
}

// True when the action forces the password type or the target variable already is a password. An
// empty name or a variable that cannot be found counts as no secret, so the value is then shown as
// typed.
bool TSetVariableAction::SetsSecret() const {
  if (FForceType == ftPassword) return true;
  IVariableNameSpacePtr nameSpace;
  const IVariablePtr variable = FVariableName.empty() ? nullptr : FindVariable(FVariableName, nameSpace);
  return variable && variable->GetIsPassword();
}

void TSetVariableAction::MakeDescription(bool secret, String& description) const {
  // Gives, for example, "Set Variable OUT to Trim[ a ]", or "Set Variable OUT to [ a ]" without a
  // modifier. The value is shown unexpanded, and a secret one is replaced by a fixed row of stars
  // whose length tells nothing.
  if (!FApplyToExisting) {
    // Made in the kept text's own buffer: a run describes one action after another.
    const StringView shown = secret ? StringView(u"*****") : StringView(FNewValue);
    const StringView modifier = kModifierStrings[static_cast<size_t>(FModifier)];
    const String& name = InternalGetActionName();
    description.clear();
    // The 9 is the fixed text: one space, four characters of " to ", two of "[ " and two of " ]".
    // The text then fits without growing the buffer again.
    description.reserve(name.size() + FVariableName.size() + modifier.size() + shown.size() + 9);
    description.append(name)
        .append(StringView(u" "))
        .append(FVariableName)
        .append(StringView(u" to "))
        .append(modifier)
        .append(StringView(u"[ "))
        .append(shown)
        .append(StringView(u" ]"));
    return;
  }
  // When the existing value is used, NewValue plays no part and is not shown, so there is nothing
  // to mask. A modifier takes precedence in the text; the force type is named only when there is
  // none.
  if (FModifier != smNone)
    description =
        InternalGetActionName() + Format(u" [ %s variable %s ]", SetVariableModifierStrings(FModifier), FVariableName);
  else
    description = u"Force variable " + FVariableName + u" to a " + SetVariableForceType(FForceType);
}

// Works on the text form of the value and logs what was done without showing the value. The
// results are text, except that Increment and Deincrement give an integer. With no modifier the
// value comes back untouched, its type included.
Variant TSetVariableAction::ApplyModifier(const Variant& value) {
  if (FModifier == smNone) return value;
  const String text = VarToStr(value);
  // The new text is worked out as an argument before this runs, so a conversion that throws leaves
  // no message claiming success.
  auto changed = [this](const String& result, const Char* message) {
    LogInfo(message);
    return Variant(result);
  };
  switch (FModifier) {
    case smNone: return value;
    case smTrim: return changed(Trim(text), u"Value trimmed.");
    case smTrimLeft: return changed(TrimLeft(text), u"Value left trimmed.");
    case smTrimRight: return changed(TrimRight(text), u"Value right trimmed.");
    // The modifier's name speaks of a backslash, but the delimiter that gets added is a forward
    // slash: "dir" becomes "dir/".
    case smIncludeTrailingBackSlash:
      return changed(IncludeTrailingDelimiter(text), u"Included trailing path delimiter on value.");
    case smExcludeTrailingBackSlash:
      return changed(ExcludeTrailingDelimiter(text), u"Excluded trailing path delimiter on value.");
    case smExtractFileName: return changed(ExtractFileName(text), u"Extracted filename from value.");
    case smExtractFilePath: return changed(ExtractFilePath(text), u"Extracted file path from value.");
    case smExtractFileDrive: return changed(ExtractFileDrive(text), u"Extracted file drive from value.");
    case smExtractFileExt: return changed(ExtractFileExt(text), u"Extracted file extension from value.");
    case smShortFileName: return changed(ShortFileNames(text), u"Converted to short file name.");
    // Quotes that are already there are stripped first, so applying the modifier to a quoted value
    // does not wrap it in a second pair.
    case smAddQuotes: return changed(u"'" + StripQuotes(text) + u"'", u"Quoted value.");
    case smAddDoubleQuotes: return changed(u"\"" + StripQuotes(text) + u"\"", u"Double quoted value.");
    case smStripQuotes: return changed(StripQuotes(text), u"Quotes stripped from value.");
    case smIncrement:
    case smDeincrement: {
      const bool up = FModifier == smIncrement;
      const int32_t number = StrToIntDef(text, kIncrementNaN);
      // A text that is no integer is no failure: it gives a warning and comes back unchanged, and
      // the assignment goes on with it. The number -653268 is the marker and is treated the same
      // way.
      if (number == kIncrementNaN) {
        LogWarning(up ? u"Value not incremented as it does not seem to be an integer"
                      : u"Value not decremented as it does not seem to be an integer");
        return Variant(text);
      }
      LogInfo(up ? u"Value incremented." : u"Value decremented.");
      // "41" gives 42 with Increment and 40 with Deincrement.
      return Variant(up ? number + 1 : number - 1);
    }
    case smLowerCase: return changed(LowerCase(text), u"Converted value to lower case.");
    case smUpperCase: return changed(UpperCase(text), u"Converted value to upper case.");
    // The modifiers use the process-wide key and not the project's algorithm that Token uses, so
    // neither can read what the other has made.
    case smEncrypt: return changed(EncryptStringWithKey(text, GetSetVariableModifierKey()), u"Encrypted value.");
    case smDecrypt: return changed(DecryptStringWithKey(text, GetSetVariableModifierKey()), u"Decrypted value.");
    case smRemoveFileExt: return changed(RemoveFileExt(text), u"Removed file extension from value.");
  }
  // Reached only by a number outside the enumeration; the value then passes through unchanged.
  return value;
}

// Finds the variable, gets the source text, applies the modifier, converts to the forced type,
// stores and then reports. Problems are thrown and Execute turns them into messages. The
// conversion comes before the storing, so a value that cannot be converted leaves the variable as
// it was.
void TSetVariableAction::Assign() {
  // A copy: an OnStatusMessage script run by a message below may change the property.
  const String name = FVariableName;
  if (name.empty()) throw Exception(u"No Variable specified");
  IVariableNameSpacePtr nameSpace;
  // The look-up also gives the name space in which the variable was found, and the value is stored
  // through that one.
  const IVariablePtr variable = FindVariable(name, nameSpace);
  if (!variable) throw Exception(u"Variable " + name + u" no longer defined.");
  String source;
  if (FApplyToExisting) {
    // The current value is read by expanding a reference to the variable itself. Neither NewValue
    // nor DoExpandExpression has a say here.
    source = ExpandExpression(u"%" + name + u"%", true);
  } else if (FDoExpandExpression) {
    // A lone reference is read directly, which gives access to the typed value as well as its
    // text. "%START%" takes this path; "%START% 10:00" goes through the expansion.
    const String referenced = SingleVariableName(FNewValue);
    if (!referenced.empty()) {
      const Variant value = GetVariableValue(referenced);
      const String asText = GetVariableAsString(referenced);
      // A date copied to a forced date goes over as it is. Turning it into text and back would
      // make it depend on the date format. This path returns at once, so the modifier has no part
      // in it.
      if (value.VarType() == varDate && FForceType == ftDateTime) {
        nameSpace->SetFoundVariableValue(variable, value);
        LogInfo(u"Variable " + name + u" set to (datetime): " + asText);
        return;
      }
      source = asText;
    } else {
      source = ExpandExpression(FNewValue, true);
    }
  } else {
    // Without expansion a text such as %NAME% is stored literally.
    source = FNewValue;
  }
  // Without a modifier the text is moved on, so source must not be used after this line.
  String text = FModifier == smNone ? std::move(source) : VarToStr(ApplyModifier(Variant(source)));
  Variant assigned;
  const Char* suffix = u" set to: ";
  switch (FForceType) {
    case ftDefault: break;  // typed below, once the message holds the text
    case ftString:
      assigned = Variant(text);
      suffix = u" set to (string): ";
      break;
    case ftInteger:
      // This conversion and the ones below throw when the text does not fit, as "abc" does for an
      // integer. That happens before anything is stored, and Execute reports it.
      assigned = Variant(StrToInt(text));
      suffix = u" set to (integer): ";
      break;
    case ftFloat:
      assigned = Variant(StrToFloat(text));
      suffix = u" set to (float): ";
      break;
    case ftBoolean:
      assigned = Variant(StrToBool(text));
      suffix = u" set to (boolean): ";
      break;
    case ftDateTime:
      assigned = Variant::Date(StrToDateTime(text));
      suffix = u" set to (datetime): ";
      break;
    case ftPassword: assigned = Variant(text); break;
  }
  // Text set into a variable of a text type stays that text, whatever it reads like.
  const TVariableType type = variable->GetVariableType();
  // Without this, "007" assigned to a string variable would be typed as the integer 7 and lose its
  // zeros. A variable of another type still gets the typed value.
  const bool keptAsText = FForceType == ftDefault && (type == btString || type == btPassword);
  // Forced to a password: its value is a secret wherever it lands.
  if (FForceType == ftPassword) TSecretValues::Add(text, name);
  // The message is made only for someone who reads it: it holds a copy of the value.
  const bool told = StatusMessageWanted(TStatusTag::Information);
  String message;
  if (told) {
    // Both secret cases are settled before the branch that copies the text into the message. The
    // first covers a forced password, the second a variable that already is one, whatever type is
    // forced.
    if (FForceType == ftPassword) {
      message = u"Variable " + name + u" set to (password): ****";
    } else if (variable->GetIsPassword()) {
      message = u"Variable " + name + suffix + TSecretValues::kMask;
    } else {
      const StringView suffixText(suffix);
      // The 9 is the length of "Variable " with its space, so the appends below fit into one
      // allocation.
      message.reserve(9 + name.size() + suffixText.size() + text.size());
      message.append(StringView(u"Variable ")).append(name).append(suffixText).append(text);
    }
  }
  // The message holds its own copy by now: the text itself goes into the value.
  if (keptAsText)
    assigned = Variant(std::move(text));
  else if (FForceType == ftDefault)
    assigned = TypedValueOf(std::move(text));
  // The value is stored before the message goes out, so a script that the message sets off already
  // finds the new value, and a failed store is not announced as done.
  nameSpace->SetFoundVariableValue(variable, assigned);
  if (told) LogInfo(message);
  LogSuccess(u"Success");
}

bool TSetVariableAction::Execute() {
  try {
    // Every failure in Assign arrives here as an exception and gives two messages: what was to be
    // set, and why it could not be.
    Assign();
  } catch (const std::exception& e) {
    // The value is shown as it was typed, before expansion. Secrecy is looked up again because
    // Assign may have failed before it found the variable.
    LogError(u"Unable to Set Variable : " + FVariableName + u" to : " +
             (SetsSecret() ? String(TSecretValues::kMask) : FNewValue));
    LogError(ErrorMessage(e));
    return false;
  }
  return true;
}

// ---- append to variable -----------------------------------------------------------------------

QL_DEFINE_CLASS(TAppendToVariableAction, TQLAction) {
  using T = TAppendToVariableAction;
  b.SerializeAs(u"action.variable.append");
  b.String(u"VariableName", &T::GetVariableName, &T::SetVariableName).TypeName(u"TVariableName");
  b.String(u"NewValue", &T::GetNewValue, &T::SetNewValue);
  b.Bool(u"ExpandVariables", &T::GetExpandVariables, &T::SetExpandVariables).Default(true);
  b.Enum<TAppendSeparator>(u"Separator", &T::GetSeparator, &T::SetSeparator).Default(sepNone);
  // TheVariable is a second name for the same field as VariableName. It is read from a project but
  // not written, so a saved project holds the value once, under VariableName.
  b.String(u"TheVariable", &T::GetVariableName, &T::SetVariableName).TypeName(u"TVariableName").Stored(false);
  // The two flags are read into fields of their own and not written back. Loaded turns them into
  // the Separator setting, which is the one that gets stored.
  b.Bool(u"SeparateWithCRLF", &T::GetSeparateWithCRLF, &T::SetSeparateWithCRLF).Default(false).Stored(false);
  b.Bool(u"SeparateWithTAB", &T::GetSeparateWithTAB, &T::SetSeparateWithTAB).Default(false).Stored(false);
}

const TQLActionTypeInfo& TAppendToVariableAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Append To Variable", u"Assign Modify Set Variable", false};
  return info;
}

void TAppendToVariableAction::GetHiddenProperties(TStringList& props) {
  TQLAction::GetHiddenProperties(props);
  // The names that are read but not stored are hidden, so the user sees only the properties that
  // replace them.
  for (const Char* name : {u"SeparateWithCRLF", u"SeparateWithTAB", u"TheVariable"}) props.Add(name);
}

void TAppendToVariableAction::Loaded() {
  TQLAction::Loaded();
  // Runs after the properties have been read. When both flags are set, the line break wins; when
  // neither is, the Separator that was read stays as it is.
  if (FSeparateWithCRLF)
    FSeparator = sepCRLF;
  else if (FSeparateWithTAB)
    FSeparator = sepTab;
}

// Both checks run even if the first one fails, so the user sees all the problems at once. Whether
// the variable exists is not tested here but in Execute.
bool TAppendToVariableAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool valid = true;
  if (FVariableName.empty()) {
    error->AddError(u"VariableName", u"No variable Selected", nullptr);
    valid = false;
  }
  if (FNewValue.empty()) {
    error->AddError(u"Text to Append", u"No text provided.", nullptr);
    valid = false;
  }
  return valid;
}

String TAppendToVariableAction::GetFormattedDescription() const {
  return GetActionName() + u"[" + FVariableName + u"]";
}

bool TAppendToVariableAction::Execute() {
  try {
    // Both checks come before the expansion, so a missing target is reported ahead of any problem
    // in the text.
    if (FVariableName.empty()) throw Exception(u"No Variable specified");
    if (!IsVariableDefined(FVariableName))
      throw Exception(u"Variable " + FVariableName + u" is not defined or in scope.");
    const String text = FExpandVariables ? ExpandExpression(FNewValue, true) : FNewValue;
    // Line break, tab or nothing. The separator is handed over next to the text and not joined to
    // it here, which leaves the joining to the name space.
    const String separator = FSeparator == sepCRLF ? String(u"\r\n") : FSeparator == sepTab ? String(u"\t") : String();
    if (IVariableNameSpacePtr nameSpace = GetVariableNameSpace())
      nameSpace->AppendToVariable(FVariableName, separator, Variant(text));
    LogSuccess(u"Value appended to variable : " + FVariableName);
  } catch (const std::exception& e) {
    // Shows the text as typed, not expanded, since the expansion itself may be what failed.
    LogError(u"Unable to Append to Variable : " + FVariableName + u" to : " + FNewValue);
    LogError(ErrorMessage(e));
    return false;
  }
  return true;
}

// ---- reset variable ---------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLResetVariableAction, TQLAction) {
  using T = TQLResetVariableAction;
  b.SerializeAs(u"action.variable.reset");
  b.String(u"QLVariable", &T::GetQLVariable, &T::SetQLVariable).TypeName(u"TVariableName");
}

const TQLActionTypeInfo& TQLResetVariableAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Reset Variable to Default", String(), false};
  return info;
}

String TQLResetVariableAction::GetFormattedDescription() const {
  return u"Reset variable " + FQLVariable + u" to default";
}

bool TQLResetVariableAction::Execute() {
  try {
    // The default is handed over as text, without the typing that CreateValueType would do. An
    // exception from the reading or the setting ends in the two messages below and a failed
    // action.
    SetVariable(FQLVariable, Variant(GetVariableDefaultValue(FQLVariable)));
  } catch (const std::exception& e) {
    LogError(u"An error occured. The variable could not reset : ");
    LogError(ErrorMessage(e));
    return false;
  }
  return true;
}

// ---- if variable defined ----------------------------------------------------------------------

QL_DEFINE_CLASS(TQLIfVariableDefined, TQLAction) {
  using T = TQLIfVariableDefined;
  b.SerializeAs(u"action.variable.ifdefined");
  b.Bool(u"FailIfNotDefined", &T::GetFailIfNotDefined, &T::SetFailIfNotDefined).Default(false);
  b.String(u"QLVariable", &T::GetQLVariable, &T::SetQLVariable).TypeName(u"TVariableName");
  b.Bool(u"Invert", &T::GetInvert, &T::SetInvert).Default(false);
}

const TQLActionTypeInfo& TQLIfVariableDefined::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"If Variable Defined", String(), false};
  return info;
}

String TQLIfVariableDefined::GetFormattedDescription() const { return GetActionName() + u" [" + FQLVariable + u"]"; }

// Past the children to this action's next sibling, as If .. Then does: the parent's next sibling
// would skip the rest of this action's siblings too.
void TQLIfVariableDefined::GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) {
  // Relies on Execute having run first, since the test uses the result stored there. In every
  // other state, and when the test holds, the choice already in next stands.
  if (state == nsBeforeChildren && !TestResult()) next = naDelegateToParent;
}

bool TQLIfVariableDefined::Execute() {
  // Clears the result of an earlier run, as the same action may run more than once, for example in
  // a loop.
  FDefined = false;
  String name;
  // The name may itself be an expression: with N set to 2, "OUT_%N%" asks about OUT_2.
  if (!TryExpandExpression(u"Variable Name", FQLVariable, name, true)) {
    // A decision that could not be made runs no children.
    FDefined = FInvert;
    // FDefined equals FInvert here, which makes the test false whether or not it is inverted. The
    // children are therefore passed over even if the run goes on after this failure.
    return false;
  }
  FDefined = IsVariableDefined(name);
  LogInfo(u"Variable " + name + (FDefined ? u" is defined." : u" is not defined."));
  // A test that does not hold has two outcomes. With FailIfNotDefined the action fails with an
  // error; without it, the action succeeds but is marked as skipped. For example, Invert on a
  // variable that exists gives the error "already defined" in the first mode and a skip in the
  // second.
  if (FFailIfNotDefined) {
    if (TestResult()) return true;
    LogError(FInvert ? u"Failing because variable is already defined." : u"Failing because variable is not defined.");
    return false;
  }
  if (!TestResult()) SetActionStatus(bsCompletedSkipped);
  return true;
}

// ---- define variable --------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLDefineVariableAction, TQLAction) {
  using T = TQLDefineVariableAction;
  b.SerializeAs(u"action.variable.define");
  // Plain text without the TVariableName type that the other actions give their variable property,
  // because this name need not belong to an existing variable.
  b.String(u"QLVariable", &T::GetQLVariable, &T::SetQLVariable);
  b.String(u"DefaultValue", &T::GetDefaultValue, &T::SetDefaultValue);
  b.Bool(u"EnvironmentVariable", &T::GetEnvironmentVariable, &T::SetEnvironmentVariable).Default(false);
  b.Bool(u"Macro", &T::GetMacro, &T::SetMacro).Default(false);
  b.Bool(u"Persistent", &T::GetPersistent, &T::SetPersistent).Default(false);
  b.Bool(u"FailIfAlreadyDefined", &T::GetFailIfAlreadyDefined, &T::SetFailIfAlreadyDefined).Default(false);
  b.Bool(u"SetDefaultIfUndefined", &T::GetSetDefaultIfUndefined, &T::SetSetDefaultIfUndefined).Default(true);
  b.Bool(u"SetOptionsIfDefined", &T::GetSetOptionsIfDefined, &T::SetSetOptionsIfDefined).Default(false);
  b.Bool(u"ExpandExpressionBeforeSetting", &T::GetExpandExpressionBeforeSetting, &T::SetExpandExpressionBeforeSetting)
      .Default(false);
  b.Enum<TVariableType>(u"BasicType", &T::GetBasicType, &T::SetBasicType).Default(btVariant);
  b.String(u"FormatString", &T::GetFormatString, &T::SetFormatString);
}

const TQLActionTypeInfo& TQLDefineVariableAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Define Variable (Deprecated)", String(), false};
  return info;
}

void TQLDefineVariableAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  static const Char* const kLines[] = {u"[Define Variable]",
                                       u"QLVariable=New Variable Name",
                                       u"DefaultValue=Default Value",
                                       u"EnvironmentVariable=Environment Variable",
                                       u"Macro=Is Macro",
                                       u"Persistent=Is Persistent",
                                       u"FailIfAlreadyDefined=Fail if already defined",
                                       u"SetDefaultIfUndefined=Set default if defined",
                                       u"ExpandExpressionBeforeSetting=Expand expression before setting",
                                       u"BasicType=Variable Type"};
  for (const Char* line : kLines) alias.Add(line);
}

void TQLDefineVariableAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  static const Char* const kLines[] = {
      u"QLVariable=The name of the new variable to define",
      u"DefaultValue=The default value to assign to the variable",
      u"EnvironmentVariable=Make available as an Windows Environment Variable",
      u"Macro=Macro variables are fully re-evaluated ever time they are used",
      u"Persistent=The value of a persistent variable is automatically saved and loaded when the project is closed "
      u"and opened",
      u"FailIfAlreadyDefined=Fail the action if the variable is already defined",
      u"SetDefaultIfUndefined=If the variable is already defined, then set it's value to the default value specified",
      u"ExpandExpressionBeforeSetting=Determins if the variable value will be expanded or not"};
  for (const Char* line : kLines) desc.Add(line);
}

String TQLDefineVariableAction::GetFormattedDescription() const {
  return GetActionName() + u" [ Project : " + FQLVariable + u"]";
}

// Handles a variable that already exists. The default and the options are two separate steps, each
// with its own switch; with both off nothing changes. The type and the format string of the
// variable are left alone in either case.
void TQLDefineVariableAction::UpdateDefined(const IVariableNameSpacePtr& nameSpace, const String& name,
                                            const String& defaultValue) {
  if (FSetDefaultIfUndefined) {
    LogInfo(u"Setting default to " + defaultValue);
    // The value follows the new default only while it still holds the old one. With an old default
    // of 1 and a new one of 2, a value of 1 becomes 2, but a value of 5 that was set since then
    // stays and only the default changes.
    Variant current = GetVariableValue(name);
    Variant oldDefault(GetVariableDefaultValue(name));
    // The default is kept as text. It is typed here so that an integer value of 5 can equal a
    // default of "5"; without this, the differing types would make the value count as still
    // unchanged.
    if (!current.IsString()) oldDefault = CreateDefaultValue(oldDefault);
    // A value that cannot be compared with the old default counts as still holding it.
    if (current.IsNull() || current.VarType() != oldDefault.VarType() || current.VarType() == varUnknown ||
        current.VarType() == varDispatch || current.IsArray())
      current = oldDefault;
    // The old default has been read by now. It must be read before the next line replaces it, or
    // the comparison would be made against the new default.
    if (current == oldDefault) SetVariable(name, Variant(defaultValue));
    SetVariableDefaultValue(name, defaultValue);
  }
  if (FSetOptionsIfDefined) {
    LogInfo(u"Setting variable options...");
    IVariablePtr variable;
    // If the variable cannot be resolved in this name space, its options are left as they are and
    // the action still succeeds.
    if (nameSpace->TryResolveVariable(name, variable) && variable) {
      auto flag = [](bool value) { return String(value ? u"True" : u"False"); };
      LogInfo(u"Setting Macro to " + flag(FMacro));
      variable->SetIsMacro(FMacro);
      LogInfo(u"Setting Persistent to " + flag(FPersistent));
      variable->SetIsPersistent(FPersistent);
      LogInfo(u"Setting \"Make Available as Environment\" to " + flag(FEnvironmentVariable));
      variable->SetMakeEnv(FEnvironmentVariable);
    }
  }
}

// Settles the project and the names first, then either updates a variable that exists or adds a
// new one. Problems found on the way are reported and end the action before anything is defined.
bool TQLDefineVariableAction::Execute() {
  IQLActionContextPtr context = GetActionContext();
  IQLProjectPtr project = context ? context->GetProject() : nullptr;
  // The project of the running context comes first; the action's own is used when there is no
  // context or the context has none. Without a project the name space stays null, so one check
  // covers both.
  if (!project) project = GetProject();
  IVariableNameSpacePtr nameSpace = project ? project->GetVariables() : nullptr;
  if (!nameSpace) {
    LogError(u"The action belongs to no project");
    return false;
  }
  // The default starts as typed and is replaced only when ExpandExpressionBeforeSetting is on.
  // Otherwise a reference such as %NAME% goes into the variable unexpanded.
  String name, defaultValue = FDefaultValue;
  if (!TryExpandExpression(u"Variable Name", FQLVariable, name, true)) return false;
  if (FExpandExpressionBeforeSetting && !TryExpandExpression(u"Default Value", FDefaultValue, defaultValue, false))
    return false;
  // A variable must not take the name of a project object. The expanded name is compared, and a
  // project without an object list passes.
  if (auto objects = project->GetProjectObjectList(); objects && objects->FindObjectByName(name)) {
    LogError(u"A project object named " + name + u" is already defined in this project.");
    return false;
  }
  try {
    if (nameSpace->IsVariableDefined(name)) {
      // An existing variable is a failure only on request. Otherwise a warning is given, the
      // variable is updated as its switches say, and the action succeeds.
      if (FFailIfAlreadyDefined) {
        LogError(u"Error: Variable " + name + u" is already defined.");
        return false;
      }
      LogWarning(u"Warning: Variable " + name + u" is already defined.");
      UpdateDefined(nameSpace, name, defaultValue);
      return true;
    }
    IVariablePtr variable = nameSpace->AddVariable(name, u"Runtime Defined", FBasicType, FFormatString, defaultValue,
                                                   FEnvironmentVariable, FMacro, FPersistent, String(), String());
    // The default was already given to AddVariable; this sets the current value to the same text,
    // so the new variable starts out holding its default.
    variable->SetAsVariant(Variant(defaultValue));
    LogSuccess(u"New project variable " + name + u" defined.");
    if (!defaultValue.empty()) LogSuccess(u"Default value : " + defaultValue);
    // An included project also records the definition, with the same type, default and flags. This
    // comes after the variable was added, so a failed definition is not recorded.
    if (project->GetIsIncluded())
      project->AddRuntimeDefinedVariable(name, FBasicType, FFormatString, defaultValue, FEnvironmentVariable, FMacro,
                                         FPersistent);
  } catch (const Exception& e) {
    LogError(e.Message());
    return false;
  }
  return true;
}

// ---- registration -----------------------------------------------------------------------------

namespace {

// Puts the action class T into the Variables category under the given image name. The action
// service must be available when this is called.
template <class T>
void RegisterVariableAction(const Char* image) {
  ActionService()->RegisterActionType(u"Variables", ActionClassOf<T>(), image);
}

}  // namespace

namespace SetVariableAction {
void RegisterAction() {
  // Further calls do nothing, from whatever thread they come. If the registration throws, the flag
  // stays unset and a later call tries again. The other RegisterAction functions below work in the
  // same way, each with its own flag.
  static std::once_flag once;
  std::call_once(once, [] { RegisterVariableAction<TSetVariableAction>(u"HSETVARIABLE"); });
}
}  // namespace SetVariableAction

namespace AppendToVariableAction {
void RegisterAction() {
  static std::once_flag once;
  // Shares its image name with Set Variable, so a change to that image affects both actions.
  std::call_once(once, [] { RegisterVariableAction<TAppendToVariableAction>(u"HSETVARIABLE"); });
}
}  // namespace AppendToVariableAction

namespace ResetVariableAction {
void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterVariableAction<TQLResetVariableAction>(u"RESETVARIABLE"); });
}
}  // namespace ResetVariableAction

namespace IFVariableDefined {
void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterVariableAction<TQLIfVariableDefined>(u"IFVARDEFINED"); });
}
}  // namespace IFVariableDefined

namespace DefineVariableAction {
void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterVariableAction<TQLDefineVariableAction>(u"DEFINEVARIABLE"); });
}
}  // namespace DefineVariableAction

}  // namespace ql

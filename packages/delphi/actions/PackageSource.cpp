// Package-source directive rewrite.
#include "packages/delphi/actions/PackageSource.h"

#include "base/Format.h"
#include "packages/delphi/xml/DelphiXMLUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::delphipack {

namespace {

using TGetter = bool (IDelphiCompilerOptions::*)() const;

// Rewrites the directive lines of a package source so that they agree with the option set.
// DoUpdatePackageSource reads the file as bytes, saves a backup, decodes the text, offers each
// line to PackageDirectiveLine and writes the result in the encoding it found.
// PackageDirectiveLine picks the replacement by directive name: this table serves the plain ON/OFF
// switches, and the directives with other rules have their own branches. Lines that it refuses
// pass through unchanged.
struct TSwitch {
  const Char* Name;
  TGetter Get;
};

// Names must be in upper case, since the name from the source is upper-cased before the
// comparison. A new ON/OFF directive needs only a row here.
constexpr TSwitch kSwitches[] = {
    {u"ASSERTIONS", &IDelphiCompilerOptions::GetAssertions},
    {u"BOOLEVAL", &IDelphiCompilerOptions::GetBoolEval},
    {u"DEBUGINFO", &IDelphiCompilerOptions::GetDebugInfo},
    {u"EXTENDEDSYNTAX", &IDelphiCompilerOptions::GetExtendedSyntax},
    {u"IOCHECKS", &IDelphiCompilerOptions::GetIOChecking},
    {u"LOCALSYMBOLS", &IDelphiCompilerOptions::GetLocalSymbols},
    {u"LONGSTRINGS", &IDelphiCompilerOptions::GetHugeStrings},
    {u"OPENSTRINGS", &IDelphiCompilerOptions::GetOpenStrings},
    {u"OPTIMIZATION", &IDelphiCompilerOptions::GetOptimisation},
    {u"OVERFLOWCHECKS", &IDelphiCompilerOptions::GetOverflowChecking},
    {u"RANGECHECKS", &IDelphiCompilerOptions::GetRangeChecking},
    {u"SAFEDIVIDE", &IDelphiCompilerOptions::GetSafeDivide},
    {u"STACKFRAMES", &IDelphiCompilerOptions::GetStackFrames},
    {u"TYPEDADDRESS", &IDelphiCompilerOptions::GetTypedPointers},
    {u"VARSTRINGCHECKS", &IDelphiCompilerOptions::GetVarStringChecks},
    {u"WRITEABLECONST", &IDelphiCompilerOptions::GetAssignableConst},
};

String OnOff(const Char* name, bool on) { return String(u"{$") + name + (on ? u" ON}" : u" OFF}"); }

String AlignLine(const IDelphiCompilerOptions& options, TCompilerVersion version) {
  using V = TCompilerVersion;
  // These releases get ALIGN as a switch; the others get a byte count.
  if (version == V::Delphi3 || version == V::Delphi4 || version == V::Delphi5 || version == V::BCB3 ||
      version == V::BCB4)
    return OnOff(u"ALIGN", options.GetAlignFields());
  static constexpr const Char* kBytes[] = {u"1", u"2", u"4", u"8", u"16"};
  const int index = static_cast<int>(options.GetRecordFieldAlign());
  // A value outside the table becomes index 3, which is 8 bytes.
  return String(u"{$ALIGN ") + kBytes[index >= 0 && index < 5 ? index : 3] + u"}";
}

// Splits the text into lines that keep their own line ends.
std::vector<String> LinesWithEnds(const String& text) {
  // "a\r\nb" gives "a\r\n" and "b", and an empty text gives no lines. Joining the pieces restores
  // the text exactly.
  std::vector<String> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    end = end == String::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

}  // namespace

bool PackageDirectiveLine(StringView line, const IDelphiCompilerOptions& options, TCompilerVersion version,
                          String& replacement) {
  if (!line.starts_with(u"{$")) return false;
  size_t end = 2;
  while (end < line.size() && line[end] != u' ' && line[end] != u'\t') ++end;
  // The name ends at the first blank or tab, or at the end of the line. "{$A+}" therefore gives
  // "A+}", which matches nothing and leaves the line alone.
  const String name = AsciiUpper(line.substr(2, end - 2));
  if (name == u"ALIGN") {
    replacement = AlignLine(options, version);
  } else if (name == u"REFERENCEINFO" || name == u"DEFINITIONINFO") {
    // Both directives are decided together, whichever one the line held. Definitions only counts
    // while reference info is on; with that off the line becomes "{$REFERENCEINFO OFF}".
    replacement = options.GetReferenceInfo() && options.GetDefinitionsOnly() ? u"{$DEFINITIONINFO ON}"
                  : options.GetReferenceInfo()                               ? u"{$REFERENCEINFO ON}"
                                                                             : u"{$REFERENCEINFO OFF}";
  } else if (name == u"IMAGEBASE") {
    // Eight hexadecimal digits with leading zeros: 5242880 is written as $00500000.
    replacement = Format(u"{$IMAGEBASE $%.8X}", options.GetImageBase());
  } else {
    const TSwitch* found = nullptr;
    for (const TSwitch& s : kSwitches)
      if (name == s.Name) found = &s;
    if (!found) return false;
    replacement = OnOff(found->Name, (options.*found->Get)());
  }
  return true;
}

bool DoUpdatePackageSource(const String& fileName, const IDelphiCompilerOptions& options, TCompilerVersion version,
                           const TPackageSourceLog& log) {
  const std::string path = ToUtf8(fileName);
  // Attributes are asked only of a file that exists. A missing file passes this test and is
  // reported when ReadFile fails.
  if (winfiles::FileExists(path) && (winfiles::FileGetAttr(path) & winfiles::faReadOnly) != 0) {
    log(u"Cannot update package source - file is read only", true);
    return false;
  }
  log(u"Updating package source with compiler settings.", false);
  try {
    IFileSystem& fs = CurrentFileSystem();
    const std::string bytes = fs.ReadFile(path);
    const String backup = fileName + u".bak";
    fs.RemoveFile(ToUtf8(backup));
    // The backup is written (and synced) before the source is touched.
    WriteFileBytes(backup, bytes);

    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const TEncoding* encoding = nullptr;
    // A byte-order mark decides the encoding and its length is skipped. Without one UTF-8 is
    // assumed, unless the bytes are not valid UTF-8, as with a lone E9 before a line feed; then
    // the file is taken as ANSI.
    const size_t bom = TEncoding::GetBufferEncoding(data, bytes.size(), encoding, TEncoding::UTF8());
    if (bom == 0 && !IsValidUtf8(bytes)) encoding = TEncoding::ANSI();
    String text;
    for (String& line : LinesWithEnds(encoding->GetString(data + bom, bytes.size() - bom))) {
      // Keeps the line end out of the match: "{$ALIGN 8}\r\n" has 12 characters, body becomes 10,
      // and the last two are put back after the replacement.
      size_t body = line.size();
      while (body > 0 && (line[body - 1] == u'\n' || line[body - 1] == u'\r')) --body;
      String replacement;
      if (PackageDirectiveLine(StringView(line).substr(0, body), options, version, replacement))
        line = replacement + line.substr(body);
      text += line;
    }
    // The mark was left out of the decoding, so its original bytes are copied in front.
    std::string out(bytes.substr(0, bom));
    const TBytes encoded = encoding->GetBytes(text);
    out.append(encoded.begin(), encoded.end());
    WriteFileBytes(fileName, out);
  } catch (const Exception& e) {
    log(u"Error updating package source : " + e.Message(), true);
    return false;
  }
  return true;
}

}  // namespace ql::delphipack

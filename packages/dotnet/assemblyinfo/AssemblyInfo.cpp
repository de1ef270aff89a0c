// The AssemblyInfo file model.
#include "packages/dotnet/assemblyinfo/AssemblyInfo.h"

#include <sys/stat.h>

#include "base/Format.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql::dotnetpack {

namespace {

const Char kAttributePattern[] =
    u"(?<begin>[\\[|\\<]*\\s*[a|A]ssembly\\s*\\:\\s*)(?<attr>[\\w|\\.]+)\\s*\\(\\s*(?<val>.*)\\s*\\)"
    u"(?<end>\\s*[\\]|\\>|]*;?)";
const Char kJSharpAttributePattern[] =
    u"(?<begin>/\\*\\*\\s*@assembly\\s*)(?<attr>[\\w|\\.]+)\\s*\\(\\s*(?<val>.*)\\s*\\)(?<end>\\s*\\*/)";
const Char kCommentPattern[] = u"(?<![\":])//.*(?!\")$";
const Char kVBCommentPattern[] = u"(?<![\":])'.*(?!\")$";
const Char kCloseMarkerEnd[] = u"\r\n";

String LowerExtensionOf(const String& fileName) {
  const size_t slash = fileName.find_last_of(u"/\\");
  const size_t dot = fileName.rfind(u'.');
  if (dot == String::npos || (slash != String::npos && dot < slash)) return String();
  return LowerCase(StringView(fileName).substr(dot));
}

bool StartsWith(StringView text, StringView head) { return text.substr(0, head.size()) == head; }

bool EndsWith(StringView text, StringView tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// What the language's compiler ends a line at: CR and LF everywhere (the file's lines are split
// there too), and in C#, VB.NET and the languages written like C# also NEL and the Unicode line and
// paragraph separators.
bool IsLineBreak(TOrvelAssemblyInfoLanguage language, Char c) {
  if (c == u'\r' || c == u'\n') return true;
  const bool unicodeBreaks = language == alCSharp || language == alVB || language == alOther;
  return unicodeBreaks && (c == 0x85 || c == 0x2028 || c == 0x2029);
}

bool HasLineBreak(TOrvelAssemblyInfoLanguage language, StringView text) {
  for (const Char c : text)
    if (IsLineBreak(language, c)) return true;
  return false;
}

// A line break inside a literal, spelt so that the literal stays on its line: Pascal and VB.NET
// close the literal and join the character's code to it (both constant expressions, as an
// attribute's argument must be), the C family escapes it.
String LineBreakInLiteral(TOrvelAssemblyInfoLanguage language, Char c) {
  const unsigned code = c;
  if (language == alPascal) return Format(u"'#%u'", code);
  if (language == alVB) return Format(u"\" & ChrW(%u) & \"", code);
  if (c == u'\r') return u"\\r";
  if (c == u'\n') return u"\\n";
  return Format(u"\\u%.4X", code);
}

// The text inside a string literal of the language: Pascal doubles its apostrophe, VB.NET and a
// C# verbatim literal their double quote, the C family escapes a double quote and a backslash.
// A verbatim literal is given no line break (see BuildLine).
String LiteralText(TOrvelAssemblyInfoLanguage language, bool verbatim, StringView text) {
  String out;
  out.reserve(text.size());
  for (const Char c : text) {
    if (IsLineBreak(language, c)) {
      out += LineBreakInLiteral(language, c);
      continue;
    }
    if (language == alPascal) {
      if (c == u'\'') out += c;
    } else if (language == alVB || verbatim) {
      if (c == u'"') out += c;
    } else if (c == u'"' || c == u'\\') {
      out += u'\\';
    }
    out += c;
  }
  return out;
}

String Group(const std::shared_ptr<IMatch>& match, StringView name) {
  const std::shared_ptr<IGroup> group = match->Groups()->Item(name);
  return group && group->Success() ? group->Value() : String();
}

}  // namespace

QL_DEFINE_CLASS(TOrvelAssemblyInfo, TObject) {}

std::shared_ptr<TOrvelAssemblyInfo> NewAssemblyInfoUpdater() { return std::make_shared<TOrvelAssemblyInfo>(); }

void TOrvelAssemblyInfo::Message(const String& text) {
  if (FCallBack) FCallBack->AssemblyInfoProcessMessage(text);
}

int TOrvelAssemblyInfo::FindEntry(const String& name) const {
  for (size_t i = 0; i < FNewEntries.size(); ++i)
    if (SameText(FNewEntries[i].Name, name)) return static_cast<int>(i);
  return -1;
}

void TOrvelAssemblyInfo::AddEntry(const String& name, const String& value, bool isQuoted) {
  if (!value.empty()) {
    if (const int at = FindEntry(name); at >= 0) {
      FNewEntries[at].Value = value;
      FNewEntries[at].Quoted = isQuoted;
      return;
    }
  }
  FNewEntries.push_back({name, value, isQuoted});
}

void TOrvelAssemblyInfo::RemoveEntry(const String& name) {
  if (const int at = FindEntry(name); at >= 0) FNewEntries.erase(FNewEntries.begin() + at);
}

void TOrvelAssemblyInfo::SetLanguage(const String& fileName) {
  FFileExt = LowerExtensionOf(fileName);
  FQuoteChar = u"\"";
  FFirstChar = u"[";
  FLastChar = u"]";
  FAssembly = u"assembly: ";
  FIsCurrentLineQuoted = true;
  FIsCurrentLineVerbatim = false;
  const String cppOpen = u"// Assembly Information Added By Quillon";
  const String cppClose = String(u"// End Assembly Information Added By Quillon") + kCloseMarkerEnd;
  if (FFileExt == u".pas" || FFileExt == u".dpr" || FFileExt == u".dpk") {
    FLanguage = alPascal;
    FQuoteChar = u"'";
    FOpenComment = u"{$REGION 'Program/Assembly Information Added By Quillon'}";
    FCloseComment = String(u"{$ENDREGION}") + kCloseMarkerEnd;
    FInsertLine = -1;
  } else if (FFileExt == u".cs") {
    FLanguage = alCSharp;
    FOpenComment = u"#region Assembly Information Added By Quillon";
    FCloseComment = String(u"#endregion") + kCloseMarkerEnd;
  } else if (FFileExt == u".vb") {
    FLanguage = alVB;
    FFirstChar = u"<";
    FLastChar = u">";
    FOpenComment = u"#region \"Assembly Information Added By Quillon\"";
    FCloseComment = String(u"#end region") + kCloseMarkerEnd;
  } else if (FFileExt == u".cpp") {
    FLanguage = alCPP;
    FLastChar = u"];";
    FAssembly = u"assembly:";
    FOpenComment = cppOpen;
    FCloseComment = cppClose;
  } else if (FFileExt == u".jsl" || FFileExt == u".java") {
    FLanguage = alJSharp;
    FFirstChar = u"/** ";
    FLastChar = u" */";
    FAssembly = u"@assembly ";
    FOpenComment = cppOpen;
    FCloseComment = cppClose;
  } else if (FFileExt == u".fs") {
    FLanguage = alFSharp;
    FFirstChar = u"[<";
    FLastChar = u">]";
    FOpenComment = cppOpen;
    FCloseComment = cppClose;
  } else {
    // No markers of its own, and none carried over from the file before: those belong to another
    // language's region.
    FLanguage = alOther;
    FOpenComment.clear();
    FCloseComment.clear();
  }
  FRegEx = RegEx::NewRegularExpression(FLanguage == alJSharp ? kJSharpAttributePattern : kAttributePattern,
                                       RegExOption::IgnoreCase);
  FCommentRegEx =
      RegEx::NewRegularExpression(FLanguage == alVB ? kVBCommentPattern : kCommentPattern, RegExOption::IgnoreCase);
}

bool TOrvelAssemblyInfo::GetNameValue(const String& line, TFound& found) {
  if (FLanguage == alNil) throw Exception(u"Must Call SetLangauge First!");
  StringView searched = line;
  if (const std::shared_ptr<IMatch> comment = FCommentRegEx->Match(line); comment && comment->Success())
    searched = searched.substr(0, comment->Index());
  const std::shared_ptr<IMatch> match = FRegEx->Match(searched);
  if (!match || !match->Success()) return false;
  found.Attr = Trim(Group(match, u"attr"));
  found.Val = Trim(Group(match, u"val"));
  found.Begin = Group(match, u"begin");
  found.End = Group(match, u"end");
  return true;
}

bool TOrvelAssemblyInfo::ProcessEntry(String name, String& value) {
  const String old = value;
  int at = FindEntry(name);
  if (at < 0) {
    static const std::shared_ptr<IRegularExpression> suffix =
        RegEx::NewRegularExpression(u"(.*)attribute", RegExOption::IgnoreCase);
    if (const std::shared_ptr<IMatch> match = suffix->Match(name); match && match->Success()) {
      name = match->Groups()->Item(1)->Value();
      at = FindEntry(name);
    }
  }
  // The quoting of the line being rewritten is its own: nothing carries over from an earlier line.
  FIsCurrentLineVerbatim = FLanguage == alCSharp && StartsWith(old, u"@" + FQuoteChar);
  const bool quotedNow = !old.empty() && (StartsWith(old, FQuoteChar) || FIsCurrentLineVerbatim);
  FIsCurrentLineQuoted = quotedNow;
  if (at >= 0) {
    value = FNewEntries[at].Value;
    FIsCurrentLineQuoted = FNewEntries[at].Quoted || quotedNow;
    FNewEntries.erase(FNewEntries.begin() + at);
  }
  if (FCallBack) FCallBack->AssemblyInfoProcessEntry(FFileName, name, value);
  return value != old;
}

String TOrvelAssemblyInfo::BuildLine(const String& name, const String& value, bool quoted, bool verbatim,
                                     StringView prefix, const String& begin, const String& end) {
  const String head = (begin.empty() ? FFirstChar + FAssembly : begin) + name + u"(";
  const String tail = end.empty() ? FLastChar : end;
  String line;
  // A value written as source, bare or in its own quotes, has no spelling for a line break that
  // keeps it on its line; one would end the attribute there and start a line of code.
  const auto asSource = [&](StringView source) {
    if (HasLineBreak(FLanguage, source))
      throw Exception(Format(u"The value of %s holds a line break, which its attribute line cannot carry", name));
    return String(source);
  };
  if (!quoted) {
    line = head + asSource(value) + u")" + tail;
  } else {
    // A value in its quotes already is the literal as the source writes it; any other is text,
    // written as the language spells a quote, backslash or line break inside a literal.
    StringView text = value;
    if (verbatim && StartsWith(text, u"@" + FQuoteChar)) text.remove_prefix(1);  // the prefix comes once
    String wrapped;
    if (text.size() >= 2 && StartsWith(text, FQuoteChar) && EndsWith(text, FQuoteChar)) {
      wrapped = asSource(text);
    } else {
      // A verbatim literal has no escapes: text with a line break goes in a plain one.
      if (verbatim && HasLineBreak(FLanguage, text)) verbatim = false;
      wrapped = FQuoteChar + LiteralText(FLanguage, verbatim, text) + FQuoteChar;
    }
    line = head + (verbatim ? u"@" : u"") + wrapped + u")" + tail;
  }
  Message(String(prefix) + line);
  return line;
}

void TOrvelAssemblyInfo::CheckForInsertionLine(int index) {
  const String& line = FFile[index];
  if (line.empty() || line[0] == u'{') return;
  bool chosen = false;
  if (FFileExt == u".dpr" || FFileExt == u".dpk") {
    chosen = StartsWith(TrimLeft(line), u"[") || (FFileExt == u".dpk" && LowerCase(line) == u"end.");
  } else if (FFileExt == u".pas") {
    chosen = LowerCase(line).find(u"implementation") != String::npos;
  }
  if (chosen) FInsertLine = index;
}

bool TOrvelAssemblyInfo::InternalProcessFile() {
  bool changed = false;
  const int count = FFile.Count();
  for (int i = 0; i < count; ++i) {
    TFound found;
    const bool isAttribute = GetNameValue(FFile[i], found);
    if (isAttribute && ProcessEntry(found.Attr, found.Val)) {
      FFile.Put(i, BuildLine(found.Attr, found.Val, FIsCurrentLineQuoted, FIsCurrentLineVerbatim,
                             u"Setting Attribute : ", found.Begin, found.End));
      changed = true;
    }
    if (FLanguage == alPascal && FInsertLine < 0 && (!isAttribute || FFileExt != u".pas")) CheckForInsertionLine(i);
  }
  return changed;
}

bool TOrvelAssemblyInfo::InternalAddNewEntries() {
  if (FNewEntries.empty()) return false;
  Message(u"Processing new Attributes...");
  const bool insert = FLanguage == alPascal && FInsertLine >= 0;
  const auto write = [&](const String& line) {
    if (insert)
      FFile.Insert(FInsertLine++, line);
    else
      FFile.Add(line);
  };
  write(FOpenComment);
  for (const TEntry& entry : FNewEntries)
    write(BuildLine(entry.Name, entry.Value, entry.Quoted, false, u"Adding Entry : ", String(), String()));
  write(FCloseComment);
  FNewEntries.clear();
  return true;
}

bool TOrvelAssemblyInfo::TestFile(TStringList& lines, const String& fileName, bool updateOnly) {
  FFile.Assign(lines);
  SetLanguage(fileName);
  bool changed = InternalProcessFile();
  if (!updateOnly && InternalAddNewEntries()) changed = true;
  lines.Assign(FFile);
  return changed;
}

bool TOrvelAssemblyInfo::TestLine(const String& text, const String& fileName, bool updateOnly) {
  TStringList lines;
  lines.SetText(text);
  return TestFile(lines, fileName, updateOnly);
}

// All or nothing: a failed or killed save leaves the original as it was.
void TOrvelAssemblyInfo::Save() {
  TBytesStream bytes;
  FFile.SaveToStream(bytes, FFile.Encoding());
  CurrentFileSystem().ReplaceFile(
      ToUtf8(FFileName), std::string_view(reinterpret_cast<const char*>(bytes.Memory()), bytes.Bytes().size()));
}

bool TOrvelAssemblyInfo::ProcessFile(const String& fileName, bool backupFile, bool readOnly, bool updateOnly) {
  if (!FCallBack) throw Exception(u"No Callback assigned");
  Message(u"Processing AssemblyInfo File : " + fileName);
  FFileName = fileName;
  IFileSystem& files = CurrentFileSystem();
  const std::string path = ToUtf8(fileName);
  TFileStatus status;
  if (!files.Stat(path, status) || status.IsDirectory()) {
    Message(u"File : " + fileName + u"- does not exist!");
    return false;
  }
  if (!readOnly && (status.Mode & S_IWUSR) == 0) {
    Message(u"File : " + fileName + u"- is read only!");
    return false;
  }
  if (backupFile && !readOnly) {
    const String backup = fileName + u".bak";
    Message(u"Backing up AssemblyInfo File : " + fileName + u" to :" + backup);
    // A backup that cannot be made stops the run: the rewrite would have nothing to go back to.
    try {
      files.RemoveFile(ToUtf8(backup));
      files.CopyFile(path, ToUtf8(backup));
    } catch (const Exception& e) {
      throw Exception(u"Could not back up " + fileName + u" to " + backup + u": " + e.Message());
    }
  }
  FCallBack->OnProcessFile(fileName, *this);
  FFile.Clear();
  const std::string text = files.ReadFile(path);
  TBytesStream stream(TBytes(text.begin(), text.end()));
  FFile.LoadFromStream(stream);
  SetLanguage(fileName);
  bool changed = InternalProcessFile();
  if (!readOnly && !updateOnly && InternalAddNewEntries()) changed = true;
  if (changed) Save();
  return true;
}

}  // namespace ql::dotnetpack

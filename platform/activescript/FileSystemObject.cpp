// "Scripting.FileSystemObject" and the File, Folder, Files, SubFolders and TextStream objects it
// hands out, over the Windows file semantics layer and the file-system seam.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <random>

#include "platform/activescript/ScriptRuntime.h"
#include "platform/com/AutoObject.h"
#include "platform/com/ObjectFactory.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/WinFiles.h"

namespace ql {

namespace {

namespace wf = winfiles;

// ---- paths

bool IsSeparator(Char c) { return c == u'/' || c == u'\\'; }

// Replaces character for character, so the length and all positions stay as they were.
String Slashed(StringView path) {
  String out(path);
  std::replace(out.begin(), out.end(), u'\\', u'/');
  return out;
}

// Without separators at the end, the root excepted.
String TrimSeparators(StringView path) {
  // Stopping at one character keeps the root: "/a//" becomes "/a", while "/" and "///" both become
  // "/". An empty path stays empty.
  size_t n = path.size();
  while (n > 1 && IsSeparator(path[n - 1])) --n;
  return String(path.substr(0, n));
}

// The buffer doubles from 4096 bytes while getcwd reports that it is too small. Any other failure,
// such as a current folder that was deleted, gives the root.
String CurrentFolder() {
  std::string buffer(4096, '\0');
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return u"/";
    buffer.resize(buffer.size() * 2);
  }
  return FromUtf8(buffer.c_str());
}

// The absolute form, '/' separated, with "." and ".." resolved lexically.
String AbsolutePath(StringView input) {
  // With "/w" as the current folder, "a\.\b\..\c" becomes "/w/a/./b/../c" and then "/w/a/c". The
  // disk is not asked beyond the current folder, so links are not resolved and the path need not
  // exist. Wild cards pass through unchanged.
  String path = Slashed(input);
  if (path.empty() || path[0] != u'/') path = CurrentFolder() + u"/" + path;
  std::vector<String> parts;
  size_t start = 0;
  // Running up to and including the size lets the last part end at the end of the text. Empty
  // parts are dropped, so doubled and trailing separators vanish.
  while (start <= path.size()) {
    size_t end = path.find(u'/', start);
    if (end == String::npos) end = path.size();
    String part = path.substr(start, end - start);
    // A ".." with nothing left to take back is ignored: "/../x" is "/x".
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  String out;
  for (const String& part : parts) out += u"/" + part;
  return out.empty() ? String(u"/") : out;
}

// The position after the last separator, or 0 without one: 3 for "/a/b". The caller must trim
// trailing separators first, or the name found is empty.
size_t NameStart(StringView path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return i;
  return 0;
}

// "/a/b/" gives "b". The root gives an empty name, since its one separator is also its last
// character.
String NameOf(StringView path) {
  const String trimmed = TrimSeparators(path);
  return trimmed.substr(NameStart(trimmed));
}

// "/a/b/" is trimmed to "/a/b", cut to "/a/" and trimmed again to "/a". A bare name such as "b"
// has no parent, and the result is empty.
String ParentOf(StringView path) {
  const String trimmed = TrimSeparators(path);
  size_t start = NameStart(trimmed);
  if (start == 0) return String();
  String parent = TrimSeparators(StringView(trimmed).substr(0, start));
  // "/a" has the root as its parent; "/" has none.
  if (parent == trimmed) return String();
  return Slashed(parent);
}

// Cuts at the last dot, so "a.tar.gz" gives "a.tar" and ".profile" gives an empty base name.
String BaseNameOf(StringView path) {
  const String name = NameOf(path);
  const size_t dot = name.rfind(u'.');
  return dot == String::npos ? name : name.substr(0, dot);
}

// The part after the last dot: "gz" for "a.tar.gz", and empty both for "a." and for a name without
// a dot.
String ExtensionOf(StringView path) {
  const String name = NameOf(path);
  const size_t dot = name.rfind(u'.');
  return dot == String::npos ? String() : name.substr(dot + 1);
}

// Puts one separator between the parts: "a" or "a/" with "\b" gives "a/b". With an empty path the
// name is returned with its own leading separators kept.
String BuildPath(StringView path, StringView name) {
  if (path.empty()) return Slashed(name);
  size_t skip = 0;
  while (skip < name.size() && IsSeparator(name[skip])) ++skip;
  String out = Slashed(path);
  if (!IsSeparator(out.back())) out += u'/';
  return out + Slashed(name.substr(skip));
}

// The form the file calls take: UTF-8 with '/' between the parts. A relative path stays relative.
std::string Os(StringView path) { return ToUtf8(Slashed(path)); }

// The root has no parent and passes. Checking this apart from the file itself lets callers tell a
// missing folder from a missing file.
bool ParentExists(StringView absolutePath) {
  const String parent = ParentOf(absolutePath);
  return parent.empty() || wf::DirectoryExists(Os(parent));
}

// ---- errors

// A failed file call as the run-time error a script expects; `missing` is what a missing path
// means for the call (53 for a file, 76 for a folder).
[[noreturn]] void RaiseFileError(int error, int missing, StringView path) {
  // The groups fold many system errors into the few a script knows. ENOTDIR counts as missing,
  // because a part of the path that is no folder cannot lead to the file.
  switch (error) {
    case ENOENT:
    case ENOTDIR: RaiseScriptError(missing, path);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY: RaiseScriptError(kErrPermission, path);
    case EEXIST: RaiseScriptError(kErrFileExists, path);
    case ENOSPC:
    case EDQUOT:
    case EFBIG: RaiseScriptError(61, path);
    // Errors without a counterpart become 75 with the system's own text added, so that the reason
    // is not lost.
    default: throw EScriptRuntimeError(75, ScriptErrorText(75) + u": '" + String(path) + u"': " + wf::ErrorText(error));
  }
}

// ---- dates

Variant FileDate(const TFileTime& t) {
  // The date is in local time, to the whole second. If the local conversion fails, the stored
  // seconds are converted without a time zone.
  const time_t seconds = static_cast<time_t>(t.Sec);
  struct tm local {};
  if (!localtime_r(&seconds, &local)) return Variant::Date(UnixToDateTime(t.Sec));
  return Variant::Date(EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                      local.tm_min, local.tm_sec, 0));
}

// Whatever the reason for the failed call, the script sees the `missing` error, so a file that
// cannot be examined looks like one that is not there.
TFileStatus StatOf(const String& path, int missing) {
  TFileStatus status;
  if (!CurrentFileSystem().Stat(Os(path), status)) RaiseScriptError(missing, path);
  return status;
}

// ---- text streams

enum TIOMode { ioReading = 1, ioWriting = 2, ioAppending = 8 };
enum TTristate { tsUseDefault = -2, tsTrue = -1, tsFalse = 0 };

// Values outside the enumeration fall to ANSI here; FormatArg refuses them before they arrive.
const TEncoding* EncodingOf(int format) {
  switch (format) {
    case tsTrue: return TEncoding::Unicode();
    case tsUseDefault: return TEncoding::Default();
    default: return TEncoding::ANSI();
  }
}

// Reading loads and decodes the whole file at the open, and later calls move through that text.
// Writing gathers text in memory, and Close puts the whole file in place at once. Hence what a
// script writes is not on disk until Close or until the last reference goes, and changes made to
// the file by others meanwhile are overwritten.
class TTextStream final : public TAutoObject, public TTextStreamMembers {
 public:
  // Opens the file; raises the run-time error of a failed open.
  TTextStream(const String& path, TIOMode mode, const TEncoding* encoding) : FPath(path), FMode(mode) {
    IFileSystem& fs = CurrentFileSystem();
    const std::string os = Os(path);
    if (mode == ioReading) {
      std::string bytes = ReadBytes(fs, os);
      const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
      const TEncoding* found = nullptr;
      // A mark at the start of the file decides the encoding ahead of the requested one, and its
      // bytes are skipped so that they do not show up as text.
      const size_t bom = TEncoding::GetBufferEncoding(data, bytes.size(), found, encoding);
      FText = found->GetString(data + bom, bytes.size() - bom);
      return;
    }
    FEncoding = encoding;
    if (mode == ioAppending) {
      // A missing file reads as empty here, since appending may also create it.
      const std::string old = ReadBytes(fs, os, true);
      FKept.assign(old.begin(), old.end());
    }
    // Must be worked out before the preamble goes into FKept, or a new file could pass for an
    // existing one and would not be created at the open.
    const bool existed = !FKept.empty() || wf::FileExists(os);
    // A file that already has bytes gets no second mark in its middle. A new, emptied or
    // zero-length file starts with the encoding's mark, if it has one.
    if (FKept.empty()) {
      const TBytes preamble = FEncoding->GetPreamble();
      FKept.assign(preamble.begin(), preamble.end());
    }
    // The file exists (or is emptied) from the open on, as with a direct write; a file appended
    // to keeps its bytes until the close.
    if (mode == ioWriting || !existed) Flush();
  }
  ~TTextStream() override {
    try {
      Close();
    } catch (...) {
      // Released without Close: nothing can report the failure; the file keeps its old bytes.
    }
  }

 protected:
  const TAutoMemberTable& Members() const override { return Table(); }
  String ErrorSource() const override { return u"Scripting.TextStream"; }
  Variant Call(DISPID id, uint16_t flags, const std::vector<Variant>& args) override;

 private:
  // Turns the file layer's exception into a run-time error, so that a script can handle a failed
  // open.
  static std::string ReadBytes(IFileSystem& fs, const std::string& os, bool missingIsEmpty = false) {
    try {
      TReadOptions options;
      options.MissingIsEmpty = missingIsEmpty;
      return fs.ReadFile(os, options);
    } catch (const TFileErrorInfo& e) {
      RaiseFileError(e.ErrorCode(), kErrFileNotFound, FromUtf8(os));
    }
  }
  // Builds the complete contents anew from the kept bytes and all text written so far. Running at
  // the open and again at the close therefore does not double anything.
  void Flush() {
    const TBytes added = FEncoding->GetBytes(FWritten);
    std::string bytes(FKept.begin(), FKept.end());
    bytes.append(added.begin(), added.end());
    try {
      CurrentFileSystem().ReplaceFile(Os(FPath), bytes);
    } catch (const TFileErrorInfo& e) {
      RaiseFileError(e.ErrorCode(), kErrPathNotFound, FPath);
    }
  }
  void Close() {
    if (FClosed) return;
    // Set before the flush: when an explicit Close fails, the destructor must not try the same
    // write again. A second Close does nothing.
    FClosed = true;
    if (FMode != ioReading) Flush();
  }
  // A closed stream and one opened for writing give the same error. The members that read call
  // this before they touch FText.
  void NeedReading() const {
    if (FClosed || FMode != ioReading) RaiseScriptError(kErrBadFileMode);
  }
  void NeedWriting() const {
    if (FClosed || FMode == ioReading) RaiseScriptError(kErrBadFileMode);
  }
  // Moves the read position over text[FPos, end), counting lines and columns.
  void Advance(size_t end) {
    // Each character is counted together with the one after it, 0 at the end of the text, so that
    // "\r\n" can be told from a lone "\r".
    for (; FPos < end; ++FPos) Count(FText[FPos], FPos + 1 < FText.size() ? FText[FPos + 1] : 0);
  }
  void Count(Char c, Char next) {
    if (c == u'\n' || (c == u'\r' && next != u'\n')) {
      ++FLine;
      FColumn = 1;
    } else if (c != u'\r') {
      ++FColumn;
    }
  }
  void Written(StringView text) {
    // A character the ANSI code page lacks would come out as '?': refused instead, as a file
    // opened in ASCII mode cannot hold it.
    if (FEncoding == TEncoding::ANSI()) {
      // Pure ASCII text needs no trial. The first character from 0x80 up starts one round trip of
      // the whole text, and the loop then ends. The error comes before anything is counted or
      // appended, so a refused write leaves the stream as it was.
      for (Char c : text)
        if (c >= 0x80) {
          const TBytes bytes = FEncoding->GetBytes(text);
          if (FEncoding->GetString(bytes) != text) RaiseScriptError(kErrInvalidCall);
          break;
        }
    }
    for (size_t i = 0; i < text.size(); ++i) Count(text[i], i + 1 < text.size() ? text[i + 1] : 0);
    FWritten.append(text);
  }
  // The end of the current line (before its break) and the start of the next one.
  void LineBounds(size_t& end, size_t& next) const {
    // Changes nothing itself. For "ab\r\ncd" read from 0, `end` is 2 and `next` is 4; with a
    // single "\n" or "\r" as the break `next` is 3. On a last line without a break both are the
    // size of the text.
    end = FPos;
    while (end < FText.size() && FText[end] != u'\n' && FText[end] != u'\r') ++end;
    next = end;
    if (next < FText.size() && FText[next] == u'\r') ++next;
    // Takes "\n" either as the whole break or as the second half of "\r\n". In "\n\n" the second
    // one stays for the next call, so an empty line is read as a line.
    if (next < FText.size() && FText[next] == u'\n' && (next == end || FText[next - 1] == u'\r')) ++next;
  }
  static size_t CountArg(const std::vector<Variant>& args) {
    // The sign is tested before the cast, since a negative number would turn into a huge count.
    const int64_t n = Arg(args, 0).AsInt64();
    if (n < 0) RaiseScriptError(kErrInvalidCall);
    return static_cast<size_t>(n);
  }

  String FPath;
  TIOMode FMode;
  const TEncoding* FEncoding = nullptr;  // writing
  String FText;                          // reading: the whole file
  size_t FPos = 0;
  std::vector<uint8_t> FKept;  // writing: the bytes before what is written (an appended file, a mark)
  // Kept as text and encoded at each flush.
  String FWritten;
  // Line and column start at 1 and are moved by reading, skipping and writing alike. An appending
  // stream also starts at 1, as the old contents are not counted.
  int32_t FLine = 1;
  int32_t FColumn = 1;
  bool FClosed = false;
};

Variant TTextStream::Call(DISPID id, uint16_t flags, const std::vector<Variant>& args) {
  // Applies to every member, so an attempt to assign to one is refused before the stream's state
  // is looked at.
  CheckReadOnly(id, flags);
  switch (id) {
    case idAtEndOfLine: {
      NeedReading();
      // The end of the file counts as the end of a line too.
      return Variant(FPos >= FText.size() || FText[FPos] == u'\n' || FText[FPos] == u'\r');
    }
    case idAtEndOfStream: NeedReading(); return Variant(FPos >= FText.size());
    // Line and Column ask for no mode, so they can be read while writing and after Close.
    case idColumn: return Variant(FColumn);
    case idLine: return Variant(FLine);
    case idClose: Close(); return Variant();
    case idRead: {
      NeedReading();
      CheckArgs(args, 1, 1);
      const size_t n = CountArg(args);
      // Asking for 0 characters at the end gives an empty text; asking for more there is an error.
      if (FPos >= FText.size() && n > 0) RaiseScriptError(kErrPastEnd);
      const size_t start = FPos;
      // A count beyond the end is cut to what is left: 10 with 3 characters remaining returns 3.
      Advance(std::min(FText.size(), FPos + n));
      return Variant(FText.substr(start, FPos - start));
    }
    case idReadAll: {
      NeedReading();
      CheckArgs(args, 0, 0);
      // An empty file raises here as well, so a script has to test AtEndOfStream first.
      if (FPos >= FText.size()) RaiseScriptError(kErrPastEnd);
      const size_t start = FPos;
      Advance(FText.size());
      return Variant(FText.substr(start));
    }
    case idReadLine: {
      NeedReading();
      CheckArgs(args, 0, 0);
      if (FPos >= FText.size()) RaiseScriptError(kErrPastEnd);
      size_t end, next;
      LineBounds(end, next);
      // Copied before Advance moves FPos. The break is left out of the result but still passed
      // over, which is what raises the line number.
      String line = FText.substr(FPos, end - FPos);
      Advance(next);
      return Variant(std::move(line));
    }
    case idSkip: {
      NeedReading();
      CheckArgs(args, 1, 1);
      const size_t n = CountArg(args);
      if (FPos >= FText.size() && n > 0) RaiseScriptError(kErrPastEnd);
      // Goes through Advance instead of setting FPos, so that line breaks skipped over are
      // counted.
      Advance(std::min(FText.size(), FPos + n));
      return Variant();
    }
    case idSkipLine: {
      NeedReading();
      CheckArgs(args, 0, 0);
      if (FPos >= FText.size()) RaiseScriptError(kErrPastEnd);
      size_t end, next;
      LineBounds(end, next);
      Advance(next);
      return Variant();
    }
    case idWrite:
      NeedWriting();
      CheckArgs(args, 1, 1);
      Written(VarToStr(Arg(args, 0)));
      return Variant();
    case idWriteLine:
      NeedWriting();
      CheckArgs(args, 0, 1);
      // The break written is a single "\n", without "\r". Called without an argument it writes the
      // break alone.
      Written(HasArg(args, 0) ? VarToStr(Arg(args, 0)) + u"\n" : String(u"\n"));
      return Variant();
    case idWriteBlankLines: {
      NeedWriting();
      CheckArgs(args, 1, 1);
      // A count of 0 writes nothing.
      Written(String(CountArg(args), u'\n'));
      return Variant();
    }
    default: RaiseScriptError(kErrNotSupported);
  }
}

// An argument left out means ANSI. Booleans are taken by truth before the number test, so True is
// Unicode; of the numbers, -2, -1 and 0 are accepted.
int FormatArg(const Variant& v) {
  if (v.IsEmpty()) return tsFalse;
  if ((v.VarType() & varTypeMask) == varBoolean) return v.AsBoolean() ? tsTrue : tsFalse;
  const int format = v.AsInteger();
  if (format != tsFalse && format != tsTrue && format != tsUseDefault) RaiseScriptError(kErrInvalidCall);
  return format;
}

// Opens a text file as OpenTextFile and OpenAsTextStream do.
std::shared_ptr<IDispatch> OpenText(const String& input, int mode, bool create, int format) {
  // Tested first because the number is cast to TIOMode at the end, and the stream relies on it
  // being one of the three.
  if (mode != ioReading && mode != ioWriting && mode != ioAppending) RaiseScriptError(kErrInvalidCall);
  const String path = AbsolutePath(input);
  const std::string os = Os(path);
  if (wf::DirectoryExists(os)) RaiseScriptError(kErrPermission, input);
  if (!wf::FileExists(os)) {
    // The folder is looked at before the file, so a path through a missing folder is reported as
    // such. Reading a missing file fails even when `create` is set.
    if (!ParentExists(path)) RaiseScriptError(kErrPathNotFound, input);
    if (mode == ioReading || !create) RaiseScriptError(kErrFileNotFound, input);
  }
  // The constructor does the opening: in writing mode the file is emptied here, before the script
  // has written anything.
  return std::make_shared<TTextStream>(path, static_cast<TIOMode>(mode), EncodingOf(format));
}

// The checks run before the stream is made, because making it replaces an existing file with an
// empty one at once.
std::shared_ptr<IDispatch> CreateText(const String& input, bool overwrite, bool unicode) {
  const String path = AbsolutePath(input);
  const std::string os = Os(path);
  if (wf::DirectoryExists(os)) RaiseScriptError(kErrPermission, input);
  if (!ParentExists(path)) RaiseScriptError(kErrPathNotFound, input);
  if (!overwrite && wf::FileExists(os)) RaiseScriptError(kErrFileExists, input);
  return std::make_shared<TTextStream>(path, ioWriting, unicode ? TEncoding::Unicode() : TEncoding::ANSI());
}

// ---- copying, moving and deleting

struct TMatch {
  // Built from the spec's folder and the entry's name, with '/' as separator.
  String Path;
  bool IsDirectory;
  bool IsLink;
};

// The entries a spec names: its last part may hold wild cards.
std::vector<TMatch> Matches(const String& spec, bool directories) {
  // The spec must be absolute. A search that fails gives an empty list, the same as one that finds
  // nothing, and the callers turn that into their own not-found error.
  std::vector<wf::TFindEntry> entries;
  int error = 0;
  wf::TFindOptions options;
  options.ReadAttributes = false;
  std::vector<TMatch> out;
  if (!wf::FindFiles(Os(spec), options, entries, error)) return out;
  const String folder = ParentOf(spec);
  for (const wf::TFindEntry& e : entries) {
    const bool isDir = (e.Attributes & wf::faDirectory) != 0;
    // One kind per call: a file pattern passes over folders of a matching name, and the other way
    // round.
    if (isDir != directories) continue;
    out.push_back(TMatch{BuildPath(folder.empty() ? String(u"/") : folder, FromUtf8(e.Name)), isDir,
                         (e.Attributes & wf::faSymLink) != 0});
  }
  // Sorted, so that the order of work, and with it what is done before a failure, does not depend
  // on the directory's order.
  std::sort(out.begin(), out.end(), [](const TMatch& a, const TMatch& b) { return a.Path < b.Path; });
  return out;
}

bool EndsWithSeparator(StringView path) { return !path.empty() && IsSeparator(path.back()); }

// The files a source spec names (53 when none), and where each goes.
std::vector<std::pair<String, String>> FileTargets(const String& sourceIn, const String& destIn) {
  // The absolute form loses a trailing separator, so whether the destination was meant as a folder
  // has to be read from the text as given.
  const String source = AbsolutePath(sourceIn);
  const bool wild = wf::HasWildcards(ToUtf8(NameOf(sourceIn)));
  if (!ParentExists(source)) RaiseScriptError(kErrPathNotFound, sourceIn);
  std::vector<TMatch> files = Matches(source, false);
  if (files.empty()) RaiseScriptError(kErrFileNotFound, sourceIn);
  const String dest = AbsolutePath(destIn);
  const bool intoFolder = wild || EndsWithSeparator(destIn);
  if (intoFolder && !wf::DirectoryExists(Os(dest))) RaiseScriptError(kErrPathNotFound, destIn);
  if (!intoFolder && !ParentExists(dest)) RaiseScriptError(kErrPathNotFound, destIn);
  // A single file onto a folder's name is refused, as the folder cannot be replaced.
  if (!intoFolder && wf::DirectoryExists(Os(dest))) RaiseScriptError(kErrPermission, destIn);
  std::vector<std::pair<String, String>> targets;
  // All pairs are settled before the caller touches a file, so files created during the work do
  // not join the list.
  for (const TMatch& m : files) targets.emplace_back(m.Path, intoFolder ? BuildPath(dest, NameOf(m.Path)) : dest);
  return targets;
}

void CopyFiles(const String& source, const String& dest, bool overwrite) {
  // Stops at the first failure; the copies made before it stay.
  for (const auto& [from, to] : FileTargets(source, dest)) {
    // A file copied onto its own path is refused ahead of the copy, whatever `overwrite` says.
    if (from == to) RaiseScriptError(kErrPermission, to);
    int error = 0;
    // The call takes the opposite flag, to fail if the target exists. That failure is then
    // reported with the target's name, any other with the source's.
    if (!wf::CopyFileWithProgress(Os(from), Os(to), !overwrite, nullptr, nullptr, error))
      RaiseFileError(error, kErrFileNotFound, error == EEXIST ? to : from);
  }
}

void MoveFiles(const String& source, const String& dest) {
  for (const auto& [from, to] : FileTargets(source, dest)) {
    // There is no overwriting when moving: a file or a folder at the target ends the call, and
    // files moved earlier stay moved.
    if (wf::FileExists(Os(to)) || wf::DirectoryExists(Os(to))) RaiseScriptError(kErrFileExists, to);
    int error = 0;
    // The flag lets a move between file systems, where a rename cannot work, be done as a copy.
    if (!wf::MoveFileWithProgress(Os(from), Os(to), nullptr, nullptr, wf::MOVEFILE_COPY_ALLOWED, error))
      RaiseFileError(error, kErrFileNotFound, from);
  }
}

void DeleteOneFile(const String& path, bool force) {
  int error = 0;
  if (wf::DeleteFile(Os(path), error)) return;
  // With `force`, a denied delete is tried once more after the attributes are reset to normal.
  // Other errors are reported straight away.
  if (error == EACCES && force) {
    int ignored = 0;
    // The result is left aside, because the second delete fails with its own error if the reset
    // did not help.
    wf::FileSetAttr(Os(path), wf::faNormal, ignored);
    if (wf::DeleteFile(Os(path), error)) return;
  }
  RaiseFileError(error, kErrFileNotFound, path);
}

// Removes the folder with everything in it; a link inside is removed, never followed.
void DeleteTree(const String& folder, bool force) {
  // The contents go first, depth first, since a folder must be empty to be removed. The first
  // failure ends the whole deletion, and what was removed by then is gone.
  std::vector<wf::TFindEntry> entries;
  int error = 0;
  wf::TFindOptions options;
  options.ReadAttributes = false;
  if (!wf::FindFiles(Os(BuildPath(folder, u"*")), options, entries, error))
    RaiseFileError(error, kErrPathNotFound, folder);
  for (const wf::TFindEntry& e : entries) {
    const String path = BuildPath(folder, FromUtf8(e.Name));
    // A link to a folder may carry both attributes. Testing the link bit as well keeps the
    // recursion inside this tree and sends the link to the file delete.
    if ((e.Attributes & wf::faDirectory) && !(e.Attributes & wf::faSymLink))
      DeleteTree(path, force);
    else
      DeleteOneFile(path, force);
  }
  if (!wf::RemoveDirectory(Os(folder), error)) RaiseFileError(error, kErrPathNotFound, folder);
}

void DeleteFiles(const String& spec, bool force) {
  const String path = AbsolutePath(spec);
  // The names are collected before the first delete, so deleting does not disturb the search.
  std::vector<TMatch> files = Matches(path, false);
  if (files.empty()) RaiseScriptError(kErrFileNotFound, spec);
  for (const TMatch& m : files) DeleteOneFile(m.Path, force);
}

void DeleteFolders(const String& spec, bool force) {
  const String path = AbsolutePath(spec);
  // The root is refused before any search.
  if (path == u"/") RaiseScriptError(kErrPermission, spec);
  std::vector<TMatch> folders = Matches(path, true);
  if (folders.empty()) RaiseScriptError(kErrPathNotFound, spec);
  for (const TMatch& m : folders) {
    // Decided before DeleteTree, which would list the contents of whatever folder it is given.
    if (m.IsLink) {
      DeleteOneFile(m.Path, force);  // the link, not the folder it leads to
      continue;
    }
    DeleteTree(m.Path, force);
  }
}

// ---- File, Folder and their collections

std::shared_ptr<IDispatch> NewFolder(const String& path);

// The members File and Folder share, with the same ids.
enum : DISPID {
  // The path has the default member's id, so a File or Folder used as a plain value gives its
  // path.
  idPath = DISPID_VALUE,
  idName = 1,
  idParentFolder,
  idSize,
  idDateCreated,
  idDateLastAccessed,
  idDateLastModified,
  idAttributes,
  idDelete,
  idCopy,
  idMove,
  idType,
  idDrive,
  idShortName,
  idShortPath,
  idOpenAsTextStream,
  idFiles,
  idSubFolders,
  idIsRootFolder,
  idCreateTextFile,
};

// Reads the members both have; false when the id is not one of them.
bool CommonMember(DISPID id, const String& path, int missing, Variant& out) {
  switch (id) {
    case idPath: out = Variant(path); return true;
    // The root is named by itself, as NameOf would give an empty text.
    case idName: out = Variant(path == u"/" ? path : NameOf(path)); return true;
    case idParentFolder: {
      const String parent = ParentOf(path);
      // The root's parent is an empty object reference, which a script sees as Nothing.
      out = parent.empty() ? Variant(std::shared_ptr<IDispatch>()) : Variant(NewFolder(parent));
      return true;
    }
    case idDateCreated: {
      const TFileStatus s = StatOf(path, missing);
      // Where no creation time is available, the time of the last change stands in for it.
      out = FileDate(s.HasBirthTime ? s.BirthTime : s.ModifyTime);
      return true;
    }
    case idDateLastAccessed: out = FileDate(StatOf(path, missing).AccessTime); return true;
    case idDateLastModified: out = FileDate(StatOf(path, missing).ModifyTime); return true;
    case idAttributes: {
      // Read from disk on each call, so an entry deleted since the object was made raises
      // `missing` here.
      const uint32_t attributes = wf::FileGetAttr(Os(path));
      if (attributes == wf::kInvalidAttributes) RaiseScriptError(missing, path);
      // faNormal alone stands for no attribute; the folder bit stays.
      out = Variant(static_cast<int>(attributes == wf::faNormal ? 0 : attributes & ~wf::faNormal));
      return true;
    }
    default: return false;
  }
}

// Holds a path and no open file. Sizes, dates and attributes are asked for on each call, so they
// follow the disk, and a file that has gone raises the file-not-found error then.
class TFile final : public TAutoObject {
 public:
  explicit TFile(String path) : FPath(std::move(path)) {}

 protected:
  const TAutoMemberTable& Members() const override {
    // The entries marked true have no case in Call or CommonMember: the names are known, but the
    // members are not provided.
    static const TAutoMemberTable kMembers{
        {u"Path", idPath},
        {u"Name", idName},
        {u"ParentFolder", idParentFolder},
        {u"Size", idSize},
        {u"DateCreated", idDateCreated},
        {u"DateLastAccessed", idDateLastAccessed},
        {u"DateLastModified", idDateLastModified},
        {u"Attributes", idAttributes},
        {u"Delete", idDelete},
        {u"Copy", idCopy},
        {u"Move", idMove},
        {u"OpenAsTextStream", idOpenAsTextStream},
        {u"Type", idType, true},
        {u"Drive", idDrive, true},
        {u"ShortName", idShortName, true},
        {u"ShortPath", idShortPath, true},
    };
    return kMembers;
  }
  String ErrorSource() const override { return u"Scripting.File"; }
  Variant Call(DISPID id, uint16_t flags, const std::vector<Variant>& args) override {
    CheckReadOnly(id, flags);
    Variant out;
    // The shared members come first; an id they do not know falls through to the switch.
    if (CommonMember(id, FPath, kErrFileNotFound, out)) return out;
    switch (id) {
      // Returned as a double, which holds sizes beyond the range of a 32-bit integer.
      case idSize: return Variant(static_cast<double>(StatOf(FPath, kErrFileNotFound).Size));
      case idDelete:
        CheckArgs(args, 0, 1);
        DeleteOneFile(FPath, HasArg(args, 0) && Arg(args, 0).AsBoolean());
        return Variant();
      case idCopy:
        CheckArgs(args, 1, 2);
        // Copying overwrites unless the script says otherwise.
        CopyFiles(FPath, Arg(args, 0).AsString(), ArgOr(args, 1, Variant(true)).AsBoolean());
        return Variant();
      case idMove: {
        CheckArgs(args, 1, 1);
        const String dest = Arg(args, 0).AsString();
        // Follows the rule of FileTargets: "/b/" stands for "/b/" plus this file's name, anything
        // else for the new name. The two must agree, or the object would point somewhere other
        // than where the file went.
        const String target =
            EndsWithSeparator(dest) ? BuildPath(AbsolutePath(dest), NameOf(FPath)) : AbsolutePath(dest);
        MoveFiles(FPath, dest);
        // Set after the move, which raises on failure, so a failed move leaves the object on its
        // old path.
        FPath = target;
        return Variant();
      }
      case idOpenAsTextStream:
        CheckArgs(args, 0, 2);
        return Variant(
            OpenText(FPath, ArgOr(args, 0, Variant(1)).AsInteger(), false, FormatArg(ArgOr(args, 1, Variant()))));
      default: RaiseScriptError(kErrNotSupported);
    }
  }

 private:
  String FPath;
};

// The entries of a folder of one kind, sorted by name.
std::vector<String> Listing(const String& folder, bool directories) {
  std::vector<wf::TFindEntry> entries;
  int error = 0;
  wf::TFindOptions options;
  options.ReadAttributes = false;
  // Narrows the search when folders are wanted. The test in the loop is still needed to leave the
  // folders out when files are.
  options.DirectoriesOnly = directories;
  if (!wf::FindFiles(Os(BuildPath(folder, u"*")), options, entries, error))
    RaiseFileError(error, kErrPathNotFound, folder);
  std::vector<String> names;
  for (const wf::TFindEntry& e : entries)
    if (((e.Attributes & wf::faDirectory) != 0) == directories) names.push_back(FromUtf8(e.Name));
  // Ignores ASCII case first and uses the exact text to break ties, so the order is fixed: "b",
  // "a", "A" become "A", "a", "b".
  std::sort(names.begin(), names.end(), [](const String& a, const String& b) {
    const String la = AsciiLower(a), lb = AsciiLower(b);
    return la != lb ? la < lb : a < b;
  });
  return names;
}

// Files or SubFolders of a folder: read afresh on every call.
class TFolderCollection final : public TAutoObject {
 public:
  // Keeps the folder's path and the wanted kind; no listing is stored.
  TFolderCollection(String folder, bool folders) : FFolder(std::move(folder)), FFolders(folders) {}

 protected:
  enum : DISPID { idItem = DISPID_VALUE, idCount = 1, idAdd, idNewEnum = DISPID_NEWENUM };
  const TAutoMemberTable& Members() const override {
    // Two tables, because Add belongs to SubFolders and not to Files. An id from either is handled
    // by the same Call.
    static const TAutoMemberTable kFiles{{u"Item", idItem}, {u"Count", idCount}, {u"_NewEnum", idNewEnum}};
    static const TAutoMemberTable kFolders{
        {u"Item", idItem}, {u"Count", idCount}, {u"Add", idAdd}, {u"_NewEnum", idNewEnum}};
    return FFolders ? kFolders : kFiles;
  }
  String ErrorSource() const override { return FFolders ? u"Scripting.Folders" : u"Scripting.Files"; }
  Variant Call(DISPID id, uint16_t flags, const std::vector<Variant>& args) override {
    CheckReadOnly(id, flags);
    const int missing = FFolders ? kErrPathNotFound : kErrFileNotFound;
    switch (id) {
      // Lists the folder each time, so a loop that asks for Count in every round reads the
      // directory in every round.
      case idCount: CheckArgs(args, 0, 0); return Variant(static_cast<int>(Listing(FFolder, FFolders).size()));
      case idItem: {
        CheckArgs(args, 1, 1);
        const String name = Arg(args, 0).AsString();
        const String path = BuildPath(FFolder, name);
        const bool there = FFolders ? wf::DirectoryExists(Os(path)) : wf::FileExists(Os(path));
        // The name has to be a single part: "a/b" fails although the file may exist, because
        // NameOf gives "b", and so does a name with a trailing separator.
        if (name.empty() || !there || NameOf(path) != Slashed(name)) RaiseScriptError(missing, name);
        return Item(path);
      }
      case idAdd: {
        CheckArgs(args, 1, 1);
        const String name = Arg(args, 0).AsString();
        // With separators refused, a new folder can be made directly in this one and nowhere else
        // by a longer path.
        if (name.empty() || name.find_first_of(u"/\\") != String::npos) RaiseScriptError(kErrInvalidCall, name);
        const String path = BuildPath(FFolder, name);
        int error = 0;
        if (wf::FileExists(Os(path)) || wf::DirectoryExists(Os(path))) RaiseScriptError(kErrFileExists, name);
        if (!wf::CreateDirectory(Os(path), error)) RaiseFileError(error, kErrPathNotFound, path);
        return Item(path);
      }
      case idNewEnum: {
        std::vector<Variant> items;
        // The listing is taken when the enumeration starts, so entries added or removed during the
        // loop do not disturb it.
        for (const String& name : Listing(FFolder, FFolders)) items.push_back(Item(BuildPath(FFolder, name)));
        return Variant(NewListEnumerator(std::move(items)));
      }
      default: RaiseScriptError(kErrNotSupported);
    }
  }

 private:
  Variant Item(const String& path) const {
    return FFolders ? Variant(NewFolder(path)) : Variant(std::shared_ptr<IDispatch>(std::make_shared<TFile>(path)));
  }
  String FFolder;
  bool FFolders;
};

// Adds up the files at every depth: 10 bytes in the folder and 5 in a subfolder give 15. A
// subfolder that cannot be listed ends the sum with an error instead of leaving its part out.
int64_t TreeSize(const String& folder) {
  int64_t total = 0;
  std::vector<wf::TFindEntry> entries;
  int error = 0;
  wf::TFindOptions options;
  options.ReadAttributes = false;
  if (!wf::FindFiles(Os(BuildPath(folder, u"*")), options, entries, error))
    RaiseFileError(error, kErrPermission, folder);
  for (const wf::TFindEntry& e : entries) {
    const String path = BuildPath(folder, FromUtf8(e.Name));
    if (e.Attributes & wf::faSymLink) continue;  // a link's target is counted where it lives
    if (e.Attributes & wf::faDirectory) {
      total += TreeSize(path);
    } else {
      TFileStatus s;
      // A file that vanished between the listing and this call adds nothing and raises nothing.
      if (CurrentFileSystem().Stat(Os(path), s, false)) total += s.Size;
    }
  }
  return total;
}

// Like TFile, a path whose properties are read on each call. Its collections are separate objects
// with their own copy of the path.
class TFolder final : public TAutoObject {
 public:
  explicit TFolder(String path) : FPath(std::move(path)) {}

 protected:
  const TAutoMemberTable& Members() const override {
    static const TAutoMemberTable kMembers{
        {u"Path", idPath},
        {u"Name", idName},
        {u"ParentFolder", idParentFolder},
        {u"Size", idSize},
        {u"DateCreated", idDateCreated},
        {u"DateLastAccessed", idDateLastAccessed},
        {u"DateLastModified", idDateLastModified},
        {u"Attributes", idAttributes},
        {u"Delete", idDelete},
        {u"Files", idFiles},
        {u"SubFolders", idSubFolders},
        {u"IsRootFolder", idIsRootFolder},
        {u"CreateTextFile", idCreateTextFile},
        {u"Copy", idCopy, true},
        {u"Move", idMove, true},
        {u"Type", idType, true},
        {u"Drive", idDrive, true},
        {u"ShortName", idShortName, true},
        {u"ShortPath", idShortPath, true},
    };
    return kMembers;
  }
  String ErrorSource() const override { return u"Scripting.Folder"; }
  Variant Call(DISPID id, uint16_t flags, const std::vector<Variant>& args) override {
    CheckReadOnly(id, flags);
    Variant out;
    if (CommonMember(id, FPath, kErrPathNotFound, out)) return out;
    switch (id) {
      // Walks the whole tree on every call, which can take long on a large folder.
      case idSize: return Variant(static_cast<double>(TreeSize(FPath)));
      case idDelete:
        CheckArgs(args, 0, 1);
        // The same refusal as in DeleteFolders, repeated because this way does not pass through
        // it.
        if (FPath == u"/") RaiseScriptError(kErrPermission, FPath);
        DeleteTree(FPath, HasArg(args, 0) && Arg(args, 0).AsBoolean());
        return Variant();
      case idFiles: return Variant(std::shared_ptr<IDispatch>(std::make_shared<TFolderCollection>(FPath, false)));
      case idSubFolders: return Variant(std::shared_ptr<IDispatch>(std::make_shared<TFolderCollection>(FPath, true)));
      case idIsRootFolder: return Variant(FPath == u"/");
      case idCreateTextFile:
        CheckArgs(args, 1, 3);
        // The name is taken below this folder. An existing file is overwritten and the text is
        // ANSI unless the arguments say otherwise.
        return Variant(CreateText(BuildPath(FPath, Arg(args, 0).AsString()), ArgOr(args, 1, Variant(true)).AsBoolean(),
                                  ArgOr(args, 2, Variant(false)).AsBoolean()));
      default: RaiseScriptError(kErrNotSupported);
    }
  }

 private:
  String FPath;
};

std::shared_ptr<IDispatch> NewFolder(const String& path) { return std::make_shared<TFolder>(path); }

// ---- the FileSystemObject

class TFileSystemObject final : public TAutoObject {
 public:
  // Numbered from 1, so no member here has the default member's id.
  enum : DISPID {
    idBuildPath = 1,
    idCopyFile,
    idCreateFolder,
    idCreateTextFile,
    idDeleteFile,
    idDeleteFolder,
    idFileExists,
    idFolderExists,
    idGetAbsolutePathName,
    idGetBaseName,
    idGetExtensionName,
    idGetFile,
    idGetFolder,
    idGetParentFolderName,
    idGetTempName,
    idMoveFile,
    idOpenTextFile,
    idCopyFolder,
    idMoveFolder,
    idDrives,
    idDriveExists,
    idGetDrive,
    idGetDriveName,
    idGetFileName,
    idGetFileVersion,
    idGetSpecialFolder,
    idGetStandardStream,
  };

 protected:
  const TAutoMemberTable& Members() const override {
    // Entries marked true have no case in Call.
    static const TAutoMemberTable kMembers{
        {u"BuildPath", idBuildPath},
        {u"CopyFile", idCopyFile},
        {u"CreateFolder", idCreateFolder},
        {u"CreateTextFile", idCreateTextFile},
        {u"DeleteFile", idDeleteFile},
        {u"DeleteFolder", idDeleteFolder},
        {u"FileExists", idFileExists},
        {u"FolderExists", idFolderExists},
        {u"GetAbsolutePathName", idGetAbsolutePathName},
        {u"GetBaseName", idGetBaseName},
        {u"GetExtensionName", idGetExtensionName},
        {u"GetFile", idGetFile},
        {u"GetFolder", idGetFolder},
        {u"GetParentFolderName", idGetParentFolderName},
        {u"GetTempName", idGetTempName},
        {u"MoveFile", idMoveFile},
        {u"OpenTextFile", idOpenTextFile},
        {u"CopyFolder", idCopyFolder, true},
        {u"MoveFolder", idMoveFolder, true},
        {u"Drives", idDrives, true},
        {u"DriveExists", idDriveExists, true},
        {u"GetDrive", idGetDrive, true},
        {u"GetDriveName", idGetDriveName, true},
        {u"GetFileName", idGetFileName, true},
        {u"GetFileVersion", idGetFileVersion, true},
        {u"GetSpecialFolder", idGetSpecialFolder, true},
        {u"GetStandardStream", idGetStandardStream, true},
    };
    return kMembers;
  }
  String ErrorSource() const override { return u"Scripting.FileSystemObject"; }
  Variant Call(DISPID id, uint16_t flags, const std::vector<Variant>& args) override;
};

// Makes up a name such as "rad3F0A2.tmp" and creates nothing. Five hexadecimal digits allow
// 1048576 names, so one may come up that is already in use.
String TempName() {
  static std::mutex lock;
  static std::mt19937 random{std::random_device{}()};
  // The generator is shared by all callers and is not made for use from several threads at once.
  std::lock_guard<std::mutex> guard(lock);
  static const char kHex[] = "0123456789ABCDEF";
  String name = u"rad";
  for (int i = 0; i < 5; ++i) name += static_cast<Char>(kHex[random() % 16]);
  return name + u".tmp";
}

Variant TFileSystemObject::Call(DISPID id, uint16_t flags, const std::vector<Variant>& args) {
  CheckReadOnly(id, flags);
  // Converts the argument anew at each use. CheckArgs comes before the first use in each case, so
  // the index is known to be in range.
  auto text = [&](size_t i) { return VarToStr(Arg(args, i)); };
  auto flag = [&](size_t i, bool fallback) { return ArgOr(args, i, Variant(fallback)).AsBoolean(); };
  switch (id) {
    // The first members work on the text of the path, and apart from the current folder in
    // GetAbsolutePathName they ask nothing of the disk.
    case idBuildPath: CheckArgs(args, 2, 2); return Variant(BuildPath(text(0), text(1)));
    case idGetAbsolutePathName: CheckArgs(args, 1, 1); return Variant(AbsolutePath(text(0)));
    case idGetBaseName: CheckArgs(args, 1, 1); return Variant(BaseNameOf(text(0)));
    case idGetExtensionName: CheckArgs(args, 1, 1); return Variant(ExtensionOf(text(0)));
    case idGetParentFolderName: CheckArgs(args, 1, 1); return Variant(ParentOf(text(0)));
    case idGetTempName: CheckArgs(args, 0, 0); return Variant(TempName());
    case idFileExists: CheckArgs(args, 1, 1); return Variant(!text(0).empty() && wf::FileExists(Os(text(0))));
    case idFolderExists: CheckArgs(args, 1, 1); return Variant(!text(0).empty() && wf::DirectoryExists(Os(text(0))));
    case idGetFile: {
      CheckArgs(args, 1, 1);
      const String path = AbsolutePath(text(0));
      // The error carries the path as the script wrote it, not the absolute form.
      if (text(0).empty() || !wf::FileExists(Os(path))) RaiseScriptError(kErrFileNotFound, text(0));
      return Variant(std::shared_ptr<IDispatch>(std::make_shared<TFile>(path)));
    }
    case idGetFolder: {
      CheckArgs(args, 1, 1);
      const String path = AbsolutePath(text(0));
      // The empty text is tested on its own: its absolute form is the current folder, which exists
      // and would be returned.
      if (text(0).empty() || !wf::DirectoryExists(Os(path))) RaiseScriptError(kErrPathNotFound, text(0));
      return Variant(NewFolder(path));
    }
    case idCreateFolder: {
      CheckArgs(args, 1, 1);
      const String path = AbsolutePath(text(0));
      if (text(0).empty()) RaiseScriptError(kErrInvalidCall);
      // Either kind of entry blocks the name. The parent must exist as well, so one level is
      // created per call.
      if (wf::FileExists(Os(path)) || wf::DirectoryExists(Os(path))) RaiseScriptError(kErrFileExists, text(0));
      if (!ParentExists(path)) RaiseScriptError(kErrPathNotFound, text(0));
      int error = 0;
      if (!wf::CreateDirectory(Os(path), error)) RaiseFileError(error, kErrPathNotFound, text(0));
      return Variant(NewFolder(path));
    }
    case idCopyFile:
      CheckArgs(args, 2, 3);
      CopyFiles(text(0), text(1), flag(2, true));
      return Variant();
    case idMoveFile:
      CheckArgs(args, 2, 2);
      MoveFiles(text(0), text(1));
      return Variant();
    case idDeleteFile:
      CheckArgs(args, 1, 2);
      // Without `force`, a delete that is denied is reported at once.
      DeleteFiles(text(0), flag(1, false));
      return Variant();
    case idDeleteFolder:
      CheckArgs(args, 1, 2);
      DeleteFolders(text(0), flag(1, false));
      return Variant();
    case idOpenTextFile:
      CheckArgs(args, 1, 4);
      // Defaults to reading, to not creating a missing file and to ANSI.
      return Variant(OpenText(text(0), ArgOr(args, 1, Variant(1)).AsInteger(), flag(2, false),
                              FormatArg(ArgOr(args, 3, Variant()))));
    case idCreateTextFile: CheckArgs(args, 1, 3); return Variant(CreateText(text(0), flag(1, true), flag(2, false)));
    default: RaiseScriptError(kErrNotSupported);
  }
}

}  // namespace

std::shared_ptr<IDispatch> NewFileSystemObject() { return std::make_shared<TFileSystemObject>(); }

// May be called repeatedly and from several threads; the names are registered once. The functions
// are registered, not objects, so each creation makes a new one.
void RegisterScriptRuntimeObjects() {
  static std::once_flag once;
  std::call_once(once, [] {
    TObjectFactory::Register(u"Scripting.Dictionary", NewDictionary);
    TObjectFactory::Register(u"Scripting.FileSystemObject", NewFileSystemObject);
  });
}

}  // namespace ql

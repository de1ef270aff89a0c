// Text and console helpers of the command-line library.
#include "core/appservices/commandline/Utils.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>

#include "platform/rtl/FileSystem.h"

namespace ql {

// Text and console helpers: the text functions work only on what is passed in, while the console
// and process functions ask the terminal or /proc. WrapText splits at CR LF and has WrapParagraph
// fold each piece, and SameText rests on CompareText. A failed system lookup gives a fallback
// instead of an error: 80 columns, an empty program name or an empty argument list.
std::vector<String> TStringUtils::Split(StringView text, StringView separator) {
  std::vector<String> pieces;
  // An empty separator matches at every position, so start would never advance in the loop below.
  if (separator.empty()) {
    if (!text.empty()) pieces.emplace_back(text);
    return pieces;
  }
  size_t start = 0;
  while (start <= text.size()) {
    size_t found = text.find(separator, start);
    if (found == StringView::npos) found = text.size();
    // For "a,,b" split at "," the second match is at start itself (2), so nothing is added and the
    // result is "a", "b".
    if (found > start) pieces.emplace_back(text.substr(start, found - start));
    start = found + separator.size();
  }
  return pieces;
}

int GetConsoleWidth() {
  struct winsize size {};
  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

namespace cmdline {

namespace {

// Control characters count as blank too, so Trim also removes tabs and line ends.
bool IsBlank(Char c) { return c <= u' '; }

}  // namespace

String LowerCase(StringView text) { return AsciiLower(text); }

int CompareText(StringView a, StringView b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    Char x = AsciiLower(a[i]);
    Char y = AsciiLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // When one text is a prefix of the other, the shorter sorts first: "ab" against "ABC" gives -1.
  return a.size() < b.size() ? -1 : 1;
}

bool SameText(StringView a, StringView b) { return a.size() == b.size() && CompareText(a, b) == 0; }

String Trim(StringView text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return String(text.substr(first, last - first));
}

String PadRight(StringView text, size_t width) {
  String result(text);
  if (result.size() < width) result.append(width - result.size(), u' ');
  return result;
}

namespace {

void WrapParagraph(StringView text, StringView breakChars, size_t maxCol, String& out) {
  size_t pos = 0;
  while (text.size() - pos > maxCol) {
    // Break after the last break character that keeps the line within maxCol; a word longer
    // than the line stays whole and breaks after its own end.
    size_t cut = StringView::npos;
    // The test comes before the decrement, so i runs from pos + maxCol - 1 down to pos without
    // wrapping below zero.
    for (size_t i = pos + maxCol; i-- > pos;) {
      if (breakChars.find(text[i]) != StringView::npos) {
        cut = i;
        break;
      }
    }
    if (cut == StringView::npos) cut = text.find_first_of(breakChars, pos + maxCol);
    // A break character at the very end starts no new line, which would be empty.
    if (cut == StringView::npos || cut + 1 >= text.size()) break;
    // The break character stays on the line it ends: "hello world foo" at 8 columns gives "hello
    // ", "world ", "foo".
    out.append(text.substr(pos, cut + 1 - pos));
    out.append(u"\r\n");
    pos = cut + 1;
  }
  out.append(text.substr(pos));
}

}  // namespace

String WrapText(StringView text, StringView breakChars, int maxCol) {
  // A negative width cast to size_t would become huge and turn wrapping off.
  size_t limit = maxCol < 1 ? 1 : static_cast<size_t>(maxCol);
  String out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(u"\r\n", start);
    WrapParagraph(text.substr(start, end == StringView::npos ? StringView::npos : end - start), breakChars, limit, out);
    if (end == StringView::npos) break;
    out.append(u"\r\n");
    start = end + 2;
  }
  return out;
}

String ProgramName() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink writes no terminating zero, so the length must come from n.
  std::string path = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) path.erase(0, slash + 1);
  size_t dot = path.rfind('.');
  // Only the last extension goes, and a leading dot is kept: "app.v2.bin" becomes "app.v2",
  // ".tool" stays.
  if (dot != std::string::npos && dot > 0) path.erase(dot);
  return LowerCase(FromUtf8(path));
}

std::vector<String> ProcessArguments() {
  std::string all;
  try {
    all = RealFileSystem().ReadFile("/proc/self/cmdline");
  } catch (const Exception&) {
    // No /proc: no arguments to be had.
  }
  std::vector<String> args;
  size_t start = 0;
  bool first = true;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    // Arguments are separated by zero bytes; the first piece is the program name, and empty
    // arguments are kept.
    if (!first) args.push_back(FromUtf8(std::string_view(all).substr(start, end - start)));
    first = false;
    start = end + 1;
  }
  return args;
}

}  // namespace cmdline
}  // namespace ql

// Small text and console helpers of the command-line library.
//
// The library is also compiled into programs that do not link corelib, so it uses nothing but the
// foundation's text, format and exception modules and the standard library.
#pragma once

#include <vector>

#include "base/Text.h"

namespace ql {

// Stateless text helpers; safe from any thread.
class TStringUtils {
 public:
  // The pieces between occurrences of separator; empty pieces are dropped.
  static std::vector<String> Split(StringView text, StringView separator);
};

// Width in columns of the terminal on standard output, or 80 when it is not a terminal.
int GetConsoleWidth();

namespace cmdline {

// Library internals shared by the command-line modules; ASCII case rules throughout.
String LowerCase(StringView text);
bool SameText(StringView a, StringView b);
int CompareText(StringView a, StringView b);
String Trim(StringView text);
String PadRight(StringView text, size_t width);
// Wraps text into lines joined by CR LF: a line ends after one of breakChars and holds at most
// maxCol characters, unless a single word is longer than that.
String WrapText(StringView text, StringView breakChars, int maxCol);
// File name of the running executable without folder and extension, lower case.
String ProgramName();
// The arguments the process was started with, without the program name.
std::vector<String> ProcessArguments();

}  // namespace cmdline
}  // namespace ql

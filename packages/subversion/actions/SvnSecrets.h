// How a Subversion password travels: never on the client's command line, where any user could
// read it in the process list, but through its standard input ("--password-from-stdin") from an
// anonymous in-memory file; and how a command line is shown in the log, with the password masked.
#pragma once

#include "base/Text.h"

namespace ql::svnpack {

// The switch that takes the password from standard input.
inline constexpr const Char* kPasswordFromStdIn = u"--password-from-stdin";

// The text with "--password <value>" (or the quoted form) and the standard-input switch shown as
// "--password [suppressed]".
String MaskPassword(const String& commandLine);

// One password as the standard input of one run: an in-memory file that no other process can
// open, named by a path of this process's descriptor table. Thread-safety: none.
class TPasswordFeed {
 public:
  TPasswordFeed() = default;
  ~TPasswordFeed();
  TPasswordFeed(const TPasswordFeed&) = delete;
  TPasswordFeed& operator=(const TPasswordFeed&) = delete;

  // Replaces any earlier password; raises Exception when the file cannot be made.
  void Open(const String& password);
  // The path a child's standard input is opened from; empty when none is open.
  String InputFile() const;
  void Close();

 private:
  int FHandle = -1;
};

}  // namespace ql::svnpack

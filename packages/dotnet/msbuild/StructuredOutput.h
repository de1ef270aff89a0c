// Reads MSBuild's output: the tagged lines of the structured logger ("|NN|payload", one build event
// a line) become messages and nested message groups with error and warning counts; in the plain
// mode only the closing summary lines are read for the counts.
// Thread-safety: one reader per action; its lines come from the process's reader thread, one batch
// at a time.
#pragma once

#include "core/messaging/Messages.h"
#include "packages/dotnet/msbuild/MSBuildLocator.h"

namespace ql::dotnetpack {

// Where the reader's messages and groups go (the action, or a test's recorder).
class IMSBuildOutputSink {
 public:
  virtual ~IMSBuildOutputSink() = default;
  virtual void OutputMessage(const String& text, TStatusTag tag) = 0;
  virtual void OpenGroup(const String& title) = 0;
  virtual void CloseGroup(TStatusTag status) = 0;
};

class TQLMSBuildStructuredOutputHelper {
 public:
  explicit TQLMSBuildStructuredOutputHelper(IMSBuildOutputSink& owner) : FOwner(owner) {}

  // A new run: counts cleared.
  void Start(const String& expandedBuildFile, bool structured);
  // One tagged line.
  void ProcessLine(StringView line);
  // One plain line: "N Warning(s)" and "N Error(s)" add N to the counts.
  void CheckForErrorsAndWarnings(StringView line);
  // Each line of a batch of output, by the mode of the run.
  void ProcessOutput(StringView text);

  // The logger assembly of the version; empty for vUnknown.
  static String GetLoggerAssembly(TMSBuildVersion version);

  int GetErrorCount() const { return FErrorCount; }
  int GetWarningCount() const { return FWarningCount; }
  bool GetStructured() const { return FStructured; }
  const String& GetBuildFile() const { return FBuildFile; }

 private:
  IMSBuildOutputSink& FOwner;
  int FErrorCount = 0;
  int FWarningCount = 0;
  bool FStructured = false;
  String FBuildFile;
};

}  // namespace ql::dotnetpack

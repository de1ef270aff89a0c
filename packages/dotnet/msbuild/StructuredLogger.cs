// The MSBuild loggers the MSBuild action names with /logger: when its structured logging is on.
// QuillonLogger writes every build event to standard output as one tagged line, "|NN|payload",
// which the action's output reader turns into messages and nested message groups:
//   10 message, 11 warning, 12 error;
//   13 project, 14 target, 15 task: a group opens, titled with the payload;
//   16 / 17 a task ends well / badly;
//   19 / 18 a target ends well / badly, 20 / 21 a project ends well / badly (payload: its summary);
//   22 the build starts, 23 the build ends, 24 any other event.
// NullLogger writes nothing: it stands in for the console logger at the quiet level.
// One source, compiled by mcs at build time for each logger assembly the action names.
using System;
using System.IO;
using System.Text;
using Microsoft.Build.Framework;

public class QuillonLogger : ILogger {
  private LoggerVerbosity verbosity = LoggerVerbosity.Normal;
  private string parameters;
  private TextWriter output;
  private readonly object gate = new object();
  // Groups are opened for targets from the normal verbosity on and for tasks from the detailed
  // one on; the depth of each keeps the closes matched to the opens.
  private int openTargets;
  private int openTasks;

  public LoggerVerbosity Verbosity {
    get { return verbosity; }
    set { verbosity = value; }
  }

  public string Parameters {
    get { return parameters; }
    set { parameters = value; }
  }

  public void Initialize(IEventSource source) {
    // UTF-8 without a byte-order mark, whatever the locale says; a line goes out as it is written.
    StreamWriter writer = new StreamWriter(Console.OpenStandardOutput(), new UTF8Encoding(false));
    writer.AutoFlush = true;
    writer.NewLine = "\n";
    output = writer;
    source.BuildStarted += delegate(object s, BuildStartedEventArgs e) { Line(22, e.Message); };
    source.BuildFinished += delegate(object s, BuildFinishedEventArgs e) {
      Line(23, e.Succeeded ? "Build succeeded." : "Build FAILED.");
    };
    source.ProjectStarted += OnProjectStarted;
    source.ProjectFinished += delegate(object s, ProjectFinishedEventArgs e) {
      Line(e.Succeeded ? 20 : 21, "Done building project " + e.ProjectFile + (e.Succeeded ? "." : " -- FAILED."));
    };
    source.TargetStarted += OnTargetStarted;
    source.TargetFinished += OnTargetFinished;
    source.TaskStarted += OnTaskStarted;
    source.TaskFinished += OnTaskFinished;
    source.MessageRaised += OnMessage;
    source.WarningRaised += delegate(object s, BuildWarningEventArgs e) {
      Lines(11, Canonical(e.File, e.LineNumber, e.ColumnNumber, e.EndLineNumber, e.EndColumnNumber, e.Subcategory,
                          "warning", e.Code, e.Message));
    };
    source.ErrorRaised += delegate(object s, BuildErrorEventArgs e) {
      Lines(12, Canonical(e.File, e.LineNumber, e.ColumnNumber, e.EndLineNumber, e.EndColumnNumber, e.Subcategory,
                          "error", e.Code, e.Message));
    };
    source.CustomEventRaised += delegate(object s, CustomBuildEventArgs e) {
      if (AtLeast(LoggerVerbosity.Detailed)) Lines(24, e.Message);
    };
  }

  public void Shutdown() {
    lock (gate) {
      try {
        if (output != null) output.Flush();
      } catch (IOException) {
      }
      output = null;
    }
  }

  private bool AtLeast(LoggerVerbosity level) { return verbosity >= level; }

  private void OnProjectStarted(object sender, ProjectStartedEventArgs e) {
    string title = "Project " + e.ProjectFile;
    if (!string.IsNullOrEmpty(e.TargetNames)) title += " (" + e.TargetNames + ")";
    Line(13, title);
  }

  private void OnTargetStarted(object sender, TargetStartedEventArgs e) {
    if (!AtLeast(LoggerVerbosity.Normal)) return;
    lock (gate) openTargets++;
    Line(14, "Target " + e.TargetName);
  }

  private void OnTargetFinished(object sender, TargetFinishedEventArgs e) {
    lock (gate) {
      if (openTargets == 0) return;
      openTargets--;
    }
    // A target's end is told only when it failed; a good one just closes.
    Line(e.Succeeded ? 19 : 18, e.Succeeded ? "" : e.Message);
  }

  private void OnTaskStarted(object sender, TaskStartedEventArgs e) {
    if (!AtLeast(LoggerVerbosity.Detailed)) return;
    lock (gate) openTasks++;
    Line(15, "Task " + e.TaskName);
  }

  private void OnTaskFinished(object sender, TaskFinishedEventArgs e) {
    lock (gate) {
      if (openTasks == 0) return;
      openTasks--;
    }
    Line(e.Succeeded ? 16 : 17, "");
  }

  private void OnMessage(object sender, BuildMessageEventArgs e) {
    LoggerVerbosity needs = e.Importance == MessageImportance.High
                                ? LoggerVerbosity.Minimal
                                : e.Importance == MessageImportance.Normal ? LoggerVerbosity.Normal
                                                                           : LoggerVerbosity.Detailed;
    if (AtLeast(needs)) Lines(10, e.Message);
  }

  // A warning or an error in the form compilers print: "file(line,col): warning CODE: text".
  private static string Canonical(string file, int line, int column, int endLine, int endColumn, string subcategory,
                                  string kind, string code, string message) {
    StringBuilder text = new StringBuilder();
    if (!string.IsNullOrEmpty(file)) {
      text.Append(file);
      if (line > 0) {
        text.Append('(').Append(line);
        if (column > 0) text.Append(',').Append(column);
        if (endLine > 0 && (endLine != line || endColumn > 0)) {
          text.Append(',').Append(endLine);
          if (endColumn > 0) text.Append(',').Append(endColumn);
        }
        text.Append(')');
      }
      text.Append(": ");
    }
    if (!string.IsNullOrEmpty(subcategory)) text.Append(subcategory).Append(' ');
    text.Append(kind);
    if (!string.IsNullOrEmpty(code)) text.Append(' ').Append(code);
    text.Append(": ").Append(message);
    return text.ToString();
  }

  // A text of several lines: its first line under the event's code, the rest as plain messages,
  // so that a warning or an error is counted once and nothing of it is lost.
  private void Lines(int code, string text) {
    string[] lines = (text ?? "").Replace("\r\n", "\n").Replace('\r', '\n').Split('\n');
    lock (gate) {
      for (int i = 0; i < lines.Length; ++i) Write(i == 0 ? code : 10, lines[i]);
    }
  }

  // One line; a line break inside the payload becomes a blank, so that one event stays one line.
  private void Line(int code, string text) {
    string payload = (text ?? "").Replace("\r\n", " ").Replace('\r', ' ').Replace('\n', ' ');
    lock (gate) Write(code, payload);
  }

  // A reader that has gone away ends the logging, not the build.
  private void Write(int code, string payload) {
    if (output == null) return;
    try {
      output.Write("|" + code.ToString("00") + "|" + payload + "\n");
    } catch (IOException) {
      output = null;
    }
  }
}

public class NullLogger : ILogger {
  private LoggerVerbosity verbosity = LoggerVerbosity.Quiet;
  private string parameters;

  public LoggerVerbosity Verbosity {
    get { return verbosity; }
    set { verbosity = value; }
  }

  public string Parameters {
    get { return parameters; }
    set { parameters = value; }
  }

  public void Initialize(IEventSource source) {}
  public void Shutdown() {}
}

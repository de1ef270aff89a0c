// The command-line parser: switches, words, separators, parameter files and validation.
#include "core/appservices/commandline/Parser.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/appservices/commandline/Utils.h"
#include "base/Exception.h"
#include "base/Format.h"
#include "platform/rtl/FileSystem.h"

namespace ql {

namespace {

// Turns a list of arguments into calls on the declared options and gathers problems as error
// lines, so that one bad argument does not stop the rest. Parse makes a new result, runs
// InternalParse over the list and then InternalValidate for required items. A parameter file is
// split into lines that go back into InternalParse through InternalParseFile. These nested runs
// share the result, the position among the unnamed parameters and the stack of open files. Whether
// an option was found is kept in the option itself, which is how validation sees what the nested
// runs did.
bool IsSwitchPrefix(Char c) { return c == u'-' || c == u'/' || c == u'@'; }
bool IsQuote(Char c) { return c == u'"' || c == u'\''; }

// An Exception carries its message as a String already; other exceptions offer only what(), which
// is read as UTF-8.
String MessageOf(const std::exception& e) {
  if (auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return FromUtf8(e.what());
}

std::shared_ptr<ICommandDefinition> DefaultCommand() { return TOptionsRegistry::GetDefaultCommand().Command(); }

// An option without the invoke interface counts as not found.
bool WasFound(const std::shared_ptr<IOptionDefinition>& option) {
  auto invoke = std::dynamic_pointer_cast<IOptionDefInvoke>(option);
  return invoke && invoke->WasFound();
}

// Parameter files are short lists of arguments; the caps keep a device, a FIFO or a long chain
// of includes from exhausting memory or the stack, or from blocking the parse.
constexpr uint64_t cMaxParameterFileSize = 16 * 1024 * 1024;
// Counts files that are open at the same time, not files in total: with 64 open the next nested
// one is refused, but many may follow one another.
constexpr size_t cMaxParameterFileDepth = 64;

// A parameter file's text: UTF-16 with a byte-order mark, else UTF-8 (with or without one).
String ReadParameterFile(const std::string& path) {
  TReadOptions options;
  // A file refused for its kind arrives below as an open error with EINVAL, and one above MaxSize
  // as a read error with EFBIG. These two codes get their own texts.
  options.RegularOnly = true;
  options.MaxSize = cMaxParameterFileSize;
  std::string bytes;
  try {
    bytes = CurrentFileSystem().ReadFile(path, options);
  } catch (const EFileOpenError& e) {
    if (e.ErrorCode() == EINVAL)
      throw EReadError(Format(u"Error reading file \"%s\". It is not a regular file", FromUtf8(path)));
    throw EReadError(Format(u"Error reading file \"%s\". %s", FromUtf8(path), SysErrorMessage(e.ErrorCode())));
  } catch (const EFileReadError& e) {
    if (e.ErrorCode() == EFBIG)
      throw EReadError(Format(u"Error reading file \"%s\". It is larger than %d MB", FromUtf8(path),
                              static_cast<int>(cMaxParameterFileSize >> 20)));
    throw EReadError(Format(u"Error reading file \"%s\". %s", FromUtf8(path), SysErrorMessage(e.ErrorCode())));
  }

  // FF FE selects little-endian and FE FF big-endian. The size is tested first, so a file of one
  // byte or none is not indexed past its end.
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
    return FromUtf16LE(bytes.data(), bytes.size(), true);
  if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
    return FromUtf16BE(bytes.data(), bytes.size(), true);
  std::string_view body(bytes);
  // A mark left in place would become part of the first argument and hide its switch prefix. For a
  // body shorter than three bytes substr returns what there is, which compares unequal.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  return FromUtf8(body);
}

// Lines end at CR LF, LF or CR; a final line break adds no empty line.
std::vector<String> SplitLines(const String& text) {
  std::vector<String> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == String::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // A CR directly before LF counts as one break with it. In "a\r\n\nb" the first break is at 1
    // and start moves to 3; the LF there gives an empty line, and start moves to 4 for "b".
    start = end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
  }
  return lines;
}

// Passes whatever is not a directory, a device or FIFO included; those are refused when the file
// is read. A failed Stat counts as not existing.
bool FileExists(const std::string& path) {
  TFileStatus info;
  return CurrentFileSystem().Stat(path, info) && !info.IsDirectory();
}

// Adds at most one line per call: words fill the parameters in order, so the first gap is enough.
// Options have no such order, and CheckRequiredOptions reports each missing one.
void CheckRequiredParameter(ICommandDefinition& command, IInternalParseResult& result) {
  for (auto& option : command.GetUnNamedOptions()) {
    if (option->Required() && !WasFound(option)) {
      result.AddError(u"Required parameter <" + option->ShortName() + u"> was not specified");
      return;
    }
  }
}

void CheckRequiredOptions(ICommandDefinition& command, IInternalParseResult& result) {
  for (auto& option : command.GetRegisteredOptions())
    if (option->Required() && !WasFound(option))
      result.AddError(u"Required option [" + option->LongName() + u"] was not specified");
}

}  // namespace

// Each line ends with CR LF, the last one too; without errors the text is empty.
String TCommandLineParseResult::GetErrorText() const {
  String text;
  for (const String& line : FErrors) text += line + u"\r\n";
  return text;
}

String TCommandLineParseResult::GetCommandName() const { return FCommand ? FCommand->GetName() : String(); }

TCommandLineParser::TCommandLineParser(const String& nameValueSeparator) : FNameValueSeparator(nameValueSeparator) {}

std::shared_ptr<ICommandLineParseResult> TCommandLineParser::Parse() { return Parse(cmdline::ProcessArguments()); }

// Validation has to wait until the whole list and its parameter files are parsed, since a required
// option may come from any of them. The found marks it reads are not reset here.
std::shared_ptr<ICommandLineParseResult> TCommandLineParser::Parse(const std::vector<String>& values) {
  auto result = std::make_shared<TCommandLineParseResult>();
  InternalParse(values, *result);
  InternalValidate(*result);
  return result;
}

void TCommandLineParser::InternalParse(const std::vector<String>& values, IInternalParseResult& result) {
  // Local to this run, so a parameter file starts at the default command again even when it is
  // named after a command word.
  std::shared_ptr<ICommandDefinition> current = DefaultCommand();

  // Hands a found option its value: parameter files are read, everything else is invoked.
  auto apply = [&](const std::shared_ptr<IOptionDefinition>& option, const String& name, const String& value,
                   const String& invokeValue) {
    // A word for an unnamed parameter arrives in invokeValue with value left empty, so it passes
    // this check only if the option's HasValue is false. A switch with nothing after its
    // separator, such as "-out:", is reported like a bare "-out".
    if (option->HasValue() && value.empty()) {
      result.AddError(u"Option [" + name + u"] expected a following " + FNameValueSeparator +
                      u"<value> but none was found");
      return;
    }
    if (option->IsOptionFile()) {
      // Without a value the file is named by name, which for an unnamed parameter is the word
      // itself.
      const String& file = option->HasValue() ? value : name;
      if (!FileExists(ToUtf8(file))) {
        result.AddError(u"Parameter File [" + file + u"] does not exist");
        return;
      }
      try {
        InternalParseFile(file, result);
      } catch (const std::exception& e) {
        // Turning the failure into an error line lets the arguments after the file still be
        // handled.
        result.AddError(u"Error parsing Parameter File [" + file + u"] : " + MessageOf(e));
      }
      return;
    }
    auto invoke = std::dynamic_pointer_cast<IOptionDefInvoke>(option);
    if (!invoke) return;
    try {
      invoke->Invoke(invokeValue);
    } catch (const std::exception& e) {
      result.AddError(u"Error setting option : " + name + u" to " + value + u" : " + MessageOf(e));
    }
  };

  for (size_t i = 0; i < values.size(); ++i) {
    const String& arg = values[i];
    // Empty lines of a parameter file arrive here as well, and the access to arg[0] below needs at
    // least one character.
    if (arg.empty()) continue;

    String text;
    // Has to come before the test for one prefix character, which would leave the second dash in
    // the name.
    if (arg.starts_with(u"--"))
      text = arg.substr(2);
    else if (IsSwitchPrefix(arg[0]))
      text = arg.substr(1);
    else {
      // A word: a command name (before any command word), else the next unnamed parameter.
      if (current->GetName().empty()) {
        if (auto command = TOptionsRegistry::GetCommandByName(arg)) {
          current = command;
          result.SetCommand(command);
          // The index now counts in the parameter list of the new command, so it starts over.
          FUnamedIndex = 0;
          continue;
        }
      }
      auto& unnamed = current->GetUnNamedOptions();
      if (FUnamedIndex >= unnamed.size()) {
        result.AddError(u"Unknown option : " + arg);
        continue;
      }
      // The index moves on even if applying the word fails, so the next word goes to the next
      // parameter.
      auto option = unnamed[FUnamedIndex++];
      apply(option, arg, String(), arg);
      continue;
    }

    String name = text;
    String value;
    if (FNameValueSeparator == u" ") {
      if (i + 1 < values.size()) {
        const String& next = values[i + 1];
        // On Linux "/" also starts every absolute path: such a word is a switch only when it names one.
        std::shared_ptr<IOptionDefinition> named;
        // After "-out", "/tmp/file.txt" is a value because "tmp/file.txt" names no option, but
        // "/v" remains a switch where v is declared.
        const bool pathValue = !next.empty() && next[0] == u'/' && !current->TryGetOption(next.substr(1), named) &&
                               !DefaultCommand()->TryGetOption(next.substr(1), named);
        // This is decided before the option is looked up, so a switch that needs no value takes
        // the word too: "-v no" delivers "no".
        if (next.empty() || !IsSwitchPrefix(next[0]) || pathValue) {
          value = next;
          ++i;
        }
      }
    } else if (!FNameValueSeparator.empty()) {
      // Only the first separator splits, so "o:C:\x" gives the name o and the value "C:\x".
      size_t at = text.find(FNameValueSeparator);
      if (at != String::npos) {
        name = text.substr(0, at);
        value = text.substr(at + FNameValueSeparator.size());
        // With a single quote character front and back are the same one; the size test keeps it as
        // the value. The two quotes may be of different kinds.
        if (value.size() >= 2 && IsQuote(value.front()) && IsQuote(value.back()))
          value = value.substr(1, value.size() - 2);
      }
    }

    std::shared_ptr<IOptionDefinition> option;
    // The current command's options take precedence, and those of the default command are the
    // fallback.
    if (!current->TryGetOption(name, option) && !current->GetIsDefault()) DefaultCommand()->TryGetOption(name, option);
    if (!option) {
      result.AddError(u"Unknown command line option : " + arg);
      continue;
    }
    apply(option, name, value, value);
  }
}

void TCommandLineParser::InternalParseFile(const String& fileName, IInternalParseResult& result) {
  const std::string path = ToUtf8(fileName);
  char resolved[PATH_MAX];
  // The resolved path makes different spellings of one file compare equal. If it cannot be
  // resolved, the path is used as given.
  std::string canonical = ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
  // A file that includes itself, directly or through others, would never end.
  if (std::find(FOpenFiles.begin(), FOpenFiles.end(), canonical) != FOpenFiles.end()) {
    result.AddError(u"Parameter File [" + fileName + u"] is included recursively");
    return;
  }
  if (FOpenFiles.size() >= cMaxParameterFileDepth) {
    result.AddError(Format(u"Parameter File [%s] is nested more than %d levels deep", fileName,
                           static_cast<int>(cMaxParameterFileDepth)));
    return;
  }
  // Reading comes before the push, so an exception from it leaves the stack unchanged; the handler
  // below then has to undo the push for the parse alone.
  std::vector<String> lines = SplitLines(ReadParameterFile(path));
  FOpenFiles.push_back(canonical);
  try {
    InternalParse(lines, result);
  } catch (...) {
    FOpenFiles.pop_back();
    throw;
  }
  FOpenFiles.pop_back();
}

// The order shows in the error text: the default command comes first, options before parameters,
// then the selected command with its parameters before its options. Without a command word only
// the default command is checked.
void TCommandLineParser::InternalValidate(IInternalParseResult& result) {
  auto defaultCommand = DefaultCommand();
  CheckRequiredOptions(*defaultCommand, result);
  CheckRequiredParameter(*defaultCommand, result);
  if (auto command = result.GetCommand()) {
    CheckRequiredParameter(*command, result);
    CheckRequiredOptions(*command, result);
  }
}

}  // namespace ql

// Fuzz target: the command-line parser over arbitrary arguments and parameter files. The input's
// first byte picks the name/value separator and whether the rest is the argument list (one argument
// a line) or the content of a parameter file; a second file that includes the first and itself is
// always there, so chains and self-inclusion are reachable. A crash, hang, sanitizer report or an
// exception leaving Parse is a finding; so is a result whose error flag and error text disagree, and
// a parse that gives a different result the second time.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/appservices/commandline/Parser.h"

namespace {

using namespace ql;

[[noreturn]] void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "commandline_fuzz: %s\n%s\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

String gSeen;

void Declare() {
  TOptionsRegistry::Clear();
  auto record = [](const String& name) { return [name](const String& value) { gSeen += name + u"=" + value + u";"; }; };
  TOptionsRegistry::RegisterOption<bool>(u"verbose", u"v", [](const bool& v) {
    gSeen += v ? u"v;" : u"-v;";
  })->SetHasValue(false);
  TOptionsRegistry::RegisterOption<String>(u"out", u"o", record(u"out"));
  TOptionsRegistry::RegisterOption<int>(u"count", u"c", [](const int& v) { gSeen += FromAscii(std::to_string(v)); });
  TOptionsRegistry::RegisterOption<double>(u"ratio", u"", [](const double&) { gSeen += u"r;"; });
  TOptionsRegistry::RegisterOption<String>(u"params", u"p")->SetIsOptionFile(true);
  TOptionsRegistry::RegisterCommand(u"build", u"b", u"", u"", u"");
  auto run = TOptionsRegistry::RegisterCommand(u"run", u"", u"", u"", u"");
  run.RegisterUnamed<String>(u"what", record(u"run.what"));
  run.RegisterOption<String>(u"target", u"t", record(u"run.target"))->SetRequired(true);
}

// The parameter files live in a folder of this process's own, made once (the working folder is
// left alone: libFuzzer reads the corpus through relative paths).
std::string gInput, gChain;

void MakeRunFolder() {
  std::string folder = "/tmp/ql-commandline-fuzz-XXXXXX";
  if (!mkdtemp(folder.data())) Finding("no run folder", folder);
  gInput = folder + "/input.txt";
  gChain = folder + "/chain.txt";
  std::ofstream(gChain, std::ios::binary) << "-v\n-params:" << gInput << "\n@params:" << gChain << "\n-c:1\n";
}

std::vector<String> Lines(const std::string& bytes) {
  std::vector<String> lines;
  size_t start = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || bytes[i] == '\n') {
      lines.push_back(FromUtf8(std::string_view(bytes).substr(start, i - start)));
      start = i + 1;
    }
  }
  return lines;
}

std::string Outcome(const std::vector<String>& args) {
  gSeen.clear();
  std::shared_ptr<ICommandLineParseResult> result;
  try {
    result = TOptionsRegistry::Parse(args);
  } catch (const std::exception& e) {
    Finding("an exception left Parse", e.what());
  }
  if (!result) Finding("Parse gave no result", "");
  const String errors = result->GetErrorText();
  if (result->GetHasErrors() == errors.empty()) Finding("error flag and error text disagree", ToUtf8(errors));
  return ToUtf8(errors + u"|" + result->GetCommandName() + u"|" + gSeen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (MakeRunFolder(), Declare(), true);
  (void)ready;
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  TOptionsRegistry::SetNameValueSeparator((mode & 1) ? u" " : u":");
  std::vector<String> args;
  if (mode & 2) {
    std::ofstream(gInput, std::ios::binary | std::ios::trunc) << rest;
    args = {u"-params:" + FromUtf8((mode & 4) ? gChain : gInput), u"-o:x"};
  } else {
    std::ofstream(gInput, std::ios::binary | std::ios::trunc) << "-v\n";
    args = Lines(rest);
  }
  const std::string first = Outcome(args);
  const std::string second = Outcome(args);
  if (first != second) Finding("a second parse differs", first + "\n----\n" + second);
  return 0;
}

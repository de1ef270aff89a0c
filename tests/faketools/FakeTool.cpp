// faketool: plays an outside tool that Linux has no twin of (compilers, linkers, help builders),
// so that end-to-end tests can run an action against it and check what it was given.
//
// It runs the steps of a scenario file: the one $FAKE_SCENARIO names, else "<argv[0]>.scenario"
// beside the path it was started by (a copy or symlink named msbuild.exe with msbuild.exe.scenario
// beside it plays msbuild). One step a line, in order; "#" starts a comment line:
//   record PATH        append one JSON line per call:
//                      {"program":argv[0],"argv":[arguments],"cwd":...,"env":{...},"files":{...}}
//                      "files" holds the text of every argument "@FILE" that names a readable file
//                      (UTF-8, or UTF-16 with a byte-order mark)
//   env NAME           an environment variable to put in the record (repeatable; unset ones are null)
//   stdout TEXT        TEXT and a line feed on stdout; escapes \n \r \t \\ \xHH, a final \c drops
//                      the line feed
//   stderr TEXT        the same on stderr
//   cat PATH           a file's bytes on stdout
//   sleep MS           flush, then sleep MS milliseconds
//   create PATH [TEXT] create or overwrite a file (TEXT unescaped as for stdout, no line feed added)
//   exit CODE          exit now with CODE (0 when the scenario ends without one)
//   kill SIGNAL        end now by that signal (a number), as a tool the system or a user killed
// PATH of record and cat is taken from the scenario's folder when relative; PATH of create from the
// working folder, as a tool writes its output there.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kNoScenario = 97;
constexpr int kBadScenario = 98;

std::string ReadFile(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  return ok ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

bool IsFile(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

std::string DirOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::string Beside(const std::string& dir, const std::string& path) {
  return !path.empty() && path[0] == '/' ? path : dir + "/" + path;
}

// The scenario of this call: $FAKE_SCENARIO, else the one beside the program as it was started.
std::string FindScenario(const char* argv0) {
  if (const char* named = std::getenv("FAKE_SCENARIO"); named && *named) return named;
  std::string program = argv0;
  if (program.find('/') == std::string::npos) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
      std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
      if (IsFile(candidate)) {
        program = candidate;
        break;
      }
    }
  }
  return program + ".scenario";
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A response file's text as UTF-8: UTF-16 (either order) when it has a byte-order mark.
std::string AsUtf8(const std::string& bytes) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF))) {
    bool little = at(0) == 0xFF;
    std::string out;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      char32_t unit = little ? (at(i) | at(i + 1) << 8) : (at(i) << 8 | at(i + 1));
      if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
        char32_t low = little ? (at(i + 2) | at(i + 3) << 8) : (at(i + 2) << 8 | at(i + 3));
        if (low >= 0xDC00 && low < 0xE000) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
      }
      AppendUtf8(out, unit);
    }
    return out;
  }
  return bytes;
}

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// TEXT of stdout/stderr/create with its escapes resolved; newline is cleared by a final \c.
std::string Unescape(const std::string& text, bool& newline) {
  std::string out;
  newline = true;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char e = text[++i];
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case 'c':
        if (i + 1 == text.size())
          newline = false;
        else
          out += "\\c";
        break;
      case 'x':
        if (i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
          out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          out += "\\x";
        }
        break;
      default: out += '\\'; out += e;
    }
  }
  return out;
}

void WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string Record(int argc, char** argv, const std::vector<std::string>& envNames) {
  std::string rec = "{\"program\":" + Json(argv[0]) + ",\"argv\":[";
  for (int i = 1; i < argc; ++i) rec += (i > 1 ? "," : "") + Json(argv[i]);
  char cwd[4096];
  rec += "],\"cwd\":" + Json(getcwd(cwd, sizeof cwd) ? cwd : "") + ",\"env\":{";
  for (size_t i = 0; i < envNames.size(); ++i) {
    const char* value = std::getenv(envNames[i].c_str());
    rec += (i ? "," : "") + Json(envNames[i]) + ":" + (value ? Json(value) : "null");
  }
  rec += "},\"files\":{";
  bool first = true;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '@') continue;
    bool ok = false;
    std::string content = ReadFile(argv[i] + 1, ok);
    if (!ok) continue;
    rec += (first ? "" : ",") + Json(argv[i]) + ":" + Json(AsUtf8(content));
    first = false;
  }
  return rec + "}}\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string scenarioPath = FindScenario(argv[0]);
  bool ok = false;
  std::string scenario = ReadFile(scenarioPath, ok);
  if (!ok) {
    std::fprintf(stderr, "faketool: no scenario at %s\n", scenarioPath.c_str());
    return kNoScenario;
  }
  const std::string home = DirOf(scenarioPath);

  // The record is written before any output, so a test sees the call even when a later step
  // exits early; env lines anywhere in the scenario count.
  std::vector<std::string> envNames;
  std::vector<std::string> records;
  std::stringstream lines(scenario);
  std::vector<std::pair<std::string, std::string>> steps;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    auto blank = line.find(' ');
    std::string verb = line.substr(0, blank);
    std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (verb == "env")
      envNames.push_back(rest);
    else if (verb == "record")
      records.push_back(Beside(home, rest));
    else
      steps.emplace_back(verb, rest);
  }
  if (!records.empty()) {
    std::string rec = Record(argc, argv, envNames);
    for (const auto& path : records) {
      int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (fd < 0) {
        std::fprintf(stderr, "faketool: cannot write %s\n", path.c_str());
        return kBadScenario;
      }
      WriteAll(fd, rec);  // one write per record, so parallel calls do not interleave
      close(fd);
    }
  }

  for (const auto& [verb, rest] : steps) {
    bool newline = true;
    if (verb == "stdout" || verb == "stderr") {
      std::string text = Unescape(rest, newline);
      if (newline) text += '\n';
      WriteAll(verb == "stdout" ? STDOUT_FILENO : STDERR_FILENO, text);
    } else if (verb == "cat") {
      std::string bytes = ReadFile(Beside(home, rest), ok);
      if (!ok) {
        std::fprintf(stderr, "faketool: cannot read %s\n", rest.c_str());
        return kBadScenario;
      }
      WriteAll(STDOUT_FILENO, bytes);
    } else if (verb == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(rest.c_str())));
    } else if (verb == "create") {
      auto blank = rest.find(' ');
      std::string path = rest.substr(0, blank);
      std::string text = blank == std::string::npos ? "" : Unescape(rest.substr(blank + 1), newline);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << text;
      if (!out) {
        std::fprintf(stderr, "faketool: cannot create %s\n", path.c_str());
        return kBadScenario;
      }
    } else if (verb == "exit") {
      return std::atoi(rest.c_str());
    } else if (verb == "kill") {
      const int signal = std::atoi(rest.c_str());
      std::signal(signal, SIG_DFL);
      raise(signal);
      return kBadScenario;  // a signal that does not end a process
    } else {
      std::fprintf(stderr, "faketool: unknown step \"%s\" in %s\n", verb.c_str(), scenarioPath.c_str());
      return kBadScenario;
    }
  }
  return 0;
}

// What the file actions share: paths as the system takes them (UTF-8 bytes, so that any name is
// reached as it is) and as the messages show them.
#pragma once

#include <string>
#include <string_view>

#include "base/Exception.h"
#include "base/Text.h"
#include "platform/rtl/WinFiles.h"

namespace ql::filepack {

// The text of an action property as a path: both separators become '/'.
inline std::string ToPath(const String& text) { return winfiles::NormaliseSeparators(ToUtf8(text)); }
// A path as messages show it.
inline String Shown(std::string_view path) { return FromUtf8(path); }

inline std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The folder part of a file pattern without its trailing separator, as Windows gives it ("" when
// the file pattern has none; "/" for a file at the root stays "").
inline std::string SpecDir(std::string_view spec) {
  std::string dir = winfiles::ExtractDir(spec);
  if (!dir.empty()) dir.pop_back();
  return dir;
}

// folder + separator + name; a file pattern without a folder part names its entries as they are.
inline std::string JoinPath(const std::string& dir, bool hadDir, std::string_view name) {
  if (!hadDir) return std::string(name);
  std::string path = dir;
  path += '/';
  path += name;
  return path;
}

// The text of an error: our own exceptions' message, else what() as UTF-8.
inline String MessageOf(const std::exception& e) {
  if (auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return FromUtf8(e.what());
}

}  // namespace ql::filepack

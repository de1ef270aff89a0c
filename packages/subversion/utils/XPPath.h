// Paths relative to a base folder: the relative form of an absolute path and the absolute form
// of a relative one. Either separator is read, "/" is written; a root is "/" or "\" at the start or
// a drive letter with ":" and a separator. A meta character (such as "%") lets a path that starts
// with a variable reference stand for a root.
#pragma once

#include <vector>

#include "base/Exception.h"
#include "base/Text.h"

namespace ql::svnpack {

QL_DECLARE_EXCEPTION(EXPPath, Exception);

// Thread-safety: none.
class TXPPath final {
 public:
  void SetMetaCharacter(const String& value);
  String GetMetaCharacter() const { return FMetaCharacter; }
  // Raises EXPPath for a folder that is not rooted or cannot be normalised.
  void SetBasePath(const String& folder);
  String GetBasePath() const;  // with a trailing separator
  bool RelativePath(const String& absolutePath, String& result) const;
  bool AbsolutePath(const String& relativePath, String& result) const;

 private:
  bool IsRooted(const String& path) const;
  bool SameElement(const String& a, const String& b) const;

  std::vector<String> FBasePath;  // the root first
  String FMetaCharacter;
  bool FActiveMetaCharacter = false;
};

}  // namespace ql::svnpack

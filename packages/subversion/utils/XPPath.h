// Paths relative to a base folder: the relative form of an absolute path and the absolute form
// of a relative one. Either separator is read, "/" is written; a root is "/" or "\" at the start or
// a drive letter with ":" and a separator. A meta character (such as "%") lets a path that starts
// with a variable reference stand for a root.
#pragma once

#include <memory>
#include <vector>

#include "base/Exception.h"
#include "base/Text.h"

namespace ql::svnpack {

QL_DECLARE_EXCEPTION(EXPPath, Exception);

class IXPPath {
 public:
  virtual ~IXPPath() = default;
  virtual void SetMetaCharacter(const String& value) = 0;
  virtual String GetMetaCharacter() const = 0;
  // Raises EXPPath for a folder that is not rooted or cannot be normalised.
  virtual void SetBasePath(const String& folder) = 0;
  virtual String GetBasePath() const = 0;  // with a trailing separator
  virtual bool RelativePath(const String& absolutePath, String& result) const = 0;
  virtual bool AbsolutePath(const String& relativePath, String& result) const = 0;
};
using IXPPathPtr = std::shared_ptr<IXPPath>;

// Thread-safety: none.
class TXPPath final : public IXPPath {
 public:
  void SetMetaCharacter(const String& value) override;
  String GetMetaCharacter() const override { return FMetaCharacter; }
  void SetBasePath(const String& folder) override;
  String GetBasePath() const override;
  bool RelativePath(const String& absolutePath, String& result) const override;
  bool AbsolutePath(const String& relativePath, String& result) const override;

 private:
  bool IsRooted(const String& path) const;
  bool SameElement(const String& a, const String& b) const;

  std::vector<String> FBasePath;  // the root first
  String FMetaCharacter;
  bool FActiveMetaCharacter = false;
};

IXPPathPtr CreateXPPath();

}  // namespace ql::svnpack

// The relative-path resolver.
#include "packages/subversion/utils/XPPath.h"

#include "base/Format.h"
#include "platform/rtl/SysUtils.h"

namespace ql::svnpack {

namespace {

bool IsSep(Char c) { return c == u'/' || c == u'\\'; }

bool IsDriveRoot(StringView path) {
  return path.size() >= 3 && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
         path[1] == u':' && IsSep(path[2]);
}

// A leading separator yields an empty first element, which stands for the slash root: "/work/a"
// gives "", "work", "a", and "C:\Dev" gives "C:", "Dev".
std::vector<String> Split(StringView path) {
  std::vector<String> parts;
  String part;
  for (Char c : path) {
    if (IsSep(c)) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

// "." dropped, ".." takes the last element back (never the root); false when it cannot.
bool Normalise(const std::vector<String>& elements, std::vector<String>& result) {
  for (size_t i = 0; i < elements.size(); ++i) {
    const String& e = elements[i];
    // Only a first empty element is kept, as the root; later ones come from doubled or trailing
    // separators.
    if (e == u"." || (e.empty() && !result.empty())) continue;
    if (e == u"..") {
      // Element 0 is the root, so ".." needs at least one more element to take back.
      if (result.size() <= 1) return false;
      result.pop_back();
      continue;
    }
    result.push_back(e);
  }
  return true;
}

String Join(const std::vector<String>& elements, size_t from) {
  String result;
  for (size_t i = from; i < elements.size(); ++i) {
    if (i > from) result += u'/';
    result += elements[i];
  }
  return result;
}

// The root element alone: "/" for the slash root.
String JoinRooted(const std::vector<String>& elements) {
  if (elements.size() == 1 && elements[0].empty()) return u"/";
  return Join(elements, 0);
}

}  // namespace

void TXPPath::SetMetaCharacter(const String& value) {
  FMetaCharacter = value;
  FActiveMetaCharacter = !value.empty();
}

bool TXPPath::IsRooted(const String& path) const {
  return (!path.empty() && IsSep(path[0])) || IsDriveRoot(path) ||
         (FActiveMetaCharacter && StartsStr(FMetaCharacter, path));
}

bool TXPPath::SameElement(const String& a, const String& b) const {
  // Folder names differ by case on this system; drive letters do not.
  const bool drive = !FBasePath.empty() && FBasePath[0].size() == 2 && FBasePath[0][1] == u':';
  // The base alone decides how names are compared, for folders as well as for the drive.
  return drive ? SameText(a, b) : a == b;
}

void TXPPath::SetBasePath(const String& folder) {
  String path = Trim(folder);
  while (path.size() > 1 && IsSep(path.back()) && !(path.size() == 3 && IsDriveRoot(path))) path.pop_back();
  if (path.empty()) {
    // An empty folder gives the slash root, the same base as "/".
    FBasePath = {String()};
    return;
  }
  if (!IsRooted(path)) throw EXPPath(Format(u"TXPPath.SetBasePath(%s): non-root path", folder));
  std::vector<String> result;
  if (!Normalise(Split(path), result)) throw EXPPath(Format(u"TXPPath.SetBasePath(%s): invalid argument", folder));
  // Assigned last, so that a folder that raises leaves the old base in place.
  FBasePath = result;
}

String TXPPath::GetBasePath() const {
  String base = JoinRooted(FBasePath);
  // The slash root already ends in a separator; a second would make "//".
  if (base.empty() || !IsSep(base.back())) base += u'/';
  return base;
}

bool TXPPath::AbsolutePath(const String& relativePath, String& result) const {
  if (relativePath.empty()) {
    result = JoinRooted(FBasePath);
    return true;
  }
  std::vector<String> elements;
  if (IsRooted(relativePath)) {
    if (!Normalise(Split(relativePath), elements)) return false;
  } else {
    elements = FBasePath;
    std::vector<String> rest = Split(relativePath);
    std::vector<String> all = elements;
    // Joined before normalising so that ".." can climb out of the base: "/work/proj/src" and
    // "../lib" give "/work/proj/lib".
    all.insert(all.end(), rest.begin(), rest.end());
    // Normalise appends to what its result holds, so a base left here would appear twice.
    elements.clear();
    if (!Normalise(all, elements)) return false;
  }
  result = JoinRooted(elements);
  return true;
}

bool TXPPath::RelativePath(const String& absolutePath, String& result) const {
  if (!IsRooted(absolutePath)) return false;
  std::vector<String> path;
  if (!Normalise(Split(absolutePath), path)) return false;
  size_t shared = 0;
  while (shared < path.size() && shared < FBasePath.size() && SameElement(path[shared], FBasePath[shared])) ++shared;
  // Different drives, or no base set: there is no relative form, so the input is returned as it
  // came.
  if (shared == 0) {
    result = absolutePath;
    return true;
  }
  String relative;
  // One ".." for each base element beyond the shared part: from "/work/proj/src" to
  // "/work/Proj/src/a", "proj" and "src" give "../..".
  for (size_t i = shared; i < FBasePath.size(); ++i) relative += relative.empty() ? u".." : u"/..";
  const String rest = Join(path, shared);
  // rest is empty when the path is the base or a folder above it; for the base itself the result
  // is empty too.
  if (!rest.empty()) relative += relative.empty() ? rest : u"/" + rest;
  result = relative;
  return true;
}

}  // namespace ql::svnpack

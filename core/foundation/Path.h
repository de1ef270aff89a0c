// Path routines: making paths absolute, collapsing "." and "..", cutting off a base folder, and the
// well-known folders of the system. Paths are written with '/'; '\' is read as a separator too, so
// paths from project files made on Windows work. Drive letters ("C:") and UNC forms ("\\srv\share")
// are recognised where paths are parsed, though they mean nothing on Linux.
#pragma once

#include "base/Text.h"

namespace ql {

// Stateless class operations on paths. All are thread-safe: none reads or changes the process's
// current folder except ExpandRelativePath, which only reads it for an empty or relative base.
// Folder look-ups raise ql::Exception with the messages below when a folder cannot be had.
class TPathUtils {
 public:
  TPathUtils() = delete;

  // The full, normalised path of `filepath` taken relative to the folder `relativeTo` (the current
  // folder when that is empty or relative). `allowUNC` asks for network paths of mapped drives,
  // which Linux does not have; it changes nothing.
  static String ExpandRelativePath(StringView filepath, StringView relativeTo, bool allowUNC);
  // `filePath` without a leading `basePath` (ASCII case ignored, either separator); no separator
  // after the base is removed. Otherwise `filePath`.
  static String ExtractRelativePath(StringView filePath, StringView basePath);
  // Joins `path` to `basePath` and collapses "." and ".."; falls back to the joined text when the
  // collapsed path would leave the base.
  static String CompressRelativePath(StringView basePath, StringView path);
  static String CompressRelativePath(StringView path);
  // Stored paths written on Windows: '\' and '/' both separate, and what these give is written
  // with '/'. `path` with every '\' written as '/'.
  static String ToForwardSlashes(StringView path);
  // `path` without one trailing separator ('\' or '/'), written with '/'.
  static String ExcludeTrailingSeparator(StringView path);
  // `folder` and `name` joined by exactly one '/' (the folder's trailing separators and the name's
  // leading ones are dropped), both written with '/'. An empty folder gives the name as it is
  // written with '/'; an empty name gives the folder with one trailing '/'.
  static String JoinPath(StringView folder, StringView name);
  // Starts with '/', a drive ("C:" and a separator) or two separators.
  static bool IsPathRooted(StringView value);
  // Neither starts with a separator nor carries a drive letter and colon.
  static bool IsRelativePath(StringView value);
  // "/a/b/" and "/a/b" give "/a/"; "C:/" gives "C:"; a text without separator is returned as is.
  static String GetParentDir(StringView dir);
  static bool DirectoryExists(StringView Directory);

  // $TMPDIR or /tmp without a trailing '/', created when missing.
  static String GetTemporaryPath();
  static String GetSysDirectory();
  static String GetWinDirectory();
  // The product's user folder, without a trailing '/'.
  static String GetUserAppDataFolder();
  // The following end with '/'.
  static String GetMyDocumentsFolder();
  static String GetCommonFilesFolder();
  static String GetCommonAppDataFolder();  // the product's machine folder
  static String GetCommonDocumentsFolder();
  // The folder the product's libraries are installed in; packages and data are found from here.
  static String GetAppPath();
  // Linux keeps no per-application path registrations: always empty.
  static String GetAppPathForApplication(StringView Executable);
  // Linux file systems have no short names: `LongPath` unchanged.
  static String GetShortPath(StringView LongPath);
  // Looks for `executable` in the folders of `path` (separated by ';' or ':'), or in $PATH when
  // `path` is empty. True and the full path when found.
  static bool SearchPath(StringView path, StringView executable, String& fullPath);
};

}  // namespace ql

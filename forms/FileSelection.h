// File selections: which file, or which files of a folder, go where on a target medium, with their
// one-line text form, selection files and the expansion of a selection into file names.
// Thread-safety: none; a selection and a list belong to the thread that uses them.
#pragma once

#include <memory>
#include <vector>

#include "base/Exception.h"
#include "base/Text.h"
#include "platform/rtl/Classes.h"

namespace ql::forms {

QL_DECLARE_EXCEPTION(EFileSelectionError, Exception);

class TFileSelection {
 public:
  TFileSelection() = default;
  // Parses the text form; an empty text gives the defaults. EFileSelectionError on a malformed line.
  explicit TFileSelection(StringView text);

  String Path;
  bool IsFolder = false;
  bool Recurse = false;
  String Size;  // display text only
  bool IsRegExpr = false;
  String Destination = u"\\";

  // Empty for a file; "*.*" for a folder without one.
  String GetRegExprPattern() const;
  void SetRegExprPattern(const String& value) { FPattern = value; }
  String GetSelection() const;
  String AsString() const;

  // The path alone when the pattern is empty, else "path <pattern>".
  static String GenerateSelectionString(StringView path, StringView pattern);

  // Appends the full names the selection stands for (list must not be null).
  void ProcessSelection(TStringList* list) const;
  // Appends the folder's files matching the pattern (a wildcard mask, or a case-insensitive regular
  // expression), and with recurse those of its sub-folders after the folder's own.
  static void ProcessFolder(TStringList* list, const String& folder, const String& pattern, bool recurse,
                            bool isRegExpr, bool includeHidden);

 private:
  String FPattern;
};

class TFileSelectionList {
 public:
  TFileSelectionList() = default;
  // Loads a selection file (a BOM is honoured, else the system code page).
  explicit TFileSelectionList(const String& fileName);
  // One selection per line; when a line fails the list stays empty and the error goes on.
  explicit TFileSelectionList(const TStringList& lines);

  TFileSelection* AddSelection(StringView text = {});
  void SaveSelections(TStringList& lines) const;
  // UTF-16 little endian with a byte-order mark.
  void SaveSelectionsToFile(const String& fileName) const;

  bool DoesSelectionExist(StringView selection, StringView destination) const;
  TFileSelection* FindSelection(StringView selection, StringView destination) const;
  void DeleteSelection(StringView selection, StringView destination);
  std::unique_ptr<TFileSelectionList> Clone() const;

  TFileSelection* GetSelectionAtIndex(int index) const;  // "Index out of bounds" outside the list
  int GetSelectionCount() const { return static_cast<int>(FItems.size()); }

 private:
  void LoadLines(const TStringList& lines);
  std::vector<std::unique_ptr<TFileSelection>> FItems;
};

}  // namespace ql::forms

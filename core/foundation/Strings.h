// Text routines the core and the action packages call by name: line splitting, searching,
// cutting out, quoting, padding, tag replacement, the fast replace, and two string-list classes.
// Positions are 1-based UTF-16 code-unit indexes; "ignoring case" means ASCII letters unless a
// routine says otherwise. All free functions are pure and safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/EnumSet.h"
#include "base/Text.h"
#include "platform/rtl/Classes.h"

namespace ql {

// ---- Splitting ----

using TSplitStrProc = std::function<void(StringView line)>;
using TSplitStrLastProc = std::function<void(StringView line, bool isLast)>;
using TSplitStrNumberedProc = std::function<void(StringView line, int lineNo, int lineCount)>;

// Calls proc once per line; CR, LF and CR LF end lines; a trailing CR LF reports one more empty
// line. An empty text reports one empty line (numbered 0 of 0 in the third form).
void SplitStr(StringView text, const TSplitStrProc& proc);
void SplitStr(StringView text, const TSplitStrLastProc& proc);
// The count is the number of CR LF pairs plus 1.
void SplitStr(StringView text, const TSplitStrNumberedProc& proc);

// Returns at most maxLength units from the front of text, cut after the last ch in them when there
// is one; text keeps the rest.
String SplitLongString(String& text, Char ch, int maxLength);

// ---- Searching (0 when nothing is found) ----

// First occurrence at or after start. The two lengths are accepted for callers' sake and ignored.
int FastPos(StringView source, StringView pattern, int sourceLength, int patternLength, int start);
int FastPosNoCase(StringView source, StringView pattern, int sourceLength, int patternLength, int start);
// Last occurrence that begins at or after start; an empty pattern matches the last position.
int FastPosBack(StringView source, StringView pattern, int sourceLength, int patternLength, int start);
int SmartPos(StringView pattern, StringView source, bool caseSensitive = true, int start = 1, bool forward = true);
// Smallest position at or after start of any of the three characters.
int FastCharPos3(StringView text, Char c1, Char c2, Char c3, int start);
// Non-overlapping occurrences, left to right; 0 for an empty text or pattern.
int StrCountSubStr(StringView text, StringView pattern);
int StrOccurencesChar(StringView text, Char ch);
// Position just after the n-th occurrence of ch, or -1. Exception for n = 0 or ch = NUL.
int StrPosChar(StringView text, Char ch, unsigned occurrence);

// ---- Cutting out (empty when not found; an occurrence in the last position never counts) ----

// Exception for occurrence 0 or ch = NUL.
String StrBeforeChar(StringView text, Char ch, unsigned occurrence = 1);
String StrAfterChar(StringView text, Char ch, unsigned occurrence = 1);
String StrBeforeLastChar(StringView text, Char ch);
String StrAfterLastChar(StringView text, Char ch);
// The text after the startOcc-th startCh (from the text's start when startOcc is 0) up to the
// endOcc-th endCh after it. Exception for a negative occurrence or a NUL character.
String StrBetweenChar(StringView text, Char startCh, int startOcc, Char endCh, int endOcc);
// The same with texts as delimiters (compared case-sensitively); the flag has no effect.
String StrBetween(StringView text, StringView startText, StringView endText, int startOcc, int endOcc, bool flag);
// Between the first startText and the first endText after it.
String StrBetween(StringView text, StringView startText, StringView endText, bool ignoreCase);

// ---- Ensuring, quoting, filling ----

// ASCII case ignored when checking for the suffix/prefix.
String StrEnsureLast(StringView text, StringView suffix);
String StrEnsureLastIsnt(StringView text, StringView suffix);
String StrEnsureFirst(StringView text, StringView prefix);
// Leave an empty text empty.
void EnsureLastChar(String& text, Char ch);
void EnsureFirstChar(String& text, Char ch);
// Removes every trailing ch.
void EnsureLastCharNot(String& text, Char ch);
// Removes leading ch but never the last character.
void EnsureFirstCharNot(String& text, Char ch);
// Removes one pair of matching outer quotes (' or ") from a text of 3 or more units.
String StripQuotes(StringView text);
// Strips quotes, then wraps in ' (always, or only when the text holds a space). Nothing inside is
// escaped.
String QuoteString(StringView text, bool onlyWhenSpaces = false);
String DoubleQuoteString(StringView text, bool onlyWhenSpaces = false);
String PadString(StringView text, int length, bool padLeft = false, Char padChar = u' ');
String SpaceString(int count);

// ---- Tests ----

bool DoesStringHaveWhitespace(StringView text);  // tab, LF, CR or space
bool IsStringMultiline(StringView text);         // an LF that is not the last unit
bool StrIsBool(StringView text);
bool StrIsFloat(StringView text);
bool StrIsInt(StringView text);
bool StrIsChr(StringView text);

// ---- Replacing ----

enum TReplaceFlag { rfReplaceAll, rfIgnoreCase };
using TReplaceFlags = TEnumSet<TReplaceFlag, uint8_t>;

// The replace routine every text replacement of the core goes through. With rfIgnoreCase the
// comparison upper-cases every code unit (AnsiUpperCase). Matches never overlap; an empty
// oldPattern is never found. One allocation for the result.
String SuperFastStringReplace(StringView text, StringView oldPattern, StringView newPattern, TReplaceFlags flags);
// The run-time library's replace-with-flags; the same as SuperFastStringReplace.
String StringReplace(StringView text, StringView oldPattern, StringView newPattern, TReplaceFlags flags);
// Replaces all, ignoring case unless caseSensitive.
String FastReplace(StringView text, StringView find, StringView replacement, bool caseSensitive = false);
void FastReplaceChar(String& text, Char from, Char to);

// Receives a tag's content and may change it.
using TTagReplaceProc = std::function<void(String& tag, uint32_t userData)>;
// Replaces each tagStart...tagEnd (case-sensitive) with what proc makes of the content between
// them; the tags are dropped. An opening tag without a closing one ends the work. EAssertionFailed
// when proc is empty.
String FastTagReplace(StringView text, StringView tagStart, StringView tagEnd, const TTagReplaceProc& proc,
                      uint32_t userData = 0);

// ---- Dates in text ----

// Reads "yyyy-mm-ddThh:nn:ss.z+hh:mm" found anywhere in text (the offset is not applied); 0 when
// there is none. EConvertError for an impossible date or time.
double StrUTCDateToDateTime(StringView text);
// Milliseconds since midnight from "hh:nn:ss.z" found anywhere in text; 0 when there is none.
int64_t StrUTCTimeToTime(StringView text);

// ---- String lists ----

// A string list that remembers the encoding it was loaded with and whether the bytes had a mark,
// and keeps a text's trailing line break through a read and write. Not thread-safe.
class TOrvelStringList : public TStringList {
 public:
  using TStringList::TStringList;

  void LoadFromStream(TStream& stream, const TEncoding* encoding = nullptr) override;
  // Saves with Encoding().
  void SaveToFile(const String& fileName);
  // Stores the encoding in Encoding() and saves with it; nullptr is the one-argument form.
  void SaveToFile(const String& fileName, const TEncoding* encoding) override;

  const TEncoding* Encoding() const { return FEncoding; }
  void SetEncoding(const TEncoding* value) { FEncoding = value; }
  bool HasBOM() const { return FHasBOM; }

  // A sorted plain string list.
  static std::unique_ptr<TStringList> CreateSorted();

 protected:
  String GetTextStr() const override;
  void SetTextStr(StringView text) override;

 private:
  const TEncoding* FEncoding = nullptr;
  bool FHasBOM = false;
};

// A string list that compares entries with CompareText (ASCII case ignored, ordinal) whatever its
// CaseSensitive setting. Not thread-safe.
class TQLStringListFastCompare : public TStringList {
 public:
  using TStringList::TStringList;

  // A sorted plain string list.
  static std::unique_ptr<TStringList> CreateSorted();

 protected:
  int CompareStrings(StringView a, StringView b) const override;
};

// Operations for any string list. Objects in the list are shared pointers, so "freeing" them is
// releasing the list's references.
struct TQLStringsHelper {
  static bool Contains(const TStringList& list, StringView s);
  static bool ContainsName(const TStringList& list, StringView name);
  static void EnsureInList(TStringList& list, const String& s);
  // Releases every entry's object (last first), clears the list, frees it and nulls the variable.
  static void FreeObjectsAndNil(std::unique_ptr<TStringList>& list);
  static void FreeObjectsAndNil(std::shared_ptr<TStringList>& list);
};

struct TQLStringListHelper {
  static std::unique_ptr<TStringList> CreateSorted();
};

// Calls `line` for each line of the text, split at CR, LF or CR LF; a text without a line break
// is one line, and a break at the very end starts no further line.
template <class F>
void ForEachLine(StringView text, F&& line) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    line(text.substr(start, i - start));
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size() || start == 0) line(text.substr(start));
}

}  // namespace ql

// The older line-based text replace action (kept for the projects that hold it) and the replace
// variables action, which expands the references in the text of a file or a variable.
#pragma once

#include <vector>

#include "core/actions/Base.h"

namespace ql::filepack {

// Holds the settings and entry points of two actions: one that replaces text, with a line-based
// and a regular-expression pass, and one that expands references, reading from a file or a
// variable and writing to either. Settings live in F-prefixed fields that start from the
// initialisers given here and are reached through generated accessors, while Execute carries out
// the run. The replace action also keeps three counters that have no accessors.
class TCustomTextReplaceAction : public TQLAction {
  QL_CLASS(TCustomTextReplaceAction)

 public:
  void GetPropertyAlias(TStringList& alias) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 1290; }
  String GetQuickHelpFilename() const override { return u"Plugins\\TextReplace.html"; }
  void AddActionScripts() override;
  void InitialiseScriptParams(const IQLActionScriptPtr& script) override;

// Generates a getter and setter over a field that must be named F plus the property name:
// QL_PROP(bool, WriteBOM) gives GetWriteBOM and SetWriteBOM on FWriteBOM. The setter only assigns,
// so it checks no range and rejects no value.
#define QL_PROP(Type, Name)                  \
  Type Get##Name() const { return F##Name; } \
  void Set##Name(const Type& value) { F##Name = value; }
  QL_PROP(String, Filename)
  QL_PROP(String, NewFileName)
  QL_PROP(bool, DoReplaceVariables)
  QL_PROP(bool, DoReplaceText)
  QL_PROP(String, SearchText)
  QL_PROP(String, ReplaceText)
  QL_PROP(int32_t, DoRepeat)
  QL_PROP(bool, CaseSensitive)
  QL_PROP(bool, WholeWordsOnly)
  QL_PROP(bool, MatchRegularExpression)
  QL_PROP(bool, FailOnFewReplacements)
  QL_PROP(int32_t, FailMinimumCount)
  QL_PROP(bool, WriteBOM)
#undef QL_PROP

 protected:
  bool Execute() override;

 private:
  // The 1-based position of the search text in s at or after a whole-word check, 0 when none.
  int FindText(StringView s, StringView search) const;
  // Runs the script with its parameters set; false when it failed. A blank script succeeds.
  bool RunFindScript(const String& found, String& replacement, bool& doReplace);
  // Takes the lines by mutable reference, so it can edit the caller's vector in place. RegexPass
  // gets its text as const and returns nothing, so its outcome cannot come back through its
  // arguments.
  void LinePass(std::vector<String>& lines, const String& search, const String& replacement);
  void RegexPass(const String& text, const String& search, const String& replacement, const String& file,
                 const String& newFile);

  String FFilename;
  String FNewFileName;
  bool FDoReplaceVariables = false;
  bool FDoReplaceText = false;
  String FSearchText;
  String FReplaceText;
  int32_t FDoRepeat = 0;
  bool FCaseSensitive = true;
  bool FWholeWordsOnly = false;
  bool FMatchRegularExpression = false;
  bool FFailOnFewReplacements = false;
  int32_t FFailMinimumCount = 1;
  bool FWriteBOM = true;

  // Run state rather than settings. The start value of -1 is one that no count can reach, which
  // keeps it distinct from a remaining count of 0.
  int FFound = 0;
  int FReplaced = 0;
  int FRemaining = -1;
};

class TTextReplaceAction final : public TCustomTextReplaceAction {
  QL_ACTION_CLASS(TTextReplaceAction)
};

// Source and destination each hold their own value of this type, so all four pairings of file and
// variable can be set.
QL_ENUM(TQLReplaceDataType, rfVariable, rfFile)

class TQLReplaceVariablesAction final : public TQLAction {
  QL_ACTION_CLASS(TQLReplaceVariablesAction)

 public:
  String GetFormattedDescription() const override;
  int GetHelpTopicID() const override { return 7770; }
  String GetQuickHelpFilename() const override { return u"Plugins\\ReplaceVars.html"; }

#define QL_PROP(Type, Name)                  \
  Type Get##Name() const { return F##Name; } \
  void Set##Name(const Type& value) { F##Name = value; }
  QL_PROP(TQLReplaceDataType, SourceType)
  QL_PROP(String, SourceFile)
  QL_PROP(String, SourceVariable)
  QL_PROP(bool, WriteBackToSource)
  QL_PROP(TQLReplaceDataType, DestType)
  QL_PROP(String, DestFile)
  QL_PROP(String, DestVariable)
  QL_PROP(bool, FailOnVariableErrors)
  QL_PROP(bool, WriteToLog)
  QL_PROP(bool, IgnoreDollarExpressions)
  QL_PROP(bool, IgnorePercentExpressions)
#undef QL_PROP

 protected:
  bool Execute() override;

 private:
  TQLReplaceDataType FSourceType = rfFile;
  String FSourceFile;
  String FSourceVariable;
  bool FWriteBackToSource = true;
  TQLReplaceDataType FDestType = rfFile;
  String FDestFile;
  String FDestVariable;
  bool FFailOnVariableErrors = true;
  bool FWriteToLog = false;
  bool FIgnoreDollarExpressions = false;
  bool FIgnorePercentExpressions = false;
};

}  // namespace ql::filepack

// The text find and replace action: a plain text, a wildcard pattern or a regular expression
// searched for in a file, a variable or every file of a file set; matches counted, optionally
// replaced (group references resolved against each match), two event scripts per match.
#pragma once

#include "base/Exception.h"
#include "core/actions/Base.h"
#include "packages/files/text/TextBlocks.h"
#include "packages/files/text/TextFiles.h"
#include "platform/com/Variant.h"
#include "platform/rtl/FileSystem.h"

namespace ql {
class IMatch;
class TEncoding;
}  // namespace ql

namespace ql::filepack {

QL_ENUM(TMatchType, mtAll, mtFirstOnly, mtLastOnly)
QL_ENUM(TTextFindBehaviour, tfDontFail, tfFailOnLess, tfFailOnMore, tfPutIntoVar)
QL_ENUM(TQLReplaceMode, trNone, trOriginalFile, trDestinationFile, trDestinationVariable)

QL_DECLARE_EXCEPTION(EFindReplaceException, Exception);

class TQLTextFindAction final : public TQLAction {
  QL_ACTION_CLASS(TQLTextFindAction)

 public:
  TQLTextFindAction();

  String GetFormattedDescription() const override;
  int GetHelpTopicID() const override { return 5180; }
  String GetQuickHelpFilename() const override { return u"Plugins\\TextFind.html"; }
  void AddActionScripts() override;
  void InitialiseScriptParams(const IQLActionScriptPtr& script) override;

#define QL_PROP(Type, Name)                  \
  Type Get##Name() const { return F##Name; } \
  void Set##Name(const Type& value) { F##Name = value; }
  QL_PROP(bool, UseVariable)
  QL_PROP(String, QLVariable)
  QL_PROP(String, SourcePath)
  QL_PROP(String, SearchString)
  QL_PROP(bool, MatchRegExpr)
  QL_PROP(bool, CaseSensitive)
  QL_PROP(bool, WholeWords)
  QL_PROP(bool, WholeLinesOnly)
  QL_PROP(bool, MatchWildcards)
  QL_PROP(TMatchType, MatchType)
  QL_PROP(TTextFindBehaviour, TextFindBehaviour)
  QL_PROP(int32_t, FailMatchCount)
  QL_PROP(int32_t, FailOnMoreMatchCount)
  QL_PROP(String, PutCountIntoVar)
  QL_PROP(TQLReplaceMode, ReplacementMode)
  QL_PROP(String, ReplacementText)
  QL_PROP(bool, ExpandVarsWhenReplacing)
  QL_PROP(bool, Substitute)
  QL_PROP(String, DestinationFile)
  QL_PROP(String, DestinationVariable)
  QL_PROP(bool, WriteBOM)
  QL_PROP(bool, UseFileSet)
  QL_PROP(String, FileSetName)
  QL_PROP(bool, FileSetCountAllMatches)
#undef QL_PROP

 protected:
  bool Execute() override;

 private:
  void ExecuteSingleFindReplace();
  void ExecuteFileSetFindReplace();
  // The match loop over the source's matches for the expression. With `encoded`, the output
  // goes there in the encoding, block by block (output is then only the block being filled), so
  // that a file's text is not held twice over. With a sink too, each encoded block is handed to
  // it and dropped.
  bool SearchInsideSourceString(TTextMatches& source, const String& expression, String& output,
                                std::string* encoded = nullptr, const TEncoding* encoding = nullptr,
                                const IFileSystem::TByteSink* sink = nullptr);
  // Reads the file and builds the expression; the matches go a block of lines at a time where
  // the search allows it.
  std::unique_ptr<TTextMatches> ReadSourceFile(const String& path, TTextBytes& source, String& expression);
  String GetExpressionToMatch();
  String BuildExpression();  // without the log line
  String GetReplacementString();
  void CheckActionResult();
  void SendMatchCount();
  void OnFoundText(const IMatch& match, int count, String& replacement, size_t offset);
  void OnMatchGroup(const IMatch& match, int matchIndex, int groupIndex);
  // Runs the script with the parameters set; false: it has no text.
  bool RunScript(const Char* name, std::initializer_list<std::pair<const Char*, Variant>> params);

  bool FUseVariable = false;
  String FQLVariable;
  String FSourcePath;
  String FSearchString;
  bool FMatchRegExpr = false;
  bool FCaseSensitive = true;
  bool FWholeWords = false;
  bool FWholeLinesOnly = false;
  bool FMatchWildcards = false;
  TMatchType FMatchType = mtAll;
  TTextFindBehaviour FTextFindBehaviour = tfDontFail;
  int32_t FFailMatchCount = 1;
  int32_t FFailOnMoreMatchCount = 1;
  String FPutCountIntoVar;
  TQLReplaceMode FReplacementMode = trNone;
  String FReplacementText;
  bool FExpandVarsWhenReplacing = true;
  bool FSubstitute = false;
  String FDestinationFile;
  String FDestinationVariable;
  bool FWriteBOM = false;
  bool FUseFileSet = false;
  String FFileSetName;
  bool FFileSetCountAllMatches = false;

  int FMatchCount = 0;  // of the current run
};

}  // namespace ql::filepack

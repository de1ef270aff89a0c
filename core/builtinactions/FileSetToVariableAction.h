// The file-set to-variable action: gives a variable the set's paths joined with a quoting and a
// separator, the set's own or the action's.
#pragma once

#include "core/builtinactions/FileSetBaseAction.h"

namespace ql {

// Holds the settings that decide which variable receives the joined paths and how they are quoted
// and separated. FUseDefaultQuote makes FQuoteType irrelevant, and FUseDefaultSeparator does the
// same for both separator fields. The accessors only store and return values; an empty variable
// name is accepted here and refused when the action runs.
class TQLFileSetToVariableAction : public TFileSetBaseAction {
  QL_ACTION_CLASS(TQLFileSetToVariableAction)

 public:
  int GetHelpTopicID() const override { return 6240; }
  String GetFormattedDescription() const override;
  bool DoFileSetOperation(const IQLFileSetPtr& fileSet) override;

  TVariableName GetQLVariable() const { return FQLVariable; }
  void SetQLVariable(const TVariableName& value) { FQLVariable = value; }
  TFileSetQuoteType GetQuoteType() const { return FQuoteType; }
  void SetQuoteType(TFileSetQuoteType value) { FQuoteType = value; }
  bool GetUseDefaultQuote() const { return FUseDefaultQuote; }
  void SetUseDefaultQuote(bool value) { FUseDefaultQuote = value; }
  TFileSetSepType GetSeparatorType() const { return FSeparatorType; }
  void SetSeparatorType(TFileSetSepType value) { FSeparatorType = value; }
  String GetSeparatorChar() const { return FSeparatorChar; }
  void SetSeparatorChar(const String& value) { FSeparatorChar = value; }
  bool GetUseDefaultSeparator() const { return FUseDefaultSeparator; }
  void SetUseDefaultSeparator(bool value) { FUseDefaultSeparator = value; }

 private:
  TVariableName FQLVariable;
  TFileSetQuoteType FQuoteType = qtDouble;
  bool FUseDefaultQuote = false;
  TFileSetSepType FSeparatorType = spCRLF;
  // Used only when FSeparatorType is spOther and the set's separator is not chosen. It is a whole
  // string, may hold an expression, and is expanded at each run.
  String FSeparatorChar;
  bool FUseDefaultSeparator = false;
};

namespace FileSetToVariableAction {
void RegisterAction();
}  // namespace FileSetToVariableAction

}  // namespace ql

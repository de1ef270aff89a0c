// The file-set to-variable action.
#include "core/builtinactions/FileSetToVariableAction.h"

#include <mutex>

#include "core/actions/Service.h"

namespace ql {

// Writes the paths of a file set, joined into one text, to a variable. The action's settings
// choose the quoting and the separator independently, and each can be left to the file set. That
// choice picks one of six overloads of GetFileListAsString, which builds the text.
QL_DEFINE_CLASS(TQLFileSetToVariableAction, TFileSetBaseAction) {
  using T = TQLFileSetToVariableAction;
  b.SerializeAs(u"action.fileset.tovariable");
  b.String(u"QLVariable", &T::GetQLVariable, &T::SetQLVariable).TypeName(u"TVariableName");
  // The defaults given here equal the field initialisers in the header; change both together, or a
  // new action no longer holds its declared default.
  b.Enum<TFileSetQuoteType>(u"QuoteType", &T::GetQuoteType, &T::SetQuoteType).Default(qtDouble);
  b.Bool(u"UseDefaultQuote", &T::GetUseDefaultQuote, &T::SetUseDefaultQuote).Default(false);
  b.Enum<TFileSetSepType>(u"SeparatorType", &T::GetSeparatorType, &T::SetSeparatorType).Default(spCRLF);
  b.String(u"SeparatorChar", &T::GetSeparatorChar, &T::SetSeparatorChar);
  b.Bool(u"UseDefaultSeparator", &T::GetUseDefaultSeparator, &T::SetUseDefaultSeparator).Default(false);
}

const TQLActionTypeInfo& TQLFileSetToVariableAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"FileSet to Variable", String(), false};
  return info;
}

String TQLFileSetToVariableAction::GetFormattedDescription() const {
  return TFileSetBaseAction::GetFormattedDescription() + u" -> [ " + FQLVariable + u" ]";
}

bool TQLFileSetToVariableAction::DoFileSetOperation(const IQLFileSetPtr& fileSet) {
  // The custom separator matters only when the set's own is not used and the type is spOther, so
  // in other cases its text is never expanded and cannot make the action fail.
  const bool otherSeparator = !FUseDefaultSeparator && FSeparatorType == spOther;
  String separator;
  // Expansion comes before anything is written, so a separator that cannot be expanded leaves the
  // variable as it was.
  if (otherSeparator && !TryExpandExpression(u"Separator", FSeparatorChar, separator, true)) return false;
  if (FQLVariable.empty()) {
    LogError(u"Error: Variable not set");
    return false;
  }
  LogInfo(u"Setting variable: " + FQLVariable);
  String text;
  // Leaving out an argument leaves that choice to the set. With the default settings both flags
  // are false, so the last call runs, with qtDouble and spCRLF.
  if (FUseDefaultQuote) {
    if (FUseDefaultSeparator)
      text = fileSet->GetFileListAsString();
    else if (otherSeparator)
      text = fileSet->GetFileListAsString(separator);
    else
      text = fileSet->GetFileListAsString(FSeparatorType);
  } else {
    if (FUseDefaultSeparator)
      text = fileSet->GetFileListAsString(FQuoteType);
    else if (otherSeparator)
      text = fileSet->GetFileListAsString(FQuoteType, separator);
    else
      text = fileSet->GetFileListAsString(FQuoteType, FSeparatorType);
  }
  SetVariable(FQLVariable, Variant(text));
  LogSuccess(u"Success");
  return true;
}

namespace FileSetToVariableAction {

void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"File Sets", ActionClassOf<TQLFileSetToVariableAction>(), u"FILESETTOVAR");
  });
}

}  // namespace FileSetToVariableAction

}  // namespace ql

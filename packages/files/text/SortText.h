// Two actions over a text taken as a list of items: sort its lines into a variable, and put the
// first, n-th or last item (split at a chosen separator) into a variable.
#pragma once

#include "core/actions/Base.h"

namespace ql::filepack {

QL_ENUM(TQLSortType, stNatural, stASCII, stASCIICaseSensitive, stRandom)
QL_ENUM(TQLLine, tlFirst, tlIndex, tlLast)
QL_ENUM(TQLLineSep, tlsCRLF, tlsCR, tlsLF, tlsTab, tlsCustom)

#define QL_PROP(Type, Name)                  \
  Type Get##Name() const { return F##Name; } \
  void Set##Name(const Type& value) { F##Name = value; }

class TQLSortAction final : public TQLAction {
  QL_ACTION_CLASS(TQLSortAction)

 public:
  TQLSortAction();
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 33000; }
  String GetQuickHelpFilename() const override { return u"Plugins\\SortText.html"; }

  // Each QL_PROP line expands to a getter and a setter over the field of the same name with an F
  // in front, so UseFile needs FUseFile below. The setter stores the value as given: it checks no
  // range and touches no other field.
  QL_PROP(bool, UseFile)
  QL_PROP(String, FileName)
  QL_PROP(String, SourceText)
  QL_PROP(bool, ExpandVars)
  QL_PROP(TQLSortType, SortType)
  QL_PROP(bool, Ascending)
  QL_PROP(String, OutVariable)

 protected:
  bool Execute() override;

 private:
  String MethodText() const;

  // These initialisers take effect before the constructor's body runs. The strings have none and
  // start empty.
  bool FUseFile = false;
  String FFileName;
  String FSourceText;
  bool FExpandVars = true;
  TQLSortType FSortType = stNatural;
  bool FAscending = true;
  String FOutVariable;
};

class TQLTextGetLineAction final : public TQLAction {
  QL_ACTION_CLASS(TQLTextGetLineAction)

 public:
  TQLTextGetLineAction();
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

  QL_PROP(bool, UseFile)
  QL_PROP(String, FileName)
  QL_PROP(String, SourceText)
  QL_PROP(bool, ExpandVars)
  QL_PROP(TQLLine, LineToGet)
  QL_PROP(int32_t, LineIndex)
  QL_PROP(TQLLineSep, LineSepType)
  QL_PROP(Char, CustomLineSepChar)
  QL_PROP(String, OutVariable)

 protected:
  bool Execute() override;

 private:
  String ItemName() const;

  bool FUseFile = false;
  String FFileName;
  String FSourceText;
  bool FExpandVars = true;
  TQLLine FLineToGet = tlFirst;
  // Signed, and stored by the setter as given, so a negative or too large index can get this far;
  // the code that uses it cannot take the range for granted.
  int32_t FLineIndex = 0;
  TQLLineSep FLineSepType = tlsCRLF;
  // One UTF-16 unit, so a custom separator can be neither a sequence such as CR LF nor a character
  // above U+FFFF.
  Char FCustomLineSepChar = u',';
  String FOutVariable;
};

#undef QL_PROP

}  // namespace ql::filepack

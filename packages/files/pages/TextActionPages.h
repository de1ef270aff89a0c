// The page models of the text find/replace action (source, replace and behaviour pages), the older
// text replace action, replace variables, sort text list and get text at index. Each page fills
// its controls from the action in ReadActionData, stores them back in WriteActionData, and keeps
// its enabling rules in UpdateControls, which every click handler and every read runs.
// Lists of variables and file sets are filled by the host before a page is read.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include "packages/files/pages/PagesCommon.h"
#include "packages/files/text/SortText.h"
#include "packages/files/text/TextFind.h"
#include "packages/files/text/TextReplace.h"

namespace ql::filepack {

// What the find page tells the two other pages of the action about the search.
class IQLTextFindFrame {
 public:
  virtual ~IQLTextFindFrame() = default;
  virtual bool RegExpEnabled() const = 0;
  virtual bool WildCardsEnabled() const = 0;
  virtual bool UsingFileSet() const = 0;
  virtual bool UsingVariable() const = 0;
};

// The first page of the container that is the find page, or nullptr.
const IQLTextFindFrame* FindTextFindFrame(const TPropertyPages& pages);

class TTextFindFrame : public TFrame, public IQLTextFindFrame {
  QL_CLASS(TTextFindFrame)
 public:
  TTextFindFrame();
  String PageName() const { return u"Find String"; }
  TStringList Variables;  // every variable
  TStringList FileSets;   // the project's file sets
  void ReadActionData(const TQLTextFindAction& action);
  void WriteActionData(TQLTextFindAction& action) const;
  void UpdateControls();
  // Click handlers: the control takes the value, then the rules run.
  void ClickSource(TCheckBox* radio);
  void ClickCheck(TCheckBox* box, bool checked);
  bool BrowseSourcePath();

  bool RegExpEnabled() const override { return chkRegExpr->GetChecked(); }
  bool WildCardsEnabled() const override { return chkWildcards->GetEnabled() && chkWildcards->GetChecked(); }
  bool UsingFileSet() const override { return rbFileSet->GetChecked(); }
  bool UsingVariable() const override { return rbVariable->GetChecked(); }

  TCheckBox* rbFile;
  TEdit* txtSourcePath;
  TCheckBox* rbVariable;
  TComboBox* cboVariable;
  TCheckBox* rbFileSet;
  TComboBox* cboFileSet;
  TEdit* memSearch;
  TCheckBox* chkCaseSensitive;
  TCheckBox* chkWholeWords;
  TCheckBox* chkRegExpr;
  TCheckBox* chkWildcards;
  TCheckBox* chkWholeLines;
  TComboBox* cboMatchType;  // "All", "First Only", "Last Only"
};

class TTextFindReplaceFrame : public TFrame {
  QL_CLASS(TTextFindReplaceFrame)
 public:
  TTextFindReplaceFrame();
  String PageName() const { return u"Replace"; }
  TStringList Variables;  // the updatable variables
  void ReadActionData(const TQLTextFindAction& action);
  void WriteActionData(TQLTextFindAction& action) const;
  // On activation and after each click: the rules, with the find page of the same container.
  void UpdateControls(const TPropertyPages& pages);
  void ClickMode(TQLReplaceMode mode, const TPropertyPages& pages);
  bool BrowseDestinationFile();

  TCheckBox* rbNone;
  TCheckBox* rbOriginal;
  TCheckBox* rbOtherFile;
  TCheckBox* rbVariable;
  TEdit* txtDestinationFile;
  TComboBox* cboDestinationVariable;
  TEdit* memReplacement;
  TCheckBox* chkExpand;
  TCheckBox* chkSubstitute;
  TCheckBox* chkWriteBOM;
  // The captions that follow the find page.
  String SubstituteCaption;
  String OriginalCaption, OtherFileCaption, VariableCaption;
};

class TTextFindBehaviourFrame : public TFrame {
  QL_CLASS(TTextFindBehaviourFrame)
 public:
  TTextFindBehaviourFrame();
  String PageName() const { return u"Behaviour"; }
  TStringList Variables;  // the updatable variables
  void ReadActionData(const TQLTextFindAction& action);
  void WriteActionData(TQLTextFindAction& action) const;
  void UpdateControls(const TPropertyPages& pages);

  TCheckBox* rbDontFail;
  TCheckBox* rbFailLess;
  TSpinEdit* spinLess;
  TCheckBox* rbFailMore;
  TSpinEdit* spinMore;
  TCheckBox* rbPutIntoVar;
  TComboBox* cboCountVariable;
  TCheckBox* rbCountAll;
  TCheckBox* rbCountEach;
  bool MatchesPanelEnabled = false;
  // "Fail if there are LESS than" ... "matches.", singular while the spin box holds 1.
  String LessCaption, LessLabel, MoreCaption, MoreLabel;
};

class TfrmTextReplace : public TFrame {
  QL_CLASS(TfrmTextReplace)
 public:
  TfrmTextReplace();
  String PageName() const { return u"Details"; }
  void ReadActionData(const TCustomTextReplaceAction& action);
  void WriteActionData(TCustomTextReplaceAction& action) const;
  void UpdateControls();
  bool BrowseFilename();
  bool BrowseNewFilename();

  TEdit* txtFilename;
  TEdit* txtNewFilename;
  TCheckBox* chkReplaceVariables;
  TCheckBox* chkReplaceText;
  TCheckBox* chkWriteBOM;
  TEdit* memSearch;
  TEdit* memReplace;
  TSpinEdit* spinMaxReplacements;
  TCheckBox* chkCaseSensitive;
  TCheckBox* chkWholeWords;
  TCheckBox* chkRegExpr;
  TCheckBox* chkFailLess;
  TSpinEdit* spinFailMinimum;
};

class TReplaceVariablesFrame : public TFrame {
  QL_CLASS(TReplaceVariablesFrame)
 public:
  TReplaceVariablesFrame();
  String PageName() const { return u"Replace Variables"; }
  TStringList Variables;  // the updatable variables
  void ReadActionData(const TQLReplaceVariablesAction& action);
  void WriteActionData(TQLReplaceVariablesAction& action) const;
  void UpdateControls();
  bool BrowseSourceFile();
  bool BrowseDestFile();

  TCheckBox* rbSourceFile;
  TEdit* txtSourceFile;
  TCheckBox* rbSourceVariable;
  TComboBox* cboSourceVariable;
  TCheckBox* chkFailOnErrors;
  TCheckBox* chkIgnoreDollar;
  TCheckBox* chkIgnorePercent;
  TCheckBox* chkWriteBack;
  bool DestinationPanelEnabled = true;
  TCheckBox* rbDestFile;
  TEdit* txtDestFile;
  TCheckBox* rbDestVariable;
  TComboBox* cboDestVariable;
  TCheckBox* chkWriteToLog;
};

class TSortFrame : public TFrame {
  QL_CLASS(TSortFrame)
 public:
  TSortFrame();
  String PageName() const { return u"Sort options"; }
  TStringList Variables;  // the updatable variables
  void ReadActionData(const TQLSortAction& action);
  void WriteActionData(TQLSortAction& action) const;
  void UpdateControls();
  bool BrowseFileName();

  TCheckBox* rbFile;
  TEdit* txtFileName;
  TCheckBox* rbTextList;
  TEdit* memText;
  TCheckBox* chkExpand;
  TComboBox* cboSortType;  // "Natural sort", "ASCII sort", "ASCII case sensitive sort", "Random"
  TCheckBox* rbAscending;
  TCheckBox* rbDescending;
  TComboBox* cboOutVariable;
};

class TQLTextGetLineFrame : public TFrame {
  QL_CLASS(TQLTextGetLineFrame)
 public:
  TQLTextGetLineFrame();
  String PageName() const { return u"Get Line Options"; }
  TStringList Variables;  // the updatable variables
  void ReadActionData(const TQLTextGetLineAction& action);
  // An empty separator box keeps the stored separator character.
  void WriteActionData(TQLTextGetLineAction& action) const;
  void UpdateControls();
  bool BrowseFileName();

  TCheckBox* rbFile;
  TEdit* txtFileName;
  TCheckBox* rbTextList;
  TEdit* memText;
  TCheckBox* chkExpand;
  TComboBox* cboItem;  // "First", "Index", "Last"
  TSpinEdit* spinIndex;
  TComboBox* cboSeparator;  // "CRLF", "CR", "LF", "Tab", "Custom"
  TEdit* txtSeparator;
  TComboBox* cboOutVariable;
};

}  // namespace ql::filepack

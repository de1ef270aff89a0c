// The page models of the text-file actions: create, read and write a text file, the file contents
// iterator and the list iterator's two pages. Each page holds headless controls, fills them from
// its action in ReadActionData and stores them back unchanged in WriteActionData.
// Radio buttons are check boxes of which one is checked; a page whose earlier radios are all
// unchecked stores its last one.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include "packages/files/files/Iterators.h"
#include "packages/files/pages/PagesCommon.h"
#include "packages/files/text/TextFileActions.h"
#include "platform/vcl/Controls.h"

namespace ql::filepack {

// "Ansi", "UTF8", "UTF16", "UTF16 Big Endian", by position.
void FillEncodingList(TComboBox& list);

class TCreateFileFrame : public TFrame {
  QL_CLASS(TCreateFileFrame)
 public:
  TCreateFileFrame();
  String PageName() const { return u"Create Text File"; }
  void ReadActionData(const TQLCreateTextFileAction& action);
  void WriteActionData(TQLCreateTextFileAction& action) const;
  TEdit* txtFileName;
  TCheckBox* chkOverwrite;
  TCheckBox* chkCreateDir;
  TEdit* memContents;
  TComboBox* cboEncoding;
  TCheckBox* chkWriteBOM;
};

class TReadFileFrame : public TFrame {
  QL_CLASS(TReadFileFrame)
 public:
  TReadFileFrame();
  String PageName() const { return u"Read File"; }
  TStringList Variables;  // the updatable variables, filled by the host before reading
  void ReadActionData(const TQLReadTextFileAction& action);
  void WriteActionData(TQLReadTextFileAction& action) const;
  TEdit* txtFileName;
  TCheckBox* chkPutInVar;
  TComboBox* cboVariable;
  TCheckBox* chkEscape;
  TCheckBox* chkShared;
};

class TReadTextFileIteratorFrame : public TFrame {
  QL_CLASS(TReadTextFileIteratorFrame)
 public:
  TReadTextFileIteratorFrame();
  String PageName() const { return u"Details"; }
  TStringList Variables;
  void ReadActionData(const TReadTextFileIterator& action);
  void WriteActionData(TReadTextFileIterator& action) const;
  TEdit* txtFileName;
  TComboBox* cboVariable;
};

class TListIteratorFrame : public TFrame {
  QL_CLASS(TListIteratorFrame)
 public:
  TListIteratorFrame();
  String PageName() const { return u"Details"; }
  TStringList Variables;
  void ReadActionData(TQLListIterator& action);
  void WriteActionData(TQLListIterator& action) const;
  // The button beside the variable list: the host's variable editor.
  void AddVariableClick() const;
  TComboBox* cboVariable;
  TStringList Items;  // the memo of items
  TCheckBox* chkSkipBlank;
};

class TListIteratorSeparatorFrame : public TFrame {
  QL_CLASS(TListIteratorSeparatorFrame)
 public:
  TListIteratorSeparatorFrame();
  String PageName() const { return u"List Separator"; }
  void ReadActionData(const TQLListIterator& action);
  void WriteActionData(TQLListIterator& action) const;
  // Selects one radio as a click would: the separator box follows "Custom separator:".
  void SelectSeparator(TQLListSeparator value);
  TCheckBox* rbCRLF;
  TCheckBox* rbTab;
  TCheckBox* rbCustom;
  TEdit* txtSeparator;
};

class TWriteToTextFileFrame : public TFrame {
  QL_CLASS(TWriteToTextFileFrame)
 public:
  TWriteToTextFileFrame();
  String PageName() const { return u"Details"; }
  void ReadActionData(const TQLWriteToTextFileAction& action);
  void WriteActionData(TQLWriteToTextFileAction& action) const;
  TEdit* txtFileName;
  TComboBox* cboEncoding;
  TCheckBox* rbStart;
  TCheckBox* rbEnd;
  TCheckBox* rbOverwrite;
  TCheckBox* chkCreate;
  TEdit* memContent;
  TCheckBox* chkExpand;
  TCheckBox* chkWriteBOM;
};

}  // namespace ql::filepack

// The page models of the professional package besides "Date to compare": the package encryption
// page, the file dependency's "Files to check" and the spell check's "Source", "Options" and
// "Dictionaries". Each reads its action into controls and writes them back; the browse dialogs
// belong to the host, which hands the chosen file to the Add operations. Lists that the host fills
// before a page is read (the project's file sets) are public string lists.
// Radio buttons are check boxes of which one is checked.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include "packages/professional/dependency/FileDependencyAction.h"
#include "packages/professional/encryption/EncryptPkgAction.h"
#include "packages/professional/spelling/SpellCheckAction.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/Controls.h"

namespace ql::propack {

class TRigwrightEncryptPkgFrame : public TFrame {
  QL_CLASS(TRigwrightEncryptPkgFrame)
 public:
  TRigwrightEncryptPkgFrame();
  String PageName() const { return u"Export Options"; }
  void ReadActionData(TQLRigwrightEncryptPkgAction& action);
  void WriteActionData(TQLRigwrightEncryptPkgAction& action) const;
  TEdit *txtPackageFile, *txtOutputFile;
  TEdit* txtPassword;  // masked
};

class TDependencyFileFrame : public TFrame {
  QL_CLASS(TDependencyFileFrame)
 public:
  TDependencyFileFrame();
  String PageName() const { return u"Files to check"; }
  void ReadActionData(TFileDependencyAction& action);
  void WriteActionData(TFileDependencyAction& action) const;
  // "Add...": the chosen file on a line of its own at the end.
  void AddFile(const String& file);
  TEdit* memFileNames;
  TCheckBox *rbFail, *rbSkip;
  TCheckBox *chkRecurse, *chkLogMatches, *chkFailIfNonExistent;
};

class TSpellCheckSourceFrame : public TFrame {
  QL_CLASS(TSpellCheckSourceFrame)
 public:
  TSpellCheckSourceFrame();
  String PageName() const { return u"Source"; }
  // The project's file sets, filled by the host before the page is read.
  TStringList FileSets;
  void ReadActionData(TQLSpellCheckAction& action);
  void WriteActionData(TQLSpellCheckAction& action) const;
  TCheckBox *rbFile, *rbFileSet, *rbText;
  TEdit* txtSourceFile;
  TComboBox* cboFileSet;
  TEdit* memSourceText;
};

class TSpellCheckOptionsFrame : public TFrame {
  QL_CLASS(TSpellCheckOptionsFrame)
 public:
  TSpellCheckOptionsFrame();
  String PageName() const { return u"Options"; }
  void ReadActionData(TQLSpellCheckAction& action);
  void WriteActionData(TQLSpellCheckAction& action) const;
  TCheckBox *chkIgnoreWordsInFile, *chkIgnoreWordsInText, *chkFailIfUnknown, *chkWriteUnknown, *chkLogUnknown,
      *chkIgnoreHTML, *chkIgnoreURL, *chkIgnoreUppercase, *chkIgnoreNumbers;
  TEdit *txtIgnoreWordsFile, *memIgnoreWordsText, *txtUnknownWordFile;
};

class TSpellCheckDictionaryFrame : public TFrame {
  QL_CLASS(TSpellCheckDictionaryFrame)
 public:
  TSpellCheckDictionaryFrame();
  String PageName() const { return u"Dictionaries"; }
  void ReadActionData(TQLSpellCheckAction& action);
  void WriteActionData(TQLSpellCheckAction& action) const;
  // "Add": the file edit's text as a new line; it is remembered and the edit cleared.
  void AddDictionary();
  // Where the browse dialog starts: the last dictionary added, else the folder given.
  String BrowseStart(const String& dictionariesFolder) const {
    return FLastAdded.empty() ? dictionariesFolder : FLastAdded;
  }
  TEdit *memDictionaries, *txtDictionary;

 private:
  String FLastAdded;
};

}  // namespace ql::propack

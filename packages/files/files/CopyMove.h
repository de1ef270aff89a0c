// The copy and move actions: one engine that walks a file pattern (wild cards in its last
// part, subfolders for copying) and hands each file to the one operation that differs.
#pragma once

#include <string>

#include "core/actions/Base.h"

namespace ql::filepack {

class TCustomCopyFilesAction : public TQLAction {
  QL_CLASS(TCustomCopyFilesAction)

 public:
  TCustomCopyFilesAction();

  virtual String Verb() const = 0;
  virtual String VerbTrans() const = 0;
  // Transfers one file; false leaves the error value in FLastError.
  virtual bool DoCopyMove(const std::string& source, const std::string& destination) = 0;
  virtual String VerbPast() const = 0;

  String GetFormattedDescription() const override;
  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

  bool DoRecursiveCopyMove(const std::string& path, const std::string& target, bool topLevel);
  bool ProcessFile(const std::string& source, const std::string& destination);
  void ProgressCallback(int64_t totalSize, int64_t transferred);

  String GetFileSpec() const { return FFileSpec; }
  void SetFileSpec(const String& value);
  String GetTarget() const { return FTarget; }
  void SetTarget(const String& value) { FTarget = value; }
  bool GetForce() const { return FForce; }
  void SetForce(bool value) { FForce = value; }
  bool GetTargetIsDir() const { return FTargetIsDir; }
  void SetTargetIsDir(bool value);
  bool GetFailIfExists() const { return FFailIfExists; }
  void SetFailIfExists(bool value) { FFailIfExists = value; }
  bool GetOverwrite() const { return FOverwrite; }
  void SetOverwrite(bool value) { FOverwrite = value; }
  bool GetOverwriteReadOnly() const { return FOverwriteReadOnly; }
  void SetOverwriteReadOnly(bool value) { FOverwriteReadOnly = value; }
  bool GetRecurse() const { return FRecurse; }
  void SetRecurse(bool value);
  bool GetClearAttributes() const { return FClearAttributes; }
  void SetClearAttributes(bool value) { FClearAttributes = value; }
  bool GetFailIfZeroFiles() const { return FFailIfZeroFiles; }
  void SetFailIfZeroFiles(bool value) { FFailIfZeroFiles = value; }
  int32_t GetFilesAffected() const { return FFilesAffected; }
  bool GetLogFilesAffected() const { return FLogFilesAffected; }
  void SetLogFilesAffected(bool value) { FLogFilesAffected = value; }

 protected:
  bool Execute() override;
  void CloseGroup();

  int FLastError = 0;
  // Set while ProcessFile hands DoCopyMove a destination in a folder this run made, which the
  // copy may then take as new (winfiles::CopyFileToNewName). Only the copy offers that.
  bool FToNewName = false;
  virtual bool CopiesToNewNames() const { return false; }

 private:
  String FFileSpec, FTarget;
  bool FForce = false;
  bool FTargetIsDir = false;
  bool FFailIfExists = false;
  bool FOverwrite = true;
  bool FOverwriteReadOnly = false;
  bool FRecurse = false;
  bool FClearAttributes = false;
  bool FFailIfZeroFiles = true;
  bool FLogFilesAffected = true;
  int32_t FFilesAffected = 0;
  int FProgress = 0;
  String FProgressText;
  bool FGroupOpen = false;
  // The destination folder of the run: a copy into the source tree never walks into it.
  std::string FTopTarget;
  std::string FForcedDir;  // the folder Force made last in this run
  // That folder, when it was not there before: its destinations are taken as new, unless one
  // turns up all the same, after which each is looked at as elsewhere.
  std::string FFreshDir;
};

class TCopyFilesAction final : public TCustomCopyFilesAction {
  QL_ACTION_CLASS(TCopyFilesAction)

 public:
  String Verb() const override { return u"Copy"; }
  String VerbTrans() const override { return u"Copying"; }
  String VerbPast() const override { return u"Copied"; }
  bool DoCopyMove(const std::string& source, const std::string& destination) override;
  bool CopiesToNewNames() const override { return true; }
  int GetHelpTopicID() const override { return 554; }
  String GetQuickHelpFilename() const override { return u"Plugins\\CopyFiles.html"; }
};

class TMoveFilesAction final : public TCustomCopyFilesAction {
  QL_ACTION_CLASS(TMoveFilesAction)

 public:
  String Verb() const override { return u"Move"; }
  String VerbTrans() const override { return u"Moving"; }
  String VerbPast() const override { return u"Moved"; }
  bool DoCopyMove(const std::string& source, const std::string& destination) override;
  int GetHelpTopicID() const override { return 555; }
  String GetQuickHelpFilename() const override { return u"Plugins\\MoveFiles.html"; }
};

}  // namespace ql::filepack

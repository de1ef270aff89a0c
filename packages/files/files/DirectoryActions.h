// The create-directory and delete-directory actions, over one base that holds the directory.
#pragma once

#include <string>

#include "core/actions/Base.h"

namespace ql::filepack {

class TFileOrDirectoryAction : public TQLAction {
  QL_CLASS(TFileOrDirectoryAction)

 public:
  // Bits for the page: 0x10 shows the "Force directories" box.
  virtual int GetFlags() const = 0;
  String GetFormattedDescription() const override;
  void GetPropertyHelp(TStringList& desc) override;

  String GetFileOrDirectory() const { return FFileOrDirectory; }
  void SetFileOrDirectory(const String& value) { FFileOrDirectory = value; }
  bool GetForce() const { return FForce; }
  void SetForce(bool value) { FForce = value; }
  bool GetDeleteTree() const { return FDeleteTree; }
  void SetDeleteTree(bool value) { FDeleteTree = value; }
  bool GetDeleteReadOnly() const { return FDeleteReadOnly; }
  void SetDeleteReadOnly(bool value) { FDeleteReadOnly = value; }

 protected:
  String FFileOrDirectory;
  bool FForce = false;
  bool FDeleteTree = false;
  bool FDeleteReadOnly = false;
};

class TCreateDirectoryAction final : public TFileOrDirectoryAction {
  QL_ACTION_CLASS(TCreateDirectoryAction)

 public:
  int GetFlags() const override { return 17; }
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 552; }
  String GetQuickHelpFilename() const override { return u"Plugins\\CreateDirectory.html"; }

 protected:
  bool Execute() override;
};

class TDeleteDirectoryAction final : public TFileOrDirectoryAction {
  QL_ACTION_CLASS(TDeleteDirectoryAction)

 public:
  int GetFlags() const override { return 1; }
  String GetFormattedDescription() const override;
  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 553; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DeleteDirectory.html"; }

  // Deletes everything the file pattern (a folder + "/*.*") lists, folders with their contents.
  // A symbolic link is removed as the link: what it leads to is never entered. Raises on a file
  // that cannot be deleted.
  void DelTree(const std::string& spec);

  bool GetDeleteHidden() const { return FDeleteHidden; }
  void SetDeleteHidden(bool value) { FDeleteHidden = value; }
  bool GetLogDeletedFiles() const { return FLogDeletedFiles; }
  void SetLogDeletedFiles(bool value) { FLogDeletedFiles = value; }
  bool GetEnableDelay() const { return FEnableDelay; }
  void SetEnableDelay(bool value) { FEnableDelay = value; }
  bool GetFailIfNoDirectory() const { return FFailIfNoDirectory; }
  void SetFailIfNoDirectory(bool value) { FFailIfNoDirectory = value; }

 protected:
  bool Execute() override;

 private:
  bool FDeleteHidden = false;
  bool FLogDeletedFiles = false;
  bool FEnableDelay = false;
  bool FFailIfNoDirectory = false;
};

}  // namespace ql::filepack

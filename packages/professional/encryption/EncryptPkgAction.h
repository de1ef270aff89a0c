// The action-package encryption action: an action-definition package (".qlap") written in the
// encrypted form (".qlapx") by the core's own package code (core/customactions/PackageEncryption.h).
#pragma once

#include "core/actions/Base.h"

namespace ql::propack {

// The fixed key the package password was once stored with in projects: read, never written.
// A setting, defaulting to the value such projects were made with; never logged. Thread-safety:
// set at start-up, before projects load.
String LegacyPasswordKey();
void SetLegacyPasswordKey(const String& key);

class TQLRigwrightEncryptPkgAction final : public TQLAction {
  QL_ACTION_CLASS(TQLRigwrightEncryptPkgAction)

 public:
  int GetHelpTopicID() const override { return 7750; }
  String GetQuickHelpFilename() const override { return u"Plugins\\EncryptPkgAction.html"; }
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  void GetHiddenProperties(TStringList& props) override;

  String GetActionPackageFile() const { return FActionPackageFile; }
  void SetActionPackageFile(const String& value) { FActionPackageFile = value; }
  String GetOutputEncryptedFile() const { return FOutputEncryptedFile; }
  void SetOutputEncryptedFile(const String& value) { FOutputEncryptedFile = value; }
  bool GetEncryptForKestrune() const { return FEncryptForKestrune; }
  void SetEncryptForKestrune(bool value) { FEncryptForKestrune = value; }
  int GetPackageVersion() const { return FPackageVersion; }
  // 0 stands for the default, 80.
  void SetPackageVersion(int value) { FPackageVersion = value == 0 ? 80 : value; }

  // The password, unchanged and unexpanded.
  String GetPassword() const;
  void SetPassword(const String& value);
  // "PWDCookie" as stored: the password under the project's own encryption. A value stored under
  // the old fixed key is still read.
  String GetPWDCookie() const;
  void SetPWDCookie(const String& value);

 protected:
  bool Execute() override;

 private:
  String FActionPackageFile, FOutputEncryptedFile;
  bool FEncryptForKestrune = false;
  int FPackageVersion = 80;
  // The stored form until the password is first needed, when the project says how to read it.
  mutable String FStoredCookie, FPassword;
  mutable bool FPasswordKnown = true;
};

}  // namespace ql::propack

// The actions that check file contents: CRC-32 and MD5 of a file, each optionally compared with
// a second file or a given value, and the compare action that fails or steers its children.
#pragma once

#include "core/actions/Base.h"

namespace ql::filepack {

// Holds the settings of three file-checking actions and declares the hooks through which they are
// described, validated and run. Settings go in through plain setters that store the value
// unchecked, so a bad combination has to be found in Validate or Execute, not at assignment. The
// CRC and MD5 actions pair a switch with an operand for two comparisons, one against a file and
// one against a given text. The compare action also carries a result from one call to the next:
// Execute runs first, and FRunChildren keeps its decision for GetNextActionSource.
class TQLFileCRCAction final : public TQLAction {
  QL_ACTION_CLASS(TQLFileCRCAction)

 public:
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 3290; }
  String GetQuickHelpFilename() const override { return u"Plugins\\FileCRC.html"; }

  String GetFileName() const { return FFileName; }
  void SetFileName(const String& value) { FFileName = value; }
  TVariableName GetQLVariable() const { return FQLVariable; }
  void SetQLVariable(const TVariableName& value) { FQLVariable = value; }
  // The switch and its operand are independent: storing a CompareToFile name does not turn the
  // comparison on, and turning it off keeps the name.
  bool GetFailIfDiffToFile() const { return FFailIfDiffToFile; }
  void SetFailIfDiffToFile(bool value) { FFailIfDiffToFile = value; }
  String GetCompareToFile() const { return FCompareToFile; }
  void SetCompareToFile(const String& value) { FCompareToFile = value; }
  bool GetFailIfDiffToCRC() const { return FFailIfDiffToCRC; }
  void SetFailIfDiffToCRC(bool value) { FFailIfDiffToCRC = value; }
  // The expected CRC stays text and is not parsed here, so a malformed value is stored just as it
  // was given.
  String GetCompareToCRC() const { return FCompareToCRC; }
  void SetCompareToCRC(const String& value) { FCompareToCRC = value; }
  // CRCText in HashAlg.h has the two forms: 0x1A is 26 in decimal and $0000001A in hexadecimal.
  bool GetUseDecimal() const { return FUseDecimal; }
  void SetUseDecimal(bool value) { FUseDecimal = value; }

 protected:
  bool Execute() override;

 private:
  String FFileName, FCompareToFile, FCompareToCRC;
  TVariableName FQLVariable;
  bool FFailIfDiffToFile = false, FFailIfDiffToCRC = false, FUseDecimal = false;
};

// Mirrors the CRC action without a decimal switch, because a digest is displayed in one form:
// THashAlg::HashToDisplay turns the 128 bits into 16 bytes and those into 32 upper-case
// hexadecimal digits. CompareToMD5 is kept as typed, including its letter case.
class TQLFileMD5Action final : public TQLAction {
  QL_ACTION_CLASS(TQLFileMD5Action)

 public:
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 3300; }
  String GetQuickHelpFilename() const override { return u"Plugins\\FileMD5.html"; }

  String GetFileName() const { return FFileName; }
  void SetFileName(const String& value) { FFileName = value; }
  TVariableName GetQLVariable() const { return FQLVariable; }
  void SetQLVariable(const TVariableName& value) { FQLVariable = value; }
  bool GetFailIfDiffToFile() const { return FFailIfDiffToFile; }
  void SetFailIfDiffToFile(bool value) { FFailIfDiffToFile = value; }
  String GetCompareToFile() const { return FCompareToFile; }
  void SetCompareToFile(const String& value) { FCompareToFile = value; }
  bool GetFailIfDiffToMD5() const { return FFailIfDiffToMD5; }
  void SetFailIfDiffToMD5(bool value) { FFailIfDiffToMD5 = value; }
  String GetCompareToMD5() const { return FCompareToMD5; }
  void SetCompareToMD5(const String& value) { FCompareToMD5 = value; }

 protected:
  bool Execute() override;

 private:
  String FFileName, FCompareToFile, FCompareToMD5;
  TVariableName FQLVariable;
  bool FFailIfDiffToFile = false, FFailIfDiffToMD5 = false;
};

// Unlike the two hash actions, this one overrides GetNextActionSource, so its outcome can affect
// which action comes next as well as whether it fails.
class TQLFileCompareAction final : public TQLAction {
  QL_ACTION_CLASS(TQLFileCompareAction)

 public:
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 6090; }
  String GetQuickHelpFilename() const override { return u"Plugins\\FileCompare.html"; }
  void GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) override;

  String GetFileA() const { return FFileA; }
  void SetFileA(const String& value) { FFileA = value; }
  String GetFileB() const { return FFileB; }
  void SetFileB(const String& value) { FFileB = value; }
  bool GetCompareDate() const { return FCompareDate; }
  void SetCompareDate(bool value) { FCompareDate = value; }
  bool GetCompareSize() const { return FCompareSize; }
  void SetCompareSize(bool value) { FCompareSize = value; }
  bool GetCompareMD5() const { return FCompareMD5; }
  void SetCompareMD5(bool value) { FCompareMD5 = value; }
  bool GetFail() const { return FFail; }
  void SetFail(bool value) { FFail = value; }
  bool GetInverted() const { return FInverted; }
  void SetInverted(bool value) { FInverted = value; }

 protected:
  bool Execute() override;

 private:
  String FFileA, FFileB;
  // MD5 is the one criterion that starts switched on, so a new action compares contents and leaves
  // date and size out until they are asked for.
  bool FCompareDate = false, FCompareSize = false, FCompareMD5 = true, FFail = false, FInverted = false;
  // Has no accessor because it is run state, not a setting. It is true until a run decides
  // otherwise.
  bool FRunChildren = true;  // decided by the last run
};

}  // namespace ql::filepack

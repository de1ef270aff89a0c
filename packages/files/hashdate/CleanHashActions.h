// The clean-directory action (everything inside a folder goes, the folder stays) and the file
// hash action (a file's MD5 or SHA digest into a variable or the log).
#pragma once

#include <cstdint>
#include <string>

#include "core/actions/Base.h"

namespace ql::filepack {

class TCleanDirectoryAction final : public TQLAction {
  QL_ACTION_CLASS(TCleanDirectoryAction)

 public:
  String GetFormattedDescription() const override;
  int GetHelpTopicID() const override { return 5531; }

  // Deletes every entry the pattern (a folder + "/*.*") lists, folders with their contents, read-
  // only files included. A symbolic link is removed as the link: what it leads to lies outside the
  // folder and is never entered. Raises on an entry that cannot be removed.
  void DelTree(const std::string& spec);

  String GetDirectory() const { return FDirectory; }
  void SetDirectory(const String& value) { FDirectory = value; }
  bool GetFailIfNoDirectory() const { return FFailIfNoDirectory; }
  void SetFailIfNoDirectory(bool value) { FFailIfNoDirectory = value; }
  bool GetEnableDelay() const { return FEnableDelay; }
  void SetEnableDelay(bool value) { FEnableDelay = value; }

 protected:
  bool Execute() override;

 private:
  String FDirectory;
  bool FFailIfNoDirectory = true;
  bool FEnableDelay = false;
};

enum class TFileHashAlgorithm : uint8_t { MD5, SHA1, SHA256, SHA384, SHA512 };
QL_ENUM_INFO(TFileHashAlgorithm, MD5, SHA1, SHA256, SHA384, SHA512)

class TFileHashAction final : public TQLAction {
  QL_ACTION_CLASS(TFileHashAction)

 public:
  String GetFormattedDescription() const override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 3301; }

  String GetFileName() const { return FFileName; }
  void SetFileName(const String& value) { FFileName = value; }
  TVariableName GetVariable() const { return FVariable; }
  void SetVariable(const TVariableName& value) { FVariable = value; }
  TFileHashAlgorithm GetAlgorithm() const { return FAlgorithm; }
  void SetAlgorithm(TFileHashAlgorithm value) { FAlgorithm = value; }
  bool GetUpperCase() const { return FUpperCase; }
  void SetUpperCase(bool value) { FUpperCase = value; }

 protected:
  bool Execute() override;

 private:
  String FFileName;
  TVariableName FVariable;
  TFileHashAlgorithm FAlgorithm = TFileHashAlgorithm::SHA256;
  bool FUpperCase = false;
};

}  // namespace ql::filepack

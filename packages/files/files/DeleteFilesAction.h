// The delete-files action: deletes the files of one folder that a file pattern matches; never
// a folder, never below it.
#pragma once

#include "core/actions/Base.h"

namespace ql::filepack {

// Holds the settings and the work of deleting files by pattern, with the concrete type below
// adding just its registration. The setters store plain values with no ties between them, so they
// can be called in any order before Execute. Validate checks that a spec was entered; Execute does
// the deleting and leaves the count behind.
class TCustomDeleteFilesAction : public TQLAction {
  QL_CLASS(TCustomDeleteFilesAction)

 public:
  String GetFormattedDescription() const override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  int GetHelpTopicID() const override { return 550; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DeleteFiles.html"; }

  String GetFileSpec() const { return FFileSpec; }
  void SetFileSpec(const String& value) { FFileSpec = value; }
  bool GetDeleteReadOnly() const { return FDeleteReadOnly; }
  void SetDeleteReadOnly(bool value) { FDeleteReadOnly = value; }
  bool GetDeleteHidden() const { return FDeleteHidden; }
  void SetDeleteHidden(bool value) { FDeleteHidden = value; }
  bool GetFailIfNoFile() const { return FFailIfNoFile; }
  void SetFailIfNoFile(bool value) { FFailIfNoFile = value; }
  int32_t GetFilesAffected() const { return FFilesAffected; }
  // The per-file log line; no property stores it.
  bool GetLogFilesDeleted() const { return FLogFilesDeleted; }
  void SetLogFilesDeleted(bool value) { FLogFilesDeleted = value; }

 protected:
  bool Execute() override;

 private:
  String FFileSpec;
  bool FDeleteReadOnly = false;
  bool FDeleteHidden = false;
  bool FFailIfNoFile = true;
  bool FLogFilesDeleted = false;
  // Reset when Execute starts and filled by its summary, so during the loop it still reads 0.
  int32_t FFilesAffected = 0;
};

class TDeleteFilesAction final : public TCustomDeleteFilesAction {
  QL_ACTION_CLASS(TDeleteFilesAction)
};

}  // namespace ql::filepack

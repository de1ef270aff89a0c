// The file-set delete action: deletes the files a set lists and, when asked, empties and removes
// the folders it lists. Symbolic links are deleted as links: a folder reached through one is never
// entered, so nothing outside the listed trees is touched.
#pragma once

#include "core/builtinactions/FileSetBaseAction.h"

namespace ql {

class TQLFileSetDeleteAction : public TFileSetBaseAction {
  QL_ACTION_CLASS(TQLFileSetDeleteAction)

 public:
  int GetHelpTopicID() const override { return 7570; }
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  bool DoFileSetOperation(const IQLFileSetPtr& fileSet) override;

  // Deletes every entry of the mask's folder that the mask's last part matches ("*" and "*.*"
  // match all), folders with everything below them; each file deleted adds 1 to count. With
  // pause, waits 100 ms before each folder is removed; clearAttributes deletes read-only files
  // too. False on the first entry that cannot be deleted.
  bool DelTree(const String& fileMask, bool logEach, int& count, bool pause, bool clearAttributes);

  bool GetIgnoreDeleteFailures() const { return FIgnoreDeleteFailures; }
  void SetIgnoreDeleteFailures(bool value) { FIgnoreDeleteFailures = value; }
  bool GetLogEachFileDelete() const { return FLogEachFileDelete; }
  void SetLogEachFileDelete(bool value) { FLogEachFileDelete = value; }
  bool GetPurgeFolders() const { return FPurgeFolders; }
  void SetPurgeFolders(bool value) { FPurgeFolders = value; }

 private:
  // Removes an empty folder, once more after a second on failure; errno is left on failure.
  bool RemoveFolder(const std::string& path);

  bool FIgnoreDeleteFailures = false;
  bool FLogEachFileDelete = false;
  bool FPurgeFolders = false;
};

namespace FileSetDeleteAction {
void RegisterAction();
}  // namespace FileSetDeleteAction

}  // namespace ql

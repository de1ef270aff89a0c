// What the programs of this folder share at their start: the core started as qlrun starts it, and,
// for the build-time tools, settings of their own in a temporary folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "base/Text.h"
#include "core/appservices/options/General.h"
#include "core/foundation/Files.h"
#include "core/logging/Options.h"
#include "core/startup/CoreStartup.h"

namespace ql::host {

// The core and the option pages every host has, in this order: what the core registers is there
// before the packages.
inline void StartCore() {
  InitCore();
  RegisterGeneralOptions();
  RegisterOptionsCrypto();
  RegisterLogOptions();
}

// The machine's and the user's settings read from and written to a temporary folder of the run's
// own, removed at its end (after a killed run, by the next start of qlrun): what a package finds on
// this machine at load is not kept. Folder() is empty when the folder could not be made.
class TPrivateSettings {
 public:
  explicit TPrivateSettings(const String& prefix) {
    const std::string made = ToUtf8(TBuildTempFolder::MakeFolder(prefix));
    if (made.empty()) return;
    FFolder = std::filesystem::path(made).parent_path();
    ::setenv("QL_MACHINE_DIR", FFolder.c_str(), 1);
    ::setenv("QL_USER_DIR", FFolder.c_str(), 1);
  }
  ~TPrivateSettings() {
    if (!FFolder.empty()) TBuildTempFolder::Remove();
  }
  TPrivateSettings(const TPrivateSettings&) = delete;
  TPrivateSettings& operator=(const TPrivateSettings&) = delete;
  const std::filesystem::path& Folder() const { return FFolder; }

 private:
  std::filesystem::path FFolder;
};

}  // namespace ql::host

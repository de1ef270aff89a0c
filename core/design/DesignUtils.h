// The design-time helpers the packages' property pages use: file and folder browsing that expands
// variables in the current value first. Nothing here runs during a build.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Text.h"
#include "core/interfaces/Interfaces.h"
#include "core/appservices/options/Interfaces.h"

namespace ql {

// Thread-safety: the designer's main thread.
class TUIFunctions {
 public:
  TUIFunctions() = delete;
  // `expander` may be none (the current name is taken as it is). Empty options leave the dialog's
  // own; a defaultExt that is empty becomes the extension of the filter's first pattern.
  static bool BrowseForFile(const IStringExpandPtr& expander, const String& currentfileName, String& newfileName,
                            const String& filter, const String& title, const String& defaultExt, uint32_t OpenOptions,
                            uint32_t OpenOptionsEx, int HelpContext);
  static bool BrowseForDirectory(const IStringExpandPtr& expander, const String& currentDir, String& newDir,
                                 const String& title);
  // The same with the action's own expansion.
  static bool ActionBrowseForFile(const IQLActionPtr& action, const String& currentfileName, String& newfileName,
                                  const String& filter, const String& title, const String& defaultExt,
                                  uint32_t OpenOptions, uint32_t OpenOptionsEx, int HelpContext);
  static bool ActionBrowseForDirectory(const IQLActionPtr& action, const String& currentDir, String& newDir,
                                       const String& title);
};

}  // namespace ql

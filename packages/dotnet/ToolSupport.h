// Small helpers the tool actions share: folder parts of paths, file tests, folder creation and
// text files saved whole on the system's paths, exit codes in hexadecimal, and the look-up of a
// registered option page as its interface.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Text.h"
#include "core/messaging/Messages.h"
#include "core/appservices/options/Def.h"
#include "core/appservices/options/Options.h"

namespace ql {
class IQLActionValidationError;
class TEncoding;
}  // namespace ql

namespace ql::dotnetpack {

// What a .NET tool's line says of itself when it names no source position: "error CS0016: ...",
// "vbc : error BC2001: ...", resgen's "Error: ..." (and the warning forms); Information otherwise.
TStatusTag ToolOwnLineStatus(StringView line);

// The folder part with its trailing separator; empty when the path has none.
String FolderOf(const String& path);
// The part after the last separator ('\' or '/'): the whole path when it has none.
String FileNameOf(const String& path);
// The path without the extension of its last part; unchanged when that part has none.
String WithoutExtension(const String& path);
bool FileExistsAt(const String& path);
// Creates the folder with every missing parent; false when that fails.
bool ForceFolders(const String& path);
// Writes `text` in `encoding`, after its byte-order mark, in place of the file all at once (the
// old bytes stay when it fails). Raises the file system's errors, which name the file and the cause.
void SaveTextFile(const String& path, StringView text, const TEncoding* encoding);
// Eight upper-case hexadecimal digits.
String Hex8(uint32_t value);
// A path with a trailing separator ('\' or '/' already there is kept).
String WithTrailingSeparator(const String& path);
// The same for a folder that is to have a file name added: an empty one becomes "/".
String WithSeparator(const String& folder);
// One rule of a validation: a missing value adds its error; false when it was missing.
bool Require(const std::shared_ptr<IQLActionValidationError>& error, bool missing, const Char* name,
             const Char* message);
// The registry value (a text) under root\key, or empty when the key or value is missing.
String RegistryText(uint32_t root, const String& key, const String& name);

// The registered option page of the class as its interface, or nullptr.
template <class TOptions, class I>
std::shared_ptr<I> RegisteredOptions() {
  std::shared_ptr<IOptionsService> service = OptionsService();
  if (!service) return nullptr;
  return std::dynamic_pointer_cast<I>(service->GetOptionsObject(TOptions::GetCategory(), TOptions::GetName()));
}

// The same page as the options object a validation error links to.
template <class TOptions>
IQLOptionsObjectPtr RegisteredOptionsObject() {
  std::shared_ptr<IOptionsService> service = OptionsService();
  return service ? service->GetOptionsObject(TOptions::GetCategory(), TOptions::GetName()) : nullptr;
}

}  // namespace ql::dotnetpack

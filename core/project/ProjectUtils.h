// What a project file's extension says: its version, whether it is compressed and its format.
#pragma once

#include "core/appservices/Types.h"
#include "base/Text.h"

namespace ql {

enum TProjectFileType { dsl, xml, ovxml };

// `extension`: with its dot, lower-cased by the caller (".qlp8", ".qlz3", ...). An extension whose
// fifth character is missing or no digit raises EConvertError "'<c>' is not a valid integer value".
TProjectFileVersion GetProjectVersion(StringView extension, bool& compressed, TProjectFileType& fileType);

// The extension of the file name's last component, with its dot; empty when it has none.
String ProjectFileExtension(StringView fileName);
// The file name with its extension replaced (or added).
String ChangeProjectFileExt(StringView fileName, StringView extension);

}  // namespace ql

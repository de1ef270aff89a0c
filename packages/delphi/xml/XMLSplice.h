// Writes changed element texts into the bytes of the file the document was read from, leaving
// every other byte as it stood (line ends, quoting, spacing): the DOM's own writer would
// normalise them. Only for changes of elements that hold text alone.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/foundation/XML.h"

namespace ql::delphipack {

// The original UTF-8 bytes (a byte-order mark allowed) with each element's text replaced; the
// result has no byte-order mark. False (and out untouched) when the bytes are not UTF-8 XML
// this scan can follow, or an element cannot be found in them: the caller then writes the
// document instead.
bool SpliceElementTexts(const std::string& original, const TXMLDocument& doc,
                        const std::vector<std::pair<TXMLNode, String>>& changes, std::string& out);

}  // namespace ql::delphipack

// The fast scan that lets texts without references skip the parse.
#pragma once

#include <functional>
#include <vector>

#include "base/Text.h"

namespace ql {

// True when the text holds a '%' or '$', the only characters that can start a reference.
bool MayHoldReference(StringView text);

// Each "%Name.Member%" of a value as written ("%%" is a percent sign): the offset of its "%", Name
// (without a leading "!") and the whole reference. Only a name and a member count: "50% done, 20%"
// is text.
void ForEachDottedReference(StringView text,
                            const std::function<void(size_t at, StringView name, StringView reference)>& found);

// Every variant of the scan this machine can run (the plain one first), for tests.
using TReferenceScan = bool (*)(const Char* text, size_t length);
std::vector<TReferenceScan> AvailableReferenceScans();

}  // namespace ql

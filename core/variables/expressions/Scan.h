// The fast scan that lets texts without references skip the parse.
#pragma once

#include <vector>

#include "base/Text.h"

namespace ql {

// True when the text holds a '%' or '$', the only characters that can start a reference.
bool MayHoldReference(StringView text);

// Every variant of the scan this machine can run (the plain one first), for tests.
using TReferenceScan = bool (*)(const Char* text, size_t length);
std::vector<TReferenceScan> AvailableReferenceScans();

}  // namespace ql

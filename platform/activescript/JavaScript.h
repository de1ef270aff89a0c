// The JavaScript engine behind the script-engine contract, on SpiderMonkey.
#pragma once

#include <cstddef>

namespace ql {

// The heap limit of the engine context of each thread that runs scripts.
inline constexpr size_t kJavaScriptHeapLimitBytes = size_t{256} << 20;

// Registers the engine under "JavaScript" (and "JScript"); a second call does nothing.
void RegisterJavaScriptEngine();

}  // namespace ql

// Demangles a type name and drops its namespace qualifiers.
#include "core/foundation/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace ql {

String TypeShortName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string_view full = (status == 0 && demangled) ? demangled.get() : type.name();
  // Cut after the last "::" that is not inside template arguments.
  size_t start = 0;
  int depth = 0;
  for (size_t i = 0; i < full.size(); ++i) {
    const char c = full[i];
    if (c == '<')
      ++depth;
    else if (c == '>')
      --depth;
    else if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':')
      start = i + 2;
  }
  return FromUtf8(full.substr(start));
}

}  // namespace ql

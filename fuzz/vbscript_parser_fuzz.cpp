// Fuzz target: the VBScript parser over arbitrary UTF-8 input, as a program and as an expression.
// A syntax error is an answer; any crash, hang, sanitizer report or other escaping exception is a
// finding.
#include <cstddef>
#include <cstdint>

#include "platform/activescript/vbscript/Ast.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ql;
  if (size == 0) return 0;
  const String text = FromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  try {
    vbs::CompileUncached(text, (data[0] & 1) != 0);
  } catch (const vbs::VbsError& e) {
    if (!e.Compile || e.Number == 0 || e.Description.empty() || e.Line < 0 || e.Column < 0) __builtin_trap();
  }
  return 0;
}

// Fuzz target: the expression parser over arbitrary UTF-8 input, against the shared fake model.
// Any crash, hang, sanitizer report or escaping exception is a finding.
#include <cstddef>
#include <cstdint>

#include "core/variables/expressions/Parser.h"
#include "core/variables/expressions/ParserFakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ql;
  if (size == 0) return 0;
  // The first byte picks the options so both forms are also parsed alone.
  const uint8_t mode = data[0];
  const String text = FromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  auto options = std::make_shared<TQuillsightParserOptions>();
  options->SetIgnorePercentExpressions(mode & 1);
  options->SetIgnoreDollarExpressions(mode & 2);
  auto model = (mode & 4) ? nullptr : fakes::StandardModel();
  TQuillsightParser parser(options, model, nullptr);
  auto result = parser.Parse(text);
  auto errors = result->GetErrors();
  for (int i = 0; i < errors->GetCount(); ++i) {
    const auto range = errors->GetItem(i)->GetTextPositionRange();
    if (range->GetStartPosition()->GetOffset() < 1) __builtin_trap();
  }
  if (!result->GetRootNode()) __builtin_trap();
  return 0;
}

// Fuzz target: the help compiler's parameters file and output. The input is fields split by NUL
// bytes: the first byte picks the release and the formats; then the options of each format, the
// skin file names and the project path; what follows is the compiler's output, one delivery a
// field, turned into metrics. The parameters lines must survive the parameters file's encoding
// (UTF-8) unchanged. A crash, hang, sanitizer report or an escaping exception other than the
// action's own is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/Exception.h"
#include "packages/helpauthoring/actions/HMActions.h"
#include "platform/rtl/Encoding.h"
#include "tests/support/ActionHost.h"

namespace {

using namespace ql;
using namespace ql::helpauthpack;

std::vector<String> Fields(std::string_view bytes) {
  std::vector<String> fields;
  while (!bytes.empty()) {
    const size_t end = bytes.find('\0');
    fields.push_back(FromUtf8(bytes.substr(0, end)));
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
  }
  while (fields.size() < 4) fields.emplace_back();
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<String> fields = Fields(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  testsupport::TActionHost host;
  auto action = std::make_shared<TQLHM4Action>();
  host.Start(action);
  action->SetHMVersion(static_cast<THelpAndManualVersion>(1 + (data[0] & 7)));
  action->SetCompileHTMLHelp(data[0] & 0x08);
  action->SetCompileMMH(data[0] & 0x10);
  action->SetCompileEPub(data[0] & 0x20);
  action->SetCompileWinHelp(data[0] & 0x40);
  action->SetHTMLHelpOpt(fields[0]);
  action->SetMMHOpt(fields[0]);
  action->SetEPubOpt(fields[0]);
  action->SetSkinFileName(fields[1]);
  action->SetWebSkinFileName(fields[1]);
  try {
    TStringList lines;
    action->GenerateHMIni(lines, fields[2]);
    const String text = lines.Text();
    if (TEncoding::UTF8()->GetString(TEncoding::UTF8()->GetBytes(text)) != text) {
      std::fprintf(stderr, "helpauthoring_params_fuzz: the parameters changed in UTF-8\n");
      std::abort();
    }
    TCustomHMAction::CommandLineOf(fields[2], TCustomHMAction::ParametersFileOf(fields[2]));
    FixupSkinOptions(fields[0]);
    TStringList output;
    for (size_t i = 3; i < fields.size(); ++i) output.Add(fields[i]);
    action->ProcessOutput(output);
  } catch (const Exception&) {
  }
  action->EndAction(true);
  return 0;
}

// Fuzz target: the action-package reader over arbitrary bytes, with the real definition classes. A
// crash, hang, sanitizer report or an exception that is not ours is a finding; so is a package
// that reads but whose written document does not read again with the same actions.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/Exception.h"
#include "core/customactions/Types.h"
#include "platform/rtl/Classes.h"

namespace {

[[noreturn]] void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "qlap_reader_fuzz: %s\n%s\n", what, detail.c_str());
  std::fflush(stderr);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (char* cwd = getcwd(nullptr, 0)) {
    setenv("QL_MACHINE_DIR", (std::string(cwd) + "/machine").c_str(), 1);
    setenv("QL_USER_DIR", (std::string(cwd) + "/user").c_str(), 1);
    free(cwd);
  }
  ql::CustomActionTypes::RegisterTypes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ql;
  TQLUserActionPackageDef package;
  ql::String error;
  {
    TBytesStream stream(TBytes(data, data + size));
    try {
      if (!package.LoadFromStream(stream, ql::String(), error)) return 0;
    } catch (const Exception&) {
      return 0;  // a keyword or number the reader refuses
    }
  }
  TMemoryStream saved;
  if (!package.SaveToXMLStream(saved, ql::String())) Finding("a read package did not write", "");
  TQLUserActionPackageDef again;
  try {
    if (!again.LoadFromStream(saved, ql::String(), error)) Finding("a written package did not read", ToUtf8(error));
  } catch (const Exception& e) {
    const TBytes bytes = saved.Bytes();
    Finding("a written package raised", ToUtf8(e.Message()) + "\n" + std::string(bytes.begin(), bytes.end()));
  }
  if (again.ActionCount() != package.ActionCount() || again.GetName() != package.GetName())
    Finding("a written package read back differently", std::string(data, data + size));
  return 0;
}

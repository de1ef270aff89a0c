// Fuzz target: the XML project reader over arbitrary bytes, with the real project classes. A
// crash, hang, sanitizer report or an exception that is not the reader's is a finding; so is a
// project that loads but does not save as XML, and a saved document that does not load again.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/Exception.h"
#include "core/project/ProjectXML.h"
#include "platform/rtl/Classes.h"

namespace ql::fuzz {
void RegisterRealProjectClasses();  // dsl_parser_fuzz_registry.cpp
}

namespace {

[[noreturn]] void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "xml_reader_fuzz: %s\n%s\n", what, detail.c_str());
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
  ql::fuzz::RegisterRealProjectClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ql;
  TProjectPtr project;
  {
    TBytesStream stream(TBytes(data, data + size));
    TXMLProjectReader reader(ql8);
    try {
      project = reader.LoadFromStream(stream);
    } catch (const Exception&) {
      return 0;
    }
  }
  if (!project) Finding("a load without error gave no project", std::string(data, data + size));
  TMemoryStream saved;
  if (!TXMLProjectWriter().WriteToStream(project, saved, nullptr, size % 2 == 0))
    Finding("a loaded project did not save", std::string(data, data + size));
  saved.SetPosition(0);
  TXMLProjectReader again(ql8);
  try {
    if (!again.LoadFromStream(saved)) Finding("a saved project loaded as nothing", "");
  } catch (const Exception& e) {
    const TBytes bytes = saved.Bytes();
    Finding("a saved project did not load", ToUtf8(e.Message()) + "\n" + std::string(bytes.begin(), bytes.end()));
  }
  return 0;
}

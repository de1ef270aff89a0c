// Fuzz target: the project text reader over arbitrary bytes (any encoding, any damage), against the
// test classes and against the real project classes as the loader finds them in the registry (the
// project, its variables, stand-in targets and actions). A crash, hang, sanitizer report or an
// exception other than the reader's is a finding; so is a project that loads but does not save, a
// saved text that does not load, and a saved text that, loaded and saved again, is not the same.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/project/dsl/DSLTestClasses.h"
#include "core/project/dsl/DSLWriter.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace ql::fuzz {
void RegisterRealProjectClasses();  // dsl_parser_fuzz_registry.cpp
}

namespace {

using namespace ql;

[[noreturn]] void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "dsl_parser_fuzz: %s\n%s\n", what, detail.c_str());
  std::fflush(stderr);
  abort();
}

std::string Printable(const TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::string Printable(const TBytes& bytes, const TEncoding* encoding) { return ToUtf8(encoding->GetString(bytes)); }

TBytes Save(const TProjectPtr& project, const TEncoding* encoding, const char* what) {
  TMemoryStream out;
  try {
    TDSLWriterFactory::CreateWriter()->WriteToStream(project, out, encoding);
  } catch (const Exception& e) {
    Finding(what, ToUtf8(e.Message()));
  }
  return out.Bytes();
}

// Loads, saves, loads the saved text and saves again: both saved texts must be the same bytes.
void RoundTrip(const TBytes& input, const TDSLClassLookup& lookup, const TEncoding* encoding) {
  TProjectPtr project;
  {
    TBytesStream stream(input);
    TDSLProjectReader reader(ql8, lookup);
    try {
      project = reader.LoadFromStream(stream);
    } catch (const Exception&) {
      return;
    }
  }
  if (!project) Finding("a load without error gave no project", Printable(input));
  const TBytes first = Save(project, encoding, "a loaded project did not save");
  TProjectPtr again;
  {
    TBytesStream stream(first);
    TDSLProjectReader reader(ql8, lookup);
    try {
      again = reader.LoadFromStream(stream);
    } catch (const Exception& e) {
      Finding("a saved project did not load", ToUtf8(e.Message()) + "\n--- saved:\n" + Printable(first, encoding));
    }
  }
  if (!again) Finding("a saved project loaded as nothing", Printable(first, encoding));
  const TBytes second = Save(again, encoding, "a reloaded project did not save");
  if (first != second)
    Finding("saving the reloaded project changed the text",
            "--- first:\n" + Printable(first, encoding) + "\n--- second:\n" + Printable(second, encoding));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace ql;
  // Loading and saving in memory touch no settings; should that change, they stay in the run's
  // own folder (scripts/fuzz.sh runs in the findings folder), never in the home folder.
  if (char* cwd = getcwd(nullptr, 0)) {
    setenv("QL_MACHINE_DIR", (std::string(cwd) + "/machine").c_str(), 1);
    setenv("QL_USER_DIR", (std::string(cwd) + "/user").c_str(), 1);
    free(cwd);
  }
  fuzz::RegisterRealProjectClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ql;
  const TBytes input(data, data + size);
  // Saved in the system's default file encoding or in UTF-8, which the reader tells apart by its mark.
  const TEncoding* encoding = size % 2 ? TEncoding::UTF8() : TEncoding::Unicode();
  RoundTrip(input, dsltest::TestClassLookup(), encoding);
  RoundTrip(input, TDSLClassLookup(), encoding);
  return 0;
}

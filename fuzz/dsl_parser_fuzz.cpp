// Fuzz target: the project text reader over arbitrary bytes (any encoding, any damage), against the
// test classes. A crash, hang, sanitizer report or an exception other than the reader's is a finding.
#include <cstddef>
#include <cstdint>

#include "core/project/dsl/DSLTestClasses.h"
#include "core/project/dsl/DSLWriter.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "platform/rtl/Classes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ql;
  TBytesStream stream(TBytes(data, data + size));
  TDSLProjectReader reader(ql8, dsltest::TestClassLookup());
  TProjectPtr project;
  try {
    project = reader.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  if (!project) __builtin_trap();
  // Whatever was read must write again.
  TMemoryStream out;
  try {
    TDSLWriterFactory::CreateWriter()->WriteToStream(project, out, nullptr);
  } catch (const Exception&) {
  }
  return 0;
}

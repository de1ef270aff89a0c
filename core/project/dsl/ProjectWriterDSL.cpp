// The text-format project writer.
#include "core/project/dsl/ProjectWriterDSL.h"

#include <string_view>

#include "base/Exception.h"
#include "core/project/dsl/DSLWriter.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSystem.h"

namespace ql {

// The result is true whenever the call returns, since a failure leaves as an exception; the last
// argument is ignored.
bool TDSLProjectWriter::WriteToStream(const TProjectPtr& project, TStream& stream, const TEncoding* encoding, bool) {
  TDSLWriterFactory::CreateWriter()->WriteToStream(project, stream, encoding);
  return true;
}

bool TDSLProjectWriter::WriteToFile(const TProjectPtr& project, const String& fileName, const TEncoding* encoding) {
  TMemoryStream memory;
  // An exception here leaves before ReplaceFile is reached, so the target is not touched.
  const bool result = WriteToStream(project, memory, encoding, false);
  // The view points into `memory`, which has to live until ReplaceFile returns.
  CurrentFileSystem().ReplaceFile(ToUtf8(fileName), std::string_view(reinterpret_cast<const char*>(memory.Memory()),
                                                                     static_cast<size_t>(memory.Size())));
  return result;
}

}  // namespace ql

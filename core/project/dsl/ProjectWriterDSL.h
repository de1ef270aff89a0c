// The project-file writer of the text format (".qlp8"), handed out by the writer factory.
#pragma once

#include "core/project/ProjectIO.h"

namespace ql {

// Writes a project text file. The whole text is built in memory, written to a temporary file in
// the target's folder and renamed over the target, so a failed or interrupted save never leaves a
// truncated project; an existing target keeps its permission bits. Made per save; one thread.
class TDSLProjectWriter final : public IProjectWriter {
 public:
  bool WriteToFile(const TProjectPtr& project, const String& fileName, const TEncoding* encoding) override;
  bool WriteToStream(const TProjectPtr& project, TStream& stream, const TEncoding* encoding, bool flag) override;
};

}  // namespace ql

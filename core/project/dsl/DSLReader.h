// The project text reader: parses a stream or file into a project tree and turns syntax errors
// into one exception.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/Text.h"
#include "core/project/ProjectIO.h"

namespace ql {

class ISerializable;
class TClassInfo;
class TStream;

// The class a stored type id names in a text ("project" for the root). An empty one means the
// serialization registry; a caller with classes of its own (tests, tools) passes its own table, so
// they need not be registered process-wide.
using TDSLClassLookup = std::function<const TClassInfo*(const String& typeId)>;

// Reads project text. Load warnings (values not applied, failed decryptions, kept blocks of
// unknown types) of the last load stay readable afterwards. One load at a time per reader.
class IDSLReader {
 public:
  virtual ~IDSLReader() = default;
  // Raises EProjectParseError, "Error parsing project. Errors Reported: " with one
  // "Error n [line],[column] text" line per syntax error, each also among its Errors().
  virtual void LoadFromStream(TStream& stream, std::shared_ptr<ISerializable>& project) = 0;
  virtual void LoadFromFile(const String& fileName, std::shared_ptr<ISerializable>& project) = 0;
  virtual const std::vector<TLoadWarning>& Warnings() const = 0;
};

class TDSLReaderFactory {
 public:
  TDSLReaderFactory() = delete;
  static std::shared_ptr<IDSLReader> CreateReader(TDSLClassLookup classLookup = {});
};

}  // namespace ql

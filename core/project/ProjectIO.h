// The two interfaces through which project files are read and written, whatever their format.
// The factories choose an implementation by file extension; the application instance is the caller.
#pragma once

#include <memory>
#include <vector>

#include "base/Exception.h"
#include "base/Text.h"
#include "core/appservices/Types.h"
#include "core/interfaces/DeferredBlock.h"

namespace ql {

class ISerializable;
class TEncoding;
class TStream;

// The project root as readers hand it out (the project class implements ISerializable).
using TProjectPtr = std::shared_ptr<ISerializable>;

// The warnings as readers word them (the references the text holds are no warnings).
std::vector<String> WordedWarnings(const std::vector<TLoadWarning>& warnings);
// Warnings of a format that knows no places.
std::vector<TLoadWarning> UnplacedWarnings(const std::vector<String>& texts);

// One syntax error of a failed parse.
struct TProjectSyntaxError {
  TSourcePlace At;
  String Reason;    // without its context
  String Context;   // the text around the place, U+2038 where it stands; may be empty
  String LineText;  // the whole line the place stands on, as the file has it; may be empty
};

// A project text with syntax errors. The message is the reader's own wording; the errors carry
// their places apart from it.
class EProjectParseError : public Exception {
 public:
  EProjectParseError(const String& message, std::vector<TProjectSyntaxError> errors)
      : Exception(message), FErrors(std::move(errors)) {}
  const char* ClassName() const override { return "EProjectParseError"; }
  const std::vector<TProjectSyntaxError>& Errors() const { return FErrors; }

 private:
  std::vector<TProjectSyntaxError> FErrors;
};

// Reads one project file format. Made per load; not shared between threads.
class IProjectReader {
 public:
  virtual ~IProjectReader() = default;
  // True when the file is of an older version, so the loaded project counts as changed.
  virtual bool GetIsModified() const = 0;
  virtual TProjectFileVersion GetProjectVersion() const = 0;
  virtual TProjectPtr LoadFromFile(const String& fileName) = 0;
  virtual TProjectPtr LoadFromStream(TStream& stream) = 0;
  // What the last load could not take as it stood (values not applied, secrets that did not
  // decrypt, kept blocks of unknown types); the project was loaded all the same.
  virtual const std::vector<TLoadWarning>& GetLoadWarnings() const = 0;
};
using IProjectReaderPtr = std::shared_ptr<IProjectReader>;

// Writes one project file format. Made per save; not shared between threads.
class IProjectWriter {
 public:
  virtual ~IProjectWriter() = default;
  virtual bool WriteToFile(const TProjectPtr& project, const String& fileName, const TEncoding* encoding) = 0;
  // `flag`: the pretty-format switch of the XML formats; formats without one ignore it.
  virtual bool WriteToStream(const TProjectPtr& project, TStream& stream, const TEncoding* encoding, bool flag) = 0;
};
using IProjectWriterPtr = std::shared_ptr<IProjectWriter>;

}  // namespace ql

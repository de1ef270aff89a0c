// The JSON writer: values and documents as JSON text, compact or pretty (CR LF lines), through an
// output writer. NaN and infinities become null. A node shared through aliases is written in full
// each time, up to kMaxRepeatedNodes nodes beyond the tree's own, so an alias bomb fails with a
// clear error instead of writing without end. One writer serves one call on one thread.
#pragma once

#include <cstdint>

#include "yaml/YAML.h"

namespace ql::yaml {

class TYAMLWriter;

class TJSONWriterImpl {
 public:
  explicit TJSONWriterImpl(const PYAMLEmitOptions& options);
  String WriteToString(const PYAMLValue& value);
  String WriteToString(const IYAMLDocument& doc) { return WriteToString(doc.GetRoot()); }
  void WriteToStream(const PYAMLValue& value, TStream& stream);
  void WriteToStream(const IYAMLDocument& doc, TStream& stream) { WriteToStream(doc.GetRoot(), stream); }
  void WriteToFile(const PYAMLValue& value, const String& fileName);
  void WriteToFile(const IYAMLDocument& doc, const String& fileName) { WriteToFile(doc.GetRoot(), fileName); }
  IYAMLEmitOptions& Options() { return *FOptions; }

  static constexpr int64_t kMaxRepeatedNodes = 1'000'000;

 private:
  void Run(TYAMLWriter& writer, const PYAMLValue& value);
  void WriteValue(const PYAMLValue& value);
  void NewLine(int depth);

  PYAMLEmitOptions FOptions;
  bool FPrettyPrint;
  TYAMLWriter* FWriter = nullptr;
  int FIndentLevel = 0;
  String FStringBuilder;
  int64_t FRepeated = 0;
  int FRepeatDepth = 0;
  void* FSeen = nullptr;
};

}  // namespace ql::yaml

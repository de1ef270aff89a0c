// The YAML writer: values and documents as YAML text in block, flow or mixed style, through an
// output writer (every line ends in CR LF). A collection that the tree shares (an alias) is written
// once with an anchor and then as an alias, so shared nodes never multiply the output. One writer
// serves one call on one thread.
#pragma once

#include <unordered_map>

#include "yaml/YAML.h"

namespace ql::yaml {

class TYAMLWriter;

class TYAMLWriterImpl {
 public:
  explicit TYAMLWriterImpl(const PYAMLEmitOptions& options);
  ~TYAMLWriterImpl();
  String WriteToString(const PYAMLValue& value);
  String WriteToString(const IYAMLDocument& doc);
  void WriteToStream(const PYAMLValue& value, TStream& stream);
  void WriteToStream(const IYAMLDocument& doc, TStream& stream);
  void WriteToFile(const PYAMLValue& value, const String& fileName);
  void WriteToFile(const IYAMLDocument& doc, const String& fileName);
  // The writer's own copy of the options.
  IYAMLEmitOptions& Options() { return *FOptions; }

  // Whether a string (or key) is written in quotes: the reader would not give it back as the
  // same string otherwise.
  static bool NeedsQuoting(StringView text, bool quoteAll);
  static String QuoteString(StringView text);

 private:
  struct TShared {
    int Refs = 0;
    int Name = 0;  // set once written
  };
  template <class F>
  void WithWriter(TYAMLWriter& writer, F&& body);
  void Line(StringView text);
  void SetDepth(int depth);
  void CountShared(const PYAMLValue& value);
  // "*aN" for a node written before, "&aN " for the first of a shared one, else empty.
  String AnchorOrAlias(const PYAMLValue& value, bool& isAlias);
  void WriteDocument(const IYAMLDocument& doc);
  void WriteValue(const PYAMLValue& value, int depth);
  void WriteBlockMapping(const PYAMLValue& value, int depth);
  void WriteBlockSequence(const PYAMLValue& value, int depth);
  void WriteItemMapping(const PYAMLValue& value, int depth, const String& introducer);
  void WriteBlockSet(const PYAMLValue& value, int depth);
  void WriteComments(const PYAMLValue& value);
  void WriteBlockScalarLines(StringView text, int depth);
  bool IsBlockScalar(const PYAMLValue& value) const;
  String BlockHeader() const;
  bool ShouldUseFlowStyle(const PYAMLValue& value) const;
  String FlowText(const PYAMLValue& value);
  String ScalarText(const PYAMLValue& value, bool inFlow) const;
  String KeyText(const String& key) const;
  String TagText(const PYAMLValue& value) const;
  String CommentPart(const PYAMLValue& value) const;
  // Writes an entry whose value is a collection: key line plus the collection below it.
  void WriteCollectionEntry(const String& lead, const PYAMLValue& value, int childDepth, bool tagged);

  PYAMLEmitOptions FOptions;
  int FIndentLevel = 0;
  String FCurrentIndent;
  TYAMLWriter* FWriter = nullptr;
  String FStringBuilder;
  std::unordered_map<const IYAMLValue*, TShared> FShared;
  int FAnchorCount = 0;
};

}  // namespace ql::yaml

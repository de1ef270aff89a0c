// YAML path queries in the style of JSONPath: "$", ".name", "['name']", "[n]", "[*]", "..name",
// index lists, slices and filters "[?(...)]". A processor compiles one path and walks trees with
// it; one query at a time, and the tree must not change meanwhile.
#pragma once

#include <memory>
#include <vector>

#include "yaml/YAML.h"

namespace ql::yaml {

class TYAMLPathProcessor {
 public:
  enum TOperatorType { ChildName, ChildIndex, RecursiveDescent, Wildcard, IndexList, Slice, Filter };
  struct TFilterExpression;

  // Compiles the path; raises EYAMLPathError.
  explicit TYAMLPathProcessor(StringView expression);
  ~TYAMLPathProcessor();
  TYAMLPathProcessor(TYAMLPathProcessor&&) noexcept;

  PYAMLSequence Query(const PYAMLValue& root);
  bool QuerySingle(const PYAMLValue& doc, PYAMLValue& match);
  static PYAMLSequence Query(const PYAMLValue& root, const String& expression);
  static bool QuerySingle(const PYAMLValue& doc, const String& expression, PYAMLValue& match);

  // A recursive descent matches a node shared through aliases once per path to it; searching
  // more than this many nodes again fails with EYAMLPathError.
  static constexpr int64_t kMaxRepeatedNodes = 1'000'000;

 private:
  struct TOperator {
    TOperatorType OperatorType = ChildName;
    int Next = -1;  // index of the following operator
    String Name;
    std::vector<int32_t> Indices;
    int32_t Index = 0;  // ChildIndex; Start of a Slice
    int32_t Stop = -1;
    int32_t Step = 1;
    std::shared_ptr<TFilterExpression> FilterExpression;
  };
  class TCompiler;
  struct TWalk;

  std::vector<TOperator> FOperators;
  bool FSingleMatch = false;
};

}  // namespace ql::yaml

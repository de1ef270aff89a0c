// The outcome of one parse: the range of text parsed, the root node and the error list.
#pragma once

#include "core/variables/lexing/ParseError.h"
#include "core/variables/lexing/TextRange.h"

namespace ql {

// Filled by one parser, then read-only. The reader is kept so that token and node texts stay
// readable as long as the result lives.
template <class N, class E>
class TParseResult final : public IParseData<N, E> {
 public:
  TParseResult() : FRange(std::make_shared<TTextRange>(-1, -1)), FErrors(std::make_shared<TParseErrors<E>>()) {}

  ITextRangePtr GetRange() const override { return FRange; }
  void SetRange(const ITextRangePtr& value) override { FRange = value; }
  IASTNodePtr<N> GetRootNode() const override { return FAST; }
  void SetRootNode(const IASTNodePtr<N>& value) override { FAST = value; }
  IParseErrorsPtr<E> GetErrors() const override { return FErrors; }
  bool HasErrors() const override { return FErrors->GetCount() > 0; }

  void KeepReader(ITextReaderPtr reader) { FReader = std::move(reader); }

 private:
  ITextRangePtr FRange;
  IASTNodePtr<N> FAST;
  IParseErrorsPtr<E> FErrors;
  ITextReaderPtr FReader;
};

}  // namespace ql

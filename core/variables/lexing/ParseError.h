// A positioned parse error and the list of errors of one parse.
#pragma once

#include <vector>

#include "core/variables/lexing/TextPosition.h"

namespace ql {

// Immutable after construction.
template <class E>
class TParseError final : public IParseError<E> {
 public:
  // Clone gives the error a range of its own, so a caller that later moves or normalises the range
  // it passed in leaves this error where it was.
  TParseError(String description, const ITextPositionRange& positionRange, E errorType)
      : FErrorDescription(std::move(description)), FTextPositionRange(positionRange.Clone()), FErrorType(errorType) {}
  // Both positions are copied by value and kept in the order given, so the caller's objects need
  // not outlive the call.
  TParseError(String description, const ITextPosition& startPosition, const ITextPosition& endPosition, E errorType)
      : FErrorDescription(std::move(description)),
        FTextPositionRange(std::make_shared<TTextPositionRange>(startPosition, endPosition)),
        FErrorType(errorType) {}

  const String& GetErrorDescription() const override { return FErrorDescription; }
  // Hands out the stored range itself, not a clone. TBaseParser reads its end offset to drop a new
  // error that starts before the last one ends.
  ITextPositionRangePtr GetTextPositionRange() const override { return FTextPositionRange; }
  E GetErrorType() const override { return FErrorType; }

 private:
  String FErrorDescription;
  ITextPositionRangePtr FTextPositionRange;
  E FErrorType;
};

// Errors in the order recorded. Not thread-safe.
template <class E>
class TParseErrors final : public IParseErrors<E> {
 public:
  int32_t GetCount() const override { return static_cast<int32_t>(FErrors.size()); }
  IParseErrorPtr<E> GetItem(int32_t index) const override {
    // The signed test comes before the cast, because -1 would turn into a huge size_t. Asking for
    // the last item of an empty list passes -1 and gets null.
    if (index < 0 || index >= GetCount()) return nullptr;
    return FErrors[static_cast<size_t>(index)];
  }
  void Add(const IParseErrorPtr<E>& error) override { FErrors.push_back(error); }

 private:
  std::vector<IParseErrorPtr<E>> FErrors;
};

}  // namespace ql

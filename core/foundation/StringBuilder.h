// A growable text with a replace that ignores case.
#pragma once

#include <cstdint>

#include "base/Exception.h"
#include "base/Text.h"

namespace ql {

// The run-time library's range error (an index or count outside what it applies to).

// A mutable text built by appending, with ReplaceNoCase. Not thread-safe.
class TOrvelStringBuilder {
 public:
  TOrvelStringBuilder() = default;
  explicit TOrvelStringBuilder(StringView value) : FData(value) {}

  TOrvelStringBuilder& Append(StringView value) {
    FData.append(value);
    return *this;
  }
  TOrvelStringBuilder& Append(Char c) {
    FData.push_back(c);
    return *this;
  }
  TOrvelStringBuilder& Clear() {
    FData.clear();
    return *this;
  }
  int32_t Length() const { return static_cast<int32_t>(FData.size()); }
  Char operator[](int32_t index) const { return FData[static_cast<size_t>(index)]; }
  String ToString() const { return FData; }

  // Replaces every occurrence of OldValue, ASCII case ignored.
  TOrvelStringBuilder& ReplaceNoCase(StringView OldValue, StringView NewValue);
  // The same within the Count characters from the 0-based StartIndex. ERangeError when the
  // range is negative or runs past the end.
  TOrvelStringBuilder& ReplaceNoCase(StringView OldValue, StringView NewValue, int32_t StartIndex, int32_t Count);

 private:
  String FData;
};

}  // namespace ql

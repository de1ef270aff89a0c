// An append-only text buffer with its own growth policy, held by interface.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Text.h"

namespace ql {

class TEncoding;

// Append-only text buffer. Capacity doubles (or jumps to what is needed) when an append does
// not fit. Not thread-safe; one owner at a time.
class IQLStringBuilder {
 public:
  virtual ~IQLStringBuilder() = default;

  virtual int32_t GetBufferLength() const = 0;
  // Resizes the buffer; a used length beyond the new capacity is cut to it.
  virtual void SetBufferLength(int32_t value) = 0;
  virtual int32_t GetActualLength() const = 0;
  // Sets the used length, clamped to the capacity.
  virtual void SetActualLength(int32_t value) = 0;
  virtual void AddString(StringView value) = 0;
  // The value and CR LF.
  virtual void AddLine(StringView value) = 0;
  virtual void AddChar(Char c) = 0;
  // Trims the capacity to the used length and returns the text.
  virtual String AsString() = 0;
  // Empty, with a capacity of 1024.
  virtual void Reset() = 0;
  virtual bool IsEmptyString() const = 0;
  // How many shared pointers hold this builder.
  virtual long GetMyRefCount() const = 0;
  // Writes the text with a byte-order mark; a null encoding means UTF-16 little-endian.
  virtual void SaveToFile(const String& FileName, const TEncoding* Encoding) = 0;
  virtual void SaveToFile(const String& FileName, bool WriteBOM, const TEncoding* Encoding) = 0;
};

using IQLStringBuilderPtr = std::shared_ptr<IQLStringBuilder>;

IQLStringBuilderPtr CreateStringBuilder();

}  // namespace ql

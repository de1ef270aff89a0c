// The append-only text buffer behind IQLStringBuilder.
#include "core/foundation/IStringBuilder.h"

#include <algorithm>

#include "core/foundation/Files.h"

namespace ql {

namespace {

// Collects text by copying each append into the spare room of one string. Appends call Ensure
// first, which enlarges the buffer through SetBufferLength; AsString and SaveToFile call Trim,
// which cuts it to the used part, so the next non-empty append has to grow it again.
constexpr int32_t kInitialCapacity = 1024;

// The buffer's length is the capacity; FActualLength characters of it are in use.
class TQLStringBuilder final : public IQLStringBuilder, public std::enable_shared_from_this<TQLStringBuilder> {
 public:
  TQLStringBuilder() { Reset(); }

  int32_t GetBufferLength() const override { return FBufferLength; }
  // A negative value counts as 0. FString and FBufferLength must change together, because the
  // appends check only FBufferLength before they write into FString.
  void SetBufferLength(int32_t value) override {
    FBufferLength = std::max(value, 0);
    FString.resize(static_cast<size_t>(FBufferLength));
    FActualLength = std::min(FActualLength, FBufferLength);
  }
  int32_t GetActualLength() const override { return FActualLength; }
  void SetActualLength(int32_t value) override { FActualLength = std::clamp(value, 0, FBufferLength); }

  void AddString(StringView value) override {
    if (value.empty()) return;
    const int32_t len = static_cast<int32_t>(value.size());
    Ensure(FActualLength + len);
    std::copy(value.begin(), value.end(), FString.begin() + FActualLength);
    FActualLength += len;
  }
  void AddLine(StringView value) override {
    AddString(value);
    AddString(u"\r\n");
  }
  void AddChar(Char c) override {
    Ensure(FActualLength + 1);
    FString[static_cast<size_t>(FActualLength++)] = c;
  }

  String AsString() override {
    Trim();
    return FString;
  }
  void Reset() override {
    FBufferLength = kInitialCapacity;
    FString.assign(static_cast<size_t>(FBufferLength), u'\0');
    FActualLength = 0;
  }
  bool IsEmptyString() const override { return FActualLength == 0; }
  // The temporary weak pointer does not add to the count. It works because CreateStringBuilder
  // makes the object with make_shared.
  long GetMyRefCount() const override { return weak_from_this().use_count(); }

  void SaveToFile(const String& FileName, const TEncoding* Encoding) override { SaveToFile(FileName, true, Encoding); }
  void SaveToFile(const String& FileName, bool WriteBOM, const TEncoding* Encoding) override {
    Trim();
    TFileWriter::SaveToFile(FileName, FString, WriteBOM, Encoding);
  }

 private:
  void Ensure(int32_t needed) {
    if (FBufferLength >= needed) return;
    // From 1024, a need of 1025 gives 2048; from 1025, a need of 4025 gives 4025, as 2050 would be
    // too small.
    SetBufferLength(std::max(FBufferLength * 2, needed));
  }
  void Trim() {
    // Afterwards FString holds the used text alone and can be returned or written whole. An empty
    // builder drops to capacity 0, where doubling gives 0 and Ensure grows by the needed length
    // instead.
    if (FBufferLength != FActualLength && FBufferLength > 0) SetBufferLength(FActualLength);
  }

  String FString;
  int32_t FBufferLength = 0;
  int32_t FActualLength = 0;
};

}  // namespace

IQLStringBuilderPtr CreateStringBuilder() { return std::make_shared<TQLStringBuilder>(); }

}  // namespace ql

// The stream form of the encryption over the platform streams. Kept apart from Crypto.cpp so
// that the text forms compile without the run-time library's streams.
#include <algorithm>

#include "core/foundation/Crypto.h"
#include "platform/rtl/Classes.h"

namespace ql {
namespace {

// Reads the input from its position up to the size it had at the start; writes at the output's
// position.
class StreamIO : public TCryptoByteIO {
 public:
  StreamIO(TStream& input, TStream& output)
      : input_(input), output_(output), remaining_(std::max<int64_t>(0, input.Size() - input.Position())) {}

  size_t Read(uint8_t* buffer, size_t count) override {
    const int64_t want = std::min<int64_t>(static_cast<int64_t>(count), remaining_);
    if (want <= 0) return 0;
    const int64_t got = input_.Read(buffer, want);
    if (got <= 0) {
      remaining_ = 0;
      return 0;
    }
    remaining_ -= got;
    return static_cast<size_t>(got);
  }
  void Write(const uint8_t* buffer, size_t count) override { output_.WriteBuffer(buffer, static_cast<int64_t>(count)); }

 private:
  TStream& input_;
  TStream& output_;
  int64_t remaining_;
};

// Text streams in any other encoding would turn the bytes into something else.
bool IsUnicodeTextStream(TStream& stream) {
  auto* text = dynamic_cast<TStringStream*>(&stream);
  if (!text) return true;
  const int codePage = text->Encoding()->CodePage();
  return codePage == 1200 || codePage == 65001;
}

}  // namespace

void TCryptoUtils::EncryptStream(TStream& input, TStream& output, StringView key) {
  if (!IsUnicodeTextStream(input)) {
    throw ECryptoError(
        u"Encryption exception, input stream must use unicode encoding. Pass \"TEncoding.Unicode\" "
        u"to the TStringStream constructor");
  }
  StreamIO io(input, output);
  EncryptBytes(io, key);
}

void TCryptoUtils::DecryptStream(TStream& input, TStream& output, StringView key) {
  if (!IsUnicodeTextStream(output)) {
    throw ECryptoError(
        u"Decryption exception, output stream must use unicode encoding. Pass \"TEncoding.Unicode\" "
        u"to the TStringStream constructor");
  }
  StreamIO io(input, output);
  DecryptBytes(io, key);
}

}  // namespace ql

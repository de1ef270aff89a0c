// Tests of the stream encryption over the platform streams.
#include <gtest/gtest.h>

#include "core/foundation/Crypto.h"
#include "platform/rtl/Classes.h"

namespace ql {
namespace {

// Steps by 7 modulo 256, so the bytes repeat only after 256 and a swapped or shifted cipher block
// shows up in a comparison.
TBytes Pattern(size_t n) {
  TBytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

TEST(CryptoStreams, RoundTripFromPositionsKeepsLength) {
  // Vector (first and last bytes) made with Python over OpenSSL's Blowfish-ECB, CBC tail by hand.
  TBytesStream in(Pattern(8195));
  TMemoryStream cipher;
  TCryptoUtils::EncryptStream(in, cipher, u"stream key");
  ASSERT_EQ(cipher.Size(), 8195);
  // The length is 1024 blocks of 8 bytes and a tail of 3, so both the chained and the tail path
  // run.
  EXPECT_EQ(TBytes(cipher.Bytes().begin(), cipher.Bytes().begin() + 4), (TBytes{0xc5, 0x36, 0x7c, 0x8e}));
  EXPECT_EQ(TBytes(cipher.Bytes().end() - 4, cipher.Bytes().end()), (TBytes{0xe3, 0x46, 0x4b, 0x8a}));

  // Input read from its position; output written at its position.
  TMemoryStream shifted;
  // These four bytes must be skipped by position: a decryption that rewound its input would take
  // them as cipher text.
  shifted.WriteBuffer("head", 4);
  shifted.WriteBytes(cipher.Bytes());
  shifted.SetPosition(4);
  TMemoryStream clear;
  // Leaves the position at 2, so the clear text lands behind it: 2 + 8195 = 8197 bytes.
  clear.WriteBuffer("xy", 2);
  TCryptoUtils::DecryptStream(shifted, clear, u"stream key");
  ASSERT_EQ(clear.Size(), 8197);
  EXPECT_EQ(TBytes(clear.Bytes().begin(), clear.Bytes().begin() + 2), (TBytes{'x', 'y'}));
  EXPECT_EQ(TBytes(clear.Bytes().begin() + 2, clear.Bytes().end()), Pattern(8195));

  TBytesStream empty;
  TMemoryStream none;
  // Unlike a text value with an empty key, this combination raises nothing.
  TCryptoUtils::EncryptStream(empty, none, u"");
  EXPECT_EQ(none.Size(), 0);
}

TEST(CryptoStreams, TextStreamsMustBeUnicode) {
  TMemoryStream plain;
  // Big-endian UTF-16 has code page 1201 and is refused like the single-byte encodings; only 1200
  // and 65001 pass.
  for (const TEncoding* enc : {TEncoding::ANSI(), TEncoding::ASCII(), TEncoding::BigEndianUnicode()}) {
    TStringStream text(u"abc", enc);
    try {
      TCryptoUtils::EncryptStream(text, plain, u"k");
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(),
                u"Encryption exception, input stream must use unicode encoding. Pass "
                u"\"TEncoding.Unicode\" to the TStringStream constructor");
    }
    try {
      // The check moves to the output here, because the text side of a decryption is what it
      // writes.
      TCryptoUtils::DecryptStream(plain, text, u"k");
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(),
                u"Decryption exception, output stream must use unicode encoding. Pass "
                u"\"TEncoding.Unicode\" to the TStringStream constructor");
    }
  }
  // UTF-16 LE and UTF-8 text streams are accepted, in both directions.
  for (const TEncoding* enc : {TEncoding::Unicode(), TEncoding::UTF8(), TEncoding::Default()}) {
    TStringStream text(u"s\u00e9cret", enc);
    TMemoryStream cipher;
    TCryptoUtils::EncryptStream(text, cipher, u"k");
    // Encrypting leaves the position at the end; without the rewind nothing would remain to be
    // read.
    cipher.SetPosition(0);
    // Needs the encoding of the source stream, since decryption restores raw bytes and not
    // characters.
    TStringStream back(u"", enc);
    TCryptoUtils::DecryptStream(cipher, back, u"k");
    EXPECT_EQ(back.DataString(), u"s\u00e9cret");
  }
}

}  // namespace
}  // namespace ql

// Tests of the text encryption and of the Blowfish-CBC stream core.
#include "core/foundation/Crypto.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ql {
namespace {

using A = TCryptoAlgorithm;

// Vectors made with Python: Blowfish-ECB and AES-ECB from OpenSSL (python3-cryptography),
// CFB-8, the unpadded CBC tail and PKCS #7 written by hand; AES "Hello" rechecked with openssl enc.
const String kUnicode = u"Gr\u00fc\u00dfe, \u03a9mega \u20ac5 \U0001D11E";
const String kKey = u"s3cr\u20act K\u00e9y";  // '€' and 'é' exercise the ANSI key form

struct TextVector {
  A algorithm;
  String clear;
  String key;  // empty: the built-in pass phrase
  String cipher;
};

const TextVector kVectors[] = {
    {A::Blowfish, u"Hello", u"", u"gsvQRvE="},
    {A::Blowfish, u"Hello", kKey, u"NKX/U9E="},
    {A::Blowfish, kUnicode, u"", u"jWyJFkVQ76E42dsGB62cS+Z5vVtmEE35tg=="},
    {A::Blowfish, kUnicode, kKey, u"O2sJ8XL5/HjN9vmPXTJJxZflzrUpvfTd5w=="},
    {A::Blowfish, String(16, u'x'), u"", u"sm0TCLp8tDWPstldrk8epw=="},
    {A::AES256, u"Hello", u"", u"WWGmMLG1JN7BqNa+ekQj3w=="},
    {A::AES256, u"Hello", kKey, u"OFG9B0UsaBAQbDcYgOnOXg=="},
    {A::AES256, kUnicode, u"", u"JTKpdcjbdfJ5USqb6DbwauOfRLm6gQsb26saRGlABeXpktXnEhyxVMGYR60JQVCC"},
    {A::AES256, kUnicode, kKey, u"Xw7a2lfGFLqUhsBbJkZXfPRGNfHc8W3FMZJDpM1eCrNcjEBZ3/FozqxUuMNRZ8c2"},
    // A whole block of clear text takes a whole block of padding.
    {A::AES256, String(16, u'x'), kKey, u"HA8v+/iOMkaOxW7uMkBKdhwPL/v4jjJGjsVu7jJASnZg3yNfld1Tmoh91E3iNPHS"},
};

String Encrypt(const TextVector& v) {
  return v.key.empty() ? TCryptoUtils::EncryptString(v.algorithm, v.clear)
                       : TCryptoUtils::EncryptStringWithKey(v.algorithm, v.clear, v.key);
}
String Decrypt(A algorithm, StringView cipher, StringView key) {
  return key.empty() ? TCryptoUtils::DecryptString(algorithm, cipher)
                     : TCryptoUtils::DecryptStringWithKey(algorithm, cipher, key);
}

TEST(CryptoText, KnownAnswersBothDirections) {
  for (const auto& v : kVectors) {
    SCOPED_TRACE(ToUtf8(v.cipher));
    EXPECT_EQ(Encrypt(v), v.cipher);
    EXPECT_EQ(Encrypt(v), v.cipher);  // no random element
    EXPECT_EQ(Decrypt(v.algorithm, v.cipher, v.key), v.clear);
  }
}

TEST(CryptoText, CipherLengths) {
  for (size_t n = 1; n <= 40; ++n) {
    const String clear(n, u'\u00e9');  // two UTF-8 bytes, one UTF-16 unit each
    const size_t utf8 = 2 * n;
    EXPECT_EQ(TCryptoUtils::EncryptString(A::Blowfish, clear).size(), 4 * ((utf8 + 2) / 3));
    const size_t aes = 16 * (2 * n / 16 + 1);
    EXPECT_EQ(TCryptoUtils::EncryptString(A::AES256, clear).size(), 4 * ((aes + 2) / 3));
  }
}

TEST(CryptoText, EmptyAndUnknownAlgorithm) {
  for (A a : {A::Blowfish, A::AES256, static_cast<A>(2), static_cast<A>(-1)}) {
    EXPECT_EQ(TCryptoUtils::EncryptString(a, u""), u"");
    EXPECT_EQ(TCryptoUtils::DecryptString(a, u""), u"");
    // An empty value wins over the key check.
    EXPECT_EQ(TCryptoUtils::EncryptStringWithKey(a, u"", u""), u"");
    EXPECT_EQ(TCryptoUtils::DecryptStringWithKey(a, u"", u""), u"");
  }
  EXPECT_EQ(TCryptoUtils::EncryptString(static_cast<A>(2), u"secret"), u"");
  EXPECT_EQ(TCryptoUtils::DecryptString(static_cast<A>(2), u"gsvQRvE="), u"");
  EXPECT_EQ(TCryptoUtils::EncryptStringWithKey(static_cast<A>(7), u"secret", u"k"), u"");
}

TEST(CryptoText, EmptyKeyIsRefused) {
  for (A a : {A::Blowfish, A::AES256}) {
    try {
      TCryptoUtils::EncryptStringWithKey(a, u"v", u"");
      ADD_FAILURE();
    } catch (const EArgumentException& e) {
      EXPECT_EQ(e.Message(), u"Empty password provided to EncryptStringWithKey ");
      EXPECT_EQ(dynamic_cast<const ECryptoError*>(&e), nullptr);
    }
    try {
      TCryptoUtils::DecryptStringWithKey(a, u"gsvQRvE=", u"");
      ADD_FAILURE();
    } catch (const EArgumentException& e) {
      EXPECT_EQ(e.Message(), u"Empty password provided to DecryptStringWithKey ");
    }
  }
}

TEST(CryptoText, RoundTripsOddTexts) {
  const String texts[] = {u"a", String(1, Char(0xD800)) + u"lone surrogate", String(1, u'\0'), String(1000, u'\u4e2d'),
                          u"line\r\nbreak\ttab"};
  for (const auto& t : texts) {
    // A lone surrogate has no UTF-8 form; AES keeps code units, Blowfish goes through UTF-8.
    EXPECT_EQ(TCryptoUtils::DecryptString(A::AES256, TCryptoUtils::EncryptString(A::AES256, t)), t);
    EXPECT_EQ(TCryptoUtils::DecryptStringWithKey(A::AES256, TCryptoUtils::EncryptStringWithKey(A::AES256, t, u"\u00fc"),
                                                 u"\u00fc"),
              t);
    if (IsHighSurrogate(t[0])) continue;
    EXPECT_EQ(TCryptoUtils::DecryptString(A::Blowfish, TCryptoUtils::EncryptString(A::Blowfish, t)), t);
    EXPECT_EQ(TCryptoUtils::DecryptStringWithKey(
                  A::Blowfish, TCryptoUtils::EncryptStringWithKey(A::Blowfish, t, u"\U0001F600"), u"\U0001F600"),
              t);
  }
}

void ExpectAesDecryptError(StringView cipher, StringView key, const char* status) {
  try {
    Decrypt(A::AES256, cipher, key);
    ADD_FAILURE() << "no error for " << ToUtf8(cipher);
  } catch (const ECryptoError& e) {
    EXPECT_EQ(e.Message(), u"BCryptDecrypt error: " + FromAscii(status)) << ToUtf8(cipher);
  }
}

TEST(CryptoText, DamagedAesCipherIsCryptoError) {
  const StringView good = u"OFG9B0UsaBAQbDcYgOnOXg==";
  ExpectAesDecryptError(good, u"wrong key", "-1073741811");        // bad padding
  ExpectAesDecryptError(u"gsvQRvE=", u"", "-1073741306");          // Blowfish text
  ExpectAesDecryptError(good.substr(0, 20), kKey, "-1073741306");  // truncated Base64
  ExpectAesDecryptError(u"====", kKey, "-1073741306");             // no bytes at all
  ExpectAesDecryptError(u"!!!!", u"", "-1073741306");              // nothing in the alphabet
  String flipped(good);
  flipped[5] = flipped[5] == u'A' ? u'B' : u'A';  // one damaged block
  ExpectAesDecryptError(flipped, kKey, "-1073741811");
}

TEST(CryptoText, DamagedBlowfishCipherGivesTextNotError) {
  // Wrong key, truncated or non-Base64 text: meaningless text, never an exception.
  const StringView inputs[] = {u"NKX/U9E=",           u"NKX",         u"N", u"@@@@", u"NK==X/U9E",
                               u"\u00e9\u00e9\u00e9", u"////////////"};
  for (StringView in : inputs) {
    EXPECT_NO_THROW(TCryptoUtils::DecryptString(A::Blowfish, in));
    EXPECT_NO_THROW(TCryptoUtils::DecryptStringWithKey(A::Blowfish, in, u"wrong"));
  }
  EXPECT_NE(TCryptoUtils::DecryptStringWithKey(A::Blowfish, u"NKX/U9E=", u"wrong"), u"Hello");
  // Base64 is decoded as far as it goes: the first 4 characters hold the first 3 bytes.
  EXPECT_EQ(TCryptoUtils::DecryptString(A::Blowfish, u"gsvQ"), u"Hel");
  EXPECT_EQ(TCryptoUtils::DecryptString(A::Blowfish, u"gsvQRv"), u"Hell");
  EXPECT_EQ(TCryptoUtils::DecryptString(A::Blowfish, u"gs\r\nvQ RvE="), u"Hello");
}

TEST(CryptoText, ArbitraryCipherTextNeverCrashes) {
  // Any input either decrypts or raises ECryptoError; run under AddressSanitizer for bounds.
  const StringView alphabet = u"ABCabc019+/=!\u00e9 \r\n";
  std::mt19937 rng(12345);
  for (int round = 0; round < 2000; ++round) {
    String in(rng() % 70, u' ');
    for (Char& c : in) c = alphabet[rng() % alphabet.size()];
    for (A a : {A::Blowfish, A::AES256}) {
      try {
        (void)TCryptoUtils::DecryptStringWithKey(a, in, u"k");
      } catch (const ECryptoError&) {
        EXPECT_EQ(a, A::AES256);
      }
    }
  }
}

// In-memory stream pair; hands out input in small uneven pieces to mimic short reads.
class MemoryIO : public TCryptoByteIO {
 public:
  explicit MemoryIO(std::vector<uint8_t> in, size_t piece) : in_(std::move(in)), piece_(piece) {}
  size_t Read(uint8_t* buffer, size_t count) override {
    const size_t n = std::min({count, piece_, in_.size() - pos_});
    std::copy(in_.begin() + pos_, in_.begin() + pos_ + n, buffer);
    pos_ += n;
    return n;
  }
  void Write(const uint8_t* buffer, size_t count) override { out.insert(out.end(), buffer, buffer + count); }
  std::vector<uint8_t> out;

 private:
  std::vector<uint8_t> in_;
  size_t piece_;
  size_t pos_ = 0;
};

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::vector<uint8_t> RunCbc(std::vector<uint8_t> in, StringView key, bool encrypt, size_t piece) {
  MemoryIO io(std::move(in), piece);
  if (encrypt)
    TCryptoUtils::EncryptBytes(io, key);
  else
    TCryptoUtils::DecryptBytes(io, key);
  return io.out;
}

TEST(CryptoStreamCore, KnownAnswersWithTail) {
  // Same generator as the text vectors; 21 bytes = two blocks and an unpadded tail of 5.
  std::vector<uint8_t> clear(21);
  for (size_t i = 0; i < clear.size(); ++i) clear[i] = static_cast<uint8_t>(i);
  const struct {
    String key;
    std::string cipherHex;
  } cases[] = {{u"stream key", "ae1b1ff9399be6c16c52626f0ad0df822df9b2007a"},
               {u"", "8c8cf4b097a76fcae6cf8e75930a12630ce1bd4535"}};
  for (const auto& c : cases) {
    for (size_t piece : {size_t(8192), size_t(3)}) {
      EXPECT_EQ(RunCbc(clear, c.key, true, piece), FromHex(c.cipherHex));
      EXPECT_EQ(RunCbc(FromHex(c.cipherHex), c.key, false, piece), clear);
    }
  }
  EXPECT_TRUE(RunCbc({}, u"k", true, 8192).empty());
  EXPECT_TRUE(RunCbc({}, u"k", false, 8192).empty());
}

TEST(CryptoStreamCore, ChainingRunsAcrossChunks) {
  std::vector<uint8_t> clear(8195);
  for (size_t i = 0; i < clear.size(); ++i) clear[i] = static_cast<uint8_t>(i * 7 + 3);
  for (size_t piece : {size_t(1 << 20), size_t(1000)}) {
    const auto cipher = RunCbc(clear, u"stream key", true, piece);
    ASSERT_EQ(cipher.size(), 8195u);
    EXPECT_EQ(std::vector<uint8_t>(cipher.begin(), cipher.begin() + 16), FromHex("c5367c8e1f7aae9e2ad8c1ca306364f2"));
    EXPECT_EQ(std::vector<uint8_t>(cipher.end() - 16, cipher.end()), FromHex("ba29a33b8ba3c0780e23eb92e3464b8a"));
    EXPECT_EQ(RunCbc(cipher, u"stream key", false, piece), clear);
  }
}

}  // namespace
}  // namespace ql

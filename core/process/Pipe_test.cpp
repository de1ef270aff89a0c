/*
 * Feeds byte chunks straight into the line cutter and compares the lines it delivers, then sends
 * text through a real pipe from the writer's thread to the reader's. The chunk borders matter as
 * much as the bytes: a CR LF, a UTF-8 sequence or a masked value may be split by them and must
 * still come out right. Complete ends each cutter run, since a last line without LF is delivered
 * only there.
 */
#include "core/process/Pipe.h"

#include <gtest/gtest.h>

#include "core/foundation/SecretValues.h"
#include "platform/rtl/Encoding.h"

namespace ql {
namespace {

std::vector<String> Cut(const std::vector<std::string>& chunks, const TEncoding* encoding = TEncoding::UTF8()) {
  std::vector<String> lines;
  TOutputLineCutter cutter(encoding, [&](const String& line) { lines.push_back(line); });
  for (const std::string& chunk : chunks)
    cutter.AddToString(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
  cutter.Complete();
  return lines;
}

TEST(OutputLineCutter, CutsLinesAcrossChunks) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<String> lines;
  };
  const Case cases[] = {
      {{"a\r\nb\nc"}, {u"a", u"b", u"c"}},
      {{"abc\r", "\ndef\n"}, {u"abc", u"def"}},  // a CR LF split between chunks
      {{"x\n\ny\n"}, {u"x", u"", u"y"}},
      {{std::string("n\0l\n", 4)}, {u"n l"}},
      {{"be\x07ll e\x1bsc\ttab\n"}, {u"bell esc\ttab"}},
      {{"\xc3", "\xa9t\xc3", "\xa9\n"}, {u"\u00e9t\u00e9"}},  // a sequence split between chunks
      {{"\xe2\x82", "\xac\n"}, {u"\u20ac"}},
      {{"bad \xff\xfe end\n"}, {u"bad \ufffd\ufffd end"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Cut(c.chunks), c.lines) << c.chunks[0];
}

TEST(OutputLineCutter, DecodesByTheGivenCodePage) {
  // The byte e9 is a whole character in this code page; read as UTF-8 it would begin a three-byte
  // sequence, which the LF after it breaks.
  EXPECT_EQ(Cut({"caf\xe9\n"}, TEncoding::ANSI()), std::vector<String>{u"caf\u00e9"});
}

TEST(OutputLineCutter, CutsAnEndlessLineIntoBoundedPieces) {
  const std::string chunk(10000, 'x');
  std::vector<String> lines;
  TOutputLineCutter cutter(TEncoding::UTF8(), [&](const String& line) { lines.push_back(line); });
  for (int i = 0; i < 20; ++i) cutter.AddToString(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
  cutter.Complete();
  size_t total = 0;
  for (const String& line : lines) {
    EXPECT_LE(line.size(), TOutputLineCutter::kMaxLine);
    total += line.size();
  }
  // 20 chunks of 10000 are 200000 characters: three full pieces of 65536 make 196608, and Complete
  // delivers the other 3392 as the fourth.
  EXPECT_EQ(total, 200000u);
  EXPECT_EQ(lines.size(), 4u);
}

TEST(OutputLineCutter, NeverCutsInsideAMaskedValue) {
  const String secret = u"Zq7-cut-test-42";
  const String huge = String(TOutputLineCutter::kMaxLine / 2 + 10, u'z') + u"!";  // too long to keep whole
  TSecretValues::Add(std::vector<String>{secret, huge});
  constexpr size_t kMax = TOutputLineCutter::kMaxLine;
  // The secret has 15 characters. These lengths leave 1, 3, 14 and 15 of them before the first
  // limit, and 5 before the second; with 15 it just fits and nothing is held back.
  for (size_t before : {kMax - 1, kMax - 3, kMax - secret.size() + 1, kMax - secret.size(), kMax - 5 + kMax}) {
    const std::string text = std::string(before, 'y') + ToUtf8(secret) + "\n";
    // Whole, and in chunks that end inside the secret.
    for (const auto& chunks : {std::vector<std::string>{text},
                               std::vector<std::string>{text.substr(0, before + 2), text.substr(before + 2)}}) {
      const std::vector<String> lines = Cut(chunks);
      String joined;
      int whole = 0;
      for (const String& line : lines) {
        EXPECT_LE(line.size(), kMax);
        whole += line.find(secret) != String::npos;
        joined += line;
      }
      EXPECT_EQ(joined, FromUtf8(text.substr(0, text.size() - 1))) << before;
      EXPECT_EQ(whole, 1) << "one piece holds the secret whole: " << before;
    }
  }
  // A line made only of the start of a value still moves on.
  const std::vector<String> lines = Cut({std::string(3 * kMax, 'z')});
  // Each cut holds back 32768 characters, half the line, and delivers the other 32768, so the next
  // input has room again.
  size_t total = 0;
  for (const String& line : lines) total += line.size();
  EXPECT_EQ(total, 3 * kMax);
}

TEST(PipeWriter, FeedsQueuedTextToTheReader) {
  TQLPipe pipe;
  std::vector<String> lines;
  std::mutex lock;
  {
    TQLPipeReader reader(
        &pipe,
        [&](const String& line) {
          std::lock_guard<std::mutex> guard(lock);
          lines.push_back(line);
        },
        TEncoding::UTF8());
    TQLPipeWriter writer(&pipe);
    writer.Write(u"one\r\ntw");
    writer.Write(u"o\n");
    // The reader ends at end of input once the writer and the write end are gone.
    while (true) {
      {
        std::lock_guard<std::mutex> guard(lock);
        if (lines.size() == 2) break;
      }
      std::this_thread::yield();
    }
    // The writer may stop only now, as its ShutDown drops text still queued. The write end closes
    // after it, because the writer's thread uses that descriptor until it is joined.
    writer.ShutDown();
    pipe.CloseWrite();
    reader.ShutDown();
  }
  EXPECT_EQ(lines, (std::vector<String>{u"one", u"two"}));
}

}  // namespace
}  // namespace ql

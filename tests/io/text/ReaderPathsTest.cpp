// The reader scans a memory stream's bytes in place and reads any other stream through its
// calls; the two paths must give the same items, tags, values, messages and positions.
#include "core/RemoteHeap.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "io/text/Reader.h"
#include "tests/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A memory stream seen only through the base class's calls.
class CInStreamForwarding : public CInStream {
 public:
  CInStreamForwarding(const void* data, int size) : m_oInner(data, size) {}
  int close() override { return m_oInner.close(); }
  int getChar() override { return m_oInner.getChar(); }
  int getCharAt(int position) override { return m_oInner.getCharAt(position); }
  int ungetChar(int c) override { return m_oInner.ungetChar(c); }
  int peek() override { return m_oInner.peek(); }
  int read(void* buffer, int count) override { return m_oInner.read(buffer, count); }
  int seek(int offset, int origin) override { return m_oInner.seek(offset, origin); }
  int tell() override { return m_oInner.tell(); }
  int ok() override { return m_oInner.ok(); }
  int eof() override { return m_oInner.eof(); }
  int getLength() override { return m_oInner.getLength(); }

 private:
  CInStreamMemory m_oInner;
};

// Every step of a dispatching walk, written down: kind, tag, message, value and position.
std::string readerTranscript(CInStream& in) {
  CReader reader(in);
  std::ostringstream log;
  DynamicString error;
  FastString tag;
  for (int step = 0; step < 5000; ++step) {
    error = "";
    int kind = reader.peek(tag, error);
    log << "peek " << kind << " [" << static_cast<const char*>(tag) << "] " << static_cast<const char*>(error) << " @"
        << in.tell() << "\n";
    if (kind == CReader::kItemEnd) break;
    error = "";
    bool bOk = true;
    if (kind == CReader::kItemBlockStart) {
      bOk = step % 4 == 3 ? reader.skip(error) : reader.beginBlock(step % 2 ? "Level" : nullptr, error);
    } else if (kind == CReader::kItemBlockEnd) {
      bOk = reader.endBlock(error);
    } else if (kind == CReader::kItemProperty && step % 3 == 0) {
      int value = 0;
      bOk = reader.read_int(nullptr, &value, error);
      log << "int " << value << "\n";
    } else {
      CInStream* value = reader.beginProperty(error);
      if (value) {
        char text[4096] = "";
        int length = value->read(text, sizeof text - 1);
        log << "value " << length << " [" << std::string(text, length > 0 ? length : 0) << "]\n";
        reader.endProperty(error);
      } else {
        bOk = false;
      }
    }
    log << "take " << bOk << " " << static_cast<const char*>(error) << " @" << in.tell() << " depth "
        << reader.getDepth() << "\n";
    if (!bOk && kind <= 0) {
      int c = in.getChar();  // past what stopped the walk
      if (c < 0) break;
    }
  }
  return log.str();
}

void expectSamePaths(const std::string& text) {
  CInStreamMemory memory(text.data(), static_cast<int>(text.size()));
  CInStreamForwarding forwarding(text.data(), static_cast<int>(text.size()));
  std::string inPlace = readerTranscript(memory);
  std::string throughCalls = readerTranscript(forwarding);
  ASSERT_EQ(inPlace, throughCalls) << "text: " << text;
}

std::vector<std::string> readerPathTexts() {
  std::vector<std::string> texts = {
      "",
      "   \n\t ",
      "<Level>\n\ta = 1\n</Level>\n",
      "<Level>\r\n\tname = \" x \"\r\n\tscript = <\r\n\t\tline\r\n\t\t\"\"\r\n\t>\r\n</Level>\r\n",
      "< Level>\n</ Level>\n<Level >\n",
      "<a/>\nb c = 2\nd\t= 3\ne > 4\n</a>",
      "value = <a\nb>\nnext = \\\\>\n",
      "x = <\n  open \\> still\n  done \\\\>\n",
      "unclosed = <\n line\n",
      "bad = \\q\nquote = \"a\nempty =\n\nnext = 5\n",
      "noequals",
      "<" + std::string(64, 't') + ">\n</x>\n<" + std::string(65, 't') + ">\n",
      std::string(2046, 'a') + "=1\n" + std::string(2047, 'b') + "=2\n" + std::string(2048, 'c') + "=3\n",
      "v = " + std::string(2047, 'v') + "\nw = " + std::string(2048, 'w') + "\nz = 1\n",
      std::string("nul = a") + '\0' + "b\n<\0x>\n",
  };
  for (int i = 0; i < 4; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/fuzz/corpus/block_text_reader/seed_%02d", GAME_SOURCE_DIR, i);
    std::ifstream file(name, std::ios::binary);
    if (!file) continue;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    texts.push_back(bytes.str());
  }
  // Cut and mutated copies of the seeds, drawn in a fixed order.
  std::mt19937 random(36);
  size_t seeds = texts.size();
  for (int i = 0; i < 200; ++i) {
    std::string text = texts[random() % seeds];
    if (text.empty()) continue;
    size_t cut = random() % (text.size() + 1);
    text.resize(cut);
    int changes = static_cast<int>(random() % 4);
    for (int k = 0; k < changes && !text.empty(); ++k) {
      size_t at = random() % text.size();
      static const char s_replacements[] = "<>/=\"\\\n\r\t x";
      text[at] = s_replacements[random() % (sizeof s_replacements - 1)];
    }
    texts.push_back(text);
  }
  return texts;
}

TEST(ReaderPaths, InPlaceScanAndStreamCallsAgreeStepByStep) {
  for (const std::string& text : readerPathTexts()) expectSamePaths(text);
}

// Every step of the walk over every text above, in place, folded into one digest taken
// from the reader before its scans were made faster: the same items, tags, values,
// messages and positions as before.
TEST(ReaderPaths, WalksReadAsTheyAlwaysHave) {
  uint64_t digest = 1469598103934665603ull;
  for (const std::string& text : readerPathTexts()) {
    CInStreamMemory memory(text.data(), static_cast<int>(text.size()));
    for (unsigned char c : readerTranscript(memory)) {
      digest ^= c;
      digest *= 1099511628211ull;
    }
  }
  EXPECT_EQ(digest, 0xc81dfccae2c6db91ull) << std::hex << "0x" << digest;
}

TEST(ReaderPaths, PeekedItemIsTakenOnlyWhereItWasSeen) {
  std::string text = "<Level>\n\ta = 1\n\tb = 2\n</Level>\n";
  CInStreamMemory in(text.data(), static_cast<int>(text.size()));
  CReader reader(in);
  DynamicString error;
  FastString tag;
  ASSERT_EQ(reader.peek(tag, error), CReader::kItemBlockStart);
  ASSERT_TRUE(reader.beginBlock("Level", error));
  ASSERT_EQ(reader.peek(tag, error), CReader::kItemProperty);
  EXPECT_EQ(tag, "a");
  // The caller moves the stream on its own: the item kept by peek no longer applies.
  in.seek(static_cast<int>(text.find("b =")), 0);
  EXPECT_EQ(reader.readTag(tag, error), CReader::kItemProperty);
  EXPECT_EQ(tag, "b");
  ASSERT_TRUE(reader.readValue(error));
  EXPECT_EQ(reader.peek(tag, error), CReader::kItemBlockEnd);
  EXPECT_EQ(reader.readTag(tag, error), CReader::kItemBlockEnd);
  EXPECT_EQ(in.tell(), static_cast<int>(text.find("</Level>") + 8));
}

// Tags handed to pool texts come from a small table of recent ones: tags that share a
// slot, differ only inside or in case, or are kept by the caller must all read as found,
// and the table's texts go back to the pool with the reader.
TEST(ReaderPaths, PeekedTagsReadAsFoundWhateverTheirTableSlot) {
  std::vector<std::string> tags;
  for (int i = 0; i < 300; ++i) tags.push_back("t" + std::to_string(i) + (i % 3 ? "x" : "") + "_" + std::to_string(i % 7));
  tags.push_back("abXcd");
  tags.push_back("abYcd");
  tags.push_back("ABYCD");
  std::string text;
  for (int round = 0; round < 2; ++round)
    for (const std::string& tag : tags) text += tag + " = 1\n";
  int poolBlocks = String::getFastHeap().getUsedBlocks();
  {
    CInStreamMemory in(text.data(), static_cast<int>(text.size()));
    CReader reader(in);
    DynamicString error, dynamicTag;
    FastString tag, kept;
    for (int round = 0; round < 2; ++round) {
      for (const std::string& expected : tags) {
        ASSERT_EQ(reader.peek(tag, error), CReader::kItemProperty) << expected;
        ASSERT_STREQ(static_cast<const char*>(tag), expected.c_str());
        ASSERT_EQ(reader.peek(dynamicTag, error), CReader::kItemProperty);
        ASSERT_STREQ(static_cast<const char*>(dynamicTag), expected.c_str());
        if (expected == "abXcd") kept = tag;
        ASSERT_NE(reader.beginProperty(error), nullptr) << expected;
        ASSERT_TRUE(reader.endProperty(error));
      }
    }
    EXPECT_STREQ(static_cast<const char*>(kept), "abXcd");
  }
  EXPECT_EQ(poolBlocks, String::getFastHeap().getUsedBlocks());
}

}  // namespace

// A walk that asks for the line of every item it reads (a level noting where each event
// binding stands) is told each item's own line, counting on from the item before.
TEST(ReaderPaths, TheLineOfEveryItemOfAWalkInTurn) {
  const char* const text = "a = 1\n\n<Block>\n\tb = <\n\t\tx\n\t\ty\n\t>\r\n\r\n\tc = 2\n</Block>\nd = 3\n";
  const int expected[] = {1, 3, 4, 9, 10, 11};
  const int size = static_cast<int>(std::strlen(text));
  CInStreamMemory memory(text, size);
  CInStreamForwarding forwarding(text, size);
  for (CInStream* in : {static_cast<CInStream*>(&memory), static_cast<CInStream*>(&forwarding)}) {
    CReader reader(*in);
    DynamicString error;
    FastString tag;
    for (int line : expected) {
      const int kind = reader.peek(tag, error);
      ASSERT_GE(kind, CReader::kItemBlockStart) << static_cast<const char*>(error);
      if (kind == CReader::kItemBlockStart) {
        EXPECT_TRUE(reader.beginBlock(nullptr, error));
      }
      if (kind == CReader::kItemBlockEnd) {
        EXPECT_TRUE(reader.endBlock(error));
      }
      if (kind == CReader::kItemProperty) {
        DynamicString value;
        EXPECT_TRUE(reader.read_String(nullptr, &value, error)) << static_cast<const char*>(error);
      }
      EXPECT_EQ(reader.getItemLine(), line) << static_cast<const char*>(tag);
    }
    EXPECT_EQ(reader.peek(tag, error), CReader::kItemEnd);
  }
}

// The line of the item a walk stopped at, for the message of a failure: counted alike in
// place and through the stream's calls, across blank lines, carriage returns and
// multi-line values, for an item looked at as for one read; the walk goes on from where
// it stood. A stream read through its calls tells its position only once a look ahead
// has shown that it can (a text stream's tell is fatal): before that the line is unknown.
TEST(ReaderPaths, TheLineOfTheItemReadLast) {
  struct SCase {
    const char* szText;
    const char* szOps;  // p: a property read, s: a string read, b: a block opened, k: a look
    int nLine;
  };
  const SCase cases[] = {
      {"a = 1\n", "", 0},
      {"a = 1\n", "kp", 1},
      {"\n\n  a = 1\n", "kp", 3},
      {"a = 1\n\n\nb = 12abc\n", "kpp", 4},
      {"a = 1\r\n\r\nb = 2\r\n", "kpp", 3},
      {"s = <\n\tx\n\ty\n>\nn = 5\n", "ksp", 5},
      {"<Keys>\n\tKeyCount = 2\n\n\t<Key_x>\n", "bpk", 4},
      {"<Keys>\n\tKeyCount = 2\n\n\t<Key_x>\n", "bpkk", 4},
      {"a = 1\n\n\n", "kpk", 1},
      {"a = 1\n\nb = 2\n", "pp", 3},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string("text: ") + c.szText + " ops: " + c.szOps);
    const int size = static_cast<int>(std::strlen(c.szText));
    CInStreamMemory memory(c.szText, size);
    CInStreamForwarding forwarding(c.szText, size);
    for (CInStream* in : {static_cast<CInStream*>(&memory), static_cast<CInStream*>(&forwarding)}) {
      // The next item, read as a reader reads it that never counted lines.
      CInStreamMemory twinIn(c.szText, size);
      CReader twin(twinIn);
      CReader reader(*in);
      DynamicString error;
      FastString tag, twinTag;
      for (const char* op = c.szOps; *op; ++op) {
        for (CReader* r : {&reader, &twin}) {
          if (*op == 'p') r->expectPropertyTag(nullptr, error);
          if (*op == 's') {
            DynamicString text;
            r->read_String(nullptr, &text, error);
          }
          if (*op == 'b') r->beginBlock(nullptr, error);
          if (*op == 'k') r->peek(r == &reader ? tag : twinTag, error);
        }
      }
      const int stood = in->tell();
      const bool bTold = in == &memory || std::strchr(c.szOps, 'k') != nullptr;
      EXPECT_EQ(reader.getItemLine(), bTold ? c.nLine : 0);
      EXPECT_EQ(in->tell(), stood);
      EXPECT_EQ(reader.readTag(tag, error), twin.readTag(twinTag, error));
      EXPECT_STREQ(static_cast<const char*>(tag), static_cast<const char*>(twinTag));
    }
  }
}

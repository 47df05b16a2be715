/*
 * Writes message lists to a temporary disc, loads them and checks lookup, limits and fatal format
 * faults. The loaded list is global state, so the fixture clears it before and after each test.
 */
#include "core/MessageList.h"

#include "io/FileInfo.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/MessageListWriter.h"

#include <gtest/gtest.h>

namespace {

class MessageListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetGetFileInfoHooks();
    killMessage();
  }
  void TearDown() override { killMessage(); }
  // Writes with forward slashes and loads with backslashes, so path conversion is covered too.
  bool load(const std::string& text) {
    m_disc.write("world/en/msglist.txt", text);
    return initMessage("world\\en\\msglist.txt");
  }
  CTempDisc m_disc;
};

TEST_F(MessageListTest, KeysAreLookedUpAndUnknownKeysStandForThemselves) {
  const char* key = "Hello";
  // Compares pointers, not text: an unknown key must come back as the very pointer passed in.
  EXPECT_EQ(key, messageLookup(key));  // nothing loaded
  // The keys are deliberately unsorted, and the added line lacks the comma and ends in CR LF.
  ASSERT_TRUE(load(makeMessageList({{"b", "bee"}, {"Hello", "Hi\tthere\n\"x\" \\"}, {"a", "ay"}}) +
                   "\"NoComma\" \"fine\"\r\n\n"));
  EXPECT_EQ(4, getMessageCount());
  EXPECT_STREQ("Hi\tthere\n\"x\" \\", messageLookup("Hello"));
  EXPECT_STREQ("ay", messageLookup("a"));
  EXPECT_STREQ("bee", messageLookup("b"));
  EXPECT_STREQ("fine", messageLookup("NoComma"));
  const char* wrongCase = "hello";
  EXPECT_EQ(wrongCase, messageLookup(wrongCase));
}

TEST_F(MessageListTest, MissingOrEmptyFilesAreNotLoaded) {
  EXPECT_FALSE(initMessage("world\\xx\\msglist.txt"));
  EXPECT_FALSE(load(""));
  EXPECT_EQ(0, getMessageCount());
}

// Exactly 1024 messages and a text of 1023 characters still load; one more of either is fatal. The
// dots in the expected path match any separator.
TEST_F(MessageListTest, LimitsHold) {
  MessageVector messages;
  for (int i = 0; i < 1024; ++i) messages.push_back({"k" + std::to_string(i), "t"});
  messages[0].second = std::string(1023, 'x');
  ASSERT_TRUE(load(makeMessageList(messages)));
  EXPECT_EQ(1024, getMessageCount());
  messages.push_back({"extra", "t"});
  std::string tooMany = makeMessageList(messages);
  EXPECT_DEATH(load(tooMany), "Too many messages in world.en.msglist.txt");
  EXPECT_DEATH(load(makeMessageList({{"k", std::string(1024, 'x')}})), "Message too long on line 7");
}

TEST_F(MessageListTest, FormatFaultsAreFatalWithTheLine) {
  std::string header = makeMessageList({});
  struct SCase {
    std::string text;
    const char* message;
  } cases[] = {
      {header + "\"a\", \"b\"\n\"c\", \"line\nbreak\"\n", "Error reading message file on line 8"},
      {header + "\"a\", \"unterminated", "Error reading message file on line 7"},
      {header + "\"a\" , \"b\"\n", "Error reading message file on line 7"},
      {header + "\"a\", \"\\q\"\n", "Unknown character excape sequence .q in message file on line 7"},
      {makeMessageList({}, 1), "Unknown message file version"},
  };
  for (const SCase& c : cases) EXPECT_DEATH(load(c.text), c.message) << c.text;
}

}  // namespace

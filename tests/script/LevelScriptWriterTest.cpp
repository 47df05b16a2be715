// The level-script writer's calls fill each native's argument block as the machine lays it
// out: return slot, object, then every parameter (strings, actors, numbers, vectors), the
// ones not written zero.
#include "OstrelTestMachine.h"

#include "core/Address32.h"
#include "tools/LevelScriptWriter.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// What the last call of the capturing native found in its block.
uint32_t s_anLevelScriptBlock[12];
// The level's actor as scripts see it: a global below 4 GiB, as the level's are.
int s_nLevelScriptCrate = 0;
// An object global as scripts see one (the game camera, say): a word holding the object's
// reference.
uint32_t s_nLevelScriptHeld = 0;

void captureLevelScriptBlock(void* block) { std::memcpy(s_anLevelScriptBlock, block, sizeof s_anLevelScriptBlock); }

uint32_t levelScriptFloatWord(float value) {
  uint32_t word;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

class LevelScriptWriterTest : public OstrelTestMachine {
 protected:
  void SetUp() override {
    OstrelTestMachine::SetUp();
    OstrelVirtualMachine::exportGlobalVariable("CProp Crate", &s_nLevelScriptCrate, nullptr, nullptr);
    s_nLevelScriptHeld = pointerToAddress32(&s_nLevelScriptCrate);
    OstrelVirtualMachine::exportGlobalVariable("@CProp gHeld", &s_nLevelScriptHeld, nullptr, nullptr, 4);
  }
  // Writes the description as program "lv", loads it and runs its "void go()" once.
  void runLevelScript(const std::string& description) {
    std::string program, error;
    ASSERT_TRUE(writeLevelScript("lv", "function void go()\n" + description, program, error)) << error;
    FastString loadError;
    OstrelProgram* loaded = load("lv", program, loadError);
    ASSERT_NE(nullptr, loaded) << static_cast<const char*>(loadError);
    const int slot = OstrelVirtualMachine::createThread("void go()", 0, loaded, loadError);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(eProcessTickFinished, OstrelVirtualMachine::processThreadSynchronously(slot, loadError))
        << static_cast<const char*>(loadError);
  }
};

TEST_F(LevelScriptWriterTest, EveryParameterReachesItsSlotInTheBlock) {
  const uint32_t crate = pointerToAddress32(&s_nLevelScriptCrate);
  const uint32_t one = levelScriptFloatWord(1.0f), half = levelScriptFloatWord(-0.5f), three = levelScriptFloatWord(3.0f);
  struct SCase {
    const char* declaration;  // exported with its class, when there is one
    const char* klass;
    const char* line;
    int first;                       // the first word written: a result slot is the native's
    std::vector<uint32_t> expected;  // the block's words from there
  } cases[] = {
      // A global function whose first argument is the actor: enumeration, ints, floats, a bool.
      {"void vThrow(@CActor a, int kind, int n, float h, float p, float s, float spread, bool now)", nullptr,
       "callactor void vThrow(@CActor,int,int,float,float,float,float,bool) \"CProp Crate\" 2 3 1 -0.5 3 1 true",
       0, {crate, 2, 3, one, half, three, one, 1}},
      // A method taking a vector by value: the object, then the vector's three words.
      {"void shatter(Vector at)", "CActor", "callactor void CActor::shatter{@CActor}(Vector) \"CProp Crate\" 1 -0.5 3",
       0, {crate, one, half, three}},
      // Arguments left out are zero, a vector's three words too.
      {"void place(Vector at, int n)", "CActor", "callactor void CActor::place{@CActor}(Vector,int) \"CProp Crate\"",
       0, {crate, 0, 0, 0, 0}},
      // A result comes first (a vector's is three words) and is left to the native.
      {"Vector aim(Vector from, float f)", nullptr, "call Vector aim(Vector,float) 3 1 -0.5 1",
       3, {three, one, half, one}},
      {"int count(@CActor a, Vector v)", nullptr, "callactor int count(@CActor,Vector) \"CProp Crate\" 1 1 1",
       1, {crate, one, one, one}},
      // An object global names the object it holds, not itself, wherever it stands.
      {"void hold(int n)", "CActor", "callactor void CActor::hold{@CActor}(int) \"@CProp gHeld\" 5", 0, {crate, 5}},
      {"void give(@CActor a, @CActor b)", nullptr,
       "callactor void give(@CActor,@CActor) \"CProp Crate\" \"@CProp gHeld\"", 0, {crate, crate}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.line);
    OstrelVirtualMachine::exportNativeFunction(c.klass, c.declaration, captureLevelScriptBlock);
    runLevelScript(std::string(c.line) + "\n");
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(c.expected[i], s_anLevelScriptBlock[c.first + i]) << "word " << c.first + i;
    OstrelVirtualMachine::unloadProgramByName("lv");
  }
}

TEST_F(LevelScriptWriterTest, StringsReachTheirSlotsWithTheirText) {
  static std::string s_szFirst, s_szSecond;
  s_szFirst.clear();
  s_szSecond.clear();
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void say(string a, float t, string b)", [](void* block) {
    const uint32_t* words = static_cast<const uint32_t*>(block);
    s_szFirst = OstrelVirtualMachine::getStringText(words[0]);
    s_szSecond = OstrelVirtualMachine::getStringText(words[2]);
  });
  runLevelScript("call void say(string,float,string) \"one # not a comment\" 2 \"two\"  # a comment\n");
  EXPECT_EQ("one # not a comment", s_szFirst);
  EXPECT_EQ("two", s_szSecond);
}

// A record a native hands out (as the mission table's entries are), set up member by member
// and passed on to the next native with "_".
TEST_F(LevelScriptWriterTest, MemberLinesStoreThroughTheReturnedObjectAndUnderscoreKeepsIt) {
  static int32_t s_anRecord[4];
  std::memset(s_anRecord, 0, sizeof s_anRecord);
  OstrelVirtualMachine::exportGlobalVariable("int lvRecord", s_anRecord, nullptr, nullptr,
                                             static_cast<int>(sizeof s_anRecord));
  OstrelVirtualMachine::exportNativeFunction(nullptr, "@CActor record()", [](void* block) {
    const uint32_t word = pointerToAddress32(s_anRecord);
    std::memcpy(block, &word, sizeof word);
  });
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void take(@CActor a)", captureLevelScriptBlock);
  runLevelScript("call @CActor record()\nmember 4 7\nmember 12 \"CProp Crate\"\ncall void take(@CActor) _\n");
  EXPECT_EQ(s_anRecord[0], 0);
  EXPECT_EQ(s_anRecord[1], 7);
  EXPECT_EQ(static_cast<uint32_t>(s_anRecord[3]), pointerToAddress32(&s_nLevelScriptCrate));
  EXPECT_EQ(s_anLevelScriptBlock[0], pointerToAddress32(s_anRecord)) << "the kept object";

  for (const char* line : {"member 4", "member x 1", "member 3 1", "member 4 \"open"}) {
    std::string program, error;
    EXPECT_FALSE(writeLevelScript("lv", std::string("function void go()\n") + line + "\n", program, error)) << line;
    EXPECT_NE(std::string::npos, error.find("expected \"member")) << error;
  }
}

// A number or a text one native returns is handed to the next with "_": a value read back
// and shown as a message.
TEST_F(LevelScriptWriterTest, UnderscoreHandsOnANumberOrTextThePreviousCallReturned) {
  static std::string s_szShown;
  s_szShown.clear();
  OstrelVirtualMachine::exportNativeFunction(nullptr, "float half(int n)", [](void* block) {
    const float value = static_cast<float>(static_cast<const int32_t*>(block)[1]) * 0.5f;
    std::memcpy(block, &value, sizeof value);
  });
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void keep(int n, float f)", captureLevelScriptBlock);
  runLevelScript("call float half(int) 5\ncall void keep(int,float) 9 _\n");
  EXPECT_EQ(s_anLevelScriptBlock[0], 9u);
  EXPECT_EQ(s_anLevelScriptBlock[1], levelScriptFloatWord(2.5f)) << "the returned float, second";
  OstrelVirtualMachine::unloadProgramByName("lv");
  OstrelVirtualMachine::exportNativeFunction(nullptr, "string text(float f, int digits)", [](void* block) {
    char text[32];
    float value;
    std::memcpy(&value, static_cast<const uint32_t*>(block) + 1, sizeof value);
    std::snprintf(text, sizeof text, "%.*f", static_cast<const int32_t*>(block)[2], static_cast<double>(value));
    OstrelVirtualMachine::assignString(block, text);
  });
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void show(string s, float t)", [](void* block) {
    s_szShown = OstrelVirtualMachine::getStringText(static_cast<const uint32_t*>(block)[0]);
  });
  runLevelScript("call float half(int) 7\ncall string text(float,int) _ 1\ncall void show(string,float) _ 3\n");
  EXPECT_EQ(s_szShown, "3.5") << "the float, made a text, shown";
  std::string program, error;
  EXPECT_FALSE(writeLevelScript("lv", "function void go()\ncall void place(Vector) _\n", program, error))
      << "a Vector is three words, not one returned";
}

TEST_F(LevelScriptWriterTest, AnObjectLineMakesARecordTheNextLinesFillAndPassOn) {
  // The record's constructor sets a default; member lines fill it (a float among them);
  // a method takes it with _ after its object, and a second record is another, zeroed one.
  OstrelVirtualMachine::exportNativeFunction("CActor", "void construct()", [](void* block) {
    uint32_t word;
    std::memcpy(&word, block, sizeof word);
    static_cast<int32_t*>(address32ToPointer(word))[0] = 5;
  });
  OstrelVirtualMachine::exportNativeFunction("CActor", "void send(@CActor record, int n)", captureLevelScriptBlock);
  runLevelScript(
      "object 16\ncall void CActor::construct{@CActor}() _\nmember 4 7\nmember 8 2.5\nmember 12 \"CProp Crate\"\n"
      "callactor void CActor::send{@CActor}(@CActor,int) \"CProp Crate\" _ 3\n");
  EXPECT_EQ(s_anLevelScriptBlock[0], pointerToAddress32(&s_nLevelScriptCrate));
  EXPECT_EQ(s_anLevelScriptBlock[2], 3u);
  const int32_t* record = static_cast<const int32_t*>(address32ToPointer(s_anLevelScriptBlock[1]));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record[0], 5);
  EXPECT_EQ(record[1], 7);
  EXPECT_EQ(static_cast<uint32_t>(record[2]), levelScriptFloatWord(2.5f));
  EXPECT_EQ(static_cast<uint32_t>(record[3]), pointerToAddress32(&s_nLevelScriptCrate));
  OstrelVirtualMachine::unloadProgramByName("lv");

  runLevelScript("object 4\ncall void CActor::send{@CActor}(@CActor,int) _\nobject 8\n"
                 "callactor void CActor::send{@CActor}(@CActor,int) \"CProp Crate\" _ 1\n");
  const int32_t* second = static_cast<const int32_t*>(address32ToPointer(s_anLevelScriptBlock[1]));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second[0], 0);
  EXPECT_EQ(second[1], 0);
  OstrelVirtualMachine::unloadProgramByName("lv");

  for (const char* line : {"object", "object 0", "object x", "object 40000", "object 4 4"}) {
    std::string program, error;
    EXPECT_FALSE(writeLevelScript("lv", std::string("function void go()\n") + line + "\n", program, error)) << line;
    EXPECT_NE(std::string::npos, error.find("expected \"object")) << error;
  }
}

TEST_F(LevelScriptWriterTest, ArgumentsThatDoNotFitTheirNativeAreRefused) {
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {"call void f(int) 1 2", "left over"},
      {"call void f(float) x", "\"x\" is no float value"},
      {"call void f(Vector) 1 2", "a Vector takes three numbers"},
      {"call void f(bool) maybe", "no bool value"},
      {"call void f(string) 3", "left over or of the wrong kind"},
      {"call void f(int) \"text\"", "no int value"},
      {"callactor void f(int) \"CProp Crate\"", "callactor needs"},
      {"callactor void f(@CActor) Crate", "callactor needs"},
      {"call void f(string) \"open", "a quote is not closed"},
      {"call void f(int", "no native key"},
      {"call void f((void())) 1", "a function argument"},
      {"shout loudly", "expected \"function"},
  };
  for (const auto& c : cases) {
    std::string program, error;
    EXPECT_FALSE(writeLevelScript("lv", std::string("function void go()\n") + c.line + "\n", program, error)) << c.line;
    EXPECT_NE(std::string::npos, error.find("line 2: ")) << error;
    EXPECT_NE(std::string::npos, error.find(c.reason)) << c.line << ": " << error;
  }
  std::string program, error;
  EXPECT_FALSE(writeLevelScript("lv", "call void f()\n", program, error)) << "a call outside a function";
}

// Checked against the machine's exports, a call of a native the machine does not export is
// refused naming the description's line, as a bad argument is, rather than by the loader
// naming a line of the program; the arguments of a native it exports are still checked.
TEST_F(LevelScriptWriterTest, ANativeTheMachineDoesNotExportIsRefusedNamingTheLine) {
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void shout(string text, int slot)", captureLevelScriptBlock);
  OstrelVirtualMachine::exportNativeFunction("CActor", "void kick(int strength)", captureLevelScriptBlock);
  const struct {
    const char* line;
    const char* reason;  // null: written
  } cases[] = {
      {"call void shout(string,int) \"hey\" 1", nullptr},
      {"callactor void CActor::kick{@CActor}(int) \"CProp Crate\" 2", nullptr},
      {"call void whisper(string,int) \"hey\" 1", "\"void whisper(string,int)\" is no native the game exports"},
      {"call void shout(string,float) \"hey\" 1", "\"void shout(string,float)\" is no native the game exports"},
      {"callactor void CActor::punch{@CActor}(int) \"CProp Crate\" 2",
       "\"void CActor::punch{@CActor}(int)\" is no native the game exports"},
      {"callactor void CProp::kick{@CProp}(int) \"CProp Crate\" 2",
       "\"void CProp::kick{@CProp}(int)\" is no native the game exports"},
      {"call void shout(string,int) 1 1", "left over or of the wrong kind"},
  };
  for (const auto& c : cases) {
    const std::string description = std::string("function void go()\n# a comment\n") + c.line + "\n";
    std::string program, error;
    const bool bWritten = writeLevelScript("lv", description, program, error, levelScriptNativeExported);
    if (!c.reason) {
      EXPECT_TRUE(bWritten) << c.line << ": " << error;
      continue;
    }
    EXPECT_FALSE(bWritten) << c.line;
    EXPECT_EQ(0u, error.find("line 3: ")) << error;
    EXPECT_NE(std::string::npos, error.find(c.reason)) << c.line << ": " << error;
  }
}

}  // namespace

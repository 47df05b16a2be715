// The scripted path: its key properties written by the level writer, read back ("< empty >"
// standing for nothing) and written again; the walker's accessors inside and outside the
// keys; the start key; and the key and completed events with their arguments.
#include "game/actors/ScriptedPath.h"

#include "core/Address32.h"
#include "core/math/MathUtil.h"
#include "tests/actors/PathTestFixture.h"
#include "tools/LevelWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> s_vecPathEvents;

// An actor travels through an event's argument block as a 32-bit word. address32ToPointer turns
// the word back into a pointer, and a null result is logged as "null" instead of being asked for
// its name.
std::string nameOf(uint32_t word) {
  const CActorBase* actor = static_cast<const CActorBase*>(address32ToPointer(word));
  return actor ? actor->getName() : "null";
}

// Stand for the bound script functions. Key events: key, user. Completed: user, flag.
void scriptedPathTestArrived(void* block) {
  // The arguments arrive as raw memory: two 32-bit words, 8 bytes, the same 8 that stands beside
  // each handler at registerNative. A handler that took more words would need both numbers changed
  // together.
  uint32_t words[2];
  std::memcpy(words, block, sizeof words);
  s_vecPathEvents.push_back("arrived " + std::to_string(words[0]) + " " + nameOf(words[1]));
}
void scriptedPathTestExited(void* block) {
  uint32_t words[2];
  std::memcpy(words, block, sizeof words);
  s_vecPathEvents.push_back("exited " + std::to_string(words[0]) + " " + nameOf(words[1]));
}
void scriptedPathTestCompleted(void* block) {
  uint32_t words[2];
  std::memcpy(words, block, sizeof words);
  // The order is the reverse of the key events: the actor is word 0 and the flag word 1. Swapping
  // them would pass the flag to address32ToPointer.
  s_vecPathEvents.push_back("completed " + nameOf(words[0]) + " " + std::to_string(words[1]));
}

class ScriptedPathTest : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    CLinePath::initClass(gActorClassRegistry);
    CScriptedPath::initClass(gActorClassRegistry);
    s_vecPathEvents.clear();
  }
  // Keys stand 10 apart along x, so key 2 lies at x = 20. The key count is set first because
  // getKey can only be asked for keys that exist, and the set-up runs once the path is filled and
  // listed in the game. The tests don't delete the path they get.
  CScriptedPath* makePath(int keys) {
    CScriptedPath* path = new CScriptedPath;
    path->setName("Path");
    path->setKeyCount(keys);
    for (int i = 0; i < keys; ++i) path->getKey(i)->position = CVector(10.0f * i, 0, 0);
    m_poGame->addActorToList(path);
    path->setupUngracefully();
    return path;
  }
  // Writes a whole level holding one actor and cuts out the text between the actor's tags, which
  // is what readText takes. The 7 is the length of "<Path>" and its line break, so both the actor
  // row and the tags searched for must keep the name "Path".
  static std::string writtenKeys(const SLevelWriterPathKeys& keys) {
    SLevelWriterText level;
    level.actors.push_back({"Path", "CScriptedPath", {{"m_ePathType", "2"}, {"m_nInitialKey", "1"}}});
    level.pathKeys.push_back(keys);
    const std::string text = writeLevelText(level);
    const size_t open = text.find("<Path>\n") + 7;
    return text.substr(open, text.find("</Path>\n") - open);
  }
  // ASSERT_NE leaves this helper alone, not the calling test. It keeps a missing key from being
  // dereferenced, and the trace tells which index failed.
  static void expectKey(const CScriptedPath& path, int i, const SLevelWriterScriptedKey& k) {
    SCOPED_TRACE(i);
    const CScriptedPath::SScriptedKey* key = path.getScriptedKey(i);
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key->keyName, k.line.name.c_str());
    expectNear(key->position, CVector(k.line.position[0], k.line.position[1], k.line.position[2]));
    EXPECT_STREQ(key->oArrivedEvent.getData(), k.arrivedEvent.c_str());
    EXPECT_STREQ(key->oExitedEvent.getData(), k.exitedEvent.c_str());
    EXPECT_STREQ(key->szLoopAnim, k.loopAnim.c_str());
    EXPECT_FLOAT_EQ(key->fLoopAnimTimer, k.loopAnimTimer);
    EXPECT_STREQ(key->szOneShotAnimOnEnter, k.oneShotAnimOnEnter.c_str());
    EXPECT_STREQ(key->szOneShotAnimOnExit, k.oneShotAnimOnExit.c_str());
    EXPECT_STREQ(key->szEnterMovementAnim, k.enterMovementAnim.c_str());
    EXPECT_EQ(key->bOrientToKey, k.orientToKey);
    EXPECT_FLOAT_EQ(key->fArriveRadius, k.arriveRadius);
    EXPECT_FLOAT_EQ(key->fMovementScale, k.movementScale);
  }
};

// Sets only the name and the place on x. The other fields keep the writer's own defaults, and
// expectKey compares those too, so the writer's defaults and the path's have to agree.
SLevelWriterScriptedKey scriptedKey(const char* name, float x) {
  SLevelWriterScriptedKey key;
  key.line = {name, {x, 0, 0}, {0, 0, 0}};
  return key;
}

TEST_F(ScriptedPathTest, KeyPropertiesRoundTripThroughTheLevelWriter) {
  // Between them the keys give each field that expectKey compares a value of its own: key 0 sets
  // all but the exited event, key 1 sets that one, and key 2 shows the defaults.
  std::vector<SLevelWriterScriptedKey> keys = {scriptedKey("Door", 0), scriptedKey("Well", 8), scriptedKey("Gate", 16)};
  keys[0].arrivedEvent = "void Path_OnArrivedAtKey(int,@CActor)";
  keys[0].loopAnim = "idle_look";
  keys[0].loopAnimTimer = 2.5f;
  keys[0].oneShotAnimOnEnter = "wave";
  keys[0].oneShotAnimOnExit = "nod";
  keys[0].enterMovementAnim = "walk_slow";
  keys[0].orientToKey = true;
  keys[0].arriveRadius = 1.5f;
  keys[0].movementScale = 0.75f;
  keys[1].exitedEvent = "void Path_OnExitedKey(int,@CActor)";
  // Key 2 keeps every default: its texts are written as "< empty >".
  const std::string written = writtenKeys(scriptedPathKeys("Path", keys));
  // Proves that the placeholder is really in the text, with a backslash before each angle bracket.
  // Without this the read below could pass without ever having met a placeholder.
  ASSERT_NE(written.find("LoopAnim = \"\\< empty \\>\""), std::string::npos) << written;

  CScriptedPath path;
  DynamicString error;
  ASSERT_TRUE(readText(path, written, error)) << static_cast<const char*>(error) << "\n" << written;
  // The 2 and the 1 come from the actor row in writtenKeys, so the path's own properties are read
  // from the same text as its keys.
  EXPECT_EQ(path.m_ePathType, 2);
  EXPECT_EQ(path.m_nInitialKey, 1);
  ASSERT_EQ(path.getKeyCount(), 3);
  for (int i = 0; i < 3; ++i) expectKey(path, i, keys[i]);

  // The game writes an empty text as empty, and reads its own text back the same.
  const std::string again = writeText(path);
  EXPECT_EQ(again.find("< empty >"), std::string::npos) << again;
  EXPECT_NE(again.find("LoopAnim = \"\""), std::string::npos) << again;
  // A fresh path, so that nothing left from the first read can stand in for a value the second
  // text failed to bring.
  CScriptedPath copy;
  ASSERT_TRUE(readText(copy, again, error)) << static_cast<const char*>(error);
  ASSERT_EQ(copy.getKeyCount(), 3);
  for (int i = 0; i < 3; ++i) expectKey(copy, i, keys[i]);

  // The placeholder in any case, and a placeholder set in code, are empty when written.
  ASSERT_TRUE(readText(copy, "<Keys>\nKeyCount = 1\n<Key_0>\nloopanim = \"\\< EMPTY \\>\"\n</Key_0>\n</Keys>\n", error));
  // Key 0 of this path held "idle_look" before the read, so the empty text is no leftover. The
  // property name was given in lower case as well, and the result is an empty text, not the null
  // that a key outside the path gives.
  EXPECT_STREQ(copy.szGetLoopingAnim(0), "");
  // Set on the key itself, past the reader, so here the writer has to recognise the placeholder.
  copy.getScriptedKey(0)->szOneShotAnimOnExit = "< Empty >";
  EXPECT_NE(writeText(copy).find("OneShotanimOnExit = \"\""), std::string::npos);
  EXPECT_STREQ(copy.szOneShotAnimOnExit(0), "");
}

TEST_F(ScriptedPathTest, AKeyPropertyThatCannotBeReadRefusesThePath) {
  CScriptedPath path;
  DynamicString error;
  // The block is closed properly and the key exists; only the value is no number. The refusal must
  // also leave a reason in the error text.
  EXPECT_FALSE(readText(path, "<Keys>\nKeyCount = 1\n<Key_0>\nArriveRadius = \"wide\"\n</Key_0>\n</Keys>\n", error));
  EXPECT_FALSE(std::string(static_cast<const char*>(error)).empty());
}

TEST_F(ScriptedPathTest, AccessorsInsideAndOutsideTheKeys) {
  CScriptedPath* path = makePath(2);
  // Key 1 gets a value in each field while key 0 is left alone, so the same accessors show both
  // the set values and the defaults.
  CScriptedPath::SScriptedKey* key = path->getScriptedKey(1);
  key->szLoopAnim = "idle";
  key->fLoopAnimTimer = 3.0f;
  key->szOneShotAnimOnEnter = "enter";
  key->szOneShotAnimOnExit = "exit";
  key->szEnterMovementAnim = "run";
  key->bOrientToKey = true;
  key->fArriveRadius = 2.0f;
  key->fMovementScale = 1.5f;
  EXPECT_FLOAT_EQ(path->fGetKeyRadius(0), 5.0f) << "the default radius";
  EXPECT_FLOAT_EQ(path->fGetMovementScalar(0), 1.0f) << "the default scale";
  EXPECT_STREQ(path->szGetLoopingAnim(1), "idle");
  EXPECT_FLOAT_EQ(path->fGetLoopingAnimTimer(1), 3.0f);
  EXPECT_STREQ(path->szOneShotAnimOnEnter(1), "enter");
  EXPECT_STREQ(path->szOneShotAnimOnExit(1), "exit");
  EXPECT_STREQ(path->szEnterMovementAnim(1), "run");
  EXPECT_TRUE(path->bShouldOrientToKey(1));
  EXPECT_FLOAT_EQ(path->fGetKeyRadius(1), 2.0f);
  EXPECT_FLOAT_EQ(path->fGetMovementScalar(1), 1.5f);
  // The indices are one below the range, the first past the end, and one so large that multiplying
  // it by the key size overflows 32 bits. The answers differ from an untouched key's: radius 1
  // instead of 5, scale 0 instead of 1, and null for the texts.
  for (int bad : {-1, 2, 1 << 30}) {
    SCOPED_TRACE(bad);
    EXPECT_FLOAT_EQ(path->fGetKeyRadius(bad), 1.0f);
    EXPECT_FLOAT_EQ(path->fGetMovementScalar(bad), 0.0f);
    EXPECT_FLOAT_EQ(path->fGetLoopingAnimTimer(bad), 0.0f);
    EXPECT_EQ(path->szGetLoopingAnim(bad), nullptr);
    EXPECT_EQ(path->szOneShotAnimOnEnter(bad), nullptr);
    EXPECT_EQ(path->szOneShotAnimOnExit(bad), nullptr);
    EXPECT_EQ(path->szEnterMovementAnim(bad), nullptr);
    EXPECT_FALSE(path->bShouldOrientToKey(bad));
  }
  path->m_mAwarenessFlags = 2;
  EXPECT_FALSE(path->bAllowAwareness());
  EXPECT_TRUE(path->bForceAwareOfPlayerOnComplete());
}

TEST_F(ScriptedPathTest, TheStartKeyIsHeldToThePath) {
  // Settings past the end fall back to the last key: 7 on 3 keys gives 2, and 4 on 1 key gives 0.
  // Without keys the answer is 0 even for -1, so a caller can't take the result as proof that the
  // key exists.
  struct SCase {
    int keys;
    int setting;
    int expected;
  } const cases[] = {{3, 0, 0}, {3, 2, 2}, {3, 7, 2}, {1, 4, 0}, {0, 2, 0}, {0, -1, 0}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.setting << " on " << c.keys << " keys");
    CScriptedPath path;
    path.setKeyCount(c.keys);
    path.m_nInitialKey = c.setting;
    EXPECT_EQ(path.nGetInitialKey(), c.expected);
  }
  // A negative setting draws a key at random from the engine's generator.
  const uint32_t saved = gRandomNumber;
  CScriptedPath path;
  path.setKeyCount(4);
  path.m_nInitialKey = -1;
  std::vector<int> seen(4, 0);
  // A fixed seed makes the 200 draws the same in each run. The test asks only that each of the
  // four keys turns up, not that they do so equally often. The range checks come before the count
  // because the key indexes the vector.
  gRandomNumber = 1234;
  for (int i = 0; i < 200; ++i) {
    const int key = path.nGetInitialKey();
    ASSERT_GE(key, 0);
    ASSERT_LT(key, 4);
    ++seen[key];
  }
  for (int count : seen) EXPECT_GT(count, 0);
  gRandomNumber = saved;
}

TEST_F(ScriptedPathTest, KeyAndCompletedEventsCarryTheirArguments) {
  CScriptedPath* path = makePath(3);
  CActor* walker = makeActor("Walker");
  // Has to run before the functions are bound below: it shows that an event without a function is
  // reported as not fired.
  EXPECT_FALSE(path->bFireLeavePathEvent(walker, true)) << "no completed event: nothing called";
  path->vFireArrivedAtEvent(1, walker);
  EXPECT_TRUE(s_vecPathEvents.empty()) << "a key without a function calls nothing";

  path->getScriptedKey(1)->oArrivedEvent.setFunctionAddress(
      static_cast<int>(OstrelVirtualMachine::registerNative(scriptedPathTestArrived, 8)));
  path->getScriptedKey(2)->oExitedEvent.setFunctionAddress(
      static_cast<int>(OstrelVirtualMachine::registerNative(scriptedPathTestExited, 8)));
  path->m_oEventCommand_OnPathCompleted.setFunctionAddress(
      static_cast<int>(OstrelVirtualMachine::registerNative(scriptedPathTestCompleted, 8)));
  path->vFireArrivedAtEvent(1, walker);
  path->vFireExitEvent(2, walker);
  // Keys 7 and -1 lie outside the three keys and must add nothing. The comparison below covers the
  // whole list, so an extra entry or a changed order fails it.
  path->vFireArrivedAtEvent(7, walker);
  path->vFireExitEvent(-1, walker);
  EXPECT_TRUE(path->bFireLeavePathEvent(walker, false));
  EXPECT_EQ(s_vecPathEvents,
            (std::vector<std::string>{"arrived 1 Walker", "exited 2 Walker", "completed Walker 0"}));
}

TEST_F(ScriptedPathTest, ClassAndDefaults) {
  CEntityClassType* type = gActorClassRegistry->findByClassName("CScriptedPath");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->getLatestVersion(), 2) << "a loaded level may have set the version it was saved in";
  EXPECT_NE(type->getFactory(), nullptr);
  CScriptedPath path;
  EXPECT_EQ(path.m_ePathType, CScriptedPath::ePathEnd);
  EXPECT_EQ(path.eGetInitialDirection(), 1);
  EXPECT_FALSE(path.bSnapToStartKey());
  // A smaller key size would leave the end of an SScriptedKey outside the room counted for one
  // key.
  EXPECT_GE(path.getKeySize(), static_cast<int>(sizeof(CScriptedPath::SScriptedKey)));
}

}  // namespace

// The AI node: its class and properties, its animation block in the level text (read
// without case, checked, stopping at the first missing key), its version, who may use it,
// its rest after a use, the cycle of its animations and its set-up warnings.
#include "game/ai/AINode.h"

#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/EntityProperty.h"
#include "framework/EditorTools.h"
#include "framework/GameBase.h"
#include "game/actors/Character.h"
#include "tests/actors/PathTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives CAINode inside the game that the PathTest fixture builds. Nodes and characters go into
// the actor list, and the tests then call setup(), isAvailable(), process(), release() and
// getNextAni() directly, so rest times advance only by the seconds given to process(). The text
// tests need no level and pass nodes on the stack through readText() and writeText(). The hero
// list, the debug switch and the render queue are globals, so a test that changes them puts them
// back before it ends.
class CNodeUser : public CCharacter {
 public:
  CNodeUser(const char* name, const CVector& at) {
    setName(name);
    setWorldPosition(at);
  }
};

class AINodeTest : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    CAINode::initClass(gActorClassRegistry);
  }
  void TearDown() override {
    // Only characters made by user() are deleted here, and this happens before the base fixture's
    // own tear-down. Nodes from makeNode() are not tracked in m_users.
    for (CActor* a : m_users) delete a;
    m_users.clear();
    PathTest::TearDown();
  }
  CAINode* makeNode(const CVector& at = CVector(0, 0, 0)) {
    CAINode* node = new CAINode;
    node->setName("Bench");
    node->setWorldPosition(at);
    m_poGame->addActorToList(node);
    return node;
  }
  // A character listed in the game's character table.
  CNodeUser* user(const char* name, const CVector& at) {
    CNodeUser* c = new CNodeUser(name, at);
    m_users.push_back(c);
    m_poGame->addActorToList(c);
    // The character is listed and enabled before the active set and then the character table are
    // rebuilt. Rebuilding on each call lets a test bring in a second character half-way through
    // and have the next isAvailable() see it.
    m_poGame->enableActor(c, true);
    m_poGame->buildActiveSetActorList();
    m_poGame->buildCharacterList();
    return c;
  }
  std::vector<CActor*> m_users;
};

// Index k becomes row k / 4 and column k % 4, so 27 ends at animationNames_6_3, the last of 7 rows
// of 4, and 13 ends at animationNames_3_1. The count is written as given, even when it is out of
// range, so that the reader's check can be tested.
std::string animationBlock(const char* name, int count, int lastName = 27) {
  std::string text = std::string("<") + name + ">\nnumAnis = " + std::to_string(count) + "\n";
  for (int k = 0; k <= lastName; ++k)
    text += "animationNames_" + std::to_string(k / 4) + "_" + std::to_string(k % 4) + " = \"ani" +
            std::to_string(k) + "\"\n";
  return text + "</" + name + ">\n";
}

TEST_F(AINodeTest, TheClassIsRegisteredWithItsVersionAndSettings) {
  CEntityClassType* type = gActorClassRegistry->findByClassName("CAINode");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->getLatestVersion(), 11);
  EXPECT_STREQ(type->getParent()->getName(), "CActor");
  const char* tags[] = {"idleTime",        "allowedClasses", "filterBaseName", "heroCanUseMeFlag",    "contextDisplayTag",
                        "arrivalEvent",    "completionEvent", "enRouteEvent",  "animationSignalEvent"};
  for (const char* tag : tags) EXPECT_NE(type->findPropertyByTag(tag), nullptr) << tag;
  // A class without a factory gives null here and stops at the assertion below instead of calling
  // through a null pointer.
  CEntity* made = type->getFactory() ? type->getFactory()() : nullptr;
  ASSERT_NE(made, nullptr);
  CAINode* node = dynamic_cast<CAINode*>(made);
  ASSERT_NE(node, nullptr);
  EXPECT_FLOAT_EQ(node->idleTime, 5.0f);
  EXPECT_STREQ(static_cast<const char*>(node->allowedClasses), "CCharacter");
  EXPECT_STREQ(static_cast<const char*>(node->filterBaseName), "*");
  // A node fresh from the factory has had no animation numbers assigned, and -1 is its answer for
  // that.
  EXPECT_EQ(node->getNextAni(), -1);
  delete made;
  // Versions: a newer one than the program knows is refused with a message.
  struct {
    const char* szText;
    bool bError;
  } versions[] = {{"<actor-version-list>\nCAINode = 11\n</actor-version-list>\n", false},
                  {"<actor-version-list>\nCAINode = 12\n</actor-version-list>\n", true}};
  for (const auto& v : versions) {
    SCOPED_TRACE(v.szText);
    CInStreamMemory in(v.szText, static_cast<int>(std::strlen(v.szText)));
    CReader reader(in);
    DynamicString error;
    gActorClassRegistry->readClassTypeVersions(reader, error);
    EXPECT_EQ(!error.isEmpty(), v.bError) << static_cast<const char*>(error);
    // The registry is shared by both cases, so the version taken from one text is set back before
    // the next is read.
    gActorClassRegistry->goLatestFileVersions();
  }
}

TEST_F(AINodeTest, TheAnimationBlockIsReadWithoutCaseAndChecked) {
  // A failed read does not undo what came before the failure. With names ending at
  // animationNames_3_1 the count of 2 is already stored, so nCount is 2 although bRead is false. A
  // count outside 0 to 7 is not stored, and no names are read after it even though all 28 follow.
  struct {
    const char* szName;
    std::string text;
    bool bRead;
    int nCount;
    const char* szLastName;  // animationNames_6_3 after the read
  } cases[] = {
      {"as written", animationBlock("Animation_list", 3), true, 3, "ani27"},
      {"another case", animationBlock("ANIMATION_LIST", 7), true, 7, "ani27"},
      {"a missing key stops the block", animationBlock("Animation_List", 2, 13), false, 2, ""},
      {"a count above seven", animationBlock("Animation_List", 8), false, 0, ""},
      {"a negative count", animationBlock("Animation_List", -1), false, 0, ""},
      {"no count", "<Animation_List>\nanimationNames_0_0 = \"x\"\n</Animation_List>\n", false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    // A new node for each case keeps the count and names of one read from passing for the result
    // of the next.
    CAINode node;
    node.setName("Bench");
    DynamicString error;
    EXPECT_EQ(readText(node, c.text, error), c.bRead) << static_cast<const char*>(error);
    EXPECT_EQ(node.m_nAnimationCount, c.nCount);
    EXPECT_STREQ(static_cast<const char*>(node.m_aszAnimationNames[6][3]), c.szLastName);
    if (!c.bRead) {
      EXPECT_FALSE(error.isEmpty());
    }
  }
  // Written and read back: the block first, all 28 names.
  CAINode written;
  written.setName("Bench");
  // Only one name is set, yet animationNames_6_3 must appear in the text below: empty names are
  // written too. If they were left out, reading the text back would stop at the first missing key.
  written.m_nAnimationCount = 2;
  written.m_aszAnimationNames[1][2] = "sit_down";
  written.idleTime = 7.5f;
  const std::string text = writeText(written);
  EXPECT_LT(text.find("<Animation_list>"), text.find("idleTime")) << "the block first:\n" << text;
  EXPECT_NE(text.find("animationNames_6_3"), std::string::npos);
  CAINode read;
  DynamicString error;
  ASSERT_TRUE(readText(read, text, error)) << static_cast<const char*>(error);
  EXPECT_EQ(read.m_nAnimationCount, 2);
  EXPECT_STREQ(static_cast<const char*>(read.m_aszAnimationNames[1][2]), "sit_down");
  EXPECT_FLOAT_EQ(read.idleTime, 7.5f);
}

TEST_F(AINodeTest, WhoMayUseTheNodeAndWhenItRests) {
  CAINode* node = makeNode();
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(node->setup(error, warnings)) << static_cast<const char*>(error);
  EXPECT_EQ(warnings.getCount(), 0);
  CNodeUser* walker = user("Walker", CVector(10, 0, 0));
  EXPECT_TRUE(node->isAvailable(walker)) << "the defaults take any character";
  EXPECT_FALSE(node->isAvailable(nullptr));
  // The walker's own distance of 10 feet does not matter; what blocks the node is somebody else
  // close to it. The limit lies between the 3 feet tried here and the 4.5 feet tried next.
  CNodeUser* other = user("Other", CVector(3, 0, 0));
  EXPECT_FALSE(node->isAvailable(walker)) << "another character stands 3 feet from it";
  // The character table is not rebuilt after this move, so isAvailable() has to look at the
  // characters' present positions.
  other->setWorldPosition(CVector(4.5f, 0, 0));
  EXPECT_TRUE(node->isAvailable(walker));
  // Both filters must pass. The class list takes alternatives separated by '|', and the name
  // filter takes a trailing '*', so "Walk*" fits "Walker" and "Guard*" does not.
  struct {
    const char* szClasses;
    const char* szNames;
    bool bAvailable;
  } filters[] = {
      {"*", "*", true},          {"CCharacter", "Walk*", true}, {"CCharacter", "Guard*", false},
      {"CProp", "*", false},     {"CProp|CCharacter", "*", true},
  };
  for (const auto& f : filters) {
    SCOPED_TRACE(std::string(f.szClasses) + " " + f.szNames);
    node->allowedClasses = f.szClasses;
    node->filterBaseName = f.szNames;
    EXPECT_EQ(node->isAvailable(walker), f.bAvailable);
  }
  // The filter table showed that "CProp" refuses the walker, so a true answer below can come only
  // from his place in the hero list together with the flag.
  node->allowedClasses = "CProp";
  node->heroCanUseMeFlag = true;
  CActor* const previousHero = gHeroList[0];
  const int previousCount = gHeroCount;
  gHeroList[0] = walker;
  gHeroCount = 1;
  EXPECT_TRUE(node->isAvailable(walker)) << "a hero passes the filters when heroes may use it";
  node->process(0.1f);
  gHeroList[0] = previousHero;
  gHeroCount = previousCount;
  node->allowedClasses = "CCharacter";
  node->heroCanUseMeFlag = false;
  // A completed use rests the node for its idle time; an aborted one frees it.
  node->release(true);
  EXPECT_FALSE(node->isAvailable(walker));
  node->process(4.9f);
  EXPECT_FALSE(node->isAvailable(walker)) << "4.9 of 5 seconds";
  // 4.9 + 0.2 = 5.1 seconds, just past the default idle time of 5.
  node->process(0.2f);
  EXPECT_TRUE(node->isAvailable(walker));
  // The first call starts a new rest and the second cancels it, with no process() between them, so
  // the node is free at once.
  node->release(true);
  node->release(false);
  EXPECT_TRUE(node->isAvailable(walker));
}

// A hero near a node he may use gets its debug marker, a green ball over it, only with the
// "Display AI Node Stage" switch on: in play no marker is drawn.
TEST_F(AINodeTest, AHeroNearANodeShowsItsMarkerOnlyWithTheDebugSwitch) {
  CAINode* node = makeNode();
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(node->setup(error, warnings)) << static_cast<const char*>(error);
  node->heroCanUseMeFlag = true;
  CNodeUser* hero = user("Hero", CVector(10, 0, 0));
  CActor* const previousHero = gHeroList[0];
  const int previousCount = gHeroCount;
  gHeroList[0] = hero;
  gHeroCount = 1;
  for (bool bSwitch : {false, true}) {
    SCOPED_TRACE(bSwitch);
    sGVarDebugAINodeStage = bSwitch;
    // Emptied before each pass, so the count is what this single process() call queued.
    gEd.clearQueuedRenderCalls();
    node->process(0.1f);
    EXPECT_EQ(gEd.getQueuedRenderCallCount(), bSwitch ? 1 : 0);
  }
  // The loop ends with the switch on and a marker queued; both are cleared so that later tests
  // start without them.
  sGVarDebugAINodeStage = false;
  gEd.clearQueuedRenderCalls();
  gHeroList[0] = previousHero;
  gHeroCount = previousCount;
}

TEST_F(AINodeTest, AnimationsCycleAndTheSetupWarnsOfAnUnknownTag) {
  CAINode* node = makeNode(CVector(1, 0, 2));
  for (int i = 0; i < CAINode::kAnimationCount; ++i) node->m_anAnimation[i] = 10 + i;
  std::vector<int> seen;
  // Eight calls over seven slots: the first returns slot 0 with its 10, the seventh slot 6 with
  // its 16, and the eighth wraps round to 10.
  for (int i = 0; i < 8; ++i) seen.push_back(node->getNextAni());
  EXPECT_EQ(seen, (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 10}));
  node->contextDisplayTag = "NO_SUCH_TAG";
  DynamicString error;
  CStrList warnings;
  // An unknown tag is a warning only: setup() still succeeds and leaves the error text for real
  // failures.
  ASSERT_TRUE(node->setup(error, warnings)) << static_cast<const char*>(error);
  ASSERT_EQ(warnings.getCount(), 1);
  EXPECT_STREQ(warnings.get(0), "Bench - Undefined context display tag 'NO_SUCH_TAG'");
  // The node stands at (1, 0, 2), yet the box's upper corner is (0.5, 1, 0.5), so the box is
  // relative to the node and not in world space.
  EXPECT_EQ(node->getBoundingBox().max, CVector(0.5f, 1.0f, 0.5f));
  // The look-at point is in world space: (1, 0, 2) plus 4 feet up and 2 feet along z gives (1, 4,
  // 4).
  expectNear(node->getLookAtPoint(), CVector(1, 4, 4));
  // The look-at controller asks through the actor base.
  CActorBase* base = node;
  // If the node's function only hid the base's instead of overriding it, the check on the node
  // would pass and this one would fail.
  expectNear(base->getLookAtPoint(), CVector(1, 4, 4));
}

}  // namespace

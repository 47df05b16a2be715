// An AI character walking a scripted path in S_GOTO on a small navigation mesh: the keys
// it visits and the script events it fires for each path type and direction, the node
// animations at a key, the awareness a path allows or switches off, a restart on a new
// path, and the faults mended: a key event that destroys the walker, a path without keys,
// and node animations the skeleton lacks.
#include "game/actors/ScriptedPath.h"
#include "game/ai/AICharacter.h"
#include "game/ai/Awareness.h"
#include "tests/game/ai/AICharacterFixture.h"
#include "tests/world/NavCellMesh.h"

#include "core/Address32.h"
#include "core/math/MathUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> s_vecWalkEvents;

uint32_t walkWord(void* block, int n) {
  uint32_t words[2];
  std::memcpy(words, block, sizeof words);
  return words[n];
}
void walkArrived(void* block) { s_vecWalkEvents.push_back("arrived " + std::to_string(walkWord(block, 0))); }
void walkExited(void* block) { s_vecWalkEvents.push_back("exited " + std::to_string(walkWord(block, 0))); }
void walkLeft(void* block) { s_vecWalkEvents.push_back("left " + std::to_string(walkWord(block, 1))); }
// An arrival handler that destroys the walker it is given.
void walkDestroy(void* block) {
  if (CActor* user = static_cast<CActor*>(address32ToPointer(walkWord(block, 1)))) deleteActor(user);
}

class AIGoToTest : public CAICharacterFixture {
 protected:
  void SetUp() override {
    CAICharacterFixture::SetUp();
    CLinePath::initClass(gActorClassRegistry);
    CScriptedPath::initClass(gActorClassRegistry);
    m_poPreviousMesh = gNavMesh;
    m_poMesh = navCellMesh(navSquareCells(24));
    gNavMesh = m_poMesh.get();
    s_vecWalkEvents.clear();
    m_nArrived = static_cast<int>(OstrelVirtualMachine::registerNative(walkArrived, 8));
    m_nExited = static_cast<int>(OstrelVirtualMachine::registerNative(walkExited, 8));
    m_nLeft = static_cast<int>(OstrelVirtualMachine::registerNative(walkLeft, 8));
  }
  void TearDown() override {
    gNavMesh = m_poPreviousMesh;
    m_poMesh.reset();
    CAICharacterFixture::TearDown();
  }
  // A set-up path of the type through the points, every key and the path reporting their
  // events.
  CScriptedPath* path(const std::vector<CVector>& points, int type = CScriptedPath::ePathEnd) {
    CScriptedPath* p = new CScriptedPath;
    p->setName("Path");
    p->m_ePathType = type;
    p->setKeyCount(static_cast<int>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
      CScriptedPath::SScriptedKey* key = p->getScriptedKey(static_cast<int>(i));
      key->position = points[i];
      key->fArriveRadius = 1.0f;
      key->oArrivedEvent.setFunctionAddress(m_nArrived);
      key->oExitedEvent.setFunctionAddress(m_nExited);
    }
    m_poGame->addActorToList(p);
    p->setupUngracefully();
    // Bound after set-up, which binds the path's own command from its text.
    p->m_oEventCommand_OnPathCompleted.setFunctionAddress(m_nLeft);
    return p;
  }
  // Starts the walk of the actor or path from S_AI_IDLE.
  static void goTo(CAITestGrunt* g, CActor* where) {
    g->m_hActor_GoTo = CEntityHandle<CActor>(where);
    g->m_poSM->s(S_GOTO);
  }
  // Frames of the walk, the walker set down on the key it heads for (as its legs would
  // take it there; its chase notices at its next re-plan), until it leaves S_GOTO or the
  // events reach the count.
  void walk(CAITestGrunt* g, size_t nEvents, int nFrames = 300) {
    for (int frame = 0; frame < nFrames && state(g) == S_GOTO && s_vecWalkEvents.size() < nEvents; ++frame) {
      CScriptedPath* p = g->poGetScriptedPath();
      if (p && g->m_eNodePhase == CAICharacter::eNodePhase_Moving) g->setWorldPosition(p->getWKeyPos(g->m_nPathKey));
      step(g);
    }
  }

  CNavMesh* m_poPreviousMesh = nullptr;
  std::unique_ptr<CNavMesh> m_poMesh;
  int m_nArrived = 0, m_nExited = 0, m_nLeft = 0;
};

const std::vector<CVector> kThreeKeys = {CVector(4, 0, 4), CVector(12, 0, 4), CVector(12, 0, 12)};

TEST_F(AIGoToTest, EachPathTypeVisitsItsKeysInOrderWithTheirEvents) {
  const struct {
    const char* szCase;
    int nType, nKeys, nInitialKey, nDirection;
    std::vector<std::string> expected;
    bool bEnds;
  } cases[] = {
      {"one way: done after the last key", CScriptedPath::ePathEnd, 3, 0, 1,
       {"arrived 0", "exited 0", "arrived 1", "exited 1", "arrived 2", "exited 2", "left 1"}, true},
      {"one way, walked backward from the last key", CScriptedPath::ePathEnd, 3, 2, -1,
       {"arrived 2", "exited 2", "arrived 1", "exited 1", "arrived 0", "exited 0", "left 1"}, true},
      {"wrapping: back to the first key", CScriptedPath::ePathWrap, 3, 0, 1,
       {"arrived 0", "exited 0", "arrived 1", "exited 1", "arrived 2", "exited 2", "arrived 0", "exited 0"}, false},
      {"ping-pong of two keys: 0, 1, 0, 1", CScriptedPath::ePathReverse, 2, 0, 1,
       {"arrived 0", "exited 0", "arrived 1", "exited 1", "arrived 0", "exited 0", "arrived 1", "exited 1"}, false},
      {"restarting: the walk begins again at the start key", CScriptedPath::ePathEndState, 3, 0, 1,
       {"arrived 0", "exited 0", "arrived 1", "exited 1", "arrived 2", "exited 2", "left 0", "arrived 0", "exited 0"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    s_vecWalkEvents.clear();
    const std::vector<CVector> keys(kThreeKeys.begin(), kThreeKeys.begin() + c.nKeys);
    CScriptedPath* p = path(keys, c.nType);
    p->m_nInitialKey = c.nInitialKey;
    p->m_eInitialDirection = c.nDirection;
    CAITestGrunt* g = grunt(S_AI_IDLE, CVector(8, 0, 8));
    goTo(g, p);
    ASSERT_EQ(state(g), S_GOTO);
    EXPECT_EQ(g->m_hTargetActor.ptr(), nullptr) << "a path is no actor to chase";
    walk(g, c.expected.size());
    EXPECT_EQ(s_vecWalkEvents, c.expected);
    EXPECT_EQ(state(g) != S_GOTO, c.bEnds);
    if (c.bEnds) {
      EXPECT_EQ(g->poGetScriptedPath(), nullptr) << "the completed path is let go";
    }
  }
}

TEST_F(AIGoToTest, AKeysNodeAnimationsPlayInTurnWhileTheWalkerTurnsToTheKey) {
  CScriptedPath* p = path(kThreeKeys);
  CScriptedPath::SScriptedKey* key = p->getScriptedKey(1);
  key->szOneShotAnimOnEnter = "throw";
  key->szLoopAnim = "walk";
  key->fLoopAnimTimer = 0.5f;
  key->szOneShotAnimOnExit = "thrown";
  key->bOrientToKey = true;
  key->orient = CEulerAngles(0.0f, 0.5f * kPi, 0.0f);
  key->fMovementScale = 0.5f;
  s_oAITestTweaks.fTurnSpeedMax = 3600.0f;
  CAITestGrunt* g = grunt(S_AI_IDLE, CVector(4, 0, 4));
  goTo(g, p);
  // The phases met at key 1, with the animation each plays.
  std::vector<std::string> phases;
  float fLoopSeconds = 0.0f;
  for (int frame = 0; frame < 300 && state(g) == S_GOTO && g->m_nPathKey < 2; ++frame) {
    if (g->m_nPathKey == 1 && g->m_eNodePhase == CAICharacter::eNodePhase_Moving) {
      EXPECT_FLOAT_EQ(g->getSpeedForAdvanceAnimation(), 0.5f) << "toward the key at its movement scale";
    }
    if (g->m_eNodePhase == CAICharacter::eNodePhase_Loop) fLoopSeconds += 1.0f / 30.0f;
    if (g->m_eNodePhase != CAICharacter::eNodePhase_Moving) {
      EXPECT_EQ(g->getSpeedForAdvanceAnimation(), 1.0f) << "node animations at their own speed";
      const std::string now = std::to_string(g->m_eNodePhase) + " " + g->m_modelInstance.szAnimation_GetAnimationCurrent(0);
      if (phases.empty() || phases.back() != now) phases.push_back(now);
    }
    CScriptedPath* walked = g->poGetScriptedPath();
    if (walked && g->m_eNodePhase == CAICharacter::eNodePhase_Moving) g->setWorldPosition(walked->getWKeyPos(g->m_nPathKey));
    step(g);
    g->applyDeltaHeading();  // the turn asked for, as the character's frame makes it
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"1 throw", "2 walk", "3 thrown"}));
  EXPECT_NEAR(fLoopSeconds, 0.5f, 2.0f / 30.0f) << "the looping animation runs out its timer";
  EXPECT_EQ(g->m_nPathKey, 2) << "then on to the next key";
  EXPECT_NEAR(g->getOrientation().heading, 0.5f * kPi, 1e-3f) << "turned to the key's heading while there";
}

TEST_F(AIGoToTest, APathMaySwitchTheAwarenessOffOrEndTheWalkWhenTheWalkerNotices) {
  CAITestGrunt* hero = grunt(S_AI_IDLE, CVector(20, 0, 20));
  for (const bool bAllow : {false, true}) {
    SCOPED_TRACE(bAllow ? "awareness allowed" : "awareness off");
    CScriptedPath* p = path(kThreeKeys);
    p->m_mAwarenessFlags = bAllow ? 1u : 0u;
    CAITestGrunt* g = grunt(S_AI_IDLE, CVector(4, 0, 4));
    g->m_poAwareness = new CAwareness;
    g->m_poAwareness->init(g, 0, false, nullptr, "d_head", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr);
    warnings([&] { g->vBrainSet(CAICharacter::kBrainPassive); });
    goTo(g, p);
    EXPECT_EQ(g->bWalkingPathWithoutAwareness(), !bAllow);
    s_vecWalkEvents.clear();
    if (bAllow) {
      ASSERT_TRUE(g->m_poAwareness->bForceTrack(hero, CAwareness::eSense_Sight));
      step(g);
      EXPECT_NE(state(g), S_GOTO) << "a passive walker that noticed something breaks off";
      EXPECT_EQ(s_vecWalkEvents, (std::vector<std::string>{"left 0"})) << "the path hears it was left unfinished";
    } else {
      // What it remembers is dropped; its frame perceives nothing while it walks.
      ASSERT_TRUE(g->m_poAwareness->bTrackPosition(CVector(20, 0, 20), CAwareness::eSense_Sight));
      step(g);
      EXPECT_EQ(state(g), S_GOTO);
      CVector remembered;
      EXPECT_FALSE(g->m_poAwareness->bGetMostRecentPos(remembered)) << "the walk keeps the walker unaware";
    }
  }
}

TEST_F(AIGoToTest, ASecondPathGivenWhileWalkingRestartsTheWalkOnIt) {
  CScriptedPath* first = path(kThreeKeys);
  CScriptedPath* second = path({CVector(20, 0, 2), CVector(20, 0, 10)});
  second->m_bSnapToStartKey = true;
  second->getScriptedKey(0)->orient = CEulerAngles(0.0f, -0.25f * kPi, 0.0f);
  CAITestGrunt* g = grunt(S_AI_IDLE, CVector(4, 0, 4));
  goTo(g, first);
  walk(g, 2);
  g->vGoToActor(second);
  EXPECT_EQ(state(g), S_GOTO);
  EXPECT_EQ(g->poGetScriptedPath(), second);
  EXPECT_EQ(g->m_nPathKey, 0);
  const CVector at = g->getWorldPosition();
  EXPECT_FLOAT_EQ(at.x, 20.0f) << "snapped onto the new start key";
  EXPECT_FLOAT_EQ(at.z, 2.0f);
  EXPECT_NEAR(g->getOrientation().heading, -0.25f * kPi, 1e-4f);
  EXPECT_EQ(s_vecWalkEvents, (std::vector<std::string>{"arrived 0", "exited 0", "left 0"}))
      << "the first path hears it was left";
}

TEST_F(AIGoToTest, AWalkerDestroyedByAKeyEventIsNotReadAfterwards) {
  CScriptedPath* p = path(kThreeKeys);
  p->getScriptedKey(1)->oArrivedEvent.setFunctionAddress(
      static_cast<int>(OstrelVirtualMachine::registerNative(walkDestroy, 8)));
  CAITestGrunt* g = grunt(S_AI_IDLE, CVector(4, 0, 4));
  const CEntityHandle<CActor> hWalker(g);
  goTo(g, p);
  // The state's frame, as the machine runs it; the sanitizer proves the walking code reads
  // nothing of the freed walker.
  for (int frame = 0; frame < 100 && hWalker.ptr(); ++frame) {
    g->setWorldPosition(p->getWKeyPos(g->m_nPathKey));
    g->vProcessState(1.0f / 30.0f);
  }
  EXPECT_EQ(hWalker.ptr(), nullptr);
  EXPECT_EQ(s_vecWalkEvents, (std::vector<std::string>{"arrived 0", "exited 0"}));
}

TEST_F(AIGoToTest, BadPathsAreReportedAndNotWalked) {
  // A path without keys has nothing to walk: the state ends.
  CScriptedPath* empty = path({});
  CAITestGrunt* g = grunt(S_AI_IDLE, CVector(4, 0, 4));
  std::string text = warnings([&] { goTo(g, empty); });
  EXPECT_NE(text.find("path Path has no keys"), std::string::npos) << text;
  step(g);
  EXPECT_NE(state(g), S_GOTO);

  // Node animations the skeleton lacks, and a loop without time, are reported and skipped.
  const struct {
    const char* szEnter;
    const char* szLoop;
    float fLoopTime;
    const char* szExit;
    const char* szMove;
    const char* szMessage;
  } cases[] = {
      {"nosuch", "", 0.0f, "", "", "missing one shot animation nosuch in dfm figure.bfm, for path Path at node 0"},
      {"", "nosuch", 1.0f, "", "", "missing looped animation nosuch"},
      {"", "", 0.0f, "nosuch", "", "missing exit animation nosuch"},
      {"", "walk", 0.0f, "", "", "Animation loop timer is <= 0 for path Path at node 0"},
      {"", "", 0.0f, "", "nosuch", "vStateSetup_GoTo() Actor Grunt missing movement animation nosuch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szMessage);
    CScriptedPath* p = path(kThreeKeys);
    CScriptedPath::SScriptedKey* key = p->getScriptedKey(0);
    key->szOneShotAnimOnEnter = c.szEnter;
    key->szLoopAnim = c.szLoop;
    key->fLoopAnimTimer = c.fLoopTime;
    key->szOneShotAnimOnExit = c.szExit;
    key->szEnterMovementAnim = c.szMove;
    CAITestGrunt* walker = grunt(S_AI_IDLE, CVector(4, 0, 4));
    text = warnings([&] { goTo(walker, p); });
    EXPECT_NE(text.find(c.szMessage), std::string::npos) << text;
    EXPECT_EQ(walker->m_anNodeAnimation[0], -1);
    EXPECT_EQ(walker->m_anNodeAnimation[1], -1);
    EXPECT_EQ(walker->m_anNodeAnimation[2], -1);
    s_vecWalkEvents.clear();
    walk(walker, 2);
    EXPECT_EQ(s_vecWalkEvents, (std::vector<std::string>{"arrived 0", "exited 0"})) << "the key is passed through";
  }
}

}  // namespace

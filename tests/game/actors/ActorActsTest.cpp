// What an actor did, for the closing report: its acts in words on one line, a class's own
// words after them, a class counting each acting actor once, the moves a frame's place
// change makes, and a class counting what its factory made.
#include "core/CString.h"
#include "core/String.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/actors/ActorActs.h"
#include "tests/game/actors/TestActors.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// A class with words of its own: a gun's "manned" count.
class CMannedTestActor : public CTestActor {
 public:
  void vReportActs(String& line) const override { line += FastString(" manned %d", m_nManned); }
  int m_nManned = 0;
};

class ActorActs : public ::testing::Test {
 protected:
  void SetUp() override { CTestActor::initClass(); }
  template <class T = CTestActor>
  T* make(const char* name) {
    T* actor = new T;
    actor->setName(name);
    m_actors.emplace_back(actor);
    return actor;
  }
  static std::string text(const CActor& actor) {
    DynamicString line;
    if (!actor.bActsText(line)) return "(nothing)";
    return static_cast<const char*>(line);
  }
  CTestGame m_game;
  std::vector<std::unique_ptr<CActor>> m_actors;
};

TEST_F(ActorActs, EachActDoneIsSaidInOneOrderOnTheActorsLine) {
  struct SCase {
    std::vector<std::pair<EActorAct, int>> acts;
    const char* expected;
  };
  const SCase cases[] = {
      {{}, "(nothing)"},
      {{{eActAttacked, 0}, {eActFired, -2}}, "(nothing)"},
      {{{eActTriggered, 1}, {eActAttacked, 2}, {eActMoved, 1}, {eActAttacked, 1}},
       "Acted Crate CTestActor attacked 3 moved 1 triggered 1"},
      {{{eActSpawned, 4}, {eActBlew, 1}, {eActFired, 2}}, "Acted Crate CTestActor fired 2 blew 1 spawned 4"},
      {{{eActHeld, 1}, {eActSounded, 2}, {eActShowed, 3}, {eActBlocked, 1}, {eActMoved, 5}},
       "Acted Crate CTestActor moved 5 showed 3 sounded 2 blocked 1 held 1"},
  };
  for (const SCase& c : cases) {
    CTestActor* actor = make("Crate");
    for (const auto& act : c.acts) actor->vNoteAct(act.first, act.second);
    EXPECT_EQ(text(*actor), c.expected);
  }
}

TEST_F(ActorActs, AClassesOwnWordsFollowTheCommonOnesAndOnlyForAnActorThatActed) {
  CMannedTestActor* gun = make<CMannedTestActor>("Gun");
  gun->m_nManned = 2;
  EXPECT_EQ(text(*gun), "(nothing)") << "manned but never fired: it did nothing the report counts";
  gun->vNoteAct(eActFired, 14);
  EXPECT_EQ(text(*gun), "Acted Gun CTestActor fired 14 manned 2");
}

TEST_F(ActorActs, TheClassCountsEachActingActorOnce) {
  const CEntityClassType* type = &CTestActor::registryEntry();
  const int before = nActorClassActed(type);
  CTestActor* first = make("First");
  CTestActor* second = make("Second");
  first->vNoteAct(eActAttacked);
  first->vNoteAct(eActMoved, 5);
  first->vNoteAct(eActAttacked);
  EXPECT_EQ(nActorClassActed(type), before + 1);
  second->vNoteAct(eActMoved, 0);
  EXPECT_EQ(nActorClassActed(type), before + 1) << "no act, no count";
  second->vNoteAct(eActSpawned);
  EXPECT_EQ(nActorClassActed(type), before + 2);
}

TEST_F(ActorActs, AFrameMovesTheActorOnlyWhenItsPlaceChangedBeyondSettling) {
  CTestActor* actor = make("Walker");
  actor->setWorldPosition(CVector(5.0f, 0.0f, 5.0f));
  actor->vNoteMotion();
  EXPECT_EQ(actor->nGetActs(eActMoved), 0) << "the first frame only notes where it stands";
  actor->setWorldPosition(CVector(5.005f, 0.0f, 4.995f));
  actor->vNoteMotion();
  EXPECT_EQ(actor->nGetActs(eActMoved), 0) << "settling by less than a hundredth of a foot";
  for (float y : {0.5f, 1.0f, 1.0f, 0.0f}) {
    actor->setWorldPosition(CVector(5.0f, y, 5.0f));
    actor->vNoteMotion();
  }
  EXPECT_EQ(actor->nGetActs(eActMoved), 3) << "three frames changed its place, one did not";
  // Turned where it stands, as a spinner does.
  const CVector place(5.0f, 0.0f, 5.0f);
  const CEulerAngles turned(0.0f, 0.5f, 0.0f);
  actor->setPosEulerAngles(&place, &turned);
  actor->vNoteMotion();
  EXPECT_EQ(actor->nGetActs(eActMoved), 4);
}

TEST_F(ActorActs, TheFactoryCountsWhatItMakesAndNotWhatItCannot) {
  CEntityClassTypeRegistry registry(4);
  CEntityClassType& type = CTestActor::registryEntry();
  const int before = type.getCreatedCount();
  DynamicString error;
  std::unique_ptr<CEntity> made(registry.createByClassType(&type, error));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(type.getCreatedCount(), before + 1);
  const int abstractBefore = CActor::registryEntry().getCreatedCount();
  EXPECT_EQ(registry.createByClassType(&CActor::registryEntry(), error), nullptr);
  EXPECT_EQ(CActor::registryEntry().getCreatedCount(), abstractBefore);
}

}  // namespace

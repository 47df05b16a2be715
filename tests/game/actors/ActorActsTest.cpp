// What an actor did, for the closing report: its acts in words on one line, a class's own
// words after them, each kind's job, a class counting each actor that did its job once, a
// strike shared by what struck, its weapon and its wielder, the moves a frame's place change
// makes, and a class counting what its factory made.
#include "core/CString.h"
#include "core/String.h"
#include "entity/EntityClassTypeRegistry.h"
#include "actors/Spinner.h"
#include "actors/Trigger.h"
#include "game/actors/ActorActs.h"
#include "game/actors/Boat.h"
#include "game/actors/MovingPlatform.h"
#include "game/enemies/Kolrath.h"
#include "game/enemies/POW.h"
#include "game/enemies/ScriptedCharacter.h"
#include "game/hero/Harvik.h"
#include "game/hero/Shield.h"
#include "game/props/ExplosivePhysicsObject.h"
#include "game/props/FallingPhysicsObject.h"
#include "game/props/FlyingCameraHero.h"
#include "game/props/MountableActor.h"
#include "game/props/PickupKinds.h"
#include "game/weapons/AreaOfEffectKinds.h"
#include "game/weapons/BeamKinds.h"
#include "game/weapons/DisarmableGuns.h"
#include "game/weapons/MeleeWeapons.h"
#include "game/weapons/ShotKinds.h"
#include "game/weapons/ShotKolrath.h"
#include "game/weapons/TurretKinds.h"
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

TEST_F(ActorActs, TheClassCountsEachActorThatDidItsJobOnce) {
  // A plain placed actor's job is what its class notes of itself (a trigger set off, a
  // spawn): moving about, attacking or firing is no job of its.
  const CEntityClassType* type = &CTestActor::registryEntry();
  const int before = nActorClassActed(type);
  CTestActor* first = make("First");
  CTestActor* second = make("Second");
  first->vNoteAct(eActTriggered);
  first->vNoteAct(eActMoved, 5);
  first->vNoteAct(eActTriggered);
  EXPECT_EQ(nActorClassActed(type), before + 1);
  EXPECT_TRUE(first->bDidJob());
  second->vNoteAct(eActMoved, 3);
  second->vNoteAct(eActAttacked);
  second->vNoteAct(eActFired, 2);
  EXPECT_EQ(nActorClassActed(type), before + 1) << "it moved, attacked and fired: none of it its job";
  EXPECT_FALSE(second->bDidJob());
  EXPECT_TRUE(second->bHasActed()) << "what it did is still said on its line";
  second->vNoteAct(eActSpawned, 0);
  EXPECT_EQ(nActorClassActed(type), before + 1) << "no act, no count";
  second->vNoteAct(eActSpawned);
  EXPECT_EQ(nActorClassActed(type), before + 2);
}

// Each kind's job, read through the class's ancestors: a kind is for what it does, and the
// other things it does on its way (a shot's flight, a gun's firing, a pickup's drift, a
// fighter's walk) are not its job.
TEST_F(ActorActs, EachKindsJobIsItsOwnAct) {
  struct SCase {
    CEntityClassType& type;
    std::vector<EActorAct> job;
    std::vector<EActorAct> notJob;
  };
  const SCase cases[] = {
      {CMP40Shot::registryEntry(), {eActHit}, {eActMoved, eActBlocked}},
      {CShotKolrath::registryEntry(), {eActHit}, {eActMoved}},
      {CMP40::registryEntry(), {eActHit}, {eActFired, eActMoved, eActAttacked}},
      {CMeleeHarvik::registryEntry(), {eActHit}, {eActMoved}},
      {CBeamDrevlin::registryEntry(), {eActHit}, {eActMoved}},
      {CMachineTurret::registryEntry(), {eActHit}, {eActAttacked, eActFired}},
      {CMountableActor::registryEntry(), {eActHit}, {eActFired}},
      {CShield::registryEntry(), {eActHit, eActBlocked}, {eActMoved}},
      {CAreaOfEffect_Mortar::registryEntry(), {eActBlew}, {eActMoved}},
      {CExplosivePhysicsObject::registryEntry(), {eActBlew}, {eActMoved, eActTriggered}},
      {CPickupHealth::registryEntry(), {eActCollected}, {eActMoved, eActTriggered}},
      {CKolrath::registryEntry(), {eActAttacked}, {eActMoved, eActFired, eActBlocked}},
      {CHarvik::registryEntry(), {eActAttacked}, {eActMoved, eActFired}},
      {CScriptedCharacter::registryEntry(), {eActMoved}, {eActAttacked}},
      {CPOW::registryEntry(), {eActTriggered}, {eActMoved}},
      {CSpinner::registryEntry(), {eActMoved}, {}},
      {CMovingPlatform::registryEntry(), {eActMoved}, {}},
      {CFallingPhysicsObject::registryEntry(), {eActMoved}, {}},
      {CBoat::registryEntry(), {eActMoved}, {}},
      {CFlyingCameraHero::registryEntry(), {eActMoved, eActTriggered}, {}},
      {CTrigger::registryEntry(), {eActTriggered}, {eActMoved, eActAttacked}},
      {CBeamVexlerSpotlight::registryEntry(), {eActShowed}, {eActHit, eActMoved}},
  };
  for (const SCase& c : cases) {
    const unsigned job = nActorJobActs(&c.type);
    for (EActorAct act : c.job) EXPECT_NE(job & (1u << act), 0u) << c.type.getName() << " act " << act;
    for (EActorAct act : c.notJob) EXPECT_EQ(job & (1u << act), 0u) << c.type.getName() << " act " << act;
  }
  DynamicString text;
  vAppendJobText(nActorJobActs(&CShield::registryEntry()), text);
  EXPECT_STREQ(static_cast<const char*>(text), "blocked or hit");
}

TEST_F(ActorActs, AStrikeIsTheStrikersAndItsWeaponsHitAndItsWieldersAttack) {
  CTestActor* shot = make("Shot");
  CTestActor* gun = make("Gun");
  CTestActor* gunman = make("Gunman");
  CActor::vNoteStrike(shot, gun, gunman);
  EXPECT_EQ(text(*shot), "Acted Shot CTestActor hit 1");
  EXPECT_EQ(text(*gun), "Acted Gun CTestActor hit 1");
  EXPECT_EQ(text(*gunman), "Acted Gunman CTestActor attacked 1");
  // A blow is its weapon's own strike (no launcher); a turret fires its own shots and is
  // its own wielder; any of them may be gone.
  CTestActor* fist = make("Fist");
  CActor::vNoteStrike(fist, nullptr, gunman);
  CActor::vNoteStrike(shot, gun, gun);
  CActor::vNoteStrike(nullptr, nullptr, nullptr);
  EXPECT_EQ(text(*fist), "Acted Fist CTestActor hit 1");
  EXPECT_EQ(text(*shot), "Acted Shot CTestActor hit 2");
  EXPECT_EQ(text(*gun), "Acted Gun CTestActor hit 2") << "counted once for the strike though it launched and wielded";
  EXPECT_EQ(text(*gunman), "Acted Gunman CTestActor attacked 2");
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

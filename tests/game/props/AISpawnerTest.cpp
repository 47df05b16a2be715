// The AI spawner: the enemy class from the key's actor type, what each enemy is handed,
// the alert methods, and enemies stuck in the safety trigger behind a closing door.
#include "game/props/AISpawner.h"

#include "actors/Trigger.h"
#include "actors/CharacterBase.h"
#include "game/actors/BCCharacter.h"
#include "game/ai/AICharacter.h"
#include "game/ai/Awareness.h"
#include "game/flow/SMTables.h"
#include "game/props/DoorActor.h"
#include "tests/game/props/ScriptNullCall.h"
#include "tests/StandInClasses.h"
#include "tests/game/props/SpawnerFixture.h"

namespace {

// An enemy class of the list, set up as a plain actor with an awareness, idling on the
// standard machine (an alert reaches an enemy whose machine takes it).
class CTrumboltZododiForTest : public CAICharacter {
 public:
  CTrumboltZododiForTest() {
    setBoundingBox(CBoundingBox3D(CVector(-1, 0, -1), CVector(1, 2, 1)));
    // setup() uses m_poSM without a check, so the machine has to exist from construction on.
    m_poSM = new SM_Character;
  }
  static CEntity* create() { return new CTrumboltZododiForTest; }
  // The static is built on the first call, so it needs no particular order among global objects.
  // The class name given here is the one the spawner tests compare against, and CAICharacter's
  // entry is passed as the parent.
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CTrumboltZododi", &CTrumboltZododiForTest::create, &fileVersion, 1,
                                 &CAICharacter::registryEntry(), sizeof(CTrumboltZododiForTest), nullptr);
    return type;
  }
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // The qualified call goes straight to CActor::setup, so the setups of the classes between are
  // not run. If it fails, neither the awareness nor the machine is touched.
  bool setup(String& error, CStrList& warnings) override {
    if (!CActor::setup(error, warnings)) return false;
    if (!m_poAwareness) {
      m_poAwareness = new CAwareness;
      m_poAwareness->init(this, 0, false, nullptr, "d_head", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr);
    }
    m_poSM->setup(error, warnings);
    m_poSM->m_pOwner = this;
    // Written after the machine's own setup, so idle is the state that stands when the spawner
    // hands the enemy over.
    m_poSM->m_eCurrentState = S_AI_IDLE;
    return true;
  }
};
int CTrumboltZododiForTest::fileVersion = 1;

// A watched door whose state the test sets: 1 closed (S_STATE0), 0 open (S_STATE2).
class CWatchedDoorForTest : public CDoorActor {
 public:
  // Writes the state directly instead of asking for a move, so the door counts as open or closed
  // at once, with no frames in between.
  void setClosed(bool bClosed) { stateMachine().m_eCurrentState = bClosed ? S_STATE0 : S_STATE2; }
};

class AISpawnerTest : public SpawnerFixture {
 protected:
  // The game's armoured enemy bears the stand-in's name: spawners here make the stand-in.
  CStandInClasses m_oStandIns{&CTrumboltZododiForTest::registryEntry()};
  // Runs the base fixture first, then registers the classes with parents ahead of the classes
  // built on them. The closing-door test calls this again for each case, so everything here has to
  // stand being repeated within one test.
  void SetUp() override {
    SpawnerFixture::SetUp();
    CCharacterBase::initClass(gActorClassRegistry);
    CCharacter::initClass(gActorClassRegistry);
    CBCCharacter::initClass(gActorClassRegistry);
    CAICharacter::initClass(gActorClassRegistry);
    CSpawnerAI::initClass(gActorClassRegistry);
    CTrumboltZododiForTest::registryEntry().registerClass(gActorClassRegistry);
  }
  // Keys of actor type 3 along x, not yet set up.
  CSpawnerAI* makeAISpawner(int keys) {
    CSpawnerAI* s = makeSpawner<CSpawnerAI>(keys, "AnyName");
    for (int i = 0; i < keys; ++i) s->getSpawnerAIKey(i)->nActorType = 3;
    return s;
  }
  // Gives null both for a key without an actor and for an actor that is not a CAICharacter.
  CAICharacter* enemy(CSpawnerAI* s, int key) { return dynamic_cast<CAICharacter*>(s->poGetActor(key)); }
};

// Key 0 keeps type 3 under the name "AnyName"; key 1 has type 0 and carries the class name itself.
// Both must give the same class, so type 3 disregards the name while type 0 goes by it.
TEST_F(AISpawnerTest, ActorTypeThreeSpawnsTheTrumboltWhateverTheKeyIsNamed) {
  CSpawnerAI* s = makeAISpawner(2);
  s->getSpawnerAIKey(1)->nActorType = 0;
  s->getSpawnerAIKey(1)->keyName = "CTrumboltZododi";
  s->getSpawnerAIKey(0)->nWeapon = 4;
  s->getSpawnerAIKey(0)->nInitialAIMode = 2;
  ASSERT_TRUE(setUp(s));
  s->vActivate();
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(enemy(s, i), nullptr) << i;
    EXPECT_STREQ(enemy(s, i)->getClassType()->getName(), "CTrumboltZododi");
  }
  EXPECT_EQ(enemy(s, 0)->m_eWeaponPreset, 4);
  EXPECT_EQ(enemy(s, 0)->m_eAIModeInitial, 2);
  // Key 1's weapon was left alone, so a 4 here would mean that key 0's value had leaked over.
  EXPECT_EQ(enemy(s, 1)->m_eWeaponPreset, 0);
}

TEST_F(AISpawnerTest, TheAlertedAnimationComesFromTheSpawnerUnlessTheKeysAreUsed) {
  for (bool bUseKey : {false, true}) {
    SCOPED_TRACE(bUseKey);
    CSpawnerAI* s = makeAISpawner(2);
    s->m_bAlertedAnimUseKey = bUseKey;
    // The spawner's value is the opposite of key 0's, so key 0's enemy shows which of the two was
    // used: false from the spawner, true from the key. That is why the expectation below compares
    // with bUseKey itself.
    s->m_bPlayAlertedAnim = false;
    s->getSpawnerAIKey(0)->bPlayAlertedAnim = true;
    s->getSpawnerAIKey(1)->bPlayAlertedAnim = false;
    ASSERT_TRUE(setUp(s));
    s->vActivate();
    EXPECT_EQ(enemy(s, 0)->m_bPlayAlertedAnim, bUseKey);
    EXPECT_FALSE(enemy(s, 1)->m_bPlayAlertedAnim);
    s->vKill();
  }
}

TEST_F(AISpawnerTest, AlertingReachesEveryEnemy) {
  CSpawnerAI* s = makeAISpawner(2);
  ASSERT_TRUE(setUp(s));
  s->vActivate();
  // Checked before the alert, so that the true answers afterwards can only come from vAlert.
  EXPECT_FALSE(s->bAnyAlerted());
  s->vAlert(s);
  EXPECT_TRUE(s->bAlerted(0));
  EXPECT_TRUE(s->bAlerted(1));
  EXPECT_TRUE(s->bAnyAlerted());
  EXPECT_FALSE(s->bAlerted(7)) << "a key outside the keys";
}


// An enemy in the trigger goes only when the door closes after having been open since activation.
// Closed, closed removes nothing; closed, open, closed removes the enemy on the third frame.
TEST_F(AISpawnerTest, EnemiesStuckBehindAClosingDoorGoSilently) {
  const struct {
    const char* name;
    bool bClosedAtActivation;
    std::vector<bool> doorClosed;  // one frame each
    bool removed;
  } cases[] = {
      {"the door closes while they stand in the trigger", false, {false, true}, true},
      {"closed at activation: nothing until it opens", true, {true, true}, false},
      {"closed at activation, then opened and closed", true, {true, false, true}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTrigger* trigger = new CTrigger;
    trigger->setName("Safety");
    trigger->setBoundingBox(CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 3, 1)));
    trigger->setPosEulerAngles(&kZeroVector, &kZeroEulerAngles);
    m_game.addActorToList(trigger);
    CWatchedDoorForTest* door = new CWatchedDoorForTest;
    door->setName("Door");
    m_game.addActorToList(door);
    // Set before vActivate, because the cases differ in what the spawner finds at that moment.
    door->setClosed(c.bClosedAtActivation);
    CSpawnerAI* s = makeAISpawner(2);
    s->m_hActor_SafetyTrigger = CEntityHandle<CActor>(trigger);
    s->m_hActor_Door = CEntityHandle<CActor>(door);
    ASSERT_TRUE(setUp(s));
    s->vActivate();
    // Both pointers are taken before any frame runs. Key 0 may give null later, and key 1 must
    // still give this very actor, not a replacement.
    CActor* inside = s->poGetActor(0);
    CActor* outside = s->poGetActor(1);
    ASSERT_TRUE(trigger->containsActor(inside));
    ASSERT_FALSE(trigger->containsActor(outside));
    for (bool bClosed : c.doorClosed) {
      door->setClosed(bClosed);
      // No time passes in these frames, so the outcome rests on the door and the trigger alone.
      s->process(0.0f);
    }
    EXPECT_EQ(s->poGetActor(0) == nullptr, c.removed);
    EXPECT_EQ(s->poGetActor(1), outside);
    EXPECT_TRUE(spawnerEvents().empty()) << "no OneDone, no AllDone";
    EXPECT_TRUE(s->bActive());
    // Gives each case a fresh game. The framework's own SetUp and TearDown enclose the loop, so
    // this pair in this order keeps the calls balanced, also when an ASSERT leaves the test early.
    TearDown();
    SetUp();
  }
}

TEST_F(AISpawnerTest, AnActorTypeOutsideTheListRefusesTheSetUp) {
  CSpawnerAI* s = makeAISpawner(2);
  // 9 is the first value past the range. It sits on the second key, so the message must name the
  // key at fault and not just the first one.
  s->getSpawnerAIKey(1)->nActorType = 9;
  std::string message;
  EXPECT_FALSE(setUp(s, &message));
  EXPECT_NE(message.find("key 1 has ActorType 9 outside 0..8"), std::string::npos) << message;
  // A class nothing registered is refused the same way (every class the list names is in
  // the game, so the key names one by its own name).
  CSpawnerAI* unknown = makeAISpawner(1);
  unknown->getSpawnerAIKey(0)->nActorType = 0;
  unknown->getSpawnerAIKey(0)->keyName = "CNoSuchEnemy";
  EXPECT_FALSE(setUp(unknown, &message));
  EXPECT_NE(message.find("'CNoSuchEnemy'"), std::string::npos) << message;
}

TEST_F(AISpawnerTest, ScriptMethodsOnNothingReportTheirNames) {
  const char* const keys[][2] = {
      {"void CSpawnerAI::vAlert{@CSpawnerAI}(@CActor)", "CSpawnerAI::vAlert - called on NULL object"},
      {"bool CSpawnerAI::bAlerted{@CSpawnerAI}(int)", "CSpawnerAI::bAlerted - called on NULL object"},
      {"bool CSpawnerAI::bAnyAlerted{@CSpawnerAI}()", "CSpawnerAI::bAnyAlerted - called on NULL object"},
  };
  expectNullCallMessages(keys);
}

}  // namespace

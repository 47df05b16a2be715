// The six small switches: the relic chest restored dead, the toggle button's damage rules
// and timer restart, the dispenser's first hit, the armoured case's protection.
#include "game/props/MultiStateSwitchKinds.h"

#include "game/props/PickupKinds.h"

#include "game/flow/PersistentData.h"
#include "game/flow/SMTables.h"
#include "io/MemoryStream.h"
#include "tests/game/props/PropFixture.h"

namespace {

class SwitchKindsTest : public CPropFixture {
 protected:
  void SetUp() override {
    CPropFixture::SetUp();
    m_disc.write("skeletal/switch.skb", writeSkeletonFile(switchSkeletonFile(kEverySwitchAnimation)));
    m_disc.write("skeletal/switch.bfm", writeDeformableModel(switchModelFile()));
    m_disc.write("animations/second.ani", writeAnimationFile(gameModelFrames(31, false)));
    // Base classes are registered ahead of the kinds derived from them. The two pickup classes are
    // there for the relic an opened chest throws, which its test finds by class name.
    CAnimatedActor::initClass(gActorClassRegistry);
    CMultiStateSwitch::initClass(gActorClassRegistry);
    for (auto init : {&CFloorLever::initClass, &CRelicChest::initClass, &CToggleTimerButton::initClass,
                      &CPressurePlate::initClass, &CArmoredCase::initClass, &CDispenser::initClass})
      init(gActorClassRegistry);
    CPickup::initClass(gActorClassRegistry);
    CPickupRelic::initClass(gActorClassRegistry);
    // The game's data is reached through this global pointer, so the test points it at data of its
    // own and keeps the old value for TearDown.
    m_poPreviousData = gPersistentData;
    gPersistentData = &m_oData;
    m_oData.m_eCurrentLevel = static_cast<ELevel>(2);
  }
  void TearDown() override {
    // The level goes first, while the pointer still leads to this test's data; restoring the
    // pointer earlier would unload the actors under other data.
    m_poGame->unloadLevel();
    gPersistentData = m_poPreviousData;
    CPropFixture::TearDown();
  }

  // A kind made by its factory on the test lever's model, its death event recorded, in the
  // game's list, not yet set up.
  template <class T>
  T* make() {
    T* s = static_cast<T*>(T::create());
    s->setName("Kind");
    s->modelFileName = "switch.bfm";
    // A signature that the fixture's recorder answers: the dispenser test sees it in
    // switchEvents() as kRecordOne.
    s->DeathEvent.setData("void switchRecord1(int,int)");
    m_poGame->addActorToList(s);
    return s;
  }
  template <class T>
  T* started(T* s) {
    // Fields such as m_nInitialState have to be set before this call. The update of zero seconds
    // starts the state machine without letting time pass.
    setUpSwitch(s);
    s->process(0.0f);
    return s;
  }
  static void setUpSwitch(CMultiStateSwitch* s) {
    DynamicString error;
    CStrList warnings;
    // A fatal check needs a function that returns nothing, and it ends this helper alone: the
    // calling test runs on.
    ASSERT_TRUE(s->setup(error, warnings)) << static_cast<const char*>(error);
  }
  static SDamageInfo shot(EDamageType type, float strength = 20.0f) {
    SDamageInfo damage;
    damage.reset();
    damage.damageType = type;
    damage.strength = strength;
    return damage;
  }
  static void run(CMultiStateSwitch* s, float seconds) {
    // The small margin absorbs rounding in the summed frame times, which could otherwise add a
    // frame.
    for (float t = 0.0f; t < seconds - 1e-4f; t += kFrame) {
      s->process(kFrame);
      s->processAutonomy(kFrame);
    }
  }
  static void runUntil(CMultiStateSwitch* s, EState state) {
    // The limit of 300 frames turns a switch that gets stuck into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 300 && s->eGetCurrentState() != state; ++i) run(s, kFrame);
    ASSERT_EQ(s->eGetCurrentState(), state);
  }

  CPersistentData m_oData;
  CPersistentData* m_poPreviousData = nullptr;
};

TEST_F(SwitchKindsTest, ARelicChestWhoseRelicWasTakenComesBackDeadAndSilent) {
  CRelicChest* original = started(make<CRelicChest>());
  COutStreamMemory out;
  original->saveState(out);
  // The order matters: the state is saved from a chest that is not dead, and the relic is marked
  // as taken afterwards. So the death seen below comes from the level's data and not from the
  // saved bytes.
  m_oData.vSetRelicPickedup(m_oData.m_eCurrentLevel);
  CRelicChest* chest = started(make<CRelicChest>());
  CInStreamMemory in(reinterpret_cast<const uint8_t*>(out.getBuffer()), out.getLength());
  DynamicString error;
  ASSERT_TRUE(chest->loadState(in, error)) << static_cast<const char*>(error);
  run(chest, kFrame);
  EXPECT_EQ(chest->eGetCurrentState(), S_DEAD);
  EXPECT_TRUE(switchEvents().empty()) << "no death event";
  const CDeformableModelInstance* model = chest->poGetGameModelInstance();
  EXPECT_FALSE(model->getPartStatus(kPartLever));
  EXPECT_FALSE(model->getPartStatus(kPartBase));
  EXPECT_TRUE(model->getPartStatus(kPartDead));
  EXPECT_TRUE(model->getPartStatus(kPartConst));
  // The chest is used by the hero whatever the level says.
  EXPECT_EQ(chest->activationType, CMultiStateSwitch::eActivationHeroUse);
}

TEST_F(SwitchKindsTest, AnOpenedChestThrowsOneRelicAndIsNoLongerSecret) {
  CRelicChest* chest = make<CRelicChest>();
  chest->m_nInitialState = 1;
  chest->vSetGameActorFlagSecret(true);
  started(chest);
  chest->transition();
  runUntil(chest, S_STATE2);
  int relics = 0;
  for (CActor* a = m_poGame->m_pFirstActor; a; a = a->getNextActor())
    if (a->isOfType("CPickupRelic")) ++relics;
  EXPECT_EQ(relics, 1);
  EXPECT_FALSE(chest->getGameActorFlags() & c_mGameActorFlag_Secret);
}

TEST_F(SwitchKindsTest, AToggleButtonTakesAllowedShotsButNeverAnExplosion) {
  const struct {
    const char* name;
    EDamageType type;
    uint32_t allowed;
    bool pressed;
  } cases[] = {
      {"grenade, every type allowed", eDamageExplosion, 0xFFFFFFFFu, false},
      {"grenade, explosion allowed", eDamageExplosion, 0x4u, false},
      {"bullet, bullet allowed", eDamageBullet, 0x1u, true},
      {"bullet, only fire allowed", eDamageBullet, 0x2u, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CToggleTimerButton* button = make<CToggleTimerButton>();
    // A bit mask, in which the cases use 1 for bullet, 2 for fire and 4 for explosion. The
    // explosion is refused even with its own bit set, so no mask here lets it in.
    button->damageTypes = c.allowed;
    // With 2 the hit is taken whether or not it has an attacker; shot() names none, and a switch
    // open to actors only would refuse it.
    button->causedByEnvironment = 2;
    started(button);
    ASSERT_EQ(button->eGetCurrentState(), S_STATE1);
    SDamageInfo damage = shot(c.type);
    EXPECT_EQ(button->getHurt(damage), c.pressed);
    EXPECT_EQ(button->eGetCurrentState() == S_STATE1TO2, c.pressed);
  }
}

TEST_F(SwitchKindsTest, ShootingARunningTimerRestartsItsCountDown) {
  // The count-down lasts one second at a reset time of one second; a shot 0.8 seconds in
  // keeps the button pressed past the time it would have returned.
  for (bool bShotAgain : {false, true}) {
    SCOPED_TRACE(bShotAgain);
    CToggleTimerButton* button = make<CToggleTimerButton>();
    button->m_bTimerSwitch = true;
    button->m_fResetTime = 1.0f;
    button->causedByEnvironment = 2;
    started(button);
    SDamageInfo press = shot(eDamageBullet);
    ASSERT_TRUE(button->getHurt(press));
    runUntil(button, S_STATE2);
    // Left alone, the button has been in S_STATE2 for 0.8 + 0.6 = 1.4 seconds at the end, past its
    // one second. Shot again at 0.8, it is 0.6 seconds into the new count-down.
    run(button, 0.8f);
    if (bShotAgain) {
      // A fresh record, since the same attack delivered twice takes no effect the second time.
      // getHurt accepts this one although the state does not change.
      SDamageInfo again = shot(eDamageBullet);
      EXPECT_TRUE(button->getHurt(again));
      EXPECT_EQ(button->eGetCurrentState(), S_STATE2);
    }
    run(button, 0.6f);
    EXPECT_EQ(button->eGetCurrentState() == S_STATE2, bShotAgain);
  }
}

TEST_F(SwitchKindsTest, ADispenserDiesOnTheFirstAcceptedHit) {
  CDispenser* dispenser = make<CDispenser>();
  dispenser->causedByEnvironment = 2;
  // A hit of strength 1 against 1000 points shows that the dispenser does not wait for its points
  // to run out. It also takes the hit in S_STATE0, where the plain switch refuses damage.
  dispenser->maxHitPoints = 1000;
  dispenser->activationType = CMultiStateSwitch::eActivationScript;  // the set-up forces damage
  started(dispenser);
  ASSERT_EQ(dispenser->eGetCurrentState(), S_STATE0);
  SDamageInfo damage = shot(eDamageBullet, 1.0f);
  EXPECT_TRUE(dispenser->getHurt(damage));
  run(dispenser, kFrame);
  EXPECT_EQ(dispenser->eGetCurrentState(), S_DEAD);
  ASSERT_EQ(switchEvents().size(), 1u);
  EXPECT_EQ(switchEvents()[0].recorder, kRecordOne);
}

TEST_F(SwitchKindsTest, AClosedArmoredCaseProtectsItsActor) {
  // A dispenser ignores protection; a button does not.
  CMultiStateSwitch* inside = make<CToggleTimerButton>();
  inside->causedByEnvironment = 2;
  started(inside);
  CArmoredCase* armoredCase = make<CArmoredCase>();
  // The handle is set before the case starts, because a case that starts closed protects its actor
  // from then on, with no further call.
  armoredCase->containedActor = CEntityHandle<CActor>(inside);
  started(armoredCase);
  EXPECT_EQ(armoredCase->eGetCurrentState(), S_STATE1);
  SDamageInfo blocked = shot(eDamageBullet);
  EXPECT_FALSE(inside->getHurt(blocked)) << "closed: protected";
  armoredCase->transition();
  runUntil(armoredCase, S_STATE2);
  SDamageInfo open = shot(eDamageBullet);
  EXPECT_TRUE(inside->getHurt(open)) << "open: vulnerable again";
}

TEST_F(SwitchKindsTest, FactoriesGiveTheClassDefaults) {
  const struct {
    CEntity* (*create)();
    int activation;
    int initialState;
  } cases[] = {{&CFloorLever::create, CMultiStateSwitch::eActivationHeroUse, 0},
               {&CRelicChest::create, CMultiStateSwitch::eActivationHeroUse, 0},
               {&CToggleTimerButton::create, CMultiStateSwitch::eActivationDamage, 1},
               {&CPressurePlate::create, CMultiStateSwitch::eActivationTouch, 1},
               {&CArmoredCase::create, CMultiStateSwitch::eActivationHeroUse, 1},
               {&CDispenser::create, CMultiStateSwitch::eActivationDamage, 0}};
  for (const auto& c : cases) {
    CMultiStateSwitch* s = static_cast<CMultiStateSwitch*>(c.create());
    SCOPED_TRACE(s->getClassType()->getName());
    EXPECT_EQ(s->activationType, c.activation);
    EXPECT_EQ(s->m_nInitialState, c.initialState);
    // These switches never joined the game's list, so the test releases them itself.
    s->deleteThis();
  }
}

}  // namespace

// The challenge console: strikes that open its screen, the tokens that its events throw
// (bullseye targets only with bit 21), the restrictions that lose a run (the hero's death
// always), the shield taken away and given back, a win at the last token with its banner
// after the fade, a time-out that loses once, the hero's health put back after every run,
// the HUD records and sounds of a run, the saved state, and no console left behind.
#include "game/props/VexlerChallenge.h"

#include "core/Address32.h"
#include "game/flow/DamageInfo.h"
#include "game/flow/PersistentData.h"
#include "game/props/PickupKinds.h"
#include "game/ui/hud/FlashControlBase.h"
#include "game/ui/hud/FlashHudContainerBase.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/Overlay.h"
#include "game/ui/menus/MenuWrapper.h"
#include "io/FileInfo.h"
#include "io/MemoryStream.h"
#include "kits/sound/AkSoundEngine.h"
#include "kits/sound/SoundKitHost.h"
#include "platform/sound/FileLocationResolver.h"
#include "platform/sound/SoundEngine.h"
#include "sdk/os/OSHost.h"
#include "tests/game/props/PropFixture.h"
#include "tools/SoundBankWriter.h"
#include "tests/game/ui/hud/FlashEventRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using CChallengeHudRecorder = CFlashEventRecorder;

// An actor of the bullseye target's class, as far as class tests go.
class CChallengeTestTarget : public CActor {
 public:
  // The entry carries the name "CVexlerTarget" with CActor as its parent, and this is what a class
  // check through getClassType finds. It has no creator, so instances are made with new, not by
  // class name.
  static CEntityClassType& type() {
    static CEntityClassType entry("CVexlerTarget", nullptr, nullptr, 1, &CActor::registryEntry(),
                                  sizeof(CChallengeTestTarget), nullptr);
    return entry;
  }
  CEntityClassType* getClassType() const override { return &type(); }
};

// An actor of the hero's shield class, as far as class tests go.
class CChallengeTestShield : public CActor {
 public:
  static CEntityClassType& type() {
    static CEntityClassType entry("CShield", nullptr, nullptr, 1, &CActor::registryEntry(), sizeof(CChallengeTestShield),
                                  nullptr);
    return entry;
  }
  CEntityClassType* getClassType() const override { return &type(); }
};

// The switch recorders are reused: number 0 (kRecordZero) stands for a win and number 1
// (kRecordOne) for a loss wherever raisedCount is called.
const char* const kWinRecorder = "void switchRecord0(int,int)";
const char* const kLoseRecorder = "void switchRecord1(int,int)";

class VexlerChallengeTest : public CPropFixture {
 protected:
  void SetUp() override {
    CPropFixture::SetUp();
    m_disc.write("skeletal/switch.skb", writeSkeletonFile(switchSkeletonFile(kEverySwitchAnimation)));
    m_disc.write("skeletal/switch.bfm", writeDeformableModel(switchModelFile()));
    m_disc.write("animations/second.ani", writeAnimationFile(gameModelFrames(31, false)));
    CAnimatedActor::initClass(gActorClassRegistry);
    CMultiStateSwitch::initClass(gActorClassRegistry);
    CVexlerChallenge::initClass(gActorClassRegistry);
    CPickup::initClass(gActorClassRegistry);
    CPickupChallenge::initClass(gActorClassRegistry);
    CPickupExperience::initClass(gActorClassRegistry);
    m_poPreviousData = gPersistentData;
    gPersistentData = &m_oData;
    m_oData.m_eCurrentLevel = static_cast<ELevel>(2);
    // The old pointers are kept for TearDown. gHud is not assigned here, but it is saved before
    // the overlay is built and put back after the overlay is deleted, so a change the overlay
    // makes to it does not outlast the test.
    m_poPreviousOverlay = gOverlay;
    m_poPreviousHud = gHud;
    m_poOverlay = new COverlay;
    gOverlay = m_poOverlay;
    m_poHud = new CChallengeHudRecorder;
    m_poOverlay->poGetHud()->m_poContainer->vAddControl(m_poHud);
    // The fade starts settled, because startRun waits for the fade time to reach zero.
    gGame.m_fFadeTime = 0.0f;
    gGame.m_nFadeColor = gGame.m_nFadeTargetColor = 0;
    gGame.m_bPauseAllowed = true;
    // 80 leaves a loss and a gain both visible: -30 gives 50 and +15 gives 95, while a finished
    // run has to give 80 again.
    m_poHero->m_fHealth = 80.0f;
    m_poHero->setBoundingBox(CBoundingBox3D(CVector(-0.5f, 0.0f, -0.5f), CVector(0.5f, 2.0f, 0.5f)));
    placeAt(m_poHero, CVector(50.0f, 0.0f, 0.0f));
  }
  void TearDown() override {
    // A strike on the open console puts the challenge screen up; the next suite starts
    // with no menu in front of it.
    if (gMenuController && gMenuController->isMenuActive()) gMenuController->exitMenuSystem();
    // The level goes first, while gOverlay and gPersistentData still point at live objects; actors
    // being removed may still use them.
    m_poGame->unloadLevel();
    gOverlay = m_poPreviousOverlay;
    delete m_poOverlay;
    gHud = m_poPreviousHud;
    gPersistentData = m_poPreviousData;
    gGame.m_fFadeTime = 0.0f;
    gGame.m_nFadeColor = gGame.m_nFadeTargetColor = 0;
    gGame.m_bPauseAllowed = false;
    if (gSound->isInitialized()) gSound->kill();
    OSHostKeepRecords(m_bRecordsKept);
    CPropFixture::TearDown();
  }

  static void placeAt(CActor* actor, const CVector& position) {
    actor->setPos(&position, nullptr);
    actor->setWorldPosition(position);
  }
  // A set-up, open console with its win and lose events recorded.
  CVexlerChallenge* makeConsole(const char* name = "Console") {
    // Building a console clears gActiveChallenge and gPendingChallenge, so a test that needs
    // several consoles must build them before it strikes or starts one.
    CVexlerChallenge* c = new CVexlerChallenge;
    c->setName(name);
    c->modelFileName = "switch.bfm";
    c->m_nInitialState = 1;
    c->m_fResetTime = 10.0f;
    c->m_nTokensRequired = 2;
    c->winEvent.setData(kWinRecorder);
    c->loseEvent.setData(kLoseRecorder);
    m_poGame->addActorToList(c);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(c->setup(error, warnings)) << static_cast<const char*>(error);
    m_poGame->enableActor(c, true);
    // A frame of zero length starts the state machine in its initial state without using up time.
    c->process(0.0f);
    EXPECT_EQ(c->eGetCurrentState(), S_STATE1);
    return c;
  }
  // A hit as the hero's strike would make it.
  static SDamageInfo strike(CActor* attacker, CActor* weapon = nullptr) {
    SDamageInfo damage;
    damage.reset();
    damage.damageType = eDamageBlunt;
    damage.strength = 10.0f;
    damage.setWhoFired(attacker);
    damage.setWeapon(weapon);
    return damage;
  }
  // One frame of the console and of the game's screen fade.
  static void frame(CVexlerChallenge* c, float dt = kFrame) {
    c->process(dt);
    c->processAutonomy(dt);
    // processScreenFade takes no argument, so its time step is handed over in gGame.m_fDt first;
    // startRun depends on the fade moving on.
    gGame.m_fDt = dt;
    gGame.processScreenFade();
  }
  static void run(CVexlerChallenge* c, float seconds) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += kFrame) frame(c);
  }
  // Struck and accepted; frames until the clock runs (the fade in has ended).
  void startRun(CVexlerChallenge* c) {
    // The way into a run: the strike makes the console pending, vStartChallenge makes it active,
    // and frames then carry it to S_STATE2 with no fade left. An ASSERT that fails here leaves
    // just this helper, and the calling test goes on.
    SDamageInfo hit = strike(m_poHero);
    ASSERT_TRUE(c->getHurt(hit));
    ASSERT_EQ(gPendingChallenge, c);
    c->vStartChallenge();
    ASSERT_EQ(gActiveChallenge, c);
    // The cap of 200 frames turns a run that gets stuck into a failed ASSERT instead of an endless
    // loop.
    for (int i = 0; i < 200 && (c->eGetCurrentState() != S_STATE2 || c->m_bFadePending || gGame.m_fFadeTime > 0.0f); ++i)
      frame(c);
    ASSERT_EQ(c->eGetCurrentState(), S_STATE2);
  }
  // Frames until the end sequence is over and the run forgotten.
  static void finishRun(CVexlerChallenge* c) {
    // gActiveChallenge is cleared when the end sequence is over. A run that has not been lost or
    // won yet first has to time out within these 400 frames.
    for (int i = 0; i < 400 && gActiveChallenge == c; ++i) frame(c);
    EXPECT_EQ(gActiveChallenge, nullptr);
  }
  static int raisedCount(int recorder) {
    int n = 0;
    for (const SSwitchEvent& e : switchEvents()) n += e.recorder == recorder;
    return n;
  }
  int livePickups(EPickup kind) const {
    int n = 0;
    for (CActor* a = m_poGame->m_pFirstActor; a; a = a->getNextActor())
      if (CPickup* p = dynamic_cast<CPickup*>(a)) n += p->getPickupKind() == kind;
    return n;
  }
  std::vector<int> hudIds() const {
    std::vector<int> ids;
    for (const FlashEvent& e : m_poHud->m_vecEvents) ids.push_back(e.eType);
    return ids;
  }
  const FlashEvent* lastHud(int id) const {
    // Searched from the back for the latest event. The pointer leads into the recorder's own list,
    // so it must be read before that list is cleared or grows.
    for (auto it = m_poHud->m_vecEvents.rbegin(); it != m_poHud->m_vecEvents.rend(); ++it)
      if (it->eType == id) return &*it;
    return nullptr;
  }
  // The sound engine on banks that know the console's sounds, its calls recorded.
  void startSound() {
    m_bRecordsKept = OSHostRecordsKept();
    OSHostKeepRecords(true);
    resetGetFileInfoHooks();
    wwiseFileResolver.reset();
    const std::string folder = "sound/GeneratedSoundBanks/Wii/";
    m_disc.write(folder + "Init.bnk", writeSoundBank("Init.bnk", {}));
    m_disc.write(folder + "Global.bnk",
                 writeSoundBank("Global.bnk", {{"Play_Vexler_Start", 100}, {"Play_Vexler_Success", 100},
                                               {"Play_Vexler_Fail", 100}}));
    AkHostClearEventDurations();
    ASSERT_TRUE(gSound->init(nullptr, false));
    AkHostClearCalls();
  }
  static int posts(const char* event) {
    // The closing space ends the ID, so 12 does not also count the posts of 123.
    const std::string prefix = "SoundEngine::PostEvent " + std::to_string(AK::SoundEngine::GetIDFromString(event)) + " ";
    int n = 0;
    for (const std::string& line : AkHostGetCallsStartingWith("SoundEngine::PostEvent"))
      n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
  }

  CPersistentData m_oData;
  CPersistentData* m_poPreviousData = nullptr;
  COverlay* m_poOverlay = nullptr;
  COverlay* m_poPreviousOverlay = nullptr;
  HudWrapper* m_poPreviousHud = nullptr;
  CChallengeHudRecorder* m_poHud = nullptr;
  // Initialised to the setting in force, so that TearDown writes back the same value when
  // startSound was not called.
  bool m_bRecordsKept = OSHostRecordsKept();
};

TEST_F(VexlerChallengeTest, TheFlagTablesGiveEveryBitOutsideTheirKinds) {
  // A kind's flag is 1 shifted by its number: 0x2 is bit 1, 0x200000 bit 21, 0x20 bit 5 and 0x100
  // bit 8. Numbers outside the tables (22 and -1 here, 9 for the modifiers) give all 32 bits set.
  EXPECT_EQ(CVexlerChallenge::tokenTypeToTokenTypeFlag(c_eTokenSpawnType_EnemyDeath), 0x2u);
  EXPECT_EQ(CVexlerChallenge::tokenTypeToTokenTypeFlag(c_eTokenSpawnType_PhysicsObjectDestroyed), 0x200000u);
  EXPECT_EQ(CVexlerChallenge::tokenTypeToTokenTypeFlag(static_cast<ETTokenSpawnTypes>(22)), 0xFFFFFFFFu);
  EXPECT_EQ(CVexlerChallenge::tokenTypeToTokenTypeFlag(static_cast<ETTokenSpawnTypes>(-1)), 0xFFFFFFFFu);
  EXPECT_EQ(CVexlerChallenge::modifierTypeToModifierTypeFlag(c_eCombatModifier_Move), 0x20u);
  EXPECT_EQ(CVexlerChallenge::modifierTypeToModifierTypeFlag(c_eCombatModifier_HeroDead), 0x100u);
  EXPECT_EQ(CVexlerChallenge::modifierTypeToModifierTypeFlag(static_cast<ETCombatModifier>(9)), 0xFFFFFFFFu);
}

TEST_F(VexlerChallengeTest, OnlyTheHerosOwnStrikesOnTheOpenConsolePutItsChallengeOnTheScreen) {
  CVexlerChallenge* c = makeConsole();
  // Built first: a console built forgets what was pending.
  CVexlerChallenge* other = makeConsole("Other");
  CActor* enemy = new CActor;
  m_poGame->addActorToList(enemy);
  CActor* shield = new CChallengeTestShield;
  m_poGame->addActorToList(shield);
  CActor* target = new CChallengeTestTarget;
  m_poGame->addActorToList(target);
  struct SCase {
    const char* what;
    CActor* attacker;
    CActor* weapon;
    bool bCounts;
  };
  // The weapon matters by its class: the shield is refused even in the hero's name, while the
  // target passed as a weapon is let through. A null attacker counts as well.
  const SCase cases[] = {{"an enemy", enemy, nullptr, false},
                         {"the hero's thrown shield", m_poHero, shield, false},
                         {"nobody (the environment filter allows it)", nullptr, nullptr, true},
                         {"the hero with something else in hand", m_poHero, target, true},
                         {"the hero", m_poHero, nullptr, true}};
  for (const SCase& k : cases) {
    // An accepted strike leaves its console pending and pausing forbidden, so both are put back
    // for each row; otherwise a refused strike would look accepted.
    gPendingChallenge = nullptr;
    SDamageInfo hit = strike(k.attacker, k.weapon);
    EXPECT_EQ(c->getHurt(hit), k.bCounts) << k.what;
    EXPECT_EQ(gPendingChallenge, k.bCounts ? c : nullptr) << k.what;
    EXPECT_EQ(gGame.m_bPauseAllowed, !k.bCounts) << k.what << ": pausing is forbidden while the screen asks";
    gGame.m_bPauseAllowed = true;
  }

  // A second console struck while the first is pending: a hit, nothing changes.
  SDamageInfo second = strike(m_poHero);
  EXPECT_TRUE(other->getHurt(second));
  EXPECT_EQ(gPendingChallenge, c);

  c->vAbortChallenge();
  EXPECT_EQ(gPendingChallenge, nullptr);
  EXPECT_TRUE(gGame.m_bPauseAllowed);
  other->vStartChallenge();
  EXPECT_EQ(gActiveChallenge, nullptr) << "only the pending console starts";

  // While a run goes on, a strike on another console is refused.
  startRun(c);
  SDamageInfo during = strike(m_poHero);
  EXPECT_FALSE(other->getHurt(during));
  EXPECT_EQ(gPendingChallenge, nullptr);
  SDamageInfo onRunning = strike(m_poHero);
  EXPECT_FALSE(c->getHurt(onRunning)) << "the running console itself";
}

TEST_F(VexlerChallengeTest, TokenEventsThrowOneTokenForEachRewardedKind) {
  CVexlerChallenge* c = makeConsole();
  CActor* enemy = new CActor;
  enemy->setName("Enemy");
  m_poGame->addActorToList(enemy);
  CActor* target = new CChallengeTestTarget;
  target->setName("Bullseye");
  m_poGame->addActorToList(target);
  // Bit 21 has two readings: it limits tokens to events from a bullseye target, and it is also the
  // flag of PhysicsObjectDestroyed. That is why the row with bit 21 alone still gives a token for
  // that kind when a target sends it.
  const uint32_t kTargetOnly = CVexlerChallenge::kTokenSpawnTargetOnly;
  struct SCase {
    uint32_t types;
    ETTokenSpawnTypes kind;
    bool bFromTarget;
    int tokens;
  };
  const SCase cases[] = {
      {0x2, c_eTokenSpawnType_EnemyDeath, false, 1},
      {0x2, c_eTokenSpawnType_EnemyStunned, false, 0},
      {0x2, c_eTokenSpawnType_EnemyDeath, true, 1},
      {0x2 | kTargetOnly, c_eTokenSpawnType_EnemyDeath, false, 0},
      {0x2 | kTargetOnly, c_eTokenSpawnType_EnemyDeath, true, 1},
      {0x2000 | kTargetOnly, c_eTokenSpawnType_EnemyStunned, true, 1},
      {0x2000 | kTargetOnly, c_eTokenSpawnType_EnemyDeath, true, 0},
      {kTargetOnly, c_eTokenSpawnType_PhysicsObjectDestroyed, true, 1},
      {0, c_eTokenSpawnType_EnemyDeath, false, 0},
  };
  gActiveChallenge = c;
  for (const SCase& k : cases) {
    c->tokenSpawnTypes = k.types;
    // Tokens of earlier rows are still in the game, so the difference is what counts.
    const int before = livePickups(c_ePickup_Challenge);
    CVexlerChallenge::vPostEvent(k.kind, k.bFromTarget ? target : enemy);
    EXPECT_EQ(livePickups(c_ePickup_Challenge) - before, k.tokens)
        << "types 0x" << std::hex << k.types << std::dec << " kind " << k.kind << " from target " << k.bFromTarget;
  }
  // The last row left no kinds rewarded. With enemy deaths rewarded again, the missing active
  // console is the sole reason that no token appears.
  c->tokenSpawnTypes = 0x2;
  gActiveChallenge = nullptr;
  const int idle = livePickups(c_ePickup_Challenge);
  CVexlerChallenge::vPostEvent(c_eTokenSpawnType_EnemyDeath, enemy);
  EXPECT_EQ(livePickups(c_ePickup_Challenge), idle) << "no challenge runs";
}

TEST_F(VexlerChallengeTest, AutoCollectedTokensHomeOnTheHero) {
  CVexlerChallenge* c = makeConsole();
  c->tokenSpawnTypes = 0x2;
  c->autoCollect = true;
  gActiveChallenge = c;
  CActor* enemy = new CActor;
  m_poGame->addActorToList(enemy);
  CVexlerChallenge::vPostEvent(c_eTokenSpawnType_EnemyDeath, enemy);
  CPickup* token = nullptr;
  for (CActor* a = m_poGame->m_pFirstActor; a; a = a->getNextActor())
    if (CPickup* p = dynamic_cast<CPickup*>(a)) token = p;
  ASSERT_NE(token, nullptr);
  EXPECT_TRUE(token->m_bSuckImmediately);
  EXPECT_NEAR(token->getVelocity().x, 0.0f, 1e-4f);
  EXPECT_NEAR(token->getVelocity().z, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(token->getVelocity().y, 20.0f) << "thrown straight up";
}

// Each row: the console's restrictions, what happens during the run, whether it loses.
TEST_F(VexlerChallengeTest, RestrictionsLoseOnceAndTheHerosHealthComesBack) {
  struct SCase {
    const char* what;
    uint32_t modifiers;
    void (*during)(CPropTestHero*);
    bool bLost;
  };
  // The stick move has flag 0x20 and loses against that restriction, not against 0x4. The hero's
  // death loses with no restriction set. Against restriction 0, 80 - 30 = 50 loses and 80 + 15 =
  // 95 does not.
  const SCase cases[] = {
      {"first stick move, restriction 5", 0x20,
       [](CPropTestHero*) { CVexlerChallenge::vPostEvent(c_eCombatModifier_Move); }, true},
      {"stick move, no restriction", 0x4, [](CPropTestHero*) { CVexlerChallenge::vPostEvent(c_eCombatModifier_Move); },
       false},
      {"the hero's death, no restriction", 0,
       [](CPropTestHero*) { CVexlerChallenge::vPostEvent(c_eCombatModifier_HeroDead); }, true},
      {"hurt, restriction 0", 0x1, [](CPropTestHero* h) { h->vHealth_Adjust(-30.0f); }, true},
      {"hurt, no restriction", 0x20, [](CPropTestHero* h) { h->vHealth_Adjust(-30.0f); }, false},
      {"healed, restriction 0", 0x1, [](CPropTestHero* h) { h->vHealth_Adjust(15.0f); }, false},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.what);
    // The recorded events and the hero outlive a row's console, so both are reset; the counts
    // below are per row.
    switchEvents().clear();
    m_poHero->m_fHealth = 80.0f;
    CVexlerChallenge* c = makeConsole();
    c->combatModifers = k.modifiers;
    startRun(c);
    k.during(m_poHero);
    // No frame runs between the cause and this check, so the loss has to be raised inside
    // vPostEvent or vHealth_Adjust itself.
    EXPECT_EQ(raisedCount(kRecordOne), k.bLost ? 1 : 0) << "lost at once";
    if (k.bLost) {
      EXPECT_TRUE(c->m_bFailed);
      EXPECT_EQ(c->eGetCurrentState(), S_STATE2TO1);
      EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 80.0f);
      CVexlerChallenge::vPostEvent(c_eCombatModifier_HeroDead);
      EXPECT_EQ(raisedCount(kRecordOne), 1) << "a lost run is not lost again";
    }
    finishRun(c);
    // The count is 1 for the rows that were not lost during play too: finishRun lets their ten
    // seconds run out, and the time-out raises the event.
    EXPECT_EQ(raisedCount(kRecordOne), 1) << "the lose event once in all";
    EXPECT_EQ(raisedCount(kRecordZero), 0);
    EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 80.0f) << "health as at the start";
    EXPECT_TRUE(gGame.m_bPauseAllowed);
    EXPECT_TRUE(gGameBase->m_bAllowHeroControls);
    deleteActor(c);
  }
}

TEST_F(VexlerChallengeTest, RestrictionOneTakesTheShieldForTheRunOnly) {
  struct SCase {
    uint32_t modifiers;
    bool bBefore;
    bool bDuring;
  };
  // Restriction 1 switches the shield off for the run. Without it the run switches the shield on,
  // even for a hero who had none: the third row goes from false to true and back to false.
  const SCase cases[] = {{0x2, true, false}, {0x2, false, false}, {0x0, false, true}, {0x0, true, true}};
  for (const SCase& k : cases) {
    m_poHero->vEnableShield(k.bBefore);
    CVexlerChallenge* c = makeConsole();
    c->combatModifers = k.modifiers;
    startRun(c);
    EXPECT_EQ(m_poHero->m_bShieldEnabled, k.bDuring) << k.modifiers << " " << k.bBefore;
    CVexlerChallenge::vPostEvent(c_eCombatModifier_HeroDead);
    finishRun(c);
    EXPECT_EQ(m_poHero->m_bShieldEnabled, k.bBefore) << k.modifiers << " " << k.bBefore;
    deleteActor(c);
  }
}

TEST_F(VexlerChallengeTest, TheLastTokenWinsAtOnceAndTheBannerFollowsTheFade) {
  startSound();
  CVexlerChallenge* c = makeConsole();
  // The ID and the level set in SetUp (2) are the key under which the win is looked up below; the
  // quantity is the number of experience pickups the first win throws.
  c->m_nID = 3;
  c->m_nExpQuantity = 4;
  CActor* start = new CActor;
  m_poGame->addActorToList(start);
  placeAt(start, CVector(10.0f, 0.0f, 5.0f));
  c->startPointActor = start;
  m_poHero->m_nComboCount = 7;
  const int art = m_oData.m_nConceptArtUnlocked;
  startRun(c);
  EXPECT_EQ(posts("Play_Vexler_Start"), 1);
  EXPECT_EQ(AkHostGetCallsStartingWith("SoundEngine::SetSwitch Music Fight").size(), 1u);
  EXPECT_EQ(m_poHero->m_nComboCount, 0);
  EXPECT_FLOAT_EQ(m_poHero->getWorldPosition().x, 10.0f) << "at the start point";
  const FlashEvent* clock = lastHud(eFlashEvent_IndicatorShow);
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->nValue1, 1);
  EXPECT_EQ(clock->pObject1, c);
  const FlashEvent* shown = lastHud(eFlashEvent_ChallengeStart);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->nValue1, 6);
  EXPECT_EQ(shown->nValue3, 2);
  EXPECT_EQ(shown->pObject1, c) << "one record sent twice keeps the first send's fields";

  // Healed above the 80 held at the start, so putting the health back is a drop of 15. It must not
  // count as being hurt, and it shows up later as the damage flash.
  m_poHero->m_fHealth = 95.0f;  // healed during the run
  CVexlerChallenge::vTokenCollected();
  EXPECT_EQ(c->m_nTokensCollected, 1);
  EXPECT_EQ(raisedCount(kRecordZero), 0);
  // Cleared so that hudIds lists just what follows from the winning token on; clock and shown
  // point into this list and must not be used after it.
  m_poHud->m_vecEvents.clear();
  CVexlerChallenge::vTokenCollected();
  EXPECT_EQ(raisedCount(kRecordZero), 1) << "won at once";
  EXPECT_EQ(raisedCount(kRecordOne), 0) << "putting the health back is no restriction broken";
  EXPECT_EQ(c->eGetCurrentState(), S_STATE2TO1);
  EXPECT_EQ(livePickups(c_ePickup_Experience), 4);
  EXPECT_TRUE(m_oData.bGetChallengeComplete(static_cast<ELevel>(2), 3));
  EXPECT_EQ(m_oData.m_nConceptArtUnlocked, art + 1);
  EXPECT_EQ(lastHud(eFlashEvent_ChallengeResult), nullptr) << "no banner before the fade";
  CVexlerChallenge::vTokenCollected();
  EXPECT_EQ(raisedCount(kRecordZero), 1) << "a token picked up during the fade wins nothing more";

  finishRun(c);
  // The health put back is lower than the healed one: the hero's loss flashes the damage tint.
  EXPECT_EQ(hudIds(), (std::vector<int>{eFlashEvent_ChallengeToken, eFlashEvent_ContextTextShow,
                                        eFlashEvent_DamageFlash, eFlashEvent_IndicatorHide, eFlashEvent_ChallengeEnd,
                                        eFlashEvent_ChallengeResult}));
  // bFlag tells a win from a loss: true here, false after the time-out in the next test.
  EXPECT_TRUE(lastHud(eFlashEvent_ChallengeResult)->bFlag);
  EXPECT_EQ(posts("Play_Vexler_Success"), 1);
  EXPECT_EQ(posts("Play_Vexler_Fail"), 0);
  EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 80.0f);
  EXPECT_TRUE(c->m_bCompleted);
  EXPECT_EQ(c->eGetCurrentState(), S_STATE1) << "open for another run";

  // Won again: the event, but no experience and no more concept art.
  startRun(c);
  // Events and pickups from the first win are still counted, so the second win shows as 2 events
  // while the experience stays at 4.
  CVexlerChallenge::vTokenCollected();
  CVexlerChallenge::vTokenCollected();
  EXPECT_EQ(raisedCount(kRecordZero), 2);
  EXPECT_EQ(livePickups(c_ePickup_Experience), 4);
  EXPECT_EQ(m_oData.m_nConceptArtUnlocked, art + 1);
  finishRun(c);
}

TEST_F(VexlerChallengeTest, ATimeOutLosesOnceDuringTheEndSequence) {
  startSound();
  CVexlerChallenge* c = makeConsole();
  c->m_fResetTime = 3.0f;
  startRun(c);
  EXPECT_GT(c->fGetRemainingTime(), 3.0f) << "the clock starts two seconds early";
  float previous = c->fGetRemainingTime();
  frame(c);
  EXPECT_NEAR(previous - c->fGetRemainingTime(), kFrame, 1e-4f);
  int frames = 0;
  // No token is collected and nothing else loses the run, so the console leaves S_STATE2 by the
  // clock alone; the cap ends the loop if it does not.
  while (c->eGetCurrentState() == S_STATE2 && frames < 300) {
    frame(c);
    ++frames;
  }
  EXPECT_LE(c->fGetRemainingTime(), 0.0f);
  // Unlike a broken restriction, which loses inside the call, the time-out first ends the state
  // and raises the lose event during the frames of finishRun.
  EXPECT_EQ(raisedCount(kRecordOne), 0) << "not yet: the end sequence loses it";
  finishRun(c);
  EXPECT_EQ(raisedCount(kRecordOne), 1);
  EXPECT_FALSE(lastHud(eFlashEvent_ChallengeResult)->bFlag);
  EXPECT_EQ(posts("Play_Vexler_Fail"), 1);
  EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 80.0f);
  EXPECT_FALSE(c->m_bCompleted);
}

TEST_F(VexlerChallengeTest, AScriptFailureLosesTheRunningChallenge) {
  CVexlerChallenge* c = makeConsole();
  CVexlerChallenge* other = makeConsole("Other");
  startRun(c);
  // The call names the other console, yet the running one loses: the method fails whichever
  // challenge is active. The object travels as a 32-bit address word.
  scriptCall("void CVexlerChallenge::vPostFailure{@CVexlerChallenge}()", {pointerToAddress32(other)});
  EXPECT_EQ(raisedCount(kRecordOne), 1);
  EXPECT_TRUE(c->m_bFailed);
  EXPECT_EQ(nullCall("void CVexlerChallenge::vPostFailure{@CVexlerChallenge}()"), "CVexlerChallenge::vPostFailure - called on NULL object");
  finishRun(c);
}

TEST_F(VexlerChallengeTest, NoConsoleIsFollowedAfterItGoesOrTheLevelUnloads) {
  CVexlerChallenge* c = makeConsole();
  startRun(c);
  CVexlerChallenge* pending = makeConsole("Pending");
  EXPECT_EQ(gActiveChallenge, nullptr) << "a console built forgets the challenge of the level before";
  // Both pointers are set by hand after the last console is built, since building one clears them.
  // Deleting the pending console then has to clear its own pointer and leave the running one.
  gActiveChallenge = c;
  gPendingChallenge = pending;
  deleteActor(pending);
  EXPECT_EQ(gPendingChallenge, nullptr);
  EXPECT_EQ(gActiveChallenge, c);
  m_poGame->unloadLevel();
  EXPECT_EQ(gActiveChallenge, nullptr);
  EXPECT_EQ(gPendingChallenge, nullptr);
  // What would reach a dead console is ignored.
  CVexlerChallenge::vTokenCollected();
  CVexlerChallenge::vPostEvent(c_eCombatModifier_HeroDead);
  EXPECT_FALSE(CVexlerChallenge::bChallengeActive());

  CVexlerChallenge* again = makeConsole("Again");
  gActiveChallenge = again;
  // vKillActiveChallenge drops the run without its end sequence, so no lose event is raised; the 0
  // also covers the unloading above.
  CVexlerChallenge::vKillActiveChallenge();
  EXPECT_EQ(gActiveChallenge, nullptr);
  EXPECT_EQ(raisedCount(kRecordOne), 0) << "dropped, not ended";
}

TEST_F(VexlerChallengeTest, TheSavedStateIsTwoBytesAndAnOpenConsoleReloadsOpen) {
  CVexlerChallenge* c = makeConsole();
  c->m_bCompleted = true;
  // The bytes are m_bCompleted and then m_bChallengeOpen, the order in which the short loads below
  // fail.
  ASSERT_EQ(c->getSaveStateSize(), 2);
  COutStreamMemory out;
  c->saveState(out);
  // Copied out of the stream because the same bytes are read three times: once whole and twice cut
  // short.
  const std::string state(out.getBuffer(), out.getLength());
  ASSERT_EQ(state.size(), 2u);

  // Built without makeConsole, which would set the initial state to 1 and hide whether the open
  // state comes from the save.
  CVexlerChallenge* reloaded = new CVexlerChallenge;
  reloaded->setName("Reloaded");
  reloaded->modelFileName = "switch.bfm";
  m_poGame->addActorToList(reloaded);
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(reloaded->setup(error, warnings));
  CInStreamMemory in(state.data(), static_cast<int>(state.size()));
  ASSERT_TRUE(reloaded->loadState(in, error)) << static_cast<const char*>(error);
  EXPECT_TRUE(reloaded->m_bCompleted);
  EXPECT_EQ(reloaded->eGetCurrentState(), S_STATE1) << "open, whatever its initial state";
  reloaded->process(kFrame);
  EXPECT_EQ(reloaded->eGetCurrentState(), S_STATE1);

  const char* const expected[] = {"CVexlerChallenge::loadState - error reading m_bCompleted",
                                  "CVexlerChallenge::loadState - error reading m_bChallengeOpen"};
  // With 0 bytes the first field cannot be read; with 1 byte the first loads and the second fails,
  // so size doubles as the index of the expected message.
  for (size_t size = 0; size < 2; ++size) {
    CInStreamMemory shortIn(state.data(), static_cast<int>(size));
    DynamicString shortError;
    EXPECT_FALSE(reloaded->loadState(shortIn, shortError));
    EXPECT_NE(std::string(static_cast<const char*>(shortError)).find(expected[size]), std::string::npos);
  }
}

}  // namespace

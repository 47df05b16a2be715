/*
 * Runs a timed token-collecting challenge started by striking a switch. getHurt makes the switch
 * the pending challenge and opens a screen, whose answer either drops it or makes it the active
 * one and moves it to state 2. There the hero is warped to the start behind a fade and the base
 * class's processing takes over. challengeOver settles a win or a loss, and state 1 then fades
 * again, warps the hero to the end point, shows the result and gives up the active slot. The two
 * global pointers tie this together: the static event methods act on the active challenge,
 * whichever object that is.
 */
#include "game/props/VexlerChallenge.h"

#include "core/Fatal.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "game/flow/Game.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SMTables.h"
#include "game/hero/Harvik.h"
#include "game/props/Pickup.h"
#include "game/props/PropSupport.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/Overlay.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "platform/sound/HSound.h"
#include "platform/sound/SoundGlobals.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

int CVexlerChallenge::fileVersion = 1;

// Set by vStartChallenge and held through the closing fade, until state 1 has shown the result.
// While it is set, no other challenge can be opened by a hit.
CVexlerChallenge* gActiveChallenge = nullptr;
// Set between the hit that opens the challenge screen and the player's answer to it.
CVexlerChallenge* gPendingChallenge = nullptr;

namespace {

const char* const kChallengeClassName = "CVexlerChallenge";
const int kChallengeEventArgumentBytes = 8;
const float kChallengeFadeSeconds = 1.0f;
const float kChallengeChatSeconds = 5.0f;
// The clock starts this far below zero, so the run lasts two seconds beyond its time limit.
const float kChallengeClockLead = -2.0f;
const float kChallengeDegreesToRadians = 0.017453292f;
const float kChallengeRadiansToDegrees = 57.29578f;
// A token drops straight down from the actor that earned it.
const float kChallengeTokenPitch = -1.5707964f;
const float kChallengeTokenSpeed = 20.0f;
// The HUD indicator icon of the challenge clock, and the challenge start's display kind.
const int kChallengeClockIcon = 1;
const int kChallengeStartKind = 6;

void CVexlerChallenge_vPostFailure_proxy(void* block) {
  COstrelArguments args(block);
  if (CVexlerChallenge* c = args.thisEntity<CVexlerChallenge>(0, kChallengeClassName, "vPostFailure")) c->vPostFailure();
}

// Gives null both when there is no first hero and when that hero is not a CHarvik, so callers test
// the result.
CHarvik* challengeHero() { return dynamic_cast<CHarvik*>(gHeroList[0]); }

void sendChallengeHudEvent(const FlashEvent& event) {
  // Without an overlay or a HUD the event is dropped and the challenge carries on.
  if (gOverlay != nullptr && gOverlay->poGetHud() != nullptr) gOverlay->poGetHud()->vHandleEvent(event);
}

void playChallengeSound(const char* name) {
  HSound sound;
  if (sound.find(name)) sound.start();
}

void allowPausing(bool bAllowed) { gGame.m_bPauseAllowed = bAllowed; }

void setHeroControls(bool bEnabled) {
  // Only a real change is passed on, which matters because processStateState1 asks for the same
  // setting on every frame of its fade.
  if (gGameBase && gGameBase->m_bAllowHeroControls != bEnabled) gGameBase->setAllowHeroControlsEnable(bEnabled);
}

void fadeChallengeScreen(bool bToBlack) {
  gGame.fade(bToBlack ? 255 : 0, 0, 0, 0, kChallengeFadeSeconds);
}

// The state methods poll this instead of waiting for a callback; m_bFadePending tells them whether
// the fade that just ended was the one to black.
bool challengeFadeRunning() { return gGame.m_fFadeTime > 0.0f; }

// The hero at the point, facing as it faces.
void warpHeroTo(CHarvik* hero, CActor* point) {
  // A challenge without a start or end point leaves the hero where he stands.
  if (!hero || !point) return;
  CMatrix rotation;
  rotation.genMatrix(point->getOrientation());
  hero->vWarpCharacter(point->getWorldPosition(), rotation, true);
  // The orientation is in radians while setHeading is given degrees: 1.5708 becomes about 90.
  hero->setHeading(point->getOrientation().heading * kChallengeRadiansToDegrees);
}

ELevel challengeLevel() { return gPersistentData ? gPersistentData->m_eCurrentLevel : static_cast<ELevel>(-1); }

}  // namespace

// ---- Class registration -------------------------------------------------------------------

CEntityClassType& CVexlerChallenge::registryEntry() {
  static CEntityClassType type(kChallengeClassName, &CVexlerChallenge::create, &fileVersion, 1,
                               &CMultiStateSwitch::registryEntry(), sizeof(CVexlerChallenge), nullptr);
  return type;
}

void CVexlerChallenge::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  typedef CVexlerChallenge C;
  type.add(P::kTypeInt, "ID Number", "m_nID", ENTITY_MEMBER_OFFSET(C, m_nID), true, 4);
  type.add(P::kTypeInt, "Tokens Required", "m_nTokensRequired", ENTITY_MEMBER_OFFSET(C, m_nTokensRequired), true, 4);
  type.add(P::kTypeEventCommand, "Win Event", "winEvent", ENTITY_MEMBER_OFFSET(C, winEvent), true,
           sizeof(CEventCommand));
  type.add(P::kTypeEventCommand, "Lose Event", "loseEvent", ENTITY_MEMBER_OFFSET(C, loseEvent), true,
           sizeof(CEventCommand));
  type.add(P::kTypeCString, "Objective Description", "objectiveDescription",
           ENTITY_MEMBER_OFFSET(C, objectiveDescription), true, kObjectiveDescriptionSize);
  // This and "Combat Modifiers" are bit masks, tested against the flags that
  // tokenTypeToTokenTypeFlag and modifierTypeToModifierTypeFlag build.
  type.add(P::kTypeUnsigned, "Token Spawn Types", "tokenSpawnTypes", ENTITY_MEMBER_OFFSET(C, tokenSpawnTypes), true,
           4);
  type.add(P::kTypeUnsigned, "Combat Modifiers", "combatModifers", ENTITY_MEMBER_OFFSET(C, combatModifers), true, 4);
  type.add(P::kTypeBool, "Should pickups be auto-collected", "autoCollect", ENTITY_MEMBER_OFFSET(C, autoCollect), true,
           1);
  type.add(P::kTypeHActor, "Start Point", "startPointActor", ENTITY_MEMBER_OFFSET(C, startPointActor), true,
           sizeof(CEntityHandle<CActor>));
  type.add(P::kTypeHActor, "End Point", "endPointActor", ENTITY_MEMBER_OFFSET(C, endPointActor), true,
           sizeof(CEntityHandle<CActor>));
  type.add(P::kTypeHActor, "Actor to Spawn EXP from", "m_poExpActorToSpawnFrom",
           ENTITY_MEMBER_OFFSET(C, m_poExpActorToSpawnFrom), true, sizeof(CEntityHandle<CActor>));
  type.add(P::kTypeInt, "# of EXP to spawn/win", "m_nExpQuantity", ENTITY_MEMBER_OFFSET(C, m_nExpQuantity), true, 4);
  // The heading spread and offset are entered in degrees; challengeOver converts them to radians
  // when it spawns the pickups.
  type.add(P::kTypeFloat, "EXP Heading Spread", "m_fExpHeadingSpread", ENTITY_MEMBER_OFFSET(C, m_fExpHeadingSpread),
           true, 4);
  type.add(P::kTypeFloat, "EXP Heading Offset", "m_fExpHeadingOffset", ENTITY_MEMBER_OFFSET(C, m_fExpHeadingOffset),
           true, 4);
  type.add(P::kTypeFloat, "EXP Pitch", "m_fExpPitch", ENTITY_MEMBER_OFFSET(C, m_fExpPitch), true, 4);
  type.add(P::kTypeFloat, "EXP Speed", "m_fExpSpeed", ENTITY_MEMBER_OFFSET(C, m_fExpSpeed), true, 4);
  type.add(P::kTypeFloat, "EXP Spawn Offset", "m_fExpOffsetDistance", ENTITY_MEMBER_OFFSET(C, m_fExpOffsetDistance),
           true, 4);
}

void CVexlerChallenge::initClass(CEntityClassTypeRegistry* registry) {
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  OstrelVirtualMachine::exportClass(kChallengeClassName, "CMultiStateSwitch", -1);
  static const SOstrelNativeExport natives[] = {
      {"void vPostFailure()", CVexlerChallenge_vPostFailure_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions(kChallengeClassName, natives);
}

// ---- Life cycle ---------------------------------------------------------------------------

CVexlerChallenge::CVexlerChallenge()
    : m_nID(0),
      m_nTokensRequired(5),
      winEvent("void <actor>_WinEvent(@CVexlerChallenge trigger, @CActor triggerActor)", kChallengeEventArgumentBytes),
      loseEvent("void <actor>_LoseEvent(@CVexlerChallenge trigger, @CActor triggerActor)",
                kChallengeEventArgumentBytes),
      tokenSpawnTypes(0),
      combatModifers(0),
      autoCollect(false),
      m_nExpQuantity(10),
      m_fExpHeadingSpread(5.0f),
      m_fExpHeadingOffset(0.0f),
      // The value of -pi/2, although the property is read in degrees.
      m_fExpPitch(-1.5707964f),
      m_fExpSpeed(20.0f),
      m_fExpOffsetDistance(2.0f),
      m_bSucceeded(false),
      m_bShieldWasEnabled(true),
      m_bCompleted(false),
      m_bFadePending(false),
      m_bFailed(false),
      m_bOver(false),
      m_bChallengeOpen(false),
      m_fHeroHealthAtStart(100.0f),
      m_nTokensCollected(0) {
  modelFileName = "objects\\challenge_Console\\challenge_console.dfm";
  // getHurt turns every hit away under any other activation type, so the challenge could then not
  // be opened by striking it.
  activationType = eActivationDamage;
  m_nInitialState = 0;
  m_bIsTimer = true;
  objectiveDescription[0] = '\0';
  // A level being built forgets any challenge of the level before.
  gActiveChallenge = nullptr;
  gPendingChallenge = nullptr;
}

CVexlerChallenge::~CVexlerChallenge() {
  // The comparison with this matters: destroying one challenge must not end a run that belongs to
  // another.
  if (gActiveChallenge == this) gActiveChallenge = nullptr;
  if (gPendingChallenge == this) gPendingChallenge = nullptr;
}

bool CVexlerChallenge::setup(String& error, CStrList& warnings) {
  // The event names are cleaned before their setup reads them.
  cleanPropEventName(winEvent);
  cleanPropEventName(loseEvent);
  if (!winEvent.setup(error) || !loseEvent.setup(error)) return false;
  if (!CMultiStateSwitch::setup(error, warnings)) return false;
  // On a restart or a slot restore, openness is taken from the configured initial state, by the
  // same rule saveState uses: state 0 means closed, anything else open.
  if (gGame.m_bRestartLevelRequested || gGame.m_bRestoreSlotAfterLoad) m_bChallengeOpen = m_nInitialState != 0;
  return true;
}

// ---- Being struck -------------------------------------------------------------------------

bool CVexlerChallenge::getHurt(SDamageInfo& damage) {
  const EState state = eGetCurrentState();
  // A closed challenge (state 0) and a running one (state 2) ignore hits, leaving the damage
  // record as it was.
  if (state == S_STATE0 || state == S_STATE2 || m_bInvulnerable) return false;
  damage.damageTaken = false;
  if (activationType != eActivationDamage) return false;
  // A mask with all bits set accepts any damage type, without looking up its flag.
  if (damageTypes != 0xFFFFFFFFu && (damageTypes & propDamageTriggerFlag(damage.damageType)) == 0) return false;
  // A hit exactly at the threshold counts: with a threshold of 10, a strength of 9.9 is refused
  // and 10 passes.
  if (damage.strength < static_cast<float>(damageThreshold)) return false;
  // This comes after the threshold test, so zeroing the strength does not keep the hit from
  // opening the challenge.
  if (gGameBase && !gGameBase->actorDamagedByAttack(this, damage.attackId)) damage.strength = 0.0f;
  CActor* attacker = damage.getWhoFired();
  if (attacker) {
    CActor* weapon = damage.getWeapon();
    // An attacker has to be the hero himself, and not by way of his shield. causedByEnvironment
    // narrows this further: 1 refuses hits that have an attacker, 0 refuses those without one, and
    // other values allow both.
    if (causedByEnvironment == 1 || (weapon && weapon->isOfType("CShield")) || !dynamic_cast<CHarvik*>(attacker) ||
        !isValidOriginator(attacker))
      return false;
  } else if (causedByEnvironment == 0) {
    return false;
  }
  if (state == S_STATE1) {
    if (gActiveChallenge) {
      REDTEXT("General", "CVexlerChallenge:::getHurt ID: %d Already Active\n", gActiveChallenge->m_nID);
      return false;
    }
    // While a challenge screen is waiting for its answer, another hit opens no second one and
    // returns true with damageTaken still false.
    if (!gPendingChallenge) {
      gPendingChallenge = this;
      damage.damageTaken = true;
      // Pausing stays off until vAbortChallenge, or until the run's opening fade has reached
      // black.
      allowPausing(false);
      if (gOverlay) gOverlay->displayVexlerChallengeScreen();
    }
  }
  return true;
}

// ---- The challenge screen's answers -------------------------------------------------------

void CVexlerChallenge::vStartChallenge() {
  // An answer meant for another challenge, or a second answer after the first, does nothing.
  if (gPendingChallenge != this) return;
  m_bOver = false;
  m_bSucceeded = false;
  if (gOverlay) gOverlay->displayChatBox("$Challenge01", true, kChallengeChatSeconds, eUnlockable_Text);
  gActiveChallenge = this;
  gPendingChallenge = nullptr;
  m_nTokensCollected = 0;
  playChallengeSound("Play_Vexler_Start");
  setMusicSwitch("Music", "Fight");
  if (CHarvik* hero = challengeHero()) {
    // Remembered so that challengeOver can put the hero back to this health, whatever happened
    // during the run.
    m_fHeroHealthAtStart = hero->m_fHealth;
    hero->clearComboCount();
  }
  // Sent last because entering state 2 relies on what was set above: the active pointer, the token
  // count and the hero's starting health.
  bSendEvent(E_TRANSITION);
}

// The switch does not change state here, so it can be struck again to reopen the screen.
void CVexlerChallenge::vAbortChallenge() {
  gPendingChallenge = nullptr;
  m_nTokensCollected = 0;
  allowPausing(true);
}

// ---- The run ------------------------------------------------------------------------------

void CVexlerChallenge::setupStateState2() {
  m_bFailed = false;
  setHeroControls(false);
  fadeChallengeScreen(true);
  m_bFadePending = true;
  if (CHarvik* hero = challengeHero()) {
    // The old setting has to be read before the next line overwrites it; it is given back when the
    // run ends.
    m_bShieldWasEnabled = hero->m_bShieldEnabled;
    // The shield stays usable unless the no-shield modifier is among the challenge's bits.
    hero->vEnableShield((combatModifers & modifierTypeToModifierTypeFlag(c_eCombatModifier_NoShield)) == 0);
  }
  // fGetRemainingTime subtracts this, so a reset time of 30 first shows as 30 - (-2) = 32.
  m_fTimer = kChallengeClockLead;
  CMultiStateSwitch::setupStateState2();
}

void CVexlerChallenge::processStateState2(float dt) {
  // This block runs once per run, when the screen has gone black. Until then the base class is not
  // processed.
  if (m_bFadePending) {
    if (challengeFadeRunning()) return;
    m_bFadePending = false;
    // One record, sent twice: what the first send set stays set for the second.
    FlashEvent event;
    if (m_bIsTimer) {
      event.eType = eFlashEvent_IndicatorShow;
      event.nValue1 = kChallengeClockIcon;
      event.pObject1 = gActiveChallenge;
      sendChallengeHudEvent(event);
    }
    event.eType = eFlashEvent_ChallengeStart;
    event.nValue1 = kChallengeStartKind;
    event.nValue2 = m_nTokensCollected;
    event.nValue3 = m_nTokensRequired;
    sendChallengeHudEvent(event);
    // The jump is made while the screen is black, and only then does the picture fade back in and
    // control return to the player.
    warpHeroTo(challengeHero(), startPointActor.ptr());
    fadeChallengeScreen(false);
    setHeroControls(true);
    allowPausing(true);
    return;
  }
  // The base class also waits for the fade back in.
  if (!challengeFadeRunning()) CMultiStateSwitch::processStateState2(dt);
}

// Only starts the closing fade; processStateState1 finds m_bFadePending set and finishes the run
// once the screen is black.
void CVexlerChallenge::exitStateState2() {
  fadeChallengeScreen(true);
  m_bFadePending = true;
  allowPausing(false);
  CMultiStateSwitch::exitStateState2();
}

void CVexlerChallenge::processStateState1(float dt) {
  if (!m_bFadePending) {
    if (!challengeFadeRunning()) CMultiStateSwitch::processStateState1(dt);
    return;
  }
  // Repeated on each frame of the closing fade, so controls stay off even if something turns them
  // on in between.
  setHeroControls(false);
  if (challengeFadeRunning()) return;
  m_bFadePending = false;
  FlashEvent event;
  if (gActiveChallenge && gActiveChallenge->m_bIsTimer) {
    event.eType = eFlashEvent_IndicatorHide;
    event.nValue1 = kChallengeClockIcon;
    sendChallengeHudEvent(event);
  }
  event.eType = eFlashEvent_ChallengeEnd;
  sendChallengeHudEvent(event);
  CHarvik* hero = challengeHero();
  warpHeroTo(hero, endPointActor.ptr());
  setHeroControls(true);
  event.eType = eFlashEvent_ChallengeResult;
  // The result comes from m_bSucceeded, which vTokenCollected sets before the run leaves state 2.
  event.bFlag = m_bSucceeded;
  sendChallengeHudEvent(event);
  if (m_bSucceeded) {
    // Set only now, after challengeOver has tested it, so the first win pays out experience and
    // later ones do not.
    m_bCompleted = true;
    playChallengeSound("Play_Vexler_Success");
  } else {
    playChallengeSound("Play_Vexler_Fail");
    // The time ran out: nothing has ended the run yet.
    if (!m_bFailed) challengeOver(false);
  }
  hero = challengeHero();
  if (hero) hero->vEnableShield(m_bShieldWasEnabled);
  fadeChallengeScreen(false);
  // Giving up the slot comes last, because the clock test and challengeOver above still read the
  // active challenge.
  if (gActiveChallenge == this) {
    gActiveChallenge = nullptr;
    allowPausing(true);
  }
}

float CVexlerChallenge::fGetRemainingTime() { return m_fResetTime - m_fTimer; }

bool CVexlerChallenge::bReportState(String& state) const {
  // Tested in this order, so a challenge won earlier and being replayed reports "running", and one
  // won and later lost reports "won".
  const char* outcome = gActiveChallenge == this ? " running" : m_bCompleted ? " won" : m_bFailed ? " lost" : "";
  state.printf("%s%s", szStateName(eGetCurrentState()), outcome);
  return true;
}

// ---- The running challenge ----------------------------------------------------------------

bool CVexlerChallenge::bChallengeActive() { return gActiveChallenge != nullptr; }

uint32_t CVexlerChallenge::tokenTypeToTokenTypeFlag(ETTokenSpawnTypes eKind) {
  // A kind outside the enum gets all bits, which matches any mask that is not empty. A valid kind
  // of 3 gives 1 << 3 = 8.
  if (eKind < c_eTokenSpawnType_None || eKind >= c_eTokenSpawnType_Count) return 0xFFFFFFFFu;
  return 1u << eKind;
}

uint32_t CVexlerChallenge::modifierTypeToModifierTypeFlag(ETCombatModifier eKind) {
  if (eKind < c_eCombatModifier_HeroHurt || eKind >= c_eCombatModifier_Count) return 0xFFFFFFFFu;
  return 1u << eKind;
}

void CVexlerChallenge::vPostEvent(ETTokenSpawnTypes eKind, CActor* poActor) {
  CVexlerChallenge* running = gActiveChallenge;
  if (!running || (running->tokenSpawnTypes & tokenTypeToTokenTypeFlag(eKind)) == 0) return;
  // With the target-only bit set, a missing actor earns no token, and neither does one that is not
  // a CVexlerTarget.
  if ((running->tokenSpawnTypes & kTokenSpawnTargetOnly) != 0 && !(poActor && poActor->isOfType("CVexlerTarget")))
    return;
  CPickup::vCreateMultipleFromActor(c_ePickup_Challenge, 1, 0.0f, poActor, 0.0f, kChallengeTokenPitch,
                                    kChallengeTokenSpeed, running->autoCollect, CVector(0.0f, 0.0f, 0.0f));
}

void CVexlerChallenge::vPostEvent(ETCombatModifier eKind) {
  CVexlerChallenge* running = gActiveChallenge;
  // A run already over is not lost again: putting the hero's health back may lower it.
  if (!running || running->m_bOver) return;
  // The hero's death loses any run; other kinds lose it only when their bit is set in
  // combatModifers.
  if (eKind == c_eCombatModifier_HeroDead || (running->combatModifers & modifierTypeToModifierTypeFlag(eKind)) != 0)
    running->challengeOver(false);
}

void CVexlerChallenge::vTokenCollected() {
  CVexlerChallenge* running = gActiveChallenge;
  // Tokens still lying about while a finished run fades out win nothing more.
  if (!running || running->m_bOver) return;
  ++running->m_nTokensCollected;
  sendChallengeHudEvent(FlashEvent(eFlashEvent_ChallengeToken));
  // With the default of 5 required, the first four tokens stop here and the fifth wins.
  if (running->m_nTokensCollected < running->m_nTokensRequired) return;
  running->m_bSucceeded = true;
  const ELevel level = challengeLevel();
  // The concept art is given once per level and ID, as recorded in the persistent data. This is
  // separate from m_bCompleted, which controls the experience.
  if (gPersistentData && !gPersistentData->bGetChallengeComplete(level, running->m_nID)) {
    gPersistentData->vSetChallengeComplete(level, running->m_nID);
    const int added = gPersistentData->vAddUnlockedConceptArt(1);
    if (gOverlay) gOverlay->displayChatBox_ConceptArtUnlocked("", true, kChallengeChatSeconds, added);
  }
  // The winning path restores the shield here; on a loss challengeOver does it.
  if (CHarvik* hero = challengeHero()) hero->vEnableShield(running->m_bShieldWasEnabled);
  running->challengeOver(true);
}

// Just forgets the run: no event is raised, and the challenge's own state and flags stay as they
// are.
void CVexlerChallenge::vKillActiveChallenge() { gActiveChallenge = nullptr; }

// ---- Member operations --------------------------------------------------------------------

bool CVexlerChallenge::bIsCompleted() const {
  // Asks the persistent data rather than m_bCompleted, and answers false when there is none.
  return gPersistentData && gPersistentData->bGetChallengeComplete(challengeLevel(), m_nID);
}

void CVexlerChallenge::challengeOver(bool bWon) {
  CVexlerChallenge* running = gActiveChallenge;
  if (running) running->m_nTokensCollected = 0;
  // Set before the health is changed, because that change can come back through vPostEvent, which
  // stops at this flag.
  m_bOver = true;
  CHarvik* hero = challengeHero();
  if (hero) {
    // Adjusts by the difference, up or down: a start of 80 and a present 55 gives +25, while a
    // present 100 gives -20.
    hero->vHealth_Adjust(m_fHeroHealthAtStart - hero->m_fHealth);
    hero->clearComboCount();
  }
  if (bWon) {
    callEventCommandPassingThisAndTriggerActor(winEvent, nullptr);
    if (!m_bCompleted) {
      CActor* from = m_poExpActorToSpawnFrom.ptr();
      // Without a chosen actor the experience comes out of the challenge object itself.
      if (!from) from = this;
      // The pickups start along the challenge's own z axis; normalizing makes m_fExpOffsetDistance
      // the actual distance, 2 units by default.
      CVector offset = getOrientationMatrix().getBodyZAxisInInertialSpace();
      offset.normalize();
      CPickup::vCreateMultipleFromActor(c_ePickup_Experience, m_nExpQuantity,
                                        m_fExpHeadingSpread * kChallengeDegreesToRadians, from,
                                        m_fExpHeadingOffset * kChallengeDegreesToRadians,
                                        m_fExpPitch * kChallengeDegreesToRadians, m_fExpSpeed, false,
                                        offset * m_fExpOffsetDistance);
    }
  } else {
    m_bFailed = true;
    callEventCommandPassingThisAndTriggerActor(loseEvent, nullptr);
    if (hero && running) hero->vEnableShield(running->m_bShieldWasEnabled);
  }
  if (hero) {
    hero->bProcessEvent(E_RESET, this);
    hero->vResetShieldForUse();
  }
  // A win or a loss during the run ends state 2 here. When time ran out, the call comes from
  // processStateState1, the state has already changed, and no second E_DONE is sent.
  if (eGetCurrentState() == S_STATE2) bSendEvent(E_DONE);
}

// Loses whichever challenge is active, even if the script called this on a different one, and does
// nothing when none is running.
void CVexlerChallenge::vPostFailure() {
  if (gActiveChallenge) gActiveChallenge->challengeOver(false);
}

// ---- Saved state --------------------------------------------------------------------------

int CVexlerChallenge::getSaveStateSize() { return kSaveStateBytes; }

void CVexlerChallenge::saveState(COutStream& stream) {
  // Worked out at the moment of saving, so a challenge saved in the middle of a run is stored as
  // open.
  m_bChallengeOpen = eGetCurrentState() != S_STATE0;
  propWriteBool(stream, m_bCompleted);
  propWriteBool(stream, m_bChallengeOpen);
}

bool CVexlerChallenge::loadState(CInStream& stream, String& error) {
  // The two flags must be read in the order saveState writes them.
  if (!propReadBool(stream, m_bCompleted)) return propLoadFail(error, kChallengeClassName, "m_bCompleted");
  if (!propReadBool(stream, m_bChallengeOpen)) return propLoadFail(error, kChallengeClassName, "m_bChallengeOpen");
  m_bReloaded = true;
  retriggerEvents = false;
  // An open challenge returns to state 1, so one saved during a run comes back waiting to be
  // struck rather than running. A closed one keeps the state it has.
  if (m_bChallengeOpen && m_poStateMachine) m_poStateMachine->s(S_STATE1);
  return true;
}

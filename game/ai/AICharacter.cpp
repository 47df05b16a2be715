// The AI character: registration, properties and script methods, set-up and frame, the
// choice of brain and the decision that turns a brain's action into an event. The states
// are in AICharacterStates.cpp, the tweak accessors in AICharacterAccessors.cpp.
#include "game/ai/AICharacter.h"

#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/CString.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "entity/EntityProperty.h"
#include "framework/GameBase.h"
#include "game/ai/Awareness.h"
#include "game/ai/EnemyQueue.h"
#include "game/ai/MeridaneAIBrain.h"
#include "game/hero/Harvik.h"
#include "game/props/VexlerChallenge.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/WeaponBase.h"
#include "render/ParticleFx.h"
#include "render/Mini3D.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>

int CAICharacter::fileVersion = 1;
SAICharacterPage CAICharacter::sGVar_oPage;

namespace {

// Alpha, red, green and blue of a debug colour, each held to a byte.
unsigned int packAIDebugColor(const int32_t (&argb)[4]) {
  // Each channel is clamped before it is merged, so an out-of-range value cannot spill into its
  // neighbour. {255, 128, 0, 300} grows as 0xFF, 0xFF80, 0xFF8000 and ends as 0xFF8000FF.
  unsigned int packed = 0;
  for (int32_t channel : argb) packed = packed << 8 | static_cast<unsigned int>(channel < 0 ? 0 : channel > 255 ? 255 : channel);
  return packed;
}

}  // namespace

unsigned int CAICharacter::nDebugGetColor_Extra() { return packAIDebugColor(sGVar_oPage.anDebug_ExtraColor); }
unsigned int CAICharacter::nDebugGetColor_Failure() { return packAIDebugColor(sGVar_oPage.anDebug_FailureColor); }
unsigned int CAICharacter::nDebugGetColor_Success() { return packAIDebugColor(sGVar_oPage.anDebug_SuccessColor); }

namespace {

const char kAIClass[] = "CAICharacter";
const char kAIChannel[] = "AI";
const char kCharacterChannel[] = "character";

// ---- Script methods ----

CAICharacter* scriptAI(const COstrelArguments& a, int offset, const char* method) {
  return a.thisEntity<CAICharacter>(offset, kAIClass, method);
}

// In methods without a result the object sits at offset 0 and the first argument at 4. When no
// object is found, the call is dropped.
void CAICharacter_vGoToActor_proxy(void* block) {
  COstrelArguments a(block);
  if (CAICharacter* ai = scriptAI(a, 0, "vGoToActor")) ai->vGoToActor(a.entity<CActor>(4));
}

void CAICharacter_oGetGoToEnterWaypoint_proxy(void* block) {
  COstrelArguments a(block);
  // A returned value takes offset 0, so the object moves to 4 here. The same holds for bAlerted.
  CAICharacter* ai = scriptAI(a, 4, "oGetGoToEnterWaypoint");
  a.setPointer(0, ai ? ai->m_poGoTo_EnterWaypoint.ptr() : nullptr);
}

void CAICharacter_vAlert_proxy(void* block) {
  COstrelArguments a(block);
  if (CAICharacter* ai = scriptAI(a, 0, "vAlert")) ai->vAlert(a.entity<CActor>(4));
}

void CAICharacter_vEnrage_proxy(void* block) {
  COstrelArguments a(block);
  if (CAICharacter* ai = scriptAI(a, 0, "vEnrage")) ai->vEnrage(a.entity<CActor>(4));
}

void CAICharacter_vBrain_proxy(void* block) {
  COstrelArguments a(block);
  if (CAICharacter* ai = scriptAI(a, 0, "vBrain")) ai->vBrain(a.integer(4));
}

void CAICharacter_vShoot_proxy(void* block) {
  COstrelArguments a(block);
  if (CAICharacter* ai = scriptAI(a, 0, "vShoot")) ai->vShootAt(a.entity<CActor>(4));
}

void CAICharacter_vSetFallWaypoint_proxy(void* block) {
  COstrelArguments a(block);
  if (CAICharacter* ai = scriptAI(a, 0, "vSetFallWaypoint")) ai->vSetFallWaypoint(a.entity<CActor>(4));
}

void CAICharacter_bAlerted_proxy(void* block) {
  COstrelArguments a(block);
  CAICharacter* ai = scriptAI(a, 4, "bAlerted");
  a.setBool(0, ai && ai->bAlerted());
}

void CAICharacter_vOverrideIdleAnimation_proxy(void* block) {
  COstrelArguments a(block);
  if (CAICharacter* ai = scriptAI(a, 0, "vOverrideIdleAnimation")) ai->vOverrideIdleAnimation(a.text(4));
}

void AICharacterGlobals_eGetGlobalAwareness_proxy(void* block) {
  COstrelArguments a(block);
  a.setWord(0, static_cast<uint32_t>(CAICharacter::eGetGlobalAwareness()));
}

// The acting awareness level of a brain slot.
int eAwarenessOfSlot(int nSlot) {
  // Every slot other than these two counts as unaware, level 0.
  if (nSlot == CAICharacter::kBrainAlert) return 1;
  if (nSlot == CAICharacter::kBrainActive) return 2;
  return 0;
}

// The action names of the base class and the events they send.
struct SActionEvent {
  const char* szAction;
  EEvent eEvent;
  int eTauntAnimation;  // -1 keeps the taunt animation
};

// Searched by vSetUpAIAction() from the top, ignoring case. Several names may send one event: the
// two plain taunts differ only in the animation they store before E_AI_TAUNT.
const SActionEvent kActionEvents[] = {
    {"Aim", E_AI_AIM, -1},
    {"Alert", E_AI_ALERT, -1},
    {"AlertSecondary", E_AI_ALERT_SECONDARY, -1},
    {"ChasePos", E_AI_CHASEPOS, -1},
    {"Idle", E_AI_IDLE, -1},
    {"IdleRanged", E_AI_IDLE, -1},
    {"Enrage", E_AI_ENRAGE, -1},
    {"Melee", E_MELEE, -1},
    {"Occasional", E_AI_OCCASIONAL, -1},
    {"Shoot", E_SHOOT, -1},
    {"StalkBack", E_AI_STALKBACK, -1},
    {"TauntStalkBack", E_AI_STALKBACK, -1},
    {"StalkForward", E_AI_STALKFORWARD, -1},
    {"TauntStalkForward", E_AI_STALKFORWARD, -1},
    {"StalkLeft", E_AI_STALKLEFT, -1},
    {"TauntStalkLeft", E_AI_STALKLEFT, -1},
    {"StalkRight", E_AI_STALKRIGHT, -1},
    {"TauntStalkRight", E_AI_STALKRIGHT, -1},
    {"TauntUpNoPath", E_AI_TAUNT, 128},
    {"Taunt", E_AI_TAUNT, 117},
};

}  // namespace

// ---- Registration ------------------------------------------------------------------------------

CEntityClassType& CAICharacter::registryEntry() {
  // Built on the first call, and asking for the base entry as an argument makes sure that the
  // parent is constructed before this one.
  static CEntityClassType type(kAIClass, nullptr, &fileVersion, 1, &CBCCharacter::registryEntry(),
                               sizeof(CAICharacter), nullptr);
  return type;
}

void CAICharacter::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  // Properties are added only when registerClass() returns true; the exports and tweak set-up
  // below run on every call.
  if (type.registerClass(registry)) {
    type.add(P::kTypeEventCommand, "Setup Event", "m_oEventCommand_Setup",
             ENTITY_MEMBER_OFFSET(CAICharacter, m_oEventCommand_Setup), true, sizeof(CEventCommand));
    type.add(P::kTypeHActor, "GoTo Enter Waypoint", "m_poGoTo_EnterWaypoint",
             ENTITY_MEMBER_OFFSET(CAICharacter, m_poGoTo_EnterWaypoint), true, sizeof(CEntityHandle<CActor>));
    type.add(P::kTypeHActor, "Fall Waypoint", "m_hActor_FallWaypoint",
             ENTITY_MEMBER_OFFSET(CAICharacter, m_hActor_FallWaypoint), true, sizeof(CEntityHandle<CActor>));
    type.add(P::kTypeInt, "Initial AI Mode", "m_eAIModeInitial", ENTITY_MEMBER_OFFSET(CAICharacter, m_eAIModeInitial),
             true, 4);
    type.add(P::kTypeInt, "Weapon", "m_eWeaponPreset", ENTITY_MEMBER_OFFSET(CAICharacter, m_eWeaponPreset), true, 4);
  }
  OstrelVirtualMachine::exportClass(kAIClass, "CBCCharacter", -1);
  CAwareness::vSetupTweaks();
  vSetUpTweakValues_AICharacterPage(sGVar_oPage);
  CEnemyQueue::vSetUpTweakValues();
  static const SOstrelNativeExport natives[] = {
      {"void vGoToActor(@CActor poActor)", &CAICharacter_vGoToActor_proxy},
      {"@CActor oGetGoToEnterWaypoint()", &CAICharacter_oGetGoToEnterWaypoint_proxy},
      {"void vAlert(@CActor poActor)", &CAICharacter_vAlert_proxy},
      {"void vEnrage(@CActor poActor)", &CAICharacter_vEnrage_proxy},
      {"void vBrain(int nBrain)", &CAICharacter_vBrain_proxy},
      {"void vShoot(@CActor poActor)", &CAICharacter_vShoot_proxy},
      {"void vSetFallWaypoint(@CActor poActor)", &CAICharacter_vSetFallWaypoint_proxy},
      {"bool bAlerted()", &CAICharacter_bAlerted_proxy},
      {"void vOverrideIdleAnimation(string szAnimation)", &CAICharacter_vOverrideIdleAnimation_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions(kAIClass, natives);
  static const SOstrelNativeExport globals[] = {
      {"EAwareness eGetGlobalAwareness()", &AICharacterGlobals_eGetGlobalAwareness_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions(nullptr, globals);
}

// ---- Construction ------------------------------------------------------------------------------

CAICharacter::CAICharacter() : m_oEventCommand_Setup("void Foo_onSetup(@CAICharacter oAICharacter)", 4) {
  // Casual idle.
  m_eInitialAnimation = 87;
}

CAICharacter::~CAICharacter() {
  vWeaponDestroy();
  // The character owns the awareness module that setup() creates.
  delete m_poAwareness;
  m_poAwareness = nullptr;
  vVFXKill(m_nVFX_Rage);
  vVFXKill(m_nVFX_Stun);
  vVFXKill(m_nVFX_Counter);
  vVFXKill(m_nVFX_BossSyncPrompt);
}

int CAICharacter::getMemorySizeInBytes() {
  // Adds only the bytes this class has beyond its base, because the base call has already counted
  // its own part.
  return CBCCharacter::getMemorySizeInBytes() + static_cast<int>(sizeof(CAICharacter) - sizeof(CBCCharacter));
}

// ---- Set-up and the frame ----------------------------------------------------------------------

bool CAICharacter::setup(String& error, CStrList& warnings) {
  m_bSpecialKill = false;
  if (!gFx.cacheEffect(m_szVFX_Rage, error, warnings)) return false;
  // The stun effect is optional: a null or empty name is skipped, while the rage effect is cached
  // in every case.
  if (m_szVFX_Stun && *m_szVFX_Stun && !gFx.cacheEffect(m_szVFX_Stun, error, warnings)) return false;
  if (!m_oEventCommand_Setup.getData().isEmpty() && !m_oEventCommand_Setup.setup(error)) return false;
  if (m_bGroundStompEnabled && !CAreaOfEffect::bCreateTempAndCache(error, warnings, "CAreaOfEffect_AdvancedGrunt"))
    return false;
  // From here the run-time state goes back to its starting values, so nothing from an earlier
  // set-up of the same object carries over.
  m_hActor_EnemyQueueOwner = CEntityHandle<CActor>();
  m_hActor_BatonPasser = CEntityHandle<CActor>();
  vVFXKill(m_nVFX_Rage);
  vVFXKill(m_nVFX_Stun);
  vVFXKill(m_nVFX_Counter);
  vVFXKill(m_nVFX_BossSyncPrompt);

  m_eAIMode = m_eAIModeInitial;
  m_nIdleOverride = -1;
  m_nScriptBrain = -1;
  m_hScriptedPath = CEntityHandle<CActor>();
  m_bProcessed = m_bNewAlert = m_bKilled = m_bDone = m_bGroundGameTargeted = false;
  m_bMaySurprise = true;
  m_eTauntAnimation = 117;
  m_fStunTimer = 0.0f;
  // One frame back, so that a decision made in the set-up frame is not taken for the second one of
  // that frame. At frame 500 this stores 499.
  m_nLastDecisionFrame = gFrameNumber - 1;
  // A random delay before the first taunt. With a minimum of 4 and a maximum of 10, a draw of 0.5
  // gives 4 + 0.5 * 6 = 7.
  m_fTauntTimer = sGVar_oPage.fTauntTimeMin + fRandUnit() * (sGVar_oPage.fTauntTimeMax - sGVar_oPage.fTauntTimeMin);

  m_actorFlags |= kFlagListedForRendering | kFlagCollides | kFlagMayProcess;
  // Only the heading is kept; the other two angles are set to zero so the character stands
  // upright.
  const CEulerAngles level(0.0f, getOrientation().heading, 0.0f);
  setPosEulerAngles(nullptr, &level);

  if (!CMeridaneAIBrainOwner::setup(error, warnings) || !CBCCharacter::setup(error, warnings)) return false;
  vWeaponSetup();
  vWeaponDestroy();  // the first frame arms the character for good

  // The height stored here is the reference for the fall check in process(), so it has to be taken
  // before the first frame.
  m_vecSpawnPos = getWorldPosition();
  vSetGameActorFlag(84, true);
  if (CHarvik* hero = gHeroCount > 0 ? dynamic_cast<CHarvik*>(gHeroList[0]) : nullptr) hero->vAddPossibleTarget(this, false);
  // Created once and kept through later set-ups. A tweak page of -1 means no module: the awareness
  // level then reads 0, and vDetermineBrain() changes the brain only on a script's request.
  if (!m_poAwareness && m_eAwarenessTweakPage != -1) {
    m_poAwareness = new CAwareness;
    m_poAwareness->init(this, m_eAwarenessTweakPage, false, "CHarvik", m_szBone_Sight, &bAwareness_Trackable,
                        &CBCCharacter::vecAwareness_GetSightTargetPos, &CBCCharacter::vecAwareness_GetTouchPos,
                        &CBCCharacter::fAwareness_GetTouchRadius, &CBCCharacter::vecAwareness_GetHearingPos,
                        &vAwareness_PostProcess, nullptr);
  }
  if (m_poAwareness) {
    if (!m_poAwareness->setup(error, warnings)) return false;
    m_poAwareness->vRegister();
  }
  vBrainSet(m_nBrainSlotAtSetup);
  return true;
}

void CAICharacter::onEnabled(bool bEnabled) {
  CBCCharacter::onEnabled(bEnabled);
  if (bEnabled) return;
  killBodyAndGeom();
  vWeaponDestroy();
  vVFXKill(m_nVFX_Rage);
  vVFXKill(m_nVFX_Stun);
  vVFXKill(m_nVFX_Counter);
}

void CAICharacter::vWeaponSetup() {
  // Arms the character only until its first processed frame. After that a lost weapon is not
  // replaced until setup() clears the flag; a weapon already in slot 0 is kept.
  if (m_bProcessed || poGetWeapon(0)) return;
  poAddWeapon(static_cast<EWeaponPreset>(m_eWeaponPreset), eWeaponLocation_RightHand);
}

bool CAICharacter::bProcessingEnabled() const {
  // A tweak shared by all AI characters, so turning it off stops every one of them at once.
  return sGVar_oPage.bProcessEnemies && CBCCharacter::bProcessingEnabled();
}

CDisplayListNode* CAICharacter::addToDisplayList(CDisplayList& displayList) {
  return sGVar_oPage.bRenderEnemies ? CBCCharacter::addToDisplayList(displayList) : nullptr;
}

bool CAICharacter::collideWithMe(CCollisionInfo& info) {
  return bAlive() && CBCCharacter::collideWithMe(info);
}

void CAICharacter::process(float dt) {
  const CVector& p = getWorldPosition();
  const bool bFinite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
  // The finite test is needed beside the height test, because a NaN height compares false and
  // would never count as fallen. With a spawn height of 10 and a distance of 50, the character is
  // finished below -40.
  if (!bFinite || p.y < m_vecSpawnPos.y - sGVar_oPage.fAutoKillFallDistance) {
    // Fallen out of the world (or broken numbers): finished at once, without a death.
    // The death event may delete the character: asked through a handle.
    CEntityHandle<CActor> hSelf(this);
    vDead(false);
    if (hSelf.ptr() && m_poSM) m_poSM->s(S_DONE);
    return;
  }
  vWeaponSetup();
  // Set after vWeaponSetup(), which does nothing once this flag is up.
  m_bProcessed = true;

  if (m_poAwareness && !bWalkingPathWithoutAwareness()) {
    const CHarvik* hero = dynamic_cast<const CHarvik*>(gHeroCount > 0 ? gHeroList[0] : nullptr);
    // Passed on before the module's update, so that the update works with the hero's state of this
    // frame. With no hero the answer is false.
    m_poAwareness->vSetHeroInPairedAnimation(hero != nullptr && hero->bInPairedAnimationNotWithDoor());
    m_poAwareness->process(dt);
  }
  // May end below zero, unlike the stun timer, and is left there: a value of zero or less enables
  // the taunts at the next decision, and a negative one makes vStateSetup_AI() draw a new delay.
  if (m_fTauntTimer > 0.0f) m_fTauntTimer -= dt;
  m_fStunTimer = max(0.0f, m_fStunTimer - dt);

  CMeridaneAIBrainOwner::process(dt, this);
  CBCCharacter::process(dt);

  // Targetable again: offered to the hero's shield once more.
  const bool bWasShieldTarget = bGetGameActorFlag(c_mGameActorFlag_ShieldTarget);
  vDetermineTargetable();
  // The old flag was read before vDetermineTargetable() rewrote it, so only the change from off to
  // on offers the character, not every frame in which it is targetable.
  if (!bWasShieldTarget && bGetGameActorFlag(c_mGameActorFlag_ShieldTarget)) {
    if (CHarvik* hero = dynamic_cast<CHarvik*>(gHeroCount > 0 ? gHeroList[0] : nullptr))
      hero->vAddPossibleTarget(this, false);
  }
  // Rage ends its effect when the flag drops or the character dies, whichever comes first; the
  // stun effect is ended here by death alone.
  if (!(m_mBehaviour & kBehaviourEnraged) || !bAlive()) vVFXKill(m_nVFX_Rage);
  if (!bAlive()) vVFXKill(m_nVFX_Stun);
  if (m_eAIMode == kAIModeHeld) m_modelInstance.m_canceledMovement = CVector(0.0f, 0.0f, 0.0f);
}

void CAICharacter::vDetermineTargetable() {
  // Living is enough unless the current state is one of those listed, where the body is held,
  // falling, down or driven by a scene. Without a state machine only life counts. The three flags
  // change together.
  bool bTargetable = bAlive();
  if (m_poSM) {
    switch (m_poSM->m_eCurrentState) {
      case S_FALL:
      case S_WEAPONIZE:
      case S_SYNCKILL:
      case S_KNOCKDOWN:
      case S_SYNCDAMAGE:
      case S_WEAPONIZE_THROW:
      case S_CINEMA:
      case S_GROUNDGAME:
        bTargetable = false;
        break;
      default:
        break;
    }
  }
  vSetGameActorFlag(c_mGameActorFlag_Targetable | c_mGameActorFlag_ShieldTarget | c_mGameActorFlag_TraverseTarget,
                    bTargetable);
}

void CAICharacter::vDetermineWeaponOverrides() {
  CBCCharacter::vDetermineWeaponOverrides();
  for (int i = 0; i < kWeaponSlotCount; ++i) {
    CWeaponBase* weapon = poGetWeapon(i);
    if (!weapon) continue;
    // Applied to each filled slot, so every weapon carried hits with the enraged multiplier.
    if (m_mBehaviour & kBehaviourEnraged)
      weapon->vOverrideSet_MeleeDamageMultiplier(this, fGetTweak_Enrage_MeleeDamageMultiplier());
    // Swung by the hero, the body hurts the hero's enemies.
    CActor* holder = m_hTargetActor.ptr();
    // In this state the target actor is the one holding the body. The mask lets only his team bits
    // through, leaving out his other flags.
    if (holder && bInState(S_WEAPONIZE))
      weapon->vOverrideSet_Team(this, static_cast<int>(holder->getGameActorFlags() & c_mGameActorFlag_AllTeams));
  }
}

bool CAICharacter::doIThinkThisIsAnAIObstacle(CActor* poActor) {
  // The order of the tests matters. No actor counts as an obstacle, the hero's team never does,
  // and anything that is not an enemy does. Among enemies only an AI character that is stunned or
  // knocked down is one; the rest are not.
  if (!poActor) return true;
  if (poActor->bGetGameActorFlag(c_mGameActorFlag_TeamHero)) return false;
  if (!poActor->bGetGameActorFlag(c_mGameActorFlag_AllEnemies)) return true;
  if (CAICharacter* other = dynamic_cast<CAICharacter*>(poActor)) return other->bStunned() || other->bInState(S_KNOCKDOWN);
  return false;
}

// The timer keeps this true after the stun states are left, until it has run down to zero.
bool CAICharacter::bStunned() { return m_fStunTimer > 0.0f || bInState(S_STUN) || bInState(S_STUNIDLE); }

float CAICharacter::getSpeedForAdvanceAnimation() {
  // The scale of the chase applies only while S_GOTO is in its moving phase; other states and
  // phases advance at normal speed.
  if (!bInState(S_GOTO)) return 1.0f;
  return m_eNodePhase != eNodePhase_Moving ? 1.0f : m_oChaseInfo.fSpeedScale;
}

void CAICharacter::vPreSetupState() {
  CBCCharacter::vPreSetupState();
  m_nJoystickState = 0;
}

void CAICharacter::vAllowEnemyAttackChanged(bool bAllow) {
  // Withdrawing the permission ends the current state; granting it sends nothing, and the next
  // decision has to pick an attack.
  if (!bAllow) bProcessEvent(E_DONE, nullptr);
}

bool CAICharacter::bGamepadTakeControl() {
  if (!CBCCharacter::bGamepadTakeControl()) return false;
  bProcessEvent(E_CONTROLMETHOD, nullptr);
  return true;
}

bool CAICharacter::bProcessEvent(EEvent eEvent, CActor* poActor) {
  if (eEvent == E_COWER) {
    // Cowering needs animation 27 and, where there is an awareness module, full awareness (level
    // 2). Otherwise the event is refused here and the state machine never sees it.
    if (!bModelHas(27)) return false;
    if (m_poAwareness && nAwarenessLevel() != 2) return false;
  }
  return CBCCharacter::bProcessEvent(eEvent, poActor);
}

bool CAICharacter::bProcessEventKeepingState(EEvent eEvent, CActor* poActor) {
  // The result tells whether the state changed, not what bProcessEvent() answered. An event that
  // enters the same state again therefore reads as false.
  const EState before = m_poSM ? m_poSM->m_eCurrentState : S_INVALID;
  bProcessEvent(eEvent, poActor);
  return m_poSM && m_poSM->m_eCurrentState != before;
}

// ---- Awareness and brains ----------------------------------------------------------------------

int CAICharacter::eAwareness_GetActingAwareness() const { return eAwarenessOfSlot(nGetActiveBrain()); }

int CAICharacter::eGetGlobalAwareness() {
  int result = 0;
  // Takes the highest level among the owners of awareness modules and stops at 2, since nothing is
  // higher. Levels 0, 1, 0, 2 give 0, 1, 1, 2 in turn. Characters without a module are not
  // counted.
  for (int i = 0; i < CAwareness::nGetAwarenessInstances() && result != 2; ++i) {
    CAwareness* awareness = CAwareness::poGetAwareness(i);
    CAICharacter* ai = awareness ? dynamic_cast<CAICharacter*>(awareness->poGetOwner()) : nullptr;
    if (!ai) continue;
    const int level = eAwarenessOfSlot(ai->nGetActiveBrain());
    if (level == 2 || (level == 1 && result == 0)) result = level;
  }
  return result;
}

void CAICharacter::vBrainSetup() {
  // Entering the alert or the active brain fails a challenge that forbids alerting.
  if (nGetActiveBrain() == kBrainAlert || nGetActiveBrain() == kBrainActive)
    CVexlerChallenge::vPostEvent(c_eCombatModifier_EnemyAlerted);
}

void CAICharacter::vBrainProcess(float dt) {
  // Only the active brain takes part in the enemy queue; vBrainExit() is the counterpart that
  // gives up the place.
  if (nGetActiveBrain() == kBrainActive) vEnemyQueueProcess();
}

void CAICharacter::vBrainExit() {
  // The test works only while the slot being left is still the active one, so this has to run
  // before the slot changes.
  if (nGetActiveBrain() == kBrainActive) vEnemyQueueLeave();
}

bool CAICharacter::bAwareness_Trackable(CActor* poSelf, CActor* poCandidate) {
  // Called through the pointer given to the awareness module in setup(), hence static with the
  // owner passed in. A missing actor is logged and refused.
  if (!poSelf) {
    REDTEXT(kAIChannel, "CAICharacter::bAwareness_Trackable: poActor NULL\n");
    return false;
  }
  if (!poCandidate) {
    REDTEXT(kAIChannel, "CAICharacter::bAwareness_Trackable: poTestActor NULL\n");
    return false;
  }
  return poSelf->bIsEnemy(poCandidate);
}

void CAICharacter::vAwareness_PostProcess(CAwareness* poAwareness, float dt) {
  // Seeing or touching his shield gives the hero away, wherever he threw it.
  CHarvik* hero = gHeroCount > 0 ? dynamic_cast<CHarvik*>(gHeroList[0]) : nullptr;
  // Once the hero himself is tracked, the shield can add nothing.
  if (!poAwareness || !hero || poAwareness->bTracking(hero)) return;
  if (CShield* shield = hero->poGetShield()) poAwareness->bAttemptTracking(shield, hero);
}

void CAICharacter::vDetermineBrain() {
  // A valid slot set by script beats awareness. With neither a script slot nor a module, the
  // current brain stays.
  int slot = nGetActiveBrain();
  if (m_nScriptBrain >= 0 && m_nScriptBrain < kBrainSlotCount) {
    slot = m_nScriptBrain;
  } else if (m_poAwareness) {
    const int level = nAwarenessLevel();
    // A touch counts only once the reaction delay has passed since it.
    const bool bUncountedTouch = eAwarenessSense() == CAwareness::eSense_Touch &&
                                 fAwarenessTimeElapsed() < fGetTweak_Awareness_TouchReactionDelay();
    // Levels 1 and 2 choose the alert and active brains. With a delay of 0.5, a touch 0.2 seconds
    // old leaves the slot as it is, and one 0.5 seconds old switches it.
    if (level == 1 || level == 2) {
      if (!bUncountedTouch) {
        const int next = level == 1 ? kBrainAlert : kBrainActive;
        // Written only when the slot changes, and true only when leaving the passive brain:
        // passive to active is a new alert, alert to active is not.
        if (next != nGetActiveBrain()) m_bNewAlert = nGetActiveBrain() == kBrainPassive && m_bMaySurprise;
        slot = next;
      }
    } else {
      slot = kBrainPassive;
      m_bNewAlert = false;
    }
  }
  // A false value holds back the surprise for one call only.
  m_bMaySurprise = true;
  // Switched last, because the comparisons above need the brain that was active until now.
  vBrainSet(slot);
}

void CAICharacter::vStateSetup_AI() {
  const char* szAction = nullptr;
  if (m_nLastDecisionFrame == gFrameNumber) {
    // A second decision in one frame: the machine must not loop through S_AI.
    szAction = szBrainDefaultAction();
    // The default action comes without a target, so one left from the first decision must not be
    // used with it.
    m_hTargetActor = CEntityHandle<CActor>();
  } else if (!bIsScripted()) {
    vDetermineBrain();
    if (nGetActiveBrain() >= 0) {
      // Has to run before the taunt timer is drawn again: it reads the expired timer to enable the
      // taunts, and with a fresh delay they would stay disabled. A timer at -0.006 enables them
      // for this decision, then restarts.
      vOverrideBrainData();
      if (m_fTauntTimer < 0.0f)
        m_fTauntTimer =
            sGVar_oPage.fTauntTimeMin + fRandUnit() * (sGVar_oPage.fTauntTimeMax - sGVar_oPage.fTauntTimeMin);
      CActor* target = nullptr;
      // Without a brain the former target is kept. A brain that decides on no target clears it.
      if (bBrainDecide(szAction, target)) m_hTargetActor = CEntityHandle<CActor>(target);
    }
    // Lives for one decision, so the same alert is not counted as new in the next.
    m_bNewAlert = false;
  }
  // Recorded before the event is sent, because the event may lead back into S_AI in this same
  // frame. The second pass then finds the frame number equal and takes the default action.
  m_nLastDecisionFrame = gFrameNumber;
  // For a scripted character the action is still null here, which ends in idle.
  vSetUpAIAction(szAction);
}

void CAICharacter::vOverrideBrainData() {
  // Set again at each decision, since these switches go to the active brain only and that brain
  // may just have changed. Actions whose animation the model lacks are turned off before the brain
  // can pick them.
  vBrainSetActionEnabled("Alert", bModelHas(1));
  vBrainSetActionEnabled("Enrage", bModelHas(38));
  int occasional = 0;
  const bool b93 = bModelHas(93), b94 = bModelHas(94);
  if (b93 && b94)
    occasional = (randomDraw() & 1) ? 94 : 93;
  else if (b93 || b94)
    occasional = b93 ? 93 : 94;
  vBrainSetActionEnabled("Occasional", bModelHas(occasional));
  vBrainSetActionEnabled("Taunt", m_fTauntTimer <= 0.0f && bModelHas(117));
  vBrainSetActionEnabled("TauntUpNoPath", m_fTauntTimer <= 0.0f && bModelHas(128));
}

void CAICharacter::vSetUpAIAction(const char* szAction) {
  for (const SActionEvent& row : kActionEvents) {
    if (!szAction || __qev_stricmp(szAction, row.szAction) != 0) continue;
    // Stored before the event, so that the taunt state it starts can already read it. The value
    // stays until another taunt row replaces it.
    if (row.eTauntAnimation >= 0) m_eTauntAnimation = row.eTauntAnimation;
    bProcessEvent(row.eEvent, nullptr);
    return;
  }
  // Reached for a null or unknown action: the character goes idle, with no target left over from
  // an earlier action.
  m_hTargetActor = CEntityHandle<CActor>();
  bProcessEvent(E_AI_IDLE, nullptr);
}

bool CAICharacter::bProcessAIActionEvent(const char* szAction, const SAIActionEventRow* paoRows, int nRows) {
  if (!szAction) return false;
  // The same search over a table given by the caller. True means that the name was found, not that
  // the event was accepted; false lets the caller try something else.
  for (int i = 0; i < nRows; ++i)
    if (__qev_stricmp(szAction, paoRows[i].szAction) == 0) {
      bProcessEvent(paoRows[i].eEvent, nullptr);
      return true;
    }
  return false;
}

// ---- Script methods ------------------------------------------------------------------------------

void CAICharacter::vGoToActor(CActor* poActor) {
  // Remembered in any state. S_GOTO takes it up at once, the idle, occasional and cinema states
  // are ended for it, and other states run on. A null actor clears the destination without ending
  // a state.
  m_hActor_GoTo = CEntityHandle<CActor>(poActor);
  if (bInState(S_GOTO)) {
    m_hTargetActor = m_hActor_GoTo;
    // The state is entered anew only when a scripted path is already being followed and the new
    // goal is one too; otherwise changing the target is enough.
    if (m_hScriptedPath.ptr() && bIsScriptedPath(poActor)) bProcessEvent(E_GOTO, nullptr);
  } else if ((bInState(S_AI_IDLE) || bInState(S_AI_OCCASIONAL) || bInState(S_CINEMA)) && poActor) {
    bProcessEvent(E_DONE, nullptr);
  }
}

void CAICharacter::vAlert(CActor* poActor) {
  if (!poActor) {
    REDTEXT(kAIChannel, "CAICharacter::vAlert: poActor NULL\n");
    return;
  }
  if (!m_poAwareness) {
    REDTEXT(kAIChannel, "CAICharacter::vAlert: no Awareness module\n");
    return;
  }
  // Already tracked means already alerted: no event is sent a second time.
  if (bAwarenessTracks(poActor)) return;
  if (!bAwarenessForceTrack(poActor)) {
    REDTEXT(kAIChannel, "CAICharacter::vAlert: unable to track actor: %s\n", poActor->getName());
    return;
  }
  // The brain is brought up to date only if the event changed the state. The alert has then been
  // sent, so the switch of brain must not count as a new one as well.
  if (bProcessEventKeepingState(E_AI_ALERT, nullptr)) {
    vDetermineBrain();
    m_bNewAlert = false;
  }
}

void CAICharacter::vEnrage(CActor* poActor) {
  if (!poActor) {
    REDTEXT(kCharacterChannel, "CAICharacter::vEnrage: poActor NULL\n");
    return;
  }
  if (poActor == this) {
    REDTEXT(kCharacterChannel, "CAICharacter::vEnrage: can't enrage myself\n");
    return;
  }
  // Every refusal from the first check to the last leaves the current target alone; it is replaced
  // only when the event is about to be sent.
  if (!m_poSM || !m_poSM->bStateHasEvent(E_AI_ENRAGE)) {
    REDTEXT(kCharacterChannel, "CAICharacter::vEnrage: not in an enrageable state\n");
    return;
  }
  if (!bCanPerformEnrage()) {
    REDTEXT(kCharacterChannel, "CAICharacter::vEnrage: can't perform enrage\n");
    return;
  }
  if (!bAIConditionEnrageable(this, poActor)) {
    REDTEXT(kCharacterChannel, "CAICharacter::vEnrage: can't enrage target\n");
    return;
  }
  m_hTargetActor = CEntityHandle<CActor>(poActor);
  bProcessEvent(E_AI_ENRAGE, nullptr);
}

void CAICharacter::vShootAt(CActor* poActor) {
  if (poActor == this) {
    REDTEXT(kCharacterChannel, "CAICharacter::vShoot: can't shoot myself\n");
    return;
  }
  // Unlike in vEnrage(), a state that does not take the event is passed over without a message,
  // and the target is kept.
  if (!m_poSM || !m_poSM->bStateHasEvent(E_SHOOT)) return;
  m_hTargetActor = CEntityHandle<CActor>(poActor);
  bProcessEvent(E_SHOOT, nullptr);
}

void CAICharacter::vOverrideIdleAnimation(const char* szAnimation) {
  // Cleared first, so a null, empty or unknown name removes the override.
  m_nIdleOverride = -1;
  if (!szAnimation || !*szAnimation) return;
  const int index = nSkeletonAnimation(szAnimation);
  if (index < 0) return;
  m_nIdleOverride = index;
  // Played at once only in the idle and cinema states; in others the index is just kept.
  if (bInState(S_AI_IDLE) || bInState(S_CINEMA)) m_modelInstance.bAnimation_PlayByIndex(index, 0, false, 0.2f, 0.0f, 1.0f, -1);
}

int CAICharacter::nSkeletonAnimation(const char* szAnimation) {
  // No name and no skeleton give -1, the same value that stands for no override.
  if (!szAnimation || !*szAnimation || !m_modelInstance.hasSkeleton()) return -1;
  return m_modelInstance.getSkeletonPtr()->findAnimationByName(szAnimation);
}

// ---- Bridges to the awareness and the brains -----------------------------------------------------

int CAICharacter::nAwarenessLevel() const { return m_poAwareness ? m_poAwareness->eGetAwareness() : 0; }

int CAICharacter::eAwarenessSense() const {
  // Asks about the first tracked actor only, as fAwarenessTimeElapsed() does, so the touch delay
  // compares the sense and the time of the same actor.
  return m_poAwareness ? m_poAwareness->eGetSenseTriggered(m_poAwareness->poGetActor(0)) : CAwareness::eSense_None;
}

float CAICharacter::fAwarenessTimeElapsed() const {
  return m_poAwareness ? m_poAwareness->fGetTimeElapsed(m_poAwareness->poGetActor(0)) : 0.0f;
}

bool CAICharacter::bAwarenessTracks(CActor* poActor) const { return m_poAwareness && m_poAwareness->bTracking(poActor); }

bool CAICharacter::bAwarenessForceTrack(CActor* poActor) {
  return m_poAwareness && m_poAwareness->bForceTrack(poActor, CAwareness::eSense_None);
}

bool CAICharacter::bAwarenessRecentPos(CVector& position) const {
  // Without a module the position is not written, so use it only when the result is true.
  return m_poAwareness && m_poAwareness->bGetMostRecentPos(position);
}

const char* CAICharacter::szBrainDefaultAction() const {
  const CMeridaneAIBrain* brain = poGetActiveBrain();
  // The null given without a brain is turned into idle by vSetUpAIAction().
  return brain ? brain->szGetAction(brain->nGetDefaultAction()) : nullptr;
}

bool CAICharacter::bBrainDecide(const char*& szAction, CActor*& poTarget) {
  CMeridaneAIBrain* brain = poGetActiveBrain();
  // On false neither output has been written, so the caller's values stand.
  if (!brain) return false;
  // Must run before the two reads below, which fetch the action and target it has chosen.
  brain->vDetermineActionAndTargetActor(nullptr);
  szAction = brain->szGetAction(brain->m_nCurrentAction);
  poTarget = brain->poGetCurrentTargetActor();
  return true;
}

void CAICharacter::vBrainSetActionEnabled(const char* szAction, bool bEnabled) {
  // Does nothing without an active brain.
  if (CMeridaneAIBrain* brain = poGetActiveBrain()) brain->vSetActionEnabled(szAction, bEnabled);
}

bool CAICharacter::bIsScriptedPath(CActor* poActor) { return poActor && poActor->isOfType("CScriptedPath"); }

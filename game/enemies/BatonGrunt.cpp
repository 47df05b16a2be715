// The baton grunt: blocking by brain, state, damage type and attacker, the counter-swing
// through S_BLOCKANDATTACK, the shock effect, and the stun after a counter.
#include "game/enemies/BatonGrunt.h"

#include "anim/SkeletalAnimation.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/enemies/EnemyBrains.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SMTables.h"
#include "game/hero/Shield.h"
#include "render/ParticleFx.h"
#include "script/OstrelVirtualMachine.h"

#include <new>

// Turns hits on an alert baton soldier into blocks and counter-swings. The damage adjustment
// decides first: it cancels the damage and names an event, and the machine's block states then
// play the block clip and finish when it ends. The shock effect on the baton is one shared handle,
// started by state set-up or an animation signal and ended by death, disabling, passivity or a new
// set-up. What is not handled here goes to CAICharacter, or to CGrunt for the paired animations.
int CBatonGrunt::fileVersion = 1;
SAICharacterTweaks CBatonGrunt::sGVar_oTweaks;
float CBatonGrunt::sGVar_fBlock_Damage = 100.0f;
const char* const CBatonGrunt::kModelName = "characters\\enemies\\Direrereduze\\adv_melee\\adv_melee.dfm";
const char* const CBatonGrunt::kBatonEffect = "Characters\\Baton\\Baton_Shock.lxa";
const char* const CBatonGrunt::kBatonBone = "d_baton";

namespace {

const char kBatonChannel[] = "AI";
// Must match the value of the block_01 row in s_aoAnimationLookup.
const int kAnimBlock = 7;

// The states in which an aware baton grunt blocks.
const EState kBlockingStates[] = {
    S_AI_IDLE, S_AI_AIM,  S_MELEE, S_MELEECHASE, S_AI_STALKBACK, S_AI_STALKFORWARD,
    S_AI_STALKLEFT, S_AI_STALKRIGHT, S_BLOCKED, S_GOTO, S_BLOCK, S_BLOCKANDATTACK,
};

// False for a null actor and also when there is no game base, so callers need no check of their
// own.
bool bHero(const CActor* poActor) { return poActor && gGameBase && gGameBase->isHero(poActor); }

}  // namespace

// Rows are found by value, which has gaps, and several values may share a clip: 67 to 71 and 72 to
// 76 name the same five light-damage clips.
const CGameModelInstance::SAnimationLookup CBatonGrunt::s_aoAnimationLookup[] = {
    {0, "idle_combat_01"}, {1, "alert_01"}, {2, "alert_02"}, {7, "block_01"}, {11, "dmg_blocked_01"},
    {16, "run_forward_01"}, {18, "atk_counter_back_baton_01"}, {19, "atk_counter_front_baton_01"},
    {21, "atk_counter_left_baton_01"}, {22, "atk_counter_right_baton_01"}, {29, "death_01"},
    {31, "ground_idle_death"}, {32, "atk_counter_death"}, {46, "atk_finisher_baton_01"},
    {47, "atk_finisher_baton_02"}, {48, "atk_finisher_baton_03"}, {49, "atk_finisher_baton_04"},
    {50, "atk_finisher_baton_05"}, {51, "atk_finisher_baton_06"}, {52, "atk_finisher_baton_07"},
    {53, "atk_finisher_baton_08"}, {55, "getup"}, {61, "ground_idle"}, {63, "ground_stomp_start_01"},
    {64, "ground_stomp_loop_01"}, {65, "ground_stomp_death_01"}, {67, "dmg_light_head_01"},
    {68, "dmg_light_left_01"}, {69, "dmg_light_right_01"}, {70, "dmg_light_back_01"}, {71, "dmg_light_body_01"},
    {72, "dmg_light_head_01"}, {73, "dmg_light_left_01"}, {74, "dmg_light_right_01"}, {75, "dmg_light_back_01"},
    {76, "dmg_light_body_01"}, {77, "idle_combat_01"}, {87, "idle_casual_01"}, {88, "dmg_knockdown_01"},
    {90, "atk_baton_01"}, {93, "occ_casual_01"}, {94, "occ_casual_02"}, {96, "run_forward_01"},
    {104, "walk_back_01"}, {106, "walk_left_01"}, {108, "walk_right_01"}, {110, "atk_surprise_baton_01"},
    {111, "atk_surprise_baton_02"}, {112, "atk_surprise_baton_03"}, {113, "dmg_stunned_body_01"},
    {114, "idle_stunned_01"}, {117, "idle_occasional_01"}, {125, "walk_forward_01"},
    {127, "atk_weaponize_baton"}, {128, "idle_shouting_01"},
};
// Counted from the array itself, so adding a row needs no second edit.
const int CBatonGrunt::s_nAnimationLookupCount =
    static_cast<int>(sizeof(s_aoAnimationLookup) / sizeof(s_aoAnimationLookup[0]));

// ---- Registration ----------------------------------------------------------------------------------

CEntity* CBatonGrunt::CreateFunc() { return new (std::nothrow) CBatonGrunt; }

CEntityClassType& CBatonGrunt::registryEntry() {
  static CEntityClassType type("CBatonGrunt", &CBatonGrunt::CreateFunc, &fileVersion, 1, &CGrunt::registryEntry(),
                               sizeof(CBatonGrunt), nullptr);
  return type;
}

void CBatonGrunt::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CBatonGrunt", "CGrunt", -1);
  // The common tweaks and Block_Damage name the same page, so they appear together.
  vSetUpTweakValues_AICharacter("Enemy_BatonGrunt", sGVar_oTweaks);
  gGVars->insertPersistentFloat("Enemy_BatonGrunt", "Block_Damage", &sGVar_fBlock_Damage, 0.0f, 10000.0f, 100.0f,
                                eUnitDimensionNone);
}

// ---- Construction and life -----------------------------------------------------------------------

CBatonGrunt::CBatonGrunt() {
  m_nBrainSlotAtSetup = kBrainPassive;
  m_poSM = new SM_Character;
  m_modelInstance.setModelName(kModelName);
  // Three brains from kSoldierBrains; setup checks for the same list and count, so the two calls
  // must change together.
  vSpawnEnemyBrains(this, kSoldierBrains, 3);
  // His voice is the soldier's, which CGrunt gave him.
  m_paoAnimationLookup = s_aoAnimationLookup;
  m_nAnimationLookupCount = s_nAnimationLookupCount;
  m_bGroundStompEnabled = true;
}

// The effect would otherwise outlast the bone it is attached to.
CBatonGrunt::~CBatonGrunt() { vVFXKill(m_nVFX_Baton); }

int CBatonGrunt::getMemorySizeInBytes() {
  // Measured from CAICharacter, so the difference also takes in the bytes that lie between that
  // class and this one.
  return CAICharacter::getMemorySizeInBytes() + static_cast<int>(sizeof(CBatonGrunt) - sizeof(CAICharacter));
}

void CBatonGrunt::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {
  CAICharacter::createNetworkEntity(mode, owner);
}

bool CBatonGrunt::setup(String& error, CStrList& warnings) {
  // An effect from an earlier life is ended first, so its handle is not carried into the new one.
  // Missing brains or an effect that fails to cache then stop the set-up before the AI character's
  // own begins.
  vVFXKill(m_nVFX_Baton);
  if (!bEnemyBrainsLoaded(this, kSoldierBrains, 3, "CBatonGrunt", error)) return false;
  if (!gFx.cacheEffect(kBatonEffect, error, warnings)) return false;
  return CAICharacter::setup(error, warnings);
}

void CBatonGrunt::onEnabled(bool bEnabled) {
  CAICharacter::onEnabled(bEnabled);
  // Comes after the base call, so an effect that the base's handling may have started is ended
  // too.
  if (!bEnabled) vVFXKill(m_nVFX_Baton);
}

void CBatonGrunt::vDead(bool bSilent) {
  // A second call on a dead soldier does nothing, so the base's death handling is not repeated.
  if (m_bKilled) return;
  vVFXKill(m_nVFX_Baton);
  CAICharacter::vDead(bSilent);
}

void CBatonGrunt::vUpdateBatonEffect() {
  // Brings the effect in line with his condition: off while passive or dead, on otherwise. The
  // zero test keeps a running effect from being started twice, so this may be called on every
  // state change.
  if (nGetActiveBrain() == kBrainPassive || !bAlive())
    vVFXKill(m_nVFX_Baton);
  else if (m_nVFX_Baton == 0)
    vVFXPlay_Bone(m_nVFX_Baton, kBatonEffect, kBatonBone);
}

void CBatonGrunt::processAnimationSignal(const SAnimationEvent* event) {
  if (!event) {
    REDTEXT(kBatonChannel, "CBatonGrunt::processAnimationSignal: event NULL\n");
    return;
  }
  if (event->m_kind != 0) {
    REDTEXT(kBatonChannel, "CBatonGrunt::processAnimationSignal: wrong event type: %d\n", static_cast<int>(event->m_kind));
    return;
  }
  // Only the shock signal is his own; other plain signals go to the AI character.
  if (event->m_index != kSignalBatonShock) {
    CAICharacter::processAnimationSignal(event);
    return;
  }
  // Uses the same zero test as vUpdateBatonEffect, so whichever comes first starts the effect and
  // the other leaves it alone.
  if (m_nVFX_Baton == 0) vVFXPlay_Bone(m_nVFX_Baton, kBatonEffect, kBatonBone);
}

// ---- Weapons -----------------------------------------------------------------------------------------

void CBatonGrunt::vWeaponSetup() {
  // A baton lost after his first frame is gone for good.
  if (m_bProcessed) return;
  // Each slot is tested separately, so repeated calls before the first frame fill only what is
  // empty.
  if (!poGetWeapon(0)) poAddWeapon("CBaton", eWeaponLocation_RightHand, nullptr, "d_r_hand", "punchR", nullptr);
  if (!poGetWeapon(1)) vWeaponSetup_ThrowBody();
}

// ---- Blocking --------------------------------------------------------------------------------------

void CBatonGrunt::vAdjustHurtValues(float& fDamage, EDamageType& eType, EEvent& eEvent, bool& bNotify,
                                    const SDamageInfo& damage, bool bQuery) {
  // Answers by changing fDamage, eEvent and bNotify only; the state change comes later, from the
  // event. The tests run from state to damage type to weapon to attacker, and a hit that passes
  // them all unmatched gets the AI character's values.
  bool bBlockingState = false;
  for (EState eState : kBlockingStates) bBlockingState = bBlockingState || bInState(eState);
  // A passive soldier, or one in a state outside the list, such as already being stunned, takes
  // the hit as other AI characters do.
  if (nGetActiveBrain() == kBrainPassive || !bBlockingState) {
    CAICharacter::vAdjustHurtValues(fDamage, eType, eEvent, bNotify, damage, bQuery);
    return;
  }
  const bool bFromHero = bHero(damage.getWhoFired());
  if (eType == eDamageStun || eType == eDamageDisarm) {
    // This comes before the hero test because the hero's own shield would otherwise earn a
    // counter-swing. The cast gives null when there is no weapon, which falls through to the next
    // test.
    if (dynamic_cast<CShield*>(damage.getWeapon())) {
      // The thrown shield is caught on the baton: no swing back at a shield in flight.
      fDamage = 0.0f;
      eEvent = E_BLOCK;
      bNotify = false;
      return;
    }
    // A stun or disarm without the shield is answered with a swing only when it comes from the
    // hero; from another attacker it reaches the base call at the end.
    if (bFromHero) {
      fDamage = 0.0f;
      eEvent = E_BLOCKANDATTACK;
      bNotify = false;
      return;
    }
  } else if (eType == eDamageBlunt && bFromHero) {
    fDamage = 0.0f;
    eEvent = E_BLOCKANDATTACK;
    bNotify = false;
    return;
  }
  CAICharacter::vAdjustHurtValues(fDamage, eType, eEvent, bNotify, damage, bQuery);
}

// ---- States ----------------------------------------------------------------------------------------

void CBatonGrunt::vSetupState() {
  if (!m_poSM) return;
  const EState eState = m_poSM->m_eCurrentState;
  if (eState == S_BLOCK || eState == S_BLOCKANDATTACK) {
    // Forced and without blending, so a second block in a row restarts the clip at once.
    m_modelInstance.bAnimation_PlayByEnum(kAnimBlock, 0, true, 0.0f, 0.0f, true, 1.0f, -2);
    // The block states are meant for the hero's attacks; with another last attacker, or none, the
    // state is completed immediately.
    if (!bHero(m_hLastAttacker.ptr())) {
      REDTEXT(kBatonChannel, "CBatonGrunt::vStateSetup_Block: m_hActor_LastDamageOwner not hero\n");
      vStateComplete();
    }
  } else {
    // The handle lives on the stack and outlasts him, so it can be asked whether he still exists
    // before a member is touched.
    CEntityHandle<CActor> hSelf(this);
    CAICharacter::vSetupState();
    // The set-up of S_START may run a script that deletes him.
    if (!hSelf.ptr()) return;
  }
  // eState was read before the set-up, so this tests the state being entered even if the machine
  // has moved since. In the alert state the effect is left as it is, and the shock signal can
  // start it at the clip's chosen frame.
  if (eState != S_AI_ALERT) vUpdateBatonEffect();
}

void CBatonGrunt::vProcessState(float dt) {
  CAICharacter::vProcessState(dt);
  // The state is asked again after the base call, which may have changed it, so only a block still
  // in progress is completed.
  if (m_poSM && (bInState(S_BLOCK) || bInState(S_BLOCKANDATTACK)) && bAnimationComplete()) vStateComplete();
}

void CBatonGrunt::vStateExit_Countered() {
  CAICharacter::vStateExit_Countered();
  // Written after the base's exit so that this value stands. A stun time of 4 with a difficulty
  // scalar of 0.5 gives 2; without persistent data the time is used unscaled.
  m_fStunTimer = fGetTweak_Stun_Time();
  if (gPersistentData) m_fStunTimer *= gPersistentData->fGetTweak_Stun_Difficulty_Scalar(-1);
}

// ---- Paired animations -------------------------------------------------------------------------------

const char* CBatonGrunt::szGetAnimation_OtherSync(const char* szMine) {
  static const struct {
    const char* szMine;
    const char* szHero;
  } kPairs[] = {
      {"atk_finisher_baton_01", "atk_finisher_grunt_01"}, {"atk_finisher_baton_02", "atk_finisher_grunt_02"},
      {"atk_finisher_baton_03", "atk_finisher_grunt_03"}, {"atk_finisher_baton_04", "atk_finisher_grunt_04"},
      {"atk_finisher_baton_05", "atk_finisher_grunt_05"}, {"atk_finisher_baton_06", "atk_finisher_grunt_06"},
      {"atk_finisher_baton_07", "atk_finisher_grunt_07"}, {"atk_finisher_baton_08", "atk_finisher_grunt_08"},
      {"atk_weaponize_baton", "ak_weaponize_baton_01"},   {"atk_surprise_baton_02", "atk_surprise_grunt_02"},
      {"atk_surprise_baton_03", "atk_surprise_grunt_03"},
  };
  // Names are compared without regard to case. A null name, or one without a row such as
  // atk_surprise_baton_01, is passed on to the soldier's own pairs.
  if (szMine)
    for (const auto& pair : kPairs)
      if (__qev_stricmp(szMine, pair.szMine) == 0) return pair.szHero;
  return CGrunt::szGetAnimation_OtherSync(szMine);
}

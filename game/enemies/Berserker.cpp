// The shield-catching brute: the enemy class pattern on the standard machine, the catch,
// the grab and the throw of the hero's shield, the choice of the throw node, its hurt
// rules, its sync damage in place of a death, and its ground time.
#include "game/enemies/Berserker.h"

#include "anim/SkeletalAnimation.h"
#include "anim/Skeleton.h"
#include "collision/ScratchCollisionInfo.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/enemies/BossReport.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SMTables.h"
#include "game/hero/Harvik.h"
#include "game/hero/Shield.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/MeleeWeapons.h"
#include "game/weapons/WeaponBase.h"
#include "render/ParticleFx.h"
#include "script/OstrelVirtualMachine.h"
#include "world/PortalSet.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>

// Runs a heavy enemy whose fight turns on the hero's shield: it catches the shield in flight or
// pulls it from a blocking hero, then throws it toward a node placed in the level. The frame step,
// the hurt rules, the melee signal and a blocked charge raise events on the state machine;
// vSetupState, vProcessState and vExitState then handle the states added here and pass the rest to
// CAICharacter. m_hHeldShield links those states: a catch or grab fills it and the throw empties
// it. m_bShout, cleared when melee or a throw begins, times both the grab attempt and the release.
int CBerserker::fileVersion = 1;
int CBerserkerNodeGroup::fileVersion = 1;
SAICharacterTweaks CBerserker::sGVar_oTweaks;
// Measured from the centre of its bounds to the shield and compared as squares, so 3.0 admits a
// shield whose squared distance is at most 9.0.
float CBerserker::sGVar_fCatch_MaxDistance = 3.0f;
bool CBerserker::sGVar_bDebug_NodeGroup = false;
bool CBerserker::sGVar_bDebug_ShieldGrab = false;
float CBerserker::sGVar_fDebug_ShieldGrabLineRadius = 0.2f;
// Degrees to either side of its heading, not the width of the whole cone: 90 accepts a hero
// anywhere in the front half, and the tuning maximum of 180 accepts nearly every direction.
float CBerserker::sGVar_fGrab_MaxAngle = 90.0f;
float CBerserker::sGVar_fGrab_MaxDistance = 10.0f;
// Scales a ground attack only while the brute is the chosen ground target: a hit of 10 becomes 40
// at the default of 4.
float CBerserker::sGVar_fGroundGame_DamageMultiplier = 4.0f;
// A fraction of the time on the ground, not seconds. At 0 it adds no restriction as long as the
// state timer is not negative.
float CBerserker::sGVar_fGroundGame_DisableTime = 0.0f;
const char* const CBerserker::kModelName = "characters\\enemies\\berserker\\berserker.dfm";
const char* const CBerserker::kVFX_Back = "Characters\\Berserker\\BackCurrent.lxa";
const char* const CBerserker::kVFX_ShieldIndicator = "Characters\\Harvik\\Mission\\Mission_WayPoint.lxa";

namespace {

const char kBruteChannel[] = "AI";
// These numbers are keys from the first column of s_aoAnimationLookup, not row positions: 56
// stands in the 24th row. A key changed here must also be changed in the table.
const int kAnim_Catch = 3;
const int kAnim_Grab = 4;
const int kAnim_ThrowToNode = 5;
const int kAnim_ThrowInPlace = 6;
const int kAnim_CounterGetUp = 56;
const int kAnim_GroundIdle = 61;
const int kAnim_HurtAfterCharge = 67;
const int kAnim_Surprise = 110;
const int kSignalPowerSmash = 819;

}  // namespace

// Maps animation numbers to clip names. The numbers have gaps, and two of them may share a clip,
// as 71 and 76 do, so code that asks which number is playing should not assume that a clip belongs
// to one number. Finishers 46 and 47 are the non-lethal pair and 48 and 49 the lethal pair;
// bGetAnimations_FinalSync and vStateSetup_Ground rely on that split.
const CGameModelInstance::SAnimationLookup CBerserker::s_aoAnimationLookup[] = {
    {0, "idle_combat_01"},
    {1, "alert_01"},
    {2, "alert_02"},
    {3, "shield_catch_01"},
    {4, "shield_grab_berserker_01"},
    {5, "shield_throw_01"},
    {6, "shield_throw_02"},
    {16, "run_forward_01"},
    {18, "atk_counter_back_berserker_01"},
    {19, "atk_counter_front_berserker_01"},
    {21, "atk_counter_left_berserker_01"},
    {22, "atk_counter_right_berserker_01"},
    {29, "death_01"},
    {31, "death_idle"},
    {32, "atk_counter_death"},
    {39, "react_enraged"},
    {40, "run_enraged"},
    {41, "atk_enraged"},
    {46, "atk_finisher_berserker_01"},
    {47, "atk_finisher_berserker_02"},
    {48, "atk_finisher_berserker_03"},
    {49, "atk_finisher_berserker_04"},
    {55, "getup_01"},
    {56, "counter_getup"},
    {61, "ground_idle_01"},
    {64, "ground_stomp_death_01"},
    {66, "dmg_ground_stomp_01"},
    {67, "dmg_heavy_head_01"},
    {68, "dmg_heavy_left_01"},
    {69, "dmg_heavy_right_01"},
    {70, "dmg_heavy_back_01"},
    {71, "dmg_heavy_body_01"},
    {72, "dmg_light_head_01"},
    {73, "dmg_light_left_01"},
    {74, "dmg_light_right_01"},
    {75, "dmg_light_back_01"},
    {76, "dmg_heavy_body_01"},
    {77, "idle_combat_01"},
    {87, "idle_casual_01"},
    {88, "dmg_knockdown_01"},
    {90, "atk_powersmash_01"},
    {93, "occ_casual_01"},
    {94, "occ_casual_02"},
    {104, "walk_back_01"},
    {106, "walk_left_01"},
    {108, "walk_right_01"},
    {110, "atk_surprise_berserker_01"},
    {117, "idle_occasional_01"},
    {125, "walk_forward_01"},
    {128, "idle_shouting_01"},
};
const int CBerserker::s_nAnimationLookupCount =
    static_cast<int>(sizeof(s_aoAnimationLookup) / sizeof(s_aoAnimationLookup[0]));

namespace {

// Gives null when no hero exists or the first one is not a CHarvik. Callers must test the result,
// since process can run without a hero.
CHarvik* poHero() { return gHeroCount > 0 ? dynamic_cast<CHarvik*>(gHeroList[0]) : nullptr; }

// The heading of the horizontal part of a direction.
float fFlatHeading(const CVector& direction) { return delta2Orient(CVector(direction.x, 0.0f, direction.z)).heading; }

}  // namespace

// ---- Registration ----------------------------------------------------------------------------------

CEntity* CBerserkerNodeGroup::CreateFunc() { return new (std::nothrow) CBerserkerNodeGroup; }

// The entry is a static inside the function, so it is built on first use. Calling the parent's
// registryEntry here builds the parent first, whatever order the source files are initialised in.
CEntityClassType& CBerserkerNodeGroup::registryEntry() {
  static CEntityClassType type("CBerserkerNodeGroup", &CBerserkerNodeGroup::CreateFunc, &fileVersion, 1,
                               &CLinePath::registryEntry(), sizeof(CBerserkerNodeGroup), nullptr);
  return type;
}

void CBerserkerNodeGroup::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CBerserkerNodeGroup", "CLinePath", -1);
}

CEntity* CBerserker::CreateFunc() { return new (std::nothrow) CBerserker; }

CEntityClassType& CBerserker::registryEntry() {
  static CEntityClassType type("CBerserker", &CBerserker::CreateFunc, &fileVersion, 1, &CAICharacter::registryEntry(),
                               sizeof(CBerserker), nullptr);
  return type;
}

// Without the variable table the class is still registered and exported, and the tuning values
// keep the defaults set at the top. The ranges given here bound the tuning entries; the code that
// reads the values does not check them again, apart from the limit in vStateSetup_Ground.
void CBerserker::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CBerserker", "CAICharacter", -1);
  const char* const page = "Enemy_Berserker";
  vSetUpTweakValues_AICharacter(page, sGVar_oTweaks);
  if (!gGVars) return;
  gGVars->insertPersistentFloat(page, "Catch_MaxDistance", &sGVar_fCatch_MaxDistance, 0.0f, 10.0f, 0.1f,
                                eUnitDimensionNone);
  gGVars->insertBool(page, "Debug_NodeGroup", &sGVar_bDebug_NodeGroup);
  gGVars->insertBool(page, "Debug_ShieldGrab", &sGVar_bDebug_ShieldGrab);
  gGVars->insertPersistentFloat(page, "Debug_ShieldGrabLineRadius", &sGVar_fDebug_ShieldGrabLineRadius, 0.0f, 2.0f,
                                0.1f, eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "Grab_MaxAngle", &sGVar_fGrab_MaxAngle, 0.0f, 180.0f, 1.0f, eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "Grab_MaxDistance", &sGVar_fGrab_MaxDistance, 0.0f, 30.0f, 0.25f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "GroundGame_DamageMultiplier", &sGVar_fGroundGame_DamageMultiplier, 0.0f, 10.0f,
                                0.1f, eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "GroundGame_DisableTime", &sGVar_fGroundGame_DisableTime, 0.0f, 1.0f, 0.01f,
                                eUnitDimensionNone);
}

// ---- Construction and set-up -----------------------------------------------------------------------

CBerserker::CBerserker() {
  m_poSM = new SM_Character;
  m_modelInstance.setModelName(kModelName);
  // The brute starts passive. Since bTryCatch and the shield rule in vAdjustHurtValues both
  // require the active brain, it catches nothing until it has been roused.
  m_nBrainSlotAtSetup = kBrainPassive;
  vBrainSpawn(this, kBrainPassive, "Passive");
  vBrainSpawn(this, kBrainAlert, "Alert");
  vBrainSpawn(this, kBrainActive, "Active");
  m_eAwarenessTweakPage = 1;  // "Awareness_Berserker"
  m_paoAnimationLookup = s_aoAnimationLookup;
  m_nAnimationLookupCount = s_nAnimationLookupCount;
  // The enraged state's effect: the charge on its back.
  m_szVFX_Rage = "Characters\\Berserker\\BackCharge.lxa";
  m_szBone_Rage = "d_spine02";
}

CBerserker::~CBerserker() { vVFXKill(m_nVFX_Back); }

int CBerserker::getMemorySizeInBytes() {
  return CAICharacter::getMemorySizeInBytes() + static_cast<int>(sizeof(CBerserker) - sizeof(CAICharacter));
}

// Order matters: the two effects are checked first, then the base set-up, and both can refuse.
// Only after they succeed are the back effect and the held shield reset, so a repeated set-up does
// not carry over a shield from before.
bool CBerserker::setup(String& error, CStrList& warnings) {
  // Its own effects first: a missing one refuses the brute before anything of it is built.
  if (!gFx.cacheEffect(kVFX_Back, error, warnings) || !gFx.cacheEffect(kVFX_ShieldIndicator, error, warnings))
    return false;
  if (!CAICharacter::setup(error, warnings)) return false;
  // The ground blast is cached ahead of its first smash; a failure shows then.
  DynamicString ignored;
  CAreaOfEffect::bCreateTempAndCache(ignored, warnings, "CAreaOfEffect_Berserker");
  vVFXKill(m_nVFX_Back);
  m_hHeldShield = CEntityHandle<CActor>();
  return true;
}

// Only the switching off is handled here. The back effect is lit again by process, once it runs on
// a living brute with no effect recorded.
void CBerserker::onEnabled(bool bEnabled) {
  CAICharacter::onEnabled(bEnabled);
  if (!bEnabled) vVFXKill(m_nVFX_Back);
}

void CBerserker::vDead(bool bSilent) {
  vVFXKill(m_nVFX_Back);
  CAICharacter::vDead(bSilent);
}

// Gives null when nothing is held, when the handle no longer leads to an actor, or when that actor
// is not a shield. The throw depends on this to skip a release with no shield.
CShield* CBerserker::poGetHeldShield() const { return dynamic_cast<CShield*>(m_hHeldShield.ptr()); }

// The handle is set before the shield is told, so the brute already counts as the holder during
// vBerserkerCatch. Passing null simply empties the hand, which happens when there is no hero or he
// has no shield.
void CBerserker::vTakeShield(CShield* poShield) {
  m_hHeldShield = CEntityHandle<CActor>(poShield);
  if (poShield) poShield->vBerserkerCatch(this);
}

// ---- The frame, the catch and the signals ------------------------------------------------------------

void CBerserker::process(float dt) {
  if (bAlive() && m_nVFX_Back == 0) vVFXPlay_Bone(m_nVFX_Back, kVFX_Back, "d_spine02");
  // The catch is tried before the base step, so a shield that has come within reach is answered
  // ahead of this frame's normal processing. The result is not needed, because the event itself
  // carries the change of state.
  bTryCatch();
  CAICharacter::process(dt);
}

// Tries to catch the shield by nearness alone, without a hit. The brain must be active, the
// current state must accept the catch event, and the shield must be thrown or returning, within
// reach and without a grenade. A shield that strikes first raises the same event through
// vAdjustHurtValues. The shield itself is taken later, in the set-up of S_BERSERKERCATCH.
bool CBerserker::bTryCatch() {
  CHarvik* hero = poHero();
  CShield* shield = hero ? hero->poGetShield() : nullptr;
  if (!shield || nGetActiveBrain() != kBrainActive || !m_poSM || !m_poSM->bStateHasEvent(E_BERSERKERCATCH))
    return false;
  const EShieldState eState = shield->eGetState();
  const bool bInFlight = eState == c_eShieldState_Thrown || eState == c_eShieldState_Returning;
  const float fReach = sGVar_fCatch_MaxDistance;
  if (!bInFlight || shield->bGrenadeAttached() ||
      (shield->getWorldPosition() - getBoundsCenter()).lengthSq() > fReach * fReach)
    return false;
  return bProcessEventKeepingState(E_BERSERKERCATCH, shield);
}

// Turns the smash signal into a ground blast and hands other well-formed signals to the base
// class. A null event or one of another kind is reported and dropped before its index is read.
void CBerserker::processAnimationSignal(const SAnimationEvent* event) {
  if (!event) {
    REDTEXT(kBruteChannel, "CBerserker::processAnimationSignal: event NULL\n");
    return;
  }
  if (event->m_kind != 0) {
    REDTEXT(kBruteChannel, "CBerserker::processAnimationSignal: wrong event type: %d\n", static_cast<int>(event->m_kind));
    return;
  }
  if (event->m_index != kSignalPowerSmash) {
    CAICharacter::processAnimationSignal(event);
    return;
  }
  // Starts from the brute's own position, which remains the place of the blast if the skeleton,
  // the bone or its matrix is not available.
  CVector hand = getWorldPosition();
  const CSkeleton* skeleton = m_modelInstance.hasSkeleton() ? m_modelInstance.getSkeletonPtr() : nullptr;
  const int bone = skeleton ? skeleton->findBoneByName("d_r_hand") : -1;
  if (const CXForm* matrix = bone >= 0 ? m_modelInstance.getOneMatrix(bone) : nullptr)
    hand = getWorldPosition() + getOrientationMatrix().xformB2I(matrix->extractTrans());
  CAreaOfEffect::poCreate("CAreaOfEffect_Berserker", this, hand, getOrientation());
}

// ---- Weapons ---------------------------------------------------------------------------------------------

void CBerserker::vWeaponSetup() {
  // Weapons are added before the first processed frame only. Each slot is also tested by itself,
  // so a second call before that frame adds no duplicates.
  if (m_bProcessed) return;
  if (!poGetWeapon(0)) poAddWeapon("CMeleeBerserker", eWeaponLocation_RightHand, nullptr, "d_r_hand", "punchR", nullptr);
  if (!poGetWeapon(1)) vWeaponSetup_ThrowBody();
  if (!poGetWeapon(2))
    poAddWeapon("CBerserkerEnraged", eWeaponLocation_RightElbow, nullptr, "d_r_forearm", "enrageRunDmg", nullptr);
  if (!poGetWeapon(3)) {
    // Shares its bone and tag with the charge weapon in slot 2, but is limited to friendly fire,
    // so the charge has one weapon for ordinary targets and one for its own side.
    CWeaponBase* friendly = poAddWeapon("CBerserkerEnragedFriendly", eWeaponLocation_RightElbow, nullptr,
                                        "d_r_forearm", "enrageRunDmg", nullptr);
    if (friendly) friendly->vSetFriendlyFireOnly(true);
  }
}

// ---- Hurt ------------------------------------------------------------------------------------------------

void CBerserker::vAdjustHurtValues(float& fDamage, EDamageType& eType, EEvent& eEvent, bool& bNotify,
                                   const SDamageInfo& damage, bool bTestOnly) {
  CShield* shield = dynamic_cast<CShield*>(damage.getWeapon());
  const bool bGrenade = shield && shield->bGrenadeAttached();
  // Getting up or charging, only the armoured enemy's grenade reaches it.
  if ((bInState(S_GETUP) || bInState(S_ENRAGED)) && !bGrenade) {
    fDamage = 0.0f;
    eEvent = kNoEvent;
    return;
  }
  // A thrown shield that strikes it is caught.
  if (shield && !bGrenade && nGetActiveBrain() == kBrainActive && m_poSM && m_poSM->bStateHasEvent(E_BERSERKERCATCH)) {
    fDamage = 0.0f;
    eEvent = E_BERSERKERCATCH;
    return;
  }
  if (dynamic_cast<CMeleeThrowBody*>(damage.getWeapon())) eType = eDamageHeavy;
  switch (eType) {
    case eDamageBullet:
      eEvent = kNoEvent;
      fDamage = 0.0f;
      break;
    case eDamageExplosion:
      eType = eDamageHeavy;
      break;
    case eDamageGroundGame:
      // A targeted ground hit returns at once, so the base class cannot alter its event or its
      // multiplied damage. An untargeted one keeps its type and goes on through the rules below.
      if (m_bGroundGameTargeted) {
        eEvent = E_GROUNDGAME;
        fDamage *= sGVar_fGroundGame_DamageMultiplier;
        return;
      }
      break;
    case eDamageKnockdown: {
      CActor* attacker = damage.getWhoFired();
      CHarvik* hero = dynamic_cast<CHarvik*>(attacker);
      const bool bHero = hero && gGameBase && gGameBase->isHero(hero);
      // An attacker who is not a CHarvik counts as a normal attack, but the type still becomes
      // heavy below, because the blunt result is reserved for the current hero.
      const int eKind = hero ? hero->m_eAttackType : eAttackNormal;
      const bool bHeavyKind = eKind == eAttackJumpDown || eKind == eAttackSpin || eKind == eAttackFromRoll;
      eType = !bHero || bHeavyKind ? eDamageHeavy : eDamageBlunt;
      break;
    }
    case eDamageStun:
    case eDamageDisarm:
      eType = eDamageBlunt;
      break;
    default:
      break;
  }
  // Blunt hits are raised to heavy when the brute is unaware or inside a part of its animation
  // marked vulnerable. This must follow the switch, which is where stun, disarm and light
  // knockdown hits become blunt.
  if (eType == eDamageBlunt &&
      (nGetActiveBrain() == kBrainPassive || m_modelInstance.bAnimation_InRange("vulnerable", 0)))
    eType = eDamageHeavy;
  if (bInState(S_MELEE)) {
    // Its punch goes on through anything lighter.
    if (eType != eDamageHeavy && eType != eDamageKnockdown) eEvent = shield ? E_EMPTY : kNoEvent;
  } else if (eType == eDamageBlunt && bPlayingHeavyHurtAnimation()) {
    eType = eDamageHeavy;
  }
  // In these two states a heavy hit gets E_HURTB directly and the base class is not asked. While
  // getting up, only a shield carrying a grenade can come this far, since other hits were
  // cancelled at the top.
  if (eType == eDamageHeavy && (bInState(S_COUNTERED) || bInState(S_GETUP))) {
    eEvent = E_HURTB;
    return;
  }
  CAICharacter::vAdjustHurtValues(fDamage, eType, eEvent, bNotify, damage, bTestOnly);
}

// The requested reaction is ignored when the state just left was the charge, so the direction of
// the hit makes no difference there.
int CBerserker::eGetAnimation_Hurt(int eReaction) {
  if (m_poSM && m_poSM->m_ePreviousState == S_ENRAGED) return kAnim_HurtAfterCharge;
  return CAICharacter::eGetAnimation_Hurt(eReaction);
}

// ---- The grab ---------------------------------------------------------------------------------------------

bool CBerserker::bGrabReaches(const CVector& vecHero) const {
  const CVector toHero = vecHero - getWorldPosition();
  const float fReach = sGVar_fGrab_MaxDistance;
  // Written as a negated less-than so that the exact limit is refused, and so is a distance that
  // is not a number.
  if (!(toHero.lengthSq() < fReach * fReach)) return false;
  // wrapPi keeps the difference on the short way round: headings of 170 and -170 degrees are 20
  // apart, not 340.
  const float fOff = std::fabs(wrapPi(getOrientation().heading - delta2Orient(toHero).heading));
  return fOff < sGVar_fGrab_MaxAngle * kPi / 180.0f;
}

// The hero must be holding block, able to reflect from this direction and within reach. He is
// asked first with E_SYNC; if he refuses, the brute has not changed state and its attack can go
// on. Once he has accepted, the brute raises its own grab event.
bool CBerserker::bTryShieldGrab() {
  CHarvik* hero = poHero();
  if (!hero || !hero->m_bBlockHeld || !hero->bCanReflect(getWorldPosition())) return false;
  if (!bGrabReaches(hero->getWorldPosition())) return false;
  if (!hero->bProcessEvent(E_SYNC, this)) return false;
  bProcessEvent(E_BERSERKERGRAB, hero);
  return true;
}

void CBerserker::vBlocked(CActor* poBlocker, const SDamageInfo& damage) {
  // Neither E_BLOCKED nor the blocked flag: a blocked brute only ever grabs.
  if (bInState(S_ENRAGED)) bTryShieldGrab();
}

void CBerserker::vStateSetup_Melee() {
  // Clears a signal left from an earlier state, which would otherwise start a grab on the first
  // frame of the punch.
  m_bShout = false;
  CAICharacter::vStateSetup_Melee();
}

void CBerserker::vStateProcess_Melee(float dt) {
  if (m_bShout) {
    // The signal is used up before the attempt, so one signal gives one attempt. On success the
    // grab event has been raised and the melee step must not run as well; on failure the punch
    // continues in the same frame.
    m_bShout = false;
    if (bTryShieldGrab()) return;
  }
  CAICharacter::vStateProcess_Melee(dt);
}

// Starts the paired move in which the shield is pulled away. With no hero there is nobody to pair
// with, so the state ends at once. The hero is turned before the pairing starts, because both then
// play the same named clip from where they stand.
void CBerserker::vStateSetup_BerserkerGrab() {
  m_bGrabTaken = false;
  CHarvik* hero = poHero();
  if (!hero) {
    bProcessEvent(E_DONE, nullptr);
    return;
  }
  hero->bProcessEvent(E_SYNC, this);
  // The hero goes to the ground when the paired move ends.
  hero->m_eQueuedEvent = E_GROUND;
  CMatrix rotation;
  // The hero's heading is the camera's less the stick angle, wrapped: 170 degrees less -30 gives
  // 200, which becomes -160. The position passed is his own, so only his facing changes.
  rotation.genMatrix(CEulerAngles(0.0f, wrapPi(hero->m_fCameraHeading - hero->m_fStickAngle), 0.0f));
  hero->warpTo(hero->getWorldPosition(), rotation, true);
  const char* szGrab = m_modelInstance.szAnimation_GetByEnum(kAnim_Grab);
  CGameModelInstance::bSync_Start(hero, this, szGrab, szGrab, true);
}

void CBerserker::vStateProcess_BerserkerGrab(float dt) {
  if (bAnimationComplete()) {
    bProcessEvent(E_DONE, nullptr);
    return;
  }
  if (!m_modelInstance.bSync_IsSyncing()) vApplyCanceledRotation();
  // The shield changes hands when the paired range is over, not when the state begins.
  // m_bGrabTaken makes this happen once, as the range can stay over for many frames before the
  // animation ends.
  if (m_modelInstance.bSync_RangeOver() && !m_bGrabTaken) {
    m_bGrabTaken = true;
    CHarvik* hero = poHero();
    vTakeShield(hero ? hero->poGetShield() : nullptr);
  }
}

// ---- The throw ---------------------------------------------------------------------------------------------

int CBerserker::nGetBestThrowNode(CBerserkerNodeGroup*& poGroup) {
  poGroup = nullptr;
  float fNearest = 0.0f;
  for (CActor* actor = gGameBase ? gGameBase->m_pFirstActor : nullptr; actor; actor = actor->getNextActor()) {
    CBerserkerNodeGroup* group = dynamic_cast<CBerserkerNodeGroup*>(actor);
    if (!group) continue;
    const float fDistance = (group->getWorldPosition() - getWorldPosition()).lengthSq();
    if (!poGroup || fDistance < fNearest) {
      poGroup = group;
      fNearest = fDistance;
    }
  }
  if (!poGroup || poGroup->getKeyCount() <= 0) {
    poGroup = nullptr;
    return -1;
  }
  CHarvik* hero = poHero();
  const CVector heroPos = hero ? hero->getWorldPosition() : getWorldPosition();
  // Angles are taken as seen from the hero, with height ignored. If the brute lies at 30 degrees
  // and two keys at 20 and 100, they are off by 10 and 70, so the first is preferred.
  const float fReference = fFlatHeading(getWorldPosition() - heroPos);
  int nBest = -1, nBestClear = -1;
  float fBest = 0.0f, fBestClear = 0.0f;
  for (int i = 0; i < poGroup->getKeyCount(); ++i) {
    const CVector key = poGroup->getWKeyPos(i);
    const float fOff = std::fabs(wrapPi(fFlatHeading(key - heroPos) - fReference));
    if (nBest < 0 || fOff < fBest) {
      nBest = i;
      fBest = fOff;
    }
    // Each key is tested with a ray from the centre of the brute's bounds. The brute, characters
    // and shields are ignored, so that passing actors do not rule a key out and only other
    // obstacles count.
    CScratchCollisionInfo query;
    query->setDefaults();
    query->setupRay(getBoundsCenter(), key);
    query->ignoreActor(this);
    query->ignoreActorType("CCharacter|CShield");
    const bool bClear = !gPortalSet.collisionDetection(*query) || query->getResultCount() <= 0;
    if (bClear && (nBestClear < 0 || fOff < fBestClear)) {
      nBestClear = i;
      fBestClear = fOff;
    }
  }
  // A clear key beats a better aligned one that is blocked: with offsets of 10 blocked and 70
  // clear, the second is chosen. If none is clear the best aligned is used anyway, so a group with
  // keys always gives a target.
  return nBestClear >= 0 ? nBestClear : nBest;
}

// Stores its own position and orientation first, which serve as the target when no node is found.
// The signed turn toward a node is measured once here, since the heading changes while the brute
// turns.
void CBerserker::vStateSetup_BerserkerThrow() {
  m_vecThrowPos = getWorldPosition();
  m_oThrowOrient = getOrientation();
  m_fThrowHeadingOffset = 0.0f;
  m_bThrowNode = false;
  CBerserkerNodeGroup* group = nullptr;
  const int nNode = nGetBestThrowNode(group);
  if (group && nNode >= 0) {
    m_vecThrowPos = group->getWKeyPos(nNode);
    m_oThrowOrient = group->getWKeyOrient(nNode);
    m_fThrowHeadingOffset = wrapPi(fFlatHeading(m_vecThrowPos - getWorldPosition()) - getOrientation().heading);
    m_bThrowNode = true;
  }
  m_bShout = false;
  bPlay(m_bThrowNode ? kAnim_ThrowToNode : kAnim_ThrowInPlace);
}

void CBerserker::vStateProcess_BerserkerThrow(float dt) {
  if (!m_bShout) {
    // It turns onto the line to the node as the release nears; thrown in place, it keeps
    // its heading.
    if (m_bThrowNode) {
      const float fRelease = m_modelInstance.fAnimation_GetSignalFrameCurrent(kSignalShout, 0);
      // t runs from 0 at the start to 1 at the release frame. A clip without a usable release
      // frame gives 1, so the brute aims straight at the node and nothing is divided by zero.
      const float t = fRelease > 0.0f ? std::min(getCurrentFrame() / fRelease, 1.0f) : 1.0f;
      const CEulerAngles& own = getOrientation();
      // The part of the turn not yet made is subtracted from the heading to the node. With a start
      // at 10 degrees and a node at 70 the offset is 60, so the heading is 10 at t = 0, 40 at t =
      // 0.5 and 70 at t = 1.
      const float fHeading = fFlatHeading(m_vecThrowPos - getWorldPosition()) - (1.0f - t) * m_fThrowHeadingOffset;
      rotateToAlign(CEulerAngles(own.pitch, fHeading, own.bank), kPi);
    }
  } else if (CShield* shield = poGetHeldShield()) {
    shield->vBerserkerThrow(m_vecThrowPos, m_oThrowOrient);
    // m_bShout stays set for the rest of the state, so emptying the handle is what keeps the
    // shield from being thrown again on the next frame.
    m_hHeldShield = CEntityHandle<CActor>();
  }
  if (bAnimationComplete()) bProcessEvent(E_DONE, nullptr);
}

// ---- Sync damage, counters and the ground ------------------------------------------------------------

bool CBerserker::bAttemptStealthKill(CActor* poKiller, const char*& szOther, const char*& szMine) {
  return bStealthKillable() && bGetAnimations_StealthKill(szOther, szMine) &&
         bProcessEventKeepingState(E_SYNCDAMAGE, poKiller);
}

bool CBerserker::bAttemptSyncKill(CActor* poKiller) { return bProcessEventKeepingState(E_SYNCDAMAGE, poKiller); }

// Chooses a finisher by whether it would kill. Clips 48 and 49 are offered when their damage
// reaches the brute's current health; if neither does, the choice falls to 46 and 47. At 50
// health, with damages of 60 and 40, only 48 is a candidate. On failure both names are returned as
// null.
bool CBerserker::bGetAnimations_FinalSync(const char*& szOther, const char*& szMine) {
  szOther = szMine = nullptr;
  CHarvik* hero = poHero();
  int anLethal[2];
  int nLethal = 0;
  for (int e : {48, 49}) {
    const char* szName = m_modelInstance.szAnimation_GetByEnum(e);
    if (!szName) continue;
    float fDamage = hero ? hero->fSync_GetDamageDefault() : 0.0f;
    const SAnimationEvent* signal =
        hero ? hero->m_modelInstance.poAnimation_GetSignalByAnimationName(szName, kSignalSyncDamage, 0) : nullptr;
    // The hero's default damage stands unless the clip of the same name on his model carries a
    // sync damage signal with its own value.
    if (signal) signal->m_userData.getFloat("damage", &fDamage);
    if (fDamage >= m_fHealth) anLethal[nLethal++] = e;
  }
  int anCandidates[2];
  int nCandidates = 0;
  if (nLethal > 0) {
    for (int i = 0; i < nLethal; ++i) anCandidates[nCandidates++] = anLethal[i];
  } else {
    for (int e : {46, 47})
      if (m_modelInstance.szAnimation_GetByEnum(e)) anCandidates[nCandidates++] = e;
  }
  if (nCandidates == 0) return false;
  const int e = anCandidates[randomDraw() % static_cast<uint32_t>(nCandidates)];
  szMine = m_modelInstance.szAnimation_GetByEnum(e);
  szOther = szGetAnimation_OtherSync(szMine);
  if (!szOther) {
    szMine = nullptr;
    return false;
  }
  return true;
}

void CBerserker::vStateProcess_SyncDamage(float dt) {
  if (bAnimationComplete()) {
    // A surprise attack goes back to its normal flow through E_DONE. After other paired clips the
    // brute's health decides between lying on the ground and death.
    if (m_modelInstance.bAnimation_PlayingByEnum(kAnim_Surprise, 0))
      bProcessEvent(E_DONE, nullptr);
    else
      bProcessEvent(bAlive() ? E_GROUND : E_DEAD, nullptr);
    return;
  }
  vApplyCanceledRotation();
}

// Runs in two steps within one state: the counter's clip, then the get-up clip. Death is checked
// between them, so a brute killed by the counter never starts to rise. The pairing is stopped
// before the get-up, which it plays alone.
void CBerserker::vStateProcess_Countered(float dt) {
  if (!bAnimationComplete()) {
    if (!m_modelInstance.bSync_IsSyncing()) vApplyCanceledRotation();
    return;
  }
  if (m_modelInstance.bAnimation_PlayingByEnum(kAnim_CounterGetUp, 0)) {
    bProcessEvent(eGetStateCompleteEvent_Countered(), nullptr);
  } else if (!bAlive()) {
    bProcessEvent(E_DEAD, nullptr);
  } else {
    m_modelInstance.vSync_Stop();
    bPlay(kAnim_CounterGetUp);
  }
}

void CBerserker::vStateSetup_Ground() {
  if (!bAlive()) {
    bProcessEvent(E_DIE, nullptr);
    return;
  }
  // Only a non-lethal finisher ends on the ground idle; any other knock-down keeps its own.
  const int eCurrent = m_modelInstance.eAnimation_GetAnimationEnumCurrent(0);
  if (eCurrent == 46 || eCurrent == 47) bLoop(kAnim_GroundIdle, true);
  m_fStateTimer = fGetTweak_Knockdown_GroundTimeMin() + fRandUnit() * fGetTweak_Knockdown_GroundTimeVariance();
  if (gPersistentData) m_fStateTimer *= gPersistentData->fGetTweak_GroundTimeDifficultyScale();
  m_fGroundGameTimer = fGetTweak_GroundGame_GetUpTime();
  // With a timer of 2 and a setting of 0.25 the threshold is 0.5; with 4 and 0.5 the product of 2
  // is cut to 1. bGroundGameable refuses the ground attack while the state timer is below this
  // value.
  m_fGroundGameDisableTime = limit(m_fStateTimer * sGVar_fGroundGame_DisableTime, 0.0f, 1.0f);
}

bool CBerserker::bGroundGameable() {
  return CAICharacter::bGroundGameable() && m_fStateTimer >= m_fGroundGameDisableTime;
}

// A living brute answers every knock-down by charging, which is why hits during the get-up are
// largely cancelled in vAdjustHurtValues.
void CBerserker::vStateProcess_GetUp(float dt) {
  if (!bAnimationComplete()) return;
  bProcessEvent(bAlive() ? E_BERSERKERCHARGE : E_DONE, nullptr);
}

// ---- States -------------------------------------------------------------------------------------------------

void CBerserker::vSetupState() {
  const int eState = m_poSM ? m_poSM->m_eCurrentState : S_INVALID;
  // Reported before the handler runs, because a handler may raise an event of its own, as the grab
  // does when there is no hero.
  vBossReportStep(*this, eState, m_poSM ? m_poSM->m_ePreviousState : S_INVALID);
  switch (eState) {
    case S_BERSERKERGRAB:
      vStateSetup_BerserkerGrab();
      return;
    case S_BERSERKERCATCH: {
      bPlay(kAnim_Catch);
      CHarvik* hero = poHero();
      vTakeShield(hero ? hero->poGetShield() : nullptr);
      return;
    }
    case S_BERSERKERTHROW:
      vStateSetup_BerserkerThrow();
      return;
    case S_SYNCDAMAGE:
      // The attacker's paired animation drives it.
      return;
    default:
      CAICharacter::vSetupState();
  }
}

void CBerserker::vProcessState(float dt) {
  switch (m_poSM ? m_poSM->m_eCurrentState : S_INVALID) {
    case S_BERSERKERGRAB:
      vStateProcess_BerserkerGrab(dt);
      return;
    case S_BERSERKERCATCH:
      if (bAnimationComplete()) bProcessEvent(E_DONE, nullptr);
      return;
    case S_BERSERKERTHROW:
      vStateProcess_BerserkerThrow(dt);
      return;
    case S_SYNCDAMAGE:
      vStateProcess_SyncDamage(dt);
      return;
    default:
      CAICharacter::vProcessState(dt);
  }
}

// The grab and sync damage states stop the pairing here, so it is released even when the state is
// left before its clip has finished. The catch keeps the handle, because the throw still needs the
// shield.
void CBerserker::vExitState() {
  switch (m_poSM ? m_poSM->m_eCurrentState : S_INVALID) {
    case S_BERSERKERGRAB:
    case S_SYNCDAMAGE:
      m_modelInstance.vSync_Stop();
      return;
    case S_BERSERKERCATCH:
      return;
    case S_BERSERKERTHROW:
      // A shield still held is not thrown.
      m_hHeldShield = CEntityHandle<CActor>();
      return;
    default:
      CAICharacter::vExitState();
  }
}

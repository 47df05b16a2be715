// The assassin: his three tables, the dodge drawn by weight among the directions with room,
// the deflected bullets, and the hit rules that make him hard to touch.
#include "game/enemies/SkorvaAssassin.h"

#include "collision/ScratchCollisionInfo.h"
#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/enemies/EnemyBrains.h"
#include "game/flow/SMTables.h"
#include "game/hero/Shield.h"
#include "render/ParticleFx.h"
#include "script/OstrelVirtualMachine.h"
#include "world/PortalSet.h"

#include <array>
#include <new>

// Turns blows and aimed attacks on a swordsman into leaps or deflections. vTargetedForAttack and
// vAdjustHurtValues draw a direction that has room, vKeepDodge stores it with the attacker, and
// E_DODGE leads to vSetupState, which plays the stored leap; vProcessState ends it. The choice
// must therefore be stored before the event is handled. Three animation tables share one
// numbering, so a running move can be restarted by number after a swap. A hit asked about with
// bQuery set goes through the same rules but stores nothing, draws nothing and shows no effect.
int CSkorvaAssassin::fileVersion = 1;
SAICharacterTweaks CSkorvaAssassin::sGVar_oTweaks;
CSkorvaAssassin::SDodgeTweaks CSkorvaAssassin::sGVar_oDodge;
const char* const CSkorvaAssassin::kModelName = "characters\\enemies\\skorva_assassin\\skorva_assassin.dfm";
const char* const CSkorvaAssassin::kDeflectEffect = "Weapon\\Hits\\Bullet\\SwordHit1.lxa";
const char* const CSkorvaAssassin::kDeflectSound = "Characters/SkorvaAss/SkorvaDeflect";
const char* const CSkorvaAssassin::kHeroDodgeAnimation = "atk_counter_skorva_dodge";

namespace {

typedef CGameModelInstance::SAnimationLookup SLookup;

const char kAssassinChannel[] = "AI";
const char kSkorvaPage[] = "Enemy_SkorvaAssassin";
// Written into eEvent when a blow is swallowed, so that the hit rules name no reaction.
const EEvent kNoEvent = static_cast<EEvent>(-1);
const SEnemyBrain kAssassinBrains[] = {
    {CAICharacter::kBrainPassive, "Passive"},
    {CAICharacter::kBrainAlert, "SkorvaAlert"},
    {CAICharacter::kBrainActive, "SkorvaActive"},
};
// Must match the rows above: the constructor and setup both walk the list by this count.
const int kAssassinBrainCount = 3;
const char* const kDeflectBones[2] = {"d_l_sword", "d_r_sword"};

// The states in which he dodges, deflects and shrugs off blows.
const EState kGuardStates[] = {
    S_AI_IDLE, S_AI_AIM, S_MELEE, S_MELEECHASE, S_AI_STALKBACK, S_AI_STALKFORWARD,
    S_AI_STALKLEFT, S_AI_STALKRIGHT, S_BLOCKED, S_GOTO,
};

// The calm table's row count, checked by nothing: a row added there needs this raised, or the
// fighting table loses its last row. kDeflectRows is the same count less the five rows 67 to 71,
// so 42 - 5 = 37.
const int kCalmRows = 42;
const int kDeflectRows = 37;

// The calm table with some rows renamed and, for the deflect table, the stunned hurts
// 67 to 71 left out. The calm rows are constant data, ready before these are built.
template <int N>
std::array<SLookup, N> tableFromCalm(std::initializer_list<SLookup> renamed, bool bWithoutStunnedHurts) {
  // Starts zeroed, so if N is larger than the number of rows copied, the rest read as animation 0
  // with a null name.
  std::array<SLookup, N> rows{};
  int n = 0;
  for (int i = 0; i < CSkorvaAssassin::s_nAnimationLookupCount_Calm && n < N; ++i) {
    SLookup row = CSkorvaAssassin::s_aoAnimationLookup_Calm[i];
    if (bWithoutStunnedHurts && row.eAnimation >= 67 && row.eAnimation <= 71) continue;
    // A change replaces the whole row with the same number. A change whose number is not in the
    // calm table is ignored, so this can rename rows but never add one.
    for (const SLookup& change : renamed)
      if (change.eAnimation == row.eAnimation) row = change;
    rows[n++] = row;
  }
  return rows;
}

}  // namespace

const SLookup CSkorvaAssassin::s_aoAnimationLookup_Calm[] = {
    {0, "idle_combat_02"},          {1, "alert_01"},
    {2, "alert_02"},                {11, "dmg_blocked_01"},
    {16, "run_forward_02"},         {29, "death_01"},
    {31, "ground_idle_death"},      {34, "dodge_back_01"},
    {35, "dodge_forward_01"},       {36, "dodge_left_01"},
    {37, "dodge_right_01"},         {55, "getup"},
    {61, "ground_idle"},            {64, "ground_stomp_death_01"},
    {67, "dmg_stunned_head_01"},    {68, "dmg_stunned_left_01"},
    {69, "dmg_stunned_right_01"},   {70, "dmg_stunned_back_01"},
    {71, "dmg_stunned_body_01"},    {72, "dmg_stunned_head_01"},
    {73, "dmg_stunned_left_01"},    {74, "dmg_stunned_right_01"},
    {75, "dmg_stunned_back_01"},    {76, "dmg_stunned_body_01"},
    {77, "idle_combat_02"},         {87, "idle_casual_01"},
    {88, "dmg_knockdown_01"},       {90, "atk_swords_01"},
    {93, "occ_casual_01"},          {94, "occ_casual_02"},
    {101, "spawn_jump_takeoff"},    {102, "spawn_jump_falling"},
    {103, "spawn_jump_land"},       {104, "walk_back_02"},
    {106, "walk_left_02"},          {108, "walk_right_02"},
    {110, "atk_surprise_skorvass_01"}, {113, "dmg_stunned_start_01"},
    {114, "idle_stunned_01"},       {115, "stunned_recovery"},
    {125, "walk_forward_01"},       {127, "atk_weaponize_skorvass_01"},
};
const int CSkorvaAssassin::s_nAnimationLookupCount_Calm =
    static_cast<int>(sizeof(s_aoAnimationLookup_Calm) / sizeof(s_aoAnimationLookup_Calm[0]));

namespace {

// One row differs: 16 turns from run_forward_02 into run_forward_03.
const std::array<SLookup, kCalmRows> kFighting = tableFromCalm<kCalmRows>({{16, "run_forward_03"}}, false);
const std::array<SLookup, kDeflectRows> kDeflect = tableFromCalm<kDeflectRows>(
    {{16, "run_forward_01"}, {77, "idle_combat_01"}, {104, "walk_back_01"}, {106, "walk_left_01"},
     {108, "walk_right_01"}},
    true);

}  // namespace

// The array lives as long as the program, so a model instance may keep this pointer.
const SLookup* const CSkorvaAssassin::s_paoAnimationLookup_Fighting = kFighting.data();
const int CSkorvaAssassin::s_nAnimationLookupCount_Fighting = kCalmRows;
const SLookup* const CSkorvaAssassin::s_paoAnimationLookup_Deflect = kDeflect.data();
const int CSkorvaAssassin::s_nAnimationLookupCount_Deflect = kDeflectRows;

// One table for all assassins: the constructor hands each of them a pointer to it, not a copy.
SVoiceOver CSkorvaAssassin::s_aoVoiceOver[] = {
    {eVoiceOver_Alert, "Play_Ass_Alert_Primary", 1.0f, HSound()},
    {eVoiceOver_AlertSecondary, "Play_Ass_Alert", 0.5f, HSound()},
    {eVoiceOver_Die, "Play_Ass_Die", 1.0f, HSound()},
    {eVoiceOver_Hurt, "Play_Ass_Hurt", 1.0f, HSound()},
    {eVoiceOver_Stun, "Play_Ass_Stun", 0.5f, HSound()},
    {eVoiceOver_Weaponize, "Play_Ass_Weaponize", 1.0f, HSound()},
    {eVoiceOver_Melee, "Play_Ass_Melee", 1.0f, HSound()},
};
const int CSkorvaAssassin::s_nVoiceOverCount = static_cast<int>(sizeof(s_aoVoiceOver) / sizeof(s_aoVoiceOver[0]));

// ---- Registration ----------------------------------------------------------------------------------

CEntity* CSkorvaAssassin::CreateFunc() { return new (std::nothrow) CSkorvaAssassin; }

CEntityClassType& CSkorvaAssassin::registryEntry() {
  static CEntityClassType type("CSkorvaAssassin", &CSkorvaAssassin::CreateFunc, &fileVersion, 1,
                               &CAICharacter::registryEntry(), sizeof(CSkorvaAssassin), nullptr);
  return type;
}

void CSkorvaAssassin::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CSkorvaAssassin", "CAICharacter", -1);
  vSetUpTweakValues_AICharacter(kSkorvaPage, sGVar_oTweaks);
  SDodgeTweaks& d = sGVar_oDodge;
  gGVars->insertPersistentFloat(kSkorvaPage, "Deflect_Time", &d.fDeflect_Time, 0.0f, 10.0f, 0.1f, eUnitDimensionNone);
  gGVars->insertBool(kSkorvaPage, "Dodge_Debug", &d.bDodge_Debug);
  gGVars->insertPersistentInt(kSkorvaPage, "Dodge_DebugFrames", &d.nDodge_DebugFrames, 0, 100, 1);
  gGVars->insertPersistentFloat(kSkorvaPage, "Dodge_DebugRadius", &d.fDodge_DebugRadius, 0.0f, 10.0f, 0.1f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat(kSkorvaPage, "Dodge_MaxHeroDistance", &d.fDodge_MaxHeroDistance, 0.0f, 20.0f, 0.2f,
                                eUnitDimensionNone);
  // The local list holds only pointers into the static tweak struct and literal labels, so nothing
  // registered below depends on it after the function returns.
  const struct {
    const char* szLabel;
    float* pfValue;
    float fMax;
    float fStep;
  } floats[] = {
      {"Dodge_MinDistanceBack", &d.fDodge_MinDistanceBack, 10.0f, 0.1f},
      {"Dodge_MinDistanceForward", &d.fDodge_MinDistanceForward, 10.0f, 0.1f},
      {"Dodge_MinDistanceSide", &d.fDodge_MinDistanceSide, 10.0f, 0.1f},
      {"Dodge_RayHeight", &d.fDodge_RayHeight, 10.0f, 0.1f},
      {"Dodge_WeightBack", &d.fDodge_WeightBack, 1.0f, 0.01f},
      {"Dodge_WeightForward", &d.fDodge_WeightForward, 1.0f, 0.01f},
      {"Dodge_WeightLeft", &d.fDodge_WeightLeft, 1.0f, 0.01f},
      {"Dodge_WeightRight", &d.fDodge_WeightRight, 1.0f, 0.01f},
  };
  for (const auto& f : floats)
    gGVars->insertPersistentFloat(kSkorvaPage, f.szLabel, f.pfValue, 0.0f, f.fMax, f.fStep, eUnitDimensionNone);
}

// ---- Construction and the frame ---------------------------------------------------------------------

CSkorvaAssassin::CSkorvaAssassin() {
  m_nBrainSlotAtSetup = kBrainPassive;
  m_poSM = new SM_Character;
  m_modelInstance.setModelName(kModelName);
  vSpawnEnemyBrains(this, kAssassinBrains, kAssassinBrainCount);
  m_paoVoiceOverSource = s_aoVoiceOver;
  m_nVoiceOverSourceCount = s_nVoiceOverCount;
  // The calm table matches the passive brain he starts with. vDetermineBrain swaps tables only on
  // a change, so the two have to agree from the start.
  m_paoAnimationLookup = s_aoAnimationLookup_Calm;
  m_nAnimationLookupCount = s_nAnimationLookupCount_Calm;
}

CSkorvaAssassin::~CSkorvaAssassin() { m_hDeflectSound.release(); }

int CSkorvaAssassin::getMemorySizeInBytes() {
  // Takes the base's answer and adds only the bytes this class puts on top, so the base part is
  // not counted twice.
  return CAICharacter::getMemorySizeInBytes() + static_cast<int>(sizeof(CSkorvaAssassin) - sizeof(CAICharacter));
}

void CSkorvaAssassin::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {
  CAICharacter::createNetworkEntity(mode, owner);
}

bool CSkorvaAssassin::setup(String& error, CStrList& warnings) {
  if (!bEnemyBrainsLoaded(this, kAssassinBrains, kAssassinBrainCount, "CSkorvaAssassin", error)) return false;
  // Cached before the AI character's set-up, so that a missing effect leaves nothing made.
  if (!gFx.cacheEffect(kDeflectEffect, error, warnings)) return false;
  if (!CAICharacter::setup(error, warnings)) return false;
  // The result is not looked at, so a missing sound does not fail the set-up; vDeflect tests the
  // handle before starting it.
  m_hDeflectSound.cache(kDeflectSound, error, warnings);
  m_fDeflectTimer = 0.0f;
  m_eDodge = -1;
  m_mBehaviour |= kBehaviourNoCounterWindow;
  return true;
}

void CSkorvaAssassin::process(float dt) {
  if (m_fDeflectTimer > 0.0f) {
    // Clamped at zero, so the expiry below happens once per deflection. With the default of 1.0
    // and frames of 0.25, the table goes back on the fourth frame. This comes before the base's
    // process, which then already works with the brain's table.
    m_fDeflectTimer = max(0.0f, m_fDeflectTimer - dt);
    if (m_fDeflectTimer <= 0.0f) {
      // The number is read before the swap, while the table that started the move is still in
      // place. The restart then finds the same move under its name in the new table.
      const int eCurrent = m_modelInstance.eAnimation_GetAnimationEnumCurrent(0);
      vUseBrainAnimationLookupArray();
      if (eCurrent >= 0) m_modelInstance.bAnimation_PlayByEnum(eCurrent, 0, true, 0.2f, 0.0f, true, 1.0f, -1);
    }
  }
  CAICharacter::process(dt);
}

void CSkorvaAssassin::vUseBrainAnimationLookupArray() {
  if (nGetActiveBrain() == kBrainActive)
    m_modelInstance.vAnimation_SetLookupArray(s_paoAnimationLookup_Fighting, s_nAnimationLookupCount_Fighting);
  else
    m_modelInstance.vAnimation_SetLookupArray(s_aoAnimationLookup_Calm, s_nAnimationLookupCount_Calm);
}

void CSkorvaAssassin::vDetermineBrain() {
  const int nBefore = nGetActiveBrain();
  CAICharacter::vDetermineBrain();
  const int nAfter = nGetActiveBrain();
  // Only entering or leaving the active brain matters. Passive to alert keeps the calm table, so
  // no swap is made.
  if ((nAfter == kBrainActive) != (nBefore == kBrainActive)) vUseBrainAnimationLookupArray();
}

void CSkorvaAssassin::vWeaponSetup() {
  if (m_bProcessed) return;
  // Each slot is filled only when empty, so repeated calls before the first frame do not arm him
  // twice. The order fixes the slots: right sword 0, left sword 1, body throw 2.
  if (!poGetWeapon(0)) poAddWeapon("CAssassinSword", eWeaponLocation_RightHand, "dmg_r", nullptr, "punchR", nullptr);
  if (!poGetWeapon(1)) poAddWeapon("CAssassinSword", eWeaponLocation_LeftHand, "dmg_l", nullptr, "punchL", nullptr);
  if (!poGetWeapon(2)) vWeaponSetup_ThrowBody();
}

// ---- The dodge ------------------------------------------------------------------------------------

bool CSkorvaAssassin::bCollisionDetected(CVector vecDirection, float fDistance) {
  const CVector from = getWorldPosition() + CVector(0.0f, sGVar_oDodge.fDodge_RayHeight, 0.0f);
  CScratchCollisionInfo query;
  query->setDefaults();
  query->setupRay(from, from + vecDirection * fDistance);
  query->m_bAnyHit = true;
  query->ignoreActor(this);
  // A forward leap is aimed at the target, and its default ray of 12 reaches well past the 6
  // within which he answers an attack. Without this the target himself would count as an obstacle.
  if (CActor* target = m_hTargetActor.ptr()) query->ignoreActor(target);
  return gPortalSet.collisionDetection(*query);
}

int CSkorvaAssassin::nDodgeCandidates(CActor* poAttacker, bool bForwardAllowed, ESpecialAttack eKind, int* paeDodge,
                                      float* pafWeight) {
  const SDodgeTweaks& d = sGVar_oDodge;
  const CVector forward = vecGetForwardXZ();
  const CVector right = vecGetRightXZ();
  // A forward leap is a paired move with the hero, so the attacker must be the hero and the attack
  // a normal one, besides the caller allowing it.
  const bool bForward = bForwardAllowed && eKind == eAttackNormal && poAttacker && gGameBase &&
                        gGameBase->isHero(poAttacker);
  const struct {
    bool bAsked;
    int eDodge;
    CVector vecDirection;
    float fDistance;
    float fWeight;
  } directions[] = {
      {true, kDodgeBack, forward * -1.0f, d.fDodge_MinDistanceBack, d.fDodge_WeightBack},
      {bForward, kDodgeForward, forward, d.fDodge_MinDistanceForward, d.fDodge_WeightForward},
      {true, kDodgeLeft, right * -1.0f, d.fDodge_MinDistanceSide, d.fDodge_WeightLeft},
      {true, kDodgeRight, right, d.fDodge_MinDistanceSide, d.fDodge_WeightRight},
  };
  int nCount = 0;
  for (const auto& dir : directions) {
    // The flag is tested first, so a direction that is not asked for costs no ray. With a wall on
    // his left and forward refused, the arrays receive back and right and the count is 2. The
    // callers' arrays hold four entries, one per row of the list.
    if (!dir.bAsked || bCollisionDetected(dir.vecDirection, dir.fDistance)) continue;
    paeDodge[nCount] = dir.eDodge;
    pafWeight[nCount++] = dir.fWeight;
  }
  return nCount;
}

bool CSkorvaAssassin::bDodgeRoom(CActor* poAttacker) {
  int aeDodge[kDodgeDirections];
  float afWeight[kDodgeDirections];
  // Forward is left out, as in the draw made for a real hit, so the question and the hit agree on
  // whether there is room.
  return nDodgeCandidates(poAttacker, false, eAttackNormal, aeDodge, afWeight) > 0;
}

int CSkorvaAssassin::eGetDodgeAnimation(CActor* poAttacker, bool bForwardAllowed, ESpecialAttack eKind) {
  int aeDodge[kDodgeDirections];
  float afWeight[kDodgeDirections];
  const int nCount = nDodgeCandidates(poAttacker, bForwardAllowed, eKind, aeDodge, afWeight);
  if (nCount == 0) return -1;
  float fSum = 0.0f;
  for (int i = 0; i < nCount; ++i) fSum += afWeight[i];
  // Scales the draw to a point between 0 and the sum of the weights. With back, left and right
  // open at weight 1 each, the sum is 3 and a draw of 1073741824 gives x = 1.5.
  const float x = fSum * static_cast<float>(randomDraw()) * (1.0f / 2147483648.0f);
  float fRunning = 0.0f;
  for (int i = 0; i < nCount; ++i) {
    fRunning += afWeight[i];
    // For x = 1.5 the running sum 1 is too small and 2 is enough, so the second candidate, left,
    // is taken. The comparison includes equality because the largest draws round up to 2147483648
    // as a float, which makes x equal to the full sum. It also means that with all weights at zero
    // the first candidate wins.
    if (fRunning >= x) return aeDodge[i];
  }
  REDTEXT(kAssassinChannel, "CSkorvaAssassin::eGetDodgeAnimation: code error\n");
  return -1;
}

void CSkorvaAssassin::vKeepDodge(int eDodge, CActor* poAttacker, bool bQuery) {
  // A query must leave the stored leap alone, since one may already be waiting for vSetupState or
  // be under way.
  if (bQuery) return;
  m_eDodge = eDodge;
  m_hLastAttacker = CEntityHandle<CActor>(poAttacker);
}

void CSkorvaAssassin::vTargetedForAttack(CActor* poAttacker, ESpecialAttack eKind) {
  if (!poAttacker) return;
  const float fReach = sGVar_oDodge.fDodge_MaxHeroDistance;
  // The tests run left to right, so the machine is known to exist before it is asked about
  // E_DODGE. Distances are compared squared: a hero 3 across and 4 ahead gives 25 against 36 and
  // is near enough. While already leaping, he may leap again only within the animation's ACTION
  // range.
  const bool bCannot = bInState(S_MELEE) || !m_poSM || !m_poSM->bStateHasEvent(E_DODGE) ||
                       (poAttacker->getWorldPosition() - getWorldPosition()).lengthSq() > fReach * fReach ||
                       (bInState(S_DODGE) && !m_modelInstance.bAnimation_InRange("ACTION", 0));
  // When he cannot dodge, the draw is skipped and -1 takes the same path as having no room: the
  // base class reacts.
  const int eDodge = bCannot ? -1 : eGetDodgeAnimation(poAttacker, true, eKind);
  if (eDodge < 0) {
    CAICharacter::vTargetedForAttack(poAttacker, eKind);
    return;
  }
  // Stored before the event, because handling it can enter S_DODGE at once, where vSetupState
  // reads both values.
  vKeepDodge(eDodge, poAttacker, false);
  bProcessEvent(E_DODGE, poAttacker);
}

// ---- Hits ------------------------------------------------------------------------------------------

void CSkorvaAssassin::vDeflect() {
  // The lowest bit of the draw picks the left or the right sword.
  const char* bone = kDeflectBones[randomDraw() & 1u];
  vVFXPlayAndForget(kDeflectEffect, m_modelInstance.vecBone_GetPos(bone), getOrientation());
  if (m_hDeflectSound) m_hDeflectSound.start(getWorldPosition(), this);
  // Only the first bullet of a burst swaps the table and restarts the move. Doing so for every
  // bullet would throw the animation back to its start each time.
  if (m_fDeflectTimer <= 0.0f) {
    const int eCurrent = m_modelInstance.eAnimation_GetAnimationEnumCurrent(0);
    m_modelInstance.vAnimation_SetLookupArray(s_paoAnimationLookup_Deflect, s_nAnimationLookupCount_Deflect);
    if (eCurrent >= 0) m_modelInstance.bAnimation_PlayByEnum(eCurrent, 0, false, 0.0f, 0.0f, true, 1.0f, -1);
  }
  // Set anew, not added to: with the default of 1.0, a second bullet after 0.4 seconds ends the
  // deflection 1.4 seconds after the first.
  m_fDeflectTimer = sGVar_oDodge.fDeflect_Time;
}

void CSkorvaAssassin::vAdjustHurtValues(float& fDamage, EDamageType& eType, EEvent& eEvent, bool& bNotify,
                                        const SDamageInfo& damage, bool bQuery) {
  CActor* attacker = damage.getWhoFired();
  bool bGuarding = false;
  for (EState eState : kGuardStates) bGuarding = bGuarding || bInState(eState);

  // The leap is handled first because S_DODGE is not among the guard states; the test for those
  // further down would pass the hit to the base class unchanged.
  if (bInState(S_DODGE)) {
    // Within this range of the leap he is open, and the hit counts as it would on any AI
    // character.
    if (m_modelInstance.bAnimation_InRange("vulnerable", 0)) {
      CAICharacter::vAdjustHurtValues(fDamage, eType, eEvent, bNotify, damage, bQuery);
      return;
    }
    fDamage = 0.0f;
    bNotify = false;
    eEvent = kNoEvent;
    // Hit again at the moment he may act, he leaps again.
    if (m_modelInstance.bAnimation_InRange("ACTION", 0)) {
      // For a query kDodgeBack merely stands for yes; vKeepDodge drops it. Forward is refused for
      // a real hit too, so he leaves a blow backwards or sideways.
      const int eDodge = bQuery ? (bDodgeRoom(attacker) ? kDodgeBack : -1) : eGetDodgeAnimation(attacker, false, eAttackNormal);
      if (eDodge >= 0) {
        vKeepDodge(eDodge, attacker, bQuery);
        eEvent = E_DODGE;
      }
    }
    return;
  }
  if (!bGuarding) {
    CAICharacter::vAdjustHurtValues(fDamage, eType, eEvent, bNotify, damage, bQuery);
    return;
  }
  switch (eType) {
    case eDamageKnockdown:
    case eDamageKnockdownKill:
    case eDamageExplosion:
      // Knockdowns and explosions reach him even on guard, under the ordinary rules.
      CAICharacter::vAdjustHurtValues(fDamage, eType, eEvent, bNotify, damage, bQuery);
      return;
    case eDamageBullet:
      fDamage = 0.0f;
      eEvent = kNoEvent;
      // The damage is cancelled for a query as well, but the flash, the sound and the table swap
      // belong to a real bullet only.
      if (!bQuery) vDeflect();
      return;
    case eDamageStun:
    case eDamageDisarm:
      // The shield's stun or disarm gets through his guard. The same damage from another source
      // goes on to the dodge below.
      if (dynamic_cast<CShield*>(damage.getWeapon())) {
        CAICharacter::vAdjustHurtValues(fDamage, eType, eEvent, bNotify, damage, bQuery);
        return;
      }
      break;
    default:
      // In the middle of his own swing the blow is swallowed without a leap, so the attack is not
      // broken off.
      if (bInState(S_MELEE)) {
        fDamage = 0.0f;
        eEvent = kNoEvent;
        return;
      }
      break;
  }
  // A question only needs to know whether he has room to leap: it draws nothing from the
  // game's one generator, which every later random choice shares.
  const int eDodge = bQuery ? (bDodgeRoom(attacker) ? kDodgeBack : -1) : eGetDodgeAnimation(attacker, false, eAttackNormal);
  // Cornered, with no direction open, he takes the blow like any AI character.
  if (eDodge < 0) {
    CAICharacter::vAdjustHurtValues(fDamage, eType, eEvent, bNotify, damage, bQuery);
    return;
  }
  vKeepDodge(eDodge, attacker, bQuery);
  // The blow is cancelled and E_DODGE handed back through eEvent. No event is processed here,
  // unlike in vTargetedForAttack.
  fDamage = 0.0f;
  eEvent = E_DODGE;
  bNotify = false;
}

bool CSkorvaAssassin::bCanReceiveDamage(EDamageType eType) {
  SDamageInfo probe;
  probe.reset();
  probe.damageType = eType;
  // Any positive amount would do, as only whether something remains is read at the end. A bullet
  // while he is on guard comes back as 0, so the answer is false.
  float fDamage = 1.0f;
  EEvent eEvent = E_HURT;
  bool bNotify = true;
  vAdjustHurtValues(fDamage, eType, eEvent, bNotify, probe, true);
  return fDamage > 0.0f;
}

// ---- States ----------------------------------------------------------------------------------------

void CSkorvaAssassin::vSetupState() {
  if (!m_poSM || m_poSM->m_eCurrentState != S_DODGE) {
    CAICharacter::vSetupState();
    return;
  }
  // The attacker becomes his target, so he turns to whoever provoked the leap, and a forward leap
  // is paired with that actor.
  m_hTargetActor = m_hLastAttacker;
  CActor* target = m_hTargetActor.ptr();
  if (target) vFaceActor(target);
  // An event that arrives without a stored choice, such as -1 after setup, is reported and played
  // as a leap back, so the state still has a move to finish on.
  if (m_eDodge < kDodgeBack || m_eDodge > kDodgeRight) {
    REDTEXT(kAssassinChannel, "CSkorvaAssassin::vStateSetup_Dodge: no dodge animation picked (%d)\n", m_eDodge);
    m_eDodge = kDodgeBack;
  }
  // Only the forward leap tries to pair up. When that succeeds the pairing plays his move, and
  // starting it again below would disturb it.
  if (m_eDodge == kDodgeForward &&
      CGameModelInstance::bSync_Start(this, target, m_modelInstance.szAnimation_GetByEnum(kDodgeForward),
                                      kHeroDodgeAnimation, false))
    return;
  // A counter-dodge the hero cannot pair with is leapt alone; a leap his body lacks ends at
  // once rather than leaving him in a state nothing would end.
  if (!m_modelInstance.bAnimation_PlayByEnum(m_eDodge, 0, true, 0.0f, 0.0f, true, 1.0f, -2)) vStateComplete();
}

void CSkorvaAssassin::vProcessState(float dt) {
  if (!m_poSM || m_poSM->m_eCurrentState != S_DODGE) {
    CAICharacter::vProcessState(dt);
    return;
  }
  // Nothing holds him back while he leaps.
  m_fMotorForceScaleXZ = 999.0f;
  m_fMotorForceScaleY = 999.0f;
  vApplyCanceledRotation();
  if (!bAnimationComplete()) return;
  // Asks what is really playing, so a forward leap made without the hero's half leads to the
  // strike as well.
  if (m_modelInstance.bAnimation_PlayingByEnum(kDodgeForward, 0)) {
    // The counter-dodge ends in front of the hero: he strikes at once when he may.
    CActor* hero = m_hTargetActor.ptr();
    vEnemyQueueAdd(hero);
    // Joining the queue can fail, so the baton is asked for only once he has a queue owner, and he
    // strikes only if he then holds it.
    if (m_hActor_EnemyQueueOwner.ptr()) {
      vEnemyQueueBatonTake();
      if (bEnemyQueueIsBatonHolder()) vEnemyQueueMelee(hero);
    }
  }
  // The strike may already have moved him on to another state. Completing without this test would
  // end that new state instead of the leap.
  if (bInState(S_DODGE)) vStateComplete();
}

void CSkorvaAssassin::vExitState() {
  if (m_poSM && m_poSM->m_eCurrentState == S_DODGE) {
    // Done on leaving any leap, paired or alone, so an interrupted counter-move does not keep the
    // two bound together.
    m_modelInstance.vSync_Stop();
    return;
  }
  CAICharacter::vExitState();
}

void CSkorvaAssassin::vStateProcess_Melee(float dt) {
  if (!bAnimationComplete()) {
    CAICharacter::vStateProcess_Melee(dt);
    return;
  }
  // The hop after his own attack is fixed: no rays are cast and nothing is drawn, so it goes back
  // whatever lies behind him.
  m_eDodge = kDodgeBack;
  // vSetupState copies the last attacker into the target. Without this line an older attacker
  // would replace the one he has just struck at.
  m_hLastAttacker = m_hTargetActor;
  bProcessEvent(E_DODGE, m_hTargetActor.ptr());
}

// The disc boss: registration and tuning, construction and set-up, the frame with her
// pistols and run direction, the phases with their checkpoints, her damage rules, the
// control method, the states she plays her own way, her script methods and her saved
// phase and health. The set pieces are in SyrelleSkorvaAttacks.cpp.
#include "game/enemies/SyrelleSkorva.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/EntityProperty.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/actors/LinePath.h"
#include "game/enemies/BossReport.h"
#include "game/flow/DamageInfo.h"
#include "game/flow/GameGlobals.h"
#include "game/flow/SMTables.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/ShotBase.h"
#include "game/weapons/WeaponBase.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "render/ParticleFx.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

// Runs a boss fight as a numbered chain of phases on top of the shared AI character. Hits judged
// in vAdjustHurtValues and the exits of certain states move m_ePhase on; vPhaseSetup then clears
// the phase counters and may send a script event or take a checkpoint. vStateSetup_ControlMethod
// turns the phase into the event that starts the next state, and the three state hooks pass that
// state to its own method or to CAICharacter. The first object built gets the brains, while the
// fakes spawned in setup do without. A loaded phase waits in m_ePreviousCheckpointPhase until the
// next process call applies it.
int CSyrelleSkorva::fileVersion = 1;
// Live objects, raised in the constructor and lowered in the destructor. Once it is back at zero,
// the next object built counts as the first again and gets the brains.
int CSyrelleSkorva::s_nInstanceCount = 0;
SAICharacterTweaks CSyrelleSkorva::sGVar_oTweaks;
SSyrelleSkorvaTweaks CSyrelleSkorva::sGVar_oSyrelle;
const char* const CSyrelleSkorva::kModelName = "characters\\enemies\\syrelle_skorva\\syrelle_skorva.dfm";
const char* const CSyrelleSkorva::kBrainNames[kBrainCount] = {"Syrelle",  "SyrelleB", "SyrelleC",
                                                              "SyrelleD", "SyrelleE", "SyrelleF"};
const char* const CSyrelleSkorva::kVFX_PoisonBomb = "Characters\\Skorva\\PoisonBomb.lxa";
const char* const CSyrelleSkorva::kVFX_Poisoned = "Weapon\\Status\\Poisoned.lxa";
const char* const CSyrelleSkorva::kVFX_HitFlash = "Hits\\ImpactFlash\\ImpactFlashRed.lxa";

// Animation numbers and the clips they stand for. Several numbers may share a clip: 72 to 76 give
// the same light hurt clip, and 0, 77 and 87 the same idle.
const CGameModelInstance::SAnimationLookup CSyrelleSkorva::s_aoAnimationLookup[] = {
    {0, "idle_combat_01"},
    {77, "idle_combat_01"},
    {87, "idle_combat_01"},
    {23, "atk_counter_syrelle_fail_01"},
    {24, "atk_counter_syrelle_fail_02"},
    {25, "atk_counter_syrelle_fail_03"},
    {26, "atk_counter_syrelle_success_01"},
    {36, "dodge_left_01"},
    {37, "dodge_right_01"},
    {43, "dmg_triplemorter_01"},
    {44, "falling_01"},
    {45, "fall_land_01"},
    {59, "run_left_grenade"},
    {60, "run_right_grenade"},
    {67, "dmg_exhausted_head_01"},
    {68, "dmg_exhausted_left_01"},
    {69, "dmg_exhausted_right_01"},
    {70, "dmg_exhausted_back_01"},
    {71, "dmg_exhausted_body_01"},
    {72, "dmg_light_idle_01"},
    {73, "dmg_light_idle_01"},
    {74, "dmg_light_idle_01"},
    {75, "dmg_light_idle_01"},
    {76, "dmg_light_idle_01"},
    {90, "throw_electricdiscs_01"},
    {106, "run_left_02"},
    {108, "run_right_02"},
    {114, "idle_exhausted_01"},
    {118, "teleport_in"},
    {119, "throw_grenade_02"},
    {120, "throw_grenade_01"},
    {121, "idle_triplemortar_wall_01"},
    {122, "atk_triplemortar_01"},
};
// Taken from the array itself, so a row can be added above without touching a count. The
// constructor hands table and count over together.
const int CSyrelleSkorva::kAnimationLookupCount =
    static_cast<int>(sizeof(s_aoAnimationLookup) / sizeof(s_aoAnimationLookup[0]));

SVoiceOver CSyrelleSkorva::s_aoVoiceOver[] = {
    {eVoiceOver_Hurt, "Play_Drevlin_Hit", 1.0f, HSound()},
    {eVoiceOver_Stun, "Play_Drevlin_Hit", 0.5f, HSound()},
    {eVoiceOver_Melee, "Play_Drevlin_Melee", 1.0f, HSound()},
};
const int CSyrelleSkorva::s_nVoiceOverCount = static_cast<int>(sizeof(s_aoVoiceOver) / sizeof(s_aoVoiceOver[0]));

namespace {

const char kSyrellePage[] = "Enemy_SyrelleSkorva";
const char kSyrelleClass[] = "CSyrelleSkorva";
const char kSyrelleChannel[] = "AI";

// Apart from 16, these numbers are keys in s_aoAnimationLookup, so a number changed here must
// change in its row as well.
enum ESyrelleAnimation {
  eSyrelleAnim_Run = 16,
  eSyrelleAnim_CounterSuccess = 26,
  eSyrelleAnim_DodgeLeft = 36,
  eSyrelleAnim_DodgeRight = 37,
  eSyrelleAnim_GrenadeLeft = 59,
  eSyrelleAnim_GrenadeRight = 60,
  eSyrelleAnim_RunLeft = 106,
  eSyrelleAnim_RunRight = 108,
  eSyrelleAnim_ExhaustedIdle = 114,
};

// A pointer to member rather than an address keeps the tables constant and lets one function
// insert them. The three numbers are the lowest value, the highest and the step on the page.
struct SSyrelleFloatRow {
  const char* szLabel;
  float SSyrelleSkorvaTweaks::*pMember;
  float fMin, fMax, fStep;
};
// The same for whole numbers, kept apart because a pointer to an int member cannot sit in a float
// row.
struct SSyrelleIntRow {
  const char* szLabel;
  int SSyrelleSkorvaTweaks::*pMember;
  int nMin, nMax, nStep;
};

// The page after the standard set, in this order (ints and floats interleaved).
const SSyrelleIntRow kSyrelleAngryRow = {"Angry_HitsRequired", &SSyrelleSkorvaTweaks::nAngry_HitsRequired, 1, 50, 1};
const SSyrelleFloatRow kSyrelleFloatRowsA[] = {
    {"BulletReceiveDamage", &SSyrelleSkorvaTweaks::fBulletReceiveDamage, 0, 1000, 10},
    {"Counter_FailRestoreHealthPercent", &SSyrelleSkorvaTweaks::fCounter_FailRestoreHealthPercent, 0, 1, 0.01f},
    {"DiscAttack_SpawnHeadingSpread", &SSyrelleSkorvaTweaks::fDiscAttack_SpawnHeadingSpread, 0, 360, 4},
    {"DiscAttack_SpawnDistance", &SSyrelleSkorvaTweaks::fDiscAttack_SpawnDistance, 0, 10, 0.1f},
    {"DiscAttack_SpawnHeight", &SSyrelleSkorvaTweaks::fDiscAttack_SpawnHeight, 0, 10, 0.1f},
    {"DiscAttack_TeleportTime", &SSyrelleSkorvaTweaks::fDiscAttack_TeleportTime, 0, 5, 0.05f},
    {"DiscAttack_TimeBeforeDiscTeleporting", &SSyrelleSkorvaTweaks::fDiscAttack_TimeBeforeDiscTeleporting, 0, 10, 0.1f},
    {"DiscAttack_EndWaitTime", &SSyrelleSkorvaTweaks::fDiscAttack_EndWaitTime, 0, 5, 0.05f},
};
// Stands between the two float tables because a table holds one type. initClass inserts table A,
// this row, then table B, so its place on the page depends on that order.
const SSyrelleIntRow kSyrelleDodgeFramesRow = {"Dodge_DebugFrames", &SSyrelleSkorvaTweaks::nDodge_DebugFrames, 0, 100, 1};
const SSyrelleFloatRow kSyrelleFloatRowsB[] = {
    {"Dodge_DebugRadius", &SSyrelleSkorvaTweaks::fDodge_DebugRadius, 0, 10, 0.1f},
    {"Dodge_MaxHeroDistance", &SSyrelleSkorvaTweaks::fDodge_MaxHeroDistance, 0, 20, 0.2f},
    {"Dodge_MinDistanceBack", &SSyrelleSkorvaTweaks::fDodge_MinDistanceBack, 0, 10, 0.1f},
    {"Dodge_MinDistanceSide", &SSyrelleSkorvaTweaks::fDodge_MinDistanceSide, 0, 10, 0.1f},
    {"Dodge_RayHeight", &SSyrelleSkorvaTweaks::fDodge_RayHeight, 0, 10, 0.1f},
    {"Exhausted_DamageAllowed", &SSyrelleSkorvaTweaks::fExhausted_DamageAllowed, 0, 10000, 100},
    {"Grenade_DistanceInFrontOfHarvik", &SSyrelleSkorvaTweaks::fGrenade_DistanceInFrontOfHarvik, 0, 20, 0.2f},
    {"Grenade_InitialSpeedY", &SSyrelleSkorvaTweaks::fGrenade_InitialSpeedY, 0, 50, 0.5f},
    {"Shoot_Interval", &SSyrelleSkorvaTweaks::fShoot_Interval, 0, 1, 0.01f},
    {"TripleMortar_DamageToSyrelle", &SSyrelleSkorvaTweaks::fTripleMortar_DamageToSyrelle, 0, 10000, 100},
};
const SSyrelleIntRow kSyrellePathFramesRow = {"TripleMortar_PathDebugFrames", &SSyrelleSkorvaTweaks::nTripleMortar_PathDebugFrames,
                                0, 300, 3};

// Joins the row's member pointer to the one static tweak set and passes on its address, which
// stays good for the life of the program. The code reads these values where it uses them, so a
// changed value counts from the next read.
void insertSyrelleFloatRow(const SSyrelleFloatRow& row) {
  gGVars->insertPersistentFloat(kSyrellePage, row.szLabel, &(CSyrelleSkorva::sGVar_oSyrelle.*row.pMember), row.fMin, row.fMax,
                                row.fStep, eUnitDimensionNone);
}
void insertSyrelleIntRow(const SSyrelleIntRow& row) {
  gGVars->insertPersistentInt(kSyrellePage, row.szLabel, &(CSyrelleSkorva::sGVar_oSyrelle.*row.pMember), row.nMin, row.nMax,
                              row.nStep);
}

// The same six phases to which nScriptPhase gives a number. The two lists must change together, or
// a phase would get the combat damage rules without a brain or a start event.
bool bSyrelleCombatPhase(CSyrelleSkorva::EPhase e) {
  return e == 1 || e == 3 || e == 7 || e == 9 || e == 13 || e == 15;
}
// The third step of each round: 4, 10 and 16 lie six apart, as do the disc phases 2, 8 and 14.
bool bSyrelleMortarPhase(CSyrelleSkorva::EPhase e) { return e == 4 || e == 10 || e == 16; }
// The combat phases less 3 and 9. Entering phase 3 therefore takes no new checkpoint, and the one
// from phase 1 stays the latest.
bool bSyrelleCheckpointPhase(CSyrelleSkorva::EPhase e) { return e == 1 || e == 7 || e == 13 || e == 15; }

// ---- Script methods ----

CSyrelleSkorva* scriptSyrelle(const COstrelArguments& a, const char* method) {
  // Offset 0 holds the object the script calls on, so the declared arguments begin at 4. The
  // proxies test the result and drop the call when it is null.
  return a.thisEntity<CSyrelleSkorva>(0, kSyrelleClass, method);
}

void CSyrelleSkorva_vSetDiscAttackVars_proxy(void* block) {
  COstrelArguments a(block);
  if (CSyrelleSkorva* boss = scriptSyrelle(a, "vSetDiscAttackVars")) boss->vSetDiscAttackVars(a.entity<CActor>(4));
}

// Neither actor is checked here: vSetTripleMortarVars casts both to CLinePath and reports one that
// is null or of another type.
void CSyrelleSkorva_vSetTripleMortarVars_proxy(void* block) {
  COstrelArguments a(block);
  if (CSyrelleSkorva* boss = scriptSyrelle(a, "vSetTripleMortarVars"))
    boss->vSetTripleMortarVars(a.entity<CActor>(4), a.entity<CActor>(8), a.number(12), a.number(16));
}

void CSyrelleSkorva_vSetRunAndGunVars_proxy(void* block) {
  COstrelArguments a(block);
  if (CSyrelleSkorva* boss = scriptSyrelle(a, "vSetRunAndGunVars"))
    boss->vSetRunAndGunVars(a.number(4), a.number(8), a.number(12));
}

}  // namespace

// ---- Registration ----------------------------------------------------------------------------------

CEntity* CSyrelleSkorva::CreateFunc() { return new (std::nothrow) CSyrelleSkorva; }

// The entry is built on the first call and fetches the parent's entry by a call too, so neither
// depends on the order in which static objects of different files are made.
CEntityClassType& CSyrelleSkorva::registryEntry() {
  static CEntityClassType type(kSyrelleClass, &CSyrelleSkorva::CreateFunc, &fileVersion, 1, &CAICharacter::registryEntry(),
                               sizeof(CSyrelleSkorva), nullptr);
  return type;
}

// The properties are added only when registerClass returns true. The script export, the tweak page
// and the native functions follow in either case.
void CSyrelleSkorva::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    // Label, member name and byte offset for the actor links. The offset lets the property code
    // reach the member without knowing the class, so the row must name the same member in its tag
    // and in its offset.
    const struct {
      const char* szLabel;
      const char* szTag;
      size_t nOffset;
    } handles[] = {
        {"DiscAttackTeleportPath", "m_hActor_DiscAttackTeleportPath",
         ENTITY_MEMBER_OFFSET(CSyrelleSkorva, m_hActor_DiscAttackTeleportPath)},
        {"DiscAttackReturnPath", "m_hActor_DiscAttackReturnPath",
         ENTITY_MEMBER_OFFSET(CSyrelleSkorva, m_hActor_DiscAttackReturnPath)},
        {"EscapePath", "m_hActor_EscapePath", ENTITY_MEMBER_OFFSET(CSyrelleSkorva, m_hActor_EscapePath)},
        {"MovementCenterNode", "m_hActor_MovementCenterNode",
         ENTITY_MEMBER_OFFSET(CSyrelleSkorva, m_hActor_MovementCenterNode)},
        {"Checkpoint", "m_hActor_Checkpoint", ENTITY_MEMBER_OFFSET(CSyrelleSkorva, m_hActor_Checkpoint)},
    };
    // One size serves the whole table because the five members are the same handle type; a member
    // of another type would need its own call.
    for (const auto& h : handles)
      type.add(P::kTypeHActor, h.szLabel, h.szTag, h.nOffset, true, sizeof(CEntityHandle<CActor>));
    // The event commands get a table of their own since they differ from the handles in property
    // type and in size.
    const struct {
      const char* szLabel;
      const char* szTag;
      size_t nOffset;
    } events[] = {
        {"CounterStart Event", "m_oEventCommand_CounterStart",
         ENTITY_MEMBER_OFFSET(CSyrelleSkorva, m_oEventCommand_CounterStart)},
        {"DiscAttackStart Event", "m_oEventCommand_DiscAttackStart",
         ENTITY_MEMBER_OFFSET(CSyrelleSkorva, m_oEventCommand_DiscAttackStart)},
        {"DiscAttackReturn Event", "m_oEventCommand_DiscAttackReturn",
         ENTITY_MEMBER_OFFSET(CSyrelleSkorva, m_oEventCommand_DiscAttackReturn)},
        {"DiscAttackEnd Event", "m_oEventCommand_DiscAttackEnd",
         ENTITY_MEMBER_OFFSET(CSyrelleSkorva, m_oEventCommand_DiscAttackEnd)},
        {"TripleMortarStart Event", "m_oEventCommand_TripleMortarStart",
         ENTITY_MEMBER_OFFSET(CSyrelleSkorva, m_oEventCommand_TripleMortarStart)},
        {"RunAndGunStart Event", "m_oEventCommand_RunAndGunStart",
         ENTITY_MEMBER_OFFSET(CSyrelleSkorva, m_oEventCommand_RunAndGunStart)},
        {"CheckpointLoaded Event", "m_oEventCommand_CheckpointLoaded",
         ENTITY_MEMBER_OFFSET(CSyrelleSkorva, m_oEventCommand_CheckpointLoaded)},
    };
    for (const auto& e : events)
      type.add(P::kTypeEventCommand, e.szLabel, e.szTag, e.nOffset, true, sizeof(CEventCommand));
  }
  OstrelVirtualMachine::exportClass(kSyrelleClass, "CAICharacter", -1);
  vSetUpTweakValues_AICharacter(kSyrellePage, sGVar_oTweaks);
  gGVars->insertBool(kSyrellePage, "Debug", &sGVar_oSyrelle.bDebug);
  insertSyrelleIntRow(kSyrelleAngryRow);
  for (const SSyrelleFloatRow& row : kSyrelleFloatRowsA) insertSyrelleFloatRow(row);
  insertSyrelleIntRow(kSyrelleDodgeFramesRow);
  for (const SSyrelleFloatRow& row : kSyrelleFloatRowsB) insertSyrelleFloatRow(row);
  insertSyrelleIntRow(kSyrellePathFramesRow);
  // Each signature must agree with the offsets its proxy reads. Arguments take four bytes after
  // the object: fInitialDelay is the third, so it lies at 4 + 2 * 4 = 12, where
  // vSetTripleMortarVars_proxy looks for it.
  static const SOstrelNativeExport natives[] = {
      {"void vSetDiscAttackVars(@CActor poLinePathActor)", &CSyrelleSkorva_vSetDiscAttackVars_proxy},
      {"void vSetTripleMortarVars(@CActor poIdleLinePathActor, @CActor poTargetLinePathActor, float fInitialDelay, "
       "float fInterval)",
       &CSyrelleSkorva_vSetTripleMortarVars_proxy},
      {"void vSetRunAndGunVars(float fSpeedMultiplier, float fTimeMin, float fTimeVariance)",
       &CSyrelleSkorva_vSetRunAndGunVars_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions(kSyrelleClass, natives);
}

// ---- Construction ------------------------------------------------------------------------------------

CSyrelleSkorva::CSyrelleSkorva()
    : m_oEventCommand_CounterStart("void SyrelleSkorva_onCounterStart()", 0),
      m_oEventCommand_DiscAttackStart("void SyrelleSkorva_onDiscAttackStart(int nPhase)", 4),
      m_oEventCommand_DiscAttackReturn("void SyrelleSkorva_onDiscAttackReturn(int nPhase)", 4),
      m_oEventCommand_DiscAttackEnd("void SyrelleSkorva_onDiscAttackEnd(int nPhase)", 4),
      m_oEventCommand_TripleMortarStart("void SyrelleSkorva_onTripleMortarStart(int nPhase)", 4),
      m_oEventCommand_RunAndGunStart("void SyrelleSkorva_onRunAndGunStart(int nPhase)", 4),
      m_oEventCommand_CheckpointLoaded("void SyrelleSkorva_onCheckpointLoaded(int nPhase)", 4) {
  // The numbers beside the event signatures above are argument sizes in bytes: 0 for the counter
  // event, which has no argument, and 4 for those with one int. The vCallEvent overloads send
  // blocks of just these sizes.
  m_poSM = new SM_Syrelle;
  m_modelInstance.setModelName(kModelName);
  m_eAwarenessTweakPage = -1;
  // Objects of the class point at the same static tables; nothing is copied here, so the tables
  // must outlive them, as static arrays do.
  m_paoAnimationLookup = s_aoAnimationLookup;
  m_nAnimationLookupCount = kAnimationLookupCount;
  m_paoVoiceOverSource = s_aoVoiceOver;
  m_nVoiceOverSourceCount = s_nVoiceOverCount;
  // Only the first object of the class, the real boss, thinks; her fakes are puppets.
  if (s_nInstanceCount == 0) {
    m_nBrainSlotAtSetup = 0;
    // The slot order carries meaning: vDetermineBrain uses the result of nScriptPhase as the slot.
    // Phase 7 gives 2, so "SyrelleC" is the brain of that phase.
    for (int slot = 0; slot < kBrainCount; ++slot) vBrainSpawn(this, slot, kBrainNames[slot]);
  } else {
    m_nBrainSlotAtSetup = -1;
  }
  // Raised after the test above; raised before it, the first object would see 1 and get no brains.
  ++s_nInstanceCount;
}

CSyrelleSkorva::~CSyrelleSkorva() {
  // The effect is known here only by its number, so it has to be stopped before that number is
  // lost with the object.
  vVFXKill(m_nVFX_Poison);
  --s_nInstanceCount;
}

// The parent's figure plus the bytes this class adds. Without the subtraction the parent's part
// would be counted twice.
int CSyrelleSkorva::getMemorySizeInBytes() {
  return CAICharacter::getMemorySizeInBytes() + static_cast<int>(sizeof(CSyrelleSkorva) - sizeof(CAICharacter));
}

void CSyrelleSkorva::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {
  CAICharacter::createNetworkEntity(mode, owner);
}

// ---- Set-up ------------------------------------------------------------------------------------------

bool CSyrelleSkorva::setup(String& error, CStrList& warnings) {
  // An empty command is allowed and skipped, just as vCallEvent sends nothing for it. One that is
  // filled in but fails its own set-up ends the whole set-up, before the parent has run.
  for (CEventCommand* command :
       {&m_oEventCommand_CounterStart, &m_oEventCommand_DiscAttackStart, &m_oEventCommand_DiscAttackReturn,
        &m_oEventCommand_DiscAttackEnd, &m_oEventCommand_TripleMortarStart, &m_oEventCommand_RunAndGunStart,
        &m_oEventCommand_CheckpointLoaded})
    if (!command->getData().isEmpty() && !command->setup(error)) return false;
  if (!CAICharacter::setup(error, warnings)) return false;
  // Made and let go at once: its model and sounds are loaded before the first throw.
  if (CWeaponBase* grenade =
          CWeaponBase::poCreate(this, "CSyrelleGrenade", eWeaponLocation_RightHand, nullptr, nullptr, nullptr, nullptr))
    grenade->vDestroy(this);
  // The disc shot and the three effects below are required: if one cannot be cached, set-up fails
  // with the reason in error.
  if (!CShotBase::bCreateTempAndCache(error, warnings, "CShotSyrelleDisc")) return false;
  for (const char* effect : {kVFX_PoisonBomb, kVFX_Poisoned, kVFX_HitFlash})
    if (!gFx.cacheEffect(effect, error, warnings)) return false;
  {
    // The area effect is optional by contrast: its result is not looked at and its error text goes
    // into a string that is thrown away, while its warnings still reach the caller.
    DynamicString ignored;
    CAreaOfEffect::bCreateTempAndCache(ignored, warnings, "CAreaOfEffect_Syrelle");
  }
  // The test for a fake stops a chain: the fakes are of this same class, so their own set-up would
  // otherwise spawn fakes in turn.
  if (!bIsFake() && gGameBase) {
    // Two fakes made ahead, parked until the first triple mortar takes them.
    for (int i = 0; i < kMaxMortars - 1; ++i) {
      // One fewer than kMaxMortars, because the real boss fills one of the places. A fake that
      // cannot be made is passed over and set-up goes on with fewer parked.
      CSyrelleSkorva* fake = poSpawnFake(true);
      if (!fake) continue;
      fake->vDisable(true);
      gGameBase->enableActor(fake, false);
      gGameBase->addActorToTransientRecycler(fake);
    }
  }
  // From here on the fight's own state is put back to its starting values, so a second set-up does
  // not carry over counts, paths or a pending load from the first.
  m_nTeleportKey = -1;
  m_hOwner = CEntityHandle<CActor>();
  m_nDiscsThrown = 0;
  m_fShootTimer = 0.0f;
  // process switches hands before it shoots, so starting from 1 makes hand 2 fire first.
  m_nLastHand = 1;
  vVFXKill(m_nVFX_Poison);
  m_nAngryHitCount = 0;
  m_fExhaustedDamage = 0.0f;
  // The phase has to be cleared before vPhaseSetup below, which returns at once when asked for the
  // phase it is already in. Clearing the checkpoint phase lets the first checkpoint be taken
  // again.
  m_ePhase = m_ePreviousCheckpointPhase = kPhaseNone;
  m_bCheckpointLoadPending = false;
  m_hIdlePath = m_hTargetPath = m_hDiscPath = CEntityHandle<CActor>();
  m_nDiscCount = 0;
  m_nMortarCount = 0;
  // Delay and interval used until a script calls vSetTripleMortarVars. The mortar count stays 0
  // until then, since it comes from the paths.
  m_fMortarInitialDelay = 8.0f;
  m_fMortarInterval = 1.0f;
  m_fRunSpeedMultiplier = m_fRunTimeMin = m_fRunTimeVariance = 1.0f;
  m_bFirstShotFired = false;
  // Comes after the run values above because vPhaseSetup ends by drawing a run from them; with 1
  // and 1 the first run time is 1 plus a random share of 1.
  vPhaseSetup(kPhaseStart);
  if (bIsFake()) vSetPresent(false);
  return true;
}

void CSyrelleSkorva::vWeaponSetup() {
  // Nothing is added once m_bProcessed is set, and a fake gets no pistols at all.
  if (m_bProcessed || bIsFake()) return;
  // Left goes to weapon slot 0 and right to slot 1, the two slots vDetermineWeaponOverrides walks.
  // Asking for the slot first keeps a repeated call from adding a second pistol to a hand.
  if (!poGetWeapon(0)) poAddWeapon("CGunSyrelle", eWeaponLocation_LeftHand, nullptr, "D_L_borchardt", nullptr, nullptr);
  if (!poGetWeapon(1)) poAddWeapon("CGunSyrelle", eWeaponLocation_RightHand, nullptr, "D_r_borchardt", nullptr, nullptr);
}

// Replaces the parent's shot direction for both pistols with the line to the first hero. With no
// hero the method stops early and whatever the parent chose stands.
void CSyrelleSkorva::vDetermineWeaponOverrides() {
  CAICharacter::vDetermineWeaponOverrides();
  CActor* hero = gHeroCount > 0 ? gHeroList[0] : nullptr;
  if (!hero) return;
  CVector toHero = hero->getWorldPosition() - getWorldPosition();
  // Shots are kept level however high or low the hero stands: an offset of (3, 2, 4) becomes (3,
  // 0, 4). The vector is passed on with its length, not made a unit vector here.
  toHero.y = 0.0f;
  for (int slot = 0; slot < 2; ++slot)
    if (CWeaponBase* pistol = poGetWeapon(slot)) pistol->vOverrideSet_ShootDirection(this, toHero);
}

// ---- The frame ---------------------------------------------------------------------------------------

void CSyrelleSkorva::vDrawRun() {
  // The run time is the minimum plus a random share of the variance: with 2 and 3, a draw of 0.5
  // gives 3.5. The side is drawn separately, from the lowest bit of a random number.
  m_fRunTimer = m_fRunTimeMin + fRandUnit() * m_fRunTimeVariance;
  m_bRunLeft = (randomDraw() & 1u) != 0;
}

void CSyrelleSkorva::process(float dt) {
  // A loaded phase is applied here, before the parent's frame, and not inside loadState. The flag
  // is dropped first, so a load asked for by the script event below would still be seen on the
  // next frame.
  if (m_bCheckpointLoadPending) {
    m_bCheckpointLoadPending = false;
    // Phase 0 and kPhaseNone hold nothing to resume, so the phase chosen by setup stays.
    if (m_ePreviousCheckpointPhase >= 1) {
      // The phase passed in equals m_ePreviousCheckpointPhase, so vPhaseSetup does not take the
      // same checkpoint again. For a combat phase it sends the run-and-gun event, and the loaded
      // event follows it.
      vPhaseSetup(m_ePreviousCheckpointPhase);
      vCallEvent(m_oEventCommand_CheckpointLoaded, nScriptPhase(m_ePhase));
    }
  }
  CAICharacter::process(dt);
  // Stopping at exactly zero is what allows the plain comparison with 0.0f below.
  m_fShootTimer = std::max(m_fShootTimer - dt, 0.0f);
  const int current = m_modelInstance.eAnimation_GetAnimationEnumCurrent(0);
  // Shooting hangs on the animation being played, not on the state. The grenade runs, 59 and 60,
  // are not listed, so she holds fire during them.
  if (current == eSyrelleAnim_Run || current == eSyrelleAnim_RunLeft || current == eSyrelleAnim_RunRight) {
    if (m_fShootTimer == 0.0f) {
      // The timer restarts from the full interval and drops the remainder, so there is one shot a
      // frame at most. With an interval of 0.1 and frames of 0.04 it goes 0.1, 0.06, 0.02, 0: a
      // shot every third frame, 0.12 apart.
      m_fShootTimer = sGVar_oSyrelle.fShoot_Interval;
      // The value is cast straight to EWeaponLocation, so 1 and 2 must stay the numbers of the two
      // hands there.
      m_nLastHand = m_nLastHand == 1 ? 2 : 1;
      vShoot(static_cast<EWeaponLocation>(m_nLastHand));
      m_bFirstShotFired = true;
    }
  } else {
    m_bFirstShotFired = false;
  }
  // Counts down in all states, not just while she runs. Running out turns m_bRunLeft round for the
  // next action that asks for a side; it does not break off a run in progress.
  m_fRunTimer -= dt;
  if (m_fRunTimer <= 0.0f) {
    m_bRunLeft = !m_bRunLeft;
    m_fRunTimer = m_fRunTimeMin + fRandUnit() * m_fRunTimeVariance;
  }
}

// Locked physics switches gravity off, which keeps her in place while the disc attack holds her.
// Otherwise the answer comes from CBCCharacter directly, past CAICharacter.
bool CSyrelleSkorva::shouldAddGravity() {
  return getPhysicsMode() != ePhysicsLocked && CBCCharacter::shouldAddGravity();
}

// ---- Phases ------------------------------------------------------------------------------------------

int CSyrelleSkorva::nScriptPhase(EPhase e) {
  // Numbers the combat phases 0 to 5 for the scripts and the brain slots. Other phases give -1,
  // which callers take to mean no start event and no change of brain.
  switch (e) {
    case 1: return 0;
    case 3: return 1;
    case 7: return 2;
    case 9: return 3;
    case 13: return 4;
    case 15: return 5;
    default: return -1;
  }
}

// Meant for the disc phases: 2 gives 0, 8 gives 1 and 14 gives 2. Other phases get a number too,
// so the caller must know which kind it is in.
int CSyrelleSkorva::nDiscAttackNumber(EPhase e) { return e < 8 ? 0 : e < 14 ? 1 : 2; }
// The same for the mortar phases, with the borders moved up by two: 4, 10 and 16 give 0, 1 and 2.
int CSyrelleSkorva::nMortarAttackNumber(EPhase e) { return e < 10 ? 0 : e < 16 ? 1 : 2; }

void CSyrelleSkorva::vPhaseSetup(EPhase ePhase) {
  // Asking for the current phase again changes nothing, so its event, counters and checkpoint are
  // not repeated.
  if (ePhase == m_ePhase) return;
  m_ePhase = ePhase;
  vBossReportPhase(*this);
  const int nScript = nScriptPhase(ePhase);
  // The event goes out before the new run is drawn at the end, so a script that answers it with
  // vSetRunAndGunVars shapes that draw already.
  if (nScript >= 0) vCallEvent(m_oEventCommand_RunAndGunStart, nScript);
  CActor* checkpoint = m_hActor_Checkpoint.ptr();
  // Needs a linked checkpoint actor and a phase other than the last one recorded. Without the
  // actor, m_ePreviousCheckpointPhase is left as it was.
  if (bSyrelleCheckpointPhase(ePhase) && checkpoint && ePhase != m_ePreviousCheckpointPhase) {
    // Recorded before the call, and m_ePhase is new by now as well, so a state saved from within
    // vCheckpoint would hold this phase and not the one just left.
    m_ePreviousCheckpointPhase = ePhase;
    vCheckpoint(checkpoint);
  }
  // Both sums belong to one phase. Left standing, the hits of phase 1 would count towards the end
  // of phase 3.
  m_nAngryHitCount = 0;
  m_fExhaustedDamage = 0.0f;
  vDrawRun();
}

void CSyrelleSkorva::vDetermineBrain() {
  const int nScript = nScriptPhase(m_ePhase);
  // Outside the combat phases the last brain stays set.
  if (nScript >= 0) vBrainSet(nScript);
}

void CSyrelleSkorva::vCallEvent(const CEventCommand& command) {
  if (!command.getData().isEmpty()) command.call(nullptr, 0, nullptr);
}

// Sends one int. The block lives on the stack for the length of the call, and its four bytes match
// the size given to these commands in the constructor.
void CSyrelleSkorva::vCallEvent(const CEventCommand& command, int nValue) {
  if (command.getData().isEmpty()) return;
  int32_t block = nValue;
  command.call(&block, sizeof block, nullptr);
}

// ---- Damage ------------------------------------------------------------------------------------------

void CSyrelleSkorva::vTakeDeflectedBullet(const SDamageInfo& damage, bool bQuerying, float& fDamage, EEvent& eEvent) {
  // The tweak value replaces whatever damage the bullet carried, so a stronger bullet hurts her no
  // more than a weak one.
  eEvent = E_HURT;
  fDamage = sGVar_oSyrelle.fBulletReceiveDamage;
  // A query still learns the event and the damage but leaves no trace: no flash and no hit
  // counted.
  if (bQuerying) return;
  const CActor* shot = damage.getWeapon();
  // The flash appears at the shot itself; when the damage names no shot, the recorded source
  // position is used.
  vVFXPlayAndForget(kVFX_HitFlash, shot ? shot->getWorldPosition() : damage.wSourceOfDamage, getOrientation());
  ++m_nAngryHitCount;
  // With three hits required, the third one moves phase 1 to 2 or 3 to 4. vPhaseSetup clears the
  // count, so the next combat phase starts from zero.
  if (m_nAngryHitCount >= sGVar_oSyrelle.nAngry_HitsRequired) vPhaseSetup(m_ePhase + 1);
}

void CSyrelleSkorva::vAdjustHurtValues(float& fDamage, EDamageType& eType, EEvent& eEvent, bool& bNotify,
                                       const SDamageInfo& damage, bool bQuerying) {
  // Refusal is the starting point: a branch has to choose an event for the hit to count, and a hit
  // that is still without one at the end is cancelled there.
  eEvent = kNoEvent;
  // Without a state machine the state is taken as S_START, which has no case in the combat switch,
  // so the hit is refused.
  const EState eState = m_poSM ? m_poSM->m_eCurrentState : S_START;
  const bool bBullet = eType == eDamageBullet;
  if (bSyrelleCombatPhase(m_ePhase)) {
    switch (eState) {
      case S_AI_IDLE:
      case S_AI_AIM:
      case S_HURT:
      case S_AI_STALKLEFT:
      case S_AI_STALKRIGHT:
      case S_AI_GRENADELEFT:
      case S_AI_GRENADERIGHT:
        if (bBullet) {
          vTakeDeflectedBullet(damage, bQuerying, fDamage, eEvent);
        } else {
          // In these states she dodges whatever is not a bullet: the event changes to E_DODGE, the
          // damage goes to zero and the notice is held back.
          eEvent = E_DODGE;
          fDamage = 0.0f;
          bNotify = false;
        }
        break;
      case S_DODGE:
        if (bBullet) {
          // During a dodge the animation decides. A bullet counts only within the clip's
          // "vulnerable" range and other hits prompt a further dodge only within its "dodge"
          // range; outside them the hit falls through and is cancelled.
          if (m_modelInstance.bAnimation_InRange("vulnerable", 0)) vTakeDeflectedBullet(damage, bQuerying, fDamage, eEvent);
        } else if (m_modelInstance.bAnimation_InRange("dodge", 0)) {
          eEvent = E_DODGE;
          fDamage = 0.0f;
        }
        break;
      default:
        break;
    }
  } else if (bSyrelleMortarPhase(m_ePhase)) {
    // Only the shield works here, and only while the state accepts E_SHIELDHURT and the clip is in
    // its "vulnerable" range. The damage is the fixed tweak value. The phase is not moved from
    // here: leaving the fall state does that.
    const CActor* weapon = damage.getWeapon();
    if (m_poSM && m_poSM->bStateHasEvent(E_SHIELDHURT) && weapon && weapon->isOfType("CShield") &&
        m_modelInstance.bAnimation_InRange("vulnerable", 0)) {
      eEvent = E_SHIELDHURT;
      fDamage = sGVar_oSyrelle.fTripleMortar_DamageToSyrelle;
    }
  } else if (m_ePhase == 5 || m_ePhase == 11) {
    eEvent = E_HURT;
    if (!bQuerying) {
      // While she is exhausted, all kinds of damage add up, and a query adds nothing. With 500
      // allowed, hits of 200 give 200, 400 and 600, so the third moves phase 5 to 6. The sum takes
      // the full hit, before the limit at the end of this method cuts it.
      m_fExhaustedDamage += fDamage;
      if (m_fExhaustedDamage >= sGVar_oSyrelle.fExhausted_DamageAllowed) vPhaseSetup(m_ePhase + 1);
    }
  } else if (m_ePhase == kPhaseWaitCounter) {
    const CActor* attacker = damage.getWhoFired();
    const CActor* weapon = damage.getWeapon();
    // Takes a hit fired by a hero with a weapon other than the shield. It does no damage; it opens
    // the counter phase and sends her into the counter state.
    if (attacker && gGameBase && gGameBase->isHero(attacker) && weapon && !weapon->isOfType("CShield")) {
      vPhaseSetup(kPhaseCounter);
      eEvent = E_AI_COUNTER;
      fDamage = 0.0f;
      bNotify = false;
    }
  }
  // No branch accepted the hit: the damage is set to zero and the notice suppressed.
  if (eEvent == kNoEvent) {
    fDamage = 0.0f;
    bNotify = false;
    return;
  }
  // Only the counter ends her: what the fight deals before it (more than her default health
  // holds) leaves her a last point, and the phases still count the whole of it.
  if (m_ePhase < kPhaseWaitCounter) fDamage = std::min(fDamage, std::max(m_fHealth - kHealthKeptForTheCounter, 0.0f));
}

// ---- Decisions -----------------------------------------------------------------------------------------

void CSyrelleSkorva::vStateSetup_ControlMethod() {
  // Set pieces may leave physics locked, so the motor is put back before the next state is chosen.
  setPhysicsMode(ePhysicsMotor);
  // Fakes have one part to play, so they go to the mortar idle state whatever the phase says. This
  // comes before the health and hero tests, which are then made for the real boss alone.
  if (bIsFake()) {
    bProcessEvent(E_AI_TRIPLEMORTARIDLE, nullptr);
    return;
  }
  // Tested ahead of the phases, so death wins over whatever the phase would start.
  // vStateExit_CounterAttack relies on this when it takes her health down to zero.
  if (m_fHealth <= 0.0f) {
    // The death event may delete her: asked through a handle.
    CEntityHandle<CActor> hSelf(this);
    vDead(false);
    if (hSelf.ptr()) bProcessEvent(E_CINEMA, nullptr);
    return;
  }
  // Looks at the first hero only. The cast gives null if that actor is not a CBCCharacter, and the
  // fight then goes on.
  CBCCharacter* hero = gHeroCount > 0 ? dynamic_cast<CBCCharacter*>(gHeroList[0]) : nullptr;
  if (hero && !hero->bAlive()) {
    // Leaves the chain for a phase that idles on every later decision, so she does not go on
    // attacking a dead hero.
    vPhaseSetup(kPhaseHeroDead);
    bProcessEvent(E_AI_IDLE, nullptr);
    return;
  }
  switch (m_ePhase) {
    // Recovery opens each round. Leaving S_RECOVER moves the phase on, so 0 leads to 1, 6 to 7 and
    // 12 to 13.
    case 0:
    case 6:
    case 12:
    case kPhaseCounterFailed:
      bProcessEvent(E_RECOVER, nullptr);
      return;
    case 2:
    case 8:
    case 14:
      bProcessEvent(E_AI_DISCATTACK, nullptr);
      return;
    case 4:
    case 10:
    case 16:
      bProcessEvent(E_AI_TRIPLEMORTAR, nullptr);
      return;
    // These phases have no way out of their own: they return to S_EXHAUSTED until a hit judged in
    // vAdjustHurtValues moves the phase.
    case 5:
    case 11:
    case kPhaseWaitCounter:
      bProcessEvent(E_EXHAUSTED, nullptr);
      return;
    case kPhaseHeroDead:
      bProcessEvent(E_AI_IDLE, nullptr);
      return;
    // Phases without a case, the six combat ones among them, leave the decision to the shared AI.
    default:
      CAICharacter::vStateSetup_ControlMethod();
      return;
  }
}

// The brain names the action and m_bRunLeft supplies the side, so one "Run" serves both
// directions. A null name or another action goes to the parent.
void CSyrelleSkorva::vSetUpAIAction(const char* szAction) {
  if (szAction && __qev_stricmp(szAction, "Run") == 0) {
    bProcessEvent(m_bRunLeft ? E_AI_STALKLEFT : E_AI_STALKRIGHT, nullptr);
    return;
  }
  if (szAction && __qev_stricmp(szAction, "Grenade") == 0) {
    bProcessEvent(m_bRunLeft ? E_AI_GRENADELEFT : E_AI_GRENADERIGHT, nullptr);
    return;
  }
  CAICharacter::vSetUpAIAction(szAction);
}

void CSyrelleSkorva::vTargetedForAttack(CActor* poAttacker, ESpecialAttack eKind) {
  // A shield aimed at her during the mortar idle ends that state early, by the same vStateComplete
  // that its timer would have called.
  if (poAttacker && eKind == eAttackShield && bInState(S_AI_TRIPLEMORTARIDLE)) {
    vStateComplete();
    return;
  }
  CAICharacter::vTargetedForAttack(poAttacker, eKind);
}

// ---- States ------------------------------------------------------------------------------------------

void CSyrelleSkorva::vSetupState() {
  // Without a state machine there is no state to set up; the process and exit hooks make the same
  // test.
  if (!m_poSM) return;
  switch (m_poSM->m_eCurrentState) {
    case S_AI_STALKLEFT:
    case S_AI_STALKRIGHT:
      // The two sides share one method, which gets the side as a flag worked out from the state
      // itself.
      vStateSetup_Stalk(m_poSM->m_eCurrentState == S_AI_STALKLEFT);
      return;
    case S_AI_GRENADELEFT:
      bPlay(eSyrelleAnim_GrenadeLeft, false);
      return;
    case S_AI_GRENADERIGHT:
      bPlay(eSyrelleAnim_GrenadeRight, false);
      return;
    case S_DODGE:
      vStateSetup_Dodge();
      return;
    case S_EXHAUSTED:
      bLoop(eSyrelleAnim_ExhaustedIdle, true);
      return;
    case S_RECOVER:
      vStateSetup_Recover();
      return;
    case S_AI_COUNTERATTACK:
      vStateSetup_CounterAttack();
      return;
    case S_AI_DISCATTACKSTART:
      vStateSetup_DiscAttackStart();
      return;
    case S_AI_DISCATTACKTHROW:
      vStateSetup_DiscAttackThrow();
      return;
    case S_AI_DISCATTACKWAIT:
      // Number 77 is the combat idle in s_aoAnimationLookup, so she stands idle while the discs
      // are out.
      bLoop(77);
      return;
    case S_AI_DISCATTACKEND:
      vStateSetup_DiscAttackEnd();
      return;
    case S_AI_TRIPLEMORTARSTART:
      vStateSetup_TripleMortarStart();
      return;
    case S_AI_TRIPLEMORTARIDLE:
      vStateSetup_TripleMortarIdle();
      return;
    case S_AI_TRIPLEMORTARATTACK:
      vStateSetup_TripleMortarAttack();
      return;
    case S_AI_TRIPLEMORTARFALL:
      vStateSetup_TripleMortarFall();
      return;
    case S_AI_TRIPLEMORTARDEAD:
      vStateSetup_TripleMortarDead();
      return;
    default:
      CAICharacter::vSetupState();
      return;
  }
}

void CSyrelleSkorva::vProcessState(float dt) {
  if (!m_poSM) return;
  switch (m_poSM->m_eCurrentState) {
    case S_AI_STALKLEFT:
    case S_AI_STALKRIGHT:
    case S_AI_GRENADELEFT:
    case S_AI_GRENADERIGHT:
      vStateProcess_Run(dt);
      return;
    case S_DODGE:
      vStateProcess_Dodge(dt);
      return;
    case S_EXHAUSTED:
      // Nothing runs each frame: the idle loop started at set-up goes on until something outside
      // changes the state.
      return;
    case S_RECOVER:
    case S_AI_DISCATTACKEND:
      vTeleportProcess(dt);
      // vTeleportProcess may have ended the state, so it is asked again before physics is touched.
      // The motor comes back only once she is present and clip 118, the arrival, is playing.
      if (bInState(S_RECOVER) || bInState(S_AI_DISCATTACKEND))
        if (bPresent() && m_modelInstance.bAnimation_PlayingByEnum(118, 0)) setPhysicsMode(ePhysicsMotor);
      return;
    case S_AI_DISCATTACKSTART:
      vTeleportProcess(dt);
      // The same second look: locking physics after the state has moved on would freeze her in the
      // next one.
      if (!bInState(S_AI_DISCATTACKSTART)) return;
      setPhysicsMode(ePhysicsLocked);
      // Cleared before the throw begins, so that the return event can be sent once more in this
      // attack.
      m_bReturnEventSent = false;
      return;
    case S_AI_DISCATTACKTHROW:
      vStateProcess_DiscAttackThrow(dt);
      return;
    case S_AI_DISCATTACKWAIT:
      vStateProcess_DiscAttackWait(dt);
      return;
    case S_AI_COUNTERATTACK:
      vStateProcess_BossSyncCombo(dt);
      return;
    case S_AI_TRIPLEMORTARSTART:
      vStateProcess_TripleMortarStart(dt);
      return;
    case S_AI_TRIPLEMORTARIDLE:
      // The real boss alone keeps the poison loop going; a fake in the same state only counts its
      // timer down.
      if (!bIsFake()) vPostPoisonLoop(true);
      m_fStateTimer -= dt;
      if (m_fStateTimer <= 0.0f) vStateComplete();
      return;
    case S_AI_TRIPLEMORTARATTACK:
      vStateProcess_TripleMortarAttack(dt);
      return;
    case S_AI_TRIPLEMORTARFALL:
      vStateProcess_TripleMortarFall(dt);
      return;
    default:
      CAICharacter::vProcessState(dt);
      return;
  }
}

void CSyrelleSkorva::vExitState() {
  if (!m_poSM) return;
  switch (m_poSM->m_eCurrentState) {
    case S_RECOVER:
      // The teleport is closed before the phase moves on, because vPhaseSetup may call scripts and
      // take a checkpoint.
      vTeleportExit();
      // A failed counter leads back to the last combat phase instead of the next number. From the
      // other recoveries it is one step on.
      vPhaseSetup(m_ePhase == kPhaseCounterFailed ? kPhaseLastCombat : m_ePhase + 1);
      return;
    case S_AI_DISCATTACKSTART:
      vTeleportExit();
      return;
    case S_AI_DISCATTACKEND:
      vTeleportExit();
      // From disc phases 2, 8 and 14 this leads to combat phases 3, 9 and 15.
      vPhaseSetup(m_ePhase + 1);
      return;
    case S_AI_COUNTERATTACK:
      vStateExit_CounterAttack();
      return;
    case S_AI_TRIPLEMORTARATTACK:
      vStateExit_TripleMortarAttack();
      return;
    case S_AI_TRIPLEMORTARFALL:
      setPhysicsMode(ePhysicsMotor);
      // Only the real boss moves the fight on, from 4 to 5 and from 10 to 11. A fake falls too,
      // but its phase means nothing to the fight.
      if (!bIsFake()) vPhaseSetup(m_ePhase + 1);
      return;
    default:
      CAICharacter::vExitState();
      return;
  }
}

void CSyrelleSkorva::vStateSetup_Hurt() {
  // Chosen by phase, not by the weapon that hit: heavy while she is exhausted or waiting for the
  // counter, blunt otherwise. It is set before the parent's set-up runs.
  m_eLastHurtType = (m_ePhase == 5 || m_ePhase == 11 || m_ePhase == kPhaseWaitCounter) ? eDamageHeavy : eDamageBlunt;
  CAICharacter::vStateSetup_Hurt();
}

void CSyrelleSkorva::vStateProcess_Hurt(float dt) {
  // Cleared on each frame ahead of the parent's step, so movement gathered from before is not
  // carried into it.
  m_modelInstance.m_canceledMovement = CVector(0.0f, 0.0f, 0.0f);
  CAICharacter::vStateProcess_Hurt(dt);
}

void CSyrelleSkorva::vStateSetup_Stalk(bool bLeft) {
  // The state may have been entered without vSetUpAIAction, so the flag is brought into line with
  // the side she really runs to; the dodge reads it later.
  m_bRunLeft = bLeft;
  // With a centre node linked, she runs around that node rather than around the hero. Without one
  // the current target stays.
  if (CActor* centre = m_hActor_MovementCenterNode.ptr()) m_hTargetActor = CEntityHandle<CActor>(centre);
  // Large enough that the turn rate does not hold her back, so she keeps facing the centre through
  // the run.
  m_fTurnRateScale = 99999.0f;
  CAICharacter::vSetupState();
}

void CSyrelleSkorva::vStateProcess_Run(float dt) {
  // Applied ahead of the branch, so side runs and grenade runs both feel the script's multiplier.
  m_modelInstance.m_canceledMovement *= m_fRunSpeedMultiplier;
  if (bInState(S_AI_STALKLEFT) || bInState(S_AI_STALKRIGHT)) {
    CAICharacter::vProcessState(dt);
    return;
  }
  // The grenade runs move as the side runs do.
  vTurnTowardTarget(dt);
  // Comes on top of the multiplier above: 1.5 from the script and 0.8 from the tweak page make 1.2
  // times the clip's movement.
  m_modelInstance.m_canceledMovement *= fGetTweak_Stalk_SpeedScalarSide();
  if (bAnimationComplete()) vStateComplete();
}

void CSyrelleSkorva::vStateSetup_Dodge() {
  CActor* target = m_hActor_MovementCenterNode.ptr();
  // With no centre node she faces whoever hit her last; with neither, the target is empty and she
  // dodges the way she already faces.
  if (!target) target = m_hLastAttacker.ptr();
  m_hTargetActor = CEntityHandle<CActor>(target);
  if (target) vFaceActor(target);
  // The side follows the run direction, so a dodge carries on the way she was running.
  bPlay(m_bRunLeft ? eSyrelleAnim_DodgeLeft : eSyrelleAnim_DodgeRight);
}

void CSyrelleSkorva::vStateProcess_Dodge(float dt) {
  // Repeated each frame because the dodge moves her sideways past the target, and the heading
  // would drift from it.
  if (CActor* target = m_hTargetActor.ptr()) vFaceActor(target);
  // Any heading change at once.
  vSetDeltaHeadingAllowance(1.0e30f);
  vApplyCanceledRotation();
  if (bAnimationComplete()) vStateComplete();
}

void CSyrelleSkorva::vStateSetup_CounterAttack() {
  // The script called next may delete her or change her state. The handle shows whether she still
  // exists, and must be asked before bInState touches a member.
  CEntityHandle<CActor> hSelf(this);
  vCallEvent(m_oEventCommand_CounterStart);
  if (!hSelf.ptr() || !bInState(S_AI_COUNTERATTACK)) return;
  m_hTargetActor = CEntityHandle<CActor>(gHeroCount > 0 ? gHeroList[0] : nullptr);
  vStateSetup_BossSyncCombo();
}

void CSyrelleSkorva::vStateExit_CounterAttack() {
  // The playing animation is the only record of how the counter ended, so it is read before
  // vStateExit_BossSyncCombo runs at the bottom.
  if (m_modelInstance.bAnimation_PlayingByEnum(eSyrelleAnim_CounterSuccess, 0)) {
    // The hero completed the counter: the next control method finishes her.
    vHealth_Adjust(-m_fHealth);
  } else {
    vPhaseSetup(m_ePhase + 1);
    // A failed counter raises her health to a share of the maximum but never lowers it. With 0.3
    // of 1000 the floor is 300: at 1 she gains 299, and at 400 nothing changes.
    const float fFloor = sGVar_oSyrelle.fCounter_FailRestoreHealthPercent * m_fHealthMax;
    if (m_fHealth < fFloor) vHealth_Adjust(fFloor - m_fHealth);
  }
  vStateExit_BossSyncCombo();
}

// ---- Script methods ----------------------------------------------------------------------------------

void CSyrelleSkorva::vSetDiscAttackVars(CActor* poLinePathActor) {
  CLinePath* path = dynamic_cast<CLinePath*>(poLinePathActor);
  // The cast gives null for a null actor and for one that is not a CLinePath. The path and count
  // set earlier then stay in force.
  if (!path) {
    REDTEXT(kSyrelleChannel, "CSyrelleSkorva::vSetDiscAttackVars: must have a CLinePath\n");
    return;
  }
  const int nKeys = path->getKeyCount();
  // Too many keys are reported but not refused; the count below is cut to the limit.
  if (nKeys > c_nMaxDiscs + 1) REDTEXT(kSyrelleChannel, "CSyrelleSkorva::vSetDiscAttackVars: c_nMaxDiscs exceeded\n");
  m_hDiscPath = CEntityHandle<CActor>(path);
  // One key fewer than the path has: 4 keys make 3 discs. The lower bound keeps an empty path from
  // giving -1.
  m_nDiscCount = std::min(std::max(nKeys - 1, 0), c_nMaxDiscs);
}

void CSyrelleSkorva::vSetTripleMortarVars(CActor* poIdleLinePathActor, CActor* poTargetLinePathActor,
                                          float fInitialDelay, float fInterval) {
  CLinePath* idle = dynamic_cast<CLinePath*>(poIdleLinePathActor);
  CLinePath* target = dynamic_cast<CLinePath*>(poTargetLinePathActor);
  if (!idle) {
    REDTEXT(kSyrelleChannel, "CSyrelleSkorva::vSetTripleMortarVars: poIdleLinePath NULL\n");
    return;
  }
  if (!target) {
    REDTEXT(kSyrelleChannel, "CSyrelleSkorva::vSetTripleMortarVars: poTargetLinePath NULL\n");
    return;
  }
  // A mismatch is reported, yet the call goes on with the shorter path: 3 idle keys and 2 target
  // keys make 2 mortars.
  if (idle->getKeyCount() != target->getKeyCount())
    REDTEXT(kSyrelleChannel, "CSyrelleSkorva::vSetTripleMortarVars: key count mismatch\n");
  m_hIdlePath = CEntityHandle<CActor>(idle);
  m_hTargetPath = CEntityHandle<CActor>(target);
  // Bounded by zero below and kMaxMortars above, the number of figures that setup provides for
  // with its parked fakes and the boss.
  m_nMortarCount = std::min(std::max(std::min(idle->getKeyCount(), target->getKeyCount()), 0), kMaxMortars);
  // Negative times become 0. So does a value that is not a number, since its comparison is false.
  m_fMortarInitialDelay = fInitialDelay > 0.0f ? fInitialDelay : 0.0f;
  m_fMortarInterval = fInterval > 0.0f ? fInterval : 0.0f;
}

void CSyrelleSkorva::vSetRunAndGunVars(float fSpeedMultiplier, float fTimeMin, float fTimeVariance) {
  // Taken as they come, without a range check. The speed counts from the next frame, but the
  // running timer is not redrawn: the times matter at the next draw or when the timer runs out.
  m_fRunSpeedMultiplier = fSpeedMultiplier;
  m_fRunTimeMin = fTimeMin;
  m_fRunTimeVariance = fTimeVariance;
}

// ---- Saved state -------------------------------------------------------------------------------------

int CSyrelleSkorva::getSaveStateSize() { return CAICharacter::getSaveStateSize() + kSaveStateBytes; }

// Phase and health come first, 4 + 4 bytes, then the parent's part. loadState reads in this order,
// and kSaveStateBytes must cover the bytes added here.
void CSyrelleSkorva::saveState(COutStream& stream) {
  int32_t nPhase = m_ePhase;
  float fHealth = m_fHealth;
  stream.write(&nPhase, 4);
  stream.write(&fHealth, 4);
  CAICharacter::saveState(stream);
}

bool CSyrelleSkorva::loadState(CInStream& stream, String& error) {
  // Field by field, checked before anything changes: a damaged record leaves her as she is.
  int32_t nPhase = 0;
  // A short read fails the load; nothing has been changed at this point, since the value sits in a
  // local.
  if (stream.read(&nPhase, 4) != 4) {
    error = "CSyrelleSkorva::loadState: error reading m_ePreviousCheckpointPhase";
    return false;
  }
  float fHealth = 0.0f;
  if (stream.read(&fHealth, 4) != 4) {
    error = "CSyrelleSkorva::loadState: error reading m_fHealth";
    return false;
  }
  // Written as the current phase, read back as the checkpoint phase. The number is checked because
  // it later drives the phase switches and vPhaseSetup.
  if (nPhase < kPhaseNone || nPhase > kPhaseHeroDead) {
    error.printf("CSyrelleSkorva::loadState: bad m_ePreviousCheckpointPhase %d", static_cast<int>(nPhase));
    return false;
  }
  // The clamp further down would not catch a value that is not a number: its comparisons are
  // false, so it would pass through min and max unchanged.
  if (!std::isfinite(fHealth)) {
    error = "CSyrelleSkorva::loadState: bad m_fHealth";
    return false;
  }
  // Runs before the two members are set, so a failure in the parent's part leaves phase and health
  // as they were.
  if (!CAICharacter::loadState(stream, error)) return false;
  m_ePreviousCheckpointPhase = nPhase;
  // Set after the parent's load, so this value is the one that stands. It is held between zero and
  // the current maximum: 900 saved against a maximum of 600 gives 600.
  m_fHealth = std::min(std::max(fHealth, 0.0f), std::max(m_fHealthMax, 0.0f));
  // Leaves the change of phase to process, so its script events are sent from the frame and not
  // from the middle of a load.
  m_bCheckpointLoadPending = true;
  return true;
}

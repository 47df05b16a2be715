// The laser boss: registration and tuning, construction and set-up, the phases and their
// timers, the damage table, his decisions and the states of his own outside the set-piece
// attacks (blocks, summon, exhaustion, wound).
#include "game/enemies/Drevlin.h"
#include "game/enemies/BossReport.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/EntityProperty.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/flow/DamageInfo.h"
#include "game/flow/SMTables.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/BeamBase.h"
#include "game/weapons/MeleeWeapons.h"
#include "game/weapons/ProjectileTweaks.h"
#include "game/weapons/WeaponBase.h"
#include "render/ParticleFx.h"
#include "script/OstrelVirtualMachine.h"

#include <algorithm>
#include <new>

// Runs the boss's fight around one value, m_ePhase, which vPhaseSetup changes along with its
// counters, timer and animation table. Hits go through vAdjustHurtValues, which limits the damage
// by phase, picks the event to raise and may end the exhaustion. The state methods start phases on
// entry and leave when the phase has moved on, while process counts the timed phases down to Basic
// before the AI character's frame. The tuning values all come from static sets that initClass puts
// on the tweak pages.
int CDrevlin::fileVersion = 1;
SAICharacterTweaks CDrevlin::sGVar_oTweaks;
SDrevlinTweaks CDrevlin::sGVar_oDrevlin;
// All zero until initClass gives it its values.
SProjectileLightTweaks CDrevlin::sGVar_oLaserLight = {0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, {}};
SProjectileTweaks CDrevlin::sGVar_oLaserProjectile;
SProjectileBeamTweaks CDrevlin::sGVar_oLaserBeam;

const char* const CDrevlin::kModelName = "characters\\enemies\\zidiv_von_drevlin\\zidiv_von_drevlin.dfm";
const char* const CDrevlin::kBrainNames[kBrainCount] = {"Drevlin", "DrevlinB", "DrevlinC"};
const char* const CDrevlin::kHandBone = "d_r_hand";
const char* const CDrevlin::kBeamClass = "CBeamDrevlin";
const char* const CDrevlin::kBeamCoreMaterial = "fx\\Weapon\\Projectiles\\Zidiv\\ZidivBeam1";
const char* const CDrevlin::kBeamCapMaterialA = "fx\\Weapon\\Projectiles\\Zidiv\\ZidivCapA";
const char* const CDrevlin::kBeamCapMaterialB = "fx\\Weapon\\Projectiles\\Zidiv\\ZidivCapB";
const char* const CDrevlin::kVFX_BeamCharge = "Characters\\Zidiv\\BeamCharge.lxa";
const char* const CDrevlin::kVFX_ChargeArc = "Characters\\Zidiv\\Electrifyarmsleg.lxa";
const char* const CDrevlin::kChargeArcBones[kChargeArcCount] = {"d_l_forarm", "d_r_forarm", "d_r_calf", "d_l_calf"};
const char* const CDrevlin::kVFX_BodyCharge = "Characters\\Zidiv\\ElectrifyBody.lxa";
const char* const CDrevlin::kBodyChargeBone = "d_spine01";
const char* const CDrevlin::kVFX_ArmShock = "Characters\\Zidiv\\Arm_Shock.lxa";
const char* const CDrevlin::kVFX_HandCoil = "Characters\\Zidiv\\TeslaHand.lxa";
const char* const CDrevlin::kVFX_ShockOrb = "Characters\\Zidiv\\ShockOrb.lxa";
const char* const CDrevlin::kVFX_ShieldHand = "Characters\\Zidiv\\ShieldHand.lxa";
const char* const CDrevlin::kAreaBlast = "CAreaOfEffect_Drevlin";
const char* const CDrevlin::kAreaWounded = "CAreaOfEffect_DrevlinWounded";
const char* const CDrevlin::kSoundBeam = "Characters/VonDrevlin/BeamAttack";
const char* const CDrevlin::kSoundShield = "Characters/VonDrevlin/Shield";

// Ids 67 to 71 and 72 to 76 name the same five hurt animations by direction. Id 114, the exhausted
// idle, is missing here, so it can be played only while the exhausted table is set.
const CGameModelInstance::SAnimationLookup CDrevlin::s_aoAnimationLookup[] = {
    {0, "idle_combat_01"},           {12, "idle_combat_01"},         {13, "atk_blockable_start_01"},
    {14, "atk_blockable_01"},        {15, "atk_blockable_end_01"},   {23, "atk_counter_fail"},
    // A counter missed in any of its three windows ends in the same lunge.
    {24, "atk_counter_fail"},        {25, "atk_counter_fail"},       {26, "atk_counter_success"},
    {38, "idle_enrage_01"},          {67, "dmg_combat_head_01"},
    {68, "dmg_combat_left_01"},      {69, "dmg_combat_right_01"},    {70, "dmg_combat_back_01"},
    {71, "dmg_combat_body_01"},      {72, "dmg_combat_head_01"},     {73, "dmg_combat_left_01"},
    {74, "dmg_combat_right_01"},     {75, "dmg_combat_back_01"},     {76, "dmg_combat_body_01"},
    {77, "idle_combat_01"},          {87, "idle_combat_01"},         {89, "atk_evadeable_01"},
    {96, "run_forward_01"},          {97, "idle_shielded_01"},       {98, "atk_shoot_start_01"},
    {99, "atk_shoot_01"},            {100, "atk_shoot_end_01"},      {116, "summon_01"},
    {117, "taunt_01"},
};
const int CDrevlin::kAnimationLookupCount =
    static_cast<int>(sizeof(s_aoAnimationLookup) / sizeof(s_aoAnimationLookup[0]));

// Replaces the combat table whole instead of adding to it: ids such as 12, 97 and 116 have no row
// while he is exhausted.
const CGameModelInstance::SAnimationLookup CDrevlin::s_aoAnimationLookup_Exhausted[] = {
    {67, "dmg_exhausted_head_01"}, {72, "dmg_exhausted_head_01"},  {68, "dmg_exhausted_left_01"},
    {73, "dmg_exhausted_left_01"}, {69, "dmg_exhausted_right_01"}, {74, "dmg_exhausted_right_01"},
    {70, "dmg_exhausted_back_01"}, {75, "dmg_exhausted_back_01"},  {71, "dmg_exhausted_body_01"},
    {76, "dmg_exhausted_body_01"}, {114, "idle_exhausted_01"},
    // Beaten while exhausted he stays in this phase and the cinema state asks for its idles:
    // he goes on slumped rather than asking for a combat idle this table lacks.
    {77, "idle_exhausted_01"},     {87, "idle_exhausted_01"},
};
const int CDrevlin::kAnimationLookupCount_Exhausted =
    static_cast<int>(sizeof(s_aoAnimationLookup_Exhausted) / sizeof(s_aoAnimationLookup_Exhausted[0]));

SVoiceOver CDrevlin::s_aoVoiceOver[] = {
    {eVoiceOver_Hurt, "Play_Drevlin_Hit", 1.0f, HSound()},
    {eVoiceOver_Stun, "Play_Drevlin_Hit", 0.5f, HSound()},
    {eVoiceOver_Melee, "Play_Drevlin_Melee", 1.0f, HSound()},
};
const int CDrevlin::kVoiceOverCount = static_cast<int>(sizeof(s_aoVoiceOver) / sizeof(s_aoVoiceOver[0]));

namespace {

const char kDrevlinPage[] = "Enemy_Drevlin";
// Shared by the projectile and beam settings, which both register under this page name.
const char kDrevlinLaserPage[] = "Drevlin Laser";
const char kDrevlinChannel[] = "AI";

// Each id needs a row in the table set at the time: 12, 97 and 116 are in the combat table, 114 in
// the exhausted one.
enum EDrevlinAnimation {
  eDrevlinAnim_BlockIdle = 12,
  eDrevlinAnim_ShieldedIdle = 97,
  eDrevlinAnim_Summon = 116,
  eDrevlinAnim_ExhaustedIdle = 114,
};

// One variable of the boss's page, in page order.
struct SDrevlinRow {
  // Says which of the three member pointers is filled in; the other two are null, so a reader must
  // switch on this before following one.
  enum EKind { eFloat, eInt, eBool } eKind;
  const char* szLabel;
  float SDrevlinTweaks::*pfValue;
  int SDrevlinTweaks::*pnValue;
  bool SDrevlinTweaks::*pbValue;
  // Held as floats for integer rows too and cast back when the row is inserted; a boolean row
  // leaves them zero.
  float fMin, fMax, fStep;
};

// These macros put the member in the pointer that fits its kind, which keeps kind and pointer from
// disagreeing in the table below.
#define DREVLIN_FLOAT(label, member, lo, hi, step) \
  {SDrevlinRow::eFloat, label, &SDrevlinTweaks::member, nullptr, nullptr, lo, hi, step}
#define DREVLIN_INT(label, member, lo, hi, step) \
  {SDrevlinRow::eInt, label, nullptr, &SDrevlinTweaks::member, nullptr, lo, hi, step}
#define DREVLIN_BOOL(label, member) {SDrevlinRow::eBool, label, nullptr, nullptr, &SDrevlinTweaks::member, 0, 0, 0}

// A new tweak needs a member in SDrevlinTweaks and a row here; initClass inserts whatever the
// table holds.
const SDrevlinRow kDrevlinRows[] = {
    DREVLIN_FLOAT("Basic_DamagePerHurt", fBasic_DamagePerHurt, 0, 10000, 10),
    DREVLIN_FLOAT("Blocking_CoolDown", fBlocking_CoolDown, 0, 120, 1),
    DREVLIN_INT("Blocking_Hits", nBlocking_Hits, 1, 20, 1),
    DREVLIN_FLOAT("BlockOnly_Damage", fBlockOnly_Damage, 0, 10000, 100),
    DREVLIN_FLOAT("BlockOnly_DamageReflected", fBlockOnly_DamageReflected, 0, 1000, 10),
    DREVLIN_BOOL("BlockOnly_Debug", bBlockOnly_Debug),
    DREVLIN_BOOL("BlockOnly_Enabled", bBlockOnly_Enabled),
    DREVLIN_FLOAT("BlockOnly_ChargeTime", fBlockOnly_ChargeTime, 0, 10, 0.1f),
    DREVLIN_FLOAT("BlockOnly_LoopTime", fBlockOnly_LoopTime, 0, 10, 0.1f),
    DREVLIN_FLOAT("BlockOnly_ReflectedTime", fBlockOnly_ReflectedTime, 0, 10, 0.1f),
    DREVLIN_FLOAT("BlockOnly_TargetOffsetY", fBlockOnly_TargetOffsetY, -10, 10, 0.1f),
    DREVLIN_FLOAT("CounterOnly_Damage", fCounterOnly_Damage, 0, 10000, 100),
    DREVLIN_BOOL("CounterOnly_Enabled", bCounterOnly_Enabled),
    DREVLIN_FLOAT("Exhausted_CoolDown", fExhausted_CoolDown, 0, 120, 1),
    DREVLIN_FLOAT("Exhausted_DamageAllowed", fExhausted_DamageAllowed, 0, 10000, 100),
    DREVLIN_FLOAT("Exhausted_DamagePerHurt", fExhausted_DamagePerHurt, 0, 10000, 100),
    DREVLIN_BOOL("ManeuverOnly_Enabled", bManeuverOnly_Enabled),
    DREVLIN_BOOL("Move_Debug", bMove_Debug),
    DREVLIN_INT("Move_DebugFrames", nMove_DebugFrames, 0, 100, 1),
    DREVLIN_FLOAT("Move_DebugRadius", fMove_DebugRadius, 0, 10, 0.1f),
    DREVLIN_FLOAT("Move_DistanceNodeSuccess", fMove_DistanceNodeSuccess, 0, 10, 0.1f),
    DREVLIN_FLOAT("Move_FailTime", fMove_FailTime, 0, 10, 0.1f),
    DREVLIN_INT("Move_MaxNodeChoices", nMove_MaxNodeChoices, 1, 100, 1),
    DREVLIN_FLOAT("Move_NodeSelectRadius", fMove_NodeSelectRadius, 0, 100, 1),
    DREVLIN_FLOAT("Move_SpeedScalar", fMove_SpeedScalar, 0, 5, 0.05f),
    DREVLIN_FLOAT("Wounded_CoolDown", fWounded_CoolDown, 0, 120, 1),
    DREVLIN_FLOAT("Wounded_SetupTime", fWounded_SetupTime, 0, 10, 0.1f),
    DREVLIN_FLOAT("Wounded_VFXOffsetY", fWounded_VFXOffsetY, -5, 5, 0.1f),
};

#undef DREVLIN_FLOAT
#undef DREVLIN_INT
#undef DREVLIN_BOOL

// The laser boss in the phase; a null actor is reported under the condition's name.
bool bDrevlinInPhase(CActor* poActor, CDrevlin::EPhase ePhase, const char* szCondition) {
  // The report carries the name of the condition that was asked, so the output tells which one was
  // given no actor.
  if (!poActor) {
    REDTEXT(kDrevlinChannel, "CDrevlin::%s: poActor NULL\n", szCondition);
    return false;
  }
  // An actor of another class answers false without a report.
  const CDrevlin* boss = dynamic_cast<const CDrevlin*>(poActor);
  return boss && boss->eGetPhase() == ePhase;
}

// Zero is the handle of no effect and is turned away before the effect system is asked.
bool bEffectRunning(int nHandle) { return nHandle != 0 && gFx.isEffectActive(nHandle); }

}  // namespace

// ---- Registration ----------------------------------------------------------------------------------

CEntity* CDrevlin::CreateFunc() { return new (std::nothrow) CDrevlin; }

CEntityClassType& CDrevlin::registryEntry() {
  static CEntityClassType type("CDrevlin", &CDrevlin::CreateFunc, &fileVersion, 1, &CAICharacter::registryEntry(),
                               sizeof(CDrevlin), nullptr);
  return type;
}

void CDrevlin::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  // The two editable properties are added only when registration answers true. Their offsets are
  // those of CDrevlin's own fields, so they stay right when the class layout changes.
  if (type.registerClass(registry)) {
    type.add(P::kTypeHActor, "LinePath", "m_hActor_LinePath", ENTITY_MEMBER_OFFSET(CDrevlin, m_hActor_LinePath), true,
             sizeof(CEntityHandle<CActor>));
    type.add(P::kTypeEventCommand, "Summon Event", "m_oEventCommand_Summon",
             ENTITY_MEMBER_OFFSET(CDrevlin, m_oEventCommand_Summon), true, sizeof(CEventCommand));
  }
  OstrelVirtualMachine::exportClass("CDrevlin", "CAICharacter", -1);
  vSetUpTweakValues_AICharacter(kDrevlinPage, sGVar_oTweaks);
  // The member pointers are applied to the one static tweak set, so a changed value holds for all
  // instances of the boss.
  for (const SDrevlinRow& row : kDrevlinRows) {
    switch (row.eKind) {
      case SDrevlinRow::eFloat:
        gGVars->insertPersistentFloat(kDrevlinPage, row.szLabel, &(sGVar_oDrevlin.*row.pfValue), row.fMin, row.fMax,
                                      row.fStep, eUnitDimensionNone);
        break;
      case SDrevlinRow::eInt:
        gGVars->insertPersistentInt(kDrevlinPage, row.szLabel, &(sGVar_oDrevlin.*row.pnValue), static_cast<int>(row.fMin),
                                    static_cast<int>(row.fMax), static_cast<int>(row.fStep));
        break;
      case SDrevlinRow::eBool:
        gGVars->insertBool(kDrevlinPage, row.szLabel, &(sGVar_oDrevlin.*row.pbValue));
        break;
    }
  }
  sGVar_oLaserLight = {255, 0, 255, 0.0f, 20.0f, 20.0f, 1.0f, {false, false, false, false, false, false}};
  SetupProjectileTweaks(sGVar_oLaserProjectile, kDrevlinLaserPage);
  SetupBeamTweaks(sGVar_oLaserBeam, kDrevlinLaserPage);
}

// ---- Construction ----------------------------------------------------------------------------------

CDrevlin::CDrevlin() : m_oEventCommand_Summon("void Foo_onSummon()", 0) {
  // His own machine instead of the standard one, since his blocks, exhaustion, wound and set-piece
  // attacks are states of their own.
  m_poSM = new SM_Drevlin;
  m_modelInstance.setModelName(kModelName);
  m_nBrainSlotAtSetup = 0;
  m_eAwarenessTweakPage = -1;
  // The index in kBrainNames is the brain slot, so the order of the names matters: slot 0, used at
  // set-up, is "Drevlin".
  for (int slot = 0; slot < kBrainCount; ++slot) vBrainSpawn(this, slot, kBrainNames[slot]);
  m_paoVoiceOverSource = s_aoVoiceOver;
  m_nVoiceOverSourceCount = kVoiceOverCount;
  m_paoAnimationLookup = s_aoAnimationLookup;
  m_nAnimationLookupCount = kAnimationLookupCount;
  // The page's range is not enforced on every road into it: the arrays get at least one
  // entry and never an absurd number.
  m_nNodeCandidateCapacity =
      std::min(std::max(sGVar_oDrevlin.nMove_MaxNodeChoices, kMaxNodeChoicesMin), kMaxNodeChoicesMax);
  // Both arrays are sized from the tweak as it stands at construction. m_nNodeCandidateCapacity
  // keeps that size, and the memory count relies on it.
  m_panNodeCandidate = new int[m_nNodeCandidateCapacity];
  m_pafNodeCandidateDistanceSq = new float[m_nNodeCandidateCapacity];
  // Filled with -1, which is no valid index, so an unused place cannot be taken for node 0.
  std::fill(m_panNodeCandidate, m_panNodeCandidate + m_nNodeCandidateCapacity, -1);
  std::fill(m_pafNodeCandidateDistanceSq, m_pafNodeCandidateDistanceSq + m_nNodeCandidateCapacity, 0.0f);
}

// The beam, the effects and the playing sound are stopped first, then the two cached sounds are
// released.
CDrevlin::~CDrevlin() {
  vKillBeam();
  vKillAllEffects();
  delete[] m_panNodeCandidate;
  delete[] m_pafNodeCandidateDistanceSq;
  vSoundKill(m_hBossSound);
  m_hBeamSound.release();
  m_hShieldSound.release();
}

// The candidate arrays lie outside the object and are added by hand: a capacity of 10 adds 10 * (4
// + 4) = 80 bytes.
int CDrevlin::getMemorySizeInBytes() {
  return CAICharacter::getMemorySizeInBytes() + static_cast<int>(sizeof(CDrevlin) - sizeof(CAICharacter)) +
         m_nNodeCandidateCapacity * static_cast<int>(sizeof(int) + sizeof(float));
}

void CDrevlin::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {
  CAICharacter::createNetworkEntity(mode, owner);
}

// ---- Set-up ----------------------------------------------------------------------------------------

bool CDrevlin::setup(String& error, CStrList& warnings) {
  // An empty summon script is allowed and passed over here, and the summon state makes the same
  // test before calling it. A script that is present but fails to set up stops everything else.
  if (!m_oEventCommand_Summon.getData().isEmpty() && !m_oEventCommand_Summon.setup(error)) return false;
  if (!CAICharacter::setup(error, warnings)) return false;
  // Set-up may find a beam or effects left from before, so they are cleared ahead of the phase.
  vKillBeam();
  vKillAllEffects();
  // Does nothing if he is in Basic already. Coming from Exhausted it also brings the combat
  // animations back.
  vPhaseSetup(ePhase_Basic);
  // One beam made and put away again loads its materials and effects before the fight.
  if (CBeamBase* beam = dynamic_cast<CBeamBase*>(CProjectile_Base::CreateProjectile(kBeamClass))) {
    // A class that cannot be created, or is no beam, leaves the pointer null and is passed over
    // without failing the set-up.
    beam->SetBeamMtrl(0, kBeamCoreMaterial);
    beam->SetBeamMtrlStartCap(0, kBeamCapMaterialA);
    beam->SetBeamMtrlStartCap(1, kBeamCapMaterialB);
    beam->SetBeamMtrlEndCap(0, kBeamCapMaterialB);
    beam->setupProjectile();
    beam->die();
  }
  // A missing effect fails the set-up, unlike the areas and sounds cached after it.
  for (const char* effect :
       {kVFX_BeamCharge, kVFX_ChargeArc, kVFX_BodyCharge, kVFX_ArmShock, kVFX_HandCoil, kVFX_ShockOrb, kVFX_ShieldHand})
    if (!gFx.cacheEffect(effect, error, warnings)) return false;
  {
    // Caching only: a missing area or sound shows when it is used, not here.
    DynamicString ignored;
    CAreaOfEffect::bCreateTempAndCache(ignored, warnings, kAreaBlast);
    CAreaOfEffect::bCreateTempAndCache(ignored, warnings, kAreaWounded);
    m_hBeamSound.cache(kSoundBeam, ignored, warnings);
    m_hShieldSound.cache(kSoundShield, ignored, warnings);
  }
  return true;
}

// Works before the first frame only, and fills a slot only when it is empty, so calling it again
// adds no second gun or fist.
void CDrevlin::vWeaponSetup() {
  if (m_bProcessed) return;
  const EWeaponLocation eHand = static_cast<EWeaponLocation>(2);
  if (!poGetWeapon(0)) poAddWeapon("CGunDrevlin", eHand, nullptr, kHandBone, nullptr, "autoShoot");
  if (!poGetWeapon(1)) poAddWeapon("CMeleeDrevlin", eHand, nullptr, kHandBone, "punchR", nullptr);
}

// The AI character's overrides are set first so that his come last and stand. While shooting, his
// weapons fire along his level facing and not at a target, so he has to turn to aim.
void CDrevlin::vDetermineWeaponOverrides() {
  CAICharacter::vDetermineWeaponOverrides();
  if (!bInState(S_AI_SHOOT)) return;
  const CVector ahead = vecGetForwardXZ();
  for (int i = 0; i < kWeaponSlotCount; ++i)
    if (CWeaponBase* weapon = poGetWeapon(i)) weapon->vOverrideSet_ShootDirection(this, ahead);
}

// ---- Effects -----------------------------------------------------------------------------------------

void CDrevlin::vKillAllEffects() {
  for (int& handle : m_anVFX) vVFXKill(handle);
}

void CDrevlin::vReleaseChargeEffects() {
  // The arcs have neighbouring places in the handle array, starting at eVFX_ChargeArcFirst; the
  // body effect has a place of its own.
  for (int i = 0; i < kChargeArcCount; ++i) vVFXRelease(m_anVFX[eVFX_ChargeArcFirst + i]);
  vVFXRelease(m_anVFX[eVFX_BodyCharge]);
}

// Called on each wounded frame: it starts the orb if none is running, then moves it, so the orb
// follows him. With him at height 10 and an offset of -1 the orb sits at 9.
void CDrevlin::vPlaceShockOrb(bool bStart) {
  const CVector at = getWorldPosition() + CVector(0.0f, sGVar_oDrevlin.fWounded_VFXOffsetY, 0.0f);
  int& orb = m_anVFX[eVFX_ShockOrb];
  if (bStart && !bEffectRunning(orb)) vVFXPlay(orb, kVFX_ShockOrb);
  // The reference sees the handle vVFXPlay has just stored, so a new orb is placed in the frame it
  // starts; if none started there is nothing to move.
  if (orb != 0) gFx.setEffectPositionAndOrientation(orb, at, getOrientation());
}

bool CDrevlin::bBoneWorldPosition(const char* szBone, CVector& position) {
  // Written first, so a caller that ignores a false answer still gets his own position instead of
  // an unset one.
  position = getWorldPosition();
  const int bone = m_modelInstance.hasSkeleton() ? m_modelInstance.getSkeletonPtr()->findBoneByName(szBone) : -1;
  // Catches a model without a skeleton, an unknown bone name, and an index beyond the bones the
  // instance has.
  if (bone < 0 || bone >= m_modelInstance.getBoneCount()) return false;
  position = m_modelInstance.getCanonicalToWorldTransform(bone, getWorldPosition(), getOrientationMatrix()).extractTrans();
  return true;
}

// ---- Phases and the frame --------------------------------------------------------------------------

void CDrevlin::vPhaseSetup(EPhase ePhase) {
  // Asking for the current phase changes nothing. The block and exhausted states count on this:
  // they ask again on every entry, and a restart would reset the blocked hits, the damage taken
  // and the cool-down.
  if (ePhase == m_ePhase) return;
  // Looks at the phase being left, so it must come before the assignment. The orb, the hand effect
  // and the hum belong to Wounded and would otherwise go on into the next phase.
  if (m_ePhase == ePhase_Wounded) {
    vVFXRelease(m_anVFX[eVFX_ShockOrb]);
    vVFXRelease(m_anVFX[eVFX_ShieldHand]);
    vSoundKill(m_hBossSound);
  }
  // Set before the report, which reads the phase from the boss.
  m_ePhase = ePhase;
  vBossReportPhase(*this);
  switch (ePhase) {
    case ePhase_Blocking:
      // Starts at 1 because the blow that brought him here landed in Basic, where blows are not
      // counted. With nBlocking_Hits at 3, two more counted blows turn him Angry.
      m_nBlockedHits = 1;
      break;
    case ePhase_Exhausted:
      m_fPhaseTimer = sGVar_oDrevlin.fExhausted_CoolDown;
      m_fExhaustedDamage = 0.0f;
      break;
    case ePhase_Wounded:
      CAreaOfEffect::poCreate(kAreaWounded, this, getWorldPosition(), getOrientation());
      m_fPhaseTimer = sGVar_oDrevlin.fWounded_CoolDown;
      // Lets the wounded state summon once in this new wounded phase.
      m_bSummoned = false;
      break;
    default:
      break;
  }
  // A state that plays an exhausted animation must change the phase first, since ids are looked up
  // in the table set here.
  if (ePhase == ePhase_Exhausted)
    m_modelInstance.vAnimation_SetLookupArray(s_aoAnimationLookup_Exhausted, kAnimationLookupCount_Exhausted);
  else
    m_modelInstance.vAnimation_SetLookupArray(s_aoAnimationLookup, kAnimationLookupCount);
}

void CDrevlin::process(float dt) {
  // Basic and Angry have no timer; Angry lasts until something other than this countdown changes
  // the phase.
  if (m_ePhase == ePhase_Blocking || m_ePhase == ePhase_Exhausted || m_ePhase == ePhase_Wounded) {
    m_fPhaseTimer = std::max(m_fPhaseTimer - dt, 0.0f);
    if (m_fPhaseTimer <= 0.0f) vPhaseSetup(ePhase_Basic);
  }
  // Tested after the countdown, so the frame that ends Wounded does not restart the effects
  // vPhaseSetup has just released. The AI character's frame comes last and works with the new
  // phase.
  if (m_ePhase == ePhase_Wounded) {
    vPlaceShockOrb(true);
    if (!bEffectRunning(m_anVFX[eVFX_ShieldHand])) vVFXPlay_Bone(m_anVFX[eVFX_ShieldHand], kVFX_ShieldHand, kHandBone);
    // Notified, the instance empties when the sound ends, and the guard hums on.
    if (!m_hBossSound.isActive() && m_hShieldSound) m_hShieldSound.startNotified(getWorldPosition(), m_hBossSound, this);
  }
  CAICharacter::process(dt);
}

// All three flags go together: dead or wounded, he can be neither aimed at, nor picked by the
// shield, nor used for a traverse.
void CDrevlin::vDetermineTargetable() {
  vSetGameActorFlag(c_mGameActorFlag_Targetable | c_mGameActorFlag_ShieldTarget | c_mGameActorFlag_TraverseTarget,
                    bAlive() && m_ePhase != ePhase_Wounded);
}

// While wounded the request to disable outside the range is overruled with false; in other phases
// the caller's value is passed on.
void CDrevlin::vGeom_Process_AnimRange(bool bDisableOutsideRange) {
  CAICharacter::vGeom_Process_AnimRange(m_ePhase == ePhase_Wounded ? false : bDisableOutsideRange);
}

// Goes directly to the CBCCharacter rule and past any the AI character may have.
bool CDrevlin::bCounterable(CActor* poAttacker) { return CBCCharacter::bCounterable(poAttacker); }

// ---- Damage -----------------------------------------------------------------------------------------

void CDrevlin::vAdjustHurtValues(float& fDamage, EDamageType& /*eType*/, EEvent& eEvent, bool& /*bNotify*/,
                                 const SDamageInfo& damage, bool bLast) {
  const SDrevlinTweaks& t = sGVar_oDrevlin;
  CActor* shooter = damage.getWhoFired();
  CActor* weapon = damage.getWeapon();
  switch (m_ePhase) {
    case ePhase_Basic:
    case ePhase_Blocking:
      // A limit, not a fixed amount: with the tweak at 100 a hit of 500 costs him 100 and a hit of
      // 30 costs 30.
      fDamage = std::min(fDamage, t.fBasic_DamagePerHurt);
      eEvent = E_BLOCK;
      // Only the hero's own fists and feet bring Angry nearer. Other hits are blocked as well but
      // leave the count alone.
      if (m_ePhase == ePhase_Blocking && shooter && gGameBase && gGameBase->isHero(shooter) &&
          (dynamic_cast<CMeleeHarvik*>(weapon) || dynamic_cast<CMeleeHarvikFoot*>(weapon)))
        ++m_nBlockedHits;
      break;
    case ePhase_Angry:
      // No event is raised in Angry, so a hit does not break off the attack he is in.
      eEvent = kNoEvent;
      // Outside the block-only attack nothing hurts him in this phase.
      if (!bInState(S_AI_BLOCKONLY)) {
        fDamage = 0.0f;
      } else if (!weapon && !shooter) {
        // Nobody's and with nothing: his own beam, sent back by the hero's shield.
        fDamage = std::min(fDamage, t.fBlockOnly_DamageReflected);
        // The reflected hit is counted, and its clock restarted, only when bLast is false; the
        // limit on the damage holds either way.
        if (!bLast) {
          ++m_nReflectedHits;
          m_fTimeSinceReflectedHit = 0.0f;
        }
      }
      break;
    case ePhase_Exhausted:
      fDamage = std::min(fDamage, t.fExhausted_DamagePerHurt);
      eEvent = E_HURT;
      // Adds the damage after the limit. With 200 a hit and 500 allowed, the totals run 200, 400,
      // 600, and the third hit ends the exhaustion; it is not trimmed to the 500.
      m_fExhaustedDamage += fDamage;
      // With the passive brain he goes back to Basic, otherwise to Wounded with its blast and
      // shield.
      if (m_fExhaustedDamage >= t.fExhausted_DamageAllowed)
        vPhaseSetup(nGetActiveBrainSlot() == kBrainPassive ? ePhase_Basic : ePhase_Wounded);
      break;
    default:
      // Wounded comes here: no damage and no reaction.
      fDamage = 0.0f;
      eEvent = kNoEvent;
      break;
  }
  // Judged on the limited damage. At 150 health a hit cut from 500 to 100 leaves him 50; at 80
  // health the same hit is fatal. The control event then leads to vStateSetup_ControlMethod, which
  // sends a boss without health to the cinema state.
  if (m_fHealth - fDamage <= 0.0f) {
    vDead(false);
    eEvent = E_CONTROLMETHOD;
  }
}

// ---- Decisions -------------------------------------------------------------------------------------

void CDrevlin::vStateSetup_ControlMethod() {
  // Health is tested before the phase, because a boss beaten while exhausted is still in that
  // phase and would otherwise be sent back to it.
  if (m_fHealth <= 0.0f)
    bProcessEvent(E_CINEMA, nullptr);
  else if (m_ePhase == ePhase_Exhausted)
    bProcessEvent(E_EXHAUSTED, nullptr);
  else if (m_ePhase == ePhase_Wounded)
    bProcessEvent(E_WOUNDED, nullptr);
  else
    CAICharacter::vStateSetup_ControlMethod();
}

void CDrevlin::vSetUpAIAction(const char* szAction) {
  static const SAIActionEventRow kActions[] = {
      {"BlockOnly", E_AI_BLOCKONLY},
      {"CounterOnly", E_AI_COUNTERONLY},
      {"ManeuverOnly", E_AI_MANEUVERONLY},
      {"Move", E_AI_MOVE},
  };
  // His four attacks are tried first; an action the table does not handle goes to the AI
  // character.
  if (!bProcessAIActionEvent(szAction, kActions, static_cast<int>(sizeof(kActions) / sizeof(kActions[0]))))
    CAICharacter::vSetUpAIAction(szAction);
}

// This and the two conditions below ask about poActor alone; the second actor plays no part.
bool CDrevlin::bAIConditionDrevlinPhaseBasic(CActor* poActor, CActor* /*poTestActor*/) {
  return bDrevlinInPhase(poActor, ePhase_Basic, "bAIConditionDrevlinPhaseBasic");
}

bool CDrevlin::bAIConditionDrevlinPhaseAngry(CActor* poActor, CActor* /*poTestActor*/) {
  return bDrevlinInPhase(poActor, ePhase_Angry, "bAIConditionDrevlinPhaseAngry");
}

bool CDrevlin::bAIConditionDrevlinPhaseWounded(CActor* poActor, CActor* /*poTestActor*/) {
  return bDrevlinInPhase(poActor, ePhase_Wounded, "bAIConditionDrevlinPhaseWounded");
}

// ---- States --------------------------------------------------------------------------------------------

void CDrevlin::vSetupState() {
  if (!m_poSM) return;
  switch (m_poSM->m_eCurrentState) {
    case S_BLOCK:
      vStateSetup_Block();
      return;
    case S_BLOCKIDLE:
      bLoop(eDrevlinAnim_BlockIdle, true);
      return;
    case S_AI_SUMMON:
      vStateSetup_Summon();
      return;
    case S_EXHAUSTED:
      vVFXKill(m_nVFX_Counter);
      // Must come before the loop: id 114 is found only once the phase has put the exhausted table
      // in place. If the phase is already Exhausted its timer runs on.
      vPhaseSetup(ePhase_Exhausted);
      bLoop(eDrevlinAnim_ExhaustedIdle, true);
      return;
    case S_WOUNDED:
      vStateSetup_Wounded();
      return;
    case S_AI_BLOCKONLY:
      vStateSetup_BlockOnly();
      return;
    case S_AI_COUNTERONLY:
      vStateSetup_CounterOnly();
      return;
    case S_AI_MANEUVERONLY:
      vStateSetup_ManeuverOnly();
      return;
    case S_AI_MOVE:
      vStateSetup_Move();
      return;
    default:
      CAICharacter::vSetupState();
      return;
  }
}

void CDrevlin::vProcessState(float dt) {
  if (!m_poSM) return;
  switch (m_poSM->m_eCurrentState) {
    case S_BLOCK:
      vStateProcess_Block(dt);
      return;
    case S_BLOCKIDLE:
      // Nothing here counts time: process ends Blocking when the cool-down runs out, and this
      // state then completes.
      if (m_ePhase != ePhase_Blocking) vStateComplete();
      return;
    case S_AI_SUMMON:
      vStateProcess_Summon(dt);
      return;
    case S_EXHAUSTED:
      // Ends when the timer runs out or the allowed damage has been dealt, since both change the
      // phase.
      if (m_ePhase != ePhase_Exhausted)
        vStateComplete();
      else
        vUpdateStunVFX(dt);
      return;
    case S_WOUNDED:
      if (m_ePhase != ePhase_Wounded) vStateComplete();
      return;
    case S_AI_BLOCKONLY:
      vStateProcess_BlockOnly(dt);
      return;
    case S_AI_COUNTERONLY:
      vStateProcess_CounterOnly(dt);
      return;
    case S_AI_MANEUVERONLY:
      vStateProcess_ManeuverOnly(dt);
      return;
    case S_AI_MOVE:
      // The state completes when the chase step answers true.
      if (bMotionProcess_Chase(dt)) vStateComplete();
      return;
    default:
      CAICharacter::vProcessState(dt);
      return;
  }
}

void CDrevlin::vExitState() {
  if (!m_poSM) return;
  switch (m_poSM->m_eCurrentState) {
    // Runs whichever way the exhaustion ended, so the stun effect does not outlast it. The three
    // states named here return without the AI character's exit.
    case S_EXHAUSTED:
      vVFXKill(m_nVFX_Stun);
      return;
    case S_AI_BLOCKONLY:
      vStateExit_BlockOnly();
      return;
    case S_AI_COUNTERONLY:
      vStateExit_CounterOnly();
      return;
    default:
      CAICharacter::vExitState();
      return;
  }
}

void CDrevlin::vStateSetup_Block() {
  // The first block starts the phase and its count; later ones find it running and keep the count.
  vPhaseSetup(ePhase_Blocking);
  // At the limit he turns Angry and asks for a new decision. The return matters, because the event
  // may already have changed the state, and the timer and hurt reaction below belong to a block.
  if (m_nBlockedHits >= sGVar_oDrevlin.nBlocking_Hits) {
    vPhaseSetup(ePhase_Angry);
    bProcessEvent(E_CONTROLMETHOD, nullptr);
    return;
  }
  // Each block gives him the full cool-down again. vPhaseSetup sets no timer for Blocking, so
  // without this line process could drop him to Basic on the next frame.
  m_fPhaseTimer = sGVar_oDrevlin.fBlocking_CoolDown;
  vStateSetup_Hurt();
}

void CDrevlin::vStateProcess_Block(float /*dt*/) {
  if (!bAnimationComplete()) return;
  // If the cool-down ran out during the animation he is in Basic again, and he decides anew
  // instead of completing the block.
  if (m_ePhase == ePhase_Blocking)
    vStateComplete();
  else
    bProcessEvent(E_CONTROLMETHOD, nullptr);
}

void CDrevlin::vStateSetup_Summon() {
  // Clears a shout left from before, which would otherwise run the script on the first frame of
  // the summon.
  m_bShout = false;
  bPlay(eDrevlinAnim_Summon);
}

void CDrevlin::vStateProcess_Summon(float dt) {
  if (CActor* hero = gHeroList[0]) vTurnTowardActor(hero, fTurnRate(), dt);
  if (m_bShout) {
    // Cleared before the script runs, so one shout calls it once.
    m_bShout = false;
    if (!m_oEventCommand_Summon.getData().isEmpty()) {
      // The script may end the boss: asked about through a handle.
      CEntityHandle<CActor> hSelf(this);
      m_oEventCommand_Summon.call(nullptr, 0, nullptr);
      // The handle is tested first, because asking for the state of a destroyed boss would touch
      // freed memory. If the script moved him to another state, completing here would end that one
      // instead.
      if (!hSelf.ptr() || !bInState(S_AI_SUMMON)) return;
    }
  }
  // Ends with the animation whether or not a shout came.
  if (bAnimationComplete()) vStateComplete();
}

void CDrevlin::vStateSetup_Wounded() {
  // The first entry in a wounded phase turns into a summon; when he comes back the flag is set and
  // he stands behind his shield. The flag is set before the event so that entering this state
  // again cannot summon twice. With the passive brain he does not summon.
  if (!m_bSummoned && nGetActiveBrainSlot() != kBrainPassive) {
    m_bSummoned = true;
    bProcessEvent(E_AI_SUMMON, nullptr);
    return;
  }
  bLoop(eDrevlinAnim_ShieldedIdle, true);
}

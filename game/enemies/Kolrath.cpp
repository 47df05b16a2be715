// The jet-boot boss: registration and tuning, set-up with his two weak spots, the frame's
// taunt and exhaustion, his damage rule, the phases, and the states he plays his own way.
#include "game/enemies/Kolrath.h"

#include "anim/SkeletalAnimation.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "render/ParticleFx.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/EntityProperty.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/ai/EnemyQueue.h"
#include "game/enemies/BossReport.h"
#include "game/enemies/ShieldTarget.h"
#include "game/flow/DamageInfo.h"
#include "game/flow/SMTables.h"
#include "game/hero/Harvik.h"
#include "game/hero/Shield.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/GunSonicCannon.h"
#include "game/weapons/WeaponBase.h"
#include "script/OstrelVirtualMachine.h"

#include <algorithm>
#include <cmath>
#include <new>

int CKolrath::fileVersion = 1;
// Both tuning blocks are static, so a value changed on the page counts for all instances of the
// boss.
SAICharacterTweaks CKolrath::sGVar_oTweaks;
SKolrathTweaks CKolrath::sGVar_oKolrath;
const char* const CKolrath::kModelName = "characters\\enemies\\kolrath\\kolrath.dfm";
// The index is the brain slot and also the phase: the constructor spawns name i into slot i, and
// the heavy combo moves on by setting the next slot.
const char* const CKolrath::kBrainNames[kPhaseCount] = {"Kolrath", "KolrathB", "KolrathC"};
const char* const CKolrath::kVFX_Jet = "Characters\\Kolrath\\Jet2.lxa";
// The first phase has no damage effect, hence the null at index 0. Code that uses this table has
// to skip that entry, as setup and vStateProcess_HeavyCombo do.
const char* const CKolrath::kVFX_Damaged[kPhaseCount] = {nullptr, "Characters\\Kolrath\\Damaged1.lxa",
                                                         "Characters\\Kolrath\\Damaged2.lxa"};

// The numbers in the first column are repeated in EKolrathAnimation for the clips the states play
// themselves, so the two must be changed together. Rows 67 to 71 and 72 to 76 name the same five
// exhausted reactions, and 0, 77 and 87 share one idle.
const CGameModelInstance::SAnimationLookup CKolrath::s_aoAnimationLookup[] = {
    {0, "combat_idle_01"},
    {23, "atk_counter_kolrath_fail_01"},
    {24, "atk_counter_kolrath_fail_02"},
    {25, "atk_counter_kolrath_fail_03"},
    {26, "atk_counter_kolrath_success_01"},
    {28, "dash_forward_01"},
    {67, "dmg_exhausted_head_01"},
    {68, "dmg_exhausted_left_01"},
    {69, "dmg_exhausted_right_01"},
    {70, "dmg_exhausted_back_01"},
    {71, "dmg_exhausted_body_01"},
    {72, "dmg_exhausted_head_01"},
    {73, "dmg_exhausted_left_01"},
    {74, "dmg_exhausted_right_01"},
    {75, "dmg_exhausted_back_01"},
    {76, "dmg_exhausted_body_01"},
    {77, "combat_idle_01"},
    {87, "combat_idle_01"},
    {78, "atk_jetboot_start_01"},
    {79, "atk_jetboot_air_01"},
    {80, "atk_jetboot_stomp_01"},
    {81, "dmg_jetboot_01"},
    {82, "dmg_left_thruster"},
    {83, "dmg_left_thruster_idle"},
    {84, "dmg_right_thruster"},
    {85, "dmg_right_thruster_idle"},
    {90, "atk_groundshoot_01"},
    {95, "exhausted_recovery"},
    {96, "run_forward_01"},
    {99, "atk_shoot_01"},
    {113, "dmg_exhausted_start"},
    {114, "idle_exhausted_01"},
    {117, "taunt_01"},
    {123, "turn_inplace_left"},
    {124, "turn_inplace_right"},
};
const int CKolrath::kAnimationLookupCount =
    static_cast<int>(sizeof(s_aoAnimationLookup) / sizeof(s_aoAnimationLookup[0]));

namespace {

const char kKolrathPage[] = "Enemy_Kolrath";
const char kAIChannel[] = "AI";
// Index 0 is the left boot and 1 the right. Weak spots, jet flames and the hurt callback rely on
// this order.
const char* const kBootBones[CKolrath::kWeakSpotCount] = {"D_L_foot", "D_R_foot"};
const char kHeadBone[] = "d_head";
const char kCannonBone[] = "D_sonic_cannon";
const char kGroundPound[] = "CAreaOfEffect_KolrathGroundPound";
const char kJetBootCrush[] = "CAreaOfEffect_KolrathJetBootCrush";
const int kSignalBlast = 819;
// The query's hit class while the boss is tested (a plain character's is 16).
const int kHitClassKolrath = 20;

// The values are keys into s_aoAnimationLookup: eAnim_JetStart is 78, and row 78 names
// "atk_jetboot_start_01". The compiler does not check that link.
enum EKolrathAnimation {
  eAnim_HeavyComboSuccess = 26,
  eAnim_Dash = 28,
  eAnim_JetStart = 78,
  eAnim_JetAir = 79,
  eAnim_JetStomp = 80,
  eAnim_JetCrash = 81,
  eAnim_LeftThruster = 82,
  eAnim_LeftThrusterIdle = 83,
  eAnim_RightThruster = 84,
  eAnim_RightThrusterIdle = 85,
  eAnim_GroundShoot = 90,
  eAnim_Recovery = 95,
  eAnim_RunForward = 96,
  eAnim_Shoot = 99,
  eAnim_ExhaustedStart = 113,
  eAnim_ExhaustedIdle = 114,
};

// Describes one tunable float by a pointer to member, so that a single loop in initClass can
// register the whole table.
struct SKolrathRow {
  const char* szLabel;
  float SKolrathTweaks::*pMember;
  float fMin, fMax, fStep;
};

// The numbers are the lower limit, the upper limit and the step of the page, not default values. A
// new float needs a row here to appear there.
const SKolrathRow kKolrathRows[] = {
    {"DebugCylinderHeightNear", &SKolrathTweaks::fDebugCylinderHeightNear, 0, 10, 0.1f},
    {"DebugCylinderHeightFar", &SKolrathTweaks::fDebugCylinderHeightFar, 0, 10, 0.1f},
    {"AttackRangeNear", &SKolrathTweaks::fAttackRangeNear, 0, 100, 1},
    {"AttackRangeFar", &SKolrathTweaks::fAttackRangeFar, 0, 100, 1},
    {"Dash_DistanceFromTarget", &SKolrathTweaks::fDash_DistanceFromTarget, 0, 20, 0.2f},
    {"Dash_Lerp", &SKolrathTweaks::fDash_Lerp, 0, 1, 0.01f},
    {"Exhausted_CoolDown", &SKolrathTweaks::fExhausted_CoolDown, 0, 30, 0.25f},
    {"Exhausted_DamageAllowed", &SKolrathTweaks::fExhausted_DamageAllowed, 0, 10000, 100},
    {"GroundPound_AOEOffsetForward", &SKolrathTweaks::fGroundPound_AOEOffsetForward, 0, 20, 0.2f},
    {"JetBootCrush_MaxAirTime", &SKolrathTweaks::fJetBootCrush_MaxAirTime, 0, 10, 0.1f},
    {"JetBootCrush_Range", &SKolrathTweaks::fJetBootCrush_Range, 0, 20, 0.2f},
    {"JetBootCrush_Speed", &SKolrathTweaks::fJetBootCrush_Speed, 0, 20, 0.2f},
    {"Move_DistanceFromTarget", &SKolrathTweaks::fMove_DistanceFromTarget, 0, 10, 0.1f},
    {"Move_SpeedScalar", &SKolrathTweaks::fMove_SpeedScalar, 0, 5, 0.05f},
    {"Move_Time", &SKolrathTweaks::fMove_Time, 0, 10, 0.1f},
    {"Taunt_CoolDown", &SKolrathTweaks::fTaunt_CoolDown, 0, 30, 0.25f},
    {"ShieldTargetRadius", &SKolrathTweaks::fShieldTargetRadius, 0, 10, 0.1f},
    {"ShieldTargetOffsetX", &SKolrathTweaks::fShieldTargetOffsetX, -5, 5, 0.1f},
    {"ShieldTargetOffsetY", &SKolrathTweaks::fShieldTargetOffsetY, -5, 5, 0.1f},
    {"ShieldTargetOffsetZ", &SKolrathTweaks::fShieldTargetOffsetZ, -5, 5, 0.1f},
};

// Height is left out, so a target above or below counts by its place on the floor. An offset of
// (3, 10, 4) gives 5.
float fGroundDistance(const CActor* a, const CActor* b) {
  const CVector d = b->getWorldPosition() - a->getWorldPosition();
  return std::sqrt(d.x * d.x + d.z * d.z);
}

// The boss and the target of a range condition; null (reported) when either is missing.
const CKolrath* poRangeBoss(CActor* poActor, CActor* poTestActor, const char* szCondition) {
  // dynamic_cast turns a null actor into null as well, so a missing boss and an actor of another
  // class share this report.
  const CKolrath* boss = dynamic_cast<const CKolrath*>(poActor);
  if (!boss) {
    REDTEXT(kAIChannel, "CKolrath::%s: poActor not Kolrath\n", szCondition);
    return nullptr;
  }
  if (!poTestActor) {
    REDTEXT(kAIChannel, "CKolrath::%s: poTestActor NULL\n", szCondition);
    return nullptr;
  }
  return boss;
}

}  // namespace

// ---- Registration ----------------------------------------------------------------------------------

CEntity* CKolrath::CreateFunc() { return new (std::nothrow) CKolrath; }

CEntityClassType& CKolrath::registryEntry() {
  static CEntityClassType type("CKolrath", &CKolrath::CreateFunc, &fileVersion, 1, &CAICharacter::registryEntry(),
                               sizeof(CKolrath), nullptr);
  return type;
}

void CKolrath::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  // The properties are added only when the registration answers true; the script export and the
  // tuning rows below are done either way.
  if (type.registerClass(registry)) {
    // Type tag, offset and size describe the same member and must agree, because the registry
    // reaches the member through the offset and not through its C++ type.
    type.add(P::kTypeEventCommand, "ComboStartedEvent", "m_oEventCommand_ComboStarted",
             ENTITY_MEMBER_OFFSET(CKolrath, m_oEventCommand_ComboStarted), true, sizeof(CEventCommand));
    type.add(P::kTypeEventCommand, "ComboDoneEvent", "m_oEventCommand_ComboDone",
             ENTITY_MEMBER_OFFSET(CKolrath, m_oEventCommand_ComboDone), true, sizeof(CEventCommand));
    type.add(P::kTypeHActor, "ComboTeleportMe Node", "m_hActor_ComboTeleportMe",
             ENTITY_MEMBER_OFFSET(CKolrath, m_hActor_ComboTeleportMe), true, sizeof(CEntityHandle<CActor>));
    type.add(P::kTypeHActor, "ComboTeleportHero Node", "m_hActor_ComboTeleportHero",
             ENTITY_MEMBER_OFFSET(CKolrath, m_hActor_ComboTeleportHero), true, sizeof(CEntityHandle<CActor>));
  }
  OstrelVirtualMachine::exportClass("CKolrath", "CAICharacter", -1);
  vSetUpTweakValues_AICharacter(kKolrathPage, sGVar_oTweaks);
  gGVars->insertBool(kKolrathPage, "Debug", &sGVar_oKolrath.bDebug);
  // The row "Dash_Lerp", for example, binds the address of sGVar_oKolrath.fDash_Lerp with the
  // limits 0 and 1 and steps of 0.01. The addresses stay valid because the block is static.
  for (const SKolrathRow& row : kKolrathRows)
    gGVars->insertPersistentFloat(kKolrathPage, row.szLabel, &(sGVar_oKolrath.*row.pMember), row.fMin, row.fMax, row.fStep,
                                  eUnitDimensionNone);
}

// ---- Construction ----------------------------------------------------------------------------------

CKolrath::CKolrath()
    : m_oEventCommand_ComboStarted("void Kolrath_onComboStarted()", 0),
      m_oEventCommand_ComboDone("void Kolrath_onComboDone()", 0) {
  m_poSM = new SM_Kolrath;
  m_modelInstance.setModelName(kModelName);
  m_nBrainSlotAtSetup = 0;
  // Slot and phase are the same number. All the brains are spawned now, so a change of phase later
  // just selects another slot.
  for (int slot = 0; slot < kPhaseCount; ++slot) vBrainSpawn(this, slot, kBrainNames[slot]);
  m_szVFX_Stun = "Enemy\\Stun\\Stun_stars_Large.lxa";
  m_eAwarenessTweakPage = -1;
  m_paoAnimationLookup = s_aoAnimationLookup;
  m_nAnimationLookupCount = kAnimationLookupCount;
}

CKolrath::~CKolrath() {
  vVFXKill(m_nVFX_LeftJet);
  vVFXKill(m_nVFX_RightJet);
  vVFXKill(m_nVFX_HeadDamage);
}

int CKolrath::getMemorySizeInBytes() {
  return CAICharacter::getMemorySizeInBytes() + static_cast<int>(sizeof(CKolrath) - sizeof(CAICharacter));
}

void CKolrath::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {
  CAICharacter::createNetworkEntity(mode, owner);
}

// ---- Set-up ----------------------------------------------------------------------------------------

bool CKolrath::setup(String& error, CStrList& warnings) {
  // The parent goes first, and its failure ends the set-up before any effect is cached or weak
  // spot created.
  if (!CAICharacter::setup(error, warnings)) return false;
  // An empty command is allowed and is not set up; vCallEvent makes the same test before calling.
  for (CEventCommand* command : {&m_oEventCommand_ComboStarted, &m_oEventCommand_ComboDone})
    if (!command->getData().isEmpty() && !command->setup(error)) return false;
  // The entry for phase 0 is null and is therefore left out of this list.
  for (const char* effect : {kVFX_Jet, kVFX_Damaged[1], kVFX_Damaged[2]})
    if (!gFx.cacheEffect(effect, error, warnings)) return false;
  {
    // Caching only: a missing area or cannon shows when it is used, not here.
    DynamicString ignored;
    CAreaOfEffect::bCreateTempAndCache(ignored, warnings, kGroundPound);
    CAreaOfEffect::bCreateTempAndCache(ignored, warnings, kJetBootCrush);
    CWeaponBase* cannon = CWeaponBase::poCreate(this, "CGunSonicCannon", eWeaponLocation_RightHand, nullptr, nullptr,
                                                nullptr, nullptr);
    if (cannon) deleteActor(cannon);
  }
  m_eExhaustionMode = kExhaustionNone;
  m_fKolrathTauntTimer = 0.0f;
  // Old spots are handed back before new ones are made. If set-up ran a second time without this,
  // bCreateWeakSpot would overwrite the handles and the earlier spots would stay enabled with
  // nobody to switch them off. On a first run the handles are empty and nothing happens.
  vDisposeWeakSpots();
  for (int i = 0; i < kWeakSpotCount; ++i)
    if (!bCreateWeakSpot(i, error, warnings)) return false;
  return true;
}

// Takes a used target from the recycler if there is one, otherwise creates one through the class
// registry, then ties it to this boss and boot i. On failure it returns false with the half-made
// actor disposed of and the handle not yet set, so m_ahWeakSpot does not refer to a target that
// failed its set-up.
bool CKolrath::bCreateWeakSpot(int i, String& error, CStrList& warnings) {
  CActor* actor = gGameBase ? gGameBase->getActorFromTransientRecycler("CShieldTarget") : nullptr;
  if (!actor) {
    CEntity* entity = gActorClassRegistry ? gActorClassRegistry->createByClassName("CShieldTarget", error) : nullptr;
    actor = dynamic_cast<CActor*>(entity);
    if (!actor) {
      // The entity may exist without being an actor, in which case it is freed here; deleting null
      // does no harm. The general message is used only if the registry left no reason of its own.
      delete entity;
      if (error.isEmpty()) error.printf("CKolrath::setup: can't create CShieldTarget");
      return false;
    }
    // Just a newly created actor needs this step; one from the recycler skips it.
    gGameBase->addActorToList(actor);
  }
  CShieldTarget* spot = dynamic_cast<CShieldTarget*>(actor);
  if (!spot) {
    error.printf("CKolrath::setup: %s is not a CShieldTarget", actor->getClassType()->getName());
    deleteActor(actor);
    return false;
  }
  if (!spot->setupGracefully(error, warnings)) {
    deleteActor(spot);
    return false;
  }
  // Stored only after the target's own set-up has succeeded, and early enough for poGetWeakSpot to
  // find it from now on.
  m_ahWeakSpot[i] = CEntityHandle<CShieldTarget>(spot);
  // Adds the flag to those already set instead of replacing them.
  spot->setActorFlags(spot->getActorFlags() | kFlagDynamic);
  gGameBase->enableActor(spot, true);
  spot->m_hOwner = CEntityHandle<CActor>(this);
  // This is the way a hit on a boot gets back to the boss: the callback finds him again by a cast
  // and records the hit there.
  spot->m_pfnHurtCallback = &vShieldTargetHurtCallback;
  // The radius is half an edge of the box: 0.5 gives a cube one unit wide around the target.
  // Radius and offset are read once here, so tuning them later does not alter a spot that already
  // exists.
  const float r = sGVar_oKolrath.fShieldTargetRadius;
  spot->setBoundingBox(CBoundingBox3D(CVector(-r, -r, -r), CVector(r, r, r)));
  spot->m_szBone = kBootBones[i];
  spot->m_vecOffset =
      CVector(sGVar_oKolrath.fShieldTargetOffsetX, sGVar_oKolrath.fShieldTargetOffsetY, sGVar_oKolrath.fShieldTargetOffsetZ);
  // The spots start dark; the jet-boot crush lights them.
  vWeakSpotActivate(spot, false);
  return true;
}

// Switches each living spot off, disables it and passes it to the recycler, in that order, so that
// it does not go there still marked as a shield target. Every handle is cleared, also one whose
// target has already gone, which makes a second call harmless.
void CKolrath::vDisposeWeakSpots() {
  for (CEntityHandle<CShieldTarget>& handle : m_ahWeakSpot) {
    if (CShieldTarget* spot = handle.ptr()) {
      vWeakSpotActivate(spot, false);
      gGameBase->enableActor(spot, false);
      gGameBase->addActorToTransientRecycler(spot);
    }
    handle = CEntityHandle<CShieldTarget>();
  }
}

// An index outside the range or a vanished target both give null, so callers have to allow for
// null.
CShieldTarget* CKolrath::poGetWeakSpot(int i) const {
  return i >= 0 && i < kWeakSpotCount ? m_ahWeakSpot[i].ptr() : nullptr;
}

// Accepts null so that callers can pass on poGetWeakSpot's answer untested. The flag is set before
// the refresh, because collision bits worked out earlier would still follow the old value.
void CKolrath::vWeakSpotActivate(CShieldTarget* poTarget, bool bActive) {
  if (!poTarget) return;
  poTarget->vSetGameActorFlag(c_mGameActorFlag_ShieldTarget, bActive);
  poTarget->vRefreshCollisionBits();
}

void CKolrath::vActivateWeakSpots(bool bActive, bool bOfferToHero) {
  // Without a hero of this class the spots are still switched; they are just not offered to him.
  // The offer makes sense together with activation, and the calls that switch the spots off pass
  // false.
  CHarvik* hero = bOfferToHero ? dynamic_cast<CHarvik*>(gHeroList[0]) : nullptr;
  for (int i = 0; i < kWeakSpotCount; ++i) {
    CShieldTarget* spot = poGetWeakSpot(i);
    vWeakSpotActivate(spot, bActive);
    if (spot && hero) hero->vAddPossibleTarget(spot, true);
  }
}

void CKolrath::vWeaponSetup() {
  // Arms him once, before the first frame, and without the parent's preset. Unlike the soldiers,
  // he is given nothing new if slot 0 becomes empty later.
  if (m_bProcessed || poGetWeapon(0)) return;
  poAddWeapon("CGunKolrath", static_cast<EWeaponLocation>(2), nullptr, kCannonBone, nullptr, nullptr);
}

// ---- The frame ---------------------------------------------------------------------------------------

bool CKolrath::bMayTaunt() {
  // A taunt needs the timer run down, a state that knows E_TAUNT, a hero who is not in S_SYNC, and
  // a hero's queue whose owner is busy. The tests on the boss himself come first and end the
  // matter before the hero is looked up.
  if (m_fKolrathTauntTimer > 0.0f || !m_poSM || !m_poSM->bStateHasEvent(E_TAUNT)) return false;
  CHarvik* hero = dynamic_cast<CHarvik*>(gHeroList[0]);
  if (!hero || hero->bInState(S_SYNC)) return false;
  return hero->m_poEnemyQueue && hero->m_poEnemyQueue->bOwnerBusy();
}

void CKolrath::process(float dt) {
  // Stops at zero: with 0.01 s left and a frame of 0.03 s the timer becomes 0, not -0.02.
  m_fKolrathTauntTimer = std::max(m_fKolrathTauntTimer - dt, 0.0f);
  if (bMayTaunt()) {
    // Restarted before the event goes out, because the event may lead into code that asks
    // bMayTaunt again; with the timer still at zero he could taunt twice.
    m_fKolrathTauntTimer = sGVar_oKolrath.fTaunt_CoolDown;
    bProcessEvent(E_TAUNT, nullptr);
  }
  // The stars follow the mode and not the state, so they go out in the first frame after the mode
  // has changed, whichever way that came about.
  if (m_eExhaustionMode == kExhaustionExhausted)
    vUpdateStunVFX(dt);
  else
    vVFXKill(m_nVFX_Stun);
  // Counts the open time in which the hero can hurt him. With a cool-down of 5 s and frames of
  // 0.25 s the mode turns to cooled in the 20th frame; S_EXHAUSTED then completes, the next
  // decision sends E_RECOVER, and leaving S_RECOVER puts the mode back to none.
  if (m_eExhaustionMode == kExhaustionExhausted) {
    m_fExhaustionTimer += dt;
    if (m_fExhaustionTimer >= sGVar_oKolrath.fExhausted_CoolDown) m_eExhaustionMode = kExhaustionCooled;
  }
  if (nGetPhase() == 0) vVFXKill(m_nVFX_HeadDamage);
  // The parent's frame comes last, so it already works with the timers, the mode and any taunt
  // decided above.
  CAICharacter::process(dt);
}

// The parent decides first and the crush then overrules it: in the air the boss himself is no
// shield target, which leaves the aim to his boots.
void CKolrath::vDetermineTargetable() {
  CAICharacter::vDetermineTargetable();
  if (bInState(S_AI_JETBOOTCRUSH)) vSetGameActorFlag(c_mGameActorFlag_ShieldTarget, false);
}

// The hit class is written before the test, so that the test runs with it, and again afterwards in
// case the test replaced it. During the crush he is tested against his skeletal model instead of
// by the parent's method.
bool CKolrath::collideWithMe(CCollisionInfo& info) {
  info.m_context.m_nSurface = kHitClassKolrath;
  const bool bHit = bInState(S_AI_JETBOOTCRUSH) ? collideWithMySkeletalModel(info, m_modelInstance)
                                                : CAICharacter::collideWithMe(info);
  info.m_context.m_nSurface = kHitClassKolrath;
  return bHit;
}

void CKolrath::processAnimationSignal(const SAnimationEvent* event) {
  if (!event || event->m_kind != 0) {
    REDTEXT(kAIChannel, "CKolrath::processAnimationSignal: %s\n", event ? "wrong event type" : "event NULL");
    return;
  }
  // Other signals belong to the parent. The blast is handled here completely and does nothing
  // outside the two states below.
  if (event->m_index != kSignalBlast) {
    CAICharacter::processAnimationSignal(event);
    return;
  }
  // The ground pound lands ahead of him: with an offset of 2 its area starts two units along his
  // forward direction. The crush is centred on his own position.
  const CVector& at = getWorldPosition();
  if (bInState(S_AI_GROUNDPOUND))
    CAreaOfEffect::poCreate(kGroundPound, this, at + vecGetForward() * sGVar_oKolrath.fGroundPound_AOEOffsetForward,
                            getOrientation());
  else if (bInState(S_AI_JETBOOTCRUSH))
    CAreaOfEffect::poCreate(kJetBootCrush, this, at, getOrientation());
}

// ---- Damage and phases -------------------------------------------------------------------------------

void CKolrath::vAdjustHurtValues(float& fDamage, EDamageType& /*eType*/, EEvent& eEvent, bool& /*bNotify*/,
                                 const SDamageInfo& damage, bool /*bLast*/) {
  // Starts from a hit without effect; the tests below then decide whether it gets one. Damage type
  // and notification stay as they came in.
  fDamage = 0.0f;
  eEvent = static_cast<EEvent>(-1);
  CActor* attacker = damage.getWhoFired();
  // Lets through only a hit by the hero, with something other than the shield, while the boss is
  // exhausted. The order matters: attacker and game are tested for null before isHero uses them.
  if (m_eExhaustionMode != kExhaustionExhausted || !attacker || !gGameBase || !gGameBase->isHero(attacker) ||
      dynamic_cast<CShield*>(damage.getWeapon()))
    return;
  // In the phases before the last a hit costs no health and starts the heavy combo, whose success
  // moves the phase on. In the last phase the damage equals all the health he has left, so a
  // single hit is enough.
  if (nGetPhase() < kPhaseCount - 1)
    eEvent = E_AI_HEAVYCOMBO;
  else
    fDamage = m_fHealth;
}

// Sets the health to the share that belongs to the phase. With a maximum of 900 and three phases
// that is 900, 600 and 300. Passing the difference to vHealth_Adjust works upwards and downwards,
// so the result does not depend on the health before. A brain slot that is no phase leaves the
// health alone.
void CKolrath::vBrainSetup() {
  CAICharacter::vBrainSetup();
  const int phase = nGetPhase();
  if (phase < 0 || phase >= kPhaseCount) return;
  const float fTarget = m_fHealthMax * static_cast<float>(kPhaseCount - phase) / static_cast<float>(kPhaseCount);
  vHealth_Adjust(fTarget - m_fHealth);
  vBossReportPhase(*this);
}

// ---- Decisions -------------------------------------------------------------------------------------

void CKolrath::vStateSetup_ControlMethod() {
  // Tested before the exhaustion mode: after the last blow he may still count as exhausted and
  // would otherwise go on with that cycle instead of the ending.
  if (m_fHealth <= 0.0f) {
    bProcessEvent(E_CINEMA, nullptr);
    return;
  }
  // The mode picks the event that leads on: none lets him taunt or leaves the choice to the
  // parent, exhausted keeps him down, and cooled, the default, makes him recover.
  switch (m_eExhaustionMode) {
    case kExhaustionNone:
      if (bMayTaunt()) {
        m_fKolrathTauntTimer = sGVar_oKolrath.fTaunt_CoolDown;
        bProcessEvent(E_TAUNT, nullptr);
      } else {
        CAICharacter::vStateSetup_ControlMethod();
      }
      return;
    case kExhaustionExhausted:
      // The start clip is for an exhaustion that has not shown it yet. The jet-boot crash sets the
      // flag beforehand, because its own clip has already brought him down, and so goes straight
      // to the idle.
      bProcessEvent(m_bExhaustedStartPlayed ? E_EXHAUSTED : E_EXHAUSTEDSTART, nullptr);
      return;
    default:
      bProcessEvent(E_RECOVER, nullptr);
      return;
  }
}

void CKolrath::vSetUpAIAction(const char* szAction) {
  // Maps the action names to state machine events. A name that is not handled here goes on to the
  // parent, so the common actions keep working.
  static const SAIActionEventRow kActions[] = {
      {"Move", E_AI_MOVE},
      {"Dash", E_AI_DASH},
      {"GroundPound", E_AI_GROUNDPOUND},
      {"JetBootCrush", E_AI_JETBOOTCRUSH},
      {"SonicCannon", E_AI_SONICCANNON},
  };
  if (!bProcessAIActionEvent(szAction, kActions, static_cast<int>(sizeof(kActions) / sizeof(kActions[0]))))
    CAICharacter::vSetUpAIAction(szAction);
}

// Near, mid and far divide the ground distance without gaps while the near range is not above the
// far one. With 5 and 15, a distance of 4.9 is near, 5 is mid and 15 is far. When boss or target
// is missing, all three answer false, so one being false does not imply another.
bool CKolrath::bAIConditionKolrathRangeNear(CActor* poActor, CActor* poTestActor) {
  const CKolrath* boss = poRangeBoss(poActor, poTestActor, "bAIConditionKolrathRangeNear");
  return boss && fGroundDistance(boss, poTestActor) < sGVar_oKolrath.fAttackRangeNear;
}

// Takes in the near limit and leaves out the far one, which matches the comparisons in its two
// neighbours.
bool CKolrath::bAIConditionKolrathRangeMid(CActor* poActor, CActor* poTestActor) {
  const CKolrath* boss = poRangeBoss(poActor, poTestActor, "bAIConditionKolrathRangeMid");
  if (!boss) return false;
  const float d = fGroundDistance(boss, poTestActor);
  return d >= sGVar_oKolrath.fAttackRangeNear && d < sGVar_oKolrath.fAttackRangeFar;
}

bool CKolrath::bAIConditionKolrathRangeFar(CActor* poActor, CActor* poTestActor) {
  const CKolrath* boss = poRangeBoss(poActor, poTestActor, "bAIConditionKolrathRangeFar");
  return boss && fGroundDistance(boss, poTestActor) >= sGVar_oKolrath.fAttackRangeFar;
}

// ---- States --------------------------------------------------------------------------------------------

float CKolrath::fTargetGroundDistance() const {
  // Without a target the answer is a huge distance, so tests for "close enough" fail. A move or a
  // flight then ends by its timer, and the dash recognises the value and stands still.
  const CActor* target = m_hTargetActor.ptr();
  return target ? fGroundDistance(this, target) : 1.0e30f;
}

void CKolrath::vSetupState() {
  if (!m_poSM) return;
  switch (m_poSM->m_eCurrentState) {
    case S_EXHAUSTEDSTART:
      // Makes the next decision choose E_EXHAUSTED instead of playing this start again.
      m_bExhaustedStartPlayed = true;
      bPlay(eAnim_ExhaustedStart);
      return;
    case S_EXHAUSTED:
      bLoop(eAnim_ExhaustedIdle, true);
      return;
    case S_RECOVER:
      bPlay(eAnim_Recovery);
      return;
    case S_AI_MOVE:
      // The timer is the upper limit for the run; vProcessState also ends it when he comes close
      // enough.
      m_fStateTimer = sGVar_oKolrath.fMove_Time;
      m_modelInstance.bAnimation_PlayByEnum(eAnim_RunForward, 0, false, 0.2f, 0.0f, true, sGVar_oKolrath.fMove_SpeedScalar,
                                            -3);
      return;
    case S_AI_DASH:
      bPlay(eAnim_Dash);
      return;
    case S_AI_GROUNDPOUND:
      bPlay(eAnim_GroundShoot);
      return;
    case S_AI_SONICCANNON:
      bPlay(eAnim_Shoot);
      return;
    case S_AI_HEAVYCOMBO:
      vStateSetup_HeavyCombo();
      return;
    case S_AI_JETBOOTCRUSH:
      vStateSetup_JetBootCrush();
      return;
    default:
      CAICharacter::vSetupState();
      return;
  }
}

void CKolrath::vProcessState(float dt) {
  if (!m_poSM) return;
  switch (m_poSM->m_eCurrentState) {
    case S_EXHAUSTEDSTART:
    case S_RECOVER:
      if (bAnimationComplete()) vStateComplete();
      return;
    case S_EXHAUSTED:
      // The time is counted in process, not here. The state just waits until the mode is no longer
      // exhausted.
      if (m_eExhaustionMode != kExhaustionExhausted) vStateComplete();
      return;
    case S_AI_MOVE:
      vTurnTowardTarget(dt);
      m_fStateTimer -= dt;
      // With a move time of 3 s he runs for at most that long, even if the target keeps its
      // distance.
      if (m_fStateTimer <= 0.0f || fTargetGroundDistance() <= sGVar_oKolrath.fMove_DistanceFromTarget) vStateComplete();
      return;
    case S_AI_DASH:
      vTurnTowardTarget(dt);
      // He is pushed forward only inside the clip's "h" range. The test of dt guards the division
      // below.
      if (m_modelInstance.bAnimation_InRange("h", 0) && dt > 0.0f) {
        // Cleared so that the clip's own movement is not added to the velocity worked out here.
        m_modelInstance.m_canceledMovement = CVector(0.0f, 0.0f, 0.0f);
        const float d = fTargetGroundDistance();
        // Covers a fraction of the remaining way in each frame. For a target 10 units away, a
        // stopping distance of 4 and a lerp of 0.1 the step is 0.6; over a frame of 0.02 s that is
        // a velocity of 30. The max keeps him from being pushed backwards once he is inside the
        // stopping distance.
        const float step = d < 1.0e29f ? sGVar_oKolrath.fDash_Lerp *
                                             std::max(d - sGVar_oKolrath.fDash_DistanceFromTarget, 0.0f)
                                       : 0.0f;
        // The body's motor follows the extra velocity, as a chase's does.
        m_vecExtraVelocity += vecGetForwardXZ() * (step / dt);
      }
      if (bAnimationComplete()) vStateComplete();
      return;
    case S_AI_GROUNDPOUND:
    case S_AI_SONICCANNON:
      vTurnTowardTarget(dt);
      if (bAnimationComplete()) vStateComplete();
      return;
    case S_AI_HEAVYCOMBO:
      vStateProcess_HeavyCombo(dt);
      return;
    case S_AI_JETBOOTCRUSH:
      vStateProcess_JetBootCrush(dt);
      return;
    case S_TAUNT:
      // Turns to the hero, who need not be the current target, and then lets the parent run the
      // taunt.
      if (CActor* hero = gHeroList[0]) vTurnTowardActor(hero, fTurnRate(), dt);
      CAICharacter::vProcessState(dt);
      return;
    default:
      CAICharacter::vProcessState(dt);
      return;
  }
}

void CKolrath::vExitState() {
  if (!m_poSM) return;
  switch (m_poSM->m_eCurrentState) {
    case S_RECOVER:
      // Closes the cycle of exhaustion. Until this point a new decision would send him to recover
      // again.
      m_eExhaustionMode = kExhaustionNone;
      return;
    case S_AI_HEAVYCOMBO:
      // Called however the combo ends, so a script that started something on the first command can
      // rely on this one to finish it.
      vCallEvent(m_oEventCommand_ComboDone);
      vStateExit_BossSyncCombo();
      return;
    case S_AI_JETBOOTCRUSH:
      // Cleans up also when the crush is interrupted in mid-air; otherwise the flames and the lit
      // boots would outlast the state.
      vReleaseJets();
      vActivateWeakSpots(false, false);
      return;
    default:
      CAICharacter::vExitState();
      return;
  }
}

void CKolrath::vCallEvent(const CEventCommand& command) {
  if (!command.getData().isEmpty()) command.call(nullptr, 0, nullptr);
}

// ---- The heavy combo -------------------------------------------------------------------------------

void CKolrath::vStateSetup_HeavyCombo() {
  CActor* me = m_hActor_ComboTeleportMe.ptr();
  CActor* heroNode = m_hActor_ComboTeleportHero.ptr();
  CCharacter* hero = dynamic_cast<CCharacter*>(gHeroList[0]);
  // Both nodes are required: with one of them missing nobody is moved and the combo plays where
  // the two stand.
  if (me && heroNode) {
    vWarpCharacterToActor(me);
    if (hero) hero->vWarpCharacterToActor(heroNode);
  }
  // Ends the open time at once, so further hits during the combo are turned away by
  // vAdjustHurtValues and process puts out the stars.
  m_eExhaustionMode = kExhaustionNone;
  // The script called next may remove the boss or change his state. The handle is a local, so it
  // can be asked without touching a deleted object, and the combo starts only if he still exists
  // and is still in this state.
  CEntityHandle<CActor> hSelf(this);
  vCallEvent(m_oEventCommand_ComboStarted);
  if (!hSelf.ptr() || !bInState(S_AI_HEAVYCOMBO)) return;
  vStateSetup_BossSyncCombo();
}

void CKolrath::vStateProcess_HeavyCombo(float dt) {
  // Both must hold: the clip has finished and it is the success clip. While another clip runs, or
  // a failed one ends, the shared boss combo stays in charge.
  if (!(m_modelInstance.bAnimation_Complete(0, false) &&
        m_modelInstance.bAnimation_PlayingByEnum(eAnim_HeavyComboSuccess, 0))) {
    vStateProcess_BossSyncCombo(dt);
    return;
  }
  // With the mode at cooled the next decision sends E_RECOVER, so he gets up before he fights on.
  m_eExhaustionMode = kExhaustionCooled;
  vBrainSet(nGetPhase() + 1);
  vVFXKill(m_nVFX_HeadDamage);
  // Read again because vBrainSet has just changed it. The range test keeps index 0, which is null,
  // and anything beyond the table away from the effect.
  const int phase = nGetPhase();
  if (phase > 0 && phase < kPhaseCount) vVFXKillAndPlay_Bone(m_nVFX_HeadDamage, kVFX_Damaged[phase], kHeadBone);
  vStateComplete();
}

// ---- The jet-boot crush ------------------------------------------------------------------------

void CKolrath::vReleaseJets() {
  vVFXRelease(m_nVFX_LeftJet);
  vVFXRelease(m_nVFX_RightJet);
}

void CKolrath::vStateSetup_JetBootCrush() {
  // Everything left over from an earlier crush is cleared, or old boot hits would bring him down
  // at once.
  m_fStateTimer = sGVar_oKolrath.fJetBootCrush_MaxAirTime;
  m_bShout = false;
  m_bBothBootsHit = m_bLeftBootHit = m_bRightBootHit = false;
  m_nBootHitCount = 0;
  bPlay(eAnim_JetStart);
}

// Decides whether the flight goes on. True means the caller should push him forward in this frame;
// false means that a crash or a stomp clip has just been started.
bool CKolrath::bFly(float dt) {
  // Comes before the timer and the range, so the second boot hit brings him down even in the frame
  // in which he would have stomped. The spots need no switching off here, since the callback has
  // done that for each one hit.
  if (m_bBothBootsHit) {
    bPlay(eAnim_JetCrash);
    vReleaseJets();
    return false;
  }
  m_fStateTimer -= dt;
  // He flies on while time is left and the target is still at least the range away. With 4 s and a
  // range of 3, he stomps as soon as the target is closer than 3 units or the 4 s are over.
  if (m_fStateTimer > 0.0f && fTargetGroundDistance() >= sGVar_oKolrath.fJetBootCrush_Range) return true;
  bPlay(eAnim_JetStomp);
  // Once the stomp has begun, the boots can no longer be hit to stop it.
  vActivateWeakSpots(false, false);
  vReleaseJets();
  return false;
}

// Handles the clip of one boot being knocked. When it ends, the matching idle loop starts and that
// boot's flame goes out; the flight and its timer run on during the whole of it. If both boots are
// hit, the loop is skipped, because bFly is about to start the crash clip.
bool CKolrath::bFlyOnOneBoot(float dt, int eLoop, int& nFlame) {
  if (!m_bBothBootsHit && bAnimationComplete()) {
    bLoop(eLoop, true);
    vVFXRelease(nFlame);
  }
  return bFly(dt);
}

void CKolrath::vStateProcess_JetBootCrush(float dt) {
  // The signal is used up at once, and it lights the flames and boots only if the start clip is
  // still playing, so a late one does nothing.
  if (m_bShout) {
    m_bShout = false;
    if (m_modelInstance.bAnimation_PlayingByEnum(eAnim_JetStart, 0)) {
      vVFXKillAndPlay_Bone(m_nVFX_LeftJet, kVFX_Jet, kBootBones[0]);
      vVFXKillAndPlay_Bone(m_nVFX_RightJet, kVFX_Jet, kBootBones[1]);
      vActivateWeakSpots(true, true);
    }
  }
  vTurnTowardTarget(dt);
  // Turns the flags set by the hurt callback into clips. A flag is cleared when it is used, so the
  // knock plays once. With both boots hit neither is shown, since bFly goes straight to the crash.
  if (!m_bBothBootsHit) {
    if (m_bLeftBootHit) {
      m_bLeftBootHit = false;
      m_modelInstance.bAnimation_PlayByEnum(eAnim_LeftThruster, 0, true, 0.2f, 0.0f, true, 1.0f, -1);
    } else if (m_bRightBootHit) {
      m_bRightBootHit = false;
      m_modelInstance.bAnimation_PlayByEnum(eAnim_RightThruster, 0, true, 0.2f, 0.0f, true, 1.0f, -1);
    }
  }
  bool bFlying = false;
  // Read after the hits above, so a knock clip that has just begun is handled in the same frame.
  const int current = m_modelInstance.eAnimation_GetAnimationEnumCurrent(0);
  switch (current) {
    case eAnim_JetStart:
      if (bAnimationComplete()) {
        bLoop(eAnim_JetAir, true);
        // Lights the boots a second time in case no signal came during the start clip. A boot hit
        // earlier is not lit again by this, because the hit has already replaced the start clip.
        vActivateWeakSpots(true, true);
      }
      break;
    case eAnim_JetAir:
    case eAnim_LeftThrusterIdle:
    case eAnim_RightThrusterIdle:
      bFlying = bFly(dt);
      break;
    case eAnim_LeftThruster:
      bFlying = bFlyOnOneBoot(dt, eAnim_LeftThrusterIdle, m_nVFX_LeftJet);
      break;
    case eAnim_RightThruster:
      bFlying = bFlyOnOneBoot(dt, eAnim_RightThrusterIdle, m_nVFX_RightJet);
      break;
    case eAnim_JetStomp:
      if (bAnimationComplete()) vStateComplete();
      return;
    case eAnim_JetCrash:
      if (bAnimationComplete()) {
        // This is where the boss becomes open to the hero's hits. Timer and flag are set before
        // the event, because the decision it asks for reads the mode and the flag and is to choose
        // the exhausted idle.
        m_eExhaustionMode = kExhaustionExhausted;
        m_fExhaustionTimer = 0.0f;
        m_bExhaustedStartPlayed = true;
        bProcessEvent(E_CONTROLMETHOD, nullptr);
      }
      return;
    default:
      break;
  }
  // Added to the velocity rather than assigned, so that other pushes in the same frame are kept.
  // Knock clips count as flight too; start, stomp and crash do not.
  if (bFlying) m_vecExtraVelocity += vecGetForwardXZ() * sGVar_oKolrath.fJetBootCrush_Speed;
}

// Records the hit and leaves the reaction to vStateProcess_JetBootCrush. It has no object of its
// own, so the boss comes in as poThis and is checked by a cast.
void CKolrath::vShieldTargetHurtCallback(CActor* poThis, CShieldTarget* poTarget) {
  CKolrath* boss = dynamic_cast<CKolrath*>(poThis);
  if (!boss) {
    REDTEXT(kAIChannel, "CKolrath::vShieldTargetHurtCallback: poThis not CKolrath\n");
    return;
  }
  // A hit outside the crush is reported and dropped; counted, it could upset the next flight.
  if (!boss->bInState(S_AI_JETBOOTCRUSH)) {
    REDTEXT(kAIChannel, "CKolrath::vShieldTargetHurt: not in JetBootCrush state\n");
    return;
  }
  // Switched off first, so the hero's aim is left with the other boot.
  vWeakSpotActivate(poTarget, false);
  // The first hit notes which boot it was, the second just sets m_bBothBootsHit. Left then right,
  // for example, gives a count of 1 with the left flag and then 2 with the flag that leads to the
  // crash.
  ++boss->m_nBootHitCount;
  if (boss->m_nBootHitCount >= 2)
    boss->m_bBothBootsHit = true;
  else if (poTarget == boss->poGetWeakSpot(0))
    boss->m_bLeftBootHit = true;
  else
    boss->m_bRightBootHit = true;
}

// The area of effect's class record, tweak pages, creation and recycling, and its life:
// waiting, telegraph, damage, death.
#include "game/weapons/AreaOfEffect.h"

#include "collision/ScratchCollisionInfo.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/String.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/ai/Awareness.h"
#include "game/flow/GameView.h"
#include "game/hero/Harvik.h"
#include "game/weapons/WeaponTweaks.h"
#include "physics/Physics.h"
#include "render/ParticleFx.h"
#include "script/OstrelVirtualMachine.h"
#include "world/PortalSet.h"

#include <cstddef>
#include <initializer_list>

// Handed to the class record by address.
int CAreaOfEffect::fileVersion = 1;

// Indexed by the page enum and parallel to sGVar_aoTweaks: initClass joins the name and the record
// at the same index. A new page needs its name at its enum position, or its values would be
// registered under another page's name.
const char* const s_aszAreaOfEffectTweakPage[eAreaOfEffectTweakPage_Count] = {
    "AreaOfEffect_AdvancedGrunt",
    "AreaOfEffect_Berserker",
    "AreaOfEffect_KolrathGroundPound",
    "AreaOfEffect_KolrathJetBootCrush",
    "AreaOfEffect_Syrelle",
    "AreaOfEffect_SyrelleGrenade",
    "AreaOfEffect_Mortar",
    "AreaOfEffect_TrumboltGrenade",
    "AreaOfEffect_TrumboltMortar",
    "AreaOfEffect_MorthaneSub",
    "AreaOfEffect_Drevlin",
    "AreaOfEffect_DrevlinWounded",
    "AreaOfEffect_VexlerArtillery",
    "AreaOfEffect_VexlerCavalry",
    "AreaOfEffect_VexlerSpotlight",
};

// One record per page, not per area. Radius growth, times and camera shake are read from it as the
// area runs, so an edit there reaches areas already alive; what setup copies does not change until
// the next setup.
CAreaOfEffect::STweaks CAreaOfEffect::sGVar_aoTweaks[eAreaOfEffectTweakPage_Count];

namespace {

const char* const kAreaChannel = "general";
const char* const kAreaDebugPage = "AreaOfEffect";
// The purpose code of weapon damage queries.
const int kAreaQueryPurposeDamage = 2;
// The ground probe: from this far above the point to this far below it.
const float kAreaGroundProbeAbove = 1.0f;
// Together with the distance above this makes a ray 30 units long: for a point at height 10 it
// runs from 11 down to -19.
const float kAreaGroundProbeBelow = 29.0f;

// The debug colours of the page "AreaOfEffect"; nothing in the area's frame reads them.
struct SAreaOfEffectDebug {
  // Registered under the debug page by address, so the record has to last as long as the variable
  // table uses it; the single static instance below does.
  bool bDebug = false;
  int nDamageA = 63;
  int nDamageR = 255;
  int nDamageG = 0;
  int nDamageB = 0;
  int nDamageFrames = 1;
  int nTelegraphA = 63;
  int nTelegraphR = 255;
  int nTelegraphG = 255;
  int nTelegraphB = 0;
};
SAreaOfEffectDebug sGVar_oAreaOfEffectDebug;

// One registered variable of a page: label, place in the record, type and range.
struct SAreaOfEffectTweakVar {
  // The offset is relative to the start of a record, so one table serves all the pages. The type
  // letter must match the field's real type, because the field is handed on as a bare address.
  const char* szLabel;
  size_t nOffset;
  char cType;  // 'b' bool, 'i' int, 'f' float
  float fMin;
  float fMax;
  float fStep;
};

// Turns a field name into its offset, so the table follows the record if its fields move.
#define AREA_TWEAK(field) offsetof(SAreaOfEffectTweaks, field)

// In registration order.
const SAreaOfEffectTweakVar kAreaOfEffectTweakVars[] = {
    {"RadiusStart", AREA_TWEAK(m_fRadiusStart), 'f', 0, 50, 0.2f},
    {"RadiusEnd", AREA_TWEAK(m_fRadiusEnd), 'f', 0, 50, 0.2f},
    {"Lerp", AREA_TWEAK(m_fLerp), 'f', 0, 1, 0.01f},
    {"DamageTime", AREA_TWEAK(m_fDamageTime), 'f', 0, 10, 0.1f},
    {"Damage", AREA_TWEAK(m_fDamage), 'f', 0, 10000, 100},
    {"DamageType", AREA_TWEAK(m_eDamageType), 'i', 100, 118, 1},
    {"FriendlyFire", AREA_TWEAK(m_bFriendlyFire), 'b', 0, 0, 0},
    {"TelegraphMoveWithOwner", AREA_TWEAK(m_bTelegraphMoveWithOwner), 'b', 0, 0, 0},
    {"TelegraphTime", AREA_TWEAK(m_fTelegraphTime), 'f', 0, 10, 0.1f},
    {"TelegraphVFXOffsetY", AREA_TWEAK(m_fTelegraphVFXOffsetY), 'f', 0, 10, 0.1f},
    {"Weight", AREA_TWEAK(m_fWeight), 'f', 0, 1000, 1},
    {"Camera Shake - Strength", AREA_TWEAK(m_fCameraShakeStrength), 'f', 0, 10, 0.01f},
    {"Camera Shake - time", AREA_TWEAK(m_fCameraShakeTime), 'f', 0, 30, 0.1f},
    {"Camera Shake - ramp up time", AREA_TWEAK(m_fCameraShakeRampUpTime), 'f', 0, 5, 0.01f},
    {"Camera Shake - ramp down time", AREA_TWEAK(m_fCameraShakeRampDownTime), 'f', 0, 5, 0.01f},
    {"Camera Shake - speed", AREA_TWEAK(m_fCameraShakeSpeed), 'f', 0, 20, 0.01f},
};

#undef AREA_TWEAK

// Joins the debug values to the tweak table by address. The list of ranges can be local because
// only the addresses it holds, its labels and its numbers are passed on.
void vSetupAreaOfEffectDebugPage() {
  SAreaOfEffectDebug& d = sGVar_oAreaOfEffectDebug;
  gGVars->insertBool(kAreaDebugPage, "Debug", &d.bDebug);
  const struct {
    const char* szLabel;
    int* pValue;
    int nMin;
    int nMax;
  } ints[] = {
      {"Debug_DamageA", &d.nDamageA, 0, 255},           {"Debug_DamageR", &d.nDamageR, 0, 255},
      {"Debug_DamageG", &d.nDamageG, 0, 255},           {"Debug_DamageB", &d.nDamageB, 0, 255},
      {"Debug_DamageFrames", &d.nDamageFrames, 1, 100}, {"Debug_TelegraphA", &d.nTelegraphA, 0, 255},
      {"Debug_TelegraphR", &d.nTelegraphR, 0, 255},     {"Debug_TelegraphG", &d.nTelegraphG, 0, 255},
      {"Debug_TelegraphB", &d.nTelegraphB, 0, 255},
  };
  for (const auto& var : ints)
    gGVars->insertPersistentInt(kAreaDebugPage, var.szLabel, var.pValue, var.nMin, var.nMax, 1);
}

}  // namespace

// Defaults for a page. With DamageTime 0 they give a blast of a single damage pass: the radius
// goes from 0 to 0 + (5 - 0) * 0.1 = 0.5 and the area then dies.
void SAreaOfEffectTweaks::vInit() {
  m_nUnused = 0;
  m_fRadiusStart = 0.0f;
  m_fRadiusEnd = 5.0f;
  m_fLerp = 0.1f;
  m_fDamageTime = 0.0f;
  m_fDamage = 100.0f;
  m_eDamageType = eDamageBlunt;
  m_bFriendlyFire = true;
  m_fTelegraphTime = 0.0f;
  m_fTelegraphVFXOffsetY = 0.0f;
  m_bTelegraphMoveWithOwner = false;
  m_fWeight = 1.0f;
  m_fCameraShakeStrength = 5.0f;
  m_fCameraShakeTime = 0.3f;
  m_fCameraShakeRampUpTime = 0.1f;
  m_fCameraShakeRampDownTime = 0.1f;
  m_fCameraShakeSpeed = 5.0f;
}

// ---- Class ---------------------------------------------------------------------------------

CEntityClassType& CAreaOfEffect::registryEntry() {
  // A local static is built on the first call, and building it calls the parent's registryEntry,
  // so the parent's record exists first whatever the order of start-up.
  static CEntityClassType type("CAreaOfEffect", nullptr, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CAreaOfEffect), nullptr);
  return type;
}

// The class record is registered before the script export and the pages. Each page name is joined
// to the record with the same index.
void CAreaOfEffect::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CAreaOfEffect", "CActor", sizeof(CAreaOfEffect));
  for (int n = 0; n < eAreaOfEffectTweakPage_Count; ++n) vSetupTweakPage(n, s_aszAreaOfEffectTweakPage[n]);
  vSetupAreaOfEffectDebugPage();
}

void CAreaOfEffect::vSetupTweakPage(int nTweakPage, const char* szTweakPage) {
  // The cast folds both bounds into one test: -1 becomes a huge unsigned number and fails like an
  // index past the end.
  if (static_cast<unsigned>(nTweakPage) > eAreaOfEffectTweakPage_Count - 1)
    GTFO("CAreaOfEffect::vSetupTweakPage: nTweakPage %d OOB (0-%d)\n", nTweakPage, eAreaOfEffectTweakPage_Count - 1);
  if (szTweakPage == nullptr || szTweakPage[0] == '\0') GTFO("CAreaOfEffect::vSetupTweakPage: szTweakPage NULL");
  // A byte pointer, so that the table's offsets can be added to it directly.
  char* record = reinterpret_cast<char*>(&sGVar_aoTweaks[nTweakPage]);
  for (const SAreaOfEffectTweakVar& var : kAreaOfEffectTweakVars)
    vInsertPersistentTweak(szTweakPage, var.szLabel, record + var.nOffset, var.cType, var.fMin, var.fMax, var.fStep);
}

// A page out of range is logged and the present page kept, where the registration above treats the
// same mistake as fatal. Setup copies the damage, damage type, weight and starting radius, so a
// page chosen after setup does not change those until setup runs again.
void CAreaOfEffect::vSetTweakPage(EAreaOfEffectTweakPage eTweakPage) {
  if (static_cast<unsigned>(eTweakPage) > eAreaOfEffectTweakPage_Count - 1) {
    REDTEXT(kAreaChannel, "CAreaOfEffect::vSetTweakPage: eTweakPage %d OOB (0-%d)\n", static_cast<int>(eTweakPage),
            eAreaOfEffectTweakPage_Count - 1);
    return;
  }
  m_eTweakPage = eTweakPage;
}

// The state eState_SetUp has no case in process, so an area does nothing by itself until setup has
// moved it to waiting.
CAreaOfEffect::CAreaOfEffect()
    : m_nState(eState_SetUp),
      m_fRadius(0.0f),
      m_eTweakPage(eAreaOfEffectTweakPage_AdvancedGrunt),
      m_szDamageVFX(nullptr),
      m_szTelegraphVFX(nullptr),
      m_nVFX(0),
      m_fTimer(0.0f),
      m_bSnapToGround(false),
      m_nVictimCount(0) {
  m_oDamageQuery.setDefaults();
}

CAreaOfEffect::~CAreaOfEffect() {
  m_hOwner = CEntityHandle<CActor>();
  m_oDamageQuery.setDefaults();
}

// Setup caches the two effects, so names given after it has run are not cached by it. Either name
// may be null, and setup then skips it.
void CAreaOfEffect::vSetEffects(const char* szDamageVFX, const char* szTelegraphVFX, bool bSnapToGround) {
  m_szDamageVFX = szDamageVFX;
  m_szTelegraphVFX = szTelegraphVFX;
  m_bSnapToGround = bSnapToGround;
}

// ---- Creation ------------------------------------------------------------------------------

CAreaOfEffect* CAreaOfEffect::poTakeOrCreate(const char* szClassName, String& error, CStrList& warnings) {
  // Checked here once for both callers: poCreate uses gGameBase without a test after this has
  // succeeded.
  if (gGameBase == nullptr || gActorClassRegistry == nullptr || szClassName == nullptr) {
    REDTEXT(kAreaChannel, "CAreaOfEffect::poCreate:: %s\n", "no game or no class");
    return nullptr;
  }
  // A parked area of the class is reused before a new one is made. Both kinds go through the same
  // setup below, so setup has to clear everything a former life left behind.
  CActor* actor = gGameBase->getActorFromTransientRecycler(szClassName);
  if (actor == nullptr) {
    CEntity* entity = gActorClassRegistry->createByClassName(szClassName, error);
    actor = dynamic_cast<CActor*>(entity);
    if (actor == nullptr) {
      // An entity that is not an actor was never added to the game's list, so it is deleted
      // directly.
      if (entity != nullptr) {
        error.printf("%s is not an actor class", szClassName);
        delete entity;
      }
      REDTEXT(kAreaChannel, "CAreaOfEffect::poCreate:: %s\n", static_cast<const char*>(error));
      return nullptr;
    }
    // Only a newly created actor is added; a recycled one skips this step.
    gGameBase->addActorToList(actor);
  }
  CAreaOfEffect* area = dynamic_cast<CAreaOfEffect*>(actor);
  if (area == nullptr) error.printf("%s is not an area-of-effect class", szClassName);
  // The null test comes first, so setup runs only on a real area. By now the actor is in the
  // game's list, which is why it goes through deleteActor and not a plain delete.
  if (area == nullptr || !area->setupGracefully(error, warnings)) {
    deleteActor(actor);
    REDTEXT(kAreaChannel, "CAreaOfEffect::poCreate: Can't set up actor.  %s\n", static_cast<const char*>(error));
    return nullptr;
  }
  // Needed for recycling: the dead state parks only actors with this flag.
  area->setActorFlags(area->getActorFlags() | kFlagDynamic);
  return area;
}

// The owner's data is applied after poTakeOrCreate because setup clears the owner, the ignore
// list, the victims and the damage record. Applied earlier, it would be lost.
CAreaOfEffect* CAreaOfEffect::poCreate(const char* szClassName, CActor* poOwner, CVector position,
                                       CEulerAngles angles) {
  DynamicString error;
  CStrList warnings;
  CAreaOfEffect* area = poTakeOrCreate(szClassName, error, warnings);
  if (area == nullptr) return nullptr;
  gGameBase->enableActor(area, true);
  area->m_hOwner = CEntityHandle<CActor>(poOwner);
  if (poOwner != nullptr) {
    // Both values are copied whether true or false, so the teams of a former owner are overwritten
    // too.
    area->vSetGameActorFlag(c_mGameActorFlag_TeamA, poOwner->bGetGameActorFlag(c_mGameActorFlag_TeamA));
    area->vSetGameActorFlag(c_mGameActorFlag_TeamB, poOwner->bGetGameActorFlag(c_mGameActorFlag_TeamB));
    // Puts the owner among the victims from the start, so the blast spares him even on a page with
    // friendly fire.
    area->vIgnoreActor(poOwner);
    area->m_oDamageInfo.setWhoFired(poOwner);
  } else {
    // A recycled area must not keep the teams of the owner it had before.
    area->vSetGameActorFlag(c_mGameActorFlag_AllTeams, false);
  }
  area->setPosEulerAngles(&position, &angles);
  return area;
}

// Makes sure an area of the class is parked ahead of its first use. Taking one out and putting it
// straight back is the test for an existing one, so repeated calls do not pile up copies.
bool CAreaOfEffect::bCreateTempAndCache(String& error, CStrList& warnings, const char* szClassName) {
  if (gGameBase != nullptr && szClassName != nullptr) {
    if (CActor* cached = gGameBase->getActorFromTransientRecycler(szClassName)) {
      gGameBase->addActorToTransientRecycler(cached);
      return true;
    }
  }
  CAreaOfEffect* area = poTakeOrCreate(szClassName, error, warnings);
  if (area == nullptr) return false;
  // Disabled before it is parked, the same order as at the end of a blast; poCreate enables it
  // when it is taken.
  gGameBase->enableActor(area, false);
  gGameBase->addActorToTransientRecycler(area);
  return true;
}

// ---- Set-up and frame ------------------------------------------------------------------------

bool CAreaOfEffect::setup(String& error, CStrList& warnings) {
  const STweaks* tweaks = poGetTweaks();
  m_fTimer = 0.0f;
  // The area itself is not listed for drawing; what the player sees are its effects.
  setActorFlags((getActorFlags() | kFlagMayProcess) & ~static_cast<uint32_t>(kFlagListedForRendering));
  m_fRadius = tweaks->m_fRadiusStart;

  m_oDamageQuery.setDefaults();
  m_oDamageQuery.m_nPurpose = kAreaQueryPurposeDamage;
  m_oDamageQuery.m_bActorsOnly = true;
  m_oDamageQuery.ignoreActor(this);
  // Emptied so that a recycled area can hurt the actors its previous blast hurt.
  m_nVictimCount = 0;
  m_hOwner = CEntityHandle<CActor>();

  m_oDamageInfo.reset();
  // Copied once for the whole blast, as are the damage type and the weight below.
  m_oDamageInfo.strength = fGetAOEDamage();
  m_oDamageInfo.continuousStrength = 0.0f;
  m_oDamageInfo.damageType = static_cast<EDamageType>(tweaks->m_eDamageType);
  // The hit also acts as a collision impulse of a body of the page's weight.
  m_oDamageInfo.collisionNotify.m_fInvEffectiveMass = 1.0f / CPhysics::convertLbsToMass(tweaks->m_fWeight);
  m_oDamageInfo.collisionNotify.m_nFlags[SCollisionNotify::kFlagResponse] = 1;
  m_oDamageInfo.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue] = 1;
  // A new id for each setup, so a reused area does not carry on the attack of its former blast.
  m_oDamageInfo.attackId = SDamageInfo::getNextAttackId();
  m_oDamageInfo.setWeapon(this);
  m_oDamageInfo.wSourceOfDamage = getWorldPosition();

  // Zero stands for no effect. The old handle is dropped without killing it, so an explosion still
  // playing from a former life goes on.
  m_nVFX = 0;
  // An effect that cannot be cached fails the whole setup, and poTakeOrCreate then deletes the
  // area.
  for (const char* effect : {m_szDamageVFX, m_szTelegraphVFX})
    if (effect != nullptr && !gFx.cacheEffect(effect, error, warnings)) return false;
  m_nState = eState_Waiting;
  return CActor::setup(error, warnings);
}

// All changes of state after setup pass through here, so the clean-up on leaving and the set-up on
// entering cannot be skipped. The new state is stored before its set-up runs.
void CAreaOfEffect::vEnterState(int nState) {
  // Leaving the telegraph always takes its marker away; the explosion outlives the area.
  if (m_nState == eState_Telegraph && nState != eState_Telegraph) vVFXKill(m_nVFX);
  m_nState = nState;
  switch (nState) {
    case eState_Telegraph:
      vStateSetup_Telegraph();
      break;
    case eState_Damage:
      // Counts the blast for bReportState.
      vNoteAct(eActBlew);
      // The blast is its owner's strike: the hit of a weapon, shot or turret that made it (a
      // grenade, a mortar), the attack of anyone else.
      if (CActor* owner = m_hOwner.ptr())
        owner->vNoteAct(owner->isOfType("CWeaponBase") || owner->isOfType("CShotBase") || owner->isOfType("CTurretBase")
                            ? eActHit
                            : eActAttacked);
      vStateSetup_Damage();
      break;
    case eState_Dead:
      // Let go before parking, so a waiting area holds no link to its former owner.
      m_hOwner = CEntityHandle<CActor>();
      if (gGameBase != nullptr) {
        // A second death (vDie on a dead area) must not park it twice.
        const bool bWasEnabled = isEnabled();
        // The enabled flag had to be read before this call, which clears it. The area is parked
        // last, once it is disabled.
        gGameBase->enableActor(this, false);
        if (bWasEnabled && (getActorFlags() & kFlagDynamic)) gGameBase->addActorToTransientRecycler(this);
      }
      break;
    default:
      break;
  }
}

// Waiting lasts until the first call, which only picks the next state; its own processing starts
// with the following call. This leaves the creator time to finish placing the area, and a page
// without telegraph time goes straight to damage.
void CAreaOfEffect::process(float dt) {
  switch (m_nState) {
    case eState_Waiting:
      vEnterState(poGetTweaks()->m_fTelegraphTime > 0.0f ? eState_Telegraph : eState_Damage);
      break;
    case eState_Telegraph:
      vStateProcess_Telegraph(dt);
      break;
    case eState_Damage:
      vStateProcess_Damage(dt);
      break;
    default:
      break;
  }
}

void CAreaOfEffect::vStateProcess_Damage(float dt) {
  const STweaks* tweaks = poGetTweaks();
  m_fTimer += dt;
  // Decided before the damage but acted on after it, so even a DamageTime of 0 gives one pass.
  // With 0.25 and steps of 0.1 the timer reads 0.1, 0.2 and 0.3, which makes three passes.
  const bool bOver = m_fTimer >= tweaks->m_fDamageTime;
  // Each pass covers the same share of the remaining distance. From 0 towards 5 with a Lerp of 0.1
  // the radius is 0.5, then 0.95, then 1.355; it nears the end value in ever smaller steps.
  m_fRadius += (tweaks->m_fRadiusEnd - m_fRadius) * tweaks->m_fLerp;
  const CVector centre = m_bSnapToGround ? vecGetGroundPos(getWorldPosition()) : getWorldPosition();
  // The blast's centre, not the spot set-up saw: set-up runs before the creator places the
  // area, and a marker may have moved since.
  m_oDamageInfo.wSourceOfDamage = centre;
  m_oDamageQuery.setupSphere(centre, m_fRadius);
  // The area goes along as the user pointer, which is how the static callback finds its victims
  // and tweaks.
  gPortalSet.damageWorld(m_oDamageQuery, m_oDamageInfo, bDamageWorldCallback, this);
  // Has to follow the damage: the dead state lets the owner go, and notifyYouHurtMe still needs
  // him to pass the hits on.
  if (bOver) vEnterState(eState_Dead);
}

// Goes through vEnterState, so an area killed during its telegraph also takes its marker away.
void CAreaOfEffect::vDie() { vEnterState(eState_Dead); }

// ---- Victims -------------------------------------------------------------------------------

bool CAreaOfEffect::bHasVictim(const CActor* victim) const {
  // Only addresses are compared here; the remembered actors are not followed.
  for (int i = 0; i < m_nVictimCount; ++i)
    if (m_apoVictims[i] == victim) return true;
  return false;
}

void CAreaOfEffect::vAddVictim(CActor* victim) {
  // A null, a repeat or an actor beyond kMaxVictims is dropped silently, so past that number only
  // the query's ignore list can hold an actor back.
  if (victim == nullptr || bHasVictim(victim) || m_nVictimCount >= kMaxVictims) return;
  m_apoVictims[m_nVictimCount++] = victim;
}

// Decides for each actor the query finds whether the blast may hurt it: true lets the damage
// through, false skips the actor. Missing data counts as a skip.
bool CAreaOfEffect::bDamageWorldCallback(const CCollisionInfo& query, SDamageInfo*, void* user) {
  CAreaOfEffect* area = static_cast<CAreaOfEffect*>(user);
  if (area == nullptr || query.m_pResults == nullptr) return false;
  // Takes the newest result, the last in the list: with three results that is index 2, with one or
  // none index 0.
  const int last = query.getResultCount() > 1 ? query.getResultCount() - 1 : 0;
  CActor* actor = query.m_pResults[last].m_context.m_entity.m_poActor;
  if (actor == nullptr) return false;
  // The query's ignore list holds twenty actors; the area's own memory keeps the rule
  // "hurt once" for a crowd larger than that.
  if (actor == area || area->bHasVictim(actor)) return false;
  // Teams are compared through the flags poCreate copied from the owner.
  if (!area->poGetTweaks()->m_bFriendlyFire && area->bIsTeammate(actor)) return false;
  // Other actors are remembered at once, before their damage. A character is remembered only when
  // notifyYouHurtMe reports the hurt, so one whose hit brings no report can be tried again on the
  // next pass.
  if (!actor->isOfType("CBCCharacter")) {
    area->m_oDamageQuery.ignoreActor(actor);
    area->vAddVictim(actor);
  }
  return true;
}

// Records the actor in both places: the query's list keeps it from being found again, and the
// victim list holds when that one is full.
void CAreaOfEffect::vIgnoreActor(CActor* poActor) {
  if (poActor == nullptr) return;
  m_oDamageQuery.ignoreActor(poActor);
  vAddVictim(poActor);
}

// Remembers the victim first, then passes the news to the owner if he still exists, so he hears of
// the hit as if he had struck it himself.
void CAreaOfEffect::notifyYouHurtMe(CActor* victim, const SDamageInfo& damage) {
  if (victim == nullptr) return;
  vIgnoreActor(victim);
  if (CActor* owner = m_hOwner.ptr()) owner->notifyYouHurtMe(victim, damage);
}

bool CAreaOfEffect::bReportState(String& state) const {
  // An area that has not blown yet has nothing to report.
  if (nGetActs(eActBlew) == 0) return false;
  state.printf("blasts %d", nGetActs(eActBlew));
  return true;
}

// ---- States --------------------------------------------------------------------------------

CVector CAreaOfEffect::vecGetEffectPoint() {
  return m_bSnapToGround ? vecGetGroundPos(getWorldPosition()) : getWorldPosition();
}

void CAreaOfEffect::vStateSetup_Telegraph() {
  const STweaks* tweaks = poGetTweaks();
  // The timer counts down during the telegraph, while in the damage state it counts up from zero.
  m_fTimer = tweaks->m_fTelegraphTime;
  const CVector point = vecGetEffectPoint() + CVector(0.0f, tweaks->m_fTelegraphVFXOffsetY, 0.0f);
  vVFXKillAndPlay(m_nVFX, m_szTelegraphVFX, point, getOrientation());
}

void CAreaOfEffect::vStateProcess_Telegraph(float dt) {
  const STweaks* tweaks = poGetTweaks();
  CActor* owner = m_hOwner.ptr();
  // If the owner has gone, the area stays at its last place and the countdown goes on.
  if (tweaks->m_bTelegraphMoveWithOwner && owner != nullptr) {
    const CVector point = m_bSnapToGround ? vecGetGroundPos(owner->getWorldPosition()) : owner->getWorldPosition();
    // Moves the area itself and not just the marker, so the blast goes off where the marker was
    // last shown.
    setPos(&point, nullptr);
    // The same height offset as when the marker was started; without it the marker would drop on
    // the first move.
    if (m_nVFX != 0) gFx.setEffectPosition(m_nVFX, point + CVector(0.0f, tweaks->m_fTelegraphVFXOffsetY, 0.0f));
  }
  m_fTimer -= dt;
  if (m_fTimer <= 0.0f) vEnterState(eState_Damage);
}

void CAreaOfEffect::vStateSetup_Damage() {
  const STweaks* tweaks = poGetTweaks();
  // The telegraph leaves the timer at or below zero, so it is cleared before it starts counting
  // up.
  m_fTimer = 0.0f;
  // The marker was already killed on leaving the telegraph; from here m_nVFX belongs to the
  // explosion.
  vVFXKillAndPlay(m_nVFX, m_szDamageVFX, vecGetEffectPoint(), getOrientation());
  // A strength of 0 on the page turns the shake off.
  if (tweaks->m_fCameraShakeStrength > 0.0f && gMainView != nullptr)
    gMainView->shakeDueToScript(tweaks->m_fCameraShakeStrength, tweaks->m_fCameraShakeTime,
                                tweaks->m_fCameraShakeRampUpTime, tweaks->m_fCameraShakeRampDownTime,
                                tweaks->m_fCameraShakeSpeed);
}

// Read by setup for the strength of the hit, so a change on the page counts from the next setup.
float CAreaOfEffect::fGetAOEDamage() { return poGetTweaks()->m_fDamage; }

// ---- Queries -------------------------------------------------------------------------------

CVector CAreaOfEffect::vecGetGroundPos(CVector point) {
  // Looks for the floor with a ray that starts a little above the point, so a point lying on or
  // just under the surface still finds it.
  CScratchCollisionInfo query;
  query->setDefaults();
  // Without this a character standing on the spot would be taken for the ground.
  query->ignoreActorType("CCharacter");
  query->ignoreActor(this);
  query->m_nPurpose = CCollisionInfo::kQueryFloorRay;
  query->m_poSourceActor = this;
  query->setupRay(point + CVector(0.0f, kAreaGroundProbeAbove, 0.0f),
                  point - CVector(0.0f, kAreaGroundProbeBelow, 0.0f));
  if (gPortalSet.collisionDetection(*query)) return query->getResult()->m_vecPoint;
  // With no floor in reach the point is returned unchanged, so the callers need no failure case.
  return point;
}

void CAreaOfEffect::vWarnHeroInside() {
  // An empty hero slot gives null from the cast as well, so one test covers both cases.
  CHarvik* hero = dynamic_cast<CHarvik*>(gHeroList[0]);
  if (hero == nullptr) return;
  // The end radius is added to the present one, so the warning reaches past the blast: with radii
  // from 0 to 5 it is 5 at the start and nears 10 as the blast grows. Squares are compared, which
  // spares a square root. The flag is only set here, not cleared.
  const float reach = m_fRadius + poGetTweaks()->m_fRadiusEnd;
  if ((hero->getWorldPosition() - getWorldPosition()).lengthSq() < reach * reach) hero->vSetInDangerArea(true);
}

// Enemies within earshot hear the blast and turn to the hero, whoever set it off.
void CAreaOfEffect::vAlertExplosion() {
  CAwareness::vSoundBroadcast(CAwarenessDefs::c_szSound_Explosion, getWorldPosition(),
                              CAwarenessDefs::sGVar_fSoundRadiusExplosion, gHeroList[0]);
}

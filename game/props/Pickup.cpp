/*
 * Runs pickups from spawning to collection: they are thrown as physics bodies, come to rest, blink
 * and vanish if left too long, or fly to the hero and are collected. The creation functions take
 * an actor from the transient recycler or make a new one, set it up, then give it position and
 * velocity. From there process() runs the handler of the current state, and vStateChange runs the
 * old state's exit and the new state's setup; a setup may itself change the state again. Tuning
 * values live in static pages shared by the pickups that select them.
 */
#include "game/props/Pickup.h"

#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "effects/Lumivex.h"
#include "effects/LumivexEffect.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/flow/PersistentData.h"
#include "game/hero/Harvik.h"
#include "game/props/PropSupport.h"
#include "physics/Body.h"
#include "physics/BodyRotation.h"
#include "physics/Physics.h"
#include "physics/core/CollisionKernel.h"
#include "physics/core/Mass.h"
#include "render/ParticleFx.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>

int CPickup::fileVersion = 1;

CPickup::STweaks CPickup::sGVar_aoTweaks[CPickup::c_nTweakPages];
// Entry n names the variable group of page n in sGVar_aoTweaks, so both arrays must keep the same
// order.
const char* const CPickup::s_aszPickupTweakPage[CPickup::c_nTweakPages] = {
    "Pickup_Challenge", "Pickup_Experience", "Pickup_Focus",      "Pickup_Health",
    "Pickup_Invincible", "Pickup_Relic",     "Pickup_SonicBlast", "Pickup_Invisible"};
int CPickup::sGVar_nDebugDrawColorA = 63;
int CPickup::sGVar_nDebugDrawColorR = 0;
int CPickup::sGVar_nDebugDrawColorG = 255;
int CPickup::sGVar_nDebugDrawColorB = 0;
bool CPickup::sGVar_bDebugDrawCollision = false;

// Searched by its ePickup field, not indexed by it: the relic stands before the invincible pickup
// here but after it in the page names.
const SPickupDef c_aoPickupDef[c_nPickupDefs] = {
    {c_ePickup_Challenge, "CPickupChallenge"},   {c_ePickup_Experience, "CPickupExperience"},
    {c_ePickup_Focus, "CPickupFocus"},           {c_ePickup_Health, "CPickupHealth"},
    {c_ePickup_Relic, "CPickupRelic"},           {c_ePickup_Invincible, "CPickupInvincible"},
    {c_ePickup_SonicBlast, "CPickupSonicBlast"}, {c_ePickup_Invisible, "CPickupInvisible"}};

namespace {

const char* const kPickupChannel = "general";
const int kPickupLastTweakPage = CPickup::c_nTweakPages - 1;
// Thrown pickups' geoms: their category, what they collide with and their surface.
const unsigned long kPickupGeomCategory = 0x10;
const unsigned long kPickupGeomCollide = 0x210C5;
const int kPickupGeomMaterial = 6;
// Hiding holds the look effect waiting this long; showing cuts the wait to nothing.
const float kPickupHiddenDelay = 999.0f;
// Actor-base flags of a spawned pickup: it may process and is not drawn as a model.
const uint32_t kPickupSpawnSetFlags = CActorBase::kFlagDynamic | CActorBase::kFlagMayProcess;

// Handle 0 stands for no effect, and callers test the result for null before touching the
// instance.
CEffectInstance* pickupEffectInstance(int handle) {
  return handle != 0 ? gLumivex.getEffectInstanceFromHandle(handle) : nullptr;
}

}  // namespace

// A value must lie in the page range and also have an entry in c_aoPickupDef. Missing either logs
// a message and returns null, which poCreateOne answers by creating nothing.
const char* szGetPickupClass(int ePickup) {
  if (ePickup < 0 || ePickup > kPickupLastTweakPage) {
    REDTEXT(kPickupChannel, "szGetPickupClass: ePickup OOB\n");
    return nullptr;
  }
  for (const SPickupDef& def : c_aoPickupDef)
    if (def.ePickup == ePickup) return def.szClass;
  REDTEXT(kPickupChannel, "szGetPickupClass: ePickup undefined\n");
  return nullptr;
}

// ---- Class registration and tweak pages --------------------------------------------------

CEntityClassType& CPickup::registryEntry() {
  // A function-local static is built on the first call, and its argument calls
  // CActor::registryEntry() first, so the parent type exists before this one whatever the start-up
  // order.
  static CEntityClassType type("CPickup", nullptr, &fileVersion, 1, &CActor::registryEntry(), sizeof(CPickup), nullptr);
  return type;
}

void CPickup::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CPickup", "CActor", -1);
  gGVars->insertPersistentInt("Pickup", "DebugDrawColorA", &sGVar_nDebugDrawColorA, 0, 255, 1);
  gGVars->insertPersistentInt("Pickup", "DebugDrawColorR", &sGVar_nDebugDrawColorR, 0, 255, 1);
  gGVars->insertPersistentInt("Pickup", "DebugDrawColorG", &sGVar_nDebugDrawColorG, 0, 255, 1);
  gGVars->insertPersistentInt("Pickup", "DebugDrawColorB", &sGVar_nDebugDrawColorB, 0, 255, 1);
  gGVars->insertBool("Pickup", "DebugDrawCollision", &sGVar_bDebugDrawCollision);
  for (int page = 0; page < c_nTweakPages; ++page) vSetupTweakPage(page, s_aszPickupTweakPage[page]);
}

// Hands the variable table pointers into one static page, which stay valid for the whole run. Both
// checks stand before the page is used, since a bad number would index outside the array and an
// empty name would leave the group unnamed.
void CPickup::vSetupTweakPage(int nTweakPage, const char* szTweakPage) {
  if (nTweakPage < 0 || nTweakPage > kPickupLastTweakPage)
    GTFO("CPickup::vSetupTweakPage: nTweakPage %d OOB (0-%d)\n", nTweakPage, kPickupLastTweakPage);
  if (!szTweakPage || !szTweakPage[0]) GTFO("CPickup::vSetupTweakPage: szTweakPage NULL");
  STweaks& t = sGVar_aoTweaks[nTweakPage];
  const char* p = szTweakPage;
  const EUnitDimension u = eUnitDimensionNone;
  gGVars->insertPersistentFloat(p, "CollectRadius", &t.fCollectRadius, 0.1f, 5.0f, 0.1f, u);
  gGVars->insertPersistentFloat(p, "ExpireStartTime", &t.fExpireStartTime, 0.0f, 100.0f, 1.0f, u);
  gGVars->insertPersistentFloat(p, "ExpireTime", &t.fExpireTime, 0.0f, 10.0f, 0.1f, u);
  // Picks the axis whose extent becomes the cylinder's length: 0 for x, 1 for y, 2 for z.
  gGVars->insertPersistentInt(p, "PhysicsDirection", &t.nPhysicsDirection, 0, 2, 1);
  gGVars->insertPersistentFloat(p, "PhysicsWeight", &t.fPhysicsWeight, 1.0f, 1000.0f, 5.0f, u);
  gGVars->insertPersistentFloat(p, "PreSuckTime", &t.fPreSuckTime, 0.0f, 5.0f, 0.1f, u);
  gGVars->insertPersistentFloat(p, "PulseAcceleration", &t.fPulseAcceleration, 0.0f, 1000.0f, 5.0f, u);
  gGVars->insertPersistentFloat(p, "PulseRate", &t.fPulseRate, 0.0f, 1000.0f, 5.0f, u);
  gGVars->insertPersistentFloat(p, "PulseOpacityMax", &t.fPulseOpacityMax, 0.0f, 1.0f, 0.01f, u);
  gGVars->insertPersistentFloat(p, "PulseOpacityMin", &t.fPulseOpacityMin, 0.0f, 1.0f, 0.01f, u);
  gGVars->insertPersistentFloat(p, "SuckAcceleration", &t.fSuckAcceleration, 0.0f, 500.0f, 5.0f, u);
  gGVars->insertPersistentFloat(p, "SuckHeading", &t.fSuckHeading, -180.0f, 180.0f, 1.0f, u);
  gGVars->insertPersistentFloat(p, "SuckPitch", &t.fSuckPitch, -180.0f, 180.0f, 1.0f, u);
  gGVars->insertPersistentFloat(p, "SuckRadius", &t.fSuckRadius, 0.1f, 100.0f, 1.0f, u);
  gGVars->insertPersistentFloat(p, "SuckSpeedInitial", &t.fSuckSpeedInitial, 0.0f, 100.0f, 1.0f, u);
  gGVars->insertPersistentFloat(p, "SuckSpeedMax", &t.fSuckSpeedMax, 0.0f, 500.0f, 5.0f, u);
  gGVars->insertPersistentFloat(p, "SuckTurnAcceleration", &t.fSuckTurnAcceleration, 0.0f, 10800.0f, 100.0f, u);
  gGVars->insertPersistentFloat(p, "SuckTurnSpeedInitial", &t.fSuckTurnSpeedInitial, 0.0f, 1000.0f, 10.0f, u);
  gGVars->insertPersistentFloat(p, "SuckTurnSpeedMax", &t.fSuckTurnSpeedMax, 0.0f, 10800.0f, 100.0f, u);
  gGVars->insertPersistentFloat(p, "Value", &t.fValue, 0.0f, 10000.0f, 100.0f, u);
  gGVars->insertPersistentFloat(p, "BlinkInitialIncrement", &t.fBlinkInitialIncrement, 0.0f, 2.0f, 0.02f, u);
  gGVars->insertPersistentFloat(p, "BlinkAcceleration", &t.fBlinkAcceleration, 0.0f, 1.0f, 0.01f, u);
}

// A bad page number is logged and the pickup keeps the page it had, so m_eTweakPage stays a valid
// index.
void CPickup::vSetTweakPage(int eTweakPage) {
  if (eTweakPage < 0 || eTweakPage > kPickupLastTweakPage) {
    REDTEXT(kPickupChannel, "CPickup::vSetTweakPage: eTweakPage %d OOB (0-%d)\n", eTweakPage, kPickupLastTweakPage);
    return;
  }
  m_eTweakPage = eTweakPage;
}

// ---- Creation ----------------------------------------------------------------------------

CVector CPickup::vecGetSpawnPos(CActor* poFromActor, CVector vecOffset) {
  if (!poFromActor) {
    REDTEXT(kPickupChannel, "CPickup::vecGetSpawnPos: poFromActor NULL\n");
    return CVector(0.0f, 0.0f, 0.0f);
  }
  return poFromActor->getBoundsCenter() + vecOffset;
}

// Adds the offsets to the actor's own pitch and heading, with no roll, and scales that direction
// by the speed. An offset of 0 therefore throws straight along the actor's facing.
CVector CPickup::vecGetSpawnVelocity(CActor* poFromActor, float fHeadingOffset, float fPitchOffset, float fSpeed) {
  if (!poFromActor) {
    REDTEXT(kPickupChannel, "CPickup::vecGetSpawnVelocity: poFromActor NULL\n");
    return CVector(0.0f, 0.0f, 0.0f);
  }
  const CEulerAngles& o = poFromActor->getOrientation();
  return orient2Delta(CEulerAngles(o.pitch + fPitchOffset, o.heading + fHeadingOffset, 0.0f)) * fSpeed;
}

void CPickup::vCreateMultipleFromActor(EPickup ePickup, int nCount, float fSpread, CActor* poFromActor,
                                       float fHeadingOffset, float fPitchOffset, float fSpeed, bool bSuckImmediately,
                                       CVector vecOffset) {
  if (!poFromActor) {
    REDTEXT(kPickupChannel, "CPickup::vCreateMultipleFromActor: poFromActor NULL\n");
    return;
  }
  const SPickupAllocation allocation = {ePickup, nCount};
  vCreateMultipleTypes(&allocation, 1, fSpread, vecGetSpawnPos(poFromActor, vecOffset),
                       vecGetSpawnVelocity(poFromActor, fHeadingOffset, fPitchOffset, fSpeed), bSuckImmediately);
}

void CPickup::vCreateMultipleTypesFromActor(const SPickupAllocation* paoAllocations, int nAllocations, float fSpread,
                                            CActor* poFromActor, float fHeadingOffset, float fPitchOffset,
                                            float fSpeed, bool bSuckImmediately) {
  vCreateMultipleTypes(paoAllocations, nAllocations, fSpread, vecGetSpawnPos(poFromActor, CVector(0.0f, 0.0f, 0.0f)),
                       vecGetSpawnVelocity(poFromActor, fHeadingOffset, fPitchOffset, fSpeed), bSuckImmediately);
}

// Spawns every requested pickup from one point, fanned out in heading but sharing the pitch and
// speed of vecVelocity. The types are drawn at random for each slot, so they come out mixed along
// the fan. With a zero velocity the speed is 0 and the fan has no visible effect.
void CPickup::vCreateMultipleTypes(const SPickupAllocation* paoAllocations, int nAllocations, float fSpread,
                                   CVector vecPos, CVector vecVelocity, bool bSuckImmediately) {
  if (!paoAllocations || nAllocations <= 0) return;
  if (nAllocations > c_nPickupDefs) {
    REDTEXT(kPickupChannel,
            "CPickup::vCreateMultipleTypes: c_nPickupDefs exceeded.  You probably have a duplicate type.\n");
    // anLeft has c_nPickupDefs entries, so a longer list is cut to fit and the entries past the
    // end are ignored.
    nAllocations = c_nPickupDefs;
  }
  int anLeft[c_nPickupDefs];
  int nTotal = 0;
  for (int i = 0; i < nAllocations; ++i) {
    // A negative quantity counts as zero; otherwise it would lower the total and narrow the fan.
    anLeft[i] = paoAllocations[i].nQuantity > 0 ? paoAllocations[i].nQuantity : 0;
    nTotal += anLeft[i];
  }
  const CEulerAngles base = delta2Orient(vecVelocity);
  const float fSpeed = vecVelocity.length();
  float fHeading = base.heading;
  float fStep = 0.0f;
  if (nTotal > 1) {
    // The fan is centred on the base heading and has one step fewer than pickups. A spread of 90
    // with 4 pickups gives steps of 30 and offsets of -45, -15, 15 and 45. A single pickup keeps
    // the base heading, which also avoids dividing by zero.
    fStep = fSpread / static_cast<float>(nTotal - 1);
    fHeading = base.heading - fSpread * 0.5f;
  }
  // Without persistent data no upgrade counts as available, so experience entries are passed over.
  const bool bUpgradesAvailable = gPersistentData && gPersistentData->bUpgradesAvailable();
  for (int n = 0; n < nTotal; ++n) {
    // Only entries that can still be chosen take part in the draw, so no slot is lost to
    // an experience entry that is skipped while no upgrade is left to buy.
    int nEligible = 0;
    for (int i = 0; i < nAllocations; ++i)
      if (anLeft[i] > 0 && (bUpgradesAvailable || paoAllocations[i].ePickup != c_ePickup_Experience)) ++nEligible;
    const uint32_t r = randomDraw();
    if (nEligible > 0) {
      // Chooses among entries, not among remaining pickups, so an entry with 10 left is about as
      // likely as one with 1 left.
      int k = static_cast<int>(r % static_cast<uint32_t>(nEligible));
      for (int i = 0; i < nAllocations; ++i) {
        if (anLeft[i] <= 0 || (!bUpgradesAvailable && paoAllocations[i].ePickup == c_ePickup_Experience)) continue;
        // Counts down over the eligible entries until the chosen one. With {2, 0, 1} left and r =
        // 5, two entries are eligible and k is 1: the first is passed, the empty one is skipped
        // and the third is taken.
        if (k-- > 0) continue;
        --anLeft[i];
        const CVector velocity = orient2Delta(CEulerAngles(base.pitch, fHeading, 0.0f)) * fSpeed;
        poCreateOne(paoAllocations[i].ePickup, vecPos, velocity, bSuckImmediately);
        break;
      }
    }
    fHeading += fStep;
  }
}

CPickup* CPickup::poCreateOne(EPickup ePickup, CVector vecPos, CVector vecVelocity, bool bSuckImmediately) {
  return poCreateOne(szGetPickupClass(ePickup), vecPos, vecVelocity, bSuckImmediately);
}

// Returns a ready, enabled pickup, or null after logging why. A recycled actor is used as it
// stands in the game's list, while a newly made one is added to it here.
CPickup* CPickup::poCreateOne(const char* szClass, CVector vecPos, CVector vecVelocity, bool bSuckImmediately) {
  if (!szClass) {
    REDTEXT(kPickupChannel, "CPickup::poCreateOne: szClass NULL\n");
    return nullptr;
  }
  CActor* actor = gGameBase ? gGameBase->getActorFromTransientRecycler(szClass) : nullptr;
  if (!actor) {
    char error[128] = "";
    actor = createActorOfType(szClass, error, sizeof(error));
    if (!actor) {
      REDTEXT(kPickupChannel, "CPickup::poCreateOne:: %s\n", error);
      return nullptr;
    }
    if (gGameBase) gGameBase->addActorToList(actor);
  }
  CPickup* pickup = dynamic_cast<CPickup*>(actor);
  DynamicString error;
  CStrList warnings;
  if (!pickup) error = "not a pickup class";
  // The cast is tested first, so an actor of another class is never set up and the error text
  // explains the refusal. On failure the actor leaves the list before it is deleted, so the list
  // keeps no dangling pointer.
  if (!pickup || !actor->setupGracefully(error, warnings)) {
    if (gGameBase) gGameBase->removeActorFromList(actor);
    deleteActor(actor);
    REDTEXT(kPickupChannel, "CPickup::poCreate: Can't set up actor.  %s\n", static_cast<const char*>(error));
    return nullptr;
  }
  pickup->m_actorFlags = (pickup->m_actorFlags | kPickupSpawnSetFlags) & ~kFlagListedForRendering;
  // Setting up clears this flag and the velocity, so both are written only afterwards. Enabling
  // comes last, when the pickup is complete.
  pickup->m_bSuckImmediately = bSuckImmediately;
  pickup->setPos(&vecPos, nullptr);
  pickup->m_vecVelocity = vecVelocity;
  pickup->enable(true);
  return pickup;
}

// ---- Life cycle --------------------------------------------------------------------------

CPickup::CPickup()
    : m_eTweakPage(c_ePickupTweakPage_Health),
      m_eState(c_ePickupState_Start),
      m_fSuckDelay(0.0f),
      m_fBlinkTimer(0.0f),
      m_fBlinkInterval(0.0f),
      m_vecVelocity(0.0f, 0.0f, 0.0f),
      m_fTurnSpeed(0.0f),
      m_poBody(nullptr),
      m_poGeom(nullptr),
      m_nEffect(0),
      m_nTrailEffect(0),
      m_ePickup(c_ePickup_None),
      m_szEffect(nullptr),
      m_szTrailEffect(nullptr),
      m_szSound(nullptr),
      m_fExpireStart(0.0f),
      m_fExpireTime(0.0f),
      m_bSuckImmediately(false) {}

CPickup::~CPickup() {
  vDestroyBodyAndGeom();
  m_oSound.release();
}

// Also prepares a recycled pickup for its next life, so anything that must not carry over has to
// be reset here. Null effect and sound names are skipped, but an effect that can't be cached fails
// the setup. The Start state makes the next process() throw the pickup.
bool CPickup::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  if (m_szEffect && !gFx.cacheEffect(m_szEffect, error, warnings)) return false;
  if (m_szTrailEffect && !gFx.cacheEffect(m_szTrailEffect, error, warnings)) return false;
  if (m_szSound) m_oSound.cache(m_szSound, true);
  m_nEffect = 0;
  m_nTrailEffect = 0;
  m_eState = c_ePickupState_Start;
  m_hHero = CEntityHandle<CHarvik>();
  m_fSuckDelay = 0.0f;
  m_vecVelocity = CVector(0.0f, 0.0f, 0.0f);
  m_bSuckImmediately = false;
  // A pickup the recycler hands out again starts a new life: not collected in this one yet.
  m_bCollected = false;
  vDestroyBodyAndGeom();
  // The box is centred on the origin. vCreateBody puts the body at the bounds centre and
  // vStateProcess_Thrown copies the body's position back to the actor, so an off-centre box would
  // make the pickup jump.
  setBoundingBox(CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
  m_actorFlags &= ~kFlagListedForRendering;
  return true;
}

void CPickup::onEnabled(bool bEnabled) {
  CActor::onEnabled(bEnabled);
  if (bEnabled) return;
  vKillEffects();
  vDestroyBodyAndGeom();
}

// The extra byte is the flag that saveState writes ahead of the base data; loadState must read in
// that same order.
int CPickup::getSaveStateSize() { return CActor::getSaveStateSize() + 1; }

void CPickup::saveState(COutStream& stream) {
  propWriteBool(stream, m_eState == c_ePickupState_Done);
  CActor::saveState(stream);
}

bool CPickup::loadState(CInStream& stream, String& error) {
  bool bDone = false;
  if (!propReadBool(stream, bDone)) {
    error = "CPickup::loadState: error reading bDone";
    return false;
  }
  // Sets the state directly, so vStateSetup_Done doesn't run on loading. Any other state isn't
  // saved, and the pickup then keeps the one it already has.
  if (bDone) m_eState = c_ePickupState_Done;
  return CActor::loadState(stream, error);
}

// ---- Body, geom and effects --------------------------------------------------------------

void CPickup::vCreateBody() {
  if (m_poBody) BodyDestroy(m_poBody);
  m_poBody = BodyCreate(gPhysics->m_poWorld);
  const CVector centre = getBoundsCenter();
  BodySetPosition(m_poBody, centre.x, centre.y, centre.z);
  BodySetActor(m_poBody, this);
  const STweaks& t = tweaks();
  const CVector extent = getBoundingBox().max - getBoundingBox().min;
  const float fLength = t.nPhysicsDirection == 0 ? extent.x : t.nPhysicsDirection == 1 ? extent.y : extent.z;
  Mass mass;
  // Axes count from 0 in the page and from 1 in this call, so y, stored as 1, is passed as 2. The
  // density of 1 only shapes the mass; MassAdjust then scales it to the page's weight.
  MassSetCylinder(&mass, 1.0f, t.nPhysicsDirection + 1, getBoundingSphereRadius(), fLength);
  MassAdjust(&mass, CPhysics::convertLbsToMass(t.fPhysicsWeight));
  BodySetMass(m_poBody, &mass);
  BodyEnable(m_poBody);
}

// Needs the body from vCreateBody, because it attaches the geom to it and gives it the launch
// velocity from m_vecVelocity.
void CPickup::vCreateGeom() {
  if (m_poGeom) GeomDestroy(m_poGeom);
  const STweaks& t = tweaks();
  const CVector extent = getBoundingBox().max - getBoundingBox().min;
  const float fLength = t.nPhysicsDirection == 0 ? extent.x : t.nPhysicsDirection == 1 ? extent.y : extent.z;
  m_poGeom = CreateCylinder(gPhysics->m_poSpace, getBoundingSphereRadius(), fLength);
  GeomSetCategoryBits(m_poGeom, kPickupGeomCategory);
  GeomSetActor(m_poGeom, this);
  GeomSetMaterial(m_poGeom, static_cast<EGeomMaterial>(kPickupGeomMaterial));
  GeomSetBody(m_poGeom, m_poBody);
  GeomSetCollideBits(m_poGeom, kPickupGeomCollide);
  BodySetLinearVel(m_poBody, m_vecVelocity.x, m_vecVelocity.y, m_vecVelocity.z);
}

// The geom goes first because it refers to the body. Clearing both pointers lets the destructor,
// setup, disabling and the exit from Thrown all call this without destroying anything twice.
void CPickup::vDestroyBodyAndGeom() {
  if (m_poGeom) GeomDestroy(m_poGeom);
  if (m_poBody) BodyDestroy(m_poBody);
  m_poGeom = nullptr;
  m_poBody = nullptr;
}

void CPickup::vKillEffects() {
  vVFXKill(m_nEffect);
  vVFXKill(m_nTrailEffect);
}

bool CPickup::bLookEffectHidden() const {
  const CEffectInstance* instance = pickupEffectInstance(m_nEffect);
  return instance && instance->m_state == INSTANCE_QUEUED;
}

void CPickup::vShow(bool bShow) {
  CEffectInstance* instance = pickupEffectInstance(m_nEffect);
  if (bShow) {
    if (instance) instance->m_startDelay = 0.0f;
    // Hiding releases the trail, so a pickup still homing after a cinematic has to start it again.
    // vPlaceEffects moves it into position at the end of the same step.
    if (m_eState == c_ePickupState_Suck && !gFx.isEffectActive(m_nTrailEffect)) vVFXPlay(m_nTrailEffect, m_szTrailEffect);
    return;
  }
  if (instance) {
    // Putting the effect back in the queue with a long delay hides it without losing its handle;
    // bLookEffectHidden recognises it by this queued state.
    instance->m_state = INSTANCE_QUEUED;
    instance->m_startDelay = kPickupHiddenDelay;
  }
  vVFXRelease(m_nTrailEffect);
}

void CPickup::vPlaceEffects() {
  if (m_nEffect != 0 && gFx.isEffectActive(m_nEffect))
    gFx.setEffectPositionAndOrientation(m_nEffect, m_vecWorldPosition, CEulerAngles(0.0f, getOrientation().heading, 0.0f));
  if (m_nTrailEffect != 0 && gFx.isEffectActive(m_nTrailEffect))
    gFx.setEffectPositionAndOrientation(m_nTrailEffect, m_vecWorldPosition, getOrientation());
}

// ---- States ------------------------------------------------------------------------------

CHarvik* CPickup::poGetHero() { return dynamic_cast<CHarvik*>(gHeroList[0]); }

bool CPickup::bCinematicRunning() { return gGameBase && gGameBase->getActiveCinematCount() > 0; }

bool CPickup::bReportState(String& state) const {
  // Indexed by m_eState, so the words must follow the enum's order; a value outside the table
  // reads as "unknown".
  static const char* const kStateWords[] = {"start", "gone", "thrown", "idle", "homing", "collecting"};
  const int n = static_cast<int>(sizeof kStateWords / sizeof kStateWords[0]);
  // One of the recycler's ready pickups that was never thrown has nothing to tell.
  if (bIsDynamic() && m_eState == c_ePickupState_Start) return false;
  if (m_bCollected)
    state.printf("collected");
  else
    state.printf("%s", m_eState >= 0 && m_eState < n ? kStateWords[m_eState] : "unknown");
  return true;
}

void CPickup::vStateChange(EPickupState eState) {
  // The exit runs while m_eState still holds the old state. Leaving Idle calls vShow(true), which
  // would start the trail early if the state were already Suck; vStateSetup_Suck starts it
  // instead.
  vStateExit(m_eState);
  m_eState = eState;
  switch (eState) {
    case c_ePickupState_Thrown: vStateSetup_Thrown(); break;
    case c_ePickupState_Idle: vStateSetup_Idle(); break;
    case c_ePickupState_Suck: vStateSetup_Suck(); break;
    case c_ePickupState_Collect: vStateSetup_Collect(); break;
    case c_ePickupState_Done: vStateSetup_Done(); break;
    default: break;
  }
}

void CPickup::vStateExit(EPickupState eState) {
  switch (eState) {
    case c_ePickupState_Thrown: vDestroyBodyAndGeom(); break;
    case c_ePickupState_Idle: vShow(true); break;
    case c_ePickupState_Suck: vVFXRelease(m_nTrailEffect); break;
    default: break;
  }
}

// The order matters: the geom attaches to the body just made. A pickup that lost its hero comes
// back here and flies on with its last homing velocity, since m_vecVelocity is kept.
void CPickup::vStateSetup_Thrown() {
  vCreateBody();
  vCreateGeom();
  vVFXKill(m_nEffect);
  vVFXPlay(m_nEffect, m_szEffect, m_vecWorldPosition, CEulerAngles(0.0f, getOrientation().heading, 0.0f));
  m_fSuckDelay = tweaks().fPreSuckTime;
}

// Restarts the expiry and blink clocks. The suck delay is left alone, so what remains of it from
// Thrown keeps counting down while the pickup rests.
void CPickup::vStateSetup_Idle() {
  const STweaks& t = tweaks();
  m_fExpireStart = t.fExpireStartTime;
  m_fExpireTime = t.fExpireTime;
  m_fBlinkTimer = 0.0f;
  m_fBlinkInterval = t.fBlinkInitialIncrement;
}

// Launches at the hero's position turned by the page's heading and pitch offsets, so the pickup
// can swing out before it curves in. Without a hero, or when already at his position, it starts
// with no velocity and vStateProcess_Suck supplies the direction.
void CPickup::vStateSetup_Suck() {
  const STweaks& t = tweaks();
  CHarvik* hero = m_hHero.ptr();
  CVector toHero = hero ? hero->getWorldPosition() - m_vecWorldPosition : CVector(0.0f, 0.0f, 0.0f);
  if (toHero.length() > 0.0f) {
    CEulerAngles aim = delta2Orient(toHero);
    aim.heading += t.fSuckHeading;
    aim.pitch += t.fSuckPitch;
    m_vecVelocity = orient2Delta(aim) * t.fSuckSpeedInitial;
  } else {
    m_vecVelocity = CVector(0.0f, 0.0f, 0.0f);
  }
  m_fTurnSpeed = t.fSuckTurnSpeedInitial;
  if (hero) hero->vPickupIncoming(this);
  vVFXPlay(m_nTrailEffect, m_szTrailEffect, m_vecWorldPosition, getOrientation());
}

void CPickup::vStateSetup_Collect() {
  CHarvik* hero = m_hHero.ptr();
  if (!hero) {
    REDTEXT(kPickupChannel, "CPickup::vStateSetup_Collect: m_hHero NULL\n");
    vStateChange(c_ePickupState_Thrown);
    return;
  }
  hero->vPickUp(this);
  m_bCollected = true;
  // Its job is done here, whether or not it ever moved.
  vNoteAct(eActCollected);
  if (m_oSound) m_oSound.start(m_vecWorldPosition);
  callEventCommandPassingThis(onActivateEvent);
  // Goes last because Done disables the pickup and may pass it to the recycler; the hero, the
  // sound and the event must have had it before that.
  vStateChange(c_ePickupState_Done);
}

void CPickup::vStateSetup_Done() {
  vKillEffects();
  enable(false);
  // Only dynamic pickups are recycled; one that isn't stays in place, disabled. Nothing may touch
  // the pickup after this call, as it is free to be handed out again.
  if (bIsDynamic() && gGameBase) gGameBase->addActorToTransientRecycler(this);
}

void CPickup::process(float dt) {
  CActor::process(dt);
  // A fresh pickup is thrown and handled as Thrown in the same step, because the switch below
  // reads the state again.
  if (m_eState == c_ePickupState_Start) vStateChange(c_ePickupState_Thrown);
  switch (m_eState) {
    case c_ePickupState_Thrown: vStateProcess_Thrown(dt); break;
    case c_ePickupState_Idle: vStateProcess_Idle(dt); break;
    case c_ePickupState_Suck: vStateProcess_Suck(dt); break;
    default: break;
  }
  vPlaceEffects();
}

void CPickup::vStateProcess_Thrown(float dt) {
  if (bCinematicRunning()) {
    vShow(false);
    // The actor stays where it is during a cinematic and takes up the body's position again
    // afterwards.
    return;
  }
  vShow(true);
  if (!m_poBody) return;
  const float* p = BodyGetPosition(m_poBody);
  const CVector position(p[0], p[1], p[2]);
  const CMatrix rotation = bodyRotationToMatrix(BodyGetRotation(m_poBody));
  setPos(&position, &rotation);
  const float* v = BodyGetLinearVel(m_poBody);
  // Only an exact zero on all three axes counts as rest. A pickup with no launch velocity meets
  // this in the step that creates its body, so it goes idle where it was put.
  if (v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f) {
    vStateChange(c_ePickupState_Idle);
    // Leaving Thrown has destroyed the body, and the new state is handled from the next step.
    return;
  }
  vUpdateSuckDetection(dt);
}

// Shared by Thrown and Idle. The delay must run out and the hero must accept this kind of pickup;
// m_bSuckImmediately skips the radius test but neither of those.
void CPickup::vUpdateSuckDetection(float dt) {
  if (bCinematicRunning()) return;
  m_fSuckDelay -= dt;
  if (m_fSuckDelay > 0.0f) return;
  CHarvik* hero = poGetHero();
  if (!hero || !hero->bCanPickUp(m_ePickup)) return;
  if (!m_bSuckImmediately && !bSphereTouches(hero, tweaks().fSuckRadius)) return;
  m_hHero = CEntityHandle<CHarvik>(hero);
  vStateChange(c_ePickupState_Suck);
}

// Centres a sphere on the pickup and asks the actor whether it touches its box. The one collision
// record is reused, so each call overwrites the last query.
bool CPickup::bSphereTouches(CActor* poActor, float fRadius) {
  m_oCollisionInfo.setupSphere(m_vecWorldPosition, fRadius);
  m_oCollisionInfo.m_nPurpose = CCollisionInfo::kQueryActorBox;
  return poActor->collideWithMe(m_oCollisionInfo);
}

// Skips the delay, the radius and the cinematic test, but the hero must still accept the pickup.
// Calls in other states are ignored, so homing or collecting isn't restarted.
void CPickup::vForceSuck(CEntityHandle<CHarvik> hHero) {
  CHarvik* hero = hHero.ptr();
  if (!hero) {
    REDTEXT(kPickupChannel, "CPickup::vForceSuck: hHero NULL\n");
    return;
  }
  if (m_eState != c_ePickupState_Thrown && m_eState != c_ePickupState_Idle) return;
  if (!hero->bCanPickUp(m_ePickup)) return;
  // Homing starts from the velocity the pickup had, not from the aimed one.
  const CVector launch = m_vecVelocity;
  m_hHero = hHero;
  vStateChange(c_ePickupState_Suck);
  // vStateSetup_Suck has just replaced the velocity with an aimed one, so the saved value can only
  // be restored after the state change.
  m_vecVelocity = launch;
}

void CPickup::vStateProcess_Idle(float dt) {
  if (bCinematicRunning()) {
    vShow(false);
    return;
  }
  vUpdateSuckDetection(dt);
  // The detection may have started homing, and the expiry code below must not act on a pickup that
  // has left Idle.
  if (m_eState != c_ePickupState_Idle) return;
  // Pickups that aren't dynamic never expire or blink.
  if (!bIsDynamic()) {
    vShow(true);
    return;
  }
  // Expiry time passes only while the player has control, so a pickup can't run out when he is
  // unable to reach it.
  const bool bControls = bGamepadAllowed();
  if (bControls) {
    if (m_fExpireStart > 0.0f) {
      const float fBefore = m_fExpireStart;
      m_fExpireStart -= dt;
      // Carries the overshoot into the second countdown. With 0.01 left, a step of 0.03 and an
      // expire time of 3, this gives 3.01 and the subtraction below leaves 2.98, so 0.02 has been
      // used.
      if (m_fExpireStart < 0.0f) m_fExpireTime += fBefore;
    }
    if (m_fExpireStart < 0.0f) {
      if (m_fExpireTime > 0.0f) {
        m_fExpireTime -= dt;
      } else {
        vStateChange(c_ePickupState_Done);
        return;
      }
    }
  }
  if (m_fExpireStart >= 0.0f) {
    vShow(true);
    return;
  }
  m_fBlinkTimer -= dt;
  // The interval shrinks as expiry goes on, so the blinking speeds up: from 0.5 with an
  // acceleration of 0.1 it is 0.3 after two seconds.
  m_fBlinkInterval -= dt * tweaks().fBlinkAcceleration;
  if (m_nEffect == 0 || !gFx.isEffectActive(m_nEffect)) return;
  if (!bControls) {
    vShow(true);
  } else if (bLookEffectHidden()) {
    vShow(true);
    // The effect is hidden only briefly, then shown for about one interval: adding the interval
    // lifts the timer above zero, and the next hiding waits until it has run down again.
    m_fBlinkTimer += m_fBlinkInterval;
  } else if (m_fBlinkTimer <= 0.0f) {
    vShow(false);
  }
}

void CPickup::vStateProcess_Suck(float dt) {
  if (bCinematicRunning()) {
    vShow(false);
    return;
  }
  vShow(true);
  CHarvik* hero = m_hHero.ptr();
  if (!hero) {
    REDTEXT(kPickupChannel, "CPickup::vStateProcess_Suck: m_hHero NULL\n");
    vVFXRelease(m_nTrailEffect);
    vStateChange(c_ePickupState_Thrown);
    return;
  }
  const STweaks& t = tweaks();
  // Gains speed up to the page's limit: 10 with an acceleration of 50 and a step of 0.02 becomes
  // 11.
  const float fSpeed = std::fmin(std::fmax(m_vecVelocity.length() + t.fSuckAcceleration * dt, 0.0f), t.fSuckSpeedMax);
  m_fTurnSpeed = std::fmin(std::fmax(m_fTurnSpeed + t.fSuckTurnAcceleration * dt, 0.0f), t.fSuckTurnSpeedMax);
  const CVector toHero = hero->getBoundsCenter() - m_vecWorldPosition;
  const float fDistance = toHero.length();
  const CVector target = fDistance > 0.0f ? toHero * (1.0f / fDistance) : CVector(0.0f, 0.0f, 0.0f);
  const float fCurrent = m_vecVelocity.length();
  // A pickup without velocity has no heading to turn from, so it points straight at the hero.
  const CVector heading = fCurrent > 0.0f ? m_vecVelocity * (1.0f / fCurrent) : target;
  CVector direction = vecGoTowards(heading, target, m_fTurnSpeed * dt, nullptr);
  const float fLength = direction.length();
  // Brought back to unit length so that the speed alone sets how far the pickup moves.
  if (fLength > 0.0f) direction = direction * (1.0f / fLength);
  m_vecVelocity = direction * fSpeed;
  // Never moves past the hero's centre: speed 50 over 0.05 would be 2.5, but at distance 1 the
  // step is 1. Without this limit a fast pickup could jump over him and miss the collect test
  // below.
  const float fStep = std::fmin(fSpeed * dt, fDistance);
  const CVector position = m_vecWorldPosition + direction * fStep;
  setPos(&position, nullptr);
  if (bSphereTouches(hero, t.fCollectRadius)) vStateChange(c_ePickupState_Collect);
}

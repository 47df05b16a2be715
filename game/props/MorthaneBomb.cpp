/*
 * Carries out the death of a destructible switch as an explosion. setupStateDead is the centre: it
 * calls the duplicate check, the blast, the record, the scorch marks, the pickups and the shake in
 * that order. loadState can bring a bomb to the same point from a save, with m_bSilentDeath
 * telling setupStateDead to leave out what must not happen twice. The record is keyed by the
 * current level and m_nID, so ids have to be unique within a level.
 */
#include "game/props/MorthaneBomb.h"

#include "collision/CollisionInfo.h"
#include "core/Fatal.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/flow/DamageInfo.h"
#include "game/flow/GameView.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SMTables.h"
#include "game/props/Pickup.h"
#include "physics/Physics.h"
#include "render/ParticleFx.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"
#include "world/PortalSet.h"

int CMorthaneBomb::fileVersion = 1;
// Starts at 0, so a blast has no strength until the tweak page or other code gives this a value.
float CMorthaneBomb::s_fExplosionDamage = 0.0f;
float CMorthaneBomb::s_fExplosionRadius = 3.0f;
const char* const CMorthaneBomb::kScorchEffect = "Explosion\\scorchmark.lxa";

namespace {

const char* const kBombGlowA = "Objects\\mor_thane_bomb\\GlowA.lxa";
const char* const kBombGlowB = "Objects\\mor_thane_bomb\\GlowB.lxa";
const char* const kBombExplode = "Objects\\mor_thane_bomb\\BombExplode.lxa";
const char* const kBombDeathSound = "Play_Mor_Thane_Break";
const int kBombQueryPurpose = 2;
const float kBombImpulseMassLbs = 6000.0f;
const int kBombPickups = 5;
// Two thirds of pi, and the pitch below is minus a quarter of pi: 120 and -45 degrees when read as
// radians.
const float kBombPickupSpread = 2.0943952f;
const float kBombPickupPitch = -0.7853982f;
const float kBombPickupSpeed = 15.0f;
// The scorch ray starts a unit behind the bomb and reaches nine ahead; the mark sits just
// off the surface it lands on.
const float kBombScorchRayLength = 10.0f;
const float kBombScorchLift = 0.01f;

void CMorthaneBomb_die_proxy(void* block) {
  COstrelArguments args(block);
  if (CMorthaneBomb* bomb = args.thisEntity<CMorthaneBomb>(0, "CMorthaneBomb", "die")) bomb->die();
}

// Used by create and again by setup, so whatever the four names hold when setup starts is replaced
// by these.
void setBombNames(CMorthaneBomb& bomb) {
  bomb.m_szEffectState1 = kBombGlowA;
  bomb.m_szEffectState2 = kBombGlowB;
  bomb.m_szEffectDeath = kBombExplode;
  bomb.m_szSoundDeath = kBombDeathSound;
}

}  // namespace

CEntityClassType& CMorthaneBomb::registryEntry() {
  static CEntityClassType type("CMorthaneBomb", &CMorthaneBomb::create, &fileVersion, 1,
                               &CMultiStateSwitch::registryEntry(), sizeof(CMorthaneBomb), nullptr);
  return type;
}

void CMorthaneBomb::vSetupTweaks() {
  if (!gGVars) return;
  gGVars->insertPersistentFloat("MorthaneBomb", "ExplosionDamage", &s_fExplosionDamage, 0.0f, 10000.0f, 100.0f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat("MorthaneBomb", "ExplosionRadius", &s_fExplosionRadius, 0.0f, 50.0f, 0.5f,
                                eUnitDimensionNone);
}

void CMorthaneBomb::initClass(CEntityClassTypeRegistry* registry) {
  // Properties are added only when registerClass returns true; the tweaks and script exports below
  // run either way.
  if (registryEntry().registerClass(registry)) {
    typedef CEntityProperty P;
    CEntityClassType& t = registryEntry();
    // Each value is described by its kind, its offset and a size of 4 bytes. Changing a member's
    // type means changing its entry here too.
    t.add(P::kTypeInt, "ID", "m_nID", ENTITY_MEMBER_OFFSET(CMorthaneBomb, m_nID), true, 4);
    t.add(P::kTypeFloat, "Camera Shake - strength", "m_fCameraShake_Strength",
          ENTITY_MEMBER_OFFSET(CMorthaneBomb, m_fCameraShake_Strength), true, 4);
    t.add(P::kTypeFloat, "Camera Shake - Duration", "m_fCameraShake_Duration",
          ENTITY_MEMBER_OFFSET(CMorthaneBomb, m_fCameraShake_Duration), true, 4);
    t.add(P::kTypeFloat, "Camera Shake - Ramp Up Time", "m_fCameraShake_RampUpTime",
          ENTITY_MEMBER_OFFSET(CMorthaneBomb, m_fCameraShake_RampUpTime), true, 4);
    t.add(P::kTypeFloat, "Camera Shake - Ramp Down Time", "m_fCameraShake_RampDownTime",
          ENTITY_MEMBER_OFFSET(CMorthaneBomb, m_fCameraShake_RampDownTime), true, 4);
    t.add(P::kTypeFloat, "Camera Shake - speed", "m_fCameraShake_Speed",
          ENTITY_MEMBER_OFFSET(CMorthaneBomb, m_fCameraShake_Speed), true, 4);
    t.add(P::kTypeRemoteCall, "None", "CMorthaneBomb_CRPC_die",
          ENTITY_MEMBER_OFFSET(CMorthaneBomb, CMorthaneBomb_CRPC_die), true, 0)
        ->setFlag(P::kFlagSynchronized | P::kFlagRemoteCall, true);
  }
  vSetupTweaks();
  OstrelVirtualMachine::exportClass("CMorthaneBomb", "CMultiStateSwitch", -1);
  static const SOstrelNativeExport natives[] = {{"void die()", CMorthaneBomb_die_proxy}};
  OstrelVirtualMachine::exportNativeFunctions("CMorthaneBomb", natives);
}

CEntity* CMorthaneBomb::create() {
  CMorthaneBomb* b = new CMorthaneBomb;
  b->modelFileName = "objects\\mor_thane_bomb\\morth_bomb.dfm";
  b->m_nInitialState = 1;
  b->oneShot = true;
  setBombNames(*b);
  // The id and the shake values have no initialisers in the class, so create has to fill them
  // before anything reads them.
  b->m_nID = 0;
  b->m_fCameraShake_Strength = 6.0f;
  b->m_fCameraShake_Duration = 0.4f;
  b->m_fCameraShake_RampUpTime = 0.15f;
  b->m_fCameraShake_RampDownTime = 0.15f;
  b->m_fCameraShake_Speed = 5.5f;
  return b;
}

bool CMorthaneBomb::setup(String& error, CStrList& warnings) {
  setBombNames(*this);
  // Set ahead of the base set-up so that it already sees a switch activated by damage, whatever
  // was stored before.
  activationType = eActivationDamage;
  if (!CMultiStateSwitch::setup(error, warnings)) return false;
  return gFx.cacheEffect(kScorchEffect, error, warnings);
}

// Asks the progress data first and the saved stream second. The bomb is sent to S_DEAD before the
// base reads its state, and without a state machine or progress data only the base load takes
// place.
bool CMorthaneBomb::loadState(CInStream& stream, String& error) {
  if (m_poStateMachine && gPersistentData &&
      gPersistentData->bGetBombDestroyed(gPersistentData->m_eCurrentLevel, m_nID)) {
    // Must come before the change to S_DEAD, because setupStateDead reads it to tell a restored
    // bomb from one that has just blown up.
    m_bSilentDeath = true;
    m_poStateMachine->s(S_DEAD);
  }
  return CMultiStateSwitch::loadState(stream, error);
}

// Walks the whole actor list, where the cast gives null for actors that are not bombs. create
// hands out id 0, so two bombs left at that value count as duplicates. Without a game object the
// id is taken as unique.
bool CMorthaneBomb::bDuplicateID() const {
  if (!gGameBase) return false;
  for (CActor* a = gGameBase->m_pFirstActor; a; a = a->getNextActor()) {
    const CMorthaneBomb* other = dynamic_cast<const CMorthaneBomb*>(a);
    if (other && other != this && other->m_nID == m_nID) {
      REDTEXT("general", "CMorthaneBomb: duplicate ID: %d\n", m_nID);
      return true;
    }
  }
  return false;
}

void CMorthaneBomb::setupStateDead() {
  // The base's dead set-up runs for a duplicate as well; the check after it holds back the blast,
  // record, marks, pickups and shake.
  CMultiStateSwitch::setupStateDead();
  if (bDuplicateID()) return;
  // A bomb restored dead already blew up before the save: its blast, pickups and shake
  // are not repeated, only what shows it (scorch) and its record.
  const bool bRestored = m_bSilentDeath;
  if (!bRestored) vDamageWorld();
  // Written under the same level and id that loadState asks for, so a later load finds this bomb
  // destroyed.
  if (gPersistentData) gPersistentData->vSetBombDestroyed(gPersistentData->m_eCurrentLevel, m_nID);
  // Both directions are in the bomb's own frame, down and along minus Z, so they turn with the
  // bomb.
  CreateScorchMark(CVector(0.0f, -1.0f, 0.0f));
  CreateScorchMark(CVector(0.0f, 0.0f, -1.0f));
  if (bRestored) return;
  CPickup::vCreateMultipleFromActor(c_ePickup_Experience, kBombPickups, kBombPickupSpread, this, 0.0f,
                                    kBombPickupPitch, kBombPickupSpeed, false, CVector(0.0f, 0.0f, 0.0f));
  // A strength of 0 or less switches the shake off for this bomb.
  if (m_fCameraShake_Strength > 0.0f && gMainView)
    gMainView->shakeDueToScript(m_fCameraShake_Strength, m_fCameraShake_Duration, m_fCameraShake_RampUpTime,
                                m_fCameraShake_RampDownTime, m_fCameraShake_Speed);
}

// Builds a sphere query around the bomb and one damage record with its own attack id, then hands
// both to the portal set, which applies them to the world.
void CMorthaneBomb::vDamageWorld() {
  CCollisionInfo query;
  query.setupSphere(m_vecWorldPosition, s_fExplosionRadius);
  query.m_nPurpose = kBombQueryPurpose;
  SDamageInfo damage;
  damage.reset();
  damage.attackId = SDamageInfo::getNextAttackId();
  damage.damageType = eDamageExplosion;
  damage.strength = s_fExplosionDamage;
  damage.wSourceOfDamage = m_vecWorldPosition;
  damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue] = 1;
  // The inverse mass is the impulse scalar divided by the mass of 6000 lbs, so a larger weight
  // constant gives a smaller value. Without physics the field keeps what reset gave it.
  if (gPhysics)
    damage.collisionNotify.m_fInvEffectiveMass =
        gPhysics->getImpulseScalar2() / CPhysics::convertLbsToMass(kBombImpulseMassLbs);
  gPortalSet.damageWorld(query, damage, nullptr, this);
  query.setDefaults();
}

void CMorthaneBomb::CreateScorchMark(const CVector& localDirection) {
  // Example: an unturned bomb at height 5 facing down gets a ray from height 6 to height -4. A
  // floor at 0 is hit and the mark lies at 0.01.
  const CVector d = getOrientationMatrix().xformB2I(localDirection);
  const CVector start = m_vecWorldPosition - d;
  CCollisionInfo ray;
  ray.setupRay(start, start + d * kBombScorchRayLength);
  // The ray starts behind the bomb and passes through it, so without this the bomb itself could be
  // the hit.
  ray.ignoreActor(this);
  ray.m_nPurpose = 0;
  ray.m_poSourceActor = this;
  // No surface within reach means no mark, so a bomb may leave two, one or none.
  if (!gPortalSet.collisionDetection(ray) || ray.getResultCount() <= 0) return;
  const SCollisionResult& hit = *ray.getResult();
  const LumivexHandle h = gFx.startEffect(kScorchEffect, 0, true);
  if (!h) return;
  // Counted only once the effect has a handle, so nScorchMarks tells marks started, not rays cast.
  ++m_nScorchMarks;
  gFx.setEffectPositionAndOrientation(h, hit.m_vecPoint + hit.m_vecNormal * kBombScorchLift, delta2Orient(hit.m_vecNormal));
}

/*
 * Builds a switch whose second state raises a blocking barrier around it. The factory makes the
 * barrier, setup sizes and places it with its geometry off, and the state hooks turn that geometry
 * on and off as the switch enters and leaves S_STATE2. Each frame the barrier is moved to wherever
 * the pylon now stands. Collision queries are answered by the pylon itself according to who asks
 * and why, and a mark left in the result tells weapons that they struck an active pylon.
 */
#include "game/props/SonicPylon.h"

#include "collision/CollisionInfo.h"
#include "entity/EntityClassType.h"
#include "game/flow/SMTables.h"
#include "game/props/OrvantaBarrier.h"
#include "game/props/PropSupport.h"
#include "game/weapons/ShotBase.h"
#include "script/OstrelVirtualMachine.h"

int CSonicPylon::fileVersion = 1;

namespace {

const int kPylonQuerySight = 1;
const int kPylonQueryCamera = 4;
// The weapons read a hit carrying it as one on an active pylon.
const int kPylonHitContext = 1;

}  // namespace

CEntityClassType& CSonicPylon::registryEntry() {
  static CEntityClassType type("CSonicPylon", &CSonicPylon::create, &fileVersion, 1,
                               &CMultiStateSwitch::registryEntry(), sizeof(CSonicPylon), nullptr);
  return type;
}

void CSonicPylon::initClass(CEntityClassTypeRegistry* registry) {
  if (registryEntry().registerClass(registry))
    registryEntry().add(CEntityProperty::kTypeBool, "Is wall mounted ?", "m_bWallMounted",
                        ENTITY_MEMBER_OFFSET(CSonicPylon, m_bWallMounted), true, 1);
  OstrelVirtualMachine::exportClass("CSonicPylon", "CMultiStateSwitch", -1);
}

CEntity* CSonicPylon::create() {
  CSonicPylon* pylon = new CSonicPylon;
  pylon->modelFileName = "objects\\sonic_pylon\\sonic_pylon.dfm";
  pylon->m_szEffectState1 = "Objects\\sonic_pylon\\GlowA.lxa";
  pylon->m_szEffectState2 = "Objects\\sonic_pylon\\GlowB.lxa";
  pylon->m_szEffect1to2 = "Objects\\sonic_pylon\\Trans_AB.lxa";
  pylon->m_szEffect2to1 = "Objects\\sonic_pylon\\Trans_BA.lxa";
  pylon->m_poBarrier = new COrvantaBarrier;
  return pylon;
}

CSonicPylon::~CSonicPylon() {
  // The pylon owns the barrier and keeps it out of no other hands' care, so it must go here; the
  // pointer may be null when the object was not made through create().
  if (m_poBarrier) m_poBarrier->deleteThis();
}

bool CSonicPylon::setup(String& error, CStrList& warnings) {
  // The switch's set-up comes first because both later steps read the model instance, one to show
  // parts and the other to measure its box.
  if (!CMultiStateSwitch::setup(error, warnings)) return false;
  showMountParts();
  return setupBarrier(error, warnings);
}

void CSonicPylon::showMountParts() {
  // The two calls take opposite flags, so exactly one set of mount parts is shown: "*mnt_g*" when
  // m_bWallMounted is false, "*mnt_w*" when it is true.
  showPropParts(m_oModelInstance, "*mnt_g*", !m_bWallMounted);
  showPropParts(m_oModelInstance, "*mnt_w*", m_bWallMounted);
}

bool CSonicPylon::setupBarrier(String& error, CStrList& warnings) {
  if (!m_poBarrier) return true;
  COrvantaBarrier& barrier = *m_poBarrier;
  // The barrier builds its box and its collide filter in its own set-up, so its size and
  // ignored classes are given first.
  barrier.m_szIgnoredClasses = "CShotBase";
  barrier.m_bBlockEnergyShots = true;
  barrier.m_poOwner = this;
  if (m_oModelInstance.getModelPtr()) {
    const CBoundingBox3D& box = *m_oModelInstance.getGoodBoundingBox();
    // The size is the box's extent on each axis: corners (-1, 0, -1) and (1, 3, 1) give (2, 3, 2).
    // Without a model the barrier keeps the size it already had.
    barrier.m_vecSize = box.max - box.min;
  }
  barrier.m_nPushCamera = 0;
  barrier.setPos(&m_vecWorldPosition, &m_orientationMatrix);
  if (!barrier.setupGracefully(error, warnings)) return false;
  // The geometry stays off until setupStateState2 turns it on.
  barrier.enableGeom(false);
  return true;
}

void CSonicPylon::process(float dt) {
  CMultiStateSwitch::process(dt);
  // Done after the switch's own frame, so that the barrier takes the position reached in this
  // frame and not the last one.
  if (m_poBarrier) m_poBarrier->setPos(&m_vecWorldPosition, &m_orientationMatrix);
}

void CSonicPylon::setupStateState2() {
  CMultiStateSwitch::setupStateState2();
  if (m_poBarrier) m_poBarrier->enableGeom(true);
}

void CSonicPylon::exitStateState2() {
  CMultiStateSwitch::exitStateState2();
  if (m_poBarrier) m_poBarrier->enableGeom(false);
}

bool CSonicPylon::getHurt(SDamageInfo& damage) {
  // Returning before the switch's getHurt means a shield blow has no effect on the switch's state
  // or health.
  if (bIsHeroShield(damage.getWeapon())) return false;
  return CMultiStateSwitch::getHurt(damage);
}

bool CSonicPylon::collideWithMe(CCollisionInfo& info) {
  const CShotBase* shot = dynamic_cast<const CShotBase*>(info.m_poSourceActor);
  const bool bEnergy = shot && shot->getShotType() == eShotType_Laser;
  bool bHit;
  // An energy shot is tested against the skeletal model in every state; another shot is marked
  // only in S_STATE2 and tested against the box. In other states such a shot falls through to the
  // branches below and hits unmarked.
  if (bEnergy || (shot && eGetCurrentState() == S_STATE2)) {
    info.m_context.m_nSurface = kPylonHitContext;
    bHit = bEnergy ? collideWithMySkeletalModel(info, m_oModelInstance) : collideWithMyBoundingBox(info);
    if (bHit) info.getResult()->m_context.m_nSurface = kPylonHitContext;
  } else if (info.m_nPurpose == kPylonQueryCamera || info.m_nPurpose == kPylonQuerySight) {
    // Sight and camera queries pass through the pylon, whatever its state.
    bHit = false;
  } else {
    bHit = collideWithMyBoundingBox(info);
  }
  // The query's own context word is cleared so that the mark does not carry over to the next actor
  // tested; the copy in the result keeps it.
  info.m_context.m_nSurface = 0;
  return bHit;
}

/*
 * Holds back actors with a box, both in the rigid-body world, through the geom in m_poGeom, and in
 * the engine's own collision queries, through collideWithMe. Both ways ask letsPass who may go
 * through. setup sizes the bounding box and then has initODE build the geom from it; from then on
 * setPos moves the geom along and onEnabled switches it on and off. The exempting properties must
 * be set before initODE, which installs the filter only if one of them is in use.
 */
#include "actors/Barrier.h"

#include "actors/EnabledState.h"
#include "collision/CollisionInfo.h"
#include "core/CString.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "io/text/RWBase.h"
#include "physics/GeomContainer.h"
#include "physics/Physics.h"
#include "physics/core/PrimitiveConvex.h"
#include "script/OstrelVirtualMachine.h"

int CBarrier::fileVersion = 6;

namespace {

// The physics world's geoms that the barrier blocks: every category but the first.
const unsigned kBarrierCategoryMask = 0x80u;
const unsigned kBarrierCollideMask = 0xFFFFFFFEu;
const float kBarrierMassPounds = 32.0f;

enum EBarrierQueryPurpose {
  eBarrierQueryGeneral = 0,
  eBarrierQuerySight = 1,
  eBarrierQueryWeapon = 2,
  eBarrierQueryCamera = 4,
  eBarrierQueryShot = 5,
  eBarrierQueryBox = 7,
  eBarrierQueryFloor = 8,
  eBarrierQueryFurther = 12
};

}  // namespace

CEntityClassType& CBarrier::registryEntry() {
  static CEntityClassType type("CBarrier", &CBarrier::create, &fileVersion, 6, &CActor::registryEntry(),
                               sizeof(CBarrier), nullptr);
  return type;
}

void CBarrier::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    type.add(P::kTypeVector, "Size", "size", ENTITY_MEMBER_OFFSET(CBarrier, m_vecSize), true, 12);
    type.add(P::kTypeString, "Ignored Actor Classes", "ignoredClasses",
             ENTITY_MEMBER_OFFSET(CBarrier, m_szIgnoredClasses), true, sizeof(DynamicString));
    type.add(P::kTypeString, "Actor name filter wildcard", "filterBaseName",
             ENTITY_MEMBER_OFFSET(CBarrier, m_szFilterBaseName), true, sizeof(DynamicString));
    type.add(P::kTypeBool, "Ignore Heroes", "ignoreHeroes", ENTITY_MEMBER_OFFSET(CBarrier, m_bIgnoreHeroes), true, 1);
    type.add(P::kTypeInt, "Push camera", "pushCamera", ENTITY_MEMBER_OFFSET(CBarrier, m_nPushCamera), true, 4);
  }
  OstrelVirtualMachine::exportClass("CBarrier", "CActor", sizeof(CBarrier));
}

CBarrier::CBarrier() {}

CBarrier::~CBarrier() { delete m_poGeom; }

bool CBarrier::readPropertyText(const char* tag, CInStream& value, String& error) {
  if (tag && __qev_stricmp(tag, "filterIgnoredClasses") == 0)
    return CRWBase::readText_String(value, &m_szIgnoredClasses, error);
  return CActor::readPropertyText(tag, value, error);
}

bool CBarrier::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  m_actorFlags &= ~(kFlagListedForRendering | kFlagMayProcess);
  m_actorFlags |= kFlagCollides;
  // The origin sits at the middle of the base: a size of 5, 5, 5 gives x and z from -2.5 to 2.5
  // and y from -0.1 to 5.1, with a margin of 0.1 below and above.
  setBoundingBox(CBoundingBox3D(CVector(-m_vecSize.x * 0.5f, -0.1f, -m_vecSize.z * 0.5f),
                                CVector(m_vecSize.x * 0.5f, m_vecSize.y + 0.1f, m_vecSize.z * 0.5f)));
  return initODE(error);
}

bool CBarrier::initODE(String& error) {
  // A repeated set-up reuses the container; the destructor frees it.
  if (!m_poGeom) m_poGeom = new CGeomContainer;
  char message[kGeomErrorTextSize] = "";
  if (!m_poGeom->setup(static_cast<CModel*>(nullptr), nullptr, CPhysics::convertLbsToMass(kBarrierMassPounds),
                       eGeomTypeBox, m_localBounds, kBarrierCategoryMask, kBarrierCollideMask, &m_vecCentreOffset,
                       message)) {
    error = message;
    return false;
  }
  m_poGeom->setActor(this);
  // The context comes back as the first argument of contactFunc and collideFilter, which cast it
  // to CBarrier.
  m_poGeom->setNotifyContext(this);
  m_poGeom->setContactCallback(&CBarrier::contactFunc);
  if (m_bIgnoreHeroes || !m_szIgnoredClasses.isEmpty() || !m_szFilterBaseName.isEmpty())
    m_poGeom->setCollideFilterCallback(&CBarrier::collideFilter);
  placeGeom();
  m_poGeom->enable();
  return true;
}

void CBarrier::placeGeom() {
  if (!m_poGeom) return;
  // The offset of the box's centre is in the actor's axes and is turned into the world's before it
  // is added.
  m_poGeom->setPosition(m_vecWorldPosition + m_orientationMatrix.xformB2I(m_vecCentreOffset));
  m_poGeom->setRotation(m_orientationMatrix);
}

void CBarrier::enableGeom(bool bEnable) {
  if (!m_poGeom) return;
  if (bEnable)
    m_poGeom->enable();
  else
    m_poGeom->disable();
}

// The tests are alternatives: one that applies is enough. The name pattern works the other way
// round from the class list, as it names those held back: with the pattern "guard*", "guard_1" is
// stopped and "rat" passes. An empty list or pattern lets nobody through.
bool CBarrier::letsPass(CActor* actor) const {
  if (!actor) return false;
  if (m_bIgnoreHeroes && gGameBase && gGameBase->isHero(actor)) return true;
  if (!m_szIgnoredClasses.isEmpty()) {
    const char* cursor = m_szIgnoredClasses;
    if (CEntityClassTypeRegistry::isOfTypeExp(actor->getClassType(), cursor) == 1) return true;
  }
  return !m_szFilterBaseName.isEmpty() && !simplePatternMatch(m_szFilterBaseName, actor->getName(), false);
}

bool CBarrier::collideFilter(void* barrier, dxGeom* self, dxGeom* other) {
  // The callback answers whether to collide, the opposite of letsPass.
  return !static_cast<CBarrier*>(barrier)->letsPass(GeomGetActor(other));
}

void CBarrier::contactFunc(void* barrier, const dxJointContactGroup*) {
  // Touching it at all is being held back by it: whatever it lets pass makes no contact.
  static_cast<CBarrier*>(barrier)->vNoteAct(eActBlocked);
}

bool CBarrier::collideWithMe(CCollisionInfo& info) {
  switch (info.m_nPurpose) {
    case eBarrierQueryCamera:
      // The camera has no exemptions; letsPass is not asked.
      return m_nPushCamera != 0 && collideWithMyBoundingBox(info);
    case eBarrierQueryGeneral:
    case eBarrierQueryWeapon:
    case eBarrierQueryShot:
    case eBarrierQueryFloor:
    case eBarrierQueryFurther:
      return !letsPass(info.m_poSourceActor) && collideWithMyBoundingBox(info);
    // A purpose without a case above passes, so a new kind of query needs one here to be stopped.
    default:
      return false;
  }
}

void CBarrier::setPos(const CVector* position, const CMatrix* rotation) {
  CActor::setPos(position, rotation);
  placeGeom();
}

void CBarrier::onEnabled(bool bEnabled) {
  enableGeom(bEnabled);
  CActor::onEnabled(bEnabled);
}

// The size, the writing and the reading go through one set of helpers and must keep to one layout,
// so anything added to the state belongs in all three.
int CBarrier::getSaveStateSize() { return getEnabledStateSize(*this); }

void CBarrier::saveState(COutStream& stream) { saveEnabledState(*this, stream); }

bool CBarrier::loadState(CInStream& stream, String& error) {
  return loadEnabledState(*this, "CBarrier", stream, error);
}

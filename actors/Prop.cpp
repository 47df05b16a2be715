/*
 * Puts a model in the world as an actor that can collide through the model's collision parts and
 * can be drawn turned toward the camera. Setup caches the model and, when collision parts are in
 * use, builds one geom container per part; the containers then follow the actor's pose and its
 * enabled state. The collision parts flag gates all of this and is cleared when the geoms cannot
 * be built, after which collision falls back to the base actor. Drawing works out its own
 * orientation for each view and leaves the actor's pose and geoms untouched.
 */
#include "actors/Prop.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/String.h"
#include "core/math/XForm.h"
#include "entity/EntityClassType.h"
#include "physics/GeomContainer.h"
#include "physics/core/PrimitiveConvex.h"
#include "render/BaseView.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "render/Model.h"
#include "script/OstrelVirtualMachine.h"

#include <new>

int CProp::fileVersion = 1;

namespace {

const char* const kPropDefaultModel = "placeholder.smf";
const int kPropShadowBit = 0x4;
const int kPropOpaqueBit = 0x1;
const int kPropTranslucentBit = 0x2;
const int kPropSceneBits = 0x807;
const int kPropFarShadowBit = 0x4000;
const int kPropNoMotionBlurBit = 0x8000;
const float kPropMinGeomExtent = 0.18f;
const unsigned kPropGeomCategory = 1;
const unsigned kPropGeomCollideMask = 0x10D6;

}  // namespace

// The entry is a function-local static, built on first use, so the parent's entry it points to
// exists whatever the order of static initialization.
CEntityClassType& CProp::registryEntry() {
  static CEntityClassType type("CProp", &CProp::create, &fileVersion, 1, &CActor::registryEntry(), sizeof(CProp),
                               nullptr);
  return type;
}

void CProp::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  // Properties are added only when registerClass returns true, while the script export below runs
  // on each call.
  if (type.registerClass(registry)) {
    type.add(P::kTypeModelInstance, "Model", "modelInstance", ENTITY_MEMBER_OFFSET(CProp, m_oModelInstance), true,
             CModelInstance::kModelNameSize);
    type.add(P::kTypeBool, "Use collision parts", "useCollisionParts",
             ENTITY_MEMBER_OFFSET(CProp, m_bUseCollisionParts), true, 1);
    type.add(P::kTypeUnsigned, "Flags", "propFlags", ENTITY_MEMBER_OFFSET(CProp, m_nPropFlags), true, 4);
    type.add(P::kTypeBool, "Draw in far shadow map", "renderInFarShadowMap",
             ENTITY_MEMBER_OFFSET(CProp, m_bRenderInFarShadowMap), true, 1);
    type.add(P::kTypeBool, "Do not motion blur", "doNotMotionBlur", ENTITY_MEMBER_OFFSET(CProp, m_bDoNotMotionBlur),
             true, 1);
  }
  OstrelVirtualMachine::exportClass("CProp", "CActor", sizeof(CProp));
}

CProp::CProp() { m_oModelInstance.setModelName(kPropDefaultModel); }

CProp::~CProp() { destroyGeomContainers(); }

// Emptying the list after the deletes lets setup and the destructor both call this, in any order
// and repeatedly. Null slots are fine for delete.
void CProp::destroyGeomContainers() {
  for (int i = 0; i < m_apoGeomContainers.n(); ++i) delete m_apoGeomContainers[i];
  m_apoGeomContainers.n(0);
}

// The first table row found anywhere in the name wins, not the earliest suffix: "A_SPHERE_BOX"
// gives a box because the box row is tried first. A null name or one without a match also gives a
// box.
EGeomType CProp::collisionKindFromName(const char* name) {
  struct SKindByName {
    const char* underscore;
    const char* dot;
    EGeomType kind;
  };
  static const SKindByName kinds[] = {{"_BOX", ".BOX", eGeomTypeBox},
                                      {"_SPHERE", ".SPHERE", eGeomTypeSphere},
                                      {"_CYLINDER", ".CYLINDER", eGeomTypeCylinder},
                                      {"_CAPSULE", ".CAPSULE", eGeomTypeCapsule}};
  if (!name) return eGeomTypeBox;
  for (const SKindByName& k : kinds)
    if (stristr(name, k.underscore) || stristr(name, k.dot)) return k.kind;
  return eGeomTypeBox;
}

bool CProp::setup(String& error, CStrList& warnings) {
  // Setup may run again on the same prop, so geoms from an earlier run are freed before the new
  // model is cached.
  destroyGeomContainers();
  if (!CActor::setup(error, warnings) || !m_oModelInstance.cache(error, warnings, false)) return false;
  setActorFlags(kFlagListedForRendering);
  setBoundingBox(m_oModelInstance.getBoundingBox());
  if (m_bUseCollisionParts) {
    if (!createGeoms(error, warnings)) {
      // The prop stays, without geoms; the reason stays in the error for the level's log.
      m_bUseCollisionParts = false;
      return true;
    }
    // New geoms need a world pose before the prop is flagged as colliding; setPos repeats this on
    // later moves.
    updateGeoms();
    m_actorFlags |= kFlagCollides;
  }
  // Starting with both positions equal keeps the initial placement from looking like movement.
  m_vecPreviousPos = m_vecWorldPosition;
  return true;
}

bool CProp::createGeoms(String& error, CStrList& warnings) {
  CModel* model = m_oModelInstance.getModelPtr();
  if (!model || model->collisionPartCount <= 0) {
    error.printf("Model '%s' does not have any collision parts. Turn off 'Use Collision Parts' flag.",
                 m_oModelInstance.getModelName());
    return false;
  }
  m_apoGeomContainers.n(model->collisionPartCount);
  // All slots are nulled before any is filled, because a failure part way returns at once and
  // destroyGeomContainers later deletes every slot.
  for (int i = 0; i < model->collisionPartCount; ++i) m_apoGeomContainers[i] = nullptr;
  for (int i = 0; i < model->collisionPartCount; ++i) {
    m_apoGeomContainers[i] = addCollisionGeom(i, error, warnings);
    if (!m_apoGeomContainers[i]) return false;
  }
  return true;
}

CGeomContainer* CProp::addCollisionGeom(int i, String& error, CStrList& warnings) {
  CModel* model = m_oModelInstance.getModelPtr();
  if (i < 0 || !model) return nullptr;
  // Collision parts are numbered after the render parts: with 3 render parts, collision part 1 is
  // model part 4.
  const int part = model->getRenderPartCount() + i;
  const char* partName = model->partNames ? model->partNames[part] : "";
  const EGeomType kind = collisionKindFromName(partName);
  // This is a copy, so the padding below does not alter the model's own box.
  CBoundingBox3D box = model->getPartBoundingBox(part);
  float* extentsMin[3] = {&box.min.x, &box.min.y, &box.min.z};
  float* extentsMax[3] = {&box.max.x, &box.max.y, &box.max.z};
  for (int axis = 0; axis < 3; ++axis) {
    const float extent = *extentsMax[axis] - *extentsMin[axis];
    if (extent >= kPropMinGeomExtent) continue;
    // Thin axes grow equally on both sides up to the minimum. An extent of 0.02 gives a grow of
    // 0.08, so 0 to 0.02 becomes -0.08 to 0.10, with the centre still at 0.01.
    const float grow = (kPropMinGeomExtent - extent) * 0.5f;
    *extentsMin[axis] -= grow;
    *extentsMax[axis] += grow;
  }
  CGeomContainer* container = new (std::nothrow) CGeomContainer;
  if (!container) GTFO("CProp::addCollisionGeom - Out of memory");
  char geomError[kGeomErrorTextSize] = "";
  CVector centre;
  if (!container->setup(model, nullptr, 0.0f, kind, box, kPropGeomCategory, kPropGeomCollideMask, &centre,
                        geomError)) {
    // The container is not in the list yet, so it has to be deleted here.
    delete container;
    error.printf("CProp::addCollisionGeom: %s - adding part: %ss", geomError, partName);
    return nullptr;
  }
  container->setActor(this);
  return container;
}

// Poses each geom from its part's matrix at the model's current frame followed by the actor's
// transform; the multiplication order matters. The unpadded box serves for the centre because
// padding is symmetrical. Without a model there is nothing to place, which counts as success.
bool CProp::updateGeoms() {
  CModel* model = m_oModelInstance.getModelPtr();
  if (!model) return true;
  CXForm bodyToWorld;
  getLocalToWorld(bodyToWorld);
  for (int i = 0; i < m_apoGeomContainers.n(); ++i) {
    CGeomContainer* container = m_apoGeomContainers[i];
    if (!container) continue;
    const int part = model->getRenderPartCount() + i;
    const CXForm partToWorld = model->getPartToWorldMatrix(part, m_oModelInstance.getCurrentFrame()) * bodyToWorld;
    const CBoundingBox3D& box = model->getPartBoundingBox(part);
    container->setPosition(((box.min + box.max) * 0.5f) * partToWorld);
    CMatrix rotation;
    partToWorld.extractDirMatrix_L2P(rotation);
    container->setRotation(rotation);
  }
  return true;
}

void CProp::setPos(const CVector* position, const CMatrix* rotation) {
  // The old position has to be saved before the base class moves the actor, and the geoms updated
  // after it, since they read the new transform.
  m_vecPreviousPos = m_vecWorldPosition;
  CActor::setPos(position, rotation);
  if (m_bUseCollisionParts) updateGeoms();
}

void CProp::onEnabled(bool bEnabled) {
  CActor::onEnabled(bEnabled);
  if (!m_bUseCollisionParts) return;
  for (int i = 0; i < m_apoGeomContainers.n(); ++i) {
    if (!m_apoGeomContainers[i]) continue;
    if (bEnabled) m_apoGeomContainers[i]->enable();
    else m_apoGeomContainers[i]->disable();
  }
}

bool CProp::collideWithMe(CCollisionInfo& info) {
  // This test goes against the model instance's collision meshes, not the geom containers.
  if (m_bUseCollisionParts) return collideWithMyModelCollisionMeshes(info, m_oModelInstance);
  return CActor::collideWithMe(info);
}

// Each angle without its facing flag is put back to the actor's own, and bank is always the
// actor's. With only the heading flag, an own heading of 90 and pitch of 10, and a camera
// direction of 30 and -20, the result is heading 30, pitch 10.
CMatrix CProp::drawingOrientation(const CVector& camera) const {
  if (!(m_nPropFlags & (kPropFaceCameraHeading | kPropFaceCameraPitch))) return m_orientationMatrix;
  CEulerAngles angles = delta2Orient(camera - m_vecWorldPosition);
  if (!(m_nPropFlags & kPropFaceCameraHeading)) angles.heading = m_oOrientation.heading;
  if (!(m_nPropFlags & kPropFaceCameraPitch)) angles.pitch = m_oOrientation.pitch;
  angles.bank = m_oOrientation.bank;
  CMatrix m;
  m.genMatrix(angles);
  return m;
}

CDisplayListNode* CProp::addToDisplayList(CDisplayList& list) {
  int flags = m_oModelInstance.getDisplayListFlags();
  // Without the prop's flag the shadow bit is stripped. With it, the bit is added only for a model
  // with opaque parts whose actor casts shadows; otherwise the model's own bit stands.
  if (!(m_nPropFlags & kPropCastsShadows)) flags &= ~kPropShadowBit;
  else if ((flags & kPropOpaqueBit) && getCastShadows()) flags |= kPropShadowBit;
  if (m_bRenderInFarShadowMap) flags |= kPropFarShadowBit;
  if (m_bDoNotMotionBlur) flags |= kPropNoMotionBlurBit;
  // Without a view the prop's own position stands in for the camera.
  const CVector camera = list.m_poView ? list.m_poView->m_vPosition : m_vecWorldPosition;
  // The transform set here must be undone by instanceRestore on every way out, including the early
  // return.
  list.instance(m_vecWorldPosition, drawingOrientation(camera));
  const int result = list.checkBox(getBoundingBox(), flags);
  if ((result & kPropSceneBits) == 0) {
    list.instanceRestore();
    return nullptr;
  }
  setLastVisibleFrame(gFrameNumber);
  CDisplayListNode* first = nullptr;
  // Opaque and translucent parts are added separately, each without the other's bit: a result of
  // 0x7 passes 0x5 here and 0x6 below.
  if (result & kPropOpaqueBit) {
    SModelRenderOptions opaque;
    opaque.renderTransparent = false;
    first = m_oModelInstance.addToDisplayListNoTrivialReject(list, result & ~kPropTranslucentBit, this, opaque);
  }
  if (result & kPropTranslucentBit) {
    SModelRenderOptions translucent;
    translucent.renderOpaque = false;
    CDisplayListNode* second =
        m_oModelInstance.addToDisplayListNoTrivialReject(list, result & ~kPropOpaqueBit, this, translucent);
    // The caller gets the opaque node when there is one, otherwise the translucent one.
    if (first == nullptr) first = second;
  }
  list.instanceRestore();
  return first;
}

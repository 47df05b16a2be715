/*
 * Moves the bones of a deformable model by simulation: a cloth, a soft body, or both, as
 * hasClothSim and hasSoftBodySim choose. setup caches the models, loads each simulation from a
 * file named after the model and finds the camera path; startProcessing then starts the soft body.
 * Each frame process pulls a bone along the path, blows and steps the cloth, and steps the soft
 * body, whose movement can carry the actor along through setPos. Hits push the simulations in
 * getHurt, and collideWithMe tests queries against the soft body's bones or else the model.
 */
#include "actors/BoneSimActor.h"

#include "actors/CameraPathActor.h"
#include "anim/DeformableModel.h"
#include "anim/ClothSim.h"
#include "anim/Skeleton.h"
#include "collision/CollisionInfo.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "game/flow/DamageInfo.h"
#include "io/Path.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/SoftBody.h"
#include "physics/core/CollisionKernel.h"
#include "render/DisplayList.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

int CBoneSimActorBase::fileVersion = 1;

namespace {

const char* const kBoneSimDefaultModel = "placeholder.dfm";
const int kBoneSimCollidesFlag = 0x4;
// The same value as the flag above, but this one is a bit of the display list's flags, not of
// m_actorFlags.
const int kBoneSimShadowPassFlag = 0x4;
// Soft-body collide bits kept when the actor collides with the level set only.
const unsigned kBoneSimSetOnlyCollideBits = 3u;
// The cloth keeps above the world's ground, which setup puts at the actor's height.
const int kBoneSimClothWorldGround = 2;
// Damping of the dragged bone's velocity per second, and the longest step it damps for.
const float kBoneSimDragDamping = 15.0f;
// Without this limit a long frame would turn the velocity round: at 15 per second the factor 1 -
// 15 * dt falls below 0 once dt passes 1/15. Capped at 1/30 it stays at 0.5 or more.
const float kBoneSimDragLongestStep = 1.0f / 30.0f;
// The soft body's push by a hit: radius and force, for ordinary and hard hits.
const float kBoneSimHitRadius = 1.0f;
const float kBoneSimHitForce = 2.5f;
const float kBoneSimHardHitRadius = 2.0f;
const float kBoneSimHardHitForce = 5.0f;

// Collision purposes the actor never blocks, and those it answers without a soft body.
const int kBoneSimPurposeGeneral = 0;
const int kBoneSimPurposeLineOfSight = 1;
const int kBoneSimPurposeWeapon = 2;
const int kBoneSimPurposeCamera = 4;
const int kBoneSimPurposeShot = 5;
const int kBoneSimPurposeFurther = 12;

// The pose handed to the shadow model each frame.
SPoseBone boneSimShadowPose[CSkeleton::kMaxBones];

CVector boneSimBodyPosition(dxBody* body) {
  const float* p = BodyGetPosition(body);
  return CVector(p[0], p[1], p[2]);
}

CBoneSimActorBase* boneSimThis(const COstrelArguments& args, const char* method) {
  return args.thisEntity<CBoneSimActorBase>(0, "CBoneSimActorBase", method);
}

// Block: object, wind velocity.
void CBoneSimActorBase_setMaxWind_proxy(void* block) {
  COstrelArguments args(block);
  if (CBoneSimActorBase* a = boneSimThis(args, "setMaxWind")) a->setMaxWind(args.vector(4));
}
void CBoneSimActorBase_setMinWind_proxy(void* block) {
  COstrelArguments args(block);
  if (CBoneSimActorBase* a = boneSimThis(args, "setMinWind")) a->setMinWind(args.vector(4));
}
// Block: object, bone index.
void CBoneSimActorBase_followCameraPath_proxy(void* block) {
  COstrelArguments args(block);
  if (CBoneSimActorBase* a = boneSimThis(args, "followCameraPath")) a->followCameraPath(args.integer(4));
}
void CBoneSimActorBase_stopFollowingCameraPath_proxy(void* block) {
  COstrelArguments args(block);
  if (CBoneSimActorBase* a = boneSimThis(args, "stopFollowingCameraPath")) a->stopFollowingCameraPath();
}

}  // namespace

CEntityClassType& CBoneSimActorBase::registryEntry() {
  // No factory: the game places its subclass.
  static CEntityClassType type("CBoneSimActorBase", nullptr, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CBoneSimActorBase), nullptr);
  return type;
}

void CBoneSimActorBase::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  const int nameSize = CDeformableModelInstance::kModelNameSize;
  type.add(P::kTypeDFMInstance, "Model file", "modelInstance", ENTITY_MEMBER_OFFSET(CBoneSimActorBase, modelInstance),
           true, nameSize);
  type.add(P::kTypeDFMInstance, "Shadow model file", "shadowModelInstance",
           ENTITY_MEMBER_OFFSET(CBoneSimActorBase, shadowModelInstance), true, nameSize);
  type.add(P::kTypeInt, "Has cloth sim ?", "hasClothSim", ENTITY_MEMBER_OFFSET(CBoneSimActorBase, hasClothSim), true,
           4);
  type.add(P::kTypeInt, "Has softbody sim ?", "hasSoftBodySim",
           ENTITY_MEMBER_OFFSET(CBoneSimActorBase, hasSoftBodySim), true, 4);
  type.add(P::kTypeBool, "Collides with other actors", "collideWithActors",
           ENTITY_MEMBER_OFFSET(CBoneSimActorBase, collideWithActors), true, 1);
  type.add(P::kTypeBool, "Render shadows?", "rendersShadow", ENTITY_MEMBER_OFFSET(CBoneSimActorBase, rendersShadow),
           true, 1);
  type.add(P::kTypeBool, "Collide with self", "selfCollision", ENTITY_MEMBER_OFFSET(CBoneSimActorBase, selfCollision),
           true, 1);
  type.add(P::kTypeBool, "Collide with set only", "collideWithSetOnly",
           ENTITY_MEMBER_OFFSET(CBoneSimActorBase, collideWithSetOnly), true, 1);
  type.add(P::kTypeHActor, "Camera path", "hCameraPath", ENTITY_MEMBER_OFFSET(CBoneSimActorBase, hCameraPath), true,
           sizeof(CEntityHandle<CActor>));
  type.add(P::kTypeBool, "Delete at end of path", "deleteAtEndOfPath",
           ENTITY_MEMBER_OFFSET(CBoneSimActorBase, deleteAtEndOfPath), true, 1);
}

void CBoneSimActorBase::initClass(CEntityClassTypeRegistry* registry) {
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) initProperties(type);
  OstrelVirtualMachine::exportClass("CBoneSimActorBase", "CActor", sizeof(CBoneSimActorBase));
  static const SOstrelNativeExport natives[] = {
      {"void setMaxWind(vector windVelocity)", CBoneSimActorBase_setMaxWind_proxy},
      {"void setMinWind(vector windVelocity)", CBoneSimActorBase_setMinWind_proxy},
      {"void followCameraPath(int boneIndex)", CBoneSimActorBase_followCameraPath_proxy},
      {"void stopFollowingCameraPath()", CBoneSimActorBase_stopFollowingCameraPath_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CBoneSimActorBase", natives);
}

CBoneSimActorBase::CBoneSimActorBase()
    : hasClothSim(0),
      hasSoftBodySim(1),
      collideWithActors(false),
      rendersShadow(true),
      selfCollision(false),
      collideWithSetOnly(false),
      deleteAtEndOfPath(true),
      m_poClothSim(nullptr),
      m_poSoftBodySim(nullptr),
      m_vecMaxWind(0.0f, 0.0f, 0.0f),
      m_vecMinWind(0.0f, 0.0f, 0.0f),
      m_poResolvedPath(nullptr),
      m_nFollowedBone(0),
      m_fPathTime(0.0f),
      m_bFollowing(false) {
  modelInstance.setModelName(kBoneSimDefaultModel);
}

CBoneSimActorBase::~CBoneSimActorBase() {
  delete m_poClothSim;
  delete m_poSoftBodySim;
}

// ---- Set-up ------------------------------------------------------------------------------

bool CBoneSimActorBase::setup(String& error, CStrList& warnings) {
  // Each step may end the set-up with false. The order matters: the simulations are set up from
  // modelInstance, so it is cached and put into its animation first.
  if (!CActor::setup(error, warnings) || !modelInstance.cache(error, warnings, false)) return false;
  if (hasShadowModel() && !shadowModelInstance.cache(error, warnings, false)) return false;
  // The model rests in its second animation until the simulation takes its bones.
  const CSkeleton* skeleton = modelInstance.getSkeletonPtr();
  if (!skeleton || skeleton->getAnimationCount() < 2) {
    error.printf("CBoneSimActorBase::setup - model '%s' has no skeleton with a second animation",
                 modelInstance.getModelName());
    return false;
  }
  modelInstance.setAnimation(1, 0.0f, 0.0f, 0);
  if (hasClothSim && !setupClothSim(error)) return false;
  if (hasSoftBodySim && !setupSoftBodySim(error)) return false;
  m_actorFlags |= kBoneSimCollidesFlag;
  // Wind set before the set-up is lost here, so scripts must set it afterwards.
  m_vecMaxWind = CVector(0.0f, 0.0f, 0.0f);
  m_vecMinWind = CVector(0.0f, 0.0f, 0.0f);
  setBoundingBox(*modelInstance.getGoodBoundingBox());
  // An empty handle or an actor of another type leaves null, and followCameraPath then does
  // nothing.
  m_poResolvedPath = dynamic_cast<CCameraPathActor*>(hCameraPath.ptr());
  return true;
}

bool CBoneSimActorBase::setupClothSim(String& error) {
  if (!m_poClothSim) m_poClothSim = new (std::nothrow) CClothSim;
  if (!m_poClothSim) GTFO("CCharacter::setup - Out of memory allocating cloth sim");
  char name[kMaxPath];
  std::snprintf(name, sizeof(name), "%s", modelInstance.getModelName());
  // The simulation file shares the model's name: placeholder.dfm leads to placeholder.jug.
  changeExtension(name, ".jug");
  if (!m_poClothSim->load(name, error)) return false;
  if (!m_poClothSim->setup(&modelInstance, error)) {
    hasClothSim = 0;
    return false;
  }
  m_poClothSim->setWorldGroundHeight(m_vecWorldPosition.y);
  return true;
}

bool CBoneSimActorBase::setupSoftBodySim(String& error) {
  if (!m_poSoftBodySim) m_poSoftBodySim = new (std::nothrow) CSoftBodySim;
  if (!m_poSoftBodySim) GTFO("CBoneSimActorBase::setup - Out of memory alloc soft body sim");
  char name[kMaxPath];
  std::snprintf(name, sizeof(name), "%s", modelInstance.getModelName());
  // Soft body files are looked up without the model's leading directory skeletal and with the
  // extension .sbs.
  removeLeadingDirectory(name, "skeletal");
  changeExtension(name, ".sbs");
  if (!m_poSoftBodySim->load(name, error)) {
    // The object stays allocated after a failure; the cleared flag is what keeps onEnabled,
    // startProcessing and the other methods that test it from using it.
    hasSoftBodySim = 0;
    return false;
  }
  if (!selfCollision) m_poSoftBodySim->setSelfCollide(false);
  m_poSoftBodySim->setCollideWithHero(true);
  if (!m_poSoftBodySim->setup(modelInstance, error, nullptr, nullptr)) {
    hasSoftBodySim = 0;
    return false;
  }
  // The mask is applied after the set-up here and again after each start in startSoftBody; both
  // places must stay in step.
  if (collideWithSetOnly) m_poSoftBodySim->maskCollideBits(kBoneSimSetOnlyCollideBits, 0u);
  return true;
}

// ---- Life --------------------------------------------------------------------------------

void CBoneSimActorBase::onEnabled(bool bEnabled) {
  if (m_poSoftBodySim && hasSoftBodySim) m_poSoftBodySim->setCollideWithHero(bEnabled);
  CActor::onEnabled(bEnabled);
}

void CBoneSimActorBase::startSoftBody() {
  // Callers check m_poSoftBodySim first; it is used here without a test. The body is started with
  // the actor's present position and orientation.
  m_poSoftBodySim->startSBS(this, modelInstance, &m_vecWorldPosition, &m_orientationMatrix, nullptr, nullptr, false);
  if (collideWithSetOnly) m_poSoftBodySim->maskCollideBits(kBoneSimSetOnlyCollideBits, 0u);
}

void CBoneSimActorBase::startProcessing() {
  CActor::startProcessing();
  if (m_poSoftBodySim && hasSoftBodySim) startSoftBody();
}

void CBoneSimActorBase::stopProcessing(EStopProcessingReason reason) {
  CActor::stopProcessing(reason);
  if (m_poSoftBodySim && hasSoftBodySim) m_poSoftBodySim->stopSBS();
}

dxBody* CBoneSimActorBase::getODEBody(CVector* point) {
  if (!m_poSoftBodySim || !hasSoftBodySim || !point) return nullptr;
  return m_poSoftBodySim->getClosestBodyToPoint(*point);
}

CVector CBoneSimActorBase::getInertialVelocity() {
  // The first bone stands for the whole soft body; with no bone or no body on it the velocity is
  // zero.
  if (!m_poSoftBodySim || !hasSoftBodySim || m_poSoftBodySim->getBoneCount() == 0) return kZeroVector;
  dxBody* body = m_poSoftBodySim->getBone(0)->m_poBody;
  if (!body) return kZeroVector;
  const float* v = BodyGetLinearVel(body);
  return CVector(v[0], v[1], v[2]);
}

float CBoneSimActorBase::getMass() {
  return m_poSoftBodySim && hasSoftBodySim ? m_poSoftBodySim->getMass(true) : 0.0f;
}

void CBoneSimActorBase::setPos(const CVector* position, const CMatrix* rotation) {
  CActor::setPos(position, rotation);
  // stepSoftBody also moves the actor through here, so a cloth is pumped whenever a soft body
  // carries it along.
  if (m_poClothSim && hasClothSim) m_poClothSim->pump();
}

// ---- Per frame ---------------------------------------------------------------------------

void CBoneSimActorBase::process(float dt) {
  if (m_bFollowing) followPath(dt);
  // Its bones move though the actor may hang where it is.
  if (m_poClothSim && hasClothSim) {
    blowCloth(dt);
    vNoteAct(eActMoved);
  }
  // A soft body at rest is left out, which also keeps its box, its shadow pose and the actor's
  // place as they were.
  if (m_poSoftBodySim && hasSoftBodySim && !m_poSoftBodySim->isSBSAtRest()) {
    stepSoftBody(dt);
    vNoteAct(eActMoved);
  }
  positionAttachedActors();
}

void CBoneSimActorBase::blowCloth(float dt) {
  // Each axis is drawn on its own between the two winds: minimum 0, maximum 4 and a draw of 0.25
  // give 1 on that axis.
  const CVector span = m_vecMaxWind - m_vecMinWind;
  // Three separate statements fix the order of the draws; as arguments of one call they could be
  // evaluated in any order.
  const float rx = fRandUnit();
  const float ry = fRandUnit();
  const float rz = fRandUnit();
  const CVector gust = m_vecMinWind + CVector(span.x * rx, span.y * ry, span.z * rz);
  CVector wind(0.0f, 0.0f, 0.0f);
  if (gGameBase && gGameBase->getWindVel(m_vecWorldPosition, &wind)) {
    const CVector force = wind * dt;
    if (force.x != 0.0f || force.y != 0.0f || force.z != 0.0f) m_poClothSim->applyForceToSystem(force);
  }
  const CVector gustForce = gust * dt;
  if (gustForce.x != 0.0f || gustForce.y != 0.0f || gustForce.z != 0.0f) m_poClothSim->applyForceToSystem(gustForce);
  CVector noMovement(0.0f, 0.0f, 0.0f);
  m_poClothSim->process(dt, &modelInstance, &noMovement, &m_vecWorldPosition, &m_orientationMatrix,
                        kBoneSimClothWorldGround);
  setBoundingBox(*modelInstance.getGoodBoundingBox());
}

void CBoneSimActorBase::stepSoftBody(float dt) {
  m_poSoftBodySim->processBonesim(dt, modelInstance, nullptr, &m_vecWorldPosition, &m_orientationMatrix);
  recomputeBoundingBox();
  if (hasShadowModel() && shadowModelInstance.getModelPtr()) {
    // The pose buffer is shared by all actors of this class, so it is filled and handed on without
    // anything in between.
    modelInstance.getPose(boneSimShadowPose);
    shadowModelInstance.setPose(boneSimShadowPose, nullptr);
  }
  // A soft body hanging from the world keeps the actor at its anchor: the bones it leaves
  // to the model (the hook, a figure's hips and legs) are drawn from the actor's place, and
  // following the first simulated bone would carry them off the anchor they hang from.
  if (m_poSoftBodySim->isHungFromWorld()) return;
  const CVector delta = m_orientationMatrix.xformB2I(m_poSoftBodySim->getDelta());
  const CVector moved = m_vecWorldPosition + delta;
  setPos(&moved, nullptr);
}

void CBoneSimActorBase::recomputeBoundingBox() {
  // Builds the box in the actor's axes from the bounds of the bones' geoms. Bones without a geom
  // are skipped, and if none has one the old box stays.
  if (!m_poSoftBodySim || m_poSoftBodySim->getBoneCount() == 0) return;
  bool bAny = false;
  CBoundingBox3D box;
  for (int i = 0; i < m_poSoftBodySim->getBoneCount(); ++i) {
    dxGeom* geom = m_poSoftBodySim->getBone(i)->m_poGeom;
    if (!geom) continue;
    // The geom computes its bounds lazily: the flag marks them as out of date, and clearing it
    // saves the next reader the work.
    if (geom->m_nFlags & GEOM_AABB_BAD) {
      geom->computeAABB();
      geom->m_nFlags &= ~GEOM_AABB_BAD;
    }
    const CVector corners[2] = {CVector(geom->m_aabb[0], geom->m_aabb[2], geom->m_aabb[4]),
                                CVector(geom->m_aabb[1], geom->m_aabb[3], geom->m_aabb[5])};
    for (const CVector& corner : corners) {
      const CVector local = m_orientationMatrix.xformI2B(corner - m_vecWorldPosition);
      // The first corner founds the box; adding to a default box instead could pull in a point
      // that no bone reaches.
      if (!bAny) {
        box = CBoundingBox3D(local, local);
        bAny = true;
      } else {
        box.add(local);
      }
    }
  }
  if (bAny) setBoundingBox(box);
}

// ---- Camera path -------------------------------------------------------------------------

void CBoneSimActorBase::followCameraPath(int boneIndex) {
  // A call while already following is ignored, so it cannot set the path time back in mid-path.
  if (!m_poResolvedPath || !m_poSoftBodySim || !hasSoftBodySim || m_bFollowing) return;
  if (boneIndex < 0 || boneIndex >= m_poSoftBodySim->getBoneCount()) return;
  m_nFollowedBone = boneIndex;
  m_bFollowing = true;
  m_fPathTime = 0.0f;
  // The soft body is started anew, at the actor's place, for the ride.
  startSoftBody();
}

void CBoneSimActorBase::followPath(float dt) {
  // The bone index was checked when the ride began, but the count is tested again before getBone
  // uses it.
  if (!m_poResolvedPath || !m_poSoftBodySim || m_nFollowedBone >= m_poSoftBodySim->getBoneCount()) {
    m_bFollowing = false;
    return;
  }
  const float length = m_poResolvedPath->getTotalTime();
  m_fPathTime += dt;
  const CVector target = m_poResolvedPath->getWPosForTime(m_fPathTime);
  if (dxBody* body = m_poSoftBodySim->getBone(m_nFollowedBone)->m_poBody) {
    const CVector d = target - boneSimBodyPosition(body);
    const float distance = d.length();
    // The pull is the mass times the scalar squared times s, along the unit vector to the target.
    // s is dt, or the distance if that is smaller, so the pull fades near the target: at a dt of
    // 0.033 and 0.01 away, s is 0.01.
    const float s = std::min(dt, distance);
    // At 60 frames a second the factor is 1 - 15 / 60 = 0.75. Damping the old velocity keeps the
    // pulls of many frames from adding up without limit.
    const float damping = 1.0f - kBoneSimDragDamping * std::min(dt, kBoneSimDragLongestStep);
    const float* v = BodyGetLinearVel(body);
    BodySetLinearVel(body, v[0] * damping, v[1] * damping, v[2] * damping);
    if (distance > 0.0f) {
      const float half = gPhysics->getImpulseScalar2();
      const CVector force = d * (m_poSoftBodySim->getMass(true) * half * half * s / distance);
      BodyAddForce(body, force.x, force.y, force.z);
    }
  }
  if (m_fPathTime > length) {
    // The actor is disabled through the game, not freed; otherwise only the pull ends and the soft
    // body goes on being simulated.
    if (deleteAtEndOfPath) {
      if (gGameBase) gGameBase->enableActor(this, false);
    } else {
      m_bFollowing = false;
    }
  }
}

// ---- Hits and queries --------------------------------------------------------------------

bool CBoneSimActorBase::getHurt(SDamageInfo& damage) {
  // A repeated attack pushes with no strength; the caller's record, which other victims
  // may still read, keeps its own.
  float strength = damage.strength;
  if (gGameBase && !gGameBase->actorDamagedByAttack(this, damage.attackId)) strength = 0.0f;
  const CVector& hit = damage.collisionNotify.m_result.m_vecPoint;
  if (m_poClothSim && hasClothSim) {
    // Cloth forces at a location are given in the actor's axes, so both the point and the velocity
    // are turned from the world's.
    const CVector force = m_orientationMatrix.xformI2B(damage.collisionNotify.m_vecPointVelocity);
    m_poClothSim->applyForceToLocation(m_orientationMatrix.xformI2B(hit - m_vecWorldPosition), force);
  }
  if (m_poSoftBodySim && hasSoftBodySim) {
    // Strength only chooses between the two pushes. A repeated attack, at 0, thus still gives the
    // ordinary one, force 2.5 within a radius of 1.
    const bool bHard = strength > kHardHitStrength;
    const float radius = bHard ? kBoneSimHardHitRadius : kBoneSimHitRadius;
    const float push = bHard ? kBoneSimHardHitForce : kBoneSimHitForce;
    CVector direction = hit - damage.wSourceOfDamage;
    const float length = direction.length();
    // Points from the source of the damage to the hit, with the length of push: an offset of 0, 0,
    // 5 becomes 0, 0, 2.5 for an ordinary hit. A source at the hit point gives no direction and no
    // force.
    direction = length > 0.0f ? direction * (push / length) : CVector(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < m_poSoftBodySim->getBoneCount(); ++i) {
      dxBody* body = m_poSoftBodySim->getBone(i)->m_poBody;
      if (!body || (boneSimBodyPosition(body) - hit).length() > radius) continue;
      // A body may have been put to sleep while at rest, so it is woken before the force is added.
      BodyEnable(body);
      BodyAddExternalForceAtPos(body, direction.x, direction.y, direction.z, hit.x, hit.y, hit.z);
      // Only a pushed bone reports damage; a hit on the cloth alone leaves the field as it was.
      damage.damageTaken = true;
    }
  }
  return true;
}

bool CBoneSimActorBase::collideWithMe(CCollisionInfo& info) {
  const int purpose = info.m_nPurpose;
  const bool bSoftBody = m_poSoftBodySim && hasSoftBodySim;
  if (purpose == kBoneSimPurposeCamera || purpose == kBoneSimPurposeLineOfSight ||
      purpose == kBoneSimPurposeFurther)
    return false;
  if (purpose == kBoneSimPurposeGeneral && !bSoftBody) return false;
  // Matters only to an actor without a soft body: unless it collides with other actors, a query
  // that has a source actor gets through, save for shots and weapons.
  if (info.m_poSourceActor && !collideWithActors && !bSoftBody && purpose != kBoneSimPurposeShot &&
      purpose != kBoneSimPurposeWeapon)
    return false;
  if (bSoftBody) {
    bool bHit = false;
    for (int i = 0; i < m_poSoftBodySim->getBoneCount(); ++i) {
      if (!m_poSoftBodySim->collideWithPart(info, i)) continue;
      bHit = true;
      // A query content with any hit stops at the first bone; others go on through the rest.
      if (info.m_bAnyHit) break;
    }
    return bHit;
  }
  return collideWithMySkeletalModel(info, modelInstance);
}

// ---- Drawing -----------------------------------------------------------------------------

CDisplayListNode* CBoneSimActorBase::addToDisplayList(CDisplayList& displayList) {
  // Every way out must undo this with instanceRestore.
  instance(displayList);
  const int flags = displayList.checkBox(getBoundingBox(), modelInstance.getDisplayListFlags());
  // With no flags the shadow is left out as well.
  if (flags == 0) {
    displayList.instanceRestore();
    return nullptr;
  }
  if (rendersShadow && getCastShadows()) {
    CDeformableModelInstance& caster = hasShadowModel() ? shadowModelInstance : modelInstance;
    caster.addToDisplayListNoTrivialReject(displayList, kBoneSimShadowPassFlag, this, SDeformableModelRenderOptions());
  }
  // The shadow bit is taken out here even if no shadow was drawn, so a caster is not entered twice
  // and rendersShadow off means none at all.
  modelInstance.addToDisplayListNoTrivialReject(displayList, flags & ~kBoneSimShadowPassFlag, this,
                                                SDeformableModelRenderOptions());
  displayList.instanceRestore();
  return nullptr;
}

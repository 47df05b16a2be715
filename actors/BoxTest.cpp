/*
 * Runs a field of rigid bodies as one actor. setup caches the models and calls setupStuff, which
 * fills one array of records, each with a physics body, its geoms and its spawn point. Processing,
 * hits, queries and drawing all walk that array and read positions straight from the bodies, while
 * the actor itself stays put. process first refits the local bounds that queries and drawing
 * reject against. The script natives only set static gravity state, which process turns into world
 * gravity, so one rig's state is shared with the others.
 */
#include "actors/BoxTest.h"

#include "collision/CollisionInfo.h"
#include "collision/ScratchCollisionInfo.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "game/flow/DamageInfo.h"
#include "physics/Body.h"
#include "physics/BodyRotation.h"
#include "physics/GeomContainer.h"
#include "physics/Physics.h"
#include "physics/core/PrimitiveConvex.h"
#include "platform/sound/HSoundInstance.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "render/Model.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"
#include "world/PortalSet.h"
#include "world/Room.h"

#include <cmath>
#include <new>

int CBoxTest::fileVersion = 1;
const char* const CBoxTest::kGravityShiftSoundName1 = "levels/0physics_demo2/gravity_pull_1";
const char* const CBoxTest::kGravityShiftSoundName2 = "levels/0physics_demo2/gravity_pull_2";
// Static, like the gravity of the one physics world it drives: a script call on one rig changes
// the swing for all of them.
int CBoxTest::gravityHack = 0;
int CBoxTest::gravityDir = 0;
float CBoxTest::gravityAngle = 0.0f;

namespace {

const float kBoxTestGravity = 32.0f;
const float kBoxTestMassPounds = 32.0f;
const unsigned kBoxTestCategory = 4;
const unsigned kBoxTestCollideMask = 0x95;
// Radians per second with dt in seconds, so a full turn takes 2 pi / 0.07, about 90 seconds.
const float kBoxTestSwingRate = 0.07f;
const float kBoxTestBoundsRadius = 10.0f;
// Weapon and shot queries use this one radius for all model kinds, whatever the real size of the
// model.
const float kBoxTestHitRadius = 1.0f;
// The query purposes that collideWithMe tells apart: camera and line of sight pass through, weapon
// and shot are tested against single bodies, and the rest meet the rig's bounding box.
const int kBoxTestQueryLineOfSight = 1;
const int kBoxTestQueryCamera = 4;
const int kBoxTestQueryWeapon = 2;
const int kBoxTestQueryShot = 5;
// The geom shapes of the model kinds: box, sphere, capsule, cylinder, rectangle.
const EGeomType kBoxTestShapes[CBoxTest::kModelKinds] = {eGeomTypeBox, eGeomTypeSphere, eGeomTypeCapsule,
                                                          eGeomTypeCylinder, eGeomTypeBox};

// The native is static, so the script's entity only has to resolve to a CBoxTest; which rig it is
// makes no difference.
void CBoxTest_messWithGravity_proxy(void* block) {
  COstrelArguments args(block);
  if (args.thisEntity<CBoxTest>(0, "CBoxTest", "messWithGravity")) CBoxTest::messWithGravity();
}
void CBoxTest_messWithGravity2_proxy(void* block) {
  COstrelArguments args(block);
  if (args.thisEntity<CBoxTest>(0, "CBoxTest", "messWithGravity2")) CBoxTest::messWithGravity2();
}
void CBoxTest_messWithGravity3_proxy(void* block) {
  COstrelArguments args(block);
  if (args.thisEntity<CBoxTest>(0, "CBoxTest", "messWithGravity3")) CBoxTest::messWithGravity3();
}

// Does nothing without a physics world. The destructor comes through here too, by way of
// freeBoxes.
void boxTestSetGravity(const CVector& g) {
  if (gPhysics && gPhysics->m_poWorld) gPhysics->setGravity(g);
}

// A box that goes more than a hundredth of a foot in the frame tumbles; less is a body
// settling.
bool bBoxTestTumbles(dxBody* body, float dt) {
  // Speed times dt is the distance covered in the frame. At 60 frames a second the limit of 0.01
  // is passed at a speed of 0.6.
  const float* v = BodyGetLinearVel(body);
  const float kStill = 0.01f;
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * dt > kStill;
}

}  // namespace

CEntityClassType& CBoxTest::registryEntry() {
  // Built on the first call, which also makes the CActor entry exist before this one refers to it.
  static CEntityClassType type("CBoxTest", &CBoxTest::create, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CBoxTest), nullptr);
  return type;
}

void CBoxTest::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  static const char* const labels[kModelKinds][2] = {{nullptr, "Box model"},
                                                    {"Use Sphere models", "Sphere model"},
                                                    {"Use Capsule models", "Capsule model"},
                                                    {"Use Cylinder models", "Cylinder model"},
                                                    {"Use Rectangle models", "Rectangle model"}};
  static const char* const tags[kModelKinds][2] = {{nullptr, "modelInstance"},
                                                  {"useSphereModels", "sphereModelInstance"},
                                                  {"useCapsuleModels", "capsuleModelInstance"},
                                                  {"useCylinderModels", "cylinderModelInstance"},
                                                  {"useRectangleModels", "rectangleModelInstance"}};
  // The switch and the model of kind k are addressed as array base plus k elements, so the labels,
  // the tags and both member arrays must keep the same order. Kind 2, for example, ties
  // "useCapsuleModels" to m_abUseModel[2]. Kind 0 gets no switch because the box model is used
  // regardless.
  for (int k = 0; k < kModelKinds; ++k) {
    if (k > 0)
      type.add(P::kTypeBool, labels[k][0], tags[k][0],
               ENTITY_MEMBER_OFFSET(CBoxTest, m_abUseModel) + static_cast<uintptr_t>(k) * sizeof(bool), true, 1);
    type.add(P::kTypeModelInstance, labels[k][1], tags[k][1],
             ENTITY_MEMBER_OFFSET(CBoxTest, m_aoModels) + static_cast<uintptr_t>(k) * sizeof(CModelInstance), true,
             CModelInstance::kModelNameSize);
  }
  type.add(P::kTypeInt, "Count", "boxCount", ENTITY_MEMBER_OFFSET(CBoxTest, m_nBoxCount), true, 4);
  type.add(P::kTypeVector, "Size", "size", ENTITY_MEMBER_OFFSET(CBoxTest, m_vecSize), true, 12);
  type.add(P::kTypeBool, "Respawn after falling", "respawnAfterFalling",
           ENTITY_MEMBER_OFFSET(CBoxTest, m_bRespawnAfterFalling), true, 1);
  type.add(P::kTypeFloat, "Distance from bottom to respawn", "distanceFromBottomToRespawn",
           ENTITY_MEMBER_OFFSET(CBoxTest, m_fDistanceFromBottomToRespawn), true, 4);
}

void CBoxTest::initClass(CEntityClassTypeRegistry* registry) {
  CEntityClassType& type = registryEntry();
  // Properties are added only when registerClass reports success; the script export below happens
  // either way.
  if (type.registerClass(registry)) initProperties(type);
  OstrelVirtualMachine::exportClass("CBoxTest", "CActor", sizeof(CBoxTest));
  static const SOstrelNativeExport natives[] = {{"void messWithGravity()", CBoxTest_messWithGravity_proxy},
                                                {"void messWithGravity2()", CBoxTest_messWithGravity2_proxy},
                                                {"void messWithGravity3()", CBoxTest_messWithGravity3_proxy}};
  OstrelVirtualMachine::exportNativeFunctions("CBoxTest", natives);
}

CBoxTest::CBoxTest()
    : m_nBoxCount(500), m_vecSize(20.0f, 100.0f, 20.0f), m_bRespawnAfterFalling(false),
      m_fDistanceFromBottomToRespawn(0.0f) {
  m_aoModels[0].setModelName("vimotest1.smf");
  for (int k = 1; k < kModelKinds; ++k) m_aoModels[k].setModelName("");
  for (bool& use : m_abUseModel) use = false;
  // The code treats kind 0 as in use without reading this switch; the value just keeps the array
  // consistent.
  m_abUseModel[0] = true;
  m_bCastShadows = true;
}

CBoxTest::~CBoxTest() { freeBoxes(); }

// Can be called at any time: with no array it returns at once, and afterwards the rig counts as
// empty. The checks for null matter after a failed setupStuff, whose later records still hold
// their default null members.
void CBoxTest::freeBoxes() {
  if (!m_paBoxes) return;
  for (int i = 0; i < m_nBoxes; ++i) {
    // The geoms were set up on the body, so they go before it.
    delete m_paBoxes[i].geoms;
    if (m_paBoxes[i].body) BodyDestroy(m_paBoxes[i].body);
    // Ends the effect of a swing, which may have left the world's gravity pointing sideways.
    boxTestSetGravity(CVector(0.0f, -kBoxTestGravity, 0.0f));
  }
  delete[] m_paBoxes;
  m_paBoxes = nullptr;
  m_nBoxes = 0;
}

bool CBoxTest::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // Models come before the bodies, because setupStuff takes the shapes' bounds from them. A kind
  // that is switched off is not cached.
  for (int k = 0; k < kModelKinds; ++k)
    if ((k == 0 || m_abUseModel[k]) && !m_aoModels[k].cache(error, warnings, false)) return false;
  if (!setupStuff()) {
    error.printf("CBoxTest::setup - %s could not set its bodies up", getName());
    return false;
  }
  m_actorFlags |= kFlagCollides;
  boxTestSetGravity(CVector(0.0f, -kBoxTestGravity, 0.0f));
  // The swing state is static, so setting up a rig also stops a swing that another one started.
  // The angle needs no reset here, since state 2 zeroes it.
  gravityHack = 0;
  m_aoGravitySounds[0].cache(kGravityShiftSoundName1);
  m_aoGravitySounds[1].cache(kGravityShiftSoundName2);
  return true;
}

bool CBoxTest::setupStuff() {
  freeBoxes();
  const int count = m_nBoxCount > 0 ? m_nBoxCount : 0;
  // One record is allocated even for a count of zero or less; m_nBoxes is then 0, so no loop
  // touches it.
  m_paBoxes = new (std::nothrow) CBox[count > 0 ? count : 1];
  if (!m_paBoxes) GTFO("CBoxTest::allocMemory - Out of it");
  m_nBoxes = count;
  // The kinds to draw from, packed together. With spheres and cylinders switched on the list is 0,
  // 1, 3, and a random index into it can't hit a kind that is off.
  int choices[kModelKinds];
  int nChoices = 0;
  bool bAnyOptional = false;
  for (int k = 0; k < kModelKinds; ++k) {
    if (k > 0 && !m_abUseModel[k]) continue;
    choices[nChoices++] = k;
    if (k > 0) bAnyOptional = true;
  }
  gRandomNumber = 0;
  const CBoundingBox3D& modelBox = m_aoModels[0].getModelPtr() ? m_aoModels[0].getBoundingBox() : CBoundingBox3D();
  // Half the diagonal of the box model, so that a box centred in the shrunken volume stays inside
  // at any rotation. A 2 x 2 x 2 model has a diagonal of 3.46 and gives a margin of 1.73.
  const float margin = m_aoModels[0].getModelPtr() ? (modelBox.max - modelBox.min).length() * 0.5f : 0.0f;
  for (int i = 0; i < m_nBoxes; ++i) {
    CBox& box = m_paBoxes[i];
    box.body = BodyCreate(gPhysics->m_poWorld);
    box.geoms = new (std::nothrow) CGeomContainer;
    if (!box.geoms) GTFO("CBoxTest::setup - Out of memory");
    const float mass = CPhysics::convertLbsToMass(kBoxTestMassPounds);
    box.kind = bAnyOptional ? choices[iRand(0, nChoices - 1)] : 0;
    CModelInstance& model = m_aoModels[box.kind];
    // Without a model the body gets a unit cube around its centre; it still takes part in the
    // physics but isn't drawn.
    const CBoundingBox3D bounds = model.getModelPtr() ? model.getBoundingBox()
                                                      : CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f));
    char geomError[kGeomErrorTextSize] = "";
    // On failure the records made so far stay in the array, and the next setupStuff or the
    // destructor frees them.
    if (!box.geoms->setup(model.getModelPtr(), box.body, mass, kBoxTestShapes[box.kind], bounds, kBoxTestCategory,
                          kBoxTestCollideMask, &box.centreOffset, geomError))
      return false;
    // Geoms and body stay disabled until the body has its place and rotation, and are enabled
    // together at the end of the pass.
    box.geoms->disable();
    BodyDisable(box.body);
    BodySetActor(box.body, this);
    const float lo[3] = {-m_vecSize.x * 0.5f + margin, -m_vecSize.y * 0.5f + margin, -m_vecSize.z * 0.5f + margin};
    const float hi[3] = {m_vecSize.x * 0.5f - margin, m_vecSize.y * 0.5f - margin, m_vecSize.z * 0.5f - margin};
    float local[3];
    // With a size of 100 and a margin of 2 the range is -48 to 48, and a draw of 0.25 gives -48 +
    // 0.25 * 96 = -24. If the volume is narrower than two margins, lo and hi trade places and the
    // point still falls between them, around the centre.
    for (int axis = 0; axis < 3; ++axis) local[axis] = lo[axis] + fRandUnit() * (hi[axis] - lo[axis]);
    // The point is drawn in the actor's frame and kept in world space; process puts a fallen body
    // back exactly here.
    box.spawn = m_vecWorldPosition + m_orientationMatrix.xformB2I(CVector(local[0], local[1], local[2]));
    BodySetPosition(box.body, box.spawn.x, box.spawn.y, box.spawn.z);
    // Three rows of four floats, the layout ODE uses for rotations. Bodies start aligned with the
    // world even when the actor is turned.
    const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    BodySetRotation(box.body, identity);
    BodyEnable(box.body);
    box.geoms->enable();
  }
  // Records of one model lie together, so that they draw together.
  for (int i = 0; i + 1 < m_nBoxes; ++i)
    for (int j = i + 1; j < m_nBoxes; ++j)
      if (m_paBoxes[i].kind > m_paBoxes[j].kind) {
        // A plain copy is enough: the record doesn't own its pointers through a destructor, and
        // the body refers back to the actor, not to its record. The sort compares every pair,
        // 124,750 of them for 500 boxes, but runs only at set-up.
        CBox swap = m_paBoxes[i];
        m_paBoxes[i] = m_paBoxes[j];
        m_paBoxes[j] = swap;
      }
  computeBoundingBox();
  return true;
}

// Bodies outside the limit are skipped, so one that has fallen out of the room doesn't stretch the
// bounds. If none is inside, the previous bounds stay.
void CBoxTest::computeBoundingBox() {
  const CRoom* room = gPortalSet.getRoom(getRoom());
  const CBoundingBox3D& limit = room ? room->m_oBoundingBox : gPortalSet.getBoundingBox();
  CBoundingBox3D box;
  box.setToEmpty();
  bool bAny = false;
  for (int i = 0; i < m_nBoxes; ++i) {
    const float* p = BodyGetPosition(m_paBoxes[i].body);
    const CVector at(p[0], p[1], p[2]);
    if (at.x < limit.min.x || at.y < limit.min.y || at.z < limit.min.z || at.x > limit.max.x || at.y > limit.max.y ||
        at.z > limit.max.z)
      continue;
    // World position to actor frame: subtract the actor's place, then rotate back. A body at local
    // x = 5 covers -5 to 15.
    box.add(m_orientationMatrix.xformI2B(at - m_vecWorldPosition), kBoxTestBoundsRadius);
    bAny = true;
  }
  if (bAny) setBoundingBox(box);
}

void CBoxTest::process(float dt) {
  computeBoundingBox();
  // Measured down from the actor's own height: at y = 100 with a distance of 150, bodies below -50
  // are put back.
  const float floor = m_vecWorldPosition.y - m_fDistanceFromBottomToRespawn;
  bool bTumbled = false;
  for (int i = 0; i < m_nBoxes; ++i) {
    dxBody* b = m_paBoxes[i].body;
    bTumbled = bTumbled || bBoxTestTumbles(b, dt);
    BodySetAutoDisableTimerToMax(b);
    if (!m_bRespawnAfterFalling || BodyGetPosition(b)[1] >= floor) continue;
    const CVector& spawn = m_paBoxes[i].spawn;
    BodySetPosition(b, spawn.x, spawn.y, spawn.z);
    // Without clearing the motion the body would go on falling from its spawn point at the speed
    // it had gained. Its rotation is left as it is.
    BodySetLinearVel(b, 0, 0, 0);
    BodySetAngularVel(b, 0, 0, 0);
    BodySetForce(b, 0, 0, 0);
    BodySetTorque(b, 0, 0, 0);
  }
  // The rig's work is its boxes tumbling; the actor itself stands where it was placed.
  if (bTumbled) vNoteAct(eActMoved);
  if (gravityHack == 0) return;
  // The start state is used up here, before the old angle is read, so that the crossing tests
  // below compare against 0 and not against an angle from an earlier swing.
  if (gravityHack == 2) {
    gravityAngle = 0.0f;
    gravityHack = 1;
  }
  const float before = gravityAngle;
  gravityAngle += kBoxTestSwingRate * dt;
  // One subtraction is enough as long as a single step is shorter than a full turn.
  if (gravityAngle > kTwoPi) gravityAngle -= kTwoPi;
  const float c = std::cos(gravityAngle);
  // The absolute value keeps the vertical part from pointing up, so gravity swings from one side
  // through straight down to the other and back, at constant strength. At 60 degrees c is 0.5 and
  // s 0.866, giving (-16, -27.7, 0) for direction 0.
  const float s = std::fabs(std::sin(gravityAngle));
  if (gravityDir == 1) boxTestSetGravity(CVector(0.0f, -kBoxTestGravity * s, -kBoxTestGravity * c));
  else boxTestSetGravity(CVector(-kBoxTestGravity * c, -kBoxTestGravity * s, 0.0f));
  const float quarter = kPi * 0.5f;
  const float threeQuarters = kPi * 1.5f;
  // At a quarter and at three quarters of the turn the cosine is zero and gravity points straight
  // down. Testing for a crossing rather than equality plays each sound once per turn, whatever the
  // step.
  if (before < quarter && gravityAngle >= quarter) m_aoGravitySounds[0].start();
  if (before < threeQuarters && gravityAngle >= threeQuarters) m_aoGravitySounds[1].start();
}

void CBoxTest::onEnabled(bool bEnabled) {
  CActor::onEnabled(bEnabled);
  // Before set-up m_nBoxes is 0, so there is nothing to switch.
  for (int i = 0; i < m_nBoxes; ++i) {
    if (bEnabled) {
      m_paBoxes[i].geoms->enable();
      BodyEnable(m_paBoxes[i].body);
    } else {
      m_paBoxes[i].geoms->disable();
      BodyDisable(m_paBoxes[i].body);
    }
  }
}

// Wakes the whole rig even if the attack is then turned down. After that it returns true whether
// or not a body was in reach; damageTaken tells the two cases apart.
bool CBoxTest::getHurt(SDamageInfo& damage) {
  for (int i = 0; i < m_nBoxes; ++i) {
    m_paBoxes[i].geoms->enable();
    BodyEnable(m_paBoxes[i].body);
  }
  if (gGameBase && !gGameBase->actorDamagedByAttack(this, damage.attackId)) return false;
  const float radius = damage.strength > 20.0f ? 4.0f : 1.0f;
  const float speed = damage.collisionNotify.m_vecPointVelocity.length();
  // A hit without a point velocity still pushes, with magnitude 1.
  const float magnitude = speed > 0.0f ? speed : 1.0f;
  const CVector& at = damage.collisionNotify.m_result.m_vecPoint;
  // One push for all bodies in reach, along the line from the source to the hit point. A source at
  // the origin, a hit at (10, 0, 0) and a speed of 50 give (50, 0, 0).
  CVector direction = at - damage.wSourceOfDamage;
  direction.normalize();
  const CVector force = direction * magnitude;
  for (int i = 0; i < m_nBoxes; ++i) {
    dxBody* b = m_paBoxes[i].body;
    const float* p = BodyGetPosition(b);
    if (CVector(p[0], p[1], p[2]).distanceSqTo(at) > radius * radius) continue;
    BodyEnable(b);
    // Applied at the hit point and not at the body's centre, so an off-centre hit also makes the
    // body spin.
    BodyAddExternalForceAtPos(b, force.x, force.y, force.z, at.x, at.y, at.z);
    damage.damageTaken = true;
  }
  return true;
}

bool CBoxTest::collideWithMe(CCollisionInfo& info) {
  if (info.m_nPurpose == kBoxTestQueryCamera || info.m_nPurpose == kBoxTestQueryLineOfSight) return false;
  {
    CScratchCollisionInfo local;
    // m_localBounds is in the actor's frame, so the query is carried into that frame for the cheap
    // rejection. The sphere tests below use the original query, in world space.
    info.instance(m_vecWorldPosition, m_orientationMatrix, local.get());
    if (local->trivialRejectBox(m_localBounds)) return false;
  }
  if (info.m_nPurpose != kBoxTestQueryWeapon && info.m_nPurpose != kBoxTestQueryShot)
    return collideWithMyBoundingBox(info);
  for (int i = 0; i < m_nBoxes; ++i) {
    const float* p = BodyGetPosition(m_paBoxes[i].body);
    if (info.intersectSphere(CVector(p[0], p[1], p[2]), kBoxTestHitRadius)) return true;
  }
  return false;
}

CDisplayListNode* CBoxTest::addToDisplayList(CDisplayList& list) {
  // Also keeps the allocations below from being made with a size of zero.
  if (m_nBoxes == 0) return nullptr;
  instance(list);
  int flags = 0x11;
  if (getCastShadows()) flags |= 0x4;
  const int visible = list.checkBox(m_localBounds, flags);
  if (!(visible & 0x807)) {
    // Each return after instance must restore the list's transform, this one included.
    list.instanceRestore();
    return nullptr;
  }
  SModelDisplayListData* data = static_cast<SModelDisplayListData*>(list.allocUserData(sizeof(SModelDisplayListData)));
  data->count = 0;
  // Sized for all boxes; records without a drawable model are skipped, so count may end up lower.
  data->meshes = static_cast<CMesh**>(list.allocUserData(static_cast<int>(sizeof(CMesh*)) * m_nBoxes));
  data->materials = static_cast<CMaterial**>(list.allocUserData(static_cast<int>(sizeof(CMaterial*)) * m_nBoxes));
  data->transforms = static_cast<CXForm*>(list.allocUserData(static_cast<int>(sizeof(CXForm)) * m_nBoxes));
  for (int i = 0; i < m_nBoxes; ++i) {
    const CBox& box = m_paBoxes[i];
    CModel* model = m_aoModels[box.kind].getModelPtr();
    if (!model || model->getRenderPartCount() == 0) continue;
    const SPart& part = model->renderParts[0];
    const float* p = BodyGetPosition(box.body);
    const CMatrix rotation = bodyRotationToMatrix(BodyGetRotation(box.body));
    // The body's position is the centre found by the container, not the model's origin. With an
    // offset of (0, 1, 0), no rotation and the body at y = 10, the model is drawn from y = 9.
    const CVector at = CVector(p[0], p[1], p[2]) - rotation.xformB2I(box.centreOffset);
    // The node is drawn under the actor's transform: each box's world placement is taken
    // back into the actor's frame.
    CXForm world;
    world.setupLocalToParent(at, rotation);
    CXForm toLocal;
    toLocal.setupParentToLocal(m_vecWorldPosition, m_oOrientation);
    data->transforms[data->count] = world * toLocal;
    data->meshes[data->count] = part.mesh;
    // A missing palette or an index out of its range gives a null material instead of a read past
    // the palette.
    data->materials[data->count] =
        (model->materialPal && part.materialIndex >= 0 && part.materialIndex < model->materialCount)
            ? model->materialPal[part.materialIndex]
            : nullptr;
    ++data->count;
  }
  CDisplayListNode* node =
      list.addNodeNoTrivialReject(m_localBounds, SModelDisplayListData::displayListCallback, visible, this, 0, data);
  list.instanceRestore();
  return node;
}

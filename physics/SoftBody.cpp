/*
 * Simulates a jointed chain of rigid bodies that takes a skeleton's pose. A sim is first loaded
 * from text, then bound to a model instance by setup, which finds the bones by name and builds
 * disabled bodies, shapes and joints. startSBS then places the bodies at the current pose, joins
 * them, gives them the animation's motion and an optional push, and stopSBS puts them to rest
 * again. Bones hold a model-space pose (bPos, bOrient) and the world pose derived from it (wPos,
 * wOrient), which the joints, pushes and hit queries read.
 */
#include "physics/SoftBody.h"

#include "anim/DeformableModelInstance.h"
#include "anim/SkeletalSimFileCache.h"
#include "anim/Skeleton.h"
#include "collision/CollisionInfo.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "framework/GameBase.h"
#include "game/actors/Actor.h"
#include "io/MemoryStream.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/SoftBodyMath.h"
#include "physics/core/JointKinds.h"
#include "physics/core/Mass.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace {

// Joint parameter numbers; the second and third axes add 0x100 and 0x200.
enum {
  kSoftParamLoStop = 0,
  kSoftParamHiStop = 1,
  kSoftParamVel = 2,
  kSoftParamFMax = 3,
  kSoftParamBounce = 5,
  kSoftParamStopERP = 7,
  kSoftParamStopCFM = 8,
};

// Same value as kMaterialRagdoll in PhysicsProcessContacts.h, so contact handling sees these
// shapes as that material.
const int kSoftBodyMaterial = 1;
const int kSoftBodyGroundType = 16;

// Every value line of the file follows a comment line.
bool softBodySkip(CInStream& stream) { return stream.skipLine(1) == 1; }

// Clears the gathered force and torque along with the velocities; anything added earlier would
// otherwise still act on the body in the next step.
void softBodyStill(dxBody* body) {
  BodySetLinearVel(body, 0, 0, 0);
  BodySetAngularVel(body, 0, 0, 0);
  BodySetForce(body, 0, 0, 0);
  BodySetTorque(body, 0, 0, 0);
}

}  // namespace

// ---- Bones ----------------------------------------------------------------------------------

CSoftBodyBone::CSoftBodyBone()
    : m_poParent(nullptr), m_poBody(nullptr), m_poGeom(nullptr), m_poJoint(nullptr), m_poMotor(nullptr) {
  // reset leaves the body, geom, joint and motor pointers alone, which is why the initialisers
  // above must null them.
  reset();
}

// The joint and motor go first, while the body they are attached to still exists. Joint, motor and
// body are null in a bone that was loaded but never set up.
CSoftBodyBone::~CSoftBodyBone() {
  if (m_poJoint) JointDestroy(m_poJoint);
  if (m_poMotor) JointDestroy(m_poMotor);
  GeomDestroy(m_poGeom);
  if (m_poBody) BodyDestroy(m_poBody);
}

// Sets the values a file may leave out, as older versions carry fewer items. It does not release
// or clear the physics objects, so it is no way to empty a bone that has been set up.
void CSoftBodyBone::reset() {
  bPos = wPos = CVector(0.0f, 0.0f, 0.0f);
  bOrient.identity();
  wOrient.identity();
  m_vecTip = CVector(0.0f, 0.0f, 0.0f);
  m_fLength = 0.0f;
  m_szName[0] = 0;
  // -1 until setup has looked the name up in the skeleton.
  m_nSkeletonIndex = -1;
  m_nSkeletonParent = -1;
  for (auto& limit : m_afLimits) {
    // The low stop lies above the high one on purpose: as in ODE, such a range means no stop at
    // all. Versions up to 6 never read the third row, so that axis stays free for them.
    limit[0] = 9999.9f;
    limit[1] = -9999.9f;
  }
  m_poParent = nullptr;
  m_vecOffset = CVector(0.0f, 0.0f, 0.0f);
  m_afDimensions[0] = 0.5f;
  m_afDimensions[1] = 0.5f;
  m_afDimensions[2] = 0.0f;
  m_fWeight = 16.0f;
  m_nJointKind = eSoftBodyJointBall;
  m_nHingeAxis = 1;
  m_nShape = eSoftBodyShapeBox;
  m_fStretchTimer = 0.0f;
  m_nSavedCollideMask = 0;
  m_vecSavedBodyPos = CVector(0.0f, 0.0f, 0.0f);
  m_oSavedBodyRot.identity();
  freezeMe = 0;
  m_nLockMotor = 0;
  m_fFixedERP = 0.5f;
  m_fFixedCFM = 0.1f;
}

// Reads one bone in the layout of the given version; the caller has already read the name.
// Versions up to 6 pack the values in one line, later ones give each item its own line under a
// comment line. On failure the fields read so far keep their new values, and the sim's load throws
// the whole bone away.
bool CSoftBodyBone::load(CInStream& s, int nVersion, String& error) {
  CVector& t = m_vecTip;
  float(&l)[3][2] = m_afLimits;
  CVector& o = m_vecOffset;
  float* d = m_afDimensions;
  // The ignored variables only take up values that the format holds but the bone does not use, so
  // that the count returned by scanf still proves the line complete.
  int ignoredInt = 0;
  float ignored[5];
  int item = 0;
  // Captures item by reference, so the message names the item being read when the failure happens.
  // Keep item up to date before each read.
  auto fail = [&]() {
    error.printf("CSoftBodyBone::load - bone '%s': item %d is missing or out of format", m_szName, item);
    return false;
  };
  if (nVersion <= 1) {
    item = 1;
    int ignoredInt2 = 0, ignoredInt3 = 0;
    if (!softBodySkip(s) ||
        s.scanf("%f,%f,%f,%f,%d,%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%d,%f,%f,%f\n", &ignored[0], &ignored[1],
                &ignored[2], &ignored[3], &ignoredInt, &t.x, &t.y, &t.z, &ignoredInt2, &ignored[4], &l[0][0],
                &l[0][1], &l[1][0], &l[1][1], &ignored[0], &ignored[1], &ignoredInt3, &d[0], &d[1], &d[2]) != 20)
      return fail();
    // This layout has no offset of its own, so the body centre is put halfway along the bone: a
    // tip of (0, 3, 4) has length 5 and gives the offset (0, 0, 2.5).
    m_vecOffset = CVector(0.0f, 0.0f, t.length() * 0.5f);
    return true;
  }
  if (nVersion <= 6) {
    item = 1;
    if (!softBodySkip(s)) return fail();
    // Each version's line is the former one with values added at the end. The count must match
    // exactly, so a format string and its expected number have to be changed together.
    int got = 0, expected = 0;
    if (nVersion == 2) {
      expected = 14;
      got = s.scanf("%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\n", &t.x, &t.y, &t.z, &ignoredInt, &l[0][0], &l[0][1],
                    &l[1][0], &l[1][1], &o.x, &o.y, &o.z, &d[0], &d[1], &d[2]);
    } else if (nVersion == 3) {
      expected = 15;
      got = s.scanf("%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\n", &t.x, &t.y, &t.z, &ignoredInt, &l[0][0],
                    &l[0][1], &l[1][0], &l[1][1], &o.x, &o.y, &o.z, &d[0], &d[1], &d[2], &m_fWeight);
    } else if (nVersion == 4) {
      expected = 18;
      got = s.scanf("%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%d,%d,%f\n", &t.x, &t.y, &t.z, &ignoredInt,
                    &l[0][0], &l[0][1], &l[1][0], &l[1][1], &o.x, &o.y, &o.z, &d[0], &d[1], &d[2], &m_fWeight,
                    &m_nJointKind, &m_nHingeAxis, &ignored[0]);
    } else if (nVersion == 5) {
      expected = 19;
      got = s.scanf("%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%d,%d,%f,%d\n", &t.x, &t.y, &t.z, &ignoredInt,
                    &l[0][0], &l[0][1], &l[1][0], &l[1][1], &o.x, &o.y, &o.z, &d[0], &d[1], &d[2], &m_fWeight,
                    &m_nJointKind, &m_nHingeAxis, &ignored[0], &m_nShape);
    } else {
      expected = 20;
      got = s.scanf("%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%d,%d,%f,%d,%f\n", &t.x, &t.y, &t.z, &ignoredInt,
                    &l[0][0], &l[0][1], &l[1][0], &l[1][1], &o.x, &o.y, &o.z, &d[0], &d[1], &d[2], &m_fWeight,
                    &m_nJointKind, &m_nHingeAxis, &ignored[0], &m_nShape, &ignored[1]);
    }
    return got == expected ? true : fail();
  }
  // Versions 7 and later: one item a line.
  const int lastItem = nVersion >= 13 ? 12 : nVersion >= 11 ? 11 : nVersion == 10 ? 10 : nVersion >= 8 ? 9 : 7;
  // The switch lists items in file order and lastItem cuts the list short for older versions:
  // version 10 stops after freezeMe, version 12 after the motor lock, version 13 also reads the
  // pair for fixed joints. Items not reached keep the values from reset.
  for (item = 1; item <= lastItem; ++item) {
    if (!softBodySkip(s)) return fail();
    bool ok = false;
    switch (item) {
      case 1: ok = s.scanf("%f,%f,%f\n", &t.x, &t.y, &t.z) == 3; break;
      case 2: ok = s.scanf("%f,%f\n", &l[0][0], &l[0][1]) == 2; break;
      case 3: ok = s.scanf("%f,%f\n", &l[1][0], &l[1][1]) == 2; break;
      case 4: ok = s.scanf("%f,%f\n", &l[2][0], &l[2][1]) == 2; break;
      case 5: ok = s.scanf("%f,%f,%f\n", &o.x, &o.y, &o.z) == 3; break;
      case 6: ok = s.scanf("%f,%f,%f\n", &d[0], &d[1], &d[2]) == 3; break;
      case 7: ok = s.scanf("%f\n", &m_fWeight) == 1; break;
      case 8: ok = s.scanf("%d,%d\n", &m_nJointKind, &m_nHingeAxis) == 2; break;
      case 9: ok = s.scanf("%d\n", &m_nShape) == 1; break;
      case 10: ok = s.scanf("%d\n", &freezeMe) == 1; break;
      case 11: ok = s.scanf("%d\n", &m_nLockMotor) == 1; break;
      case 12: ok = s.scanf("%f,%f\n", &m_fFixedERP, &m_fFixedCFM) == 2; break;
    }
    if (!ok) return fail();
  }
  // The loop stopped at item 7 for this version, because its joint line has a different format
  // from case 8.
  if (nVersion == 7) {
    // The joint line carries a third value, and the shape is followed by one, both unused.
    item = 8;
    if (!softBodySkip(s) || s.scanf("%d,%d,%f\n", &m_nJointKind, &m_nHingeAxis, &ignored[0]) != 3) return fail();
    item = 9;
    if (!softBodySkip(s) || s.scanf("%d\n", &m_nShape) != 1) return fail();
    item = 10;
    if (!softBodySkip(s) || s.scanf("%f\n", &ignored[0]) != 1) return fail();
  }
  // The weight in a version 8 file is read to keep the place in the stream, then replaced by the
  // default.
  if (nVersion == 8) m_fWeight = 16.0f;
  return true;
}

// Fits an existing geom to the dimensions when setup runs again. The shape must be the one the
// geom was created with, as each setter works on its own kind of geom.
void CSoftBodyBone::sizeGeom() {
  const float* d = m_afDimensions;
  switch (m_nShape) {
    case eSoftBodyShapeBox:
      GeomBoxSetLengths(m_poGeom, d[0], d[1], d[2] == 0.0f ? m_fLength : d[2]);
      break;
    case eSoftBodyShapeSphere:
      GeomSphereSetRadius(m_poGeom, d[0] * 0.5f);
      break;
    case eSoftBodyShapeCapsule:
      // The first dimension is a diameter and the third the full length with both round ends,
      // while the geom wants a radius and the straight part: 0.5 and 2.0 give radius 0.25 and
      // length 1.5.
      GeomCapsuleSetParams(m_poGeom, d[0] * 0.5f, d[2] - d[0]);
      break;
    default:
      GeomCylinderSetParams(m_poGeom, d[0] * 0.5f, d[2] - d[0]);
      break;
  }
}

// Builds the shape in the given space with no body yet; attachJoints ties the two together. A
// shape number outside the known ones becomes a cylinder.
void CSoftBodyBone::createGeom(dxSpace* space) {
  float* d = m_afDimensions;
  switch (m_nShape) {
    case eSoftBodyShapeBox:
      // A zero depth stands for the bone's own length. It is written back because collideWithPart
      // reads the dimension directly, with no fallback to m_fLength.
      if (d[2] == 0.0f) d[2] = m_fLength;
      m_poGeom = CreateBox(space, d[0], d[1], d[2]);
      break;
    case eSoftBodyShapeSphere:
      m_poGeom = CreateSphere(space, d[0] * 0.5f);
      break;
    case eSoftBodyShapeCapsule:
      m_poGeom = CreateCapsule(space, d[0] * 0.5f, std::fabs(d[2] - d[0]));
      break;
    default: {
      m_poGeom = CreateCylinder(space, d[0] * 0.5f, d[2]);
      // The cylinder's axis is its local y; the bone runs along z.
      const float turn[12] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0};
      // Read row by row, with the fourth number of each row as padding, the matrix takes (0, 1, 0)
      // to (0, 0, 1).
      GeomCreateTransform(m_poGeom, nullptr, turn);
      break;
    }
  }
  GeomSetCategoryBits(m_poGeom, CSoftBodySim::kSoftBodyCategory);
  GeomSetCollideBits(m_poGeom, CSoftBodySim::kDefaultCollideMask);
  GeomSetMaterial(m_poGeom, static_cast<EGeomMaterial>(kSoftBodyMaterial));
  GeomSetGroundType(m_poGeom, kSoftBodyGroundType);
}

// Creates only what is still missing, so setup can be repeated on the same bones without leaking
// objects. m_fLength must be known before the call, since the box size and the mass depend on it.
// Body and geom are left disabled until the sim is started.
void CSoftBodyBone::createBodyAndJoints(dxWorld* world, dxSpace* space) {
  if (!m_poBody) m_poBody = BodyCreate(world);
  if (!m_poGeom)
    createGeom(space);
  else
    sizeGeom();
  if (!m_poJoint) {
    switch (m_nJointKind) {
      case eSoftBodyJointBall: m_poJoint = JointCreateBall(world, nullptr); break;
      case eSoftBodyJointHinge: m_poJoint = JointCreateHinge(world, nullptr); break;
      case eSoftBodyJointUniversal: m_poJoint = JointCreateUniversal(world, nullptr); break;
      case eSoftBodyJointFixed: m_poJoint = JointCreateFixed(world, nullptr); break;
      // Any number that is not one of the four kinds above makes a slider, in step with the
      // default case of attachJoints.
      default: m_poJoint = JointCreateSlider(world, nullptr); break;
    }
  }
  if (!m_poMotor) m_poMotor = JointCreateAMotor(world, nullptr);
  softBodySetBoxMass(m_poBody, m_fWeight, m_afDimensions, m_fLength);
  BodyDisable(m_poBody);
  GeomDisable(m_poGeom);
}

// Takes the bone's place from the instance's current pose, in model space. The skeleton's axis
// matrix turns the animated rotation into the body's own axes, and the offset, given in those
// axes, leads from the bone's origin to the centre of the body.
void CSoftBodyBone::pose(CDeformableModelInstance& instance) {
  const CXForm matrix = *instance.getOneMatrix(m_nSkeletonIndex);
  CMatrix rotation;
  matrix.extractDirMatrix_L2P(rotation);
  const CSkeleton* skeleton = instance.getSkeletonPtr();
  bOrient = softBodyMatMul(rotation, skeleton->getBone(m_nSkeletonIndex).m_axisMatrix);
  bPos = matrix.extractTrans() + bOrient.xformB2I(m_vecOffset);
  if (m_afDimensions[2] == 0.0f) {
    m_afDimensions[2] = m_fLength;
    m_vecOffset = CVector(0.0f, 0.0f, m_fLength * 0.5f);
  }
}

// Moves the body to the instance's current pose without touching its velocity or its joints, so
// startSBS can use it after the joints have been built in another pose.
void CSoftBodyBone::placeBodyAtPose(CDeformableModelInstance& instance, const CVector* position,
                                    const CMatrix* orientation) {
  pose(instance);
  computeWorldPose(position, orientation);
  BodySetPosition(m_poBody, wPos.x, wPos.y, wPos.z);
  softBodySetBodyRotation(m_poBody, wOrient);
}

// Turns first, then moves. A null orientation counts as no turn and a null position as the origin:
// bPos (1, 0, 0) with position (10, 0, 5) and no orientation gives wPos (11, 0, 5).
void CSoftBodyBone::computeWorldPose(const CVector* position, const CMatrix* orientation) {
  wPos = (orientation ? orientation->xformB2I(bPos) : bPos) + (position ? *position : CVector(0.0f, 0.0f, 0.0f));
  wOrient = orientation ? softBodyMatMul(*orientation, bOrient) : bOrient;
}

// ---- The sim --------------------------------------------------------------------------------

CSoftBodySim::CSoftBodySim() : m_nBoneCount(0), m_nAttachmentCount(0), m_poWorldBall(nullptr), m_poWorldHinge(nullptr) {
  // reset walks the two counts and destroys the world joints that are not null, so the
  // initialisers above must have run before it.
  reset();
}

CSoftBodySim::~CSoftBodySim() { reset(); }

// Deletes bones, world joints and attachments and returns the settings to their defaults, collide
// mask included. The counts go back to zero with the objects, so a second call finds nothing to
// delete. World and space are only forgotten, as the sim does not own them.
void CSoftBodySim::reset() {
  for (int i = 0; i < m_nBoneCount; ++i) delete m_apoBones[i];
  m_nBoneCount = 0;
  if (m_poWorldBall) JointDestroy(m_poWorldBall);
  if (m_poWorldHinge) JointDestroy(m_poWorldHinge);
  m_poWorldBall = m_poWorldHinge = nullptr;
  for (int i = 0; i < m_nAttachmentCount; ++i) {
    if (m_apoAttachments[i]->poJoint) JointDestroy(m_apoAttachments[i]->poJoint);
    delete m_apoAttachments[i];
  }
  m_nAttachmentCount = 0;
  m_bTween = false;
  m_nTweenAnimation = -1;
  m_fTweenValue = m_fTweenElapsed = m_fTweenDuration = 0.0f;
  m_fSettleTimer = 0.0f;
  m_nPoseState = 0;
  m_poWorld = nullptr;
  m_poSpace = nullptr;
  m_bActive = 0;
  m_oLocalTime.reset();
  m_oLocalTime.setObjType(eTimeFactorObjectFlying);
  m_oLocalTime.resetStartTime();
  m_bSelfCollide = 1;
  m_nCollideMask = kDefaultCollideMask;
  m_bCollideWithHero = 0;
  m_vecPlacePos = CVector(0.0f, 0.0f, 0.0f);
  m_oPlaceOrient.identity();
  m_nVersion = 0;
}

bool CSoftBodySim::load(const char* name, String& error) {
  CInStreamMemory stream;
  if (!CSkeletalSimFileCache::cache(name, stream, error)) return false;
  return load(stream, error);
}

// Drops whatever the sim held before reading. The result is all or nothing: after any failure the
// sim is empty again and error says why. No physics objects are made here; that is left to setup.
bool CSoftBodySim::load(CInStream& stream, String& error) {
  reset();
  int version = 0, boneCount = 0;
  if (!softBodySkip(stream) || stream.scanf("%d\n", &version) != 1) {
    error = "CSoftBodySim::load - the version is missing";
    return false;
  }
  if (!softBodySkip(stream) || stream.scanf("%d\n", &boneCount) != 1) {
    error = "CSoftBodySim::load - the bone count is missing";
    return false;
  }
  // The bone table and the joints' pinning are sized for 32 bones.
  if (boneCount < 0 || boneCount > kMaxBones) {
    error.printf("CSoftBodySim::load - %d bones, more than %d or negative", boneCount, kMaxBones);
    return false;
  }
  m_nVersion = version;
  // One comment line stands before the whole bone table. The names follow without one of their
  // own, which is why the loop calls getLine directly.
  bool ok = softBodySkip(stream);
  if (!ok) error = "CSoftBodySim::load - the file ends before the bones";
  for (int i = 0; ok && i < boneCount; ++i) {
    CSoftBodyBone* bone = new (std::nothrow) CSoftBodyBone;
    if (!bone) GTFO("CSoftBodySim::load - Out of memory");
    // The bone is counted before it is read, so that the reset after a failed read deletes it too.
    m_apoBones[m_nBoneCount++] = bone;
    if (stream.getLine(bone->m_szName, CSoftBodyBone::kNameSize) < 0) {
      error.printf("CSoftBodySim::load - the file ends before bone %d", i);
      ok = false;
    } else {
      ok = bone->load(stream, version, error);
    }
  }
  // Attachments exist from version 12 on. One comment line precedes the count, one the list, and
  // one each single name; the names are matched to bones only in attachJoints.
  if (ok && version >= 12) {
    int attachmentCount = 0;
    if (!softBodySkip(stream) || stream.scanf("%d\n", &attachmentCount) != 1) {
      error = "CSoftBodySim::load - the attachment count is missing";
      ok = false;
    } else if (attachmentCount < 0 || attachmentCount > kMaxAttachments) {
      error.printf("CSoftBodySim::load - %d attachments, more than %d or negative", attachmentCount,
                   kMaxAttachments);
      ok = false;
    } else if (!softBodySkip(stream)) {
      error = "CSoftBodySim::load - the file ends before the attachments";
      ok = false;
    }
    for (int i = 0; ok && i < attachmentCount; ++i) {
      SSoftBodyAttachment* attachment = new (std::nothrow) SSoftBodyAttachment;
      if (!attachment) GTFO("CSoftBodySim::load - Out of memory");
      m_apoAttachments[m_nAttachmentCount++] = attachment;
      for (int k = 0; ok && k < 2; ++k) {
        if (!softBodySkip(stream) || stream.getLine(attachment->aszNames[k], CSoftBodyBone::kNameSize) < 0) {
          error.printf("CSoftBodySim::load - the file ends in attachment %d", i);
          ok = false;
        }
      }
    }
  }
  if (!ok) reset();
  return ok;
}

// Binds the loaded bones to the instance's skeleton and builds their physics objects. A null world
// or space means the global one. Both checking loops run over all bones before anything is
// created, so a refused file leaves no half-built chain behind.
bool CSoftBodySim::setup(CDeformableModelInstance& instance, String& error, dxWorld* world, dxSpace* space) {
  m_poWorld = world ? world : gPhysics->m_poWorld;
  m_poSpace = space ? space : gPhysics->m_poSpace;
  // Measuring the bones forces the instance into its home pose, so its animation is remembered
  // here and put back at the end.
  const int animation = instance.getAnimation();
  const float animationTween = instance.getAnimationTween();
  CSkeleton* skeleton = instance.getSkeletonPtr();
  if (!skeleton) {
    error.printf("CSoftBodySim::setup - model '%s' has no skeleton", instance.getModelName());
    return false;
  }
  for (int i = 0; i < m_nBoneCount; ++i) {
    CSoftBodyBone& bone = *m_apoBones[i];
    bone.m_nSkeletonIndex = skeleton->findBoneByName(bone.m_szName);
    if (bone.m_nSkeletonIndex < 0) {
      error.printf("Bone '%s' not found in skeleton.", bone.m_szName);
      return false;
    }
  }
  // Joints the file asks for that could not be built later would stop the game in the
  // middle of a fight: they are refused here, while a missing soft body is only a warning.
  for (int i = 0; i < m_nBoneCount; ++i) {
    const CSoftBodyBone& bone = *m_apoBones[i];
    const int kind = bone.m_nJointKind;
    // These are the two kinds that anchorToWorld and the freezing step of startSBS can anchor; any
    // other kind would end in GTFO there.
    const bool bWorldAnchored = kind == eSoftBodyJointBall || kind == eSoftBodyJointUniversal;
    // The first bone hangs from the world when the skeleton has a bone above it, because startSBS
    // then anchors it at that bone's origin.
    const bool bHangsFromWorld = i == 0 && skeleton->getBone(bone.m_nSkeletonIndex).m_parent >= 0;
    // The axis picks a row of the limits and a body axis in attachJoints, which stops the game on
    // other values.
    if (kind == eSoftBodyJointHinge && bone.m_nHingeAxis != 0 && bone.m_nHingeAxis != 1) {
      error.printf("CSoftBodySim::setup - bone '%s': unknown hinge axis %d", bone.m_szName, bone.m_nHingeAxis);
      return false;
    }
    if ((bHangsFromWorld || bone.freezeMe) && !bWorldAnchored) {
      error.printf("CSoftBodySim::setup - bone '%s': joint kind %d cannot hang from the world", bone.m_szName, kind);
      return false;
    }
  }
  for (int i = 0; i < m_nBoneCount; ++i) {
    CSoftBodyBone& bone = *m_apoBones[i];
    if (bone.m_nSkeletonIndex >= instance.getBoneCount()) GTFO("CSoftBodyBone::setup - invalid bone index");
    instance.poseToHome(nullptr);
    // Must come before the tip is cleared below for a bone at the skeleton's root; its length is
    // still needed for the shape and the mass.
    bone.m_fLength = bone.m_vecTip.length();
    const CXForm matrix = *instance.getOneMatrix(bone.m_nSkeletonIndex);
    bone.bPos = bone.m_vecTip * matrix;
    bone.m_nSkeletonParent = skeleton->getBone(bone.m_nSkeletonIndex).m_parent;
    if (bone.m_nSkeletonParent < 0) {
      bone.bPos = matrix.extractTrans();
      bone.m_vecTip = CVector(0.0f, 0.0f, 0.0f);
    }
    // The skeleton's spelling replaces the file's. Attachment names still match if only the case
    // differs, as findBoneByName ignores it.
    std::snprintf(bone.m_szName, sizeof bone.m_szName, "%s", skeleton->getBone(bone.m_nSkeletonIndex).m_name);
    bone.createBodyAndJoints(m_poWorld, m_poSpace);
  }
  // Has to wait until the loop above has filled in m_nSkeletonParent for the whole chain.
  findParentSim(*skeleton);
  for (int i = 0; i < m_nBoneCount; ++i) {
    CSoftBodyBone& bone = *m_apoBones[i];
    JointAttach(bone.m_poJoint, nullptr, nullptr);
    JointAttach(bone.m_poMotor, nullptr, nullptr);
    BodyDisable(bone.m_poBody);
    GeomDisable(bone.m_poGeom);
  }
  if (!m_poWorldBall) m_poWorldBall = JointCreateBall(m_poWorld, nullptr);
  if (!m_poWorldHinge) m_poWorldHinge = JointCreateHinge(m_poWorld, nullptr);
  detachWorldJoints();
  m_fTweenElapsed = 0.0f;
  m_fSettleTimer = 0.0f;
  m_oLocalTime.resetStartTime();
  instance.setAnimation(animation, animationTween, 0.0f, -1);
  instance.poseToAnimation();
  return true;
}

// Chooses the body each bone will be jointed to. A simulated direct parent wins. Otherwise the
// bone falls back to bone 0, or to a simulated bone that boneBranchLevel places on its branch, so
// skeleton bones left out of the file do not break the chain. Bone 0 gets no fallback and may stay
// without a parent.
void CSoftBodySim::findParentSim(const CSkeleton& skeleton) {
  for (int i = 0; i < m_nBoneCount; ++i) {
    CSoftBodyBone& bone = *m_apoBones[i];
    bone.m_poParent = nullptr;
    for (int j = 0; j < m_nBoneCount; ++j)
      if (j != i && m_apoBones[j]->m_nSkeletonIndex == bone.m_nSkeletonParent && bone.m_nSkeletonParent >= 0)
        bone.m_poParent = m_apoBones[j];
    if (bone.m_poParent || i == 0) continue;
    bone.m_poParent = m_apoBones[0];
    // There is no break: when several bones qualify, the last in file order becomes the parent, so
    // the order of bones in the file matters.
    for (int j = 1; j < m_nBoneCount; ++j)
      if (j != i && skeleton.boneBranchLevel(bone.m_nSkeletonIndex, m_apoBones[j]->m_nSkeletonIndex) >= 1)
        bone.m_poParent = m_apoBones[j];
  }
}

// Keeps the placement by value, so that anchors and pushes given in model space can be turned into
// world space later in startSBS.
void CSoftBodySim::storePlacement(const CVector* position, const CMatrix* orientation) {
  m_vecPlacePos = position ? *position : CVector(0.0f, 0.0f, 0.0f);
  if (orientation)
    m_oPlaceOrient = *orientation;
  else
    m_oPlaceOrient.identity();
}

void CSoftBodySim::detachWorldJoints() {
  if (m_poWorldBall) JointAttach(m_poWorldBall, nullptr, nullptr);
  if (m_poWorldHinge) JointAttach(m_poWorldHinge, nullptr, nullptr);
}

// A null second body ties the joint to the static world. The attachment comes first, because the
// anchor is stored relative to the bodies attached at that moment. setup has already refused the
// kinds that end in GTFO.
void CSoftBodySim::anchorToWorld(CSoftBodyBone& bone, const CVector& anchor, const char* where) {
  JointAttach(bone.m_poJoint, bone.m_poBody, nullptr);
  switch (bone.m_nJointKind) {
    case eSoftBodyJointBall: JointSetBallAnchor(bone.m_poJoint, anchor.x, anchor.y, anchor.z); break;
    case eSoftBodyJointUniversal: JointSetUniversalAnchor(bone.m_poJoint, anchor.x, anchor.y, anchor.z); break;
    default: GTFO("%s - Don't know what to do", where);
  }
}

// Starts the simulation, or pushes one that is already running. Push and push point are in model
// space. If no usable pose is held, the joints are built and the bodies placed and given speed;
// after that the first bone is anchored, all bodies are enabled, the push is added and frozen
// bones are taken out. setup must have succeeded before.
void CSoftBodySim::startSBS(CActor* actor, CDeformableModelInstance& instance, const CVector* position,
                            const CMatrix* orientation, const CVector* push, const CVector* pushPoint,
                            bool bKeepPose) {
  storePlacement(position, orientation);
  if (m_nBoneCount == 0 || !m_poWorld) return;
  if (actor && actor->isDisabled()) {
    stopSBS();
    return;
  }
  m_bTween = false;
  m_oLocalTime.resetStartTime();
  m_fSettleTimer = 10.0f;
  m_bActive = 1;
  CSoftBodyBone& first = *m_apoBones[0];
  if (m_nPoseState == 1 && position) {
    const float dx = first.wPos.x - position->x, dz = first.wPos.z - position->z;
    // A chain that is too far from the new position is built afresh rather than dragged there.
    // Height is left out: offsets of 1.5 in both x and z give 4.5, above 4, and rebuild; offsets
    // of 1 give 2 and keep the running pose.
    if (dx * dx + dz * dz > 2.0f * 2.0f) m_nPoseState = 0;
  }
  if (m_nPoseState == 0) {
    static SPoseBone s_aStartPose[kPoseBufferBones];
    instance.getPose(s_aStartPose);
    // As in ODE, a hinge's zero angle is the pose in which its axis was set. Building the joints
    // in the home pose makes the stops count from there, whatever the animation is doing; with
    // bKeepPose they count from the current pose instead.
    if (!bKeepPose) instance.poseToHome(nullptr);
    attachJoints(instance, position, orientation, false);
    for (int i = 0; i < m_nBoneCount; ++i) softBodyStill(m_apoBones[i]->m_poBody);
    m_nPoseState = 1;
    // Back to the saved pose, after the joints were built. The bodies moved there by the next loop
    // start with their joints already bent by the right angles.
    instance.setPose(s_aStartPose, nullptr);
    for (int i = 0; i < m_nBoneCount; ++i) {
      m_apoBones[i]->placeBodyAtPose(instance, position, orientation);
    }
    // Without a positive frame time, a thirtieth of a second is assumed, which also avoids
    // dividing by zero. A bone delta of 0.1 then gives a speed of 3.
    const float frameTime = gGameBase && gGameBase->m_fDt > 0.0f ? gGameBase->m_fDt : 1.0f / 30.0f;
    for (int i = 0; i < m_nBoneCount; ++i) {
      CSoftBodyBone& bone = *m_apoBones[i];
      CVector motion;
      instance.getBoneDelta(bone.m_nSkeletonIndex, &motion, nullptr);
      CVector velocity = motion / frameTime;
      if (orientation) velocity = orientation->xformB2I(velocity);
      BodySetLinearVel(bone.m_poBody, velocity.x, velocity.y, velocity.z);
    }
  }
  const CSkeleton* skeleton = instance.getSkeletonPtr();
  if (skeleton && first.m_nSkeletonParent >= 0) {
    const CVector origin = instance.getBoneOrgInBodySpace(first.m_nSkeletonParent);
    // Worked out once from the stored placement; nothing in this call makes the anchor follow the
    // model afterwards.
    const CVector anchor = m_oPlaceOrient.xformB2I(origin) + m_vecPlacePos;
    if (first.m_nJointKind == eSoftBodyJointFixed) {
      JointAttach(first.m_poJoint, first.m_poBody, nullptr);
      JointSetFixed(first.m_poJoint, -1.0f, -1.0f);
    } else {
      anchorToWorld(first, anchor, "CSoftBodySim::startSBS");
    }
  }
  for (int i = 0; i < m_nBoneCount; ++i) {
    CSoftBodyBone& bone = *m_apoBones[i];
    BodyEnable(bone.m_poBody);
    GeomEnable(bone.m_poGeom);
    GeomSetActor(bone.m_poGeom, actor);
    BodySetGravityScale(bone.m_poBody, 1.0f);
  }
  if (push) {
    // Dividing by the time factor makes up for slowed time: at a factor of 0.5 the force doubles.
    // Each use below multiplies by a body's mass, so light and heavy bones gain the same speed
    // from the same push.
    CVector force = m_oPlaceOrient.xformB2I(*push) * (gPhysics->getImpulseScalar() / m_oLocalTime.getTimeFactor());
    for (int i = 0; i < m_nBoneCount; ++i) {
      // Caps the speeds before the force is added, so that a strong push cannot fling the chain
      // apart. The angular limit is ten pi, or five turns a second.
      BodySetAngularVelLimit(m_apoBones[i]->m_poBody, 31.415928f);
      BodySetLinearVelLimit(m_apoBones[i]->m_poBody, 200.0f);
    }
    if (!pushPoint) {
      for (int i = 0; i < m_nBoneCount; ++i) {
        dxBody* body = m_apoBones[i]->m_poBody;
        const CVector f = force * BodyGetMassValue(body);
        BodyAddForce(body, f.x, f.y, f.z);
      }
    } else {
      const CVector point = m_oPlaceOrient.xformB2I(*pushPoint) + m_vecPlacePos;
      int pushed = -1;
      float best = 1e30f;
      for (int i = 0; i < m_nBoneCount; ++i) {
        // Measured to the body centres, not to the surfaces of the shapes.
        const float distance = (m_apoBones[i]->wPos - point).length();
        if (distance < best) {
          best = distance;
          pushed = i;
        }
      }
      if (pushed >= 0) {
        dxBody* pushedBody = m_apoBones[pushed]->m_poBody;
        int joined = 0;
        for (int i = 0; i < m_nBoneCount; ++i)
          if (i != pushed && AreConnectedExcluding(m_apoBones[i]->m_poBody, pushedBody, dJointTypeContact)) ++joined;
        // The neighbours share the push so that the limb, not only the bone hit, moves.
        const float share = static_cast<float>(m_nBoneCount) / static_cast<float>(joined + 1);
        // With 12 bones and 2 joined neighbours the share is 12 / 3 = 4, so each neighbour gets
        // four times its mass times the force. The bone hit gets its plain mass times the force,
        // but at the push point, which also makes it spin. Contact joints do not count as being
        // joined.
        for (int i = 0; i < m_nBoneCount; ++i) {
          dxBody* body = m_apoBones[i]->m_poBody;
          if (i == pushed || !AreConnectedExcluding(body, pushedBody, dJointTypeContact)) continue;
          const CVector f = force * (BodyGetMassValue(body) * share);
          BodyAddForce(body, f.x, f.y, f.z);
        }
        const CVector f = force * BodyGetMassValue(pushedBody);
        BodyAddForceAtPos(pushedBody, f.x, f.y, f.z, point.x, point.y, point.z);
      }
    }
  }
  // A frozen bone gives its joint away: the parent's body is tied to the world at the frozen
  // bone's place and swings from there, while the bone itself is switched off. This has to be the
  // last step, since the loops above enable every bone and count neighbours through the joints
  // that are replaced here.
  for (int i = 0; i < m_nBoneCount; ++i) {
    CSoftBodyBone& bone = *m_apoBones[i];
    if (!bone.freezeMe || !bone.m_poParent) continue;
    JointAttach(bone.m_poJoint, bone.m_poParent->m_poBody, nullptr);
    switch (bone.m_nJointKind) {
      case eSoftBodyJointBall: JointSetBallAnchor(bone.m_poJoint, bone.wPos.x, bone.wPos.y, bone.wPos.z); break;
      case eSoftBodyJointUniversal:
        JointSetUniversalAnchor(bone.m_poJoint, bone.wPos.x, bone.wPos.y, bone.wPos.z);
        break;
      default: GTFO("CSoftBodySim::startSBS - Don't know what to do");
    }
    JointAttach(bone.m_poMotor, nullptr, nullptr);
    BodyDisable(bone.m_poBody);
    GeomDisable(bone.m_poGeom);
  }
}

// Places all bodies at the instance's current pose, then joins each bone to its parent. The passes
// cannot be merged: a joint stores its anchor and axes relative to both bodies, so the parent must
// be in place too, and it may come later in the list. With bKeepMotion the velocities survive.
void CSoftBodySim::attachJoints(CDeformableModelInstance& instance, const CVector* position,
                                const CMatrix* orientation, bool bKeepMotion) {
  if (!m_poWorld) return;
  for (int i = 0; i < m_nBoneCount; ++i) {
    CSoftBodyBone& bone = *m_apoBones[i];
    bone.pose(instance);
    bone.computeWorldPose(position, orientation);
  }
  for (int i = 0; i < m_nBoneCount; ++i) {
    CSoftBodyBone& bone = *m_apoBones[i];
    BodySetPosition(bone.m_poBody, bone.wPos.x, bone.wPos.y, bone.wPos.z);
    softBodySetBoxMass(bone.m_poBody, bone.m_fWeight, bone.m_afDimensions, bone.m_fLength);
    GeomSetBody(bone.m_poGeom, bone.m_poBody);
    BodyEnable(bone.m_poBody);
    GeomEnable(bone.m_poGeom);
    softBodySetBodyRotation(bone.m_poBody, bone.wOrient);
    if (!bKeepMotion) softBodyStill(bone.m_poBody);
    GeomSetCategoryBits(bone.m_poGeom, kSoftBodyCategory);
    GeomSetCollideBits(bone.m_poGeom, m_nCollideMask);
    GeomSetMaterial(bone.m_poGeom, static_cast<EGeomMaterial>(kSoftBodyMaterial));
  }
  for (int i = 0; i < m_nBoneCount; ++i) {
    CSoftBodyBone& bone = *m_apoBones[i];
    // A bone without a simulated parent is left unjoined here; startSBS may tie the first one to
    // the world.
    if (!bone.m_poParent || !bone.m_poJoint) continue;
    dxJoint* joint = bone.m_poJoint;
    JointEnable(joint);
    // The joint pivots at the bone's origin, whereas wPos is the centre of the body, shifted by
    // m_vecOffset.
    const CVector origin = instance.getBoneOrgInBodySpace(bone.m_nSkeletonIndex);
    const CVector anchor = (orientation ? orientation->xformB2I(origin) : origin) +
                           (position ? *position : CVector(0.0f, 0.0f, 0.0f));
    JointAttach(joint, bone.m_poBody, bone.m_poParent->m_poBody);
    const CVector x = bone.wOrient.getBodyXAxisInInertialSpace();
    const CVector y = bone.wOrient.getBodyYAxisInInertialSpace();
    const CVector z = bone.wOrient.getBodyZAxisInInertialSpace();
    switch (bone.m_nJointKind) {
      case eSoftBodyJointHinge: {
        JointSetHingeAnchor(joint, anchor.x, anchor.y, anchor.z);
        if (bone.m_nHingeAxis != 0 && bone.m_nHingeAxis != 1) GTFO("Unknown hinge axis : %d", bone.m_nHingeAxis);
        // Axis 0 turns about the body's x with the first row of limits, axis 1 about its y with
        // the second.
        const CVector& axis = bone.m_nHingeAxis == 0 ? x : y;
        const float* limits = bone.m_afLimits[bone.m_nHingeAxis];
        JointSetHingeAxis(joint, axis.x, axis.y, axis.z);
        JointSetHingeParam(joint, kSoftParamLoStop, limits[0]);
        JointSetHingeParam(joint, kSoftParamHiStop, limits[1]);
        // A target speed of zero with a tiny maximum force acts as slight friction that lets the
        // hinge come to rest.
        JointSetHingeParam(joint, kSoftParamFMax, 0.001f);
        JointSetHingeParam(joint, kSoftParamVel, 0.0f);
        JointSetHingeParam(joint, kSoftParamStopERP, 0.1f);
        JointSetHingeParam(joint, kSoftParamStopCFM, 0.0f);
        break;
      }
      case eSoftBodyJointBall:
        JointSetBallAnchor(joint, anchor.x, anchor.y, anchor.z);
        break;
      case eSoftBodyJointUniversal:
        JointSetUniversalAnchor(joint, anchor.x, anchor.y, anchor.z);
        JointSetUniversalAxis1(joint, y.x, y.y, y.z);
        JointSetUniversalAxis2(joint, x.x, x.y, x.z);
        // Both stops are zero, so the file's limits are not used for this kind. The joint is held
        // at the pose it was built in, and the stop CFM lets it give a little under load.
        for (int axis = 0; axis < 2; ++axis) {
          const int base = axis * 0x100;
          JointSetUniversalParam(joint, base + kSoftParamLoStop, 0.0f);
          JointSetUniversalParam(joint, base + kSoftParamHiStop, 0.0f);
          JointSetUniversalParam(joint, base + kSoftParamFMax, 0.0f);
          JointSetUniversalParam(joint, base + kSoftParamVel, 0.0f);
          JointSetUniversalParam(joint, base + kSoftParamStopERP, 0.125f);
          JointSetUniversalParam(joint, base + kSoftParamStopCFM, 0.1f);
        }
        break;
      case eSoftBodyJointFixed:
        JointSetFixed(joint, bone.m_fFixedERP, bone.m_fFixedCFM);
        break;
      default:
        JointSetSliderAxis(joint, z.x, z.y, z.z);
        // The bone may slide a quarter unit either way along its own z axis.
        JointSetSliderParam(joint, kSoftParamLoStop, -0.25f);
        JointSetSliderParam(joint, kSoftParamHiStop, 0.25f);
        JointSetSliderParam(joint, kSoftParamStopERP, 0.1f);
        JointSetSliderParam(joint, kSoftParamStopCFM, 0.01f);
        BodySetFidelity(bone.m_poBody, eSimFidelityHigh);
        break;
    }
    // A ball joint has no stops of its own, so the motor carries the file's limits. Mode 1 is
    // ODE's Euler mode: axis 0 is fixed to the bone, axis 2 to the parent, and the middle one is
    // derived from them, which is why axis 1 is not set.
    if (bone.m_nJointKind == eSoftBodyJointBall && bone.m_poMotor) {
      dxJoint* motor = bone.m_poMotor;
      JointSetAMotorMode(motor, 1);
      JointAttach(motor, bone.m_poBody, bone.m_poParent->m_poBody);
      JointSetAMotorNumAxes(motor, 3);
      JointSetAMotorAxis(motor, 0, 1, y.x, y.y, y.z);
      JointSetAMotorAxis(motor, 2, 2, z.x, z.y, z.z);
      for (int axis = 0; axis < 3; ++axis) {
        const int base = axis * 0x100;
        // A locked motor gets both stops at zero and so holds the pose in which it was attached,
        // whatever limits the file gives.
        JointSetAMotorParam(motor, base + kSoftParamLoStop, bone.m_nLockMotor ? 0.0f : bone.m_afLimits[axis][0]);
        JointSetAMotorParam(motor, base + kSoftParamHiStop, bone.m_nLockMotor ? 0.0f : bone.m_afLimits[axis][1]);
      }
      for (int axis = 0; axis < 3; ++axis) {
        const int base = axis * 0x100;
        // With no force to spend the motor never drives the bone; only its stops act.
        JointSetAMotorParam(motor, base + kSoftParamFMax, 0.0f);
        JointSetAMotorParam(motor, base + kSoftParamVel, 0.0f);
        JointSetAMotorParam(motor, base + kSoftParamStopERP, 0.1f);
        JointSetAMotorParam(motor, base + kSoftParamStopCFM, 0.1f);
        JointSetAMotorParam(motor, base + kSoftParamBounce, 0.0f);
      }
    }
  }
  for (int i = 0; i < m_nAttachmentCount; ++i) {
    SSoftBodyAttachment& attachment = *m_apoAttachments[i];
    attachment.anBones[0] = findBoneByName(attachment.aszNames[0]);
    attachment.anBones[1] = findBoneByName(attachment.aszNames[1]);
    // An attachment that names a bone the sim does not have is passed over without an error.
    if (attachment.anBones[0] < 0 || attachment.anBones[1] < 0) continue;
    if (!attachment.poJoint) attachment.poJoint = JointCreateFixed(m_poWorld, nullptr);
    JointAttach(attachment.poJoint, m_apoBones[attachment.anBones[0]]->m_poBody,
                m_apoBones[attachment.anBones[1]]->m_poBody);
  }
}

// Switches the bodies off and forgets the pose, so the next startSBS builds the joints anew. The
// geoms stay enabled when m_bCollideWithHero is set, so the resting shapes can still be hit. The
// bones' own joints remain attached.
void CSoftBodySim::stopSBS() {
  m_bActive = 0;
  m_bTween = false;
  for (int i = 0; i < m_nBoneCount; ++i) {
    BodyDisable(m_apoBones[i]->m_poBody);
    if (!m_bCollideWithHero) GeomDisable(m_apoBones[i]->m_poGeom);
  }
  m_fSettleTimer = 0.0f;
  m_nPoseState = 0;
  detachWorldJoints();
}

// ---- Settings and queries -------------------------------------------------------------------

void CSoftBodySim::applyCollideMask() {
  // Before setup there are no geoms and only the stored mask changes; attachJoints hands it to
  // them later.
  for (int i = 0; i < m_nBoneCount; ++i)
    if (m_apoBones[i]->m_poGeom) GeomSetCollideBits(m_apoBones[i]->m_poGeom, m_nCollideMask);
}

// The bones carry kSoftBodyCategory themselves, so this bit in their own mask decides whether they
// meet each other. It stands for the category as a whole, not just for this sim's bones.
void CSoftBodySim::setSelfCollide(bool bSelfCollide) {
  m_bSelfCollide = bSelfCollide ? 1 : 0;
  if (bSelfCollide)
    m_nCollideMask |= kSoftBodyCategory;
  else
    m_nCollideMask &= ~kSoftBodyCategory;
  applyCollideMask();
}

void CSoftBodySim::maskCollideBits(unsigned andMask, unsigned orMask) {
  // The bits are added first and masked afterwards, so a bit missing from andMask ends up clear
  // even if orMask names it: 0x5 with orMask 0x2 and andMask 0x3 gives 0x7, then 0x3.
  m_nCollideMask = (m_nCollideMask | orMask) & andMask;
  applyCollideMask();
}

// Unlike stopSBS, this leaves the active flag, the settle timer and the pose state as they are.
void CSoftBodySim::disableGeoms() {
  for (int i = 0; i < m_nBoneCount; ++i) {
    if (m_apoBones[i]->m_poGeom) GeomDisable(m_apoBones[i]->m_poGeom);
    if (m_apoBones[i]->m_poBody) BodyDisable(m_apoBones[i]->m_poBody);
  }
}

// The context goes to body and geom, the callback to the geom alone. Bones that are not set up yet
// are skipped and not remembered, so call this after setup.
void CSoftBodySim::setNotifyContactCallback(GeomContactCallback callback, void* context) {
  for (int i = 0; i < m_nBoneCount; ++i) {
    CSoftBodyBone& bone = *m_apoBones[i];
    if (bone.m_poBody) BodySetNotifyContext(bone.m_poBody, context);
    if (!bone.m_poGeom) continue;
    GeomSetNotifyContext(bone.m_poGeom, context);
    GeomSetNotifyContactCallback(bone.m_poGeom, callback);
  }
}

// Reaches only objects that already exist, so it too belongs after setup. startSBS sets the geoms'
// actor again from its own argument, but not the bodies'.
void CSoftBodySim::setActor(CActor* actor) {
  for (int i = 0; i < m_nBoneCount; ++i) {
    if (m_apoBones[i]->m_poGeom) GeomSetActor(m_apoBones[i]->m_poGeom, actor);
    if (m_apoBones[i]->m_poBody) BodySetActor(m_apoBones[i]->m_poBody, actor);
  }
}

// Weights are stored in pounds and converted one by one. Without bAllBones only enabled bodies
// count: of three 16-pound bones with one frozen, the mass of 32 pounds is returned, and a stopped
// sim gives 0.
float CSoftBodySim::getMass(bool bAllBones) const {
  float mass = 0.0f;
  for (int i = 0; i < m_nBoneCount; ++i) {
    const CSoftBodyBone& bone = *m_apoBones[i];
    if (bAllBones || (bone.m_poBody && BodyIsEnabled(bone.m_poBody))) mass += CPhysics::convertLbsToMass(bone.m_fWeight);
  }
  return mass;
}

// Returns an index into the sim's own bones, not into the skeleton, or -1. Case is ignored and the
// first match wins.
int CSoftBodySim::findBoneByName(const char* name) const {
  for (int i = 0; i < m_nBoneCount; ++i)
    if (__qev_stricmp(m_apoBones[i]->m_szName, name) == 0) return i;
  return -1;
}

// Compares body centres, and on equal distances keeps the earlier bone. The result is null when
// there are no bones or setup has not made their bodies.
dxBody* CSoftBodySim::getClosestBodyToPoint(const CVector& point) const {
  if (m_nBoneCount == 0) return nullptr;
  dxBody* closest = m_apoBones[0]->m_poBody;
  float best = 1e30f;
  for (int i = 0; i < m_nBoneCount; ++i) {
    dxBody* body = m_apoBones[i]->m_poBody;
    if (!body) continue;
    const float* p = BodyGetPosition(body);
    const float distance = (CVector(p[0], p[1], p[2]) - point).length();
    if (distance < best) {
      best = distance;
      closest = body;
    }
  }
  return closest;
}

// Tests a query against one bone by moving the query into the bone's space, so a plain
// axis-aligned box will do. It relies on wPos and wOrient being current.
bool CSoftBodySim::collideWithPart(CCollisionInfo& query, int nBone) {
  if (nBone < 0 || nBone >= m_nBoneCount) return false;
  const CSoftBodyBone& bone = *m_apoBones[nBone];
  const float* d = bone.m_afDimensions;
  CVector half;
  switch (bone.m_nShape) {
    case eSoftBodyShapeBox: half = CVector(d[0], d[1], d[2]) * 0.5f; break;
    // Round shapes are tested as the box around them, so a query may hit at a corner outside the
    // real surface: a sphere of diameter 0.5 becomes a cube with half size 0.25.
    case eSoftBodyShapeSphere: half = CVector(d[0], d[0], d[0]) * 0.5f; break;
    default: half = CVector(d[0], d[0], d[2]) * 0.5f; break;
  }
  CCollisionInfo local;
  query.instance(bone.wPos, bone.wOrient, &local);
  const bool bHit = local.intersectBox(CBoundingBox3D(-half, half));
  // Runs on a miss as well, because the query was changed by the step into the bone's space and
  // the caller goes on using it.
  query.instanceRestore(bone.wPos, bone.wOrient, &local);
  if (!bHit) return false;
  m_oLocalTime.resetStartTime();
  // Reports the skeleton's bone index rather than nBone, and only in the first result.
  if (query.getResultCount() > 0) query.m_pResults[0].m_context.m_entity.m_nIndex2 = bone.m_nSkeletonIndex;
  return true;
}

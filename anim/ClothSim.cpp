/*
 * Loads a cloth description from text, binds it to a model instance and steps the listed bones
 * each frame. load fills the bones, collide bones and links; setup then turns names into bone
 * indices and measures link lengths, and must come before process because the steps use those
 * results. Each process call moves the collision shapes to the current pose, steps the bones in
 * list order and lets an activity timer run down, which skips the work once the cloth is at rest.
 * Loading and binding share the global currentVersion, so two cloths must not interleave these
 * calls.
 */
#include "anim/ClothSim.h"

#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/SkeletalSimFileCache.h"
#include "anim/Skeleton.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "io/InStream.h"
#include "io/MemoryStream.h"

#include <cmath>
#include <cstdio>
#include <cstring>

int currentVersion = 0;

namespace {

const float kClothRestSpeed = 0.1f;
const float kClothShortestStep = 0.016666668f;
const float kClothLongestStep = 0.033333335f;
const int kClothNameLine = 256;

// The animated pose a sub-stepped frame blends toward.
SPoseBone s_aClothTargetPose[CDeformableModelInstance::MAX_BONES];

bool clothSkip(CInStream& stream) { return stream.skipLine(1) == 1; }

// A caption line, then one integer on its own line.
bool clothCount(CInStream& stream, int& value) { return clothSkip(stream) && stream.scanf("%d\n", &value) == 1; }

// count records of at least lineBytes each must still fit in the stream.
bool clothCountFits(CInStream& stream, int count, int lineBytes) {
  // A negative byte count passes unchecked; dividing instead of multiplying keeps a huge count
  // from overflowing. With 100 bytes left and 20 per line, 5 records pass and 6 fail.
  const int left = streamBytesLeft(stream);
  return count <= 0 || left < 0 || count <= left / lineBytes;
}

// Hands back zero-filled memory without running constructors, so the element types must be usable
// as all zero bytes. A count of zero or less gives null, and the loaders store a count of 0 beside
// it.
template <class T>
T* allocClothArray(int count, const char* message) {
  if (count <= 0) return nullptr;
  T* array = static_cast<T*>(ourMalloc2(count * static_cast<int>(sizeof(T))));
  if (!array) GTFO("%s", message);
  std::memset(static_cast<void*>(array), 0, count * sizeof(T));
  return array;
}

// The skeleton's bone of that name; a missing one is fatal with the skeleton's message.
int clothBoneByName(const CSkeleton* skeleton, const char* name) {
  char message[256] = {};
  const int bone = skeleton->findBoneByName(name, message);
  if (bone < 0) GTFO("%s", message);
  return bone;
}

}  // namespace

CClothSim::CClothSim()
    : m_collideCount(0),
      m_collideBones(nullptr),
      m_linkCount(0),
      m_links(nullptr),
      m_simBoneCount(0),
      m_simBones(nullptr),
      m_poseBoneCount(0),
      m_lastPose(nullptr),
      m_groundHeight(-999.9f),
      m_linkScale(1.0f),
      m_activity(1.0f) {
  reset();
}

CClothSim::~CClothSim() { reset(); }

void CClothSim::reset() {
  ourFree(m_simBones);
  ourFree(m_collideBones);
  ourFree(m_links);
  ourFree(m_lastPose);
  m_simBones = nullptr;
  m_collideBones = nullptr;
  m_links = nullptr;
  m_lastPose = nullptr;
  m_simBoneCount = m_collideCount = m_linkCount = m_poseBoneCount = 0;
  m_linkScale = 1.0f;
  m_activity = 1.0f;
}

bool CClothSim::load(const char* name, String& error) {
  CInStreamMemory stream;
  if (!CSkeletalSimFileCache::cache(name, stream, error)) return false;
  const bool bRead = load(stream, error);
  stream.close();
  return bRead;
}

// Reads the groups in file order, since each reader starts where the last one stopped. Every array
// is allocated and its count set before its records are read, so a failure part way leaves a cloth
// that is partly filled but that reset can still free.
bool CClothSim::load(CInStream& stream, String& error) {
  reset();
  int version = 0, count = 0;
  if (!clothCount(stream, version)) {
    error = "CClothSim::load - the version is missing";
    return false;
  }
  currentVersion = version;
  if (!clothCount(stream, count) || !clothSkip(stream) || !clothCountFits(stream, count, 4)) {
    error = "CClothSim::load - the bone count is missing or larger than the file";
    return false;
  }
  m_simBones = allocClothArray<SBoneSim>(count, "Out of memory");
  m_simBoneCount = count > 0 ? count : 0;
  for (int i = 0; i < m_simBoneCount; ++i) {
    SBoneSim& bone = m_simBones[i];
    char name[kClothNameLine] = {};
    if (stream.getLine(name, sizeof name) < 0) {
      error.printf("CClothSim::load - bone %d is missing", i);
      return false;
    }
    // Versions 2 to 7 identify the bone by index, so their name line is read only to move past it;
    // setup copies the name from the skeleton.
    if (version < 2 || version > 7) {
      if (std::strlen(name) >= sizeof bone.m_name) {
        error.printf("CClothSim::load - the name of bone %d is longer than %d characters", i,
                     static_cast<int>(sizeof bone.m_name) - 1);
        return false;
      }
      std::memcpy(bone.m_name, name, std::strlen(name) + 1);
    }
    if (!bone.load(stream, version, error)) return false;
  }
  if (version >= 6 && !loadCollideBones(stream, error)) return false;
  if (version >= 9 && !loadLinks(stream, error)) return false;
  int ignored = 0;
  if (version >= 15 && !clothCount(stream, ignored)) {
    error = "CClothSim::load - the line after the links is missing";
    return false;
  }
  if (version >= 16 && !(clothSkip(stream) && stream.scanf("%f\n", &m_linkScale) == 1)) {
    error = "CClothSim::load - the link scale is missing";
    return false;
  }
  return true;
}

bool CClothSim::loadCollideBones(CInStream& stream, String& error) {
  int count = 0;
  if (!clothCount(stream, count) || !clothCountFits(stream, count, 20)) {
    error = "CClothSim::load - the collide bone count is missing or larger than the file";
    return false;
  }
  m_collideBones = allocClothArray<SCollideBone>(count, "SBoneSimList::load - Out of memory");
  m_collideCount = count > 0 ? count : 0;
  for (int i = 0; i < m_collideCount; ++i) {
    SCollideBone& c = m_collideBones[i];
    // The name is bounded by its field; a longer one leaves the quote unmatched.
    const int got = stream.scanf("\"%31[^\"]\",%f,%f, %f,%f,%f, %f,%f,%f, %f\n", c.m_name, &c.m_radiusX,
                                 &c.m_radiusY, &c.m_offset.x, &c.m_offset.y, &c.m_offset.z, &c.m_angles.pitch,
                                 &c.m_angles.bank, &c.m_angles.heading, &c.m_lengthOverride);
    if (got != 10) {
      error.printf("CClothSim::load - collide bone %d is not a quoted name of at most 31 characters and nine numbers",
                   i);
      return false;
    }
  }
  return true;
}

bool CClothSim::loadLinks(CInStream& stream, String& error) {
  int count = 0;
  if (!clothCount(stream, count) || !clothCountFits(stream, count, 6)) {
    error = "CClothSim::load - the link count is missing or larger than the file";
    return false;
  }
  m_links = allocClothArray<SBoneLink>(count, "SBoneSimList::load - Out of memory");
  m_linkCount = count > 0 ? count : 0;
  for (int i = 0; i < m_linkCount; ++i) {
    SBoneLink& link = m_links[i];
    // Older links give positions in m_simBones, checked here so that setupBoneLinks can look the
    // bones up. The empty names tell it to fill them in from those bones.
    if (currentVersion < 13) {
      if (stream.scanf("%d,%d,%f\n", &link.m_a, &link.m_b, &link.m_distance) != 3) {
        error.printf("CClothSim::load - link %d is cut short", i);
        return false;
      }
      if (link.m_a < 0 || link.m_a >= m_simBoneCount || link.m_b < 0 || link.m_b >= m_simBoneCount) {
        error.printf("CClothSim::load - link %d joins bones %d and %d of %d", i, link.m_a, link.m_b, m_simBoneCount);
        return false;
      }
      link.m_nameA[0] = link.m_nameB[0] = 0;
    } else if (stream.scanf("\"%31[^\"]\",\"%31[^\"]\",%f\n", link.m_nameA, link.m_nameB, &link.m_distance) != 3) {
      error.printf("CClothSim::load - link %d is not two quoted names of at most 31 characters and a distance", i);
      return false;
    }
  }
  return true;
}

bool CClothSim::setup(CDeformableModelInstance* instance, String& error) {
  m_poseBoneCount = instance->getBoneCount();
  const CSkeleton* skeleton = instance->getSkeletonPtr();
  for (int i = 0; i < m_simBoneCount; ++i) {
    SBoneSim& bone = m_simBones[i];
    if (currentVersion < 8) {
      if (bone.m_bone < 0 || bone.m_bone >= m_poseBoneCount) GTFO("SBoneSim::setup - invalid bone index");
      std::snprintf(bone.m_name, sizeof bone.m_name, "%s", skeleton->getBone(bone.m_bone).m_name);
    } else {
      bone.m_bone = clothBoneByName(skeleton, bone.m_name);
    }
    bone.setup(instance, bone.m_bone);
  }
  for (int i = 0; i < m_collideCount; ++i) setupCollideBone(i, instance);
  setupBoneLinks(instance);
  // Comes after setupBoneLinks, which leaves the instance in its home pose, so that is the pose
  // the first sub-stepped frame blends from.
  if (!m_lastPose) {
    m_lastPose = allocClothArray<SPoseBone>(m_poseBoneCount > 0 ? m_poseBoneCount : 1, "CClothSim::setup - Out of memory");
    instance->getPose(m_lastPose);
  }
  m_activity = 1.0f;
  return true;
}

void CClothSim::setupCollideBone(int index, CDeformableModelInstance* instance) {
  SCollideBone& c = m_collideBones[index];
  char message[256] = {};
  c.m_bone = instance->getSkeletonPtr()->findBoneByName(c.m_name, message);
  if (c.m_bone < 0) GTFO("Can't setup collide bone.  %s", message);
  const int child = instance->getModelPtr() ? instance->getModelPtr()->getBoneOrientChild(c.m_bone) : -1;
  if (child < 0 || child >= instance->getBoneCount()) GTFO("Can't orient bone with no children!");
  const CVector v = instance->getBoneOrgInParentBoneSpace(child);
  c.m_length = v.length();
  CXForm toAxis, toShape;
  toAxis.setupParentToLocal(CVector(0.0f, 0.0f, 0.0f), delta2Orient(v));
  toShape.setupParentToLocal(c.m_offset, c.m_angles);
  // Points are multiplied from the left, so this goes from bone space to the axis toward the
  // child, and then into the offset and angled shape.
  c.m_boneToShape = toAxis * toShape;
  c.m_radiusZ = (c.m_radiusX + c.m_radiusY) * 0.5f;
  if (c.m_lengthOverride > 0.0f) c.m_length = c.m_lengthOverride;
}

// Links are rebuilt from scratch: names are resolved to simulated bones, each rest length is
// measured in the home pose, and both ends get a pointer to the other. The instance is left in its
// home pose. The pointers lead into m_simBones, so they hold only until reset frees that array.
void CClothSim::setupBoneLinks(CDeformableModelInstance* instance) {
  for (int i = 0; i < m_simBoneCount; ++i) m_simBones[i].m_linkCount = 0;
  instance->poseToHome(nullptr);
  const CSkeleton* skeleton = instance->getSkeletonPtr();
  for (int l = 0; l < m_linkCount; ++l) {
    SBoneLink& link = m_links[l];
    if (!link.m_nameA[0] && link.m_a >= 0 && link.m_a < m_simBoneCount)
      std::snprintf(link.m_nameA, sizeof link.m_nameA, "%s", m_simBones[link.m_a].m_name);
    if (!link.m_nameB[0] && link.m_b >= 0 && link.m_b < m_simBoneCount)
      std::snprintf(link.m_nameB, sizeof link.m_nameB, "%s", m_simBones[link.m_b].m_name);
    const int boneA = clothBoneByName(skeleton, link.m_nameA);
    const int boneB = clothBoneByName(skeleton, link.m_nameB);
    int found = 0;
    // Skeleton indices become positions in m_simBones. With each bone simulated once both ends are
    // found; if one is not simulated, found stops at 1 and the link is fatal.
    for (int i = 0; i < m_simBoneCount; ++i) {
      if (m_simBones[i].m_bone == boneA) {
        link.m_a = i;
        ++found;
      }
      if (m_simBones[i].m_bone == boneB) {
        link.m_b = i;
        ++found;
      }
    }
    if (found != 2) GTFO("CClothSim::setupLinks - Didn't find two");
    // Replaces the distance read from the file. A home distance of 10 with a link scale of 0.5
    // gives both bones a link length of 5.
    link.m_distance = distance(instance->getBoneOrgInBodySpace(boneA), instance->getBoneOrgInBodySpace(boneB));
    SBoneSim* ends[2] = {&m_simBones[link.m_a], &m_simBones[link.m_b]};
    for (int e = 0; e < 2; ++e) {
      SBoneSim& bone = *ends[e];
      if (bone.m_linkCount >= SBoneSim::kMaxLinks) GTFO("Too many bone links");
      bone.m_links[bone.m_linkCount] = ends[1 - e];
      bone.m_linkLength[bone.m_linkCount] = link.m_distance * m_linkScale;
      ++bone.m_linkCount;
    }
  }
}

void CClothSim::process(float dt, CDeformableModelInstance* instance, CVector* movement, const CVector* position,
                        const CMatrix* orientation, int groundMode) {
  worldGroundHeight = m_groundHeight;
  // A long frame slows the cloth instead of taking a bigger step: 0.1 s becomes 1/30 s, and 0.005
  // s is raised to 1/60 s.
  dt = limit(dt, kClothShortestStep, kClothLongestStep);
  if (movement && movement->length() > 0.0f) m_activity = 1.0f;
  if (m_activity <= 0.0f) return;
  for (int i = 0; i < m_collideCount; ++i) {
    SCollideBone& c = m_collideBones[i];
    // Redone each step because the bone moves with the pose. The inverse bone matrix takes a
    // body-space point into the bone, and m_boneToShape takes it on into the shape; inverting the
    // product gives the shape's origin in body space.
    const CXForm toShape = inverse(*instance->getOneMatrix(c.m_bone)) * c.m_boneToShape;
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) c.m_bodyToShape.m[r][k] = toShape.m[r][k];
    c.m_bodyToShapeOrigin = inverse(toShape).extractTrans();
  }
  bool bAllResting = true;
  CVector scratch(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < m_simBoneCount; ++i) {
    SBoneSim& bone = m_simBones[i];
    bone.process(dt, instance, movement, m_collideCount, m_collideBones, &scratch, position, orientation, groundMode);
    if (bone.m_vel.length() >= kClothRestSpeed) bAllResting = false;
  }
  // The timer falls only while every bone is slower than kClothRestSpeed. From 1 it takes a second
  // of simulated time, about 30 steps of 1/30 s, to reach 0; a single bone at that speed or above
  // sets it back to 1.
  m_activity = bAllResting ? max(0.0f, m_activity - dt) : 1.0f;
}

// Splits a frame so the cloth sees the skeleton move gradually. Each sub-step restarts from the
// last frame's pose and blends by f, so the blends do not add up: 4 steps give 0.25, 0.5, 0.75 and
// then the target itself. With no steps the instance keeps its pose.
void CClothSim::process(float dt, int steps, CDeformableModelInstance* instance, CVector* movement,
                        const CVector* position, const CMatrix* orientation, int groundMode) {
  worldGroundHeight = m_groundHeight;
  instance->getPose(s_aClothTargetPose);
  for (int i = 0; i < steps; ++i) {
    const float f = static_cast<float>(i + 1) / static_cast<float>(steps);
    if (i == steps - 1) {
      instance->setPose(s_aClothTargetPose, nullptr);
    } else {
      instance->setPose(m_lastPose ? m_lastPose : s_aClothTargetPose, nullptr);
      instance->tweenToPose(s_aClothTargetPose, f, nullptr);
    }
    process(dt / static_cast<float>(steps), instance, movement, position, orientation, groundMode);
  }
  if (m_lastPose) instance->getPose(m_lastPose);
}

void CClothSim::applyForceToLocation(const CVector& point, const CVector& force) {
  SBoneSim* nearest = nullptr;
  float best = 1.0e20f;
  for (int i = 0; i < m_simBoneCount; ++i) {
    const float d = (m_simBones[i].m_pos - point).lengthSq();
    if (d < best) {
      best = d;
      nearest = &m_simBones[i];
    }
  }
  // Inertia holds back its share of the force: 0.75 lets a quarter through.
  if (nearest) nearest->m_vel += force * (1.0f - nearest->m_inertia);
  m_activity = 1.0f;
}

void CClothSim::applyForceToSystem(const CVector& force) {
  const CVector spread(0.1f * std::fabs(force.x), 0.1f * std::fabs(force.y), 0.1f * std::fabs(force.z));
  for (int i = 0; i < m_simBoneCount; ++i) {
    // Drawn in separate statements because C++ does not fix the order in which constructor
    // arguments are evaluated, which would leave open which axis gets which draw. Each axis varies
    // by a tenth: for a force of 10, draws of 0, 0.5 and 1 give 9, 10 and 11.
    const float rx = fRandUnit();
    const float ry = fRandUnit();
    const float rz = fRandUnit();
    const CVector f(force.x + (2.0f * rx - 1.0f) * spread.x, force.y + (2.0f * ry - 1.0f) * spread.y,
                    force.z + (2.0f * rz - 1.0f) * spread.z);
    m_simBones[i].m_vel += f * (1.0f - m_simBones[i].m_inertia);
  }
  m_activity = 1.0f;
}

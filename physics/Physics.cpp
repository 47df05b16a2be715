/*
 * Runs the rigid-body simulation in two separate worlds, a main one and one for debris, each with
 * its own space and contact joint group. For each substep of the main world, process goes through
 * collision, solving and contact callbacks; it then reports moved bodies once and gives the debris
 * world a single step. init has to come first, since it makes the worlds and spaces, while initSet
 * adds the level's collision set and the joint groups.
 */
#include "physics/Physics.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/math/Vector.h"
#include "physics/Body.h"
#include "physics/ChunkSpace.h"
#include "physics/PhysicsProcessContacts.h"
#include "physics/Sweep.h"
#include "physics/core/PrimitiveSet.h"
#include "physics/core/StepFast.h"
#include "sdk/gx/GX.h"
#include "sdk/vi/VI.h"

#include <algorithm>
#include <functional>
#include <initializer_list>

CPhysics ourPhysics;
CPhysics* gPhysics = &ourPhysics;
float kMaxFrameRate = 30.0f;
// Pounds in one unit of physics mass: 200 lb is a mass of 0.2.
float gPhysicsWeightScale = 1000.0f;
dxGeom* odeSetID = nullptr;

namespace {

const float kPhysicsGravity = -32.0f;

dxWorld* createPhysicsWorld() {
  dxWorld* w = WorldCreate();
  WorldSetCFM(w, 1e-5f);
  WorldSetERP(w, 0.5f);
  WorldSetGravity(w, 0.0f, kPhysicsGravity, 0.0f);
  return w;
}

// The impact speed squared of a contact group: the difference of the two geoms' bodies'
// last velocities, an absent body counting as still.
float impactSpeedSq(const dxJointContactGroup* g) {
  float v[3] = {0, 0, 0};
  for (int i = 0; i < 2; i++) {
    dxBody* b = g->m_apoGeom[i]->m_poBody;
    if (!b) continue;
    // Opposite signs make the sum a relative velocity: bodies moving at 5 and -3 along one axis
    // give 8, and so 64 as the result.
    float fSign = i == 0 ? 1.0f : -1.0f;
    for (int k = 0; k < 3; k++) v[k] += fSign * b->m_vecLastLinearVel[k];
  }
  return dDot(v, v);
}

}  // namespace

CPhysics::~CPhysics() { kill(); }

void CPhysics::init() {
  // A second init without a kill between would lose the existing worlds and spaces, so it stops
  // here.
  if (m_poWorld) GTFO("CPhysics::init - World already created");
  m_poWorld = createPhysicsWorld();
  m_poDebrisWorld = createPhysicsWorld();
  m_poSpace = dSweepSpaceCreate(nullptr);
  m_poDebrisSpace = dChunkSpaceCreate(nullptr);
  m_nMovedCount = 0;  // nothing of a world before this one has moved in this one
  WorldSetERP(m_poDebrisWorld, 0.75f);
  kMaxFrameRate = (VIGetTvFormat() == VI_PAL) ? 25.0f : 30.0f;
  m_fImpulseScalar = 2.0f * kMaxFrameRate;
  WorldSetERP(m_poWorld, m_fImpulseScalar <= 30.0f ? 0.75f : 0.5f);
}

// Each handle is cleared once destroyed, so the destructor can follow an explicit kill and init
// can run again. The level's set geom is not touched; killSet removes that.
void CPhysics::kill() {
  if (m_poContactGroup) {
    JointGroupDestroy(m_poContactGroup);
    m_poContactGroup = nullptr;
  }
  if (m_poSpace) {
    SpaceDestroy(m_poSpace);
    m_poSpace = nullptr;
  }
  if (m_poWorld) {
    WorldDestroy(m_poWorld);
    m_poWorld = nullptr;
  }
  if (m_poDebrisSpace) {
    SpaceDestroy(m_poDebrisSpace);
    m_poDebrisSpace = nullptr;
  }
  if (m_poDebrisWorld) {
    WorldDestroy(m_poDebrisWorld);
    m_poDebrisWorld = nullptr;
  }
  if (m_poDebrisContactGroup) {
    JointGroupDestroy(m_poDebrisContactGroup);
    m_poDebrisContactGroup = nullptr;
  }
}

void CPhysics::initSet() {
  if (!odeSetID) {
    odeSetID = CreateSet(nullptr);
    if (odeSetID) {
      // The level geometry never moves: no broadphase pass should look at it again.
      odeSetID->m_nFlags &= ~(GEOM_DIRTY | GEOM_AABB_BAD | GEOM_MOVED);
      GeomSetCategoryBits(odeSetID, 1);
      GeomSetCollideBits(odeSetID, ~0ul);
    }
  }
  if (!m_poContactGroup) m_poContactGroup = JointGroupCreate(0);
  if (!m_poDebrisContactGroup) m_poDebrisContactGroup = JointGroupCreate(0);
}

// process makes the main contact group again if it is missing, but steps debris only while the
// debris group exists, so debris stands still after this until initSet runs.
void CPhysics::killSet() {
  GeomDestroy(odeSetID);
  odeSetID = nullptr;
  if (m_poContactGroup) {
    JointGroupDestroy(m_poContactGroup);
    m_poContactGroup = nullptr;
  }
  if (m_poDebrisContactGroup) {
    JointGroupDestroy(m_poDebrisContactGroup);
    m_poDebrisContactGroup = nullptr;
  }
}

void CPhysics::process(float fStep, int nSubsteps) {
  if (!m_poContactGroup) m_poContactGroup = JointGroupCreate(0);
  if (fStep <= 0.0f || nSubsteps <= 0) {
    // A pause only brings the main space's boxes up to date.
    if (m_poSpace) m_poSpace->cleanGeoms();
    return;
  }
  m_nMovedCount = 0;
  // A frame of 1/30 s in 2 substeps gives steps of 1/60 s.
  float dt = fStep / static_cast<float>(nSubsteps);
  for (int i = 0; i < nSubsteps; i++) {
    SPhysicsContext context = {m_poWorld, m_poSpace, m_poContactGroup};
    m_nWokenGeoms = 0;
    m_nJointedGeoms = 0;
    if (m_poSpace) SpaceCollide(m_poSpace, &context, nearCallback);
    enableCollidedBodies(&context);
    checkJointedBodyCollisions(&context);
    WorldStepFast1(m_poWorld, dt, 0);
    notifyContacts(m_poWorld);
    // The clear has to wait for notifyContacts, which still reads the contact joints of this
    // substep.
    JointGroupClear(m_poContactGroup);
    // The islands of the bodies woken by contacts wake with them.
    const int nWoken = std::min(m_nWokenGeoms, kMaxListedGeoms);
    for (int k = 0; k < nWoken; k++) {
      dxGeom* g = m_apoWokenGeoms[k];
      if (g && g->m_poBody && !(g->m_poBody->m_nFlags & BODY_DISABLED)) {
        gSweepObjects->activateIslandRecursive(g->m_nSweepSlot, false);
      }
    }
  }
  notifyMoved();
  if (m_poDebrisContactGroup) {
    SPhysicsContext debris = {m_poDebrisWorld, m_poDebrisSpace, m_poDebrisContactGroup};
    if (m_poDebrisSpace) SpaceCollide(m_poDebrisSpace, &debris, nearCallback);
    // Debris takes one step of a fixed length, whatever fStep and nSubsteps are; a pause has
    // already returned above, so it stops debris as well.
    WorldStepFast1(m_poDebrisWorld, 1.0f / kMaxFrameRate, 0);
    JointGroupClear(m_poDebrisContactGroup);
  }
}

namespace {

// True when the space holds a geom other than the level's set geom.
bool physicsSpaceHoldsLeftovers(dxSpace* space) {
  if (!space) return false;
  for (int i = 0;; ++i) {
    dxGeom* g = space->getGeom(i);
    if (!g) return false;
    if (g != odeSetID) return true;
  }
}

}  // namespace

void CPhysics::makeSureWorldIsEmpty() {
  const struct {
    dxWorld* poWorld;
    dxSpace* poSpace;
  } pairs[2] = {{m_poWorld, m_poSpace}, {m_poDebrisWorld, m_poDebrisSpace}};
  for (const auto& pair : pairs) {
    dxWorld* w = pair.poWorld;
    if ((w && (w->m_nBodyCount > 0 || w->m_nJointCount > 0)) || physicsSpaceHoldsLeftovers(pair.poSpace))
      GTFO("CPhysics::makeSureWorldIsEmpty - World is NOT empty");
  }
}

void CPhysics::activateGeomIsland(dxGeom* g) {
  // A disabled geom stays out of the broadphase: enabling it is its owner's decision.
  if (!GeomIsEnabled(g)) return;
  // Slot -1 means the geom is not in the sweep system yet. It has to be added first, because the
  // island is looked up by slot.
  if (g->m_nSweepSlot == -1 && !gSweepObjects->addObject(g)) GTFO("Error adding object to sweep and prune system");
  gSweepObjects->activateIslandRecursive(g->m_nSweepSlot, false);
}

void CPhysics::activateIsland(dxBody* b) {
  // The geoms' boxes must be current before their islands are looked up.
  if (m_poSpace) m_poSpace->cleanGeoms();
  for (dxGeom* g = b->m_poFirstGeom; g; g = g->m_poBodyNext) activateGeomIsland(g);
  BodyEnable(b);
}

void CPhysics::activateIsland(dxGeom* g) {
  if (m_poSpace) m_poSpace->cleanGeoms();
  activateGeomIsland(g);
}

void CPhysics::setGravity(const CVector& gravity) { WorldSetGravity(m_poWorld, gravity.x, gravity.y, gravity.z); }

float CPhysics::convertLbsToMass(float fPounds) {
  // The clamp to 0.5 to 10000 lb keeps the mass above zero: 0 lb gives 0.0005 and 20000 lb gives
  // 10. Converting back therefore returns the clamped weight, not the original one.
  return std::max(0.5f, std::min(fPounds, 10000.0f)) / gPhysicsWeightScale;
}

float CPhysics::convertMassToLbs(float fMass) { return fMass * gPhysicsWeightScale; }

void CPhysics::notifyContacts(dxWorld* w) {
  // std::less gives a consistent order even for pointers to unrelated objects, which the plain <
  // operator does not promise.
  std::less<const dxBody*> before;
  for (dxBody* b = w->m_poFirstEnabled; b; b = b->m_poNextEnabled) {
    for (dxContactGroupNode* n = b->m_poPrevContacts; n; n = n->m_poNext) {
      dxJointContactGroup* g = n->m_poGroup;
      dxGeom* g1 = g->m_apoGeom[0];
      dxGeom* g2 = g->m_apoGeom[1];
      if (!g1 || !g2) continue;
      if (!g1->m_pfnContactCallback && !g2->m_pfnContactCallback) continue;
      dxBody* other = (g1->m_poBody == b) ? g2->m_poBody : g1->m_poBody;
      // A contact between two enabled bodies is met twice, once from each. The address order
      // shares out the callbacks: the visit from the lower body calls the second geom, the visit
      // from the higher one the first, so neither is called twice. Without a second body there is
      // just one visit, which calls both.
      bool bAlone = g->m_nCount <= 0 || !jointBody2(g->m_apoContacts[0]);
      bool bCallFirst = g1->m_pfnContactCallback && (bAlone || before(other, b));
      bool bCallSecond = g2->m_pfnContactCallback && (bAlone || before(b, other));
      // Thresholds are speeds, compared as squares to spare the root: a threshold of 3 needs a
      // squared speed of 9. A geom with threshold 0 passes at any speed.
      if (g1->m_fContactThreshold > 0.0f || g2->m_fContactThreshold > 0.0f) {
        float fSpeedSq = impactSpeedSq(g);
        bCallFirst = bCallFirst && fSpeedSq >= g1->m_fContactThreshold * g1->m_fContactThreshold;
        bCallSecond = bCallSecond && fSpeedSq >= g2->m_fContactThreshold * g2->m_fContactThreshold;
      }
      if (bCallFirst) g1->m_pfnContactCallback(g1->m_pNotifyContext, g);
      if (bCallSecond) g2->m_pfnContactCallback(g2->m_pNotifyContext, g);
    }
  }
}

void CPhysics::notifyMoved() {
  m_nMovedCount = 0;
  dxWorld* w = m_poWorld;
  if (!w || !w->m_poFirstEnabled) return;
  // The lock is held while callbacks run. The early return above comes before it, so the depth is
  // always lowered again at the end.
  w->m_nLockDepth++;
  // A snapshot, so callbacks may disable bodies; its length is a body count, so it lives on
  // the heap.
  int nEnabled = w->m_nEnabledCount;
  dxBody** bodies = static_cast<dxBody**>(ourMalloc2(nEnabled * static_cast<int>(sizeof(dxBody*))));
  if (!bodies) GTFO("CPhysics::notifyMoved - Out of memory");
  for (dxBody* b = w->m_poFirstEnabled; b && m_nMovedCount < nEnabled; b = b->m_poNextEnabled)
    bodies[m_nMovedCount++] = b;
  for (int i = 0; i < m_nMovedCount; i++) {
    dxBody* b = bodies[i];
    // The snapshot may hold a body that an earlier callback has disabled since.
    if (b->m_nFlags & BODY_DISABLED) continue;
    // A body that has fallen below the floor is put to sleep and gets neither callback.
    if (b->m_vecPosition[1] < kPhysicsFloorY) {
      BodyDisable(b);
      continue;
    }
    b->m_nFlags &= ~BODY_INPUT;
    if (b->m_pfnMoved) b->m_pfnMoved(b->m_pNotifyContext);
    // The clearing sits between the two callbacks: forces added in m_pfnMoved are wiped, while
    // those added in m_pfnDerivative stay for the next step.
    for (int k = 0; k < 4; k++) {
      b->m_vecExtForce[k] = 0.0f;
      b->m_vecExtTorque[k] = 0.0f;
    }
    if (b->m_pfnDerivative) b->m_pfnDerivative(b->m_pNotifyContext, nullptr, nullptr, 0.0f);
  }
  ourFree(bodies);
  w->m_nLockDepth--;
}

// The set's debris chunks: a ring of 512 slots, the oldest reused when all are taken, and
// the list of live chunks run each frame.
#include "world/PortalSet.h"

#include "core/math/Matrix.h"
#include "core/math/MathUtil.h"
#include "framework/GameBase.h"
#include "game/flow/DamageInfo.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/core/CollisionKernel.h"
#include "physics/core/Mass.h"
#include "render/ChunkList.h"

#include <algorithm>

namespace {

// Chunks longer than this corner to corner (squared, ft) are bodies of the debris world.
const float kLargeChunkSizeSq = 4.0f;
// The thinnest a body's box may be, before a little random thickness is added.
const float kChunkMinBodySide = 0.5f;
// The category and collide bits of a chunk's geom: debris that collides with the level only.
const unsigned long kChunkGeomCategory = 8;
const unsigned long kChunkGeomCollide = 1;

// Each component -pi + 2 pi r, scaled to a magnitude of pi/2 + (pi/2) r, then each held
// within +-pi/4.
CVector randomChunkSpin() {
  // With r in 0 to 1 the scaled vector is at least pi/2 long, so its largest component is at least
  // 0.907, above the cap of 0.785. At least one axis therefore ends at the cap, and the result is
  // never longer than about 1.36.
  CVector w;
  w.x = -kPi + kTwoPi * fRandUnit();
  w.y = -kPi + kTwoPi * fRandUnit();
  w.z = -kPi + kTwoPi * fRandUnit();
  const float magnitude = kHalfPi + kHalfPi * fRandUnit();
  w.setLength(magnitude);
  const float cap = kPi * 0.25f;
  return CVector(limit(w.x, -cap, cap), limit(w.y, -cap, cap), limit(w.z, -cap, cap));
}

// A side of 0.1 becomes 0.5 to 0.6, while 0.5 and above pass unchanged.
float chunkBodySide(float side) { return side < kChunkMinBodySide ? kChunkMinBodySide + 0.1f * fRandUnit() : side; }

}  // namespace

// The slot handed out may still be in flight and in the active list. Only its links are cleared
// here; setupChunk ends the old flight and keeps the list free of duplicates.
CChunkable* CPortalSet::takeChunkSlot() {
  CChunkable* chunk = &chunkList[nextChunk];
  nextChunk = (nextChunk + 1) % kMaxChunks;
  // This comes before the owner and piece index are cleared, since the call is passed neither.
  if (chunk->m_fLife > 0.0f) chunk->hideOwnerPiece();
  chunk->m_poOwner = nullptr;
  chunk->m_nPiece = -1;
  chunk->m_poModelChunk = nullptr;
  return chunk;
}

// A null breaker or an unknown piece returns before a slot is taken, so no live chunk is lost for
// it.
void CPortalSet::createChunkFromBreaker(CBreaker* breaker, int pieceIndex, const SDamageInfo& damage) {
  SBreakerLogicalPart* piece = breaker != nullptr ? breaker->getLogicalPart(pieceIndex) : nullptr;
  if (piece == nullptr) return;
  breaker->keepPlacedPartBoxes();
  piece->m_nState = SBreakerLogicalPart::eCarried;
  piece->m_oXForm = kXFormIdentity;
  CChunkable* chunk = takeChunkSlot();
  chunk->m_oPlacement.setupParentToLocal(piece->m_vPosition, piece->m_oOrientation);
  chunk->m_poOwner = breaker;
  chunk->m_nPiece = pieceIndex;
  const CVector& impact = damage.collisionNotify.m_vecImpulse;
  CVector velocity;
  // The sideways speed is the impact's, give or take 5: an x of 3 gives -2 to 8. The upward speed
  // ignores the impact and is 10 to 20.
  velocity.x = impact.x - 5.0f + 10.0f * fRandUnit();
  velocity.z = impact.z - 5.0f + 10.0f * fRandUnit();
  velocity.y = 10.0f + 10.0f * fRandUnit();
  setupChunk(chunk, piece->m_vSize, piece->m_vPosition, piece->m_oOrientation, velocity);
}

void CPortalSet::createChunkFromModel(CModelChunk* modelChunk, const CVector& position, const CEulerAngles& angles,
                                      const CVector& velocity, const CVector& size) {
  CChunkable* chunk = takeChunkSlot();
  chunk->m_poModelChunk = modelChunk;
  setupChunk(chunk, size, position, angles, velocity);
}

void CPortalSet::setupChunk(CChunkable* chunk, const CVector& size, const CVector& position,
                            const CEulerAngles& orientation, const CVector& velocity) {
  // A reused slot may still hold the previous chunk's flight, so that is ended before any field is
  // set anew.
  chunk->end();
  chunk->setObjType(eTimeFactorObjectFlying);
  chunk->resetStartTime();
  chunk->m_vVelocity = velocity;
  chunk->m_vGravity = CVector(0.0f, -32.0f, 0.0f);
  chunk->m_vAngularVelocity = randomChunkSpin();
  for (float& factor : chunk->m_afInertia) factor = 1.0f;
  chunk->m_oLocalBox = CBoundingBox3D(size * -0.5f, size * 0.5f);
  chunk->m_vPosition = position;
  chunk->m_oOrientation = orientation;
  chunk->updateWorldTransform();
  chunk->m_fLife = gGameBase != nullptr ? gGameBase->m_fChipFadeTime : 8.0f;

  dxWorld* debrisWorld = gPhysics != nullptr ? gPhysics->m_poDebrisWorld : nullptr;
  // The size as given decides, before any thickening: 1 x 1 x 1 has a squared diagonal of 3 and
  // flies without a body, 1.5 x 1 x 1 has 4.25 and gets one.
  if (size.lengthSq() > kLargeChunkSizeSq && debrisWorld != nullptr) {
    const CVector sides(chunkBodySide(size.x), chunkBodySide(size.y), chunkBodySide(size.z));
    // The local box is rebuilt from the thickened sides so that it matches the geom.
    chunk->m_oLocalBox = CBoundingBox3D(sides * -0.5f, sides * 0.5f);
    dxBody* body = BodyCreate(debrisWorld);
    dxGeom* geom = CreateBox(gPhysics->m_poDebrisSpace, sides.x, sides.y, sides.z);
    GeomSetCategoryBits(geom, kChunkGeomCategory);
    GeomSetCollideBits(geom, kChunkGeomCollide);
    // For the mass alone, each side counts as at least half the longest, so a 4 x 0.5 x 0.5
    // splinter spins like a 4 x 2 x 2 box of mass 1. This keeps its inertia from being extreme
    // about one axis.
    const float largest = std::max(sides.x, std::max(sides.y, sides.z));
    Mass mass;
    MassSetBoxTotal(&mass, 1.0f, std::max(sides.x, largest * 0.5f), std::max(sides.y, largest * 0.5f),
                    std::max(sides.z, largest * 0.5f));
    BodySetMass(body, &mass);
    GeomSetBody(geom, body);
    GeomEnable(geom);
    BodyEnable(body);
    BodySetPosition(body, position.x, position.y, position.z);
    CMatrix matrix;
    matrix.genMatrix(orientation);
    float rotation[12];
    for (int row = 0; row < 3; ++row) {
      // The body takes three rows of four floats, the fourth being padding: row 1, column 2 goes
      // to element 6.
      for (int column = 0; column < 3; ++column) rotation[row * 4 + column] = matrix.m[row][column];
      rotation[row * 4 + 3] = 0.0f;
    }
    BodySetRotation(body, rotation);
    BodySetLinearVel(body, velocity.x, velocity.y, velocity.z);
    const CVector& spin = chunk->m_vAngularVelocity;
    BodySetAngularVel(body, spin.x, spin.y, spin.z);
    BodySetFidelity(body, eSimFidelityLow);
    chunk->m_poBody = body;
    chunk->m_poGeom = geom;
  } else {
    // These are the squared half sides. A box's inertia about an axis grows with the sum of the
    // other two, and the smallest sum is scaled to 2: a 2 x 2 x 1 chunk gets 2, 2 and 3.2.
    const float a = size.x * size.x * 0.25f, b = size.y * size.y * 0.25f, c = size.z * size.z * 0.25f;
    const float smallest = std::min(b + c, std::min(a + c, a + b));
    // With two sides of zero the smallest sum is zero; the factors then stay at 1 and nothing is
    // divided by it.
    if (smallest > 0.0f) {
      chunk->m_afInertia[0] = (b + c) * 2.0f / smallest;
      chunk->m_afInertia[1] = (a + c) * 2.0f / smallest;
      chunk->m_afInertia[2] = (a + b) * 2.0f / smallest;
    }
    chunk->predictImpact();
  }
  // A reused slot can still be listed. Listing it twice would run it twice a frame.
  for (int i = 0; i < activeChunkCount; ++i)
    if (activeChunkList[i] == chunk) return;
  activeChunkList[activeChunkCount++] = chunk;
}

void CPortalSet::detachModelChunk(const CModelChunk* modelChunk) {
  if (modelChunk == nullptr) return;
  // All slots are searched, not just the active ones, because a finished chunk's slot can still
  // name the piece. The chunk itself is not ended.
  for (CChunkable& chunk : chunkList)
    if (chunk.m_poModelChunk == modelChunk) chunk.m_poModelChunk = nullptr;
}

void CPortalSet::processChunks(float dt) {
  int i = 0;
  while (i < activeChunkCount) {
    CChunkable* chunk = activeChunkList[i];
    if (chunk->process(dt)) {
      ++i;
      continue;
    }
    chunk->end();
    // The last chunk fills the gap and i stays put, so that chunk still runs this frame: with A,
    // B, C and B finished, C moves to place 1 and is next. The order of the list is not kept.
    activeChunkList[i] = activeChunkList[--activeChunkCount];
    activeChunkList[activeChunkCount] = nullptr;
  }
}

void CPortalSet::resetChunks() {
  for (int i = 0; i < activeChunkCount; ++i) {
    activeChunkList[i]->end();
    activeChunkList[i] = nullptr;
  }
  activeChunkCount = 0;
  // The model pieces go back to their own pool; no slot may name one afterwards.
  for (CChunkable& chunk : chunkList) chunk.m_poModelChunk = nullptr;
  nextChunk = 0;
}

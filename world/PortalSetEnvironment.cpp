// The level set's lighting environment: fog and ambient light with their fades, the moon,
// the lighting probe for a point, room-to-room visibility and the volumetric fog sprites.
#include "world/PortalSet.h"

#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "framework/GameBase.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "render/TextureStruct.h"
#include "render/VertexDesc.h"

#include <cmath>
#include <cstdio>
#include <new>

// One texture serves every set, as the member is static; renderFog binds it for the sprites.
textureStruct CPortalSet::fogTex;

namespace {

// A fog without the level's fog: it starts beyond anything the camera sees.
constexpr float kNoFogStart = 1e20f;
// Kept above the start so that the range from start to end stays positive.
constexpr float kNoFogEnd = 1e30f;
// How far the moon is put from the level's centre, and its range.
constexpr float kMoonDistance = 32767.0f;
// Fog sprites are drawn in batches of this many from the device's temporary buffer.
constexpr int kFogSpritesPerBatch = 100;

// Moves each value a fraction of the way to its target.
void fadeEnvironmentValues(float* values, const float* targets, int count, float fraction) {
  // A fraction of 0.25 takes 0 to 2 when the target is 8, and a fraction of 1 lands on the target.
  for (int i = 0; i < count; ++i) values[i] += fraction * (targets[i] - values[i]);
}

float clampEnvironmentValue(float value, float lo, float hi) { return value < lo ? lo : (value > hi ? hi : value); }

// One sprite's triangles (0, 1, 2) and (0, 2, 3), repeated for every sprite of a batch.
const unsigned short* fogSpriteIndices() {
  // Built on the first call and kept. Sprite 2 gets 8, 9, 10, 8, 10, 11, and the largest index of
  // a full batch is 399, well within 16 bits.
  static unsigned short indices[kFogSpritesPerBatch * 6];
  static bool bMade = false;
  if (!bMade) {
    static const unsigned short kQuad[6] = {0, 1, 2, 0, 2, 3};
    for (int s = 0; s < kFogSpritesPerBatch; ++s)
      for (int k = 0; k < 6; ++k) indices[s * 6 + k] = static_cast<unsigned short>(s * 4 + kQuad[k]);
    bMade = true;
  }
  return indices;
}

}  // namespace

// Fog ----------------------------------------------------------------------------------------

void CPortalSet::setFog(int red, int green, int blue, float start, float end, float maximum, float time) {
  // Values go to the target fog first, and a negative one leaves that part of the target as it
  // was. A time of zero or less copies the whole target at once; otherwise the current fog stays
  // and processFades moves it.
  const int colour[3] = {red, green, blue};
  for (int i = 0; i < 3; ++i)
    if (colour[i] >= 0) m_oTargetFog.anColor[i] = colour[i];
  if (start >= 0.0f) m_oTargetFog.fStart = start;
  if (end >= 0.0f) m_oTargetFog.fEnd = end;
  if (maximum > 1.0f) maximum = 1.0f;
  if (maximum >= 0.0f) m_oTargetFog.fMaximum = maximum;
  if (time <= 0.0f) {
    m_oFog = m_oTargetFog;
    m_fFogFadeTime = 0.0f;
  } else {
    m_fFogFadeTime = time;
  }
}

void CPortalSet::getFog(int* red, int* green, int* blue, float* start, float* end, float* maximum) const {
  *red = m_oFog.anColor[0];
  *green = m_oFog.anColor[1];
  *blue = m_oFog.anColor[2];
  *start = m_oFog.fStart;
  *end = m_oFog.fEnd;
  *maximum = m_oFog.fMaximum;
}

void CPortalSet::applyFog() const {
  if (m_nFogFlag) {
    CMini3D::setFog(m_oFog.anColor[0], m_oFog.anColor[1], m_oFog.anColor[2], m_oFog.fStart, m_oFog.fEnd,
                    m_oFog.fMaximum);
    CMini3D::fogFlag = 1;
  } else {
    // The colour is still passed on, but the far start and the maximum of 0 leave nothing fogged.
    CMini3D::setFog(m_oFog.anColor[0], m_oFog.anColor[1], m_oFog.anColor[2], kNoFogStart, kNoFogEnd, 0.0f);
    CMini3D::fogFlag = 0;
  }
}

// Ambient light and the moon ----------------------------------------------------------------

void CPortalSet::setAmbientLight(float red, float green, float blue, float time) {
  // Works as setFog does, channel by channel: 0.5, -1, -1 with a time of 2 changes only the red
  // target and lets processFades bring it in.
  const float colour[3] = {red, green, blue};
  for (int i = 0; i < 3; ++i)
    if (colour[i] >= 0.0f) m_afTargetAmbient[i] = colour[i];
  if (time <= 0.0f) {
    for (int i = 0; i < 3; ++i) m_afAmbient[i] = m_afTargetAmbient[i];
    m_fAmbientFadeTime = 0.0f;
  } else {
    m_fAmbientFadeTime = time;
  }
}

void CPortalSet::setMoonAmbient(float red, float green, float blue) {
  // Unlike the indoor ambient these take effect at once, with no target or fade.
  m_afMoonAmbient[0] = red;
  m_afMoonAmbient[1] = green;
  m_afMoonAmbient[2] = blue;
}

void CPortalSet::getAmbientForRoom(int room, float* red, float* green, float* blue) const {
  // Outdoor rooms are lit by the moon's ambient and the others by the fading one, so
  // setAmbientLight does not change an outdoor room.
  const float* a = isOutdoorRoom(room) ? m_afMoonAmbient : m_afAmbient;
  *red = a[0];
  *green = a[1];
  *blue = a[2];
}

void CPortalSet::setMoonDir(const CVector& direction) {
  m_vMoonDir = direction;
  // getMoon multiplies this by kMoonDistance and counts on it having unit length.
  m_vMoonDir.normalize();
}

void CPortalSet::setMoonColor(int red, int green, int blue) {
  // The colour comes from the sky's data; a channel out of range would leave the moon's
  // packed colour meaningless.
  const int colour[3] = {red, green, blue};
  for (int i = 0; i < 3; ++i) m_anMoonColor[i] = colour[i] < 0 ? 0 : (colour[i] > 255 ? 255 : colour[i]);
}

void CPortalSet::getMoon(CDisplayList& list) const {
  CBasicLightInfo& moon = list.m_oGlobalLight1.m_oLight;
  std::snprintf(moon.m_szName, sizeof moon.m_szName, "%s", "moon");
  moon.m_nLightActorFlag = m_nMoonLightsActors;
  moon.m_nCastActorShadows = 1;

  const CVector colour(static_cast<float>(m_anMoonColor[0]), static_cast<float>(m_anMoonColor[1]),
                       static_cast<float>(m_anMoonColor[2]));
  // The colour is split into strength and hue. Pure red 255 gives intensity 1 and 0xFF0000; full
  // white has length 441.7, so it gives intensity 1.73 and 0x939393.
  const float length = colour.length();
  moon.m_fIntensity = length / 255.0f;
  uint32_t packed = 0;
  for (int i = 0; i < 3; ++i) {
    // Reads x, y and z as an array, so they must lie next to each other in CVector. A black moon
    // has length 0 and packs as 0 without a division.
    const float unit = length > 0.0f ? (&colour.x)[i] / length : 0.0f;
    packed = packed << 8 | (static_cast<uint32_t>(static_cast<int>(unit * 255.0f)) & 0xFF);
  }
  moon.m_nColor = packed;

  moon.m_oOrientation = delta2Orient(m_vMoonDir);
  moon.m_fAspect = 1.0f;
  moon.m_eLightType = eLightTypeDirectional;
  moon.m_nLightSetFlag = 0;
  moon.m_nCastSetShadows = 0;

  const CBoundingBox3D& box = m_oBoundingBox;
  const CVector centre = (box.min + box.max) * 0.5f;
  // The moon stands against the direction its light travels, then is pulled back to the level's
  // box. With a box of +-100 about the origin and light going straight down, y is 32767 before the
  // clamp and 100 after it.
  const CVector far = centre - m_vMoonDir * kMoonDistance;
  moon.m_vPosition = CVector(clampEnvironmentValue(far.x, box.min.x, box.max.x),
                             clampEnvironmentValue(far.y, box.min.y, box.max.y),
                             clampEnvironmentValue(far.z, box.min.z, box.max.z));
  moon.m_fFallOff = kMoonDistance;
  moon.m_vSize = CVector(kMoonDistance, kMoonDistance, kMoonDistance);
  moon.m_fFocalLength = CBasicLightInfo::kUnitFocalLength;
  moon.m_fNearClip = 1.0f;
  // Its placement changed: the matrices, half size and box follow it.
  moon.computeWorldToLightMatrix(nullptr);
}

// Probes and room visibility -------------------------------------------------------------------

namespace {

// Holds the nearest probe offered so far. The comparison is strict, so of two equally distant
// probes the first offered wins, and offering a room twice changes nothing. The set and point are
// borrowed and must outlive the search.
struct SProbeSearch {
  const CPortalSet* poSet;
  const CVector* pvPoint;
  CLightingProbe* poBest;
  float fBestDistanceSquared;

  void offer(CLightingProbe* probe, const CVector& position) {
    if (probe == nullptr) return;
    const float d = (position - *pvPoint).lengthSq();
    if (d < fBestDistanceSquared) {
      fBestDistanceSquared = d;
      poBest = probe;
    }
  }
  // The room's probes; indices outside the set's table are skipped.
  void offerRoom(int room) {
    const CRoom* r = poSet->getRoom(room);
    if (r == nullptr) return;
    // The stored count is held to the size of the probe table before it is used as a loop bound.
    const int count = r->m_nProbeCount < CRoom::kMaxProbes ? r->m_nProbeCount : CRoom::kMaxProbes;
    for (int i = 0; i < count; ++i) {
      CLightingProbe* probe = poSet->getProbe(r->m_anProbes[i]);
      if (probe != nullptr) offer(probe, probe->m_vPosition);
    }
  }
};

// The rooms linked to the room, directly or through one of its doorways.
int probeSearchNeighbours(const CPortalSet& set, const CRoom& room, int self, int* out, int capacity) {
  // A doorway gives whichever of its two rooms is not the asking one. The same room may be listed
  // more than once, which the search tolerates.
  int count = 0;
  const int links = room.m_nLinkCount < SVisibilityNode::kMaxLinks ? room.m_nLinkCount : SVisibilityNode::kMaxLinks;
  for (int i = 0; i < links && count < capacity; ++i) {
    const uint32_t link = room.m_anLinks[i];
    if (!isDoorwayLink(link)) {
      out[count++] = linkIndex(link);
      continue;
    }
    const SDoorway* doorway = set.getDoorway(linkIndex(link));
    if (doorway == nullptr) continue;
    for (int side = 0; side < 2 && count < capacity; ++side)
      if (doorway->m_anRooms[side] != self) out[count++] = doorway->m_anRooms[side];
  }
  return count;
}

}  // namespace

// The search widens in three steps: the room, its neighbours, then every room, each tried only if
// the one before found no probe. A probe in the point's own room therefore wins over a nearer one
// next door. Null means no room was found or no room has a usable probe.
CLightingProbe* CPortalSet::findLightingProbeForPoint(const CVector& point, int room) const {
  if (room < 0) room = findRoomForPoint(point);
  const CRoom* r = getRoom(room);
  if (r == nullptr) return nullptr;
  SProbeSearch search = {this, &point, nullptr, 1e30f};
  search.offerRoom(room);
  if (search.poBest != nullptr) return search.poBest;
  // Two places per link, since a doorway link can add up to two rooms.
  int neighbours[SVisibilityNode::kMaxLinks * 2];
  const int count = probeSearchNeighbours(*this, *r, room, neighbours, SVisibilityNode::kMaxLinks * 2);
  for (int i = 0; i < count; ++i) search.offerRoom(neighbours[i]);
  if (search.poBest != nullptr) return search.poBest;
  // Rooms have no streamed geometry of their own yet: every room's is resident.
  for (int i = 0; i < m_nRoomCount; ++i) search.offerRoom(i);
  return search.poBest;
}

bool CPortalSet::canPossiblySeeRoomFromOtherRoom(int fromRoom, int toRoom) const {
  const CRoom* from = getRoom(fromRoom);
  // Tested before the two rooms are compared, so an index without a room gives false even against
  // itself. collisionDetection takes false as a blocked line of sight.
  if (from == nullptr) return false;
  if (fromRoom == toRoom) return true;
  // Only the first room's list is read, so the answer for the two rooms swapped depends on the
  // other room's list.
  const int count = from->m_nPvsCount < CRoom::kMaxPvsLinks ? from->m_nPvsCount : CRoom::kMaxPvsLinks;
  for (int i = 0; i < count; ++i)
    if (from->m_anPvs[i] == roomLink(toRoom)) return true;
  return false;
}

// The per-frame update ---------------------------------------------------------------------------

void CPortalSet::processFades(float t) {
  // The fraction is of the time still left, which makes the fade linear: with 2 left and steps of
  // 0.5, a value going from 0 to 8 passes 2, then 4. Once t covers the rest, the target is copied
  // exactly.
  if (t < m_fFogFadeTime) {
    const float f = t / m_fFogFadeTime;
    m_fFogFadeTime -= t;
    // The step is cut to a whole number, so a difference of 3 at a fraction of 0.25 moves nothing
    // this time; the copy at the end of the fade makes up what is left.
    for (int i = 0; i < 3; ++i)
      m_oFog.anColor[i] += static_cast<int>(f * static_cast<float>(m_oTargetFog.anColor[i] - m_oFog.anColor[i]));
    fadeEnvironmentValues(&m_oFog.fStart, &m_oTargetFog.fStart, 1, f);
    fadeEnvironmentValues(&m_oFog.fEnd, &m_oTargetFog.fEnd, 1, f);
    fadeEnvironmentValues(&m_oFog.fMaximum, &m_oTargetFog.fMaximum, 1, f);
  } else {
    m_oFog = m_oTargetFog;
    m_fFogFadeTime = 0.0f;
  }
  if (t < m_fAmbientFadeTime) {
    const float f = t / m_fAmbientFadeTime;
    m_fAmbientFadeTime -= t;
    fadeEnvironmentValues(m_afAmbient, m_afTargetAmbient, 3, f);
  } else {
    for (int i = 0; i < 3; ++i) m_afAmbient[i] = m_afTargetAmbient[i];
    m_fAmbientFadeTime = 0.0f;
  }
  // The setters do not limit colours to their range, so the current values are held here after
  // either branch. An ambient target of 2 stays 2, but the light shown stops at 1.
  for (int i = 0; i < 3; ++i) {
    m_afAmbient[i] = clampEnvironmentValue(m_afAmbient[i], 0.0f, 1.0f);
    m_oFog.anColor[i] = m_oFog.anColor[i] < 0 ? 0 : (m_oFog.anColor[i] > 255 ? 255 : m_oFog.anColor[i]);
  }
  if (m_oFog.fStart < 0.0f) m_oFog.fStart = 0.0f;
  // Comes after the start is fixed, so that the end is compared with the final start.
  if (m_oFog.fEnd < m_oFog.fStart) m_oFog.fEnd = m_oFog.fStart;
}

// Volumetric fog ---------------------------------------------------------------------------------

void CPortalSet::SFogParticles::release() {
  delete[] pvPositions;
  delete[] pfSpeeds;
  // The null pointers make a second release harmless and tell processVolFog and renderFog that
  // there are no particles.
  pvPositions = nullptr;
  pfSpeeds = nullptr;
}

void CPortalSet::initVolFog() {
  // Frees the arrays of an earlier call first, so calling again does not leak, and a set with the
  // fog disabled ends up holding none.
  killVolFog();
  if (!m_oVolFog.nEnabled) return;
  // The limited count is written back because processVolFog and renderFog loop to it, and it must
  // match the arrays allocated below.
  if (m_oVolFog.nParticleCount > kMaxFogParticles) m_oVolFog.nParticleCount = kMaxFogParticles;
  if (m_oVolFog.nParticleCount < 0) m_oVolFog.nParticleCount = 0;
  const int count = m_oVolFog.nParticleCount;
  m_oFogParticles.pvPositions = new (std::nothrow) CVector[count > 0 ? count : 1];
  m_oFogParticles.pfSpeeds = new (std::nothrow) float[count > 0 ? count : 1];
  if (m_oFogParticles.pvPositions == nullptr || m_oFogParticles.pfSpeeds == nullptr)
    GTFO("Out of memory for volumetric fog");
  const CBoundingBox3D& box = m_oBoundingBox;
  const CVector size = box.max - box.min;
  for (int i = 0; i < count; ++i) {
    // Each draw has its own statement, which fixes the order of the random numbers; as arguments
    // of one call their order would be unspecified.
    const float ux = fRandUnit();
    const float uy = fRandUnit();
    const float uz = fRandUnit();
    m_oFogParticles.pvPositions[i] = CVector(box.min.x + size.x * ux, box.min.y + size.y * uy, box.min.z + size.z * uz);
    const float u = fRandUnit();
    m_oFogParticles.pfSpeeds[i] = -0.75f + 2.0f * u;
  }
}

void CPortalSet::killVolFog() { m_oFogParticles.release(); }

void CPortalSet::processVolFog(float dt) {
  if (!m_oVolFog.nEnabled || m_oFogParticles.pvPositions == nullptr) return;
  const CBoundingBox3D& box = m_oBoundingBox;
  const CVector size = box.max - box.min;
  const CVector step = m_oVolFog.vDrift * dt;
  for (int i = 0; i < m_oVolFog.nParticleCount; ++i) {
    CVector& p = m_oFogParticles.pvPositions[i];
    p = p + step;
    float* axes[3] = {&p.x, &p.y, &p.z};
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    const float span[3] = {size.x, size.y, size.z};
    for (int a = 0; a < 3; ++a) {
      // A particle leaving one face comes back at the opposite one: in a box from 0 to 10, 10.5
      // becomes 0.5. One span is moved per call, which relies on a step no longer than the box.
      if (*axes[a] > hi[a]) *axes[a] -= span[a];
      if (*axes[a] < lo[a]) *axes[a] += span[a];
    }
  }
}

void CPortalSet::renderFog() const {
  if (!m_oVolFog.nEnabled || !m_nFogFlag || m_nFogSpriteSuppression != 0 || m_oFogParticles.pvPositions == nullptr)
    return;
  CMini3D::texture(&fogTex, 0);
  CMini3D::setTextureClamp(3, 0);
  CMini3D::blendFlag = 1;
  CMini3D::polyFlag = 0x40;
  CMini3D::setSrcBlend(static_cast<ESourceBlend>(0));
  CMini3D::setDestBlend(1);
  // The sprites fade by their own alpha, so the device fog is off while they are drawn.
  CMini3D::fogFlag = 0;
  // The corners below are world positions, so the origin must be zero.
  CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
  CMini3D::setDefaultMaterialStates();
  CMini3D::setMultiTextureBlend(eMultiTextureBlendPlain);

  CEulerAngles angles = CMini3D::getViewOrientation();
  // Without the bank the sprites stay level when the camera rolls.
  angles.bank = 0.0f;
  CMatrix camera;
  camera.genMatrix(angles);
  const float s = m_oVolFog.fSpriteSize;
  // The size is measured from the centre, so a sprite is twice fSpriteSize across.
  const CVector right = camera.getBodyXAxisInInertialSpace() * s;
  const CVector up = camera.getBodyYAxisInInertialSpace() * s;
  const CVector forward = camera.getBodyZAxisInInertialSpace();
  const float fogEnd = CMini3D::fogMax;
  const float reach = 1.414f * s + fogEnd;
  const CVector eye(CMini3D::vx, CMini3D::vy, CMini3D::vz);

  SD3DLVertex* vertices = reinterpret_cast<SD3DLVertex*>(CMini3D::tempVertexBuffer);
  const unsigned short* indices = fogSpriteIndices();
  int sprites = 0;
  for (int i = 0; i < m_oVolFog.nParticleCount; ++i) {
    const CVector& p = m_oFogParticles.pvPositions[i];
    // A cheap test on each axis, with half the sprite's diagonal as margin, spares far particles
    // the square root below.
    if (std::fabs(p.x - eye.x) > reach || std::fabs(p.z - eye.z) > reach || std::fabs(p.y - eye.y) > reach) continue;
    const float f = (p - eye).length() / fogEnd;
    if (!(f > 0.0f && f < 1.0f)) continue;
    // Drops particles behind the eye or less than one unit in front of it.
    if ((p - eye) * forward < 1.0f) continue;
    // Opacity rises to its peak halfway to the fog's end and falls again, so sprites do not pop in
    // or out: 0.25 of the way gives half, 0.5 full, 0.9 a fifth. The byte cast below needs the
    // result within 0 to 1.
    const float fade = (f < 0.5f ? 2.0f * f : 2.0f * (1.0f - f)) * m_oVolFog.fOpacity;
    const uint32_t alpha = static_cast<uint32_t>(static_cast<uint8_t>(static_cast<int>(fade * 255.0f)));
    const uint32_t colour = alpha << 24 | 0x00FFFFFFu;
    // The corners run around the quad, as the index pattern and the texture coordinates expect;
    // both triangles share the diagonal from 0 to 2.
    const CVector corners[4] = {p + right + up, p - right + up, p - right - up, p + right - up};
    static const float kSpriteU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    static const float kSpriteV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int k = 0; k < 4; ++k) {
      SD3DLVertex& v = vertices[sprites * 4 + k];
      v.m_vPosition = corners[k];
      v.m_fRhw = 0.0f;
      v.m_nDiffuse = colour;
      v.m_nSpecular = 0;
      v.m_fU = kSpriteU[k];
      v.m_fV = kSpriteV[k];
    }
    // A full batch of 400 vertices and 200 triangles is drawn, and the buffer is filled again from
    // its start.
    if (++sprites == kFogSpritesPerBatch) {
      CMini3D::polyList(vertices, sprites * 4, indices, sprites * 2);
      sprites = 0;
    }
  }
  CMini3D::polyList(vertices, sprites * 4, indices, sprites * 2);
  // Setting 1 restores the earlier state, since this point is reached only with the set's fog on.
  CMini3D::fogFlag = 1;
  CMini3D::blendFlag = 0;
  CMini3D::setDestBlend(0);
  CMini3D::polyFlag = 0xC0;
}

void CPortalSet::saveBackBufferForWaterRender() const {
  if (!getWaterEnable()) return;
  // The copy is made between scenes, so the scene is closed before it and must be opened again
  // after it for drawing to go on.
  CMini3D::endScene();
  CMini3D::setDefaultMaterialStates();
  CMini3D::copyBackBufferToRenderTexture(2, 0, 0, 0, 0, eMultiTextureBlendPlain);
  CMini3D::beginScene();
}

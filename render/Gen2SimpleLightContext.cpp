/*
 * Picks the strongest lights for a point and turns them into device light slots. The setup methods
 * fill a short list sorted by priority, and setRenderState reads that list back, using each
 * priority a second time as the light's brightness scale. The two negative light counts carry the
 * basic and unlit modes from setup to setRenderState, so setup has to run first. The list holds
 * pointers to lights owned by the display list, the portal set and the dynamic queue, which must
 * still be in place when setRenderState runs.
 */
#include "render/Gen2SimpleLightContext.h"

#include "collision/CollisionInfo.h"
#include "core/Fatal.h"
#include "core/ScratchMemory.h"
#include "core/math/Matrix.h"
#include "render/DisplayList.h"
#include "render/DynamicLightQueue.h"
#include "render/Mini3D.h"
#include "world/PortalSet.h"

#include <cmath>
#include <new>

int SGen2SimpleLightContext::insert(CBasicLightInfo* light, uint8_t priority, bool force) {
  const int count = m_nLightCount > 0 ? m_nLightCount : 0;
  int position = 0;
  if (!force) {
    position = count;
    for (int i = 0; i < count; ++i) {
      // Strictly less, so equals keep their order of arrival: adding 100 to a list of 200, 100, 50
      // puts it at index 2, behind the older 100.
      if (m_anLightPriorities[i] < priority) {
        position = i;
        break;
      }
    }
  }
  if (position >= kMaxLights) return -1;
  // With a full list the shift starts at index 4 and overwrites the weakest light, and the count
  // stays at five. With room left it starts at the first free entry.
  const int last = count < kMaxLights ? count : kMaxLights - 1;
  for (int i = last; i > position; --i) {
    m_apoLights[i] = m_apoLights[i - 1];
    m_anLightPriorities[i] = m_anLightPriorities[i - 1];
  }
  if (count < kMaxLights) m_nLightCount = static_cast<int8_t>(count + 1);
  m_apoLights[position] = light;
  m_anLightPriorities[position] = priority;
  return position;
}

void SGen2SimpleLightContext::setupForNode(SDisplayListCallbackInfo& info) {
  const CVector point = info.poNode->m_vCentre;
  const int room = gPortalSet.findRoomForPoint(point);
  if (room < 0 || room >= gPortalSet.getRoomCount()) {
    // A node slightly outside the level's rooms (an actor stepping through a gap) still
    // draws: ambient light only, as in a room without lights.
    REDTEXT("Lighting", "SGen2SimpleLightContext::setupForPoint - invalid room index %d", room);
    // This path returns without calling setup, so it repeats setup's mode checks, basic lighting
    // ahead of unlit.
    const SRenderOptions& options = info.poDisplayList->m_oRenderOptions;
    m_nLightCount = options.m_bBasicLighting ? kBasicLighting : options.m_eLightingMode == eLightingUnlit ? kUnlit : 0;
    gPortalSet.getAmbientForRoom(-1, &m_fAmbientRed, &m_fAmbientGreen, &m_fAmbientBlue);
    return;
  }
  setup(point, info.poNode->m_fRadius, room, *info.poDisplayList, false, false);
}

void SGen2SimpleLightContext::offerLight(CBasicLightInfo* light, const CVector& point, bool setGeometry,
                                         bool shadowCastersOnly) {
  // The set and the actors have separate flags, and a light without the matching one is not ranked
  // at all.
  if (!(setGeometry ? light->m_nLightSetFlag : light->m_nLightActorFlag)) return;
  if (shadowCastersOnly && !light->m_nCastActorShadows) return;
  // Maps a strength of 0 to 1 onto the byte range, rounding down: 0.5 becomes 127. A light of
  // strength 0 is still offered, but it can only take a free place, never push another light out.
  const int strength = static_cast<int>(255.0f * light->getStrengthBasedOnLinearFalloff(point));
  insert(light, static_cast<uint8_t>(strength), false);
}

bool SGen2SimpleLightContext::seesTheMoon(const CVector& point, const CBasicLightInfo& moon) {
  void* memory = pushScratchMemoryFunction(static_cast<int>(sizeof(CCollisionInfo)), __FILE__, __LINE__);
  CCollisionInfo* ray = new (memory) CCollisionInfo;
  CScratchLocalCleanupHelper<CCollisionInfo> cleanup(ray, __FILE__, __LINE__);
  // The moon's z axis is the way its light travels, so subtracting it moves toward the moon. For
  // an axis of (0, -1, 0) the ray ends 1000 feet above the point.
  ray->setupRay(point, point - moon.m_oMatrix.getBodyZAxisInInertialSpace() * kMoonRayLength);
  ray->m_bAnyHit = true;
  ray->m_nPurpose = 0;
  ray->ignoreAllActors();
  return !gPortalSet.collisionDetection(*ray);
}

void SGen2SimpleLightContext::setup(const CVector& point, float, int room, CDisplayList& list, bool setGeometry,
                                    bool shadowCastersOnly) {
  const SRenderOptions& options = list.m_oRenderOptions;
  // Both early returns leave the ambient and the light pointers unwritten. setRenderState returns
  // before reading them for these two counts.
  if (options.m_bBasicLighting) {
    m_nLightCount = kBasicLighting;
    return;
  }
  if (options.m_eLightingMode == eLightingUnlit) {
    m_nLightCount = kUnlit;
    return;
  }
  // Must be zeroed before the first insert, which reads it. The moon then goes in first at 255,
  // and later lights of 255 still rank behind it because equals go after.
  m_nLightCount = 0;
  const CRoom* inRoom = gPortalSet.getRoom(room);
  if (list.m_bGlobalLights && inRoom != nullptr && inRoom->m_bOutdoor) {
    // Actors are lit by the moon only where the set lets it light them and nothing of the
    // set stands between them and the moon.
    if (setGeometry || (gPortalSet.getMoonLightsActors() && seesTheMoon(point, list.m_oGlobalLight1.m_oLight)))
      insert(&list.m_oGlobalLight1.m_oLight, 255, true);
  }
  // For shadow casters only, the ambient fields are left as they were.
  if (!shadowCastersOnly) {
    gPortalSet.getAmbientForRoom(room, &m_fAmbientRed, &m_fAmbientGreen, &m_fAmbientBlue);
    // The samples are added to the room's ambient before the division by the number of probes. A
    // room ambient of 0.2 with samples of 0.4 and 0.6 gives 1.2 / 2 = 0.6. Without a usable probe
    // the room's value stands.
    if (options.m_bProbeAmbient && !setGeometry && inRoom != nullptr) {
      int probes = 0;
      for (int i = 0; i < inRoom->m_nProbeCount; ++i) {
        const CLightingProbe* probe = gPortalSet.getProbe(inRoom->m_anProbes[i]);
        if (probe == nullptr) continue;
        const uint32_t c = probe->sampleAmbient(probe->m_vPosition - point);
        m_fAmbientRed += static_cast<float>(c >> 16 & 0xFF) / 255.0f;
        m_fAmbientGreen += static_cast<float>(c >> 8 & 0xFF) / 255.0f;
        m_fAmbientBlue += static_cast<float>(c & 0xFF) / 255.0f;
        ++probes;
      }
      if (probes > 0) {
        m_fAmbientRed /= static_cast<float>(probes);
        m_fAmbientGreen /= static_cast<float>(probes);
        m_fAmbientBlue /= static_cast<float>(probes);
      }
    }
  }
  if (inRoom != nullptr) {
    for (int i = 0; i < inRoom->m_nLightCount; ++i) {
      CPortalLight* light = gPortalSet.getLight(inRoom->m_anLights[i]);
      if (light != nullptr && light->m_bEnabled) offerLight(light, point, setGeometry, shadowCastersOnly);
    }
  }
  if (!setGeometry) {
    const int queued = gDynamicLightQueue->getCount();
    // getLight returns pointers into the queue's own array and the list keeps them, so the queue
    // must not be refilled before this context has been used.
    for (int i = 0; i < queued; ++i) offerLight(gDynamicLightQueue->getLight(i), point, false, shadowCastersOnly);
  }
}

namespace {

float clampLightChannel(float value) { return value > 1.0f ? 1.0f : value; }

// The rim light's direction: a fixed direction in camera space, turned into the world by
// the camera's orientation.
CVector rimLightDirection() {
  const float pi = 3.14159265358979f;
  const CVector v = orient2Delta(CEulerAngles(0.15f * pi, 0.625f * pi, 0.0f));
  const CEulerAngles camera = CMini3D::getViewOrientation();
  const float sp = std::sin(camera.pitch), cp = std::cos(camera.pitch);
  const float sh = std::sin(camera.heading), ch = std::cos(camera.heading);
  const float sb = std::sin(camera.bank), cb = std::cos(camera.bank);
  // The rows of the camera-to-world rotation, each multiplied with v as a dot product. With all
  // angles zero they are the identity; with a heading of 90 degrees alone, (0, 0, 1) turns into
  // (1, 0, 0).
  const CVector r0(ch * cb + sh * sp * sb, -ch * sb + sh * sp * cb, sh * cp);
  const CVector r1(cp * sb, cp * cb, -sp);
  const CVector r2(-sh * cb + ch * sp * sb, sh * sb + ch * sp * cb, ch * cp);
  CVector world(r0 * v, r1 * v, r2 * v);
  world.normalize();
  return world;
}

}  // namespace

void SGen2SimpleLightContext::setRenderState(const CVector& point, bool rimLight) const {
  // Returns without touching the device, while the unlit case below does switch its lighting off.
  if (m_nLightCount == kBasicLighting) return;
  if (m_nLightCount == kUnlit) {
    CMini3D::setLightEnable(0);
    return;
  }
  int slots = m_nLightCount;
  // The rim light needs one slot, so a full list gives up its fifth entry, the one of lowest
  // priority.
  if (rimLight && slots > kMaxLights - 1) slots = kMaxLights - 1;
  for (int i = 0; i < slots; ++i) {
    const CBasicLightInfo& light = *m_apoLights[i];
    // The priority doubles as the falloff at the object: 127 dims the light to about half, and the
    // forced moon at 255 keeps its full colour.
    const float scale = static_cast<float>(m_anLightPriorities[i]) / 255.0f;
    // Both forms point the way the light travels, from the light toward the object.
    CVector direction = light.m_eLightType == eLightTypeDirectional ? light.m_oMatrix.getBodyZAxisInInertialSpace()
                                                                   : point - light.m_vPosition;
    direction.normalize();
    // An object centred exactly on the light has no direction to it, so it is lit from straight
    // above.
    if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f) direction = CVector(0.0f, -1.0f, 0.0f);
    CMini3D::setLightVector(direction, i);
    float channels[3];
    for (int c = 0; c < 3; ++c) {
      // The shift runs 16, 8, 0 for red, green and blue. A channel of 128 with intensity 3 and
      // scale 1 comes to about 1.5 and is clamped to 1.
      const float packed = static_cast<float>(light.m_nColor >> (16 - 8 * c) & 0xFF);
      channels[c] = clampLightChannel(packed / 255.0f * light.m_fIntensity * scale);
    }
    CMini3D::setLightColor(channels[0], channels[1], channels[2], i);
  }
  int slot = slots;
  if (rimLight) {
    CMini3D::setLightVector(rimLightDirection(), slot);
    CMini3D::setLightColor(1.0f, 1.0f, 200.0f / 255.0f, slot);
    ++slot;
  }
  // Blacks out the slots left over, which would otherwise go on lighting this object with what an
  // earlier one programmed.
  for (; slot < kMaxLights; ++slot) {
    CMini3D::setLightVector(CVector(0.0f, 0.0f, 0.0f), slot);
    CMini3D::setLightColor(0.0f, 0.0f, 0.0f, slot);
  }
  CMini3D::setAmbientLight(m_fAmbientRed, m_fAmbientGreen, m_fAmbientBlue);
  CMini3D::setLightEnable(1);
}

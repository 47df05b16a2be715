/*
 * Turns a particle pool into one ribbon of quads, taking the pool order as oldest first. cache
 * picks hooks and attributes and has to run after loadBinary, since it looks at the loaded growth
 * variable; processNew then stores a random growth value per particle for calculateBoundingBox.
 * render puts an SRenderData from its own stack on the display node and calls a callback at once,
 * which reaches stripDraw with the quad builder for a texture or a material. There
 * getStripEndPositions trims both ends and spaces v, and the loop hands neighbouring points to
 * stripDrawSegment, which cuts the stretch between them into spline pieces.
 */
#include "effects/StripRenderer.h"

#include "core/math/BoundingBox3D.h"
#include "effects/LumivexEffect.h"
#include "effects/LumivexVariables.h"
#include "effects/ParticleMotionModules.h"
#include "effects/QuadList.h"
#include "render/DisplayList.h"
#include "render/Material.h"
#include "render/RenderContext.h"

#include <cmath>
#include <cstring>
#include <type_traits>

CStripRendererModule::CStripRendererModule()
    : m_vOffset(&kLumivexConstantZeroFloat), m_boundsGrowth(&kLumivexConstantZeroFloat) {
  m_flags |= kLumivexModuleRenderer | kLumivexModuleDraws;
  m_materialName = "fx_default";
  CMini3D::getWhiteTexture(&m_texture);
}

CStripRendererModule::~CStripRendererModule() {
  // A duplicate holds the material without a reference of its own, so it gives none back;
  // releasing from both would drop the count twice.
  if (m_material && !m_bDuplicate) CMaterialCache::removeReference(m_material);
  m_material = nullptr;
}

// The reads follow the order of the fields in the stream and stop at the first that fails; fields
// read before that keep their new values.
bool CStripRendererModule::loadBinary(CLxbReader& in) {
  DynamicString texture;
  if (!CLumivexModule::loadBinary(in) || !in.s32(m_widthMode) || !in.s32(m_destBlend) || !in.name(texture))
    return false;
  // A name of exactly kFileNameSize characters is refused too, because the terminating zero needs
  // a place.
  if (std::strlen(texture) >= static_cast<size_t>(textureStruct::kFileNameSize))
    return in.fail("Texture name '%s' is too long", static_cast<const char*>(texture));
  m_texture.setName(texture);
  return in.flag(m_useMaterial) && in.name(m_materialName) && in.f32(m_vRepeat) &&
         readParticleVariable(in, m_vOffset, kLumivexCategoryFloat) &&
         readParticleVariable(in, m_boundsGrowth, kLumivexCategoryFloat) && in.s32(m_renderInAllPasses) &&
         in.flag(m_extendHead) && in.flag(m_requestNodeFlag) && in.s32(m_subdivisions);
}

void CStripRendererModule::cache() {
  lxaCacheRendererSurface(m_useMaterial, m_materialName, &m_texture, &m_material);
  const CParticleSystem* owner = system();
  m_animatedTextureModule =
      owner ? static_cast<CAnimatedTextureModule*>(owner->findChildOfType(kLumivexModuleAnimatedTexture)) : nullptr;
  m_hookMask = kParticleHookKeepOrder;
  m_attribMask = 1u << kParticlePosition | 1u << kParticleInitialSize;
  const int type = m_boundsGrowth->m_type;
  // A random growth would give another number at each evaluation and make the box jump, so it is
  // drawn once at birth and kept in x of the pivot attribute. The range test keeps other type
  // codes from indexing past the table's 35 entries.
  if (type >= 0 && type < 35 && kIsLumivexVarRandom[type]) {
    m_hookMask |= kParticleHookNew;
    m_attribMask |= 1u << kParticlePivotPos;
  }
}

void CStripRendererModule::processNew(CEffectInstance* instance, SParticleSystemInstance*, float, char* particle) {
  if (hasAttrib(kParticlePivotPos)) {
    CVector pivot = getVector(particle, kParticlePivotPos);
    pivot.x = m_boundsGrowth->get(instance->m_age, instance);
    setVector(particle, kParticlePivotPos, pivot);
  }
}

unsigned int CStripRendererModule::getDisplayListFlags() {
  return lxaRendererDisplayListFlags(m_useMaterial, m_material, m_renderInAllPasses);
}

void CStripRendererModule::calculateBoundingBox(CBoundingBox3D& box, CEffectInstance* instance) {
  box.setToEmpty();
  CParticleSystem* owner = system();
  SParticleSystemInstance* pool = owner ? owner->getPool(instance) : nullptr;
  if (!pool || pool->m_count <= 0) return;
  const CXForm& toWorld = lxaModuleFrameInstance(instance, owner)->m_localToWorld;
  const int sizeAttrib = owner->hasAttrib(kParticleCurrentSize) ? kParticleCurrentSize : kParticleInitialSize;
  const bool grows = m_boundsGrowth != &kLumivexConstantZeroFloat;
  for (int i = 0; i < pool->m_count; ++i) {
    const char* p = pool->records() + i * owner->m_particleSize;
    float r = owner->hasAttrib(sizeAttrib) ? getVector(p, sizeAttrib).x : 1.0f;
    if (grows) {
      // A value stored at birth wins; otherwise the growth is evaluated at the particle's age
      // fraction, or at 0 without a lifetime. The absolute value makes either sign widen the
      // sphere: size 2 with growth -0.5 gives 2 * 1.5 = 3.
      const float w = hasAttrib(kParticlePivotPos) ? getVector(p, kParticlePivotPos).x
                                                   : m_boundsGrowth->get(hasAttrib(kParticleLifetime) ? getAgeT(p) : 0.0f, instance);
      r *= 1.0f + std::fabs(w);
    }
    box.add(getVector(p, kParticlePosition) * toWorld, std::fabs(r));
  }
  lxaFinishRendererBox(box);
}

void CStripRendererModule::render(SDisplayListCallbackInfo* info, CEffectInstance* instance) {
  const int mode = info->oContext.m_eRenderMode;
  if (!isFirstPass(mode) && (m_renderInAllPasses == 0 || !m_useMaterial)) return;
  CParticleSystem* owner = system();
  SParticleSystemInstance* pool = owner ? owner->getPool(instance) : nullptr;
  if (!pool || pool->m_count < 2) return;
  SRenderData data = {instance,
                      owner,
                      pool,
                      this,
                      m_frame ? instance->getFrameInstance(this) : nullptr,
                      owner->m_frame ? instance->getFrameInstance(owner) : nullptr};
  SDisplayListCallbackInfo copy = *info;
  // The copy of info points at the same node, so the callbacks find data through it. data lives on
  // this stack frame, so the old pointer must be back before the return.
  void* const nodeData = info->poNode->m_pUserData;
  info->poNode->m_pUserData = &data;
  if (m_useMaterial) {
    if (m_material) stripRendererRenderCallback_material(&copy, false);
  } else if (m_texture.getName()[0]) {
    stripRendererRenderCallback_texture(&copy);
  }
  info->poNode->m_pUserData = nodeData;
}

// Ends and spacing ----------------------------------------------------------------------

namespace {
const CStripRendererModule* stripModuleOf(const CStripRendererModule::SRenderData* data) {
  return data->m_module;
}
// A missing attribute reads as 0. With both age and lifetime missing, the differences in
// getStripEndPositions are 0 and the ends stay untrimmed.
float stripFloat(const CStripRendererModule::SRenderData* data, int i, int attrib) {
  const CStripRendererModule* module = stripModuleOf(data);
  return module->hasAttrib(attrib) ? module->getFloat(data->m_pool->records() + i * data->m_system->m_particleSize, attrib)
                                   : 0.0f;
}
CVector stripPosition(const CStripRendererModule::SRenderData* data, int i) {
  return stripModuleOf(data)->getVector(data->m_pool->records() + i * data->m_system->m_particleSize, kParticlePosition);
}
float stripRemaining(const CStripRendererModule::SRenderData* data, int i) {
  return stripFloat(data, i, kParticleLifetime) - stripFloat(data, i, kParticleAge);
}
}  // namespace

bool getStripEndPositions(const CStripRendererModule::SRenderData* data, CVector* head, CVector* tail, float* vStart,
                          float* vStep) {
  const int n = data->m_pool->m_count;
  if (n < 2) return false;
  float length = static_cast<float>(stripModuleOf(data)->m_extendHead ? n - 2 : n - 3);
  // The gap between the deaths of the two oldest particles. Once particle 0 has less life left
  // than that, the tail slides toward particle 1: with 0.1 and 0.5 left, spacing is 0.4, x is 0.3
  // and f is 0.75, so a, the share of the first segment that remains, is 0.25.
  const float spacing = stripRemaining(data, 1) - stripRemaining(data, 0);
  const float x = spacing - stripRemaining(data, 0);
  float a = 1.0f;
  CVector t = stripPosition(data, 0);
  if (x > 0.0f && spacing > 0.0f) {
    const float f = x / spacing;
    if (f >= 1.0f) {
      t = stripPosition(data, 1);
      a = 0.0f;
    } else {
      t = t + (stripPosition(data, 1) - t) * f;
      a = 1.0f - f;
    }
  }
  length += a;
  // The age gap of the two newest particles. While the newest is younger than that, the head moves
  // by the fraction f of the last segment, from the second newest toward the newest, or on beyond
  // the newest with m_extendHead. Ages 0.3 and 0.1 give s = 0.2 and f = 0.5.
  const float s = stripFloat(data, n - 2, kParticleAge) - stripFloat(data, n - 1, kParticleAge);
  const float newest = stripFloat(data, n - 1, kParticleAge);
  CVector h = stripPosition(data, n - 1);
  if (newest < s && s > 0.0f) {
    const float f = newest / s;
    const CVector from = stripModuleOf(data)->m_extendHead ? stripPosition(data, n - 1) : stripPosition(data, n - 2);
    h = from + (stripPosition(data, n - 1) - stripPosition(data, n - 2)) * f;
    length += f;
  } else {
    length += 1.0f;
  }
  // A ribbon of no length has no spacing: two particles born together, or the newest
  // not yet grown away from the next.
  if (!(length > 0.0f)) return false;
  *head = h;
  *tail = t;
  *vStep = 1.0f / length;
  *vStart = (a - 1.0f) / length;
  // vStart is the v of particle 0 at its untrimmed place, so particle i gets vStart + i * vStep.
  // Four particles without m_extendHead, a = 0.25 and f = 0.5 give length 1 + 0.25 + 0.5 = 1.75,
  // vStep 0.571 and vStart -0.429; particle 1 gets 0.143, which is 0.25 / 1.75.
  return true;
}

CVector getSplinePoint(const CVector& p0, const CVector& p1, const CVector& p2, const CVector& p3, float t) {
  // At t = 0 the terms leave p1 and at t = 1 they sum to p2, so the curve passes through both. Its
  // slope at p1 is half of p2 - p0.
  const float t2 = t * t, t3 = t2 * t;
  const auto axis = [&](float a0, float a1, float a2, float a3) {
    return 0.5f * (2.0f * a1 + (a2 - a0) * t + (2.0f * a0 - 5.0f * a1 + 4.0f * a2 - a3) * t2 +
                   (3.0f * a1 - a0 - 3.0f * a2 + a3) * t3);
  };
  return CVector(axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y), axis(p0.z, p1.z, p2.z, p3.z));
}

// Drawing -------------------------------------------------------------------------------

namespace {

uint32_t stripPack(const ARGBFloat& c) {
  // Clamps first, since converting a float outside the target's range is undefined; fractions are
  // cut off, so 127.9 packs as 127.
  const auto channel = [](float v) { return v <= 0.0f ? 0u : (v >= 255.0f ? 255u : static_cast<uint32_t>(v)); };
  return channel(c.a) << 24 | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}
ARGBFloat stripUnpack(uint32_t c) {
  return ARGBFloat(static_cast<float>(c >> 24), static_cast<float>((c >> 16) & 0xFF),
                   static_cast<float>((c >> 8) & 0xFF), static_cast<float>(c & 0xFF));
}

// One cross section of the ribbon. m_width reaches from the centre line to one edge, so the ribbon
// is twice that wide.
struct SStripPoint {
  CVector m_point, m_width;
  float m_v;
  uint32_t m_color;
};

template <class Builder>
void stripDrawSegment(Builder& builder, const SStripPoint& from, const SStripPoint& to, const CVector& c0,
                      const CVector& c3, int pieces, bool blendColors, const CMatrix& m) {
  const float k = static_cast<float>(pieces);
  const float dv = (to.m_v - from.m_v) / k;
  const CVector dw = (to.m_width - from.m_width) * (1.0f / k);
  // The running colour stays in floats so that the cut in stripPack does not add up: red from 0 to
  // 255 in 4 pieces steps by 63.75 and packs as 63, 127, 191 and 255.
  ARGBFloat colour = stripUnpack(from.m_color);
  const ARGBFloat end = stripUnpack(to.m_color);
  const ARGBFloat step((end.a - colour.a) / k, (end.r - colour.r) / k, (end.g - colour.g) / k, (end.b - colour.b) / k);
  const bool stepped = blendColors && pieces != 1;
  CVector a = from.m_point;
  float va = from.m_v;
  for (int j = 0; j < pieces; ++j) {
    // The last piece ends on to.m_point itself, not on a computed spline point, so the next
    // segment starts without a gap.
    const CVector b = pieces == 1 || j == pieces - 1
                          ? to.m_point
                          : getSplinePoint(c0, from.m_point, to.m_point, c3, static_cast<float>(j + 1) / k);
    const CVector wa = from.m_width + dw * static_cast<float>(j);
    const CVector wb = from.m_width + dw * static_cast<float>(j + 1);
    const float vb = va + dv;
    uint32_t startColor = from.m_color, endColor = to.m_color;
    if (stepped) {
      startColor = stripPack(colour);
      colour = ARGBFloat(colour.a + step.a, colour.r + step.r, colour.g + step.g, colour.b + step.b);
      endColor = stripPack(colour);
    }
    const CVector corners[4] = {a + wa, a - wa, b - wb, b + wb};
    const uint32_t colors[4] = {startColor, startColor, endColor, endColor};
    const float us[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const float vs[4] = {va, va, vb, vb};
    for (int c = 0; c < 4; ++c) {
      builder.position(c, corners[c]);
      builder.color(c, colors[c]);
      if constexpr (std::is_same<Builder, CQuadBuilder3>::value) {
        builder.uv(c, us[c], vs[c]);
      } else {
        builder.u1v1(c, us[c], vs[c]);
        builder.normal(c, -m.getBodyZAxisInInertialSpace());
        builder.du(c, m.getBodyXAxisInInertialSpace());
        builder.dv(c, -m.getBodyYAxisInInertialSpace());
      }
    }
    builder.end(kQuadEndKeep);
    a = b;
    va = vb;
  }
}

template <class Builder>
void stripDraw(SDisplayListCallbackInfo* info, bool material) {
  const CStripRendererModule::SRenderData* data =
      static_cast<const CStripRendererModule::SRenderData*>(info->poNode->m_pUserData);
  const CStripRendererModule& module = *stripModuleOf(data);
  const CParticleSystem* owner = data->m_system;
  const int n = data->m_pool->m_count;
  if (n < 2) return;
  const float o = module.m_vOffset->get(data->m_instance->m_age, data->m_instance);
  CVector head, tail;
  float vStart, vStep;
  if (!getStripEndPositions(data, &head, &tail, &vStart, &vStep)) return;
  vStart = o + vStart * module.m_vRepeat;
  vStep *= module.m_vRepeat;
  const int frameKind = lxaRendererFrameKind(&module);
  const CVector view(CMini3D::vx, CMini3D::vy, CMini3D::vz);
  CMatrix camera;
  CMini3D::getViewOrientation(&camera);
  const CVector forward = camera.getBodyZAxisInInertialSpace();
  // Has to exist before the first state change below, since it puts the saved states back when the
  // function ends.
  SLxaRendererStates saved;
  if (material) {
    module.m_material->select();
    if (isFirstPass(info->oContext.m_eRenderMode)) CMini3D::setDestBlend(module.m_destBlend);
  } else {
    CMini3D::setDefaultMaterialStates();
    CMini3D::texture(const_cast<textureStruct*>(&module.m_texture), 0);
    CMini3D::setMultiTextureBlend(eMultiTextureBlendPlain);
    CMini3D::setDestBlend(module.m_destBlend);
  }
  CMini3D::setCullMode(2);
  CMini3D::setPolyType(0x40);
  if (module.m_destBlend != 0) CMini3D::setFogEnable(0);
  // Subdivisions below one would never reach the next particle.
  const int pieces = module.m_subdivisions < 1 ? 1 : (module.m_subdivisions > 64 ? 64 : module.m_subdivisions);
  const CXForm& toWorld = data->m_systemFrame ? data->m_systemFrame->m_localToWorld : kXFormIdentity;
  const int sizeAttrib = owner->hasAttrib(kParticleCurrentSize) ? kParticleCurrentSize : kParticleInitialSize;
  const bool blendColors = owner->hasAttrib(kParticleCurrentColor);
  Builder builder(n * pieces);
  SStripPoint previous = {kZeroVector, kZeroVector, 0.0f, 0xFFFFFFFFu};
  CVector c0 = kZeroVector;
  int used = 0;
  for (int i = 0; i < n; ++i) {
    const char* p = data->m_pool->records() + i * owner->m_particleSize;
    const float size = owner->hasAttrib(sizeAttrib) ? module.getVector(p, sizeAttrib).x : 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
    if (blendColors) {
      colour = module.getColor(p, kParticleCurrentColor);
    } else if (owner->hasAttrib(kParticleColor)) {
      colour = module.getColor(p, kParticleColor);
    }
    const CMatrix m = getParticleToWorld(p, data->m_moduleFrame, data->m_systemFrame, &module, owner, frameKind == 6,
                                         frameKind == 7, 0, 0, CVector(1.0f, 1.0f, 1.0f));
    SStripPoint point;
    CVector c3;
    // The ends have no neighbour beyond them, so the spline gets a mirrored one: a tail at 0 with
    // the next particle at 3 gives a control point at -3. They also take v as o and o + m_vRepeat
    // directly, free of rounding in the steps.
    if (i == 0) {
      point.m_point = tail;
      point.m_v = o;
      c0 = tail * 2.0f - stripPosition(data, 1);
      c3 = stripPosition(data, 1);
    } else if (i == n - 1) {
      point.m_point = head;
      point.m_v = o + module.m_vRepeat;
      c3 = head * 2.0f - stripPosition(data, n - 2);
    } else {
      point.m_point = stripPosition(data, i);
      point.m_v = vStart + static_cast<float>(i) * vStep;
      c3 = stripPosition(data, i + 1);
    }
    point.m_point = point.m_point * toWorld;
    // A point on top of the previous one gives no direction for the cross product below. Skipping
    // it leaves previous and c0 alone, so the next segment starts from the last point kept.
    if (i > 0 && point.m_point == previous.m_point) continue;
    if (module.m_widthMode == 0) {
      point.m_width = m.xformB2I(CVector(size, 0.0f, 0.0f));
    } else {
      // The width stands at right angles to the ribbon and to d, which is the camera's forward
      // direction in mode 1 and the line from the camera to the segment's middle in modes other
      // than 0 and 1.
      const CVector d = module.m_widthMode == 1 ? forward : (previous.m_point + point.m_point) * 0.5f - view;
      point.m_width = (point.m_point - previous.m_point).crossProduct(d);
      point.m_width.setLength(size);
      // The first point has no segment before it, so it borrows the width of the first segment
      // once a second kept point gives a direction.
      if (used == 1) previous.m_width = point.m_width;
    }
    point.m_color = colour;
    if (i > 0) stripDrawSegment(builder, previous, point, c0, c3, pieces, blendColors, m);
    if (i > 0) c0 = previous.m_point;
    previous = point;
    ++used;
  }
  builder.allDone();
}
}  // namespace

void stripRendererRenderCallback_texture(SDisplayListCallbackInfo* info) {
  if (!isFirstPass(info->oContext.m_eRenderMode)) return;
  stripDraw<CQuadBuilder3>(info, false);
}

void stripRendererRenderCallback_material(SDisplayListCallbackInfo* info, bool) {
  stripDraw<CBumpQuadBuilder3>(info, true);
}

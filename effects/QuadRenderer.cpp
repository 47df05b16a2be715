/*
 * Draws a particle system as camera-facing, velocity-aligned or freely oriented quads with a
 * texture or a material. cache() has to run first: it loads the surface and sets the masks for the
 * particle attributes and hooks the module needs. processNew() stores the per-particle random
 * choices; render() sorts the pool when asked, hangs its data on the display list node and calls
 * the callback for the surface and facing. The callbacks all end in quadDraw, which turns
 * particles into four corners each and feeds them to a quad builder.
 */
#include "effects/QuadRenderer.h"

#include "core/math/BoundingBox3D.h"
#include "core/math/MathUtil.h"
#include "core/math/Quat.h"
#include "effects/Lumivex.h"
#include "effects/LumivexEffect.h"
#include "effects/LumivexFrame.h"
#include "effects/LumivexVariables.h"
#include "effects/ParticleInitialModules.h"
#include "effects/ParticleMotionModules.h"
#include "effects/QuadList.h"
#include "render/DisplayList.h"
#include "render/Material.h"
#include "render/Mini3D.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Indexed by a variable's m_type. A non-zero entry makes cache() ask for the pivot to be stored at
// birth; the index has to stay within 0 to 34.
const unsigned char kIsLumivexVarRandom[35] = {0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1,
                                               0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1};

namespace {
enum EQuadKind { kQuadTexture, kQuadMaterial, kQuadMaterialInputs };

// Tests for a scale of exactly one on each axis, not for unit length, so that getParticleToWorld
// can skip the scaling.
bool quadVectorIsUnit(const CVector& v) { return v.x == 1.0f && v.y == 1.0f && v.z == 1.0f; }
float quadLengthSq(const CVector& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
CVector quadCross(const CVector& a, const CVector& b) {
  return CVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// A zero vector comes back unchanged, which avoids dividing by zero; callers that need a real
// direction check the length first.
CVector quadNormalised(const CVector& v) {
  const float length = std::sqrt(quadLengthSq(v));
  return length > 0.0f ? v * (1.0f / length) : v;
}
CMatrix quadLook(const CVector& d) {
  CMatrix m;
  m.setupToLookInDirection(quadNormalised(d));
  return m;
}
// The columns of a rotation hold the quad's x, y and z axes in world space, which is why the
// billboard code edits columns.
void quadSetColumn(CMatrix& m, int c, const CVector& v) {
  m.m[0][c] = v.x;
  m.m[1][c] = v.y;
  m.m[2][c] = v.z;
}
CVector quadColumn(const CMatrix& m, int c) { return CVector(m.m[0][c], m.m[1][c], m.m[2][c]); }

CVector quadViewPosition() { return CVector(CMini3D::vx, CMini3D::vy, CMini3D::vz); }
}  // namespace

// Looks one link past the module's own frame: a type 5 frame answers with its parent's type, a
// type 4 frame with its position frame's type, and anything else with 0. quadPrepareParticle turns
// 6 into velocity alignment and 7 into camera facing, so a type 5 frame whose parent is type 7
// gives quads that face the camera.
int lxaRendererFrameKind(const CLumivexModule* module) {
  const CLumivexRefFrame* frame = module->m_frame;
  if (!frame) return 0;
  const CLumivexRefFrame* link = nullptr;
  if (frame->getFrameType() == 5) link = static_cast<const CLxaOrientFrame*>(frame)->m_parentFrame;
  if (frame->getFrameType() == 4) link = static_cast<const CLxaChildFrame*>(frame)->m_positionFrame;
  return link ? link->getFrameType() : 0;
}

void lxaCacheRendererSurface(bool useMaterial, const DynamicString& materialName, textureStruct* texture,
                             CMaterial** material) {
  // The old reference goes back before a new one is taken, so caching again does not pile up
  // references.
  if (*material) CMaterialCache::removeReference(*material);
  *material = nullptr;
  if (useMaterial) {
    // An empty name, or one with a dot in it, is not looked up. The material then stays null and
    // render() finds no callback to call.
    if (!materialName.isEmpty() && !std::strchr(materialName, '.')) {
      DynamicString error;
      *material = CMaterialCache::loadByName(materialName, 32, error);
      if (*material) (*material)->cacheUngracefully();
    }
  } else if (texture->getName()[0]) {
    CMini3D::cacheTextureUngracefully(texture);
  }
}

void lxaFinishRendererBox(CBoundingBox3D& box) {
  // A box that received no points is still inverted, and one more than 1000000 wide along x is not
  // usable either; both become an empty box at the origin.
  if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z || box.max.x - box.min.x > 1000000.0f)
    box = CBoundingBox3D(kZeroVector, kZeroVector);
}

unsigned int lxaRendererDisplayListFlags(bool useMaterial, const CMaterial* material, int renderInAllPasses) {
  unsigned int flags = 2;
  if (useMaterial) {
    // Without a loaded material the answer is a bare 2, and 0x40 is not added even when
    // m_renderInAllPasses is 0. With one, blend class 0 and no extra passes give 0x41.
    if (!material) return 2;
    flags = material->getBlendClass() <= 1 ? 1u : 2u;
  }
  if (renderInAllPasses == 0) flags |= 0x40;
  return flags;
}

CMatrix lxaFrameRotation(const SLxaFrameInstance* frame) {
  CMatrix m;
  // The indices are swapped on purpose: the frame's transform keeps its axes in rows, while
  // CMatrix is used here with axes in columns. No frame gives the identity.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.m[i][j] = frame ? frame->m_localToWorld.m[j][i] : (i == j ? 1.0f : 0.0f);
  return m;
}

CMatrix getParticleToWorld(const char* particle, const SLxaFrameInstance* moduleFrame,
                           const SLxaFrameInstance* systemFrame, const CParticleSystemModule* module,
                           const CParticleSystem* owner, bool alongVelocity, bool faceCamera, int axis, int style,
                           const CVector& scale) {
  // Builds the rotation in two stages: o is the particle's own orientation with the scale, and r
  // puts the alignment to velocity, camera or module frame on top. A billboard axis then replaces
  // two columns of r.
  CMatrix o;
  if (owner->hasAttrib(kParticleOrientation)) {
    o.genMatrix(module->getEulerAngles(particle, kParticleOrientation));
  } else {
    o.identity();
  }
  if (!quadVectorIsUnit(scale)) {
    // A zero scale becomes 0.0001 so that an axis keeps a direction instead of collapsing the
    // matrix.
    const float s[3] = {scale.x == 0.0f ? 0.0001f : scale.x, scale.y == 0.0f ? 0.0001f : scale.y,
                        scale.z == 0.0f ? 0.0001f : scale.z};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) o.m[r][c] *= s[c];
  }
  const CXForm& toWorld = systemFrame ? systemFrame->m_localToWorld : kXFormIdentity;
  const CVector world = module->getVector(particle, kParticlePosition) * toWorld;
  // r begins as o, so a missing or too short velocity, or a particle at the camera, keeps its own
  // orientation.
  CMatrix r = o;
  if (alongVelocity) {
    if (owner->hasAttrib(kParticleVelocity)) {
      // Velocity is a direction, so it is only rotated into world space and never moved by the
      // frame's position.
      const CVector v = toWorld.rotate(module->getVector(particle, kParticleVelocity));
      // The limit applies to the squared length, so speeds below 0.01 count as having no
      // direction.
      if (quadLengthSq(v) >= 0.0001f) matrixConcatonate(&r, quadLook(v), o);
    }
  } else if (faceCamera) {
    const CVector d = world - quadViewPosition();
    if (quadLengthSq(d) >= 0.0001f) matrixConcatonate(&r, quadLook(d), o);
  } else {
    matrixConcatonate(&r, lxaFrameRotation(moduleFrame), o);
  }
  // An unknown billboard style has no camera vector: the quad is left unlocked.
  if (axis == kBillboardNone || (style != kBillboardScreenZ && style != kBillboardFromView)) return r;
  // The screen style uses one view direction for the whole pool, so the quads stay parallel; the
  // other style takes a separate direction from the camera to each particle.
  const CVector c = style == kBillboardScreenZ ? gLxaScreenFrameInstance.m_localToWorld.getZAxis_L2P()
                                               : world - quadViewPosition();
  // The kept axis stays and the other two are rebuilt at right angles to it. With x = (1,0,0) and
  // c = (0,0,1), y becomes (0,-1,0) and z (0,0,-1), so z points back against c. If the kept axis
  // lies along c, the cross product is zero and the quad has no area.
  if (axis == kBillboardKeepX) {
    const CVector x = quadColumn(r, 0);
    const CVector y = quadNormalised(quadCross(x, c));
    quadSetColumn(r, 1, y);
    quadSetColumn(r, 2, quadCross(x, y));
  } else if (axis == kBillboardKeepY) {
    const CVector y = quadColumn(r, 1);
    const CVector x = quadNormalised(quadCross(c, y));
    quadSetColumn(r, 0, x);
    quadSetColumn(r, 2, quadCross(x, y));
  }
  return r;
}

// Separates the main colour passes from the extra ones. render() sorts in these modes only, and
// skips other modes unless a material asks for them.
bool isFirstPass(int renderMode) {
  return renderMode == eRenderModeLit || renderMode == eRenderModeBasicLit || renderMode == eRenderModeMotionBlur;
}

uint32_t blendAlpha(uint32_t color, float k) {
  // Scales only the top byte and cuts off the fraction: 0x80FFFFFF with k = 0.5 gives 128 * 0.5 =
  // 64, so 0x40FFFFFF. Results outside 0 to 255 are clamped, so they cannot spill into the colour
  // bits.
  const float alpha = static_cast<float>(color >> 24) * k;
  const uint32_t a = alpha > 0.0f ? (alpha >= 255.0f ? 255u : static_cast<uint32_t>(alpha)) : 0u;
  return (color & 0x00FFFFFFu) | a << 24;
}

int getLodAlpha(float k, int alpha) {
  // k picks a row of the lodAlpha table and alpha a column, with a blend between neighbouring
  // rows: k = 0.5 gives b = 127.5, so the result is halfway between rows 127 and 128, rounded to
  // nearest.
  const float b = 255.0f * (k < 0.0f ? 0.0f : k);
  const int r = b >= 255.0f ? 255 : static_cast<int>(b);
  const int a = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
  // The last row has no neighbour, so it is returned before r + 1 could run past the table.
  if (r >= 255) return CLumivex::lodAlpha[255][a];
  const int x0 = CLumivex::lodAlpha[r][a], x1 = CLumivex::lodAlpha[r + 1][a];
  if (x0 == x1) return x0;
  return static_cast<int>(0.5f + (static_cast<float>(x0) + (b - static_cast<float>(r)) * static_cast<float>(x1 - x0)));
}

void sortParticleDepths(SParticleDepth* entries, int count, bool backToFront) {
  // std::sort does not keep the order of equal elements, so equal depths are decided by index.
  // Particles at the same depth then do not swap places from one frame to the next.
  if (backToFront) {
    std::sort(entries, entries + count, [](const SParticleDepth& a, const SParticleDepth& b) {
      return a.m_depth > b.m_depth || (a.m_depth == b.m_depth && a.m_index < b.m_index);
    });
  } else {
    std::sort(entries, entries + count, [](const SParticleDepth& a, const SParticleDepth& b) {
      return a.m_depth < b.m_depth || (a.m_depth == b.m_depth && a.m_index < b.m_index);
    });
  }
}

// Module ---------------------------------------------------------------------------------

CQuadRendererModule::CQuadRendererModule() : m_pivot(&kLumivexConstantZeroVector) {
  // The constructor points m_pivot at the shared zero constant, and that address is the mark for
  // having no pivot.
  m_materialName = "stock\\white_diffuse";
  m_flags |= kLumivexModuleRenderer | kLumivexModuleDraws;
  CMini3D::getWhiteTexture(&m_texture);
  // In both inputs element 0 is the vector form and elements 1 to 3 are the three scalars;
  // quadDraw reads one form or the other.
  for (SLXAGeneralParam* input : {m_input1, m_input2}) {
    input[0].m_id = 3;
    for (int i = 1; i < 4; ++i) input[i].m_id = 1;
  }
  for (SCornerBasis& corner : m_cornerBasis) corner = {kZeroVector, kZeroVector, kZeroVector};
}

CQuadRendererModule::~CQuadRendererModule() {
  // A duplicate does not give the material reference back; only the module that is not a duplicate
  // does.
  if (m_material && !m_bDuplicate) CMaterialCache::removeReference(m_material);
  m_material = nullptr;
}

// The order of the reads is the file layout, so a field cannot be moved without changing the
// format. Reading stops at the first failure, and members read before that keep their new values.
bool CQuadRendererModule::loadBinary(CLxbReader& in) {
  DynamicString texture;
  if (!CLumivexModule::loadBinary(in) || !in.s32(m_billboardAxis) || !in.s32(m_billboardStyle) ||
      !in.s32(m_destBlend) || !in.s32(m_sortMode) || !in.flag(m_depthWrite) || !in.flag(m_depthTest) ||
      !in.name(texture))
    return false;
  // The length has to be below kFileNameSize, not equal to it, which leaves room for the closing
  // zero.
  if (std::strlen(texture) >= static_cast<size_t>(textureStruct::kFileNameSize))
    return in.fail("Texture name '%s' is too long", static_cast<const char*>(texture));
  m_texture.setName(texture);
  if (!in.flag(m_useMaterial) || !in.name(m_materialName) || !in.flag(m_roundNormals) || !in.f32(m_roundNormalAngle) ||
      !in.flag(m_input1AsScalars))
    return false;
  for (SLXAGeneralParam& param : m_input1)
    if (!param.loadBinary(in)) return false;
  if (!in.flag(m_input2AsScalars)) return false;
  for (SLXAGeneralParam& param : m_input2)
    if (!param.loadBinary(in)) return false;
  return in.f32(m_flipUChance) && in.f32(m_flipVChance) && readParticleVariable(in, m_pivot, kLumivexCategoryVector) &&
         in.s32(m_renderInAllPasses) && in.flag(m_requestNodeFlag) && in.f32(m_nearFadeFar) &&
         in.f32(m_nearFadeNear) && in.s32(m_lodAlphaMax) && in.flag(m_twoSidedLighting) && in.flag(m_facePosZ);
}

// Compares addresses, not values: a pivot variable that happens to evaluate to zero still counts
// as a pivot.
bool CQuadRendererModule::hasPivot() const { return m_pivot != &kLumivexConstantZeroVector; }

void CQuadRendererModule::cache() {
  lxaCacheRendererSurface(m_useMaterial, m_materialName, &m_texture, &m_material);
  const CParticleSystem* owner = system();
  m_animatedTextureModule =
      owner ? static_cast<CAnimatedTextureModule*>(owner->findChildOfType(kLumivexModuleAnimatedTexture)) : nullptr;
  // Position, size, age and lifetime are requested in any case; the flags and the stored pivot are
  // added below only when a random choice has to be remembered.
  m_attribMask = 1u << kParticlePosition | 1u << kParticleInitialSize | 1u << kParticleAge | 1u << kParticleLifetime;
  m_hookMask = 0;
  const auto between = [](float chance) { return chance != 0.0f && chance != 100.0f; };
  // Chances of 0 and 100 need no draw, since quadPrepareParticle settles them from the chance
  // alone. Only values between them need a bit kept per particle.
  if (between(m_flipUChance) || between(m_flipVChance)) {
    m_hookMask |= kParticleHookNew;
    m_attribMask |= 1u << kParticleFlags;
  }
  const int pivotType = m_pivot->m_type;
  // A random pivot is evaluated once at birth and stored. Evaluated again on each use, it could
  // differ between the bounding box and the drawn quad, and between frames.
  if (pivotType >= 0 && pivotType < 35 && kIsLumivexVarRandom[pivotType]) {
    m_hookMask |= kParticleHookNew;
    m_attribMask |= 1u << kParticlePivotPos;
  }
  if (m_roundNormals) calculateRoundNormals();
}

void CQuadRendererModule::processNew(CEffectInstance* instance, SParticleSystemInstance*, float, char* particle) {
  const bool flags = hasAttrib(kParticleFlags);
  int32_t bits = flags ? getInt(particle, kParticleFlags) : 0;
  const float chances[2] = {m_flipUChance, m_flipVChance};
  for (int k = 0; k < 2; ++k) {
    if (!(chances[k] > 0.0f)) continue;
    // Scales the draw to a percentage by dividing by 2 to the 31st: a draw of 268435456 becomes
    // 12.5, so a chance of 25 sets the bit. Bit 0 flips u and bit 1 flips v; a chance of 100 or
    // more sets its bit without drawing.
    if (chances[k] >= 100.0f || chances[k] > (100.0f * static_cast<float>(randomDraw())) * (1.0f / 2147483648.0f))
      bits |= 1 << k;
  }
  if (flags) setInt(particle, kParticleFlags, bits);
  if (hasAttrib(kParticlePivotPos)) setVector(particle, kParticlePivotPos, m_pivot->get(instance->m_age, instance));
}

CVector CQuadRendererModule::pivotOf(const CEffectInstance* instance, const char* particle) const {
  if (!hasPivot()) return kZeroVector;
  // The value stored at birth wins. Otherwise the variable is evaluated at the particle's age, or
  // at 0 when there is no lifetime to measure it against.
  if (hasAttrib(kParticlePivotPos)) return getVector(particle, kParticlePivotPos);
  return m_pivot->get(hasAttrib(kParticleLifetime) ? getAgeT(particle) : 0.0f, instance);
}

// Tilts the flat normal, du and dv at each corner so that lighting treats the quad as rounded.
// Each corner turns about the diagonal at right angles to the line from the centre to that corner;
// an angle of 0 leaves the basis flat.
void CQuadRendererModule::calculateRoundNormals() {
  const CVector n = m_facePosZ ? kUnitVectorZ : -kUnitVectorZ;
  const CVector du = m_facePosZ ? -kUnitVectorX : kUnitVectorX;
  const CVector dv = -kUnitVectorY;
  const float a = m_roundNormalAngle;
  const CVector p(0.7071068f, 0.7071068f, 0.0f), m(0.7071068f, -0.7071068f, 0.0f);
  const CQuat qa = m_facePosZ ? quatRotAxis(-a, m) : quatRotAxis(a, p);
  const CQuat qb = m_facePosZ ? quatRotAxis(a, p) : quatRotAxis(-a, m);
  CXForm ra = kXFormIdentity, rb = kXFormIdentity;
  ra.setRotationFromQuat(qa);
  rb.setRotationFromQuat(qb);
  // The transpose of a rotation is its inverse, so corners 2 and 3 tilt by the same angle as
  // corners 0 and 1 but the opposite way. The array order has to match the corner order of the
  // offsets in quadPrepareParticle.
  CXForm rat = ra, rbt = rb;
  rat.transpose3x3();
  rbt.transpose3x3();
  const CXForm* turns[4] = {&ra, &rb, &rat, &rbt};
  for (int i = 0; i < 4; ++i)
    m_cornerBasis[i] = {turns[i]->rotate(n), turns[i]->rotate(du), turns[i]->rotate(dv)};
}

bool lxaRendererInputUsed(bool asScalars, const SLXAGeneralParam* input) {
  if (!asScalars) return input[0].m_source != 0;
  return input[1].m_source != 0 || input[2].m_source != 0 || input[3].m_source != 0;
}

// Bit 1 stands for the first input and bit 2 for the second; any non-zero result makes render()
// choose a callback that evaluates them.
int CQuadRendererModule::getMaterialInputsUsed() const {
  return (lxaRendererInputUsed(m_input1AsScalars, m_input1) ? 1 : 0) |
         (lxaRendererInputUsed(m_input2AsScalars, m_input2) ? 2 : 0);
}

unsigned int CQuadRendererModule::getDisplayListFlags() {
  return lxaRendererDisplayListFlags(m_useMaterial, m_material, m_renderInAllPasses);
}

void CQuadRendererModule::calculateBoundingBox(CBoundingBox3D& box, CEffectInstance* instance) {
  box.setToEmpty();
  const CParticleSystem* owner = system();
  const SParticleSystemInstance* pool = owner ? owner->getPool(instance) : nullptr;
  if (!pool || pool->m_count <= 0) return;
  SParticleSystemInstance* records = const_cast<SParticleSystemInstance*>(pool);
  const CXForm& toWorld = lxaModuleFrameInstance(instance, owner)->m_localToWorld;
  const int sizeAttrib = owner->hasAttrib(kParticleCurrentSize) ? kParticleCurrentSize : kParticleInitialSize;
  for (int i = 0; i < pool->m_count; ++i) {
    const char* p = records->records() + i * owner->m_particleSize;
    const CVector world = getVector(p, kParticlePosition) * toWorld;
    const CVector s = owner->hasAttrib(sizeAttrib) ? getVector(p, sizeAttrib) : CVector(1.0f, 1.0f, 1.0f);
    // Sizes are half extents, and |x| + |y| is never less than the distance to a corner, so the
    // box holds under any rotation: a size of 3 by 4 gives 7, while the corner is 5 away.
    float l = std::fabs(s.x) + std::fabs(s.y);
    if (hasPivot()) {
      const CVector o = pivotOf(instance, p);
      // The pivot shifts the quad by up to its offset in size units, so the reach grows by the
      // same measure: a pivot of (1,0,0) on that quad adds 3.
      l += std::fabs(o.x * s.x) + std::fabs(o.y * s.y) + std::fabs(o.z * s.z);
    }
    box.add(world - CVector(l, l, l));
    box.add(world + CVector(l, l, l));
  }
  lxaFinishRendererBox(box);
}

// Reorders the particle records themselves, not a list of indices. Depths are sorted first, then
// whole records are gathered into a scratch block and copied back, because moving them in place
// would overwrite records still to be read. Mode 1 sorts from back to front, other modes from
// front to back.
void CQuadRendererModule::sortParticleList(SParticleSystemInstance* pool) {
  const CParticleSystem* owner = system();
  const int n = pool->m_count;
  if (!owner || n < 2) return;
  const int size = owner->m_particleSize;
  SParticleDepth* entries = new SParticleDepth[n];
  char* sorted = new char[static_cast<size_t>(n) * size];
  for (int i = 0; i < n; ++i) {
    const CVector p = getVector(pool->records() + i * size, kParticlePosition);
    const float point[3] = {p.x, p.y, p.z};
    entries[i] = {CMini3D::rotateZ(point), i};
  }
  sortParticleDepths(entries, n, m_sortMode == 1);
  for (int i = 0; i < n; ++i)
    std::memcpy(sorted + i * size, pool->records() + entries[i].m_index * size, static_cast<size_t>(size));
  std::memcpy(pool->records(), sorted, static_cast<size_t>(n) * size);
  delete[] sorted;
  delete[] entries;
}

void CQuadRendererModule::render(SDisplayListCallbackInfo* info, CEffectInstance* instance) {
  const int mode = info->oContext.m_eRenderMode;
  // Outside the first-pass modes only a material that asks for all passes draws; textured quads
  // never do.
  if (!isFirstPass(mode) && (m_renderInAllPasses == 0 || !m_useMaterial)) return;
  CParticleSystem* owner = system();
  SParticleSystemInstance* pool = owner ? owner->getPool(instance) : nullptr;
  if (!pool || pool->m_count <= 0) return;
  // A module or system without a frame passes null here, which the helpers treat as the identity.
  SRenderData data = {instance, owner, pool, this, m_frame ? instance->getFrameInstance(this) : nullptr,
                      owner->m_frame ? instance->getFrameInstance(owner) : nullptr};
  // Sorting once in the first pass is enough, since the records stay in that order for later
  // passes. Blend modes 1 and 5 are not sorted; they are also the only modes in which two
  // animation frames are blended.
  if (m_sortMode != 0 && isFirstPass(mode) && m_destBlend != 1 && m_destBlend != 5) sortParticleList(pool);
  // The callbacks find the render data through the node; the node's own data is put back
  // once they are done.
  SDisplayListCallbackInfo copy = *info;
  void* const nodeData = info->poNode->m_pUserData;
  info->poNode->m_pUserData = &data;
  const bool blendFrames = m_animatedTextureModule && hasAttrib(kParticleCurrentAnimationFrame) &&
                           m_animatedTextureModule->m_blendFrames && (m_destBlend == 1 || m_destBlend == 5);
  void (*callback)(SDisplayListCallbackInfo*, int, bool) = nullptr;
  // A requested material that failed to load, or a texture without a name, leaves callback null
  // and nothing is drawn.
  if (m_useMaterial && m_material) {
    const bool inputs = getMaterialInputsUsed() != 0;
    if (m_facePosZ) {
      callback = inputs ? quadRendererRenderCallback_material_inputs_facePosZ : quadRendererRenderCallback_material_facePosZ;
    } else {
      callback = inputs ? quadRendererRenderCallback_material_inputs : quadRendererRenderCallback_material;
    }
  } else if (!m_useMaterial && m_texture.getName()[0]) {
    callback = m_facePosZ ? quadRendererRenderCallback_texture_facePosZ : quadRendererRenderCallback_texture;
  }
  if (callback) {
    callback(&copy, 1, blendFrames);
    // The second call draws the next animation frame over the first; quadPrepareParticle splits
    // the alpha between the two.
    if (blendFrames) callback(&copy, 2, blendFrames);
  }
  // data lives on this function's stack, so the node must not keep pointing at it after the
  // return.
  info->poNode->m_pUserData = nodeData;
}

// Drawing --------------------------------------------------------------------------------

namespace {

// What every corner of one particle's quad gets.
struct SQuadParticle {
  CVector m_corners[4];
  uint32_t m_color;
  float m_u[2], m_v[2];  // (uA, uB), (vA, vB)
  CMatrix m_rotation;
  // The quad's centre after the pivot shift, which the two-sided test compares with the camera
  // position.
  CVector m_world;
};

// Steps 1 to 9 of a particle; false when the particle is not drawn.
bool quadPrepareParticle(const CQuadRendererModule::SRenderData& data, const char* particle, int frameKind, int pass,
                         bool blendFrames, bool facePosZ, SQuadParticle& out) {
  const CQuadRendererModule* module = data.m_module;
  const CParticleSystem* owner = data.m_system;
  const int sizeAttrib = owner->hasAttrib(kParticleCurrentSize) ? kParticleCurrentSize : kParticleInitialSize;
  const CVector s = owner->hasAttrib(sizeAttrib) ? module->getVector(particle, sizeAttrib) : CVector(1.0f, 1.0f, 1.0f);
  uint32_t c = 0xFFFFFFFFu;
  if (owner->hasAttrib(kParticleCurrentColor)) {
    c = module->getColor(particle, kParticleCurrentColor);
  } else if (owner->hasAttrib(kParticleColor)) {
    c = module->getColor(particle, kParticleColor);
  }
  // The scale is passed as one because the size goes into the corner offsets below; the normals
  // taken from m are then not stretched by it.
  const CMatrix m = getParticleToWorld(particle, data.m_moduleFrame, data.m_systemFrame, module, owner, frameKind == 6,
                                       frameKind == 7, module->m_billboardAxis, module->m_billboardStyle,
                                       CVector(1.0f, 1.0f, 1.0f));
  const CXForm& toWorld = data.m_systemFrame ? data.m_systemFrame->m_localToWorld : kXFormIdentity;
  CVector w = module->getVector(particle, kParticlePosition) * toWorld;
  if (module->hasPivot()) {
    const CVector o = module->pivotOf(data.m_instance, particle);
    // The pivot is given in units of the size and turned with the quad, and that point lands on
    // the particle's position: (1,0,0) puts the middle of the edge at +x there.
    w = w - m.xformB2I(CVector(o.x * s.x, o.y * s.y, o.z * s.z));
  }
  if (module->m_nearFadeFar > 0.0f) {
    const float d2 = distanceSq(quadViewPosition(), w);
    // Squared distances are compared first, so the root is taken only inside the fade range. With
    // far 10 and near 5, a quad at 4 is dropped, one at 7.5 gets half its alpha and one at 10 is
    // untouched.
    if (d2 < module->m_nearFadeFar * module->m_nearFadeFar) {
      const float d = std::sqrt(d2);
      if (d < module->m_nearFadeNear) return false;
      const float range = module->m_nearFadeFar - module->m_nearFadeNear;
      const float t = range > 0.0f ? (d - module->m_nearFadeNear) / range : 1.0f;
      if (t <= 0.0f) return false;
      if (t < 1.0f) c = blendAlpha(c, t);
    }
  }
  if (owner->hasAttrib(kParticleLodK)) {
    const float k = module->getFloat(particle, kParticleLodK);
    if (k < 1.0f) {
      int a = getLodAlpha(k, static_cast<int>(c >> 24));
      // The table result is capped at m_lodAlphaMax; the check after it catches a negative cap.
      a = a < 0 ? 0 : (a > module->m_lodAlphaMax ? module->m_lodAlphaMax : a);
      if (a < 0) a = 0;
      c = (c & 0x00FFFFFFu) | static_cast<uint32_t>(a & 0xFF) << 24;
    }
  }
  float u0 = 0.0f, u1 = 1.0f;
  const CAnimatedTextureModule* animation = module->m_animatedTextureModule;
  if (animation && owner->hasAttrib(kParticleCurrentAnimationFrame) && animation->m_frameCount > 0) {
    const int n = animation->m_frameCount;
    const float f = module->getFloat(particle, kParticleCurrentAnimationFrame);
    // Frames lie side by side along u. With 4 frames and f = 2.25, pass 1 draws frame 2 at 0.75 of
    // the alpha with u from 0.5 to 0.75, and pass 2 draws frame 3 at 0.25. The last frame blends
    // into frame 0.
    int i = static_cast<int>(f);
    if (blendFrames) {
      const float r = f - static_cast<float>(i);
      if (pass == 1) {
        c = blendAlpha(c, 1.0f - r);
      } else {
        c = blendAlpha(c, r);
        i = i == n - 1 ? 0 : i + 1;
      }
    }
    u0 = (1.0f / static_cast<float>(n)) * static_cast<float>(i);
    u1 = (1.0f / static_cast<float>(n)) * static_cast<float>(i + 1);
  }
  const int32_t flags = owner->hasAttrib(kParticleFlags) ? module->getInt(particle, kParticleFlags) : 0;
  // A chance of 100 flips without looking at the flags, because cache() does not ask for them in
  // that case.
  const bool flipU = module->m_flipUChance == 100.0f || (module->m_flipUChance != 0.0f && (flags & 1));
  const bool flipV = module->m_flipVChance == 100.0f || (module->m_flipVChance != 0.0f && (flags & 2));
  out.m_u[0] = flipU ? u1 : u0;
  out.m_u[1] = flipU ? u0 : u1;
  out.m_v[0] = flipV ? 1.0f : 0.0f;
  out.m_v[1] = flipV ? 0.0f : 1.0f;
  // Mirroring x reverses the winding, so under the one cull mode set in quadDraw the quad shows
  // its +Z side instead of -Z.
  const float sx = facePosZ ? -s.x : s.x;
  const CVector offsets[4] = {CVector(-sx, s.y, 0.0f), CVector(-sx, -s.y, 0.0f), CVector(sx, -s.y, 0.0f),
                              CVector(sx, s.y, 0.0f)};
  for (int k = 0; k < 4; ++k) out.m_corners[k] = w + m.xformB2I(offsets[k]);
  out.m_color = c;
  out.m_rotation = m;
  out.m_world = w;
  return true;
}

// Corners 0 and 1 share one u, corners 0 and 3 one v, matching the offsets above: unflipped,
// corner 0 at the +y edge gets v = 0.
float quadU(const SQuadParticle& q, int corner) { return corner < 2 ? q.m_u[0] : q.m_u[1]; }
float quadV(const SQuadParticle& q, int corner) { return corner == 0 || corner == 3 ? q.m_v[0] : q.m_v[1]; }

// The normal, du and dv of each corner for the material quads.
void quadCornerBasis(const CQuadRendererModule& module, const SQuadParticle& q, bool facePosZ,
                     CQuadRendererModule::SCornerBasis out[4]) {
  const CMatrix& m = q.m_rotation;
  const CVector x = m.getBodyXAxisInInertialSpace(), y = quadColumn(m, 1), z = quadColumn(m, 2);
  bool back = false;
  if (module.m_twoSidedLighting) {
    const CVector front = facePosZ ? z : -z;
    const CVector toView = quadViewPosition() - q.m_world;
    // A negative dot product means the camera is behind the quad's front, so the basis is turned
    // to light the side that is seen.
    back = toView.x * front.x + toView.y * front.y + toView.z * front.z < 0.0f;
  }
  for (int i = 0; i < 4; ++i) {
    if (module.m_roundNormals) {
      // Half a turn about Y swaps left and right, so corner 0 takes the basis of corner 3 and
      // corner 1 that of corner 2, each turned the same way.
      const CQuadRendererModule::SCornerBasis& b = module.m_cornerBasis[back ? 3 - i : i];
      const auto turn = [&](const CVector& v) { return m.xformB2I(back ? rot180AboutY(v) : v); };
      out[i] = {turn(b.m_normal), turn(b.m_du), turn(b.m_dv)};
    } else if (facePosZ) {
      // The mirror of the -Z rule: the quad's front is +Z and its u runs along -X.
      out[i] = back ? CQuadRendererModule::SCornerBasis{-z, x, -y} : CQuadRendererModule::SCornerBasis{z, -x, -y};
    } else {
      out[i] = back ? CQuadRendererModule::SCornerBasis{z, -x, -y} : CQuadRendererModule::SCornerBasis{-z, x, -y};
    }
  }
}

void quadDraw(SDisplayListCallbackInfo* info, int pass, bool blendFrames, EQuadKind kind, bool facePosZ) {
  // Valid only while render() has its data on the node, so the callbacks cannot run on their own.
  const CQuadRendererModule::SRenderData& data =
      *static_cast<const CQuadRendererModule::SRenderData*>(info->poNode->m_pUserData);
  const CQuadRendererModule& module = *data.m_module;
  const int frameKind = lxaRendererFrameKind(&module);
  const bool firstPass = isFirstPass(info->oContext.m_eRenderMode);
  SLxaRendererStates saved;
  if (kind == kQuadTexture) {
    CMini3D::setDefaultMaterialStates();
    CMini3D::texture(const_cast<textureStruct*>(&module.m_texture), 0);
    // The lit scene always takes the second-generation path, which blends effect quads
    // plainly.
    CMini3D::setMultiTextureBlend(eMultiTextureBlendPlain);
  } else {
    module.m_material->select();
  }
  // These states come after the texture or material has been selected, so the module's own
  // settings are the last ones written.
  CMini3D::setCullMode(2);
  CMini3D::setPolyType((module.m_depthWrite ? 0x80 : 0) | (module.m_depthTest ? 0x40 : 0));
  // In later passes a material keeps the blending already in force.
  if (kind == kQuadTexture || firstPass) CMini3D::setDestBlend(module.m_destBlend);
  if (module.m_destBlend != 0) CMini3D::setFogEnable(0);
  const int size = data.m_system->m_particleSize;
  const int count = data.m_pool->m_count;
  SQuadParticle q;
  CQuadRendererModule::SCornerBasis basis[4];
  if (kind == kQuadTexture) {
    CQuadBuilder3 builder(count);
    for (int i = 0; i < count; ++i) {
      // A skipped particle never reaches end(), so the count stays put and the next one uses the
      // same four slots.
      if (!quadPrepareParticle(data, data.m_pool->records() + i * size, frameKind, pass, blendFrames, facePosZ, q))
        continue;
      for (int k = 0; k < 4; ++k) {
        SD3DLVertex* v = builder.vertex(k);
        v->m_vPosition = q.m_corners[k];
        v->m_fRhw = 0.0f;
        v->m_nDiffuse = q.m_color;
        v->m_nSpecular = 0;
        v->m_fU = quadU(q, k);
        v->m_fV = quadV(q, k);
      }
      builder.end(kQuadEndKeep);
    }
    // Has to run before the builder goes out of scope, since its destructor is fatal while
    // vertices are left.
    builder.allDone();
  } else if (kind == kQuadMaterial) {
    CBumpQuadBuilder3 builder(count);
    for (int i = 0; i < count; ++i) {
      if (!quadPrepareParticle(data, data.m_pool->records() + i * size, frameKind, pass, blendFrames, facePosZ, q))
        continue;
      // Runs after quadPrepareParticle because it needs the rotation and centre that call put in
      // q.
      quadCornerBasis(module, q, facePosZ, basis);
      for (int k = 0; k < 4; ++k) {
        builder.position(k, q.m_corners[k]);
        builder.color(k, q.m_color);
        builder.u1v1(k, quadU(q, k), quadV(q, k));
        builder.normal(k, basis[k].m_normal);
        builder.du(k, basis[k].m_du);
        builder.dv(k, basis[k].m_dv);
      }
      builder.end(kQuadEndKeep);
    }
    builder.allDone();
  } else {
    CGenericQuadBuilder3 builder(kSParticleVertexDesc, count);
    for (int i = 0; i < count; ++i) {
      const char* particle = data.m_pool->records() + i * size;
      if (!quadPrepareParticle(data, particle, frameKind, pass, blendFrames, facePosZ, q)) continue;
      quadCornerBasis(module, q, facePosZ, basis);
      // Evaluates an input once per particle, either as one vector or as three separate scalars,
      // so all four corners carry the same value.
      const auto input = [&](bool asScalars, const SLXAGeneralParam* params) {
        if (!asScalars) return params[0].getVector(data.m_instance, &module, particle);
        return CVector(params[1].getScalar(data.m_instance, &module, particle),
                       params[2].getScalar(data.m_instance, &module, particle),
                       params[3].getScalar(data.m_instance, &module, particle));
      };
      const CVector e1 = input(module.m_input1AsScalars, module.m_input1);
      const CVector e2 = input(module.m_input2AsScalars, module.m_input2);
      for (int k = 0; k < 4; ++k) {
        builder.position(k, q.m_corners[k]);
        builder.color(k, q.m_color);
        builder.uv(k, 0, quadU(q, k), quadV(q, k));
        builder.normal(k, basis[k].m_normal);
        builder.du(k, 0, basis[k].m_du);
        builder.dv(k, 0, basis[k].m_dv);
        // The six input values are packed into three coordinate pairs: (e1.x, e1.y), (e1.z, e2.x)
        // and (e2.y, e2.z) in the uvlm slot. A material that reads them has to unpack them in this
        // order.
        builder.uv(k, 1, e1.x, e1.y);
        builder.uv(k, 2, e1.z, e2.x);
        builder.uvlm(k, e2.y, e2.z);
      }
      builder.end(kQuadEndKeep);
    }
    builder.allDone();
  }
}
}  // namespace

// The callbacks share one signature so that render() can hold any of them in a single pointer;
// each only fixes the surface kind and the facing.
void quadRendererRenderCallback_texture(SDisplayListCallbackInfo* info, int pass, bool blendFrames) {
  quadDraw(info, pass, blendFrames, kQuadTexture, false);
}
void quadRendererRenderCallback_texture_facePosZ(SDisplayListCallbackInfo* info, int pass, bool blendFrames) {
  quadDraw(info, pass, blendFrames, kQuadTexture, true);
}
void quadRendererRenderCallback_material(SDisplayListCallbackInfo* info, int pass, bool blendFrames) {
  quadDraw(info, pass, blendFrames, kQuadMaterial, false);
}
void quadRendererRenderCallback_material_facePosZ(SDisplayListCallbackInfo* info, int pass, bool blendFrames) {
  quadDraw(info, pass, blendFrames, kQuadMaterial, true);
}
// Chosen only when at least one input has a source, so materials without inputs avoid the
// per-particle evaluation and the generic vertex layout.
void quadRendererRenderCallback_material_inputs(SDisplayListCallbackInfo* info, int pass, bool blendFrames) {
  quadDraw(info, pass, blendFrames, kQuadMaterialInputs, false);
}
void quadRendererRenderCallback_material_inputs_facePosZ(SDisplayListCallbackInfo* info, int pass, bool blendFrames) {
  quadDraw(info, pass, blendFrames, kQuadMaterialInputs, true);
}

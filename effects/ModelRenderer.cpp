/*
 * Draws models at the particles of a system and measures the box they fill. The index that
 * processNew stores in a particle selects an entry of m_models, and modelOf turns it back into a
 * model for both render and calculateBoundingBox. render opens a CLxaModelDrawPass, which finds
 * the pool and the frames and looks after the device colour, then places, tints and draws one
 * particle at a time. loadBinary has to fill the list before cache loads the models, because a
 * particle whose model is not loaded is skipped.
 */
#include "effects/ModelRenderer.h"

#include "core/StrList.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/MathUtil.h"
#include "effects/LumivexEffect.h"
#include "effects/LumivexFrame.h"
#include "effects/LumivexVariables.h"
#include "effects/QuadRenderer.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "render/ModelInstance.h"
#include "render/RenderContext.h"

#include <cmath>
#include <cstring>

namespace {
// The tolerance lets a size that rounding moved slightly off 1 count as unscaled: 0.99995 passes,
// 1.001 does not. One axis outside the range is enough to fail.
bool modelScaleIsUnit(const CVector& s) {
  const auto near1 = [](float v) { return v > 0.9999f && v < 1.0001f; };
  return near1(s.x) && near1(s.y) && near1(s.z);
}
}  // namespace

// Shared with the deformable-model renderer ------------------------------------------------

int lxaModelColorSource(const CParticleSystem* owner) {
  // The current colour wins when the particles carry both attributes.
  if (owner->hasAttrib(kParticleCurrentColor)) return 1;
  return owner->hasAttrib(kParticleColor) ? 2 : 0;
}

bool lxaReadModelInputs(CLxbReader& in, SLxaModelInputs& input) {
  uint32_t words[4];
  for (uint32_t& word : words)
    if (!in.u32(word)) return false;
  // The file holds the name as four words, 16 bytes. Clearing the larger field first keeps a name
  // that fills all 16 bytes terminated.
  std::memset(input.m_name, 0, sizeof(input.m_name));
  std::memcpy(input.m_name, words, sizeof(words));
  if (!in.flag(input.m_asScalars)) return false;
  for (SLXAGeneralParam& param : input.m_params)
    if (!param.loadBinary(in)) return false;
  return true;
}

void lxaSetModelInputDefaults(SLxaModelInputs& input, const char* name) {
  std::memset(input.m_name, 0, sizeof(input.m_name));
  // At most 63 characters are copied, so the last byte stays zero from the clear above.
  std::strncpy(input.m_name, name, sizeof(input.m_name) - 1);
  input.m_params[0].m_id = 3;
  for (int i = 1; i < 4; ++i) input.m_params[i].m_id = 1;
}

int lxaModelInputsUsed(const SLxaModelInputs& input1, const SLxaModelInputs& input2) {
  return (lxaRendererInputUsed(input1.m_asScalars, input1.m_params) ? 1 : 0) |
         (lxaRendererInputUsed(input2.m_asScalars, input2.m_params) ? 2 : 0);
}

void lxaPlaceModel(const CParticleSystemModule* module, CEffectInstance* instance, const char* particle,
                   const SLxaFrameInstance* moduleFrame, const SLxaFrameInstance* systemFrame, int frameKind,
                   const CVector& scale, const CVectorBase* offsetVariable, CMatrix* rotation, CVector* origin) {
  const CMatrix m = getParticleToWorld(particle, moduleFrame, systemFrame, module, module->system(), frameKind == 6,
                                       frameKind == 7, kBillboardNone, kBillboardScreenZ, scale);
  // The position is kept in the particle system's frame, so the system's transform takes it to the
  // world, not the module's.
  const CVector world = module->getVector(particle, kParticlePosition) * systemFrame->m_localToWorld;
  // The offset is in the particle's scaled axes: a bigger model moves further.
  const CVector o = offsetVariable->get(module->getAgeT(particle), instance);
  // Matrix times column vector. With m a pure scale of 2 and o = (1, 0, 0) the offset is (2, 0,
  // 0), and the origin ends up 2 units below the particle's position along x.
  const CVector offset(m.m[0][0] * o.x + m.m[0][1] * o.y + m.m[0][2] * o.z,
                       m.m[1][0] * o.x + m.m[1][1] * o.y + m.m[1][2] * o.z,
                       m.m[2][0] * o.x + m.m[2][1] * o.y + m.m[2][2] * o.z);
  *rotation = m;
  *origin = world - offset;
}

void lxaAddPlacedModelBox(CBoundingBox3D& box, const CParticleSystemModule* module, CEffectInstance* instance,
                          const char* particle, const CXForm& toWorld, const CBoundingBox3D& modelBox,
                          const CVectorBase* offsetVariable) {
  CXForm place;
  // Particles without an orientation attribute are placed unturned, since reading an attribute the
  // record does not have would pick up other data.
  place.setupLocalToParent(module->getVector(particle, kParticlePosition),
                           module->hasAttrib(kParticleOrientation)
                               ? module->getEulerAngles(particle, kParticleOrientation)
                               : CEulerAngles(0, 0, 0));
  CBoundingBox3D placed;
  placed.setToTransformedBox(modelBox, place * toWorld);
  // This compares pointers, so the shared zero constant is never evaluated. The length is used
  // because it does not depend on how the model is turned: an offset of (3, 4, 0) grows the box by
  // 5.
  if (offsetVariable != &kLumivexConstantZeroVector) {
    const CVector o = offsetVariable->get(module->getAgeT(particle), instance);
    placed.expand(std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z));
  }
  box.add(placed);
}

CLxaModelDrawPass::CLxaModelDrawPass(const CParticleSystemModule* module, CEffectInstance* instance)
    : m_module(module) {
  CParticleSystem* owner = module->system();
  SParticleSystemInstance* pool = owner ? owner->getPool(instance) : nullptr;
  // With no live particles m_pool stays null. count then gives 0, and the destructor leaves the
  // device colour alone because none was saved.
  if (!pool || pool->m_count <= 0) return;
  m_pool = pool;
  m_moduleFrame = lxaModuleFrameInstance(instance, module);
  m_systemFrame = lxaModuleFrameInstance(instance, owner);
  m_frameKind = lxaRendererFrameKind(module);
  // The colour has to be read before white is set below, or the destructor would put back white.
  CMini3D::getARGB(&m_saved[0], &m_saved[1], &m_saved[2], &m_saved[3]);
  m_colorSource = lxaModelColorSource(owner);
  if (m_colorSource == 0) CMini3D::setARGB(0xFFFFFFFFu);
}

CLxaModelDrawPass::~CLxaModelDrawPass() {
  if (m_pool) CMini3D::setARGB(m_saved[0], m_saved[1], m_saved[2], m_saved[3]);
}

// Records lie m_particleSize bytes apart. There is no range check here: i must be from 0 to
// count() - 1, which also guarantees that m_pool is not null.
const char* CLxaModelDrawPass::particle(int i) const { return m_pool->records() + i * m_module->system()->m_particleSize; }

// With source 0 the white set by the constructor stays in force for the whole draw.
void CLxaModelDrawPass::tint(const char* particle) const {
  if (m_colorSource != 0)
    CMini3D::setARGB(m_module->getColor(particle, m_colorSource == 1 ? kParticleCurrentColor : kParticleColor));
}

// Model renderer ---------------------------------------------------------------------------

CModelRendererModule::CModelRendererModule() : m_modelOffset(&kLumivexConstantZeroVector) {
  m_flags |= kLumivexModuleRenderer | kLumivexModuleDraws;
  m_attribMask = 1u << kParticlePosition | 1u << kParticleAge | 1u << kParticleLifetime | 1u << kParticleOrientation;
  m_attribMaskHigh = 1;
  m_hookMask = kParticleHookNew;
  lxaSetModelInputDefaults(m_input1, "effect_input_1");
  lxaSetModelInputDefaults(m_input2, "effect_input_2");
}

CModelRendererModule::~CModelRendererModule() {
  // A duplicate holds the same model pointers as its source, so only the original deletes them. A
  // duplicate's list must not be used once the original is gone.
  if (!m_bDuplicate)
    for (int i = m_models.n() - 1; i >= 0; --i) delete m_models[i];
  m_models.n(0);
}

CModelRendererModule& CModelRendererModule::operator=(const CModelRendererModule& source) {
  if (this == &source) return *this;
  CParticleSystemModule::operator=(source);
  m_destBlend = source.m_destBlend;
  // The list is resized first so that the indexed writes below land on existing entries.
  m_models.n(source.m_models.n());
  for (int i = 0; i < source.m_models.n(); ++i) m_models[i] = source.m_models[i];
  m_input1 = source.m_input1;
  m_input2 = source.m_input2;
  m_modelOffset = source.m_modelOffset;
  m_renderInAllPasses = source.m_renderInAllPasses;
  return *this;
}

// The reads follow the order of the file and stop at the first failure. Each name takes at least 4
// bytes, its terminator plus padding, which is why count is given 4 bytes per entry.
bool CModelRendererModule::loadBinary(CLxbReader& in) {
  uint32_t count = 0;
  if (!CLumivexModule::loadBinary(in) || !in.s32(m_destBlend) || !in.count(count, 1u << 20, 4, "models"))
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    DynamicString name;
    if (!in.name(name)) return false;
    CModelInstance* model = new CModelInstance;
    model->setModelName(name);
    // The model joins the list as soon as it is made, so if a later read fails the destructor
    // still finds it.
    const int at = m_models.n();
    m_models.n(at + 1);
    m_models[at] = model;
  }
  return lxaReadModelInputs(in, m_input1) && lxaReadModelInputs(in, m_input2) &&
         readParticleVariable(in, m_modelOffset, kLumivexCategoryVector) && in.s32(m_renderInAllPasses);
}

void CModelRendererModule::cache() {
  for (int i = 0; i < m_models.n(); ++i) {
    // An entry without a name is passed over but keeps its place, since particles refer to models
    // by index.
    if (!m_models[i]->getModelName()[0]) continue;
    // A model that cannot be found leaves its entry empty; its particles are not drawn.
    DynamicString error;
    CStrList warnings;
    m_models[i]->cache(error, warnings, true);
  }
}

// An empty list asks for a number from 0 to -1. Whatever comes back, modelOf rejects it, because
// no index from 0 up is below a count of 0.
void CModelRendererModule::processNew(CEffectInstance*, SParticleSystemInstance*, float, char* particle) {
  setInt(particle, kParticleModelInstanceIndex, iRand(0, m_models.n() - 1));
}

int CModelRendererModule::getMaterialInputsUsed() const { return lxaModelInputsUsed(m_input1, m_input2); }

// The two values differ only in bit 0x40, which is set when the module does not draw in all
// passes.
unsigned int CModelRendererModule::getDisplayListFlags() { return m_renderInAllPasses != 0 ? 2u : 0x42u; }

CModelInstance* CModelRendererModule::modelOf(const char* particle) const {
  const int k = getInt(particle, kParticleModelInstanceIndex);
  if (k < 0 || k >= m_models.n() || !m_models[k]->getModelPtr()) return nullptr;
  return m_models[k];
}

bool CModelRendererModule::placeParticle(CEffectInstance* instance, const char* particle,
                                         const SLxaFrameInstance* moduleFrame, const SLxaFrameInstance* systemFrame,
                                         int frameKind, CMatrix* rotation, CVector* origin) const {
  const CParticleSystem* owner = system();
  // The current size is preferred to the initial one, and particles with neither are drawn at size
  // 1.
  const int sizeAttrib = owner->hasAttrib(kParticleCurrentSize)   ? kParticleCurrentSize
                         : owner->hasAttrib(kParticleInitialSize) ? kParticleInitialSize
                                                                  : -1;
  const CVector s = sizeAttrib >= 0 ? getVector(particle, sizeAttrib) : CVector(1.0f, 1.0f, 1.0f);
  lxaPlaceModel(this, instance, particle, moduleFrame, systemFrame, frameKind, s, m_modelOffset, rotation, origin);
  return !modelScaleIsUnit(s);
}

void CModelRendererModule::render(SDisplayListCallbackInfo* info, CEffectInstance* instance) {
  const int mode = info->oContext.m_eRenderMode;
  // Leaving before the draw pass is built means a skipped pass does not touch the device colour.
  if (!isFirstPass(mode) && m_renderInAllPasses == 0 && mode != 17) return;
  CLxaModelDrawPass pass(this, instance);
  SModelRenderOptions options;
  for (int i = 0; i < pass.count(); ++i) {
    const char* particle = pass.particle(i);
    CModelInstance* model = modelOf(particle);
    // Skipping happens before the transform is pushed, so each instance call below keeps its
    // matching instanceRestore.
    if (!model) continue;
    CMatrix m;
    CVector origin;
    const bool scaled =
        placeParticle(instance, particle, pass.m_moduleFrame, pass.m_systemFrame, pass.m_frameKind, &m, &origin);
    pass.tint(particle);
    CMini3D::instance(m, origin, scaled);
    model->render(info->oContext, options);
    CMini3D::instanceRestore();
  }
}

void CModelRendererModule::calculateBoundingBox(CBoundingBox3D& box, CEffectInstance* instance) {
  // The box is emptied before the early return, so a system without live particles reports an
  // empty box and not the caller's old one.
  box.setToEmpty();
  CParticleSystem* owner = system();
  SParticleSystemInstance* pool = owner ? owner->getPool(instance) : nullptr;
  if (!pool || pool->m_count <= 0) return;
  const CXForm& toWorld = lxaModuleFrameInstance(instance, owner)->m_localToWorld;
  for (int i = 0; i < pool->m_count; ++i) {
    const char* particle = pool->records() + i * owner->m_particleSize;
    CModelInstance* model = modelOf(particle);
    if (model) lxaAddPlacedModelBox(box, this, instance, particle, toWorld, model->getBoundingBox(), m_modelOffset);
  }
  lxaFinishRendererBox(box);
}

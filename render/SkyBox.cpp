/*
 * Keeps the sky's layers in numbered slots, loads them from a binary block and draws them behind
 * the scene, with a lightning flash on top. LoadBinary fills the slots, cache fetches their
 * resources, reinit starts them, process advances layers, sky angles and flash, and draw renders
 * the slots assigned to one group. A change of group in draw restarts the layers. The flash is
 * only a countdown set by setLightning, from which drawFlash works out the brightness. The script
 * bindings at the end let scripts show or hide layers and trigger the flash.
 */
#include "render/SkyBox.h"

#include "core/StrList.h"
#include "core/String.h"
#include "core/math/Matrix.h"
#include "core/math/MathUtil.h"
#include "io/InStream.h"
#include "platform/gx/GXDevice.h"
#include "render/Mini3D.h"
#include "render/SkyBase.h"
#include "script/OstrelVirtualMachine.h"
#include "world/PortalSet.h"

#include <cmath>
#include <cstring>

CSkyBox the_SkyBox;
CSkyBox* gSkyBox = &the_SkyBox;

CSkyBox::CSkyBox() {
  // The slots must be null before init, because it calls reset, which deletes whatever they hold.
  for (SkyBoxLayerInfo*& layer : m_apoLayers) layer = nullptr;
  init();
}

CSkyBox::~CSkyBox() { reset(); }

void CSkyBox::init() {
  reset();
  m_fFlashIntensity = 0.0f;
  // No group drawn yet: the first draw of a group from 0 up differs from -1 and so starts the
  // layers.
  m_nLastDrawnGroup = -1;
}

// Deletes the layers this object owns; a pointer to a layer obtained earlier is invalid
// afterwards. All slots return to group 0 and a running flash ends.
void CSkyBox::reset() {
  for (SkyBoxLayerInfo*& layer : m_apoLayers) {
    delete layer;
    layer = nullptr;
  }
  m_oTargetAngles = CEulerAngles(0.0f, 0.0f, 0.0f);
  m_oCurrentAngles = CEulerAngles(0.0f, 0.0f, 0.0f);
  for (int& group : m_anSkyGroups) group = 0;
  m_fFlashTimeLeft = m_fFlashAttack = m_fFlashSustain = m_fFlashDecay = 0.0f;
}

bool CSkyBox::isEmpty() const {
  for (const SkyBoxLayerInfo* layer : m_apoLayers)
    if (layer && layer->m_nKind != eSkyLayerNone) return false;
  return true;
}

bool CSkyBox::SetLayerType(int slot, int kind) {
  if (slot < 0 || slot >= kMaxLayers) return false;
  SkyBoxLayerInfo*& layer = m_apoLayers[slot];
  // A slot that already has this kind keeps its layer with all its settings. Any other kind
  // deletes the old layer first, so a kind that is then refused, eSkyLayerNone included, leaves
  // the slot empty.
  if (layer && layer->m_nKind == kind) return true;
  delete layer;
  layer = nullptr;
  switch (kind) {
    case eSkyLayerDome: layer = new SkyBoxLayerDome; break;
    case eSkyLayerBillboard: layer = new SkyBoxLayerBillboard; break;
    case eSkyLayerCloud: layer = new SkyBoxLayerCloud; break;
    case eSkyLayerStarField: layer = new SkyBoxLayerStarField; break;
    case eSkyLayerModel: layer = new SkyBoxLayerModel; break;
    default: return false;
  }
  layer->m_nKind = kind;
  return true;
}

// Reads the moon's direction and colour and then a group for every slot, used or not. The portal
// set is changed only after the whole tail has been read, while the groups go straight into the
// members.
bool CSkyBox::readBlockTail(CInStream& stream) {
  CVector moon;
  int colour[3];
  if (!readSkyFloat(stream, &moon.x) || !readSkyFloat(stream, &moon.y) || !readSkyFloat(stream, &moon.z)) return false;
  for (int& c : colour)
    if (!readSkyInt(stream, &c)) return false;
  for (int& group : m_anSkyGroups)
    if (!readSkyInt(stream, &group)) return false;
  gPortalSet.setMoonDir(moon);
  gPortalSet.setMoonColor(colour[0], colour[1], colour[2]);
  return true;
}

// Starts by dropping the old sky, so a failed load does not bring it back; layers read before the
// failure stay in their slots.
bool CSkyBox::LoadBinary(CInStream& stream, String& error, CStrList& warnings) {
  reset();
  int count = 0;
  if (!readSkyInt(stream, &count)) {
    error = "CSkyBox::LoadBinary - the sky block is cut short";
    return false;
  }
  // Slots are 0 to 49: a larger count would write past them.
  if (count < 0 || count > kMaxLayers) {
    error.printf("CSkyBox::LoadBinary - layer count %d is outside 0 to %d", count, kMaxLayers);
    return false;
  }
  bool bRefused = false;
  for (int i = 0; i < count; ++i) {
    int kind = 0;
    if (!readSkyInt(stream, &kind)) {
      error = "CSkyBox::LoadBinary - the sky block is cut short";
      return false;
    }
    // A refused kind does not stop the load: its slot stays empty, the next word is read as the
    // next slot's kind, and the call returns false at the end.
    if (!SetLayerType(i, kind)) {
      bRefused = true;
      continue;
    }
    SkyBoxLayerInfo* layer = m_apoLayers[i];
    DynamicString layerError;
    if (!layer->LoadBinary(stream, layerError, warnings)) {
      // A star count out of range says so; a short block is told apart by its end.
      if (layerError[0]) error = layerError;
      else if (stream.eof() == 1) error = "CSkyBox::LoadBinary - the sky block is cut short";
      return false;
    }
    // Set only after a complete read, so a layer cut short stays inactive and is passed over by
    // cache, reinit, process and draw.
    layer->m_bActive = layer->m_bShown = true;
  }
  if (!readBlockTail(stream)) {
    error = "CSkyBox::LoadBinary - the sky block is cut short";
    return false;
  }
  return !bRefused;
}

bool CSkyBox::cache(String& error, CStrList& warnings) {
  for (SkyBoxLayerInfo* layer : m_apoLayers)
    if (layer && layer->m_bActive && !layer->Cache(error, warnings)) return false;
  return true;
}

bool CSkyBox::reinit(String& error, CStrList& warnings) {
  for (SkyBoxLayerInfo* layer : m_apoLayers) {
    if (!layer || !layer->m_bActive) continue;
    if (!layer->ReInit(error, warnings)) return false;
    // Undoes an earlier showLayer(false): a layer hidden by a script shows again once the sky is
    // restarted.
    layer->m_bShown = true;
  }
  return true;
}

void CSkyBox::process(float dt) {
  for (SkyBoxLayerInfo* layer : m_apoLayers)
    if (layer && layer->m_bActive) layer->Process(dt);
  m_oCurrentAngles = lagGracefully(m_oCurrentAngles, m_oTargetAngles, 0.2f, dt, 0.2f);
  // Stops at exactly 0, which drawFlash takes as no flash.
  if (m_fFlashTimeLeft > 0.0f) m_fFlashTimeLeft = m_fFlashTimeLeft - dt > 0.0f ? m_fFlashTimeLeft - dt : 0.0f;
}

// The parameters come as pitch, bank, heading, but CEulerAngles takes pitch, heading, bank.
// Without snap, process moves the current angles towards the target over time.
void CSkyBox::setAngles(float pitch, float bank, float heading, bool snap) {
  m_oTargetAngles = CEulerAngles(pitch, heading, bank);
  if (snap) m_oCurrentAngles = m_oTargetAngles;
}

bool CSkyBox::showLayer(int layer, bool show) {
  if (!getLayer(layer)) {
    OstrelVirtualMachine::nativeFunctionException("CSkyBox::showLayer called with invalid layer index.",
                                                  eProcessTickNativeError);
    return false;
  }
  m_apoLayers[layer]->m_bShown = show;
  return true;
}

// The time left starts at the sum of the phases and runs down, so drawFlash can tell the phase
// from it alone. A new call replaces a flash still running.
void CSkyBox::setLightning(float attack, float sustain, float decay) {
  m_fFlashAttack = attack;
  m_fFlashSustain = sustain;
  m_fFlashDecay = decay;
  m_fFlashTimeLeft = attack + sustain + decay;
}

void CSkyBox::draw(int group) {
  float a, r, g, b;
  CMini3D::getARGB(&a, &r, &g, &b);
  const ESourceBlend savedSrc = CMini3D::srcBlend;
  const int savedDest = CMini3D::destBlendFlag;
  // Shared by both ways out of draw, so that a failed reinit leaves the same state behind as a
  // finished draw.
  const auto restore = [&] {
    CMini3D::setSrcBlend(savedSrc);
    CMini3D::setDestBlend(savedDest);
    CMini3D::setARGB(a, r, g, b);
  };
  if (group != m_nLastDrawnGroup) {
    // Stored before reinit, so a failure is not tried again on each draw; the next draw of the
    // same group goes on with the layers as they are.
    m_nLastDrawnGroup = group;
    DynamicString error;
    CStrList warnings;
    if (!reinit(error, warnings)) {
      restore();
      return;
    }
  }
  if (const SkyBoxLayerInfo* first = m_apoLayers[0]) {
    const SkyBoxLayerCommon* common = const_cast<SkyBoxLayerInfo*>(first)->GetCommon();
    // Only an active, shown first layer at full opacity lets the clear be skipped.
    const bool bOpaque = first->m_bActive && first->m_bShown && common && common->m_fOpacity >= 1.0f;
    if (!bOpaque) CMini3D::clear(0x23);
  }
  CMatrix view;
  CMini3D::getViewOrientation(&view);
  const float sp = std::sin(m_oCurrentAngles.pitch), cp = std::cos(m_oCurrentAngles.pitch);
  const float sh = std::sin(m_oCurrentAngles.heading), ch = std::cos(m_oCurrentAngles.heading);
  const float sb = std::sin(m_oCurrentAngles.bank), cb = std::cos(m_oCurrentAngles.bank);
  // The sky's own rotation. It is the identity at zero angles, and the product below then leaves
  // the view as it was.
  const float sky[3][3] = {{ch * cb + sb * sh * sp, -ch * sb + cb * sh * sp, sh * cp},
                           {sb * cp, cb * cp, -sp},
                           {-sh * cb + sb * ch * sp, sb * sh + cb * ch * sp, ch * cp}};
  CMatrix turned;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      turned.m[i][j] = view.m[i][0] * sky[0][j] + view.m[i][1] * sky[1][j] + view.m[i][2] * sky[2][j];
  const float savedNear = CMini3D::nearClip, savedFar = CMini3D::farClip;
  CMini3D::setViewOrientation(turned);
  // The sky has its own clipping range, wide enough for the stars at 1000 units. The scene's
  // planes come back after the last layer.
  CMini3D::setNearFarClippingPlane(0.25f, 2550.0f);
  bool bModelDrawn = false;
  for (int slot = 0; slot < kMaxLayers; ++slot) {
    SkyBoxLayerInfo* layer = m_apoLayers[slot];
    // Slots are drawn in ascending order, so a later slot lies over an earlier one.
    if (m_anSkyGroups[slot] != group) continue;
    CMini3D::setDefaultMaterialStates();
    if (!layer || !layer->m_bActive || !layer->m_bShown) continue;
    layer->Draw();
    bModelDrawn |= layer->m_nKind == eSkyLayerModel;
  }
  // Done once after the loop, however many model layers were drawn, and not at all when none was.
  if (bModelDrawn) CMini3D::clear(2);
  CMini3D::setNearFarClippingPlane(savedNear, savedFar);
  CMini3D::setViewOrientation(view);
  CMini3D::setTextureTransform(nullptr, -1);
  drawFlash();
  restore();
}

void CSkyBox::drawFlash() {
  if (!(m_fFlashTimeLeft > 0.0f)) {
    m_fFlashIntensity = 0.0f;
    return;
  }
  const float t = m_fFlashTimeLeft;
  float intensity = 1.0f;
  if (t > m_fFlashDecay + m_fFlashSustain)
    intensity = (m_fFlashAttack + m_fFlashSustain + m_fFlashDecay - t) / m_fFlashAttack;
  else if (t < m_fFlashDecay)
    intensity = t / m_fFlashDecay;
  // A new random factor on each draw makes the flash flicker.
  intensity *= fRandUnit();
  const int savedBlend = CMini3D::blendFlag;
  CMini3D::blendFlag = 1;
  CMini3D::setDestBlend(1);
  CMini3D::setARGB(1.0f, 1.0f, 1.0f, 1.0f);
  // Above an intensity of 0.5 one full white fill goes under the partial one. At 0.75 the counter
  // starts at 1.5, so the loop runs once, and the fill after it has alpha 191.
  for (float counter = 2.0f * intensity; counter > 1.0f; counter -= 1.0f) CMini3D::boxFill(0, 0, PIXX, PIXY);
  CMini3D::setARGB(static_cast<unsigned int>(static_cast<int>(255.0f * intensity)) << 24 | 0xFFFFFFu);
  CMini3D::boxFill(0, 0, PIXX, PIXY);
  CMini3D::setDestBlend(0);
  CMini3D::blendFlag = savedBlend;
  m_fFlashIntensity = intensity;
}

// ---- Script bindings ---------------------------------------------------------------------------

namespace {

// The script global "@CSkyBox gSkyBox": a reference word that names the one sky. The
// methods take only that word as the sky; any other is a call on null.
uint32_t skyBoxScriptReference = 0;

// Copied with memcpy, so the offset needs no alignment and the block's type does not matter.
uint32_t skyWordAt(const void* block, int offset) {
  uint32_t word = 0;
  std::memcpy(&word, static_cast<const char*>(block) + offset, 4);
  return word;
}

float skyFloatAt(const void* block, int offset) {
  float value = 0.0f;
  std::memcpy(&value, static_cast<const char*>(block) + offset, 4);
  return value;
}

// Accepts only the word that is the script address of gSkyBox. A null block, a zero word or any
// other word raises the given message and returns null, and the proxies then do nothing.
CSkyBox* skyObjectAt(const void* block, const char* message) {
  const uint32_t word = block ? skyWordAt(block, 0) : 0;
  if (gSkyBox && word != 0 && word == OstrelVirtualMachine::getScriptAddress(gSkyBox)) return gSkyBox;
  OstrelVirtualMachine::nativeFunctionException(message, eProcessTickNativeError);
  return nullptr;
}

// The block holds the object's word at 0, the layer at 4 and the flag at 8. Any nonzero flag word
// counts as true.
void SkyBox_showLayer_proxy(void* block) {
  if (CSkyBox* sky = skyObjectAt(block, "CSkyBox::showLayer - called on NULL object"))
    sky->showLayer(static_cast<int32_t>(skyWordAt(block, 4)), skyWordAt(block, 8) != 0);
}

void SkyBox_setLightning_proxy(void* block) {
  if (CSkyBox* sky = skyObjectAt(block, "CSkyBox::setLightning - called on NULL object"))
    sky->setLightning(skyFloatAt(block, 4), skyFloatAt(block, 8), skyFloatAt(block, 12));
}

}  // namespace

// Exports the class before the global and the methods that name it. The reference word is filled
// in before its address is handed over, and it has static storage so that the address stays valid.
void CSkyBox::initClass() {
  OstrelVirtualMachine::exportClass("CSkyBox", nullptr, -1);
  skyBoxScriptReference = gSkyBox ? OstrelVirtualMachine::getScriptAddress(gSkyBox) : 0;
  OstrelVirtualMachine::exportGlobalVariable("@CSkyBox gSkyBox", &skyBoxScriptReference, nullptr, nullptr, 4);
  OstrelVirtualMachine::exportNativeFunction("CSkyBox", "void showLayer(int layer, bool show)", SkyBox_showLayer_proxy);
  OstrelVirtualMachine::exportNativeFunction("CSkyBox", "void setLightning(float attack, float sustain, float decay)",
                                             SkyBox_setLightning_proxy);
}

#include "render/Mini3D.h"

#include "core/Fatal.h"
#include "platform/Thread.h"
#include "platform/gx/GXEntries.h"
#include "platform/gx/GXRenderStates.h"
#include "render/BackEndTable.h"
#include "render/TextureStruct.h"
#include "render/View.h"

namespace {

alignas(64) float s_afTempVertices[CMini3D::kTempVertexCount * 6];

const float kFar2DZ = 0.999f;
const float k2DZStep = 1.0f / 65536.0f;
float s_fNext2DZ = kFar2DZ;

float s_afWindow[4] = {0.0f, 0.0f, 640.0f, 480.0f};
const textureStruct* s_apoCachedTextures[CMini3D::kMaxCachedTextures];
const textureStruct* s_apoStageTextures[CMini3D::kMaxTextureStages];

int cacheSlotOf(const textureStruct* texture) {
  for (int slot = 0; slot < CMini3D::kMaxCachedTextures; ++slot)
    if (texture != nullptr && s_apoCachedTextures[slot] == texture) return slot;
  return -1;
}

void forgetStageTextures(const textureStruct* texture) {
  for (const textureStruct*& stage : s_apoStageTextures)
    if (texture == nullptr || stage == texture) stage = nullptr;
}

CXForm identityXForm() {
  CXForm x;
  x.identity();
  return x;
}

}  // namespace

int CMini3D::polyFlag = 0xC0;
int CMini3D::blendFlag = 0;
int CMini3D::fogFlag = 0;
int CMini3D::alphaRef = 0;
int CMini3D::useLighting = 0;
int CMini3D::wideScreenFlag = 0;
int CMini3D::boneCacheID = 0;
bool CMini3D::newMatrixFlag = false;
bool CMini3D::idleCheckOnToggle = true;
uint32_t CMini3D::frameCount = 0;
float CMini3D::constantColorA = 1.0f;
float CMini3D::constantColorR = 1.0f;
float CMini3D::constantColorG = 1.0f;
float CMini3D::constantColorB = 1.0f;
int CMini3D::fogRed = 0;
int CMini3D::fogGreen = 0;
int CMini3D::fogBlue = 0;
float CMini3D::fogMin = 0.0f;
float CMini3D::fogMax = 1.0f;
float CMini3D::fogMaxValue = 1.0f;
uint32_t CMini3D::constantColorARGB = 0xFFFFFFFF;
int CMini3D::stats[4] = {0, 0, 0, 0};
CView* CMini3D::vptr = nullptr;
const SBoneMatrix* CMini3D::theBoneList = nullptr;
int CMini3D::theBoneCount = 0;
float* CMini3D::tempVertexBuffer = s_afTempVertices;
CVector CMini3D::lightDirection[CMini3D::kMaxLights];
CVector CMini3D::omniPosition;
const CXForm* CMini3D::worldToObject = nullptr;
CXForm CMini3D::objectToLightProjection = identityXForm();
void (*CMini3D::toggleCallback)() = nullptr;

void CMini3D::setARGB(uint32_t argb) {
  constantColorARGB = argb;
  constantColorA = ((argb >> 24) & 0xFF) / 255.0f;
  constantColorR = ((argb >> 16) & 0xFF) / 255.0f;
  constantColorG = ((argb >> 8) & 0xFF) / 255.0f;
  constantColorB = (argb & 0xFF) / 255.0f;
  callBackEnd(gBackEnd.pAPIDLLsetConstantColor, constantColorA, constantColorR, constantColorG, constantColorB);
}

void CMini3D::setARGB(float a, float r, float g, float b) {
  auto byte = [](float v) { return static_cast<uint32_t>((v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v) * 255.0f); };
  setARGB(byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b));
}

void CMini3D::getARGB(float* a, float* r, float* g, float* b) {
  *a = constantColorA;
  *r = constantColorR;
  *g = constantColorG;
  *b = constantColorB;
}

bool CMini3D::isLightActive(int light) {
  if (light < 0 || light >= kMaxLights) GTFO("Invalid light %d", light);
  const CVector& v = lightDirection[light];
  return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f;
}

CVector CMini3D::getLightVector(int light) {
  CVector v = lightDirection[light];
  if (worldToObject == nullptr) return v;
  const float(*m)[4] = worldToObject->m;
  return CVector(v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
                 v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]);
}

CVector CMini3D::getOmniPosObjectSpace() {
  if (worldToObject == nullptr) return omniPosition;
  return omniPosition * *worldToObject;
}

const CXForm& CMini3D::getObjectToLightMatrixWithProjection() { return objectToLightProjection; }

float CMini3D::getNext2DZ() {
  float z = s_fNext2DZ;
  if (s_fNext2DZ > k2DZStep) s_fNext2DZ -= k2DZStep;
  return z;
}

void CMini3D::loadMatrix() {
  if (!newMatrixFlag) return;
  newMatrixFlag = false;
  callBackEnd(gBackEnd.pAPIDLLsetTransform, vptr);
}

void CMini3D::invalidateTextureStage(int stage) {
  if (stage >= 0 && stage < kMaxTextureStages) s_apoStageTextures[stage] = nullptr;
  callBackEnd(gBackEnd.pAPIDLLinvalidateTextureStage, stage);
}

void CMini3D::setDefaultMaterialStates() {
  alphaRef = 0;
  callBackEnd(gBackEnd.pAPIDLLsetAlphaRef, 0);
  callBackEnd(gBackEnd.pAPIDLLsetTextureClamp, 0, 0);
  callBackEnd(gBackEnd.pAPIDLLsetTextureTransform, nullptr, -1);
  for (int stage = 0; stage < 40; ++stage) callBackEnd(gBackEnd.pAPIDLLdisableTextureStage, stage);
  // The material restore has no slot in the table: the back end's own reset, reached by
  // name, and only while the back end is in use like every other call of the device.
  if (gBackEndActive) APIDLLselectMaterial(nullptr);
}

void CMini3D::getWindow(float* x, float* y, float* width, float* height) {
  *x = s_afWindow[0];
  *y = s_afWindow[1];
  *width = s_afWindow[2];
  *height = s_afWindow[3];
}

void CMini3D::setWindow(float x, float y, float width, float height) {
  s_afWindow[0] = x;
  s_afWindow[1] = y;
  s_afWindow[2] = width;
  s_afWindow[3] = height;
  callBackEnd(gBackEnd.pAPIDLLsetViewport, static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
              static_cast<int>(height));
}

void CMini3D::setAlphaRef(int reference) {
  alphaRef = reference;
  callBackEnd(gBackEnd.pAPIDLLsetAlphaRef, reference);
}

void CMini3D::setupFlags() {}

void CMini3D::setOpacity(float alpha) {
  constantColorA = alpha;
  uint32_t byte = static_cast<uint32_t>((alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha) * 255.0f);
  constantColorARGB = (constantColorARGB & 0x00FFFFFF) | byte << 24;
  callBackEnd(gBackEnd.pAPIDLLsetOpacity, alpha);
}

void CMini3D::clear(int what) { callBackEnd(gBackEnd.pAPIDLLclear, what, 0xFF000000u); }

void CMini3D::finishDMA() { callBackEnd(gBackEnd.pAPIDLLfinishDMA); }

void CMini3D::setFog(int red, int green, int blue, float minimum, float maximum, float maximumValue) {
  fogRed = red;
  fogGreen = green;
  fogBlue = blue;
  fogMin = minimum;
  fogMax = maximum;
  fogMaxValue = maximumValue;
  callBackEnd(gBackEnd.pAPIDLLsetFog, red / 255.0f, green / 255.0f, blue / 255.0f, minimum, maximum, maximumValue);
}

void CMini3D::drawSprite(const int* source, const int* destination, int flags) {
  callBackEnd(gBackEnd.pAPIDLLdrawSprite, source, destination, flags);
}

void CMini3D::cacheTextureUngracefully(textureStruct* texture) {
  if (texture == nullptr || texture->getName()[0] == 0 || cacheSlotOf(texture) >= 0) return;
  for (const textureStruct*& slot : s_apoCachedTextures)
    if (slot == nullptr) {
      slot = texture;
      return;
    }
}

bool CMini3D::isTextureInCache(const textureStruct* texture) { return cacheSlotOf(texture) >= 0; }

void CMini3D::removeTextureFromCache(textureStruct* texture) {
  forgetStageTextures(texture);
  int slot = cacheSlotOf(texture);
  if (slot >= 0) s_apoCachedTextures[slot] = nullptr;
}

void CMini3D::texture(textureStruct* texture, int stage) {
  if (stage < 0 || stage >= kMaxTextureStages || !isTextureInCache(texture)) return;
  s_apoStageTextures[stage] = texture;
}

const textureStruct* CMini3D::getStageTexture(int stage) {
  return stage >= 0 && stage < kMaxTextureStages ? s_apoStageTextures[stage] : nullptr;
}

void CMini3D::invalidateAllTextureStages() {
  for (int stage = 0; stage < kMaxTextureStages; ++stage) invalidateTextureStage(stage);
}

void CMini3D::toggle() {
  if (toggleCallback != nullptr) toggleCallback();
  callBackEnd(gBackEnd.pAPIDLLtoggle);
  if (idleCheckOnToggle) idleCheck();
  ++frameCount;
  ++gFrameNumber;
  s_fNext2DZ = kFar2DZ;
}

bool CMini3D::init() {
  loadDLL();
  if (callBackEnd(gBackEnd.pAPIDLLinit) == 0) return false;
  // The card set-up is reached by name; any non-zero answer (the back end's is -1) is
  // success.
  char szError[256] = "";
  return APIDLLinitCard(0, 0, szError) != 0;
}

void CMini3D::kill() {
  callBackEnd(gBackEnd.pAPIDLLkill);
  unloadDLL();
}

int gFrameNumber = 0;

// The least form: the device keeps no instance levels yet, so nothing drawn is placed by
// them; the calls are here so that callers pair their pushes and restores already.
void CMini3D::setOrigin(const CVector&) {}
void CMini3D::instance(const CMatrix&, const CVector&, bool) {}
void CMini3D::instanceRestore() {}

/*
 * Keeps one dynamic light in step with a placed actor that may also show a lamp model. Setup loads
 * the model and textures, fixes the rest position and fills the light record; after that each
 * process call moves the bulb, advances the flicker and gobo clocks, lets lightning drive the
 * switch, and has updateLightInfo turn the result into colour and intensity. A light colour of 0
 * is the shared signal for "dark": process then queues nothing. The light record carries its own
 * copy of the placement, so moves must go through setPos to reach it.
 */
#include "actors/LiteBulb.h"

#include "core/CString.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "io/text/RWBase.h"
#include "io/text/Writer.h"
#include "render/DisplayList.h"
#include "render/DynamicLightQueue.h"
#include "render/Mini3D.h"
#include "render/SkyBox.h"
#include "script/OstrelArguments.h"

#include <cmath>
#include <cstdio>
#include <cstring>

int CLiteBulb::fileVersion = 22;

namespace {

const char* const kBulbDefaultFalloff = "lights\\default_omni_falloff.tga";
const char* const kBulbDefaultGobo = "lights\\default_spot.tga";
// An old name that setup swaps for the default gobo before it caches the textures.
const char* const kBulbOldGoboPrefix = "spot_gobo_default.";
// Must equal the length of the prefix, dot included. With the dot, any extension matches, but a
// longer name such as spot_gobo_default2.tga does not.
const int kBulbOldGoboPrefixLength = 18;
// The lightning jitter: -0.1 to +0.1 feet on each axis.
const float kBulbJitter = 0.2f;
const float kBulbLightningIntensityScale = 8.0f;

// Labels and tags of the array properties, kept for the registry's lifetime.
char bulbGoboLabels[CLiteBulb::kMaxGoboFrames][24];
char bulbGoboTags[CLiteBulb::kMaxGoboFrames][24];
char bulbInfluenceLabels[CLiteBulb::kMaxInfluences][24];
char bulbInfluenceTags[CLiteBulb::kMaxInfluences][24];

// Linear pick between the two limits: a draw of 0.25 with limits 1 and 3 gives 1 + 0.25 * 2 = 1.5.
// Equal limits give a fixed time.
float bulbRandomTime(float lo, float hi) { return lo + fRandUnit() * (hi - lo); }

// The bulb is read at 0 in the argument block and the flag at 4. When thisEntity yields null the
// call does nothing.
void CLiteBulb_activate_proxy(void* block) {
  COstrelArguments a(block);
  if (CLiteBulb* bulb = a.thisEntity<CLiteBulb>(0, "CLiteBulb", "activate")) bulb->activate(a.flag(4));
}

void CLiteBulb_activateFlicker_proxy(void* block) {
  COstrelArguments a(block);
  if (CLiteBulb* bulb = a.thisEntity<CLiteBulb>(0, "CLiteBulb", "activateFlicker")) bulb->activateFlicker(a.flag(4));
}

}  // namespace

CEntityClassType& CLiteBulb::registryEntry() {
  static CEntityClassType type("CLiteBulb", &CLiteBulb::create, &fileVersion, 22, &CActor::registryEntry(),
                               sizeof(CLiteBulb), nullptr);
  return type;
}

void CLiteBulb::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  // The properties are added only when registerClass returns true; the script exports below run on
  // each call.
  if (type.registerClass(registry)) {
    type.add(P::kTypeInt, "Type", "lightInfo.lightType", ENTITY_MEMBER_OFFSET(CLiteBulb, m_oLightInfo.m_eLightType),
             true, 4);
    type.add(P::kTypeVector, "Size", "lightInfo.size", ENTITY_MEMBER_OFFSET(CLiteBulb, m_oLightInfo.m_vSize), true, 12);
    type.add(P::kTypeTextureStruct, "Falloff texture", "falloffTex", ENTITY_MEMBER_OFFSET(CLiteBulb, m_oFalloffTexture),
             true, sizeof(textureStruct));
    type.add(P::kTypeInt, "Light set geometry", "lightInfo.lightSetFlag",
             ENTITY_MEMBER_OFFSET(CLiteBulb, m_oLightInfo.m_nLightSetFlag), true, 4);
    type.add(P::kTypeInt, "Dynamic set shadows", "lightInfo.castSetShadows",
             ENTITY_MEMBER_OFFSET(CLiteBulb, m_oLightInfo.m_nCastSetShadows), true, 4);
    type.add(P::kTypeInt, "Light actors", "lightInfo.lightActorFlag",
             ENTITY_MEMBER_OFFSET(CLiteBulb, m_oLightInfo.m_nLightActorFlag), true, 4);
    type.add(P::kTypeInt, "Cast dynamic actor shadows", "lightInfo.castActorShadows",
             ENTITY_MEMBER_OFFSET(CLiteBulb, m_oLightInfo.m_nCastActorShadows), true, 4);
    type.add(P::kTypeInt, "Blend mode", "lightInfo.blendMode",
             ENTITY_MEMBER_OFFSET(CLiteBulb, m_oLightInfo.m_nBlendMode), true, 4);
    type.add(P::kTypeUnsigned, "Color", "onRGB", ENTITY_MEMBER_OFFSET(CLiteBulb, m_nOnColor), true, 4);
    type.add(P::kTypeFloat, "Intensity", "onIntensity", ENTITY_MEMBER_OFFSET(CLiteBulb, m_fOnIntensity), true, 4);
    type.add(P::kTypeBool, "Is initially ON", "isOn", ENTITY_MEMBER_OFFSET(CLiteBulb, m_bIsOn), true, 1);
    type.add(P::kTypeFloat, "Gobo FPS", "goboFPS", ENTITY_MEMBER_OFFSET(CLiteBulb, m_fGoboFPS), true, 4);
    // One property per frame record, each offset stepping by the size of a textureStruct from the
    // start of the array. These bracketed tags differ from the goboList_N tags that
    // readPropertyText and writeText handle themselves.
    for (int i = 0; i < kMaxGoboFrames; ++i) {
      std::snprintf(bulbGoboLabels[i], sizeof(bulbGoboLabels[i]), "Frame %d", i);
      std::snprintf(bulbGoboTags[i], sizeof(bulbGoboTags[i]), "goboList[%d]", i);
      type.add(P::kTypeTextureStruct, bulbGoboLabels[i], bulbGoboTags[i],
               ENTITY_MEMBER_OFFSET(CLiteBulb, m_aoGoboFrames) + i * sizeof(textureStruct), true,
               sizeof(textureStruct));
    }
    type.add(P::kTypeBool, "Connect switch to lightning", "connectToLightning",
             ENTITY_MEMBER_OFFSET(CLiteBulb, m_bConnectToLightning), true, 1);
    type.add(P::kTypeBool, "Turn off light during lightning", "turnOffDuringLightning",
             ENTITY_MEMBER_OFFSET(CLiteBulb, m_bTurnOffDuringLightning), true, 1);
    type.add(P::kTypeModelInstance, "Model File", "modelInstance", ENTITY_MEMBER_OFFSET(CLiteBulb, m_oModelInstance),
             true, CModelInstance::kModelNameSize);
    type.add(P::kTypeInt, "Should collide", "collisionFlag", ENTITY_MEMBER_OFFSET(CLiteBulb, m_nShouldCollide), true,
             4);
    type.add(P::kTypeInt, "Ground Type", "groundType", ENTITY_MEMBER_OFFSET(CLiteBulb, m_nGroundType), true, 4);
    type.add(P::kTypeBool, "Should Flicker", "useFlicker", ENTITY_MEMBER_OFFSET(CLiteBulb, m_bUseFlicker), true, 1);
    type.add(P::kTypeUnsigned, "Flicker OFF color", "offRGB", ENTITY_MEMBER_OFFSET(CLiteBulb, m_nOffColor), true, 4);
    type.add(P::kTypeFloat, "Flicker OFF intensity", "offIntensity", ENTITY_MEMBER_OFFSET(CLiteBulb, m_fOffIntensity),
             true, 4);
    type.add(P::kTypeBool, "Interpolate flicker", "interpolateFlicker",
             ENTITY_MEMBER_OFFSET(CLiteBulb, m_bInterpolateFlicker), true, 1);
    type.add(P::kTypeFloat, "Min flicker ON time", "minFlickerOnTime",
             ENTITY_MEMBER_OFFSET(CLiteBulb, m_fMinFlickerOnTime), true, 4);
    type.add(P::kTypeFloat, "Max flicker ON time", "maxFlickerOnTime",
             ENTITY_MEMBER_OFFSET(CLiteBulb, m_fMaxFlickerOnTime), true, 4);
    type.add(P::kTypeFloat, "Min flicker OFF time", "minFlickerOffTime",
             ENTITY_MEMBER_OFFSET(CLiteBulb, m_fMinFlickerOffTime), true, 4);
    type.add(P::kTypeFloat, "Max flicker OFF time", "maxFlickerOffTime",
             ENTITY_MEMBER_OFFSET(CLiteBulb, m_fMaxFlickerOffTime), true, 4);
    type.add(P::kTypeFloat, "Height offset", "heightOffset", ENTITY_MEMBER_OFFSET(CLiteBulb, m_fHeightOffset), true, 4);
    type.add(P::kTypeFloat, "Multiplier on position offset", "deltaMultiplier",
             ENTITY_MEMBER_OFFSET(CLiteBulb, m_fDeltaMultiplier), true, 4);
    // Labels count from 1 but tags from 0, so "Influence 1" is stored as hActor0.
    for (int i = 0; i < kMaxInfluences; ++i) {
      std::snprintf(bulbInfluenceLabels[i], sizeof(bulbInfluenceLabels[i]), "Influence %d", i + 1);
      std::snprintf(bulbInfluenceTags[i], sizeof(bulbInfluenceTags[i]), "hActor%d", i);
      type.add(P::kTypeHActor, bulbInfluenceLabels[i], bulbInfluenceTags[i],
               ENTITY_MEMBER_OFFSET(CLiteBulb, m_ahInfluences) + i * sizeof(CEntityHandle<CActor>), true,
               sizeof(CEntityHandle<CActor>));
    }
  }
  OstrelVirtualMachine::exportClass("CLiteBulb", "CActor", sizeof(CLiteBulb));
  const SOstrelNativeExport natives[] = {
      {"void activate(bool flag)", CLiteBulb_activate_proxy},
      {"void activateFlicker(bool flag)", CLiteBulb_activateFlicker_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CLiteBulb", natives);
}

CLiteBulb::CLiteBulb() {
  m_oLightInfo.m_eLightType = eLightTypeOmni;
  m_oLightInfo.m_fInnerFalloff = 0.0f;
  m_oLightInfo.m_fFallOff = 22.0f;
  m_oLightInfo.m_nColor = 0x00808080u;
  m_oLightInfo.m_nBlendMode = 1;
  // Setup copies m_nOnColor back into the light, so the default has to be held here too. From then
  // on the light's own colour is a result, recomputed by updateLightInfo.
  m_nOnColor = m_oLightInfo.m_nColor;
  m_oFalloffTexture.setName(kBulbDefaultFalloff);
  m_aoGoboFrames[0].setName(kBulbDefaultGobo);
  // The light is given the addresses of textures that are members of this bulb, so they are tied
  // to this object's place in memory.
  m_oLightInfo.setGoboTexturePtr(&m_aoGoboFrames[0]);
  m_oLightInfo.setFalloffTexturePtr(&m_oFalloffTexture);
  for (CActor*& influence : m_apoInfluences) influence = nullptr;
}

CLiteBulb::~CLiteBulb() {
  for (CEntityHandle<CActor>& handle : m_ahInfluences) handle = CEntityHandle<CActor>();
  m_oLightInfo.freeMemory();
}

// ---- Level text --------------------------------------------------------------------------

bool CLiteBulb::readPropertyText(const char* tag, CInStream& value, String& error) {
  if (!tag) return CActor::readPropertyText(tag, value, error);
  // The count must be read before the frames, since a goboList_ tag is accepted here only when its
  // number is below the count. writeText keeps that order.
  if (__qev_stricmp(tag, "goboCount") == 0) {
    if (!CRWBase::readText_int(value, &m_nGoboCount, error)) return false;
    // There are only so many frame records.
    if (m_nGoboCount < 0) m_nGoboCount = 0;
    if (m_nGoboCount > kMaxGoboFrames) m_nGoboCount = kMaxGoboFrames;
    return true;
  }
  // Frame numbers run from 0 to count - 1: with a count of 3, goboList_2 is read here, while
  // goboList_3 drops through to the tests below and ends in the base class reader.
  int frame = -1;
  if (strncasecmp(tag, "goboList_", 9) == 0 && CRWBase::parseTagNumber(tag + 9, &frame) && frame >= 0 &&
      frame < m_nGoboCount)
    return CRWBase::readText_textureStruct(value, &m_aoGoboFrames[frame], error);
  if (__qev_stricmp(tag, "lightInfo.innerFalloff") == 0)
    return CRWBase::readText_float(value, &m_oLightInfo.m_fInnerFalloff, error, false);
  if (__qev_stricmp(tag, "lightInfo.fallOff") == 0)
    return CRWBase::readText_float(value, &m_oLightInfo.m_fFallOff, error, false);
  if (__qev_stricmp(tag, "lightInfo.focalLength") == 0)
    return CRWBase::readText_float(value, &m_oLightInfo.m_fFocalLength, error, false);
  if (__qev_stricmp(tag, "lightInfo.nearClip") == 0)
    return CRWBase::readText_float(value, &m_oLightInfo.m_fNearClip, error, false);
  // Another tag for the field that the property table calls lightInfo.lightType. It is read here,
  // but writeText does not write it.
  if (__qev_stricmp(tag, "lightInfo.lightMode") == 0) {
    int type = 0;
    if (!CRWBase::readText_int(value, &type, error)) return false;
    m_oLightInfo.m_eLightType = static_cast<ELightType>(type);
    return true;
  }
  return CActor::readPropertyText(tag, value, error);
}

bool CLiteBulb::writeText(CWriter& writer, String& error) {
  if (!CActor::writeText(writer, error)) return false;
  if (!writer.write_int("goboCount", &m_nGoboCount, error)) return false;
  // Only the frames in use are written, each under the tag that readPropertyText parses.
  for (int i = 0; i < m_nGoboCount; ++i) {
    char tag[24];
    std::snprintf(tag, sizeof(tag), "goboList_%d", i);
    if (!writer.write_textureStruct(tag, &m_aoGoboFrames[i], error)) return false;
  }
  // The chain stops at the first write that fails, and its false becomes the result.
  return writer.write_float("lightInfo.innerFalloff", &m_oLightInfo.m_fInnerFalloff, error) &&
         writer.write_float("lightInfo.fallOff", &m_oLightInfo.m_fFallOff, error) &&
         writer.write_float("lightInfo.focalLength", &m_oLightInfo.m_fFocalLength, error) &&
         writer.write_float("lightInfo.nearClip", &m_oLightInfo.m_fNearClip, error);
}

// ---- Set-up ------------------------------------------------------------------------------

void CLiteBulb::copyPlacementToLight() {
  // Precomputation comes last so that it works from the new placement. Anything that changes the
  // actor's placement has to end up here, or the light stays behind.
  m_oLightInfo.m_vPosition = m_vecWorldPosition;
  m_oLightInfo.m_oOrientation = m_oOrientation;
  m_oLightInfo.m_oMatrix = m_orientationMatrix;
  m_oLightInfo.precomputeStuff();
}

void CLiteBulb::showParts(bool bOn) {
  // Without both parts their indices may be -1, so nothing is switched. With both, exactly one is
  // turned on and the other off.
  if (!m_bHasOnOffParts) return;
  m_oModelInstance.setPartStatus(m_nLightOnPart, bOn);
  m_oModelInstance.setPartStatus(m_nLightOffPart, !bOn);
}

// The mean of the influences' bounds centres, in world space. It divides by the count, so callers
// must first check that there is at least one influence.
CVector CLiteBulb::influenceCentre() const {
  CVector sum(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < m_nInfluenceCount; ++i) sum = sum + m_apoInfluences[i]->getBoundsCenter();
  return sum * (1.0f / static_cast<float>(m_nInfluenceCount));
}

// With no sky box there is no flash: a bulb wired to lightning then stays off.
float CLiteBulb::lightningValue() const { return gSkyBox ? gSkyBox->getFlashIntensity() : 0.0f; }

bool CLiteBulb::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  std::snprintf(m_oLightInfo.m_szName, sizeof(m_oLightInfo.m_szName), "%s", getName());
  // The colour and intensity from the properties replace whatever the light record held, such as
  // the constructor's defaults.
  m_oLightInfo.m_nColor = m_nOnColor;
  m_oLightInfo.m_fIntensity = m_fOnIntensity;
  m_oLightInfo.m_nRenderSwitchA = m_oLightInfo.m_nRenderSwitchB = 0;
  copyPlacementToLight();
  m_nLightOnPart = m_nLightOffPart = -1;
  m_bHasOnOffParts = false;
  const bool bHasModel = m_oModelInstance.getModelName()[0] != '\0';
  if (bHasModel) {
    if (!m_oModelInstance.cache(error, warnings, true)) return false;
    // The part lookups and the model's bounding box are used only after the model has been cached;
    // a failed load has already ended setup.
    m_nLightOnPart = m_oModelInstance.findPartByName("light_on");
    m_nLightOffPart = m_oModelInstance.findPartByName("light_off");
    m_bHasOnOffParts = m_nLightOnPart >= 0 && m_nLightOffPart >= 0;
    showParts(m_bIsOn);
  }
  // Starts as the light's own extent around the actor's origin and is then widened on each side
  // where the model reaches further, so the bounds cover both the lit volume and the lamp.
  CBoundingBox3D box(m_oLightInfo.m_vHalfSize * -1.0f, m_oLightInfo.m_vHalfSize);
  if (bHasModel) {
    const CBoundingBox3D& model = m_oModelInstance.getBoundingBox();
    box = CBoundingBox3D(CVector(std::fmin(box.min.x, model.min.x), std::fmin(box.min.y, model.min.y),
                                 std::fmin(box.min.z, model.min.z)),
                         CVector(std::fmax(box.max.x, model.max.x), std::fmax(box.max.y, model.max.y),
                                 std::fmax(box.max.z, model.max.z)));
  }
  setBoundingBox(box);
  // Renaming has to come before the caching loop below, or the old names would be the ones loaded.
  for (int i = 0; i < m_nGoboCount; ++i)
    if (strncasecmp(m_aoGoboFrames[i].getName(), kBulbOldGoboPrefix, kBulbOldGoboPrefixLength) == 0)
      m_aoGoboFrames[i].setName(kBulbDefaultGobo);
  if (!CMini3D::cacheTexture(&m_oFalloffTexture, error, warnings)) return false;
  for (int i = 0; i < m_nGoboCount; ++i)
    if (!CMini3D::cacheTexture(&m_aoGoboFrames[i], error, warnings)) return false;
  // Both flags are cleared first, so the result depends only on the present model and settings. A
  // bulb without a model is neither drawn nor collided with, yet it can still give light through
  // the queue in process.
  m_actorFlags &= ~(kFlagListedForRendering | kFlagCollides);
  if (bHasModel) m_actorFlags |= kFlagListedForRendering;
  if (bHasModel && m_nShouldCollide) m_actorFlags |= kFlagCollides;
  // Empty handles are skipped and the rest packed to the front, so the first m_nInfluenceCount
  // pointers are non-null, as influenceCentre requires.
  m_nInfluenceCount = 0;
  for (CEntityHandle<CActor>& handle : m_ahInfluences)
    if (CActor* actor = handle.ptr()) m_apoInfluences[m_nInfluenceCount++] = actor;
  // The reference point for later motion: process measures the influences' shift from here and
  // also places the bulb relative to it. With influences that is their centre, not the spot where
  // the bulb was placed.
  m_vecRestCentre = m_nInfluenceCount > 0 ? influenceCentre() : m_vecWorldPosition;
  m_oRestAngles = m_oOrientation;
  // Fills in colour and texture pointers now, so the light record is usable before the first
  // process call.
  updateLightInfo();
  return true;
}

void CLiteBulb::setPos(const CVector* position, const CMatrix* rotation) {
  // The base class goes first because the light copies its placement from the actor's fields.
  CActor::setPos(position, rotation);
  copyPlacementToLight();
}

CModelInstance* CLiteBulb::getModelInstancePtr() {
  return m_oModelInstance.getModelName()[0] ? &m_oModelInstance : nullptr;
}

CDisplayListNode* CLiteBulb::addToDisplayList(CDisplayList& displayList) {
  // Leaves before instance(), so that each instance() call is matched by the instanceRestore()
  // below.
  if (!m_oModelInstance.getModelName()[0]) return nullptr;
  instance(displayList);
  CDisplayListNode* node = m_oModelInstance.addToDisplayListNoTrivialReject(
      displayList, m_oModelInstance.getDisplayListFlags(), this, SModelRenderOptions());
  displayList.instanceRestore();
  return node;
}

void CLiteBulb::activate(bool bOn) {
  // On a bulb connected to lightning this does not last: the next process call sets m_bIsOn again
  // from the flash.
  m_bIsOn = bOn;
  showParts(bOn);
}

// ---- Per frame ---------------------------------------------------------------------------

uint32_t CLiteBulb::lerpARGB(uint32_t a, uint32_t b, float t) {
  uint32_t result = 0;
  // Blends each of the four bytes on its own, alpha included. From 0x00 to 0xFF at t = 0.5 a byte
  // becomes 127.5, cut to 127. The clamp keeps a t outside 0 to 1 from spilling a value into the
  // neighbouring byte.
  for (int shift = 0; shift < 32; shift += 8) {
    const float from = static_cast<float>((a >> shift) & 0xFFu);
    const float to = static_cast<float>((b >> shift) & 0xFFu);
    float value = std::trunc(from + t * (to - from));
    if (value < 0.0f) value = 0.0f;
    if (value > 255.0f) value = 255.0f;
    result |= static_cast<uint32_t>(value) << shift;
  }
  return result;
}

void CLiteBulb::updateLightInfo() {
  CDynamicLightInfo& light = m_oLightInfo;
  // The lightning test leaves m_bIsOn alone, so the light comes back by itself when the flash
  // ends.
  if (!m_bIsOn || (m_bTurnOffDuringLightning && lightningValue() > 0.0f)) {
    light.m_nColor = 0;
    return;
  }
  if (m_bUseFlicker) {
    // An off colour of 0 makes the unlit phase dark at once, even with interpolation on; only the
    // lit phase then fades.
    if (!m_bFlickerLit && m_nOffColor == 0) {
      light.m_nColor = 0;
      return;
    }
    if (m_bInterpolateFlicker) {
      // The fraction of the phase already run, 0 at its start and 1 at its end. In a lit phase of
      // 2 s with 0.5 s left, f = 1 - 0.25 = 0.75, so intensities of 0 off and 4 on give 3. A phase
      // without length counts as finished, which avoids dividing by zero.
      const float f = m_fFlickerPhaseLength > 0.0f ? 1.0f - m_fFlickerTimer / m_fFlickerPhaseLength : 1.0f;
      if (m_bFlickerLit) {
        light.m_nColor = lerpARGB(m_nOffColor, m_nOnColor, f);
        light.m_fIntensity = m_fOffIntensity + f * (m_fOnIntensity - m_fOffIntensity);
      } else {
        light.m_nColor = lerpARGB(m_nOnColor, m_nOffColor, f);
        light.m_fIntensity = m_fOnIntensity + f * (m_fOffIntensity - m_fOnIntensity);
      }
    } else {
      light.m_nColor = m_bFlickerLit ? m_nOnColor : m_nOffColor;
      light.m_fIntensity = m_bFlickerLit ? m_fOnIntensity : m_fOffIntensity;
    }
  } else {
    light.m_nColor = m_nOnColor;
    light.m_fIntensity = m_fOnIntensity;
  }
  // Relies on process keeping the gobo time at or above 0 and below the count. The fraction is
  // dropped, so a time of 2.9 shows frame 2.
  if (m_nGoboCount > 0) light.setGoboTexturePtr(&m_aoGoboFrames[static_cast<int>(m_fGoboTime)]);
  light.setFalloffTexturePtr(&m_oFalloffTexture);
}

void CLiteBulb::process(float dt) {
  if (m_nInfluenceCount > 0) {
    const CVector d = influenceCentre() - m_vecRestCentre;
    CEulerAngles tilt(0.0f, 0.0f, 0.0f);
    // Tilts the bulb as if it hung from a point m_fHeightOffset above the rest centre. With an
    // offset of 10 and a shift of 1 along x at unchanged height, h is -10 and the bank is
    // atan(-0.1), about -0.1 rad. Heading is never tilted.
    if (m_fHeightOffset > 0.0f) {
      const float h = influenceCentre().y - (m_vecRestCentre.y + m_fHeightOffset);
      tilt.pitch = std::atan(d.z / h);
      tilt.bank = std::atan(d.x / h);
    }
    // The multiplier scales the shift: at 0.5, influences that moved 2 feet move the bulb 1.
    // Position and angles are both built from the rest values, so nothing accumulates between
    // calls.
    const CVector position = m_vecRestCentre + d * m_fDeltaMultiplier;
    CMatrix rotation;
    rotation.genMatrix(CEulerAngles(m_oRestAngles.pitch + tilt.pitch, m_oRestAngles.heading + tilt.heading,
                                    m_oRestAngles.bank + tilt.bank));
    setPos(&position, &rotation);
  }
  // The flicker clock stands still while the bulb is off and resumes with the time it had left.
  if (m_bUseFlicker && m_bIsOn) {
    m_fFlickerTimer -= dt;
    if (m_fFlickerTimer <= 0.0f) {
      // At most one change per call; time overshot past the end of a phase is dropped, not taken
      // from the next one.
      m_bFlickerLit = !m_bFlickerLit;
      m_fFlickerTimer = m_bFlickerLit ? bulbRandomTime(m_fMinFlickerOnTime, m_fMaxFlickerOnTime)
                                      : bulbRandomTime(m_fMinFlickerOffTime, m_fMaxFlickerOffTime);
      showParts(m_bFlickerLit);
      // The full length is kept beside the running timer because updateLightInfo needs both to
      // find how far the phase has got.
      m_fFlickerPhaseLength = m_fFlickerTimer;
    }
  }
  if (m_nGoboCount < 2) {
    m_fGoboTime = 0.0f;
  } else {
    const float count = static_cast<float>(m_nGoboCount);
    m_fGoboTime += dt * m_fGoboFPS;
    // Wraps by whole cycles, so a long step or a negative rate also lands in range. With 4 frames
    // a time of 4.9 loses 4 * floor(1.225) = 4 and becomes 0.9, frame 0.
    m_fGoboTime -= count * std::floor(m_fGoboTime / count);
    // Rounding can leave the time a hair below the count.
    if (m_fGoboTime >= count) m_fGoboTime = 0.0f;
  }
  if (m_bConnectToLightning) {
    const float lightning = lightningValue();
    // The flash alone decides the switch here, replacing any earlier state. This runs before
    // updateLightInfo so that the same call already sees the new state.
    m_bIsOn = lightning > 0.0f;
    if (m_bIsOn) {
      m_oLightInfo.m_fIntensity = kBulbLightningIntensityScale * lightning;
      // Separate declarations fix the order of the three draws; as constructor arguments their
      // order would be unspecified.
      const float x = fRandUnit(), y = fRandUnit(), z = fRandUnit();
      const CVector jitter(-0.1f + kBulbJitter * x, -0.1f + kBulbJitter * y, -0.1f + kBulbJitter * z);
      // The jitter is added to the rest centre, not to the current position, so the bulb trembles
      // around one point and does not drift.
      const CVector position = m_vecRestCentre + jitter;
      setPos(&position, nullptr);
    }
  }
  updateLightInfo();
  // A light that is dark, or set to light neither actors nor the set, is not queued. The others
  // are handed over for the next frame on each call, after all the changes above.
  if (m_oLightInfo.m_nColor != 0 && (m_oLightInfo.m_nLightActorFlag || m_oLightInfo.m_nLightSetFlag)) {
    if (getBspNode() == 8) reinsertIntoBsp();
    gDynamicLightQueue->addDynamicLightNextFrame(m_oLightInfo);
    vNoteAct(eActShowed);
  }
}

/*
 * Turns a light's type, position, size and orientation into the data used to render and cull it:
 * matrices, a world box, clip planes, overlap tests and a strength at a point. deriveSize goes
 * from falloff and lens values to a size; precomputeStuff goes from the size back to those values
 * and then builds the matrices and world box through computeWorldToLightMatrix. The render, clip
 * and visibility methods read those cached results, so precomputeStuff has to run again after a
 * change to type, size, position or orientation. Named textures live in static slots shared
 * between lights, while an owned texture belongs to a single light.
 */
#include "render/BasicLightInfo.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/String.h"
#include "render/Mini3D.h"
#include "render/TextureStruct.h"
#include "core/math/MathUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Three families decide which region a light covers in the overlap tests. This one is centred on
// m_vPosition and reaches half the size either way along each axis.
bool isLightBoxType(int type) {
  return type == eLightTypeOmni || type == eLightTypeBoxPerspective || type == eLightTypeFakeSpot ||
         type == eLightTypeOmniPlain || type == eLightTypeBoxPlain;
}

// Spots start at m_vPosition and widen along the light's z axis, counted from m_fNearClip onwards.
bool isLightSpotType(int type) { return type == eLightTypeSpot || type == eLightTypeSpotPlain; }

// Directional regions are boxes that begin in the plane of m_vPosition and run forward by the full
// m_vSize.z, not half of it each way.
bool isLightDirectionalType(int type) { return type == eLightTypeDirectional || type == eLightTypeDirectionalReversed; }

// Array references keep the full 4x4 type, so sizeof(out) covers all sixteen floats. With plain
// pointer parameters it would be the size of a pointer.
void setLightMatrixRows(float (&out)[4][4], const float (&rows)[4][4]) { std::memcpy(out, rows, sizeof(out)); }

}  // namespace

// Lights keep raw pointers into this table, so a slot must stay where it is while a light refers
// to it.
textureStruct CBasicLightInfo::textureList[kTextureListSize];
textureStruct CBasicLightInfo::spotTex;
textureStruct CBasicLightInfo::spotFalloffTex;
textureStruct CBasicLightInfo::omniFalloffTex;
textureStruct CBasicLightInfo::fakeSpotTex;
textureStruct CBasicLightInfo::fakeSpotFalloffTex;

namespace {

// The default light textures take their names the first time they are asked for.
void nameDefaultLightTextures() {
  // The name of spotTex stands for all five, since they are named together. Clearing that one name
  // makes the next call set all of them again.
  if (CBasicLightInfo::spotTex.getName()[0] != '\0') return;
  CBasicLightInfo::spotTex.setName("lights\\default_spot.tga");
  CBasicLightInfo::spotFalloffTex.setName("lights\\default_spot_falloff.tga");
  CBasicLightInfo::omniFalloffTex.setName("lights\\default_omni_falloff.tga");
  CBasicLightInfo::fakeSpotTex.setName("lights\\default_fake_spot.tga");
  CBasicLightInfo::fakeSpotFalloffTex.setName("lights\\default_fake_spot_falloff.tga");
}

}  // namespace

// Both outputs are written for any type, so a caller must pass two valid pointers even if it wants
// one result. The plain types reach the default case and get null for both.
void CBasicLightInfo::getDefaultLightTextures(ELightType type, textureStruct** gobo, textureStruct** falloff) {
  nameDefaultLightTextures();
  *gobo = *falloff = nullptr;
  switch (type) {
    case eLightTypeSpot:
    case eLightTypeDirectional:
    case eLightTypeBoxPerspective:
    case eLightTypeDirectionalReversed:
      *gobo = &spotTex;
      *falloff = &spotFalloffTex;
      break;
    case eLightTypeOmni:
      *gobo = &spotTex;
      *falloff = &omniFalloffTex;
      break;
    case eLightTypeFakeSpot:
      *gobo = &fakeSpotTex;
      *falloff = &fakeSpotFalloffTex;
      break;
    default:
      break;
  }
}

bool CBasicLightInfo::cacheDefaultLightTextures(CStrList& errors, CStrList& warnings) {
  nameDefaultLightTextures();
  textureStruct* const textures[5] = {&spotTex, &spotFalloffTex, &omniFalloffTex, &fakeSpotTex, &fakeSpotFalloffTex};
  bool bCached = true;
  // The loop carries on after a failure, so a single call gathers the errors of all the textures
  // that failed. The result is true only if none did.
  for (textureStruct* texture : textures) {
    FastString error;
    if (!CMini3D::cacheTexture(texture, error, warnings)) {
      errors.add(error);
      bCached = false;
    }
  }
  return bCached;
}

// Empties the names but leaves the slots in place. A light that still points at a slot will see
// whatever texture findTexture later puts there, so lights should be given their textures again
// after this.
void CBasicLightInfo::resetTextureList() {
  for (textureStruct& texture : textureList) texture.setName("");
}

// Finds the slot for a name, or claims one for it. Slots fill from the front and are not released
// one by one, so the first empty slot proves that the name is not in the table. A null or empty
// name gives null, which lets setFalloffTexture and setGoboTexture clear a texture. A full table
// ends in GTFO.
textureStruct* CBasicLightInfo::findTexture(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  for (textureStruct& texture : textureList) {
    if (texture.getName()[0] == '\0') {
      texture.setName(name);
      return &texture;
    }
    if (__qev_stricmp(texture.getName(), name) == 0) return &texture;
  }
  GTFO("CBasicLightInfo::findTexture - no free texture slots");
}

void CBasicLightInfo::setFalloffTexture(const char* name) { m_poFalloffTexture = findTexture(name); }

void CBasicLightInfo::setGoboTexture(const char* name) { m_poGoboTexture = findTexture(name); }

void CBasicLightInfo::setDefaultGoboTexture() {
  // getDefaultLightTextures always fills in both pointers, so the half not wanted goes to a local
  // and the light's current falloff texture stays as it was.
  textureStruct* falloff;
  getDefaultLightTextures(m_eLightType, &m_poGoboTexture, &falloff);
}

void CBasicLightInfo::setDefaultFalloffTexture() {
  textureStruct* gobo;
  getDefaultLightTextures(m_eLightType, &gobo, &m_poFalloffTexture);
}

CBasicLightInfo::CBasicLightInfo() : m_poOwnedTexture(nullptr), m_poFalloffTexture(nullptr), m_poGoboTexture(nullptr) {
  m_szName[0] = '\0';
  // setDefaults does not touch the name, the owned texture, the orientation and projection
  // matrices or the world box, so the constructor fills those itself. The identity matrices and
  // empty box are placeholders until precomputeStuff runs.
  setDefaults();
  m_oMatrix.identity();
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m_afWorldToLight[i][j] = m_afProjection[i][j] = i == j ? 1.0f : 0.0f;
  }
  m_oWorldBox.setToEmpty();
}

// The owned pointer must be null before the assignment, because operator= starts with freeMemory,
// which deletes whatever that pointer holds.
CBasicLightInfo::CBasicLightInfo(const CBasicLightInfo& other) : m_poOwnedTexture(nullptr) { *this = other; }

CBasicLightInfo& CBasicLightInfo::operator=(const CBasicLightInfo& other) {
  // Without this check freeMemory would destroy the texture that is about to be copied.
  if (&other == this) return *this;
  freeMemory();
  // Members are copied by hand, so a new field has to be added to this list or copies will
  // silently lack it.
  std::memcpy(m_szName, other.m_szName, sizeof m_szName);
  m_eLightType = other.m_eLightType;
  m_vPosition = other.m_vPosition;
  m_fInnerFalloff = other.m_fInnerFalloff;
  m_fFallOff = other.m_fFallOff;
  m_vSize = other.m_vSize;
  m_nColor = other.m_nColor;
  m_fIntensity = other.m_fIntensity;
  m_nLightSetFlag = other.m_nLightSetFlag;
  m_nLightSetting1 = other.m_nLightSetting1;
  m_nLightActorFlag = other.m_nLightActorFlag;
  m_nCastActorShadows = other.m_nCastActorShadows;
  m_nCastSetShadows = other.m_nCastSetShadows;
  m_nRenderSwitchA = other.m_nRenderSwitchA;
  m_nRenderSwitchB = other.m_nRenderSwitchB;
  m_nLightSetting2 = other.m_nLightSetting2;
  m_oOrientation = other.m_oOrientation;
  m_fFocalLength = other.m_fFocalLength;
  m_fAspect = other.m_fAspect;
  m_fLightSetting3 = other.m_fLightSetting3;
  m_fNearClip = other.m_fNearClip;
  m_nLowPriority = other.m_nLowPriority;
  m_nNoShadow = other.m_nNoShadow;
  m_oMatrix = other.m_oMatrix;
  std::memcpy(m_afWorldToLight, other.m_afWorldToLight, sizeof m_afWorldToLight);
  std::memcpy(m_afProjection, other.m_afProjection, sizeof m_afProjection);
  m_vHalfSize = other.m_vHalfSize;
  m_oWorldBox = other.m_oWorldBox;
  std::memcpy(m_afLightSettingMatrix, other.m_afLightSettingMatrix, sizeof m_afLightSettingMatrix);
  std::memcpy(m_anLightSettings, other.m_anLightSettings, sizeof m_anLightSettings);
  // These two pointers are copied as they are, so both lights refer to the same texture objects.
  // Only the owned texture is duplicated, which lets each light delete its own.
  m_poFalloffTexture = other.m_poFalloffTexture;
  m_poGoboTexture = other.m_poGoboTexture;
  if (other.m_poOwnedTexture != nullptr) {
    m_poOwnedTexture = new (std::nothrow) textureStruct(*other.m_poOwnedTexture);
    if (m_poOwnedTexture == nullptr) GTFO("CBasicLightInfo::operator= - Out of memory");
  }
  return *this;
}

// Deletes only the owned texture; the falloff and gobo pointers are just dropped, since their
// usual targets are the shared static slots. Calling it twice is harmless because the owned
// pointer is reset to null.
void CBasicLightInfo::freeMemory() {
  delete m_poOwnedTexture;
  m_poOwnedTexture = nullptr;
  m_poFalloffTexture = m_poGoboTexture = nullptr;
}

void CBasicLightInfo::setDefaults() {
  m_eLightType = eLightTypeOmni;
  m_vPosition = CVector(0.0f, 0.0f, 0.0f);
  m_fInnerFalloff = 0.0f;
  m_fFallOff = 32.0f;
  m_vSize = CVector(32.0f, 32.0f, 32.0f);
  m_nColor = 0xFFFFFF;
  m_fIntensity = 1.0f;
  m_nLightSetFlag = 1;
  m_nLightSetting1 = 1;
  m_nLightActorFlag = 1;
  m_nCastActorShadows = 0;
  m_nCastSetShadows = 0;
  m_nRenderSwitchA = 1;
  m_nRenderSwitchB = 1;
  m_nLightSetting2 = 0;
  m_oOrientation = CEulerAngles(0.0f, 0.0f, 0.0f);
  m_fFocalLength = 28.0f;
  m_fAspect = 1.0f;
  m_fLightSetting3 = 0.0f;
  m_fNearClip = 1.0f;
  m_nLowPriority = 0;
  m_nNoShadow = 0;
  // Must agree with half of m_vSize, because the overlap tests read this cached value and not the
  // size.
  m_vHalfSize = CVector(16.0f, 16.0f, 16.0f);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m_afLightSettingMatrix[i][j] = i == j ? 1.0f : 0.0f;
  }
  m_anLightSettings[0] = m_anLightSettings[1] = 0;
  m_poFalloffTexture = m_poGoboTexture = nullptr;
}

// Gives the factor for x and y that makes a spot's side edge fall where |x| equals z in light
// space. With a depth of 100 and a width of 50 it is 4: the far edge at x = 25 becomes 100, the
// same as its z. It is taken from the width alone, so height is corrected elsewhere through the
// aspect. The width must not be zero.
float CBasicLightInfo::getProjectionScale() const {
  if (m_eLightType == eLightTypeSpot || m_eLightType == eLightTypeBoxPerspective) return 2.0f * m_vSize.z / m_vSize.x;
  return 1.0f;
}

// Rebuilds m_oMatrix, both 4x4 matrices, the half size and the world box. A matrix passed in
// replaces the one made from m_oOrientation but does not change m_oOrientation, so a later call
// with null goes back to the stored angles.
void CBasicLightInfo::computeWorldToLightMatrix(const CMatrix* orientation) {
  if (orientation) m_oMatrix = *orientation;
  else m_oMatrix.genMatrix(m_oOrientation);
  const float s = getProjectionScale();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m_afWorldToLight[i][j] = m_oMatrix.m[i][j] * (j < 2 ? s : 1.0f);
    m_afWorldToLight[i][3] = 0.0f;
  }
  // Points are row vectors, so the translation sits in the last row. It is the negated position
  // put through the scaled axes, which sends m_vPosition to the light-space origin. With no
  // rotation, a scale of 2 and a position of x = 10, the entry is -20, and 10 * 2 - 20 = 0.
  for (int j = 0; j < 3; ++j) {
    m_afWorldToLight[3][j] = -(m_vPosition.x * m_afWorldToLight[0][j] + m_vPosition.y * m_afWorldToLight[1][j] +
                               m_vPosition.z * m_afWorldToLight[2][j]);
  }
  m_afWorldToLight[3][3] = 1.0f;

  // The size components used as divisors must not be zero, and for spot and directional lights the
  // depth must also differ from the near clip.
  const float w = m_vSize.x, h = m_vSize.y, d = m_vSize.z, n = m_fNearClip;
  switch (m_eLightType) {
    case eLightTypeSpot: {
      // The fourth output is z, so dividing by it maps x from -z..z to 0..1 and flips y. The third
      // output is (z - n) / (d - n), which is 0 at the near clip and 1 at full depth before any
      // divide.
      const float rows[4][4] = {{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0.5f, 0.5f, 1.0f / (d - n), 1}, {0, 0, -n / (d - n), 0}};
      setLightMatrixRows(m_afProjection, rows);
      break;
    }
    case eLightTypeOmni:
    case eLightTypeFakeSpot: {
      // The fourth output stays 1, so nothing is divided by depth. Adding 0.5 moves the centred
      // box to 0..1: for a width of 32, x = -16 gives 0 and x = 16 gives 1.
      const float rows[4][4] = {{1.0f / w, 0, 0, 0}, {0, -1.0f / h, 0, 0}, {0, 0, 1.0f / d, 0}, {0.5f, 0.5f, 0.5f, 1}};
      setLightMatrixRows(m_afProjection, rows);
      break;
    }
    case eLightTypeDirectional: {
      const float rows[4][4] = {
          {1.0f / w, 0, 0, 0}, {0, -1.0f / h, 0, 0}, {0, 0, 1.0f / (d - n), 0}, {0.5f, 0.5f, -n / (d - n), 1}};
      setLightMatrixRows(m_afProjection, rows);
      break;
    }
    case eLightTypeBoxPerspective: {
      const float rows[4][4] = {{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0.5f, 0.5f, 1.0f / d, 1}, {0, 0, 0.5f, 0}};
      setLightMatrixRows(m_afProjection, rows);
      break;
    }
    case eLightTypeDirectionalReversed: {
      // Depth comes out as d - z, so it falls from d at the light's plane to 0 at the far end and
      // is not scaled to 0..1.
      const float rows[4][4] = {{1.0f / w, 0, 0, 0}, {0, -1.0f / h, 0, 0}, {0, 0, -1, 0}, {0.5f, 0.5f, d, 1}};
      setLightMatrixRows(m_afProjection, rows);
      break;
    }
    // The plain types build no projection, so m_afProjection keeps its previous contents.
    case eLightTypeSpotPlain:
    case eLightTypeOmniPlain:
    case eLightTypeBoxPlain:
      break;
    default:
      GTFO("CBasicLightInfo::computeWorldToLightMatrix - Don't know light of %d type", static_cast<int>(m_eLightType));
  }

  // The half size has to be refreshed before the loop below, because getRegionCorner reads it for
  // box and directional lights.
  m_vHalfSize = m_vSize * 0.5f;
  m_oWorldBox.setToEmpty();
  for (int k = 0; k < 8; ++k) m_oWorldBox.add(m_vPosition + m_oMatrix.xformB2I(getRegionCorner(k, s)));
}

// Returns corner k, from 0 to 7, of the lit region in the light's own unscaled axes. For spots, k
// below 4 lies on the near plane and the rest at the falloff distance, with x and y growing with
// depth and shrinking with scale. For the others, bits 1, 2 and 4 of k choose the x, y and z side,
// and scale is ignored.
CVector CBasicLightInfo::getRegionCorner(int k, float scale) const {
  if (isLightSpotType(m_eLightType)) {
    static const float kSpotCornerX[4] = {1, -1, -1, 1};
    static const float kSpotCornerY[4] = {1, 1, -1, -1};
    return CVector(kSpotCornerX[k % 4] / scale, kSpotCornerY[k % 4] / scale, 1.0f) * (k < 4 ? m_fNearClip : m_fFallOff);
  }
  const float x = k & 1 ? m_vHalfSize.x : -m_vHalfSize.x;
  const float y = k & 2 ? m_vHalfSize.y : -m_vHalfSize.y;
  if (isLightDirectionalType(m_eLightType)) return CVector(x, y, k & 4 ? m_vSize.z : 0.0f);
  return CVector(x, y, k & 4 ? m_vHalfSize.z : -m_vHalfSize.z);
}

// Derives falloff and, for the perspective types, aspect and focal length from m_vSize. The
// falloff must be set before the matrix step, because a spot's far corners in the world box are
// placed at m_fFallOff.
void CBasicLightInfo::precomputeStuff() {
  const float w = m_vSize.x, h = m_vSize.y, d = m_vSize.z;
  switch (m_eLightType) {
    case eLightTypeSpot:
    case eLightTypeSpotPlain:
      m_fFallOff = d;
      m_fAspect = w / h;
      m_fFocalLength = kUnitFocalLength * 2.0f * d / w;
      break;
    case eLightTypeOmni:
    case eLightTypeFakeSpot:
    case eLightTypeOmniPlain:
    case eLightTypeBoxPlain:
      // Half the box diagonal, so the radius reaches the corners. A cube of side 32 gives the
      // square root of 768, about 27.7, and not 16.
      m_fFallOff = (m_vSize * 0.5f).length();
      break;
    case eLightTypeDirectional:
    case eLightTypeDirectionalReversed:
      m_fFallOff = d;
      break;
    case eLightTypeBoxPerspective:
      m_fFallOff = d * 0.5f;
      m_fAspect = w / h;
      m_fFocalLength = kUnitFocalLength * d / w;
      break;
    default:
      GTFO("CBasicLightInfo::precomputeStuff - Don't know light of %d type", static_cast<int>(m_eLightType));
  }
  computeWorldToLightMatrix(nullptr);
  // This overwrites the two shadow settings, so clearing m_nNoShadow later does not bring them
  // back.
  if (m_nNoShadow) m_nCastActorShadows = m_nCastSetShadows = 0;
}

// Works out the size from falloff, focal length and aspect, and does not refresh the matrices or
// the world box. For spots it is the inverse of precomputeStuff: a zoom of 2, a falloff of 100 and
// an aspect of 1 give a 100 cube, from which precomputeStuff gets back twice kUnitFocalLength.
// Focal length and aspect must not be zero for spot and directional lights.
void CBasicLightInfo::deriveSize() {
  const float f = m_fFallOff;
  switch (m_eLightType) {
    case eLightTypeSpot:
    case eLightTypeSpotPlain: {
      const float zoom = m_fFocalLength / kUnitFocalLength;
      m_vSize = CVector(2.0f * f / zoom, 2.0f * f / (zoom * m_fAspect), f);
      break;
    }
    case eLightTypeOmni:
    case eLightTypeBoxPerspective:
    case eLightTypeFakeSpot:
    case eLightTypeOmniPlain:
    case eLightTypeBoxPlain:
      m_vSize = CVector(2.0f * f, 2.0f * f, 2.0f * f);
      break;
    case eLightTypeDirectional:
    case eLightTypeDirectionalReversed:
      m_vSize = CVector(36.0f / m_fFocalLength, 36.0f / (m_fFocalLength * m_fAspect), f);
      break;
    default:
      GTFO("CBasicLightInfo::deriveSize - Shouldn't have type here %d", static_cast<int>(m_eLightType));
  }
  m_vHalfSize = m_vSize * 0.5f;
}

CVector CBasicLightInfo::getLightPos() const {
  if (m_eLightType != eLightTypeFakeSpot) return m_vPosition;
  // A fake spot shines from the middle of its box's upper y face, not from the centre. With a
  // height of 32 that is 16 units along the light's y axis. It relies on m_oMatrix being current.
  return m_vPosition + m_oMatrix.getBodyYAxisInInertialSpace() * (m_vSize.y * 0.5f);
}

// Makes the renderer's camera look out from the light. Orientation comes from the cached
// m_oMatrix, so the matrices must be built first.
void CBasicLightInfo::setMini3dCamera(CDisplayList&) const {
  if (isLightDirectionalType(m_eLightType)) {
    CMini3D::setProjectionMode(1);
    CMini3D::setZoom(m_fFocalLength / kUnitFocalLength, eZoomFit);
  } else {
    CMini3D::setProjectionMode(0);
    CMini3D::setFocalLength(m_fFocalLength, eZoomFit);
  }
  CMini3D::setViewPosition(m_vPosition);
  CMini3D::setViewOrientation(m_oMatrix);
}

void CBasicLightInfo::setRenderState() const {
  CMini3D::setWorldToLightMatrix(&m_afWorldToLight[0][0], &m_afProjection[0][0], m_fNearClip, m_fFallOff);
  // The colour is packed with red in the high byte of the low 24 bits. Intensity may push a
  // channel above 1: 0xFF8000 at intensity 2 gives 2.0, about 1.004 and 0.
  const float r = static_cast<float>(m_nColor >> 16 & 0xFF) * m_fIntensity / 255.0f;
  const float g = static_cast<float>(m_nColor >> 8 & 0xFF) * m_fIntensity / 255.0f;
  const float b = static_cast<float>(m_nColor & 0xFF) * m_fIntensity / 255.0f;
  CMini3D::setLightColor(r, g, b, 0);
  CMini3D::setLightVector(m_oMatrix.getBodyZAxisInInertialSpace(), 0);
  // A null texture makes no call, so that stage is not rebound here.
  if (m_poFalloffTexture != nullptr) CMini3D::texture(m_poFalloffTexture, kFalloffTextureStage);
  if (m_poGoboTexture != nullptr) CMini3D::texture(m_poGoboTexture, kGoboTextureStage);
  CMini3D::setTextureClamp(kLightTextureClamp, kFalloffTextureStage);
  CMini3D::setTextureClamp(kLightTextureClamp, kGoboTextureStage);
  CMini3D::setOmniLight(getLightPos(), m_fFallOff, r, g, b);
}

bool CBasicLightInfo::useCubeShadow() const {
  return m_eLightType == eLightTypeOmni || m_eLightType == eLightTypeBoxPerspective || m_eLightType == eLightTypeFakeSpot;
}

// The box is in the light's own axes, before rotation and position. It is built from m_vSize
// directly and so does not depend on precomputeStuff.
CBoundingBox3D CBasicLightInfo::getBodyBoundingBox() const {
  const bool bFromZero = isLightSpotType(m_eLightType) || isLightDirectionalType(m_eLightType);
  const float zMin = bFromZero ? 0.0f : -m_vSize.z * 0.5f;
  const float zMax = bFromZero ? m_vSize.z : m_vSize.z * 0.5f;
  return CBoundingBox3D(CVector(-m_vSize.x * 0.5f, -m_vSize.y * 0.5f, zMin), CVector(m_vSize.x * 0.5f, m_vSize.y * 0.5f, zMax));
}

// The order is (+x +y), (-x +y), (+x -y), (-x -y). Both clip methods pick corners by these
// indexes, and swapping two of them would turn some side normals around.
void CBasicLightInfo::getSpotFarCorners(CVector (&corners)[4]) const {
  for (int k = 0; k < 4; ++k) {
    const CVector local((k == 0 || k == 2) ? m_vHalfSize.x : -m_vHalfSize.x, k < 2 ? m_vHalfSize.y : -m_vHalfSize.y,
                        m_vSize.z);
    corners[k] = m_vPosition + m_oMatrix.xformB2I(local);
  }
}

// Fills up to six planes whose normals point out of the region: a point q is inside when q *
// normal is at most the distance. Both arrays need room for six entries. A type outside the three
// families returns 0 and leaves them untouched.
int CBasicLightInfo::getWorldSpaceClipPlanes(CVector* normals, float* distances) const {
  const CVector& p = m_vPosition;
  const CVector c2 = m_oMatrix.getBodyZAxisInInertialSpace();
  if (isLightSpotType(m_eLightType)) {
    CVector e[4];
    getSpotFarCorners(e);
    normals[0] = computeNormal(p, e[3], e[1]);
    normals[1] = computeNormal(p, e[1], e[0]);
    normals[2] = computeNormal(p, e[0], e[2]);
    normals[3] = computeNormal(p, e[2], e[3]);
    // The side planes all pass through the light's position, so that one point fixes their
    // distances.
    for (int i = 0; i < 4; ++i) distances[i] = p * normals[i];
    normals[4] = -c2;
    // The normal points back at the light, so the limit is negated: q lies inside once its depth
    // along the axis is at least m_fNearClip.
    distances[4] = p * normals[4] - m_fNearClip;
    normals[5] = c2;
    distances[5] = p * c2 + m_vSize.z;
    return 6;
  }
  if (!isLightBoxType(m_eLightType) && !isLightDirectionalType(m_eLightType)) return 0;
  const CVector axes[3] = {m_oMatrix.getBodyXAxisInInertialSpace(), m_oMatrix.getBodyYAxisInInertialSpace(), c2};
  const float halves[3] = {m_vHalfSize.x, m_vHalfSize.y, m_vHalfSize.z};
  for (int a = 0; a < 3; ++a) {
    normals[2 * a] = -axes[a];
    normals[2 * a + 1] = axes[a];
    distances[2 * a] = p * normals[2 * a] + halves[a];
    distances[2 * a + 1] = p * axes[a] + halves[a];
  }
  // The box type 8 is bounded like the directional light.
  if (isLightDirectionalType(m_eLightType) || m_eLightType == eLightTypeBoxPlain) {
    distances[4] = p * normals[4];
    distances[5] = p * c2 + m_vSize.z;
  }
  return 6;
}

// Describes the region as slabs, each a normal with a lowest and highest dot product. The plain
// types return without touching the volume, its slab count included, so a caller must not take
// that count as a result for them.
void CBasicLightInfo::getWorldSpaceClipVolume(CClipVolume* volume) const {
  const CVector& p = m_vPosition;
  const CVector c2 = m_oMatrix.getBodyZAxisInInertialSpace();
  if (m_eLightType == eLightTypeSpot) {
    CVector e[4];
    getSpotFarCorners(e);
    const CVector normals[4] = {computeNormal(p, e[3], e[1]), computeNormal(p, e[1], e[0]), computeNormal(p, e[0], e[2]),
                                computeNormal(p, e[2], e[3])};
    // For each side plane, a far corner on the opposite side. The pyramid reaches furthest from
    // the plane there, so its dot product is the slab's minimum, while the apex on the plane gives
    // the maximum.
    const int minimumCorner[4] = {0, 2, 3, 1};
    for (int i = 0; i < 4; ++i) {
      volume->m_slabs[i].vecNormal = normals[i];
      volume->m_slabs[i].fMax = p * normals[i];
      volume->m_slabs[i].fMin = e[minimumCorner[i]] * normals[i];
    }
    volume->m_slabs[4].vecNormal = c2;
    volume->m_slabs[4].fMin = p * c2 + m_fNearClip;
    volume->m_slabs[4].fMax = p * c2 + m_fFallOff;
    volume->m_nSlabs = 5;
    return;
  }
  const bool bBox = m_eLightType == eLightTypeOmni || m_eLightType == eLightTypeBoxPerspective ||
                    m_eLightType == eLightTypeFakeSpot;
  if (!bBox && !isLightDirectionalType(m_eLightType)) return;
  const CVector axes[3] = {m_oMatrix.getBodyXAxisInInertialSpace(), m_oMatrix.getBodyYAxisInInertialSpace(), c2};
  const float halves[3] = {m_vHalfSize.x, m_vHalfSize.y, m_vHalfSize.z};
  for (int a = 0; a < 3; ++a) {
    volume->m_slabs[a].vecNormal = axes[a];
    volume->m_slabs[a].fMin = p * axes[a] - halves[a];
    volume->m_slabs[a].fMax = p * axes[a] + halves[a];
  }
  if (!bBox) {
    // Directional regions start at the light's plane, so the centred z range set in the loop is
    // replaced.
    volume->m_slabs[2].fMin = p * c2;
    volume->m_slabs[2].fMax = p * c2 + m_vSize.z;
  }
  volume->m_nSlabs = 3;
}

// Multiplies a row vector by m_afWorldToLight. For types with a projection scale, x and y come out
// scaled while z stays in world units.
CVector CBasicLightInfo::toLightSpace(const CVector& q) const {
  const float(&W)[4][4] = m_afWorldToLight;
  return CVector(q.x * W[0][0] + q.y * W[1][0] + q.z * W[2][0] + W[3][0],
                 q.x * W[0][1] + q.y * W[1][1] + q.z * W[2][1] + W[3][1],
                 q.x * W[0][2] + q.y * W[1][2] + q.z * W[2][2] + W[3][2]);
}

// Sets one bit for each boundary the point is beyond; 0 means inside or on the edge. Bits 16 and
// 32 stand for near and far on a spot but for high and low z on the others, so codes can be
// combined only within one light.
int CBasicLightInfo::getLightSpaceCode(const CVector& l) const {
  int code = 0;
  if (isLightSpotType(m_eLightType)) {
    // The absolute value keeps the side tests sensible behind the light. At z = -5 and x = 0, a
    // plain comparison with z would set both x bits at once.
    const float az = std::fabs(l.z);
    if (l.z < m_fNearClip) code |= 16;
    if (l.z > m_fFallOff) code |= 32;
    if (l.x > az) code |= 1;
    if (l.x < -az) code |= 2;
    if (l.y > az) code |= 4;
    if (l.y < -az) code |= 8;
    return code;
  }
  if (l.x > m_vHalfSize.x) code |= 1;
  if (l.x < -m_vHalfSize.x) code |= 2;
  if (l.y > m_vHalfSize.y) code |= 4;
  if (l.y < -m_vHalfSize.y) code |= 8;
  if (isLightDirectionalType(m_eLightType)) {
    if (l.z > m_vSize.z) code |= 16;
    if (l.z < 0.0f) code |= 32;
  } else {
    if (l.z > m_vHalfSize.z) code |= 16;
    if (l.z < -m_vHalfSize.z) code |= 32;
  }
  return code;
}

// Tests the region's eight corners against the current camera. The light is rejected only if some
// clip bit is set for all eight; otherwise it counts as visible, which can include regions that
// merely pass near the view. It leaves CMini3D's origin at zero.
bool CBasicLightInfo::isVisible() const {
  if (m_eLightType < 0 || m_eLightType >= eLightTypeCount)
    GTFO("CBasicLightInfo::isVisible - Don't know how to handle light of type %d", static_cast<int>(m_eLightType));
  CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
  // The spot types test a frustum twice as wide as their world box's.
  const float scale = isLightSpotType(m_eLightType) ? m_vSize.z / m_vSize.x : 1.0f;
  const float aspect = isLightSpotType(m_eLightType) ? m_vSize.x / m_vSize.y : 1.0f;
  int mask = 0x3F;
  for (int k = 0; k < 8; ++k) {
    CVector local = getRegionCorner(k, scale);
    // getRegionCorner spreads x and y equally, so y is corrected here. A size of 64 by 32 has an
    // aspect of 2 and gets half the height.
    if (isLightSpotType(m_eLightType)) local.y /= aspect;
    const CVector world = m_vPosition + m_oMatrix.xformB2I(local);
    const float p[3] = {world.x, world.y, world.z};
    mask &= CMini3D::returnCode(p);
    if (mask == 0) return true;
  }
  return false;
}

// Gives a ranking value from the world box's radius and its centre's depth, not an area in pixels.
float CBasicLightInfo::getScreenArea() const {
  CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
  const float r = 0.5f * (m_oWorldBox.max - m_oWorldBox.min).length();
  const CVector centre = (m_oWorldBox.min + m_oWorldBox.max) * 0.5f;
  const float p[3] = {centre.x, centre.y, centre.z};
  const float z = CMini3D::rotateZ(p);
  if (r + z <= 1.0f) return 0.0f;
  const float area = 100.0f / (r + z);
  // The sum is above 1 here, so area is below 100 and a low priority light ends below -100, under
  // any normal light. A sum of 50 gives 2, or -198 with low priority.
  return m_nLowPriority ? area - 200.0f : area;
}

// ANDs the codes of the box's eight corners, so false means that all of them lie beyond one same
// boundary. True is cautious: a box may miss the light yet have no single boundary that separates
// them.
bool CBasicLightInfo::isBoxVisible(const CBoundingBox3D& box) const {
  if (m_eLightType < 0 || m_eLightType >= eLightTypeCount)
    GTFO("CBasicLightInfo::isBoxVisible - Unknown light type %d", static_cast<int>(m_eLightType));
  int mask = 0x3F;
  for (int k = 0; k < 8; ++k) {
    mask &= getLightSpaceCode(toLightSpace(box.corner(k)));
    if (mask == 0) return true;
  }
  return false;
}

bool CBasicLightInfo::isSphereVisible(const CVector& centre, float radius) const {
  if (m_eLightType < 0 || m_eLightType >= eLightTypeCount)
    GTFO("CBasicLightInfo::isSphereVisible - Unknown light type %d", static_cast<int>(m_eLightType));
  const CVector rel = centre - m_vPosition;
  // Uses m_oMatrix and not toLightSpace, because the scaled x and y there could not be compared
  // with a radius or half size in world units.
  const CVector l = m_oMatrix.xformI2B(rel);
  if (l.x + radius < -m_vHalfSize.x || l.x - radius > m_vHalfSize.x) return false;
  if (l.y + radius < -m_vHalfSize.y || l.y - radius > m_vHalfSize.y) return false;
  if (isLightBoxType(m_eLightType)) return !(l.z + radius < -m_vHalfSize.z || l.z - radius > m_vHalfSize.z);
  // A spot is tested as its enclosing box, not as a cone, so spheres beside the narrow end still
  // count as visible. Touching a limit counts too.
  if (isLightSpotType(m_eLightType)) return !(l.z + radius < m_fNearClip || l.z - radius > m_vSize.z);
  return !(l.z + radius < 0.0f || l.z - radius > m_vSize.z);
}

// Returns a strength from 0 to 1 at a world point. The perspective types multiply a distance fade
// by a fade away from the axis, directional regions are all or nothing, and omni lights fade
// linearly with distance.
float CBasicLightInfo::getStrengthBasedOnLinearFalloff(const CVector& q) const {
  const int type = m_eLightType;
  const float f = m_fFallOff;
  float s = 0.0f;
  if (isLightSpotType(type) || type == eLightTypeBoxPerspective || type == eLightTypeFakeSpot) {
    const float t = (m_vPosition - q).length() - m_fInnerFalloff;
    if (t < 0.0f) {
      s = 1.0f;
    } else {
      if (t > f) return 0.0f;
      // With no inner falloff this is a straight fade: at a falloff of 100 and a distance of 25 it
      // gives 0.75.
      if (f > m_fInnerFalloff) s = (f - t) / (f - m_fInnerFalloff);
      if (s <= 0.0f) return 0.0f;
    }
    const CVector l = toLightSpace(q);
    float z = l.z;
    if (z <= 0.0f) {
      // The box perspective type lights both directions along its axis, so a point behind it is
      // treated as its mirror image in front.
      if (type != eLightTypeBoxPerspective) return 0.0f;
      z = std::fabs(z);
      // A point in the light's own plane lies on no ray of its projection.
      if (z <= 0.0f) return 0.0f;
    }
    if (std::fabs(l.x) > z || std::fabs(l.y) > z) return 0.0f;
    // Light-space y carries the width's scale, and the aspect corrects it. With a spot of 64 by
    // 32, the top edge has y / z = 0.5, and an aspect of 2 brings v to 1, where the fade reaches
    // 0.
    const float u = l.x / z, v = m_fAspect * l.y / z;
    s *= 1.0f - std::min(1.0f, std::sqrt(u * u + v * v));
  } else if (isLightDirectionalType(type) || type == eLightTypeBoxPlain) {
    // A radius of 0 turns the sphere test into a point test. The point must also lie within the
    // falloff distance of m_vPosition.
    if ((m_vPosition - q).length() > f || !isSphereVisible(q, 0.0f)) return 0.0f;
    s = 1.0f;
  } else if (type == eLightTypeOmni || type == eLightTypeOmniPlain) {
    const float e = (q - m_vPosition).length();
    // Rejecting a falloff of zero or less here also protects the division below.
    if (e > f || f <= 0.0f) return 0.0f;
    s = e <= 0.0f ? 1.0f : 1.0f - e / f;
  }
  return std::clamp(s, 0.0f, 1.0f);
}

/*
 * Reads lighting probes from a stream, looks up the ambient colour of a direction on the CPU and
 * binds a probe's two cube textures for drawing. When a probe is missing or its cubes are not
 * loaded, select falls back on the black cube and the shared defaultEnvMap, which cacheStockCubes
 * has to cache beforehand. sampleAmbient reads texel memory itself, while select only hands
 * textures to CMini3D.
 */
#include "world/LightingProbe.h"

#include "core/StrList.h"
#include "core/String.h"
#include "io/FixBytes.h"
#include "render/Mini3D.h"
#include "render/TextureCache.h"

#include <cmath>
#include <cstring>

CLightingProbe::CLightingProbe()
    : m_vPosition(0.0f, 0.0f, 0.0f), m_oOrientation(0.0f, 0.0f, 0.0f), m_vDirection(0.0f, -1.0f, 0.0f),
      m_poAmbientData(nullptr), m_poEnvironmentData(nullptr) {}

namespace {

textureStruct defaultEnvironmentCube() {
  textureStruct handle;
  handle.setName("_default_env_cube.tga");
  return handle;
}

const int kProbeAmbientStage = 14;
const int kProbeEnvironmentStage = 2;
const int kProbeCubeClamp = 7;

bool readProbeVector(CInStream& stream, float* xyz) {
  for (int i = 0; i < 3; ++i)
    if (!readBinary(stream, &xyz[i])) return false;
  return true;
}

}  // namespace

textureStruct CLightingProbe::defaultEnvMap = defaultEnvironmentCube();

// The probe is reset first and the vectors are read into locals, so a failed read leaves position,
// orientation and direction at their defaults, whatever they held before.
bool CLightingProbe::loadBinary(CInStream& stream, String& error) {
  *this = CLightingProbe();
  float position[3], angles[3], direction[3];
  if (!readProbeVector(stream, position) || !readProbeVector(stream, angles) || !readProbeVector(stream, direction)) {
    error = "The file ends inside a lighting probe record";
    return false;
  }
  if (!m_oAmbientCube.loadBinary(stream, error) || !m_oEnvironmentCube.loadBinary(stream, error)) return false;
  m_vPosition = CVector(position[0], position[1], position[2]);
  m_oOrientation = CEulerAngles(angles[0], angles[1], angles[2]);
  m_vDirection = CVector(direction[0], direction[1], direction[2]);
  return true;
}

uint32_t CLightingProbe::sampleAmbient(const CVector& direction) const {
  // The texture calls take a non-const handle, so the const of this method is cast away for the
  // lookup.
  textureStruct* handle = const_cast<textureStruct*>(&m_oAmbientCube.m_oTexture);
  const uint8_t* texels = getRawTextureMemory(handle);
  SAPITextureFormat format;
  // The cube's size comes from its file: one too small for the 96 texels is not read.
  if (texels == nullptr || !CMini3D::getTextureFormat(handle, &format) ||
      format.getMemorySizeInBytes() < kAmbientCubeTexels * 4)
    return 0;
  float x = direction.x, y = direction.y, z = direction.z;
  const float length = std::sqrt(x * x + y * y + z * z);
  if (length > 0.0f) {
    x /= length;
    y /= length;
    z /= length;
  } else {
    x = y = z = 0.0f;
  }
  const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  int face;
  float s, t;
  if (ax >= ay && ax >= az) {
    face = x >= 0.0f ? 0 : 1;
    s = x >= 0.0f ? -z : z;
    t = y;
  } else if (ay >= az) {
    face = y >= 0.0f ? 2 : 3;
    s = x;
    t = y >= 0.0f ? -z : z;
  } else {
    face = z >= 0.0f ? 4 : 5;
    s = z >= 0.0f ? x : -x;
    t = y;
  }
  // s and t are the smaller components of a unit vector, at most about 0.707 in size, so the
  // scaled value runs from 0.59 to 3.41 and the index from 0 to 3. Straight up, (0, 1, 0), gives
  // face 2 with u = v = 2: texel 2 * 16 + 2 * 4 + 2 = 42, at byte 168.
  const int u = static_cast<int>(4.0f * (0.5f + 0.5f * s)) & 3;
  const int v = static_cast<int>(4.0f * (0.5f + 0.5f * t)) & 3;
  uint32_t texel;
  std::memcpy(&texel, texels + 4 * (face * 16 + v * 4 + u), sizeof texel);
  return texel;
}

bool CLightingProbe::cacheStockCubes(CStrList& errors, CStrList& warnings) {
  bool ok = true;
  DynamicString error;
  if (!CMini3D::cacheBlackCubeTexture(error, warnings)) {
    errors.add(error);
    ok = false;
  }
  // A failure of the black cube does not stop this one, so both errors reach the list in one pass.
  if (!CMini3D::isTextureInCache(&defaultEnvMap) && !CMini3D::cacheTexture(&defaultEnvMap, error, warnings)) {
    errors.add(error);
    ok = false;
  }
  return ok;
}

void CLightingProbe::select(CLightingProbe* probe) {
  if (probe != nullptr && CMini3D::isTextureLoaded(&probe->m_oAmbientCube.m_oTexture) &&
      CMini3D::isTextureLoaded(&probe->m_oEnvironmentCube.m_oTexture)) {
    CMini3D::texture(&probe->m_oAmbientCube.m_oTexture, kProbeAmbientStage);
    CMini3D::texture(&probe->m_oEnvironmentCube.m_oTexture, kProbeEnvironmentStage);
    CMini3D::setTextureClamp(kProbeCubeClamp, kProbeAmbientStage);
    CMini3D::setTextureClamp(kProbeCubeClamp, kProbeEnvironmentStage);
    return;
  }
  CMini3D::selectBlackCubeTexture(kProbeAmbientStage);
  CMini3D::texture(&defaultEnvMap, kProbeEnvironmentStage);
}

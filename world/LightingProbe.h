// A lighting probe: a point of the level with an ambient cube, which gives the ambient
// colour of a direction, and an environment cube for reflections. The cubes' data lies in
// the streamed block of the room that lists the probe, so both are usable only while that
// room is resident.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "world/StreamingTexture.h"

#include <cstdint>

class CInStream;
class CStrList;
class String;

class CLightingProbe {
 public:
  // The stored record: three vectors and two texture slots.
  static constexpr int kRecordBytes = 3 * 12 + 2 * static_cast<int>(sizeof(SStreamingTextureStored));

  // The ambient cube is six faces of 4 x 4 texels of 32 bits, face after face, row after
  // row.
  static constexpr int kAmbientCubeTexels = 6 * 4 * 4;
  // "_default_env_cube.tga": the reflection of a probe whose cubes are not resident.
  static textureStruct defaultEnvMap;

  CVector m_vPosition;  // first: the lighting passes read it as the probe's place
  CEulerAngles m_oOrientation;
  CVector m_vDirection;
  SStreamingTexture m_oAmbientCube;
  SStreamingTexture m_oEnvironmentCube;
  // Where each cube's data lies in the owning room's stream block while it is resident.
  const uint8_t* m_poAmbientData;
  const uint8_t* m_poEnvironmentData;

  // At the origin, unturned, looking down, with empty texture slots and black axes.
  CLightingProbe();
  // One probe record; false with the reason when it ends early (or a texture name has no
  // end). The data pointers are null afterwards.
  bool loadBinary(CInStream& stream, String& error);
  // Caches the ambient cube's header when it is named (the environment cube is cached with
  // its room's textures); false when that fails.
  bool cache(CStrList& errors, CStrList& warnings) { return m_oAmbientCube.cacheHeader(errors, warnings); }
  // The black cube and defaultEnvMap, each unless cached already, for a set with probes to
  // cache with them (select stops on an uncached one); false (the error added) when one
  // cannot be cached.
  static bool cacheStockCubes(CStrList& errors, CStrList& warnings);
  // Placed only when both cube textures are named.
  bool isPlaced() const { return m_oAmbientCube.isPresent() && m_oEnvironmentCube.isPresent(); }

  // The ambient cube's texel in the direction (0x00RRGGBB as the cube stores it): the face
  // of the unit direction's largest component (x before y before z on ties), the texel
  // from the raw components of the other two. 0 when the cube has no texel memory or holds
  // fewer than its 96 texels; a zero direction reads face 0.
  uint32_t sampleAmbient(const CVector& direction) const;
  // With both cubes loaded, the ambient cube on stage 14 and the environment cube on stage
  // 2, both clamped (mode 7); otherwise, and for a null probe, the black cube on stage 14
  // and the default environment map on stage 2, the clamp modes left alone.
  static void select(CLightingProbe* probe);
};

// A lighting probe: a point of the level with an ambient cube, which gives the ambient
// colour of a direction, and an environment cube for reflections. Until the cube textures
// are sampled on the host, the ambient is held as six colours seen along the world axes.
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
  enum EAxis { eAxisPosX, eAxisNegX, eAxisPosY, eAxisNegY, eAxisPosZ, eAxisNegZ, eAxisCount };
  // The stored record: three vectors and two texture slots.
  static constexpr int kRecordBytes = 3 * 12 + 2 * static_cast<int>(sizeof(SStreamingTextureStored));

  CVector m_vPosition;  // first: the lighting passes read it as the probe's place
  uint32_t m_anAxisColors[eAxisCount];  // 0x00RRGGBB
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
  // Placed only when both cube textures are named.
  bool isPlaced() const { return m_oAmbientCube.isPresent() && m_oEnvironmentCube.isPresent(); }

  // The ambient colour in the direction, packed 0x00RRGGBB: the axis colours weighted by
  // the squares of the unit direction's components. A zero direction gives the average of
  // the six.
  uint32_t sampleAmbient(const CVector& direction) const;
};

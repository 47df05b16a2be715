// Gives a lighting probe's cube slot a streamed cube texture with its data in memory, as
// a resident room's block would: a 4 x 4 cube of 32-bit texels (six faces, face after
// face, row after row), until removeProbeCube.
#pragma once

#include "core/Heap.h"
#include "core/StrList.h"
#include "core/String.h"
#include "render/APITexture.h"
#include "render/Mini3D.h"
#include "render/TextureCache.h"
#include "world/LightingProbe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

inline void giveProbeCube(SStreamingTexture& slot, const char* name, const uint32_t* texels, int size = 4) {
  slot.m_oTexture.setName(name);
  slot.m_oFormat = SAPITextureFormat{eTexTypeWiiCubeMap8888, size, size, 0, 0, 0.0f, 0};
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(CMini3D::cacheTextureHeader(&slot.m_oFormat, &slot.m_oTexture, error, warnings))
      << static_cast<const char*>(error);
  const int bytes = 6 * size * size * 4;
  uint8_t* data = static_cast<uint8_t*>(ourMemAlign2(64, bytes));
  std::memcpy(data, texels, static_cast<size_t>(bytes));
  CMini3D::loadStreamingTexture(&slot.m_oTexture, data);
}

// Every texel the same colour.
inline void giveProbeCubeColour(SStreamingTexture& slot, const char* name, uint32_t colour) {
  uint32_t texels[CLightingProbe::kAmbientCubeTexels];
  for (uint32_t& texel : texels) texel = colour;
  giveProbeCube(slot, name, texels);
}

inline void removeProbeCube(SStreamingTexture& slot) {
  if (slot.m_oTexture.getName()[0] == '\0') return;
  uint8_t* data = getRawTextureMemory(&slot.m_oTexture);
  if (data != nullptr) CMini3D::freeStreamingTexture(&slot.m_oTexture);
  ourFree(data);
  CMini3D::removeTextureFromCache(&slot.m_oTexture);
  slot.m_oTexture.setName("");
}

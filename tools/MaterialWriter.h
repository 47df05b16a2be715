// Writes material bodies (".mtb" files, "_mat" chunks and materials embedded in models),
// their texture transforms and the asset build dependency list that precedes both.
#pragma once
#include "tools/BinaryWriter.h"

#include <string>
#include <vector>

struct SWaveformWriterDesc {
  int version = 1;
  int type = 0;
  float bias = 0.0f, amplitude = 0.0f, frequency = 0.0f, phaseShift = 0.0f;
};

struct STransformWriterDesc {
  int version = 1;
  int flags = 0;
  // Animation, rotation, u scale, v scale, u translation, v translation.
  SWaveformWriterDesc controllers[6];
  int frameColumns = 1, frameRows = 1;
  int keyCount = -1;  // -1: the number of keys below
  std::vector<std::pair<int, float>> keys;
};

struct SMaterialWriterDesc {
  uint32_t version = 0x0006001A;
  std::vector<std::string> dependencies;  // names in the dependency list
  // Diffuse 0, specular 0, bump 0, diffuse 1, specular 1, bump 1, diffuse 2, specular 2,
  // bump 2, extra, sphere map: the file's order.
  std::string textures[11];
  int blendMode = 0;
  int textureClamp = 0;
  uint32_t flags = 0;
  uint32_t polyTypeBits = 6;
  float maxSpecularPower = 128.0f;
  float embossTexelOffset = 0.01f;
  uint32_t uvChannels = 0x29500;
  int alphaRef = 0;
  int alphaCompareFunc = 0;
  int blendType = 0;
  int cullMode = 0;
  uint32_t selfIlluminationColor = 0xFFFFFFFF;
  uint32_t cachedFlag = 1;
  STransformWriterDesc transform;
};

// The dependency list: a 16-byte header, entries of a name and 16 bytes, a zero byte, then
// zeros until the writer's size is a multiple of 4.
void writeDependencyList(CBinaryWriter& out, const std::vector<std::string>& names);
void writeTransform(CBinaryWriter& out, const STransformWriterDesc& transform);
// The body of a material from its version on; a file and a "_mat" chunk are just this.
void writeMaterialBody(CBinaryWriter& out, const SMaterialWriterDesc& material);
Bytes writeMaterial(const SMaterialWriterDesc& material);

// Writes the sky block of a level geometry set file: the layer count, per layer its kind
// and its blocks (common, position, model, spinning, world rotating, translating, fading,
// sizable, stars, as the kind has them), the moon direction and colour, and 50 sky groups.
// All numbers little-endian; names in fixed, zero-filled fields.
#pragma once
#include "tools/BinaryWriter.h"

#include <string>
#include <vector>

struct SSkyLayerDesc {
  int kind = 1;  // 1 dome, 2 billboard, 3 cloud, 4 star field, 5 model; others write no data
  std::string texture, material;
  float opacity = 1.0f, fogAmount = 0.0f;
  float position[3] = {0.0f, -1.0f, 0.0f};
  std::string model = "skydome01.smf";
  float spin[6] = {};               // start pitch, heading, bank; rates
  float rotating[7] = {};           // start angles, rates, distance
  float translating[7] = {};        // start position, velocity, wrap radius
  float fadeDistance = 1000.0f;
  float size[2] = {10.0f, 10.0f};
  int stars = 200;
};

struct SSkyBlockDesc {
  std::vector<SSkyLayerDesc> layers;
  int countOverride = -1;  // written in place of the number of layers when 0 or more
  float moonDir[3] = {0.0f, 1.0f, 0.0f};
  int moonColor[3] = {255, 255, 255};
  std::vector<int> groups = std::vector<int>(50, 0);  // fewer writes a short block
};

Bytes writeSkyBlock(const SSkyBlockDesc& desc);

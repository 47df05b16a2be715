/*
 * Packs a water description into the bytes of its file, and makes a description with a repeating
 * pattern to feed it.
 */
#include "tools/WaterWriter.h"

Bytes writeWaterFile(const SWaterFileDesc& desc) {
  CBinaryWriter out;
  out.putBytes(desc.magic.data(), desc.magic.size());
  out.put32(0);
  out.put32(0);
  out.put32(static_cast<uint32_t>(desc.frameCount));
  out.put32(static_cast<uint32_t>(desc.frameSize));
  out.putFloat(desc.scale);
  out.putBytes(desc.samples.data(), desc.samples.size());
  return out.bytes();
}

SWaterFileDesc patternWaterFile(int frameCount, int frameSize) {
  SWaterFileDesc desc;
  desc.frameCount = frameCount;
  desc.frameSize = frameSize;
  // Stored frame by frame, then row by row. Values stay within -25 to 24, so they fit a signed
  // byte: frame 1, row 2, column 3 gives 16 - 25 = -9.
  for (int f = 0; f < frameCount; ++f)
    for (int z = 0; z < frameSize; ++z)
      for (int x = 0; x < frameSize; ++x) desc.samples.push_back(static_cast<int8_t>((f * 7 + z * 3 + x) % 50 - 25));
  return desc;
}

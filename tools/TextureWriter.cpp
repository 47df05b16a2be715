/*
 * Serialises a texture description field by field and works out how long its payload must be. The
 * writer copies the payload as given without checking its length. textureFilePayloadBytes supplies
 * that length from type, size and mip count, and patternTextureFile uses it to build a description
 * ready for writeTextureFile.
 */
#include "tools/TextureWriter.h"

Bytes writeTextureFile(const STextureFileDesc& desc) {
  CBinaryWriter out;
  out.put32(desc.version);
  for (int i = 0; i < 16; ++i) out.put8(0);
  for (const std::string& name : desc.dependencies) {
    out.putString(name, 1);
    for (int i = 0; i < 16; ++i) out.put8(0);
  }
  out.put8(0);
  out.padTo(4);
  out.put32(static_cast<uint32_t>(desc.type));
  out.put32(static_cast<uint32_t>(desc.width));
  out.put32(static_cast<uint32_t>(desc.height));
  out.put32(static_cast<uint32_t>(desc.transparency));
  out.put32(static_cast<uint32_t>(desc.mipCount));
  out.putFloat(desc.carriedFloat);
  out.put32(desc.carriedWord);
  out.putBytes(desc.payload);
  return out.bytes();
}

namespace {

int64_t levelTexels(int width, int height, int level) {
  return static_cast<int64_t>(width >> level) * (height >> level);
}

}  // namespace

int64_t textureFilePayloadBytes(int type, int width, int height, int mipCount) {
  int64_t chain = 0, blocks8 = 0, quarterChain = static_cast<int64_t>(width) * height, quarterSum = 0;
  // The bound is inclusive because mipCount counts the levels after the first: 0 still sums one
  // level.
  for (int l = 0; l <= mipCount; ++l) {
    chain += levelTexels(width, height, l);
    int64_t across = (width >> l) / 4, down = (height >> l) / 4;
    // At least one 8-byte block each way, so the 2 by 2 level of an 8 by 8 image still takes 8
    // bytes.
    blocks8 += (across < 1 ? 1 : across) * (down < 1 ? 1 : down) * 8;
    quarterSum += quarterChain;
    // Quartered as a whole, not side by side: 8 by 2 gives 16, 4, 1 here, but levelTexels gives
    // 16, 4, 0.
    quarterChain >>= 2;
  }
  int64_t halves = 0, doubles = 0, quads = 0;
  for (int l = 0; l <= mipCount; ++l) {
    halves += levelTexels(width, height, l) / 2;
    doubles += levelTexels(width, height, l) * 2;
    quads += levelTexels(width, height, l) * 4;
  }
  switch (type) {
    case 1: return 768 + chain;
    case 8: return 1024 + chain;
    case 2: return 768 + 2 * chain;
    case 3: return quarterSum * 4;
    case 24: case 53: return quarterSum * 4 * 6;
    case 47: return quarterSum * 2;
    case 43: return blocks8;
    case 23: case 50: return blocks8 * 2;
    case 18: case 19: return 512 + chain;
    case 42: return 32 + halves;
    case 11: return halves;
    case 17: return quads;
    case 56: return chain;
    case 59: return doubles;
    default: return 0;
  }
}

STextureFileDesc patternTextureFile(int type, int width, int height, int mipCount) {
  STextureFileDesc desc;
  desc.type = type;
  desc.width = width;
  desc.height = height;
  desc.mipCount = mipCount;
  const int64_t bytes = textureFilePayloadBytes(type, width, height, mipCount);
  desc.payload.resize(static_cast<size_t>(bytes));
  // 251 shares no factor with powers of two, so byte 256 holds 5 and not 0 again.
  for (int64_t i = 0; i < bytes; ++i) desc.payload[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 251);
  return desc;
}

/*
 * Joins packets end to end, then aligned textures, into one block, and makes a counting byte
 * pattern for textures.
 */
#include "tools/RoomStreamWriter.h"

namespace {

// A 70-byte block with unit 64 grows to 128; one already on a multiple is left alone.
void padRoomStreamBlock(Bytes& block, size_t unit) {
  while (block.size() % unit != 0) block.push_back(0xCD);
}

}  // namespace

Bytes writeRoomStreamBlock(const std::vector<Bytes>& packets, const std::vector<Bytes>& textures) {
  Bytes block;
  for (const Bytes& packet : packets) block.insert(block.end(), packet.begin(), packet.end());
  for (const Bytes& texture : textures) {
    padRoomStreamBlock(block, 64);
    block.insert(block.end(), texture.begin(), texture.end());
  }
  padRoomStreamBlock(block, 32);
  return block;
}

Bytes roomStreamTextureData(int size, uint8_t seed) {
  Bytes data(static_cast<size_t>(size > 0 ? size : 0));
  // The cast wraps past 255: seed 254 gives 254, 255, 0, 1.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(seed + i);
  return data;
}

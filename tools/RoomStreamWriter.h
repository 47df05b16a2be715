// The streamed block of one room, as the set file stores it at the room's stream offset:
// the packet data of each render part back to back, then each texture's data from the
// next multiple of 64 bytes of the block (lightmap, streaming textures, then the probes'
// ambient and environment cubes, in the room's order), then filler to a multiple of 32.
// Filler bytes are written as 0xCD so that a reader that lands on them sees no data.
#pragma once

#include "tools/BinaryWriter.h"

#include <vector>

Bytes writeRoomStreamBlock(const std::vector<Bytes>& packets, const std::vector<Bytes>& textures);
// Texture data of the given size with every byte the seed plus its offset.
Bytes roomStreamTextureData(int size, uint8_t seed);

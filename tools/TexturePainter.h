// Paints the sample disc's textures from short readable recipes: a base colour, then
// layers of noise, bricks, cobbles, planks, borders, braces, bands, clouds and light, each
// deterministic from its seed. The image is stored as the graphics processor's 32-bit
// texels (4 by 4 tiles of alpha and red, then green and blue) with a box-filtered mip
// chain, the payload of a type-17 texture file.
#pragma once
#include "tools/BinaryWriter.h"

#include <cstdint>
#include <string>
#include <vector>

struct STextureImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows from the top, 4 bytes a texel

  STextureImage(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 255) {}
  uint8_t* at(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// One recipe line: the keyword and its words. False when the keyword is unknown or its
// words do not read. Colours are hex RRGGBB or RRGGBBAA.
//   colour <c>                              every texel
//   noise <amount> <cell> <seed>            brightness varied by up to amount (0-255)
//   bricks <rows> <columns> <mortar> <c> <seed>   staggered bricks, mortar lines <mortar> texels wide
//   cobbles <cells> <mortar> <c> <seed>     rounded stones in a cells-by-cells jittered grid
//   planks <count> <gap> <c> <seed>         horizontal boards with grain
//   border <width> <c>                      a frame round the edge
//   brace <width> <c>                       a diagonal from the bottom left to the top right
//   bands <c> <from> <to> [<from> <to>...]  horizontal stripes between fractions of the height
//   columns <c> <from> <to> [<from> <to>...]  vertical stripes between fractions of the width
//   clouds <coverage> <seed>                white clouds: alpha from layered noise, clear at the edges
//   glow <frames> <core> <halo> <seed>      frames side by side, each a spark of light (core, rays,
//                                           halo) fading to clear black, varied frame to frame
//   ridge <core> <halo>                     light across the width, brightest in the middle
//                                           column, clear black at the sides; rows alike
//   spot <c> <inner>                        a round spot touching the edges: c out to the inner
//                                           fraction of its radius (below 1), fading smoothly
//                                           to clear at the rim; clear outside
bool paintTextureLine(STextureImage& image, const std::string& keyword, const std::vector<std::string>& words);

// The 32-bit tiled texels of the image and mipCount halvings of it, level after level.
Bytes encodeTextureRGBA8(const STextureImage& image, int mipCount);
// A colour word; false unless it is 6 or 8 hex digits.
bool readTextureColour(const std::string& word, uint32_t* rgba);

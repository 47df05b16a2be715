/*
 * Paints procedural textures one command at a time and encodes an image as tiled RGBA8 with its
 * smaller levels. paintTextureLine checks a keyword and its words, then changes the image in
 * place, so the order of commands matters: noise, bricks, cobbles and planks brighten or darken
 * the colour already there, while clouds, glow, ridge and spot replace the texels they cover.
 * Variation comes from paintHash and the command's seed, so the same commands on the same image
 * repeat the same picture. encodeTextureRGBA8 leaves its input alone and builds each smaller level
 * from the one before.
 */
#include "tools/TexturePainter.h"

#include <cmath>
#include <cstdlib>

namespace {

// A hash of integer coordinates and a seed into 0..1, the same on every machine.
float paintHash(int x, int y, int seed) {
  // The arithmetic stays unsigned because its overflow wraps by definition, where signed overflow
  // would be undefined.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // Only the low 24 bits are kept: a float holds them exactly, and dividing by their maximum makes
  // both 0 and 1 reachable.
  return static_cast<float>(h & 0xFFFFFF) / 16777215.0f;
}

// Maps 0 to 0 and 1 to 1 with zero slope at both ends, so neighbouring noise cells join without a
// crease; 0.25 becomes 0.15625.
float paintSmooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Value noise of period `period` cells across an image side, wrapping so that the texture
// tiles without a seam.
float paintValueNoise(float x, float y, int period, int seed) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = paintSmooth(x - x0), fy = paintSmooth(y - y0);
  auto corner = [&](int cx, int cy) {
    // Adding the period before the second remainder brings negative cells into range: with period
    // 6, cell -1 becomes 5 and cell 6 becomes 0, which is what joins opposite edges.
    return paintHash(((cx % period) + period) % period, ((cy % period) + period) % period, seed);
  };
  const float top = corner(x0, y0) + (corner(x0 + 1, y0) - corner(x0, y0)) * fx;
  const float bottom = corner(x0, y0 + 1) + (corner(x0 + 1, y0 + 1) - corner(x0, y0 + 1)) * fx;
  return top + (bottom - top) * fy;
}

// Three octaves from `cells` cells across the image, in 0..1.
float paintLayeredNoise(const STextureImage& image, int x, int y, int cells, int seed) {
  float sum = 0.0f, weight = 0.0f, amplitude = 1.0f;
  for (int octave = 0; octave < 3; ++octave) {
    // The period doubles as the amplitude halves, so 4 cells give periods 4, 8 and 16 with weights
    // 1, 0.5 and 0.25. Dividing by their sum, 1.75, brings the result back into 0..1.
    const int period = cells << octave;
    sum += amplitude * paintValueNoise(static_cast<float>(x) * period / image.width,
                                       static_cast<float>(y) * period / image.height, period, seed + octave);
    weight += amplitude;
    amplitude *= 0.5f;
  }
  return sum / weight;
}

// Values are limited before the cast, since converting an out-of-range float to a byte is
// undefined; the added 0.5 rounds to nearest.
uint8_t paintClamp(float value) { return static_cast<uint8_t>(value < 0.0f ? 0 : (value > 255.0f ? 255 : value + 0.5f)); }

void paintTexel(uint8_t* texel, uint32_t rgba) {
  // Colours are packed with red in the top byte and alpha in the lowest, so the shifts 24, 16, 8
  // and 0 give the texel's order red, green, blue, alpha.
  for (int c = 0; c < 4; ++c) texel[c] = static_cast<uint8_t>(rgba >> (24 - 8 * c));
}

// Alpha is left alone; the amount may be negative to darken.
void paintBrighten(uint8_t* texel, float amount) {
  for (int c = 0; c < 3; ++c) texel[c] = paintClamp(texel[c] + amount);
}

bool readPaintInt(const std::string& word, int* value) {
  char* end = nullptr;
  const long parsed = std::strtol(word.c_str(), &end, 10);
  // The whole word must be a number from 0 to 100000, so "12x" is refused, and value is left
  // untouched on refusal. The upper limit also keeps later products such as the octave periods
  // within an int.
  if (word.empty() || *end != '\0' || parsed < 0 || parsed > 100000) return false;
  *value = static_cast<int>(parsed);
  return true;
}

// The value is stored even when the word is refused, so callers must go by the result.
// Not-a-number fails both comparisons and is refused.
bool readPaintFraction(const std::string& word, float* value) {
  char* end = nullptr;
  *value = std::strtof(word.c_str(), &end);
  return !word.empty() && *end == '\0' && *value >= 0.0f && *value <= 1.0f;
}

// Whether (x, y) lies within `width` texels of a mortar line of a grid of rows, with each
// row's joints shifted by half a brick on odd rows.
int paintPart(int side, int count) { return side / count > 0 ? side / count : 1; }

// Mortar takes the first texels of each brick cell, at its low x and low y sides. With a 64 by 64
// image, 4 rows, 4 columns and width 2, rows 16 and 17 are mortar, and so are columns 8 and 9 in
// the odd row 1, where the shift of 8 turns them into 16 and 17.
bool inBrickMortar(const STextureImage& image, int x, int y, int rows, int columns, int width) {
  const int brickHeight = paintPart(image.height, rows), brickWidth = paintPart(image.width, columns);
  const int row = y / brickHeight;
  const int shifted = (x + (row % 2 ? brickWidth / 2 : 0)) % image.width;
  return y % brickHeight < width || shifted % brickWidth < width;
}

void paintBricks(STextureImage& image, int rows, int columns, int mortar, uint32_t mortarColour, int seed) {
  const int brickHeight = paintPart(image.height, rows), brickWidth = paintPart(image.width, columns);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      uint8_t* texel = image.at(x, y);
      if (inBrickMortar(image, x, y, rows, columns, mortar)) {
        paintTexel(texel, mortarColour);
        continue;
      }
      const int row = y / brickHeight;
      // Must use the same shift as inBrickMortar, or the tone would change inside a brick. The
      // wrap gives one tone to a brick split by the image edge: at width 64 with 4 columns, x 60
      // and x 0 in an odd row are both column 0. The tone shifts by at most 25 either way.
      const int column = ((x + (row % 2 ? brickWidth / 2 : 0)) % image.width) / brickWidth;
      paintBrighten(texel, (paintHash(column, row, seed) - 0.5f) * 50.0f);
    }
}

// Cobbles: each texel belongs to the nearest of a jittered grid of centres; the gap
// between the nearest two centres decides the mortar, the distance a rounded shading.
void paintCobbles(STextureImage& image, int cells, int mortar, uint32_t mortarColour, int seed) {
  const float cellWidth = static_cast<float>(image.width) / cells, cellHeight = static_cast<float>(image.height) / cells;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const int cx = static_cast<int>(x / cellWidth), cy = static_cast<int>(y / cellHeight);
      float best = 1e30f, second = 1e30f;
      int bestCell = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int gx = cx + dx, gy = cy + dy;
          // The random offset is looked up by the wrapped cell but the position uses the unwrapped
          // one, so a cobble crossing the image edge continues on the opposite side. Centres stay
          // between 0.2 and 0.8 of their cell.
          const int wx = ((gx % cells) + cells) % cells, wy = ((gy % cells) + cells) % cells;
          const float px = (gx + 0.2f + 0.6f * paintHash(wx, wy, seed)) * cellWidth;
          const float py = (gy + 0.2f + 0.6f * paintHash(wx, wy, seed + 7)) * cellHeight;
          const float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
          if (d < best) {
            // The old nearest distance must move to second before it is overwritten, or the gap
            // between the two would be wrong.
            second = best;
            best = d;
            bestCell = wy * cells + wx;
          } else if (d < second) {
            second = d;
          }
        }
      uint8_t* texel = image.at(x, y);
      // The two distances are equal midway between two centres. One texel along the line joining
      // them changes the difference by 2, so the joint there is about mortar texels wide, and
      // wider elsewhere.
      if (second - best < static_cast<float>(mortar)) {
        paintTexel(texel, mortarColour);
        continue;
      }
      // The rim is 1 at the centre and 0.5 half a cell away, which adds 20 and 0 to the
      // brightness; further out the stone darkens.
      const float rim = 1.0f - best / cellWidth;
      paintBrighten(texel, (paintHash(bestCell, 0, seed + 3) - 0.5f) * 60.0f + (rim - 0.5f) * 40.0f);
    }
}

// Boards run along x, each starting with its gap rows. The grain uses 24 noise cells down the
// image against 2 across, which draws it out along the board, and adding the board's number to the
// seed gives neighbours different grain.
void paintPlanks(STextureImage& image, int count, int gap, uint32_t gapColour, int seed) {
  const int plankHeight = paintPart(image.height, count);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      uint8_t* texel = image.at(x, y);
      const int plank = y / plankHeight;
      if (y % plankHeight < gap) {
        paintTexel(texel, gapColour);
        continue;
      }
      // Grain: stretched noise along the board.
      const float grain = paintValueNoise(x * 2.0f / image.width, y * 24.0f / image.height, 2, seed + plank) - 0.5f;
      paintBrighten(texel, grain * 50.0f + (paintHash(plank, 0, seed) - 0.5f) * 30.0f);
    }
}

void paintBorder(STextureImage& image, int width, uint32_t colour) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (x < width || y < width || x >= image.width - width || y >= image.height - width)
        paintTexel(image.at(x, y), colour);
}

// Draws the diagonal from the first column at the last row to the last column at the first row. In
// a square image the distance to that line is the scaled difference times 0.7071, so the test
// accepts half the width on each side.
void paintBrace(STextureImage& image, int width, uint32_t colour) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const float along = static_cast<float>(x) / image.width - (1.0f - static_cast<float>(y) / image.height);
      if (std::fabs(along) * image.width < width * 0.7071f) paintTexel(image.at(x, y), colour);
    }
}

void paintClouds(STextureImage& image, float coverage, int seed) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const float n = paintLayeredNoise(image, x, y, 6, seed);
      // Coverage sets the threshold and 0.25 the softness: with coverage 0.5, noise of 0.5 is
      // clear, 0.625 half opaque and 0.75 or more fully opaque.
      float alpha = (n - (1.0f - coverage)) / 0.25f;
      alpha = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
      // Clear toward the edges, so that the layer's quad shows no border.
      const float u = static_cast<float>(x) / image.width, v = static_cast<float>(y) / image.height;
      // The fade spans the outer fifth of each side and takes the nearest edge.
      const float edge = std::fmin(std::fmin(u, 1.0f - u), std::fmin(v, 1.0f - v)) / 0.2f;
      alpha *= edge < 1.0f ? paintSmooth(edge) : 1.0f;
      uint8_t* texel = image.at(x, y);
      texel[0] = texel[1] = texel[2] = 255;
      texel[3] = paintClamp(alpha * 255.0f);
    }
}

// A texel of additive light: the colour scaled by the intensity, alpha the intensity, so
// that where the light ends nothing is added, whichever blend draws it.
void paintLight(uint8_t* texel, uint32_t core, uint32_t halo, float coreWeight, float haloWeight) {
  for (int c = 0; c < 3; ++c) {
    // Each channel is a weighted sum of both colours and may exceed 255, which paintClamp cuts. A
    // halo channel of 0x80 at weight 0.5 with no core gives 64.
    const float lit = ((core >> (24 - 8 * c)) & 0xFF) * coreWeight + ((halo >> (24 - 8 * c)) & 0xFF) * haloWeight;
    texel[c] = paintClamp(lit);
  }
  texel[3] = paintClamp(255.0f * std::fmin(1.0f, coreWeight + haloWeight));
}

// Frames side by side, each a spark: a hot core with four thin rays in a dimmer halo that
// fades to nothing before the frame's edge. The core's size, the rays' turn and the
// brightness change from frame to frame, so that a particle stepping through the frames
// flickers.
void paintGlow(STextureImage& image, int frames, uint32_t core, uint32_t halo, int seed) {
  // The frame count must be from 1 to the image's width, which paintTextureLine checks; otherwise
  // this divides by zero or gives frames without columns.
  const int frameWidth = image.width / frames;
  for (int f = 0; f < frames; ++f) {
    const float coreRadius = 0.18f + 0.14f * paintHash(f, 0, seed);
    const float turn = 0.785398f * paintHash(f, 1, seed);
    const float brightness = 0.75f + 0.25f * paintHash(f, 2, seed);
    const float c = std::cos(turn), s = std::sin(turn);
    for (int y = 0; y < image.height; ++y)
      for (int x = f * frameWidth; x < (f + 1) * frameWidth; ++x) {
        // The half texel samples at the texel's centre, and u and v run from -1 to 1 within each
        // frame, so a frame that is not square gets a stretched spark.
        const float u = (x - f * frameWidth + 0.5f) / frameWidth * 2.0f - 1.0f;
        const float v = (y + 0.5f) / image.height * 2.0f - 1.0f;
        const float r = std::sqrt(u * u + v * v);
        // These are the distances along the two turned axes. A ray shows where either is under
        // 0.1, so two crossing lines make the four rays.
        const float along = std::fabs(u * c + v * s), across = std::fabs(v * c - u * s);
        const float rays = std::fmax(0.0f, 1.0f - r) * std::fmax(std::fmax(0.0f, 1.0f - across * 10.0f),
                                                                std::fmax(0.0f, 1.0f - along * 10.0f));
        // The factor 1.5 with the cap gives the core a flat top: it stays full out to a third of
        // its radius, then falls to nothing at the radius, leaving the rays.
        const float coreWeight = brightness * std::fmin(1.0f, std::fmax(0.0f, 1.0f - r / coreRadius) * 1.5f + rays);
        const float fall = std::fmax(0.0f, 1.0f - r);
        paintLight(image.at(x, y), core, halo, coreWeight, brightness * fall * fall);
      }
  }
}

// The cross-section of a ribbon: the core colour along the middle column, the halo toward
// the sides, nothing at the left and right edges; every row the same.
void paintRidge(STextureImage& image, uint32_t core, uint32_t halo) {
  for (int x = 0; x < image.width; ++x) {
    const float u = std::fabs((x + 0.5f) / image.width * 2.0f - 1.0f);
    // The core ends a quarter of the way from the middle to the side, while the halo falls as a
    // square; at u 0.5 the core is 0 and the halo 0.25.
    const float coreWeight = std::fmax(0.0f, 1.0f - u * 4.0f);
    const float haloWeight = (1.0f - u) * (1.0f - u);
    for (int y = 0; y < image.height; ++y) paintLight(image.at(x, y), core, halo, coreWeight, haloWeight);
  }
}

// A round spot in the middle of the image, touching its edges: the colour at its own alpha
// out to `inner` of the radius, then fading smoothly to clear at the rim; clear outside.
// Every texel keeps the colour, so that filtering at the edge blends in no other.
void paintSpot(STextureImage& image, uint32_t colour, float inner) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const float u = (x + 0.5f) / image.width * 2.0f - 1.0f;
      const float v = (y + 0.5f) / image.height * 2.0f - 1.0f;
      const float r = std::sqrt(u * u + v * v);
      // Testing the inner radius first avoids the division for the solid part; inner must be below
      // 1, as paintTextureLine requires. With inner 0.5, a radius of 0.75 gives half the colour's
      // alpha.
      const float fade = r <= inner ? 1.0f : r >= 1.0f ? 0.0f : paintSmooth((1.0f - r) / (1.0f - inner));
      uint8_t* texel = image.at(x, y);
      paintTexel(texel, colour);
      texel[3] = paintClamp((colour & 0xFF) * fade);
    }
}

}  // namespace

// Six hex digits are red, green and blue with full alpha added, so "FF8000" becomes 0xFF8000FF;
// eight digits carry their own alpha. The output is untouched on refusal.
bool readTextureColour(const std::string& word, uint32_t* rgba) {
  if (word.size() != 6 && word.size() != 8) return false;
  char* end = nullptr;
  const unsigned long value = std::strtoul(word.c_str(), &end, 16);
  if (*end != '\0') return false;
  *rgba = word.size() == 6 ? static_cast<uint32_t>(value << 8 | 0xFF) : static_cast<uint32_t>(value);
  return true;
}

// Returns false for an unknown keyword, a wrong number of words or a word that does not parse.
// Each condition tests the word count before indexing, and painting starts after the words are
// accepted, except in bands and columns, which go pair by pair.
bool paintTextureLine(STextureImage& image, const std::string& keyword, const std::vector<std::string>& w) {
  uint32_t colour = 0;
  int a = 0, b = 0, c = 0, seed = 0;
  if (keyword == "colour" && w.size() == 1 && readTextureColour(w[0], &colour)) {
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) paintTexel(image.at(x, y), colour);
    return true;
  }
  if (keyword == "noise" && w.size() == 3 && readPaintInt(w[0], &a) && readPaintInt(w[1], &b) && b >= 1 &&
      readPaintInt(w[2], &seed)) {
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        paintBrighten(image.at(x, y), (paintLayeredNoise(image, x, y, b, seed) - 0.5f) * 2.0f * a);
    return true;
  }
  if (keyword == "bricks" && w.size() == 5 && readPaintInt(w[0], &a) && a >= 1 && readPaintInt(w[1], &b) && b >= 1 &&
      readPaintInt(w[2], &c) && readTextureColour(w[3], &colour) && readPaintInt(w[4], &seed)) {
    paintBricks(image, a, b, c, colour, seed);
    return true;
  }
  if (keyword == "cobbles" && w.size() == 4 && readPaintInt(w[0], &a) && a >= 1 && readPaintInt(w[1], &b) &&
      readTextureColour(w[2], &colour) && readPaintInt(w[3], &seed)) {
    paintCobbles(image, a, b, colour, seed);
    return true;
  }
  if (keyword == "planks" && w.size() == 4 && readPaintInt(w[0], &a) && a >= 1 && readPaintInt(w[1], &b) &&
      readTextureColour(w[2], &colour) && readPaintInt(w[3], &seed)) {
    paintPlanks(image, a, b, colour, seed);
    return true;
  }
  if ((keyword == "border" || keyword == "brace") && w.size() == 2 && readPaintInt(w[0], &a) &&
      readTextureColour(w[1], &colour)) {
    if (keyword == "border") paintBorder(image, a, colour);
    else paintBrace(image, a, colour);
    return true;
  }
  const bool columns = keyword == "columns";
  // One colour and one or more from-to pairs always make an odd number of words.
  if ((keyword == "bands" || columns) && w.size() >= 3 && w.size() % 2 == 1 && readTextureColour(w[0], &colour)) {
    const int across = columns ? image.width : image.height;
    const int along = columns ? image.height : image.width;
    for (size_t i = 1; i < w.size(); i += 2) {
      float from = 0.0f, to = 0.0f;
      if (!readPaintFraction(w[i], &from) || !readPaintFraction(w[i + 1], &to)) return false;
      // The end is exclusive, so bands sharing a fraction meet without overlap: 0.25 to 0.5 of 64
      // texels covers 16 to 31. Pairs before a refused one are already painted.
      for (int a = static_cast<int>(from * across); a < static_cast<int>(to * across); ++a)
        for (int b = 0; b < along; ++b) paintTexel(columns ? image.at(a, b) : image.at(b, a), colour);
    }
    return true;
  }
  uint32_t halo = 0;
  if (keyword == "glow" && w.size() == 4 && readPaintInt(w[0], &a) && a >= 1 && a <= image.width &&
      readTextureColour(w[1], &colour) && readTextureColour(w[2], &halo) && readPaintInt(w[3], &seed)) {
    paintGlow(image, a, colour, halo, seed);
    return true;
  }
  if (keyword == "ridge" && w.size() == 2 && readTextureColour(w[0], &colour) && readTextureColour(w[1], &halo)) {
    paintRidge(image, colour, halo);
    return true;
  }
  float fraction = 0.0f;
  if (keyword == "spot" && w.size() == 2 && readTextureColour(w[0], &colour) && readPaintFraction(w[1], &fraction) &&
      fraction < 1.0f) {
    paintSpot(image, colour, fraction);
    return true;
  }
  float coverage = 0.0f;
  if (keyword == "clouds" && w.size() == 2 && readPaintFraction(w[0], &coverage) && readPaintInt(w[1], &seed)) {
    paintClouds(image, coverage, seed);
    return true;
  }
  return false;
}

// mipCount is the number of levels after the full-size one, so 0 writes a single level. An 8 by 8
// image with one more level gives four tiles and then one, 320 bytes.
Bytes encodeTextureRGBA8(const STextureImage& image, int mipCount) {
  Bytes out;
  STextureImage level = image;
  for (int l = 0; l <= mipCount; ++l) {
    const int tilesAcross = (level.width + 3) / 4, tilesDown = (level.height + 3) / 4;
    for (int ty = 0; ty < tilesDown; ++ty)
      for (int tx = 0; tx < tilesAcross; ++tx) {
        uint8_t tile[64] = {};
        for (int i = 0; i < 16; ++i) {
          const int x = tx * 4 + i % 4, y = ty * 4 + i / 4;
          // Sides are rounded up to whole tiles of 4 by 4 texels; places outside the image keep
          // the zeros the tile started with.
          if (x >= level.width || y >= level.height) continue;
          const uint8_t* texel = level.at(x, y);
          // The tile's first 32 bytes hold alpha and red pairs, the last 32 green and blue pairs.
          // Texel 5, at column 1 and row 1, goes to bytes 10, 11, 42 and 43.
          tile[2 * i] = texel[3];
          tile[2 * i + 1] = texel[0];
          tile[32 + 2 * i] = texel[1];
          tile[32 + 2 * i + 1] = texel[2];
        }
        out.insert(out.end(), tile, tile + 64);
      }
    if (l == mipCount) break;
    // Each side halves separately and stops at 1, so a long image goes on shrinking in one
    // direction.
    STextureImage half(level.width > 1 ? level.width / 2 : 1, level.height > 1 ? level.height / 2 : 1);
    for (int y = 0; y < half.height; ++y)
      for (int x = 0; x < half.width; ++x)
        for (int ch = 0; ch < 4; ++ch) {
          int sum = 0;
          for (int k = 0; k < 4; ++k) {
            // The remainder matters once a side is 1 texel: the second sample would lie outside
            // and reads the same texel again.
            const int sx = (2 * x + k % 2) % level.width, sy = (2 * y + k / 2) % level.height;
            sum += level.at(sx, sy)[ch];
          }
          // Adding 2 before dividing by 4 rounds to nearest, so a sum of 10 gives 3.
          half.at(x, y)[ch] = static_cast<uint8_t>((sum + 2) / 4);
        }
    level = half;
  }
  return out;
}

// The command encoding of a display list, as the graphics processor reads it: a no-op
// byte, or a draw (primitive and vertex format in one byte, a big-endian vertex count,
// then the vertices). GXCallDisplayList walks a list with it before drawing, and a loader
// that keeps lists to draw later walks them with it too, so that a list refused at the
// draw is refused, with its file, when it is loaded.
#pragma once

#include "sdk/gx/GX.h"

#include <cstdint>
#include <cstdio>

namespace gxlist {

// The primitives the processor holds the most of in one list.
const int kMaxDraws = 64;

struct SDraw {
  uint8_t nPrimitive;
  uint8_t nFormat;
  uint16_t nCount;
};

enum EFault {
  kFaultNone = 0,
  kFaultBadCommand,    // an unknown command byte, or a draw whose header is cut off
  kFaultVertexFormat,  // the vertex size callback refused the format (it reported why)
  kFaultCount,         // a vertex count the primitive cannot take
  kFaultPastEnd,       // the vertices run past the end of the list
  kFaultTooManyDraws
};

struct SWalk {
  EFault eFault = kFaultNone;
  int nAt = 0;          // the byte of the command at fault
  uint8_t nOpcode = 0;  // its command byte
  SDraw oDraw{};        // and, for a draw, what it declares
  int nVertexBytes = 0;
};

inline bool primitiveKnown(uint8_t primitive) {
  switch (primitive) {
    case GX_QUADS: case GX_TRIANGLES: case GX_TRIANGLESTRIP: case GX_TRIANGLEFAN:
    case GX_LINES: case GX_LINESTRIP: case GX_POINTS:
      return true;
    default:
      return false;
  }
}

inline const char* primitiveName(uint8_t primitive) {
  switch (primitive) {
    case GX_QUADS: return "quads";
    case GX_TRIANGLES: return "triangles";
    case GX_TRIANGLESTRIP: return "triangle strip";
    case GX_TRIANGLEFAN: return "triangle fan";
    case GX_LINES: return "lines";
    case GX_LINESTRIP: return "line strip";
    default: return "points";
  }
}

// Bytes of one component of an attribute sent directly: colours by their colour type
// (RGB565 .. RGBA8), the rest by their component type (U8 .. F32).
inline int componentBytes(GXAttr attr, uint8_t type) {
  if (attr == GX_VA_CLR0 || attr == GX_VA_CLR1) {
    static const int s_anColour[] = {2, 3, 4, 2, 3, 4};
    return type < 6 ? s_anColour[type] : 4;
  }
  static const int s_anSize[] = {1, 1, 2, 2, 4};
  return type < 5 ? s_anSize[type] : 4;
}

// Bytes of one attribute sent directly, in a format of that component count and type.
inline int directAttributeBytes(GXAttr attr, uint8_t count, uint8_t type) {
  const int size = componentBytes(attr, type);
  switch (attr) {
    case GX_VA_POS: return (count == GX_POS_XY ? 2 : 3) * size;
    case GX_VA_NRM: return 3 * size;
    case GX_VA_NBT: return 9 * size;
    case GX_VA_CLR0: case GX_VA_CLR1: return size;
    default: return (count == GX_TEX_S ? 1 : 2) * size;
  }
}

// The vertex count a primitive accepts.
inline bool countFits(uint8_t primitive, int count) {
  if (count <= 0) return false;
  switch (primitive) {
    case GX_QUADS: return count % 4 == 0;
    case GX_TRIANGLES: return count % 3 == 0;
    case GX_TRIANGLESTRIP: case GX_TRIANGLEFAN: return count >= 3;
    case GX_LINES: return count % 2 == 0;
    case GX_LINESTRIP: return count >= 2;
    default: return true;
  }
}

// Walks every command of the list. vertexBytes(format) answers the bytes of one vertex in
// that format, or -1 to refuse it; draw(SDraw) is called for each draw found. Stops at the
// first fault.
template <class FVertexBytes, class FDraw>
SWalk walk(const uint8_t* list, uint32_t byteCount, FVertexBytes vertexBytes, FDraw draw) {
  SWalk walk;
  const uint8_t* at = list;
  const uint8_t* end = list + byteCount;
  int found = 0;
  while (at < end) {
    walk.nAt = static_cast<int>(at - list);
    walk.nOpcode = *at;
    if (walk.nOpcode == GX_NOP) {
      ++at;
      continue;
    }
    walk.oDraw.nPrimitive = walk.nOpcode & 0xF8;
    walk.oDraw.nFormat = walk.nOpcode & 0x07;
    if (!primitiveKnown(walk.oDraw.nPrimitive) || end - at < 3) {
      walk.eFault = kFaultBadCommand;
      return walk;
    }
    walk.oDraw.nCount = static_cast<uint16_t>(at[1] << 8 | at[2]);
    walk.nVertexBytes = vertexBytes(walk.oDraw.nFormat);
    if (walk.nVertexBytes < 0) {
      walk.eFault = kFaultVertexFormat;
      return walk;
    }
    if (!countFits(walk.oDraw.nPrimitive, walk.oDraw.nCount)) {
      walk.eFault = kFaultCount;
      return walk;
    }
    const int64_t size = 3 + int64_t(walk.nVertexBytes) * walk.oDraw.nCount;
    if (size > end - at) {
      walk.eFault = kFaultPastEnd;
      return walk;
    }
    if (found == kMaxDraws) {
      walk.eFault = kFaultTooManyDraws;
      return walk;
    }
    ++found;
    draw(walk.oDraw);
    at += size;
  }
  return walk;
}

// What a fault is, in words (nothing for kFaultNone and kFaultVertexFormat, whose reason
// the callback gave).
inline void describe(const SWalk& walk, char* text, int size) {
  switch (walk.eFault) {
    case kFaultBadCommand:
      std::snprintf(text, size, "bad command 0x%02X at byte %d", walk.nOpcode, walk.nAt);
      break;
    case kFaultCount:
      std::snprintf(text, size, "%d vertices do not make whole %s", walk.oDraw.nCount,
                    primitiveName(walk.oDraw.nPrimitive));
      break;
    case kFaultPastEnd:
      std::snprintf(text, size, "%d vertices of %d bytes run past the end of the list", walk.oDraw.nCount,
                    walk.nVertexBytes);
      break;
    case kFaultTooManyDraws:
      std::snprintf(text, size, "more than %d primitives in one list", kMaxDraws);
      break;
    default:
      if (size > 0) text[0] = '\0';
      break;
  }
}

}  // namespace gxlist

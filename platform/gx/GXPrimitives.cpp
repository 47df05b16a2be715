/*
 * Draws geometry that the CPU writes vertex by vertex into the command FIFO. A triangle or quad
 * list picks a vertex type from its descriptor, sets the states through beginKind, writes its
 * vertices between GXBegin and GXEnd, and puts projection, matrix and depth back through endKind.
 * Sprites become two pre-transformed triangles and take the same path. renderQuad sets a one-stage
 * TEV program of its own and then makes the back end forget what it had sent.
 */
#include "platform/gx/GXPrimitives.h"

#include "core/Fatal.h"
#include "platform/gx/GXBackEnd.h"
#include "platform/gx/GXDevice.h"
#include "platform/gx/GXRenderStates.h"
#include "platform/gx/Texture.h"
#include "render/Mini3D.h"
#include "render/VertexDesc.h"

#include <utility>

namespace {

// Packed 0xAARRGGBB goes out as red, green, blue, alpha: 0x80FF4020 is sent as FF, 40, 20, 80.
void sendColour(uint32_t argb) {
  GXColor4u8(static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb),
             static_cast<uint8_t>(argb >> 24));
}

void sendPosition(const CVector& p) { GXPosition3f32(p.x, p.y, p.z); }
void sendNormal(const CVector& n) { GXNormal3f32(n.x, n.y, n.z); }

// One vertex of each kind, in the order of its vertex type.
void sendOne(const SVertex& v) {
  // Position, normal, colour, texture coordinate is the order in which the processor expects the
  // attributes; a kind leaves out what it lacks but keeps the order.
  sendPosition(v.m_vPosition);
  sendNormal(v.m_vNormal);
  GXTexCoord2f32(v.m_fU, v.m_fV);
}
void sendOne(const SD3DLVertex& v) {
  sendPosition(v.m_vPosition);
  sendColour(v.m_nDiffuse);
  GXTexCoord2f32(v.m_fU, v.m_fV);
}
// The basis and particle vertices carry the same four attributes.
template <class TLitVertex>
[[gnu::always_inline]] inline void sendLit(const TLitVertex& v) {
  sendPosition(v.m_vPosition);
  sendNormal(v.m_vNormal);
  sendColour(v.m_nDiffuse);
  GXTexCoord2f32(v.m_fU, v.m_fV);
}
void sendOne(const SVertexBasis& v) { sendLit(v); }
void sendOne(const SParticleVertex& v) { sendLit(v); }

// The vertices of one kind, a stride apart, in the order the indices give (none: in order).
template <class TVertex>
void sendRun(const void* vertices, int stride, const uint16_t* indices, int count) {
  // Offsets count in bytes, since the stride comes from the descriptor and not from the C++ type:
  // index 3 with a stride of 32 reads at byte 96.
  const uint8_t* base = static_cast<const uint8_t*>(vertices);
  for (int i = 0; i < count; ++i) {
    const size_t index = indices ? indices[i] : static_cast<size_t>(i);
    sendOne(*reinterpret_cast<const TVertex*>(base + index * static_cast<size_t>(stride)));
  }
}

// The vertices of the kind the descriptor names: the kind is told apart once a primitive,
// not once a vertex (the water sends some twenty thousand a frame).
void sendVertices(const CVertexDesc* desc, const void* vertices, const uint16_t* indices, int count) {
  const int stride = desc->m_nVertexSize;
  // Screen vertices are read through SD3DLVertex, so position, diffuse colour and texture
  // coordinates must sit at the same offsets in both types. The last branch needs no test, because
  // the callers pass only descriptors that vertexTypeOf takes.
  if (desc == kSVertexDesc)
    sendRun<SVertex>(vertices, stride, indices, count);
  else if (desc == kSD3DLVertexDesc || desc == kSD3DTLVertexDesc)
    sendRun<SD3DLVertex>(vertices, stride, indices, count);
  else if (desc == kSVertexBasisDesc)
    sendRun<SVertexBasis>(vertices, stride, indices, count);
  else
    sendRun<SParticleVertex>(vertices, stride, indices, count);
}

// The highest of the indices: one test for the whole list (a loop without an early way out
// compiles to a few wide steps), where the list is refused only now and then.
int highestIndex(const uint16_t* indices, int count) {
  uint16_t highest = 0;
  for (int i = 0; i < count; ++i) highest = indices[i] > highest ? indices[i] : highest;
  return highest;
}

// The vertex type of a descriptor, or -1 for one this entry does not take.
int vertexTypeOf(const CVertexDesc* desc, bool particles) {
  if (desc == kSD3DTLVertexDesc || desc == kSD3DLVertexDesc) return kWiiVertexPrelit;
  if (desc == kSVertexDesc) return kWiiVertexLit;
  if (desc == kSVertexBasisDesc) return kWiiVertexLitColor;
  // Particle vertices share the type of the basis vertices, but only quad lists ask for them here.
  if (particles && desc == kSParticleVertexDesc) return kWiiVertexLitColor;
  return -1;
}

// Selects the states for the descriptor's kind; screen vertices skip depth and switch to
// the screen-space projection.
void beginKind(const CVertexDesc* desc, int type, int flags) {
  // Must be set before setRenderStates, which sends the depth state of this draw.
  if (desc == kSD3DTLVertexDesc) forceZBufferOff = true;
  setRenderStates(flags, type, nullptr);
  if (desc->m_nAttributeMask & kVertexDescScreenSpace) {
    OSLockMutex(&renderMutex);
    // Comes after setRenderStates, so that the matrix and projection chosen here are the ones in
    // force for the vertices; endKind undoes both.
    GXSetProjection(screenSpaceOrthoProjectionMatrix, GX_ORTHOGRAPHIC);
    GXSetCurrentMtx(GX_PNMTX3);
    OSUnlockMutex(&renderMutex);
  }
}

void endKind(const CVertexDesc* desc) {
  if (desc->m_nAttributeMask & kVertexDescScreenSpace) {
    OSLockMutex(&renderMutex);
    GXSetCurrentMtx(GX_PNMTX0);
    loadDesiredProjection();
    OSUnlockMutex(&renderMutex);
  }
  forceZBufferOff = false;
}

// The vertices in order as one primitive.
int drawInOrder(GXPrimitive primitive, const CVertexDesc* desc, const void* vertices, int vertexCount, int flags,
                const char* unknown) {
  int type = vertexTypeOf(desc, primitive == GX_QUADS);
  if (type < 0) GTFO("%s", unknown);
  // GXBegin takes a 16-bit count, so a longer list is dropped whole instead of being cut to a
  // wrong count. An empty list is no error.
  if (vertexCount <= 0 || vertexCount > 0xFFFF) return 1;
  beginKind(desc, type, flags);
  OSLockMutex(&renderMutex);
  GXBegin(primitive, GX_VTXFMT0, static_cast<uint16_t>(vertexCount));
  sendVertices(desc, vertices, nullptr, vertexCount);
  GXEnd();
  GXFlush();
  OSUnlockMutex(&renderMutex);
  endKind(desc);
  return 1;
}

}  // namespace

int APIDLLpolyList(const CVertexDesc* desc, const void* vertices, int vertexCount, const uint16_t* indices,
                   int triangleCount, int flags) {
  int type = vertexTypeOf(desc, false);
  if (type < 0) GTFO("APIDLLpolyList - Unknown vertex type");
  int count = 3 * triangleCount;
  if (triangleCount <= 0) return 1;
  // With three indices a triangle, 21845 triangles make 65535 vertices, the largest count GXBegin
  // takes; 21846 are refused.
  if (count > 0xFFFF) {
    REDTEXT("Render", "APIDLLpolyList: %d triangles are more than one primitive holds", triangleCount);
    return 1;
  }
  // A single comparison covers the list. The search for the culprit runs only after it has failed,
  // and that failure guarantees that the search ends.
  if (highestIndex(indices, count) >= vertexCount) {
    int bad = 0;
    while (indices[bad] < vertexCount) ++bad;
    REDTEXT("Render", "APIDLLpolyList: index %d names no vertex of %d", indices[bad], vertexCount);
    return 1;
  }
  beginKind(desc, type, flags);
  OSLockMutex(&renderMutex);
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, static_cast<uint16_t>(count));
  sendVertices(desc, vertices, indices, count);
  GXEnd();
  GXFlush();
  OSUnlockMutex(&renderMutex);
  endKind(desc);
  // The device had counted the vertex array; what was drawn is the expanded list.
  CMini3D::stats.m_nVertices += count - vertexCount;
  return 1;
}

// The untyped pointer must lead to vertices of the kind whose descriptor is passed on; this entry
// and the next three add nothing else.
int APIDLLpolyListV(const void* vertices, int vertexCount, const uint16_t* indices, int triangleCount, int flags) {
  return APIDLLpolyList(kSVertexDesc, vertices, vertexCount, indices, triangleCount, flags);
}

int APIDLLpolyListD3DL(const void* vertices, int vertexCount, const uint16_t* indices, int triangleCount,
                       int flags) {
  return APIDLLpolyList(kSD3DLVertexDesc, vertices, vertexCount, indices, triangleCount, flags);
}

int APIDLLpolyListD3DTL(const void* vertices, int vertexCount, const uint16_t* indices, int triangleCount,
                        int flags) {
  return APIDLLpolyList(kSD3DTLVertexDesc, vertices, vertexCount, indices, triangleCount, flags);
}

int APIDLLpolyListBasis(const void* vertices, int vertexCount, const uint16_t* indices, int triangleCount,
                        int flags) {
  return APIDLLpolyList(kSVertexBasisDesc, vertices, vertexCount, indices, triangleCount, flags);
}

int APIDLLtriList(const CVertexDesc* desc, const void* vertices, int vertexCount, int flags) {
  return drawInOrder(GX_TRIANGLES, desc, vertices, vertexCount, flags, "APIDLLtriList - Unknown vertex type");
}

int APIDLLquadList(const CVertexDesc* desc, const void* vertices, int vertexCount, int flags) {
  return drawInOrder(GX_QUADS, desc, vertices, vertexCount, flags, "APIDLLquadList - Unknown vertex type");
}

int APIDLLlineListD3DL(const SD3DLVertex* vertices, int vertexCount, int flags, bool strip) {
  if (vertexCount <= 0 || vertexCount > 0xFFFF) return 1;
  setRenderStates(flags, kWiiVertexPrelit, nullptr);
  OSLockMutex(&renderMutex);
  // Four vertices make three joined segments as a strip, or two separate ones as a list.
  GXBegin(strip ? GX_LINESTRIP : GX_LINES, GX_VTXFMT0, static_cast<uint16_t>(vertexCount));
  sendVertices(kSD3DLVertexDesc, vertices, nullptr, vertexCount);
  GXEnd();
  GXFlush();
  OSUnlockMutex(&renderMutex);
  return 1;
}

void APIDLLsetLineThickness(float width) {
  // The processor counts line width in sixths of a pixel: 1.5 is sent as 9. A byte reaches 42.5
  // pixels.
  GXSetLineWidth(static_cast<uint8_t>(static_cast<unsigned>(width * 6.0f)), 0);
}

void APIDLLdrawSprite(const int* source, const int* destination, int flags) {
  float s[4], d[4];
  for (int i = 0; i < 4; ++i) {
    s[i] = static_cast<float>(source[i]);
    d[i] = static_cast<float>(destination[i]);
  }
  APIDLLdrawSpriteFloat(s, d, flags);
}

void APIDLLdrawSpriteFloat(const float* source, const float* destination, int flags) {
  float x0 = destination[0], y0 = destination[1];
  float x1 = x0 + destination[2], y1 = y0 + destination[3];
  // Without a sized texture on stage 0, coordinates are scaled as if it were 128 texels square.
  // With one 256 wide, a source from 64 with width 128 spans 0.25 to 0.75.
  float scaleS = 1.0f / 128.0f, scaleT = 1.0f / 128.0f;
  const CTexture* texture = desiredTexture[0];
  if (texture != nullptr && texture->m_nWidth > 0 && texture->m_nHeight > 0) {
    scaleS = 1.0f / texture->m_nWidth;
    scaleT = 1.0f / texture->m_nHeight;
  }
  float s0 = source[0] * scaleS, t0 = source[1] * scaleT;
  float s1 = (source[0] + source[2]) * scaleS, t1 = (source[1] + source[3]) * scaleT;
  // The mirrors swap before the turn reads the values, so a sprite with both is mirrored first and
  // then turned.
  if (flags & 1) std::swap(s0, s1);
  if (flags & 2) std::swap(t0, t1);
  float a = s0, b = t0, c = s1, d = t1;
  // A quarter turn one way or the other, or a half turn.
  if (flags & 4) {
    // With s and t exchanged below, the top left corner reads c, b, the source's top right, so the
    // picture turns a quarter anticlockwise.
    s0 = b;
    t0 = c;
    s1 = d;
    t1 = a;
  } else if (flags & 16) {
    // Here the top left corner reads a, d, the source's bottom left: a quarter clockwise.
    s0 = d;
    t0 = a;
    s1 = b;
    t1 = c;
  } else if (flags & 8) {
    s0 = c;
    t0 = d;
    s1 = a;
    t1 = b;
  }
  // A quarter turn makes the source's t run across the screen, so the corners' last two values
  // trade places.
  bool exchange = (flags & (4 | 16)) != 0;
  // One depth serves all four corners. It must not be 0, as the reciprocal below divides by it.
  float z = CMini3D::getNext2DZ();
  const float corners[4][4] = {{x0, y0, s0, t0}, {x1, y0, s1, t0}, {x1, y1, s1, t1}, {x0, y1, s0, t1}};
  SD3DTLVertex vertices[4];
  for (int i = 0; i < 4; ++i) {
    SD3DTLVertex& v = vertices[i];
    v.m_vPosition = CVector(corners[i][0], corners[i][1], z);
    v.m_fRhw = 1.0f / z;
    v.m_nDiffuse = CMini3D::constantColorARGB;
    v.m_nSpecular = 0;
    v.m_fU = exchange ? corners[i][3] : corners[i][2];
    v.m_fV = exchange ? corners[i][2] : corners[i][3];
  }
  static const uint16_t s_anSpriteIndices[6] = {0, 1, 2, 0, 2, 3};
  // The sprite's own flags end here; the list always draws blended, in the colour of
  // constantColorARGB.
  APIDLLpolyList(kSD3DTLVertexDesc, vertices, 4, s_anSpriteIndices, 2, kRenderBlend);
}

void renderQuad(float x0, float y0, float x1, float y1, float z, float s0, float t0, float s1, float t1,
                CTexture* texture) {
  OSLockMutex(&renderMutex);
  GXTevStageID stage = GX_TEVSTAGE0;
  if (texture != nullptr) {
    texture->load(GX_TEXMAP0, 0, GX_CLAMP, GX_CLAMP);
    lastTexture[GX_TEXMAP0] = texture;
    // With the first three inputs at zero the stage passes the fourth unchanged, so the texture
    // comes through without the vertex colour.
    GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0, 0, GX_PTIDENTITY);
    GXSetNumTexGens(1);
    GXSetTevOrder(stage, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  } else {
    // Without a texture the constant register K0 gives colour and alpha, and no coordinates are
    // generated.
    GXSetTevKColorSel(stage, GX_TEV_KCSEL_K0);
    GXSetTevKAlphaSel(stage, GX_TEV_KASEL_K0_A);
    GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST);
    GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
    GXSetNumTexGens(0);
    GXSetTevOrder(stage, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
  }
  GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetNumTevStages(1);

  GXSetProjection(screenSpaceOrthoProjectionMatrix, GX_ORTHOGRAPHIC);
  GXSetCurrentMtx(GX_PNMTX3);
  renderQuadVertices(x0, y0, x1, y1, z, s0, t0, s1, t1);
  GXSetCurrentMtx(GX_PNMTX0);
  loadDesiredProjection();
  // TEV stage 0, the generators and map 0 are no longer what setRenderStates sent.
  forgetTevProgram();
  CMini3D::stats.m_nPolygons += 2;
  CMini3D::stats.m_nVertices += 4;
  OSUnlockMutex(&renderMutex);
}

// Sets no state and takes no lock; renderQuad calls it with renderMutex held. The vertex layout is
// the pre-lit one, so a white colour and a coordinate go out for each corner even when the quad is
// untextured.
void renderQuadVertices(float x0, float y0, float x1, float y1, float z, float s0, float t0, float s1, float t1) {
  const float corners[4][4] = {{x0, y0, s0, t0}, {x1, y0, s1, t0}, {x1, y1, s1, t1}, {x0, y1, s0, t1}};
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  for (const float* c : corners) {
    GXPosition3f32(c[0], c[1], z);
    GXColor4u8(255, 255, 255, 255);
    GXTexCoord2f32(c[2], c[3]);
  }
  GXEnd();
  GXFlush();
}

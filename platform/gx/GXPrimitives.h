// Geometry the render device builds on the CPU every frame, written straight into the
// command FIFO in vertex format 0 (float positions, normals and texture coordinates,
// RGBA8 colours), and the back end's own full-rectangle quad. Every entry selects its
// render states first and writes its vertices under renderMutex.
#pragma once

#include <cstdint>

class CTexture;
class CVertexDesc;
struct SD3DLVertex;

// Indexed triangles of the vertex kind the descriptor names (SVertex, SD3DLVertex,
// SD3DTLVertex or SVertexBasis); another descriptor is fatal. Pre-transformed vertices
// draw without depth through the screen-space projection. Indices that are not below
// vertexCount, or more than 65535 vertices, are refused with a warning. Returns 1.
int APIDLLpolyList(const CVertexDesc* desc, const void* vertices, int vertexCount, const uint16_t* indices,
                   int triangleCount, int flags);
int APIDLLpolyListV(const void* vertices, int vertexCount, const uint16_t* indices, int triangleCount, int flags);
int APIDLLpolyListD3DL(const void* vertices, int vertexCount, const uint16_t* indices, int triangleCount,
                       int flags);
int APIDLLpolyListD3DTL(const void* vertices, int vertexCount, const uint16_t* indices, int triangleCount,
                        int flags);
int APIDLLpolyListBasis(const void* vertices, int vertexCount, const uint16_t* indices, int triangleCount,
                        int flags);
// The vertices in order; the quad list also takes particle vertices.
int APIDLLtriList(const CVertexDesc* desc, const void* vertices, int vertexCount, int flags);
int APIDLLquadList(const CVertexDesc* desc, const void* vertices, int vertexCount, int flags);
int APIDLLlineListD3DL(const SD3DLVertex* vertices, int vertexCount, int flags, bool strip);
void APIDLLsetLineThickness(float width);
// Rectangles are x, y, width, height: the source in texels of stage 0's texture, the
// destination in screen pixels. Flags: bit 0 mirrors in x, bit 1 in y; bit 2, else bit 4,
// else bit 3 turns the source.
void APIDLLdrawSprite(const int* source, const int* destination, int flags);
void APIDLLdrawSpriteFloat(const float* source, const float* destination, int flags);

// The callers select vertex type 1 through setRenderStates first. Changes TEV stage 0,
// the generators and map 0; the next setRenderStates sends its own again.
void renderQuad(float x0, float y0, float x1, float y1, float z, float s0, float t0, float s1, float t1,
                CTexture* texture);
void renderQuadVertices(float x0, float y0, float x1, float y1, float z, float s0, float t0, float s1, float t1);

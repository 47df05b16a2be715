// Turns the render device's settings and the kind of vertex about to be drawn into the
// processor's state: vertex descriptors and formats, texture bindings, the texture
// environment program, lights and channels, and the matrices. Every drawing path of the
// back end calls setRenderStates first; it sends a state only when the decision behind it
// differs from the one sent last, unless forceStateChanges is set.
#pragma once

#include "sdk/gx/GX.h"

#include <cstdint>

struct SGCPacketHeader;

enum EWiiVertexType {
  kWiiVertexLit = 0,          // position, normal, texture coordinate 0
  kWiiVertexPrelit = 1,       // position, colour 0, texture coordinate 0
  kWiiVertexLitColor = 2,     // position, normal, colour 0, texture coordinate 0
  kWiiVertexRenderPacket = 3  // as the packet header says
};

// Vertex data flags: what a vertex carries.
enum : uint32_t {
  kVertexPosition = 0x1,
  kVertexNormal = 0x8,
  kVertexTexCoord0 = 0x10,
  kVertexTexCoordExtraA = 0x20,
  kVertexTexCoordExtraB = 0x40,
  kVertexBinormals = 0x80,
  kVertexTexCoord1 = 0x400,
  kVertexColor = 0x20000,
  kVertexAlpha = 0x40000,
  kVertexColor2 = 0x80000,
};

// Render flags (the device's polygon flags).
enum : int {
  kRenderDepthWrite = 0x80,
  kRenderDepthTest = 0x40,
  kRenderBlend = 0x20,
  kRenderFog = 0x08,
};

// Sets the seven vertex formats and captures the descriptor lists of types 0 to 2; the
// next draw sends its descriptors again.
void setupVertexDescs();
// Sends the descriptors for the type (the header only for type 3).
void setVertexType(int vertexType, const SGCPacketHeader* header);
// The attributes a packet's vertices carry, in the order its descriptors set them (the
// position and the normal first); answers how many, at most kMaxPacketAttributes.
const int kMaxPacketAttributes = 8;
int packetAttributes(const SGCPacketHeader& header, GXAttr* attributes);
// Bytes of one vertex a packet sends in its display list itself (index mode 0), drawn in
// the vertex format given: the attributes packetAttributes names, in the types the seven
// formats take (format 7 from the header; a draw's format is 0 to 7).
int packetDirectVertexBytes(const SGCPacketHeader& header, int format);
// Everything a draw needs. A packet header only with type 3. A draw needing more than
// eight texture-coordinate generators is fatal.
void setRenderStates(int flags, int vertexType, const SGCPacketHeader* header);
// Someone else changed the texture environment program: the next setRenderStates sends
// the generators and the program again.
void forgetTevProgram();

// Setting entries of the back end used by the device layer; they store values that the
// next setRenderStates sends (the alpha test is sent at once).
int APIDLLsetConstantColor(float a, float r, float g, float b);
int APIDLLenableLighting(int enable);
int APIDLLsetAlphaRef(int reference);
// A mode outside 0, 1, 3, 12, 30, 41, 42, 43, 59, 60 is fatal.
int APIDLLsetMultiTextureBlend(int mode);
int APIDLLselectMaterial(const void* material);

// The graphics back end against the recording processor: render-state selection when
// nothing changes versus when the material changes every draw, and skinned vertices
// transformed per second.
#include "core/String.h"
#include "platform/gx/GXBackEnd.h"
#include "platform/gx/GXDevice.h"
#include "platform/gx/GXRenderPacket.h"
#include "platform/gx/GXRenderStates.h"
#include "platform/gx/Texture.h"
#include "render/BackEndTable.h"
#include "render/Mini3D.h"
#include "render/RenderPacket.h"
#include "io/MemoryStream.h"
#include "sdk/gx/GXHost.h"
#include "sdk/os/OSHost.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Drives the graphics code through global state: each benchmark brings the system up, points the
// globals at its own textures or bones, then draws in a loop. Ending a frame with APIDLLtoggle is
// part of each loop, every thousandth draw for render states and every draw for skinning. The
// skinning input is a packet assembled byte by byte and loaded through a memory stream. Errors
// reported to the host hook are dropped.
void ignoreError(const char*) {}

// The static flag lets every benchmark call this first, in whatever order they run; only the first
// call does the work.
void bringUp() {
  static bool s_bUp = false;
  if (s_bUp) return;
  s_bUp = true;
  OSHostUseManualClock(0);
  GXHostSetErrorHook(ignoreError);
  CMini3D::init();
  {
    DynamicString error;
    loadDLL(error);
  }
  APImode = 1;
  APIDLLinit();
}

// Ends the recorded frame now and then so that the records stay small.
void presentEvery(int64_t i, int64_t every) {
  // Callers pass a count that starts at 1, so with 1000 the frame ends at 999, 1999 and so on.
  if (i % every == every - 1) APIDLLtoggle();
}

alignas(64) uint8_t s_aImages[2][64];

// The texture points at one of the two static images, so which must be 0 or 1. Different images
// give the two textures different addresses.
CTexture makeTexture(int which, int size) {
  CTexture texture;
  memset(&texture, 0, sizeof texture);
  texture.m_poImage = s_aImages[which];
  texture.m_nWidth = texture.m_nHeight = static_cast<uint16_t>(size);
  texture.m_nType = 17;
  texture.m_nDataSize = 64;
  return texture;
}

void BM_RenderStatesSame(benchmark::State& state) {
  bringUp();
  CTexture base = makeTexture(0, 64);
  desiredTexture[0] = &base;
  CMini3D::iLightDir[0] = CVector(0, -1, 0);
  int64_t i = 0;
  for (auto _ : state) {
    // The arguments and globals stay the same on every pass, so this measures a selection with
    // nothing new to set.
    setRenderStates(0xC0, kWiiVertexLit, nullptr);
    presentEvery(++i, 1000);
  }
  resetTextureStages();
  base.freeObjects();
}
BENCHMARK(BM_RenderStatesSame);

void BM_RenderStatesVaried(benchmark::State& state) {
  bringUp();
  CTexture textures[2] = {makeTexture(0, 64), makeTexture(1, 32)};
  CMini3D::iLightDir[0] = CVector(0, -1, 0);
  int64_t i = 0;
  for (auto _ : state) {
    // Taken before i is incremented, so n goes 0, 1, 0, 1: each draw swaps the two textures
    // between stages 0 and 6 and changes the flags and material.
    int n = static_cast<int>(i & 1);
    desiredTexture[0] = &textures[n];
    desiredTexture[6] = &textures[1 - n];
    setRenderStates(n ? 0xE8 : 0xC0, n ? kWiiVertexLitColor : kWiiVertexLit, nullptr);
    presentEvery(++i, 1000);
  }
  resetTextureStages();
  textures[0].freeObjects();
  textures[1].freeObjects();
}
BENCHMARK(BM_RenderStatesVaried);

// Stores the high byte first: 0x1234 becomes 12 34. The vector is not grown, so both bytes must
// already exist.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

// A skinned packet of n vertices in one triangle list, each vertex weighted on two bones.
std::vector<uint8_t> skinnedBlock(int n) {
  // Four bytes come before the indices, and the total is rounded up to 32: 3000 vertices need
  // 18004 bytes and get 18016. The length is stored in 16 bits, which limits n to 10916.
  int listLength = (4 + 6 * n + 31) & ~31;  // three 16-bit indices a vertex
  std::vector<uint8_t> block(0x20 + listLength + 4 * n, 0);
  put16(block, 2, static_cast<uint16_t>(listLength));
  block[7] = 0x19;
  put16(block, 10, static_cast<uint16_t>(4 * n));
  block[0x0C] = 4;
  block[0x0D] = 7;
  block[0x0E] = 10;
  block[0x0F] = 2;
  block[0x10] = 6;
  block[0x11] = kGCPacketVersion;
  block[0x15] = 3;
  block[0x21] = GX_TRIANGLES | 6;
  put16(block, 0x22, static_cast<uint16_t>(n));
  for (int v = 0; v < n; ++v) {
    // All three indices equal v, so vertices share no entries. Vertex 1 fills 0x2A, 0x2C and 0x2E.
    for (int k = 0; k < 3; ++k) put16(block, 0x24 + 6 * v + 2 * k, static_cast<uint16_t>(v));
  }
  for (int v = 0; v < n; ++v) {
    const uint8_t record[19] = {0, 100, 0, 50, 0, 25, 0, 0, 0x7F, 0xFF, 0, 0, 2, 0, 64, 0, 64, 0, 1};
    block.insert(block.end(), record, record + sizeof record);
  }
  block.resize((block.size() + 31) & ~size_t(31), 0);
  return block;
}

void BM_SkinnedVertices(benchmark::State& state) {
  bringUp();
  const int n = static_cast<int>(state.range(0));
  // Static because theBoneList still points here after the function returns.
  static SBoneMatrix s_aoBones[2] = {{{{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}}},
                                     {{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}}};
  CMini3D::theBoneList = s_aoBones;
  CMini3D::theBoneCount = 2;
  std::vector<uint8_t> block = skinnedBlock(n);
  CRenderPacket packet;
  packet.m_nType = kRenderPacketSkinned;
  packet.m_nDataLength = static_cast<int>(block.size());
  packet.m_nVertexCount = n;
  packet.m_nFaceCount = n / 3;
  CInStreamMemory stream(block.data(), static_cast<int>(block.size()));
  packet.loadData(stream);
  CRenderPacket* list[] = {&packet};
  CMini3D::boneCacheID = static_cast<int>(state.range(1));
  for (auto _ : state) {
    CRenderPacket::renderPacketList(list, 1);
    APIDLLtoggle();  // a new frame: the vertices are transformed again
  }
  // Counts vertices, so items per second reads as vertices per second.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SkinnedVertices)->Args({3000, 1})->Args({3000, 0});

}  // namespace

// One drawable piece of geometry: a render packet with the box of its vertices. Every
// render part of a model and of the level geometry is a mesh. It is read in two steps, as
// the files store it: the header with the model's header, the data after its padding.
#pragma once

#include "core/math/BoundingBox3D.h"
#include "render/RenderPacket.h"

class String;

class CMesh : public CRenderPacket {
 public:
  static constexpr int kVersion = 2;

  CBoundingBox3D boundingBox;  // empty until loaded

  CMesh();
  ~CMesh();
  void freeMemory();
  // Version (fatal unless 2), the box and the packet header; fatal when it ends early.
  void loadHeader(CInStream& stream);
  // The same, false with that reason instead of stopping.
  bool loadHeader(CInStream& stream, String& error);
  // The packet's data; fatal when the stream cannot hold what the header announced.
  bool loadData(CInStream& stream);
  // The same, false with the reason instead of stopping (the packet's own checks too).
  bool loadData(CInStream& stream, String& error);
  // The packet's data bytes; 24 header bytes.
  void getMemoryUsage(int* headerBytes, int* dataBytes, int) const;
  // Draws with the render states the caller has set (material, transform, lights).
  void render();
};

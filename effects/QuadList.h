// Quad builders: whole quads (four vertices each) collected in the render device's
// temporary vertex buffer and handed to the device in batches as quad lists, so a renderer
// draws thousands of quads in a handful of calls without allocating. Corner i of a quad is
// vertex (count + 3 - i) of the batch: corner 3 comes first in the buffer.
#pragma once

#include "core/math/Vector.h"
#include "render/VertexDesc.h"

#include <cstdint>

const int kQuadBuilderBufferBytes = 131072;

enum EQuadEnd : int { kQuadEndKeep = 0, kQuadEndKeepAndFlush = 1, kQuadEndDropAndFlush = 2 };

// Lit vertices with one texture coordinate (SD3DLVertex, 32 bytes).
class CQuadBuilder3 {
 public:
  static const int kFlushBound = 4092;
  explicit CQuadBuilder3(int expectedQuads);
  // Fatal ("CQuadBuilder - Data left") when vertices were never submitted.
  ~CQuadBuilder3();
  CQuadBuilder3(const CQuadBuilder3&) = delete;
  CQuadBuilder3& operator=(const CQuadBuilder3&) = delete;

  void start() {}
  void position(int corner, float x, float y, float z);
  void position(int corner, const CVector& p);
  void color(int corner, uint32_t argb);
  void uv(int corner, float u, float v);
  void end(int mode);
  void allDone();
  SD3DLVertex* vertex(int corner) { return m_pBuffer + m_nCount + 3 - corner; }
  int getCount() const { return m_nCount; }

 private:
  SD3DLVertex* m_pBuffer;
  int m_nCount;
};

// Vertices with a tangent basis (SVertexBasis, 68 bytes).
class CBumpQuadBuilder3 {
 public:
  static const int kFlushBound = 1923;
  explicit CBumpQuadBuilder3(int expectedQuads);
  ~CBumpQuadBuilder3();
  CBumpQuadBuilder3(const CBumpQuadBuilder3&) = delete;
  CBumpQuadBuilder3& operator=(const CBumpQuadBuilder3&) = delete;

  void start() {}
  void position(int corner, const CVector& p);
  void normal(int corner, const CVector& n);
  void du(int corner, const CVector& d);
  void dv(int corner, const CVector& d);
  void u1v1(int corner, float u, float v);
  void color(int corner, uint32_t argb);
  void end(int mode);
  void allDone();
  int getCount() const { return m_nCount; }

 private:
  SVertexBasis* vertex(int corner) { return m_pBuffer + m_nCount + 3 - corner; }
  SVertexBasis* m_pBuffer;
  int m_nCount;
};

// Any layout a vertex description names.
class CGenericQuadBuilder3 {
 public:
  CGenericQuadBuilder3(const CVertexDesc* desc, int expectedQuads);
  ~CGenericQuadBuilder3();
  CGenericQuadBuilder3(const CGenericQuadBuilder3&) = delete;
  CGenericQuadBuilder3& operator=(const CGenericQuadBuilder3&) = delete;

  void start() {}
  void position(int corner, const CVector& p);
  void normal(int corner, const CVector& n);
  void du(int corner, int set, const CVector& d);
  void dv(int corner, int set, const CVector& d);
  void uv(int corner, int set, float u, float v);
  void uvlm(int corner, float u, float v);
  void color(int corner, uint32_t argb);
  void end(int mode);
  void allDone();
  int getCount() const { return m_nCount; }
  int getCapacity() const { return m_nCapacity; }

 private:
  void* vertex(int corner) { return m_pBuffer + (m_nCount + 3 - corner) * m_nStride; }
  const CVertexDesc* m_poDesc;
  int m_nStride;
  char* m_pBuffer;
  int m_nCount;
  int m_nCapacity;
};

/*
 * Writes quads straight into CMini3D's shared temporary vertex buffer and submits them in batches.
 * The setters fill the four slots after the kept vertices, end() keeps or drops that quad and may
 * submit, and allDone() submits the rest; the three builders differ in vertex layout and share
 * quadListEnd for the counting. They start at the same buffer address, so a second builder must
 * not be filled while another still holds unsubmitted vertices.
 */
#include "effects/QuadList.h"

#include "core/Fatal.h"
#include "render/Mini3D.h"

namespace {
// Runs from the destructors, so a caller that leaves out allDone() or a flushing end() stops here
// instead of silently losing quads.
void quadListLeftCheck(int count) {
  if (count > 0) GTFO("CQuadBuilder - Data left");
}

// Keeps the quad just written unless mode drops it, then submits when asked or full.
template <class Submit>
void quadListEnd(int mode, int& count, int bound, Submit submit) {
  // A dropped quad leaves count alone, so its four slots are written over by the next one.
  if (mode != kQuadEndDropAndFlush) count += 4;
  // The bound is tested after the quad is counted, so it has to leave room for one more whole
  // quad: 4096 vertices of 32 bytes fit, and a batch goes out once count reaches 4092.
  if (mode != kQuadEndKeep || count >= bound) {
    if (count > 0) submit(count);
    count = 0;
  }
}
}  // namespace

// Lit quads ------------------------------------------------------------------------------

CQuadBuilder3::CQuadBuilder3(int)
    : m_pBuffer(reinterpret_cast<SD3DLVertex*>(CMini3D::tempVertexBuffer)), m_nCount(0) {}
CQuadBuilder3::~CQuadBuilder3() { quadListLeftCheck(m_nCount); }

void CQuadBuilder3::position(int corner, float x, float y, float z) {
  SD3DLVertex* v = vertex(corner);
  v->m_vPosition = CVector(x, y, z);
}
void CQuadBuilder3::position(int corner, const CVector& p) {
  SD3DLVertex* v = vertex(corner);
  v->m_vPosition = p;
  v->m_fRhw = 0.0f;
}
void CQuadBuilder3::color(int corner, uint32_t argb) {
  SD3DLVertex* v = vertex(corner);
  v->m_nDiffuse = argb;
  // The buffer keeps whatever an earlier batch left in it, so the specular word is cleared along
  // with the diffuse one.
  v->m_nSpecular = 0;
}
void CQuadBuilder3::uv(int corner, float u, float v) {
  vertex(corner)->m_fU = u;
  vertex(corner)->m_fV = v;
}
void CQuadBuilder3::end(int mode) {
  quadListEnd(mode, m_nCount, kFlushBound,
              [this](int count) { CMini3D::quadList(kSD3DLVertexDesc, m_pBuffer, count); });
}
// The drop mode submits only quads that end() has counted; one begun since then is left out. With
// nothing counted no draw call is made, so a second call does nothing.
void CQuadBuilder3::allDone() { quadListEnd(kQuadEndDropAndFlush, m_nCount, kFlushBound, [this](int count) {
  CMini3D::quadList(kSD3DLVertexDesc, m_pBuffer, count);
}); }

// Basis quads ----------------------------------------------------------------------------

CBumpQuadBuilder3::CBumpQuadBuilder3(int)
    : m_pBuffer(reinterpret_cast<SVertexBasis*>(CMini3D::tempVertexBuffer)), m_nCount(0) {}
CBumpQuadBuilder3::~CBumpQuadBuilder3() { quadListLeftCheck(m_nCount); }

void CBumpQuadBuilder3::position(int corner, const CVector& p) { vertex(corner)->m_vPosition = p; }
void CBumpQuadBuilder3::normal(int corner, const CVector& n) { vertex(corner)->m_vNormal = n; }
void CBumpQuadBuilder3::du(int corner, const CVector& d) { vertex(corner)->m_vTangent = d; }
void CBumpQuadBuilder3::dv(int corner, const CVector& d) { vertex(corner)->m_vBinormal = d; }
void CBumpQuadBuilder3::u1v1(int corner, float u, float v) {
  vertex(corner)->m_fU = u;
  vertex(corner)->m_fV = v;
}
void CBumpQuadBuilder3::color(int corner, uint32_t argb) { vertex(corner)->m_nDiffuse = argb; }
void CBumpQuadBuilder3::end(int mode) {
  // 1927 vertices of 68 bytes fit. The count moves in fours, so 1920 stays below the bound of 1923
  // and 1924 submits, using 130832 bytes.
  quadListEnd(mode, m_nCount, kFlushBound,
              [this](int count) { CMini3D::quadList(kSVertexBasisDesc, m_pBuffer, count); });
}
void CBumpQuadBuilder3::allDone() {
  quadListEnd(kQuadEndDropAndFlush, m_nCount, kFlushBound,
              [this](int count) { CMini3D::quadList(kSVertexBasisDesc, m_pBuffer, count); });
}

// Any layout -----------------------------------------------------------------------------

CGenericQuadBuilder3::CGenericQuadBuilder3(const CVertexDesc* desc, int)
    : m_poDesc(desc),
      m_nStride(desc->m_nVertexSize),
      m_pBuffer(reinterpret_cast<char*>(CMini3D::tempVertexBuffer)),
      m_nCount(0),
      m_nCapacity(desc->m_nVertexSize > 0 ? kQuadBuilderBufferBytes / desc->m_nVertexSize : 0) {}
CGenericQuadBuilder3::~CGenericQuadBuilder3() { quadListLeftCheck(m_nCount); }

void CGenericQuadBuilder3::position(int corner, const CVector& p) { m_poDesc->setPos(vertex(corner), p); }
void CGenericQuadBuilder3::normal(int corner, const CVector& n) { m_poDesc->setNormal(vertex(corner), n); }
void CGenericQuadBuilder3::du(int corner, int set, const CVector& d) { m_poDesc->setDU(vertex(corner), set, d); }
void CGenericQuadBuilder3::dv(int corner, int set, const CVector& d) { m_poDesc->setDV(vertex(corner), set, d); }
void CGenericQuadBuilder3::uv(int corner, int set, float u, float v) {
  m_poDesc->setUV(vertex(corner), set, STexCoord{u, v});
}
void CGenericQuadBuilder3::uvlm(int corner, float u, float v) { m_poDesc->setUVLM(vertex(corner), STexCoord{u, v}); }
void CGenericQuadBuilder3::color(int corner, uint32_t argb) { m_poDesc->setColor(vertex(corner), argb); }
void CGenericQuadBuilder3::end(int mode) {
  // The capacity follows from the layout's stride, and so does the bound: a 64-byte vertex gives
  // 2048 vertices and submits at 2044.
  quadListEnd(mode, m_nCount, m_nCapacity - 4,
              [this](int count) { CMini3D::quadList(m_poDesc, m_pBuffer, count); });
}
void CGenericQuadBuilder3::allDone() {
  quadListEnd(kQuadEndDropAndFlush, m_nCount, m_nCapacity - 4,
              [this](int count) { CMini3D::quadList(m_poDesc, m_pBuffer, count); });
}

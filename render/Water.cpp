/*
 * Animates and draws a water surface from precomputed frames of signed height samples that tile
 * the world. Loading reads the frames and builds index lists for square patches at several levels
 * of detail, so it has to succeed before anything is drawn. Each rendered frame first paints a
 * reflection texture, then picks a level and edge flags for the patches around the camera, fills
 * and draws their vertices, and surrounds them with a flat skirt. The samples, their scale, the
 * index lists and the level distances are static, so all instances share them, while the current
 * frame number, the height and the camera cell belong to the instance.
 */
#include "render/Water.h"

#include "core/FastMath.h"
#include "core/Fatal.h"
#include "core/math/XForm.h"
#include "core/String.h"
#include "io/FixBytes.h"
#include "io/InStreamFile.h"
#include "render/APITexture.h"
#include "render/DisplayList.h"
#include "render/HUDPoly.h"
#include "render/Material.h"
#include "render/Mini3D.h"
#include "render/SkyBox.h"
#include "render/SpecialTextures.h"
#include "render/VisibilityCamera.h"
#include "world/PortalSet.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

CWater ourWater;
CWater* gWater = &ourWater;
uint8_t gRenderGlobalWater = 1;

int8_t* CWater::precomp = nullptr;
// World units per sample step: a sample of 10 raises the surface by 10 * pcMult.
float CWater::pcMult = 0.0f;
// One array per level, each with 16 index lists, one for every combination of the four edge flags.
SWaterPatch* CWater::pat[CWater::kLevels] = {nullptr, nullptr, nullptr, nullptr, nullptr};
// Squared distances, compared with a squared length so that choosePatches needs no square root.
float CWater::lodLevel[CWater::kLevels] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

namespace {

const int kWaterSkirtSpan = 10;  // skirt rows and columns run from -10 to 10

// A full patch needs 6 indices per quad, and 50 are spare: level 4 has 256 quads, so 1536 indices
// in a buffer of 1586. Stitching an edge replaces 2 triangles per border quad with at most 3 per
// pair of quads, so it never needs more room.
int waterIndexBufferEntries(int level) { return (12 * (1 << level) * (1 << level) + 100) / 2; }

// Floor of coordinate / 2.5 as the water has it: truncated, one less below zero.
int waterCell(float coordinate) {
  // An exact negative multiple lands one cell lower: -2.5 gives -1 and then -2. getDynamicHeight
  // then finds a fraction of 1 in that cell, which reads the same sample as fraction 0 in the
  // next.
  int cell = static_cast<int>(coordinate / CWater::kCellSize);
  return coordinate < 0.0f ? cell - 1 : cell;
}

// Appends triangles to a buffer the caller owns and has made large enough; nTriangles is both the
// write position and the final count. Indices are stored in 16 bits.
struct SWaterIndexWriter {
  uint16_t* pnOut;
  int nTriangles;
  void add(int a, int b, int c) {
    pnOut[3 * nTriangles] = static_cast<uint16_t>(a);
    pnOut[3 * nTriangles + 1] = static_cast<uint16_t>(b);
    pnOut[3 * nTriangles + 2] = static_cast<uint16_t>(c);
    ++nTriangles;
  }
};

}  // namespace

// The skirt vertex count has to be right from the start because allocMemory sizes the buffer with
// it. The triangle count is a capacity until setupGeometry stores the real number.
CWater::CWater()
    : m_bEnabled(1),
      m_nSkirtVertexCount(kSkirtSide * kSkirtSide),
      m_nSkirtTriangleCount(kSkirtTriangleCapacity),
      m_pSkirtVertices(nullptr),
      m_pnSkirtIndices(nullptr),
      m_nCameraCellX(0),
      m_nCameraCellZ(0),
      m_fHeight(0.0f),
      m_nCurrentFrame(0),
      m_nFrameCount(0),
      m_nFrameSize(0),
      m_nFirstPatchX(0),
      m_nFirstPatchZ(0),
      m_poWaterMaterial(nullptr),
      m_poRefractMaskMaterial(nullptr) {}

CWater::~CWater() { freeMemory(); }

// Needs both this object's own switch and water in the loaded portal set.
bool CWater::isPresent() const { return m_bEnabled != 0 && gPortalSet.m_oWater.bHasWater; }

bool CWater::loadBinary(const char* setName, String& error) {
  char fileName[256];
  std::snprintf(fileName, sizeof fileName, "%s.wdf", setName);
  CInStreamFile file;
  if (!file.open(CPortalSet::kSetFolder, fileName, eFileModeBinary)) {
    error.printf("Can't open %s.", fileName);
    return false;
  }
  // The file is closed on success and failure alike, before the file name is added to an error the
  // stream version wrote.
  const bool bLoaded = loadBinary(file, error);
  file.close();
  if (!bLoaded) appendRefusedFileName(error, CPortalSet::kSetFolder, fileName);
  return bLoaded;
}

// Reads the header, checks it, and only then allocates. A refused header therefore leaves water
// loaded earlier as it was, while a failure in the sample data frees everything.
bool CWater::loadBinary(CInStream& stream, String& error) {
  // The fifth byte ends the string, so a wrong or short tag can be printed.
  char magic[5] = {0, 0, 0, 0, 0};
  if (stream.read(magic, 4) != 4 || std::memcmp(magic, "WDF2", 4) != 0) {
    error.printf("CWater::loadBinary - Invalid WDF file.  %s != WDF2", magic);
    return false;
  }
  int32_t unused[2], frameCount = 0, frameSize = 0;
  float scale = 0.0f;
  if (!readBinary(stream, &unused[0]) || !readBinary(stream, &unused[1]) || !readBinary(stream, &frameCount) ||
      !readBinary(stream, &frameSize) || !readBinary(stream, &scale)) {
    error = "CWater::loadBinary - the water file is cut short";
    return false;
  }
  if (frameSize > kMaxFrameSize) {
    error.printf("Precomputed water cannot be converted from size(%i) to Gen2 size(%i)", frameSize, kMaxFrameSize);
    return false;
  }
  // Samples are addressed with N - 1 as a mask: any other size would read the wrong ones.
  if (frameSize <= 0 || (frameSize & (frameSize - 1)) != 0) {
    error.printf("CWater::loadBinary - frame size %d is not a power of two from 1 to %d", frameSize, kMaxFrameSize);
    return false;
  }
  const int frameBytes = frameSize * frameSize;
  // Dividing first keeps frameCount * frameBytes within an int in the code below: with 32 by 32
  // frames the limit is 2097151. A count of 0 passes and gives flat water.
  if (frameCount < 0 || frameCount > INT_MAX / frameBytes) {
    error.printf("CWater::loadBinary - frame count %d is outside the file", frameCount);
    return false;
  }
  const int length = stream.getLength(), position = stream.tell();
  // Catches a short file before any memory is taken. If the stream reports a negative length or
  // position this check is skipped, and the read loop finds the shortage instead.
  if (length >= 0 && position >= 0 && frameCount * frameBytes > length - position) {
    error = "CWater::loadBinary - the water file is cut short";
    return false;
  }
  allocMemory(frameCount, frameSize);
  for (int f = 0; f < frameCount; ++f) {
    if (stream.read(precomp + f * frameBytes, frameBytes) != frameBytes) {
      freeMemory();
      error = "CWater::loadBinary - the water file is cut short";
      return false;
    }
  }
  // The scale must be set and the buffers allocated before drawing; setupGeometry writes into the
  // index and skirt buffers that allocMemory has just made.
  pcMult = scale;
  setupGeometry();
  return true;
}

// Releases the previous water first, so loading twice does not leak. The sample buffer is left
// unfilled, and the index lists stay empty until setupGeometry runs.
void CWater::allocMemory(int frameCount, int frameSize) {
  freeMemory();
  // Widening to size_t before multiplying avoids int overflow, and the extra byte keeps the buffer
  // non-empty for zero frames.
  precomp = new (std::nothrow) int8_t[static_cast<size_t>(frameSize) * frameSize * frameCount + 1];
  if (!precomp) GTFO("Out of memory");
  m_pSkirtVertices = static_cast<SVertex*>(CMini3D::alloc32(m_nSkirtVertexCount));
  if (!m_pSkirtVertices) GTFO("Out of memory");
  m_pnSkirtIndices = new (std::nothrow) uint16_t[kSkirtTriangleCapacity * 3];
  if (!m_pnSkirtIndices) GTFO("CWater::allocMemory - Out of it");
  for (int level = 0; level < kLevels; ++level) {
    pat[level] = new (std::nothrow) SWaterPatch[16];
    if (!pat[level]) GTFO("Out of memory");
    for (int flags = 0; flags < 16; ++flags) {
      pat[level][flags].m_nTriangleCount = 0;
      pat[level][flags].m_pnIndices = new (std::nothrow) uint16_t[waterIndexBufferEntries(level)];
      if (!pat[level][flags].m_pnIndices) GTFO("CWater::allocMemory - Couldn't allocate faceList!");
    }
  }
  // Set after the freeMemory call above, which resets all three to 0.
  m_nFrameSize = frameSize;
  m_nFrameCount = frameCount;
  m_nCurrentFrame = 0;
}

// Pointers are cleared as they are freed, so a second call finds nothing to delete. allocMemory
// calls this first, so on a first load free32 receives a null pointer.
void CWater::freeMemory() {
  delete[] precomp;
  precomp = nullptr;
  CMini3D::free32(m_pSkirtVertices);
  m_pSkirtVertices = nullptr;
  delete[] m_pnSkirtIndices;
  m_pnSkirtIndices = nullptr;
  for (SWaterPatch*& patches : pat) {
    if (!patches) continue;
    for (int flags = 0; flags < 16; ++flags) delete[] patches[flags].m_pnIndices;
    delete[] patches;
    patches = nullptr;
  }
  m_nFrameCount = m_nFrameSize = m_nCurrentFrame = 0;
}

// Goes further than the destructor, which frees the buffers but does not drop the material
// references.
void CWater::kill() {
  freeMemory();
  releaseMaterials();
}

// Clearing the pointers keeps a later call from dropping the same reference twice.
void CWater::releaseMaterials() {
  CMaterialCache::removeReference(m_poWaterMaterial);
  CMaterialCache::removeReference(m_poRefractMaskMaterial);
  m_poWaterMaterial = nullptr;
  m_poRefractMaskMaterial = nullptr;
}

bool CWater::cacheWaterMaterial(const char* name, CMaterial** out, String& error, CStrList& warnings) {
  // The water asks nothing of a material's geometry types.
  *out = CMaterialCache::loadByName(name, 0, error);
  // The caller's pointer is already set at this point, so a material that loads but fails to cache
  // can still be released through its member.
  return *out && (*out)->cache(error, warnings);
}

// Drops the old materials first, so caching again does not pile up references. An empty material
// name counts as success and leaves both pointers null; the mask is loaded only if the water
// material succeeded.
bool CWater::cache(String& error, CStrList& warnings) {
  releaseMaterials();
  const char* name = gPortalSet.m_oWater.szMaterialName;
  if (!name[0]) return true;
  return cacheWaterMaterial(name, &m_poWaterMaterial, error, warnings) &&
         cacheWaterMaterial("water_refract_mask", &m_poRefractMaskMaterial, error, warnings);
}

// Writes the index list for a patch of b by b quads, with vertices numbered row by row. A flag
// marks an edge whose neighbour is coarser: 1 the first column, 2 the last row, 4 the last column,
// 8 the first row. Flagged edges lose their border quads, and stitching triangles fill the gap.
// For b = 4 with flag 1, 12 quads give 24 triangles and the edge adds 6, making 30 instead of 32.
int CWater::buildPatch(SWaterPatch* patch, int level, int flags) {
  const int b = 1 << level, c = b + 1;
  auto v = [c](int row, int column) { return row * c + column; };
  SWaterIndexWriter out = {patch->m_pnIndices, 0};
  const int firstRow = flags & 8 ? 1 : 0, lastRow = flags & 2 ? b - 2 : b - 1;
  const int firstColumn = flags & 1 ? 1 : 0, lastColumn = flags & 4 ? b - 2 : b - 1;
  for (int i = firstRow; i <= lastRow; ++i)
    for (int k = firstColumn; k <= lastColumn; ++k) {
      out.add(v(i, k), v(i + 1, k), v(i, k + 1));
      out.add(v(i + 1, k + 1), v(i + 1, k), v(i, k + 1));
    }
  // A patch of one quad has no middle vertex to stitch to; it never meets a coarser one.
  if (b >= 2) {
    struct SEdge {
      int nFlag, nStartSkip, nEndSkip;
      bool bColumn;
      int nLine, nInside;
    };
    // The skip flags name the edges that meet this one at its start and end. The first column, for
    // instance, starts at the first row (8) and ends at the last row (2).
    const SEdge edges[4] = {{1, 8, 2, true, 0, 1}, {4, 8, 2, true, b, b - 1}, {8, 1, 4, false, 0, 1},
                            {2, 1, 4, false, b, b - 1}};
    for (const SEdge& edge : edges) {
      if (!(flags & edge.nFlag)) continue;
      auto e = [&](int k) { return edge.bColumn ? v(k, edge.nLine) : v(edge.nLine, k); };
      auto n = [&](int k) { return edge.bColumn ? v(k, edge.nInside) : v(edge.nInside, k); };
      // Steps two vertices at a time, because a neighbour one level coarser has only the even
      // ones. The large triangle spans e(k) to e(k + 2), leaving the odd border vertex unused so
      // that no crack opens there.
      for (int k = 0; k < b; k += 2) {
        out.add(e(k), e(k + 2), n(k + 1));
        // If the edge at this corner is stitched as well, n(0) is an odd vertex on that edge,
        // which its coarser neighbour lacks. Leaving the triangle out lets the two edges' large
        // triangles meet along the corner diagonal.
        if (!(k == 0 && (flags & edge.nStartSkip))) out.add(n(k), e(k), n(k + 1));
        if (!(k + 2 == b && (flags & edge.nEndSkip))) out.add(n(k + 2), e(k + 2), n(k + 1));
      }
    }
  }
  patch->m_nTriangleCount = out.nTriangles;
  return out.nTriangles;
}

void CWater::setupGeometry() {
  for (int level = 0; level < kLevels; ++level)
    for (int flags = 0; flags < 16; ++flags) buildPatch(&pat[level][flags], level, flags);
  // The distances before squaring are 7680, 1920, 480, 120 and 30, each a quarter of the last.
  float distance = 7680.0f;
  for (float& squared : lodLevel) {
    squared = distance * distance;
    distance /= 4.0f;
  }
  SVertex* vertex = m_pSkirtVertices;
  for (int j = -kWaterSkirtSpan; j <= kWaterSkirtSpan; ++j)
    for (int k = -kWaterSkirtSpan; k <= kWaterSkirtSpan; ++k, ++vertex) {
      // Lines at or below 0 are shifted by 40, so the lines around the centre lie at -600, 40 and
      // 640. The height 127.98 is cancelled by the origin that renderWaterWii passes on.
      vertex->m_vPosition = CVector(640.0f * k + (k <= 0 ? 40.0f : 0.0f), 127.98f, 640.0f * j + (j <= 0 ? 40.0f : 0.0f));
      vertex->m_vNormal = CVector(0.0f, 1.0f, 0.0f);
      vertex->m_fU = vertex->m_fV = 0.5f;
    }
  auto v = [](int column, int row) { return (row + kWaterSkirtSpan) * kSkirtSide + column + kWaterSkirtSpan; };
  SWaterIndexWriter out = {m_pnSkirtIndices, 0};
  for (int j = -kWaterSkirtSpan; j < kWaterSkirtSpan; ++j)
    for (int l = -kWaterSkirtSpan; l < kWaterSkirtSpan; ++l) {
      // Leaves out the four middle quads, a hole from -600 to 640 in x and z where the detailed
      // patches go. Of 400 quads 396 remain, giving 792 triangles.
      if ((l == -1 || l == 0) && (j == -1 || j == 0)) continue;
      out.add(v(l + 1, j + 1), v(l + 1, j), v(l, j));
      out.add(v(l, j + 1), v(l + 1, j + 1), v(l, j));
    }
  m_nSkirtTriangleCount = out.nTriangles;
}

// Advances one frame per call whatever the elapsed time. With no frames loaded the number stays 0.
void CWater::process(float) {
  if (++m_nCurrentFrame >= m_nFrameCount) m_nCurrentFrame = 0;
}

int CWater::sample(int x, int z) const {
  if (!precomp || m_nFrameCount <= 0) return 0;
  // The size is a power of two, so masking wraps both ways and the pattern repeats: with size 32,
  // x = 32 reads column 0 and x = -1 reads column 31.
  const int mask = m_nFrameSize - 1;
  return precomp[(m_nCurrentFrame * m_nFrameSize + (z & mask)) * m_nFrameSize + (x & mask)];
}

// Returns false and leaves out untouched when there is no water. out may be null for a caller that
// only asks whether water exists.
bool CWater::getHeight(const CVector& point, float* out) const {
  if (!isPresent()) return false;
  if (out) *out = gWater->getDynamicHeight(&point);
  return true;
}

// Blends the four samples around the point by its position in the cell. Between samples 10 and 20
// along x, a quarter of the way across gives 12.5, which pcMult scales before the still height is
// added. Without water or samples it returns the lower bound of the portal set.
float CWater::getDynamicHeight(const CVector* point) const {
  if (!isPresent() || !precomp) return gPortalSet.m_fBoundsMinY;
  const int x = waterCell(point->x), z = waterCell(point->z);
  const float u = (point->x - kCellSize * x) / kCellSize, v = (point->z - kCellSize * z) / kCellSize;
  const float mix = sample(x, z) * (1.0f - u) * (1.0f - v) + sample(x + 1, z) * u * (1.0f - v) +
                    sample(x, z + 1) * (1.0f - u) * v + sample(x + 1, z + 1) * u * v;
  return m_fHeight + pcMult * mix;
}

// Centres the grid on the patch holding the camera, then gives each patch its visibility, level
// and edge flags. It also stores the first patch and camera cell, which fillPatchVertices and
// renderWaterWii read, so it has to run before them in a frame.
void CWater::choosePatches(const CVisibilityCamera& camera, SPatchInfo* patches) {
  const CVector& eye = camera.m_vPosition;
  m_nCameraCellX = waterCell(eye.x);
  m_nCameraCellZ = waterCell(eye.z);
  auto firstPatch = [](int cell) { return cell / kPatchCells - (cell < 0 ? 1 : 0) - kGridSize / 2; };
  m_nFirstPatchX = firstPatch(m_nCameraCellX);
  m_nFirstPatchZ = firstPatch(m_nCameraCellZ);
  const float patchSize = kCellSize * kPatchCells;
  // Neighbouring patches share their corners: each corner's clip code is asked once.
  const int side = kGridSize + 1;
  int codes[side * side];
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      const float corner[3] = {patchSize * (m_nFirstPatchX + c), m_fHeight, patchSize * (m_nFirstPatchZ + r)};
      float screen[3];
      // The mask drops the sign bit of kVisOutBehind; such corners still carry the near bit.
      codes[r * side + c] = camera.worldToScreen(screen, corner) & 0xFF;
    }
  for (int r = 0; r < kGridSize; ++r)
    for (int c = 0; c < kGridSize; ++c) {
      SPatchInfo& info = patches[r * kGridSize + c];
      const float x0 = patchSize * (m_nFirstPatchX + c), z0 = patchSize * (m_nFirstPatchZ + r);
      const int* corner = &codes[r * side + c];
      // One shared bit means all four corners lie beyond the same side of the view. Corners
      // outside on different sides share nothing, so a patch that spans the view is kept.
      const int common = corner[0] & corner[1] & corner[side] & corner[side + 1];
      info.m_nFlags = 0;
      if (common != 0) {
        info.m_nVisible = 0;
        // The finest level, so a visible neighbour never sees this patch as coarser and is not
        // stitched to it.
        info.m_nLevel = 4;
        continue;
      }
      info.m_nVisible = 1;
      const CVector centre(x0 + patchSize / 2, m_fHeight, z0 + patchSize / 2);
      const CVector d = centre - eye;
      const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
      // Tests the smallest distance first. A patch centre 100 units away has squared distance
      // 10000, which is above 30 * 30 = 900 but below 120 * 120 = 14400, so it gets level 3.
      info.m_nLevel = squared < lodLevel[4] ? 4 : squared < lodLevel[3] ? 3 : squared < lodLevel[2] ? 2
                                                                     : squared < lodLevel[1] ? 1
                                                                                             : 0;
      // The flag always goes to the finer patch of a pair. Looking only at the row above and the
      // column before covers each pair once, and works because those entries are already filled;
      // their flags may still gain bits 2 and 4 from later patches.
      if (r > 0) {
        SPatchInfo& above = patches[(r - 1) * kGridSize + c];
        if (above.m_nLevel > info.m_nLevel) above.m_nFlags |= 2;
        else if (above.m_nLevel < info.m_nLevel) info.m_nFlags |= 8;
      }
      if (c > 0) {
        SPatchInfo& before = patches[r * kGridSize + c - 1];
        if (before.m_nLevel > info.m_nLevel) before.m_nFlags |= 4;
        else if (before.m_nLevel < info.m_nLevel) info.m_nFlags |= 1;
      }
    }
}

// ---- Drawing ------------------------------------------------------------------------------------

void setMirrorView(CVector& position, CMatrix& orientation, float height) {
  // Reflects the camera in the water plane, changing the caller's position and orientation in
  // place. With water at 10, an eye at 15 moves to 5. Negating one row also flips the handedness,
  // so triangles drawn with this view wind the other way on screen.
  position.y = 2.0f * height - position.y;
  // The y component of each axis (the matrix's columns) is the second row.
  for (int column = 0; column < 3; ++column) orientation.m[1][column] = -orientation.m[1][column];
  CMini3D::setViewPosition(position);
  CMini3D::setViewOrientation(orientation);
}

// Draws one horizontal square of 2560 units centred on the eye, offset units from the still
// height. scale is the world length of one texture repeat: 20 gives 2560 / 20 = 128 repeats. The
// device colour is put back, but the origin stays at zero.
void CWater::renderPlane(unsigned int colour, float offset, float scale) {
  float a, r, g, b;
  CMini3D::getARGB(&a, &r, &g, &b);
  CMini3D::setARGB(1.0f, 1.0f, 1.0f, 1.0f);
  CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
  CMini3D::enableClipping();
  const CVector eye = CVector(CMini3D::vx, CMini3D::vy, CMini3D::vz);
  const float extent = 1280.0f, y = m_fHeight + offset, uv = 2.0f * extent / scale;
  const float corners[4][4] = {{-extent, -extent, 0.0f, 0.0f},
                               {extent, -extent, uv, 0.0f},
                               {extent, extent, uv, uv},
                               {-extent, extent, 0.0f, uv}};
  SD3DLVertex quad[4] = {};
  for (int i = 0; i < 4; ++i) {
    quad[i].m_vPosition = CVector(eye.x + corners[i][0], y, eye.z + corners[i][1]);
    quad[i].m_nDiffuse = colour;
    quad[i].m_fU = corners[i][2];
    quad[i].m_fV = corners[i][3];
  }
  static const uint16_t kWaterPlaneIndices[6] = {0, 1, 2, 0, 2, 3};
  CMini3D::polyList(quad, 4, kWaterPlaneIndices, 2);
  CMini3D::setARGB(a, r, g, b);
}

void CWater::renderOverSkyBox() {
  if (!gRenderGlobalWater) return;
  // The set's fog is the one it has applied to the device.
  auto channel = [](float value) { return static_cast<uint32_t>(value * 255.0f + 0.5f) & 0xFF; };
  const uint32_t fog = 0xFF000000u | channel(CMini3D::fogRed) << 16 | channel(CMini3D::fogGreen) << 8 |
                       channel(CMini3D::fogBlue);
  CMini3D::selectWhiteTexture(0);
  float a, r, g, b;
  CMini3D::getARGB(&a, &r, &g, &b);
  CMini3D::setARGB(1.0f, 1.0f, 1.0f, 1.0f);
  const CVector eye = CVector(CMini3D::vx, CMini3D::vy, CMini3D::vz);
  float lift = m_fHeight - eye.y;
  // Half of this is the plane's offset, so the plane moves away from the eye by half the gap, at
  // most 10 units. An eye 8 above the water gets a plane 4 below the surface.
  lift = lift < -20.0f ? -20.0f : (lift > 20.0f ? 20.0f : lift);
  if (eye.y > m_fHeight) {
    CMini3D::polyFlag = 0;
    renderPlane(fog, 0.5f * lift, 20.0f);
  } else {
    const int savedBlend = CMini3D::blendFlag, savedDest = CMini3D::destBlendFlag, savedPoly = CMini3D::polyFlag,
              savedCull = CMini3D::cullMode;
    CMini3D::blendFlag = 1;
    CMini3D::setDestBlend(1);
    CMini3D::polyFlag = 0x80;
    CMini3D::setCullMode(2);
    renderPlane(0xFF000000u, 0.5f * lift, 20.0f);
    CMini3D::blendFlag = savedBlend;
    CMini3D::setDestBlend(savedDest);
    CMini3D::polyFlag = savedPoly;
    CMini3D::setCullMode(savedCull);
    float depth = CMini3D::fogMax;
    if (depth > CMini3D::farClip) depth = CMini3D::farClip;
    // With a fog end of 3000 and a far plane of 2000, the depth drops to 2000 and then to 1024.
    if (CMini3D::farClip > 1024.0f && depth > 1024.0f) depth = 1024.0f;
    const float x = depth * CMini3D::invAspect1, y = depth * CMini3D::invAspect2;
    const float corners[4][2] = {{-x, -y}, {x, -y}, {x, y}, {-x, y}};
    SD3DLVertex quad[4] = {};
    for (int i = 0; i < 4; ++i) {
      quad[i].m_vPosition = CVector(corners[i][0], corners[i][1], depth);
      quad[i].m_nDiffuse = fog;
    }
    CMatrix orientation;
    CMini3D::getViewOrientation(&orientation);
    // The quad's corners are given along the view axes, so an instance at the eye with the view's
    // orientation holds it square to the camera. instanceRestore must follow, and the origin is
    // then set back to zero for later drawing.
    CMini3D::setOriginAndInstance(eye, orientation);
    CMini3D::polyFlag = 0x40;
    static const uint16_t kWaterFogIndices[6] = {3, 2, 1, 3, 1, 0};
    CMini3D::polyList(quad, 4, kWaterFogIndices, 2);
    CMini3D::instanceRestore();
    CMini3D::polyFlag = savedPoly;
    CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
    CMini3D::clear(2);
  }
  CMini3D::setARGB(a, r, g, b);
}

// Unpolarised Fresnel reflectance for a squared refractive index of about 1.777, where c is the
// cosine between view direction and normal. Looking straight down, c = 1 gives about 0.02; at a
// grazing c = 0 it gives 1.
float waterFresnel(float c) {
  const float g = fastSqrtBits(1.7768888f + c * c - 1.0f);
  const float a = (g - c) / (g + c);
  const float b = (c * (g + c) - 1.0f) / (c * (g - c) + 1.0f);
  return 0.5f * a * a * (1.0f + b * b);
}

// Writes (quads + 1) squared vertices in the order buildPatch numbers them and returns their
// count, 0 for a level out of range. out must have room for 289 vertices at level 4. Each vertex
// gets its wave height, a normal, texture coordinates into the reflection and a reflectance in its
// alpha.
int CWater::fillPatchVertices(int patchX, int patchZ, int level, SVertexBasis* out) const {
  if (level < 0 || level >= kLevels) return 0;
  // Every vertex of every visible patch passes here each frame, the game's hottest loop on
  // a level with water. Everything a vertex reads but its own cell is read once into plain
  // floats (the vertices written could otherwise alias any of it, and every one would load
  // it all again), and the vertex's own vectors are plain floats too: vector objects would
  // live in memory, where the sanitizer build checks each of their reads and writes. The
  // sums and products are the vector operations' own, term for term in their order.
  const float eyeX = CMini3D::vx, eyeY = CMini3D::vy, eyeZ = CMini3D::vz;
  const CXForm& view = CMini3D::vptr->m_oViewMatrix;
  const float view00 = view.m[0][0], view01 = view.m[0][1], view02 = view.m[0][2];
  const float view20 = view.m[2][0], view21 = view.m[2][1], view22 = view.m[2][2];
  const float view30 = view.m[3][0], view31 = view.m[3][1], view32 = view.m[3][2];
  const int quads = 1 << level, step = kPatchCells / quads;
  const uint32_t colour = static_cast<uint32_t>(gPortalSet.m_oWater.anColor[0] & 0xFF) << 16 |
                          static_cast<uint32_t>(gPortalSet.m_oWater.anColor[1] & 0xFF) << 8 |
                          static_cast<uint32_t>(gPortalSet.m_oWater.anColor[2] & 0xFF);
  const float height = m_fHeight, mult = pcMult;
  // How far to pull a point 2 above the water towards the mirrored eye so that it lands on the
  // water plane. With the eye 8 above the surface, its mirror image is 10 below the point, so k =
  // 2 / 10 = 0.2.
  const float k = -2.0f / (height - eyeY - 2.0f);
  // The flat point's height term of the view transform is the same for every vertex.
  const float level0X = height * view.m[1][0], level0Y = height * view.m[1][1], level0Z = height * view.m[1][2];
  // A vertex's column terms (its sample columns, x and the camera distance along x) are
  // the same in every row, and a row's (its three sample rows) for every vertex of it.
  static const int8_t kFlatRow[kMaxFrameSize] = {};
  const int8_t* frame = precomp != nullptr && m_nFrameCount > 0 ? precomp + m_nCurrentFrame * m_nFrameSize * m_nFrameSize : nullptr;
  // Without samples the zero row stands in, and the mask must then match that row's length.
  const int frameSize = frame != nullptr ? m_nFrameSize : kMaxFrameSize, mask = frameSize - 1;
  auto row = [frame, frameSize, mask](int z) { return frame != nullptr ? frame + (z & mask) * frameSize : kFlatRow; };
  int columns[kPatchCells + 1][3];
  float columnX[kPatchCells + 1], columnDx[kPatchCells + 1];
  for (int i = 0; i <= quads; ++i) {
    const int x = patchX * kPatchCells + i * step;
    // The slope samples are one cell to each side whatever the level, so coarse patches shade with
    // the same normals as fine ones.
    columns[i][0] = (x - 1) & mask;
    columns[i][1] = x & mask;
    columns[i][2] = (x + 1) & mask;
    columnX[i] = kCellSize * x;
    columnDx[i] = (x - m_nCameraCellX) / 256.0f;
  }
  int count = 0;
  for (int j = 0; j <= quads; ++j) {
    const int z = patchZ * kPatchCells + j * step;
    const int8_t *before = row(z - 1), *here = row(z), *after = row(z + 1);
    const float rowZ = kCellSize * z;
    const float dz = (z - m_nCameraCellZ) / 256.0f;
    const float dzSquared = dz * dz;
    for (int i = 0; i <= quads; ++i, ++count) {
      const int* c = columns[i];
      const float positionX = columnX[i], positionY = height + mult * here[c[1]], positionZ = rowZ;
      const float dx = columnDx[i];
      // Distance from the camera cell in units of 256 cells, squared. Normals flatten as it grows:
      // 128 cells away along x gives q = 0.25 and leaves 0.75 of the slope, and beyond 256 cells
      // the normal points straight up.
      const float q = dx * dx + dzSquared;
      float normalX = 0.0f, normalY = 1.0f, normalZ = 0.0f;
      if (q <= 1.0f) {
        const float f = 1.0f - q;
        // The 5 is the distance between the two samples, two cells of 2.5, so the vector is the
        // slope's normal before it is scaled to unit length.
        const float nX = f * mult * (here[c[0]] - here[c[2]]), nY = 5.0f, nZ = f * mult * (before[c[1]] - after[c[1]]);
        const float scale = 1.0f / fastSqrtBits(nX * nX + nY * nY + nZ * nZ);
        normalX = nX * scale;
        normalY = nY * scale;
        normalZ = nZ * scale;
      }
      float wX = eyeX - positionX, wY = eyeY - positionY, wZ = eyeZ - positionZ;
      const float length = fastSqrtBits(wX * wX + wY * wY + wZ * wZ);
      if (length > 0.0f) {
        const float scale = 1.0f / length;
        wX = wX * scale;
        wY = wY * scale;
        wZ = wZ * scale;
      }
      const float dot = normalX * wX + normalY * wY + normalZ * wZ;
      // The absolute value lets the same formula serve an eye below the surface.
      const float cosine = dot < 0.0f ? -dot : dot;
      const float fresnel = waterFresnel(cosine);
      const float twice = 2.0f * cosine;
      const float rX = normalX * twice - wX, rZ = normalZ * twice - wZ;
      float rY = normalY * twice - wY;
      // A ray that does not rise would never reach the plane above, and a zero here would divide
      // by zero.
      if (rY <= 0.0f) rY = 0.00001f;
      const float t = (height + 2.0f - positionY) / rY;
      const float hitX = positionX + rX * t, hitZ = positionZ + rZ * t;
      // The mirrored eye shares x and z with the real one, so the real coordinates serve. A point
      // on the water plane has the same view coordinates in the mirrored view as in the normal
      // one, so the normal view matrix can address the reflection texture.
      const float px = hitX + (eyeX - hitX) * k, pz = hitZ + (eyeZ - hitZ) * k;
      // The pulled point (px, height, pz) in view space, term for term as the transform has it.
      const float inViewX = (px * view00 + level0X + pz * view20) + view30;
      const float inViewY = (px * view01 + level0Y + pz * view21) + view31;
      const float inViewZ = (px * view02 + level0Z + pz * view22) + view32;
      const float depth = inViewZ > 1.0f ? inViewZ : 1.0f;
      SVertexBasis& v = out[count];
      v.m_vPosition = CVector(positionX, positionY, positionZ);
      v.m_vNormal = CVector(normalX, normalY, normalZ);
      // Depth is held at 1 or more to avoid dividing by zero or a negative. Across the view u runs
      // from 0 to 1, while v runs from 0.125 to 0.875.
      v.m_fU = 0.5f + 0.5f * inViewX / depth;
      v.m_fV = 0.5f - 0.375f * inViewY / depth;
      v.m_vTangent = CVector(0.0f, 0.0f, 0.0f);
      v.m_vBinormal = CVector(0.0f, 0.0f, 0.0f);
      v.m_fLightMapU = v.m_fLightMapV = 0.0f;
      // Truncated to a byte: a reflectance of 0.02 gives alpha 5, and 1 gives 255.
      v.m_nDiffuse = static_cast<uint32_t>(static_cast<int>(255.0f * fresnel)) << 24 | colour;
    }
  }
  return count;
}

// Draws the visible patches and then the skirt with the states set here. It puts back the cull
// mode, flags, colour and texture blend itself; lighting, fog and the blend factors are left for
// render to restore.
void CWater::renderWaterWii(SPatchInfo* patches) {
  const CPortalSet::SWaterSettings& water = gPortalSet.m_oWater;
  const int savedCull = CMini3D::cullMode, savedPoly = CMini3D::polyFlag, savedBlend = CMini3D::blendFlag;
  const EMultiTextureBlend savedBlendMode = CMini3D::mtb;
  float a, r, g, b;
  CMini3D::getARGB(&a, &r, &g, &b);
  CMini3D::setLightVector(water.vLightVector, 0);
  CMini3D::setLightColor(1.0f, 1.0f, 1.0f, 0);
  for (int light = 1; light <= 4; ++light) {
    CMini3D::setLightVector(CVector(0.0f, 0.0f, 0.0f), light);
    CMini3D::setLightColor(0.0f, 0.0f, 0.0f, light);
  }
  CMini3D::setAmbientLight(0.0f, 0.0f, 0.0f);
  CMini3D::setLightEnable(1);
  CMini3D::setSrcBlend(eSrcBlendDefault);
  CMini3D::setDestBlend(0);
  CMini3D::blendFlag = 1;
  CMini3D::setCullMode(2);
  CMini3D::polyFlag = 0xC0;
  CMini3D::setARGB(1.0f, 1.0f, 1.0f, 1.0f);
  CMini3D::setOpacity(water.fOpacity);
  CMini3D::fogFlag = 1;  // the set's fog, as it has applied it to the device
  // Pairs with the endScene in setupFakeReflectionRenderTexture, which returns with no scene open.
  CMini3D::beginScene();
  CMini3D::selectRenderTexture(0, 0);
  CMini3D::setTextureClamp(3, 0);
  CMini3D::setMultiTextureBlend(static_cast<EMultiTextureBlend>(12));
  SVertexBasis* vertices = reinterpret_cast<SVertexBasis*>(CMini3D::tempVertexBuffer);
  for (int row = 0; row < kGridSize; ++row)
    for (int column = 0; column < kGridSize; ++column) {
      const SPatchInfo& info = patches[row * kGridSize + column];
      const SWaterPatch& patch = pat[info.m_nLevel][info.m_nFlags];
      if (!info.m_nVisible || patch.m_nTriangleCount == 0) continue;
      // All patches share one temporary buffer, so each is drawn before the next is filled.
      const int count = fillPatchVertices(m_nFirstPatchX + column, m_nFirstPatchZ + row, info.m_nLevel, vertices);
      // The grid's outer border meets the flat skirt: no waves there.
      const int side = (1 << info.m_nLevel) + 1;
      // At level 2 a side has 5 vertices: the last row is 20 to 24 and the last column 4, 9, 14,
      // 19 and 24. Only heights change; normals and texture coordinates keep their wave values.
      for (int k = 0; k < side; ++k) {
        if (row == 0) vertices[k].m_vPosition.y = m_fHeight;
        else if (row == kGridSize - 1) vertices[(side - 1) * side + k].m_vPosition.y = m_fHeight;
        if (column == kGridSize - 1) vertices[k * side + side - 1].m_vPosition.y = m_fHeight;
        else if (column == 0) vertices[k * side].m_vPosition.y = m_fHeight;
      }
      CMini3D::polyList(vertices, count, patch.m_pnIndices, patch.m_nTriangleCount);
    }
  CMini3D::setMultiTextureBlend(savedBlendMode);
  const float eyeY = CMini3D::vy;
  float lift = m_fHeight - eyeY;
  lift = lift < -20.0f ? -20.0f : (lift > 20.0f ? 20.0f : lift);
  // Adding back the half grid gives the corner of the camera's own patch, so the skirt moves in
  // whole patches together with the grid. Its vertices end up at m_fHeight + lift, for instance 20
  // below the surface for an eye 50 above it.
  CVector origin(kCellSize * kPatchCells * (m_nFirstPatchX + kGridSize / 2), m_fHeight - 127.98f + lift,
                 kCellSize * kPatchCells * (m_nFirstPatchZ + kGridSize / 2));
  renderStillWater(&origin);
  CMini3D::setCullMode(savedCull);
  CMini3D::polyFlag = savedPoly;
  CMini3D::blendFlag = savedBlend;
  CMini3D::setARGB(a, r, g, b);
}

void CWater::renderStillWater(CVector* origin) {
  const CPortalSet::SWaterSettings& water = gPortalSet.m_oWater;
  float a, r, g, b;
  CMini3D::getARGB(&a, &r, &g, &b);
  const EMultiTextureBlend savedBlendMode = CMini3D::mtb;
  CMini3D::setOrigin(*origin);
  CMini3D::setARGB(1.0f, (water.anColor[0] & 0xFF) / 255.0f, (water.anColor[1] & 0xFF) / 255.0f,
                   (water.anColor[2] & 0xFF) / 255.0f);
  CMini3D::setMultiTextureBlend(static_cast<EMultiTextureBlend>(12));
  // The projective texture: world to camera, both screen axes scaled by the horizontal zoom.
  CMatrix view;
  CMini3D::getViewOrientation(&view);
  const CVector eye(CMini3D::vx, CMini3D::vy, CMini3D::vz);
  float worldToLight[16] = {};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) worldToLight[row * 4 + column] = view.m[row][column];
  for (int column = 0; column < 3; ++column)
    worldToLight[12 + column] =
        -(eye.x * view.m[0][column] + eye.y * view.m[1][column] + eye.z * view.m[2][column]);
  worldToLight[15] = 1.0f;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 2; ++column) worldToLight[row * 4 + column] *= CMini3D::zoomX;
  CMini3D::setWorldToLightMatrix(worldToLight, nullptr, 1.0f, 1024.0f);
  CMini3D::setOmniLight(CVector(0.0f, 0.0f, 0.0f), 0.0f, 1.0f, 1.0f, 1.0f);
  const float height = eye.y - m_fHeight;
  // One opacity serves the whole skirt, taken for a point 640 units away horizontally. An eye 640
  // above the water has c = 0.707 and an opacity of about 0.028; at the surface it is 1.
  const float c = (height < 0.0f ? -height : height) / fastSqrtBits(height * height + 640.0f * 640.0f);
  CMini3D::setOpacity(waterFresnel(c));
  CMini3D::selectRenderTexture(0, 0);
  CMini3D::polyFlag = 0x4C0;
  CMini3D::polyList(m_pSkirtVertices, m_nSkirtVertexCount, m_pnSkirtIndices, m_nSkirtTriangleCount);
  CMini3D::polyFlag = 0xC0;
  CMini3D::setMultiTextureBlend(savedBlendMode);
  CMini3D::setARGB(a, r, g, b);
}

// The scene's water ------------------------------------------------------------------------------

void CWater::render(CDisplayList& list, CDisplayListScene* scene) {
  if (gRenderGlobalWater == 0 || CMini3D::renderToTextureFlag || CMini3D::inCubeMapRender ||
      CMini3D::inShadowCubeRender || CMini3D::inShadowMapRender)
    return;
  const EFillMode savedFill = CMini3D::fillMode;
  const int savedLighting = CMini3D::useLighting, savedFog = CMini3D::fogFlag, savedBlend = CMini3D::blendFlag,
            savedDest = CMini3D::destBlendFlag;
  const ESourceBlend savedSrc = CMini3D::srcBlend;
  const uint32_t savedColor = CMini3D::constantColorARGB;
  const EMultiTextureBlend savedMtb = CMini3D::mtb;
  CMini3D::setDefaultMaterialStates();
  setupFakeReflectionRenderTexture(list, scene);
  CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
  // The frame's patch records: one set, reused every frame.
  static SPatchInfo s_aoWaterFramePatches[kGridSize * kGridSize];
  choosePatches(scene->m_oVisibility, s_aoWaterFramePatches);
  renderWaterWii(s_aoWaterFramePatches);
  CMini3D::setFillMode(savedFill);
  CMini3D::setLightEnable(savedLighting);
  CMini3D::fogFlag = savedFog;
  CMini3D::blendFlag = savedBlend;
  CMini3D::setDestBlend(savedDest);
  CMini3D::setSrcBlend(savedSrc);
  CMini3D::setARGB(savedColor);
  CMini3D::setMultiTextureBlend(savedMtb);
}

namespace {

// The sky index the reflection shows: the first visible room that shows the sky, while the
// camera is not below the water; -1 for none.
int reflectionSkyIndex(const CDisplayListScene& scene, float height) {
  // A camera exactly at the water height still reflects the sky.
  if (scene.m_oVisibility.m_vPosition.y < height || gSkyBox == nullptr || gSkyBox->isEmpty()) return -1;
  const CPortalVisibility& vis = scene.m_oVisibility;
  for (int i = 0; i < vis.m_nVisibleRoomCount; ++i) {
    const CRoom* room = gPortalSet.getRoom(vis.m_anVisibleRooms[i]);
    if (room != nullptr && room->m_bShowSky) return room->m_nSkyIndex;
  }
  return -1;
}

}  // namespace

// Paints the reflection texture in two passes, first the mirrored sky or plain grey, then a
// shading over it. Afterwards the window and camera are restored, but the scene stays closed.
void CWater::setupFakeReflectionRenderTexture(CDisplayList& list, CDisplayListScene* scene) {
  float window[4];
  CMini3D::getWindow(&window[0], &window[1], &window[2], &window[3]);
  // The render texture's own size: its cache entry is a render target and carries none.
  float width = window[2] - window[0], height = window[3] - window[1];
  if (gSpecialTextures.m_nCount > 0) {
    width = static_cast<float>(gSpecialTextures.m_anWidth[0]);
    height = static_cast<float>(gSpecialTextures.m_anHeight[0]);
  }
  const int sky = reflectionSkyIndex(*scene, m_fHeight);
  CMini3D::endScene();
  CMini3D::beginRenderToTexture(0, 0);
  CMini3D::setWindow(0.0f, 0.0f, width, height);
  CMini3D::beginScene();
  const uint32_t savedColor = CMini3D::constantColorARGB;
  if (sky >= 0) {
    CMini3D::setCullMode(1);
    // Copies, because setMirrorView changes its arguments and the scene's camera is needed again
    // at the end.
    CVector position = scene->m_oVisibility.m_vPosition;
    CMatrix orientation = scene->m_oVisibility.m_oOrientation;
    setMirrorView(position, orientation, m_fHeight);
    CMini3D::setARGB(0xFF000000u);
    CMini3D::clear(25);
    CMini3D::setARGB(0xFFFFFFFFu);
    gSkyBox->draw(sky);
    CMini3D::setCullMode(0);
  } else {
    CMini3D::setARGB(0xFF7F7F7Fu);
    CMini3D::clear(25);
  }
  CMini3D::setARGB(savedColor);
  CMini3D::endScene();
  CMini3D::endRenderToTexture();
  CMini3D::beginRenderToTexture(0, 2);
  CMini3D::setWindow(0.0f, 0.0f, width, height);
  CMini3D::beginScene();
  const int savedBlend = CMini3D::blendFlag, savedPoly = CMini3D::polyFlag;
  CMini3D::blendFlag = 1;
  CMini3D::polyFlag = 0;
  CHUDPoly quad;
  quad.m_fWidth = width;
  quad.m_fHeight = height;
  // A window covering 320 by 240 gives texture coordinates from 0 to 1.
  quad.m_fU0 = window[0] / 320.0f;
  quad.m_fV0 = window[1] / 240.0f;
  quad.m_fU1 = window[2] / 320.0f;
  quad.m_fV1 = window[3] / 240.0f;
  // The device refuses to sample the texture it draws into: the quads shade the content
  // the back end puts back (mode 2) instead of reading it.
  quad.m_nColor = 0x7F555555u;
  quad.draw(ePolyBlendAlpha, eClampBoth);
  // Each quad starts 7 further along y and adds 0x15 = 21, so the brightening builds up in steps:
  // 21 where only the first one covers, 8 * 21 = 168 where all eight overlap.
  for (int i = 0; i < 8; ++i) {
    quad.m_fY = 7.0f * static_cast<float>(i);
    quad.m_nColor = 0xFF151515u;
    quad.draw(ePolyBlendAdditive, eClampBoth);
  }
  CMini3D::blendFlag = savedBlend;
  CMini3D::polyFlag = savedPoly;
  CMini3D::endScene();
  CMini3D::endRenderToTexture();
  CMini3D::setWindow(window[0], window[1], window[2], window[3]);
  // Undoes the mirrored view that the sky pass left on the device.
  scene->m_oVisibility.setCameraToMini3D();
}

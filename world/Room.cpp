/*
 * Reads a room with its parts, lightmap, streaming textures and tree from a set file, and keeps
 * the fixed tables that tie it to lights, probes, doorways and visible rooms.
 * CRoom::loadBinaryBasic drives the read: it empties the room, runs loadRecord, then either resets
 * the runtime state or frees everything. The readers return false at the first failure and
 * describe it in the error string. Doorways are read as records of their own and afterwards count
 * the actors standing across them. Switching parts on or off is passed to the owning set as a
 * request.
 */
#include "world/Room.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "entity/ActorBase.h"
#include "io/FixBytes.h"
#include "render/Mini3D.h"
#include "render/VertexDesc.h"
#include "world/BoundingVolumeTree.h"
#include "world/PortalSet.h"
#include "world/SetFileRead.h"

#include <cstring>
#include <new>

bool SVisibilityNode::addLink(uint32_t link) {
  if (m_nLinkCount >= kMaxLinks) return false;
  m_anLinks[m_nLinkCount++] = link;
  return true;
}

bool SVisibilityNode::addPoint(const CVector& point) {
  if (m_nPointCount >= kMaxPoints) return false;
  m_avPoints[m_nPointCount++] = point;
  return true;
}

bool SVisibilityNode::hasLink(uint32_t link) const {
  for (int i = 0; i < m_nLinkCount; ++i)
    if (m_anLinks[i] == link) return true;
  return false;
}

namespace {

// The smallest records, for the check of a count against the rest of the file.
const int kRenderPartRecordBytes = 2 + 32 + 4 * 4 + 4;
// Name 32, ground type 4, flags 4 and six floats 24, 64 bytes in all, as
// CCollisionPart::loadBinary reads them; a change there has to be made here too.
const int kCollisionPartRecordBytes = 32 + 4 + 4 + 24;
const int kTextureRecordBytes = static_cast<int>(sizeof(SStreamingTextureStored));

template <typename T>
bool readRoomValue(CInStream& stream, T* value, String& error, const char* what) {
  if (readBinary(stream, value)) return true;
  error.printf("The file ends inside %s", what);
  return false;
}

bool readRoomBox(CInStream& stream, CBoundingBox3D* box, String& error, const char* what) {
  float corners[6];
  for (float& value : corners)
    if (!readRoomValue(stream, &value, error, what)) return false;
  *box = CBoundingBox3D(CVector(corners[0], corners[1], corners[2]), CVector(corners[3], corners[4], corners[5]));
  return true;
}

// A counted list of int32 into a fixed table; a count outside 0 to capacity is refused.
bool readRoomList(CInStream& stream, int* count, int* entries, int capacity, const char* what, String& error) {
  // The caller's count is written last, so after a failure it keeps its old value even though some
  // entries may have been overwritten.
  int n = 0;
  if (!readRoomValue(stream, &n, error, "a room record")) return false;
  if (n < 0 || n > capacity) {
    error.printf("A room lists %d %s; at most %d are allowed", n, what, capacity);
    return false;
  }
  for (int i = 0; i < n; ++i)
    if (!readRoomValue(stream, &entries[i], error, "a room record")) return false;
  *count = n;
  return true;
}

// Parts keep only this hash, not their names, so loading and enableParts must both go through here
// to match. Case doesn't matter, and two names with the same hash are switched together.
uint32_t roomPartNameHash(const char* name) { return computeStringHashIgnoreCase(name, 0); }

}  // namespace

// Render and collision parts --------------------------------------------------------------

CRenderPart::CRenderPart()
    : m_nFlags(0), m_nPartType(1), m_nMaterialIndex(0), m_nRenderIndex(-1), m_nNameHash(0), m_nBrushIndex(-1),
      m_poBreakerXForm(nullptr), m_nProbeIndex(-1), m_nProbeBlend(0), m_nSortValue(0), m_fDepthBias(0.0f) {
  m_oWorldBox.setToEmpty();
}

// Reads in the file's order; the flags and the type come in before isBrushInstance is asked. A
// brush instance ends with its brush index, 54 bytes in all, and its world box stays as the
// constructor left it; other parts go on with a mesh header that supplies the box.
bool CRenderPart::loadBinaryBasic(CInStream& stream, String& error) {
  const char* what = "a render part record";
  char name[32];
  if (!readRoomValue(stream, &m_nMaterialIndex, error, what)) return false;
  if (!readSetText(stream, name, sizeof name)) {
    error.printf("The file ends inside %s", what);
    return false;
  }
  m_nNameHash = roomPartNameHash(name);
  if (!readRoomValue(stream, &m_nFlags, error, what) || !readRoomValue(stream, &m_nPartType, error, what) ||
      !readRoomValue(stream, &m_nSortValue, error, what))
    return false;
  // The depth bias is the one value stored in the reader's own order.
  if (stream.read(&m_fDepthBias, 4) != 4) {
    error.printf("The file ends inside %s", what);
    return false;
  }
  if (isBrushInstance()) return readRoomValue(stream, &m_nBrushIndex, error, what);
  m_nBrushIndex = -1;
  if (!loadHeader(stream, error)) return false;
  m_oWorldBox = boundingBox;
  return true;
}

CCollisionPart::CCollisionPart() : m_nGroundType(0), m_nFlags(0), m_nBreakerIndex(-1), m_nNameHash(0) {
  m_oBoundingBox.setToEmpty();
}

bool CCollisionPart::loadBinary(CInStream& stream, String& error) {
  const char* what = "a collision part record";
  char name[32];
  if (!readSetText(stream, name, sizeof name)) {
    error.printf("The file ends inside %s", what);
    return false;
  }
  m_nNameHash = roomPartNameHash(name);
  return readRoomValue(stream, &m_nGroundType, error, what) && readRoomValue(stream, &m_nFlags, error, what) &&
         readRoomBox(stream, &m_oBoundingBox, error, what);
}

// Rooms ------------------------------------------------------------------------------------

CRoom::CRoom()
    : m_nStreamingTextureCount(0), m_aoStreamingTextures(nullptr), m_nRenderPartCount(0), m_aoRenderParts(nullptr),
      m_nCollisionPartCount(0), m_aoCollisionParts(nullptr), m_poTree(nullptr), m_poOwner(nullptr) {
  m_aoProbePositions = nullptr;
  clear();
}

CRoom::~CRoom() { freeMemory(); }

// Resets plain values only. The owned arrays, the tree and their counts are left to freeMemory, so
// clear alone on a loaded room keeps its parts. m_poOwner is untouched by both and survives a
// reload.
void CRoom::clear() {
  clearNode();
  m_szName[0] = '\0';
  m_nPvsCount = 0;
  m_oBoundingBox.setToEmpty();
  m_nSimpleVisibility = 0;
  m_bShowSky = false;
  m_nSkyIndex = 0;
  m_bOutdoor = false;
  m_bInQueue = false;
  m_nLightCount = 0;
  m_nProbeCount = 0;
  m_nDoorwayCount = 0;
  m_nAdjacentRoomCount = 0;
  m_oLightmap.clear();
  m_fSimulationDistance = 0.0f;
  m_vSimulationPoint = CVector(0.0f, 0.0f, 0.0f);
  m_nStreamDataOffset = -1;
  m_nStreamDataSize = 0;
  m_poStreamBlock = nullptr;
  m_nRenderStamp = 0;
  m_bResident = false;
  m_bCinematicStreaming = false;
}

void CRoom::freeMemory() {
  delete[] m_aoRenderParts;
  delete[] m_aoCollisionParts;
  delete m_poTree;
  delete[] m_aoStreamingTextures;
  delete[] m_aoProbePositions;
  m_aoProbePositions = nullptr;
  m_aoRenderParts = nullptr;
  m_aoCollisionParts = nullptr;
  m_poTree = nullptr;
  m_aoStreamingTextures = nullptr;
  m_nRenderPartCount = m_nCollisionPartCount = m_nStreamingTextureCount = 0;
  clear();
}

// Replaces the geometry with default-constructed parts for the loaders to fill. Zero or fewer
// parts give a null array and a count of 0, but the tree is created in each case, which lets
// loadRecord use m_poTree without a test.
void CRoom::allocGeometryMemory(int renderPartCount, int collisionPartCount) {
  delete[] m_aoRenderParts;
  delete[] m_aoCollisionParts;
  delete m_poTree;
  m_aoRenderParts = renderPartCount > 0 ? new (std::nothrow) CRenderPart[renderPartCount] : nullptr;
  m_aoCollisionParts = collisionPartCount > 0 ? new (std::nothrow) CCollisionPart[collisionPartCount] : nullptr;
  m_poTree = new (std::nothrow) CBoundingVolumeTree;
  if ((renderPartCount > 0 && !m_aoRenderParts) || (collisionPartCount > 0 && !m_aoCollisionParts) || !m_poTree)
    GTFO("Out of memory");
  m_nRenderPartCount = renderPartCount > 0 ? renderPartCount : 0;
  m_nCollisionPartCount = collisionPartCount > 0 ? collisionPartCount : 0;
}

// The room is emptied first because loadRecord allocates its texture array without releasing an
// old one, and because tables that aren't in the record, such as the doorways, have to start at
// zero.
bool CRoom::loadBinaryBasic(CInStream& stream, String& error) {
  freeMemory();
  if (readSetText(stream, m_szName, kNameSize) && loadRecord(stream, error)) {
    resetState();
    return true;
  }
  if (error.isEmpty()) error = "The file ends inside a room record";
  freeMemory();
  return false;
}

// The reads follow the record's layout, so moving, adding or dropping one shifts everything after
// it. On failure the room is left partly filled for loadBinaryBasic to free.
bool CRoom::loadRecord(CInStream& stream, String& error) {
  const char* what = "a room record";
  // Only entries 0, 2 and 3 are used; the other four are read to bring the stream to the sky
  // index.
  int32_t flags[7];
  for (int32_t& value : flags)
    if (!readRoomValue(stream, &value, error, what)) return false;
  m_bOutdoor = flags[0] != 0;
  m_nSimpleVisibility = flags[2] != 0 ? 1 : 0;
  m_bShowSky = flags[3] != 0;
  if (!readRoomValue(stream, &m_nSkyIndex, error, what)) return false;
  if (!m_oLightmap.loadBinary(stream, error)) return false;
  m_oLightmap.m_nRuntimeWord = -1;

  int textures = 0;
  if (!readRoomValue(stream, &textures, error, what)) return false;
  // The count is checked before the allocation, so a damaged file is refused instead of asking for
  // a huge array.
  if (!setFileCanHold(stream, textures, kTextureRecordBytes)) {
    error.printf("Room %s has %d streaming textures, more than the file holds", m_szName, textures);
    return false;
  }
  if (textures > 0) {
    m_aoStreamingTextures = new (std::nothrow) SStreamingTexture[textures];
    if (!m_aoStreamingTextures) GTFO("Out of memory");
    m_nStreamingTextureCount = textures;
    for (int i = 0; i < textures; ++i)
      if (!m_aoStreamingTextures[i].loadBinary(stream, error)) return false;
  }
  if (!readRoomList(stream, &m_nProbeCount, m_anProbes, kMaxProbes, "probes", error)) return false;

  int renderParts = 0, collisionParts = 0;
  if (!readRoomValue(stream, &renderParts, error, what) || !readRoomValue(stream, &collisionParts, error, what))
    return false;
  if (!setFileCanHold(stream, renderParts, kRenderPartRecordBytes) ||
      !setFileCanHold(stream, collisionParts, kCollisionPartRecordBytes)) {
    error.printf("Room %s has %d render parts and %d collision parts, more than the file holds", m_szName,
                 renderParts, collisionParts);
    return false;
  }
  allocGeometryMemory(renderParts, collisionParts);
  for (int i = 0; i < m_nRenderPartCount; ++i)
    if (!m_aoRenderParts[i].loadBinaryBasic(stream, error)) return false;
  for (int i = 0; i < m_nCollisionPartCount; ++i)
    if (!m_aoCollisionParts[i].loadBinary(stream, error)) return false;
  if (!m_poTree->loadBinary(stream, this, error)) return false;

  int pvs[kMaxPvsLinks];
  if (!readRoomList(stream, &m_nPvsCount, pvs, kMaxPvsLinks, "potentially visible rooms", error)) return false;
  for (int i = 0; i < m_nPvsCount; ++i) m_anPvs[i] = static_cast<uint32_t>(pvs[i]);
  if (!readRoomList(stream, &m_nLightCount, m_anLights, kMaxLights, "lights", error) ||
      !readRoomList(stream, &m_nAdjacentRoomCount, m_anAdjacentRooms, kMaxAdjacentRooms, "adjacent rooms", error))
    return false;
  if (!readRoomValue(stream, &m_nStreamDataOffset, error, what) ||
      !readRoomValue(stream, &m_nStreamDataSize, error, what))
    return false;
  return readRoomBox(stream, &m_oBoundingBox, error, what);
}

// Only the disabled bit is cleared, so kRoomPartSwitchable and the other flags stay as loaded.
// Since this runs at the end of a successful load, a part stored as disabled starts enabled.
void CRoom::resetState() {
  for (int i = 0; i < m_nRenderPartCount; ++i) m_aoRenderParts[i].m_nFlags &= ~kRoomPartDisabled;
  for (int i = 0; i < m_nCollisionPartCount; ++i) m_aoCollisionParts[i].m_nFlags &= ~kRoomPartDisabled;
  m_fSimulationDistance = 0.0f;
  m_bCinematicStreaming = false;
}

bool CRoom::cache(CStrList& errors, CStrList& warnings) {
  bool ok = m_oLightmap.cacheHeader(errors, warnings);
  // cacheHeader stands before ok in the expression, so each texture is tried and can add its
  // messages even after one has failed; the other way round, the loop would skip the rest.
  for (int i = 0; i < m_nStreamingTextureCount; ++i) ok = m_aoStreamingTextures[i].cacheHeader(errors, warnings) && ok;
  return ok;
}

// Turns the box into the node's points; a box with min above max on some axis leaves none. The
// count is reset first so that repeated calls don't pile up corners. The result of addPoint is
// ignored, so kMaxPoints has to be at least 8.
void CRoom::computeBoundingBox() {
  m_nPointCount = 0;
  const CBoundingBox3D& b = m_oBoundingBox;
  if (b.min.x > b.max.x || b.min.y > b.max.y || b.min.z > b.max.z) return;
  for (int i = 0; i < 8; ++i) addPoint(b.corner(i));
}

// Counts the switchable parts of that name and, for mode 0 or 1, hands the set one request to
// disable or enable them; other modes only count. Two render parts and one collision part that
// match return 3 with a single request. A null name is hashed as an empty one.
int CRoom::enableParts(const char* partName, int mode) {
  const uint32_t hash = roomPartNameHash(partName ? partName : "");
  int count = 0;
  for (int i = 0; i < m_nRenderPartCount; ++i)
    if ((m_aoRenderParts[i].m_nFlags & kRoomPartSwitchable) && m_aoRenderParts[i].m_nNameHash == hash) ++count;
  for (int i = 0; i < m_nCollisionPartCount; ++i)
    if ((m_aoCollisionParts[i].m_nFlags & kRoomPartSwitchable) && m_aoCollisionParts[i].m_nNameHash == hash) ++count;
  if (count >= 1 && (mode == 0 || mode == 1)) (m_poOwner ? *m_poOwner : gPortalSet).queueEnableRoomPart(this, hash, mode == 1);
  return count;
}

bool CRoom::addPvsLink(uint32_t link) {
  if (m_nPvsCount >= kMaxPvsLinks) return false;
  m_anPvs[m_nPvsCount++] = link;
  return true;
}

bool CRoom::addLight(int light) {
  if (m_nLightCount >= kMaxLights) return false;
  m_anLights[m_nLightCount++] = light;
  return true;
}

bool CRoom::addProbe(int probe) {
  if (m_nProbeCount >= kMaxProbes) return false;
  m_anProbes[m_nProbeCount++] = probe;
  return true;
}

// A doorway already listed counts as success, and that test comes first so that it holds even with
// a full table. The other add methods above don't look for duplicates.
bool CRoom::addDoorway(int doorway) {
  for (int i = 0; i < m_nDoorwayCount; ++i)
    if (m_anDoorways[i] == doorway) return true;
  if (m_nDoorwayCount >= kMaxDoorways) return false;
  m_anDoorways[m_nDoorwayCount++] = doorway;
  return true;
}

// Doorways ----------------------------------------------------------------------------------

void SDoorway::clear() {
  clearNode();
  m_anRooms[0] = m_anRooms[1] = -1;
  m_nBlockerTotal = 0;
  m_nClosedBlockers = 0;
}

// Reads the whole fixed-size record before judging it: all vertex slots are stored, whatever
// nVertexCount says. The stored blocker counts are read but not taken over; the live counts start
// at zero and grow through addBlockingActor.
bool SDoorway::loadBinary(CInStream& stream, String& error) {
  clear();
  SDoorwayStored stored;
  const char* what = "a doorway record";
  bool whole = readRoomValue(stream, &stored.nNodeCount, error, what);
  for (int32_t& node : stored.anNodes) whole = whole && readRoomValue(stream, &node, error, what);
  whole = whole && readRoomValue(stream, &stored.nVertexCount, error, what);
  for (auto& vertex : stored.afVertices)
    for (float& value : vertex) whole = whole && readRoomValue(stream, &value, error, what);
  whole = whole && readRoomValue(stream, &stored.nUnused, error, what) &&
          readRoomValue(stream, &stored.nRoomA, error, what) && readRoomValue(stream, &stored.nRoomB, error, what) &&
          readRoomValue(stream, &stored.nBlockers, error, what) &&
          readRoomValue(stream, &stored.nClosedBlockers, error, what);
  if (!whole) return false;
  // Has to come before the loop below, which uses the count to index afVertices.
  if (stored.nVertexCount < 0 || stored.nVertexCount > kMaxVertices) {
    error.printf("A doorway has %d vertices; at most %d are allowed", stored.nVertexCount, kMaxVertices);
    return false;
  }
  for (int v = 0; v < stored.nVertexCount; ++v)
    addPoint(CVector(stored.afVertices[v][0], stored.afVertices[v][1], stored.afVertices[v][2]));
  m_anRooms[0] = stored.nRoomA;
  m_anRooms[1] = stored.nRoomB;
  return true;
}

// An actor blocks only when its rooms include both sides. For a doorway between rooms 3 and 7, an
// actor in 3, 7 and 9 scores 2 and is counted; one in 3 and 9 scores 1 and isn't. The score relies
// on the actor listing a room only once.
bool SDoorway::addBlockingActor(const CActorBase* actor, bool closed) {
  if (!actor) return false;
  int inside = 0;
  for (int i = 0; i < actor->getRoomCount(); ++i)
    if (actor->getRoomAt(i) == m_anRooms[0] || actor->getRoomAt(i) == m_anRooms[1]) ++inside;
  if (inside < 2) return false;
  ++m_nBlockerTotal;
  if (closed) ++m_nClosedBlockers;
  return true;
}

// Doesn't check that an actor was counted, so call it only for one that addBlockingActor accepted.
// Both counts stop at zero and the closed count can't exceed the total: from 2 and 2, removing an
// open blocker gives 1 and 1.
void SDoorway::removeBlockingActor(bool closed) {
  if (m_nBlockerTotal > 0) --m_nBlockerTotal;
  if (closed && m_nClosedBlockers > 0) --m_nClosedBlockers;
  if (m_nClosedBlockers > m_nBlockerTotal) m_nClosedBlockers = m_nBlockerTotal;
}

void SDoorway::getBoundingBox(CBoundingBox3D* box, CMatrix* orientation) const {
  if (orientation) {
    findBestOrientedBoundingBox(m_nPointCount, m_avPoints, sizeof(CVector), *box, *orientation);
    return;
  }
  box->setToEmpty();
  for (int v = 0; v < m_nPointCount; ++v) box->add(m_avPoints[v]);
}

// A proper doorway is flat along exactly one axis. Extents of 4, 3 and 0.1 give one thin side and
// return false; 4, 0.1 and 0.1, a sliver, and 4, 3 and 2, a solid box, return true.
bool SDoorway::isDegenerate(const CBoundingBox3D& box) {
  const float extents[3] = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
  int thin = 0;
  for (float extent : extents)
    if (extent < 0.5f) ++thin;
  return thin != 1;
}

// A dot of the doorway's debug drawing: a screen quad of half size 0.5 at the depth.
static void doorwayZDot(SD3DTLVertex* quad, float x, float y, const STVertex& at, uint32_t colour) {
  const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    quad[i].m_vPosition = CVector(x + corners[i][0], y + corners[i][1], at.z);
    quad[i].m_fRhw = at.rhw;
    quad[i].m_nDiffuse = colour;
    quad[i].m_nSpecular = 0;
    quad[i].m_fU = quad[i].m_fV = 0.5f;
  }
}

void SDoorway::renderDebug(uint32_t colour) const {
  // A cluster of nine dots per vertex: the vertex and the diagonals one and two pixels off.
  static const float kDoorwayDots[9][2] = {{0, 0},  {1, 1},   {-1, 1}, {1, -1}, {-1, -1},
                                           {2, 2},  {-2, 2},  {2, -2}, {-2, -2}};
  CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
  // The quads are built in a shared scratch buffer, 36 vertices for each visible doorway vertex,
  // so it must hold 36 times kMaxPoints and nothing else may write to it before quadList has run.
  SD3DTLVertex* quads = reinterpret_cast<SD3DTLVertex*>(CMini3D::tempVertexBuffer);
  int count = 0;
  for (int i = 0; i < m_nPointCount && i < kMaxPoints; ++i) {
    STVertex at;
    CMini3D::rotatePoint(&m_avPoints[i].x, &at);
    if (at.code != 0) continue;  // off the screen
    for (const auto& dot : kDoorwayDots) {
      doorwayZDot(quads + count, at.sx + dot[0], at.sy + dot[1], at, colour);
      count += 4;
    }
  }
  if (count == 0) return;
  CMini3D::setDefaultMaterialStates();
  CMini3D::selectWhiteTexture(0);
  // Both flags are shared by other drawing, so they are put back after the quads; otherwise later
  // draws would go on with the screen-space setting.
  const int savedPolyFlag = CMini3D::polyFlag;
  const int savedBasePolyFlag = CMini3D::basePolyFlag;
  CMini3D::polyFlag = 0;
  CMini3D::basePolyFlag = 0x204;  // screen space, as the device's own 2D boxes
  CMini3D::quadList(kSD3DTLVertexDesc, quads, count);
  CMini3D::polyFlag = savedPolyFlag;
  CMini3D::basePolyFlag = savedBasePolyFlag;
}

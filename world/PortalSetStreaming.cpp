// Room geometry streaming. A room's streamed block lies in the set file at the room's
// stream offset: the packet data of each render part that is no brush instance, back to
// back; then, each from the next multiple of 64 bytes of the block, the lightmap, the
// present streaming textures and the present cubes (ambient, then environment) of each
// probe the room lists; then filler to a multiple of 32. Blocks are read one at a time
// into a compacting heap of 64-byte aligned blocks, so offsets and addresses agree on the
// filler.
//
// Every frame the pass ranks the rooms (5 visible, 4 in a view room's potentially visible
// set, 3 needed by a streaming cinematic, 2 next to a visible room, 1 next to a room in
// range, 0 not needed), starts the next read, frees what is least needed when the heap is
// short and compacts it. After a jump of the view it blocks until every visible room is
// resident.
#include "world/PortalSet.h"

#include "core/Fatal.h"
#include "core/GarbageHeap.h"
#include "core/Heap.h"
#include "core/String.h"
#include "core/math/ClipVolume.h"
#include "core/math/ConvexPolyhedron.h"
#include "framework/GameBase.h"
#include "game/flow/GameView.h"
#include "io/FileInfo.h"
#include "platform/AsyncIO.h"
#include "platform/Thread.h"
#include "render/Mini3D.h"
#include "render/PortalVisibility.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

void (*CPortalSet::ms_pfnStreamingSleep)(double seconds) = sleepThread;

namespace {

// The streaming module's state: one set streams at a time.
// The heap is never destroyed: the global set gives its rooms' blocks back to it as the
// process ends, and the globals of two files are destroyed in no order the language sets.
alignas(CGarbageHeap) unsigned char geomHeapPlace[sizeof(CGarbageHeap)];
CGarbageHeap& geomHeap = *new (geomHeapPlace) CGarbageHeap;
uint8_t* geomHeapPtr = nullptr;
int geomHeapSize = 0;
bool streamingGeometryIsEnabled = false;
uint8_t roomPriorityList[CPortalSet::kMaxRooms];
float roomDistList[CPortalSet::kMaxRooms];
SFileInfo streamFileInfo;
int streamAsyncHandle = 0;
int currentStreamingRoom = -1;
// Failed reads of each room in forced passes since its last good read, and the rooms
// given up until the next reset.
uint8_t streamReadFailures[CPortalSet::kMaxRooms];
bool streamRoomRefused[CPortalSet::kMaxRooms];
// The set whose rooms hold blocks of the heap (the compaction callback finds them there).
CPortalSet* streamingSet = nullptr;
CVector streamLastViewPosition(0.0f, 0.0f, 0.0f);

const float kStreamPollSeconds = 0.005f;
const float kStreamJumpSq = 400.0f;          // 20 ft
const float kStreamOutdoorJumpSq = 10000.0f;  // 100 ft
const float kStreamOutdoorBudget = 0.8f;
const float kStreamNoViewDistance = 1e30f;
const float kStreamNearPlane = 0.25f;
const float kStreamMinFarPlane = 2048.0f;
const float kStreamMaxFarPlane = 30000.0f;

enum EStreamPiece { eStreamPiecePacket, eStreamPieceTexture };

int64_t roundStreamOffset(int64_t offset, int unit) { return (offset + unit - 1) / unit * unit; }

// Walks the layout of the room's block, calling visit(kind, packet or texture, offset,
// size) for each piece; the length after the final filler, or -1 when a piece has a
// negative size.
template <typename Visit>
int64_t walkRoomStreamBlock(const CPortalSet& set, CRoom& room, Visit visit) {
  int64_t at = 0;
  for (int p = 0; p < room.m_nRenderPartCount; ++p) {
    CRenderPart& part = room.m_aoRenderParts[p];
    if (part.isBrushInstance()) continue;
    if (part.m_nDataLength < 0) return -1;
    visit(eStreamPiecePacket, &part, static_cast<SStreamingTexture*>(nullptr), at, part.m_nDataLength);
    at += part.m_nDataLength;
  }
  bool bad = false;
  auto texture = [&](SStreamingTexture& slot) {
    if (!slot.isPresent()) return;
    const int size = slot.m_oFormat.getMemorySizeInBytes();
    if (size < 0) bad = true;
    at = roundStreamOffset(at, 64);
    visit(eStreamPieceTexture, static_cast<CRenderPart*>(nullptr), &slot, at, size);
    at += size;
  };
  texture(room.m_oLightmap);
  for (int t = 0; t < room.m_nStreamingTextureCount; ++t) texture(room.m_aoStreamingTextures[t]);
  for (int i = 0; i < room.m_nProbeCount; ++i) {
    CLightingProbe* probe = set.getProbe(room.m_anProbes[i]);
    if (probe == nullptr) continue;
    texture(probe->m_oAmbientCube);
    texture(probe->m_oEnvironmentCube);
  }
  return bad ? -1 : roundStreamOffset(at, 32);
}

// Where each probe cube's data lies while the block is resident (null to forget).
void pointProbesAtStreamBlock(const CPortalSet& set, const CRoom& room, const uint8_t* block) {
  for (int i = 0; i < room.m_nProbeCount; ++i) {
    CLightingProbe* probe = set.getProbe(room.m_anProbes[i]);
    if (probe == nullptr) continue;
    probe->m_poAmbientData = nullptr;
    probe->m_poEnvironmentData = nullptr;
  }
  if (block == nullptr) return;
  walkRoomStreamBlock(set, const_cast<CRoom&>(room),
                      [&](EStreamPiece kind, CRenderPart*, SStreamingTexture* slot, int64_t at, int) {
                        if (kind != eStreamPieceTexture) return;
                        for (int i = 0; i < room.m_nProbeCount; ++i) {
                          CLightingProbe* probe = set.getProbe(room.m_anProbes[i]);
                          if (probe == nullptr) continue;
                          if (slot == &probe->m_oAmbientCube) probe->m_poAmbientData = block + at;
                          if (slot == &probe->m_oEnvironmentCube) probe->m_poEnvironmentData = block + at;
                        }
                      });
}

void unbindStreamTexture(SStreamingTexture& slot) {
  if (slot.isPresent() && CMini3D::isTextureLoaded(&slot.m_oTexture)) CMini3D::freeStreamingTexture(&slot.m_oTexture);
}

// Points every part and texture of the room at its block. With rebind the textures were
// bound to the block's former place and are bound again. A texture another resident room
// bound already (a probe two rooms list) keeps that binding.
void bindRoomStreamBlock(CPortalSet& set, CRoom& room, uint8_t* block, bool rebind) {
  walkRoomStreamBlock(set, room, [&](EStreamPiece kind, CRenderPart* part, SStreamingTexture* slot, int64_t at, int) {
    if (kind == eStreamPiecePacket) {
      part->loadStreamingData(block + at);
      return;
    }
    if (rebind) unbindStreamTexture(*slot);
    if (!CMini3D::isTextureLoaded(&slot->m_oTexture)) CMini3D::loadStreamingTexture(&slot->m_oTexture, block + at);
  });
  pointProbesAtStreamBlock(set, room, block);
}

// The checks a block read from the disc must pass before anything is bound: the layout
// the room describes fills exactly its stream size, and every packet's data is one.
bool checkRoomStreamBlock(const CPortalSet& set, CRoom& room, const uint8_t* block, String& error) {
  const int64_t walked = walkRoomStreamBlock(set, room, [](EStreamPiece, CRenderPart*, SStreamingTexture*, int64_t, int) {});
  if (walked != room.m_nStreamDataSize) {
    error.printf("Room stream data size mismatch! (expected %d, but read %lld)", room.m_nStreamDataSize,
                 static_cast<long long>(walked));
    return false;
  }
  bool ok = true;
  walkRoomStreamBlock(set, room, [&](EStreamPiece kind, CRenderPart* part, SStreamingTexture*, int64_t at, int) {
    if (ok && kind == eStreamPiecePacket && block != nullptr) ok = part->checkStreamingData(block + at, error);
  });
  return ok;
}

// Gives the room up until the next reset, with the reason on the warning channel.
void refuseStreamRoom(CPortalSet& set, int room, const char* reason) {
  CRoom* r = set.getRoom(room);
  streamRoomRefused[room] = true;
  // The blocks stream from the set's file, which the warning names.
  REDTEXT("Streaming", "Room %s: its streamed geometry is refused: %s (in sets\\%s.bst)", r ? r->m_szName : "?", reason,
          set.getSetName());
}

// A read that did not deliver: its block goes back. In a forced pass it counts towards
// giving the room up as a disc error.
void dropFailedStreamRead(CPortalSet& set, int room, bool forced) {
  CRoom* r = set.getRoom(room);
  if (r != nullptr) r->freeStreamingGeometry();
  if (!forced || room < 0 || room >= CPortalSet::kMaxRooms) return;
  if (++streamReadFailures[room] >= CPortalSet::kMaxStreamReadFailures) {
    char reason[96];
    std::snprintf(reason, sizeof reason, "disc error, %d reads failed", static_cast<int>(streamReadFailures[room]));
    refuseStreamRoom(set, room, reason);
  }
}

// finishedStreamingRoom: binds the block just read, or refuses a block that does not hold
// what the room says.
void finishedStreamingRoom(CPortalSet& set, int room) {
  CRoom* r = set.getRoom(room);
  if (r == nullptr || r->m_poStreamBlock == nullptr) return;
  DynamicString error;
  if (!checkRoomStreamBlock(set, *r, r->m_poStreamBlock, error)) {
    r->freeStreamingGeometry();
    refuseStreamRoom(set, room, static_cast<const char*>(error));
    return;
  }
  bindRoomStreamBlock(set, *r, r->m_poStreamBlock, false);
  r->m_bResident = true;
  streamReadFailures[room] = 0;
}

// The heap's compaction callback.
void garbageMan(unsigned long newAddress, unsigned long oldAddress) {
  CPortalSet* set = streamingSet;
  CRoom* moved = nullptr;
  for (int r = 0; set != nullptr && r < set->getRoomCount() && moved == nullptr; ++r)
    if (reinterpret_cast<unsigned long>(set->getRoom(r)->m_poStreamBlock) == oldAddress) moved = set->getRoom(r);
  if (moved == nullptr) GTFO("garbageMan - Didn't find the old address");
  moved->m_poStreamBlock = reinterpret_cast<uint8_t*>(newAddress);
  if (moved->m_bResident) bindRoomStreamBlock(*set, *moved, moved->m_poStreamBlock, true);
}

void compactStreamingHeap() { geomHeap.garbageCollect(garbageMan); }

void clearStreamFreeDelays(CPortalSet& set) {
  for (int r = 0; r < set.getRoomCount(); ++r) set.getRoom(r)->m_nRenderStamp = 0;
}

void raiseStreamPriority(int room, int priority) {
  if (room >= 0 && room < CPortalSet::kMaxRooms && roomPriorityList[room] < priority)
    roomPriorityList[room] = static_cast<uint8_t>(priority);
}

float streamBoxDistanceSq(const CBoundingBox3D& box, const CVector& p) {
  const float lo[3] = {box.min.x, box.min.y, box.min.z};
  const float hi[3] = {box.max.x, box.max.y, box.max.z};
  const float at[3] = {p.x, p.y, p.z};
  float sum = 0.0f;
  for (int a = 0; a < 3; ++a) {
    const float d = at[a] < lo[a] ? lo[a] - at[a] : (at[a] > hi[a] ? at[a] - hi[a] : 0.0f);
    sum += d * d;
  }
  return sum;
}

CPortalVisibility& streamingVisibility() {
  static CPortalVisibility s_oVisibility;
  return s_oVisibility;
}

// Portal visibility from the view as the renderer would compute it, copied to the set.
void computeStreamingViewVisibility(const CPortalSet& set, CGameView& view) {
  CGameView::setMainView(&view);
  CPortalVisibility& vis = streamingVisibility();
  float left = view.m_afWindow[0], top = view.m_afWindow[1], right = view.m_afWindow[2], bottom = view.m_afWindow[3];
  if (right == 0.0f) CMini3D::getWindow(&left, &top, &right, &bottom);
  const float width = right - left;
  const float height = bottom - top;
  vis.setWindow(left, top, width, height);
  const float aspect = height != 0.0f ? width / height : 1.0f;
  float zoom = view.m_fFocalLength * (1.0f / 18.0f);
  if (aspect > 4.0f / 3.0f) zoom *= (4.0f / 3.0f) / aspect;
  const CBoundingBox3D& box = set.getBoundingBox();
  float farPlane = box.min.x <= box.max.x ? (box.max - box.min).length() : 0.0f;
  farPlane = farPlane < kStreamMinFarPlane ? kStreamMinFarPlane : (farPlane > kStreamMaxFarPlane ? kStreamMaxFarPlane : farPlane);
  vis.setProjection(0, zoom, zoom * aspect, kStreamNearPlane, farPlane);
  CMatrix orientation;
  orientation.genMatrix(view.m_oAngles);
  vis.setView(view.m_vPosition, orientation);
  vis.setVisPos(view.m_vPosition);
  vis.setClipRegion2D(left, top, right, bottom);
  CConvexPolyhedron frustum;
  vis.get3DClipVolumeFromViewFrustum(&frustum, false);
  vis.m_oClipVolume.setup(frustum);
  vis.computeVisibility();
  vis.copyToPortalGlobals();
}

}  // namespace

// Sizing ----------------------------------------------------------------------------------------

int CPortalSet::getStreamedPVSSizeFromRooms(const int* rooms, int count) const {
  if (m_nLargeAllOutdoorSetFlag)
    GTFO("You should not use the largeAllOutdoorSetFlag without defining USE_ALL_OUTDOOR_PVS!");
  bool marked[kMaxRooms] = {};
  for (int i = 0; i < count; ++i) {
    const CRoom* room = getRoom(rooms[i]);
    if (room == nullptr) continue;
    marked[rooms[i]] = true;
    for (int k = 0; k < room->m_nPvsCount; ++k) {
      const uint32_t link = room->m_anPvs[k];
      if (!isDoorwayLink(link) && getRoom(linkIndex(link)) != nullptr) marked[linkIndex(link)] = true;
    }
  }
  int64_t total = 0;
  for (int r = 0; r < m_nRoomCount; ++r)
    if (marked[r] && m_aoRooms[r].m_nStreamDataSize > 0) total += m_aoRooms[r].m_nStreamDataSize;
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

int CPortalSet::calculateStreamingHeapSize(bool pairs) const {
  int largest = 0;
  for (int a = 0; a < m_nRoomCount; ++a) {
    if (!pairs) {
      const int size = getStreamedPVSSizeFromRooms(&a, 1);
      if (size > largest) largest = size;
      continue;
    }
    for (int b = a + 1; b < m_nRoomCount; ++b) {
      const int both[2] = {a, b};
      const int size = getStreamedPVSSizeFromRooms(both, 2);
      if (size > largest) largest = size;
    }
  }
  return largest;
}

bool CPortalSet::initStreamingHeap(int size, String& error) {
  if (m_bHeapPreallocated || size <= 0 || geomHeapPtr != nullptr) return true;
  const int64_t heapSize = static_cast<int64_t>(size) + kStreamingHeapSlack;
  void* memory = heapSize + kStreamingHeapAlignment <= INT_MAX
                     ? ourMemAlign2(kStreamingHeapAlignment, static_cast<int>(heapSize + kStreamingHeapAlignment))
                     : nullptr;
  if (memory == nullptr) {
    error.printf("Can't allocate %dKB for streaming geometry heap", static_cast<int>(heapSize / 1024));
    return false;
  }
  geomHeapPtr = static_cast<uint8_t*>(memory);
  geomHeapSize = static_cast<int>(heapSize);
  geomHeap.init(reinterpret_cast<unsigned long>(geomHeapPtr), geomHeapSize, kStreamingHeapAlignment,
                kStreamingHeapMaxBlocks, 2);
  return true;
}

bool CPortalSet::checkStreamingHeap(String& error) {
  for (int r = 0; r < m_nRoomCount; ++r) {
    CRoom& room = m_aoRooms[r];
    if (room.m_nStreamDataSize <= 0) continue;
    const int64_t walked =
        walkRoomStreamBlock(*this, room, [](EStreamPiece, CRenderPart*, SStreamingTexture*, int64_t, int) {});
    if (walked != room.m_nStreamDataSize) {
      error.printf("Room stream data size mismatch! (expected %d, but read %lld)", room.m_nStreamDataSize,
                   static_cast<long long>(walked));
      resetStreamingGeometry(false);
      return false;
    }
  }
  bool anyRenderPart = false;
  for (int r = 0; r < m_nRoomCount && !anyRenderPart; ++r) anyRenderPart = m_aoRooms[r].m_nRenderPartCount > 0;
  const int needed = anyRenderPart ? calculateStreamingHeapSize(false) : 0;
  if (needed >= 1) {
    if (geomHeapPtr == nullptr) {
      error = "CPortalSet::checkStreamingHeap - Didn't allocated geom heap, but we need one!";
      resetStreamingGeometry(false);
      return false;
    }
    if (geomHeapSize < needed) {
      error.printf("Portal streaming heap allocated for %d bytes but needs %d bytes!", geomHeapSize, needed);
      resetStreamingGeometry(false);
      return false;
    }
    resetStreamingGeometry(true);
    return true;
  }
  resetStreamingGeometry(false);
  if (!m_bHeapPreallocated) releaseStreamingHeap();
  return true;
}

void CPortalSet::releaseStreamingHeap() {
  if (geomHeapPtr == nullptr) return;
  releaseStreamedRooms();
  geomHeap.kill();
  ourFree(geomHeapPtr);
  geomHeapPtr = nullptr;
  geomHeapSize = 0;
}

void CPortalSet::checkStreamingHeap() {
  DynamicString error;
  if (!checkStreamingHeap(error)) GTFO("%s", static_cast<const char*>(error));
}

// Reset and release ---------------------------------------------------------------------------

void CRoom::freeStreamingGeometry() {
  for (int p = 0; p < m_nRenderPartCount; ++p) m_aoRenderParts[p].freeStreamingData();
  const CPortalSet& set = m_poOwner != nullptr ? *m_poOwner : gPortalSet;
  if (m_bResident) {
    unbindStreamTexture(m_oLightmap);
    for (int t = 0; t < m_nStreamingTextureCount; ++t) unbindStreamTexture(m_aoStreamingTextures[t]);
    for (int i = 0; i < m_nProbeCount; ++i) {
      CLightingProbe* probe = set.getProbe(m_anProbes[i]);
      if (probe == nullptr) continue;
      unbindStreamTexture(probe->m_oAmbientCube);
      unbindStreamTexture(probe->m_oEnvironmentCube);
    }
    pointProbesAtStreamBlock(set, *this, nullptr);
  }
  if (m_poStreamBlock != nullptr && geomHeapPtr != nullptr) geomHeap.freeMemory(reinterpret_cast<unsigned long>(m_poStreamBlock));
  m_poStreamBlock = nullptr;
  m_nRenderStamp = 0;
  m_bResident = false;
}

void CPortalSet::resetStreamingGeometry(bool enable) {
  if (streamingGeometryIsEnabled)
    for (int i = 0; i < 3; ++i) CMini3D::toggle();
  streamingGeometryIsEnabled = enable;
  // The read goes first: its destination is a block about to be freed.
  if (streamAsyncHandle != 0) asyncLoadClose(streamAsyncHandle);
  streamAsyncHandle = 0;
  currentStreamingRoom = -1;
  for (int r = 0; r < m_nRoomCount; ++r) m_aoRooms[r].freeStreamingGeometry();
  if (streamingSet != nullptr && streamingSet != this)
    for (int r = 0; r < streamingSet->getRoomCount(); ++r) streamingSet->getRoom(r)->freeStreamingGeometry();
  streamingSet = this;
  std::memset(streamReadFailures, 0, sizeof streamReadFailures);
  std::memset(streamRoomRefused, 0, sizeof streamRoomRefused);
  std::memset(roomPriorityList, 0, sizeof roomPriorityList);
  m_nStreamingListCount = 0;
  if (m_nRoomCount == 0 || m_aoRooms[0].m_nStreamDataOffset < 0) streamingGeometryIsEnabled = false;
  if (streamingGeometryIsEnabled) {
    char name[80];
    std::snprintf(name, sizeof name, "%s.bst", m_szSetName);
    streamFileInfo.setName(kSetFolder, name);
    if (!getFileInfo(&streamFileInfo)) streamingGeometryIsEnabled = false;
  }
}

void CPortalSet::releaseStreamedRooms() {
  if (streamingSet != this) return;
  if (streamAsyncHandle != 0) asyncLoadClose(streamAsyncHandle);
  streamAsyncHandle = 0;
  currentStreamingRoom = -1;
  for (int r = 0; r < m_nRoomCount; ++r) m_aoRooms[r].freeStreamingGeometry();
  streamingGeometryIsEnabled = false;
  streamingSet = nullptr;
}

bool CPortalSet::isStreamingGeometryEnabled() const { return streamingGeometryIsEnabled && streamingSet == this; }
int CPortalSet::getStreamingHeapSize() const { return geomHeapSize; }
int CPortalSet::getStreamingHeapFreeBytes() const { return geomHeapPtr != nullptr ? geomHeap.totalFreeBytes() : 0; }
int CPortalSet::getStreamingPriority(int room) const {
  return room >= 0 && room < kMaxRooms ? roomPriorityList[room] : 0;
}
float CPortalSet::getStreamingDistance(int room) const { return room >= 0 && room < kMaxRooms ? roomDistList[room] : 0.0f; }
int CPortalSet::getCurrentStreamingRoom() const { return currentStreamingRoom; }
bool CPortalSet::isRoomStreamRefused(int room) const { return room >= 0 && room < kMaxRooms && streamRoomRefused[room]; }

// Choosing rooms ------------------------------------------------------------------------------

namespace {

// findRoomToFree: the resident room of the lowest priority below the level whose free
// delay has run out, the farthest among equals; -1 when none.
int findRoomToFree(const CPortalSet& set, int level) {
  int best = -1;
  for (int r = 0; r < set.getRoomCount(); ++r) {
    const CRoom& room = *set.getRoom(r);
    if (!room.m_bResident || room.m_nStreamDataSize == 0 || room.m_nRenderStamp > 0 || roomPriorityList[r] >= level)
      continue;
    if (best < 0 || roomPriorityList[r] < roomPriorityList[best] ||
        (roomPriorityList[r] == roomPriorityList[best] && roomDistList[r] > roomDistList[best]))
      best = r;
  }
  return best;
}

bool freeOneStreamRoom(CPortalSet& set, int level) {
  const int room = findRoomToFree(set, level);
  if (room < 0) return false;
  set.getRoom(room)->freeStreamingGeometry();
  return true;
}

bool isStreamCandidate(const CPortalSet& set, int r) {
  const CRoom& room = *set.getRoom(r);
  return roomPriorityList[r] >= CPortalSet::kStreamPriorityNeighbour && !room.isStreamingGeometryLoaded() &&
         room.m_poStreamBlock == nullptr && !streamRoomRefused[r];
}

// The room to read next and the bytes the candidates of priority 4 or more need.
int chooseStreamRoom(const CPortalSet& set, bool forced, int64_t* needed) {
  *needed = 0;
  int best = -1;
  int firstVisible = -1;
  for (int r = 0; r < set.getRoomCount(); ++r) {
    if (!isStreamCandidate(set, r)) continue;
    if (roomPriorityList[r] >= CPortalSet::kStreamPriorityPvs) *needed += set.getRoom(r)->m_nStreamDataSize;
    if (firstVisible < 0 && roomPriorityList[r] == CPortalSet::kStreamPriorityVisible) firstVisible = r;
    if (best < 0 || roomPriorityList[r] > roomPriorityList[best] ||
        (roomPriorityList[r] == roomPriorityList[best] && roomDistList[r] < roomDistList[best]))
      best = r;
  }
  return forced && firstVisible >= 0 ? firstVisible : best;
}

}  // namespace

// The per-frame pass -----------------------------------------------------------------------

void CPortalSet::processStreamingGeometry(bool checkRender) {
  if (checkRender && !CMini3D::isOkToRender()) return;
  bool forced = m_bStreamingRestart;
  m_bStreamingRestart = false;
  for (int r = 0; r < m_nRoomCount; ++r)
    if (m_aoRooms[r].m_nRenderStamp > 0) --m_aoRooms[r].m_nRenderStamp;
  std::memset(roomPriorityList, 0, sizeof roomPriorityList);
  const bool outdoor = m_nLargeAllOutdoorSetFlag != 0 || m_nDoorwayCount == 0;
  const bool cinematic = m_bCinematicStreaming != 0;

  if (!forced && !cinematic && gGameViewCount > 0 && gGameViewList[0] != nullptr) {
    const CVector moved = gGameViewList[0]->m_vPosition - streamLastViewPosition;
    if (moved * moved > (outdoor ? kStreamOutdoorJumpSq : kStreamJumpSq)) forced = true;
  }
  if (gGameViewCount > 0 && gGameViewList[0] != nullptr) streamLastViewPosition = gGameViewList[0]->m_vPosition;

  for (int v = 0; v < gGameViewCount; ++v) {
    CGameView* view = gGameViewList[v];
    if (view == nullptr) continue;
    computeStreamingViewVisibility(*this, *view);
    for (int i = 0; i < m_nVisibleRoomCount; ++i) raiseStreamPriority(m_anVisibleRooms[i], kStreamPriorityVisible);
    if (cinematic) continue;
    const CRoom* viewRoom = getRoom(findRoomForPoint(view->m_vPosition));
    if (viewRoom == nullptr) continue;
    for (int k = 0; k < viewRoom->m_nPvsCount; ++k)
      if (!isDoorwayLink(viewRoom->m_anPvs[k]) && getRoom(linkIndex(viewRoom->m_anPvs[k])) != nullptr)
        raiseStreamPriority(linkIndex(viewRoom->m_anPvs[k]), kStreamPriorityPvs);
  }

  m_nStreamingListCount = 0;
  int64_t listBytes = 0;
  for (int r = 0; r < m_nRoomCount; ++r) {
    if (roomPriorityList[r] < kStreamPriorityPvs) continue;
    m_anStreamingList[m_nStreamingListCount++] = r;
    if (m_aoRooms[r].m_nStreamDataSize > 0) listBytes += m_aoRooms[r].m_nStreamDataSize;
  }
  if (!cinematic) {
    if (outdoor) {
      const bool overBudget = listBytes > static_cast<int64_t>(kStreamOutdoorBudget * static_cast<float>(geomHeapSize));
      const CRoom* current = getRoom(m_nVisibilityRoom);
      for (int a = 0; current != nullptr && a < current->m_nAdjacentRoomCount; ++a) {
        const int n = current->m_anAdjacentRooms[a];
        const CRoom* adjacent = getRoom(n);
        if (adjacent == nullptr || roomPriorityList[n] < kStreamPriorityPvs) continue;
        const int raise = roomPriorityList[n] == kStreamPriorityVisible && !overBudget ? kStreamPriorityNeighbour
                                                                                         : kStreamPriorityInRange;
        for (int k = 0; k < adjacent->m_nPvsCount; ++k)
          if (!isDoorwayLink(adjacent->m_anPvs[k]) && getRoom(linkIndex(adjacent->m_anPvs[k])) != nullptr)
            raiseStreamPriority(linkIndex(adjacent->m_anPvs[k]), raise);
      }
    } else {
      for (int i = 0; i < m_nStreamingListCount; ++i) {
        const CRoom& room = m_aoRooms[m_anStreamingList[i]];
        const int raise = roomPriorityList[m_anStreamingList[i]] == kStreamPriorityVisible ? kStreamPriorityNeighbour
                                                                                           : kStreamPriorityInRange;
        for (int a = 0; a < room.m_nAdjacentRoomCount; ++a)
          if (getRoom(room.m_anAdjacentRooms[a]) != nullptr) raiseStreamPriority(room.m_anAdjacentRooms[a], raise);
      }
    }
  } else {
    for (int r = 0; r < m_nRoomCount; ++r)
      if (roomPriorityList[r] < kStreamPriorityCinematic && m_aoRooms[r].m_bCinematicStreaming)
        roomPriorityList[r] = kStreamPriorityCinematic;
  }
  if (!isStreamingGeometryEnabled()) return;

  for (int r = 0; r < m_nRoomCount; ++r) {
    float best = kStreamNoViewDistance;
    for (int v = 0; v < gGameViewCount; ++v) {
      if (gGameViewList[v] == nullptr) continue;
      const float d = streamBoxDistanceSq(m_aoRooms[r].m_oBoundingBox, gGameViewList[v]->m_vPosition);
      if (d < best) best = d;
    }
    roomDistList[r] = best;
  }

  int passes = 0;
  bool prepared = false;
  for (;;) {
    ++passes;
    if (streamAsyncHandle != 0) {
      const int status = asyncLoadGetStatus(streamAsyncHandle);
      if (status == 1 || status == eAsyncLoadBusy) {
        if (!forced) break;
        ms_pfnStreamingSleep(kStreamPollSeconds);
        continue;
      }
      asyncLoadClose(streamAsyncHandle);
      streamAsyncHandle = 0;
      const int room = currentStreamingRoom;
      currentStreamingRoom = -1;
      if (status == eAsyncLoadComplete)
        finishedStreamingRoom(*this, room);
      else
        dropFailedStreamRead(*this, room, forced);
    }

    int64_t needed = 0;
    const int chosen = chooseStreamRoom(*this, forced, &needed);
    if (forced && !prepared) {
      prepared = true;
      if (checkRender) {
        CMini3D::finishDMA();
        clearStreamFreeDelays(*this);
      }
      while (geomHeap.totalFreeBytes() < needed && freeOneStreamRoom(*this, 1)) {
      }
      if (checkRender) compactStreamingHeap();
    }
    if (chosen < 0) break;

    CRoom& room = m_aoRooms[chosen];
    const int priority = roomPriorityList[chosen];
    unsigned long block = geomHeap.allocMemory(room.m_nStreamDataSize);
    bool escalated = false;
    while (block == 0) {
      const int level = escalated ? 4 : (priority > 2 ? 2 : 1);
      if (freeOneStreamRoom(*this, level)) {
      } else if (!escalated && outdoor && priority == kStreamPriorityVisible) {
        escalated = true;
      } else {
        break;
      }
      block = geomHeap.allocMemory(room.m_nStreamDataSize);
    }
    if (block == 0) {
      if (priority < kStreamPriorityCinematic || (outdoor && priority < kStreamPriorityVisible)) break;
      if (checkRender) {
        CMini3D::finishDMA();
        clearStreamFreeDelays(*this);
      }
      for (int r = 0; r < m_nRoomCount; ++r)
        if (m_aoRooms[r].m_bResident && roomPriorityList[r] < kStreamPriorityCinematic) m_aoRooms[r].freeStreamingGeometry();
      if (checkRender) compactStreamingHeap();
      block = geomHeap.allocMemory(room.m_nStreamDataSize);
      if (block == 0) return;
    }
    room.m_poStreamBlock = reinterpret_cast<uint8_t*>(block);
    streamAsyncHandle = asyncLoadBegin(streamFileInfo, room.m_nStreamDataOffset, room.m_nStreamDataSize,
                                       room.m_poStreamBlock);
    if (streamAsyncHandle == 0) {
      dropFailedStreamRead(*this, chosen, forced);
      return;
    }
    currentStreamingRoom = chosen;
    if (priority == kStreamPriorityVisible && forced) {
      ms_pfnStreamingSleep(kStreamPollSeconds);
      continue;
    }
    break;
  }
  if (passes > 1 && gGameBase != nullptr) gGameBase->initFrameTime();
}

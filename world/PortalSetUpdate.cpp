// The set's per-frame update, the rooms' simulation distances from the heroes, and the
// memory report.
#include "world/PortalSet.h"

#include "actors/WindActor.h"
#include "core/math/MathUtil.h"
#include "framework/EditorTools.h"
#include "framework/GameBase.h"
#include "io/OutStream.h"
#include "render/Material.h"
#include "render/Mini3D.h"
#include "render/SkyBox.h"
#include "render/Water.h"
#include "world/BoundingVolumeTree.h"
#include "world/Breaker.h"
#include "world/NavMesh.h"

#include <cmath>
#include <cstdio>

// With no gGameBase the frame time is zero and the steps still run. Wind and sky are skipped when
// null; water has no null test of its own, so the call leans on getWaterEnable being true only
// while gWater exists.
void CPortalSet::process() {
  const float dt = gGameBase != nullptr ? gGameBase->m_fDt : 0.0f;
  processFades(dt);
  processVolFog(dt);
  if (getWaterEnable()) gWater->process(dt);
  if (gWind != nullptr) gWind->process(dt);
  processChunks(dt);
  if (gSkyBox != nullptr) gSkyBox->process(dt);
}

// Simulation distances -------------------------------------------------------------------------

void CPortalSet::resetSimDistances() {
  // updateSimDistancesFromPoint can only lower a distance, so this has to run before the points
  // are fed in, one call per point. Without it, a room still at zero from CRoom::resetState would
  // turn its point away at once.
  for (int r = 0; r < m_nRoomCount; ++r) m_aoRooms[r].m_fSimulationDistance = kFarSimulationDistance;
}

namespace {

// Clamps each axis on its own, so a point inside the box comes back unchanged and costs no
// distance. With a box from 0 to 10 on each axis, (12, 5, -3) gives (10, 5, 0).
CVector closestPointOfBox(const CBoundingBox3D& box, const CVector& p) {
  auto clampAxis = [](float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); };
  return CVector(clampAxis(p.x, box.min.x, box.max.x), clampAxis(p.y, box.min.y, box.max.y),
                 clampAxis(p.z, box.min.z, box.max.z));
}

}  // namespace

// Spreads from the point's room through the adjacent rooms, taking the nearest queued room first,
// as in Dijkstra's algorithm. A room keeps the distance walked so far and the point where the path
// reached its box, and the next step is measured from that point. Distances left by earlier points
// stay unless this path is shorter.
void CPortalSet::updateSimDistancesFromPoint(const CVector& point) {
  const int seed = findRoomForPoint(point);
  CRoom* seedRoom = getRoom(seed);
  // Either no room holds the point, or an earlier point already brought this room to zero; in the
  // second case the earlier m_vSimulationPoint is kept.
  if (seedRoom == nullptr || seedRoom->m_fSimulationDistance <= 0.0f) return;
  seedRoom->m_fSimulationDistance = 0.0f;
  seedRoom->m_vSimulationPoint = point;
  for (int r = 0; r < m_nRoomCount; ++r) m_aoRooms[r].m_bInQueue = false;
  // Each room is in the queue at most once, so it never holds more than the rooms.
  int queue[kMaxRooms];
  int count = 0;
  queue[count++] = seed;
  seedRoom->m_bInQueue = true;
  while (count > 0) {
    int at = 0;
    // The queue is unsorted: a linear scan finds the smallest distance, read from the rooms
    // themselves, so a distance lowered while its room waits needs no reordering.
    for (int i = 1; i < count; ++i)
      if (m_aoRooms[queue[i]].m_fSimulationDistance < m_aoRooms[queue[at]].m_fSimulationDistance) at = i;
    CRoom& current = m_aoRooms[queue[at]];
    queue[at] = queue[--count];
    current.m_bInQueue = false;
    const float distance = current.m_fSimulationDistance;
    for (int a = 0; a < current.m_nAdjacentRoomCount; ++a) {
      const int next = current.m_anAdjacentRooms[a];
      CRoom* neighbour = getRoom(next);
      // Steps are never negative, so a room at or below the current distance can't be improved.
      // This also keeps rooms already taken out from coming back, since they left with a distance
      // no greater than this one.
      if (neighbour == nullptr || neighbour->m_fSimulationDistance <= distance) continue;
      const CVector nearest = closestPointOfBox(neighbour->m_oBoundingBox, current.m_vSimulationPoint);
      const CVector step = nearest - current.m_vSimulationPoint;
      const float stepSq = step * step;
      // A test that saves the square root: distance + step is at least the root of the sum of
      // their squares, so a neighbour already within that root can't gain. With distance 3 and
      // step 4, a neighbour at 5 stops here, one at 6 goes on and is refused against 7, and one at
      // 8 is lowered to 7.
      if (neighbour->m_fSimulationDistance * neighbour->m_fSimulationDistance <= distance * distance + stepSq) continue;
      const float walked = distance + std::sqrt(stepSq);
      if (neighbour->m_fSimulationDistance <= walked) continue;
      neighbour->m_fSimulationDistance = walked;
      neighbour->m_vSimulationPoint = nearest;
      if (!neighbour->m_bInQueue) {
        neighbour->m_bInQueue = true;
        queue[count++] = next;
      }
    }
  }
}

// The memory report -----------------------------------------------------------------------------

namespace {

// Estimates a lightmap's size on the given platform from the real texture's format. For 256 by 256
// texels, 65536 in all, platforms 1, 2 and 4 give 66560 bytes, platform 3 gives 33024 and the
// default 65536.
int lightmapBytesForPlatform(const SAPITextureFormat& format, int platform) {
  const int texels = format.m_nWidth * format.m_nHeight;
  SAPITextureFormat other = format;
  switch (platform) {
    case 1:
    case 2:
    case 4:
      return texels + 1024;
    case 3:
      return texels / 2 + 256;
    case 6:
      other.m_nType = 22;
      return other.getMemorySizeInBytes();
    case 9:
      other.m_nType = 39;
      return other.getMemorySizeInBytes();
    default:
      return texels;
  }
}

// The platform of the whole report, and the one a negative argument to CRoom::getMemoryUsage turns
// into. It has no case in lightmapBytesForPlatform, so lightmaps count one byte per texel.
const int kMemoryReportPlatform = 10;

}  // namespace

// Fills stats from scratch, so the caller's earlier values are lost and sums across rooms have to
// be made outside, as getMemoryUsageReport does with SRoomReportLine::add.
void CRoom::getMemoryUsage(SStats& stats, int platform) const {
  stats = SStats();
  if (platform < 0) platform = kMemoryReportPlatform;
  stats.nOverhead = static_cast<int32_t>(sizeof(CRoom));
  for (int p = 0; p < m_nRenderPartCount; ++p) {
    const CRenderPart& part = m_aoRenderParts[p];
    int headerBytes = 0, dataBytes = 0;
    part.getMemoryUsage(&headerBytes, &dataBytes, platform);
    stats.nRenderPolygons += part.m_nFaceCount;
    stats.nRenderBytes += dataBytes;
    stats.nOverhead += headerBytes + static_cast<int32_t>(sizeof(CRenderPart) - sizeof(CMesh));
  }
  stats.nOverhead += m_nCollisionPartCount * static_cast<int32_t>(sizeof(CCollisionPart));
  stats.nCollisionBytes = m_poTree != nullptr ? m_poTree->getMemoryUsage() : 0;
  SAPITextureFormat format;
  textureStruct* lightmap = const_cast<textureStruct*>(&m_oLightmap.m_oTexture);
  if (m_oLightmap.isPresent() && CMini3D::getTextureFormat(lightmap, &format))
    stats.nLightmapBytes = lightmapBytesForPlatform(format, platform);
  const CPortalSet& set = m_poOwner != nullptr ? *m_poOwner : gPortalSet;
  for (int i = 0; i < m_nProbeCount; ++i) {
    const CLightingProbe* probe = set.getProbe(m_anProbes[i]);
    if (probe == nullptr) continue;
    if (probe->m_oAmbientCube.isPresent()) stats.nProbeBytes += probe->m_oAmbientCube.m_oFormat.getMemorySizeInBytes();
    if (probe->m_oEnvironmentCube.isPresent())
      stats.nProbeBytes += probe->m_oEnvironmentCube.m_oFormat.getMemorySizeInBytes();
  }
  if (CPortalSet::platformStreamsRoomTextures(platform))
    for (int t = 0; t < m_nStreamingTextureCount; ++t)
      if (m_aoStreamingTextures[t].isPresent())
        stats.nStreamingTextureBytes += m_aoStreamingTextures[t].m_oFormat.getMemorySizeInBytes();
}

namespace {

double memoryReportKB(int64_t bytes) { return static_cast<double>(bytes) / 1024.0; }

// One row's figures, or the running total. The sums are 64-bit although a room's stats are 32-bit,
// so adding many large rooms doesn't overflow. add covers only the eight stats; the part counts
// and the PVS size are set by the caller.
struct SRoomReportLine {
  int64_t nCollisionParts = 0, nRenderParts = 0, nPvsStreamed = 0;
  int64_t anStats[8] = {};  // CRoom::SStats in its order
  void add(const CRoom::SStats& s) {
    // The accessors below index by this order: changing it here without them would print figures
    // in the wrong columns.
    const int32_t values[8] = {s.nRenderPolygons, s.nRenderBytes,  s.nCollisionPolygons,    s.nCollisionBytes,
                               s.nLightmapBytes,  s.nProbeBytes,   s.nStreamingTextureBytes, s.nOverhead};
    for (int i = 0; i < 8; ++i) anStats[i] += values[i];
  }
  int64_t renderPolygons() const { return anStats[0]; }
  int64_t renderBytes() const { return anStats[1]; }
  int64_t collisionPolygons() const { return anStats[2]; }
  int64_t collisionBytes() const { return anStats[3]; }
  int64_t lightmapBytes() const { return anStats[4]; }
  int64_t probeBytes() const { return anStats[5]; }
  int64_t streamingTextureBytes() const { return anStats[6]; }
  int64_t overhead() const { return anStats[7]; }
};

const char* const kRoomReportFormat = "%-40s  %9s %9s %13s %20s %10s %20s %9s %9s %11s\n";

void printRoomReportLine(COutStream& out, const char* name, const SRoomReportLine& line) {
  char staticSize[32], streamed[32], pvs[32], collision[48], overhead[32], render[48], lightmap[32], probes[32],
      textures[32];
  // Static joins overhead and collision bytes, Streamed the other four byte sizes: 2048 bytes of
  // overhead and 1024 of collision show as 3.0K.
  std::snprintf(staticSize, sizeof staticSize, "%7.1fK", memoryReportKB(line.overhead() + line.collisionBytes()));
  std::snprintf(streamed, sizeof streamed, "%7.1fK",
                memoryReportKB(line.renderBytes() + line.lightmapBytes() + line.probeBytes() +
                               line.streamingTextureBytes()));
  std::snprintf(pvs, sizeof pvs, "%7.1fK", memoryReportKB(line.nPvsStreamed));
  std::snprintf(collision, sizeof collision, "%3d/%6d/%7.1fK", static_cast<int>(line.nCollisionParts),
                static_cast<int>(line.collisionPolygons()), memoryReportKB(line.collisionBytes()));
  std::snprintf(overhead, sizeof overhead, "%7.1fK", memoryReportKB(line.overhead()));
  std::snprintf(render, sizeof render, "%3d/%6d/%7.1fK", static_cast<int>(line.nRenderParts),
                static_cast<int>(line.renderPolygons()), memoryReportKB(line.renderBytes()));
  std::snprintf(lightmap, sizeof lightmap, "%7.1fK", memoryReportKB(line.lightmapBytes()));
  std::snprintf(probes, sizeof probes, "%7.1fK", memoryReportKB(line.probeBytes()));
  std::snprintf(textures, sizeof textures, "%7.1fK", memoryReportKB(line.streamingTextureBytes()));
  out.printf(kRoomReportFormat, name, staticSize, streamed, pvs, collision, overhead, render, lightmap, probes,
             textures);
}

// The editor tools' approximate size, into the caller's buffer (at most a dozen characters).
const char* approximateSize(int64_t bytes, char* buffer) {
  CEditorTools::formatMemorySizeStringApprox(static_cast<double>(bytes), buffer);
  return buffer;
}

}  // namespace

// The loop over the rooms runs in both modes because the summary needs the totals; detail only
// adds the table, its TOTAL row and a blank line.
void CPortalSet::getMemoryUsageReport(COutStream& out, bool detail) const {
  if (detail)
    out.printf(kRoomReportFormat, "Room", "Static", "Streamed", "PVS Streamed", "Col #/poly/sz", "Overhead",
               "Ren #/poly/sz", "Lightmap", "Probes", "Stream tex");
  SRoomReportLine total;
  for (int r = 0; r < m_nRoomCount; ++r) {
    const CRoom& room = m_aoRooms[r];
    CRoom::SStats stats;
    room.getMemoryUsage(stats, kMemoryReportPlatform);
    SRoomReportLine line;
    line.add(stats);
    line.nCollisionParts = room.m_nCollisionPartCount;
    line.nRenderParts = room.m_nRenderPartCount;
    // The address of r serves as a list of one room. The PVS total is the plain sum of these
    // values and is printed only in the TOTAL row.
    line.nPvsStreamed = getStreamedPVSSizeFromRooms(&r, 1);
    total.add(stats);
    total.nCollisionParts += line.nCollisionParts;
    total.nRenderParts += line.nRenderParts;
    total.nPvsStreamed += line.nPvsStreamed;
    if (detail) printRoomReportLine(out, room.m_szName, line);
  }
  if (detail) {
    printRoomReportLine(out, "TOTAL", total);
    out.printf("\n");
  }
  const int64_t lightBytes = static_cast<int64_t>(m_nLightCount) * static_cast<int64_t>(sizeof(CPortalLight));
  const int64_t doorwayBytes = static_cast<int64_t>(m_nDoorwayCount) * static_cast<int64_t>(sizeof(SDoorway));
  const int64_t navMeshBytes = theNavMesh.getMemoryUsage();
  int breakerParts = 0;
  int64_t breakerOverhead = 0;
  for (int i = 0; i < m_nBreakerCount; ++i) {
    breakerOverhead += m_aoBreakers[i].getMemoryUsage(nullptr);
    breakerParts += m_aoBreakers[i].getPartTableCount();
  }
  const double breakerOverheadKB = memoryReportKB(breakerOverhead);
  const int64_t materialBytes = static_cast<int64_t>(m_nMaterialCount) * static_cast<int64_t>(sizeof(CMaterial));
  const int64_t nonStreamed = total.overhead() + total.collisionBytes() + lightBytes + doorwayBytes + navMeshBytes +
                              breakerOverhead + materialBytes;
  const int64_t streamedBytes =
      total.renderBytes() + total.lightmapBytes() + total.probeBytes() + total.streamingTextureBytes();
  // One buffer serves all the lines below, so a single printf may call approximateSize only once:
  // two calls would print the same text twice.
  char size[64];
  out.printf("Non-streamed data: %s\n", approximateSize(nonStreamed, size));
  out.printf("\tPart overhead for %d rooms and %d parts: %s\n", m_nRoomCount,
             static_cast<int>(total.nRenderParts + total.nCollisionParts), approximateSize(total.overhead(), size));
  out.printf("\tCollision geometry: %d parts, %d polys, %s\n", static_cast<int>(total.nCollisionParts),
             static_cast<int>(total.collisionPolygons()), approximateSize(total.collisionBytes(), size));
  out.printf("\t%d lights: %s\n", m_nLightCount, approximateSize(lightBytes, size));
  out.printf("\t%d doorways: %s\n", m_nDoorwayCount, approximateSize(doorwayBytes, size));
  out.printf("\tNavMesh: %s\n", approximateSize(navMeshBytes, size));
  out.printf("\t%d breakers: %d parts, %.1fK overhead\n", m_nBreakerCount, breakerParts, breakerOverheadKB);
  out.printf("\t%d materials: %s\n", m_nMaterialCount, approximateSize(materialBytes, size));
  out.printf("Streamed data: %s\n", approximateSize(streamedBytes, size));
  out.printf("\tRender geometry: %d parts, %d polys, %s\n", static_cast<int>(total.nRenderParts),
             static_cast<int>(total.renderPolygons()), approximateSize(total.renderBytes(), size));
  out.printf("\tLightmaps: %s\n", approximateSize(total.lightmapBytes(), size));
  out.printf("\tLight probes: %s\n", approximateSize(total.probeBytes(), size));
  out.printf("Streaming geometry heap: %s\n", approximateSize(getStreamingHeapSize(), size));
}

// The set file and the set's life cycle: loading by name, the header values the game base
// asks for first, the file read section by section through each record's own reader, the
// checks across the tables, the structures derived after a load, and unloading.
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/String.h"
#include "framework/GameBase.h"
#include "io/FixBytes.h"
#include "io/InStreamFile.h"
#include "physics/Physics.h"
#include "physics/Sweep.h"
#include "render/BasicLightInfo.h"
#include "render/DynamicLightQueue.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/Mini3D.h"
#include "render/SkyBox.h"
#include "render/TextureFile.h"
#include "render/Water.h"
#include "script/EventBase.h"
#include "world/BoundingVolumeTree.h"
#include "world/NavMesh.h"
#include "world/PortalSet.h"
#include "world/SetFileRead.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// A probe missing a cube texture is placed out of reach of every point.
const float kUnplacedProbeCoordinate = 99999.9f;

// Stops at the first float that cannot be read. The floats before it are already stored in values,
// so a caller that gets false must treat the whole run as unread.
bool readSetFloats(CInStream& stream, float* values, int count, String& error, const char* section) {
  for (int i = 0; i < count; ++i)
    if (!readSetFileValue(stream, &values[i], error, section)) return false;
  return true;
}

// The file name of a set name: the directory and the extension dropped, bounded.
void setFileNameOf(const char* setName, char* out, int size) {
  // start moves past each separator it meets, so the last one wins whichever style the path uses:
  // "sets/old\cave.bst" leaves "cave.bst".
  const char* start = setName;
  for (const char* c = setName; *c; ++c)
    if (*c == '/' || *c == '\\' || *c == ':') start = c + 1;
  // The search begins at the file name, so a dot in a directory is never taken for the extension.
  // Only the last dot cuts: "cave.v2.bst" gives "cave.v2", and a name with no dot is kept whole.
  const char* dot = std::strrchr(start, '.');
  const int length = static_cast<int>(dot ? dot - start : static_cast<long>(std::strlen(start)));
  // The precision drops the extension and the size bounds the result, so an overlong name is cut
  // short and still terminated.
  std::snprintf(out, static_cast<size_t>(size), "%.*s", length, start);
}

// The set is always sought in kSetFolder, whatever directory setName carries. format must hold
// exactly one %s, which receives the file name. After a true return the caller closes the file.
bool openSetFile(CInStreamFile& file, const char* setName, String& error, const char* format) {
  char fileName[CPortalSet::kSetNameSize + 8];
  char baseName[CPortalSet::kSetNameSize];
  setFileNameOf(setName, baseName, sizeof baseName);
  std::snprintf(fileName, sizeof fileName, "%s.bst", baseName);
  if (file.open(CPortalSet::kSetFolder, fileName, eFileModeBinary)) return true;
  error.printf(format, fileName);
  return false;
}

// A count of records, each at least recordBytes long, against a limit and the rest of the
// stream.
bool checkSetCount(CInStream& stream, int count, int limit, int recordBytes, const char* what, String& error) {
  // A limit of 0 means the table has no fixed maximum. Such a count is then held back only by the
  // sign test here and the stream test below.
  if (count < 0 || (limit > 0 && count > limit)) {
    if (limit > 0)
      error.printf("The set has %d %s; at most %d are allowed", count, what, limit);
    else
      error.printf("The set has %d %s", count, what);
    return false;
  }
  // The callers size arrays by this count, so it is compared with the bytes left before anything
  // is allocated. recordBytes is a lower bound on the size of a record: passing here does not
  // promise that the records read well.
  if (!setFileCanHold(stream, count, recordBytes)) {
    error.printf("The set has %d %s, more than the file holds", count, what);
    return false;
  }
  return true;
}

}  // namespace

// Loading -----------------------------------------------------------------------------------------

bool CPortalSet::isSetLoaded(const char* setName) const {
  // An empty stream name is the mark of a set that is not loaded, since unload clears it and load
  // fills it in after the file has been read. Without this test a null or early query would go on
  // to compare names.
  if (!setName || m_szStreamSetName[0] == '\0') return false;
  char baseName[kSetNameSize];
  char streamName[kSetNameSize + 8];
  setFileNameOf(setName, baseName, sizeof baseName);
  std::snprintf(streamName, sizeof streamName, "%s.pst", baseName);
  return __qev_stricmp(streamName, m_szStreamSetName) == 0;
}

// Replaces whatever is loaded. On any failure the set ends up unloaded instead of half filled, and
// a refusal from the set file reaches the caller wrapped in one message that names the set.
bool CPortalSet::load(const char* setName, String& error, CStrList& warnings) {
  char baseName[kSetNameSize];
  setFileNameOf(setName ? setName : "", baseName, sizeof baseName);
  unload();
  DynamicString loadError;
  if (!loadBst(setName ? setName : "", loadError)) {
    error.printf("Error loading set %s. %s", setName ? setName : "", static_cast<const char*>(loadError));
    unload();
    return false;
  }
  // The names can only be written now, because loadBst unloads first and unload clears them both.
  std::snprintf(m_szSetName, sizeof m_szSetName, "%s", baseName);
  // The precision holds back five characters for ".pst" and the terminator, so a long name loses
  // its own tail and not the extension.
  std::snprintf(m_szStreamSetName, sizeof m_szStreamSetName, "%.*s.pst", kSetNameSize - 5, baseName);
  // The streamed room data: a heap for the largest potentially visible set, and every
  // room's block checked against its layout. A heap that cannot be made or a block that
  // does not add up refuses the set.
  if (!initStreamingHeap(calculateStreamingHeapSize(false), error) || !checkStreamingHeap(error)) {
    unload();
    return false;
  }
  return true;
}

bool CPortalSet::loadVersionHeaderBinary(CInStream& stream, String& error, int platform) {
  struct SVersion {
    int nCurrent;
    const char* szMessage;
  };
  // The order of this table is the order of the version words in the file, so an entry may only be
  // added or moved together with the file format. Each message takes the version found first and
  // the expected one second.
  const SVersion versions[] = {
      {kSetFileVersion, "Wrong .BST version %d, current version is %d."},
      {kTextureFileVersion, "Wrong Texture version %d, current version is %d"},
      {static_cast<int>(CMaterialGen2::kBinaryVersion), "Wrong Material version %d, current version is %d"},
      {CMesh::kVersion, "Wrong mesh version %d, current version is %d"},
      {kRenderPacketVersion, "Wrong render packet version %d, current version is %d"},
      {kCBreakerFileVersion, "Wrong breaker version %d, current version is %d"},
      {kCBreakerPropertiesBinaryFileVersion, "Wrong breaker properties version %d, current version is %d"},
      {kEventBaseBinaryFileVersion, "Wrong event version %d, current version is %d"},
      {kLightPropertiesVersion, "Wrong light properties version %d, current version is %d"},
  };
  for (const SVersion& version : versions) {
    int32_t value = 0;
    if (!readSetFileValue(stream, &value, error, "the version block")) return false;
    // Only an exact match passes, so a newer file is refused just as an older one is. The section
    // readers can then assume a single layout.
    if (value != version.nCurrent) {
      error.printf(version.szMessage, value, version.nCurrent);
      return false;
    }
  }
  return true;
}

// Reads just the front of the file and leaves the set's members alone, so the values can be had
// before a load. An output pointer may be null, and on failure none of the outputs is written.
bool CPortalSet::loadInitializationData(const char* setName, int* heapSize1, int* heapSize2, bool* outdoorShadowMaps,
                                        String& error) {
  CInStreamFile file;
  if (!openSetFile(file, setName ? setName : "", error, "Can't open %s")) return false;
  int32_t sizes[2] = {0, 0};
  int32_t shadowMaps = 0;
  // The chain has to follow the file: version block, dependency list, then the same three leading
  // words that loadHeaderBlock reads. Its result is kept in ok so that the file is closed on
  // failure as well.
  const bool ok = loadVersionHeaderBinary(file, error, 0) && skipAssetBuildDependencyList(file, error) &&
                  readSetFileValue(file, &sizes[0], error, "the header") &&
                  readSetFileValue(file, &sizes[1], error, "the header") &&
                  readSetFileValue(file, &shadowMaps, error, "the header");
  file.close();
  if (!ok) return false;
  if (heapSize1) *heapSize1 = sizes[0];
  if (heapSize2) *heapSize2 = sizes[1];
  if (outdoorShadowMaps) *outdoorShadowMaps = shadowMaps != 0;
  return true;
}

bool CPortalSet::loadBst(const char* setName, String& error) {
  // Unloading comes before the open, so a set file that cannot be opened leaves an empty set and
  // not the previous one.
  unload();
  CInStreamFile file;
  if (!openSetFile(file, setName, error, "Can't open %s.")) return false;
  const bool ok = loadBst(file, setName, error);
  file.close();
  return ok;
}

// Expects an empty set: the overload that takes a name unloads first, while this one assigns new
// arrays to the brush and water pointers without freeing old ones. A false return can leave some
// tables filled, and the caller has to unload them, as load does.
bool CPortalSet::loadBst(CInStream& stream, const char* setName, String& error) {
  char baseName[kSetNameSize];
  setFileNameOf(setName, baseName, sizeof baseName);
  // Each reader starts where the one before it stopped, so this order is the file's layout. The &&
  // stops at the first refusal, which keeps its message in error.
  bool ok = loadVersionHeaderBinary(stream, error, 0) && skipAssetBuildDependencyList(stream, error) &&
            loadHeaderBlock(stream, error) && loadMaterials(stream, error) && loadRoomsAndLighting(stream, error) &&
            loadDoorwaysAndBreakers(stream, error) && loadBrushes(stream, error);
  // One byte for each room. The array was allocated by loadRoomsAndLighting, but its values come
  // only after the brushes in the file.
  for (int r = 0; ok && r < m_nRoomCount; ++r)
    ok = readSetFileValue(stream, &m_pnWaterVisibility[r], error, "the water table");
  // The index checks wait until every table has been read, because a record may refer to a table
  // that comes later in the file.
  ok = ok && loadBspBinary(stream, error) && loadNavBinary(stream, error) && checkSetFileIndices(error) &&
       checkRoomStreamsInFile(stream.getLength(), error);
  // The water comes from a file of its own, which its messages name; every other refusal
  // is the set file's, and names it.
  bool bWaterRefused = false;
  // The assignment inside the condition sets both flags at once: ok takes the water's result and
  // bWaterRefused its opposite. With no water in the set, or no gWater, both stay as they were.
  if (ok && m_oWater.bHasWater && gWater) bWaterRefused = !(ok = gWater->loadBinary(baseName, error));
  ok = ok && finishedLoading(error);
  // Runs only for a set that passed every check, since the derived structures index the tables
  // without testing them again. It returns nothing, so trouble in it does not refuse the load.
  if (ok) buildWorldStructures(error);
  if (!ok && !bWaterRefused) {
    char fileName[kSetNameSize + 8];
    std::snprintf(fileName, sizeof fileName, "%s.bst", baseName);
    appendRefusedFileName(error, kSetFolder, fileName);
  }
  // The flag means nothing to a set that did not load, and every room-size query that
  // meets it stops the program.
  if (!ok) m_nLargeAllOutdoorSetFlag = 0;
  return ok;
}

bool CPortalSet::loadHeaderBlock(CInStream& stream, String& error) {
  const char* section = "the header";
  int32_t words[3];
  float ambient[3];
  int32_t lightFlag = 0;
  int32_t unused = 0;
  // The three words are the two streaming heap sizes and the outdoor shadow map flag, in the order
  // loadInitializationData also reads them. A change to one reader has to be made in the other.
  for (int32_t& word : words)
    if (!readSetFileValue(stream, &word, error, section)) return false;
  if (!readSetFloats(stream, ambient, 3, error, section) ||
      !readSetFloats(stream, m_afMoonAmbient, 3, error, section) ||
      !readSetFileValue(stream, &lightFlag, error, section) || !readSetFileValue(stream, &unused, error, section))
    return false;
  m_anStreamingHeapSize[0] = words[0];
  m_anStreamingHeapSize[1] = words[1];
  m_bOutdoorShadowMaps = words[2] != 0;
  m_bLightFlag = lightFlag != 0;
  CStrList skyWarnings;
  // The sky box reads its own block from the shared stream, so the fog values that follow are
  // taken from wherever it stops.
  if (gSkyBox && !gSkyBox->LoadBinary(stream, error, skyWarnings)) {
    if (error.isEmpty()) error = "The sky block is refused";
    return false;
  }
  section = "the fog and water settings";
  int32_t fogColour[3];
  float fogRange[3];
  int32_t volFog[2];
  float volFogValues[5];
  float farFog[3];
  uint32_t fourWords[4];
  if (!readSetFileValue(stream, &m_nMoonOcclusionFlag, error, section) ||
      !readSetFileValue(stream, &m_nFogFlag, error, section))
    return false;
  for (int32_t& channel : fogColour)
    if (!readSetFileValue(stream, &channel, error, section)) return false;
  if (!readSetFloats(stream, fogRange, 3, error, section) || !readSetFileValue(stream, &volFog[0], error, section) ||
      !readSetFileValue(stream, &volFog[1], error, section) ||
      !readSetFloats(stream, volFogValues, 5, error, section) ||
      !readSetFileValue(stream, &m_oFarFog.nEnabled, error, section) ||
      !readSetFloats(stream, farFog, 3, error, section))
    return false;
  // These words are read only to move the stream past them. Dropping the loop would shift every
  // later value by sixteen bytes.
  for (uint32_t& word : fourWords)
    if (!readSetFileValue(stream, &word, error, section)) return false;
  m_oVolFog.nEnabled = volFog[0];
  m_oVolFog.nParticleCount = volFog[1];
  m_oVolFog.fSpriteSize = volFogValues[0];
  m_oVolFog.fOpacity = volFogValues[1];
  // The first two of the five floats are sprite size and opacity, and the last three make up the
  // drift vector.
  m_oVolFog.vDrift = CVector(volFogValues[2], volFogValues[3], volFogValues[4]);
  for (int i = 0; i < 3; ++i) m_oFarFog.afValues[i] = farFog[i];

  int32_t waterPresent = 0;
  int32_t waterMaterialFlag = 0;
  float waterOpacity = 0.0f;
  float unusedFloats[3];
  int32_t unusedWords[2];
  if (!readSetFileValue(stream, &waterPresent, error, section) ||
      !readSetFileValue(stream, &m_oWater.fHeight, error, section))
    return false;
  for (int& channel : m_oWater.anColor)
    if (!readSetFileValue(stream, &channel, error, section)) return false;
  DynamicString waterMaterial;
  if (!readSetFileValue(stream, &waterOpacity, error, section) ||
      !readSetFileValue(stream, &waterMaterialFlag, error, section) || !waterMaterial.readBinary(stream, -4)) {
    // readBinary takes no error argument, so when the string is what failed, error is still empty
    // and the message has to be made here.
    if (error.isEmpty()) error.printf("The file ends inside %s", section);
    return false;
  }
  if (!readSetFloats(stream, unusedFloats, 2, error, section) ||
      !readSetFloats(stream, unusedFloats, 1, error, section) ||
      !readSetFileValue(stream, &unusedWords[0], error, section) ||
      !readSetFileValue(stream, &unusedWords[1], error, section) ||
      !readSetFileValue(stream, &m_nLargeAllOutdoorSetFlag, error, section) ||
      !readSetFileValue(stream, &unused, error, section))
    return false;
  // The presence flag is set only after the whole block has been read, so a truncated header does
  // not leave the set claiming water.
  m_oWater.bHasWater = waterPresent != 0;
  m_oWater.fOpacity = waterOpacity;
  // The material name is stored in the file whether or not it is used, so it is read in every case
  // to keep the position right. A flag of 0 then blanks it.
  std::snprintf(m_oWater.szMaterialName, sizeof m_oWater.szMaterialName, "%s",
                waterMaterialFlag != 0 ? static_cast<const char*>(waterMaterial) : "");
  setAmbientLight(ambient[0], ambient[1], ambient[2], 0.0f);
  setFog(fogColour[0], fogColour[1], fogColour[2], fogRange[0], fogRange[1], fogRange[2], 0.0f);
  return true;
}

bool CPortalSet::loadMaterials(CInStream& stream, String& error) {
  int32_t count = 0;
  if (!readSetFileValue(stream, &count, error, "the material table") ||
      !checkSetCount(stream, count, kMaxMaterials, 4, "materials", error))
    return false;
  // Pointing the list at the set's own table marks the materials as the set's. releaseMaterials
  // and cache both test this equality before they treat the list as theirs.
  m_apoMaterials = m_apoMaterialTable;
  for (int i = 0; i < count; ++i) {
    // A full cache would stop the program: the file is refused instead.
    if (CMaterialCache::getUsedCount() >= CMaterialCache::kMaxEntries) {
      error = "Material cache full!";
      return false;
    }
    CMaterial* material = CMaterialCache::loadBinary(stream, 4, error);
    if (material == nullptr) return false;
    // Each entry stored here stands for one reference in the cache, which releaseMaterials gives
    // back with removeReference.
    m_apoMaterialTable[i] = material;
    // The count grows with each material and is not set up front, so a refusal halfway leaves it
    // equal to the number of filled entries.
    m_nMaterialCount = i + 1;
  }
  // The masks follow as a run of their own after the last material, one for each. Bit k stands for
  // texture slot k, so a mask of 5 marks slots 0 and 2 as streamed; cache reads them this way.
  for (int i = 0; i < count; ++i)
    if (!readSetFileValue(stream, &m_anStreamedTextureMasks[i], error, "the material table")) return false;
  return true;
}

bool CPortalSet::loadRoomsAndLighting(CInStream& stream, String& error) {
  int32_t roomCount = 0;
  // The room's name alone is used as the smallest size of a record, which is enough to refuse an
  // absurd count before setupRooms allocates by it.
  if (!readSetFileValue(stream, &roomCount, error, "the room table") ||
      !checkSetCount(stream, roomCount, kMaxRooms, CRoom::kNameSize, "rooms", error) ||
      !setupRooms(roomCount, 0, error))
    return false;
  for (int r = 0; r < m_nRoomCount; ++r)
    if (!m_aoRooms[r].loadBinaryBasic(stream, error)) return false;
  // At least one byte is allocated, so a set without rooms still has a valid pointer.
  m_pnWaterVisibility = new (std::nothrow) uint8_t[m_nRoomCount > 0 ? m_nRoomCount : 1];
  if (!m_pnWaterVisibility) GTFO("Out of memory allocating globalWaterVis[]");
  // Every room starts at 1, so the table holds defined values until loadBst reads the real ones
  // after the brushes.
  std::memset(m_pnWaterVisibility, 1, static_cast<size_t>(m_nRoomCount > 0 ? m_nRoomCount : 1));

  int32_t lightCount = 0;
  if (!readSetFileValue(stream, &lightCount, error, "the light table") ||
      !checkSetCount(stream, lightCount, 0, 4, "lights", error) || !setupLighting(lightCount, 0, error))
    return false;
  for (int l = 0; l < m_nLightCount; ++l)
    if (!m_aoLights[l].loadBinary(stream, error)) return false;
  int32_t probeCount = 0;
  if (!readSetFileValue(stream, &probeCount, error, "the probe table") ||
      !checkSetCount(stream, probeCount, 0, 4, "probes", error))
    return false;
  // The lights already read stay: only the probe table is replaced.
  CPortalLight* lights = m_aoLights;
  const int keptLights = m_nLightCount;
  m_aoLights = nullptr;
  m_nLightCount = 0;
  const bool allocated = setupLighting(0, probeCount, error);
  // The lights are put back before the result is tested. If the probes could not be allocated, the
  // set still owns its light array and unload can free it.
  m_aoLights = lights;
  m_nLightCount = keptLights;
  if (!allocated) return false;
  for (int p = 0; p < m_nProbeCount; ++p)
    if (!m_aoProbes[p].loadBinary(stream, error)) return false;
  return true;
}

bool CPortalSet::loadDoorwaysAndBreakers(CInStream& stream, String& error) {
  int32_t doorwayCount = 0;
  // The stored doorway record gives the smallest size here, not the SDoorway held in memory,
  // because the count is measured against bytes in the file.
  if (!readSetFileValue(stream, &doorwayCount, error, "the doorway table") ||
      !checkSetCount(stream, doorwayCount, kMaxDoorways, static_cast<int>(sizeof(SDoorwayStored)), "doorways", error))
    return false;
  // Sets m_nDoorwayCount as well as the array, and the loop below relies on that count.
  allocDoorwayMemory(doorwayCount);
  for (int d = 0; d < m_nDoorwayCount; ++d)
    if (!m_aoDoorways[d].loadBinary(stream, error)) return false;
  int32_t breakerCount = 0;
  if (!readSetFileValue(stream, &breakerCount, error, "the breaker table") ||
      !checkSetCount(stream, breakerCount, 0, 4 + CBreaker::kNameSize, "breakers", error))
    return false;
  allocBreakerMemory(breakerCount);
  for (int b = 0; b < m_nBreakerCount; ++b)
    if (!m_aoBreakers[b].loadBinary(stream, error)) return false;
  return true;
}

bool CPortalSet::loadBrushes(CInStream& stream, String& error) {
  const char* section = "the brush table";
  int32_t meshCount = 0;
  int32_t instanceCount = 0;
  // The mesh count comes first in the file, yet the instance records come before the mesh data.
  // Both counts must therefore be known before either table is read.
  if (!readSetFileValue(stream, &meshCount, error, section) ||
      !readSetFileValue(stream, &instanceCount, error, section) ||
      !checkSetCount(stream, instanceCount, 0, kBrushInstanceRecordBytes, "brush instances", error) ||
      !checkSetCount(stream, meshCount, 0, 4, "brush meshes", error))
    return false;
  // A count of zero leaves the pointer null. With no meshes, any instance fails the index test
  // below, so the null mesh array is never indexed.
  if (instanceCount > 0) {
    m_aoBrushes = new (std::nothrow) SHardwareBrush[instanceCount];
    if (!m_aoBrushes) GTFO("CPortalSet::allocHardwareBrushMemory - Out of memory");
  }
  if (meshCount > 0) {
    m_aoBrushMeshes = new (std::nothrow) CMesh[meshCount];
    if (!m_aoBrushMeshes) GTFO("CPortalSet::allocHardwareBrushMemory - Out of memory");
  }
  m_nBrushCount = instanceCount;
  m_nBrushMeshCount = meshCount;
  for (int i = 0; i < instanceCount; ++i) {
    int32_t meshIndex = 0;
    // Three floats of position, then the 3x3 matrix row by row. Row 1, column 2 comes from
    // values[3 + 3 + 2], which is values[8].
    float values[12];
    if (!readSetFileValue(stream, &meshIndex, error, section) || !readSetFloats(stream, values, 12, error, section))
      return false;
    if (meshIndex < 0 || meshIndex >= meshCount) {
      error.printf("Brush instance %d places mesh %d; the set has %d", i, meshIndex, meshCount);
      return false;
    }
    SHardwareBrush& brush = m_aoBrushes[i];
    brush.vPosition = CVector(values[0], values[1], values[2]);
    // The loop fills only the upper 3x3 part, so the other elements need the identity to hold
    // defined values.
    brush.oMatrix.identity();
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column) brush.oMatrix.m[row][column] = values[3 + row * 3 + column];
    // The mesh is not loaded yet, only its place in the array is known. The array must not be
    // reallocated from here on, or every brush would point at freed memory.
    brush.poMesh = &m_aoBrushMeshes[meshIndex];
  }
  // Header and data alternate mesh by mesh in the file, so the two calls cannot be split into
  // separate loops.
  for (int m = 0; m < meshCount; ++m)
    if (!m_aoBrushMeshes[m].loadHeader(stream, error) || !m_aoBrushMeshes[m].loadData(stream, error)) return false;
  return true;
}

bool CPortalSet::loadNavBinary(CInStream& stream, String& error) {
  // The navigation data goes into the global theNavMesh and not into a member, so it does not
  // belong to the set object that loads it.
  return loadNavigationBlock(stream, theNavMesh, error);
}

bool CPortalSet::checkSetFileIndices(String& error) const {
  if (!checkLoadedIndices(m_nBrushCount, error)) return false;
  for (int r = 0; r < m_nRoomCount; ++r) {
    const CRoom& room = m_aoRooms[r];
    for (int p = 0; p < room.m_nRenderPartCount; ++p) {
      const int material = room.m_aoRenderParts[p].m_nMaterialIndex;
      // Valid indices run from 0 to m_nMaterialCount - 1. A set without materials is therefore
      // refused as soon as one room has a render part.
      if (material < 0 || material >= m_nMaterialCount) {
        error.printf("Room %s uses material %d; the set has %d", room.m_szName, material, m_nMaterialCount);
        return false;
      }
    }
  }
  for (int b = 0; b < m_nBreakerCount; ++b)
    if (!m_aoBreakers[b].checkIndices(*this, error)) return false;
  return true;
}

bool CPortalSet::checkRoomStreamsInFile(int fileLength, String& error) const {
  // A negative length gives nothing to compare with, so the check is passed over and the set is
  // not refused for it.
  if (fileLength < 0) return true;
  for (int r = 0; r < m_nRoomCount; ++r) {
    const CRoom& room = m_aoRooms[r];
    if (room.m_nStreamDataSize <= 0) continue;
    // The sum is made in 64 bits because two large 32-bit values can overflow: 2000000000 +
    // 500000000 does not fit an int. The end may equal the file length, so in a file of 1000 bytes
    // a block of 100 at offset 900 passes and one of 101 does not.
    const int64_t end = static_cast<int64_t>(room.m_nStreamDataOffset) + room.m_nStreamDataSize;
    if (room.m_nStreamDataOffset < 0 || end > fileLength) {
      error.printf("Room %s streams %d bytes from offset %d, outside the file's %d bytes", room.m_szName,
                   room.m_nStreamDataSize, room.m_nStreamDataOffset, fileLength);
      return false;
    }
  }
  return true;
}

// After a load ------------------------------------------------------------------------------------

void CPortalSet::buildProbePositions() {
  for (int r = 0; r < m_nRoomCount; ++r) {
    CRoom& room = m_aoRooms[r];
    // The old array goes first, so the positions can be rebuilt on a set that already has them. A
    // room without probes is left with a null pointer.
    delete[] room.m_aoProbePositions;
    room.m_aoProbePositions = nullptr;
    if (room.m_nProbeCount <= 0) continue;
    room.m_aoProbePositions = new (std::nothrow) SLightingProbePosAndIndex[room.m_nProbeCount];
    if (!room.m_aoProbePositions) GTFO("CPortalSet::loadBst - Out of memory");
    for (int i = 0; i < room.m_nProbeCount; ++i) {
      const int index = room.m_anProbes[i];
      // A probe that is missing or not placed still gets its entry, at the far coordinate. That
      // keeps entry i here in step with entry i of m_anProbes.
      const CLightingProbe* probe = getProbe(index);
      room.m_aoProbePositions[i].m_nIndex = index;
      room.m_aoProbePositions[i].m_vPosition =
          probe && probe->isPlaced()
              ? probe->m_vPosition
              : CVector(kUnplacedProbeCoordinate, kUnplacedProbeCoordinate, kUnplacedProbeCoordinate);
    }
  }
}

// The set tree and the broadphase's quadtree are the level's: only the global set builds
// them, so that sets loaded beside it (tools, tests) leave them alone.
void CPortalSet::buildWorldStructures(String& error) {
  buildProbePositions();
  if (this == &gPortalSet) buildLevelTrees();
  pointRoomPartsToBreakerParts();
  // Comes last so that the parts and breakers just linked start out in their reset state.
  resetState();
}

void CPortalSet::buildLevelTrees() {
  DynamicString treeError;
  // A failure is reported as a warning and the load carries on without the tree.
  if (!CBoundingVolumeNode::buildSetBVT(treeError))
    REDTEXT("World", "The set's triangle tree was not built: %s", static_cast<const char*>(treeError));
  if (!gSweepObjects) return;
  const float levelBox[6] = {m_oBoundingBox.min.x, m_oBoundingBox.min.y, m_oBoundingBox.min.z,
                             m_oBoundingBox.max.x, m_oBoundingBox.max.y, m_oBoundingBox.max.z};
  // The vector lasts only for this call, but the boxes it points at belong to the rooms' collision
  // parts. That is why freeRoomMemory frees the quadtree before it unloads the rooms.
  std::vector<const CBoundingBox3D*> partBoxes;
  // A box's place in the list is a running number over all rooms. If room 0 has three collision
  // parts, part 0 of room 1 is entry 3.
  for (int r = 0; r < m_nRoomCount; ++r)
    for (int p = 0; p < m_aoRooms[r].m_nCollisionPartCount; ++p)
      partBoxes.push_back(&m_aoRooms[r].m_aoCollisionParts[p].m_oBoundingBox);
  gSweepObjects->initQuadtree(levelBox, partBoxes.empty() ? nullptr : partBoxes.data(),
                              static_cast<int>(partBoxes.size()));
}

// Puts the loaded set back to its starting state without reading the file. Only what changes
// during play is touched; the tables themselves stay.
void CPortalSet::resetState() {
  for (int r = 0; r < m_nRoomCount; ++r) {
    CRoom& room = m_aoRooms[r];
    // Only the disabled bit is cleared, as the other flags describe the part and must survive a
    // reset.
    for (int p = 0; p < room.m_nRenderPartCount; ++p) room.m_aoRenderParts[p].m_nFlags &= ~kRoomPartDisabled;
    for (int p = 0; p < room.m_nCollisionPartCount; ++p) room.m_aoCollisionParts[p].m_nFlags &= ~kRoomPartDisabled;
    room.m_fSimulationDistance = 0.0f;
    room.m_bCinematicStreaming = false;
  }
  CBoundingVolumeNode::resetGeomCache();
  invalidateCollisionCache();
  for (int b = 0; b < m_nBreakerCount; ++b) m_aoBreakers[b].resetState();
  resetChunks();
  findBackdropParts();
}

void CPortalSet::findBackdropParts() {
  // The list is built afresh on each call; without this a second resetState would add the same
  // parts again.
  m_nBackdropPartCount = 0;
  for (int r = 0; r < m_nRoomCount; ++r) {
    CRoom& room = m_aoRooms[r];
    for (int p = 0; p < room.m_nRenderPartCount; ++p) {
      CRenderPart& part = room.m_aoRenderParts[p];
      if (!(part.m_nFlags & 0x80000000u)) continue;
      // Bit 1 is cleared on every part that has the top bit, including those the next test keeps
      // out of the list.
      part.m_nFlags &= ~2u;
      // A part without a brush is not listed, and once kMaxBackdropParts are stored the rest are
      // left out without a message.
      if (part.m_nBrushIndex >= 0 && m_nBackdropPartCount < kMaxBackdropParts)
        m_apoBackdropParts[m_nBackdropPartCount++] = &part;
    }
  }
}

bool CPortalSet::platformStreamsRoomTextures(int platform) {
  return platform == 3 || platform == 7 || platform == 8 || platform == 9 || platform == 10;
}

// Unloading ---------------------------------------------------------------------------------------

void CPortalSet::allocDoorwayMemory(int count) {
  // Any earlier table is freed first, and the count is set only once the new array exists, so
  // count and pointer agree. A count below 1 simply leaves the table empty.
  delete[] m_aoDoorways;
  m_aoDoorways = nullptr;
  m_nDoorwayCount = 0;
  if (count < 1) return;
  m_aoDoorways = new (std::nothrow) SDoorway[count];
  if (!m_aoDoorways) GTFO("CPortalSet::allocDoorwayMemory - Out of memory");
  m_nDoorwayCount = count;
}

// Only the global set takes down the systems it shares with the rest of the game, so unloading a
// set held beside it does not disturb the level. Streaming, physics, the tree and the quadtree go
// before unloadRooms, while the room data they were built from still exists.
void CPortalSet::freeRoomMemory() {
  killVolFog();
  m_bSceneSetUp = false;
  if (this == &gPortalSet) {
    resetStreamingGeometry(false);
    // A preallocated heap outlives the set and is left in place.
    if (!m_bHeapPreallocated) releaseStreamingHeap();
    if (gPhysics) gPhysics->killSet();
    CBoundingVolumeNode::freeSetBVT();
    if (gSweepObjects) gSweepObjects->freeQuadtree();
    if (gDynamicLightQueue) gDynamicLightQueue->clear();
  }
  resetChunks();
  m_nBackdropPartCount = 0;
  delete[] m_pnWaterVisibility;
  m_pnWaterVisibility = nullptr;
  // The rooms with what hangs on them, the doorways, the breakers, the
  // partition and the visibility lists; unloadRooms also drops the lights and
  // probes, which unload frees next anyway.
  unloadRooms();
}

void CPortalSet::releaseMaterials() {
  // The walk covers the whole table and not m_nMaterialCount entries, and each slot is nulled as
  // it is released. A second call therefore drops no reference twice.
  for (int i = 0; i < kMaxMaterials; ++i) {
    if (m_apoMaterialTable[i]) CMaterialCache::removeReference(m_apoMaterialTable[i]);
    m_apoMaterialTable[i] = nullptr;
    m_anStreamedTextureMasks[i] = 0;
  }
  // When the list points somewhere else, it is not the set's own, and its pointer and count are
  // left alone.
  if (m_apoMaterials == m_apoMaterialTable) {
    m_apoMaterials = nullptr;
    m_nMaterialCount = 0;
  }
}

// May be called on an empty or half-loaded set, and a load by name does call it twice in a row.
// Every pointer freed here is nulled, and delete[] on null does nothing.
void CPortalSet::unload() {
  // With both names empty, isSetLoaded answers false for any name.
  m_szSetName[0] = '\0';
  m_szStreamSetName[0] = '\0';
  m_oWater.bHasWater = false;
  freeRoomMemory();
  delete[] m_aoLights;
  delete[] m_aoProbes;
  m_aoLights = nullptr;
  m_aoProbes = nullptr;
  m_nLightCount = m_nProbeCount = 0;
  // The instances hold pointers into the mesh array, so the two tables are always dropped
  // together.
  delete[] m_aoBrushes;
  delete[] m_aoBrushMeshes;
  m_aoBrushes = nullptr;
  m_aoBrushMeshes = nullptr;
  m_nBrushCount = m_nBrushMeshCount = 0;
  releaseMaterials();
  resetBsp();
  if (this == &gPortalSet) {
    theNavMesh.empty();
    if (gWater) gWater->kill();
    if (gSkyBox) gSkyBox->freeMemory();
    CBasicLightInfo::resetTextureList();
  }
  m_nLargeAllOutdoorSetFlag = 0;
  m_anStreamingHeapSize[0] = m_anStreamingHeapSize[1] = 0;
  m_nVisibilityRoom = -1;
}

// Getting ready -----------------------------------------------------------------------------------

bool CPortalSet::initScene(String& error) {
  if (this == &gPortalSet && gDynamicLightQueue) gDynamicLightQueue->clear();
  initVolFog();
  m_nVisibleRoomCount = 0;
  m_nStreamingListCount = 0;
  m_nQueuedEnablePartCount = 0;
  if (m_oWater.bHasWater && gWater) gWater->setHeight(m_oWater.fHeight, 0.0f);
  if (this == &gPortalSet && gPhysics) gPhysics->initSet();
  for (int r = 0; r < m_nRoomCount; ++r) {
    CRoom& room = m_aoRooms[r];
    // A room shows the sky if it is outdoors, is already flagged, or has at least one sky part.
    // The loop ends at the first such part.
    bool sky = room.m_bOutdoor || room.m_bShowSky;
    for (int p = 0; !sky && p < room.m_nRenderPartCount; ++p)
      sky = room.m_aoRenderParts[p].m_nPartType == kRenderPartTypeSky;
    room.m_bShowSky = sky;
  }
  CStrList skyWarnings;
  // Returning here leaves m_bSceneSetUp unset, as it becomes true only at the end.
  if (gSkyBox && !gSkyBox->reinit(error, skyWarnings)) return false;
  for (int r = 0; r < m_nRoomCount; ++r) {
    CRoom& room = m_aoRooms[r];
    const CVector centre = (room.m_oBoundingBox.min + room.m_oBoundingBox.max) * 0.5f;
    // The probe is chosen once, for the centre of the room's box, and every render part of the
    // room starts with it and a blend of 0. A box from 0 to 10 on an axis is probed at 5.
    const CLightingProbe* probe = findLightingProbeForPoint(centre, -1);
    // The probe points into m_aoProbes, so the pointer difference is its index; -1 stands for no
    // probe found.
    const int probeIndex = probe ? static_cast<int>(probe - m_aoProbes) : -1;
    for (int p = 0; p < room.m_nRenderPartCount; ++p) {
      room.m_aoRenderParts[p].m_nProbeIndex = probeIndex;
      room.m_aoRenderParts[p].m_nProbeBlend = 0;
    }
  }
  m_nLightContextCount = 0;
  m_bSceneSetUp = true;
  return true;
}

// A failure does not end the pass. Each one is added to errors and the rest is still tried, so a
// single call reports everything that is missing.
bool CPortalSet::cache(CStrList& errors, CStrList& warnings) {
  bool ok = true;
  for (int r = 0; r < m_nRoomCount; ++r)
    if (!m_aoRooms[r].cache(errors, warnings)) ok = false;
  // The second condition skips the whole loop when the list is not the set's own table, because
  // the streaming masks are matched to that table only.
  for (int m = 0; m < m_nMaterialCount && m_apoMaterials == m_apoMaterialTable; ++m) {
    CMaterialGen2* material = m_apoMaterialTable[m];
    for (int k = 0; k < CMaterialGen2::kTextureIndexCount; ++k) {
      textureStruct* texture = material->getIndexedTexture(k);
      if (!texture || texture->getName()[0] == '\0' || !CMaterialGen2::isTextureSlotSwitchedOn(k)) continue;
      DynamicString error;
      // The shift binds tighter than the &, so this tests bit k of the mask. A streamed texture
      // gets only its header cached here, while the others are cached in full below.
      if (m_anStreamedTextureMasks[m] >> k & 1) {
        // The set names the texture: one that is missing is the set's error, not a stop.
        if (!CMini3D::cacheTextureHeader(texture, error)) {
          errors.add(error);
          ok = false;
        }
        continue;
      }
      if (!CMini3D::cacheTexture(texture, error, warnings)) {
        errors.add(error);
        ok = false;
      }
    }
  }
  for (int b = 0; b < m_nBreakerCount; ++b) m_aoBreakers[b].cache();
  if (m_oWater.bHasWater && gWater) {
    DynamicString error;
    if (!gWater->cache(error, warnings)) {
      errors.add(error);
      ok = false;
    }
  }
  if (gSkyBox) {
    DynamicString error;
    if (!gSkyBox->cache(error, warnings)) {
      errors.add(error);
      ok = false;
    }
  }
  {
    DynamicString error;
    // The default name is given only while the texture has none, so a name set earlier is kept.
    if (fogTex.getName()[0] == '\0') fogTex.setName("VOLFOG.tga");
    if (!CMini3D::cacheTexture(&fogTex, error, warnings)) {
      errors.add(error);
      ok = false;
    }
  }
  for (int p = 0; p < m_nProbeCount; ++p)
    if (!m_aoProbes[p].cache(errors, warnings)) ok = false;
  // What a probe selects until its room's cubes are resident.
  if (m_nProbeCount > 0 && !CLightingProbe::cacheStockCubes(errors, warnings)) ok = false;
  return ok;
}

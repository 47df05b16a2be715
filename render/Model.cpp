/*
 * Loads models and their collision meshes from binary .smb streams, answers questions about part
 * boxes and transforms, and hands visible parts to the renderer. CModel::load opens the file,
 * loadHeader checks versions and counts before allocating and filling the records, and the mesh
 * data is read last, in part order. One part numbering runs through the code: render parts first,
 * then collision parts, then tag parts; names, parents and frame transforms are indexed by it.
 * Drawing either goes straight to the render context or packs the chosen parts into display list
 * memory, which a callback draws later. Loading into a model that already has render parts refills
 * it in place, so its counts must not change.
 */
#include "render/Model.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/ScratchMemory.h"
#include "core/String.h"
#include "framework/GameBase.h"
#include "io/FixBytes.h"
#include "io/InStreamFile.h"
#include "io/Path.h"
#include "render/DisplayList.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/Mini3D.h"
#include "render/ModelInstance.h"
#include "render/MorphTarget.h"
#include "render/RenderContext.h"
#include "world/BoundingVolumeTree.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

const char* const kModelFolder = "models";
// The model header states this version once, and each collision record states it again;
// CCollisionMesh::loadBinary checks that second copy.
const int kCollisionMeshMaterialVersion = CCollisionMesh::kVersion;

// The parts of one CModel::render call.
CMesh* s_apoRenderMeshList[CModel::kMaxRenderParts];
// Entry i belongs to entry i of the mesh list. Both lists are shared between models and
// overwritten by the next render call, so two calls must not overlap. modelCountsFit refuses files
// with more render parts than the lists hold.
CMaterial* s_apoRenderMaterialList[CModel::kMaxRenderParts];

// Sets the error itself, so callers only have to return false.
template <typename T>
bool readCollisionValue(CInStream& stream, T* value, String& error) {
  if (readBinary(stream, value)) return true;
  error = "CCollisionMesh::loadBinary - Unexpected end of file";
  return false;
}

// Reads one value of the model's own header; false with the error when the file ends.
template <typename T>
bool readModelValue(CInStream& stream, T* value, String& error, const char* what) {
  if (readBinary(stream, value)) return true;
  error.printf("CModel - Unexpected end of file reading %s", what);
  return false;
}

// Names are fixed records of kNameSize bytes. The last byte is forced to zero, so a name that
// fills its whole record still ends inside it when it is later compared as a string.
bool readModelName(CInStream& stream, char* out, String& error) {
  if (stream.read(out, CModel::kNameSize) != CModel::kNameSize) {
    error.printf("CModel - Unexpected end of file reading a part name");
    return false;
  }
  out[CModel::kNameSize - 1] = 0;
  return true;
}

// Whether the header's counts can be real: every part and material takes bytes of the
// file, and so does each frame of every part of an animated model. A stream that cannot
// tell its length is measured against the most a stream holds. Each count is bounded
// before it is multiplied, so no product leaves 64 bits: the frames are compared with a
// quotient, never multiplied by the parts.
bool modelCountsFit(int renderTotal, int collisionTotal, int tagTotal, int materials, int frames, int left) {
  // A model has at least one frame, even when it does not move, so 0 frames is refused along with
  // negative counts.
  if (renderTotal < 0 || collisionTotal < 0 || tagTotal < 0 || materials < 0 || frames < 1 ||
      renderTotal > CModel::kMaxRenderParts)
    return false;
  const int64_t room = left >= 0 ? left : INT32_MAX;
  const int64_t parts = static_cast<int64_t>(renderTotal) + collisionTotal + tagTotal;
  const bool animated = frames > 1 || tagTotal > 0;
  // The smallest size the rest of the header can have before frame data. The 24 is the six floats
  // of the bounding box, and the 2 per part is its 16-bit parent entry, present only in animated
  // models.
  const int64_t least = 112ll * renderTotal + 64ll * collisionTotal + 48ll * tagTotal + 4ll * materials + 24 +
                        (animated ? 2 * parts : 0);
  if (least > room) return false;
  // One frame of one part is four rotation floats and three translation floats, 28 bytes. With 2
  // render parts, 1 tag, 1 material and 1146 bytes left, least is 224 + 48 + 4 + 24 + 6 = 306 and
  // a frame takes 84, so 840 / 84 allows at most 10 frames.
  const int64_t frameBytes = 28 * parts;  // parts < 2^31 here
  return !animated || parts == 0 || frames <= (room - least) / frameBytes;
}

// A box is empty as soon as one axis has min above max. A box around a single point has min equal
// to max and does not count as empty.
bool isBoxEmpty(const CBoundingBox3D& box) { return box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z; }

// A part without a material is drawn whatever the options say. Blend classes up to 1 follow
// renderOpaque, higher ones follow renderTransparent.
bool isModelPartSelected(const CMaterial* material, const SModelRenderOptions& options) {
  if (material == nullptr) return true;
  return material->getBlendClass() <= 1 ? options.renderOpaque : options.renderTransparent;
}

}  // namespace

// CCollisionMesh ------------------------------------------------------------------------------------

void CCollisionMesh::allocMemory(int vertexTotal, int triangleTotal) {
  // Old arrays go first, so a zero or negative count leaves an empty mesh with null pointers, not
  // the previous contents.
  freeMemory();
  if (vertexTotal <= 0 || triangleTotal <= 0) return;
  tree = new (std::nothrow) CBoundingVolumeTree;
  vertices = static_cast<CVector*>(ourMalloc2(vertexTotal * static_cast<int>(sizeof(CVector))));
  triangles = static_cast<uint16_t*>(ourMalloc2(triangleTotal * 3 * static_cast<int>(sizeof(uint16_t))));
  triangleBytes = static_cast<uint8_t*>(ourMalloc2(triangleTotal));
  if (!tree || !vertices || !triangles || !triangleBytes) GTFO("CModel::allocCollisionMemory - Out of memory");
  std::memset(triangleBytes, 0xFF, triangleTotal);
  // The counts are set only after the four allocations succeeded. loadBinary takes a vertexCount
  // of 0 to mean that nothing is allocated yet.
  vertexCount = vertexTotal;
  triangleCount = triangleTotal;
}

// Pointers are nulled and counts zeroed, so calling this twice is harmless and the next loadBinary
// allocates again. groundType keeps its value.
void CCollisionMesh::freeMemory() {
  delete tree;
  tree = nullptr;
  ourFree(vertices);
  vertices = nullptr;
  ourFree(triangles);
  triangles = nullptr;
  ourFree(triangleBytes);
  triangleBytes = nullptr;
  vertexCount = triangleCount = 0;
  boundingBox.setToEmpty();
}

// For callers with no way to recover: a load error stops the game with its message.
void CCollisionMesh::loadBinary(CInStream& stream) {
  DynamicString error;
  if (!loadBinary(stream, error)) GTFO("%s", static_cast<const char*>(error));
}

// Reads version, ground type, counts, vertices, triangle indices, triangle bytes and the tree, in
// file order. The box is not stored in the file but rebuilt from the vertices.
bool CCollisionMesh::loadBinary(CInStream& stream, String& error) {
  int version = 0;
  if (!readCollisionValue(stream, &version, error)) return false;
  if (version != kVersion) {
    error.printf("CCollisionMesh::loadBinary - Bad version %d must be %d", version, kVersion);
    return false;
  }
  int vertexTotal = 0, triangleTotal = 0;
  if (!readCollisionValue(stream, &groundType, error) || !readCollisionValue(stream, &vertexTotal, error) ||
      !readCollisionValue(stream, &triangleTotal, error))
    return false;
  int left = streamBytesLeft(stream);
  // Vertices and triangles must both be present or both be absent. A vertex takes 12 bytes and a
  // triangle 7 (three 16-bit indices and one byte), so 8 vertices and 12 triangles need at least
  // 96 + 84 = 180 bytes. A negative left means the length is unknown, and the size test is
  // skipped.
  if (vertexTotal < 0 || triangleTotal < 0 || (vertexTotal > 0) != (triangleTotal > 0) ||
      (left >= 0 && 12ll * vertexTotal + 7ll * triangleTotal > left)) {
    error.printf("CCollisionMesh::loadBinary - Invalid counts: %d vertices, %d triangles", vertexTotal, triangleTotal);
    return false;
  }
  // An empty mesh allocates here. A filled one is overwritten in its existing arrays, which only
  // works when both counts match.
  if (vertexCount == 0) {
    allocMemory(vertexTotal, triangleTotal);
  } else if (vertexCount != vertexTotal || triangleCount != triangleTotal) {
    error = "CCollisionMesh::loadBinary - Reloaded with other counts";
    return false;
  }
  boundingBox.setToEmpty();
  for (int v = 0; v < vertexTotal; ++v) {
    float xyz[3];
    for (float& value : xyz)
      if (!readCollisionValue(stream, &value, error)) return false;
    vertices[v] = CVector(xyz[0], xyz[1], xyz[2]);
    boundingBox.add(vertices[v]);
  }
  for (int i = 0; i < 3 * triangleTotal; ++i) {
    if (!readCollisionValue(stream, &triangles[i], error)) return false;
    // Checked while reading, so an index past the vertex array fails the load before it is ever
    // used. The message turns the index position into a triangle number: i = 7 belongs to triangle
    // 2.
    if (triangles[i] >= vertexTotal) {
      error.printf("CCollisionMesh::loadBinary - Triangle %d names vertex %d of %d", i / 3, triangles[i], vertexTotal);
      return false;
    }
  }
  if (triangleTotal > 0 && stream.read(triangleBytes, triangleTotal) != triangleTotal) {
    error = "CCollisionMesh::loadBinary - Unexpected end of file";
    return false;
  }
  FastString treeError;
  // An empty mesh has no tree object and no tree record to read, so the call must be skipped. The
  // tree reports into its own string because that text is then formatted into error.
  if (vertexTotal > 0 && triangleTotal > 0 && !tree->loadBinary(stream, nullptr, treeError)) {
    error.printf("CCollisionMesh::loadBinary - %s", static_cast<const char*>(treeError));
    return false;
  }
  return true;
}

// CModel: records --------------------------------------------------------------------------------

CModel::CModel() : renderParts(0, kMaxRenderParts) {
  materialPal = nullptr;
  partNames = nullptr;
  partParents = nullptr;
  partRotations = nullptr;
  partTranslations = nullptr;
  morphTargets = nullptr;
  collisionParts = nullptr;
  construct();
}

CModel::~CModel() { freeMemory(); }

// Sets the state of an empty model: one frame, no parts, an empty box. It overwrites the pointers
// without freeing them, so it may only run while the model owns no memory.
void CModel::construct() {
  name[0] = 0;
  materialGeometryTypes = 1;
  materialCount = 0;
  materialPal = nullptr;
  partNames = nullptr;
  frameCount = 1;
  frameRate = 30.0f;
  partParents = nullptr;
  partRotations = nullptr;
  partTranslations = nullptr;
  morphTargetCount = 0;
  morphTargets = nullptr;
  boundingBox.setToEmpty();
  collisionPartCount = 0;
  collisionParts = nullptr;
  tagPartCount = 0;
  headerSize = 0;
  streamingPending = false;
  cacheIndex = -1;
  referenceCount = 0;
}

void CModel::allocMemory(int renderPartCount, int collisionPartTotal, int tagPartTotal, int materials, int frames,
                         int) {
  // Releases what the model held, using the old counts; those must still be in place when this
  // runs.
  freeMemory();
  renderParts.n(renderPartCount);
  for (int i = 0; i < renderPartCount; ++i) {
    renderParts[i].mesh = new (std::nothrow) CMesh;
    // -1 marks a part whose material is not known yet; loadHeader replaces it with a checked
    // palette index.
    renderParts[i].materialIndex = -1;
    if (renderParts[i].mesh == nullptr) GTFO("CModel::allocMemory - Out of memory");
  }
  collisionPartCount = collisionPartTotal;
  tagPartCount = tagPartTotal;
  // The render, collision and tag counts are stored before this call, so the name table gets one
  // record for each part of the three kinds.
  int parts = getPartCount();
  if (parts > 0) {
    partNames = static_cast<char(*)[kNameSize]>(ourMalloc2(parts * kNameSize));
    if (partNames == nullptr) GTFO("CModel::allocMemory - Out of memory");
    std::memset(partNames, 0, parts * kNameSize);
  }
  if (collisionPartTotal > 0) {
    collisionParts = new (std::nothrow) CCollisionMesh*[collisionPartTotal];
    if (collisionParts == nullptr) GTFO("CModel::allocMemory - Out of memory");
    for (int i = 0; i < collisionPartTotal; ++i) {
      collisionParts[i] = new (std::nothrow) CCollisionMesh;
      if (collisionParts[i] == nullptr) GTFO("CModel::allocMemory - Out of it!");
    }
  }
  if (materials > 0) {
    materialPal = static_cast<CMaterial**>(ourMalloc2(materials * static_cast<int>(sizeof(CMaterial*))));
    if (materialPal == nullptr) GTFO("CModel::allocMemory - Out of memory for material palette");
    // loadHeader fills these slots one by one. freeMemory walks the whole palette, so after a load
    // that failed early it must find null there and not leftover memory.
    for (int i = 0; i < materials; ++i) materialPal[i] = nullptr;
  }
  materialCount = materials;
  allocAnimationMemory(frames, false);
}

// Allocates one parent entry per part and one rotation and translation per part and frame. A
// single-frame model without tags gets no arrays unless force is set, because its parts need no
// transforms. frameCount is stored even then.
void CModel::allocAnimationMemory(int frames, bool force) {
  freeAnimationMemory();
  frameCount = frames;
  int parts = getPartCount();
  if (parts == 0) return;
  if (frames <= 1 && tagPartCount == 0 && !force) return;
  // The product is formed in 64 bits and the byte size is tested before it is narrowed to int. 30
  // frames of 5 parts give 150 entries, 2400 bytes of rotations and 1800 of translations. A size
  // past 0x7FFFFFFF becomes a null pointer and stops the game below.
  int64_t entries = static_cast<int64_t>(frames > 0 ? frames : 1) * parts;
  partParents = static_cast<uint16_t*>(ourMalloc2(parts * 2));
  if (partParents == nullptr) GTFO("CModel::allocAnimationMemory - Out of memory for part tree");
  partRotations = entries * 16 <= 0x7FFFFFFF ? static_cast<CQuat*>(ourMalloc2(static_cast<int>(entries * 16))) : nullptr;
  if (partRotations == nullptr) GTFO("CModel::allocAnimationMemory - Out of memory for partToWorld quats");
  partTranslations =
      entries * 12 <= 0x7FFFFFFF ? static_cast<CVector*>(ourMalloc2(static_cast<int>(entries * 12))) : nullptr;
  if (partTranslations == nullptr) GTFO("CModel::allocAnimationMemory - Out of memory for partToWorld vectors");
  std::memset(partParents, 0, parts * 2);
  // Until real data is read, each part stands unrotated at the origin.
  for (int64_t i = 0; i < entries; ++i) {
    partRotations[i].identity();
    partTranslations[i] = CVector(0, 0, 0);
  }
}

// Leaves frameCount alone; both callers set it right afterwards.
void CModel::freeAnimationMemory() {
  ourFree(partRotations);
  partRotations = nullptr;
  ourFree(partTranslations);
  partTranslations = nullptr;
  ourFree(partParents);
  partParents = nullptr;
}

// Owned objects are deleted before the counts and arrays that lead to them are cleared. Meshes and
// collision parts belong to the model, while materials belong to the cache and only give up one
// reference per palette slot. The name, headerSize and bounding box are kept.
void CModel::freeMemory() {
  for (int i = renderParts.n() - 1; i >= 0; --i) delete renderParts[i].mesh;
  renderParts.n(0);
  ourFree(partNames);
  partNames = nullptr;
  for (int i = 0; i < collisionPartCount; ++i) delete collisionParts[i];
  delete[] collisionParts;
  collisionParts = nullptr;
  collisionPartCount = 0;
  for (int i = 0; i < materialCount; ++i) CMaterialCache::removeReference(materialPal[i]);
  ourFree(materialPal);
  materialPal = nullptr;
  materialCount = 0;
  freeAnimationMemory();
  tagPartCount = 0;
  frameCount = 1;
  delete[] morphTargets;
  morphTargets = nullptr;
  morphTargetCount = 0;
}

int CModel::getMemoryUsage(int, bool withoutMeshData) const {
  int bytes = static_cast<int>(sizeof(CModel));
  for (int i = 0; i < renderParts.n(); ++i) {
    int header = 0, data = 0;
    renderParts[i].mesh->getMemoryUsage(&header, &data, 0);
    bytes += header + (withoutMeshData ? 0 : data);
  }
  for (int i = 0; i < collisionPartCount; ++i)
    bytes += 12 * collisionParts[i]->vertexCount + 7 * collisionParts[i]->triangleCount +
             static_cast<int>(sizeof(CCollisionMesh));
  bytes += 4 * materialCount;
  int parts = getPartCount();
  // Animation is estimated from the frame and part counts: 5 parts and 30 frames give 10 + 30 * 84
  // + 30 * 64 = 4450 bytes.
  if (partParents) bytes += 2 * parts + frameCount * (4 + 16 * parts) + frameCount * (4 + 12 * parts);
  bytes += parts * (kNameSize + 4);
  return bytes;
}

// CModel: loading ------------------------------------------------------------------------------------

bool CModel::load(const char* modelName, String& error, CStrList&) {
  int length = static_cast<int>(std::strlen(modelName));
  // The name must leave room for its terminating zero. The file name buffer has 8 more bytes,
  // enough to append .smb to the longest name accepted here.
  if (length >= kNameSize) {
    error.printf("Name %s is %d characters long. Max is %d", modelName, length, kNameSize - 1);
    return false;
  }
  std::strcpy(name, modelName);
  char fileName[kNameSize + 8];
  std::strcpy(fileName, modelName);
  changeExtension(fileName, ".smb");
  CInStreamFile stream;
  if (!stream.open(kModelFolder, fileName, eFileModeBinary)) {
    // A missing model falls back to the placeholder, and the load fails only if that cannot be
    // opened either. The model keeps the requested name, while fileName changes so that later
    // errors name the file really read.
    if (!stream.open(kModelFolder, "placeholder.smb", eFileModeBinary)) {
      error.printf("Can't open file %s\\%s", kModelFolder, fileName);
      return false;
    }
    REDTEXT(DEBUG_CHANNEL_MODEL, "MODEL: *ERROR* '%s' was NOT FOUND! - using placeholder.\n", modelName);
    std::strcpy(fileName, "placeholder.smb");
  }
  // Mesh data follows the header in the stream in part order, so the meshes must be read in this
  // order, and reading stops at the first failure.
  bool bOk = loadHeader(stream, error, fileName);
  for (int i = 0; bOk && i < renderParts.n(); ++i) bOk = renderParts[i].mesh->loadData(stream, error);
  stream.close();
  if (!bOk) {
    // A failed load leaves no half-filled parts behind: memory and material references are
    // released before returning.
    freeMemory();
    appendRefusedFileName(error, kModelFolder, fileName);
  }
  return bOk;
}

// Reads five version numbers and requires each to match exactly, so older files are refused as
// well as newer ones. The table must keep the order in which the file stores them.
bool CModel::loadBinaryHeaderVersion(CInStream& stream, String& error, int) {
  struct SVersionCheck {
    const char* what;
    int current;
  } const checks[5] = {{".SMB file", kVersion},
                       {"material file", static_cast<int>(CMaterialGen2::kBinaryVersion)},
                       {"mesh file", CMesh::kVersion},
                       {"render packet file", kRenderPacketVersion},
                       {"collision mesh file", kCollisionMeshMaterialVersion}};
  int versions[5];
  for (int& version : versions)
    if (!readModelValue(stream, &version, error, "the versions")) return false;
  for (int i = 0; i < 5; ++i)
    if (versions[i] != checks[i].current) {
      error.printf("CModel - Incorrect %s version %d - current version is %d", checks[i].what, versions[i],
                   checks[i].current);
      return false;
    }
  return true;
}

bool CModel::loadHeader(CInStream& stream, String& error) { return loadHeader(stream, error, nullptr); }

bool CModel::loadHeader(CInStream& stream, String& error, const char* fileName) {
  // Positions are measured from here, as the model need not begin at the start of its stream. A
  // stream that cannot tell its position counts as starting at 0.
  int start = stream.tell();
  if (start < 0) start = 0;
  if (!loadBinaryHeaderVersion(stream, error, 0)) return false;
  skipAssetBuildDependencyList(stream);
  int counts[5];
  for (int& count : counts)
    if (!readModelValue(stream, &count, error, "the part counts")) return false;
  float rate = 0.0f;
  if (!readModelValue(stream, &rate, error, "the frame rate")) return false;
  const int renderTotal = counts[0], collisionTotal = counts[1], tagTotal = counts[2], materials = counts[3],
            frames = counts[4];
  // Counts that the rest of the file cannot hold are corrupt and must not become allocations.
  if (!modelCountsFit(renderTotal, collisionTotal, tagTotal, materials, frames, streamBytesLeft(stream))) {
    error.printf("CModel - Corrupt counts: %d render, %d collision and %d tag parts, %d materials, %d frames",
                 renderTotal, collisionTotal, tagTotal, materials, frames);
    return false;
  }
  const int parts = renderTotal + collisionTotal + tagTotal;
  const bool animated = frames > 1 || tagTotal > 0;
  // Existing render parts mean the header is being read again into a live model. Its arrays and
  // meshes are reused, so a difference in counts stops the game instead of writing past them.
  bool reload = renderParts.n() > 0;
  if (!reload) {
    allocMemory(renderTotal, collisionTotal, tagTotal, materials, frames, 0);
  } else if (renderTotal != renderParts.n() || collisionTotal != collisionPartCount || tagTotal != tagPartCount ||
             materials != materialCount || frames != frameCount) {
    GTFO("CModel::loadHeader - Streaming, but part counts do not match");
  }
  frameRate = rate;
  for (int i = 0; i < materials; ++i) {
    CMaterial* material = CMaterialCache::loadBinary(stream, materialGeometryTypes);
    // On a reload the material record must still be read to reach the data behind it. The palette
    // already holds its reference, so the one just gained is given back.
    if (reload) CMaterialCache::removeReference(material);
    else materialPal[i] = material;
  }
  for (int i = 0; i < collisionTotal; ++i) {
    if (!readModelName(stream, partNames[renderTotal + i], error)) return false;
    // A damaged collision record stops the game; the stop names the model's file, or the
    // model where it came from elsewhere (a package).
    if (!collisionParts[i]->loadBinary(stream, error)) {
      if (fileName) GTFO("%s (in %s\\%s)", static_cast<const char*>(error), kModelFolder, fileName);
      GTFO("%s (model %s)", static_cast<const char*>(error), name);
    }
  }
  for (int i = 0; i < tagTotal; ++i)
    if (!readModelName(stream, partNames[renderTotal + collisionTotal + i], error)) return false;
  float corners[6];
  for (float& value : corners)
    if (!readModelValue(stream, &value, error, "the bounding box")) return false;
  boundingBox = CBoundingBox3D(CVector(corners[0], corners[1], corners[2]), CVector(corners[3], corners[4], corners[5]));
  for (int i = 0; i < renderTotal; ++i) {
    if (!readModelName(stream, partNames[i], error)) return false;
    int index = -1;
    if (!readModelValue(stream, &index, error, "a material index")) return false;
    // Drawing code indexes the palette with this value unchecked, so a bad index has to be refused
    // here. A file with render parts therefore needs at least one material.
    if (index < 0 || index >= materials) {
      error.printf("CModel - Render part %d has material index %d of %d", i, index, materials);
      return false;
    }
    renderParts[i].materialIndex = index;
    if (!renderParts[i].mesh->loadHeader(stream, error)) return false;
  }
  if (animated) {
    for (int i = 0; i < parts; ++i)
      if (!readModelValue(stream, &partParents[i], error, "the part tree")) return false;
    // Transforms are stored frame by frame, with the parts in order inside a frame. This is the
    // layout frameTransform relies on.
    for (int64_t i = 0; i < static_cast<int64_t>(parts) * frames; ++i) {
      float q[4], t[3];
      for (float& value : q)
        if (!readModelValue(stream, &value, error, "the part transforms")) return false;
      for (float& value : t)
        if (!readModelValue(stream, &value, error, "the part transforms")) return false;
      partRotations[i] = CQuat(q[0], q[1], q[2], q[3]);
      partTranslations[i] = CVector(t[0], t[1], t[2]);
    }
  }
  // Skips padding up to the next multiple of 16 from the start. A header of 1000 bytes reads 8
  // more and headerSize becomes 1008. The end of the stream breaks the loop, which otherwise might
  // not finish.
  while ((stream.tell() - start) % 16 != 0)
    if (stream.getChar() < 0) break;
  headerSize = stream.tell() - start;
  return true;
}

// CModel: queries -------------------------------------------------------------------------------------

void CModel::calcBoundingBox(CBoundingBox3D* out, const CXForm* partTransforms, const bool* partShown) const {
  out->setToEmpty();
  // Tag parts have no box and are left out. partShown and partTransforms, when given, need entries
  // for the collision parts too.
  int parts = renderParts.n() + collisionPartCount;
  for (int part = 0; part < parts; ++part) {
    if (partShown != nullptr && !partShown[part]) continue;
    const CBoundingBox3D& box = getPartBoundingBox(part);
    // An empty box has its corners reversed; transforming it could turn it into a real box and
    // enlarge the result.
    if (isBoxEmpty(box)) continue;
    if (partTransforms != nullptr) {
      CBoundingBox3D moved;
      moved.setToTransformedBox(box, partTransforms[part]);
      out->add(moved);
    } else {
      out->add(box);
    }
  }
  // With nothing to enclose, callers get a box from -1 to 1 on each axis instead of an inverted
  // one.
  if (isBoxEmpty(*out)) *out = CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1));
}

// Takes render and collision part numbers only. With 3 render parts, part 4 is collision part 1.
const CBoundingBox3D& CModel::getPartBoundingBox(int part) const {
  if (part < renderParts.n()) return renderParts[part].mesh->boundingBox;
  return collisionParts[part - renderParts.n()]->boundingBox;
}

CXForm CModel::frameTransform(int part, int frame) const {
  // With 5 parts, part 3 of frame 2 is entry 2 * 5 + 3 = 13. Callers check the ranges and that
  // animation exists.
  int index = frame * getPartCount() + part;
  CXForm out = quat2xform(partRotations[index]);
  out.setRow(3, partTranslations[index]);
  return out;
}

CXForm CModel::getPartToWorldMatrix(int part, int frame) const {
  // A negative part means no part and gives identity here, whereas the overload for fractional
  // frames stops the game on it.
  if (part < 0 || !hasAnimation()) return kXFormIdentity;
  if (part >= getPartCount()) GTFO("CModel::getPartToWorldMatrix - invalid partIndex %d", part);
  if (frame < 0 || frame >= frameCount) GTFO("CModel::getPartToWorldMatrix - invalid frameNumber %d", frame);
  return frameTransform(part, frame);
}

CXForm CModel::getPartToWorldMatrix(int part, float frame) const {
  if (!hasAnimation()) return kXFormIdentity;
  if (part < 0 || part >= getPartCount()) GTFO("CModel::getPartToWorldMatrix - invalid partIndex %d", part);
  float last = static_cast<float>(frameCount - 1);
  // Written as a negated test so that NaN also becomes frame 0. Frames outside the range are
  // clamped, not wrapped round.
  if (!(frame >= 0.0f)) frame = 0.0f;
  if (frame > last) frame = last;
  int i = static_cast<int>(std::floor(frame));
  if (frame < 0.0001f) return frameTransform(part, 0);
  // The last frame has no successor to blend with, so it is returned as it is.
  if (i >= frameCount - 1) return frameTransform(part, frameCount - 1);
  // Frame 2.25 gives i = 2 and t = 0.25: the rotation is a slerp a quarter of the way to frame 3,
  // and the translation is 0.75 of frame 2 plus 0.25 of frame 3.
  float t = frame - i;
  int parts = getPartCount();
  CXForm out = quat2xform(slerp(partRotations[i * parts + part], partRotations[(i + 1) * parts + part], t));
  out.setRow(3, partTranslations[i * parts + part] * (1.0f - t) + partTranslations[(i + 1) * parts + part] * t);
  return out;
}

// Returns a model-wide part number, ready for getPartToWorldMatrix: with 3 render parts and 1
// collision part the first tag is 4. If names repeat, the first one wins.
int CModel::findTagPart(const char* tag) const {
  int first = renderParts.n() + collisionPartCount;
  for (int i = 0; i < tagPartCount; ++i)
    if (__qev_stricmp(partNames[first + i], tag) == 0) return first + i;
  return -1;
}

// When the tag is missing, out is left untouched, so check the result before using it.
bool CModel::getTagToBodyMatrix(const char* tag, CXForm* out, float frame) const {
  int part = findTagPart(tag);
  if (part < 0) return false;
  *out = getPartToWorldMatrix(part, frame);
  return true;
}

CCollisionMesh* CModel::getCollisionPart(int part) {
  return const_cast<CCollisionMesh*>(static_cast<const CModel*>(this)->getCollisionPart(part));
}

const CCollisionMesh* CModel::getCollisionPart(int part) const {
  // A model without collision gives null whatever part is asked for. Otherwise -1 picks the first
  // collision part, and other values are model-wide part numbers, not indices from 0.
  if (collisionPartCount == 0) return nullptr;
  if (part == -1) return collisionParts[0];
  int index = part - renderParts.n();
  if (index < 0 || index >= collisionPartCount) GTFO("CModel::getCollisionPart - invalid part %d", part);
  return collisionParts[index];
}

CCollisionMesh* CModel::getCollisionPartByIndex(int i) {
  if (i < 0 || i >= collisionPartCount) GTFO("CModel::getCollisionPartByIndex - invalid index %d", i);
  return collisionParts[i];
}

// CModel: drawing ---------------------------------------------------------------------------------------

void CModel::render(const bool* partShown, const CXForm* partTransforms, const SRenderContext& context,
                    const SModelRenderOptions& options, const CModelDecal**, int) {
  int parts = renderParts.n();
  CXForm* scratch = nullptr;
  int scratchBytes = parts * static_cast<int>(sizeof(CXForm));
  if (partTransforms != nullptr && parts > 0)
    scratch = static_cast<CXForm*>(pushScratchMemoryFunction(scratchBytes, __FILE__, __LINE__));
  int count = 0;
  for (int part = 0; part < parts; ++part) {
    if (partShown != nullptr && !partShown[part]) continue;
    int index = renderParts[part].materialIndex;
    CMaterial* own = materialPal[index];
    // Selection goes by the model's own material, even when options.materialPal supplies the one
    // to draw with.
    if (!isModelPartSelected(own, options)) continue;
    s_apoRenderMeshList[count] = renderParts[part].mesh;
    s_apoRenderMaterialList[count] = options.materialPal != nullptr ? options.materialPal[index] : own;
    // Transforms are packed to line up with the mesh list. If only parts 0 and 2 are drawn, entry
    // 1 holds the transform of part 2.
    if (scratch != nullptr) scratch[count] = partTransforms[part];
    ++count;
  }
  context.renderMesh(s_apoRenderMeshList, s_apoRenderMaterialList, count, scratch);
  // Must give back the same size that was pushed, and only after renderMesh has used the
  // transforms.
  if (scratch != nullptr) popScratchMemoryFunction(scratchBytes, __FILE__, __LINE__);
}

// Builds one block in the list's memory: the struct, then optional transforms, mesh pointers and
// material pointers. A first pass counts the parts to size it, and a second fills it. Meshes and
// materials are stored as pointers, so they must outlive the list's use of them.
SModelDisplayListData* CModel::setupDisplayListDataCommon(CDisplayList& list, const bool* partShown,
                                                          bool withTransforms, const SModelRenderOptions& options) {
  CMaterial** palette = options.materialPal != nullptr ? options.materialPal : materialPal;
  int parts = renderParts.n();
  // With no part mask and both kinds wanted, selection cannot reject a part, so the material tests
  // are skipped.
  bool everyPart = partShown == nullptr && options.renderOpaque && options.renderTransparent;
  int count = 0;
  for (int part = 0; part < parts; ++part)
    if (everyPart || ((partShown == nullptr || partShown[part]) &&
                      isModelPartSelected(palette[renderParts[part].materialIndex], options)))
      ++count;
  if (count == 0) return nullptr;
  int bytes = static_cast<int>(sizeof(SModelDisplayListData)) + count * static_cast<int>(sizeof(CMesh*)) +
              count * static_cast<int>(sizeof(CMaterial*)) + (withTransforms ? count * static_cast<int>(sizeof(CXForm)) : 0);
  uint8_t* block = static_cast<uint8_t*>(list.allocUserData(bytes));
  SModelDisplayListData* data = reinterpret_cast<SModelDisplayListData*>(block);
  uint8_t* cursor = block + sizeof(SModelDisplayListData);
  data->transforms = nullptr;
  if (withTransforms) {
    data->transforms = reinterpret_cast<CXForm*>(cursor);
    cursor += count * sizeof(CXForm);
  }
  data->meshes = reinterpret_cast<CMesh**>(cursor);
  cursor += count * sizeof(CMesh*);
  data->materials = reinterpret_cast<CMaterial**>(cursor);
  data->count = 0;
  for (int part = 0; part < parts; ++part) {
    // Must stay the exact opposite of the counting test above; accepting more parts here would
    // write past the block.
    if (!everyPart && ((partShown != nullptr && !partShown[part]) ||
                       !isModelPartSelected(palette[renderParts[part].materialIndex], options)))
      continue;
    data->meshes[data->count] = renderParts[part].mesh;
    data->materials[data->count] = palette[renderParts[part].materialIndex];
    ++data->count;
  }
  return data;
}

SModelDisplayListData* CModel::setupDisplayListData(CDisplayList& list, const bool* partShown,
                                                    const CXForm* partTransforms, const SModelRenderOptions& options) {
  SModelDisplayListData* data = setupDisplayListDataCommon(list, partShown, partTransforms != nullptr, options);
  if (data == nullptr || partTransforms == nullptr) return data;
  CMaterial** palette = options.materialPal != nullptr ? options.materialPal : materialPal;
  bool everyPart = partShown == nullptr && options.renderOpaque && options.renderTransparent;
  int entry = 0;
  // Repeats the selection used for the meshes so that entry n of both arrays is the same part.
  // Change the test in all three loops together. Transforms are copied, so the caller's array need
  // not last until drawing.
  for (int part = 0; part < renderParts.n(); ++part)
    if (everyPart || ((partShown == nullptr || partShown[part]) &&
                      isModelPartSelected(palette[renderParts[part].materialIndex], options)))
      data->transforms[entry++] = partTransforms[part];
  return data;
}

CDisplayListNode* CModel::addToDisplayList(CDisplayList& list, CActorBase* owner, const bool* partShown,
                                           const CXForm* partTransforms, const CBoundingBox3D& box,
                                           const SModelRenderOptions& options) {
  int flags = CDisplayList::getFlagsForMaterials(materialCount, materialPal);
  int r = list.checkBox(box, flags);
  // Gives up early when the box check leaves none of the four drawing flags. The caller's options
  // are applied only afterwards, so a model can lose its opaque or transparent flag and keep its
  // shadow flags.
  if ((r & (kNodeOpaque | kNodeTransparent | kNodeShadowCaster | kNodeCheapShadowCaster)) == 0) return nullptr;
  if (!options.renderOpaque) r &= ~kNodeOpaque;
  if (!options.renderTransparent) r &= ~kNodeTransparent;
  SModelDisplayListData* data = setupDisplayListData(list, partShown, partTransforms, options);
  // The data is built before the node, so a model with no selected part never leaves a node
  // without data in the list.
  if (data == nullptr) return nullptr;
  CDisplayListNode* node =
      list.addNodeNoTrivialReject(box, SModelDisplayListData::displayListCallback, r, owner, 0, nullptr);
  if (node == nullptr) return nullptr;
  node->m_pUserData = data;
  return node;
}

// Runs when the list draws the node; m_pUserData is the block that addToDisplayList attached.
// transforms is null when the model was added without part transforms.
void SModelDisplayListData::displayListCallback(SDisplayListCallbackInfo* info) {
  const SModelDisplayListData* data = static_cast<const SModelDisplayListData*>(info->poNode->m_pUserData);
  // The pass decides what is drawn and how: the render context's rules for static meshes.
  info->oContext.renderMesh(data->meshes, data->materials, data->count, data->transforms);
}

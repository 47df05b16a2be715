// Models: static, optionally key-framed, multi-part objects. Render parts (a mesh and a
// material each), collision parts (triangle meshes with their tree), tag parts (named
// points), one box, a material palette and, for animated models, every part's transform
// relative to the body at every frame. Parts are numbered render parts first, then
// collision parts, then tag parts; per-part arrays follow that order.
//
// Models are read from ".smb" files in "models" or from package chunks and shared through
// the model cache (render/ModelInstance.h).
#pragma once

#include "core/Array.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/Quat.h"
#include "core/math/XForm.h"

#include <cstdint>

class CBoundingVolumeTree;
class CDisplayList;
class CDisplayListNode;
class CActorBase;
class CInStream;
class CMaterial;
class CMesh;
class CMorphTarget;
class CModelDecal;
class CStrList;
class String;
struct SDisplayListCallbackInfo;
struct SModelRenderOptions;
struct SRenderContext;
struct SModelDisplayListData;

class CCollisionMesh {
 public:
  static constexpr int kVersion = 7;

  CBoundingVolumeTree* tree = nullptr;
  int vertexCount = 0;
  CVector* vertices = nullptr;
  int triangleCount = 0;
  uint16_t* triangles = nullptr;  // three vertex indices each
  uint8_t* triangleBytes = nullptr;
  CBoundingBox3D boundingBox;
  uint32_t groundType = 0;  // the part's ground type index

  CCollisionMesh() { boundingBox.setToEmpty(); }
  ~CCollisionMesh() { freeMemory(); }
  CCollisionMesh(const CCollisionMesh&) = delete;
  CCollisionMesh& operator=(const CCollisionMesh&) = delete;

  // Only when both counts are above 0: the tree, the arrays, the triangle bytes at 0xFF.
  void allocMemory(int vertexCount, int triangleCount);
  void freeMemory();
  // One record. Fatal: a wrong version, counts the stream cannot hold, vertices without
  // triangles or triangles without vertices, a triangle naming a missing vertex, a reload
  // of other counts, and a record that ends early.
  void loadBinary(CInStream& stream);
  // The same refusals as false with the reason, for a caller that names the file.
  bool loadBinary(CInStream& stream, String& error);
};

struct SPart {
  CMesh* mesh = nullptr;
  int materialIndex = -1;
};

class CModel {
 public:
  static constexpr int kVersion = 19;
  static constexpr int kNameSize = 48;
  static constexpr int kMaxRenderParts = 10000;

  char name[kNameSize];
  int materialGeometryTypes;
  int materialCount;
  CMaterial** materialPal;
  Array<SPart> renderParts;
  char (*partNames)[kNameSize];
  int frameCount;
  float frameRate;
  uint16_t* partParents;
  CQuat* partRotations;        // frame by frame, part by part
  CVector* partTranslations;   // frame by frame, part by part
  int morphTargetCount;
  CMorphTarget* morphTargets;
  CBoundingBox3D boundingBox;
  int collisionPartCount;
  CCollisionMesh** collisionParts;
  int tagPartCount;
  int headerSize;
  bool streamingPending;
  // Kept by the model cache.
  int cacheIndex;
  int referenceCount;

  CModel();
  ~CModel();
  CModel(const CModel&) = delete;
  CModel& operator=(const CModel&) = delete;

  void construct();
  // "models\<name with .smb>", or "models\placeholder.smb" instead. False with the error
  // for a name of 48 characters or more, missing files and anything loadHeader or the mesh
  // data refuses, the file named after the reason; a failed load leaves the model empty.
  bool load(const char* modelName, String& error, CStrList& warnings);
  // The five versions, checked in file order; the first mismatch is the error.
  bool loadBinaryHeaderVersion(CInStream& stream, String& error, int platform);
  // Everything up to and including the padding. Counts the stream cannot hold, material
  // indices outside the palette, mesh headers and fields that end early are refused with
  // an error; nested materials and collision meshes stop the program when corrupt.
  bool loadHeader(CInStream& stream, String& error);
  void allocMemory(int renderPartCount, int collisionPartCount, int tagPartCount, int materials, int frames, int);
  void allocAnimationMemory(int frames, bool force);
  void freeAnimationMemory();
  void freeMemory();
  int getMemoryUsage(int, bool withoutMeshData) const;
  void calcBoundingBox(CBoundingBox3D* out, const CXForm* partTransforms, const bool* partShown) const;
  const CBoundingBox3D& getPartBoundingBox(int part) const;
  CXForm getPartToWorldMatrix(int part, int frame) const;
  CXForm getPartToWorldMatrix(int part, float frame) const;
  bool getTagToBodyMatrix(const char* tag, CXForm* out, float frame) const;
  CCollisionMesh* getCollisionPart(int part);
  const CCollisionMesh* getCollisionPart(int part) const;
  CCollisionMesh* getCollisionPartByIndex(int i);

  int getRenderPartCount() const { return renderParts.n(); }
  int getPartCount() const { return renderParts.n() + collisionPartCount + tagPartCount; }
  bool hasAnimation() const { return partRotations != nullptr; }
  // The first tag part of that name (case ignored), as a part index; -1 when none.
  int findTagPart(const char* tag) const;

  // Drawing (with the model instances).
  void render(const bool* partShown, const CXForm* partTransforms, const SRenderContext& context,
              const SModelRenderOptions& options, const CModelDecal** decals, int decalCount);
  CDisplayListNode* addToDisplayList(CDisplayList& list, CActorBase* owner, const bool* partShown,
                                     const CXForm* partTransforms, const CBoundingBox3D& box,
                                     const SModelRenderOptions& options);
  SModelDisplayListData* setupDisplayListData(CDisplayList& list, const bool* partShown,
                                              const CXForm* partTransforms, const SModelRenderOptions& options);
  SModelDisplayListData* setupDisplayListDataCommon(CDisplayList& list, const bool* partShown, bool withTransforms,
                                                    const SModelRenderOptions& options);

 private:
  CXForm frameTransform(int part, int frame) const;
  // fileName: the file in "models" the stream reads, named by the stops; null for a stream
  // of another source.
  bool loadHeader(CInStream& stream, String& error, const char* fileName);
};

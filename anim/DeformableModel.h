// A skinned model: the shared, loaded form of one ".bfm" file ("skeletal" folder, or the
// "sdfm" and "_dfm" package chunks). One object exists per model name; model instances
// reference it and supply the pose, the bone matrices, the part visibility and the material
// palette.
//
// The model owns its geometry as bone packets in at most 6 levels of detail, up to 200
// named parts that can be shown or hidden (each with a box on its bone, in the bone's
// canonical frame), named tags riding on bones, the material list, the bone palettes
// (which skeleton bones feed the matrix slots of a packet), each bone's home origin, and
// one reference to its skeleton. It draws itself for a set of bone-to-body matrices,
// answers approximate ray and distance queries against part boxes, computes a posed box
// and picks a level of detail from screen size.
//
// Data errors in a model file are fatal; the loader's checks are recoverable inside (the
// loadHeader form with an error text), and the fatal form wraps them.
#pragma once

#include "anim/BonePacket.h"
#include "anim/Skeleton.h"
#include "core/Language.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/Vector.h"
#include "core/math/XForm.h"
#include "render/Mini3D.h"

#include <cstdint>

class CActorBase;
class CInStream;
class CMaterial;
class CStrList;
class String;
struct SDisplayListCallbackInfo;
struct SGetPoseInfo;
struct SMorph;
struct SRenderContext;

extern const char* const kDeformableModelDirectory;

struct SDeformableModelLod {
  int32_t m_threshold;  // screen size below which this level may be used
  int32_t m_disabled;   // non-zero: never chosen by size
  int32_t m_packetCount;
  CBonePacket* m_packets;
};

struct SDeformableModelPart {
  static const int kNameSize = 30;
  char m_name[kNameSize];  // not always terminated inside the field
  int32_t m_bone;
  CBoundingBox3D m_box;  // in the bone's canonical frame
};
// As stored: the name field, the bone, the box's six floats.
const int kStoredDeformableModelPartBytes = SDeformableModelPart::kNameSize + 4 + 6 * 4;
static_assert(kStoredDeformableModelPartBytes == 58, "a stored model part");

struct SDeformableModelTag {
  static const int kNameSize = 24;
  char m_name[kNameSize];
  int32_t m_bone;  // -1: the tag is in body space
  CXForm m_tagToBone;
};
// As stored: the name field, the bone, the transform's sixteen floats.
const int kStoredDeformableModelTagBytes = SDeformableModelTag::kNameSize + 4 + 16 * 4;
static_assert(kStoredDeformableModelTagBytes == 92, "a stored model tag");

struct SDeformableModelRenderOptions {
  bool m_renderOpaque;
  bool m_renderTranslucent;
  int32_t m_lod;                   // -1: chosen by screen size
  CMaterial** m_materialPalette;  // null: the instance's (or the model's) palette

  SDeformableModelRenderOptions() { setDefaults(); }
  void setDefaults();
};

class CDeformableModel;

// A bone's canonical-to-body transform: its axis transform (the axis matrix's columns as
// rows, no translation) then its body matrix.
CXForm boneCanonicalToBody(const CMatrix& axis, const CXForm& body);

// A display-list node's draw data: copies of the instance's matrices and the chosen
// packets with their materials, all in one block of the list's user-data area.
struct SDeformableModelDisplayListData {
  CDeformableModel* m_model;
  CXForm* m_matrices;
  CXForm* m_prevMatrices;
  int32_t m_packetCount;
  CBonePacket** m_packets;
  CMaterial** m_materials;
  SMorph* m_morph;  // always null: display-list drawing applies no morph targets

  void render(SDisplayListCallbackInfo* info);
};

class CDeformableModel {
 public:
  static const int kMaxLods = 6;
  static const int kMaxParts = 200;
  static const int kMaxBones = CSkeleton::kMaxBones;
  static const int kMaxPacketsPerLod = 600;
  static const int kVersion = 23;
  static const int kNameSize = 80;
  static const int kMorphNameSize = 64;
  static const int kMaterialGeometryTypes = 2;

  CDeformableModel();
  virtual ~CDeformableModel();
  CDeformableModel(const CDeformableModel&) = delete;
  CDeformableModel& operator=(const CDeformableModel&) = delete;
  // Reference counting belongs to the model cache's entries; a plain model ignores it.
  virtual void addRef() {}
  virtual void removeRef() {}

  // Frees everything, checks the limits (fatal beyond them) and sets the counts, the
  // default level thresholds (100 / 2^i) and empty material, tag and morph-name tables.
  void allocMemory(int lodCount, int materialCount, int partCount, int tagCount, int morphCount);
  // Back to empty: packets, palettes, materials, morph names, the skeleton's reference and
  // tags released; names and counts cleared; per-bone tables reset. The header size and
  // the header-only flag stay.
  void freeMemory();
  void freeBonePackets();

  // Reads "skeletal" / name as ".bfm" (or "placeholder.bfm" with a warning when it is
  // missing; the model keeps the requested name), header and packet data. False with
  // "Can't open file '%s'" when neither opens. Data errors are fatal.
  bool load(const char* name, String& error);
  // The header part of a model file: versions, counts, part flags, levels, skeleton name,
  // parts, tags, materials, per-bone tables, palettes, morph names, packet headers, the
  // padding to 16 bytes. Fatal on any data error ("Error loading '%s'.  %s").
  void loadHeader(CInStream& stream, const char* name);
  // The same, false with the reason and the model emptied.
  bool loadHeader(CInStream& stream, const char* name, String& error);
  // The four version words, read before any is checked; false with the first mismatch.
  bool loadBinaryHeaderVersion(CInStream& stream, String& error, EPlatform platform);
  // Every packet's render data, level by level. Fatal on a bad block.
  void loadData(CInStream& stream);
  bool loadData(CInStream& stream, String& error);
  // Binds the skeleton (through the skeleton cache when none is bound), caches the
  // materials and the skeleton. False with the reason.
  bool cache(String& error, CStrList& dependencies);
  bool cache(bool bUnused, String& error, CStrList& dependencies);
  // Takes a reference on the skeleton (fatal for null), gives back the old one's, and sums
  // the bone offsets along the parent chains into body positions. Always true.
  bool setSkeletonPtr(CSkeleton* skeleton, String& error);
  // Fatal when no skeleton is bound.
  CSkeleton* getSkeletonPtr() const;
  bool hasSkeleton() const { return m_skeleton != nullptr; }
  int getMaterialGeometryTypes() const { return kMaterialGeometryTypes; }

  // No range check: the caller keeps the index below the part count.
  SDeformableModelPart* part(int index) { return &m_parts[index]; }
  const SDeformableModelPart* part(int index) const { return &m_parts[index]; }
  // Case ignored; -1 with "Can't find part %s in model %s" in message (when given).
  int findPartByName(const char* name, char* message) const;
  // Case ignored, the first match; -1 when none.
  int findTagByName(const char* name) const;

  // Draws the chosen level's packets for the matrices and part flags (one per part).
  void render(const CXForm* matrices, const bool* partFlags, const SRenderContext& context,
              const SDeformableModelRenderOptions& options);
  void renderDisplayListData(SDisplayListCallbackInfo* info, SDeformableModelDisplayListData* data);

  // The nearest hit fraction of the segment against the shown parts' boxes; 1.01 when
  // nothing is hit.
  float approxRayTrace(const CVector* start, const CVector* delta, const CXForm* matrices, const bool* partFlags);
  // The distance to the nearest shown part box (1e15 when none), its closest point.
  float approxFindDistanceToPoint(const CVector& point, const CXForm* matrices, const bool* partFlags,
                                  CVector* closest);
  // The posed box of the shown parts; (-1, -1, -1)..(1, 1, 1) when none.
  void calcBoundingBox(CBoundingBox3D* out, const CXForm* matrices, const bool* partFlags) const;
  // The part's box space to body space: the bone's canonical axes then its matrix.
  CXForm getPartCanonicalToBody(int part, const CXForm* matrices) const;
  // Whether a packet is drawn for these part flags with these options and palette
  // (translucent materials need m_renderTranslucent, the others m_renderOpaque); a null
  // material is fatal.
  bool isPacketDrawn(const CBonePacket& packet, const bool* partFlags, const SDeformableModelRenderOptions& options,
                     CMaterial** palette) const;
  int determineLod(const CBoundingBox3D& box) const;
  int determineLod(const CActorBase* actor) const;
  int getMemoryUsage(int mode, bool bExcludeStreaming) const;
  // Samples the skeleton and adds the model's bone offsets for the request's bones.
  SPoseBone* getPoseFrame(const SGetPoseInfo& request) const;

  const char* getName() const { return m_name; }
  const char* getSkeletonName() const { return m_skeletonName; }
  int getLodCount() const { return m_lodCount; }
  const SDeformableModelLod& getLod(int lod) const { return m_lods[lod]; }
  int getMaterialCount() const { return m_materialCount; }
  CMaterial* getMaterial(int index) const { return m_materials[index]; }
  int getPartCount() const { return m_partCount; }
  int getPartFlags(int part) const { return m_partFlags[part]; }
  int getTagCount() const { return m_tagCount; }
  const SDeformableModelTag& getTag(int index) const { return m_tags[index]; }
  int getBonePaletteCount() const { return m_bonePaletteCount; }
  const SBonePalette& getBonePalette(int index) const { return m_bonePalettes[index]; }
  int getMorphCount() const { return m_morphCount; }
  const char* getMorphName(int index) const { return m_morphNames[index]; }
  const CVector* getBoneOffsets() const { return m_boneOffsets; }
  const CVector* getBoneBodyPositions() const { return m_boneBodyPositions; }
  int getHeaderSize() const { return m_headerSize; }

  // The part, packet and palette last found by a ray or distance query.
  static int intersectedPart;
  static CVector intersectionNormal;

  bool m_headerOnly;

  // The child that orients the bone (-1: none), as the file gave it.
  int getBoneOrientChild(int bone) const { return m_boneOrientChild[bone]; }

 private:
  bool readCountsAndTables(CInStream& stream, String& error);
  bool readPartsAndTags(CInStream& stream, String& error);
  bool readMaterials(CInStream& stream, String& error);
  bool readBoneTables(CInStream& stream, String& error);
  bool readPalettesAndMorphs(CInStream& stream, String& error);
  bool readPacketHeaders(CInStream& stream, String& error);
  bool checkSkeletonBones(String& error) const;
  void computeBoneBodyPositions();
  void renderCommon(const CXForm* matrices, const bool* partFlags, const SRenderContext& context,
                    const SDeformableModelRenderOptions& options);
  bool isPartQueried(int part, const bool* partFlags) const;

  int32_t m_lodCount;
  SDeformableModelLod m_lods[kMaxLods];
  int32_t m_materialCount;
  CMaterial** m_materials;
  CVector m_boneOffsets[kMaxBones];
  CVector m_boneBodyPositions[kMaxBones];
  int32_t m_partCount;
  SDeformableModelPart m_parts[kMaxParts];
  int32_t m_bonePaletteCount;
  SBonePalette* m_bonePalettes;
  int32_t m_morphCount;
  char** m_morphNames;
  int32_t m_tagCount;
  SDeformableModelTag* m_tags;
  char m_skeletonName[CSkeleton::kNameSize];
  CSkeleton* m_skeleton;
  char m_name[kNameSize];
  int32_t m_partFlags[kMaxParts];
  CBoundingBox3D m_boneBoxes[kMaxBones];
  int32_t m_boneValues[kMaxBones];
  int32_t m_boneOrientChild[kMaxBones];
  int32_t m_boneCount;  // entries of the per-bone tables the file gave
  int32_t m_headerSize;
};

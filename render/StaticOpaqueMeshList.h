// Opaque meshes that do not move, each with its material and world transform, gathered so
// that a view draws all of them through one display-list node and one call of the render
// context's mesh loop. Every frame the view's display-list build resets the list, lets the
// level add to it, then calls addToDisplayList.
#pragma once

#include "core/math/XForm.h"

class CDisplayList;
class CMaterial;
class CMesh;
struct SDisplayListCallbackInfo;

class CStaticOpaqueMeshList {
 public:
  static constexpr int kMaxEntries = 100;
  static constexpr int kBucketCount = 1024;
  static constexpr int kNodeKind = 5;

  struct SEntry {
    CMesh* poMesh;
    CMaterial* poMaterial;
    CXForm oTransform;
    SEntry* poNext;  // next entry of the same bucket
  };

  int m_nCount;
  SEntry m_aoEntries[kMaxEntries];
  SEntry* m_apoBuckets[kBucketCount];  // chains, walked in bucket order

  CStaticOpaqueMeshList() { reset(); }
  // Count 0, every bucket empty; the entry storage is not touched.
  void reset();
  // Adds a mesh; entries of one material share a bucket, so that the walk draws them one
  // after another and selects the material once. False, adding nothing, when the list is
  // full.
  bool add(CMesh* mesh, CMaterial* material, const CXForm& transform);
  // One node, never culled, for every entry; nothing when the list is empty. The node's
  // user data (count, then the meshes, the materials and the transforms in walk order) is
  // taken from the display list's arena.
  void addToDisplayList(CDisplayList& list) const;
  static void displayListCallback(SDisplayListCallbackInfo* info);
};

extern CStaticOpaqueMeshList ourMeshList;
extern CStaticOpaqueMeshList* gStaticOpaqueMeshList;
